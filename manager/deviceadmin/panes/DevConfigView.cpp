/*
 * Hosts the page built by makePage at the view's origin and takes the scroll range from that
 * page's window, falling back to drawing the station text when there is no page.
 */
#include "manager/deviceadmin/panes/DevConfigView.h"

#include "platform/mfc/CDC.h"

IMPLEMENT_DYNCREATE(CDevConfigView, CScrollView)

void CDevConfigView::OnInitialUpdate() {
    // The page is made once and reused by later initial updates; while makePage has given null,
    // the next update asks it again.
    if (!page_ && makePage) page_ = makePage(this);
    if (page_ && page_->GetSafeHwnd()) {
        ::SetWindowPos(page_->GetSafeHwnd(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        page_->ShowWindow(SW_SHOW);
    }
    // Sets the scroll sizes before the base class's own update; without a page they are 1 by 1.
    FitToPage();
    CScrollView::OnInitialUpdate();
}

void CDevConfigView::FitToPage() {
    CSize size(1, 1);
    if (page_ && page_->GetSafeHwnd()) {
        CRect r;
        page_->GetWindowRect(&r);
        size = r.Size();
    }
    SetScrollSizes(MM_TEXT, size);
}

LRESULT CDevConfigView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CScrollView::WindowProc(message, wParam, lParam);
    if (message == WM_SIZE && page_ && page_->GetSafeHwnd()) FitToPage();
    return result;
}

void CDevConfigView::SetStationText(const std::wstring& text) {
    text_ = text;
    if (!page_ && GetSafeHwnd()) Invalidate();
}

void CDevConfigView::OnDraw(CDC* dc) {
    if (page_ || text_.empty()) return;
    RECT r{4, 4, 2000, 2000};
    ::SetBkMode(dc->GetSafeHdc(), TRANSPARENT);
    ::DrawTextW(dc->GetSafeHdc(), text_.c_str(), static_cast<int>(text_.size()), &r, DT_LEFT | DT_TOP);
}
