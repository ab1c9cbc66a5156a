#pragma once
// The shell services the shortcut class needs, on the XDG conventions:
// special folders, desktop entries and the trash. It stands in for the
// shell layer's SHGetSpecialFolderPathW, IShellLinkW and SHFileOperationW
// until platform/shell offers them; the trash is reached through the process
// layer ("gio trash", an argument vector, no shell).
#include <string>

namespace zbfc::xdg {

// The special folders the library asks for (the original's CSIDL numbers).
constexpr int kDesktop = 0x0010;          // CSIDL_DESKTOPDIRECTORY
constexpr int kCommonDesktop = 0x0019;    // CSIDL_COMMON_DESKTOPDIRECTORY
constexpr int kStartMenu = 0x000B;        // CSIDL_STARTMENU
constexpr int kPrograms = 0x0002;         // CSIDL_PROGRAMS
constexpr int kCommonPrograms = 0x0017;   // CSIDL_COMMON_PROGRAMS
constexpr int kCommonStartMenu = 0x0016;  // CSIDL_COMMON_STARTMENU
constexpr int kAppData = 0x001A;          // CSIDL_APPDATA

// A folder's file-system path; empty for a folder this system has no
// counterpart for.
std::string SpecialFolder(int csidl);

struct DesktopEntry {
    std::string exec;     // the target's file-system path
    std::string workDir;  // empty: none
    std::string name;
    std::string comment;
    unsigned hotKey = 0;
    int showCommand = 1;
};

// The text of a desktop entry (Desktop Entry Specification 1.5: Exec quoted,
// values escaped).
std::string DesktopEntryText(const DesktopEntry& entry);
// Writes it (whole or not at all) at `path`, executable as launchers must be.
bool WriteDesktopEntry(const std::string& path, const DesktopEntry& entry);

// Moves a file or folder to the user's trash; false when it is not there
// afterwards (missing, or the trash refused it).
bool MoveToTrash(const std::string& path);

}  // namespace zbfc::xdg
