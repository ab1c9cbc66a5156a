// Frames of PCM on the default output device.
#include "netclient/audio/WaveOut.h"

#include <chrono>
#include <cstring>

#include "common/thread/JThread.h"
#include "netclient/core/Library.h"
#include "platform/ui/winuser.h"

namespace {
constexpr UINT kStopMessage = WM_APP + 0x57;
}

CWaveOut::CWaveOut() : format_(MonoPcm16(8000)) {}

CWaveOut::~CWaveOut() { Close(); }

void CWaveOut::SetFormat(const WAVEFORMATEX* format) {
    // Takes effect at the next Open, because the device reads the format only when it is opened.
    if (format) format_ = *format;
}

void CWaveOut::CallbackLoop() {
    // Publishes the id that Open spins on; the device cannot be opened before it is known.
    callbackId_ = GetCurrentThreadId();
    MSG m;
    // The queue exists from the first look at it; messages posted before
    // are kept for it.
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        if (m.message == kStopMessage || m.message == MM_WOM_CLOSE) break;
        if (m.message == MM_WOM_DONE) {
            std::lock_guard<std::mutex> lk(lock_);
            // The message carries the header that finished. It becomes free for Write again, and
            // the count that Write raised goes down by one.
            free_.push_back(reinterpret_cast<WAVEHDR*>(m.lParam));
            --queued_;
        }
    }
}

int CWaveOut::Open(int frameBytes) {
    if (device_) return 1;
    if (frameBytes <= 0) return 0;
    // Cleared so that the wait below sees the id of the new thread and not one left from an
    // earlier Open.
    callbackId_ = 0;
    callback_ = std::thread([this] { CallbackLoop(); });
    while (!callbackId_.load()) std::this_thread::yield();
    const MMRESULT r = waveOutOpen(&device_, WAVE_MAPPER, &format_, callbackId_.load(),
                                   reinterpret_cast<DWORD_PTR>(this), CALLBACK_THREAD);
    if (r != MMSYSERR_NOERROR) {
        device_ = nullptr;
        netclient::NetLog("waveOutOpen failed! error code: %d", int(r));
        return 0;
    }
    std::lock_guard<std::mutex> lk(lock_);
    queued_ = 0;
    for (int i = 0; i < kBuffers; ++i) {
        auto b = std::make_unique<Buffer>();
        b->samples.reset(new uint8_t[size_t(frameBytes)]());
        b->header.lpData = reinterpret_cast<LPSTR>(b->samples.get());
        b->header.dwBufferLength = DWORD(frameBytes);
        // A buffer that cannot be prepared stays in buffers_ but never reaches free_, so Open
        // still succeeds with fewer usable buffers.
        const MMRESULT p = waveOutPrepareHeader(device_, &b->header, sizeof(WAVEHDR));
        if (p != MMSYSERR_NOERROR) {
            netclient::NetLog("waveOutPrepareHeader failed! error code: %d", int(p));
        } else {
            free_.push_back(&b->header);
            prepared_.push_back(&b->header);
        }
        buffers_.push_back(std::move(b));
    }
    frameBytes_ = frameBytes;
    return 1;
}

int CWaveOut::Write(const void* data, int bytes) {
    if (!device_ || bytes < 1 || bytes > frameBytes_) return 0;
    WAVEHDR* h = nullptr;
    {
        std::lock_guard<std::mutex> lk(lock_);
        if (queued_ >= kBuffers || free_.empty()) return 0;
        h = free_.front();
        free_.pop_front();
        // Counted before the device gets the buffer, because its completion message can arrive,
        // and lower the count, before waveOutWrite has returned here.
        ++queued_;
        std::memcpy(h->lpData, data, size_t(bytes));
        // A short frame plays only its own bytes: 100 bytes in a 320-byte buffer set the length to
        // 100. Each Write sets it anew, so the next use of the buffer is not cut short.
        h->dwBufferLength = DWORD(bytes);
    }
    if (waveOutWrite(device_, h, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        std::lock_guard<std::mutex> lk(lock_);
        // No completion message follows a refused write, so the buffer and the count are put back
        // here.
        free_.push_back(h);
        --queued_;
        return 0;
    }
    return 1;
}

int CWaveOut::Queued() {
    std::lock_guard<std::mutex> lk(lock_);
    return queued_;
}

int CWaveOut::Close() {
    if (device_) {
        // Every queued buffer comes back before the headers go.
        waveOutReset(device_);
        // Headers are unprepared while the device is still open and their memory still exists;
        // both are needed for the call.
        for (WAVEHDR* h : prepared_) waveOutUnprepareHeader(device_, h, sizeof(WAVEHDR));
        waveOutClose(device_);
        device_ = nullptr;
    }
    if (callback_.joinable()) {
        // MM_WOM_CLOSE normally ends the loop; this covers a device that never opened.
        PostThreadMessageW(callbackId_.load(), kStopMessage, 0, 0);
        // After the join no completion message can touch free_ or queued_, so the lists and the
        // buffers they point into can be cleared.
        callback_.join();
    }
    std::lock_guard<std::mutex> lk(lock_);
    free_.clear();
    prepared_.clear();
    buffers_.clear();
    queued_ = 0;
    // With the frame size at 0 and no device, Write refuses everything until the next Open.
    frameBytes_ = 0;
    return 1;
}
