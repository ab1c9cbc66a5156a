#pragma once
// The program folder, the runtime folder and the mapping of the system's
// Windows-style paths onto this file system.
//
// A path such as "Data\config.ini" or "D:\KDXLog\dev1" goes through MapPath:
// backslashes become slashes, a drive letter becomes its mount point, and each
// component is matched case-insensitively against what exists (on the original
// platform "Data" and "data" are one folder).
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

namespace kdx {
// The program folder with a trailing '/': $KDX_HOME when set, else the folder
// of the running executable.
std::string ProgramDir();
// The same with a trailing backslash, as the system's code builds paths.
std::wstring ProgramDirW();
// Per-user folder for lock files, sockets and window registrations:
// $XDG_RUNTIME_DIR/kdx, else /tmp/kdx-<uid>; created with mode 0700.
std::string RuntimeDir();
// The user's configuration folder ($XDG_CONFIG_HOME or ~/.config).
std::string ConfigHome();
// The user's state folder ($XDG_STATE_HOME or ~/.local/state).
std::string StateHome();
// Where a program writes its folder `name` ("Data" for its settings and
// keys, "Log" for its logs), with a trailing '/': beside the program (the
// program folder's own folder of that name) when the program may write
// there; else, for an installed program, the user's XDG folders:
// <StateHome>/kdx/<program>/<name> for a folder of logs (a name ending in
// "log") and <ConfigHome>/kdx/<program>/<name> for the others, made
// owner-only when missing.
std::string WritableFolder(std::string_view name);
// The same as a Windows-style path with a trailing backslash.
std::wstring WritableFolderW(std::wstring_view name);

// Windows-style path (wide) to a file-system path (UTF-8).
std::string MapPath(std::wstring_view winPath);
std::string MapPathA(std::string_view winPath);  // 8-bit path in the ANSI code page
// A path as the operator reads it here: a Windows-style path ("C:\root\out")
// as MapPath finds it on this file system ("/root/out"); a path of this file
// system stays as it is, an empty one empty. For showing only: settings keep
// the form they are stored in.
std::wstring ShownPath(std::wstring_view path);
// File-system path back to the Windows style the system's code expects
// (slashes become backslashes; mount points of drives become "X:").
std::wstring UnmapPath(std::string_view fsPath);

// Drive letters: "C" is the root file system; further letters are the other
// mounted disk file systems, or those named in $KDX_DRIVES ("D=/srv/rec;E=/mnt/usb").
std::string DriveMountPoint(wchar_t letter);  // empty when the letter is not mapped
}  // namespace kdx

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

DWORD GetLogicalDrives();
DWORD GetLogicalDriveStringsW(DWORD size, LPWSTR buffer);
UINT GetDriveTypeW(LPCWSTR root);
struct ULARGE_INTEGER {
    ULONGLONG QuadPart;
};
BOOL GetDiskFreeSpaceExW(LPCWSTR dir, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total, ULARGE_INTEGER* totalFree);
