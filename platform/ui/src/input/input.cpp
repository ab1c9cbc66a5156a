// Hardware input: queued per thread, turned into mouse and keyboard messages
// by the thread that owns the window it reaches (hit tests, activation, the
// cursor, double clicks, capture and mouse tracking on the way), and the
// keyboard's focus and key states.
//
// Sections: state and geometry / injection / finding the window under the
//           mouse / mouse messages / keyboard messages / retrieval /
//           capture, tracking and cursor calls / focus and activation /
//           key translation / default answers
#include <algorithm>
#include <deque>

#include "platform/gdi/surface.h"
#include "platform/ui/display_backend.h"
#include "platform/ui/src/input/input_state.h"
#include "platform/ui/input_injection.h"

namespace kdx::ui {
namespace {

WindowManager& WM() { return WindowManager::Get(); }
constexpr size_t kMaxRaw = 10000;  // input a busy thread may have waiting
constexpr UINT kDoubleClickMs = 500;
constexpr int kDoubleClickDistance = 4;  // SM_CXDOUBLECLK / 2
constexpr int kHoverDistance = 4;
constexpr UINT WM_NCMOUSEHOVER = 0x02A0;

// Set when NextInputMessage removes a message, read by GetMessagePos.
thread_local POINT tlsMessagePos{};
// Characters that TranslateMessage makes of the key messages this thread took.
struct Translation {
    HWND hwnd;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    wchar_t ch;
};
// Filled by CookKey, searched by TranslateMessage, and kept to the latest 64 entries.
thread_local std::deque<Translation> tlsTranslations;

// Bit 0x80 means held down. The mask keeps the index inside the 256-byte table.
bool Down(const BYTE* keys, int vk) { return (keys[vk & 0xFF] & 0x80) != 0; }

}  // namespace

// One state for the whole process, not freed, so it outlasts threads still running at exit. Its
// `mu` guards the fields.
InputState& Input() {
    static auto* s = new InputState;
    return *s;
}

// ---- state and geometry ---------------------------------------------------------------------
POINT ScreenClientOriginLocked(const Window& w) {
    // Needs WM().mu. A child's rectangles are relative to its parent's client area, so the origins
    // add up: a client area at (10, 20) inside one at (100, 100) starts at (110, 120).
    POINT p{w.client.left, w.client.top};
    if (w.parent)
        if (auto par = WM().FindLocked(w.parent)) {
            const POINT o = ScreenClientOriginLocked(*par);
            p.x += o.x;
            p.y += o.y;
        }
    return p;
}

// Needs WM().mu. This is the whole window with its frame, moved by the parent's client origin; a
// top-level window's rectangle is in screen coordinates already.
RECT ScreenWindowRectLocked(const Window& w) {
    RECT r = w.rect;
    if (w.parent)
        if (auto par = WM().FindLocked(w.parent)) {
            const POINT o = ScreenClientOriginLocked(*par);
            OffsetRect(&r, o.x, o.y);
        }
    return r;
}

namespace {

bool ContainsLocked(const Window& w, POINT screen) {
    const RECT r = ScreenWindowRectLocked(w);
    if (!InRect(r, screen)) return false;
    // The shape is relative to the window's own top left corner.
    return !w.shape || cairo_region_contains_point(w.shape.get(), screen.x - r.left, screen.y - r.top);
}

// Needs WM().mu. Null when the handle, or a parent on the way up, is not found.
HWND RootLocked(HWND h) {
    for (auto w = WM().FindLocked(h); w; w = WM().FindLocked(w->parent))
        if (!w->parent) return w->handle;
    return nullptr;
}

// The deepest visible, enabled window under the point, skipping `skip`.
HWND DescendLocked(const Window& w, POINT screen, const std::vector<HWND>& skip) {
    // Children are tried only when the point is in the client area; on the frame the window itself
    // is the answer.
    const POINT origin = ScreenClientOriginLocked(w);
    const RECT client{origin.x, origin.y, origin.x + w.client.right - w.client.left,
                      origin.y + w.client.bottom - w.client.top};
    if (InRect(client, screen))
        for (HWND c : w.children) {
            auto cw = WM().FindLocked(c);
            if (!cw || !(cw->style & WS_VISIBLE) || (cw->style & WS_DISABLED)) continue;
            if (std::find(skip.begin(), skip.end(), c) != skip.end()) continue;
            // The first child that contains the point wins, so `children` is read as topmost
            // first.
            if (ContainsLocked(*cw, screen)) return DescendLocked(*cw, screen, skip);
        }
    return w.handle;
}

// Needs WM().mu. The first pass looks at topmost windows, the second at the others, each from the
// front of topLevel. A disabled top-level window is not passed over, unlike a disabled child:
// CookMouse deals with it.
HWND WindowAtLocked(POINT screen, const std::vector<HWND>& skip) {
    for (int pass = 0; pass < 2; ++pass)
        for (HWND t : WM().topLevel) {
            auto w = WM().FindLocked(t);
            if (!w || !(w->style & WS_VISIBLE) || ((w->exStyle & WS_EX_TOPMOST) != 0) != (pass == 0)) continue;
            if (std::find(skip.begin(), skip.end(), t) != skip.end()) continue;
            if (ContainsLocked(*w, screen)) return DescendLocked(*w, screen, skip);
        }
    return nullptr;
}

// The shared pointer keeps the queue alive even if the window goes away meanwhile.
std::shared_ptr<ThreadQueue> QueueOfWindow(HWND h) {
    auto w = WM().Find(h);
    return w ? w->queue : nullptr;
}

// Leaves the event raw: the thread that owns `target` cooks it when it next asks for input. Events
// for a window that is gone are dropped.
void Enqueue(HWND target, const RawInput& ev) {
    auto q = QueueOfWindow(target);
    if (!q) return;
    std::lock_guard lk(q->mu);
    if (!q->alive || q->raw.size() >= kMaxRaw) return;  // a thread that stopped reading loses input, as on the original
    q->raw.push_back(ev);
    q->WakeLocked();
}

// The thread that gets mouse input first: the capture's, else that of the
// window under the point.
HWND MouseTarget(POINT pt) {
    auto& in = Input();
    {
        std::lock_guard lk(in.mu);
        // Noted at injection, so Input().cursor is up to date before any thread reads the event.
        in.cursor = pt;
        if (in.capture) return in.capture;
    }
    HWND h;
    {
        std::lock_guard lk(WM().mu);
        h = WindowAtLocked(pt, {});
    }
    if (h) return h;
    // Over no window: the thread that last had the mouse (it may hold the
    // capture by the time it reads this), else that of the active window.
    {
        std::lock_guard lk(in.mu);
        if (in.tracked || in.mouseWindow) return in.tracked ? in.tracked : in.mouseWindow;
    }
    if (HWND fg = GetForegroundWindow()) return fg;
    std::lock_guard lk(WM().mu);
    // As a last resort any top-level window will do, since its thread looks for the right window
    // again in CookMouse.
    return WM().topLevel.empty() ? nullptr : WM().topLevel.front();
}

// The caller passes a key table that no one else changes meanwhile: a copy, or the shared one
// under its lock.
WPARAM MouseKeys(const BYTE* keys) {
    WPARAM k = 0;
    if (Down(keys, VK_LBUTTON)) k |= MK_LBUTTON;
    if (Down(keys, VK_RBUTTON)) k |= MK_RBUTTON;
    if (Down(keys, VK_MBUTTON)) k |= MK_MBUTTON;
    if (Down(keys, VK_SHIFT)) k |= MK_SHIFT;
    if (Down(keys, VK_CONTROL)) k |= MK_CONTROL;
    return k;
}

// Each half keeps the low 16 bits, so points left of or above the origin survive: -5 becomes
// 0xFFFB and reads back as -5 as a short.
LPARAM PointParam(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

}  // namespace
}  // namespace kdx::ui

// ---- injection -------------------------------------------------------------------------------------
namespace kdx::ui {

// Only queues the move; hit test, cursor and messages come later in CookMouse, on the thread that
// reads the event.
void InjectMouseMove(POINT screen) {
    RawInput ev;
    ev.kind = RawInput::Kind::Move;
    ev.pt = screen;
    ev.time = GetTickCount();
    if (HWND t = MouseTarget(screen)) Enqueue(t, ev);
}

void InjectMouseButton(MouseButton button, bool down, POINT screen) {
    RawInput ev;
    ev.kind = RawInput::Kind::Button;
    ev.pt = screen;
    ev.button = static_cast<int>(button);
    ev.down = down;
    ev.time = GetTickCount();
    {
        std::lock_guard lk(Input().mu);
        static const int vks[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
        // asyncKeys changes at once, `keys` only when the event is cooked. That is why
        // GetAsyncKeyState can be ahead of GetKeyState. The button's number indexes the table, so
        // it must be 0 to 2.
        Input().asyncKeys[vks[ev.button]] = down ? 0x80 : 0;
    }
    if (HWND t = MouseTarget(screen)) Enqueue(t, ev);
}

// The wheel goes to the window with the focus, and to the one under the mouse only when there is
// none. CookMouse makes the same choice again, as the focus may have moved by then.
void InjectMouseWheel(int delta, POINT screen) {
    RawInput ev;
    ev.kind = RawInput::Kind::Wheel;
    ev.pt = screen;
    ev.delta = delta;
    ev.time = GetTickCount();
    HWND t;
    {
        std::lock_guard lk(Input().mu);
        t = Input().focus;
    }
    if (!t) t = MouseTarget(screen);
    if (t) Enqueue(t, ev);
}

namespace {
// Null when nothing has the focus and no window is active; the input is then dropped.
HWND KeyTarget() {
    {
        std::lock_guard lk(Input().mu);
        if (Input().focus) return Input().focus;
    }
    return GetForegroundWindow();
}
}  // namespace

// With `produceText` false the display sends the text itself through InjectText, and the key
// yields a character only in the cases CharOfKey allows.
void InjectKey(UINT vk, bool down, bool produceText) {
    RawInput ev;
    ev.kind = RawInput::Kind::Key;
    ev.vk = vk & 0xFF;
    ev.down = down;
    ev.autoChar = produceText;
    ev.time = GetTickCount();
    {
        std::lock_guard lk(Input().mu);
        Input().asyncKeys[ev.vk] = down ? 0x80 : 0;
    }
    if (HWND t = KeyTarget()) Enqueue(t, ev);
}

void DisplayPlacedWindow(HWND top, POINT screenTopLeft) {
    RawInput ev;
    ev.kind = RawInput::Kind::Placed;
    ev.window = top;
    ev.pt = screenTopLeft;
    ev.time = GetTickCount();
    // Sent through the window's own queue, so that PlaceFromDisplay runs in the thread that reads
    // it, in order with the other input.
    Enqueue(top, ev);
}

void InjectText(const std::wstring& text) {
    // The target is chosen once for the whole text, but CookKey still checks the focus for each
    // character.
    HWND t = KeyTarget();
    if (!t) return;
    for (wchar_t c : text) {
        RawInput ev;
        ev.kind = RawInput::Kind::Char;
        ev.ch = c;
        ev.time = GetTickCount();
        Enqueue(t, ev);
    }
}

// ---- finding the window under the mouse ------------------------------------------------------
namespace {

// The window that takes the mouse at `pt` and its hit code, asking each
// candidate with WM_NCHITTEST; HTTRANSPARENT passes the point on to what lies
// beneath. Null when the point is over no window of ours.
HWND HitWindow(POINT pt, LRESULT* hit) {
    std::vector<HWND> skip;
    // At most 32 transparent windows are looked through; after that the point counts as over none.
    for (int i = 0; i < 32; ++i) {
        HWND h;
        {
            // Held just for the search, since the window procedure called below may need the lock
            // itself.
            std::lock_guard lk(WM().mu);
            h = WindowAtLocked(pt, skip);
        }
        if (!h) return nullptr;
        auto w = WM().Find(h);
        if (!w) return nullptr;
        // WM_NCHITTEST is not sent across threads. CookMouse passes the event on when the window
        // is not its own.
        if (w->tid != GetCurrentThreadId()) {
            *hit = HTCLIENT;  // the owning thread asks again
            return h;
        }
        *hit = SendMessageW(h, WM_NCHITTEST, 0, PointParam(pt));
        if (*hit != HTTRANSPARENT) return h;
        // A skipped window is left out with all its children, so the next round finds a sibling
        // below it, its parent, or another top-level window.
        skip.push_back(h);
    }
    return nullptr;
}

// Queued rather than sent, so the window hears of it in its own message loop.
void PostLeave(HWND h, bool nonClient) {
    if (auto q = QueueOfWindow(h))
        PostToQueue(*q, MSG{h, nonClient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0, GetTickCount(), {}});
}

// The mouse is now over `h` (client area or not): a tracked window it left hears of it.
void NoteMouseAt(HWND h, bool inClient, POINT pt) {
    auto& in = Input();
    HWND leave = nullptr;
    bool leaveNc = false;
    bool restartHover = false;
    {
        std::lock_guard lk(in.mu);
        in.mouseWindow = h;
        in.mouseInClient = inClient;
        if (in.tracked) {
            const bool nc = (in.trackFlags & TME_NONCLIENT) != 0;
            // Left means another window, or the other part of the same one: with tracking on the
            // client area (nc false), a move onto the frame (inClient false) makes the two equal.
            if (in.tracked != h || nc == inClient) {
                if (in.trackFlags & TME_LEAVE) {
                    leave = in.tracked;
                    leaveNc = nc;
                }
                // Leaving ends the tracking, whether or not WM_MOUSELEAVE was asked for. The
                // window must ask again.
                in.tracked = nullptr;
                in.trackFlags = 0;
            } else if ((in.trackFlags & TME_HOVER) && (std::abs(pt.x - in.hoverOrigin.x) > kHoverDistance ||
                                                       std::abs(pt.y - in.hoverOrigin.y) > kHoverDistance)) {
                // Moves of up to 4 pixels each way do not count. Beyond that the wait starts
                // afresh from the new point.
                in.hoverOrigin = pt;
                restartHover = true;
            }
        }
    }
    // Posted after in.mu is dropped, so the input lock and a queue's lock are not held together.
    if (leave) PostLeave(leave, leaveNc);
    if (restartHover)
        if (auto q = QueueOfWindow(h)) {
            std::lock_guard lk(q->mu);
            q->hoverWindow = h;
            q->hoverDue = Clock::now() + std::chrono::milliseconds(Input().hoverMs);
            q->WakeLocked();
        }
}

// ---- mouse messages -------------------------------------------------------------------------------
UINT ButtonMessage(int button, bool down, bool client) {
    static const UINT clientDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static const UINT ncDown[] = {WM_NCLBUTTONDOWN, WM_NCRBUTTONDOWN, 0x00A7 /* WM_NCMBUTTONDOWN */};
    const UINT base = client ? clientDown[button] : ncDown[button];
    // Each "up" message is one more than its "down": WM_LBUTTONDOWN 0x0201, WM_LBUTTONUP 0x0202.
    // The non-client ones follow the same pattern.
    return down ? base : base + 1;
}

// Needs no wake-up: NextInputMessage, which asked for the cooking, looks through q.input again on
// its next round.
void Push(ThreadQueue& q, const MSG& m) {
    std::lock_guard lk(q.mu);
    q.input.push_back(m);
}

// The topmost shown, enabled window of this thread that `owner` owns
// (directly or through others), null for none.
HWND EnabledPopupOf(HWND owner) {
    std::lock_guard lk(WM().mu);
    for (HWND t : WM().topLevel) {
        auto w = WM().FindLocked(t);
        if (!w || t == owner || w->tid != GetCurrentThreadId() || !(w->style & WS_VISIBLE) ||
            (w->style & WS_DISABLED) || (w->exStyle & WS_EX_NOACTIVATE))
            continue;
        // Walks up the owners, so a box owned by another box of `owner` is found as well.
        for (auto o = WM().FindLocked(w->owner); o; o = WM().FindLocked(o->owner))
            if (o->handle == owner) return t;
    }
    return nullptr;
}

// Does nothing unless the window is disabled and has such a popup.
void ActivateEnabledPopup(HWND disabledTop) {
    HWND popup = disabledTop && !IsWindowEnabled(disabledTop) ? EnabledPopupOf(disabledTop) : nullptr;
    if (!popup) return;
    if (GetForegroundWindow() != popup)
        ActivateWindow(popup, WA_CLICKACTIVE);
    else
        Display().TopLevelActivated(popup);  // active already: the display raises it and gives it the keyboard again
}

// Turns one raw event into at most one message in q. It asks the low-level hooks, finds the
// window, hands the event on if that belongs to another thread, and otherwise does the tracking,
// cursor, activation and double click work first. It calls window procedures on the way, so it
// must be entered with no lock held.
void CookMouse(ThreadQueue& q, const RawInput& ev) {
    auto& in = Input();
    const POINT pt = ev.pt;
    UINT llMessage = WM_MOUSEMOVE;
    if (ev.kind == RawInput::Kind::Button) llMessage = ButtonMessage(ev.button, ev.down, true);
    if (ev.kind == RawInput::Kind::Wheel) llMessage = WM_MOUSEWHEEL;
    if (HasHooks(WH_MOUSE_LL)) {
        // The wheel's turn sits in the high word: 120 gives 0x00780000.
        MSLLHOOKSTRUCT ll{pt, static_cast<DWORD>(ev.kind == RawInput::Kind::Wheel ? (ev.delta << 16) : 0), 0, ev.time,
                          0};
        // A hook that answers nonzero swallows the event here, before the button state changes.
        if (CallHooks(WH_MOUSE_LL, HC_ACTION, llMessage, reinterpret_cast<LPARAM>(&ll))) return;
    }
    HWND capture;
    {
        std::lock_guard lk(in.mu);
        in.cursor = pt;
        capture = in.capture;
    }
    HWND hwnd = nullptr;
    LRESULT hit = HTCLIENT;
    if (ev.kind == RawInput::Kind::Wheel) {
        std::lock_guard lk(in.mu);
        hwnd = in.focus;
    }
    // With the capture set there is no hit test and `hit` stays HTCLIENT, so the capturing window
    // gets client messages even for points outside it.
    if (!hwnd) hwnd = capture ? capture : HitWindow(pt, &hit);
    // Put off until it is clear that this thread handles the event. If it is handed on, the thread
    // that gets it changes the state instead.
    auto setButton = [&] {
        std::lock_guard lk(in.mu);
        if (ev.kind == RawInput::Kind::Button) {
            static const int vks[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
            in.keys[vks[ev.button]] = ev.down ? 0x80 : 0;
        }
    };
    if (!hwnd) {
        setButton();  // a release over no window still releases
        NoteMouseAt(nullptr, false, pt);
        return;
    }
    auto w = WM().Find(hwnd);
    if (!w) return;
    if (w->tid != GetCurrentThreadId()) {
        Enqueue(w->handle, ev);  // another thread's window: its thread makes the messages
        return;
    }
    setButton();
    // Copied after setButton, so a left press carries MK_LBUTTON in its message and the release
    // does not.
    BYTE keys[256];
    {
        std::lock_guard lk(in.mu);
        std::copy(std::begin(in.keys), std::end(in.keys), keys);
    }
    // A disabled window (or one inside a disabled top-level window, such as
    // the owner of a modal box) takes no mouse input. A press there brings
    // the modal window that keeps it disabled to the front with the
    // keyboard, as it would be had the person clicked it: a window manager
    // raised the owner over it, or the person lost it behind the owner.
    if (!capture && (!IsWindowEnabled(hwnd) || !IsWindowEnabled(GetAncestor(hwnd, GA_ROOT)))) {
        // To the tracking, the mouse is over no window then, so a tracked window gets its leave
        // message.
        NoteMouseAt(nullptr, false, pt);
        if (ev.kind == RawInput::Kind::Button && ev.down) ActivateEnabledPopup(GetAncestor(hwnd, GA_ROOT));
        return;
    }
    const bool client = hit == HTCLIENT;
    POINT local = pt;
    ScreenToClient(hwnd, &local);
    // Client messages carry client coordinates and the keys held; non-client ones carry screen
    // coordinates and the hit code. The message's own pt is in screen coordinates for both.
    MSG m{hwnd, 0, MouseKeys(keys), client ? PointParam(local) : PointParam(pt), ev.time, pt};
    if (!client) m.wParam = static_cast<WPARAM>(hit);

    switch (ev.kind) {
    case RawInput::Kind::Wheel:
        m.message = WM_MOUSEWHEEL;
        // The turn is signed: -120 goes into the high word as 0xFF88.
        m.wParam = MAKEWPARAM(static_cast<WORD>(MouseKeys(keys)), static_cast<WORD>(static_cast<short>(ev.delta)));
        // Wheel messages use screen coordinates even over the client area.
        m.lParam = PointParam(pt);
        break;
    case RawInput::Kind::Move:
        NoteMouseAt(hwnd, client, pt);
        // While a window holds the capture, the cursor shape is left as it is.
        if (!capture)
            SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                         MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
        m.message = client ? WM_MOUSEMOVE : WM_NCMOUSEMOVE;
        break;
    case RawInput::Kind::Button: {
        m.message = ButtonMessage(ev.button, ev.down, client);
        if (!ev.down) break;
        // A press activates the top-level window unless the window declines.
        HWND top;
        {
            std::lock_guard lk(WM().mu);
            top = RootLocked(hwnd);
        }
        auto tw = WM().Find(top);
        // A press under capture activates nothing, nor does one in the window that is active
        // already.
        if (!capture && tw && top != GetForegroundWindow() && !(tw->exStyle & WS_EX_NOACTIVATE)) {
            const LRESULT ma = SendMessageW(hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                            MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(m.message)));
            // 0 counts as yes, for a window procedure that gives no answer of its own.
            if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT || ma == 0) ActivateWindow(top, WA_CLICKACTIVE);
            // The "eat" answers drop the press, so it does not count as the first half of a double
            // click either.
            if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return;
        }
        if (!capture)
            SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                         MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(m.message)));
        // Double clicks: same window and button, soon and near; in the client
        // area only for classes that ask for them.
        bool dbl = false;
        {
            std::lock_guard lk(in.mu);
            // A second press 400 ms later and 3 pixels away counts. One 600 ms later does not, and
            // starts a new pair.
            dbl = in.clickWindow == hwnd && in.clickMessage == m.message && ev.time - in.clickTime <= kDoubleClickMs &&
                  std::abs(pt.x - in.clickPoint.x) <= kDoubleClickDistance &&
                  std::abs(pt.y - in.clickPoint.y) <= kDoubleClickDistance;
            // A double click forgets the pair, so a quick third press is a plain one again.
            if (dbl)
                in.clickWindow = nullptr;
            else {
                in.clickWindow = hwnd;
                in.clickMessage = m.message;
                in.clickTime = ev.time;
                in.clickPoint = pt;
            }
        }
        if (dbl) {
            bool allowed = !client;
            if (client) {
                std::lock_guard lk(WM().mu);
                // Read under WM().mu because the class belongs to the window manager's data.
                allowed = (w->cls->style & CS_DBLCLKS) != 0;
            }
            if (allowed) m.message += 2;  // ...DOWN -> ...DBLCLK
        }
        break;
    }
    default: return;
    }
    // These hooks run when the message is made, so once for each event, however often it is peeked
    // at later. By now a press has already activated its window.
    if (HasHooks(WH_MOUSE)) {
        MOUSEHOOKSTRUCT mh{pt, hwnd, static_cast<UINT>(hit), 0};
        if (CallHooks(WH_MOUSE, HC_ACTION, m.message, reinterpret_cast<LPARAM>(&mh))) return;
    }
    Push(q, m);
}

// ---- keyboard messages --------------------------------------------------------------------------
wchar_t CharOfKey(UINT vk, const BYTE* keys, bool printable) {
    const bool shift = Down(keys, VK_SHIFT), ctrl = Down(keys, VK_CONTROL), alt = Down(keys, VK_MENU);
    switch (vk) {
    case VK_BACK: return ctrl ? 0x7F : 8;
    case VK_TAB: return 9;
    case VK_RETURN: return ctrl ? 10 : 13;
    case VK_ESCAPE: return 27;
    default: break;
    }
    // Ctrl with a letter gives its control code, so Ctrl+C is 3. Ctrl and Alt together are let
    // through to the ordinary characters.
    if (ctrl && !alt) return vk >= 'A' && vk <= 'Z' ? static_cast<wchar_t>(vk - 'A' + 1) : 0;
    // A display that sends text sends none for Alt+key (a mnemonic, a menu's
    // letter): WM_SYSCHAR comes from the key.
    if (!printable && !alt) return 0;
    if (vk == VK_SPACE) return L' ';
    if (vk >= 'A' && vk <= 'Z') {
        // Shift and Caps Lock cancel each other out: both on gives a small letter.
        const bool upper = shift != ((keys[VK_CAPITAL] & 1) != 0);
        return static_cast<wchar_t>(upper ? vk : vk - 'A' + 'a');
    }
    // The digit is the index, so Shift+0 is the first sign, ')', and Shift+1 the second, '!'. Caps
    // Lock has no effect here.
    if (vk >= '0' && vk <= '9') return shift ? L")!@#$%^&*("[vk - '0'] : static_cast<wchar_t>(vk);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return static_cast<wchar_t>('0' + vk - VK_NUMPAD0);
    struct Oem {
        UINT vk;
        wchar_t plain, shifted;
    };
    static const Oem oem[] = {
        {VK_OEM_1, L';', L':'},      {VK_OEM_PLUS, L'=', L'+'}, {VK_OEM_COMMA, L',', L'<'}, {VK_OEM_MINUS, L'-', L'_'},
        {VK_OEM_PERIOD, L'.', L'>'}, {VK_OEM_2, L'/', L'?'},    {VK_OEM_3, L'`', L'~'},     {VK_OEM_4, L'[', L'{'},
        {VK_OEM_5, L'\\', L'|'},     {VK_OEM_6, L']', L'}'},    {VK_OEM_7, L'\'', L'"'},    {VK_MULTIPLY, L'*', L'*'},
        {VK_ADD, L'+', L'+'},        {VK_SUBTRACT, L'-', L'-'}, {VK_DECIMAL, L'.', L'.'},   {VK_DIVIDE, L'/', L'/'}};
    for (const auto& o : oem)
        if (o.vk == vk) return shift ? o.shifted : o.plain;
    return 0;
}

// Bit 0x80 is "down", bit 0x01 the toggle. Caps Lock goes 0x00, 0x81 pressed, 0x01 released, then
// 0x80 and 0x00 with the next press. A repeat finds 0x80 set and does not toggle. The caller holds
// the lock on `keys`.
void SetKey(BYTE* keys, UINT vk, bool down) {
    if (down && !(keys[vk] & 0x80)) keys[vk] ^= 0x01;  // toggled on each press (Caps Lock)
    keys[vk] = static_cast<BYTE>((keys[vk] & 0x01) | (down ? 0x80 : 0));
    // Left and right keys also move the shared one.
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) SetKey(keys, VK_SHIFT, down);
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) SetKey(keys, VK_CONTROL, down);
    if (vk == VK_LMENU || vk == VK_RMENU) SetKey(keys, VK_MENU, down);
}

