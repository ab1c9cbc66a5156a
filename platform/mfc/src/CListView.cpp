/*
 * Runs a system list view as the view's own window; the CListCtrl member only borrows m_hWnd,
 * refreshed on each GetListCtrl call and cleared on destruction.
 */
#include "platform/mfc/CListView.h"

#include "platform/mfc/MessageMap.h"

IMPLEMENT_DYNCREATE(CListView, CView)

BEGIN_MESSAGE_MAP(CListView, CView)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CListView::~CListView() { list_.m_hWnd = nullptr; }

BOOL CListView::PreCreateWindow(CREATESTRUCTW& cs) {
    cs.lpszClass = WC_LISTVIEWW;
    return CView::PreCreateWindow(cs);
}

CListCtrl& CListView::GetListCtrl() const {
    list_.m_hWnd = m_hWnd;  // the same window, not bound twice
    return list_;
}
