/*
 * Serves byte ranges by absolute position from a file descriptor or from memory. No read position
 * is kept, so one read does not depend on the reads before it.
 */
#include "netclient/record/replay/ReplayInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace netclient::replay {

FileInput::~FileInput() { Close(); }

bool FileInput::Open(const std::string& path) {
    Close();
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd_ >= 0;
}

void FileInput::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool FileInput::ReadAt(uint64_t offset, void* data, size_t length) {
    // Compared by subtraction, since offset + length could itself wrap round.
    if (fd_ < 0 || offset > uint64_t(INT64_MAX) - length) return false;
    auto* out = static_cast<uint8_t*>(data);
    while (length > 0) {
        const ssize_t n = ::pread(fd_, out, length, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended early. The buffer may then already hold the first part of the
        // range.
        if (n <= 0) return false;
        out += n;
        offset += uint64_t(n);
        length -= size_t(n);
    }
    return true;
}

uint64_t FileInput::Size() {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_size < 0) return 0;
    return uint64_t(st.st_size);
}

bool MemoryInput::ReadAt(uint64_t offset, void* data, size_t length) {
    if (offset > size_ || length > size_ - offset) return false;
    if (length) std::memcpy(data, data_ + offset, length);
    return true;
}

}  // namespace netclient::replay
