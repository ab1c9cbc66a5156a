#pragma once
// What the controls share beyond drawing and scrolling (private to the
// library): the point of a mouse message, owned item vectors, the mouse
// routing of the plain controls and an empty paint cycle.
#include <vector>

#include "ZBFC/ZBTypes.h"
#include "platform/ui/winuser.h"

namespace zbfc {

inline ZBPoint PointOf(LPARAM l) { return ZBPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)); }

// Deletes the items a control owns and empties the vector.
template <class T>
void DeleteAll(std::vector<T*>& items) {
    for (T* item : items) delete item;
    items.clear();
}

// The mouse messages of a control with the usual press, release, move and
// leave handlers (a double click counts as a press): true with the answer
// in *result when the message was one of them.
template <class Control>
bool RouteMouse(Control& c, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto flags = static_cast<UINT>(wParam);
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: *result = c.OnLButtonDown(flags, PointOf(lParam)); return true;
    case WM_LBUTTONUP: *result = c.OnLButtonUp(flags, PointOf(lParam)); return true;
    case WM_MOUSEMOVE: *result = c.OnMouseMove(flags, PointOf(lParam)); return true;
    case WM_MOUSELEAVE: *result = c.OnMouseLeave(0, lParam); return true;
    default: return false;
    }
}

// A paint cycle that draws nothing (what is due is validated).
inline void EmptyPaint(HWND window) {
    PAINTSTRUCT ps;
    BeginPaint(window, &ps);
    EndPaint(window, &ps);
}

}  // namespace zbfc
