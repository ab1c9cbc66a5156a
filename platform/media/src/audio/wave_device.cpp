/*
 * Implements a wave-out or wave-in handle on top of an SDL audio device. Open checks the request
 * and opens the device; the caller then prepares headers and queues them, and the SDL callback,
 * Play or Record, moves samples between the device and the front header. A header that is played
 * out or full leaves through CompleteFrontLocked, which Stop and Reset also use to hand buffers
 * back early. A header must be prepared before it is queued, and Close refuses while headers are
 * still queued, so a caller normally resets first.
 */
#include "platform/media/src/audio/wave_device.h"

#include <algorithm>
#include <cstring>

#include "platform/media/src/audio/sdl_audio.h"

namespace kdx::media::audio {

MMRESULT WaveDevice::Open(bool capture, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD flags,
                          std::shared_ptr<WaveDevice>* out) {
    if (!format) return MMSYSERR_INVALPARAM;
    if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
    const DWORD kind = flags & CALLBACK_TYPEMASK;
    if (kind != CALLBACK_NULL && kind != CALLBACK_THREAD) return MMSYSERR_NOTSUPPORTED;
    if (flags & ~CALLBACK_TYPEMASK) return MMSYSERR_INVALFLAG;
    SDL_AudioSpec spec;
    if (!SpecOf(*format, &spec)) return WAVERR_BADFORMAT;
    if (!Ready()) return MMSYSERR_NODRIVER;
    std::shared_ptr<WaveDevice> d(new WaveDevice(capture, *format, kind, callback));
    // The callback works on the raw object address, so the object has to exist before the device
    // does. If opening fails, device_ stays 0 and the destructor closes nothing.
    d->device_ = OpenDevice(capture, *format, capture ? &WaveDevice::Record : &WaveDevice::Play, d.get());
    if (!d->device_) return capture ? MMSYSERR_NODRIVER : MMSYSERR_ALLOCATED;
    *out = std::move(d);
    return MMSYSERR_NOERROR;
}

WaveDevice::WaveDevice(bool capture, const WAVEFORMATEX& format, DWORD kind, DWORD_PTR callback)
    : capture_(capture), format_(format), poster_(kind, callback) {}

WaveDevice::~WaveDevice() {
    if (device_) SDL_CloseAudioDevice(device_);
}

void WaveDevice::Opened(WPARAM handle) {
    handle_ = handle;
    poster_.Post(capture_ ? MM_WIM_OPEN : MM_WOM_OPEN, handle_, 0);
}

MMRESULT WaveDevice::Prepare(WAVEHDR* h, UINT size) {
    if (!h || size < sizeof(WAVEHDR) || !h->lpData) return MMSYSERR_INVALPARAM;
    std::lock_guard lk(mu_);
    if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    h->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveDevice::Unprepare(WAVEHDR* h, UINT size) {
    if (!h || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    std::lock_guard lk(mu_);
    if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    h->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveDevice::Queue(WAVEHDR* h, UINT size) {
    if (!h || size < sizeof(WAVEHDR) || !h->lpData) return MMSYSERR_INVALPARAM;
    bool start = false;
    {
        std::lock_guard lk(mu_);
        if (closed_) return MMSYSERR_INVALHANDLE;
        if (!(h->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
        if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
        // Clearing WHDR_DONE lets a finished header be queued again without another Prepare, since
        // WHDR_PREPARED survives completion.
        h->dwFlags = (h->dwFlags | WHDR_INQUEUE) & ~WHDR_DONE;
        if (capture_) h->dwBytesRecorded = 0;
        queue_.push_back(h);
        // Output starts with the first buffer, so that nothing but the
        // caller's samples reach the device before them.
        if (!capture_ && !running_) start = running_ = true;
    }
    if (start) SDL_PauseAudioDevice(device_, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT WaveDevice::Start() {
    {
        std::lock_guard lk(mu_);
        if (closed_) return MMSYSERR_INVALHANDLE;
        running_ = true;
    }
    SDL_PauseAudioDevice(device_, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT WaveDevice::Stop() {
    {
        std::lock_guard lk(mu_);
        if (closed_) return MMSYSERR_INVALHANDLE;
        running_ = false;
        // A partly filled buffer goes back at once: with 1000 of 4096 bytes recorded, the caller
        // gets it with dwBytesRecorded at 1000. Untouched buffers stay queued for the next Start.
        if (!queue_.empty() && queue_.front()->dwBytesRecorded > 0) CompleteFrontLocked();
    }
    SDL_PauseAudioDevice(device_, 1);
    return MMSYSERR_NOERROR;
}

MMRESULT WaveDevice::Reset() {
    {
        std::lock_guard lk(mu_);
        if (closed_) return MMSYSERR_INVALHANDLE;
        while (!queue_.empty()) CompleteFrontLocked();
        // An output device is left running and plays silence, so running_ stays true for it and
        // the next Queue has no need to unpause.
        if (capture_) running_ = false;
    }
    if (capture_) SDL_PauseAudioDevice(device_, 1);
    return MMSYSERR_NOERROR;
}

MMRESULT WaveDevice::Close() {
    {
        std::lock_guard lk(mu_);
        if (closed_) return MMSYSERR_INVALHANDLE;
        if (!queue_.empty()) return WAVERR_STILLPLAYING;
        closed_ = true;
    }
    SDL_CloseAudioDevice(device_);
    // Zero keeps the destructor from closing the same device again.
    device_ = 0;
    poster_.Post(capture_ ? MM_WIM_CLOSE : MM_WOM_CLOSE, handle_, 0);
    return MMSYSERR_NOERROR;
}

void WaveDevice::CompleteFrontLocked() {
    WAVEHDR* h = queue_.front();
    queue_.pop_front();
    frontOffset_ = 0;
    h->dwFlags = (h->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
    poster_.Post(capture_ ? MM_WIM_DATA : MM_WOM_DONE, handle_, reinterpret_cast<LPARAM>(h));
}

void SDLCALL WaveDevice::Play(void* self, Uint8* stream, int len) {
    auto* d = static_cast<WaveDevice*>(self);
    std::lock_guard lk(d->mu_);
    while (len > 0 && !d->queue_.empty()) {
        WAVEHDR* h = d->queue_.front();
        // One request may span several headers. With len 4096 and 1000 bytes left in the front
        // header, 1000 are copied, that header completes, and the next one supplies up to 3096. A
        // header of length 0 copies nothing and completes at once, so it cannot stall the loop.
        const DWORD n = std::min<DWORD>(h->dwBufferLength - d->frontOffset_, static_cast<DWORD>(len));
        std::memcpy(stream, h->lpData + d->frontOffset_, n);
        stream += n;
        len -= static_cast<int>(n);
        d->frontOffset_ += n;
        if (d->frontOffset_ >= h->dwBufferLength) d->CompleteFrontLocked();
    }
    // Run dry: silence until the next buffer.
    if (len > 0) std::memset(stream, SilenceOf(d->format_), static_cast<size_t>(len));
}

void SDLCALL WaveDevice::Record(void* self, Uint8* stream, int len) {
    auto* d = static_cast<WaveDevice*>(self);
    std::lock_guard lk(d->mu_);
    // Stop and Reset clear running_ before they pause the device, so a callback arriving in
    // between must leave the queued buffers alone.
    if (!d->running_) return;
    // With no buffer queued the samples are lost, as on the original.
    while (len > 0 && !d->queue_.empty()) {
        WAVEHDR* h = d->queue_.front();
        const DWORD n = std::min<DWORD>(h->dwBufferLength - h->dwBytesRecorded, static_cast<DWORD>(len));
        std::memcpy(h->lpData + h->dwBytesRecorded, stream, n);
        stream += n;
        len -= static_cast<int>(n);
        h->dwBytesRecorded += n;
        if (h->dwBytesRecorded >= h->dwBufferLength) d->CompleteFrontLocked();
    }
}

}  // namespace kdx::media::audio
