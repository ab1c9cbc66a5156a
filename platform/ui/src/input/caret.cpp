// The caret: one per process, in the window that made it. It is drawn over a
// window's pixels when a display (or a snapshot) takes them, inverted as on
// the original, so painting never has to hide it; a thread timer makes it
// blink.
#include <mutex>

#include "platform/ui/src/input/input_state.h"

namespace kdx::ui {
namespace {

// Fields are guarded by `mu`. A null hwnd means no caret exists. CreateCaret sets the rest anew
// for each caret, except blinkMs, which carries over from one caret to the next.
struct Caret {
    std::mutex mu;
    HWND hwnd = nullptr;
    DWORD tid = 0;
    int width = 0, height = 0;
    bool grey = false;
    POINT pos{};
    int hidden = 1;  // hide count: shown at 0
    bool on = true;  // blink phase
    UINT blinkMs = 530;
    UINT_PTR timer = 0;
};
Caret& State() {
    // Allocated once and not freed, so no static destructor can take the mutex away from a thread
    // that still runs at exit.
    static auto* c = new Caret;
    return *c;
}

// Where the caret lies in its top-level window, or false when nothing shows.
bool CaretArea(HWND hwnd, POINT pos, int width, int height, HWND* top, RECT* rect) {
    auto& wm = WindowManager::Get();
    // The window lock is taken here, so callers copy a Spot and let go of the caret's lock first;
    // the two are not held together.
    std::lock_guard lk(wm.mu);
    auto w = wm.FindLocked(hwnd);
    Placement pl;
    // With the client area at (100, 50) in the top-level window, a 2x16 caret at (8, 20) gives
    // {108, 70, 110, 86}.
    if (!w || !PlaceLocked(*w, &pl)) return false;
    *top = pl.top->handle;
    *rect = RECT{pl.client.x + pos.x, pl.client.y + pos.y, pl.client.x + pos.x + width, pl.client.y + pos.y + height};
    return true;
}

// Where the caret is: taken under its lock, used after.
struct Spot {
    HWND hwnd = nullptr;
    POINT pos{};
    int width = 0, height = 0;
};
// The caller holds c.mu. The copy lets the work with windows and the display go on after that lock
// is dropped.
Spot SpotLocked(const Caret& c) { return Spot{c.hwnd, c.pos, c.width, c.height}; }

// Tells the display the caret's pixels changed.
void Refresh(const Spot& s) {
    HWND top;
    RECT r;
    if (s.hwnd && CaretArea(s.hwnd, s.pos, s.width, s.height, &top, &r)) Present(top, r);
}

// Timer callback, run by the message loop of the thread that called CreateCaret. The phase goes on
// flipping while the caret is hidden, but then nothing is redrawn.
void Blink(HWND, UINT, UINT_PTR, DWORD) {
    auto& c = State();
    Spot spot;
    {
        std::lock_guard lk(c.mu);
        // A tick can come with no caret there, since DestroyCaret on another thread does not end
        // the timer.
        if (!c.hwnd) return;
        c.on = !c.on;
        if (c.hidden > 0) return;
        spot = SpotLocked(c);
    }
    Refresh(spot);
}

}  // namespace

void ForgetCaret(HWND h) {
    bool mine;
    {
        std::lock_guard lk(State().mu);
        mine = State().hwnd == h;
    }
    // Called after the lock is dropped, because DestroyCaret takes the same mutex and it is not
    // recursive.
    if (mine) DestroyCaret();
}

// `pixels` holds the part `area` of the top-level window, `stride` is in bytes. The caret is put
// in by inverting, so a second call on the same pixels would take it out again.
void DrawCaretInto(HWND top, uint32_t* pixels, int stride, const RECT& area) {
    auto& c = State();
    Spot spot;
    bool grey;
    {
        std::lock_guard lk(c.mu);
        if (!c.hwnd || c.hidden > 0 || !c.on) return;
        spot = SpotLocked(c);
        grey = c.grey;
    }
    const HWND h = spot.hwnd;
    HWND caretTop;
    RECT r;
    if (!CaretArea(h, spot.pos, spot.width, spot.height, &caretTop, &r) || caretTop != top) return;
    // Only where the caret's window can be seen.
    RegionPtr visible;
    {
        auto& wm = WindowManager::Get();
        std::lock_guard lk(wm.mu);
        auto cw = wm.FindLocked(h);
        if (!cw || !VisibleLocked(*cw)) return;
        visible = VisibleRegionLocked(*cw, true);
    }
    auto caret = NewRegion(r);
    auto limit = NewRegion(area);
    cairo_region_intersect(caret.get(), visible.get());
    // This cut to `area` keeps the row and column indexes below inside the buffer.
    cairo_region_intersect(caret.get(), limit.get());
    const int n = cairo_region_num_rectangles(caret.get());
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t q;
        cairo_region_get_rectangle(caret.get(), i, &q);
        for (int y = q.y; y < q.y + q.height; ++y) {
            // The step is done on bytes because stride counts bytes: with area.top 40 and stride
            // 400, y = 42 starts 800 bytes in.
            uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + (y - area.top) * stride);
            for (int x = q.x; x < q.x + q.width; ++x) {
                // A grey caret inverts every other pixel like a chessboard. The parity comes from
                // window coordinates, so the pattern does not shift with `area`.
                if (grey && ((x + y) & 1)) continue;
                // Flips the three colour bytes and keeps the top one: 0xFF102030 becomes
                // 0xFFEFDFCF.
                row[x - area.left] ^= 0x00FFFFFF;
            }
        }
    }
}

}  // namespace kdx::ui

