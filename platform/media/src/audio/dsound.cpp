// DirectSound 8: the object, its primary buffer (a format holder) and
// secondary buffers played by SDL devices.
//
// Sections: primary buffer / secondary buffers / DirectSound object / creation
#include "platform/media/dsound.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/media/src/audio/sdl_audio.h"
#include "platform/media/src/com_object.h"

namespace kdx::media::audio {
namespace {

// Held through a shared_ptr by the DirectSound object and its primary buffer, so the buffer can
// still read the level after the object is gone. mu also guards the primary buffer's format and
// its creation.
struct SharedState {
    std::mutex mu;
    DWORD level = 0;  // cooperative level, 0 until set
};

// The spec is thrown away; SpecOf serves only as the check here. A null format fails before it is
// dereferenced.
bool ValidPcm(const WAVEFORMATEX* f) {
    SDL_AudioSpec spec;
    return f && SpecOf(*f, &spec);
}

// Without out this only reports the size needed, and then written is required. Otherwise the copy
// is cut to the smaller of size and the structure: a caller that passes 16 gets the first 16
// bytes, and 16 in written.
HRESULT CopyFormat(const WAVEFORMATEX& f, WAVEFORMATEX* out, DWORD size, DWORD* written) {
    if (!out) {
        if (!written) return DSERR_INVALIDPARAM;
        *written = sizeof(WAVEFORMATEX);
        return DS_OK;
    }
    const DWORD n = std::min<DWORD>(size, sizeof(WAVEFORMATEX));
    std::memcpy(out, &f, n);
    if (written) *written = n;
    return DS_OK;
}

// ---- primary buffer ----------------------------------------------------------------------------
// Holds the device format; playing happens in the secondary buffers.
class PrimaryBuffer final : public ComObject<IDirectSoundBuffer> {
public:
    explicit PrimaryBuffer(std::shared_ptr<SharedState> s) : state_(std::move(s)) {
        // Two 8-bit channels make a block of 2 bytes, and 22050 blocks a second make 44100 bytes.
        // This holds until SetFormat succeeds.
        format_ = WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 22050, 22050 * 2, 2, 8, 0};
    }
    HRESULT QueryInterface(REFIID riid, void** object) override {
        return Answer(riid, object, {&IID_IDirectSoundBuffer});
    }
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
        if (play) *play = 0;
        if (write) *write = 0;
        return DS_OK;
    }
    HRESULT GetFormat(WAVEFORMATEX* f, DWORD size, DWORD* written) override {
        std::lock_guard lk(state_->mu);
        return CopyFormat(format_, f, size, written);
    }
    HRESULT GetStatus(DWORD* status) override {
        if (!status) return DSERR_INVALIDPARAM;
        *status = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING;
        return DS_OK;
    }
    // Writing the primary buffer (DSSCL_WRITEPRIMARY) is not offered.
    HRESULT Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) override { return DSERR_PRIOLEVELNEEDED; }
    HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DSERR_INVALIDCALL; }
    // Nothing starts here, since the sound comes from the secondary buffers; a call without the
    // looping flag is refused.
    HRESULT Play(DWORD, DWORD, DWORD flags) override { return flags & DSBPLAY_LOOPING ? DS_OK : DSERR_INVALIDPARAM; }
    HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT SetFormat(const WAVEFORMATEX* f) override {
        if (!ValidPcm(f)) return DSERR_BADFORMAT;
        std::lock_guard lk(state_->mu);
        // Levels are compared as numbers, so the initial 0 is refused just like DSSCL_NORMAL.
        if (state_->level < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
        format_ = *f;
        // Only the fixed structure is kept, so a size for extra bytes behind it would describe
        // data that is not there.
        format_.cbSize = 0;
        return DS_OK;
    }
    HRESULT Stop() override { return DS_OK; }
    HRESULT Restore() override { return DS_OK; }

private:
    std::shared_ptr<SharedState> state_;
    WAVEFORMATEX format_;
};

