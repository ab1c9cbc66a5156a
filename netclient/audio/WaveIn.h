#pragma once
// Frames of 16-bit mono PCM captured from the default input device for the
// talk and broadcast senders: 16 device buffers of one frame each and a queue
// of at most 16 captured frames that Read takes oldest first. A reader that
// falls behind never blocks the capture: with 16 frames waiting, the newest
// one is overwritten.
//
// Threads: Open, Read and Close run on the owner's thread (one sender); the
// device hands full buffers to the object's callback thread, which copies
// them into the queue and gives them back to the device. queueLock_ guards
// the two queues; deviceLock_ orders "give a buffer back" against Close's
// reset, so no buffer goes back to a device being torn down. Close returns
// only once the callback thread has ended, so nothing outlives the object.
// No allocation after Open.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "netclient/audio/WaveOut.h"
#include "platform/media/mmsystem.h"

class CWaveIn {
public:
    static constexpr int kBuffers = 16;

    CWaveIn();
    ~CWaveIn();
    CWaveIn(const CWaveIn&) = delete;
    CWaveIn& operator=(const CWaveIn&) = delete;

    // 1 when capturing frames of frameBytes at sampleRate; 0 when the device
    // or the thread cannot be had (nothing is left open then). Open of an open
    // object only updates the format's rate fields and returns 1.
    int Open(int frameBytes, int sampleRate);
    bool IsOpen() const { return device_ != nullptr; }
    // Copies the oldest frame's first bytes into buffer: 1, or 0 when no frame
    // came within 10 ms or bytes is not 1..frame size.
    int Read(void* buffer, int bytes);
    // Always 1; also on a closed object.
    int Close();
    int FrameBytes() const { return frameBytes_; }
    const WAVEFORMATEX& Format() const { return format_; }

private:
    struct Buffer {
        WAVEHDR header{};
        std::unique_ptr<uint8_t[]> samples;
    };
    void CallbackLoop();
    void Captured(WAVEHDR* header);

    WAVEFORMATEX format_{};
    HWAVEIN device_ = nullptr;
    std::vector<std::unique_ptr<Buffer>> buffers_;
    std::vector<WAVEHDR*> prepared_;
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    std::deque<uint8_t*> free_, filled_;
    std::mutex queueLock_;
    std::condition_variable dataReady_;
    std::mutex deviceLock_;
    bool stopping_ = false;  // guarded by deviceLock_
    int frameBytes_ = 0;
    std::thread callback_;
    DWORD callbackId_ = 0;
};