using namespace kdx::ui;

// Replaces whatever caret the process had, in any window. The new one starts with a hide count of
// 1, so it needs one ShowCaret to appear.
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height) {
    if (!WindowManager::Get().FindOrFail(hwnd)) return FALSE;
    DestroyCaret();
    auto& c = State();
    UINT blink;
    {
        std::lock_guard lk(c.mu);
        c.hwnd = hwnd;
        c.tid = GetCurrentThreadId();
        c.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
        c.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
        c.grey = reinterpret_cast<uintptr_t>(bitmap) == 1;
        c.pos = POINT{0, 0};
        c.hidden = 1;
        c.on = true;
        blink = c.blinkMs;
    }
    // The period is fixed here; a later SetCaretBlinkTime counts from the next CreateCaret.
    const UINT_PTR timer = SetTimer(nullptr, 0, blink, &Blink);
    std::lock_guard lk(c.mu);
    c.timer = timer;
    return TRUE;
}

BOOL DestroyCaret() {
    auto& c = State();
    Spot spot;
    UINT_PTR timer;
    bool shown;
    {
        std::lock_guard lk(c.mu);
        if (!c.hwnd) return FALSE;
        spot = SpotLocked(c);
        timer = c.timer;
        shown = c.hidden == 0;
        // Cleared before the refresh, so that DrawCaretInto finds no caret when the old place is
        // drawn again.
        c.hwnd = nullptr;
        c.timer = 0;
        if (c.tid != GetCurrentThreadId()) timer = 0;  // only its own thread can end its timer
    }
    if (timer) KillTimer(nullptr, timer);
    if (shown) Refresh(spot);
    return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
    auto& c = State();
    Spot spot;
    {
        std::lock_guard lk(c.mu);
        // A null hwnd stands for whichever window has the caret. After two HideCaret calls on a
        // shown caret the count is 2, and two calls here bring it back.
        if (!c.hwnd || (hwnd && hwnd != c.hwnd) || c.hidden == 0) return FALSE;
        if (--c.hidden > 0) return TRUE;
        c.on = true;
        spot = SpotLocked(c);
    }
    Refresh(spot);
    return TRUE;
}

BOOL HideCaret(HWND hwnd) {
    auto& c = State();
    Spot spot;
    {
        std::lock_guard lk(c.mu);
        if (!c.hwnd || (hwnd && hwnd != c.hwnd)) return FALSE;
        // Just the step from 0 to 1 changes what is on screen; further hides are counted without a
        // redraw.
        if (c.hidden++ > 0) return TRUE;
        spot = SpotLocked(c);
    }
    Refresh(spot);
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    auto& c = State();
    Spot before, after;
    bool shown;
    {
        std::lock_guard lk(c.mu);
        if (!c.hwnd) return FALSE;
        before = SpotLocked(c);
        c.pos = POINT{x, y};
        c.on = true;  // a moved caret shows at once
        after = SpotLocked(c);
        shown = c.hidden == 0;
    }
    if (shown) {
        // The old place is redrawn to remove the caret, the new one to show it.
        Refresh(before);
        Refresh(after);
    }
    return TRUE;
}

BOOL GetCaretPos(LPPOINT point) {
    auto& c = State();
    std::lock_guard lk(c.mu);
    if (!point || !c.hwnd) return FALSE;
    *point = c.pos;
    return TRUE;
}

UINT GetCaretBlinkTime() {
    std::lock_guard lk(State().mu);
    return State().blinkMs;
}

BOOL SetCaretBlinkTime(UINT ms) {
    if (ms == 0) return FALSE;
    std::lock_guard lk(State().mu);
    // Short times are raised to the shortest period a timer takes.
    State().blinkMs = std::max<UINT>(ms, USER_TIMER_MINIMUM);
    return TRUE;
}
