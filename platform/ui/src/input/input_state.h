#pragma once
// The process-wide input state shared by the input files: capture, focus,
// key states, the cursor, mouse tracking and double-click memory.
#include <map>
#include <mutex>

#include "platform/ui/src/paint/paint_internal.h"

namespace kdx::ui {

struct InputState {
    std::mutex mu;  // never held while a window procedure or another lock is entered
    HWND capture = nullptr;
    HWND focus = nullptr;
    // The focus each deactivated top-level window had, given back when it is
    // activated again (after a message box, a drop list or another window).
    std::map<HWND, HWND> focusOfInactive;
    BYTE keys[256] = {};       // as messages are made: 0x80 down, 0x01 toggled
    BYTE asyncKeys[256] = {};  // as the hardware reports them
    POINT cursor{};
    HCURSOR cursorHandle = nullptr;
    int cursorCount = 0;
    // TrackMouseEvent
    HWND tracked = nullptr;
    DWORD trackFlags = 0;
    DWORD hoverMs = 400;
    POINT hoverOrigin{};
    // The window and area the mouse was last seen in.
    HWND mouseWindow = nullptr;
    bool mouseInClient = false;
    // The last button press, for double clicks.
    HWND clickWindow = nullptr;
    UINT clickMessage = 0;
    DWORD clickTime = 0;
    POINT clickPoint{};
};
InputState& Input();

}  // namespace kdx::ui
