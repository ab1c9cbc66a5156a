// Sections: program and runtime folders / drive table / path mapping /
//           module file name / drives and free space
#include "platform/base/paths.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/kernel.h"

namespace {
// Translates between Windows-style paths with drive letters and the host's slash paths, and
// answers the module name, drive and free-space calls on top of that. The state these share is the
// drive table, which drives() builds on first use from KDX_DRIVES or the mount list. Incoming
// paths pass through mapUtf8, which swaps separators, puts the mount folder in place of the letter
// and matches names without regard to ASCII case. UnmapPath goes the other way by the longest
// mount prefix. The folder functions start from ProgramDir, which KDX_HOME overrides, and fall
// back to per-user folders when that place is not writable.
std::string withSlash(std::string p) {
    if (p.empty() || p.back() != '/') p.push_back('/');
    return p;
}
std::string exePath() {
    char buf[4096];
    // readlink returns a byte count and writes no terminator, so one byte of the buffer is held
    // back for the NUL set below.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = '\0';
    return buf;
}
}  // namespace

// ---- program and runtime folders ---------------------------------------------------------
namespace kdx {
// The result ends in a slash in every case, so callers append names directly. "/opt/kdx/bin/app"
// gives "/opt/kdx/bin/"; an unreadable link gives an empty exePath, no slash is found, and "./" is
// used.
std::string ProgramDir() {
    if (const char* home = std::getenv("KDX_HOME"); home && *home) return withSlash(home);
    std::string exe = exePath();
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

std::wstring ProgramDirW() {
    std::wstring w = UnmapPath(ProgramDir());
    if (w.empty() || w.back() != L'\\') w.push_back(L'\\');
    return w;
}

// Gives a per-user folder, or an empty string when the existing entry belongs to another user or
// is not a directory. Callers must check for empty before building a name on it.
std::string RuntimeDir() {
    std::string dir;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg)
        dir = std::string(xdg) + "/kdx";
    else
        dir = "/tmp/kdx-" + std::to_string(getuid());
    // EEXIST goes on to the ownership check, since a folder left by an earlier run is a normal
    // case.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return dir;
    struct stat st {};
    // A folder someone else made in /tmp must not be trusted with our sockets.
    if (lstat(dir.c_str(), &st) == 0 && (st.st_uid != getuid() || !S_ISDIR(st.st_mode))) return {};
    // The mode given to mkdir is narrowed by the umask, and a folder that already existed keeps
    // its old mode; this sets 0700 in both cases.
    chmod(dir.c_str(), 0700);
    return dir;
}

// A variable that is set but empty counts as unset. The fallback result has no trailing slash, so
// WritableFolder puts one in before "kdx".
std::string ConfigHome() {
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return x;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config";
}

std::string StateHome() {
    if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x) return x;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/state";
}

// Prefers a folder beside the program and turns to the per-user one only when that place cannot be
// written. The result ends in a slash. Only the per-user folder is created here; the one beside
// the program may not exist yet when it is returned.
std::string WritableFolder(std::string_view name) {
    const std::string program = ProgramDir();
    // The folder beside the program as the mapping finds it ("Log" and "log" are one).
    const std::string beside = withSlash(MapPath(ProgramDirW() + Utf8ToWide(name)));
    struct stat st {};
    const bool exists = stat(beside.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    // An existing folder is judged by its own permissions, a missing one by the program folder it
    // would have to be created in. Making an entry in a directory needs both write and search
    // permission.
    if (exists ? access(beside.c_str(), W_OK | X_OK) == 0 : access(program.c_str(), W_OK | X_OK) == 0) return beside;
    std::string exe = exePath();
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is kept.
    exe = exe.substr(exe.rfind('/') + 1);
    if (exe.empty()) exe = "kdx";
    // A folder of logs ("Log", "ServerLog") is state; the others are settings.
    auto lower = [&](size_t i) { return std::tolower(static_cast<unsigned char>(name[name.size() - 3 + i])); };
    // The length test must come first, because lower() subtracts 3 from the size. "ServerLog" ends
    // in "log" and counts as state; "Logs" ends in "ogs" and counts as settings.
    const bool log = name.size() >= 3 && lower(0) == 'l' && lower(1) == 'o' && lower(2) == 'g';
    const std::string folder = (log ? StateHome() : ConfigHome()) + "/kdx/" + exe + "/" + std::string(name) + "/";
    MakeDirs(folder, 0700);
    return folder;
}

std::wstring WritableFolderW(std::wstring_view name) {
    std::wstring w = UnmapPath(WritableFolder(WideToUtf8(name)));
    if (w.empty() || w.back() != L'\\') w.push_back(L'\\');
    return w;
}
}  // namespace kdx

