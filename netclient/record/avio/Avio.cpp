/*
 * Builds an AVI file with one video and one audio stream on a FILE supplied by the caller, which
 * is flushed here but not closed. The set-up calls fill a state object, AVI_Init writes a
 * provisional header and opens the first movi list, and the write calls append chunks and note
 * their places. When a chunk would pass the RIFF size limit, the current RIFF is closed with its
 * indexes and an "AVIX" RIFF begun. AVI_close finishes the last RIFF and lays the final header
 * over the first, which works because the header's size is fixed. The first I/O error is kept in
 * the state and stops all later writing.
 */
#include "netclient/record/avio/Avio.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "netclient/record/LittleEndian.h"
#include "netclient/record/RecordFile.h"

using netclient::record::kMakerSize;
using netclient::record::kMakerWord;
using netclient::record::Put16;
using netclient::record::Put32;
using netclient::record::Put64;

namespace {

// Fixed places of the header.
constexpr int64_t kVideoStrl = 88;
// The video list takes 12 bytes of list head, 8 + 64 of strh and 8 + 40 of strf: 88 + 132 = 220.
constexpr int64_t kAudioStrl = 220;
// Likewise 220 + 12 + (8 + 64) + (8 + 16) = 328. These places must change together with the fields
// Header() emits.
constexpr int64_t kStampChunk = 328;
constexpr uint32_t kStrhSize = 64;
// Room for 54000 four-byte stamps.
constexpr size_t kMaxStampBytes = 216000;
// The stamp chunk, then a JUNK chunk holding the maker word (its data padded
// to 12 bytes), whatever size the stamp table takes.
constexpr int64_t kStampReserveEnd = kStampChunk + 8 + int64_t(kMaxStampBytes) + 8 + 12;
constexpr uint32_t kSuperEntries = 256;
// 24 bytes of index head, then 16 for each entry: a 64-bit offset, a size and a duration.
constexpr uint32_t kSuperIndexData = 24 + 16 * kSuperEntries;
constexpr int64_t kSuperIndex[2] = {kStampReserveEnd, kStampReserveEnd + 8 + kSuperIndexData};
constexpr int64_t kAudioStrlEnd = kSuperIndex[1] + 8 + kSuperIndexData;
constexpr int64_t kOdml = kAudioStrlEnd;
constexpr uint32_t kDmlhData = 248;
constexpr int64_t kHdrlEnd = kOdml + 12 + 8 + kDmlhData;
// Rounds up to a 512-byte boundary after leaving 8 bytes for the head of the padding chunk.
// kHdrlEnd is 224880, so the movi list starts at 225280 and the padding holds 392 bytes.
constexpr int64_t kMovi = (kHdrlEnd + 8 + 511) / 512 * 512;
constexpr uint32_t kKeyFlag = 0x10;  // AVIIF_KEYFRAME

enum class Codec { kH264, kH265, kMjpeg, kOther };

// The length is that of the data alone, without the 8-byte head or the pad byte.
struct Chunk {
    int64_t offset;  // the chunk head
    uint32_t length;
    bool key;
};

// One RIFF of the file; chunks[0] holds the video chunks and chunks[1] the audio.
struct Segment {
    int64_t riff;  // 'RIFF' head
    int64_t movi;  // 'LIST' head of its movi
    std::vector<Chunk> chunks[2];
};

// Describes one standard index chunk for the super index: size includes its 8-byte head, and
// duration counts video frames or audio blocks.
struct SuperEntry {
    int64_t offset;
    uint32_t size;
    uint32_t duration;
};

void PutTag(uint8_t* p, const char* tag) { std::memcpy(p, tag, 4); }

// A byte image being built, then written in one piece.
struct Bytes {
    std::vector<uint8_t> b;
    void Tag(const char* t) { b.insert(b.end(), t, t + 4); }
    void U16(uint32_t v) {
        uint8_t x[2];
        Put16(x, v);
        b.insert(b.end(), x, x + 2);
    }
    void U32(uint32_t v) {
        uint8_t x[4];
        Put32(x, v);
        b.insert(b.end(), x, x + 4);
    }
    void U64(uint64_t v) {
        uint8_t x[8];
        Put64(x, v);
        b.insert(b.end(), x, x + 8);
    }
    void Zeros(size_t n) { b.insert(b.end(), n, 0); }
};

// The code has no terminator, so its length is given explicitly. Upper-casing lets "avc1" and
// "AVC1" match alike.
Codec CodecOf(const char (&fourcc)[4]) {
    std::string f(fourcc, 4);
    for (char& c : f) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (f == "H264" || f == "AVC1" || f == "X264") return Codec::kH264;
    if (f == "HEVC" || f == "HEV1" || f == "HVC1" || f == "H265") return Codec::kH265;
    if (f == "MJPG") return Codec::kMjpeg;
    return Codec::kOther;
}

// A frame from which decoding can start: one whose parameter sets or IRAP
// picture come before its first other picture slice.
bool IsKeyFrame(Codec codec, const uint8_t* p, size_t n) {
    if (codec == Codec::kMjpeg || codec == Codec::kOther) return true;
    // Looks for the three-byte start code 00 00 01; the four-byte form is found one byte later.
    // The bound guarantees that the type byte after it exists.
    for (size_t i = 0; i + 3 < n; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1) continue;
        const uint8_t h = p[i + 3];
        if (codec == Codec::kH264) {
            // The type is the low five bits: 0x67 gives 7, a sequence parameter set, so the frame
            // is key; 0x41 gives 1, a non-IDR slice, so it is not. Other types, such as SEI (6),
            // are passed over and the search goes on.
            const int type = h & 0x1F;
            if (type == 5 || type == 7) return true;
            if (type >= 1 && type <= 4) return false;
        } else {
            // H.265 keeps the type in bits 1-6: 0x40 gives 32, a video parameter set, and 0x26
            // gives 19, an IDR picture; both mean key. 0x02 gives 1, an ordinary slice, and ends
            // the search.
            const int type = (h >> 1) & 0x3F;
            if ((type >= 16 && type <= 23) || type == 32 || type == 33) return true;
            if (type < 16) return false;
        }
        i += 3;
    }
    return false;
}

}  // namespace

