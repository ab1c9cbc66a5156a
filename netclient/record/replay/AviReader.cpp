/*
 * Turns the headers and the index of an AVI file into a list of video and audio chunks that can be
 * read by position. ReadAviLayout works from the front to the back: maker word and stamps, header
 * list, top-level chunks, index, then further RIFFs, where later steps start from positions found
 * by earlier ones. ReadAviChunk then fetches one listed chunk into the caller's buffer, and
 * AviKeyFrame looks at such bytes to tell whether decoding can begin there. No state is kept
 * between calls; results travel in the AviLayout.
 */
#include "netclient/record/replay/AviReader.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace netclient::replay {
namespace {

constexpr uint64_t kIdentificationAt = 328;
constexpr uint32_t kMaxStreams = 8;
constexpr uint32_t kMaxStreamHeader = 64;  // the field that holds a stream header
constexpr uint32_t kMinStreamHeader = 28;  // type, handler ... rate
constexpr int kMaxTopChunks = 64;
constexpr size_t kIndexBlockEntries = 4096;

// RIFF chunks start at even positions, so a chunk of 7 data bytes takes 8. The length field itself
// holds the unpadded 7.
uint64_t Padded(uint64_t n) { return n + (n & 1); }

bool IsMaker(const uint8_t* p) { return std::memcmp(p, record::kMakerWord, record::kMakerSize) == 0; }

// The fifth byte of text stays zero and ends the string for the comparisons, which ignore case. A
// handler that matches no name counts as H.264 (96).
uint8_t CodecOfHandler(uint32_t handler) {
    char text[5] = {};
    std::memcpy(text, &handler, 4);
    if (strcasecmp(text, "MJPG") == 0) return 26;
    // The alarm recording names H.265 "hev1", the clip export "HEVC".
    for (const char* name : {"HEVC", "hev1", "hvc1", "H265"})
        if (strcasecmp(text, name) == 0) return 98;
    return 96;
}

// The maker word (and the stamp table in front of it): kOk, kForeign or kDamaged.
AviResult ReadIdentification(ByteInput& in, AviLayout* out) {
    uint8_t id[record::kMakerSize];
    if (!in.ReadAt(kIdentificationAt, id, sizeof id)) return AviResult::kForeign;
    if (IsMaker(id)) return AviResult::kOk;
    // Without a stamp table the maker word may stand behind one 8-byte chunk head, at 336. The
    // chunk's code and size are not looked at.
    uint64_t makerAt = kIdentificationAt + 8;
    if (Get32(id) == FourCC("strd")) {
        const uint32_t size = Get32(id + 4);
        // Checked before the allocation, so that a size field from the file cannot ask for more
        // memory than the limit or the file's own size.
        if (size > kMaxStampTableBytes || size > in.Size()) return AviResult::kDamaged;
        std::vector<uint8_t> table(size);
        if (!in.ReadAt(kIdentificationAt + 8, table.data(), size)) return AviResult::kDamaged;
        out->stamps.resize(size / 4);
        for (size_t i = 0; i < out->stamps.size(); ++i) out->stamps[i] = Get32(table.data() + 4 * i);
        // Past the table comes another 8-byte chunk head. Two stamps make size 8, which puts the
        // maker word at 328 + 8 + 8 + 8 = 352.
        makerAt = kIdentificationAt + 8 + size + 8;
    }
    if (!in.ReadAt(makerAt, id, sizeof id) || !IsMaker(id)) {
        // A refused file must not leave stamps behind in the caller's layout.
        out->stamps.clear();
        return AviResult::kForeign;
    }
    return AviResult::kOk;
}

// The stream lists of the header list [from, end).
bool ReadStreams(ByteInput& in, uint64_t from, uint64_t end, AviLayout* out) {
    bool firstVideo = true;
    uint64_t p = from;
    // The count comes from the file and is capped. Fewer lists than announced are accepted as long
    // as the header list ends where the last one does.
    for (uint32_t i = 0; i < std::min(out->streamCount, kMaxStreams) && p < end; ++i) {
        uint8_t head[20];
        if (p + sizeof head > end || !in.ReadAt(p, head, sizeof head)) return false;
        // The 20 bytes are LIST, size, strl, strh and the stream header's size. The sums are
        // 64-bit, so a size near 4 GB cannot wrap round and pass the checks against end.
        const uint64_t listEnd = p + 8 + Padded(Get32(head + 4));
        const uint32_t h = Get32(head + 16);
        if (Get32(head) != FourCC("LIST") || Get32(head + 8) != FourCC("strl") || Get32(head + 12) != FourCC("strh") ||
            listEnd > end || h < kMinStreamHeader || h > kMaxStreamHeader || p + 20 + h + 8 > listEnd)
            return false;
        uint8_t strh[kMaxStreamHeader];
        if (!in.ReadAt(p + 20, strh, h)) return false;
        const uint64_t strfAt = p + 20 + Padded(h);
        uint8_t strf[8];
        if (!in.ReadAt(strfAt, strf, sizeof strf) || Get32(strf) != FourCC("strf") ||
            strfAt + 8 + Get32(strf + 4) > listEnd)
            return false;
        if (Get32(strh) == FourCC("auds")) {
            uint8_t format[8];
            if (Get32(strf + 4) < sizeof format || !in.ReadAt(strfAt + 8, format, sizeof format)) return false;
            // The second field of a wave format: the tag and the channel count take the four bytes
            // before it.
            out->audioSampleRate = Get32(format + 4);
        } else {
            out->videoCodec = CodecOfHandler(Get32(strh + 4));
            if (firstVideo) {
                const uint32_t scale = Get32(strh + 20), rate = Get32(strh + 24);
                // The rate is a fraction cut to whole frames: 25000 / 1000 gives 25, 30000 / 1001
                // gives 29. A scale of 0 or 1 takes the rate as it is, which also avoids dividing
                // by zero.
                const uint32_t fps = scale > 1 ? rate / scale : rate;
                out->framesPerSecond = fps == 0 ? 30 : fps;
                firstVideo = false;
            }
        }
        p = listEnd;
    }
    return true;
}

bool IsVideoCode(uint32_t code) { return code == FourCC("00dc") || code == FourCC("00db"); }
bool IsAudioCode(uint32_t code) { return code == FourCC("01wb"); }

bool ReadIndex(ByteInput& in, uint64_t at, uint32_t size, uint64_t movi, uint64_t fileEnd, AviLayout* out) {
    // An entry is 16 bytes: code, flags, offset, length. A partial entry at the end is dropped,
    // and reading in blocks of 4096 entries keeps the buffer at 64 KB for an index of any size.
    const size_t count = size / 16;
    std::vector<uint8_t> block;
    bool baseKnown = false;
    uint64_t base = 0;
    for (size_t first = 0; first < count; first += kIndexBlockEntries) {
        const size_t n = std::min(kIndexBlockEntries, count - first);
        block.resize(n * 16);
        if (!in.ReadAt(at + 8 + first * 16, block.data(), block.size())) return false;
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* e = block.data() + i * 16;
            const uint32_t code = Get32(e);
            const bool video = IsVideoCode(code);
            if (!video && !IsAudioCode(code)) continue;
            const uint32_t offset = Get32(e + 8);
            if (!baseKnown) {
                // Offsets are file positions in our files; other writers count
                // from the media list's type code.
                uint8_t c[4];
                // The first usable entry decides for the whole index: whichever base leads to a
                // chunk head with the entry's own code is kept. When neither does, the offsets
                // cannot be trusted and the file counts as damaged.
                if (in.ReadAt(offset, c, 4) && Get32(c) == code) {
                    base = 0;
                } else if (in.ReadAt(movi + 8 + offset, c, 4) && Get32(c) == code) {
                    base = movi + 8;
                } else {
                    return false;
                }
                baseKnown = true;
            }
            const uint64_t head = base + offset;
            if (head + 8 + Get32(e + 12) > fileEnd) continue;  // checked again when read
            out->chunks.push_back(AviChunk{head, Get32(e + 12), video});
        }
    }
    return true;
}

