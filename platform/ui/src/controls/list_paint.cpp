/*
 * Supplies the fonts, colours and drawn parts that the list controls share, and adapts a list's
 * rows to the general scroll bar code. LayoutScrollBar turns a row count and a top row into
 * rectangles plus the numbers behind them. Hit tests, thumb dragging and drawing rebuild the
 * geometry from those stored numbers, so they agree with one another as long as the struct's
 * fields are left unchanged.
 */
#include "platform/ui/src/controls/list_paint.h"

#include <algorithm>

#include "platform/ui/src/controls/control_util.h"
#include "platform/ui/src/paint/scroll_bar_draw.h"

namespace kdx::ui::lists {

// ---- fonts and colours --------------------------------------------------------------
HFONT DefaultFont(HWND parent) {
    if (parent)
        if (auto f = reinterpret_cast<HFONT>(SendMessageW(parent, WM_GETFONT, 0, 0))) return f;
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

int FontHeight(HFONT font) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // 13 pixels stands in when the metrics call leaves the height at zero.
    return tm.tmHeight > 0 ? tm.tmHeight : 13;
}

HBRUSH AskColors(HWND target, UINT msg, HDC dc, HWND control, int background, int textColor) {
    // The default colours go into the DC before the message, so the answering window can replace
    // them with its own.
    SetTextColor(dc, GetSysColor(textColor));
    SetBkColor(dc, GetSysColor(background));
    HBRUSH brush = nullptr;
    if (target)
        brush = reinterpret_cast<HBRUSH>(
            SendMessageW(target, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    // Set after the message, so a background mode chosen by the answering window does not stay.
    SetBkMode(dc, TRANSPARENT);
    // A system colour brush belongs to the system, so callers must not delete the result.
    return brush ? brush : GetSysColorBrush(background);
}

// ---- parts ------------------------------------------------------------------------------
void DrawDropButton(HDC dc, const RECT& rc, bool pressed, bool enabled) {
    scroll::ButtonFace(dc, rc, pressed);
    scroll::Triangle(dc, rc, scroll::Arrow::Down, pressed ? 1 : 0, enabled);
}

namespace {

scroll::Part ToShared(ScrollBarLayout::Part p) {
    switch (p) {
    case ScrollBarLayout::Up: return scroll::Part::LineUp;
    case ScrollBarLayout::Down: return scroll::Part::LineDown;
    case ScrollBarLayout::PageUp: return scroll::Part::PageUp;
    case ScrollBarLayout::PageDown: return scroll::Part::PageDown;
    case ScrollBarLayout::Thumb: return scroll::Part::Thumb;
    default: return scroll::Part::None;
    }
}

scroll::Geometry Shared(const ScrollBarLayout& sb) {
    return scroll::Layout(sb.bar, true, 0, sb.count - 1, sb.visible, sb.first);
}

}  // namespace

ScrollBarLayout::Part ScrollBarLayout::HitTest(POINT pt) const {
    switch (Shared(*this).HitTest(pt)) {
    case scroll::Part::LineUp: return Up;
    case scroll::Part::LineDown: return Down;
    case scroll::Part::PageUp: return PageUp;
    case scroll::Part::PageDown: return PageDown;
    case scroll::Part::Thumb: return Thumb;
    default: return None;
    }
}

int ScrollBarLayout::TopForThumbAt(int y) const { return Shared(*this).PosForThumbAt(y); }

ScrollBarLayout LayoutScrollBar(const RECT& bar, int top, int visibleRows, int count) {
    ScrollBarLayout sb;
    sb.first = top;
    // With 20 rows and 5 visible the largest top row is 15; a list that fits gives 0.
    sb.range = std::max(0, count - visibleRows);
    sb.count = count;
    sb.visible = visibleRows;
    const scroll::Geometry g = scroll::Layout(bar, true, 0, count - 1, visibleRows, top);
    sb.bar = g.bar;
    sb.up = g.lineUp;
    sb.down = g.lineDown;
    sb.track = g.track;
    // Without a thumb the rectangle stays empty.
    if (g.thumbShown) sb.thumb = g.thumb;
    return sb;
}

void DrawScrollBar(HDC dc, const ScrollBarLayout& sb, ScrollBarLayout::Part pressed, bool enabled) {
    scroll::Draw(dc, Shared(sb), ToShared(pressed), enabled, enabled);
}

}  // namespace kdx::ui::lists
