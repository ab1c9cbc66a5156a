#pragma once
// Window messages that the chrome and the pane hosts send to their parent
// and to the main frame.
#include "platform/ui/winuser.h"

// Tab window -> parent, before a clicked tab becomes active:
// wParam = index active before the click, lParam = index clicked.
constexpr UINT WM_TAB_CHANGED = 1226;
// -> main frame: take this pane (wParam) into the pop-up pane window.
constexpr UINT WM_POPWND_TAKE_PANE = 1064;
// Pop-up pane window -> main frame: put this pane (wParam) back into the tab window.
constexpr UINT WM_POPWND_RETURN_PANE = 1065;