// The chunks of the media lists of the RIFFs after the first (OpenDML files
// beyond one RIFF), in file order, found by walking their heads; a RIFF or
// chunk that does not hold together ends the walk with what was found.
void ReadFurtherRiffs(ByteInput& in, uint64_t p, uint64_t fileSize, AviLayout* out) {
    while (p + 12 <= fileSize) {
        uint8_t riff[12];
        if (!in.ReadAt(p, riff, sizeof riff) || Get32(riff) != FourCC("RIFF") || Get32(riff + 8) != FourCC("AVIX"))
            return;
        // The end is at least 8 bytes past p even for a size of 0, so the outer loop moves forward
        // on each turn.
        const uint64_t riffEnd = std::min<uint64_t>(fileSize, p + 8 + Padded(Get32(riff + 4)));
        for (uint64_t q = p + 12; q + 12 <= riffEnd;) {
            uint8_t head[12];
            if (!in.ReadAt(q, head, sizeof head)) return;
            const uint64_t end = q + 8 + Padded(Get32(head + 4));
            if (Get32(head) == FourCC("LIST") && Get32(head + 8) == FourCC("movi")) {
                for (uint64_t c = q + 12; c + 8 <= std::min(end, riffEnd);) {
                    uint8_t chunk[8];
                    if (!in.ReadAt(c, chunk, sizeof chunk)) return;
                    const uint32_t code = Get32(chunk), length = Get32(chunk + 4);
                    // Stops at a chunk cut off by the end of the file; the chunks listed before it
                    // stay.
                    if (c + 8 + length > fileSize) return;
                    if (IsVideoCode(code) || IsAudioCode(code))
                        out->chunks.push_back(AviChunk{c, length, IsVideoCode(code)});
                    c += 8 + Padded(length);
                }
            }
            q = end;
        }
        p = riffEnd;
    }
}

}  // namespace

