#pragma once
// The numbers of the messages and commands that reach the operator client's
// main window and its panes, in one place. They are plain window message
// numbers (some cross threads, none crosses processes) and keep the values
// the client's panes, players and threads were written against.
#include <cstdint>

#include "platform/base/wintypes.h"

// ---- to the main frame ------------------------------------------------------------------

// Device and server events: WM_DEVICE_EVENT + the device's id. wParam's high
// word tells the source (0x0100: link state, also a server "link" event;
// otherwise the alarm type of a server "alarm" event or a notification class
// of the media library), its low word the detail.
inline constexpr UINT WM_DEVICE_EVENT = 0x2B10;
inline constexpr UINT kDeviceEventLink = 0x0100;
inline constexpr UINT DeviceEventMessage(uint32_t deviceId) { return WM_DEVICE_EVENT + deviceId; }
inline constexpr WPARAM DeviceEventWParam(uint32_t high, uint32_t low) {
    return static_cast<WPARAM>(((high & 0xFFFFu) << 16) | (low & 0xFFFFu));
}

inline constexpr UINT WM_POPWND_TAKE_PANE = 1064;
inline constexpr UINT WM_POPWND_RETURN_PANE = 1065;
inline constexpr UINT WM_ALARM_POPUP = 1084;
inline constexpr UINT WM_ALARM_RECORD = 1086;
// wParam the page id (FramePage); lParam unused.
inline constexpr UINT WM_SHOW_PANE = 1124;
// wParam the device (CIDevice*) to show live in the first live-view pane;
// lParam unused. A message of its own, so that no page id is ever read as a
// device pointer nor a pointer as a page.
inline constexpr UINT WM_SHOW_DEVICE_LIVE = 1131;
// The page ids of WM_SHOW_PANE; the function tree's items carry them. Which
// pane shows a page is the page table's (manager/shell/panes/PageTable.h).
enum FramePage : int {
    kPagePersonnel = 1,      // refreshed
    kPagePersonnelKeep = 2,  // not refreshed
    kPageDeviceSearch = 3,
    kPageDeviceConfig = 4,
    kPageDeviceCards = 5,
    kPageLiveView = 6,  // activated only
    kPageLocalPreview = 7,
    kPageOperationLog = 10,
    kPageDeviceLog = 11,
    kPageAccounts = 12,  // the own account for an operator without all rights
    kPageAttendance = 13,
    kPagePersonGroups = 15,
    kPageReportMail = 16,  // the report mail section's heading: no pane of its own
    kPageSmtpServer = 17,
    kPageReportSchedules = 18,
    kPageCardValidity = 19,
    kPageHolidays = 20,
    // The attendance pane's sub-pages.
    kPageTimeFrames = 21,
    kPageWorkShifts = 22,
    kPagePersonSchedules = 23,
    kPageSpecialSchedules = 24,
    kPageLeaveCategories = 25,
    kPageLeaveRecords = 26,
    kPageOvertimeRecords = 27,
    kPageSupplementary = 28,
    kPageReport = 29,
    kPageDetail = 30,
    kPageAlarmLinkage = 31,
    kPageDeviceGroups = 32,
};
inline constexpr UINT WM_TREE_DEVICE_CONFIG = 1125;
// wParam the device; lParam one of the view states below.
inline constexpr UINT WM_DEVICE_VIEW_STATE = 1126;
inline constexpr LPARAM kViewStarted = 100, kViewStopped = 102, kRecordStopped = 104;
inline constexpr UINT WM_TREE_DEVICE_SELECTED = 1127;
inline constexpr UINT WM_TREE_SERVER_CONFIG = 1128;
inline constexpr UINT WM_TREE_REFRESH_CHANNELS = 1129;
inline constexpr UINT WM_TREE_NVR_CONFIG = 1130;
inline constexpr UINT WM_DEVICE_LIST_UPDATED = 2033;
// The refresh thread hands a vanished device's removal to the frame (wParam the id).
inline constexpr UINT WM_FRAME_REMOVE_DEVICE = 2034;
// The test hook's reader hands a command line to the frame (lParam a
// heap-allocated std::string the frame frees).
inline constexpr UINT WM_TEST_COMMAND = 2035;
// A signal, a restart (a configuration import) or the test hook's "close":
// the frame ends without the exit question.
inline constexpr UINT WM_FRAME_SHUTDOWN = 2036;
// A re-login: the own-account pane empties its four fields (sent by the frame).
inline constexpr UINT WM_OWN_ACCOUNT_CLEAR = 2037;
// The wait thread asks the frame to open the device configuration window (wParam the mode).
inline constexpr UINT WM_FRAME_DEVCFG_OPEN = 2038;
// Posted by the frame to itself at its creation: the pages not made for the
// first paint are made (before any input or test command, which come later).
inline constexpr UINT WM_FRAME_MAKE_PANES = 2039;
// The refresh worker fetched the device list; the frame applies it (FetchedDeviceList).
inline constexpr UINT WM_FRAME_DEVICE_LIST_FETCHED = 2040;