// Turns one raw key or character into at most one message for the focus window, or the active
// window if nothing has the focus. For a key press it also stores the character for
// TranslateMessage. The window is looked up anew here, because the focus may have moved since
// injection.
void CookKey(ThreadQueue& q, const RawInput& ev) {
    auto& in = Input();
    HWND focus;
    {
        std::lock_guard lk(in.mu);
        focus = in.focus;
    }
    HWND target = focus ? focus : GetForegroundWindow();
    if (!target) return;
    auto w = WM().Find(target);
    if (!w) return;
    if (w->tid != GetCurrentThreadId()) {
        Enqueue(w->handle, ev);  // another thread's window: its thread makes the messages
        return;
    }
    // The key state changes once, on the thread that makes the message.
    bool wasDown, alt;
    wchar_t ch = 0;
    POINT cursor;
    {
        std::lock_guard lk(in.mu);
        // Read before SetKey changes the state; afterwards a repeat would look the same as a first
        // press.
        wasDown = ev.kind == RawInput::Kind::Key && Down(in.keys, static_cast<int>(ev.vk));
        if (ev.kind == RawInput::Kind::Key) SetKey(in.keys, ev.vk, ev.down);
        // Read after SetKey, so the press of Alt itself sees Alt down. On its release `alt` is
        // false, and the test for VK_MENU below still makes it a system key.
        alt = Down(in.keys, VK_MENU);
        // Worked out now, since Shift may be up again by the time the program calls
        // TranslateMessage.
        if (ev.kind == RawInput::Kind::Key && ev.down) ch = CharOfKey(ev.vk, in.keys, ev.autoChar);
        cursor = in.cursor;
    }
    if (ev.kind == RawInput::Kind::Char) {
        // Text from the display becomes WM_CHAR directly, with no key message and no
        // TranslateMessage.
        Push(q, MSG{target, WM_CHAR, static_cast<WPARAM>(ev.ch), 1, ev.time, cursor});
        return;
    }
    // Without a focus the active window gets every key as a system key.
    const bool sys = !focus || (alt && ev.vk != VK_CONTROL) || ev.vk == VK_F10 || ev.vk == VK_MENU;
    const UINT scan = 0;  // no scan codes: the system's code reads only the flags
    // Repeat count 1 in the low word; bit 29 is Alt, bit 30 "was down before", bit 31 "released".
    // A first press gives 0x00000001, a repeat 0x40000001, a release 0xC0000001.
    LPARAM lParam = 1 | (scan << 16);
    if (alt) lParam |= 1 << 29;
    if (!ev.down || wasDown) lParam |= 1 << 30;
    if (!ev.down) lParam |= static_cast<LPARAM>(1u << 31);
    // Keeps the value to 32 bits, so bit 31 does not spread into the upper half of a 64-bit
    // LPARAM.
    lParam = static_cast<LPARAM>(static_cast<DWORD>(lParam));
    const UINT msg = ev.down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // A nonzero answer drops the message, but the key state has already changed.
    if (HasHooks(WH_KEYBOARD) && CallHooks(WH_KEYBOARD, HC_ACTION, ev.vk, lParam)) return;
    const MSG m{target, msg, ev.vk, lParam, ev.time, cursor};
    if (ev.down) {
        // The message has no room for the character, so it is kept aside with the values that
        // identify the message. If more than 64 pile up the oldest go, and TranslateMessage works
        // theirs out afresh.
        tlsTranslations.push_back(Translation{target, ev.vk, lParam, ev.time, ch});
        if (tlsTranslations.size() > 64) tlsTranslations.pop_front();
    }
    Push(q, m);
}

}  // namespace

