// The replay sources' flat frame store.
#include "netclient/media/LinearFrameBuffer.h"

#include <cstring>
#include <new>

// Copies frames back to back into one block and queues a descriptor for each. Pop hands out
// pointers into the block and frees no room; only Reset or Alloc starts again at its beginning. A
// popped frame must therefore be used before either is called.
bool LinearFrameBuffer::Alloc(uint32_t size) {
    if (size > kMaxCapacity) return false;
    data_.reset(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
    if (!data_) {
        capacity_ = 0;
        return false;
    }
    capacity_ = size;
    Reset();
    return true;
}

bool LinearFrameBuffer::Append(const void* data, uint32_t length, uint32_t timeStamp) {
    if (!data_ && capacity_ > 0) data_.reset(new (std::nothrow) uint8_t[capacity_]);  // the default store
    // The sum is taken in 64 bits, since a large length could wrap 32 bits and pass the test.
    if (!data_ || uint64_t(used_) + length > capacity_) return false;
    std::memcpy(data_.get() + used_, data, length);
    frames_.push_back(FrameDesc{data_.get() + used_, length, timeStamp, 0});
    used_ += length;
    return true;
}

bool LinearFrameBuffer::Pop(FrameDesc* out) {
    if (frames_.empty() || uint64_t(readPos_) + frames_.front().length > used_) return false;
    readPos_ += frames_.front().length;
    if (out) *out = frames_.front();
    frames_.pop_front();
    return true;
}

void LinearFrameBuffer::Reset() {
    used_ = readPos_ = 0;
    frames_.clear();
}

uint32_t LinearFrameBuffer::Duration() const {
    return frames_.empty() ? 0 : frames_.back().attr1 - frames_.front().attr1;
}

int LinearFrameBuffer::FrameRate() const {
    if (frames_.empty()) return 0;
    // Ten frames 40 ms apart span 360 ms, so this gives 36 ms per frame and a rate of 27.
    const double msPerFrame = double(Duration()) / double(frames_.size());
    if (msPerFrame <= 0) return 0;
    return int(1000.0 / msPerFrame);
}
