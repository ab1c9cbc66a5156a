// Folder creation and removal.
#include "common/SharedPath.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/paths.h"

namespace {

bool IsDir(const std::string& fsPath) {
    struct stat st {};
    return ::stat(fsPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Works depth first, since rmdir takes only an empty folder. Failures inside are not reported one
// by one: an entry that stays makes the last rmdir fail.
bool RemoveTree(const std::string& dir) {
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            std::string child = dir + "/" + name;
            struct stat st {};
            // lstat sees a link as a link, so one that points to a folder is unlinked, not
            // entered.
            if (::lstat(child.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode))
                RemoveTree(child);
            else
                ::unlink(child.c_str());
        }
        ::closedir(d);
    }
    return ::rmdir(dir.c_str()) == 0;
}

}  // namespace

BOOL CreateDirectoryForPath(const std::string& filePath) {
    char sep = filePath.find('/') != std::string::npos ? '/' : filePath.find('\\') != std::string::npos ? '\\' : 0;
    if (!sep) return FALSE;
    std::string folder = filePath.substr(0, filePath.rfind(sep));
    if (IsDir(kdx::MapPathA(folder))) return TRUE;
    // Walk the components; the first one (a drive, or the root) is never made.
    size_t pos = folder.find(sep);
    // With C:\rec\day\a.jpg the folder is C:\rec\day: the first turn makes C:\rec, the second
    // finds no further separator, makes the whole folder and ends the loop.
    while (pos != std::string::npos) {
        size_t next = folder.find(sep, pos + 1);
        std::string prefix = folder.substr(0, next);
        std::string fs = kdx::MapPathA(prefix);
        // next == pos + 1 means a doubled separator, with nothing to make. The second IsDir
        // accepts a folder that another process made just before mkdir.
        if (next != pos + 1 && !IsDir(fs) && ::mkdir(fs.c_str(), 0755) != 0 && !IsDir(fs)) return FALSE;
        pos = next;
    }
    return IsDir(kdx::MapPathA(folder)) ? TRUE : FALSE;
}

BOOL DeleteDirectoryTree(const std::wstring& folder) {
    std::string fs = kdx::MapPath(folder);
    while (fs.size() > 1 && fs.back() == '/') fs.pop_back();
    struct stat st {};
    if (::lstat(fs.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return FALSE;
    return RemoveTree(fs) ? TRUE : FALSE;
}
