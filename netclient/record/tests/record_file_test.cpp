// The media record file: its exact layout, the write buffer's block edges,
// write errors, file names, and reading back (trailer, scan, older format,
// offsets beyond 4 GB).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "netclient/record/RecordFile.h"
#include "platform/base/tests/test_util.h"

using namespace netclient::record;
namespace fs = std::filesystem;

namespace {

// Builds one whole record, the packed header followed directly by its payload, so a test can hand
// it to the writer in a single Write. The length field comes from the payload, which keeps the two
// consistent. The 640x480 size is set for audio too, which lets the layout test show that it reads
// back as 0 there.
std::vector<uint8_t> Record(int media, int type, const std::vector<uint8_t>& payload, uint32_t timeMs) {
    RecordFrameHeader h;
    h.media = media;
    h.type = type;
    h.length = uint32_t(payload.size());
    h.width = 640;
    h.height = 480;
    h.timeMs = timeMs;
    std::vector<uint8_t> out(kFrameHeaderSize);
    h.Pack(out.data());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Returns true only if every byte reached the file. The fclose stands first in the result so that
// the handle is closed even after a short write, and because buffered data may fail only at that
// point.
bool WriteFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Copies with memcpy because the fields sit at unaligned places such as 39. The bytes are taken in
// host order, so the value is the little-endian one on a little-endian host. The caller must leave
// four bytes after at.
uint32_t Le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

}  // namespace

TEST(RecordFile, OneKeyFrameGivesTheExactLayoutAndReadsBack) {
    TempDir dir;
    const std::string path = (dir.path / "one.h264").string();
    RecordStreamBlock block;
    block.videoCodec = 96;
    block.audioCodec = 2;
    block.width = 1920;
    block.height = 1080;
    block.serverType = 3;
    block.frameRate = RecordFrameRate(25);
    RecordFileWriter w;
    ASSERT_TRUE(w.Open(path));
    ASSERT_TRUE(w.WriteHead(block));
    EXPECT_EQ(w.Position(), kFirstRecord);
    // The index entry takes the writer's current position, so AddIndex has to come before the key
    // frame's Write. Here that gives offset 39; called after the Write it would point at the audio
    // record.
    w.AddIndex(5000);
    const std::vector<uint8_t> key = Record(kMediaVideo, kKeyFrame, {0, 0, 0, 1, 0x65, 1, 2, 3}, 5000);
    ASSERT_TRUE(w.Write(key.data(), key.size()));
    const std::vector<uint8_t> audio = Record(kMediaAudio, 2, {0, 1, 1, 0, 0xAA, 0xBB}, 5010);
    ASSERT_TRUE(w.Write(audio.data(), audio.size()));
    EXPECT_EQ(w.Finish(), RecordFileWriter::End::kKept);

    const std::string f = readAll(path);
    const size_t records = 39 + key.size() + audio.size();
    // One index entry makes a trailer of 38 bytes: a 10-byte begin marker, a 16-byte entry, a
    // 4-byte count and an 8-byte end marker.
    ASSERT_EQ(f.size(), records + 10 + 16 + 4 + 8);
    EXPECT_EQ(f.substr(0, 11), "Velmoracine");
    EXPECT_EQ(uint8_t(f[11]), 96);
    EXPECT_EQ(uint8_t(f[12]), 2);
    // The casts to uint8_t matter where char is signed: 1920 is 0x0780, stored as 0x80 then 0x07,
    // and a plain 0x80 would be sign-extended and spoil the result.
    EXPECT_EQ(uint8_t(f[13]) | uint8_t(f[14]) << 8, 1920);
    EXPECT_EQ(uint8_t(f[15]) | uint8_t(f[16]) << 8, 1080);
    EXPECT_EQ(uint8_t(f[17]), 3);
    EXPECT_EQ(f.substr(18, 20), std::string(20, '\0'));
    EXPECT_EQ(uint8_t(f[38]), 25);
    // the key frame's header word: media 0, type 7, 8 bytes
    EXPECT_EQ(Le32(f, 39), (8u << 12) | (7u << 2));
    EXPECT_EQ(Le32(f, 39 + 8), 5000u);
    EXPECT_EQ(f.substr(records, 10), "BEGININDEX");
    EXPECT_EQ(Le32(f, records + 10), 39u);  // 64-bit offset, low word
    EXPECT_EQ(Le32(f, records + 14), 0u);
    EXPECT_EQ(Le32(f, records + 18), 5000u);
    EXPECT_EQ(Le32(f, records + 22), 0u);
    EXPECT_EQ(Le32(f, records + 26), 1u);
    EXPECT_EQ(f.substr(records + 30), "ENDINDEX");

    RecordFileReader r;
    ASSERT_TRUE(r.Open(path));
    EXPECT_EQ(r.GetFormat(), RecordFileReader::Format::kRecord);
    EXPECT_EQ(r.Block(), block);
    std::vector<RecordIndexEntry> index;
    ASSERT_TRUE(r.LoadIndex(&index));
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0].offset, 39);
    // With the index loaded, the data ends where the begin marker starts, so the trailer's bytes
    // are not taken for a record.
    EXPECT_EQ(r.DataEnd(), int64_t(records));
    ASSERT_TRUE(r.Seek(index[0].offset));
    RecordFrameHeader h;
    uint8_t buf[64];
    ASSERT_TRUE(r.ReadHeader(&h));
    EXPECT_EQ(h.media, kMediaVideo);
    EXPECT_EQ(h.type, kKeyFrame);
    EXPECT_EQ(h.width, 640);
    ASSERT_TRUE(r.ReadPayload(h, buf, sizeof buf));
    EXPECT_EQ(buf[4], 0x65);
    ASSERT_TRUE(r.ReadHeader(&h));
    EXPECT_EQ(h.media, kMediaAudio);
    EXPECT_EQ(h.width, 0);                   // audio records carry no size
    // A buffer that is too small must leave the reading position alone, because the next call
    // reads the same payload with the same header.
    EXPECT_FALSE(r.ReadPayload(h, buf, 3));  // does not fit: nothing read
    ASSERT_TRUE(r.ReadPayload(h, buf, sizeof buf));
    EXPECT_EQ(buf[4], 0xAA);
    EXPECT_FALSE(r.ReadHeader(&h));  // the trailer is not a record
}

