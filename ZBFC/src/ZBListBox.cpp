/*
 * Shows a scrolling list of text rows with one selected row, its own border and a scroll bar.
 * AddItem gives rows fixed content positions, so scrolling changes only firstVisible_: OnPaint
 * shifts the rows up by it and RowAt adds it to turn a mouse position into a row. AddItem also
 * decides whether the bar is needed and sets itemArea_, which painting, hit testing and repaint
 * requests share. Wheel, timer and scroll bar messages go through common helpers that work on the
 * scroll fields.
 */
#include "ZBFC/ZBListBox.h"

#include <algorithm>

#include "ZBFC/ZBApp.h"
#include "ZBFC/src/control_util.h"
#include "ZBFC/src/draw_util.h"
#include "ZBFC/src/scroll_util.h"

namespace {
constexpr COLORREF kWhite = 0xFFFFFF;
// Blue is the high byte of a COLORREF, so this is red 0x33, green 0x99, blue 0xFF.
constexpr COLORREF kSelected = 0xFF9933;
constexpr COLORREF kBorder = 0xC8C8C8;
constexpr int kBar = zbfc::kBarSize;

}  // namespace

ZBListBox::ZBListBox()
    : scroll_(nullptr),
      itemHeight_(16),
      scrolling_(0),
      scrollBarWidth_(0),
      firstVisible_(0),
      rowsPerStep_(1),
      pendingFirst_(0),
      thumbTracking_(0),
      pressed_(0),
      selected_(-1),
      tickCount_(0),
      wheelDelta_(0),
      itemArea_{0, 0, 0, 0},
      mouseTracking_(0) {
    borderWidth_ = 1;
    redraw_ = 1;
}

ZBListBox::~ZBListBox() {
    Clear();
    delete scroll_;
    scroll_ = nullptr;
}

void ZBListBox::Clear() { zbfc::DeleteAll(items_); }

int ZBListBox::DeleteAllItems() {
    Clear();
    return 1;
}

BOOL ZBListBox::Create(DWORD exStyle, const wchar_t*, const wchar_t* title, DWORD style, ZBRect rect, HWND parent) {
    // WS_CLIPCHILDREN keeps the list's own painting from drawing over the scroll bar, which is a
    // child window.
    if (!ZBWindow::Create(exStyle, L"ZBListBox", title, style | WS_CLIPCHILDREN, rect.left, rect.top, rect.right,
                          rect.bottom, parent, nullptr, nullptr, nullptr))
        return FALSE;
    if (ZBApp::m_pMsDefultFont) SetFont(static_cast<HFONT>(ZBApp::m_pMsDefultFont->GetHandle()));
    return TRUE;
}

int ZBListBox::AddItem(const wchar_t* text, unsigned long data) {
    ZBRect rc;
    GetClientRect(rc);
    const int b = borderWidth_;
    auto* item = new ZBListBoxItem;
    if (text) item->text = text;
    item->data = data;
    // Position in the unscrolled list: with a border of 1 and rows 16 high, the third row runs
    // from 33 to 49.
    item->top = GetItemCount() * itemHeight_ + b;
    item->bottom = item->top + itemHeight_;
    items_.push_back(item);
    // Counts whole rows only: a client height of 102 with a border of 1 leaves 100 pixels, which
    // is 6 rows of 16.
    const int visible = (rc.Height() - 2 * b) / itemHeight_;
    if (GetItemCount() > visible) {
        scrolling_ = 1;
        scrollBarWidth_ = kBar;
        const int hidden = GetItemCount() - visible;
        // The bar is made when the rows first outgrow the box and kept afterwards; when it is not
        // needed it is only hidden.
        if (!scroll_ || !scroll_->GetHwnd()) {
            zbfc::EnsureScrollBar(scroll_, 1, window_);
            if (!scroll_->GetHwnd()) return 0;
            scroll_->MoveWindow(rc.right - b - rc.left - kBar, b, kBar, rc.Height() - 2 * b, TRUE);
            scroll_->pos = 0;
            ShowWindow(scroll_->GetHwnd(), SW_SHOW);
        }
        // A count that divides badly is refused: one more row is offered.
        const int offered = zbfc::OfferRange(scroll_, hidden, std::max(visible, 1));
        // Kept at 1 or more because SetFirstVisible divides by it.
        rowsPerStep_ = std::max(zbfc::PerStep(offered, scroll_), 1);
        scroll_->Layout();
    } else {
        scrolling_ = 0;
        scrollBarWidth_ = 0;
        if (scroll_ && scroll_->GetHwnd()) ShowWindow(scroll_->GetHwnd(), SW_HIDE);
    }
    // Recomputed on each successful add, since the right edge depends on whether the bar takes up
    // space.
    itemArea_ = RECT{rc.left + b, rc.top + b, rc.right - b - scrollBarWidth_, rc.bottom - b};
    ::InvalidateRect(window_, &itemArea_, FALSE);
    return GetItemCount();
}

