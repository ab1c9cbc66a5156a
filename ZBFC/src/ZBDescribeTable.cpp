/*
 * Two window controls that paint themselves: a scrolling table of label and value rows, and a
 * progress bar. In the table, InsertItem measures a row's text, UpdateLayout turns the
 * measurements into row heights and a scroll range, and OnPaint stacks the rows from the current
 * offset. Inserting does not lay out, so a resize or SetRedraw(TRUE) must follow before new rows
 * have a height. Wheel, timer and scroll bar messages change the shared scroll fields through the
 * zbfc helpers and then repaint the content area.
 */
#include "ZBFC/ZBDescribeTable.h"

#include <algorithm>

#include "ZBFC/src/control_util.h"
#include "ZBFC/src/draw_util.h"
#include "ZBFC/src/scroll_util.h"
#include "platform/ui/winuser_controls.h"

namespace {
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBorder = 0xC8C8C8;
constexpr int kBar = zbfc::kBarSize;

}  // namespace

ZBDescribeTableItem::ZBDescribeTableItem() : data(0), valueWidth(0), valueHeight(0), rowHeight(0) {}

ZBDescribeTableItem::ZBDescribeTableItem(const wchar_t* l, const wchar_t* v, unsigned long d)
    : label(l), value(v), data(d), valueWidth(0), valueHeight(0), rowHeight(0) {}

// ---- ZBDescribeTable --------------------------------------------------------------------------------
ZBDescribeTable::ZBDescribeTable()
    : scroll_(nullptr),
      scrolling_(0),
      scrollBarWidth_(0),
      offset_(0),
      unitsPerStep_(1),
      focused_(0),
      content_{0, 0, 0, 0},
      pendingOffset_(0),
      tickCount_(0),
      thumbTracking_(0),
      wheelDelta_(0),
      labelWidth_(30),
      margin_(10),
      lineAllowance_(2),
      scrollUnit_(20) {
    borderWidth_ = 1;
    redraw_ = 1;
}

// WM_NCDESTROY frees the same things when the window goes first. It nulls scroll_, so the delete
// here then does nothing.
ZBDescribeTable::~ZBDescribeTable() {
    Clear();
    delete scroll_;
    scroll_ = nullptr;
}

void ZBDescribeTable::Clear() { zbfc::DeleteAll(rows_); }

// The class name argument is ignored. WS_CLIPCHILDREN keeps the table's painting off its child
// scroll bar.
BOOL ZBDescribeTable::Create(DWORD exStyle, const wchar_t*, const wchar_t* title, DWORD style, ZBRect rect,
                             HWND parent) {
    return ZBWindow::Create(exStyle, L"ZBDescribeTable", title, style | WS_CLIPCHILDREN, rect.left, rect.top,
                            rect.right, rect.bottom, parent, nullptr, nullptr, nullptr);
}

ZBDescribeTableItem* ZBDescribeTable::GetItem(int index) const {
    return index >= 0 && index < GetItemCount() ? rows_[index] : nullptr;
}

// An index of -1 inserts nothing; other indexes outside the list append. The return value is the
// row count, not the position of the new row.
int ZBDescribeTable::InsertItem(int index, const wchar_t* label, const wchar_t* value, unsigned long data) {
    const int count = GetItemCount();
    if (index == -1) return count;
    auto* row = new ZBDescribeTableItem(label, value, data);
    if (index < 0 || index >= count)
        rows_.push_back(row);
    else
        rows_.insert(rows_.begin() + index, row);
    // Measured in the DC's own font, as the layout's estimate has always
    // been (a DC from GetDC: a paint cycle here would drop pending paints).
    HDC dc = ::GetDC(window_);
    SIZE l{}, v{};
    GetTextExtentPoint32W(dc, row->label, row->label.Length(), &l);
    GetTextExtentPoint32W(dc, row->value, row->value.Length(), &v);
    ::ReleaseDC(window_, dc);
    // The label column is as wide as the widest label inserted so far plus a margin. It only grows
    // here, so removing rows does not narrow it.
    labelWidth_ = std::max(labelWidth_, static_cast<int>(l.cx) + margin_);
    row->valueWidth = v.cx;
    row->valueHeight = v.cy;
    return GetItemCount();
}

// Returns the previous setting. Switching on lays out at once, so a caller can insert many rows
// and pay for one layout at the end.
BOOL ZBDescribeTable::SetRedraw(BOOL redraw) {
    const BOOL previous = redraw_;
    redraw_ = redraw ? 1 : 0;
    if (redraw_) UpdateLayout();
    return previous;
}

LRESULT ZBDescribeTable::OnSize(UINT, int, int) { return UpdateLayout(); }