// A full buffer is flushed by the next byte, not by the byte that fills it. File sizes are checked
// while the writer is still open, so they show what has really been written out, whereas Position
// also counts the bytes still in memory.
TEST(RecordFile, BufferIsWrittenInWholeBlocks) {
    TempDir dir;
    const std::string path = (dir.path / "blocks.h264").string();
    RecordFileWriter w;
    ASSERT_TRUE(w.Open(path));
    std::vector<uint8_t> data(RecordFileWriter::kBufferSize, 0x11);
    ASSERT_TRUE(w.Write(data.data(), data.size()));
    EXPECT_EQ(w.BufferFill(), RecordFileWriter::kBufferSize);  // full, still in memory
    EXPECT_EQ(fs::file_size(path), 0u);
    ASSERT_TRUE(w.Write("x", 1));
    EXPECT_EQ(fs::file_size(path), RecordFileWriter::kBufferSize);
    EXPECT_EQ(w.BufferFill(), 1u);
    // a write larger than two buffers lands whole blocks and keeps the rest
    std::vector<uint8_t> big(2 * RecordFileWriter::kBufferSize + 10, 0x22);
    // One byte is already buffered, so 2 * kBufferSize + 11 bytes are pending. Two whole blocks go
    // out, making three on disk, and 11 bytes stay in memory.
    ASSERT_TRUE(w.Write(big.data(), big.size()));
    EXPECT_EQ(fs::file_size(path), 3 * RecordFileWriter::kBufferSize);
    EXPECT_EQ(w.Position(), int64_t(RecordFileWriter::kBufferSize + 1 + big.size()));
}

// With no AddIndex call there is nothing to seek to, so Finish deletes the file although its
// writes succeeded. Finish also closes the writer, which is why a second call reports kNotOpen.
TEST(RecordFile, WithoutKeyFrameTheFileIsRemoved) {
    TempDir dir;
    const std::string path = (dir.path / "none.h264").string();
    RecordFileWriter w;
    ASSERT_TRUE(w.Open(path));
    ASSERT_TRUE(w.WriteHead({}));
    const std::vector<uint8_t> p = Record(kMediaVideo, 1, {1, 2, 3}, 10);
    ASSERT_TRUE(w.Write(p.data(), p.size()));
    EXPECT_EQ(w.Finish(), RecordFileWriter::End::kDeleted);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(w.Finish(), RecordFileWriter::End::kNotOpen);
}

