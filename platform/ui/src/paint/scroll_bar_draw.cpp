/*
 * Turns a scroll bar's range, page and position into pixel rectangles, then hit-tests and paints
 * those rectangles. Layout fills a Geometry, which HitTest, PosForThumbAt and Draw only read, so
 * it has to be laid out again after the range, the position or the bar's size changes. Lead, Trail
 * and Span hide the direction, which lets the same arithmetic serve vertical and horizontal bars.
 * ButtonFace and Triangle draw the pieces of the arrow buttons and work without a Geometry.
 */
#include "platform/ui/src/paint/scroll_bar_draw.h"

#include <algorithm>

#include "platform/ui/src/controls/control_util.h"

namespace kdx::ui::scroll {
namespace {

// Along the bar: the coordinate a point or rectangle has in the bar's direction.
int Lead(const RECT& r, bool vertical) { return vertical ? r.top : r.left; }
int Trail(const RECT& r, bool vertical) { return vertical ? r.bottom : r.right; }

// `from` and `to` run along the bar; across it the piece takes the bar's full thickness.
RECT Span(const RECT& bar, bool vertical, int from, int to) {
    return vertical ? RECT{bar.left, from, bar.right, to} : RECT{from, bar.top, to, bar.bottom};
}

}  // namespace

Part Geometry::HitTest(POINT pt) const {
    if (!PtInRect(&bar, pt)) return Part::None;
    if (PtInRect(&lineUp, pt)) return Part::LineUp;
    if (PtInRect(&lineDown, pt)) return Part::LineDown;
    // Without a thumb the track is dead: there is no page to move by, and `thumb` is still all
    // zero.
    if (!thumbShown) return Part::None;
    if (PtInRect(&thumb, pt)) return Part::Thumb;
    return (vertical ? pt.y : pt.x) < Lead(thumb, vertical) ? Part::PageUp : Part::PageDown;
}

// The reverse of the thumb placement in Layout, rounded to the nearest position by adding half of
// `free`. With 80 free pixels, a range of 40 and an edge 33 pixels into the track, (33 * 40 + 40)
// / 80 gives 17 above `min`.
int Geometry::PosForThumbAt(int at) const {
    const int trackLen = Trail(track, vertical) - Lead(track, vertical);
    const int free = trackLen - (Trail(thumb, vertical) - Lead(thumb, vertical));
    const int range = maxPos - min;
    // Also keeps the division below from dividing by zero.
    if (free <= 0 || range <= 0) return min;
    const int offset = std::clamp(at - Lead(track, vertical), 0, free);
    return min + static_cast<int>((static_cast<long long>(offset) * range + free / 2) / free);
}

Geometry Layout(const RECT& bar, bool vertical, int min, int max, int page, int pos) {
    Geometry g;
    g.vertical = vertical;
    g.bar = bar;
    g.min = min;
    // Both ends count, so 0..100 has 101 units. The sum is done in 64 bits because the full int
    // range would overflow.
    const long long units = static_cast<long long>(max) - min + 1;
    const int shown = page > 0 ? page : 1;
    // The last position that still fills a page: 0..100 with a page of 10 ends at 91.
    g.maxPos = static_cast<int>(std::max<long long>(min, max - (page > 0 ? page - 1 : 0)));
    const int length = Trail(bar, vertical) - Lead(bar, vertical);
    const int thickness = vertical ? bar.right - bar.left : bar.bottom - bar.top;
    // Arrow buttons are square until the bar gets too short for two of them. At length 20 and
    // thickness 17 each gets 10 pixels and the track is empty.
    const int arrow = std::min(thickness, length / 2);
    const int lead = Lead(bar, vertical), trail = Trail(bar, vertical);
    g.lineUp = Span(bar, vertical, lead, lead + arrow);
    g.lineDown = Span(bar, vertical, trail - arrow, trail);
    g.track = Span(bar, vertical, lead + arrow, trail - arrow);
    const int trackLen = trail - lead - 2 * arrow;
    if (units > shown && trackLen >= 8 && g.maxPos > min) {
        // The thumb's share of the track is the page's share of the range: 200 pixels, 101 units
        // and a page of 10 give 19. Position 45 of 0..91 then puts it at 181 * 45 / 91 = 89, and
        // position 91 at 181, flush with the track's end.
        const int len = std::clamp(static_cast<int>(trackLen * static_cast<long long>(shown) / units), 8, trackLen);
        const int clamped = std::clamp(pos, min, g.maxPos);
        const int at = static_cast<int>(static_cast<long long>(trackLen - len) * (clamped - min) / (g.maxPos - min));
        g.thumb = Span(bar, vertical, lead + arrow + at, lead + arrow + at + len);
        g.thumbShown = true;
    }
    return g;
}

void ButtonFace(HDC dc, const RECT& rc, bool pressed) {
    RECT r = rc;
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    if (pressed)
        FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    else
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
}

void Triangle(HDC dc, const RECT& rc, Arrow direction, int shift, bool enabled) {
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    const int size = std::max(2, std::min(w, h) / 4);  // half the base
    const int cx = rc.left + w / 2 + shift, cy = rc.top + h / 2 + shift;
    const bool forward = direction == Arrow::Down || direction == Arrow::Right;
    const int d = forward ? 1 : -1, nudge = forward ? 0 : 1;
    // Offsets from the centre along the arrow's direction. For size 4 a forward arrow has its base
    // at -2 and its tip at 2, a backward one its base at 1 and its tip at -3.
    const int base = -d * size / 2 - nudge, tip = d * (size + 1) / 2 - nudge;
    POINT pts[3];
    if (direction == Arrow::Up || direction == Arrow::Down) {
        pts[0] = {cx - size, cy + base};
        pts[1] = {cx + size, cy + base};
        pts[2] = {cx, cy + tip};
    } else {
        pts[0] = {cx + base, cy - size};
        pts[1] = {cx + base, cy + size};
        pts[2] = {cx + tip, cy};
    }
    ctl::SolidColorScope colour(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    Polygon(dc, pts, 3);
}

void Draw(HDC dc, const Geometry& g, Part pressed, bool lineUpEnabled, bool lineDownEnabled) {
    // The track: the classic checker of face and highlight, approximated by a light fill.
    const COLORREF light =
        GetSysColor(COLOR_3DLIGHT) == GetSysColor(COLOR_BTNFACE) ? RGB(236, 236, 236) : GetSysColor(COLOR_3DLIGHT);
    ctl::FillColor(dc, g.track, light);
    // Only the stretch between the pressed side's arrow and the thumb darkens.
    if (g.thumbShown && (pressed == Part::PageUp || pressed == Part::PageDown)) {
        const RECT r = pressed == Part::PageUp
                           ? Span(g.track, g.vertical, Lead(g.track, g.vertical), Lead(g.thumb, g.vertical))
                           : Span(g.track, g.vertical, Trail(g.thumb, g.vertical), Trail(g.track, g.vertical));
        FillRect(dc, &r, GetSysColorBrush(COLOR_3DDKSHADOW));
    }
    const bool active = g.thumbShown;
    ButtonFace(dc, g.lineUp, pressed == Part::LineUp);
    Triangle(dc, g.lineUp, g.vertical ? Arrow::Up : Arrow::Left, pressed == Part::LineUp ? 1 : 0,
             active && lineUpEnabled);
    ButtonFace(dc, g.lineDown, pressed == Part::LineDown);
    Triangle(dc, g.lineDown, g.vertical ? Arrow::Down : Arrow::Right, pressed == Part::LineDown ? 1 : 0,
             active && lineDownEnabled);
    // Always drawn raised, since a dragged thumb has no pressed look.
    if (active && (lineUpEnabled || lineDownEnabled)) ButtonFace(dc, g.thumb, false);
}

}  // namespace kdx::ui::scroll