// Everything known about the file being written. StateOf creates it on demand and avi_tag owns it.
struct AviWriterState {
    // set-up
    int width = 0, height = 0, fps = 30;
    char fourcc[4] = {'H', '2', '6', '4'};
    Codec codec = Codec::kH264;
    int channels = 1, rate = 8000, bits = 16, format = 1;
    uint64_t riffSize = kAviRiffSize;
    // progress
    bool initialised = false;
    bool failed = false;
    // The end of the appended data, and so the offset of the next chunk. WriteAt does not move it.
    int64_t pos = 0;
    std::vector<Segment> segments;
    std::vector<SuperEntry> super[2];
    std::vector<uint32_t> stamps;
    uint64_t audioBytes = 0;
    uint32_t firstRiffFrames = 0;
    uint32_t largestChunk = 0;

    // Bytes in one sample across all channels, for example 2 x 16 / 8 = 4. The floor of 1 keeps
    // the divisions by it valid.
    uint32_t BlockAlign() const { return uint32_t(std::max(1, channels * bits / 8)); }

    bool Write(std::FILE* f, const void* data, size_t n) {
        if (failed) return false;
        if (n && std::fwrite(data, 1, n, f) != n) failed = true;
        if (!failed) pos += int64_t(n);
        return !failed;
    }
    // Patches bytes already written and leaves the stream positioned there, so SeekEnd must come
    // before the next Write.
    bool WriteAt(std::FILE* f, int64_t at, const void* data, size_t n) {
        if (failed) return false;
        if (fseeko(f, off_t(at), SEEK_SET) != 0 || std::fwrite(data, 1, n, f) != n) failed = true;
        return !failed;
    }
    bool SeekEnd(std::FILE* f) {
        if (!failed && fseeko(f, off_t(pos), SEEK_SET) != 0) failed = true;
        return !failed;
    }
};

avi_tag::avi_tag() = default;
avi_tag::~avi_tag() = default;

// Dropping the state discards the settings, counts and chunk lists of an earlier file. The earlier
// stream is not closed.
void avi_tag::Reset(std::FILE* f) {
    stream = f;
    startTime = 0;
    state.reset();
}

