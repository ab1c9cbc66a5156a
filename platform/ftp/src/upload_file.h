#pragma once
// A file being stored: written to a temporary file beside its target and
// renamed over the target only when complete, so that a transfer that breaks
// off (size bound, full disk, lost connection, service stop) leaves neither a
// partial file nor a damaged earlier one of the same name.
#include <string>

#include "platform/ftp/src/channel.h"

namespace kdx::ftp {

class UploadFile {
public:
    UploadFile() = default;
    ~UploadFile();  // removes the temporary file unless committed
    UploadFile(const UploadFile&) = delete;
    UploadFile& operator=(const UploadFile&) = delete;

    // Makes the missing folders of target (a file-system path) and the
    // temporary file. 0, or the errno value of what failed.
    int Open(const std::string& target);
    int Write(const char* data, size_t size);
    // Flushes the data to the disk and renames the file over the target.
    int Commit();
    long long size() const { return m_size; }

private:
    std::string m_target;
    std::string m_temp;
    UniqueFd m_fd;
    long long m_size = 0;
};

}  // namespace kdx::ftp
