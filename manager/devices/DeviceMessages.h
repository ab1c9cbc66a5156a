#pragma once
// The messages the device objects send to the main window: WM_DEVICE_EVENT +
// the device's id, posted from the media library's threads (wParam =
// notification class << 16 | detail, lParam = the session's stream number),
// and WM_DEVICE_VIEW_STATE, sent on the user-interface thread (wParam = the
// CIDevice, lParam one of the view states). Their numbers live in the
// shell's one message header; the fallback below holds the same values for
// builds without it.
#if __has_include("manager/shell/FrameMessages.h")
#include "manager/shell/FrameMessages.h"
#else
#include "platform/base/wintypes.h"

inline constexpr UINT WM_DEVICE_EVENT = 0x2B10;
inline constexpr UINT WM_DEVICE_VIEW_STATE = 1126;
inline constexpr LPARAM kViewStarted = 100, kViewStopped = 102, kRecordStopped = 104;
#endif