namespace {

AviWriterState* StateOf(avi_tag* avi) {
    if (!avi) return nullptr;
    if (!avi->state) avi->state = std::make_unique<AviWriterState>();
    return avi->state.get();
}

// The header with the counts known so far; the same size every time.
std::vector<uint8_t> Header(const AviWriterState& s, bool final) {
    // False at AVI_Init, when no segment exists yet, and true at close if the file was split.
    const bool odml = s.segments.size() > 1;
    const uint32_t videoFrames = uint32_t(s.stamps.size());
    const uint32_t align = s.BlockAlign();
    Bytes h;
    h.Tag("RIFF");
    h.U32(0);  // patched with the first RIFF's size
    h.Tag("AVI ");
    h.Tag("LIST");
    // A list's size counts what follows its size field. This list starts at 12, so its contents
    // start at 20.
    h.U32(uint32_t(kHdrlEnd - 20));
    h.Tag("hdrl");
    h.Tag("avih");
    h.U32(56);
    // Microseconds per frame, such as 40000 at 25 frames per second.
    h.U32(uint32_t(1000000 / std::max(1, s.fps)));
    h.U32(uint32_t(
        std::min<uint64_t>(0xFFFFFFFFu, uint64_t(s.largestChunk) * uint64_t(s.fps) + uint64_t(s.rate) * align)));
    h.U32(0);
    h.U32(kKeyFlag);  // AVIF_HASINDEX
    // The main header counts only the first RIFF's frames once there are more; the total then goes
    // into dmlh below.
    h.U32(odml ? s.firstRiffFrames : videoFrames);
    h.U32(0);
    h.U32(2);
    h.U32(s.largestChunk);
    h.U32(uint32_t(s.width));
    h.U32(uint32_t(s.height));
    h.Zeros(16);
    // video stream list
    h.Tag("LIST");
    h.U32(uint32_t(kAudioStrl - kVideoStrl - 8));
    h.Tag("strl");
    h.Tag("strh");
    h.U32(kStrhSize);
    h.Tag("vids");
    h.b.insert(h.b.end(), s.fourcc, s.fourcc + 4);
    h.U32(0);
    h.U32(0);
    h.U32(0);
    h.U32(1);                // scale
    h.U32(uint32_t(s.fps));  // rate: frames per second
    h.U32(0);                // start
    h.U32(videoFrames);      // length
    h.U32(s.largestChunk);   // suggested buffer
    h.U32(0xFFFFFFFFu);      // quality
    h.U32(0);                // sample size
    h.U16(0);                // frame rectangle
    h.U16(0);
    h.U16(uint32_t(s.width));
    h.U16(uint32_t(s.height));
    h.Zeros(kStrhSize - 56);
    h.Tag("strf");
    h.U32(40);
    h.U32(40);
    h.U32(uint32_t(s.width));
    h.U32(uint32_t(s.height));
    h.U16(1);
    h.U16(24);
    h.b.insert(h.b.end(), s.fourcc, s.fourcc + 4);
    h.U32(uint32_t(s.width * s.height * 3));
    h.Zeros(16);
    // audio stream list, holding the stamp table and the reserves
    h.Tag("LIST");
    h.U32(uint32_t(kAudioStrlEnd - kAudioStrl - 8));
    h.Tag("strl");
    h.Tag("strh");
    h.U32(kStrhSize);
    h.Tag("auds");
    h.U32(0);
    h.U32(0);
    h.U32(0);
    h.U32(0);
    h.U32(align);                           // scale
    // Rate divided by scale gives sample blocks per second. For 8000 Hz mono at 16 bits that is
    // 16000 / 2 = 8000, and 16000 bytes of audio give a length of 8000 blocks, one second.
    h.U32(uint32_t(s.rate) * align);        // rate: bytes per second
    h.U32(0);                               // start
    h.U32(uint32_t(s.audioBytes / align));  // length in blocks
    h.U32(std::max<uint32_t>(s.largestChunk, 4096));
    h.U32(0xFFFFFFFFu);
    h.U32(align);  // sample size
    h.Zeros(8);
    h.Zeros(kStrhSize - 56);
    h.Tag("strf");
    h.U32(16);
    h.U16(uint32_t(s.format));
    h.U16(uint32_t(s.channels));
    h.U32(uint32_t(s.rate));
    h.U32(uint32_t(s.rate) * align);
    h.U16(align);
    h.U16(uint32_t(s.bits));
    // the stamp table (none until the end) and the maker word behind it
    const size_t stampBytes = final ? std::min(kMaxStampBytes, s.stamps.size() * 4) : 0;
    if (stampBytes > 0) {
        h.Tag("strd");
        h.U32(uint32_t(stampBytes));
        for (size_t i = 0; i < stampBytes / 4; ++i) h.U32(s.stamps[i]);
    }
    h.Tag("JUNK");
    // With the tag just added, size() is the place of the size field and the data starts 4 bytes
    // later. Without stamps this gives 216356 - 332 - 4 = 216020; a full table leaves exactly 12.
    h.U32(uint32_t(kStampReserveEnd - int64_t(h.b.size()) - 4));
    h.b.insert(h.b.end(), kMakerWord, kMakerWord + kMakerSize);
    h.Zeros(size_t(kStampReserveEnd) - h.b.size());
    // super indexes: filled once a second RIFF exists
    static const char* const kChunkIds[2] = {"00dc", "01wb"};
    // An unused super index is written as a JUNK chunk of the same size, so nothing behind it
    // moves when the final header replaces the first.
    for (int st = 0; st < 2; ++st) {
        h.Tag(odml ? "indx" : "JUNK");
        h.U32(kSuperIndexData);
        const size_t start = h.b.size();
        if (odml) {
            h.U16(4);
            h.b.push_back(0);
            h.b.push_back(0);  // AVI_INDEX_OF_INDEXES
            h.U32(uint32_t(s.super[st].size()));
            h.Tag(kChunkIds[st]);
            h.Zeros(12);
            for (const SuperEntry& e : s.super[st]) {
                h.U64(uint64_t(e.offset));
                h.U32(e.size);
                h.U32(e.duration);
            }
        }
        // Needs at most kSuperEntries entries, or the subtraction would wrap; WriteChunk enforces
        // that by refusing to open further segments.
        h.Zeros(kSuperIndexData - (h.b.size() - start));
    }
    // OpenDML header list
    if (odml) {
        h.Tag("LIST");
        h.U32(4 + 8 + kDmlhData);
        h.Tag("odml");
        h.Tag("dmlh");
        h.U32(kDmlhData);
        h.U32(videoFrames);
        h.Zeros(kDmlhData - 4);
    } else {
        // Covers the same bytes as the list it replaces, so the header list ends at kHdrlEnd
        // either way.
        h.Tag("JUNK");
        h.U32(4 + 8 + kDmlhData);
        h.Zeros(4 + 8 + kDmlhData);
    }
    // padding up to the movi list
    h.Tag("JUNK");
    h.U32(uint32_t(kMovi - kHdrlEnd - 8));
    h.Zeros(size_t(kMovi - kHdrlEnd - 8));
    return h.b;
}

bool BeginSegment(std::FILE* f, AviWriterState& s, bool first) {
    Segment seg;
    // The header has already written the first RIFF's head at offset 0, so only its movi list is
    // added here. Later segments write their own 12-byte RIFF head first.
    seg.riff = first ? 0 : s.pos;
    seg.movi = first ? kMovi : s.pos + 12;
    s.segments.push_back(std::move(seg));
    uint8_t head[24];
    size_t n = 0;
    if (!first) {
        PutTag(head, "RIFF");
        Put32(head + 4, 0);
        PutTag(head + 8, "AVIX");
        n = 12;
    }
    PutTag(head + n, "LIST");
    // The zero sizes are placeholders that EndSegment patches.
    Put32(head + n + 4, 0);
    PutTag(head + n + 8, "movi");
    return s.Write(f, head, n + 12);
}

// Closes the current RIFF: its standard indexes (OpenDML), the movi size,
// idx1 for the first RIFF, and the RIFF size.
bool EndSegment(std::FILE* f, AviWriterState& s, bool odml) {
    Segment& seg = s.segments.back();
    static const char* const kIxIds[2] = {"ix00", "ix01"};
    static const char* const kChunkIds[2] = {"00dc", "01wb"};
    if (odml) {
        for (int st = 0; st < 2; ++st) {
            const std::vector<Chunk>& chunks = seg.chunks[st];
            const int64_t base = seg.movi;
            Bytes ix;
            ix.Tag(kIxIds[st]);
            ix.U32(uint32_t(24 + 8 * chunks.size()));
            ix.U16(2);
            ix.b.push_back(0);
            ix.b.push_back(1);  // AVI_INDEX_OF_CHUNKS
            ix.U32(uint32_t(chunks.size()));
            ix.Tag(kChunkIds[st]);
            ix.U64(uint64_t(base));
            ix.U32(0);
            uint64_t duration = 0;
            for (const Chunk& c : chunks) {
                // Offsets point at the chunk's data and count from the movi list, so 32 bits are
                // enough even far into a large file.
                ix.U32(uint32_t(c.offset + 8 - base));
                // The top bit of the length marks a chunk that is not a key frame.
                ix.U32(c.length | (c.key ? 0 : 0x80000000u));
                duration += st == 0 ? 1 : c.length / s.BlockAlign();
            }
            // Recorded before the write because s.pos is still the start of this index chunk.
            s.super[st].push_back({s.pos, uint32_t(ix.b.size()), uint32_t(duration)});
            if (!s.Write(f, ix.b.data(), ix.b.size())) return false;
        }
    }
    uint8_t size[4];
    // Taken after the ix chunks and before idx1, because the former lie inside the movi list and
    // the latter follows it.
    Put32(size, uint32_t(s.pos - seg.movi - 8));
    if (!s.WriteAt(f, seg.movi + 4, size, 4) || !s.SeekEnd(f)) return false;
    if (s.segments.size() == 1) {
        Bytes idx;
        idx.Tag("idx1");
        idx.U32(uint32_t(16 * (seg.chunks[0].size() + seg.chunks[1].size())));
        // Chunks in file order: merge the two streams by offset.
        size_t a = 0, v = 0;
        const auto& vs = seg.chunks[0];
        const auto& as = seg.chunks[1];
        while (v < vs.size() || a < as.size()) {
            // Takes the video chunk when audio is used up or the video one lies earlier in the
            // file.
            const bool video = a >= as.size() || (v < vs.size() && vs[v].offset < as[a].offset);
            const Chunk& c = video ? vs[v++] : as[a++];
            idx.Tag(video ? "00dc" : "01wb");
            idx.U32(c.key ? kKeyFlag : 0);
            // Unlike the ix entries, these offsets count from the start of the file and point at
            // the chunk head.
            idx.U32(uint32_t(c.offset));
            idx.U32(c.length);
        }
        if (!s.Write(f, idx.b.data(), idx.b.size())) return false;
        s.firstRiffFrames = uint32_t(vs.size());
    }
    // The RIFF size comes last so that it includes idx1.
    Put32(size, uint32_t(s.pos - seg.riff - 8));
    return s.WriteAt(f, seg.riff + 4, size, 4) && s.SeekEnd(f);
}

// Returns -1 for a call that cannot be carried out and -2 for a write error or when the segment
// limit is reached.
int WriteChunk(avi_tag* avi, int stream, const void* data, long bytes, bool key) {
    AviWriterState* s = avi ? avi->state.get() : nullptr;
    if (!s || !s->initialised || !avi->stream || bytes < 0 || (bytes > 0 && !data)) return -1;
    if (s->failed) return -2;
    const uint32_t n = uint32_t(bytes);
    // Chunks are padded to an even length: 5 data bytes need 8 + 5 + 1 = 14.
    const uint64_t need = 8 + n + (n & 1);
    Segment* seg = &s->segments.back();
    // The first RIFF also keeps room for its idx1.
    const uint64_t idx1 = s->segments.size() == 1 ? 8 + 16 * (seg->chunks[0].size() + seg->chunks[1].size() + 1) : 0;
    // Both ix chunks need a 32-byte head and 8 bytes for each entry, counting the chunk about to
    // be added.
    const uint64_t ix = 2 * 32 + 8 * (seg->chunks[0].size() + seg->chunks[1].size() + 1);
    // The projected size includes the indexes still to be written. An empty segment takes its
    // chunk whatever the size, otherwise an oversized chunk would open one segment after another.
    if (uint64_t(s->pos - seg->riff) + need + idx1 + ix > s->riffSize &&
        !(seg->chunks[0].empty() && seg->chunks[1].empty())) {
        if (s->segments.size() >= kSuperEntries) return -2;
        if (!EndSegment(avi->stream, *s, true) || !BeginSegment(avi->stream, *s, false)) return -2;
        // BeginSegment grows the vector, which may move its elements, so the old pointer cannot be
        // used.
        seg = &s->segments.back();
    }
    uint8_t head[8];
    PutTag(head, stream == 0 ? "00dc" : "01wb");
    Put32(head + 4, n);
    const int64_t at = s->pos;
    static const uint8_t kPad = 0;
    if (!s->Write(avi->stream, head, 8) || !s->Write(avi->stream, data, n) ||
        ((n & 1) && !s->Write(avi->stream, &kPad, 1)))
        return -2;
    // Listed only after head, data and pad have all been written, so the indexes do not name a
    // partial chunk.
    seg->chunks[stream].push_back({at, n, key});
    s->largestChunk = std::max(s->largestChunk, n);
    return 0;
}

}  // namespace