// ---- retrieval ---------------------------------------------------------------------------------------
bool NextInputMessage(ThreadQueue& q, const std::function<bool(const MSG&)>& matches, bool remove, MSG* out) {
    // Cooking can bring in more raw input, through hooks or window procedures that inject some.
    // The limit keeps that from looping for ever.
    for (int guard = 0; guard < 100000; ++guard) {
        RawInput ev;
        {
            std::lock_guard lk(q.mu);
            for (auto it = q.input.begin(); it != q.input.end(); ++it) {
                if (!matches(*it)) continue;
                *out = *it;
                if (remove) {
                    q.input.erase(it);
                    tlsMessagePos = out->pt;
                }
                return true;
            }
            if (q.raw.empty()) return false;
            ev = q.raw.front();
            // Taken out before it is cooked and with the lock then dropped: a window procedure
            // called meanwhile may come back into this function, and must not cook the same event
            // twice.
            q.raw.pop_front();
        }
        if (ev.kind == RawInput::Kind::Placed)
            PlaceFromDisplay(ev.window, ev.pt);
        else if (ev.kind == RawInput::Kind::Key || ev.kind == RawInput::Kind::Char)
            CookKey(q, ev);
        else
            CookMouse(q, ev);
    }
    return false;
}

// Reports a hover once the time set by NoteMouseAt or TrackMouseEvent has come. The queue tells
// when, the input state whether it is still wanted.
void CheckHover(ThreadQueue& q, Clock::time_point now) {
    HWND h;
    {
        std::lock_guard lk(q.mu);
        if (!q.hoverWindow || now < q.hoverDue) return;
        h = q.hoverWindow;
        // Cleared first, so one request fires once.
        q.hoverWindow = nullptr;
        q.hoverDue = Clock::time_point::max();
    }
    auto& in = Input();
    POINT pt;
    bool nc;
    WPARAM keys;
    {
        std::lock_guard lk(in.mu);
        // The mouse may have left, or the request been cancelled, since the time was set.
        if (in.tracked != h || !(in.trackFlags & TME_HOVER)) return;
        in.trackFlags &= ~TME_HOVER;  // hover is reported once per request
        // If leaving is tracked too, that goes on after the hover.
        if (!in.trackFlags) in.tracked = nullptr;
        pt = in.cursor;
        nc = (in.trackFlags & TME_NONCLIENT) != 0;
        keys = MouseKeys(in.keys);
    }
    // WM_MOUSEHOVER takes client coordinates, the non-client message screen coordinates.
    if (!nc) ScreenToClient(h, &pt);
    PostToQueue(q, MSG{h,
                       nc ? WM_NCMOUSEHOVER : WM_MOUSEHOVER,
                       nc ? static_cast<WPARAM>(HTCLIENT) : keys,
                       PointParam(pt),
                       GetTickCount(),
                       {}});
}