// ---- secondary buffers -------------------------------------------------------------------------
// The device runs from creation and plays silence while the buffer is
// stopped, so that the play cursor moves exactly while it plays. A device
// that SDL reports gone makes the buffer lost.
class SecondaryBuffer final : public ComObject<IDirectSoundBuffer8> {
public:
    // Expects a format that SpecOf accepts and a size of at least two whole blocks;
    // CreateSoundBuffer ensures both. The memory starts as silence, so playing before the first
    // write is quiet.
    SecondaryBuffer(const WAVEFORMATEX& f, DWORD bytes) : format_(f), data_(bytes, SilenceOf(f)) {
        SDL_AudioSpec spec;
        SpecOf(f, &spec);
        // One device period in bytes, kept a block short of the buffer so that the write cursor
        // cannot wrap onto the play cursor. At 22050 Hz, 16-bit stereo, a period is 512 frames or
        // 2048 bytes; a buffer of 1024 bytes gets a lead of 1020 instead.
        ahead_ = std::min<DWORD>(static_cast<DWORD>(spec.samples) * f.nBlockAlign, bytes - f.nBlockAlign);
    }
    ~SecondaryBuffer() override {
        // SDL waits for a running callback before it closes the device, so Fill is finished before
        // the members are destroyed.
        if (device_) SDL_CloseAudioDevice(device_);
    }

    // Separate from the constructor because it can fail, and because SDL may call Fill as soon as
    // the device is unpaused, which needs a fully built object.
    bool OpenDevice() {
        device_ = audio::OpenDevice(false, format_, &SecondaryBuffer::Fill, this);
        if (device_) SDL_PauseAudioDevice(device_, 0);
        return device_ != 0;
    }

    HRESULT QueryInterface(REFIID riid, void** object) override {
        return Answer(riid, object, {&IID_IDirectSoundBuffer, &IID_IDirectSoundBuffer8});
    }

    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
        std::lock_guard lk(mu_);
        if (play) *play = position_;
        // The lead applies only while playing. With 4000 bytes, a position of 3000 and a lead of
        // 2048, the write cursor is at 5048 % 4000 = 1048.
        if (write) *write = playing_ ? (position_ + ahead_) % Size() : position_;
        return DS_OK;
    }

    HRESULT GetFormat(WAVEFORMATEX* f, DWORD size, DWORD* written) override {
        return CopyFormat(format_, f, size, written);
    }

    HRESULT GetStatus(DWORD* status) override {
        if (!status) return DSERR_INVALIDPARAM;
        if (Lost()) {
            *status = DSBSTATUS_BUFFERLOST;
            return DS_OK;
        }
        std::lock_guard lk(mu_);
        *status = (playing_ ? DSBSTATUS_PLAYING : 0) | (playing_ && looping_ ? DSBSTATUS_LOOPING : 0);
        return DS_OK;
    }

    HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                 DWORD flags) override {
        if (!part1 || !bytes1) return DSERR_INVALIDPARAM;
        if (Lost()) return DSERR_BUFFERLOST;
        // Each flag replaces the caller's value before the range check, so what was passed in its
        // place does not matter. GetCurrentPosition takes mu_ itself, so mu_ must not be held
        // here.
        if (flags & DSBLOCK_FROMWRITECURSOR) GetCurrentPosition(nullptr, &offset);
        if (flags & DSBLOCK_ENTIREBUFFER) bytes = Size();
        if (offset >= Size() || bytes == 0 || bytes > Size()) return DSERR_INVALIDPARAM;
        // A region that runs past the end continues at the start: 600 bytes from offset 800 of
        // 1000 give 200 bytes in part one and 400 from offset 0 in part two.
        const DWORD first = std::min(bytes, Size() - offset);
        *part1 = data_.data() + offset;
        *bytes1 = first;
        if (first < bytes && !part2) return DSERR_INVALIDPARAM;
        if (part2) *part2 = first < bytes ? data_.data() : nullptr;
        if (bytes2) *bytes2 = bytes - first;
        return DS_OK;
    }

    // Lock hands out the buffer's own memory, so there is nothing to copy back; only the pointers
    // and lengths are checked.
    HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) override {
        if (!Inside(part1, bytes1) || (part2 && !Inside(part2, bytes2))) return DSERR_INVALIDPARAM;
        return DS_OK;
    }

    HRESULT Play(DWORD, DWORD, DWORD flags) override {
        if (Lost()) return DSERR_BUFFERLOST;
        std::lock_guard lk(mu_);
        // The position is left alone, so playing resumes where Stop left it. A buffer that ran to
        // its end starts from 0, because Fill wraps the position before it stops.
        playing_ = true;
        looping_ = (flags & DSBPLAY_LOOPING) != 0;
        return DS_OK;
    }

    HRESULT SetCurrentPosition(DWORD position) override {
        if (position >= Size()) return DSERR_INVALIDPARAM;
        std::lock_guard lk(mu_);
        // Rounded down to a whole block so that playing starts on a frame: 1003 with blocks of 4
        // becomes 1000.
        position_ = position - position % format_.nBlockAlign;
        return DS_OK;
    }

    HRESULT SetFormat(const WAVEFORMATEX*) override { return DSERR_INVALIDCALL; }

    HRESULT Stop() override {
        std::lock_guard lk(mu_);
        // The device keeps running; Fill sees the flag at its next call and writes silence, and
        // the position stays where it is.
        playing_ = false;
        return DS_OK;
    }

    // A lost buffer gets a new device and starts stopped; its memory is
    // kept (the original asks the caller to fill it again anyway).
    HRESULT Restore() override {
        if (!Lost()) return DS_OK;
        // Done without mu_, since SDL waits for its callback here and Fill takes that lock.
        if (device_) SDL_CloseAudioDevice(device_);
        {
            std::lock_guard lk(mu_);
            playing_ = false;
        }
        // A failed open leaves device_ at 0, so the buffer still counts as lost and Restore can be
        // called again.
        return OpenDevice() ? DS_OK : DSERR_BUFFERLOST;
    }

