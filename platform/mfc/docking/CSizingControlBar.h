#pragma once
// CSizingControlBar: a docking bar whose size the user drags, holding pages
// (child windows) shown one at a time.
//
// Docked, the bar is as wide (left and right edges) or as high (top and
// bottom) as its m_szVert.cx / m_szHorz.cy and spans the edge; its inner
// edge is a splitter the user drags (not below m_szMin, not beyond half the
// frame). Floating, its small frame is m_szFloat. A caption strip shows the
// title and, docked, a pin button (auto-hide, when the frame is a
// CAutoHideFrame) and a close button (ShowControlBar FALSE); a double click
// on the caption floats the bar or docks it back where it was. With more
// than one page a tab strip at the bottom chooses the page.
//
// Pages: AddPage makes the window a child of the bar; RemovePage hides it
// and gives it back to the bar's frame (the window lives on); the active
// page fills the bar's page area, the others are hidden.
//
// Sections: making / pages / layout / drawing and mouse
#include <vector>

#include "platform/mfc/CControlBar.h"
#include "platform/mfc/CString.h"
#include "platform/ui/commctrl.h"

class CSizingControlBar : public CControlBar {
    DECLARE_DYNAMIC(CSizingControlBar)
public:
    CSizingControlBar();
    ~CSizingControlBar() override;

    // ---- making ----
    // hasGripper: the caption strip with its buttons.
    BOOL Create(LPCWSTR title, CWnd* parent, CSize sizeDefault, BOOL hasGripper, UINT id,
                DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP);

    // ---- pages ----
    // The page's index; -1 when the window is null or a page already.
    int AddPage(CWnd* pane, LPCWSTR title, int image = -1);
    BOOL RemovePage(CWnd* pane);
    BOOL RemovePage(int index);
    // -1: no page is shown.
    void SetActivePage(int index);
    void SetActivePage(CWnd* pane) { SetActivePage(FindPage(pane)); }
    CWnd* GetActivePage() const;
    int GetActiveIndex() const { return active_; }
    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    CWnd* GetPage(int index) const;
    CString GetPageTitle(int index) const;
    int GetPageImage(int index) const;
    int FindPage(CWnd* pane) const;
    BOOL HasPage(CWnd* pane) const { return FindPage(pane) >= 0; }
    // Pictures of the tabs (not owned).
    void SetImageList(HIMAGELIST list) { images_ = list; }
    HIMAGELIST GetImageList() const { return images_; }

    // ---- layout ----
    CSize m_szHorz{200, 200};   // docked at the top or bottom: its height counts
    CSize m_szVert{200, 200};   // docked at the left or right: its width counts
    CSize m_szFloat{200, 200};  // in its small frame
    CSize m_szMin{40, 40};
    UINT m_lastDockId = AFX_IDW_DOCKBAR_LEFT;  // where a floating bar docks back

    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    CSize CalcDynamicLayout(int length, DWORD mode) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    // Places the pages after a change of size or pages.
    void RecalcPages();

    // The parts of the bar, in client coordinates (empty when not shown).
    enum class Part { None, Caption, Pin, Close, Edge, Tab, Page };
    CRect PartRect(Part part, int tab = -1) const;
    Part HitTest(CPoint client, int* tab = nullptr) const;

protected:
    void DoPaint(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    void OnCaptureChanged(CWnd* wnd);
    DECLARE_MESSAGE_MAP()

private:
    struct Page {
        CWnd* wnd;
        CString title;
        int image;
    };
    // Which edge the bar's inner side faces (CBRS_ALIGN_*), 0 when floating.
    DWORD DockedAlign() const;
    void ToggleFloating();
    std::vector<Page> pages_;
    int active_ = -1;
    HIMAGELIST images_ = nullptr;
    bool caption_ = true;
    bool tracking_ = false;
    CPoint trackStart_;
    CSize trackSize_;
    friend class CAutoHideFrame;
};
