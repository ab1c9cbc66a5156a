#pragma once
// The AVI files the library writes (alarm recordings and clip exports) as
// local replay reads them: the maker word that marks them as ours, the
// optional stamp table ('strd'), the main header's numbers, the stream
// headers (video codec, audio sample rate) and the 'idx1' index.
//
// Everything is checked before it is used: chunk codes and sizes against the
// file, the stream header against its 64-byte field, the stamp table against
// its 216,000-byte limit, the index against the file. Index entries are kept
// as they stand; a chunk is checked again (code, length, inside the file)
// when it is read (ReadAviChunk).
#include <cstdint>
#include <vector>

#include "netclient/record/RecordFile.h"  // the maker word
#include "netclient/record/avio/Avio.h"   // the writer's frame limit
#include "netclient/record/replay/ReplayInput.h"

namespace netclient::replay {

// One 32-bit stamp for each frame the writer stores at most.
inline constexpr uint32_t kMaxStampTableBytes = uint32_t(kAviMaxVideoFrames) * 4;
static_assert(kMaxStampTableBytes == 216000);

// One video frame or audio block of the index.
struct AviChunk {
    uint64_t head = 0;  // file position of the chunk head
    uint32_t length = 0;
    bool video = false;
};

struct AviLayout {
    uint32_t totalFrames = 0;
    uint32_t streamCount = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t framesPerSecond = 30;
    uint8_t videoCodec = 96;  // 96 H.264, 98 H.265, 26 MJPEG
    uint32_t audioSampleRate = 0;
    std::vector<uint32_t> stamps;  // ms, one per video frame in order; may be empty
    std::vector<AviChunk> chunks;  // the index's video and audio entries in order
};

enum class AviResult {
    kNotRiff,  // not a RIFF file: try the other formats
    kForeign,  // RIFF without the maker word: refused
    kDamaged,  // ours, but a header, list or the index does not hold together
    kOk,
};

AviResult ReadAviLayout(ByteInput& in, AviLayout* out);

// Reads a chunk's data into buffer (capacity bytes) after checking its head
// against the index entry; the data length, or -1 when the chunk is missing,
// another chunk, or larger than the buffer.
int64_t ReadAviChunk(ByteInput& in, const AviChunk& chunk, uint8_t* buffer, uint32_t capacity);

// Whether a video chunk's data starts a picture decoding can begin with:
// every MJPEG frame; H.264 from a parameter set or an IDR slice; H.265 from a
// parameter set or an IRAP picture.
bool AviKeyFrame(uint8_t videoCodec, const uint8_t* data, size_t length);

}  // namespace netclient::replay
