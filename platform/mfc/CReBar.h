#pragma once
// CReBar: a bar of bands over a "ReBarWindow32" control; each band holds a
// child window (typically a CToolBar) at the size the child asks for.
// The rebar is as high as its bands (RB_GETBARHEIGHT).
#include "platform/mfc/CControlBar.h"
#include "platform/mfc/CGdiObject.h"
#include "platform/ui/commctrl.h"

class CReBarCtrl : public CWnd {
    DECLARE_DYNAMIC(CReBarCtrl)
public:
    BOOL InsertBand(UINT index, const REBARBANDINFOW* band) {
        return static_cast<BOOL>(SendMessage(RB_INSERTBANDW, index, reinterpret_cast<LPARAM>(band)));
    }
    BOOL DeleteBand(UINT index) { return static_cast<BOOL>(SendMessage(RB_DELETEBAND, index)); }
    UINT GetBandCount() const { return static_cast<UINT>(::SendMessageW(m_hWnd, RB_GETBANDCOUNT, 0, 0)); }
    BOOL GetBandInfo(UINT index, REBARBANDINFOW* band) const {
        return static_cast<BOOL>(::SendMessageW(m_hWnd, RB_GETBANDINFOW, index, reinterpret_cast<LPARAM>(band)));
    }
    BOOL SetBandInfo(UINT index, const REBARBANDINFOW* band) {
        return static_cast<BOOL>(SendMessage(RB_SETBANDINFOW, index, reinterpret_cast<LPARAM>(band)));
    }
    UINT GetBarHeight() const { return static_cast<UINT>(::SendMessageW(m_hWnd, RB_GETBARHEIGHT, 0, 0)); }
    UINT GetRowCount() const { return static_cast<UINT>(::SendMessageW(m_hWnd, RB_GETROWCOUNT, 0, 0)); }
    BOOL ShowBand(UINT index, BOOL show = TRUE) { return static_cast<BOOL>(SendMessage(RB_SHOWBAND, index, show)); }
    int IDToIndex(UINT id) const { return static_cast<int>(::SendMessageW(m_hWnd, RB_IDTOINDEX, id, 0)); }
};

class CReBar : public CControlBar {
    DECLARE_DYNAMIC(CReBar)
public:
    CReBar();
    ~CReBar() override;

    BOOL Create(CWnd* parent, DWORD ctrlStyle = RBS_BANDBORDERS,
                DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_TOP,
                UINT id = AFX_IDW_REBAR);
    // A band with `bar` (made a child of the rebar) sized as the bar asks.
    BOOL AddBar(CWnd* bar, LPCWSTR text = nullptr, CBitmap* background = nullptr,
                DWORD style = RBBS_GRIPPERALWAYS | RBBS_FIXEDBMP);
    BOOL AddBar(CWnd* bar, COLORREF foreground, COLORREF background, LPCWSTR text = nullptr,
                DWORD style = RBBS_GRIPPERALWAYS);
    CReBarCtrl& GetReBarCtrl() const;

    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}

protected:
    void DoPaint(CDC*) override {}
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    BOOL OnHeightChangeReflect(NMHDR* nm, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    BOOL AddBand(CWnd* bar, REBARBANDINFOW& band);
    mutable CReBarCtrl ctrl_;
};
