// Frames of PCM captured from the default input device.
#include "netclient/audio/WaveIn.h"

#include <chrono>
#include <cstring>
#include <future>

#include "netclient/core/Library.h"
#include "platform/base/kernel.h"
#include "platform/ui/winuser.h"

namespace {
// Lies in the application's private message range, so it cannot be mistaken for the MM_WIM
// messages the device posts to the same thread.
constexpr UINT kStopMessage = WM_APP + 0x58;
}

CWaveIn::CWaveIn() : format_(MonoPcm16(8000)) {}

CWaveIn::~CWaveIn() { Close(); }

void CWaveIn::CallbackLoop() {
    MSG m;
    // GetMessageW returns 0 for WM_QUIT and -1 on an error, so the comparison ends the loop for
    // both.
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        if (m.message == kStopMessage || m.message == MM_WIM_CLOSE) break;
        if (m.message == MM_WIM_DATA) Captured(reinterpret_cast<WAVEHDR*>(m.lParam));
    }
}

// Runs on the callback thread for each buffer the device returns: it queues a copy of a full
// frame, then gives the buffer back. The two locks are taken one after the other, never together.
void CWaveIn::Captured(WAVEHDR* h) {
    // A buffer cut short by a stop or reset is not a frame.
    if (h->dwBytesRecorded == DWORD(frameBytes_)) {
        std::lock_guard<std::mutex> lk(queueLock_);
        uint8_t* block = nullptr;
        if (!free_.empty()) {
            block = free_.back();
            free_.pop_back();
        } else {
            // Each block is in exactly one of the two queues, so with free_ empty all 16 are in
            // filled_ and back() is valid. With frames 1 to 16 waiting, frame 17 replaces 16 and
            // the reader gets 1 to 15, then 17.
            block = filled_.back();  // the reader fell behind: the newest frame makes room
            filled_.pop_back();
        }
        std::memcpy(block, h->lpData, size_t(frameBytes_));
        filled_.push_back(block);
        dataReady_.notify_one();
    }
    std::lock_guard<std::mutex> lk(deviceLock_);
    // waveInReset returns its buffers through this same path; they must not be queued again while
    // Close is waiting to unprepare them.
    if (stopping_ || !device_) return;
    h->dwBufferLength = DWORD(frameBytes_);
    h->dwBytesRecorded = 0;
    waveInAddBuffer(device_, h, sizeof(WAVEHDR));
}

int CWaveIn::Open(int frameBytes, int sampleRate) {
    if (sampleRate > 0) {
        format_.nSamplesPerSec = DWORD(sampleRate);
        // For 8000 Hz at 16 bits this gives 16 x 8000 / 8 = 16000 bytes a second.
        format_.nAvgBytesPerSec = DWORD(format_.wBitsPerSample) * DWORD(sampleRate) / 8;
    }
    if (device_) return 1;
    if (frameBytes <= 0 || sampleRate <= 0) return 0;
    frameBytes_ = frameBytes;
    {
        std::lock_guard<std::mutex> lk(queueLock_);
        free_.clear();
        filled_.clear();
        blocks_.clear();
        for (int i = 0; i < kBuffers; ++i) {
            // blocks_ owns the memory, while free_ and filled_ only pass the raw pointers around.
            blocks_.emplace_back(new uint8_t[size_t(frameBytes)]());
            free_.push_back(blocks_.back().get());
        }
    }
    // The thread's id is known, and its queue made, before the device may post to it.
    std::promise<DWORD> started;
    auto id = started.get_future();
    callback_ = std::thread([this, &started] {
        MSG m;
        // Looking for a message makes the system create this thread's message queue; until it
        // exists, messages posted to the thread are lost.
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
        started.set_value(GetCurrentThreadId());
        CallbackLoop();
    });
    callbackId_ = id.get();
    HWAVEIN device = nullptr;
    const MMRESULT r =
        waveInOpen(&device, WAVE_MAPPER, &format_, callbackId_, reinterpret_cast<DWORD_PTR>(this), CALLBACK_THREAD);
    if (r != MMSYSERR_NOERROR) {
        netclient::NetLog("waveInOpen failed! error code: %d", int(r));
        // The callback thread is already running, so Close is needed to stop and join it even
        // though no device opened.
        Close();
        return 0;
    }
    {
        // Held while buffers are added, so Captured cannot use device_ or stopping_ before both
        // are set.
        std::lock_guard<std::mutex> lk(deviceLock_);
        stopping_ = false;
        device_ = device;
        for (int i = 0; i < kBuffers; ++i) {
            auto b = std::make_unique<Buffer>();
            b->samples.reset(new uint8_t[size_t(frameBytes)]());
            b->header.lpData = reinterpret_cast<LPSTR>(b->samples.get());
            b->header.dwBufferLength = DWORD(frameBytes);
            if (waveInPrepareHeader(device_, &b->header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR) {
                // Only headers that were prepared are listed, since Close unprepares exactly
                // these. A buffer that failed is kept but not given to the device.
                prepared_.push_back(&b->header);
                waveInAddBuffer(device_, &b->header, sizeof(WAVEHDR));
            }
            buffers_.push_back(std::move(b));
        }
    }
    if (waveInStart(device_) != MMSYSERR_NOERROR) {
        Close();
        return 0;
    }
    return 1;
}

int CWaveIn::Read(void* buffer, int bytes) {
    // Before the first Open frameBytes_ is 0, so every size is refused.
    if (!buffer || bytes < 1 || bytes > frameBytes_) return 0;
    std::unique_lock<std::mutex> lk(queueLock_);
    // The predicate covers both an early wake-up and a frame that was queued before the wait
    // began.
    if (!dataReady_.wait_for(lk, std::chrono::milliseconds(10), [this] { return !filled_.empty(); })) return 0;
    uint8_t* block = filled_.front();
    filled_.pop_front();
    // The whole frame is consumed even when fewer bytes are asked for; the rest is not available
    // to the next Read.
    std::memcpy(buffer, block, size_t(bytes));
    free_.push_back(block);
    return 1;
}

int CWaveIn::Close() {
    HWAVEIN device = nullptr;
    {
        std::lock_guard<std::mutex> lk(deviceLock_);
        // Set before the reset, so from here on Captured returns no buffer to the device. The lock
        // is released again because Captured needs it while the reset buffers come in.
        stopping_ = true;
        device = device_;
    }
    if (device) {
        // Every buffer comes back (the callback keeps none) before the headers go.
        waveInReset(device);
        for (WAVEHDR* h : prepared_) waveInUnprepareHeader(device, h, sizeof(WAVEHDR));
        waveInClose(device);
        std::lock_guard<std::mutex> lk(deviceLock_);
        device_ = nullptr;
    }
    if (callback_.joinable()) {
        // MM_WIM_CLOSE normally ends the loop; this covers a device that never opened.
        PostThreadMessageW(callbackId_, kStopMessage, 0, 0);
        // The join must come before the clearing below: the thread may still be working through
        // posted buffers, and their headers and samples live in buffers_.
        callback_.join();
    }
    prepared_.clear();
    buffers_.clear();
    std::lock_guard<std::mutex> lk(queueLock_);
    free_.clear();
    filled_.clear();
    blocks_.clear();
    return 1;
}
