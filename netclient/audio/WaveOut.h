#pragma once
// Frames of PCM played on the default output device: 16 buffers of one frame
// each, a callback thread that takes them back from the device, and a free
// list that Write takes from. Write never waits: with 16 buffers queued or
// none free it returns 0 and the caller decides (the sound players retry).
//
// Threads: Open, Write and Close run on the owner's thread; the device's
// notifications arrive on the object's callback thread. The lock guards the
// free list and the queued count.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/media/mmsystem.h"

// 16-bit mono PCM at rate: the format both wave classes start with (8000 Hz).
inline WAVEFORMATEX MonoPcm16(DWORD rate) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = rate;
    f.nAvgBytesPerSec = rate * 2;
    f.nBlockAlign = 2;
    f.wBitsPerSample = 16;
    return f;
}

class CWaveOut {
public:
    static constexpr int kBuffers = 16;

    CWaveOut();
    ~CWaveOut();
    CWaveOut(const CWaveOut&) = delete;
    CWaveOut& operator=(const CWaveOut&) = delete;

    void SetFormat(const WAVEFORMATEX* format);
    const WAVEFORMATEX& Format() const { return format_; }
    // 1 when open (at once when already open), 0 when the device refuses.
    int Open(int frameBytes);
    bool IsOpen() const { return device_ != nullptr; }
    // Queues one frame of at most the frame size; 0 when bytes is below 1 or
    // above the frame size, with 16 queued or no free buffer.
    int Write(const void* data, int bytes);
    int Close();
    int FrameBytes() const { return frameBytes_; }
    int Queued();

private:
    struct Buffer {
        WAVEHDR header{};
        std::unique_ptr<uint8_t[]> samples;
    };
    void CallbackLoop();

    std::vector<std::unique_ptr<Buffer>> buffers_;
    std::deque<WAVEHDR*> free_;
    std::vector<WAVEHDR*> prepared_;
    int frameBytes_ = 0;
    int queued_ = 0;
    WAVEFORMATEX format_{};
    HWAVEOUT device_ = nullptr;
    std::mutex lock_;
    std::thread callback_;
    std::atomic<DWORD> callbackId_{0};
};
