// Fuzz target: the AVI reader (identification, stamp table, headers, stream
// lists, top-level chunks, index) over the input as a file, every indexed
// chunk read back into a small buffer and tested for a key frame, and the
// WAVE reader over the same bytes.
#include <cstdint>
#include <vector>

#include "netclient/record/replay/AviReader.h"
#include "netclient/record/replay/WaveReader.h"

using namespace netclient::replay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryInput in(data, size);
    AviLayout layout;
    if (ReadAviLayout(in, &layout) == AviResult::kOk) {
        std::vector<uint8_t> buffer(4096);
        for (const AviChunk& c : layout.chunks) {
            const int64_t n = ReadAviChunk(in, c, buffer.data(), uint32_t(buffer.size()));
            if (n > 0 && c.video) AviKeyFrame(layout.videoCodec, buffer.data(), size_t(n));
        }
    }
    WaveFormat wave;
    ReadWaveFormat(in, &wave);
    return 0;
}
