#pragma once
// The messages the device objects send to the main window. Their numbers move
// to the shell's one message header once it exists.
#include "platform/base/wintypes.h"

// Posted from the media library's threads: message WM_DEVICE_EVENT + the
// device's id, wParam = notification class << 16 | detail, lParam = the
// session's stream number.
constexpr UINT WM_DEVICE_EVENT = 0x2B10;
// Sent on the user-interface thread: wParam = the CIDevice, lParam one of
// the view states below.
constexpr UINT WM_DEVICE_VIEW_STATE = 1126;

enum DeviceViewState : int {
    kViewStarted = 100,
    kViewStopped = 102,
    kRecordStopped = 104,
};
