// The system menu opened from a window's icon.
#include "platform/ui/src/menus/menu_internal.h"
#include "platform/ui/winuser.h"

namespace kdx::ui::menus {

void TrackSystemMenu(HWND hwnd) {
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    if (!menu) return;
    const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    const bool zoomed = IsZoomed(hwnd), iconic = IsIconic(hwnd);
    auto enable = [&](WPARAM id, bool on) {
        EnableMenuItem(menu, static_cast<UINT>(id), MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    };
    enable(SC_RESTORE, zoomed || iconic);
    enable(SC_MINIMIZE, (style & WS_MINIMIZEBOX) && !iconic);
    enable(SC_MAXIMIZE, (style & WS_MAXIMIZEBOX) && !zoomed);
    // Just below the caption, at the client area's left edge.
    POINT corner{0, 0};
    ClientToScreen(hwnd, &corner);
    const UINT command =
        static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTBUTTON, corner.x, corner.y, 0, hwnd, nullptr));
    if (command && IsWindow(hwnd)) PostMessageW(hwnd, WM_SYSCOMMAND, command, 0);
}

}  // namespace kdx::ui::menus
