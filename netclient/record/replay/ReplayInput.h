#pragma once
// Reading a replayed file by position: the file readers take their bytes
// through ByteInput, so that the same parsing runs over a file on disk (the
// replay source) and over memory (the fuzz targets).
//
// Positions are 64-bit: record files grow past 2 GB.
#include <cstddef>
#include <cstdint>
#include <string>

#include "netclient/record/LittleEndian.h"

namespace netclient::replay {

class ByteInput {
public:
    virtual ~ByteInput() = default;
    // Exactly length bytes at offset; false when fewer are there.
    virtual bool ReadAt(uint64_t offset, void* data, size_t length) = 0;
    // The current size (a file still being recorded grows).
    virtual uint64_t Size() = 0;
};

// A file opened read-only; closed by the destructor.
class FileInput : public ByteInput {
public:
    FileInput() = default;
    ~FileInput() override;
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;

    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    bool ReadAt(uint64_t offset, void* data, size_t length) override;
    uint64_t Size() override;

private:
    int fd_ = -1;
};

class MemoryInput : public ByteInput {
public:
    MemoryInput(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    bool ReadAt(uint64_t offset, void* data, size_t length) override;
    uint64_t Size() override { return size_; }

private:
    const uint8_t* data_;
    size_t size_;
};

// The numbers of the files, from their one home beside the record file.
using record::Get16;
using record::Get32;
// A four-character code as the files hold it.
constexpr uint32_t FourCC(const char (&c)[5]) {
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
           uint32_t(uint8_t(c[3])) << 24;
}

}  // namespace netclient::replay
