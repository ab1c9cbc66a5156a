#pragma once
// CGuiTabWnd: the child window that holds the client's panes as tabs. A
// strip along the top shows one tab per pane; exactly the active tab's pane
// is visible below it. Tabs that do not fit leave the strip and are listed
// in a menu dropped from a small button at the strip's right end.
//
// The tab window does not own the panes: the caller makes each pane its
// child (SetParent) before AddTab; the tab window moves, shows and hides them.
// The parent hears WM_TAB_CHANGED (FrameMessages.h) on every click on a tab.
#include <functional>
#include <memory>
#include <vector>

#include "manager/shell/ImageBtn.h"
#include "platform/mfc/CGdiObject.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CWnd.h"

class CDC;

class CGuiTabWnd : public CWnd {
    DECLARE_DYNAMIC(CGuiTabWnd)
public:
    static constexpr UINT kOverflowButtonId = 2028;
    static constexpr UINT kFirstOverflowCommand = 2029;

    struct TabItem {
        int contextMenuId = 0;  // menu resource of the tab's context menu; 0 = none
        CWnd* pane = nullptr;   // not owned
        CString title;
        int image = 0;  // kept, not drawn
        CRect rect;     // client coordinates; empty while in the overflow list
    };

    CGuiTabWnd();
    ~CGuiTabWnd() override;

    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // `position` is compared unsigned: -1 or anything past the end appends.
    void AddTab(CWnd* pane, CString title, int image, int position);
    void ActivatePane(CWnd* pane);
    BOOL HasPane(HWND pane) const;
    // Puts `pane` in the tab of `old` (title, place and active state kept);
    // the caller has made `pane` a child of this window. FALSE when no tab
    // holds `old`.
    BOOL ReplacePane(CWnd* old, CWnd* pane);
    virtual void DrawTabs(CDC* dc);
    virtual void RecalLayout();
    // Acts only with exactly three tabs and the third not active: hands the
    // active pane to the main frame (WM_POPWND_TAKE_PANE) and drops its tab.
    virtual void DeleteActiveTab();
    // Drops the tab of this pane without touching the pane (the main frame's
    // full-screen move): the active index keeps pointing at the same pane, or
    // moves one left when the active tab went. FALSE when no tab holds it.
    BOOL RemovePane(CWnd* pane);

    // Read access for callers and tests.
    int GetCount() const { return count_; }
    int GetActiveIndex() const { return active_; }
    const TabItem& GetTab(int index) const;  // throws CInvalidArgException* outside the tabs
    int GetTabHeight() const { return tabHeight_; }
    const std::vector<TabItem*>& GetOverflowTabs() const { return overflow_; }
    HWND GetOverflowButton() const { return button_.GetSafeHwnd(); }
    HMENU GetOverflowMenu() const { return menu_.GetSafeHmenu(); }

    int m_captionFollowsTab = 1;
    // Runs before a tab's pane is shown, with that pane; it may put another
    // pane in its place (ReplacePane), which is then shown.
    std::function<void(CWnd* pane)> m_beforeShow;
    // Runs once another tab's pane is shown, with that pane, however it was
    // chosen: a click on its tab or in the overflow menu, ActivatePane, or
    // the active tab's removal.
    std::function<void(CWnd* pane)> m_afterShow;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnSize(UINT type, int cx, int cy);
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT, CPoint) {}
    void OnKillFocus(CWnd*) { Invalidate(); }
    DECLARE_MESSAGE_MAP()

private:
    // The skinned drop-down button at the strip's right end; without its
    // skin picture it draws a down mark of its own.
    class OverflowButton : public CImageBtn {
    public:
        void DrawItem(LPDRAWITEMSTRUCT dis) override;
    };

    TabItem& Tab(int index) const;
    int TabAt(CPoint point) const;
    // Places every pane and the strip; `paintNow` paints the tab window and the
    // shown pane before it returns, else they paint with the next update.
    void LayoutPanes(bool paintNow);
    CRect PaneRect();
    void ShowActive(int index);
    bool ClickTab(CPoint point);
    void ShowOverflowMenu();

    std::vector<std::unique_ptr<TabItem>> tabs_;
    int iconAllowance_ = 15;
    int count_ = 0;
    int cursor_ = 0;
    int active_ = -1;
    CRect client_;
    CRect strip_;
    CFont font_;
    int hover_ = -1;
    int paintedHover_ = -1;
    int tabHeight_;
    int tracking_ = 0;
    OverflowButton button_;
    int clickedOnTab_ = 0;
    std::vector<TabItem*> overflow_;
    CMenu menu_;
};
