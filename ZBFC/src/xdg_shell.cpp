/*
 * Maps Windows shell ideas onto the files and tools of an XDG desktop. Folder numbers become paths
 * built from the environment, with fixed fallbacks below the home folder. A shortcut becomes the
 * text of a desktop entry, escaped value by value, and is then written and made executable.
 * Trashing runs an outside program and reports success only after looking at the file system
 * again.
 */
#include "ZBFC/src/xdg_shell.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"

namespace zbfc::xdg {
namespace {

std::string Home() {
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset, so the paths built on it stay absolute.
    return home && *home ? home : "/tmp";
}

std::string DataHome() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return x;
    return Home() + "/.local/share";
}

// XDG_DESKTOP_DIR from user-dirs.dirs ("$HOME/Desktop" or an absolute path).
std::string DesktopFolder() {
    std::string text;
    if (kdx::ReadFileBounded(kdx::ConfigHome() + "/user-dirs.dirs", text, 64 * 1024)) {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            const std::string key = "XDG_DESKTOP_DIR=\"";
            // The key must start the line, which also skips lines commented out with a hash.
            if (line.rfind(key, 0) != 0) continue;
            const size_t end = line.find('"', key.size());
            if (end == std::string::npos) break;
            std::string value = line.substr(key.size(), end - key.size());
            // Drops the five characters of $HOME, so "$HOME/Desk" with the home /home/u gives
            // /home/u/Desk.
            if (value.rfind("$HOME", 0) == 0) value = Home() + value.substr(5);
            // A value that is not absolute ends the search and leads to the default folder.
            if (!value.empty() && value[0] == '/') return value;
            break;
        }
    }
    return Home() + "/Desktop";
}

// A string value of a desktop entry: backslashes and control characters
// escaped.
std::string Value(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out;
}

// One Exec argument: quoted, with the characters the quoting reserves
// escaped, field codes kept literal.
std::string ExecArgument(const std::string& arg) {
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        // A percent sign starts a field code in Exec, so it is doubled: 50% is written as 50%%.
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

std::string SpecialFolder(int csidl) {
    switch (csidl) {
    case kDesktop:
    case kCommonDesktop: return DesktopFolder();
    case kStartMenu:
    case kPrograms:
    case kCommonPrograms:
    case kCommonStartMenu: return DataHome() + "/applications";
    case kAppData: return kdx::ConfigHome();
    default: return {};
    }
}

std::string DesktopEntryText(const DesktopEntry& e) {
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.5\n";
    text += "Name=" + Value(e.name) + "\n";
    // The order matters: quoting for Exec comes first, then escaping as a string value. The path
    // a$b becomes "a\$b" and then "a\\$b" in the file, and a reader undoes the two layers in
    // reverse.
    text += "Exec=" + Value(ExecArgument(e.exec)) + "\n";
    if (!e.workDir.empty()) text += "Path=" + Value(e.workDir) + "\n";
    if (!e.comment.empty()) text += "Comment=" + Value(e.comment) + "\n";
    text += "Terminal=false\n";
    text += "X-KDX-HotKey=" + std::to_string(e.hotKey) + "\n";
    text += "X-KDX-ShowCommand=" + std::to_string(e.showCommand) + "\n";
    return text;
}

bool WriteDesktopEntry(const std::string& path, const DesktopEntry& entry) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare file name has no parent, so no folder is made for it.
    if (!folder.empty() && !kdx::MakeDirs(folder)) return false;
    if (!kdx::WriteFileAtomic(path, DesktopEntryText(entry), 0755)) return false;
    // Unlike a mode given at creation, chmod is not reduced by the umask.
    return chmod(path.c_str(), 0755) == 0;
}

bool MoveToTrash(const std::string& path) {
    std::error_code ec;
    // Looking at the link itself lets a symbolic link with a missing target be trashed too.
    if (path.empty() || !std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return false;
    HANDLE process = kdx::SpawnHandle("gio", {"gio", "trash", "--", path});
    if (!process) return false;
    // Starting at 1 makes a wait that runs past 30 seconds count as a failure.
    DWORD exitCode = 1;
    if (WaitForSingleObject(process, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(process, &exitCode);
    CloseHandle(process);
    return exitCode == 0 && !std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace zbfc::xdg