private:
    DWORD Size() const { return static_cast<DWORD>(data_.size()); }
    bool Lost() const { return !device_ || SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED; }
    // The start is checked first, so the subtraction cannot go negative, and comparing n with the
    // room left avoids forming a pointer beyond the buffer. A pointer to the very end passes only
    // with a length of 0.
    bool Inside(const void* p, DWORD n) const {
        const auto* b = static_cast<const uint8_t*>(p);
        return b >= data_.data() && b <= data_.data() + data_.size() &&
               n <= static_cast<size_t>(data_.data() + data_.size() - b);
    }

    // Runs on SDL's audio thread and must fill len bytes. Each pass copies up to the buffer's end
    // and wraps there, where a buffer that does not loop stops itself. With 1000 bytes, position
    // 900 and 300 wanted, a looping buffer copies 100, then 200, and ends at position 200; one
    // that does not loop copies 100, and 200 bytes of silence follow.
    static void SDLCALL Fill(void* self, Uint8* stream, int len) {
        auto* b = static_cast<SecondaryBuffer*>(self);
        std::lock_guard lk(b->mu_);
        while (len > 0 && b->playing_) {
            const DWORD n = std::min<DWORD>(b->Size() - b->position_, static_cast<DWORD>(len));
            std::memcpy(stream, b->data_.data() + b->position_, n);
            stream += n;
            len -= static_cast<int>(n);
            b->position_ += n;
            if (b->position_ == b->Size()) {
                b->position_ = 0;
                if (!b->looping_) b->playing_ = false;
            }
        }
        // SDL2 does not clear the stream beforehand, so whatever was not copied has to be written
        // here.
        if (len > 0) std::memset(stream, SilenceOf(b->format_), static_cast<size_t>(len));
    }

    // Never changes after construction, so it is read without mu_.
    const WAVEFORMATEX format_;
    std::vector<uint8_t> data_;  // read by SDL's audio thread while playing
    DWORD ahead_ = 0;            // the write cursor's lead: one device period
    SDL_AudioDeviceID device_ = 0;
    std::mutex mu_;  // position and play state
    DWORD position_ = 0;
    bool playing_ = false;
    bool looping_ = false;
};

