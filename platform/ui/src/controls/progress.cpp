// "msctls_progress32": a bar showing a position within a range, in blocks
// or (PBS_SMOOTH) as one piece, in the highlight colour on the face colour
// inside a sunken frame.
#include <algorithm>

#include "platform/ui/src/controls/builtin_classes.h"
#include "platform/ui/src/controls/control_util.h"

namespace kdx::ui {
namespace {

using namespace ctl;

// Keeps a position within a range for each window and draws the matching share of the bar, from
// the left or, with PBS_VERTICAL, from the bottom. ProgressProc creates the state at WM_NCCREATE
// and frees it at WM_NCDESTROY. Position changes pass through MoveTo and range changes through
// SetRange; both fit the position to the range before asking for a repaint, and Paint relies on
// that.
struct ProgressState {
    int low = 0, high = 100, pos = 0, step = 10;
    HFONT font = nullptr;
};

void Paint(HWND h, const ProgressState& s) {
    BufferedPaint p(h);
    HDC dc = p.dc();
    RECT r = p.client();
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    Edge(dc, r, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    InflateRect(&r, -1, -1);
    // The difference of two ints can exceed an int, hence the wider type. An empty or reversed
    // range leaves just the frame and also avoids a division by zero below.
    const long long span = static_cast<long long>(s.high) - s.low;
    if (span <= 0 || r.right <= r.left || r.bottom <= r.top) return;
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE));
    const bool vertical = (style & PBS_VERTICAL) != 0;
    const int length = vertical ? r.bottom - r.top : r.right - r.left;
    // Multiplying before dividing keeps the fraction: position 25 of 0 to 100 on a length of 200
    // fills 50 pixels.
    const int filled = static_cast<int>((static_cast<long long>(s.pos) - s.low) * length / span);
    HBRUSH bar = GetSysColorBrush(COLOR_HIGHLIGHT);
    if (style & PBS_SMOOTH) {
        RECT f = r;
        if (vertical)
            f.top = r.bottom - filled;
        else
            f.right = r.left + filled;
        FillRect(dc, &f, bar);
        return;
    }
    // Blocks two thirds of the bar's thickness wide, with a gap of two.
    const int thick = vertical ? r.right - r.left : r.bottom - r.top;
    const int block = std::max(2, thick * 2 / 3);
    for (int at = 0; at < filled; at += block + 2) {
        // A block that has begun is drawn whole and cut only at the bar's end. With a thickness of
        // 15 blocks are 10 wide, so 50 filled pixels start blocks at 0, 12, 24, 36 and 48, the
        // last reaching 58.
        const int end = std::min(at + block, length);
        RECT f = vertical ? RECT{r.left, r.bottom - end, r.right, r.bottom - at}
                          : RECT{r.left + at, r.top, r.left + end, r.bottom};
        FillRect(dc, &f, bar);
    }
}

// Moves to `pos` (kept within the range) and answers the old position.
LRESULT MoveTo(HWND h, ProgressState& s, long long pos) {
    const int old = s.pos;
    // clamp needs its upper bound not to be below the lower one; a reversed range therefore pins
    // the position to `low`.
    s.pos = static_cast<int>(std::clamp<long long>(pos, s.low, std::max(s.low, s.high)));
    if (s.pos != old) InvalidateRect(h, nullptr, FALSE);
    return old;
}

LRESULT SetRange(HWND h, ProgressState& s, int low, int high) {
    // The old limits are packed as 16-bit words, so larger ones lose their upper bits in this
    // answer; PBM_GETRANGE gives them in full.
    const LRESULT old = MAKELRESULT(static_cast<WORD>(s.low), static_cast<WORD>(s.high));
    s.low = low;
    s.high = high;
    s.pos = std::clamp(s.pos, s.low, std::max(s.low, s.high));
    InvalidateRect(h, nullptr, FALSE);
    return old;
}

LRESULT CALLBACK ProgressProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
        MakeState<ProgressState>(h);
        return DefWindowProcW(h, m, w, l);
    }
    auto* s = StateOf<ProgressState>(h);
    if (!s) return DefWindowProcW(h, m, w, l);
    if (LRESULT r = 0; CommonMessage(h, m, w, l, &s->font, &r)) return r;
    switch (m) {
    case WM_NCDESTROY: FreeState<ProgressState>(h); return DefWindowProcW(h, m, w, l);
    case WM_PAINT: Paint(h, *s); return 0;
    case PBM_SETRANGE: return SetRange(h, *s, LOWORD(l), HIWORD(l));
    case PBM_SETRANGE32: return SetRange(h, *s, static_cast<int>(w), static_cast<int>(l));
    case PBM_GETRANGE: {
        if (auto* out = reinterpret_cast<PBRANGE*>(l)) *out = PBRANGE{s->low, s->high};
        return w ? s->low : s->high;
    }
    case PBM_SETPOS: return MoveTo(h, *s, static_cast<int>(w));
    case PBM_GETPOS: return s->pos;
    // The sum is made in 64 bits, so a large step cannot overflow before MoveTo limits it.
    case PBM_DELTAPOS: return MoveTo(h, *s, static_cast<long long>(s->pos) + static_cast<int>(w));
    case PBM_SETSTEP: {
        const int old = s->step;
        s->step = static_cast<int>(w);
        return old;
    }
    case PBM_STEPIT: {
        // Past the end the bar starts again from the bottom of the range.
        long long next = static_cast<long long>(s->pos) + s->step;
        // The overshoot carries over: from 95 with step 10 in 0 to 100, 105 becomes 5, while
        // exactly 100 stays. A negative step wraps the other way, 5 to 95. MoveTo limits what is
        // still outside after one wrap.
        if (next > s->high) next = s->low + (next - s->high);
        if (next < s->low) next = s->high - (s->low - next);
        return MoveTo(h, *s, next);
    }
    default: return DefWindowProcW(h, m, w, l);
    }
}

void RegisterProgress() {
    RegisterBuiltinWindowClass(PROGRESS_CLASSW, ProgressProc, CS_HREDRAW | CS_VREDRAW, kStateExtra, nullptr);
}

}  // namespace
}  // namespace kdx::ui

KDX_BUILTIN_CLASS(Progress, PROGRESS_CLASSW, kdx::ui::RegisterProgress);
