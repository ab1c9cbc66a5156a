/*
 * Stores an upload under a random hidden name in the target's own folder and renames it into place
 * at the end. Write and Commit return EBADF unless Open has succeeded. m_temp stays set until the
 * rename has worked, so the destructor removes whatever a failure leaves behind.
 */
#include "platform/ftp/src/upload_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>

#include "platform/base/files.h"

namespace kdx::ftp {

namespace {
std::string tempNameIn(const std::string& folder) {
    thread_local std::mt19937_64 rng{std::random_device{}()};
    char name[40];
    std::snprintf(name, sizeof name, "/.upload-%016llx.part", static_cast<unsigned long long>(rng()));
    return folder + name;
}
}  // namespace

UploadFile::~UploadFile() {
    if (!m_temp.empty()) ::unlink(m_temp.c_str());
}

int UploadFile::Open(const std::string& target) {
    const size_t slash = target.rfind('/');
    if (slash == std::string::npos || slash + 1 == target.size()) return EINVAL;
    const std::string folder = slash == 0 ? std::string("/") : target.substr(0, slash);
    errno = 0;
    // Uploads are pictures and recordings of people: their owner's alone.
    if (!kdx::MakeDirs(folder, 0700)) return errno ? errno : ENOTDIR;
    for (int attempt = 0; attempt < 8; ++attempt) {
        // For "/x.jpg" the folder is "/", but tempNameIn adds its own slash, so it gets an empty
        // prefix here.
        std::string temp = tempNameIn(slash == 0 ? std::string() : folder);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            m_fd.Reset(fd);
            m_temp = std::move(temp);
            m_target = target;
            m_size = 0;
            return 0;
        }
        // Only a name clash is worth another random name.
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int UploadFile::Write(const char* data, size_t size) {
    if (!m_fd.valid()) return EBADF;
    while (size > 0) {
        const ssize_t n = ::write(m_fd.get(), data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<size_t>(n);
        m_size += n;
    }
    return 0;
}

int UploadFile::Commit() {
    if (!m_fd.valid()) return EBADF;
    // Delayed allocation reports a full disk only here.
    if (::fdatasync(m_fd.get()) != 0) return errno;
    // Closing can still report a write error, so it is checked before the old file is replaced.
    if (::close(m_fd.Release()) != 0) return errno;
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) return errno;
    m_temp.clear();
    return 0;
}

}  // namespace kdx::ftp