// Removes a window from every place in the input state that could still name it. No messages go
// out: neither WM_KILLFOCUS nor WM_CAPTURECHANGED is sent from here.
void ForgetInputState(HWND h) {
    auto& in = Input();
    {
        std::lock_guard lk(in.mu);
        if (in.capture == h) in.capture = nullptr;
        if (in.focus == h) in.focus = nullptr;
        in.focusOfInactive.erase(h);
        // The window may also be the remembered focus of some other top-level window, so the
        // values are searched as well as the key.
        for (auto it = in.focusOfInactive.begin(); it != in.focusOfInactive.end();)
            it = it->second == h ? in.focusOfInactive.erase(it) : std::next(it);
        if (in.tracked == h) {
            in.tracked = nullptr;
            in.trackFlags = 0;
        }
        if (in.mouseWindow == h) in.mouseWindow = nullptr;
        if (in.clickWindow == h) in.clickWindow = nullptr;
    }
    // After in.mu is dropped, since destroying the caret takes the window lock and calls the
    // display.
    ForgetCaret(h);
}

// ---- focus and activation -------------------------------------------------------------------------
void ActivateWindow(HWND top, WORD how) {
    HWND old = GetForegroundWindow();
    if (old == top) return;
    if (top) {
        CBTACTIVATESTRUCT cbt{how == WA_CLICKACTIVE, old};
        if (CallHooks(WH_CBT, HCBT_ACTIVATE, reinterpret_cast<WPARAM>(top), reinterpret_cast<LPARAM>(&cbt))) return;
    }
    {
        std::lock_guard lk(WM().mu);
        // Set before any message goes out, so that window procedures asking for the active window
        // get the new one.
        WM().foreground = top;
    }
    if (old && IsWindow(old)) {
        SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0), reinterpret_cast<LPARAM>(top));
        bool focusInOld = false;
        {
            std::lock_guard lk(Input().mu);
            HWND f = Input().focus;
            // The focus may be in the old window itself or in one of its children. A child is
            // remembered, the window itself need not be: it takes the focus on its own in
            // DefInputMessage.
            focusInOld = f && (f == old || IsChild(old, f));
            if (focusInOld && f != old) Input().focusOfInactive[old] = f;
        }
        // With a new window to come, its own WM_ACTIVATE moves the focus. With none, it must be
        // taken away here.
        if (focusInOld && !top) SetFocus(nullptr);
    }
    if (!top) return;
    bool first;
    {
        std::lock_guard lk(WM().mu);
        first = !WM().topLevel.empty() && WM().topLevel.front() == top;
    }
    // SWP_NOACTIVATE keeps the raise from activating the window a second time.
    if (!first) SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessageW(top, WM_NCACTIVATE, TRUE, 0);
    SendMessageW(top, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(top) ? 1 : 0), reinterpret_cast<LPARAM>(old));
    // A handler of these messages may have activated another window; going on would pull the focus
    // away from it.
    if (GetForegroundWindow() != top) return;
    // The control that had the keyboard gets it back (the window's own
    // WM_ACTIVATE gave it to the window or its first pane).
    HWND before = nullptr;
    {
        std::lock_guard lk(Input().mu);
        auto it = Input().focusOfInactive.find(top);
        if (it != Input().focusOfInactive.end()) {
            before = it->second;
            // Used up even if the checks below turn the window down, so an old entry is not tried
            // again next time.
            Input().focusOfInactive.erase(it);
        }
    }
    // It may have been destroyed, hidden, disabled or moved to another parent while the window was
    // inactive.
    if (before && before != GetFocus() && IsWindow(before) && IsChild(top, before) && IsWindowVisible(before) &&
        IsWindowEnabled(before))
        SetFocus(before);
    Display().TopLevelActivated(top);
}