// ---- drive table -------------------------------------------------------------------------------
namespace {
// The table holds one entry per letter, and the letter is upper case A to Z. Lookups compare
// against an upper-cased letter, and GetLogicalDrives uses its distance from 'A' as a bit number.
struct Drive {
    wchar_t letter;
    std::string mount;
    UINT type;
};

bool skippedMount(const std::string& mp) {
    static const char* prefixes[] = {"/proc", "/sys", "/dev", "/run", "/boot", "/snap", "/var/lib/docker"};
    for (const char* p : prefixes) {
        size_t n = std::strlen(p);
        // The match must end at a component boundary: "/dev" covers "/dev" and "/dev/shm" but not
        // "/devices".
        if (mp.compare(0, n, p) == 0 && (mp.size() == n || mp[n] == '/')) return true;
    }
    return false;
}

// The order of the tests decides mixed cases: an nfs share mounted under /media/ is remote, and a
// udf disc mounted there is removable rather than a CD-ROM.
UINT typeOf(const std::string& fstype, const std::string& mount) {
    if (fstype == "nfs" || fstype == "nfs4" || fstype == "cifs" || fstype == "smb3" ||
        fstype.rfind("fuse.sshfs", 0) == 0)
        return DRIVE_REMOTE;
    if (mount.rfind("/media/", 0) == 0 || mount.rfind("/run/media/", 0) == 0) return DRIVE_REMOVABLE;
    if (fstype == "iso9660" || fstype == "udf") return DRIVE_CDROM;
    if (fstype == "tmpfs" || fstype == "ramfs") return DRIVE_RAMDISK;
    return DRIVE_FIXED;
}

// C is entered first as the root. A non-empty KDX_DRIVES, such as "D=/mnt/data;E=/srv", then
// replaces the mount scan completely; without it, letters from D on are given out in the order of
// the mount list.
std::vector<Drive> buildDrives() {
    std::vector<Drive> drives{{L'C', "/", DRIVE_FIXED}};
    if (const char* env = std::getenv("KDX_DRIVES"); env && *env) {
        std::stringstream ss(env);
        std::string item;
        while (std::getline(ss, item, ';')) {
            // The shortest usable item is a letter, '=' and one character, as in "D=/". Malformed
            // items are skipped and the rest still count.
            if (item.size() < 3 || item[1] != '=') continue;
            wchar_t letter = static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(item[0])));
            if (letter < L'A' || letter > L'Z') continue;
            std::string mp = item.substr(2);
            bool replaced = false;
            // A repeated letter overwrites the earlier mount, which keeps letters unique and lets
            // "C=/srv/root" move C away from the root.
            for (auto& d : drives)
                if (d.letter == letter) {
                    d.mount = mp;
                    replaced = true;
                }
            if (!replaced) drives.push_back({letter, mp, DRIVE_FIXED});
        }
        return drives;
    }
    std::ifstream in("/proc/self/mounts");
    std::string dev, mp, fstype, rest;
    wchar_t next = L'D';
    while (in >> dev >> mp >> fstype && std::getline(in, rest)) {
        bool disk = dev.rfind("/dev/", 0) == 0 || fstype == "nfs" || fstype == "nfs4" || fstype == "cifs";
        // The root is already C, so it must not get a second letter.
        if (!disk || mp == "/" || skippedMount(mp) || fstype == "squashfs") continue;
        bool dup = false;
        for (auto& d : drives) dup = dup || d.mount == mp;
        // A mount point listed twice keeps its first letter. After Z has been given out, further
        // mounts get none.
        if (dup || next > L'Z') continue;
        drives.push_back({next++, mp, typeOf(fstype, mp)});
    }
    return drives;
}

// The table is built once, under call_once, and never freed, so the returned reference stays valid
// even during exit. Mounts or KDX_DRIVES values that change after the first call are not seen.
const std::vector<Drive>& drives() {
    static std::once_flag once;
    static std::vector<Drive>* d = nullptr;
    std::call_once(once, [] { d = new std::vector<Drive>(buildDrives()); });
    return *d;
}

