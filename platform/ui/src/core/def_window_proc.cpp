// The default answers to messages a window procedure passes on.
#include <algorithm>
#include <cstring>

#include "platform/ui/src/core/wm_state.h"
#include "platform/ui/src/paint/paint_internal.h"

using namespace kdx::ui;

// The first of the three layers to claim a message supplies the result through `r`; the switch
// sees only what they all decline.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Painting, the frame and input answer their own messages.
    if (LRESULT r = 0; DefPaintMessage(hwnd, msg, wParam, lParam, &r) ||
                       DefFrameMessage(hwnd, msg, wParam, lParam, &r) || DefInputMessage(hwnd, msg, wParam, lParam, &r))
        return r;
    auto& wm = WindowManager::Get();
    switch (msg) {
    case WM_NCCREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // An integer resource name is a number in a pointer's place and cannot be read as text.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) StoreWindowText(hwnd, cs->lpszName);
        return TRUE;
    }
    case WM_NCCALCSIZE: {
        // wParam FALSE: lParam is a RECT; TRUE: NCCALCSIZE_PARAMS, whose first
        // rectangle sits at the same place.
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r) return 0;
        DWORD style = 0, exStyle = 0;
        {
            // The styles are copied out so that the rectangle is computed without holding the
            // window manager's lock.
            std::lock_guard lk(wm.mu);
            auto w = wm.FindLocked(hwnd);
            if (!w) return 0;
            style = w->style;
            exStyle = w->exStyle;
        }
        *r = ScrollBarsNarrowClient(hwnd, DefaultClientRect(style, exStyle, *r));
        return 0;
    }
    case WM_SETTEXT: StoreWindowText(hwnd, reinterpret_cast<LPCWSTR>(lParam)); return TRUE;
    case WM_GETTEXT: {
        auto* buf = reinterpret_cast<wchar_t*>(lParam);
        // A zero size must leave here, since wParam - 1 below would wrap around.
        if (!buf || wParam == 0) return 0;
        const std::wstring text = StoredWindowText(hwnd);
        // wParam counts the terminator: with wParam 4, "Hello" is copied as "Hel", the null goes
        // to buf[3] and 3 is returned.
        const size_t n = std::min<size_t>(text.size(), wParam - 1);
        std::wmemcpy(buf, text.data(), n);
        buf[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(StoredWindowText(hwnd).size());
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    // WM_MOVE and WM_SIZE are derived here, so a window procedure that does not pass this message
    // on must do that work itself.
    case WM_WINDOWPOSCHANGED: {
        const auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!wp) return 0;
        RECT client{};
        GetClientRect(hwnd, &client);
        if (!(wp->flags & SWP_NOMOVE)) {
            POINT origin{0, 0};
            ClientToScreen(hwnd, &origin);
            // The position sent is the client area's corner, in screen coordinates for a top-level
            // window and in the parent's client coordinates for a child.
            if (HWND parent = GetAncestor(hwnd, GA_PARENT); parent && parent != GetDesktopWindow())
                ScreenToClient(parent, &origin);
            // Each coordinate keeps its low 16 bits: -5 travels as 0xFFFB, and the receiver must
            // sign-extend it.
            SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y)));
        }
        if (!(wp->flags & SWP_NOSIZE)) {
            // Minimized is tested first, so a window that reports both states counts as minimized
            // and sends a size of 0.
            const WPARAM kind = IsIconic(hwnd) ? SIZE_MINIMIZED : IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED;
            const LPARAM size = kind == SIZE_MINIMIZED
                                    ? 0
                                    : MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom));
            SendMessageW(hwnd, WM_SIZE, kind, size);
        }
        return 0;
    }
    case WM_SYSCOMMAND:
        // The low four bits of a system command are reserved for the system and must be masked
        // off: 0xF063 still matches SC_CLOSE, 0xF060.
        switch (wParam & 0xFFF0) {
        // Sent as WM_CLOSE instead of destroying directly, which lets the window procedure refuse.
        case SC_CLOSE: SendMessageW(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        default: break;
        }
        return 0;
    case WM_QUERYOPEN:
    case WM_QUERYENDSESSION: return TRUE;
    case WM_CONTEXTMENU:
        // Unhandled context-menu requests travel up to the parent.
        if (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD)
            if (HWND parent = GetParent(hwnd); parent && parent != GetDesktopWindow())
                return SendMessageW(parent, msg, wParam, lParam);
        return 0;
    case WM_SETICON: {
        std::lock_guard lk(wm.mu);
        auto w = wm.FindLocked(hwnd);
        if (!w) return 0;
        // `slot` points into the window's own record, so the lock must cover the whole swap. The
        // replaced icon goes back to the sender and is not destroyed here.
        HICON& slot = wParam == ICON_BIG ? w->iconBig : w->iconSmall;
        HICON old = slot;
        slot = reinterpret_cast<HICON>(lParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON: {
        std::lock_guard lk(wm.mu);
        auto w = wm.FindLocked(hwnd);
        if (!w) return 0;
        return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->iconBig : w->iconSmall);
    }
    default: return 0;
    }
}
