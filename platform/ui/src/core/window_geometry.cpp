// Window positions and sizes, the non-client frame, visibility, minimised and
// maximised states, enabling and the foreground window.
//
// Sections: frame and coordinates / positions / visibility and states / enabling and foreground
#include <algorithm>

#include "platform/ui/src/core/remote_windows.h"
#include "platform/ui/src/core/wm_state.h"
#include "platform/ui/display_backend.h"
#include "platform/ui/src/paint/paint_internal.h"

namespace kdx::ui {
namespace {

WindowManager& WM() { return WindowManager::Get(); }

// A window's rect is kept relative to its parent's client area, so this origin turns it into
// screen coordinates. A window without a parent gets (0, 0), as its rect is already in screen
// coordinates. The caller holds WM().mu.
POINT ParentOriginLocked(const Window& w) {
    if (w.parent)
        if (auto par = WM().FindLocked(w.parent)) return ScreenClientOriginLocked(*par);
    return POINT{0, 0};
}

// Set while a move the display reported is carried out: the display has the
// window there already, and telling it again could undo a later move of the
// desktop's that it has not reported yet.
thread_local bool tlsPlacedByDisplay = false;

RECT Offset(RECT r, POINT by) { return RECT{r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y}; }

// Finds a window of this process, or sets the last error: access denied for a live window of
// another process, invalid handle for anything else. The callers here take WM().mu only after it
// returns.
WindowPtr LocalOrFail(HWND h) {
    auto w = WM().Find(h);
    if (!w) SetLastError(IsRemoteHandle(h) && remote::Exists(h) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// The sibling list runs from front to back. With [A, B, C], placing C after A gives [A, C, B];
// HWND_BOTTOM appends, and the other special values insert at the front. The caller holds WM().mu.
void ZOrderLocked(Window& w, HWND after) {
    auto& sib = WM().SiblingsLocked(w);
    // Removed first so that the handle is never listed twice. It also means that a window placed
    // after itself is no longer found below and goes to the front.
    sib.erase(std::remove(sib.begin(), sib.end(), w.handle), sib.end());
    if (after == HWND_TOPMOST) w.exStyle |= WS_EX_TOPMOST;
    if (after == HWND_NOTOPMOST) w.exStyle &= ~WS_EX_TOPMOST;
    if (after == HWND_BOTTOM) {
        sib.push_back(w.handle);
        return;
    }
    auto it = std::find(sib.begin(), sib.end(), after);
    if (after != HWND_TOP && after != HWND_TOPMOST && after != HWND_NOTOPMOST && it != sib.end())
        sib.insert(it + 1, w.handle);
    else
        sib.insert(sib.begin(), w.handle);
}

}  // namespace

// Shrinks a window rectangle by its frame, in the coordinates it came in. If SM_CXBORDER is 1,
// WS_BORDER with WS_EX_CLIENTEDGE gives a border of 3, so {0, 0, 100, 80} becomes {3, 3, 97, 77}.
RECT DefaultClientRect(DWORD style, DWORD exStyle, const RECT& window) {
    RECT r = window;
    int border = 0;
    // Only one of these frames counts, and the order decides which. WS_CAPTION contains the
    // WS_DLGFRAME bit, so a captioned window without WS_THICKFRAME takes the dialog frame. The
    // edge styles below add to the result.
    if (style & WS_THICKFRAME)
        border = GetSystemMetrics(SM_CXFRAME);
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        border = GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER)
        border = GetSystemMetrics(SM_CXBORDER);
    if (exStyle & WS_EX_CLIENTEDGE) border += 2;
    if (exStyle & WS_EX_STATICEDGE) border += 1;
    r.left += border;
    r.top += border;
    r.right -= border;
    r.bottom -= border;
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. The whole mask is compared because either
    // bit alone means a border without a caption.
    if ((style & WS_CAPTION) == WS_CAPTION) r.top += GetSystemMetrics(SM_CYCAPTION);
    // A window smaller than its frame gets an empty client area, not an inverted one: a width of 4
    // with a border of 3 gives left 3 and right 1, and right is raised to 3.
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    return r;
}

}  // namespace kdx::ui

using namespace kdx::ui;

// ---- frame and coordinates --------------------------------------------------------------------
BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    if (!rect) return FALSE;
    // The desktop handle is answered from the display's size, before the lookup that would
    // otherwise have to find a window for it.
    if (HandleValue(hwnd) == kDesktopHandle) {
        const SIZE s = Display().ScreenSize();
        *rect = RECT{0, 0, s.cx, s.cy};
        return TRUE;
    }
    auto w = LocalOrFail(hwnd);
    if (!w) return FALSE;
    std::lock_guard lk(WM().mu);
    *rect = Offset(w->rect, ParentOriginLocked(*w));
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    if (!rect) return FALSE;
    // For the desktop the client area is the whole screen, which already starts at (0, 0).
    if (HandleValue(hwnd) == kDesktopHandle) return GetWindowRect(hwnd, rect);
    auto w = LocalOrFail(hwnd);
    if (!w) return FALSE;
    // The client rectangle is stored in the same coordinates as the window's rect, so only its
    // size is reported: {108, 130, 508, 430} gives {0, 0, 400, 300}.
    std::lock_guard lk(WM().mu);
    *rect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    return TRUE;
}

