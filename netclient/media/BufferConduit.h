#pragma once
// The ring-buffer frame conduit (see Conduit.h for what callers rely on).
//
// Locking: one mutex guards every field; the two events have their own locks
// and are set and waited on outside it, except that readers reset the data
// event under it. Waits never hold the conduit's lock.
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "netclient/core/WaitEvent.h"
#include "netclient/media/Conduit.h"

class CBufferConduit : public CIConduit {
public:
    CBufferConduit();
    ~CBufferConduit() override;
    CBufferConduit(const CBufferConduit&) = delete;
    CBufferConduit& operator=(const CBufferConduit&) = delete;

    bool Create(uint32_t capacity, uint32_t flowControl, uint32_t lowWater, uint32_t frameMode) override;
    int Release() override;
    void Reset() override;
    uint32_t SetFlowControl(uint32_t flag) override;
    uint32_t Read(void* buffer, uint32_t length, uint32_t* remaining, uint32_t timeoutMs) override;
    bool Put(const void* data, uint32_t length, uint32_t endOfFrame, uint32_t attr1, uint32_t attr2) override;
    bool Put2(const void* data, uint32_t length, uint32_t endOfFrame, uint32_t attr1, uint32_t attr2) override;
    bool DumpWrite(const void* data, uint32_t length, uint32_t attr) override;
    uint32_t GetUsed() override;
    uint32_t GetFrameCount() override;
    void EndFrame(uint32_t attr1, uint32_t attr2) override;
    uint32_t GetFrame(void* buffer, uint32_t size, uint32_t* framesLeft, FrameDesc* desc, uint32_t timeoutMs) override;
    uint32_t WaitFrame(void* buffer, uint32_t size, uint32_t* framesLeft, FrameDesc* desc, uint32_t timeoutMs) override;
    uint32_t DumpRead(void* buffer, uint32_t size, uint32_t* count, FrameDesc* desc, uint32_t timeoutMs) override;
    void Close() override;
    bool PeekFront(FrameDesc* out) override;
    bool ReplaceFront(const FrameDesc& desc) override;
    uint32_t GetDropped() override;

    // The dump file of this conduit (in the program folder).
    std::string DumpPath();

private:
    // Callers hold lock_.
    void WidenLocked(uint32_t needed);
    void CopyIn(const void* data, uint32_t n);
    bool CopyOut(void* out, uint32_t n);
    void SkipOut(uint32_t n);
    void EmptyLocked();
    uint32_t TakeFrameLocked(void* buffer, uint32_t size, uint32_t* framesLeft, FrameDesc* desc);
    void FailLocked();
    // The readers' wait (not under the lock): true when data may be there.
    bool WaitForData(const void* buffer, bool frames, uint32_t timeoutMs);
    void CloseDumpFiles();

    std::mutex lock_;
    netclient::WaitEvent dataEvent_{true, false};
    netclient::WaitEvent spaceEvent_{false, true};
    uint32_t capacity_ = 0;
    uint32_t span_ = 0;  // the part of the ring in use
    uint32_t used_ = 0;
    std::unique_ptr<uint8_t[]> ring_;
    uint32_t frameStart_ = 0;
    uint32_t readPos_ = 0;
    uint32_t writePos_ = 0;
    bool closed_ = false;
    uint32_t lowWater_ = 0;
    uint32_t flowControl_ = 0;
    std::deque<FrameDesc> frames_;
    uint32_t pending_ = 0;
    uint32_t frameCount_ = 0;
    uint32_t frameMode_ = 0;
    uint32_t dropped_ = 0;
    FILE* dumpReader_ = nullptr;
    FILE* dumpWriter_ = nullptr;
    std::string dumpPath_;
};
