#pragma once
// A continuous PCM byte stream played through DirectSound 8 (local file
// replay): the owner writes PCM into a byte queue, and the player's thread
// moves it, a quarter of a two-second looping buffer at a time, into the
// sound buffer, keeping one to three segments ahead of the play cursor. The
// queue's lock and events are the only synchronisation between the owner
// (Write) and the thread.
#include <cstdint>
#include <memory>

#include "common/thread/JThread.h"
#include "platform/base/wintypes.h"

struct IDirectSound8;
struct IDirectSoundBuffer;
struct IDirectSoundBuffer8;
class CBufferConduit;

class CDirectSound : public JThread {
public:
    CDirectSound();
    ~CDirectSound() override;

    // 0 when every step succeeded; the failing DirectSound call's (negative)
    // code; 1 when the byte queue could not be made. Start the thread and
    // write only after 0.
    int32_t Init(HWND window, int channels, int samplesPerSecond, int bitsPerSample);
    // Queues PCM; false when the queue is full (the bytes are dropped).
    bool Write(const void* data, uint32_t length);
    bool IsPlaying();
    void RestoreIfLost();
    void ReleaseBuffers();

    uint32_t BufferSize() const { return bufferSize_; }
    uint32_t SegmentSize() const { return segmentSize_; }

protected:
    int Thread() override;

private:
    bool FillSegment();

    IDirectSound8* ds_ = nullptr;
    IDirectSoundBuffer* primary_ = nullptr;
    IDirectSoundBuffer8* secondary_ = nullptr;
    uint32_t writePos_ = 0;
    uint32_t bufferSize_ = 76800;
    uint32_t segmentSize_ = 19200;
    std::unique_ptr<CBufferConduit> queue_;
};