namespace {
// The point is written back only on success.
BOOL ShiftByClientOrigin(HWND hwnd, LPPOINT point, int sign) {
    if (!point) return FALSE;
    // The desktop's client origin is the screen origin, so the point is right as it stands.
    if (HandleValue(hwnd) == kDesktopHandle) return TRUE;
    auto w = LocalOrFail(hwnd);
    if (!w) return FALSE;
    std::lock_guard lk(WM().mu);
    // With a client origin of (100, 50), the screen point (130, 70) becomes (30, 20) for sign -1,
    // and sign +1 takes it back.
    const POINT o = ScreenClientOriginLocked(*w);
    point->x += sign * o.x;
    point->y += sign * o.y;
    return TRUE;
}
}  // namespace

BOOL ScreenToClient(HWND hwnd, LPPOINT point) { return ShiftByClientOrigin(hwnd, point, -1); }
BOOL ClientToScreen(HWND hwnd, LPPOINT point) { return ShiftByClientOrigin(hwnd, point, +1); }

// ---- positions ---------------------------------------------------------------------------------
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    // Messages go out between the locked blocks, never inside them, because a handler may call
    // functions of this file that take WM().mu themselves. State read before a message can
    // therefore be stale after it.
    auto w = LocalOrFail(hwnd);
    if (!w) return FALSE;
    WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
    RECT oldRect, oldClient;
    {
        std::lock_guard lk(WM().mu);
        oldRect = w->rect;
        oldClient = w->client;
    }
    // The current values replace the ignored arguments, so the WM_WINDOWPOSCHANGING handler sees
    // real geometry and the code below needs no special case for a missing position or size.
    if (flags & SWP_NOMOVE) {
        wp.x = oldRect.left;
        wp.y = oldRect.top;
    }
    if (flags & SWP_NOSIZE) {
        wp.cx = oldRect.right - oldRect.left;
        wp.cy = oldRect.bottom - oldRect.top;
    }
    // The handler may edit wp. From here on the position, size, order and flags are read from wp,
    // not from the arguments.
    if (!(flags & SWP_NOSENDCHANGING)) Deliver(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    // Clamped after the handler has run, so that neither the caller nor the handler can produce an
    // inverted rectangle.
    wp.cx = std::max(wp.cx, 0);
    wp.cy = std::max(wp.cy, 0);
    const RECT newRect{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    const bool sized = (newRect.right - newRect.left) != (oldRect.right - oldRect.left) ||
                       (newRect.bottom - newRect.top) != (oldRect.bottom - oldRect.top);
    RECT client;
    // The frame is worked out again only when the size changes or SWP_FRAMECHANGED asks for it.
    // rgrc[0] goes in as the new window rectangle and comes back as the client rectangle, both in
    // the parent's coordinates.
    if (sized || (wp.flags & SWP_FRAMECHANGED)) {
        NCCALCSIZE_PARAMS p{};
        p.rgrc[0] = newRect;
        p.rgrc[1] = oldRect;
        p.rgrc[2] = oldClient;
        p.lppos = &wp;
        Deliver(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
        client = p.rgrc[0];
        // The rectangle comes from a message handler, so it is made non-inverted before it is
        // stored.
        client.right = std::max(client.right, client.left);
        client.bottom = std::max(client.bottom, client.top);
    } else {
        // A plain move keeps the frame, so the client area slides by the same distance: when left
        // goes from 10 to 30, a client left of 14 becomes 34.
        client = Offset(oldClient, POINT{newRect.left - oldRect.left, newRect.top - oldRect.top});
    }
    bool visibilityChanged = false, visible = false;
    PosChange change;
    change.oldRect = oldRect;
    change.flags = wp.flags;
    change.sized = sized;
    change.moved = newRect.left != oldRect.left || newRect.top != oldRect.top;
    change.zChanged = !(wp.flags & SWP_NOZORDER);
    change.frameChanged = (wp.flags & SWP_FRAMECHANGED) != 0;
    {
        std::lock_guard lk(WM().mu);
        // A handler above may have destroyed the window. This is checked under the same lock that
        // stores the new state, so nothing is written to a dead one.
        if (w->stage == Window::Stage::Dead) return FALSE;
        // Must be read before the style bits change below.
        change.wasVisible = VisibleLocked(*w);
        w->rect = newRect;
        w->client = client;
        // The normal rectangle follows only a window that is neither minimised nor maximised.
        // ShowWindow changes those bits before it calls here, so the minimised or maximised
        // rectangle does not overwrite the one to restore.
        if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normal = newRect;
        const DWORD before = w->style;
        if (wp.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
        if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
        // True only if the bit really flipped: SWP_SHOWWINDOW on a visible window changes nothing.
        // If both flags are given, hiding wins because it is applied last.
        visibilityChanged = (before ^ w->style) & WS_VISIBLE;
        visible = (w->style & WS_VISIBLE) != 0;
        if (!(wp.flags & SWP_NOZORDER)) ZOrderLocked(*w, wp.hwndInsertAfter);
    }
    WindowPosChanged(w, change);
    // The display first: it makes, moves or maps its window on its own thread
    // while this one lays out and paints (WM_WINDOWPOSCHANGED sends WM_SIZE).
    // A large window shown was otherwise made, with its framebuffer, only
    // after its whole layout, and its first pixels waited for that.
    const bool top = w->IsTopLevel();
    if (top) {
        RECT screen;
        GetWindowRect(hwnd, &screen);
        if (!tlsPlacedByDisplay) Display().TopLevelMoved(hwnd, screen);
        if (visibilityChanged) Display().TopLevelShown(hwnd, visible);
    }
    Deliver(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    if (top && visibilityChanged) TopLevelChanged(w);
    return TRUE;
}

namespace kdx::ui {
// Carries out a move the display reported. If the window is already there it returns without
// sending any message; otherwise the flag makes SetWindowPos skip TopLevelMoved on this thread.
void PlaceFromDisplay(HWND top, POINT screenTopLeft) {
    RECT now{};
    if (!GetWindowRect(top, &now) || (now.left == screenTopLeft.x && now.top == screenTopLeft.y)) return;
    tlsPlacedByDisplay = true;
    SetWindowPos(top, nullptr, screenTopLeft.x, screenTopLeft.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    tlsPlacedByDisplay = false;
}
}  // namespace kdx::ui

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
    if (!placement) return FALSE;
    auto w = LocalOrFail(hwnd);
    if (!w) return FALSE;
    std::lock_guard lk(WM().mu);
    placement->flags = 0;
    placement->showCmd = (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                         : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                    : SW_SHOWNORMAL;
    placement->ptMinPosition = POINT{-1, -1};
    placement->ptMaxPosition = POINT{-1, -1};
    // While minimised or maximised, rect holds the parked or enlarged rectangle, so the remembered
    // normal one is reported instead.
    placement->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normal : w->rect;
    return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
    if (!placement) return FALSE;
    auto w = LocalOrFail(hwnd);
    if (!w) return FALSE;
    bool restored;
    {
        // The normal rectangle is stored before ShowWindow runs, because a minimised or maximised
        // window takes it from there when showCmd restores it. A window in the plain state is
        // moved right away instead.
        std::lock_guard lk(WM().mu);
        w->normal = placement->rcNormalPosition;
        restored = !(w->style & (WS_MINIMIZE | WS_MAXIMIZE));
    }
    const RECT& r = placement->rcNormalPosition;
    if (restored)
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hwnd, static_cast<int>(placement->showCmd));
    return TRUE;
}

// ---- visibility and states ---------------------------------------------------------------------
BOOL ShowWindow(HWND hwnd, int cmd) {
    if (IsRemoteHandle(hwnd)) {
        remote::Info info;
        if (!remote::Exists(hwnd, &info)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // The owning process does the showing when it handles the request, so the result is the
        // visibility read before it was sent.
        remote::Request(hwnd, remote::kShow, static_cast<UINT>(cmd));
        return info.visible ? TRUE : FALSE;
    }
    auto w = LocalOrFail(hwnd);
    if (!w) return FALSE;
    bool wasVisible, iconic, zoomed, child;
    DWORD exStyle;
    {
        // These are the values from before any message is sent. The decisions and the return value
        // below rest on them.
        std::lock_guard lk(WM().mu);
        wasVisible = (w->style & WS_VISIBLE) != 0;
        iconic = (w->style & WS_MINIMIZE) != 0;
        zoomed = (w->style & WS_MAXIMIZE) != 0;
        child = !w->IsTopLevel();
        exStyle = w->exStyle;
        // A window minimised from the maximised state restores to maximised.
        if (cmd == SW_RESTORE && iconic && w->restoreMaximized) cmd = SW_MAXIMIZE;
    }
    if (cmd == SW_HIDE) {
        // Hiding a hidden window sends nothing. Like the other paths, this returns whether the
        // window was visible before.
        if (!wasVisible) return FALSE;
        Deliver(hwnd, WM_SHOWWINDOW, FALSE, 0);
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Checked after the hide, since its handlers may already have moved the foreground
        // elsewhere.
        if (!child && GetForegroundWindow() == hwnd) {
            HWND owner;
            {
                std::lock_guard lk(WM().mu);
                owner = w->owner;
            }
            ActivateNext(hwnd, owner);
        }
        return TRUE;
    }
    // A minimised window asks before it opens again.
    auto mayOpen = [&] { return !iconic || Deliver(hwnd, WM_QUERYOPEN, 0, 0) != 0; };
    // target counts only when changeRect is set. state is the style bit to turn on, and 0 leaves
    // the window in the plain state.
    RECT target{};
    DWORD state = 0;
    bool changeRect = false;
    switch (cmd) {
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        // A window already minimised keeps its rectangle, but if it is hidden it is still shown
        // below.
        if (!iconic) {
            state = WS_MINIMIZE;
            // Parks the window far off the screen at 160 by 28, so right is -31840 and bottom is
            // -31972.
            target = RECT{-32000, -32000, -32000 + 160, -32000 + 28};
            changeRect = true;
        }
        break;
    case SW_MAXIMIZE:
        if (!zoomed) {
            // A refused WM_QUERYOPEN leaves here before any style or rectangle has changed.
            if (!mayOpen()) return wasVisible;
            // A child fills its parent's client area, and its coordinates are relative to that
            // area, so the rectangle starts at (0, 0).
            if (child) {
                std::lock_guard lk(WM().mu);
                auto p = WM().FindLocked(w->parent);
                if (p) target = RECT{0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
            } else {
                const SIZE screen = Display().ScreenSize();
                const int frame = GetSystemMetrics(SM_CXFRAME);
                MINMAXINFO mmi{};
                // One frame wider on each side, so that the frame falls outside the screen. For
                // 1920 by 1080 and a frame of 4 the default is 1928 by 1088 at (-4, -4). The
                // WM_GETMINMAXINFO handler may change it, and target is built from what it leaves.
                mmi.ptMaxSize = POINT{screen.cx + 2 * frame, screen.cy + 2 * frame};
                mmi.ptMaxPosition = POINT{-frame, -frame};
                mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
                mmi.ptMaxTrackSize = mmi.ptMaxSize;
                Deliver(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
                target = RECT{mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
                              mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
            }
            state = WS_MAXIMIZE;
            changeRect = true;
        }
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
        // A window in the plain state keeps its rectangle and is at most shown.
        if (iconic || zoomed) {
            if (!mayOpen()) return wasVisible;
            std::lock_guard lk(WM().mu);
            target = w->normal;
            changeRect = true;
        }
        break;
    default: break;  // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE keep the state
    }
    if (wasVisible && !changeRect) return TRUE;
    if (!wasVisible) Deliver(hwnd, WM_SHOWWINDOW, TRUE, 0);
    if (changeRect) {
        std::lock_guard lk(WM().mu);
        // Set only when a maximised window is minimised, and cleared by the other state changes. A
        // later SW_RESTORE is then turned into SW_MAXIMIZE at the top, and as the maximise bit was
        // cleared here, that case runs in full.
        w->restoreMaximized = state == WS_MINIMIZE && zoomed;
        // Done before SetWindowPos, which tests these bits to decide whether the new rectangle
        // becomes the normal one.
        w->style = (w->style & ~(WS_MINIMIZE | WS_MAXIMIZE)) | state;
    }
    // A state change forces WM_NCCALCSIZE even if the size stays the same. Without one, target is
    // empty and must be ignored, hence SWP_NOMOVE and SWP_NOSIZE.
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (wasVisible ? 0 : SWP_SHOWWINDOW);
    if (changeRect)
        flags |= SWP_FRAMECHANGED;
    else
        flags |= SWP_NOMOVE | SWP_NOSIZE;
    SetWindowPos(hwnd, nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top, flags);
    const bool activates =
        cmd == SW_SHOW || cmd == SW_SHOWNORMAL || cmd == SW_RESTORE || cmd == SW_MAXIMIZE || cmd == SW_SHOWDEFAULT;
    // Children, windows with WS_EX_NOACTIVATE and the minimising or no-activate commands leave the
    // activation as it is.
    if (!child && activates && !(exStyle & WS_EX_NOACTIVATE)) ActivateWindow(hwnd, WA_ACTIVE);
    return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    if (IsRemoteHandle(hwnd)) {
        remote::Info info;
        return remote::Exists(hwnd, &info) && info.visible ? TRUE : FALSE;
    }
    auto& wm = WM();
    std::lock_guard lk(wm.mu);
    // A window counts as visible only if it and its ancestors up to the root have WS_VISIBLE. An
    // unknown handle, or a parent that is not found, ends the loop and gives FALSE.
    for (auto w = wm.FindLocked(hwnd); w; w = wm.FindLocked(w->parent)) {
        if (!(w->style & WS_VISIBLE)) return FALSE;
        if (!w->parent) return TRUE;
    }
    return FALSE;
}

BOOL IsIconic(HWND hwnd) { return (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_MINIMIZE) ? TRUE : FALSE; }
BOOL IsZoomed(HWND hwnd) { return (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_MAXIMIZE) ? TRUE : FALSE; }

// ---- enabling and foreground -------------------------------------------------------------------
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    auto w = LocalOrFail(hwnd);
    if (!w) return FALSE;
    bool wasDisabled;
    {
        std::lock_guard lk(WM().mu);
        wasDisabled = (w->style & WS_DISABLED) != 0;
        if (enable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
    }
    // Nothing changed, so no WM_ENABLE is sent. Enabling an enabled window compares false with
    // false and returns FALSE; the result is whether the window was disabled before.
    if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
    Deliver(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    // A modal window that ended before its owner was enabled again left no
    // window active (a disabled owner cannot take it): the keyboard went
    // nowhere until a click. The owner enabled with nothing active takes it.
    if (enable && !GetForegroundWindow()) {
        bool activatable;
        {
            // The style is read under the lock, but SetActiveWindow is called after it is
            // released.
            std::lock_guard lk(WM().mu);
            activatable = w->IsTopLevel() && (w->style & WS_VISIBLE) && !(w->exStyle & WS_EX_NOACTIVATE);
        }
        if (activatable) SetActiveWindow(hwnd);
    }
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    // Uses the plain lookup, so a failure here sets no last error of its own. Only the window's
    // own bit counts, not those of its parents.
    auto w = WM().Find(hwnd);
    if (!w) return FALSE;
    std::lock_guard lk(WM().mu);
    return (w->style & WS_DISABLED) ? FALSE : TRUE;
}

BOOL SetForegroundWindow(HWND hwnd) {
    if (IsRemoteHandle(hwnd)) return remote::Request(hwnd, remote::kForeground, 0) ? TRUE : FALSE;
    if (!LocalOrFail(hwnd)) return FALSE;
    HWND root = hwnd;
    {
        std::lock_guard lk(WM().mu);
        // Climbs to the top-level window, as that is what gets activated: for a child C in P in T,
        // root goes from C to P to T.
        for (auto w = WM().FindLocked(hwnd); w && w->parent; w = WM().FindLocked(w->parent)) root = w->parent;
    }
    ActivateWindow(root, WA_ACTIVE);
    return TRUE;
}

HWND GetForegroundWindow() {
    std::lock_guard lk(WM().mu);
    return WM().foreground;
}

HWND GetActiveWindow() {
    std::lock_guard lk(WM().mu);
    // The foreground window is active only for the thread that owns it; other threads get null.
    auto w = WM().FindLocked(WM().foreground);
    return w && w->tid == GetCurrentThreadId() ? w->handle : nullptr;
}