void ActivateNext(HWND gone, HWND owner) {
    // If some other window is active, nothing has to change.
    if (GetForegroundWindow() && GetForegroundWindow() != gone) return;
    // The owner first, else the topmost other shown, enabled window of this thread.
    HWND next = nullptr;
    {
        std::lock_guard lk(WM().mu);
        auto usable = [&](HWND h) {
            auto w = WM().FindLocked(h);
            return w && h != gone && w->tid == GetCurrentThreadId() && (w->style & WS_VISIBLE) &&
                   !(w->style & WS_DISABLED) && !(w->exStyle & WS_EX_NOACTIVATE);
        };
        if (owner && usable(owner)) next = owner;
        for (size_t i = 0; !next && i < WM().topLevel.size(); ++i)
            if (usable(WM().topLevel[i])) next = WM().topLevel[i];
        // Cleared first, so ActivateWindow finds no old window and sends no deactivation messages
        // to the one that is going. If no successor is found, no window is active.
        if (WM().foreground == gone) WM().foreground = nullptr;
    }
    if (next) ActivateWindow(next, WA_ACTIVE);
}

}  // namespace kdx::ui

using namespace kdx::ui;

// ---- capture, tracking and cursor calls ------------------------------------------------------------
HWND SetCapture(HWND hwnd) {
    // Null is allowed and takes the capture away.
    if (hwnd && !WM().FindOrFail(hwnd)) return nullptr;
    HWND old;
    {
        std::lock_guard lk(Input().mu);
        old = Input().capture;
        Input().capture = hwnd;
    }
    // Sent with the lock free and the new capture in place, as the handler may call GetCapture or
    // SetCapture itself. Setting the same window again sends nothing.
    if (old && old != hwnd) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

BOOL ReleaseCapture() {
    HWND old;
    {
        std::lock_guard lk(Input().mu);
        old = Input().capture;
        // Cleared before the message goes out, so the window that lost it already sees no capture.
        Input().capture = nullptr;
    }
    if (old) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    std::lock_guard lk(Input().mu);
    return Input().capture;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT tme) {
    if (!tme || tme->cbSize < sizeof(TRACKMOUSEEVENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto& in = Input();
    if (tme->dwFlags & TME_QUERY) {
        std::lock_guard lk(in.mu);
        // The answer goes back in the caller's structure: 0 and null when nothing is tracked.
        tme->dwFlags = in.tracked ? in.trackFlags : 0;
        tme->hwndTrack = in.tracked;
        tme->dwHoverTime = in.hoverMs;
        return TRUE;
    }
    auto w = WM().FindOrFail(tme->hwndTrack);
    if (!w) return FALSE;
    const DWORD kinds = tme->dwFlags & (TME_HOVER | TME_LEAVE);
    if (tme->dwFlags & TME_CANCEL) {
        std::lock_guard lk(in.mu);
        if (in.tracked == tme->hwndTrack) {
            // Removes just the kinds named. Cancelling for a window that is not tracked is no
            // error.
            in.trackFlags &= ~kinds;
            if (!(in.trackFlags & (TME_HOVER | TME_LEAVE))) in.tracked = nullptr;
        }
        return TRUE;
    }
    const bool nc = (tme->dwFlags & TME_NONCLIENT) != 0;
    bool leaveNow = false;
    {
        std::lock_guard lk(in.mu);
        // The mouse must be over the same part that is asked for: a client request (nc false)
        // needs mouseInClient true.
        const bool over = in.mouseWindow == tme->hwndTrack && in.mouseInClient != nc;
        if (!over) {
            // Not over the window (or that part of it) any more: it has already left.
            leaveNow = (kinds & TME_LEAVE) != 0;
        } else {
            // Another window's request is replaced, but requests for the same window add up, so
            // asking for leave and then for hover keeps both.
            if (in.tracked != tme->hwndTrack) in.trackFlags = 0;
            in.tracked = tme->hwndTrack;
            in.trackFlags |= kinds | (nc ? TME_NONCLIENT : 0);
            if (kinds & TME_HOVER) {
                // A wait of 0 is raised to 1 ms.
                in.hoverMs = tme->dwHoverTime == HOVER_DEFAULT ? 400 : std::max<DWORD>(tme->dwHoverTime, 1);
                in.hoverOrigin = in.cursor;
            }
        }
    }
    // The mouse is gone already and no later move would report it, so the leave message is posted
    // at once.
    if (leaveNow) PostLeave(tme->hwndTrack, nc);
    if (!leaveNow && (kinds & TME_HOVER)) {
        std::lock_guard lk(w->queue->mu);
        w->queue->hoverWindow = tme->hwndTrack;
        w->queue->hoverDue = Clock::now() + std::chrono::milliseconds(Input().hoverMs);
        w->queue->WakeLocked();
    }
    return TRUE;
}

BOOL GetCursorPos(LPPOINT point) {
    if (!point) return FALSE;
    // The desktop's pointer where the display knows it: a click on a panel
    // (the tray icon) leaves the pointer far from our windows.
    if (Display().PointerPosition(point)) return TRUE;
    std::lock_guard lk(Input().mu);
    *point = Input().cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    // Goes the way of real mouse input: the position is noted at once, and the messages follow
    // when the owning thread reads its queue.
    InjectMouseMove(POINT{x, y});
    return TRUE;
}

DWORD GetMessagePos() {
    // Both halves are 16 bits wide and must be read as signed, since screen coordinates can be
    // negative.
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(tlsMessagePos.x), static_cast<WORD>(tlsMessagePos.y)));
}

UINT GetDoubleClickTime() { return kDoubleClickMs; }

HWND WindowFromPoint(POINT point) {
    std::lock_guard lk(WM().mu);
    // Asks no window with WM_NCHITTEST, so a window that would answer HTTRANSPARENT can be the
    // result here.
    return WindowAtLocked(point, {});
}

HWND ChildWindowFromPoint(HWND parent, POINT point) {
    auto w = WM().FindOrFail(parent);
    if (!w) return nullptr;
    std::lock_guard lk(WM().mu);
    // `point` is in the parent's client coordinates, as are the children's rectangles. Outside the
    // client area the answer is null; inside it, but over no child, the parent.
    if (!InRect(ClientSize(*w), point)) return nullptr;
    // Direct children only, and hidden or disabled ones count too, unlike in WindowAtLocked.
    for (HWND c : w->children)
        if (auto cw = WM().FindLocked(c);
            cw && InRect(cw->rect, point) &&
            (!cw->shape ||
             cairo_region_contains_point(cw->shape.get(), point.x - cw->rect.left, point.y - cw->rect.top)))
            return c;
    return parent;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old;
    {
        std::lock_guard lk(Input().mu);
        old = Input().cursorHandle;
        Input().cursorHandle = cursor;
    }
    // The display hears only of a real change, and after the lock is dropped. Shape 0 stands for
    // no cursor.
    if (old != cursor) Display().CursorShape(cursor ? kdx::gdi::GetCursorShape(cursor) : 0);
    return old;
}

HCURSOR GetCursor() {
    std::lock_guard lk(Input().mu);
    return Input().cursorHandle;
}

int ShowCursor(BOOL show) {
    std::lock_guard lk(Input().mu);
    // Returns the new count, which goes below 0 when hides outnumber shows.
    return show ? ++Input().cursorCount : --Input().cursorCount;
}

// The state as of the input cooked so far, not of this instant. The high bit makes the result
// negative while the key is down; bit 0 is the toggle, so Caps Lock on but released gives 1.
SHORT GetKeyState(int vk) {
    std::lock_guard lk(Input().mu);
    const BYTE k = Input().keys[vk & 0xFF];
    return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

// The state at injection, ahead of unread events. The toggle bit is not reported.
SHORT GetAsyncKeyState(int vk) {
    std::lock_guard lk(Input().mu);
    return static_cast<SHORT>((Input().asyncKeys[vk & 0xFF] & 0x80) ? 0x8000 : 0);
}

// Returns the window that had the focus, or null on failure or when a hook refuses. The focus is
// read again after each step that runs program code, as handlers may move it themselves.
HWND SetFocus(HWND hwnd) {
    auto& in = Input();
    if (hwnd && !WM().FindOrFail(hwnd)) return nullptr;
    HWND old;
    {
        std::lock_guard lk(in.mu);
        old = in.focus;
    }
    if (old == hwnd) return old;
    if (CallHooks(WH_CBT, HCBT_SETFOCUS, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(old))) return nullptr;
    if (hwnd) {
        HWND top = GetAncestor(hwnd, GA_ROOT);
        // The focus can be only in the active window, so the top-level window is activated first.
        if (top && top != GetForegroundWindow()) ActivateWindow(top, WA_ACTIVE);
    }
    {
        std::lock_guard lk(in.mu);
        old = in.focus;  // activation may have moved it
        in.focus = hwnd;
    }
    // Its WM_ACTIVATE handler may have given the focus to this window already, with the messages
    // sent then.
    if (old == hwnd) return old;
    // in.focus holds the new window by now, so a WM_KILLFOCUS handler that calls GetFocus sees it.
    if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd && IsWindow(hwnd)) {
        bool still;
        {
            std::lock_guard lk(in.mu);
            still = in.focus == hwnd;
        }
        // If that handler moved the focus on, this window no longer has it and gets no
        // WM_SETFOCUS.
        if (still) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return old;
}

HWND GetFocus() {
    std::lock_guard lk(Input().mu);
    return Input().focus;
}

HWND SetActiveWindow(HWND hwnd) {
    HWND old = GetActiveWindow();
    if (hwnd && !WM().FindOrFail(hwnd)) return nullptr;
    // A child stands for its top-level window; null leaves no window active.
    ActivateWindow(hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr, WA_ACTIVE);
    return old;
}

// ---- key translation -----------------------------------------------------------------------------------
BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    wchar_t ch = 0;
    bool known = false;
    // Searched from the newest. Time and lParam must match too, which keeps repeated presses of
    // one key apart when their times differ.
    for (auto it = tlsTranslations.rbegin(); it != tlsTranslations.rend(); ++it)
        if (it->hwnd == msg->hwnd && it->wParam == msg->wParam && it->lParam == msg->lParam && it->time == msg->time) {
            ch = it->ch;
            known = true;
            break;
        }
    if (!known) {
        // A key message that did not come from the keyboard (posted by code).
        std::lock_guard lk(Input().mu);
        // Uses the key states of this moment and lets the key make text, since no display sends
        // any for such a message.
        ch = CharOfKey(static_cast<UINT>(msg->wParam), Input().keys, true);
    }
    if (!ch) return FALSE;
    // Posted, not sent, so the program gets the character through its message loop. The lParam of
    // the key message goes with it.
    PostMessageW(msg->hwnd, msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, ch, msg->lParam);
    return TRUE;
}

// ---- default answers ---------------------------------------------------------------------------------------
namespace kdx::ui {

// Returns true when the message is dealt with and *result is its answer, false when it is none of
// these and the caller must go on.
bool DefInputMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    // For a popup GetParent gives the owner, and these messages must not climb to it; so just real
    // children have a parent here.
    const HWND parent = (style & WS_CHILD) ? GetParent(hwnd) : nullptr;
    switch (msg) {
    case WM_ACTIVATE:
        // An activated window takes the focus unless it is minimised or
        // one of its children already has it.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
            HWND f = GetFocus();
            // A child that has the focus keeps it. Otherwise SetFocus finds this window active
            // already and does not activate it again.
            if (f != hwnd && !IsChild(hwnd, f)) SetFocus(hwnd);
        }
        *result = 0;
        return true;
    case WM_MOUSEACTIVATE:
        *result = parent ? SendMessageW(parent, msg, wParam, lParam) : 0;
        // The parent decides first. If it gives 0, or there is none, the click activates.
        if (!*result) *result = MA_ACTIVATE;
        return true;
    case WM_SETCURSOR: {
        *result = TRUE;
        // A parent that answers TRUE has set the cursor, and the window leaves it alone.
        if (parent && SendMessageW(parent, msg, wParam, lParam)) return true;
        // Hit codes are signed, as HTERROR (-2) and HTTRANSPARENT (-1) are negative.
        const auto hit = static_cast<short>(LOWORD(static_cast<DWORD>(lParam)));
        LPCWSTR shape = IDC_ARROW;
        switch (hit) {
        case HTCLIENT: {
            HCURSOR c = nullptr;
            if (auto w = WM().Find(hwnd)) {
                std::lock_guard lk(WM().mu);
                c = w->cls->cursor;
            }
            // With no class cursor the shape stays as it is, and FALSE lets a child asking its
            // parent go on to its own cursor.
            if (!c) {
                *result = FALSE;
                return true;
            }
            SetCursor(c);
            return true;
        }
        case HTLEFT:
        case HTRIGHT: shape = IDC_SIZEWE; break;
        case HTTOP:
        case HTBOTTOM: shape = IDC_SIZENS; break;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT: shape = IDC_SIZENWSE; break;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT: shape = IDC_SIZENESW; break;
        default: break;
        }
        SetCursor(LoadCursorW(nullptr, shape));
        return true;
    }
    case WM_CANCELMODE:
        // Another window's capture is not touched.
        if (GetCapture() == hwnd) ReleaseCapture();
        *result = 0;
        return true;
    // The wheel climbs from parent to parent until one handles it; at the top the answer is 0.
    case WM_MOUSEWHEEL: *result = parent ? SendMessageW(parent, msg, wParam, lParam) : 0; return true;
    case WM_SYSKEYDOWN:
        // Bit 29 is the Alt flag that CookKey sets. F4 alone can come as a system key too, when
        // nothing has the focus, and must not close the window.
        if (wParam == static_cast<WPARAM>(VK_F4) && (lParam & (1 << 29)))
            SendMessageW(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
        *result = 0;
        return true;
    default: return false;
    }
}

}  // namespace kdx::ui
