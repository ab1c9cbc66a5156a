// PlaySoundW: one sound at a time for the process, played from a copy of
// its samples on an SDL device of the sound's own format.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/media/mmsystem.h"
#include "platform/media/src/audio/sdl_audio.h"
#include "platform/media/wave_file.h"

namespace kdx::media::audio {
namespace {

// A memory image bigger than this is refused: an alarm sound is a few
// seconds, and the RIFF length is all that bounds reading the image.
constexpr size_t kMaxImage = 64u << 20;

class SoundPlayer {
public:
    static SoundPlayer& Get() {
        static auto* p = new SoundPlayer;  // used until the process ends
        return *p;
    }

    bool Playing() {
        std::lock_guard lk(mu_);
        return device_ && !ended_;
    }

    void Stop() {
        std::lock_guard call(callMu_);
        StopLocked();
    }

private:
    // Under callMu_.
    void StopLocked() {
        SDL_AudioDeviceID old;
        {
            std::lock_guard lk(mu_);
            old = device_;
            device_ = 0;
            ended_ = true;
        }
        done_.notify_all();
        // After the lock: SDL waits for its audio thread, which may wait for it.
        if (old) SDL_CloseAudioDevice(old);
    }

public:
    bool Play(const WaveImage& w, bool loop, bool wait) {
        std::unique_lock call(callMu_);
        StopLocked();
        std::unique_lock lk(mu_);
        samples_.assign(w.samples, w.samples + w.bytes);
        format_ = w.format;
        position_ = 0;
        loop_ = loop;
        ended_ = false;
        lk.unlock();
        const SDL_AudioDeviceID dev = OpenDevice(false, w.format, &SoundPlayer::Fill, this);
        if (!dev) return false;
        lk.lock();
        device_ = dev;
        lk.unlock();
        SDL_PauseAudioDevice(dev, 0);
        call.unlock();
        if (!wait) return true;
        lk.lock();
        done_.wait(lk, [&] { return ended_ || device_ != dev; });
        lk.unlock();
        call.lock();
        lk.lock();
        const bool mine = device_ == dev;
        lk.unlock();
        if (mine) StopLocked();
        return true;
    }

private:
    static void SDLCALL Fill(void* self, Uint8* stream, int len) {
        auto* p = static_cast<SoundPlayer*>(self);
        bool finished = false;
        {
            std::lock_guard lk(p->mu_);
            while (len > 0 && !p->ended_ && !p->samples_.empty()) {
                const size_t n = std::min(p->samples_.size() - p->position_, static_cast<size_t>(len));
                std::memcpy(stream, p->samples_.data() + p->position_, n);
                stream += n;
                len -= static_cast<int>(n);
                p->position_ += n;
                if (p->position_ == p->samples_.size()) {
                    p->position_ = 0;
                    if (!p->loop_) p->ended_ = finished = true;
                }
            }
            if (len > 0) std::memset(stream, SilenceOf(p->format_), static_cast<size_t>(len));
            if (p->samples_.empty()) p->ended_ = finished = true;
        }
        if (finished) p->done_.notify_all();
    }

    std::mutex callMu_;  // one start at a time, so that no device is left behind
    std::mutex mu_;      // the playing state, also taken by SDL's audio thread
    std::condition_variable done_;
    SDL_AudioDeviceID device_ = 0;
    std::vector<uint8_t> samples_;
    WAVEFORMATEX format_{};
    size_t position_ = 0;
    bool loop_ = false;
    bool ended_ = true;
};

}  // namespace
}  // namespace kdx::media::audio

BOOL PlaySoundW(LPCWSTR sound, HMODULE, DWORD flags) {
    auto& player = kdx::media::audio::SoundPlayer::Get();
    if (!sound) {
        player.Stop();
        return TRUE;
    }
    if (!(flags & SND_MEMORY)) return FALSE;
    if ((flags & SND_LOOP) && !(flags & SND_ASYNC)) return FALSE;
    if ((flags & SND_NOSTOP) && player.Playing()) return FALSE;
    const auto* image = reinterpret_cast<const uint8_t*>(sound);
    const size_t size = kdx::media::WaveImageSize(image);
    kdx::media::WaveImage w;
    if (size == 0 || size > kdx::media::audio::kMaxImage || !kdx::media::ParseWave(image, size, &w)) {
        player.Stop();
        return FALSE;
    }
    return player.Play(w, (flags & SND_LOOP) != 0, !(flags & SND_ASYNC)) ? TRUE : FALSE;
}
