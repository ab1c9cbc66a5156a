#pragma once
// The notification-area icon by the Windows names: Shell_NotifyIconW and its
// record. Each icon (window + id) shows as a StatusNotifierItem on the
// desktop's session bus; clicks come back to the window as its callback
// message. Where the desktop offers no notification area, NIM_ADD fails and
// the window stays the way in; when one appears later the window receives the
// registered "TaskbarCreated" message, as after a restart of the Windows task
// bar, and may add its icon again.
#include "platform/base/wintypes.h"

#ifndef KDX_GUID_DEFINED
#define KDX_GUID_DEFINED
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
#endif

struct NOTIFYICONDATAW {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    WCHAR szTip[128];
    DWORD dwState;
    DWORD dwStateMask;
    WCHAR szInfo[256];
    union {
        UINT uTimeout;
        UINT uVersion;
    };
    WCHAR szInfoTitle[64];
    DWORD dwInfoFlags;
    GUID guidItem;
    HICON hBalloonIcon;
};
using PNOTIFYICONDATAW = NOTIFYICONDATAW*;

// cbSize: sizeof(NOTIFYICONDATAW), or any size that covers the fields the
// flags name. The sizes of the 32-bit originals are accepted as well (952 is
// what the system's programs pass): 88 limits the tip to 64 characters.
constexpr DWORD NOTIFYICONDATAW_V1_SIZE = 88;
constexpr DWORD NOTIFYICONDATAW_V2_SIZE = 936;
constexpr DWORD NOTIFYICONDATAW_V3_SIZE = 952;

constexpr DWORD NIM_ADD = 0x00000000;
constexpr DWORD NIM_MODIFY = 0x00000001;
constexpr DWORD NIM_DELETE = 0x00000002;
constexpr DWORD NIM_SETFOCUS = 0x00000003;
constexpr DWORD NIM_SETVERSION = 0x00000004;

constexpr UINT NIF_MESSAGE = 0x00000001;
constexpr UINT NIF_ICON = 0x00000002;
constexpr UINT NIF_TIP = 0x00000004;
constexpr UINT NIF_STATE = 0x00000008;
constexpr UINT NIF_INFO = 0x00000010;
constexpr UINT NIF_GUID = 0x00000020;
constexpr UINT NIF_REALTIME = 0x00000040;
constexpr UINT NIF_SHOWTIP = 0x00000080;

constexpr DWORD NIS_HIDDEN = 0x00000001;
constexpr DWORD NIS_SHAREDICON = 0x00000002;

constexpr UINT NOTIFYICON_VERSION = 3;
constexpr UINT NOTIFYICON_VERSION_4 = 4;

// Adds, changes or removes the icon named by data->hWnd and data->uID.
// TRUE on success. What works: NIM_ADD, NIM_MODIFY (icon, tip, callback
// message) and NIM_DELETE; NIM_SETFOCUS answers TRUE for an existing icon and
// changes nothing. The callback has its classic form only (wParam = uID,
// lParam = the mouse message): NIM_SETVERSION answers TRUE for version 0 and
// FALSE for later versions, as an older shell does. Balloons, states and
// GUIDs are accepted and not shown.
//
// The callback is posted to hWnd: the context menu request arrives as
// WM_RBUTTONDOWN then WM_RBUTTONUP, activation as WM_LBUTTONDBLCLK, the
// secondary activation (middle click) as WM_MBUTTONDOWN then WM_MBUTTONUP.
BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data);
