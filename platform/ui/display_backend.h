#pragma once
// The seam between the window manager and a display. The window manager keeps
// every window's state itself; a display only mirrors top-level windows (and,
// once drawing exists, shows their surfaces). The null display, the default,
// mirrors nothing and reports a fixed screen.
//
// Calls come from the thread that owns the window, never under a window-manager
// lock, so a display may call back into the window functions.
#include <memory>
#include <string>

#include "platform/base/wintypes.h"

namespace kdx::ui {

class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;
    virtual const char* Name() const = 0;
    virtual SIZE ScreenSize() const = 0;
    virtual void TopLevelCreated(HWND, const RECT& /*screenRect*/, DWORD /*style*/, DWORD /*exStyle*/) {}
    virtual void TopLevelDestroyed(HWND) {}
    virtual void TopLevelMoved(HWND, const RECT& /*screenRect*/) {}
    virtual void TopLevelShown(HWND, bool /*visible*/) {}
    virtual void TopLevelTitle(HWND, const std::wstring& /*title*/) {}
};

// Installs the display of this process; call before the first window exists.
void SetDisplayBackend(std::unique_ptr<DisplayBackend> backend);
DisplayBackend& Display();

} // namespace kdx::ui
