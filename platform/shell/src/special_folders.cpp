// The shell's special folders (CSIDL) as the XDG folders of this user:
// XDG_DATA_HOME, XDG_CONFIG_HOME and the user directories named in
// $XDG_CONFIG_HOME/user-dirs.dirs (XDG_DESKTOP_DIR="$HOME/Desktop", ...).
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/shell/shlobj.h"

namespace {

namespace fs = std::filesystem;

// An unset, empty or relative HOME becomes "/tmp", so the paths built from this result always
// start with a slash.
std::string Home() {
    const char* h = std::getenv("HOME");
    return h && *h == '/' ? h : "/tmp";
}

// Only an absolute value counts: XDG_DATA_HOME="data" is treated like an unset variable and gives
// the fallback.
std::string EnvDir(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v == '/' ? v : fallback;
}

std::string DataHome() { return EnvDir("XDG_DATA_HOME", Home() + "/.local/share"); }

// One entry of user-dirs.dirs: the value in quotes, "$HOME" expanded; the
// default when the file or the line is missing or not absolute.
std::string UserDir(const std::string& key, const std::string& fallback) {
    std::ifstream in(kdx::ConfigHome() + "/user-dirs.dirs");
    std::string line;
    // Reading stops after 1000 lines, and an overlong line is skipped rather than cut, so an odd
    // file costs bounded work per lookup.
    for (int n = 0; n < 1000 && std::getline(in, line); ++n) {
        if (line.size() > 4096 || line.rfind(key + "=", 0) != 0) continue;
        std::string v = line.substr(key.size() + 1);
        if (v.size() < 2 || v.front() != '"' || v.back() != '"') continue;
        v = v.substr(1, v.size() - 2);
        // The 5 is the length of "$HOME": with HOME=/home/u, "$HOME/Desktop" leaves "/Desktop" and
        // becomes "/home/u/Desktop".
        if (v.rfind("$HOME", 0) == 0) v = Home() + v.substr(5);
        // A value that fails here does not end the search; a later line with the same key may
        // still supply the folder.
        if (!v.empty() && v[0] == '/' && v.find("..") == std::string::npos) return v;
    }
    return fallback;
}

// The folder for a CSIDL (its flags taken off); empty when unknown.
std::string FolderFor(int csidl) {
    switch (csidl & 0xFF) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
    case CSIDL_COMMON_DESKTOPDIRECTORY: return UserDir("XDG_DESKTOP_DIR", Home() + "/Desktop");
    case CSIDL_PERSONAL:
    case CSIDL_COMMON_DOCUMENTS: return UserDir("XDG_DOCUMENTS_DIR", Home() + "/Documents");
    case CSIDL_MYPICTURES: return UserDir("XDG_PICTURES_DIR", Home() + "/Pictures");
    case CSIDL_MYVIDEO: return UserDir("XDG_VIDEOS_DIR", Home() + "/Videos");
    case CSIDL_MYMUSIC: return UserDir("XDG_MUSIC_DIR", Home() + "/Music");
    case CSIDL_TEMPLATES: return UserDir("XDG_TEMPLATES_DIR", Home() + "/Templates");
    case CSIDL_PROGRAMS:
    case CSIDL_COMMON_PROGRAMS:
    case CSIDL_STARTMENU:
    case CSIDL_COMMON_STARTMENU: return DataHome() + "/applications";
    case CSIDL_STARTUP:
    case CSIDL_COMMON_STARTUP: return kdx::ConfigHome() + "/autostart";
    case CSIDL_APPDATA: return kdx::ConfigHome();
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA: return DataHome();
    case CSIDL_PROFILE: return Home();
    case CSIDL_FONTS: return DataHome() + "/fonts";
    default: return {};
    }
}

}  // namespace

BOOL SHGetSpecialFolderPathW(HWND, LPWSTR path, int csidl, BOOL create) {
    if (!path) return FALSE;
    // Emptied before anything can fail, so a caller that ignores FALSE reads an empty string.
    path[0] = 0;
    const std::string folder = FolderFor(csidl);
    if (folder.empty()) return FALSE;
    std::error_code ec;
    // The error code is not looked at here, because the directory test below decides the outcome
    // whether the folder was just made, existed already or could not be made.
    if (create || (csidl & CSIDL_FLAG_CREATE)) fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) return FALSE;
    const std::wstring w = kdx::UnmapPath(folder);
    // Leaves room for the terminator: with MAX_PATH at 260, 259 characters fit and 260 are
    // refused.
    if (w.size() >= static_cast<size_t>(MAX_PATH)) return FALSE;
    std::wmemcpy(path, w.c_str(), w.size() + 1);
    return TRUE;
}

HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE, DWORD, LPWSTR path) {
    if (!path) return E_INVALIDARG;
    // Looked up separately to tell an unknown CSIDL (E_INVALIDARG) from a known folder that is
    // absent or too long (E_FAIL).
    if (FolderFor(csidl).empty()) return E_INVALIDARG;
    // FALSE does not rule out creation: a CSIDL_FLAG_CREATE bit in csidl is passed on and still
    // takes effect.
    return SHGetSpecialFolderPathW(owner, path, csidl, FALSE) ? S_OK : E_FAIL;
}
