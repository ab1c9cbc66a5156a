#pragma once
// The flat store in which the replay sources keep frames read ahead from a
// file or a recording server: filled from its start, with a queue of frame
// descriptors beside it. One thread uses it; no lock.
#include <cstdint>
#include <deque>
#include <memory>

#include "netclient/media/Conduit.h"

class LinearFrameBuffer {
public:
    static constexpr uint32_t kDefaultCapacity = 1048576;
    static constexpr uint32_t kMaxCapacity = 104857600;

    LinearFrameBuffer() = default;
    LinearFrameBuffer(const LinearFrameBuffer&) = delete;
    LinearFrameBuffer& operator=(const LinearFrameBuffer&) = delete;

    // A new empty store of size bytes; false above kMaxCapacity or without memory.
    bool Alloc(uint32_t size);
    // Appends one frame; false when it does not fit.
    bool Append(const void* data, uint32_t length, uint32_t timeStamp);
    // The oldest frame (its start points into the store); false when none.
    bool Pop(FrameDesc* out);
    void Reset();
    // Newest minus oldest time stamp (0 when empty).
    uint32_t Duration() const;
    // Frames per second over the queued span: 1000 / (span / n), truncated;
    // 0 when empty or not positive. The span is divided by the frame count.
    int FrameRate() const;

    uint32_t Capacity() const { return capacity_; }
    uint32_t Used() const { return used_; }
    size_t Frames() const { return frames_.size(); }

private:
    std::unique_ptr<uint8_t[]> data_;
    uint32_t capacity_ = kDefaultCapacity;
    uint32_t used_ = 0;
    uint32_t readPos_ = 0;
    std::deque<FrameDesc> frames_;
};