// Only ASCII letters are folded. Bytes of multi-byte UTF-8 characters must be equal, so "LOG"
// matches "log" while an accented capital does not match its small form.
bool iequalsAscii(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x < 0x80 && y < 0x80 ? std::tolower(x) != std::tolower(y) : x != y) return false;
    }
    return true;
}

// Finds an entry of dir named like comp, ignoring ASCII case; empty when none.
std::string findCaseInsensitive(const std::string& dir, const std::string& comp) {
    // mapUtf8 passes an empty folder for the first component of a relative path, which means the
    // current folder.
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = readdir(d)) {
        // When several entries differ only in case, the first one readdir delivers wins, and that
        // order is up to the file system.
        if (iequalsAscii(e->d_name, comp)) {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}
}  // namespace

// ---- path mapping ------------------------------------------------------------------------------------
namespace kdx {
std::string DriveMountPoint(wchar_t letter) {
    wchar_t up = static_cast<wchar_t>(std::towupper(letter));
    for (auto& d : drives())
        if (d.letter == up) return d.mount;
    return {};
}

// With C as "/", "C:\Data\Log" becomes "/data/log" if the folders are spelled that way on disk.
// Relative input stays relative, and ".." is passed on for the file system to resolve.
static std::string mapUtf8(std::string p) {
    for (auto& c : p)
        if (c == '\\') c = '/';
    std::string base;
    size_t pos = 0;
    if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
        std::string mount = DriveMountPoint(static_cast<wchar_t>(p[0]));
        // An unknown drive gets a made-up folder name instead of an empty base, which would have
        // turned the rest into a path relative to the current folder.
        base = mount.empty() ? std::string("/nonexistent-drive-") + p[0] : mount;
        pos = 2;
    } else if (!p.empty() && p[0] == '/') {
        base = "/";
        pos = 1;
    }
    std::vector<std::string> comps;
    size_t start = pos;
    // The loop runs one step past the end so that the last component is stored too. Empty
    // components are dropped, so "a//b" gives "a" and "b".
    for (size_t i = pos; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == '/') {
            if (i > start) comps.push_back(p.substr(start, i - start));
            start = i + 1;
        }
    }
    std::string out = base;
    bool resolving = true;
    bool trailing = !p.empty() && p.back() == '/';
    for (const auto& c : comps) {
        if (c == ".") continue;
        std::string name = c;
        if (resolving && c != "..") {
            std::string probe = (out.empty() ? std::string() : withSlash(out)) + c;
            struct stat st {};
            // The exact spelling wins, and the folder is scanned only when it is missing. Once
            // nothing matches, the remaining names are appended as given, which keeps the caller's
            // spelling for files about to be created.
            if (lstat(probe.c_str(), &st) != 0) {
                std::string match = findCaseInsensitive(out, c);
                if (match.empty())
                    resolving = false;  // nothing further can exist below a missing folder
                else
                    name = match;
            }
        }
        out = out.empty() ? name : withSlash(out) + name;
    }
    // Empty input and a lone "." both end up here with nothing collected and mean the current
    // folder.
    if (out.empty()) out = ".";
    if (trailing && out.back() != '/') out.push_back('/');
    return out;
}

std::string MapPath(std::wstring_view winPath) { return mapUtf8(WideToUtf8(winPath)); }
// Going through wide text first matters: in double-byte code pages the second byte of a character
// can equal a backslash, and swapping separators on the raw bytes would damage it.
std::string MapPathA(std::string_view winPath) { return mapUtf8(WideToUtf8(ToWide(winPath, CP_ACP))); }

// Empty stays empty here, where MapPath would answer ".".
std::wstring ShownPath(std::wstring_view path) { return path.empty() ? std::wstring() : Utf8ToWide(MapPath(path)); }

