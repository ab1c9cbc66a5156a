#include "platform/media/wave_file.h"

#include <SDL.h>

#include <cstring>

#include "platform/media/src/audio/sdl_audio.h"

namespace kdx::media {
namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

size_t WaveImageSize(const uint8_t* head) {
    if (!head || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return 0;
    return static_cast<size_t>(Le32(head + 4)) + 8;
}

bool ParseWave(const uint8_t* image, size_t size, WaveImage* out) {
    if (!image || !out || size < 12 || WaveImageSize(image) == 0) return false;
    // The RIFF length may claim less than the image holds, never more.
    size = std::min(size, WaveImageSize(image));
    if (size < 12) return false;
    bool haveFormat = false;
    WAVEFORMATEX f{};
    size_t at = 12;
    while (at < size && size - at >= 8) {
        const uint8_t* chunk = image + at;
        const size_t length = Le32(chunk + 4);
        const size_t room = size - at - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || length > room) return false;
            f.wFormatTag = Le16(chunk + 8);
            f.nChannels = Le16(chunk + 10);
            f.nSamplesPerSec = Le32(chunk + 12);
            f.nBlockAlign = Le16(chunk + 20);
            f.wBitsPerSample = Le16(chunk + 22);
            // Writers disagree about the byte rate; it follows from the rest.
            f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
            SDL_AudioSpec spec;
            if (!audio::SpecOf(f, &spec)) return false;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return false;
            // A data length past the end (streaming writers leave it open)
            // takes what is there.
            const size_t bytes = std::min(length, room);
            out->format = f;
            out->samples = chunk + 8;
            out->bytes = bytes - bytes % f.nBlockAlign;
            return true;
        }
        if (length > room) return false;
        at += 8 + length + (length & 1);
    }
    return false;
}

}  // namespace kdx::media