// Returns 0 without finishing when there is no window, the client area is empty, or the scroll bar
// has no window. OnPaint depends on the row heights, offset_ and content_ set here.
int ZBDescribeTable::UpdateLayout() {
    if (!window_) return 0;
    ZBRect rc;
    GetClientRect(rc);
    if (rc.Width() <= 0 || rc.Height() <= 0) return 0;
    const int b = borderWidth_;
    const int W = rc.Width() - 2 * b - labelWidth_;
    // A very narrow table still counts one pixel a line.
    const int lineWidth = std::max(W - 2 * margin_ - 16, 1);
    int total = 0;
    for (ZBDescribeTableItem* r : rows_) {
        // The division rounds down and word wrap can break lines early, which the line allowance
        // makes up for. With margin 10, allowance 2, a value 500 wide and 16 high and lines of
        // 200: 20 + (2 + 2) * 16 = 84.
        r->rowHeight = 2 * margin_ + (r->valueWidth / lineWidth + lineAllowance_) * r->valueHeight;
        total += r->rowHeight;
    }
    const int visible = rc.Height() - 2 * b;
    if (total > visible) {
        scrolling_ = 1;
        scrollBarWidth_ = kBar;
        // The + 1 covers the part of a unit lost in the division, so the last row can be reached.
        // With 500 of content, 300 visible and a unit of 20 this is 11 units, or 220 pixels for
        // the 200 that are hidden.
        const int units = (total - visible) / scrollUnit_ + 1;
        zbfc::EnsureScrollBar(scroll_, 1, window_);
        if (!scroll_->GetHwnd()) return 0;
        scroll_->MoveWindow(rc.right - b - kBar, rc.top + b, kBar, rc.Height() - 2 * b, TRUE);
        const int offered = zbfc::OfferRange(scroll_, units, visible);
        unitsPerStep_ = zbfc::PerStep(offered, scroll_);
        // offset_ counts scroll units, not pixels. Taking it from the bar's position keeps the
        // place in the table across a resize.
        offset_ = unitsPerStep_ * scroll_->pos;
        scroll_->Layout();
        ShowWindow(scroll_->GetHwnd(), SW_SHOW);
    } else if (scrolling_) {
        zbfc::HideScrollBar(scroll_);
        // With everything visible the offset must return to 0, or the rows would stay shifted up
        // with no bar to bring them back.
        offset_ = 0;
        unitsPerStep_ = 0;
        scrolling_ = 0;
        scrollBarWidth_ = 0;
    }
    content_ = RECT{rc.left + b, rc.top + b, rc.right - b - scrollBarWidth_, rc.bottom - b};
    ::InvalidateRect(window_, &content_, FALSE);
    return 1;
}

LRESULT ZBDescribeTable::OnPaint() {
    zbfc::BufferedPaint paint(window_, *font_);
    HDC dc = paint.dc();
    ZBDC& out = paint.out();
    const ZBRect& rc = paint.client();
    const int b = borderWidth_;
    ZBRect content(content_);
    // content_ is empty until a layout has succeeded, so the first paint may have to work the area
    // out itself.
    if (content.Width() <= 0 || content.Height() <= 0)
        content = ZBRect(rc.left + b, rc.top + b, rc.right - b - scrollBarWidth_, rc.bottom - b);
    out.FillSolidRect(content, kWhite);
    const int labelX = rc.left + b + margin_;
    const int dividerX = rc.left + b + labelWidth_ + 2 * margin_;
    const int valueLeft = dividerX + margin_, valueRight = rc.right - scrollBarWidth_ - b - margin_;
    HPEN pen = CreatePen(PS_SOLID, b > 0 ? b : 1, kBorder);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    SetTextColor(dc, 0x000000);
    // Starts above the visible area by the scrolled distance: an offset of 3 with a unit of 20
    // puts the first row 60 pixels higher.
    int y = rc.top + b - offset_ * scrollUnit_;
    for (const ZBDescribeTableItem* r : rows_) {
        const int bottom = y + r->rowHeight;
        // Rows wholly out of view are not drawn, but y still moves past them so that later rows
        // land in the right place.
        if (bottom >= b && y <= rc.bottom - b) {
            MoveToEx(dc, rc.left, bottom, nullptr);
            LineTo(dc, rc.right, bottom);
            MoveToEx(dc, dividerX, y, nullptr);
            LineTo(dc, dividerX, bottom);
            ZBRect label(labelX, y + margin_, dividerX, bottom - margin_);
            ::DrawTextW(dc, r->label, -1, label, DT_NOPREFIX | DT_WORDBREAK);
            ZBRect value(valueLeft, y + margin_, valueRight, bottom - margin_);
            out.DrawMultiText(r->value, value, lineAllowance_);
        }
        y = bottom;
    }
    // A pen must be out of the DC before it can be deleted.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    // Drawn last because the row lines run the full client width and scrolled rows can reach into
    // the border.
    zbfc::DrawBorder(dc, rc, b, kBorder);
    return 1;
}

