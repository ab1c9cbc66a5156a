#pragma once
// Window messages, commands and timers of the server's main window. Their
// numbers cross processes (second start, watchdog), so they are fixed.
#include "platform/base/wintypes.h"

inline constexpr UINT WM_TRAY_NOTIFY = 1224;      // WM_USER+200, the tray icon's callback
inline constexpr UINT WM_SHOW_TRAY_ICON = 1225;   // from a second start
inline constexpr UINT WM_DEVICE_LOGIN = 1226;     // wParam device id
inline constexpr UINT WM_DEVICE_PING = 1227;      // wParam device id
inline constexpr UINT WM_SOURCE_OPENED = 1524;    // WM_USER+500
inline constexpr UINT WM_SOURCE_CLOSED = 1526;    // WM_USER+502
inline constexpr UINT WM_GUARDIAN_NOTIFY = 3524;  // to the watchdog; wParam 2: quit
inline constexpr WPARAM kGuardianQuit = 2;
// Posted by the signal thread (SIGTERM, SIGINT): the exit sequence, unasked.
inline constexpr UINT WM_EXIT_REQUESTED = 0x8000 + 1;  // WM_APP + 1
// A server message for the operator (wParam its string id), shown on a display.
inline constexpr UINT WM_SHOW_SERVER_MESSAGE = 0x8000 + 2;  // WM_APP + 2

inline constexpr UINT ID_TRAY_EXIT = 32772;
inline constexpr UINT ID_TRAY_CONFIG = 32775;
inline constexpr UINT ID_TRAY_STORAGE = 32777;

inline constexpr UINT_PTR kTimerListenerRestart = 1;
inline constexpr UINT_PTR kTimerStartup = 2;
inline constexpr UINT_PTR kTimerRecordServer = 3;
inline constexpr UINT_PTR kTimerReports = 4;
inline constexpr UINT_PTR kTimerChallenges = 5;
inline constexpr UINT_PTR kTimerRecordDisk = 100;
inline constexpr UINT_PTR kTimerSaveEmail = 101;

inline constexpr wchar_t kGuardianWindowName[] = L"KDXServerGuardian";
