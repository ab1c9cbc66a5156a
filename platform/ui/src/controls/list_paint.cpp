#include "platform/ui/src/controls/list_paint.h"

#include <algorithm>

#include "platform/ui/src/controls/control_util.h"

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
    return tm.tmHeight > 0 ? tm.tmHeight : 13;
}

HBRUSH AskColors(HWND target, UINT msg, HDC dc, HWND control, int background, int textColor) {
    SetTextColor(dc, GetSysColor(textColor));
    SetBkColor(dc, GetSysColor(background));
    HBRUSH brush = nullptr;
    if (target)
        brush = reinterpret_cast<HBRUSH>(
            SendMessageW(target, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    SetBkMode(dc, TRANSPARENT);
    return brush ? brush : GetSysColorBrush(background);
}

// ---- parts ------------------------------------------------------------------------------
namespace {

void Triangle(HDC dc, const RECT& rc, bool down, int shift, bool enabled) {
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    const int size = std::max(2, std::min(w, h) / 4);  // half the base
    const int cx = rc.left + w / 2 + shift, cy = rc.top + h / 2 + shift;
    const int dy = down ? 1 : -1;
    POINT pts[3] = {{cx - size, cy - dy * size / 2 - (down ? 0 : 1)},
                    {cx + size, cy - dy * size / 2 - (down ? 0 : 1)},
                    {cx, cy + dy * (size + 1) / 2 - (down ? 0 : 1)}};
    ctl::SolidColorScope colour(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    Polygon(dc, pts, 3);
}

void ButtonFace(HDC dc, const RECT& rc, bool pressed) {
    RECT r = rc;
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    if (pressed)
        FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    else
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
}

}  // namespace

void DrawDropButton(HDC dc, const RECT& rc, bool pressed, bool enabled) {
    ButtonFace(dc, rc, pressed);
    Triangle(dc, rc, true, pressed ? 1 : 0, enabled);
}

ScrollBarLayout::Part ScrollBarLayout::HitTest(POINT pt) const {
    if (!PtInRect(&bar, pt)) return None;
    if (PtInRect(&up, pt)) return Up;
    if (PtInRect(&down, pt)) return Down;
    if (range <= 0) return None;
    if (PtInRect(&thumb, pt)) return Thumb;
    return pt.y < thumb.top ? PageUp : PageDown;
}

int ScrollBarLayout::TopForThumbAt(int y) const {
    const int free = (track.bottom - track.top) - (thumb.bottom - thumb.top);
    if (free <= 0 || range <= 0) return 0;
    const int offset = std::clamp(y - track.top, 0, free);
    return (offset * range + free / 2) / free;
}

ScrollBarLayout LayoutScrollBar(const RECT& bar, int top, int visibleRows, int count) {
    ScrollBarLayout sb;
    sb.bar = bar;
    sb.first = top;
    sb.range = std::max(0, count - visibleRows);
    const int h = bar.bottom - bar.top;
    const int arrow = std::min(bar.right - bar.left, h / 2);
    sb.up = RECT{bar.left, bar.top, bar.right, bar.top + arrow};
    sb.down = RECT{bar.left, bar.bottom - arrow, bar.right, bar.bottom};
    sb.track = RECT{bar.left, sb.up.bottom, bar.right, sb.down.top};
    const int trackLen = sb.track.bottom - sb.track.top;
    if (sb.range > 0 && trackLen >= 8) {
        const int len = std::clamp(
            static_cast<int>(static_cast<long long>(trackLen) * visibleRows / std::max(count, 1)), 8, trackLen);
        const int pos =
            static_cast<int>(static_cast<long long>(trackLen - len) * std::clamp(top, 0, sb.range) / sb.range);
        sb.thumb = RECT{bar.left, sb.track.top + pos, bar.right, sb.track.top + pos + len};
    }
    return sb;
}

void DrawScrollBar(HDC dc, const ScrollBarLayout& sb, ScrollBarLayout::Part pressed, bool enabled) {
    // The track: the classic checker of face and highlight, approximated by a light fill.
    RECT track = sb.track;
    HBRUSH light = CreateSolidBrush(
        GetSysColor(COLOR_3DLIGHT) == GetSysColor(COLOR_BTNFACE) ? RGB(236, 236, 236) : GetSysColor(COLOR_3DLIGHT));
    FillRect(dc, &track, light);
    DeleteObject(light);
    if (pressed == ScrollBarLayout::PageUp && sb.thumb.bottom > sb.thumb.top) {
        RECT r{track.left, track.top, track.right, sb.thumb.top};
        FillRect(dc, &r, GetSysColorBrush(COLOR_3DDKSHADOW));
    } else if (pressed == ScrollBarLayout::PageDown && sb.thumb.bottom > sb.thumb.top) {
        RECT r{track.left, sb.thumb.bottom, track.right, track.bottom};
        FillRect(dc, &r, GetSysColorBrush(COLOR_3DDKSHADOW));
    }
    const bool active = enabled && sb.range > 0;
    ButtonFace(dc, sb.up, pressed == ScrollBarLayout::Up);
    Triangle(dc, sb.up, false, pressed == ScrollBarLayout::Up ? 1 : 0, active);
    ButtonFace(dc, sb.down, pressed == ScrollBarLayout::Down);
    Triangle(dc, sb.down, true, pressed == ScrollBarLayout::Down ? 1 : 0, active);
    if (active && sb.thumb.bottom > sb.thumb.top) ButtonFace(dc, sb.thumb, false);
}

}  // namespace kdx::ui::lists