TEST(RecordFile, WriteErrorsAreKeptAndReported) {
    RecordFileWriter w;
    // On Linux this device can be opened, but each write to it fails with "no space left", which
    // gives a write error without filling a disk.
    ASSERT_TRUE(w.Open("/dev/full"));
    w.AddIndex(1);  // an indexed file is never removed
    std::vector<uint8_t> data(RecordFileWriter::kBufferSize, 0);
    EXPECT_TRUE(w.Write(data.data(), data.size()));  // still in memory
    EXPECT_FALSE(w.Write("x", 1));                   // the block's write fails
    EXPECT_TRUE(w.Failed());
    EXPECT_FALSE(w.Write("y", 1));  // and nothing is taken after it
    EXPECT_EQ(w.Finish(), RecordFileWriter::End::kFailed);

    // an error that shows only at the end (the trailer's flush) is reported too
    RecordFileWriter late;
    ASSERT_TRUE(late.Open("/dev/full"));
    late.AddIndex(1);
    // Three bytes stay in the buffer, so this Write succeeds and Finish is the first call that
    // touches the device.
    ASSERT_TRUE(late.Write("abc", 3));
    EXPECT_EQ(late.Finish(), RecordFileWriter::End::kFailed);
    EXPECT_FALSE(RecordFileWriter().Open("/nonexistent-dir/x.h264"));
}

TEST(RecordFile, NamesAndFrameRates) {
    struct Case {
        const char* path;
        int codec;
        const char* expected;
    } cases[] = {
        {"/r/cam", 96, "/r/cam.h264"},
        {"/r/cam", 0, "/r/cam.h264"},
        {"/r/cam", 98, "/r/cam.h265"},
        {"/r/cam", 26, "/r/cam.mjpeg"},
        {"/r/cam.h264", 96, "/r/cam.h264"},
        {"/r/cam.h265", 98, "/r/cam.h265"},
        // compared as an extension, not as a substring anywhere
        {"/r/cam.h264.old", 96, "/r/cam.h264.old.h264"},
        {"/r/a.h264/cam", 96, "/r/a.h264/cam.h264"},
        {"/r/cam.h264", 98, "/r/cam.h264.h265"},
    };
    // A path that already ends in its codec's own extension is kept, and otherwise the extension
    // is appended, never swapped: codec 98 turns cam.h264 into cam.h264.h265. Codec 0 is named
    // like 96.
    for (const Case& c : cases) EXPECT_EQ(RecordFilePath(c.path, c.codec), c.expected) << c.path;
    // 30 is both the highest rate kept and the fallback: 0, -5 and 31 all become 30, while 25 and
    // 30 pass unchanged.
    EXPECT_EQ(RecordFrameRate(0), 30);
    EXPECT_EQ(RecordFrameRate(31), 30);
    EXPECT_EQ(RecordFrameRate(-5), 30);
    EXPECT_EQ(RecordFrameRate(25), 25);
    EXPECT_EQ(RecordFrameRate(30), 30);
}