// ---- DirectSound object ------------------------------------------------------------------------
class DirectSound8 final : public ComObject<IDirectSound8> {
public:
    DirectSound8() : state_(std::make_shared<SharedState>()) {}
    ~DirectSound8() override {
        // Gives up the object's own reference only; a caller that still holds the primary buffer
        // can go on using it.
        if (primary_) primary_->Release();
    }

    HRESULT QueryInterface(REFIID riid, void** object) override { return Answer(riid, object, {&IID_IDirectSound8}); }

    HRESULT SetCooperativeLevel(HWND, DWORD level) override {
        // The window is ignored. The level is stored for the primary buffer's SetFormat, which is
        // what reads it.
        if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
        std::lock_guard lk(state_->mu);
        state_->level = level;
        return DS_OK;
    }

    // A primary request must leave size and format empty and gets the one primary buffer of this
    // object. Any other request gets a new buffer with an SDL device of its own.
    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, IDirectSoundBuffer** out, IUnknown* outer) override {
        if (!out) return DSERR_INVALIDPARAM;
        *out = nullptr;
        if (!desc || desc->dwSize != sizeof(DSBUFFERDESC) || outer) return DSERR_INVALIDPARAM;
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            if (desc->dwBufferBytes || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
            std::lock_guard lk(state_->mu);
            // Made on the first request and reused after that; the lock keeps two threads from
            // making one each.
            if (!primary_) primary_ = new (std::nothrow) PrimaryBuffer(state_);
            if (!primary_) return DSERR_OUTOFMEMORY;
            primary_->AddRef();
            *out = primary_;
            return DS_OK;
        }
        if (!ValidPcm(desc->lpwfxFormat)) return DSERR_BADFORMAT;
        const DWORD block = desc->lpwfxFormat->nBlockAlign;
        // Two blocks are the least that lets the write cursor lead by one block without meeting
        // the play cursor.
        if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX || desc->dwBufferBytes < 2 * block)
            return DSERR_INVALIDPARAM;
        WAVEFORMATEX f = *desc->lpwfxFormat;
        f.cbSize = 0;
        SecondaryBuffer* b = nullptr;
        // Besides the object itself, the constructor allocates the sample memory, and that can
        // throw too.
        try {
            // The size is cut to whole blocks, so 1003 bytes with blocks of 4 become 1000 and the
            // position wraps on a frame boundary.
            b = new SecondaryBuffer(f, desc->dwBufferBytes - desc->dwBufferBytes % block);
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        if (!b->OpenDevice()) {
            b->Release();
            return DSERR_NODRIVER;
        }
        *out = b;
        return DS_OK;
    }

private:
    std::shared_ptr<SharedState> state_;
    PrimaryBuffer* primary_ = nullptr;  // one reference held here
};

}  // namespace
}  // namespace kdx::media::audio

// ---- creation -------------------------------------------------------------------------------------
HRESULT DirectSoundCreate8(LPCGUID device, LPDIRECTSOUND8* out, IUnknown* outer) {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DSERR_INVALIDPARAM;
    if (device) return DSERR_NODRIVER;  // only the default device is offered
    // Starts the audio subsystem if needed, so that a missing driver shows up here and not at the
    // first buffer.
    if (!kdx::media::audio::Ready()) return DSERR_NODRIVER;
    auto* ds = new (std::nothrow) kdx::media::audio::DirectSound8;
    if (!ds) return DSERR_OUTOFMEMORY;
    *out = ds;
    return DS_OK;
}
