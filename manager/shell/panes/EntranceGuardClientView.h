#pragma once
// CEntranceGuardClientView: the main frame's view. It holds the tab window
// whose pages are the client's panes and keeps it over its whole client area.
#include "manager/shell/chrome/GuiTabWnd.h"
#include "platform/mfc/CView.h"

class CEntranceGuardClientView : public CView {
    DECLARE_DYNCREATE(CEntranceGuardClientView)
public:
    static constexpr UINT kTabWindowId = 20000;

    CEntranceGuardClientView() = default;

    // Makes the tab window the pane's parent, then adds the pane as a tab
    // (`position` -1 appends).
    void AddPane(CWnd* pane, CString title, int image, int position);
    // Makes the tab window the pane's parent and puts it in the tab of `old`.
    BOOL ReplacePane(CWnd* old, CWnd* pane);
    CGuiTabWnd& Tabs() { return m_tabs; }

    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    void OnDraw(CDC*) override {}

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

    CGuiTabWnd m_tabs;
};
