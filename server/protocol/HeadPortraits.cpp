/*
 * Answers two path requests by writing into the caller's 256-byte buffer, which is zeroed first so
 * that the text ends in NUL. The file lookup scans the portrait folder anew on each call, so no
 * state is kept between calls.
 */
#include "server/protocol/HeadPortraits.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/base/paths.h"

namespace {
constexpr size_t kPathBytes = 256;

std::string PortraitFolder() { return kdx::ProgramDir() + "Headportrait"; }

bool PutPath(void* data, const std::string& path) {
    // 255 bytes is the longest path that fits, as one byte must stay for the NUL; a refused path
    // leaves the buffer untouched.
    if (path.size() >= kPathBytes) return false;
    std::memset(data, 0, kPathBytes);
    std::memcpy(data, path.data(), path.size());
    return true;
}
}  // namespace

int PortraitFolderCode(int, void* data, int* out) {
    *out = data && PutPath(data, PortraitFolder()) ? 1 : 0;
    return 1;
}

int PortraitFileCode(int value, void* data, int* out) {
    *out = 0;
    if (!data) return 1;
    const std::string folder = PortraitFolder();
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 1;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string name = e->d_name;
        const std::string title = name.substr(0, name.find('.'));
        // Ten digits at most keep stoll from throwing on overflow. "0012.jpg" has the title "0012"
        // and matches person 12.
        if (title.empty() || title.size() > 10 || title.find_first_not_of("0123456789") != std::string::npos) continue;
        if (std::stoll(title) != value) continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (PutPath(data, path)) *out = 1;
        // Leaves the loop, not the function, so that closedir still runs.
        break;
    }
    closedir(dir);
    return 1;
}
