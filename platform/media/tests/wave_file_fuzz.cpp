// The RIFF WAVE reader on arbitrary bytes: what it answers must lie inside
// the image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/media/wave_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kdx::media::WaveImage w;
    if (kdx::media::ParseWave(data, size, &w)) {
        if (w.samples < data || w.samples + w.bytes > data + size) std::abort();
        if (w.bytes % w.format.nBlockAlign) std::abort();
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < w.bytes; ++i) sum = static_cast<uint8_t>(sum + w.samples[i]);
    }
    if (size >= 12) (void)kdx::media::WaveImageSize(data);
    return 0;
}
