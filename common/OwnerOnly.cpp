/*
 * Keeps files to their owner in two ways: a stricter umask for what is made later, and a tree walk
 * that narrows what already exists.
 */
#include "common/OwnerOnly.h"

#include <ftw.h>
#include <sys/stat.h>

#include <mutex>

namespace kdx {

// umask is read only by setting it, hence the inner call with 0; an old mask of 022 ends as 077.
void MakeFilesOwnerOnly() { ::umask(::umask(0) | 077); }

namespace {
// nftw's callback takes no argument of its own: one walk at a time, with
// these.
std::mutex gWalkLock;
size_t gNarrowed = 0;
const std::atomic<bool>* gStop = nullptr;

int NarrowOne(const char* path, const struct stat* st, int type, FTW*) {
    // A nonzero return makes nftw end the walk.
    if (gStop && gStop->load()) return 1;
    if (type == FTW_SL || type == FTW_SLN) return 0;
    const mode_t mode = st->st_mode & 07777;
    // 0755 becomes 0700, and 0644 becomes 0600.
    if ((mode & 077) != 0 && ::chmod(path, mode & 07700) == 0) ++gNarrowed;
    return 0;
}
}  // namespace

size_t NarrowToOwner(const std::string& path, const std::atomic<bool>* stop) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return 0;
    std::lock_guard lock(gWalkLock);
    gNarrowed = 0;
    gStop = stop;
    ::nftw(path.c_str(), NarrowOne, 16, FTW_PHYS);
    gStop = nullptr;
    return gNarrowed;
}

}  // namespace kdx
