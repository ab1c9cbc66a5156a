#pragma once
// Reading RIFF WAVE images: the PCM format and where the samples are. Our
// own helper beside the Windows names, for PlaySoundW and for callers that
// read WAVE files themselves. Every length is checked against the image.
#include <cstddef>
#include <cstdint>

#include "platform/media/mmsystem.h"

namespace kdx::media {

struct WaveImage {
    WAVEFORMATEX format{};
    const uint8_t* samples = nullptr;  // inside the image
    size_t bytes = 0;                  // whole blocks only
};

// PCM (8, 16 or 32 bits, 1 to 8 channels) only; false for anything else, a
// truncated image or a data chunk missing before the end.
bool ParseWave(const uint8_t* image, size_t size, WaveImage* out);

// How many bytes a RIFF image says it has (its length field + 8), 0 when
// `head` (at least 12 bytes) is no RIFF WAVE header.
size_t WaveImageSize(const uint8_t* head);

}  // namespace kdx::media
