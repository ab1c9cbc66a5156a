#pragma once
// The PCM WAVE files local replay plays: the format chunk and where the
// samples are. The chunks are walked by their codes (files written by other
// tools carry more than the canonical 44-byte header), each checked against
// the file.
#include <cstdint>

#include "netclient/record/replay/ReplayInput.h"

namespace netclient::replay {

struct WaveFormat {
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    uint64_t dataOffset = 0;
    uint64_t dataLength = 0;  // cut to the end of the file
};

// Whether the file starts as a WAVE file at all ("RIFF" ... "WAVE").
bool LooksLikeWave(ByteInput& in);
// False for anything but uncompressed PCM of 1-8 channels and 8, 16, 24 or
// 32 bits, or a file without its format or data chunk.
bool ReadWaveFormat(ByteInput& in, WaveFormat* out);

}  // namespace netclient::replay
