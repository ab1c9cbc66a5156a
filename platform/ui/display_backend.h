#pragma once
// The seams between the window manager, a display and the drawing layer. The
// window manager keeps every window's state itself; a display only mirrors
// top-level windows (and, once drawing exists, shows their surfaces). The null
// display, the default, mirrors nothing and reports a fixed screen.
//
// Display calls come from the thread that owns the window, never under a
// window-manager lock, so a display may call back into the window functions.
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
    // The window became the active one: the desktop's keyboard goes to it
    // (also when a window that had it, a box or a drop list, went away).
    virtual void TopLevelActivated(HWND) {}
    // Pixels of a top-level window changed inside `dirty` (window coordinates);
    // SnapshotWindow (window_surface.h) gives them. Called after painting.
    virtual void TopLevelPainted(HWND, const RECT& /*dirty*/) {}
    // The cursor shape to show (an IDC_ number, 0 for none).
    virtual void CursorShape(int /*idc*/) {}
    // The clipboard of the desktop; false: there is none, the process keeps its own.
    virtual bool SetClipboardText(const std::wstring& /*text*/) { return false; }
    virtual bool GetClipboardText(std::wstring* /*text*/) { return false; }
    // Where the desktop's pointer is (screen coordinates), also when it is
    // over no window of ours; false: the display cannot tell.
    virtual bool PointerPosition(POINT* /*screen*/) { return false; }
    // The screen minus the desktop's panels.
    virtual RECT WorkArea() const {
        const SIZE s = ScreenSize();
        return RECT{0, 0, s.cx, s.cy};
    }
};

// The desktop moved a top-level window to `screenTopLeft` (a window manager's
// move, not one the display was told of): queued for the window's thread,
// which moves the window without telling the display back, so menus and
// dialogs placed by the window's rectangle appear where it is. Callable
// from any thread.
void DisplayPlacedWindow(HWND top, POINT screenTopLeft);

// Installs the display of this process; call before the first window exists.
void SetDisplayBackend(std::unique_ptr<DisplayBackend> backend);
DisplayBackend& Display();

// Painting: the drawing layer tells message retrieval which window of a thread
// needs WM_PAINT. Asked by a thread looking for a message, after its posted
// messages and quit request and before its timers, never under a lock of the
// window manager. filter is the window the caller retrieves for (null: any),
// which includes its descendants. The message keeps coming until the source
// stops naming the window (it was painted).
using PaintSource = HWND (*)(DWORD threadId, HWND filter);
void SetPaintSource(PaintSource source);
// Makes the thread look at its queue again if it waits (after an invalidation).
void WakeThread(DWORD threadId);

}  // namespace kdx::ui
