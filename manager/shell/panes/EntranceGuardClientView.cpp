/*
 * The tab window is created with the view at zero size and takes its real size from later size
 * messages; panes need the view's window to exist first, because they are reparented into the
 * tabs.
 */
#include "manager/shell/panes/EntranceGuardClientView.h"

#include "platform/mfc/afxwin.h"

IMPLEMENT_DYNCREATE(CEntranceGuardClientView, CView)

BEGIN_MESSAGE_MAP(CEntranceGuardClientView, CView)
ON_WM_CREATE()
ON_WM_SIZE()
END_MESSAGE_MAP()

BOOL CEntranceGuardClientView::PreCreateWindow(CREATESTRUCTW& cs) {
    cs.style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    return CView::PreCreateWindow(cs);
}

int CEntranceGuardClientView::OnCreate(LPCREATESTRUCT cs) {
    // Returning -1 makes the window's creation fail.
    if (CView::OnCreate(cs) == -1) return -1;
    m_tabs.Create(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 0, 0), this, kTabWindowId);
    return 0;
}

void CEntranceGuardClientView::OnSize(UINT type, int cx, int cy) {
    CView::OnSize(type, cx, cy);
    // A size message can come before the tab window exists.
    if (m_tabs.GetSafeHwnd() != nullptr) m_tabs.MoveWindow(0, 0, cx, cy, FALSE);
}

void CEntranceGuardClientView::AddPane(CWnd* pane, CString title, int image, int position) {
    pane->SetParent(&m_tabs);
    m_tabs.AddTab(pane, title, image, position);
}

BOOL CEntranceGuardClientView::ReplacePane(CWnd* old, CWnd* pane) {
    pane->SetParent(&m_tabs);
    return m_tabs.ReplacePane(old, pane);
}