TEST(RecordFile, IndexIsRebuiltWhenTheTrailerIsMissingOrDamaged) {
    TempDir dir;
    const std::string path = (dir.path / "scan.h264").string();
    RecordFileWriter w;
    ASSERT_TRUE(w.Open(path));
    ASSERT_TRUE(w.WriteHead({}));
    std::vector<int64_t> keys;
    // Key frames fall at i = 0 and i = 3, with times 1000 and 1120. Payloads run from 100 to 105
    // bytes, so a scan has to follow each record's own length to find the second key frame.
    for (uint32_t i = 0; i < 6; ++i) {
        const int type = i % 3 == 0 ? kKeyFrame : 1;
        if (type == kKeyFrame) {
            keys.push_back(w.Position());
            w.AddIndex(1000 + i * 40);
        }
        const std::vector<uint8_t> p =
            Record(kMediaVideo, type, std::vector<uint8_t>(100 + i, uint8_t(i)), 1000 + i * 40);
        ASSERT_TRUE(w.Write(p.data(), p.size()));
    }
    ASSERT_EQ(w.Finish(), RecordFileWriter::End::kKept);
    const std::string whole = readAll(path);
    // Where the trailer starts, counted back from the end of the file with its two entries. The
    // cases below cut or damage the file relative to this place.
    const size_t trailer = whole.size() - (kTrailerFixed + 2 * kIndexEntrySize);

    struct Case {
        const char* what;
        std::string bytes;
        bool fromTrailer;
    } cases[] = {
        {"whole", whole, true},
        {"no trailer", whole.substr(0, trailer), false},
        {"last record cut short", whole.substr(0, trailer - 3), false},
        {"count too large",
         [&] {
             std::string s = whole;
             // The count sits just before the 8-byte end marker, so its low byte is 12 from the
             // end. The change turns 2 entries into 255, which would need 4080 bytes of index.
             s[s.size() - 12] = char(0xFF);
             return s;
         }(),
         false},
        {"entry outside the records",
         [&] {
             std::string s = whole;
             // Skips the 10-byte marker and sets byte 5 of the first entry's 64-bit offset, which
             // adds 0x40 << 40, or 2^46, to it.
             s[trailer + 10 + 5] = 0x40;  // offset far beyond the file
             return s;
         }(),
         false},
        {"begin marker damaged",
         [&] {
             std::string s = whole;
             s[trailer] = 'X';
             return s;
         }(),
         false},
    };
    for (const Case& c : cases) {
        const std::string p = (dir.path / "case.h264").string();
        ASSERT_TRUE(WriteFile(p, c.bytes));
        RecordFileReader r;
        ASSERT_TRUE(r.Open(p)) << c.what;
        std::vector<RecordIndexEntry> index;
        // False does not mean failure here: the return value tells whether the index came from the
        // trailer. When it did not, the vector is still filled by scanning the records, and both
        // ways must give the same entries.
        EXPECT_EQ(r.LoadIndex(&index), c.fromTrailer) << c.what;
        ASSERT_EQ(index.size(), 2u) << c.what;
        EXPECT_EQ(index[0].offset, keys[0]) << c.what;
        EXPECT_EQ(index[0].timeMs, 1000u) << c.what;
        EXPECT_EQ(index[1].offset, keys[1]) << c.what;
        // the records end where the trailer begins, or at the last whole record
        r.Seek(keys[1]);
        RecordFrameHeader h;
        int records = 0;
        while (r.ReadHeader(&h) && r.SkipPayload(h)) ++records;
        // From the second key frame on there are records 3, 4 and 5. Cutting 3 bytes off the last
        // payload leaves two whole ones. The std::string makes this a comparison of text rather
        // than of pointers.
        EXPECT_EQ(records, c.what == std::string("last record cut short") ? 2 : 3) << c.what;
    }
}

// Searches return a position in the index, or -1 when no entry fits. "After" is strict, so time
// 1000 gives entry 1, while the "at or" forms accept an equal time. FirstEntryBeyond compares file
// offsets instead of times, also strictly.
TEST(RecordFile, IndexSearches) {
    const std::vector<RecordIndexEntry> index = {{39, 1000, 0}, {500, 2000, 0}, {900, 3000, 0}};
    EXPECT_EQ(FirstEntryAfter(index, 1000), 1);
    EXPECT_EQ(FirstEntryAfter(index, 3000), -1);
    EXPECT_EQ(FirstEntryAtOrAfter(index, 2000), 1);
    EXPECT_EQ(LastEntryAtOrBefore(index, 2999), 1);
    EXPECT_EQ(LastEntryAtOrBefore(index, 999), -1);
    EXPECT_EQ(FirstEntryBeyond(index, 500), 2);
    EXPECT_EQ(FirstEntryBeyond(index, 900), -1);
}

