#pragma once
// The shell's API by the Windows names: the notification-area icon
// (Shell_NotifyIconW and its record), file operations (SHFileOperationW) and
// starting documents, folders and programs (ShellExecuteW, from
// platform/base/process.h).
//
// Sections: notification-area icon / file operations / execution
//
// The notification-area icon: Each icon (window + id) shows as a StatusNotifierItem on the
// desktop's session bus; clicks come back to the window as its callback
// message. Where the desktop offers no notification area, NIM_ADD fails and
// the window stays the way in; when one appears later the window receives the
// registered "TaskbarCreated" message, as after a restart of the Windows task
// bar, and may add its icon again.
#include "platform/base/process.h"
#include "platform/base/wintypes.h"
#include "platform/shell/objbase.h"

// ---- notification-area icon -------------------------------------------------------------------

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

// ---- file operations --------------------------------------------------------------------------------
constexpr UINT FO_MOVE = 0x0001;
constexpr UINT FO_COPY = 0x0002;
constexpr UINT FO_DELETE = 0x0003;
constexpr UINT FO_RENAME = 0x0004;

using FILEOP_FLAGS = WORD;
constexpr FILEOP_FLAGS FOF_MULTIDESTFILES = 0x0001;
constexpr FILEOP_FLAGS FOF_CONFIRMMOUSE = 0x0002;
constexpr FILEOP_FLAGS FOF_SILENT = 0x0004;
constexpr FILEOP_FLAGS FOF_RENAMEONCOLLISION = 0x0008;
constexpr FILEOP_FLAGS FOF_NOCONFIRMATION = 0x0010;
constexpr FILEOP_FLAGS FOF_WANTMAPPINGHANDLE = 0x0020;
constexpr FILEOP_FLAGS FOF_ALLOWUNDO = 0x0040;
constexpr FILEOP_FLAGS FOF_FILESONLY = 0x0080;
constexpr FILEOP_FLAGS FOF_SIMPLEPROGRESS = 0x0100;
constexpr FILEOP_FLAGS FOF_NOCONFIRMMKDIR = 0x0200;
constexpr FILEOP_FLAGS FOF_NOERRORUI = 0x0400;
constexpr FILEOP_FLAGS FOF_NOCOPYSECURITYATTRIBS = 0x0800;
constexpr FILEOP_FLAGS FOF_NORECURSION = 0x1000;
constexpr FILEOP_FLAGS FOF_NO_CONNECTED_ELEMENTS = 0x2000;
constexpr FILEOP_FLAGS FOF_WANTNUKEWARNING = 0x4000;
constexpr FILEOP_FLAGS FOF_NORECURSEREPARSE = 0x8000;

// pFrom (and pTo): paths in the Windows form, each ended by a NUL, the list
// by a second NUL.
struct SHFILEOPSTRUCTW {
    HWND hwnd;
    UINT wFunc;
    LPCWSTR pFrom;
    LPCWSTR pTo;
    FILEOP_FLAGS fFlags;
    BOOL fAnyOperationsAborted;
    LPVOID hNameMappings;
    LPCWSTR lpszProgressTitle;
};
using LPSHFILEOPSTRUCTW = SHFILEOPSTRUCTW*;

// Answers of SHFileOperationW other than 0 (done).
constexpr int DE_INVALIDFILES = 0x7C;     // a path missing or unusable
constexpr int DE_ACCESSDENIEDSRC = 0x78;  // a path that may not be deleted (a drive's root)
constexpr int DE_ERROR_MAX = 0xB7;        // the operation failed on the file system

// FO_DELETE only: each path (file or folder with everything in it, links not
// followed) goes to the user's trash when FOF_ALLOWUNDO is set (the XDG trash
// of its file system, as the desktop's file manager does), else is removed.
// Without FOF_NOCONFIRMATION a Yes/No box over hwnd asks first (No: nothing
// is deleted, fAnyOperationsAborted is set and the answer is 1223,
// ERROR_CANCELLED). A shortcut
// named "X.lnk" that was saved as "X.desktop" (shlobj.h) is found by either
// name. The other operations answer ERROR_CALL_NOT_IMPLEMENTED (120).
int SHFileOperationW(LPSHFILEOPSTRUCTW operation);

// ---- execution ----------------------------------------------------------------------------------------
// ShellExecuteW (platform/base/process.h): a program is started with its
// parameters; a document, folder or URL is handed to xdg-open. Answers a
// value above 32 when started.
