// The system scroll bars of a window: their ranges and positions
// (SetScrollInfo and friends), their place in the frame, their painting and
// the modal loop a press on one runs.
//
// Sections: state / geometry / painting / the public calls / tracking
#include <algorithm>

#include "platform/ui/src/paint/paint_internal.h"
#include "platform/ui/src/paint/scroll_bar_draw.h"
#include "platform/ui/winuser_controls.h"

namespace kdx::ui {

// ---- state ------------------------------------------------------------------------------------
// Guarded by wm.mu, like the window it belongs to.
struct ScrollBarsState {
    // One bar's values. SetScrollInfo keeps `pos` within min..MaxPos, so readers need not clamp it
    // again.
    struct Bar {
        int min = 0, max = 100;
        UINT page = 0;
        int pos = 0;
        // The position under a dragged thumb, meaningful only while `tracking` is set. It is kept
        // apart from `pos`, which changes only when SetScrollInfo is called.
        int track = 0;
        bool tracking = false;
        UINT disabled = 0;  // ESB_DISABLE_* of this bar's arrows
        scroll::Part pressed = scroll::Part::None;
    };
    // Indexed directly by the bar constant, which is why callers check it with ValidBar or loop
    // from SB_HORZ to SB_VERT.
    Bar bars[2];  // SB_HORZ, SB_VERT
};

namespace {

using Bar = ScrollBarsState::Bar;

DWORD StyleBit(int bar) { return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL; }

// The same limit as `maxPos` in scroll::Layout: 0..99 with a page of 10 ends at 90, and a page of
// 0 or 1 ends at `max`. The two must agree, or the thumb would not reach its end at the last
// position.
int MaxPos(const Bar& b) { return std::max(b.min, b.max - std::max(static_cast<int>(b.page) - 1, 0)); }
// A bar is needed when the range does not fit in one page: 0..9 with a page of 10 fits, with a
// page of 9 it does not. Without a page, two positions are enough.
bool Needed(const Bar& b) {
    const long long units = static_cast<long long>(b.max) - b.min + 1;
    return b.page == 0 ? b.max > b.min : units > static_cast<long long>(b.page);
}

// What the painting and hit testing need, copied under the lock.
struct Snapshot {
    bool shown[2] = {false, false};
    Bar bars[2];
};

// Works on a copy so that drawing and sending messages happen without the lock. An unknown window
// yields a snapshot with nothing shown, so callers need no separate check.
Snapshot SnapshotOf(HWND hwnd) {
    Snapshot s;
    auto& wm = WindowManager::Get();
    std::lock_guard lk(wm.mu);
    auto w = wm.FindLocked(hwnd);
    // The style bits alone do not show a bar. Until Change has made the state, the bars take no
    // room and are not drawn.
    if (!w || !w->scrollBars) return s;
    for (int bar = SB_HORZ; bar <= SB_VERT; ++bar) {
        s.shown[bar] = (w->style & StyleBit(bar)) != 0;
        s.bars[bar] = w->scrollBars->bars[bar];
    }
    return s;
}

// ---- geometry ----------------------------------------------------------------------------------
// In the coordinates of `client` (window or screen).
RECT BarRect(int bar, const RECT& client) {
    // The bars lie just outside the client rectangle, along its right and bottom edges, so
    // `client` must already be narrowed for them.
    if (bar == SB_VERT)
        return RECT{client.right, client.top, client.right + GetSystemMetrics(SM_CXVSCROLL), client.bottom};
    return RECT{client.left, client.bottom, client.right, client.bottom + GetSystemMetrics(SM_CYHSCROLL)};
}

// While the thumb is dragged it stands at `track`, so it follows the mouse even if the window has
// not set a new position.
scroll::Geometry GeometryOf(int bar, const Bar& b, const RECT& client) {
    return scroll::Layout(BarRect(bar, client), bar == SB_VERT, b.min, b.max, static_cast<int>(b.page),
                          b.tracking ? b.track : b.pos);
}

RECT ScreenClient(HWND hwnd) {
    RECT c;
    GetClientRect(hwnd, &c);
    POINT o{0, 0};
    ClientToScreen(hwnd, &o);
    OffsetRect(&c, o.x, o.y);
    return c;
}

// ---- painting ------------------------------------------------------------------------------------
void DrawInto(HDC dc, const Snapshot& s, const RECT& client) {
    for (int bar = SB_HORZ; bar <= SB_VERT; ++bar) {
        if (!s.shown[bar]) continue;
        const Bar& b = s.bars[bar];
        const bool enabled = Needed(b);
        scroll::Draw(dc, GeometryOf(bar, b, client), b.pressed, enabled && !(b.disabled & ESB_DISABLE_UP),
                     enabled && !(b.disabled & ESB_DISABLE_DOWN));
    }
    // With both bars shown, the square where they would meet belongs to neither and has to be
    // filled here.
    if (s.shown[SB_HORZ] && s.shown[SB_VERT]) {
        const RECT corner{client.right, client.bottom, client.right + GetSystemMetrics(SM_CXVSCROLL),
                          client.bottom + GetSystemMetrics(SM_CYHSCROLL)};
        FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
    }
}

// Paints the bars now (their state changed outside a frame paint).
void Repaint(HWND hwnd) {
    if (!IsWindowVisible(hwnd)) return;
    const Snapshot s = SnapshotOf(hwnd);
    if (!s.shown[SB_HORZ] && !s.shown[SB_VERT]) return;
    RECT wr;
    GetWindowRect(hwnd, &wr);
    RECT client = ScreenClient(hwnd);
    // A window DC has its origin at the window's top left corner. For a window at 100,50 whose
    // client area starts at 104,80 on screen, the rectangle drawn against starts at 4,30.
    OffsetRect(&client, -wr.left, -wr.top);
    HDC dc = GetWindowDC(hwnd);
    if (!dc) return;
    DrawInto(dc, s, client);
    ReleaseDC(hwnd, dc);
}

// What the bars show on screen. A change that leaves it alike is not
// repainted: a list growing by a row rarely moves its thumb by a pixel.
struct Look {
    bool shown[2] = {false, false};
    bool enabled[2] = {false, false};
    UINT disabled[2] = {0, 0};
    scroll::Part pressed[2] = {scroll::Part::None, scroll::Part::None};
    // Compared in pixels, so a new range or position that rounds to the same thumb counts as no
    // change. Both looks must be computed from the same client rectangle.
    RECT thumb[2] = {};
    bool thumbShown[2] = {false, false};

