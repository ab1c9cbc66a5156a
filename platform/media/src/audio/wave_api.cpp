// The waveOut*/waveIn* functions: handles of open wave devices.
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/media/mmsystem.h"
#include "platform/media/src/audio/sdl_audio.h"
#include "platform/media/src/audio/wave_device.h"

namespace kdx::media::audio {
namespace {

// Handles are never reused while the process lives, so a closed handle can
// never reach a newer device.
class Handles {
public:
    // The table shares ownership of the device from here until Remove.
    uintptr_t Add(std::shared_ptr<WaveDevice> d) {
        std::lock_guard lk(mu_);
        const uintptr_t h = next_;
        next_ += 16;
        map_[h] = std::move(d);
        return h;
    }
    // Returns its own reference, so the device stays alive during the caller's work even if
    // another thread removes the handle meanwhile. Null for an unknown handle.
    std::shared_ptr<WaveDevice> Find(uintptr_t h) {
        std::lock_guard lk(mu_);
        auto it = map_.find(h);
        return it == map_.end() ? nullptr : it->second;
    }
    void Remove(uintptr_t h) {
        // Declared before lk and therefore destroyed after it; in the other order the device's
        // destructor could run with the table locked.
        std::shared_ptr<WaveDevice> last;  // ends outside the lock
        std::lock_guard lk(mu_);
        auto it = map_.find(h);
        if (it == map_.end()) return;
        last = std::move(it->second);
        map_.erase(it);
    }

private:
    std::mutex mu_;
    std::unordered_map<uintptr_t, std::shared_ptr<WaveDevice>> map_;
    // Starts above zero, so that no valid handle is null.
    uintptr_t next_ = 0x7A0000;
};

Handles& Table() {
    static auto* t = new Handles;  // outlives every caller, also at exit
    return *t;
}

// A handle is a number in pointer form: it is looked up in the table and never dereferenced.
template <class H>
uintptr_t Value(H h) {
    return reinterpret_cast<uintptr_t>(h);
}

// Shared by output and input, which differ only in capture. The device gets a handle only once it
// is open, so a failed open leaves *out null and the table unchanged.
template <class H>
MMRESULT OpenWave(bool capture, H* out, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD flags) {
    if (!out) return MMSYSERR_INVALPARAM;
    *out = nullptr;
    std::shared_ptr<WaveDevice> d;
    const MMRESULT r = WaveDevice::Open(capture, deviceId, format, callback, flags, &d);
    if (r != MMSYSERR_NOERROR) return r;
    // Taken before the move empties d; from then on the table keeps the device alive.
    WaveDevice* raw = d.get();
    const uintptr_t h = Table().Add(std::move(d));
    // Opened needs the handle, which exists only after Add, so this step cannot be part of Open.
    raw->Opened(h);
    *out = reinterpret_cast<H>(h);
    return MMSYSERR_NOERROR;
}

// Every function that takes a handle passes through here. The table is locked only for the lookup,
// so a slow call on one device does not hold up the others; an unknown or closed handle gives
// MMSYSERR_INVALHANDLE.
template <class H, class F>
MMRESULT With(H h, F&& f) {
    auto d = Table().Find(Value(h));
    return d ? f(*d) : MMSYSERR_INVALHANDLE;
}

// The handle goes away only when the device agrees to close. After an error it stays valid and the
// caller can try again; after success a second close gives MMSYSERR_INVALHANDLE.
template <class H>
MMRESULT CloseWave(H h) {
    const MMRESULT r = With(h, [](WaveDevice& d) { return d.Close(); });
    if (r == MMSYSERR_NOERROR) Table().Remove(Value(h));
    return r;
}

}  // namespace
}  // namespace kdx::media::audio

using kdx::media::audio::WaveDevice;
using kdx::media::audio::With;

UINT waveOutGetNumDevs() { return static_cast<UINT>(kdx::media::audio::DeviceCount(false)); }
UINT waveInGetNumDevs() { return static_cast<UINT>(kdx::media::audio::DeviceCount(true)); }

// The unnamed argument, the caller's instance value for a callback, is ignored here and in
// waveInOpen.
MMRESULT waveOutOpen(LPHWAVEOUT out, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD_PTR,
                     DWORD flags) {
    return kdx::media::audio::OpenWave(false, out, deviceId, format, callback, flags);
}
MMRESULT waveOutPrepareHeader(HWAVEOUT h, LPWAVEHDR hdr, UINT size) {
    return With(h, [&](WaveDevice& d) { return d.Prepare(hdr, size); });
}
MMRESULT waveOutUnprepareHeader(HWAVEOUT h, LPWAVEHDR hdr, UINT size) {
    return With(h, [&](WaveDevice& d) { return d.Unprepare(hdr, size); });
}
// Queue serves both directions: here the header brings samples to play, in waveInAddBuffer it
// brings room for recorded ones.
MMRESULT waveOutWrite(HWAVEOUT h, LPWAVEHDR hdr, UINT size) {
    return With(h, [&](WaveDevice& d) { return d.Queue(hdr, size); });
}
MMRESULT waveOutReset(HWAVEOUT h) {
    return With(h, [](WaveDevice& d) { return d.Reset(); });
}
MMRESULT waveOutClose(HWAVEOUT h) { return kdx::media::audio::CloseWave(h); }

MMRESULT waveInOpen(LPHWAVEIN in, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD_PTR, DWORD flags) {
    return kdx::media::audio::OpenWave(true, in, deviceId, format, callback, flags);
}
MMRESULT waveInPrepareHeader(HWAVEIN h, LPWAVEHDR hdr, UINT size) {
    return With(h, [&](WaveDevice& d) { return d.Prepare(hdr, size); });
}
MMRESULT waveInUnprepareHeader(HWAVEIN h, LPWAVEHDR hdr, UINT size) {
    return With(h, [&](WaveDevice& d) { return d.Unprepare(hdr, size); });
}
MMRESULT waveInAddBuffer(HWAVEIN h, LPWAVEHDR hdr, UINT size) {
    return With(h, [&](WaveDevice& d) { return d.Queue(hdr, size); });
}
// Start and Stop are reached from the input functions only; an output has just Queue, Reset and
// Close to control its playing.
MMRESULT waveInStart(HWAVEIN h) {
    return With(h, [](WaveDevice& d) { return d.Start(); });
}
MMRESULT waveInStop(HWAVEIN h) {
    return With(h, [](WaveDevice& d) { return d.Stop(); });
}
MMRESULT waveInReset(HWAVEIN h) {
    return With(h, [](WaveDevice& d) { return d.Reset(); });
}
MMRESULT waveInClose(HWAVEIN h) { return kdx::media::audio::CloseWave(h); }
