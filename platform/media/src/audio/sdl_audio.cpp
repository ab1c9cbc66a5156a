/*
 * Starts SDL's audio subsystem on demand, translates wave formats into SDL specs and opens devices
 * for them. OpenDevice and DeviceCount go through Ready, which chooses the driver under a lock and
 * remembers success only, so after a failure the next call tries again. SpecOf is both check and
 * translation: a format it refuses never reaches SDL.
 */
#include "platform/media/src/audio/sdl_audio.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace kdx::media::audio {
namespace {

std::mutex initMu;
bool started = false;

bool StartDriver(const char* name) {
    // SDL reads the hint when the subsystem starts, so it has to be set first.
    if (name) SDL_SetHint(SDL_HINT_AUDIODRIVER, name);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    return true;
}

}  // namespace

bool Ready() {
    std::lock_guard lk(initMu);
    if (started) return true;
    if (StartDriver(nullptr)) {
        const char* driver = SDL_GetCurrentAudioDriver();
        // A driver that lists no output device at all means a machine
        // without sound; SDL_GetNumAudioDevices answers -1 where a driver
        // cannot tell, and such a driver is kept.
        if (SDL_GetNumAudioDevices(0) != 0 || (driver && std::strcmp(driver, "dummy") == 0)) {
            started = true;
            return true;
        }
        std::fprintf(stderr, "media: the %s audio driver has no output device; sound goes to the dummy driver\n",
                     driver ? driver : "?");
        // Needed before the second start: with the subsystem still up, SDL_InitSubSystem would
        // only raise its count and keep the current driver.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else {
        std::fprintf(stderr, "media: no audio driver starts (%s); sound goes to the dummy driver\n", SDL_GetError());
    }
    started = StartDriver("dummy");
    return started;
}

bool SpecOf(const WAVEFORMATEX& f, SDL_AudioSpec* spec) {
    if (f.wFormatTag != WAVE_FORMAT_PCM || f.nChannels < 1 || f.nChannels > 8) return false;
    if (f.nSamplesPerSec < 1 || f.nSamplesPerSec > 384000) return false;
    SDL_AudioFormat format;
    switch (f.wBitsPerSample) {
    case 8: format = AUDIO_U8; break;
    case 16: format = AUDIO_S16LSB; break;
    case 32: format = AUDIO_S32LSB; break;
    default: return false;
    }
    // 16-bit stereo needs a block of 4 bytes, and at 44100 Hz a byte rate of 176400.
    if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return false;
    if (f.nAvgBytesPerSec != f.nSamplesPerSec * f.nBlockAlign) return false;
    *spec = SDL_AudioSpec{};
    spec->freq = static_cast<int>(f.nSamplesPerSec);
    spec->format = format;
    spec->channels = static_cast<Uint8>(f.nChannels);
    // About 20 ms a period: short enough for talk, long enough for a loaded machine.
    Uint16 samples = 128;
    while (samples < 4096 && samples * 50u < f.nSamplesPerSec) samples *= 2;
    // Doubled from 128 until it covers a fiftieth of a second or reaches 4096: 44100 Hz gives 1024
    // frames, about 23 ms, and 8000 Hz gives 256, which is 32 ms.
    spec->samples = samples;
    return true;
}

SDL_AudioDeviceID OpenDevice(bool capture, const WAVEFORMATEX& format, SDL_AudioCallback callback, void* user) {
    SDL_AudioSpec want, have;
    if (!SpecOf(format, &want) || !Ready()) return 0;
    want.callback = callback;
    want.userdata = user;
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, capture ? 1 : 0, &want, &have, 0);
    if (dev == 0) std::fprintf(stderr, "media: no %s device: %s\n", capture ? "capture" : "output", SDL_GetError());
    return dev;
}

int DeviceCount(bool capture) {
    if (!Ready()) return 0;
    const int n = SDL_GetNumAudioDevices(capture ? 1 : 0);
    // A negative count means the driver cannot list its devices; the default one may still open,
    // so it counts as one.
    return n < 0 ? 1 : n;
}

}  // namespace kdx::media::audio