int AVI_set_video(avi_tag* avi, int width, int height, double fps, const char* compressor) {
    AviWriterState* s = StateOf(avi);
    if (!s || s->initialised || width < 0 || height < 0 || !compressor || std::strlen(compressor) < 4) return -1;
    s->width = width;
    s->height = height;
    // Whole frames per second with scale 1: what replay reads at offset 132.
    const long rounded = std::isfinite(fps) ? std::lround(fps) : 0;
    s->fps = rounded < 1 || rounded > 1000 ? 30 : int(rounded);
    std::memcpy(s->fourcc, compressor, 4);
    s->codec = CodecOf(s->fourcc);
    return 0;
}

// Allowed after AVI_Init as well, because the final header takes the rate again at close. A rate
// out of range is refused here instead of being replaced by 30.
int AVI_set_frame_rate(avi_tag* avi, double fps) {
    AviWriterState* s = StateOf(avi);
    const long rounded = std::isfinite(fps) ? std::lround(fps) : 0;
    if (!s || rounded < 1 || rounded > 1000) return -1;
    s->fps = int(rounded);
    return 0;
}

int AVI_set_audio(avi_tag* avi, int channels, long rate, int bits, int format) {
    AviWriterState* s = StateOf(avi);
    if (!s || s->initialised || channels < 1 || channels > 8 || rate < 1 || rate > 384000 ||
        (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return -1;
    s->channels = channels;
    s->rate = int(rate);
    s->bits = bits;
    s->format = format;
    return 0;
}

void AVI_set_riff_size(avi_tag* avi, uint64_t bytes) {
    // The limit is read for each chunk, so a change during writing applies from the next one.
    if (AviWriterState* s = StateOf(avi)) s->riffSize = std::max<uint64_t>(bytes, 4096);
}

int AVI_Init(avi_tag* avi) {
    AviWriterState* s = StateOf(avi);
    if (!s || !avi->stream || s->initialised) return -1;
    s->initialised = true;
    if (fseeko(avi->stream, 0, SEEK_SET) != 0) s->failed = true;
    // Goes out with zero counts and no stamps to reserve the space; the sizes and counts are
    // filled in at close.
    const std::vector<uint8_t> header = Header(*s, false);
    if (!s->Write(avi->stream, header.data(), header.size())) return -2;
    return BeginSegment(avi->stream, *s, true) ? 0 : -2;
}

int AVI_write_frame(avi_tag* avi, const void* data, long bytes, uint32_t timestampMs) {
    AviWriterState* s = avi ? avi->state.get() : nullptr;
    if (!s || !s->initialised) return -1;
    // The frame limit also returns -2 but leaves failed unset, so AVI_write_failed can tell it
    // from an I/O error.
    if (long(s->stamps.size()) >= kAviMaxVideoFrames) return -2;
    const bool key = bytes > 0 && IsKeyFrame(s->codec, static_cast<const uint8_t*>(data), size_t(bytes));
    const int r = WriteChunk(avi, 0, data, bytes, key);
    // One stamp is kept for each stored frame, which makes the stamp count the video frame count
    // too.
    if (r == 0) s->stamps.push_back(timestampMs);
    return r;
}

int AVI_write_audio(avi_tag* avi, const void* data, long bytes, uint32_t /*timestampMs*/) {
    AviWriterState* s = avi ? avi->state.get() : nullptr;
    // Audio timing follows from the byte count; the stamp is not stored.
    const int r = WriteChunk(avi, 1, data, bytes, true);
    // A missing state has made WriteChunk return -1, so s is valid whenever r is 0.
    if (r == 0) s->audioBytes += uint64_t(bytes);
    return r;
}

int AVI_close(avi_tag* avi) {
    AviWriterState* s = avi ? avi->state.get() : nullptr;
    if (!s || !s->initialised || !avi->stream) return -1;
    const bool odml = s->segments.size() > 1;
    // The result may be ignored because an error stays in failed and is returned at the end.
    EndSegment(avi->stream, *s, odml);
    // Built after EndSegment, which supplies the first RIFF's frame count and the last super index
    // entries.
    const std::vector<uint8_t> header = Header(*s, true);
    // The first RIFF's size was written by EndSegment; keep it.
    s->WriteAt(avi->stream, 8, header.data() + 8, header.size() - 8);
    s->SeekEnd(avi->stream);
    if (std::fflush(avi->stream) != 0) s->failed = true;
    // Further writes are refused from here on, while the state stays available for the stamp count
    // and the failure flag.
    s->initialised = false;
    return s->failed ? -2 : 0;
}

long AVI_get_ts_count(const avi_tag* avi) { return avi && avi->state ? long(avi->state->stamps.size()) : 0; }

bool AVI_write_failed(const avi_tag* avi) { return avi && avi->state && avi->state->failed; }
