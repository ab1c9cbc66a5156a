#pragma once
// CStatusBar: the frame's status line over a "msctls_statusbar32" control.
// The bar keeps its panes (id, style, width, text) and gives the control
// their right edges: panes are as wide as set (the text's width of their
// string resource by default), a SBPS_STRETCH pane takes what is left.
// Pane 0 is the frame's message line (SetMessageText, WM_SETTEXT).
// At idle time each pane with an id is updated through the frame's command
// route: Enable(FALSE) blanks its text, SetText replaces it, SetCheck shows it
// popped out.
//
// Sections: CStatusBarCtrl / CStatusBar
#include <vector>

#include "platform/mfc/CControlBar.h"
#include "platform/mfc/CString.h"
#include "platform/ui/commctrl.h"

// Pane styles.
constexpr UINT SBPS_NORMAL = 0x0000;
constexpr UINT SBPS_NOBORDERS = 0x0100;
constexpr UINT SBPS_POPOUT = 0x0200;
constexpr UINT SBPS_OWNERDRAW = 0x1000;
constexpr UINT SBPS_DISABLED = 0x04000000;
constexpr UINT SBPS_STRETCH = 0x08000000;

// ---- CStatusBarCtrl ---------------------------------------------------------------------------------------
class CStatusBarCtrl : public CWnd {
    DECLARE_DYNAMIC(CStatusBarCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(STATUSCLASSNAMEW, nullptr, style, rect, parent, id);
    }
    BOOL SetParts(int count, const int* rightEdges) {
        return static_cast<BOOL>(
            SendMessage(SB_SETPARTS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(rightEdges)));
    }
    int GetParts(int count, int* rightEdges) const {
        return static_cast<int>(
            ::SendMessageW(m_hWnd, SB_GETPARTS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(rightEdges)));
    }
    BOOL SetText(LPCWSTR text, int part, int type) {
        return static_cast<BOOL>(
            SendMessage(SB_SETTEXTW, static_cast<WPARAM>(part | type), reinterpret_cast<LPARAM>(text)));
    }
    CString GetText(int part, int* type = nullptr) const;
    BOOL GetRect(int part, LPRECT rect) const {
        return static_cast<BOOL>(
            ::SendMessageW(m_hWnd, SB_GETRECT, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(rect)));
    }
    void SetMinHeight(int height) { SendMessage(SB_SETMINHEIGHT, static_cast<WPARAM>(height)); }
    BOOL SetSimple(BOOL simple = TRUE) {
        return static_cast<BOOL>(SendMessage(SB_SIMPLE, static_cast<WPARAM>(simple)));
    }
};

// ---- CStatusBar -------------------------------------------------------------------------------------------
class CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)
public:
    CStatusBar();
    ~CStatusBar() override;

    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
    BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = 0, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                  UINT id = AFX_IDW_STATUS_BAR);

    // One pane per id (ID_SEPARATOR: a pane without command); the text of
    // each id's string resource (its first part) sets the width. A first
    // pane without id stretches.
    BOOL SetIndicators(const UINT* ids, int count);
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    UINT GetPaneStyle(int index) const;
    void SetPaneStyle(int index, UINT style);
    BOOL SetPaneText(int index, LPCWSTR text, BOOL update = TRUE);
    CString GetPaneText(int index) const;
    void GetPaneText(int index, CString& text) const { text = GetPaneText(index); }
    int CommandToIndex(UINT id) const;
    UINT GetItemID(int index) const;
    void GetItemRect(int index, LPRECT rect) const;
    int GetCount() const { return static_cast<int>(panes_.size()); }
    CStatusBarCtrl& GetStatusBarCtrl() const;

    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;

protected:
    void DoPaint(CDC*) override {}
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnSize(UINT type, int cx, int cy);
    LRESULT OnSetText(WPARAM, LPARAM text);
    LRESULT OnGetText(WPARAM size, LPARAM buffer);
    LRESULT OnGetTextLength(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    struct Pane {
        UINT id;
        UINT style;
        int width;
        CString text;
    };
    // Gives the control the panes' edges and texts.
    void UpdateAllPanes(BOOL edges, BOOL texts);
    std::vector<Pane> panes_;
    mutable CStatusBarCtrl ctrl_;
};
