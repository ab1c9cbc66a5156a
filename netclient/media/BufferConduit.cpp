// The ring-buffer frame conduit.
//
// Sections: set-up / ring copies / producer side / consumer side / dump file
#include "netclient/media/BufferConduit.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "netclient/core/Library.h"

namespace {
constexpr uint32_t kPutSpaceWaitMs = 1000;
constexpr uint32_t kSpaceSignalBelow = 1024;  // bytes left after a read that let the producer on
constexpr size_t kDumpHeader = 16;
// The part of the ring used at first; it widens (by doubling, up to the
// ring's size) only when more bytes are queued at once.
constexpr uint32_t kFirstSpan = 131072;

std::atomic<uint32_t> g_conduitSerial{0};

void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t GetLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace

// ---- set-up ----------------------------------------------------------------------------

CBufferConduit::CBufferConduit() {
    // One dump file per conduit: sessions paused side by side must not read
    // each other's frames.
    dumpPath_ = netclient::ProgramFolder() + "step_by_step_" + std::to_string(getpid()) + "_" +
                std::to_string(g_conduitSerial.fetch_add(1)) + ".h264";
}

CBufferConduit::~CBufferConduit() { Release(); }

bool CBufferConduit::Create(uint32_t capacity, uint32_t flowControl, uint32_t lowWater, uint32_t frameMode) {
    if (capacity == 0) return false;
    std::lock_guard<std::mutex> lk(lock_);
    ring_.reset(new (std::nothrow) uint8_t[capacity]);
    if (!ring_) {
        capacity_ = 0;
        return false;
    }
    capacity_ = capacity;
    span_ = std::min(capacity, kFirstSpan);
    flowControl_ = flowControl;
    lowWater_ = lowWater;
    frameMode_ = frameMode;
    frameStart_ = used_ = readPos_ = writePos_ = pending_ = frameCount_ = dropped_ = 0;
    frames_.clear();
    closed_ = false;
    CloseDumpFiles();
    dataEvent_.Reset();
    spaceEvent_.Set();
    return true;
}

int CBufferConduit::Release() {
    std::lock_guard<std::mutex> lk(lock_);
    ring_.reset();
    capacity_ = span_ = used_ = readPos_ = writePos_ = pending_ = frameStart_ = frameCount_ = 0;
    frames_.clear();
    CloseDumpFiles();
    return std::remove(dumpPath_.c_str()) == 0 ? 1 : 0;
}

void CBufferConduit::Reset() {
    std::lock_guard<std::mutex> lk(lock_);
    EmptyLocked();
    closed_ = false;
    dataEvent_.Reset();
    spaceEvent_.Set();
}

void CBufferConduit::EmptyLocked() {
    writePos_ = readPos_ = used_ = frameStart_ = pending_ = frameCount_ = 0;
    frames_.clear();
}

uint32_t CBufferConduit::SetFlowControl(uint32_t flag) {
    std::lock_guard<std::mutex> lk(lock_);
    flowControl_ = flag;
    return flag;
}

void CBufferConduit::Close() {
    {
        std::lock_guard<std::mutex> lk(lock_);
        closed_ = true;
    }
    dataEvent_.Set();
    spaceEvent_.Set();
}

// ---- ring copies ----------------------------------------------------------------------

// The ring is allocated whole, but only its first span_ bytes hold data, so
// that memory is touched only as far as the queue ever reached: a steady
// stream keeps cycling through a small part of it.
void CBufferConduit::WidenLocked(uint32_t needed) {
    uint32_t span = span_;
    while (span < needed && span < capacity_) span = span > capacity_ / 2 ? capacity_ : span * 2;
    if (span == span_) return;
    if (used_ > 0 && readPos_ + used_ > span_) {
        // The data runs over the end: its first part moves to the new end.
        const uint32_t tail = span_ - readPos_, shift = span - span_;
        std::memmove(ring_.get() + span - tail, ring_.get() + readPos_, tail);
        for (FrameDesc& d : frames_)
            if (d.start >= ring_.get() + readPos_) d.start += shift;
        if (pending_ > 0 && frameStart_ >= readPos_) frameStart_ += shift;
        readPos_ += shift;
    } else if (used_ > 0 && writePos_ == 0) {
        // The data ended exactly at the old end: the next bytes follow it.
        writePos_ = span_;
        if (pending_ == 0) frameStart_ = span_;
    }
    span_ = span;
}

void CBufferConduit::CopyIn(const void* data, uint32_t n) {
    const auto* src = static_cast<const uint8_t*>(data);
    const uint32_t tail = span_ - writePos_;
    if (tail <= n) {
        std::memcpy(ring_.get() + writePos_, src, tail);
        std::memcpy(ring_.get(), src + tail, n - tail);
        writePos_ = n - tail;
    } else {
        std::memcpy(ring_.get() + writePos_, src, n);
        writePos_ += n;
    }
}

bool CBufferConduit::CopyOut(void* out, uint32_t n) {
    if (used_ < n) return false;
    auto* dst = static_cast<uint8_t*>(out);
    const uint32_t tail = span_ - readPos_;
    if (tail > n) {
        std::memcpy(dst, ring_.get() + readPos_, n);
        readPos_ += n;
    } else {
        std::memcpy(dst, ring_.get() + readPos_, tail);
        std::memcpy(dst + tail, ring_.get(), n - tail);
        readPos_ = n - tail;
    }
    used_ -= n;
    return true;
}

void CBufferConduit::SkipOut(uint32_t n) {
    readPos_ = (readPos_ + n) % span_;
    used_ -= n;
}

// ---- producer side ----------------------------------------------------------------------

bool CBufferConduit::Put(const void* data, uint32_t length, uint32_t endOfFrame, uint32_t attr1, uint32_t attr2) {
    uint32_t flow;
    {
        std::lock_guard<std::mutex> lk(lock_);
        if (closed_ || !ring_) return false;
        flow = flowControl_;
    }
    if (flow && !spaceEvent_.Wait(kPutSpaceWaitMs)) return false;
    std::lock_guard<std::mutex> lk(lock_);
    if (closed_ || !ring_) return false;
    if (uint64_t(used_) + length > capacity_) {
        dataEvent_.Set();
        return false;
    }
    if (used_ + length > span_) WidenLocked(used_ + length);
    if (length > 0) CopyIn(data, length);
    used_ += length;
    if (frameMode_) {
        pending_ += length;
        if (endOfFrame == 1 && pending_ > 0) {
            frames_.push_back(FrameDesc{ring_.get() + frameStart_, pending_, attr1, attr2});
            ++frameCount_;
            pending_ = 0;
            frameStart_ = writePos_;
        }
    }
    dataEvent_.Set();
    return true;
}

bool CBufferConduit::Put2(const void* data, uint32_t length, uint32_t endOfFrame, uint32_t attr1, uint32_t attr2) {
    return Put(data, length, endOfFrame, attr1, attr2);
}

void CBufferConduit::EndFrame(uint32_t attr1, uint32_t attr2) {
    std::lock_guard<std::mutex> lk(lock_);
    if (!frameMode_ || pending_ == 0 || !ring_) return;
    frames_.push_back(FrameDesc{ring_.get() + frameStart_, pending_, attr1, attr2});
    ++frameCount_;
    frameStart_ = writePos_;
    pending_ = 0;
}

uint32_t CBufferConduit::GetUsed() {
    std::lock_guard<std::mutex> lk(lock_);
    return used_;
}

uint32_t CBufferConduit::GetFrameCount() {
    std::lock_guard<std::mutex> lk(lock_);
    return frameCount_;
}

uint32_t CBufferConduit::GetDropped() {
    std::lock_guard<std::mutex> lk(lock_);
    return dropped_;
}

// ---- consumer side -------------------------------------------------------------------------

void CBufferConduit::FailLocked() {
    dataEvent_.Reset();
    if (flowControl_) spaceEvent_.Set();
}

bool CBufferConduit::WaitForData(const void* buffer, bool frames, uint32_t timeoutMs) {
    {
        std::lock_guard<std::mutex> lk(lock_);
        if (closed_ || !buffer || !ring_ || (frames && !frameMode_)) return false;
        if (flowControl_ && used_ < lowWater_) spaceEvent_.Set();
    }
    if (dataEvent_.Wait(timeoutMs)) return true;
    std::lock_guard<std::mutex> lk(lock_);
    if (flowControl_) spaceEvent_.Set();
    return false;
}

uint32_t CBufferConduit::Read(void* buffer, uint32_t length, uint32_t* remaining, uint32_t timeoutMs) {
    if (!WaitForData(buffer, false, timeoutMs)) return 0;
    std::lock_guard<std::mutex> lk(lock_);
    if (closed_ || !ring_) return 0;
    if (length == 0 || used_ < length) {
        FailLocked();
        return 0;
    }
    CopyOut(buffer, length);
    if (flowControl_ && used_ < kSpaceSignalBelow) spaceEvent_.Set();
    if (remaining) *remaining = used_;
    return length;
}

uint32_t CBufferConduit::TakeFrameLocked(void* buffer, uint32_t size, uint32_t* framesLeft, FrameDesc* desc) {
    if (used_ == 0 || frames_.empty()) {
        FailLocked();
        return 0;
    }
    const FrameDesc d = frames_.front();
    if (desc) *desc = d;
    if (d.length > used_) {
        // The descriptors no longer match the bytes: start afresh rather than
        // hand out frames cut at the wrong places.
        dropped_ += uint32_t(frames_.size());
        EmptyLocked();
        FailLocked();
        return 0;
    }
    frames_.pop_front();
    --frameCount_;
    if (d.length > size) {
        SkipOut(d.length);
        ++dropped_;
        if (flowControl_ && used_ < kSpaceSignalBelow) spaceEvent_.Set();
        if (framesLeft) *framesLeft = uint32_t(frames_.size());
        return 0;
    }
    CopyOut(buffer, d.length);
    if (flowControl_ && used_ < kSpaceSignalBelow) spaceEvent_.Set();
    if (framesLeft) *framesLeft = uint32_t(frames_.size());
    return d.length;
}

uint32_t CBufferConduit::GetFrame(void* buffer, uint32_t size, uint32_t* framesLeft, FrameDesc* desc,
                                  uint32_t /*timeoutMs*/) {
    std::lock_guard<std::mutex> lk(lock_);
    if (closed_ || !buffer || !frameMode_ || !ring_) return 0;
    // Queued descriptors mean the data is there: no wait (the data event is
    // set by every Put), so the producer is never held up by a reader.
    return TakeFrameLocked(buffer, size, framesLeft, desc);
}

uint32_t CBufferConduit::WaitFrame(void* buffer, uint32_t size, uint32_t* framesLeft, FrameDesc* desc,
                                   uint32_t timeoutMs) {
    if (!WaitForData(buffer, true, timeoutMs)) return 0;
    std::lock_guard<std::mutex> lk(lock_);
    if (closed_ || !ring_) return 0;
    return TakeFrameLocked(buffer, size, framesLeft, desc);
}

bool CBufferConduit::PeekFront(FrameDesc* out) {
    std::lock_guard<std::mutex> lk(lock_);
    if (frames_.empty() || !out) return false;
    *out = frames_.front();
    return true;
}

bool CBufferConduit::ReplaceFront(const FrameDesc& desc) {
    std::lock_guard<std::mutex> lk(lock_);
    if (frames_.empty()) return false;
    frames_.front() = desc;
    return true;
}

// ---- dump file ---------------------------------------------------------------------------------

std::string CBufferConduit::DumpPath() { return dumpPath_; }

void CBufferConduit::CloseDumpFiles() {
    if (dumpReader_) std::fclose(dumpReader_);
    if (dumpWriter_) std::fclose(dumpWriter_);
    dumpReader_ = dumpWriter_ = nullptr;
}

bool CBufferConduit::DumpWrite(const void* data, uint32_t length, uint32_t attr) {
    std::lock_guard<std::mutex> lk(lock_);
    if (!dumpWriter_) {
        dumpWriter_ = std::fopen(dumpPath_.c_str(), "wb");
        if (!dumpWriter_) return false;
    }
    uint8_t head[kDumpHeader];
    PutLe32(head, 0);
    PutLe32(head + 4, length);
    PutLe32(head + 8, attr);
    PutLe32(head + 12, 0);
    bool ok = std::fwrite(head, 1, sizeof head, dumpWriter_) == sizeof head &&
              (length == 0 || std::fwrite(data, 1, length, dumpWriter_) == length);
    // Flushed whole, so that the reader never meets half a record that is complete.
    return std::fflush(dumpWriter_) == 0 && ok;
}

uint32_t CBufferConduit::DumpRead(void* buffer, uint32_t size, uint32_t* /*count*/, FrameDesc* desc,
                                  uint32_t /*timeoutMs*/) {
    std::lock_guard<std::mutex> lk(lock_);
    if (!buffer) return 0;
    if (!dumpReader_) {
        dumpReader_ = std::fopen(dumpPath_.c_str(), "rb");
        if (!dumpReader_) return 0;
    }
    const long start = std::ftell(dumpReader_);
    auto rewind = [&] {
        // Not all of it is there yet: read the record again next time.
        std::clearerr(dumpReader_);
        std::fseek(dumpReader_, start, SEEK_SET);
        return 0u;
    };
    uint8_t head[kDumpHeader];
    if (std::fread(head, 1, sizeof head, dumpReader_) != sizeof head) return rewind();
    FrameDesc d;
    d.length = GetLe32(head + 4);
    d.attr1 = GetLe32(head + 8);
    if (desc) *desc = d;
    if (d.length > size) {
        // Too large for the reader: skipped, never read into its buffer.
        if (std::fseek(dumpReader_, long(d.length), SEEK_CUR) != 0) return rewind();
        ++dropped_;
        return 0;
    }
    if (std::fread(buffer, 1, d.length, dumpReader_) != d.length) return rewind();
    return d.length;
}