    bool operator==(const Look& o) const {
        for (int bar = SB_HORZ; bar <= SB_VERT; ++bar)
            if (shown[bar] != o.shown[bar] || enabled[bar] != o.enabled[bar] || disabled[bar] != o.disabled[bar] ||
                pressed[bar] != o.pressed[bar] || thumbShown[bar] != o.thumbShown[bar] ||
                !EqualRect(&thumb[bar], &o.thumb[bar]))
                return false;
        return true;
    }
};

Look LookOf(const ScrollBarsState& state, DWORD style, const RECT& client) {
    Look look;
    for (int bar = SB_HORZ; bar <= SB_VERT; ++bar) {
        const Bar& b = state.bars[bar];
        look.shown[bar] = (style & StyleBit(bar)) != 0;
        look.enabled[bar] = Needed(b);
        look.disabled[bar] = b.disabled;
        look.pressed[bar] = b.pressed;
        const scroll::Geometry g = GeometryOf(bar, b, client);
        look.thumb[bar] = g.thumb;
        look.thumbShown[bar] = g.thumbShown;
    }
    return look;
}

// Runs `change` on the window's bar state (made on first use) under the
// lock; applies a change of the shown bars to the frame afterwards.
template <class F>
bool Change(HWND hwnd, F&& change, bool redraw) {
    auto& wm = WindowManager::Get();
    bool frameChanged = false, looksChanged = true;
    RECT client{};
    // Without `redraw` the rectangle stays zero and the looks compare thumbless bars, which does
    // no harm because the result is only used together with `redraw`.
    if (redraw) GetClientRect(hwnd, &client);
    {
        std::lock_guard lk(wm.mu);
        auto w = wm.FindLockedOrFail(hwnd);
        if (!w) return false;
        // The first call makes the bars that WS_H/VSCROLL asked for take their place.
        const bool first = !w->scrollBars;
        if (first) w->scrollBars = std::make_shared<ScrollBarsState>();
        // On first use the bars count as absent before the change. Any scroll style bit left set
        // afterwards then registers as a frame change, even if the window had it from the start.
        const DWORD before = first ? 0 : w->style;
        const Look lookBefore = LookOf(*w->scrollBars, w->style, client);
        change(*w->scrollBars, w->style);
        // Only the two scroll bits matter; a difference in either means that the client area
        // changes size.
        frameChanged = (before ^ w->style) & (WS_HSCROLL | WS_VSCROLL);
        looksChanged = first || !(LookOf(*w->scrollBars, w->style, client) == lookBefore);
    }
    // Runs after the lock's scope has ended, because Repaint takes the lock again through
    // SnapshotOf. A frame change is applied even when `redraw` is false, as the client area has to
    // make room for the bar or take it back.
    if (frameChanged)
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    else if (redraw && looksChanged)
        Repaint(hwnd);
    // True means the window was found, not that something changed.
    return true;
}

bool ValidBar(int bar) {
    if (bar == SB_HORZ || bar == SB_VERT) return true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

}  // namespace

// ---- for the frame ---------------------------------------------------------------------------------
RECT ScrollBarsNarrowClient(HWND hwnd, const RECT& client) {
    const Snapshot s = SnapshotOf(hwnd);
    RECT r = client;
    // A window narrower than the bar ends up with an empty client area, not a reversed one: width
    // 10 with a bar of 17 gives 0.
    if (s.shown[SB_VERT]) r.right = std::max(r.left, r.right - GetSystemMetrics(SM_CXVSCROLL));
    if (s.shown[SB_HORZ]) r.bottom = std::max(r.top, r.bottom - GetSystemMetrics(SM_CYHSCROLL));
    return r;
}

void DrawScrollBars(HWND hwnd, HDC windowDc, const RECT& clientInWindow) {
    DrawInto(windowDc, SnapshotOf(hwnd), clientInWindow);
}

LRESULT ScrollBarsHitTest(HWND hwnd, POINT inWindow, const RECT& clientInWindow) {
    const Snapshot s = SnapshotOf(hwnd);
    for (int bar = SB_HORZ; bar <= SB_VERT; ++bar) {
        if (!s.shown[bar]) continue;
        const RECT r = BarRect(bar, clientInWindow);
        if (PtInRect(&r, inWindow)) return bar == SB_VERT ? HTVSCROLL : HTHSCROLL;
    }
    // The corner between two bars also ends here, since neither BarRect covers it.
    return HTNOWHERE;
}

bool HasScrollBars(HWND hwnd) {
    const Snapshot s = SnapshotOf(hwnd);
    return s.shown[SB_HORZ] || s.shown[SB_VERT];
}

// ---- tracking ---------------------------------------------------------------------------------------
namespace {

// A held arrow or track repeats after 400 ms, then about 20 times a second.
constexpr UINT kRepeatDelayMs = 400, kRepeatRateMs = 50;

// The default stands for PageDown. None and Thumb must not come here: TrackScrollBar returns on
// the first and sends its own codes for the second.
WORD CodeOf(scroll::Part p) {
    switch (p) {
    case scroll::Part::LineUp: return SB_LINEUP;
    case scroll::Part::LineDown: return SB_LINEDOWN;
    case scroll::Part::PageUp: return SB_PAGEUP;
    default: return SB_PAGEDOWN;
    }
}

// Goes through Change, so the bar is repainted only if the new state looks different.
void SetPressed(HWND hwnd, int bar, scroll::Part part, bool tracking, int track) {
    Change(
        hwnd,
        [&](ScrollBarsState& st, DWORD&) {
            st.bars[bar].pressed = part;
            st.bars[bar].tracking = tracking;
            st.bars[bar].track = track;
        },
        true);
}

}  // namespace

// Runs its own message loop from the press until release, Escape, loss of capture, the end of the
// window or WM_QUIT. Arrows and track send their code at once and then by timer; the thumb sends a
// position whenever the mouse reaches a new one. The window's handlers run in between and may
// change the range or destroy the window, so bar state is read anew for each step.
void TrackScrollBar(HWND hwnd, int bar, POINT screen) {
    const Snapshot s = SnapshotOf(hwnd);
    if (!s.shown[bar] || !Needed(s.bars[bar])) return;
    const scroll::Geometry g = GeometryOf(bar, s.bars[bar], ScreenClient(hwnd));
    const scroll::Part part = g.HitTest(screen);
    if (part == scroll::Part::None) return;
    if ((part == scroll::Part::LineUp && (s.bars[bar].disabled & ESB_DISABLE_UP)) ||
        (part == scroll::Part::LineDown && (s.bars[bar].disabled & ESB_DISABLE_DOWN)))
        return;
    const UINT msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    // Only the low 16 bits of a position fit in the message: 70000 arrives as 4464. A handler gets
    // the full value from GetScrollInfo with SIF_TRACKPOS, which works because `track` is stored
    // before SB_THUMBTRACK goes out.
    auto send = [&](WORD code, int pos) { SendMessageW(hwnd, msg, MAKEWPARAM(code, static_cast<WORD>(pos)), 0); };
    const bool thumb = part == scroll::Part::Thumb;
    // Where in the thumb the mouse took hold. Subtracting it later keeps the thumb from jumping
    // its edge to the cursor.
    const int grab = (bar == SB_VERT ? screen.y - g.thumb.top : screen.x - g.thumb.left);
    int track = s.bars[bar].pos;
    // A thumb drag is recorded as `tracking` and any other press as `pressed`, never both.
    SetPressed(hwnd, bar, thumb ? scroll::Part::None : part, thumb, track);
    SetCapture(hwnd);
    UINT_PTR timer = 0;
    if (!thumb) {
        send(CodeOf(part), 0);
        timer = SetTimer(nullptr, 0, kRepeatDelayMs, nullptr);
    }
    MSG m;
    for (;;) {
        // Any message sent or dispatched in the last round may have destroyed the window.
        if (!IsWindow(hwnd)) break;
        // WM_QUIT is posted again so that the caller's message loop sees it too.
        if (!GetMessageW(&m, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (CallMsgFilterW(&m, MSGF_SCROLLBAR)) continue;
        // Another window, or the handler itself, may have taken the capture; the button release
        // would then not arrive here.
        if (GetCapture() != hwnd) break;
        // The timer belongs to no window, so its messages carry a null handle and are recognised
        // by their id.
        if (m.message == WM_TIMER && !m.hwnd && timer && m.wParam == timer) {
            KillTimer(nullptr, timer);
            const Snapshot now = SnapshotOf(hwnd);
            // The press repeats only while the cursor is over the part first pressed. When paging
            // brings the thumb under the cursor, the hit test returns Thumb and the repeats pause,
            // but the timer keeps running and they resume if the cursor finds the part again.
            if (GeometryOf(bar, now.bars[bar], ScreenClient(hwnd)).HitTest(m.pt) == part) send(CodeOf(part), 0);
            // Set again only after the handler has returned, so a slow handler does not make
            // repeats pile up.
            timer = SetTimer(nullptr, 0, kRepeatRateMs, nullptr);
            continue;
        }
        if (m.message == WM_MOUSEMOVE && thumb) {
            const Snapshot now = SnapshotOf(hwnd);
            const scroll::Geometry at = GeometryOf(bar, now.bars[bar], ScreenClient(hwnd));
            const int pos = at.PosForThumbAt((bar == SB_VERT ? m.pt.y : m.pt.x) - grab);
            // On a long track several pixels share one position, and moving among them sends
            // nothing.
            if (pos != track) {
                track = pos;
                SetPressed(hwnd, bar, scroll::Part::None, true, track);
                send(SB_THUMBTRACK, track);
            }
            continue;
        }
        if (m.message == WM_LBUTTONUP) {
            // Sent while `tracking` is still set, so SIF_TRACKPOS still answers with the dragged
            // position.
            if (thumb) send(SB_THUMBPOSITION, track);
            break;
        }
        // Escape skips SB_THUMBPOSITION, though the window has already had the SB_THUMBTRACK
        // messages.
        if (m.message == WM_KEYDOWN && m.wParam == static_cast<WPARAM>(VK_ESCAPE)) break;
        // Other mouse and keyboard input is dropped during the loop. Everything else, such as
        // paint messages and other timers, is dispatched so that windows stay up to date.
        const bool input = (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
                           (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST);
        if (!input) DispatchMessageW(&m);
    }
    if (timer) KillTimer(nullptr, timer);
    if (GetCapture() == hwnd) ReleaseCapture();
    if (!IsWindow(hwnd)) return;
    // Tracking ends before SB_ENDSCROLL is sent, so the thumb returns to `pos` and the handler
    // reads the settled state. If the window never took over the dragged position, the thumb jumps
    // back here.
    SetPressed(hwnd, bar, scroll::Part::None, false, 0);
    send(SB_ENDSCROLL, 0);
}

}  // namespace kdx::ui

// ---- the public calls ---------------------------------------------------------------------------------
using namespace kdx::ui;

// Returns the position after clamping, not the one asked for. A result of 0 can be a real position
// or a failure.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
    if (!ValidBar(bar) || !info || (info->cbSize != sizeof(SCROLLINFO))) {
        if (info && info->cbSize != sizeof(SCROLLINFO)) SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int result = 0;
    Change(
        hwnd,
        [&](ScrollBarsState& st, DWORD& style) {
            Bar& b = st.bars[bar];
            // The order matters: the page is limited by the new range, and the position by both.
            if (info->fMask & SIF_RANGE) {
                b.min = info->nMin;
                // A maximum below the minimum collapses to a range with a single position.
                b.max = std::max(info->nMin, info->nMax);
            }
            // A page larger than the range is cut to it: 500 on 0..99 becomes 100, which leaves 0
            // as the only position.
            if (info->fMask & SIF_PAGE)
                b.page = static_cast<UINT>(std::min<long long>(info->nPage, static_cast<long long>(b.max) - b.min + 1));
            if (info->fMask & SIF_POS) b.pos = info->nPos;
            // Runs even if SIF_POS is not given, since a smaller range or a larger page can push
            // the old position out. With 0..99 and a page of 10, position 95 becomes 90.
            b.pos = std::clamp(b.pos, b.min, MaxPos(b));
            // A needed bar is shown by any call, but only a new range or page can hide one. With
            // SIF_DISABLENOSCROLL an unneeded bar stays, and DrawInto greys it because Needed is
            // false.
            if (Needed(b) || (info->fMask & SIF_DISABLENOSCROLL))
                style |= StyleBit(bar);
            else if (info->fMask & (SIF_RANGE | SIF_PAGE))
                style &= ~StyleBit(bar);
            result = b.pos;
        },
        redraw != FALSE);
    return result;
}

// Fills just the fields named in `fMask`; the others keep what the caller had in them.
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
    if (!ValidBar(bar) || !info || info->cbSize != sizeof(SCROLLINFO)) return FALSE;
    auto& wm = WindowManager::Get();
    std::lock_guard lk(wm.mu);
    auto w = wm.FindLockedOrFail(hwnd);
    if (!w) return FALSE;
    // A window that has the style but no state yet answers with the defaults, 0..100 at position
    // 0. Once the state exists, a hidden bar answers too.
    if (!w->scrollBars && !(w->style & StyleBit(bar))) return FALSE;
    const Bar b = w->scrollBars ? w->scrollBars->bars[bar] : Bar{};
    if (info->fMask & SIF_RANGE) {
        info->nMin = b.min;
        info->nMax = b.max;
    }
    if (info->fMask & SIF_PAGE) info->nPage = b.page;
    if (info->fMask & SIF_POS) info->nPos = b.pos;
    if (info->fMask & SIF_TRACKPOS) info->nTrackPos = b.tracking ? b.track : b.pos;
    return TRUE;
}

// Returns the previous position, unlike SetScrollInfo, so it has to be read before the new one is
// set.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    // A window without a bar so far reports 0 as its old position, and the call goes on to set the
    // new one.
    if (!GetScrollInfo(hwnd, bar, &si)) si.nPos = 0;
    const int old = si.nPos;
    si.fMask = SIF_POS;
    si.nPos = pos;
    SetScrollInfo(hwnd, bar, &si, redraw);
    return old;
}

int GetScrollPos(HWND hwnd, int bar) {
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
    SCROLLINFO si{sizeof si, SIF_RANGE, minPos, maxPos, 0, 0, 0};
    // Checked here because the 0 that SetScrollInfo returns on failure could also be a position.
    if (!ValidBar(bar) || !IsWindow(hwnd)) return FALSE;
    SetScrollInfo(hwnd, bar, &si, redraw);
    return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
    SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
    const BOOL ok = GetScrollInfo(hwnd, bar, &si);
    // Either pointer may be null; on failure the others are set to 0.
    if (minPos) *minPos = ok ? si.nMin : 0;
    if (maxPos) *maxPos = ok ? si.nMax : 0;
    return ok;
}

// Changes only the style bits and keeps range and position. A later SetScrollInfo with a range or
// page decides anew whether the bar is shown.
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    if (bar != SB_HORZ && bar != SB_VERT && bar != SB_BOTH) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD bits = bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL) : StyleBit(bar);
    return Change(
               hwnd,
               [&](ScrollBarsState&, DWORD& style) {
                   if (show)
                       style |= bits;
                   else
                       style &= ~bits;
               },
               true)
               ? TRUE
               : FALSE;
}

// The new mask replaces the old one, so 0 enables both arrows again. The bar keeps its place in
// the frame, since the style is not touched.
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
    if (bar != SB_HORZ && bar != SB_VERT && bar != SB_BOTH) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Change(
               hwnd,
               [&](ScrollBarsState& st, DWORD&) {
                   for (int b = SB_HORZ; b <= SB_VERT; ++b)
                       if (bar == SB_BOTH || static_cast<int>(bar) == b)
                           st.bars[b].disabled = arrows & ESB_DISABLE_BOTH;
               },
               true)
               ? TRUE
               : FALSE;
}
