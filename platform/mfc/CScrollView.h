#pragma once
// CScrollView: a view larger than its window. SetScrollSizes gives the
// document's size (pixels; MM_TEXT is the only mapping mode), a page and a
// line step; the view's system scroll bars show while the size does not fit
// and scroll the contents (child windows move with them). OnDraw draws in
// document coordinates: OnPrepareDC moves the DC's origin by the scroll
// position.
#include "platform/mfc/CView.h"
#include "platform/ui/winuser_scroll.h"

constexpr int MM_TEXT = 1;

class CScrollView : public CView {
    DECLARE_DYNAMIC(CScrollView)
public:
    static const SIZE sizeDefault;

    // page / line sizeDefault: a tenth of the size and a tenth of a page.
    void SetScrollSizes(int mapMode, SIZE total, const SIZE& page = sizeDefault, const SIZE& line = sizeDefault);
    CSize GetTotalSize() const { return total_; }
    CPoint GetScrollPosition() const { return GetDeviceScrollPosition(); }
    CPoint GetDeviceScrollPosition() const;
    void ScrollToPosition(POINT position);
    void OnPrepareDC(CDC* dc, void* printInfo = nullptr) override;

protected:
    CScrollView() = default;
    void OnSize(UINT type, int cx, int cy);
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    // Scrolls by the bar code (SB_*) on one axis; FALSE when nothing moved.
    BOOL OnScrollBar(int bar, UINT code);
    BOOL OnScrollBy(CSize by, BOOL doScroll = TRUE);
    void UpdateBars();
    DECLARE_MESSAGE_MAP()

private:
    CSize total_{0, 0}, page_{0, 0}, line_{0, 0};
    bool updating_ = false;
};
