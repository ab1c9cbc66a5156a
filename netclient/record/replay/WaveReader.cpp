/*
 * Finds the sample format and the sample data of a PCM WAVE file. ReadWaveFormat checks the RIFF
 * head through LooksLikeWave, walks the chunks by their sizes and ends with success at the data
 * chunk, which must come after the format chunk.
 */
#include "netclient/record/replay/WaveReader.h"

#include <algorithm>

namespace netclient::replay {
namespace {
constexpr int kMaxChunks = 64;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
}  // namespace

bool LooksLikeWave(ByteInput& in) {
    uint8_t head[12];
    return in.ReadAt(0, head, sizeof head) && Get32(head) == FourCC("RIFF") && Get32(head + 8) == FourCC("WAVE");
}

bool ReadWaveFormat(ByteInput& in, WaveFormat* out) {
    *out = WaveFormat{};
    if (!LooksLikeWave(in)) return false;
    const uint64_t size = in.Size();
    bool haveFormat = false;
    uint64_t p = 12;
    for (int n = 0; n < kMaxChunks && p + 8 <= size; ++n) {
        uint8_t head[8];
        if (!in.ReadAt(p, head, sizeof head)) return false;
        const uint32_t length = Get32(head + 4);
        if (Get32(head) == FourCC("fmt ")) {
            uint8_t f[16];
            if (length < sizeof f || !in.ReadAt(p + 8, f, sizeof f)) return false;
            const uint16_t tag = Get16(f);
            out->channels = Get16(f + 2);
            // Capped before the cast, so that a huge rate cannot turn negative.
            out->sampleRate = int(std::min<uint32_t>(Get32(f + 4), 0x7fffffff));
            out->bitsPerSample = Get16(f + 14);
            const int bits = out->bitsPerSample;
            if ((tag != kFormatPcm && tag != kFormatExtensible) || out->channels < 1 || out->channels > 8 ||
                out->sampleRate < 1000 || out->sampleRate > 384000 ||
                (bits != 8 && bits != 16 && bits != 24 && bits != 32))
                return false;
            haveFormat = true;
        } else if (Get32(head) == FourCC("data")) {
            if (!haveFormat) return false;
            out->dataOffset = p + 8;
            // The loop condition keeps dataOffset within the size, so the subtraction cannot wrap.
            out->dataLength = std::min<uint64_t>(length, size - out->dataOffset);
            const uint64_t frame = uint64_t(out->channels) * uint64_t(out->bitsPerSample / 8);
            // 997 bytes of 16-bit stereo, 4 bytes a frame, become 996. The frame size is at least
            // 1 because the format was checked.
            out->dataLength -= out->dataLength % frame;
            return true;
        }
        p += 8 + uint64_t(length) + (length & 1);
    }
    return false;
}

}  // namespace netclient::replay