// WM_COMMAND ids the frame handles.
inline constexpr UINT ID_RELOGIN = 32857;
inline constexpr UINT ID_APP_ABOUT_KDX = 32951;

// Timers of the frame window.
inline constexpr UINT_PTR kTimerStateSave = 5001;     // 1,800,000 ms
inline constexpr UINT_PTR kTimerIdleLock = 5007;      // 6,000 ms
inline constexpr UINT_PTR kTimerLoginFailure = 5010;  // 10,000 ms, once

// ---- between windows of the client -------------------------------------------------------

// From the tab window to its parent.
inline constexpr UINT WM_TAB_CHANGED = 1226;
// From a colour check box to its parent: wParam the control id, lParam the new state.
inline constexpr UINT WM_COLORCHECK_CLICKED = 1224;
// From the event thread to the data synchronisation dialog: wParam the device
// id, lParam the station's result.
inline constexpr UINT WM_IMPORT_PROGRESS = 1230;
// From the device search's LAN and polling threads to the search pane:
// lParam a result record the pane reads through its result table.
inline constexpr UINT WM_SEARCH_RESULT = 1229;
// From the attendance report worker to the report page: the progress line's
// range and position (wParam), and the end of a run (wParam the report kind).
inline constexpr UINT WM_REPORT_PROGRESS_RANGE = 1133;
inline constexpr UINT WM_REPORT_PROGRESS_POS = 1134;
inline constexpr UINT WM_REPORT_DONE = 1135;
// ---- attendance report mail: from the sending thread to the sending dialog;
// wParam 1 with lParam the percent, 0 all sent, -1 the file could not be
// made, -2 a mail failed.
inline constexpr UINT WM_MAIL_PROGRESS = 1136;
// From the batch door dialog's worker to the dialog.
inline constexpr UINT WM_BATCH_DOOR_PROGRESS = 1624;

// ---- live view: to the live-view pane from its players, their bars and the device tree ----
inline constexpr UINT WM_PANE_DROP_DEVICE = 1031;     // device, player
inline constexpr UINT WM_PLAYER_CLICKED = 1094;       // player, point
inline constexpr UINT WM_PLAYER_DBLCLK = 1096;        // player
inline constexpr UINT WM_PLAYER_RCLICK = 1097;        // player, point
inline constexpr UINT WM_PANE_STOP_DEVICE = 1104;     // device
inline constexpr UINT WM_PANE_TOGGLE_RECORD = 1105;   // device
inline constexpr UINT WM_PANE_SNAPSHOT = 1106;        // device
inline constexpr UINT WM_PANE_TOGGLE_AUDIO = 1107;    // device
inline constexpr UINT WM_PANE_TOGGLE_TALK = 1108;     // device
inline constexpr UINT WM_PANE_RESTART_DEVICE = 1109;  // last device, player
inline constexpr UINT WM_PANE_STREAM_MENU = 1110;     // player, screen point
inline constexpr UINT WM_PANE_OPEN_DOOR = 1111;       // device
inline constexpr UINT WM_PANE_KEEP_DOOR_OPEN = 1112;  // device, hold time
inline constexpr UINT WM_PANE_CLOSE_DOOR = 1113;      // device
inline constexpr UINT WM_PANE_OPEN_DOOR_NOW = 1114;   // device, 1
inline constexpr UINT WM_PANE_CLOSE_DOOR_NOW = 1115;  // device, 1

// ---- personnel: the synchronisation worker to its dialog ----
inline constexpr UINT WM_SYNC_FINISHED = 1132;  // a run ended
inline constexpr UINT WM_SYNC_RESULTS = 1138;   // result rows are waiting
// From the device list refresh to the first live-view pane: a device's record
// changed (wParam the device id, lParam the LiveDeviceChange bits).
inline constexpr UINT WM_LIVE_DEVICE_CHANGED = 2061;