LRESULT ZBDescribeTable::OnMouseWheel(UINT keys, short delta, ZBPoint) {
    // The low word of wParam holds the key and button flags, so wheel turns with Ctrl, Shift or a
    // mouse button held are ignored.
    if (!scrolling_ || keys != 0) return 1;
    KillTimer(3);
    zbfc::StartWheel(window_, delta, wheelDelta_, tickCount_);
    return 1;
}

void ZBDescribeTable::OnTimer(UINT id) {
    if (zbfc::ScrollTimerTick(window_, id, tickCount_, wheelDelta_, unitsPerStep_, offset_, pendingOffset_, scroll_))
        ::InvalidateRect(window_, &content_, FALSE);
}

void ZBDescribeTable::OnVScroll(UINT code, UINT position, ZBScrollCtrl*) {
    if (zbfc::FollowVScroll(window_, code, position, unitsPerStep_, offset_, pendingOffset_, thumbTracking_))
        ::InvalidateRect(window_, &content_, FALSE);
}

LRESULT ZBDescribeTable::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE: OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_PAINT: return OnPaint();
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        focused_ = message == WM_SETFOCUS ? 1 : 0;
        Invalidate(FALSE);
        return 0;
    case WM_MOUSEWHEEL: return OnMouseWheel(LOWORD(wParam), GET_WHEEL_DELTA_WPARAM(wParam), zbfc::PointOf(lParam));
    case WM_TIMER: OnTimer(static_cast<UINT>(wParam)); return 1;
    // lParam is read as a ZBScrollCtrl pointer, not as the window handle the standard message
    // carries.
    case WM_VSCROLL: OnVScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<ZBScrollCtrl*>(lParam)); return 1;
    // Nothing is erased or drawn here, since OnPaint fills the content and draws the border
    // itself; a separate erase would flicker.
    case WM_ERASEBKGND:
    case WM_NCPAINT: return 1;
    // The C++ object can outlive its window, so the rows and the bar are released now rather than
    // in the destructor.
    case WM_NCDESTROY:
        Clear();
        delete scroll_;
        scroll_ = nullptr;
        return 0;
    default: return 0;
    }
}

// ---- ZBProgressCtrl ---------------------------------------------------------------------------------
ZBProgressCtrl::ZBProgressCtrl() : range_(0), pos_(0), background_(0xE0E0E0), bar_(0xCC7A00) {}

ZBProgressCtrl::~ZBProgressCtrl() {}

BOOL ZBProgressCtrl::Create(DWORD exStyle, const wchar_t*, const wchar_t* title, DWORD style, ZBRect rect,
                            HWND parent) {
    return ZBWindow::Create(exStyle, L"ZBProgress", title, style, rect.left, rect.top, rect.right, rect.bottom, parent,
                            nullptr, nullptr, nullptr);
}

// The position is stored as given; Paint limits the bar to the control's width.
void ZBProgressCtrl::SetPos(int pos) {
    pos_ = pos;
    Invalidate(FALSE);
}

void ZBProgressCtrl::SetBkColor(COLORREF background, COLORREF bar) {
    background_ = background;
    bar_ = bar;
    Invalidate(FALSE);
}

// Draws into a memory DC and copies it in one step to avoid flicker. Both WM_PAINT and
// WM_ERASEBKGND end up here.
void ZBProgressCtrl::Paint(HDC target) {
    ZBRect rc;
    GetClientRect(rc);
    ZBMemDC mem(target, rc);
    mem.FillSolidRect(rc, background_);
    // No range, no bar (the width would divide by zero).
    if (range_ > 0) {
        // The product is taken in 64 bits so that a large position cannot overflow. Position 30 of
        // 120 in a width of 200 gives 50 pixels; the clamp then makes a negative position empty
        // and one past the range full.
        const float x = static_cast<float>(static_cast<long long>(pos_) * rc.Width()) / static_cast<float>(range_);
        const int right = static_cast<int>(std::clamp(x, 0.0f, static_cast<float>(rc.Width())));
        if (right > 0) mem.FillSolidRect(ZBRect(rc.left, rc.top, right, rc.bottom), bar_);
    }
    BitBlt(target, 0, 0, rc.Width(), rc.Height(), mem.GetDC(), 0, 0, SRCCOPY);
}

LRESULT ZBProgressCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window_, &ps);
        Paint(dc);
        EndPaint(window_, &ps);
        return 1;
    }
    case WM_ERASEBKGND: Paint(reinterpret_cast<HDC>(wParam)); return 1;
    case WM_NCPAINT: {
        ZBDC* dc = GetWindowDC();
        RECT wr{};
        ::GetWindowRect(window_, &wr);
        // A window DC has its origin at the window's top left corner, so the screen rectangle is
        // reduced to its size.
        zbfc::DrawBorder(dc->GetDC(), ZBRect(0, 0, wr.right - wr.left, wr.bottom - wr.top), 1, kBorder);
        ReleaseDC(dc);
        return 1;
    }
    default: return 0;
    }
}