TEST(RecordFile, OlderFormatReads) {
    TempDir dir;
    std::string f = std::string(kOldBanner, kOldBannerSize) + char(12);
    // Appends a record with the older 8-byte header, a packed word and a time, with no picture
    // size. The word has media in its low two bits, the type from bit 2 and the length from bit
    // 12, as in the newer format.
    auto rec = [&](int media, int type, uint32_t len, uint32_t t) {
        const uint32_t word = uint32_t(media) | uint32_t(type) << 2 | len << 12;
        f.append(reinterpret_cast<const char*>(&word), 4);
        f.append(reinterpret_cast<const char*>(&t), 4);
        f.append(len, 'p');
    };
    rec(0, 7, 10, 100);
    rec(1, 1, 6, 110);
    const uint32_t second = uint32_t(f.size());
    rec(0, 7, 20, 200);
    const std::string records = f;
    f += "BEGININDEX";
    // Older entries are pairs of 32-bit offset and time, 8 bytes each instead of 16. With the
    // first record at 39, the second key frame lies at 39 + 18 + 14 = 71.
    const uint32_t entries[4] = {39, 100, second, 200};
    f.append(reinterpret_cast<const char*>(entries), sizeof entries);
    const uint32_t n = 2;
    f.append(reinterpret_cast<const char*>(&n), 4);
    f += "ENDINDEX";
    for (const std::string& bytes : {f, records}) {
        const std::string p = (dir.path / "old.rec").string();
        ASSERT_TRUE(WriteFile(p, bytes));
        RecordFileReader r;
        ASSERT_TRUE(r.Open(p));
        EXPECT_EQ(r.GetFormat(), RecordFileReader::Format::kOld);
        EXPECT_EQ(r.Block().frameRate, 12);
        std::vector<RecordIndexEntry> index;
        // The first pass has the trailer and loads the index from it; the second lacks it, so the
        // index is rebuilt by the scan and the result is false.
        EXPECT_EQ(r.LoadIndex(&index), bytes.size() == f.size());
        ASSERT_EQ(index.size(), 2u);
        EXPECT_EQ(index[1].offset, second);
        EXPECT_EQ(index[1].timeMs, 200u);
        RecordFrameHeader h;
        // There is no Seek before this read: after LoadIndex the reader must stand at the first
        // record, even when the whole file was scanned.
        ASSERT_TRUE(r.ReadHeader(&h));
        EXPECT_EQ(h.length, 10u);
        EXPECT_EQ(h.timeMs, 100u);
        ASSERT_TRUE(r.SkipPayload(h));
        ASSERT_TRUE(r.ReadHeader(&h));
        EXPECT_EQ(h.media, kMediaAudio);
    }
    // neither the maker word nor the banner
    const std::string p = (dir.path / "other").string();
    ASSERT_TRUE(WriteFile(p, "RIFF....AVI "));
    EXPECT_FALSE(RecordFileReader().Open(p));
}

TEST(RecordFile, OffsetsBeyondFourGigabytes) {
    // A sparse file: the head, a hole, one key frame past 4 GB, the trailer.
    TempDir dir;
    const std::string path = (dir.path / "sparse.h264").string();
    // This is 2^32 + 4096, so an offset cut to 32 bits would become 4096 and land in the hole
    // instead of on the key frame.
    const int64_t at = (int64_t(1) << 32) + 4096;
    {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        uint8_t head[kMakerSize + kStreamBlockSize];
        std::memcpy(head, kMakerWord, kMakerSize);
        uint8_t block[kStreamBlockSize];
        RecordStreamBlock{}.Pack(block);
        std::memcpy(head + kMakerSize, block, sizeof block);
        ASSERT_EQ(::pwrite(fd, head, sizeof head, 0), ssize_t(sizeof head));
        std::vector<uint8_t> rec = Record(kMediaVideo, kKeyFrame, std::vector<uint8_t>(50, 7), 777);
        std::string tail(reinterpret_cast<const char*>(rec.data()), rec.size());
        tail += "BEGININDEX";
        const uint64_t off = uint64_t(at);
        // The time and a zero word fill the entry up to its 16 bytes after the 64-bit offset.
        const uint32_t t[2] = {777, 0};
        tail.append(reinterpret_cast<const char*>(&off), 8);
        tail.append(reinterpret_cast<const char*>(t), 8);
        const uint32_t n = 1;
        tail.append(reinterpret_cast<const char*>(&n), 4);
        tail += "ENDINDEX";
        // Writing at a far offset leaves the range before it as a hole that reads as zeros, so a
        // file system with sparse files stores little more than the two ends.
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), at), ssize_t(tail.size()));
        ::close(fd);
    }
    RecordFileReader r;
    ASSERT_TRUE(r.Open(path));
    std::vector<RecordIndexEntry> index;
    // True is required here, so the 64-bit offset is known to come from the trailer's entry and
    // not from a scan.
    ASSERT_TRUE(r.LoadIndex(&index));
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0].offset, at);
    ASSERT_TRUE(r.Seek(index[0].offset));
    RecordFrameHeader h;
    ASSERT_TRUE(r.ReadHeader(&h));
    EXPECT_EQ(h.timeMs, 777u);
    EXPECT_EQ(h.length, 50u);
}
