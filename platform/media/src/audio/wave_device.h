#pragma once
// One wave-out or wave-in handle: an SDL device of the handle's own format
// and the queue of buffers the caller gave it, oldest first. SDL's audio
// thread plays from (or records into) the front buffer; a finished buffer
// is marked done under the lock and its notification handed to the poster.
//
// Locking: mu_ guards the queue, the flags of queued headers and the state
// flags. SDL's device lock is never taken while mu_ is held (SDL holds its
// own while it calls the audio callback, which then takes mu_), so pausing
// and closing the SDL device happen after mu_ is released.
#include <SDL.h>

#include <deque>
#include <memory>
#include <mutex>

#include "platform/media/mmsystem.h"
#include "platform/media/src/audio/callback_poster.h"

namespace kdx::media::audio {

class WaveDevice {
public:
    // Checks the arguments as waveOutOpen/waveInOpen do and opens the device.
    static MMRESULT Open(bool capture, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD flags,
                         std::shared_ptr<WaveDevice>* out);
    ~WaveDevice();
    WaveDevice(const WaveDevice&) = delete;
    WaveDevice& operator=(const WaveDevice&) = delete;

    // The handle the notifications carry; posts MM_WOM_OPEN / MM_WIM_OPEN.
    void Opened(WPARAM handle);

    MMRESULT Prepare(WAVEHDR* header, UINT size);
    MMRESULT Unprepare(WAVEHDR* header, UINT size);
    // waveOutWrite / waveInAddBuffer.
    MMRESULT Queue(WAVEHDR* header, UINT size);
    // Capture only.
    MMRESULT Start();
    MMRESULT Stop();
    MMRESULT Reset();
    MMRESULT Close();

private:
    WaveDevice(bool capture, const WAVEFORMATEX& format, DWORD kind, DWORD_PTR callback);
    static void SDLCALL Play(void* self, Uint8* stream, int len);
    static void SDLCALL Record(void* self, Uint8* stream, int len);
    // Marks the front buffer done and queues its notification. Under mu_.
    void CompleteFrontLocked();

    const bool capture_;
    const WAVEFORMATEX format_;
    SDL_AudioDeviceID device_ = 0;
    WPARAM handle_ = 0;
    CallbackPoster poster_;

    std::mutex mu_;
    std::deque<WAVEHDR*> queue_;
    DWORD frontOffset_ = 0;  // bytes of the front buffer already played
    bool running_ = false;   // playing started / capture started
    bool closed_ = false;
};

}  // namespace kdx::media::audio