// Rounds the row down to a whole scroll step and limits it to the bar's range. With 3 rows per
// step, row 7 gives position 2 and first row 6. Does nothing while no scrolling is needed.
void ZBListBox::SetFirstVisible(int row) {
    if (!scrolling_ || !scroll_ || rowsPerStep_ < 1) return;
    scroll_->pos = std::clamp(row / rowsPerStep_, 0, scroll_->maxPos);
    firstVisible_ = scroll_->pos * rowsPerStep_;
    scroll_->Layout();
    ::InvalidateRect(window_, &itemArea_, FALSE);
}

// Inverse of the shift in OnPaint: with the area starting at 1, rows 16 high and first row 6, y 40
// gives 39 / 16 = 2, so row 8.
int ZBListBox::RowAt(int y) const { return (y - itemArea_.top) / itemHeight_ + firstVisible_; }

LRESULT ZBListBox::OnPaint() {
    zbfc::BufferedPaint paint(window_, *font_);
    HDC dc = paint.dc();
    const ZBRect& rc = paint.client();
    const int b = borderWidth_;
    paint.out().FillSolidRect(rc, kWhite);
    int f = firstVisible_;
    // Steps of several rows may stop short of the end, so at the last position the view is pulled
    // down to show the final row. With 20 rows, 6 fitting and a last step at row 12, drawing
    // starts at row 14.
    if (scrolling_ && scroll_ && f == scroll_->maxPos * rowsPerStep_)
        f = std::max(f, GetItemCount() - rc.Height() / itemHeight_);
    const int shift = f * itemHeight_;
    for (int i = 0; i < GetItemCount(); ++i) {
        const ZBListBoxItem* it = items_[i];
        const ZBRect row(rc.left + b, it->top - shift, rc.right - scrollBarWidth_ - b, it->bottom - shift);
        // Only rows that fit completely are drawn. Those above the area are skipped, and the first
        // one crossing the bottom ends the loop, as later rows lie lower still.
        if (row.top < itemArea_.top) continue;
        if (row.bottom > itemArea_.bottom) break;
        const bool selected = i == selected_;
        paint.out().FillSolidRect(row, selected ? kSelected : kWhite);
        SetTextColor(dc, selected ? kWhite : 0x000000);
        ZBRect text(row.left + 5, row.top, row.right, row.bottom);
        ::DrawTextW(dc, it->text, -1, text, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    }
    return 1;
}

LRESULT ZBListBox::OnNCPaint() {
    RECT wr{}, cr{};
    ::GetWindowRect(window_, &wr);
    ::GetClientRect(window_, &cr);
    POINT origin{0, 0};
    ::ClientToScreen(window_, &origin);
    const int W = wr.right - wr.left, H = wr.bottom - wr.top;
    // A window DC has its origin at the window's corner, so the client origin is converted to
    // screen coordinates and made relative to that corner.
    const int cx = origin.x - wr.left, cy = origin.y - wr.top;
    ZBDC* dc = GetWindowDC();
    // With the client area clipped out, the filled rectangle below paints the frame alone and
    // leaves the rows untouched.
    ExcludeClipRect(dc->GetDC(), cx, cy, cx + cr.right, cy + cr.bottom);
    HPEN pen = CreatePen(PS_SOLID, borderWidth_ > 0 ? borderWidth_ : 1, kBorder);
    HGDIOBJ oldPen = SelectObject(dc->GetDC(), pen);
    HBRUSH brush = CreateSolidBrush(kWhite);
    HGDIOBJ oldBrush = SelectObject(dc->GetDC(), brush);
    Rectangle(dc->GetDC(), 0, 0, W, H);
    // Both old objects go back before the pen and brush are deleted, since GDI objects must not be
    // deleted while selected.
    SelectObject(dc->GetDC(), oldBrush);
    SelectObject(dc->GetDC(), oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
    ReleaseDC(dc);
    return 1;
}

LRESULT ZBListBox::OnLButtonDown(UINT, ZBPoint point) {
    if (pressed_) return 1;
    pressed_ = 1;
    selected_ = RowAt(point.y);
    ::InvalidateRect(window_, &itemArea_, FALSE);
    return 1;
}

LRESULT ZBListBox::OnLButtonUp(UINT, ZBPoint) {
    pressed_ = 0;
    ::InvalidateRect(window_, &itemArea_, FALSE);
    return 1;
}

LRESULT ZBListBox::OnMouseMove(UINT, ZBPoint point) {
    if (!mouseTracking_) {
        TrackLeave(HOVER_DEFAULT);
        mouseTracking_ = 1;
        ::InvalidateRect(window_, &itemArea_, FALSE);
    }
    // While the button is down the selection follows the pointer, and a repaint is requested only
    // when the row changes.
    if (pressed_ && RowAt(point.y) != selected_) {
        selected_ = RowAt(point.y);
        ::InvalidateRect(window_, &itemArea_, FALSE);
    }
    return 1;
}

LRESULT ZBListBox::OnMouseLeave(UINT, LPARAM) {
    mouseTracking_ = 0;
    ::InvalidateRect(window_, &itemArea_, FALSE);
    return 1;
}

LRESULT ZBListBox::OnMouseWheel(UINT keys, short delta, ZBPoint) {
    // The wheel is ignored while a modifier key or mouse button is held, or when all rows fit.
    if (!scrolling_ || keys != 0) return 1;
    // wheelDelta_ and tickCount_ are shared with OnTimer, which passes them to ScrollTimerTick.
    zbfc::StartWheel(window_, delta, wheelDelta_, tickCount_);
    return 1;
}

void ZBListBox::OnTimer(UINT id) {
    if (zbfc::ScrollTimerTick(window_, id, tickCount_, wheelDelta_, rowsPerStep_, firstVisible_, pendingFirst_,
                              scroll_))
        ::InvalidateRect(window_, &itemArea_, FALSE);
}

void ZBListBox::OnVScroll(UINT code, UINT position, ZBScrollCtrl*) {
    // Repaints only when the helper reports a change, as OnTimer does.
    if (zbfc::FollowVScroll(window_, code, position, rowsPerStep_, firstVisible_, pendingFirst_, thumbTracking_))
        ::InvalidateRect(window_, &itemArea_, FALSE);
}

LRESULT ZBListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: return OnPaint();
    case WM_NCPAINT: return OnNCPaint();
    case WM_NCCALCSIZE: {
        const LONG style = GetWindowLongW(window_, GWL_STYLE);
        SetWindowLongW(window_, GWL_STYLE, style & ~static_cast<LONG>(WS_BORDER | 0x2));
        return 0;
    }
    case WM_SETFOCUS:
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN: return OnLButtonDown(static_cast<UINT>(wParam), zbfc::PointOf(lParam));
    case WM_LBUTTONUP: return OnLButtonUp(static_cast<UINT>(wParam), zbfc::PointOf(lParam));
    case WM_MOUSEMOVE: return OnMouseMove(static_cast<UINT>(wParam), zbfc::PointOf(lParam));
    case WM_MOUSELEAVE: return OnMouseLeave(0, lParam);
    case WM_MOUSEWHEEL: return OnMouseWheel(LOWORD(wParam), GET_WHEEL_DELTA_WPARAM(wParam), zbfc::PointOf(lParam));
    case WM_TIMER: OnTimer(static_cast<UINT>(wParam)); return 1;
    case WM_VSCROLL: OnVScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<ZBScrollCtrl*>(lParam)); return 1;
    case WM_NCDESTROY:
        Clear();
        delete scroll_;
        // Reset to null because the destructor deletes scroll_ again, and deleting null does
        // nothing.
        scroll_ = nullptr;
        return 0;
    default: return 0;
    }
}