AviResult ReadAviLayout(ByteInput& in, AviLayout* out) {
    *out = AviLayout{};
    uint8_t riff[12];
    if (!in.ReadAt(0, riff, sizeof riff) || Get32(riff) != FourCC("RIFF")) return AviResult::kNotRiff;
    if (Get32(riff + 8) != FourCC("AVI ")) return AviResult::kForeign;
    if (const AviResult id = ReadIdentification(in, out); id != AviResult::kOk) return id;

    const uint64_t fileSize = in.Size();
    const uint64_t riffEnd = std::min<uint64_t>(fileSize, 8 + uint64_t(Get32(riff + 4)));
    uint8_t main[136];
    if (!in.ReadAt(0, main, sizeof main)) return AviResult::kDamaged;
    // The header list first, with the main header at its start.
    const uint64_t hdrlEnd = 12 + 8 + Padded(Get32(main + 16));
    if (Get32(main + 12) != FourCC("LIST") || Get32(main + 20) != FourCC("hdrl") ||
        Get32(main + 24) != FourCC("avih") || hdrlEnd > riffEnd)
        return AviResult::kDamaged;
    out->totalFrames = Get32(main + 48);
    out->streamCount = Get32(main + 56);
    out->width = Get32(main + 64);
    out->height = Get32(main + 68);
    // A main header of 56 bytes puts the first stream list at 88.
    const uint64_t streamsAt = 32 + Padded(Get32(main + 28));
    if (!ReadStreams(in, streamsAt, hdrlEnd, out)) return AviResult::kDamaged;

    // The top-level chunks after the header list: the media list and the index
    // are found by their codes.
    uint64_t movi = 0, idx1 = 0;
    uint32_t idx1Size = 0;
    uint64_t p = hdrlEnd;
    // The cap on the number of chunks bounds the walk over a file of tiny or empty chunks.
    for (int n = 0; n < kMaxTopChunks && p + 8 <= riffEnd; ++n) {
        uint8_t head[12];
        if (!in.ReadAt(p, head, 8)) break;
        const uint32_t size = Get32(head + 4);
        const uint64_t end = p + 8 + Padded(size);
        if (Get32(head) == FourCC("LIST") && size >= 4 && in.ReadAt(p + 8, head + 8, 4) &&
            Get32(head + 8) == FourCC("movi"))
            movi = p;
        if (Get32(head) == FourCC("idx1")) {
            if (p + 8 + uint64_t(size) > fileSize) return AviResult::kDamaged;
            idx1 = p;
            idx1Size = size;
        }
        p = end;
    }
    // Zero can stand for "not found" because position 0 holds the RIFF head. A media list whose
    // size runs past the RIFF ends the walk before an index is met, and so ends here too.
    if (movi == 0 || idx1 == 0) return AviResult::kDamaged;
    if (!ReadIndex(in, idx1, idx1Size, movi, fileSize, out)) return AviResult::kDamaged;
    ReadFurtherRiffs(in, riffEnd + (riffEnd & 1), fileSize, out);
    // The main header counts the first RIFF's frames only.
    const auto frames =
        uint32_t(std::count_if(out->chunks.begin(), out->chunks.end(), [](auto& c) { return c.video; }));
    // The larger count wins, so frames in further RIFFs are included and a header that counts more
    // than the index lists keeps its number.
    out->totalFrames = std::max(out->totalFrames, frames);

    return AviResult::kOk;
}

int64_t ReadAviChunk(ByteInput& in, const AviChunk& chunk, uint8_t* buffer, uint32_t capacity) {
    uint8_t head[8];
    // The capacity is compared first, so nothing is written to a buffer that is too small. A chunk
    // without data returns 0, not -1.
    if (chunk.length > capacity || !in.ReadAt(chunk.head, head, sizeof head)) return -1;
    const uint32_t code = Get32(head);
    if ((chunk.video ? !IsVideoCode(code) : !IsAudioCode(code)) || Get32(head + 4) != chunk.length) return -1;
    if (!in.ReadAt(chunk.head + 8, buffer, chunk.length)) return -1;
    return chunk.length;
}

bool AviKeyFrame(uint8_t videoCodec, const uint8_t* data, size_t length) {
    if (videoCodec == 26) return true;
    // The NAL units that start the frame (parameter sets come first).
    for (size_t i = 0; i + 3 < length; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        const uint8_t nal = data[i + 3];
        if (videoCodec == 98) {
            // The H.265 type sits in bits 1 to 6: 0x26 gives 19, an IDR picture, and 0x02 gives 1,
            // a trailing one.
            const int type = (nal >> 1) & 0x3f;
            if ((type >= 16 && type <= 21) || (type >= 32 && type <= 34)) return true;
            if (type < 32) return false;  // the first picture slice decides
        } else {
            // The H.264 type is the low five bits: 0x67 and 0x27 both give 7. Delimiters (9) and
            // SEI (6) decide nothing, and the scan goes on behind them.
            const int type = nal & 0x1f;
            if (type == 5 || type == 7 || type == 8) return true;
            if (type >= 1 && type <= 4) return false;
        }
        i += 3;
    }
    return false;
}

}  // namespace netclient::replay
