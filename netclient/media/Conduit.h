#pragma once
// The frame conduit between a stream source (one producer thread) and the
// threads that use its frames (the display, the sound players): a bounded ring
// of bytes with a queue of frame descriptors beside it, a data event that
// readers wait on and an optional flow control that holds the producer back
// until the consumer has drained.
//
// In frame mode every Put with the end-of-frame flag 1 (or an EndFrame) closes
// one frame of all bytes put since the previous one; with frame mode off the
// conduit is a plain byte stream (Read).
//
// Guarantees callers rely on:
// - A Put that does not fit stores nothing and returns false.
// - A frame larger than the reader's buffer is dropped whole and counted
//   (GetDropped), so that one oversize frame never stalls the queue.
// - If the ring and the descriptors ever disagree (a descriptor longer than
//   the bytes held), the conduit empties itself and counts what it dropped
//   rather than hand out misaligned frames.
// - Close makes every waiting reader and writer return at once, and every
//   later transfer fail, until Create or Reset.
// - Every operation takes the conduit's lock; one producer and one or two
//   consumers may use it at once.
#include <cstdint>

struct FrameDesc {
    const uint8_t* start = nullptr;  // where the frame began in the ring (informational)
    uint32_t length = 0;
    uint32_t attr1 = 0;  // video: time stamp in ms; audio: 0
    uint32_t attr2 = 0;  // frame rate announced by the stream, or 0
};

class CIConduit {
public:
    virtual ~CIConduit() = default;
    virtual bool Create(uint32_t capacity, uint32_t flowControl, uint32_t lowWater, uint32_t frameMode) = 0;
    // Frees the ring and the dump file; non-zero when a dump file was deleted.
    virtual int Release() = 0;
    virtual void Reset() = 0;
    virtual uint32_t SetFlowControl(uint32_t flag) = 0;
    // Byte-stream read of exactly length bytes: length, or 0 (nothing taken).
    virtual uint32_t Read(void* buffer, uint32_t length, uint32_t* remaining, uint32_t timeoutMs) = 0;
    virtual bool Put(const void* data, uint32_t length, uint32_t endOfFrame, uint32_t attr1, uint32_t attr2) = 0;
    virtual bool Put2(const void* data, uint32_t length, uint32_t endOfFrame, uint32_t attr1, uint32_t attr2) = 0;
    // One record of the step-by-step dump file.
    virtual bool DumpWrite(const void* data, uint32_t length, uint32_t attr) = 0;
    virtual uint32_t GetUsed() = 0;
    virtual uint32_t GetFrameCount() = 0;
    virtual void EndFrame(uint32_t attr1, uint32_t attr2) = 0;
    // The oldest frame (non-blocking when none is queued): its length, or 0.
    virtual uint32_t GetFrame(void* buffer, uint32_t size, uint32_t* framesLeft, FrameDesc* desc,
                              uint32_t timeoutMs) = 0;
    // As GetFrame, waiting up to timeoutMs for data first.
    virtual uint32_t WaitFrame(void* buffer, uint32_t size, uint32_t* framesLeft, FrameDesc* desc,
                               uint32_t timeoutMs) = 0;
    // The next dump record, in the shape of GetFrame.
    virtual uint32_t DumpRead(void* buffer, uint32_t size, uint32_t* count, FrameDesc* desc, uint32_t timeoutMs) = 0;
    virtual void Close() = 0;
    // The oldest descriptor; false when none is queued.
    virtual bool PeekFront(FrameDesc* out) = 0;
    // Replaces the oldest descriptor; false when none is queued.
    virtual bool ReplaceFront(const FrameDesc& desc) = 0;
    // Frames dropped by the conduit itself (oversize for the reader, resync).
    virtual uint32_t GetDropped() = 0;
};