// With D on "/mnt/data", "/mnt/data/a" gives "D:\a", while "/mnt/database" is no match at a
// component boundary and falls to C as "C:\mnt\database". Relative paths get no letter.
std::wstring UnmapPath(std::string_view fsPath) {
    std::string p(fsPath);
    std::string prefix;
    if (!p.empty() && p[0] == '/') {
        size_t best = 0;
        wchar_t letter = L'C';
        for (auto& d : drives()) {
            const std::string& m = d.mount;
            if (m == "/") continue;
            if (p.compare(0, m.size(), m) == 0 && (p.size() == m.size() || p[m.size()] == '/') && m.size() > best) {
                best = m.size();
                letter = d.letter;
            }
        }
        // Cutting only the mount leaves the slash after it, which becomes the backslash behind the
        // colon. A path equal to the mount point therefore gives just "D:".
        p = p.substr(best);
        prefix = std::string(1, static_cast<char>(letter)) + ":";
    }
    for (auto& c : p)
        if (c == '/') c = '\\';
    return Utf8ToWide(prefix + p);
}
}  // namespace kdx

// ---- module file name ------------------------------------------------------------------------------------
// Reported inside the program folder (so a KDX_HOME folder acts as the
// program folder for everything derived from this path).
DWORD GetModuleFileNameW(HMODULE, LPWSTR buffer, DWORD size) {
    std::string exe = exePath();
    size_t slash = exe.rfind('/');
    std::wstring w = kdx::ProgramDirW() + kdx::Utf8ToWide(slash == std::string::npos ? exe : exe.substr(slash + 1));
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The terminator needs room too, so a name of exactly size characters is cut. With size 4,
    // "C:\kdx\a" leaves "C:\" and a NUL, and the return value 4 signals the cut.
    if (w.size() >= size) {
        std::wmemcpy(buffer, w.data(), size - 1);
        buffer[size - 1] = L'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::wmemcpy(buffer, w.c_str(), w.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(w.size());
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    wchar_t wide[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(module, wide, MAX_PATH * 4);
    if (n == 0 || !buffer || size == 0) return 0;
    std::string a = kdx::ToNarrow(std::wstring_view(wide, n), CP_ACP);
    // The length is compared again after conversion, because the 8-bit form can take more bytes
    // than the wide form has characters.
    if (a.size() >= size) {
        std::memcpy(buffer, a.data(), size - 1);
        buffer[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, a.c_str(), a.size() + 1);
    return static_cast<DWORD>(a.size());
}

// ---- drives and free space --------------------------------------------------------------------------------
DWORD GetLogicalDrives() {
    // Bit 0 stands for A, so drives C and D give 4 + 8 = 12.
    DWORD mask = 0;
    for (auto& d : drives()) mask |= 1u << (d.letter - L'A');
    return mask;
}

DWORD GetLogicalDriveStringsW(DWORD size, LPWSTR buffer) {
    std::wstring all;
    for (auto& d : drives()) {
        all.push_back(d.letter);
        all += L":\\";
        all.push_back(L'\0');
    }
    // Two drives take 8 characters, "C:\" and "D:\" each with a NUL. A missing or short buffer
    // returns 9, the size needed with the closing NUL; success returns 8, without it.
    if (!buffer || all.size() + 1 > size) return static_cast<DWORD>(all.size() + 1);
    std::wmemcpy(buffer, all.data(), all.size());
    buffer[all.size()] = L'\0';
    return static_cast<DWORD>(all.size());
}

UINT GetDriveTypeW(LPCWSTR root) {
    if (!root || !root[0]) return DRIVE_FIXED;  // the current folder's drive
    if (root[1] != L':') return DRIVE_NO_ROOT_DIR;
    wchar_t up = static_cast<wchar_t>(std::towupper(root[0]));
    for (auto& d : drives())
        if (d.letter == up) return d.type;
    return DRIVE_NO_ROOT_DIR;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR dir, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total, ULARGE_INTEGER* totalFree) {
    std::string path = dir && dir[0] ? kdx::MapPath(dir) : std::string(".");
    struct statvfs vfs {};
    if (statvfs(path.c_str(), &vfs) != 0) {
        SetLastError(kdxErrnoToWin32(errno));
        return FALSE;
    }
    // The block counts are in units of f_frsize; f_bsize stands in when that is zero. The 64-bit
    // unit also makes the products below 64-bit.
    ULONGLONG unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    // f_bavail leaves out blocks reserved for privileged users and f_bfree includes them, so the
    // caller's figure can be lower than the total free one.
    if (freeToCaller) freeToCaller->QuadPart = unit * vfs.f_bavail;
    if (total) total->QuadPart = unit * vfs.f_blocks;
    if (totalFree) totalFree->QuadPart = unit * vfs.f_bfree;
    return TRUE;
}
