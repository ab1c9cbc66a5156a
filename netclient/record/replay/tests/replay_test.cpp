// Local replay: the AVI and WAVE readers on files with one fault each, the
// file source over AVI, record and WAVE files (frames and time stamps as the
// conduits receive them, seeks to key frames, the end), and the replay
// exports over a session drawing into a headless window.
//
// Sections: fixtures / AVI reader / WAVE reader / file source / exports
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netclient/NQNetClient.h"
#include "netclient/api/StreamSession.h"
#include "netclient/core/Notify.h"
#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/media/AVDisplay.h"
#include "netclient/media/BufferConduit.h"
#include "netclient/record/RecordFile.h"
#include "netclient/record/avio/Avio.h"
#include "netclient/record/replay/AVSourceFile.h"
#include "netclient/record/replay/AviReader.h"
#include "netclient/record/replay/WaveReader.h"
#include "platform/ui/tests/headless.h"
#include "tests/support/TestPaths.h"

using namespace netclient::replay;
using namespace std::chrono_literals;

namespace {

// ---- fixtures ----------------------------------------------------------------------------------------

void Put32(std::vector<uint8_t>& b, uint32_t v) {
    // Lowest byte first: 0x12345678 is appended as 78 56 34 12.
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void PutCode(std::vector<uint8_t>& b, const char* c) { b.insert(b.end(), c, c + 4); }
// Overwrites four bytes in place, where Put32 appends. The position must lie inside the vector, as
// nothing checks it.
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// An AVI file as the library writes it (the alarm recording's and the clip
// export's writer), with the maker word then moved or removed when asked:
// at 328 in place of the stamp table, at 336 behind a chunk head, or gone.
struct AviSpec {
    enum Mark { kAfterStamps, kAt328, kAt336, kNone } mark = kAfterStamps;
    const char* handler = "H264";
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint32_t> stamps;             // each frame's time stamp (40 ms apart from 0 when not given)
    std::vector<std::vector<uint8_t>> audio;  // one block after each frame, when given
    uint64_t riffSize = 0;                    // where the writer begins the next RIFF (0: its own choice)
};

// Writes the file through the library's own writer into a temporary file, reads it back and only
// then moves the maker word. The reader is thus tested against real writer output, with byte
// positions known from that layout.
std::vector<uint8_t> MakeAvi(const AviSpec& a) {
    std::FILE* f = std::tmpfile();
    avi_tag avi;
    avi.Reset(f);
    EXPECT_EQ(AVI_set_video(&avi, 352, 288, 25.0, a.handler), 0);
    if (!a.audio.empty()) {
        EXPECT_EQ(AVI_set_audio(&avi, 1, 8000, 16, 1), 0);
    }
    if (a.riffSize) AVI_set_riff_size(&avi, a.riffSize);
    EXPECT_EQ(AVI_Init(&avi), 0);
    for (size_t i = 0; i < a.frames.size(); ++i) {
        // A stamp list shorter than the frames is filled up with 40 ms steps, so frame 3 without a
        // stamp of its own gets 120.
        const uint32_t stamp = i < a.stamps.size() ? a.stamps[i] : uint32_t(40 * i);
        EXPECT_EQ(AVI_write_frame(&avi, a.frames[i].data(), long(a.frames[i].size()), stamp), 0);
        // The audio block follows its frame with the same stamp. Two frames and one block
        // therefore give an index of video, audio, video.
        if (i < a.audio.size()) {
            EXPECT_EQ(AVI_write_audio(&avi, a.audio[i].data(), long(a.audio[i].size()), stamp), 0);
        }
    }
    EXPECT_EQ(AVI_close(&avi), 0);
    // The size is the position the writer leaves behind, so this depends on AVI_close ending at
    // the end of the file and leaving the stream open.
    std::vector<uint8_t> b(size_t(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(b.data(), 1, b.size(), f), b.size());
    std::fclose(f);
    const char* maker = "Velmoracine";
    switch (a.mark) {
    case AviSpec::kAfterStamps: break;
    // The 11 bytes cover the table's code, its size and the first bytes of its data. The reader
    // meets the maker word first and reads no stamps.
    case AviSpec::kAt328: std::memcpy(&b[328], maker, 11); break;
    case AviSpec::kAt336:
        // With another code at 328 the reader takes no stamp table and looks 8 bytes further on,
        // where the next line puts the maker word.
        std::memcpy(&b[328], "JUNK", 4);
        std::memcpy(&b[336], maker, 11);
        break;
    case AviSpec::kNone: {
        auto at = std::search(b.begin(), b.end(), maker, maker + 11);
        EXPECT_NE(at, b.end());
        *at = 'X';
        break;
    }
    }
    return b;
}

// Where the index of a file of one RIFF begins.
size_t Idx1(const std::vector<uint8_t>& b) {
    // The last match is taken, since the same four bytes could turn up by chance in the frame data
    // before the index.
    const char code[] = "idx1";
    return size_t(std::find_end(b.begin(), b.end(), code, code + 4) - b.begin());
}

// A record file laid out by hand: for the older format (which nothing
// writes any more), a file with holes past 4 GB, a trailer counting no entry
// (the writer deletes such files). Records are added in order; Place moves the
// next one further into the file (the hole stays sparse).
class RecordFixture {
public:
    // Both heads are 39 bytes long: 38 + 1 in the older format, 11 + 7 + 20 + 1 in the other. The
    // last byte is the frame rate the tests expect, 25.
    explicit RecordFixture(bool older) : older_(older) {
        if (older) {
            const char banner[] = "Velmoracine video server record format";
            bytes_.insert(bytes_.end(), banner, banner + 38);
            bytes_.push_back(25);
        } else {
            bytes_.insert(bytes_.end(), netclient::record::kMakerWord, netclient::record::kMakerWord + 11);
            bytes_.insert(bytes_.end(), {96, 1, 0x60, 0x01, 0x20, 0x01, 1});  // H.264, A-law, 352 x 288
            bytes_.resize(bytes_.size() + 20);
            bytes_.push_back(25);
        }
    }
    void Video(const std::vector<uint8_t>& data, uint32_t stamp, bool key) {
        // The position is noted before the record is appended, so the index entry points at the
        // record's head and not behind it.
        if (key) index_.push_back({Position(), stamp});
        Record(0, key ? 7 : 1, data, stamp);
    }
    void Record(uint32_t media, uint32_t type, const std::vector<uint8_t>& data, uint32_t stamp) {
        std::vector<uint8_t> h;
        // One word holds three fields: the medium in the two lowest bits, the type from bit 2, the
        // data length from bit 12. That leaves 20 bits for the length, at most 1048575.
        Put32(h, media | type << 2 | uint32_t(data.size()) << 12);
        // The picture size, height in the upper half. The older format has no such word, which
        // makes its record head 8 bytes instead of 12.
        if (!older_) Put32(h, media == 0 ? (288u << 16 | 352u) : 0u);
        Put32(h, stamp);
        Append(h);
        Append(data);
    }
    // The trailer is 10 bytes of start word, the entries, a 4-byte count and 8 bytes of end word.
    // An entry takes 16 bytes, or 8 in the older format, which has room for 32-bit offsets only.
    void Trailer() {
        std::vector<uint8_t> t(10);
        std::memcpy(t.data(), "BEGININDEX", 10);
        for (auto [offset, stamp] : index_) {
            Put32(t, uint32_t(offset));
            if (!older_) Put32(t, uint32_t(offset >> 32));
            Put32(t, stamp);
            if (!older_) Put32(t, 0);
        }
        Put32(t, uint32_t(index_.size()));
        t.insert(t.end(), {'E', 'N', 'D', 'I', 'N', 'D', 'E', 'X'});
        Append(t);
    }
    // Writes what is held and goes on at offset in the file.
    void Place(uint64_t offset) {
        // What was gathered so far belongs at the old base, so it has to be flushed before the
        // base moves.
        Flush();
        base_ = offset;
    }
    // Removes a file of the same name first. The pieces are written into an existing file in
    // place, so bytes of an earlier one would otherwise remain in the holes and at the end.
    bool Save(const std::string& path) {
        file_ = path;
        std::filesystem::remove(path);
        return Flush();
    }
    std::vector<uint8_t>& Bytes() { return bytes_; }
    size_t KeyFrames() const { return index_.size(); }

private:
    uint64_t Position() const { return base_ + bytes_.size(); }
    void Append(const std::vector<uint8_t>& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    bool Flush() {
        if (file_.empty()) {
            // Place can be called before Save has named the file. Until then the pieces wait here
            // together with their positions.
            pending_.push_back({base_, bytes_});
        } else {
            for (auto& [at, b] : pending_)
                if (!WriteAt(at, b)) return false;
            pending_.clear();
            if (!WriteAt(base_, bytes_)) return false;
        }
        // Moves on by what was written, so that Position stays right once the buffer is empty.
        base_ += bytes_.size();
        bytes_.clear();
        return true;
    }
    bool WriteAt(uint64_t at, const std::vector<uint8_t>& b) {
        // Only the first piece may create the file with "wb"; the same mode for a later piece
        // would cut off what is already there.
        FILE* f = std::fopen(file_.c_str(), std::filesystem::exists(file_) ? "r+b" : "wb");
        if (!f) return false;
        const bool ok = fseeko(f, off_t(at), SEEK_SET) == 0 && std::fwrite(b.data(), 1, b.size(), f) == b.size();
        // fclose stands first in the condition so that it runs even after a failed write, and so
        // that an error reported only at closing counts too.
        return std::fclose(f) == 0 && ok;
    }

    bool older_;
    std::vector<uint8_t> bytes_;
    // File offset and time stamp of each key frame, in the order they were added.
    std::vector<std::pair<uint64_t, uint32_t>> index_;
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> pending_;
    // The file position of the first byte in bytes_.
    uint64_t base_ = 0;
    std::string file_;
};

// H.264 access units of a clip whose key frames come every gop frames.
std::vector<std::vector<uint8_t>> H264Clip(const std::filesystem::path& dir, int frames, int gop) {
    // The name carries both numbers, so clips of different shape do not overwrite each other in
    // one directory.
    const std::string clip = (dir / ("clip" + std::to_string(frames) + "_" + std::to_string(gop) + ".h264")).string();
    // No B frames, so the order in the file is the order of display. An equal largest and smallest
    // key distance without scene cuts puts key frames exactly at multiples of gop; repeated
    // headers let decoding begin at each of them, and the delimiters mark where an access unit
    // starts. An empty result means ffmpeg failed.
    if (!nctest::Ffmpeg("-f lavfi -i testsrc=size=352x288:rate=25 -frames:v " + std::to_string(frames) +
                        " -pix_fmt yuv420p -c:v libx264 -bf 0 -g " + std::to_string(gop) + " -keyint_min " +
                        std::to_string(gop) +
                        " -sc_threshold 0 -x264-params repeat-headers=1 -bsf:v h264_metadata=aud=insert " + clip))
        return {};
    return nctest::AccessUnits(nctest::ReadBytes(clip), false);
}

std::vector<uint8_t> Wave(int channels, int rate, int bits, const std::vector<uint8_t>& samples, bool listChunk) {
    std::vector<uint8_t> b;
    PutCode(b, "RIFF");
    // The RIFF size is not known yet; the last step fills it in.
    Put32(b, 0);
    PutCode(b, "WAVE");
    PutCode(b, "fmt ");
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, uint16_t(channels));
    Put32(b, uint32_t(rate));
    Put32(b, uint32_t(rate * channels * bits / 8));
    Put16(b, uint16_t(channels * bits / 8));
    Put16(b, uint16_t(bits));
    if (listChunk) {  // what ffmpeg writes between the two
        PutCode(b, "LIST");
        // 26 bytes: 4 for INFO, 8 for the head of the inner chunk, 14 for its text. With its own
        // head the chunk moves the samples by 34 bytes.
        Put32(b, 26);
        PutCode(b, "INFO");
        PutCode(b, "ISFT");
        Put32(b, 14);
        b.insert(b.end(), {'L', 'a', 'v', 'f', '5', '9', '.', '2', '7', '.', '1', '0', '0', 0});
    }
    PutCode(b, "data");
    Put32(b, uint32_t(samples.size()));
    b.insert(b.end(), samples.begin(), samples.end());
    // The RIFF size leaves out the 8 bytes of its own code and size field.
    Set32(b, 4, uint32_t(b.size() - 8));
    return b;
}

constexpr int kGop = 30;  // key frames 0, 30, 60, 90

// Sound goes to SDL's disk driver: nowhere, unless a test names a file.
const bool g_diskAudio = [] {
    // Runs during static initialisation, before the tests, so that the environment is in place
    // when the first sound device is opened.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    return true;
}();

// The end-of-file notifications the process callback received.
std::atomic<int> g_ends{0};
// Starts at a value no test expects, so that a received 0 differs from a callback that never came.
std::atomic<uintptr_t> g_endUserValue{99};
void Notified(NQNET_HANDLE, uint32_t cls, uint32_t detail, uintptr_t user) {
    if (cls == netclient::kNotifyLocalReplayEnd && detail == 0) {
        // Stored before the count goes up: a test that has seen the new count also reads the user
        // value belonging to it.
        g_endUserValue = user;
        ++g_ends;
    }
}

// A file source on a session of its own whose conduits the test reads.
struct Rig {
    explicit Rig(const std::string& path, int kind = CAVSource_File::kOlderRecord) : source(path.c_str(), kind) {
        video.Create(4194304, 0, 8192, 1);
        audio.Create(5120, 0, 8192, 1);
        // The session gets its conduits before the source gets the session, and both stand before
        // Open. With own consumers on, neither display nor sound player takes frames away from the
        // test.
        s.videoQueue = &video;
        s.audioQueue = &audio;
        s.localReplay = 1;
        s.handle = &s;
        source.SetSession(&s);
        source.SetOwnConsumers(true);
    }
    ~Rig() {
        // Stop comes first, so that the source's thread has ended before Close takes its file
        // away.
        source.Stop();
        source.Close();
    }
    void TakeAudio() {
        uint8_t buf[8192];
        uint32_t left = 0;
        FrameDesc a;
        // Runs until the conduit has nothing more to give. Each block is joined to the ones
        // before, so tests can count bytes and look at positions in the whole stream.
        while (uint32_t n = audio.GetFrame(buf, sizeof buf, &left, &a, 0))
            audioBytes.insert(audioBytes.end(), buf, buf + n);
    }
    // The next video frame (audio taken on the way); false after 10 s without one.
    bool Next(std::vector<uint8_t>* data, FrameDesc* d) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            uint32_t left = 0;
            // Audio is emptied on each turn, because the source hands video and audio on in the
            // order of the file and a full audio conduit could hold up the next picture.
            TakeAudio();
            if (uint32_t n = video.GetFrame(buf.data(), uint32_t(buf.size()), &left, d, 0)) {
                data->assign(buf.begin(), buf.begin() + n);
                return true;
            }
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    // Asks for a seek and waits until the source took it (it empties the
    // conduits first).
    bool Seek(int seconds) {
        // The target is written before the flag. The source acts on the flag, and in the other
        // order it could start with the previous target.
        s.seekTargetSeconds = seconds;
        s.seekPending = 1;
        return nctest::WaitUntil([&] { return s.seekPending.load() == 0; }, 5s);
    }

    ClientSession s;
    CBufferConduit video, audio;
    // Declared after the session and the conduits, so it is destroyed before them; the source
    // still points at them until then.
    CAVSource_File source;
    std::vector<uint8_t> audioBytes;
    std::vector<uint8_t> buf = std::vector<uint8_t>(4194304);
};

class Replay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The clip is encoded once for a suite and only read by its tests. ReplayExports derives
        // from this class and runs this again for its own suite, after the first one has been torn
        // down.
        dir_ = new TempDir();
        clip_ = new std::vector<std::vector<uint8_t>>(H264Clip(dir_->path, 100, kGop));
    }
    static void TearDownTestSuite() {
        delete clip_;
        delete dir_;
    }
    static std::string Path(const std::string& name) { return (dir_->path / name).string(); }
    static std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string p = Path(name);
        EXPECT_TRUE(nctest::WriteBytes(p, bytes.data(), bytes.size()));
        return p;
    }
    static inline TempDir* dir_ = nullptr;
    static inline std::vector<std::vector<uint8_t>>* clip_ = nullptr;
};

// ---- AVI reader ----------------------------------------------------------------------------------------------

TEST_F(Replay, AviReaderFindsTheMakerWordInEachPlaceAndReadsTheHeaders) {
    // The second frame has an odd length, 7 bytes, so the chunk behind it is found only when the
    // pad byte is counted.
    const std::vector<std::vector<uint8_t>> frames = {{0, 0, 0, 1, 0x67, 1}, {0, 0, 0, 1, 0x41, 2, 3}};
    for (auto mark : {AviSpec::kAfterStamps, AviSpec::kAt328, AviSpec::kAt336}) {
        SCOPED_TRACE(int(mark));
        AviSpec spec;
        spec.mark = mark;
        spec.frames = frames;
        spec.stamps = {5000, 5040};
        // A single audio block for two frames, which gives the three chunks checked below, the
        // audio one in the middle.
        spec.audio = {{1, 2, 3, 4}};
        const auto bytes = MakeAvi(spec);
        MemoryInput in(bytes.data(), bytes.size());
        AviLayout l;
        ASSERT_EQ(ReadAviLayout(in, &l), AviResult::kOk);
        EXPECT_EQ(l.width, 352u);
        EXPECT_EQ(l.height, 288u);
        EXPECT_EQ(l.framesPerSecond, 25u);
        EXPECT_EQ(l.totalFrames, 2u);
        EXPECT_EQ(l.videoCodec, 96);
        EXPECT_EQ(l.audioSampleRate, 8000u);
        // Only the unchanged file still has its table; the other two marks overwrite it or its
        // code.
        EXPECT_EQ(l.stamps, mark == AviSpec::kAfterStamps ? spec.stamps : std::vector<uint32_t>{});
        ASSERT_EQ(l.chunks.size(), 3u);
        EXPECT_TRUE(l.chunks[0].video);
        EXPECT_FALSE(l.chunks[1].video);
        uint8_t buf[16];
        EXPECT_EQ(ReadAviChunk(in, l.chunks[2], buf, sizeof buf), 7);
        EXPECT_EQ(std::vector<uint8_t>(buf, buf + 7), frames[1]);
        EXPECT_EQ(ReadAviChunk(in, l.chunks[2], buf, 6), -1);  // larger than the buffer
    }
    // a file the writer closed before its first frame: the maker word at 336
    const auto empty = MakeAvi(AviSpec{});
    MemoryInput in(empty.data(), empty.size());
    AviLayout l;
    // An index without entries is still an index: the result is kOk with no chunks, not kDamaged.
    ASSERT_EQ(ReadAviLayout(in, &l), AviResult::kOk);
    EXPECT_TRUE(l.chunks.empty());
    // Handlers are compared without regard to case, and a name the reader does not know, such as
    // XVID, ends at 96.
    for (auto [handler, codec] : {std::pair{"MJPG", 26}, {"mjpg", 26}, {"HEVC", 98}, {"hev1", 98}, {"XVID", 96}}) {
        AviSpec spec;
        spec.handler = handler;
        spec.frames = frames;
        const auto bytes = MakeAvi(spec);
        MemoryInput m(bytes.data(), bytes.size());
        ASSERT_EQ(ReadAviLayout(m, &l), AviResult::kOk);
        EXPECT_EQ(l.videoCodec, codec) << handler;
    }
}

TEST_F(Replay, AviReaderRefusesForeignAndDamagedFiles) {
    AviSpec good;
    good.frames = {{0, 0, 0, 1, 0x67, 1}, {0, 0, 0, 1, 0x41, 2}};
    const auto base = MakeAvi(good);
    const size_t idx1 = Idx1(base);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        AviResult want;
    };
    // The positions follow from the layout. The first stream list is at 88, so 92 is its size, 96
    // its strl code and 104 the stream header's size; 332 is the stamp table's size. Two stamps
    // put the maker word at 352. An index offset of 3 matches neither as a file position nor
    // counted from the movi code. At 200 bytes the file ends before 328, so it is foreign and not
    // damaged.
    const std::vector<Case> cases = {
        {"not RIFF", [](auto& b) { b[0] = 'X'; }, AviResult::kNotRiff},
        {"RIFF but not AVI", [](auto& b) { std::memcpy(&b[8], "WAVE", 4); }, AviResult::kForeign},
        {"no maker word", [](auto& b) { b[353] ^= 0xff; }, AviResult::kForeign},  // behind 8 bytes of stamps
        {"stamp table above 216,000 bytes", [](auto& b) { Set32(b, 332, 216004); }, AviResult::kDamaged},
        {"stream header longer than its field", [](auto& b) { Set32(b, 104, 68); }, AviResult::kDamaged},
        {"stream list beyond the header list", [](auto& b) { Set32(b, 92, 50000); }, AviResult::kDamaged},
        {"stream list with another code", [](auto& b) { std::memcpy(&b[96], "strX", 4); }, AviResult::kDamaged},
        {"index beyond the file", [idx1](auto& b) { Set32(b, idx1 + 4, 0x7fffffff); }, AviResult::kDamaged},
        {"no index", [idx1](auto& b) { std::memcpy(&b[idx1], "JUNK", 4); }, AviResult::kDamaged},
        {"index pointing nowhere", [idx1](auto& b) { Set32(b, idx1 + 8 + 8, 3); }, AviResult::kDamaged},
        {"truncated", [](auto& b) { b.resize(200); }, AviResult::kForeign},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so exactly one fault is in the file.
        auto bytes = base;
        c.damage(bytes);
        MemoryInput in(bytes.data(), bytes.size());
        AviLayout l;
        EXPECT_EQ(ReadAviLayout(in, &l), c.want) << c.what;
    }
    // a chunk whose head no longer matches its index entry is not read
    auto bytes = base;
    // The input reads straight from this vector, so the changes made below are seen without
    // reading the layout again.
    MemoryInput in(bytes.data(), bytes.size());
    AviLayout l;
    ASSERT_EQ(ReadAviLayout(in, &l), AviResult::kOk);
    uint8_t buf[64];
    bytes[l.chunks[1].head] = 'X';
    EXPECT_EQ(ReadAviChunk(in, l.chunks[1], buf, sizeof buf), -1);
    // Puts the code back, so that the next check fails on the length alone.
    bytes[l.chunks[1].head] = '0';
    Set32(bytes, l.chunks[1].head + 4, 99);
    EXPECT_EQ(ReadAviChunk(in, l.chunks[1], buf, sizeof buf), -1);
}

TEST_F(Replay, KeyFramesByCodec) {
    struct Case {
        uint8_t codec;
        std::vector<uint8_t> data;
        bool key;
    };
    // The byte behind the start code decides: 0x67 & 0x1f is 7 and 0x41 & 0x1f is 1, while for
    // H.265 0x40 >> 1 is 32 and 0x02 >> 1 is 1. For MJPEG the data is not looked at.
    const std::vector<Case> cases = {
        {96, {0, 0, 0, 1, 0x67, 0x42}, true},                 // SPS
        {96, {0, 0, 0, 1, 0x27, 0x42}, true},                 // SPS, other reference bits
        {96, {0, 0, 1, 0x65, 0x88}, true},                    // IDR after a 3-byte start code
        {96, {0, 0, 0, 1, 0x09, 0x10, 0, 0, 1, 0x67}, true},  // access unit delimiter first
        {96, {0, 0, 0, 1, 0x41, 0x9a}, false},                // P slice
        {96, {0x67, 0x42}, false},                            // no start code
        {98, {0, 0, 0, 1, 0x40, 0x01}, true},                 // VPS
        {98, {0, 0, 0, 1, 0x26, 0x01}, true},                 // IDR_W_RADL
        {98, {0, 0, 0, 1, 0x02, 0x01}, false},                // trailing picture
        {26, {0xff, 0xd8}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(AviKeyFrame(c.codec, c.data.data(), c.data.size()), c.key);
}

// ---- WAVE reader --------------------------------------------------------------------------------------------------

TEST_F(Replay, WaveReaderTakesTheFormatAndFindsTheSamples) {
    const std::vector<uint8_t> samples(1000, 7);
    for (bool list : {false, true}) {
        const auto bytes = Wave(2, 22050, 16, samples, list);
        MemoryInput in(bytes.data(), bytes.size());
        WaveFormat f;
        ASSERT_TRUE(ReadWaveFormat(in, &f));
        EXPECT_EQ(f.channels, 2);
        EXPECT_EQ(f.sampleRate, 22050);
        EXPECT_EQ(f.bitsPerSample, 16);
        // 12 bytes of RIFF head, 24 of format chunk and 8 of data head make 44; the LIST chunk
        // adds 34.
        EXPECT_EQ(f.dataOffset, list ? 78u : 44u);
        EXPECT_EQ(f.dataLength, 1000u);
    }
    // a data chunk longer than the file is cut to whole sample frames in it
    auto cut = Wave(2, 8000, 16, samples, false);
    // The data chunk still announces 1000 bytes, but 997 are left. Whole frames of 4 bytes make
    // 996.
    cut.resize(cut.size() - 3);
    MemoryInput in(cut.data(), cut.size());
    WaveFormat f;
    ASSERT_TRUE(ReadWaveFormat(in, &f));
    EXPECT_EQ(f.dataLength, 996u);

    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    auto floatFormat = Wave(1, 8000, 32, samples, false);
    // Byte 20 is the low byte of the format tag, and 3 means floating point.
    floatFormat[20] = 3;
    auto noFormat = Wave(1, 8000, 16, samples, false);
    // Without its code the format chunk is passed over like any other, so the reader meets the
    // data with no format known and gives up.
    std::memcpy(&noFormat[12], "fmX ", 4);
    const std::vector<Bad> bad = {{"float samples", floatFormat},
                                  {"no format chunk", noFormat},
                                  {"twelve bits", Wave(1, 8000, 12, samples, false)},
                                  {"no channels", Wave(0, 8000, 16, samples, false)},
                                  {"header only", std::vector<uint8_t>(floatFormat.begin(), floatFormat.begin() + 30)}};
    for (const Bad& b : bad) {
        MemoryInput m(b.bytes.data(), b.bytes.size());
        EXPECT_FALSE(ReadWaveFormat(m, &f)) << b.what;
    }
}

// ---- file source -------------------------------------------------------------------------------------

TEST_F(Replay, AviFilePlaysItsFramesWithTheirStampsAndSeeksToTheKeyFrameBefore) {
    // The loops below index the clip up to 99, so a failed encode has to stop the test here.
    ASSERT_EQ(clip_->size(), 100u);
    netclient::ResetClientNotifyCallback();
    netclient::SetClientNotifyCallback(Notified);
    for (bool stamped : {true, false}) {
        SCOPED_TRACE(stamped ? "stamp table" : "frame numbers");
        AviSpec spec;
        spec.mark = stamped ? AviSpec::kAfterStamps : AviSpec::kAt328;  // 328: the stamps overwritten
        spec.frames = *clip_;
        for (uint32_t i = 0; i < 100; ++i) {
            // The stamps do not start at 0, so a source that forgets to subtract the first one
            // shows up in the length and in the seeks.
            spec.stamps.push_back(7000 + 40 * i);
            // Each block is filled with its frame's number. The joined audio then tells whether
            // blocks were lost or changed places.
            spec.audio.push_back(std::vector<uint8_t>(640, uint8_t(i)));
        }
        const uint32_t first = stamped ? 7000 : 0;
        Rig rig(Write("play.avi", MakeAvi(spec)));
        // Mind the two conventions: Open answers 1 for success and 0 for refusal, while Start
        // answers 0 for success.
        ASSERT_EQ(rig.source.Open(), 1);
        EXPECT_EQ(rig.source.Kind(), CAVSource_File::kAvi);
        EXPECT_EQ(rig.s.width.load(), 352);
        EXPECT_EQ(rig.s.videoCodec.load(), 96);
        EXPECT_EQ(rig.s.audioCodec.load(), 0);
        // Reset before the start of each round, since the counter is shared by the whole process.
        g_ends = 0;
        ASSERT_EQ(rig.source.Start(), 0);
        std::vector<uint8_t> data;
        FrameDesc d;
        for (uint32_t i = 0; i < 100; ++i) {
            ASSERT_TRUE(rig.Next(&data, &d)) << i;
            ASSERT_EQ(data, (*clip_)[i]) << i;
            // Without a table the stamps come from the frame number and the rate: frame 10 at 25
            // frames a second is 400 ms.
            EXPECT_EQ(d.attr1, first + 40 * i);
            EXPECT_EQ(d.attr2, 25u);
        }
        EXPECT_EQ(rig.s.replayLength.load(), stamped ? 3 : 4);  // 99 x 40 ms; 100 frames at 25
        EXPECT_EQ(rig.s.replayStartStamp.load(), first);
        ASSERT_TRUE(nctest::WaitUntil([&] { return rig.s.replayEnd.load() == 1; }, 2s));
        EXPECT_EQ(g_ends.load(), 1);
        EXPECT_EQ(g_endUserValue.load(), 0u);
        // every audio block, in order
        ASSERT_TRUE(nctest::WaitUntil(
            [&] {
                // 100 blocks of 640 bytes are 64,000. The audio has to be taken while waiting, as
                // Next is no longer called.
                rig.TakeAudio();
                return rig.audioBytes.size() >= 64000;
            },
            5s));
        EXPECT_EQ(rig.audioBytes.front(), 0);
        EXPECT_EQ(rig.audioBytes.back(), 99);

        // 2 s is frame 50: play goes on from the key frame 30; 3 s from 60
        for (auto [target, key] : {std::pair{2, 30u}, {3, 60u}, {0, 0u}}) {
            ASSERT_TRUE(rig.Seek(target));
            ASSERT_TRUE(rig.Next(&data, &d));
            EXPECT_EQ(data, (*clip_)[key]) << target;
            EXPECT_EQ(d.attr1, first + 40 * key);
            // The position is the second that was asked for, not that of the key frame play went
            // back to.
            EXPECT_EQ(rig.s.replayPosition.load(), target);
        }
        // The last seek went to 0 and its first frame has already been taken, so 99 frames remain.
        for (uint32_t i = 1; i < 100; ++i) ASSERT_TRUE(rig.Next(&data, &d));
        EXPECT_EQ(data, clip_->back());
        ASSERT_TRUE(nctest::WaitUntil([&] { return rig.s.replayEnd.load() == 1; }, 2s));
        // each time the end is reached: also after the seek to 3 s, whose
        // last 40 frames the reader took in at once
        EXPECT_EQ(g_ends.load(), 3);
    }
}

// The clip as a record file: frames 40 ms apart from 5000 ms, an A-law
// record after each frame, and records readers pass over. The record format
// through the library's writer, the older one by hand.
bool WriteClipRecord(const std::string& path, const std::vector<std::vector<uint8_t>>& clip, bool older) {
    using namespace netclient::record;
    // Only one of the two is used: the fixture gathers the older format in memory, while the
    // writer works on the path directly.
    RecordFixture fixture(true);
    RecordFileWriter writer;
    if (!older && (!writer.Open(path) || !writer.WriteHead(RecordStreamBlock{96, 1, 352, 288, 0, 25}))) return false;
    auto record = [&](int media, int type, const std::vector<uint8_t>& data, uint32_t stamp, bool key) {
        if (older) {
            if (media == 0) return fixture.Video(data, stamp, key);
            return fixture.Record(uint32_t(media), uint32_t(type), data, stamp);
        }
        // Only video records carry a picture size; for the other media both fields are 0.
        RecordFrameHeader h{
            media, type, uint32_t(data.size()), uint16_t(media == 0 ? 352 : 0), uint16_t(media == 0 ? 288 : 0), stamp};
        std::vector<uint8_t> bytes(kFrameHeaderSize);
        h.Pack(bytes.data());
        bytes.insert(bytes.end(), data.begin(), data.end());
        // The index entry comes before the record's bytes, the same order in which
        // RecordFixture::Video notes its position.
        if (key) writer.AddIndex(stamp);
        writer.Write(bytes.data(), bytes.size());
    };
    // The stamps run from 5000 to 8960, with key frames at 5000, 6200, 7400 and 8600. Seek targets
    // are worked out against these.
    for (uint32_t i = 0; i < clip.size(); ++i) {
        record(0, i % kGop == 0 ? 7 : 1, clip[i], 5000 + 40 * i, i % kGop == 0);
        record(1, 1, std::vector<uint8_t>(4 + 160, uint8_t(i)), 5000 + 40 * i, false);  // 4-byte prefix, then audio
        if (i == 10) {
            // Both records lie between frames 10 and 11, so a reader that loses its place in them
            // fails on the very next frame.
            record(1, 1, std::vector<uint8_t>(1025, 0xEE), 5400, false);  // audio too long: skipped
            record(2, 0, std::vector<uint8_t>(33, 0xDD), 5400, false);    // another medium
        }
    }
    if (older) {
        fixture.Trailer();
        return fixture.Save(path);
    }
    return writer.Finish() == RecordFileWriter::End::kKept;
}

TEST_F(Replay, RecordFilesPlayTheirFramesAndSeekToTheKeyFrameAtOrBefore) {
    struct Case {
        const char* what;
        bool older;
        bool trailer;
        bool damageTrailer;
        int total;
    };
    const std::vector<Case> cases = {
        {"record file", false, true, false, 4},  // (8600 - 5000) / 1000 + 1
        {"without trailer", false, false, false, 3},
        {"damaged trailer", false, true, true, 3},
        {"older format", true, true, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Path("clip.h264");
        ASSERT_TRUE(WriteClipRecord(path, *clip_, c.older));
        // 22 bytes of words and count plus four entries: 86 bytes, or 54 in the older format. This
        // has to follow what the writer and RecordFixture::Trailer put there.
        const uint64_t trailer = 22 + (c.older ? 8 : 16) * 4;
        if (!c.trailer) std::filesystem::resize_file(path, std::filesystem::file_size(path) - trailer);
        if (c.damageTrailer) {
            std::vector<uint8_t> bytes = nctest::ReadBytes(path);
            // Spoils the first letter of the trailer's start word and leaves the rest of the file
            // alone.
            bytes[bytes.size() - trailer] = 'X';
            ASSERT_TRUE(nctest::WriteBytes(path, bytes.data(), bytes.size()));
        }
        Rig rig(Path("clip.h264"));
        ASSERT_EQ(rig.source.Open(), 1);
        EXPECT_EQ(rig.source.Kind(), c.older ? CAVSource_File::kOlderRecord : CAVSource_File::kRecord);
        // Four entries in each case: with the trailer cut off or spoilt, the index has to be
        // gathered from the records themselves.
        EXPECT_EQ(rig.source.IndexEntries(), 4u);
        EXPECT_EQ(rig.s.replayLength.load(), c.total);
        EXPECT_EQ(rig.s.replayStartStamp.load(), 5000u);
        EXPECT_EQ(rig.s.frameRate.load(), 25);
        // These two are compared only for the newer format, because the fixture's older head holds
        // nothing but the banner and the rate.
        if (!c.older) {
            EXPECT_EQ(rig.s.width.load(), 352);
            EXPECT_EQ(rig.s.audioCodec.load(), 1);
        }
        ASSERT_EQ(rig.source.Start(), 0);
        std::vector<uint8_t> data;
        FrameDesc d;
        for (uint32_t i = 0; i < 100; ++i) {
            ASSERT_TRUE(rig.Next(&data, &d)) << i;
            ASSERT_EQ(data, (*clip_)[i]) << i;
            EXPECT_EQ(d.attr1, 5000 + 40 * i);
        }
        // the end flag follows the last frame closely
        const auto last = std::chrono::steady_clock::now();
        ASSERT_TRUE(nctest::WaitUntil([&] { return rig.s.replayEnd.load() == 1; }, 2s));
        EXPECT_LT(std::chrono::steady_clock::now() - last, 300ms);
        ASSERT_TRUE(nctest::WaitUntil(
            [&] {
                rig.TakeAudio();
                return rig.audioBytes.size() >= 100 * 160;
            },
            5s));
        EXPECT_EQ(rig.audioBytes.size(), 100u * 160u);  // prefixes dropped, the long record skipped
        // The first byte of block 11. It follows block 10 directly only if the records between
        // them left nothing in the audio.
        EXPECT_EQ(rig.audioBytes[160 * 11], 11);

        // 0 s: the first key frame; 2 s (7000 ms): frame 30 at 6200; 3 s: 60
        for (auto [target, key] : {std::pair{0, 0u}, {2, 30u}, {3, 60u}}) {
            ASSERT_TRUE(rig.Seek(target));
            ASSERT_TRUE(rig.Next(&data, &d));
            EXPECT_EQ(data, (*clip_)[key]) << target;
            EXPECT_EQ(d.attr1, 5000 + 40 * key);
            EXPECT_EQ(rig.s.replayPosition.load(), target);
            // A seek takes the source out of its wait at the end, so the flag has to be down
            // again.
            EXPECT_EQ(rig.s.replayEnd.load(), 0);
        }
    }
}

TEST_F(Replay, AudioIsHandedOnOnlyAtNormalSpeed) {
    ASSERT_TRUE(WriteClipRecord(Path("speed.h264"), *clip_, false));
    Rig rig(Path("speed.h264"));
    // Set before the source opens, so that no audio can slip through at normal speed first.
    rig.s.speed = 2;
    ASSERT_EQ(rig.source.Open(), 1);
    ASSERT_EQ(rig.source.Start(), 0);
    std::vector<uint8_t> data;
    FrameDesc d;
    for (uint32_t i = 0; i < 60; ++i) ASSERT_TRUE(rig.Next(&data, &d));
    EXPECT_TRUE(rig.audioBytes.empty());
    rig.s.speed = 0;
    // The change meets the source somewhere in the middle of the file, so the test asks only for
    // some audio afterwards and not for an amount.
    for (uint32_t i = 60; i < 100; ++i) ASSERT_TRUE(rig.Next(&data, &d));
    ASSERT_TRUE(nctest::WaitUntil(
        [&] {
            rig.TakeAudio();
            return !rig.audioBytes.empty();
        },
        5s));
}

// Offsets beyond 4 GB: a sparse file whose key frames lie past the hole, the
// hole filled by records of another medium that readers pass over.
TEST_F(Replay, ARecordFileOfMoreThanFourGigabytesPlaysAndSeeksPastTheHole) {
    RecordFixture r(false);
    for (uint32_t i = 0; i < 30; ++i) r.Video((*clip_)[i], 1000 + 40 * i, i == 0);
    // The largest length the 20-bit field can hold, which keeps the number of records needed for
    // the hole small.
    const uint32_t skip = 1048575;
    // Follows the file by hand: 39 bytes of head, then 12 bytes of record head and the data for
    // each of the 30 frames. One byte off, and the first skipped record would not be found.
    uint64_t at = 39;
    for (const auto& f : std::vector<std::vector<uint8_t>>(clip_->begin(), clip_->begin() + 30)) at += 12 + f.size();
    for (int k = 0; k < 4200; ++k) {  // 4.4 GB of skipped records, only their heads written
        // 4200 records of 12 + 1048575 bytes are 4,404,065,400 bytes, past the 4,294,967,296 that
        // 32 bits can count.
        r.Place(at);
        std::vector<uint8_t> head;
        // Medium 2 with the full length. The data itself is never written, so the file stays small
        // on disk.
        Put32(head, 2 | skip << 12);
        Put32(head, 0);
        Put32(head, 0);
        r.Bytes().insert(r.Bytes().end(), head.begin(), head.end());
        at += 12 + skip;
    }
    r.Place(at);
    // The stamps jump by ten minutes behind the hole, which sets frame 30 at 602,200, 60 at
    // 603,400 and 90 at 604,600.
    for (uint32_t i = 30; i < 100; ++i) r.Video((*clip_)[i], 1000 + 40 * i + 600000, i % kGop == 0);
    r.Trailer();
    const std::string path = Path("big.h264");
    ASSERT_TRUE(r.Save(path));
    // Makes sure the file really needs 64-bit offsets; otherwise the test would pass without
    // showing anything.
    ASSERT_GT(std::filesystem::file_size(path), 4400000000u);

    Rig rig(path);
    ASSERT_EQ(rig.source.Open(), 1);
    EXPECT_EQ(rig.source.IndexEntries(), 4u);
    EXPECT_EQ(rig.s.replayLength.load(), 604);  // (604600 - 1000) / 1000 + 1
    ASSERT_EQ(rig.source.Start(), 0);
    std::vector<uint8_t> data;
    FrameDesc d;
    ASSERT_TRUE(rig.Next(&data, &d));
    EXPECT_EQ(data, (*clip_)[0]);
    ASSERT_TRUE(rig.Seek(602));  // 603,000 ms: key frame 60 at 603,400 is after; 30 at 602,200
    ASSERT_TRUE(rig.Next(&data, &d));
    EXPECT_EQ(data, (*clip_)[30]);
    // Playing on to the last frame shows that sequential reading works behind the hole as well,
    // not just the jump.
    for (uint32_t i = 31; i < 100; ++i) {
        ASSERT_TRUE(rig.Next(&data, &d)) << i;
        ASSERT_EQ(data, (*clip_)[i]) << i;
    }
    rig.source.Stop();
    std::filesystem::remove(path);
}

// A file the writer carried on in further RIFFs (OpenDML): the frames of
// every RIFF play, and a seek finds a key frame in a later one.
TEST_F(Replay, AnAviFileOfSeveralRiffsPlaysWhole) {
    AviSpec spec;
    spec.frames = *clip_;
    for (uint32_t i = 0; i < 100; ++i) spec.audio.push_back(std::vector<uint8_t>(640, uint8_t(i)));
    // 256 KB for a RIFF is far less than the writer would choose by itself, so a short clip is
    // enough to make it begin another.
    spec.riffSize = 256 * 1024;
    const auto bytes = MakeAvi(spec);
    const char avix[] = "AVIX";
    // Guards the test's own premise: without a second RIFF the checks below would say nothing
    // about further ones.
    ASSERT_NE(std::search(bytes.begin(), bytes.end(), avix, avix + 4), bytes.end());
    MemoryInput in(bytes.data(), bytes.size());
    AviLayout l;
    ASSERT_EQ(ReadAviLayout(in, &l), AviResult::kOk);
    // 100 frames and 100 audio blocks. The index belongs to the first RIFF, so the full count
    // needs the walk through the later ones.
    ASSERT_EQ(l.chunks.size(), 200u);
    EXPECT_EQ(l.totalFrames, 100u);

    Rig rig(Write("riffs.avi", bytes));
    ASSERT_EQ(rig.source.Open(), 1);
    ASSERT_EQ(rig.source.Start(), 0);
    std::vector<uint8_t> data;
    FrameDesc d;
    for (uint32_t i = 0; i < 100; ++i) {
        ASSERT_TRUE(rig.Next(&data, &d)) << i;
        ASSERT_EQ(data, (*clip_)[i]) << i;
    }
    // 3000 ms at 40 ms a frame is frame 75, and the key frame before it is 60.
    ASSERT_TRUE(rig.Seek(3));
    ASSERT_TRUE(rig.Next(&data, &d));
    EXPECT_EQ(data, (*clip_)[60]);
}

TEST_F(Replay, FilesThatAreNotPlayableAreRefusedAtOpen) {
    AviSpec foreign;
    foreign.mark = AviSpec::kNone;
    foreign.frames = {(*clip_)[0]};
    AviSpec bigTable;
    bigTable.frames = {(*clip_)[0]};
    auto big = MakeAvi(bigTable);
    // Position 332 is the size field of the stamp table, here one stamp above the limit.
    Set32(big, 332, 216004);
    struct Case {
        const char* what;
        std::string path;
        int kind;  // the kind found (kOlderRecord: not looked at)
    };
    const std::vector<Case> cases = {
        {"missing", Path("missing.avi"), CAVSource_File::kOlderRecord},
        {"AVI without the maker word", Write("foreign.avi", MakeAvi(foreign)), CAVSource_File::kForeignAvi},
        {"stamp table too large", Write("big.avi", big), CAVSource_File::kOlderRecord},
        {"neither AVI nor a record file", Write("text.h264", std::vector<uint8_t>(100, 'x')),
         CAVSource_File::kOlderRecord},
        {"trailer that counts no entries",
         Write("empty.h264",
               [] {
                   RecordFixture r(false);
                   // Added without the key mark, so the fixture notes no index entry and the
                   // trailer counts 0.
                   r.Video({0, 0, 0, 1, 0x65}, 1000, false);
                   r.Trailer();
                   return r.Bytes();
               }()),
         CAVSource_File::kRecord},
        {"WAVE of floats",
         Write("float.wav",
               [] {
                   auto w = Wave(1, 8000, 32, std::vector<uint8_t>(64), false);
                   w[20] = 3;
                   return w;
               }()),
         CAVSource_File::kWave},
    };
    for (const Case& c : cases) {
        Rig rig(c.path);
        EXPECT_EQ(rig.source.Open(), 0) << c.what;
        // For the cases listed with kOlderRecord the kind is not compared; a refusal is enough
        // there.
        if (c.kind != CAVSource_File::kOlderRecord) {
            EXPECT_EQ(rig.source.Kind(), c.kind) << c.what;
        }
    }
}

// Keeps what the WAVE loop hands on, taking no more once it has `want` bytes.
struct CapturedPcm {
    // Static, because the source makes its sink through the factory and the test never gets hold
    // of the object. The lock is needed as the source's thread writes while the test reads the
    // size.
    static inline std::mutex lock;
    static inline std::vector<uint8_t> bytes;
    static inline size_t want = 0;
    static inline int channels = 0, rate = 0, bits = 0;
};
class CaptureSink : public IPcmSink {
public:
    bool Start(HWND, int c, int r, int b) override {
        CapturedPcm::channels = c;
        CapturedPcm::rate = r;
        CapturedPcm::bits = b;
        return true;
    }
    bool Write(const void* data, uint32_t length) override {
        std::lock_guard<std::mutex> lk(CapturedPcm::lock);
        // Refusing stands for a full queue, which the player may report at any time. The limit is
        // tested before a block is added, so the last block can take the total beyond want.
        if (CapturedPcm::bytes.size() >= CapturedPcm::want) return false;
        auto* p = static_cast<const uint8_t*>(data);
        CapturedPcm::bytes.insert(CapturedPcm::bytes.end(), p, p + length);
        return true;
    }
};

TEST_F(Replay, WaveFilePlaysWholeAndThenFromItsStartAgain) {
    // 150,000 samples of 16 bits: longer than one 204,800-byte block; each
    // sample its own index
    std::vector<uint8_t> samples;
    for (uint32_t i = 0; i < 150000; ++i) {
        samples.push_back(uint8_t(i));
        samples.push_back(uint8_t(i >> 8));
    }
    CAVSource_File::SetPcmSinkFactory([]() -> std::unique_ptr<IPcmSink> { return std::make_unique<CaptureSink>(); });
    {
        std::lock_guard<std::mutex> lk(CapturedPcm::lock);
        CapturedPcm::bytes.clear();
        // Two whole passes and 1000 bytes more, so the count is reached only if the source starts
        // again at the beginning, twice.
        CapturedPcm::want = 2 * samples.size() + 1000;
    }
    Rig rig(Write("tone.wav", Wave(1, 16000, 16, samples, true)));
    ASSERT_EQ(rig.source.Open(), 1);
    EXPECT_EQ(rig.source.Kind(), CAVSource_File::kWave);
    EXPECT_EQ(rig.s.audioSampleRate.load(), 16000);
    ASSERT_EQ(rig.source.Start(), 0);
    ASSERT_TRUE(nctest::WaitUntil([&] {
        std::lock_guard<std::mutex> lk(CapturedPcm::lock);
        return CapturedPcm::bytes.size() >= CapturedPcm::want;
    }));
    // A WAVE file goes round and round, so the end flag stays down until the source is stopped.
    EXPECT_EQ(rig.s.replayEnd.load(), 0);
    rig.source.Stop();
    EXPECT_EQ(rig.s.replayEnd.load(), 1);
    EXPECT_EQ(rig.source.GetReturnValue(), 3);
    // The factory holds for every source made later, so it has to be taken out again before other
    // tests play sound.
    CAVSource_File::SetPcmSinkFactory(nullptr);
    std::lock_guard<std::mutex> lk(CapturedPcm::lock);
    EXPECT_EQ(CapturedPcm::channels, 1);
    EXPECT_EQ(CapturedPcm::bits, 16);
    const auto& got = CapturedPcm::bytes;
    ASSERT_GE(got.size(), 2 * samples.size());
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), got.begin()));
    // The second pass must follow the first without a gap: 150,000 samples of 2 bytes, so it
    // begins at byte 300,000.
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), got.begin() + long(samples.size())));
}

// ---- exports ----------------------------------------------------------------------------------------------

class ReplayExports : public Replay {
protected:
    void SetUp() override {
        // Pictures go to a recording renderer instead of the screen. Like the callback, the
        // factory is shared by the process, so TearDown puts the default back.
        CAVDisplay::SetRendererFactory(&nctest::CaptureRender::Make);
        nctest::CaptureRender::Clear();
        window_ = uitest::Painted::Create(WS_POPUP | WS_VISIBLE, 0, 0, 352, 288);
        uitest::Pump();
        netclient::ResetClientNotifyCallback();
        netclient::SetClientNotifyCallback(Notified);
        g_ends = 0;
    }
    void TearDown() override {
        CAVDisplay::SetRendererFactory(nullptr);
        DestroyWindow(window_);
    }
    std::string StampedAvi() {
        AviSpec spec;
        spec.mark = AviSpec::kAfterStamps;
        spec.frames = *clip_;
        // A start at 3000 ms keeps the file's stamps apart from the seconds of the session, which
        // count from 0.
        for (uint32_t i = 0; i < 100; ++i) spec.stamps.push_back(3000 + 40 * i);
        return Write("session.avi", MakeAvi(spec));
    }
    static bool Drawn(const std::string& picture) {
        // Take leaves the pictures in place: PlayThrough calls it after 100 pictures and later
        // still finds the next one at index 100.
        const auto now = nctest::CaptureRender::Take();
        return std::find(now.begin(), now.end(), picture) != now.end();
    }
    // The frame whose picture was drawn last.
    static int Held(const std::vector<std::string>& all) {
        const auto now = nctest::CaptureRender::Take();
        if (now.empty()) return -1;
        // Answers the frame number as the position in all. A picture that is not in the list gives
        // the size of all, and -1 means nothing was drawn.
        return int(std::find(all.begin(), all.end(), now.back()) - all.begin());
    }
    void PlayThrough(const std::string& file, uint32_t totalSeconds, int endKey);
    HWND window_ = nullptr;
};

// Plays a file of the clip through the session exports: to its end, a seek
// beyond the end (held to the total, which starts at key frame endKey), a
// seek in pause, single steps, play to the end again.
void ReplayExports::PlayThrough(const std::string& file, uint32_t totalSeconds, int endKey) {
    NQNET_HANDLE h = NQNET_OpenFile(file.c_str(), window_, 0, 77);
    ASSERT_NE(h, nullptr);
    auto* s = netclient::SessionOf(h);
    EXPECT_EQ(s->seekPending.load(), 0);  // start 0: no seek
    EXPECT_EQ(NQNET_ReplayTotalTime(h), totalSeconds);
    // One picture for each of the 100 frames, so at normal speed none may be dropped.
    ASSERT_TRUE(nctest::CaptureRender::WaitCount(100, 20s));
    ASSERT_TRUE(nctest::WaitUntil([&] { return NQNET_ReplayIsEnd(h) == 1; }, 2s));
    EXPECT_EQ(g_ends.load(), 1);
    EXPECT_EQ(NQNET_ReplayCurTime(h), 3u);  // the last frame's, 3.96 s in
    // From here on the position in this list is the frame number, and later pictures are
    // recognised by comparing with it.
    const auto all = nctest::CaptureRender::Take();

    // a seek beyond the end is held to the end
    EXPECT_EQ(NQNET_ReplaySeek(h, 500), 1);
    EXPECT_EQ(s->seekTargetSeconds.load(), int(totalSeconds));
    EXPECT_EQ(NQNET_ReplayCurTime(h), totalSeconds);
    // The frames from endKey to the last are drawn once more: 40 for key frame 60, 10 for key
    // frame 90.
    ASSERT_TRUE(nctest::CaptureRender::WaitCount(size_t(100 + 100 - endKey), 10s));
    EXPECT_EQ(nctest::CaptureRender::Take()[100], all[size_t(endKey)]);
    ASSERT_TRUE(nctest::WaitUntil([&] { return NQNET_ReplayIsEnd(h) == 1; }, 5s));

    // pause, then a seek in pause shows the picture at the new place and holds
    EXPECT_EQ(NQNET_ReplayPause(h), 1);
    // Cleared after the pause, so that Drawn below answers only for pictures made from here on.
    nctest::CaptureRender::Clear();
    EXPECT_EQ(NQNET_ReplaySeek(h, 2), 1);
    EXPECT_EQ(s->seekRequest.load(), 1);
    ASSERT_TRUE(nctest::WaitUntil([&] { return Drawn(all[30]); }, 5s));
    // Long enough for about seven frames at 40 ms each, had the pause not held.
    std::this_thread::sleep_for(300ms);
    const int held = Held(all);
    // The display may have drawn one frame more before it held, so both are accepted and the later
    // checks count from the one found.
    EXPECT_TRUE(held == 30 || held == 31) << held;
    EXPECT_FALSE(Drawn(all[held + 1]));
    EXPECT_EQ(NQNET_ReplayIsEnd(h), 0);

    // single steps: one picture each, then back to the pause
    EXPECT_EQ(NQNET_ReplayStepByStep(h, 1, 0), 1);
    // Play mode 2 is stepping, 1 is the pause and 0 is normal play, as the calls below show.
    EXPECT_EQ(s->playMode.load(), 2);
    ASSERT_TRUE(nctest::WaitUntil([&] { return Drawn(all[held + 1]); }, 5s));
    // After one step the picture has to stand still: the frame after the next must not appear in
    // this time.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(Drawn(all[held + 2]));
    EXPECT_EQ(NQNET_ReplayStepByStep(h, 1, 1), 1);
    EXPECT_EQ(s->playMode.load(), 2);
    ASSERT_TRUE(nctest::WaitUntil([&] { return Drawn(all[held + 2]); }, 5s));
    // A first argument of 0 leaves stepping and returns to the pause, not to play.
    EXPECT_EQ(NQNET_ReplayStepByStep(h, 0, 0), 1);
    EXPECT_EQ(s->playMode.load(), 1);
    EXPECT_EQ(NQNET_ReplayContinue(h), 1);
    EXPECT_EQ(s->playMode.load(), 0);
    ASSERT_TRUE(nctest::WaitUntil([&] { return Drawn(all[99]); }, 10s));
    EXPECT_EQ(NQNET_ReplayIsEnd(h), 1);
    EXPECT_EQ(NQNET_CloseFile(h), 1);
}

TEST_F(ReplayExports, AnAviFilePlaysSeeksStepsAndPausesThroughTheSession) {
    PlayThrough(StampedAvi(), 3, 60);  // (99 x 40) / 1000; the end, 3 s, is frame 75: key frame 60
}

TEST_F(ReplayExports, ARecordFilePlaysSeeksStepsAndPausesThroughTheSession) {
    ASSERT_TRUE(WriteClipRecord(Path("session.h264"), *clip_, false));
    PlayThrough(Path("session.h264"), 4, 90);  // (8600 - 5000) / 1000 + 1; 4 s: key frame 90
}

TEST_F(ReplayExports, AnOlderRecordFileIsDrawn) {
    ASSERT_TRUE(WriteClipRecord(Path("older.h264"), *clip_, true));
    NQNET_HANDLE h = NQNET_OpenFile(Path("older.h264").c_str(), window_, 0, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(nctest::CaptureRender::WaitCount(100, 20s));
    EXPECT_TRUE(nctest::WaitUntil([&] { return NQNET_ReplayIsEnd(h) == 1; }, 5s));
    EXPECT_EQ(NQNET_CloseFile(h), 1);
}

TEST_F(ReplayExports, OpenAtASecondSpeedStepsAndRefusals) {
    const std::string avi = StampedAvi();
    NQNET_HANDLE h = NQNET_OpenFile(avi.c_str(), window_, 2, 0);
    ASSERT_NE(h, nullptr);
    // Second 2 is frame 50, so drawing begins at key frame 30 and gives 100 - 30 = 70 pictures.
    ASSERT_TRUE(nctest::CaptureRender::WaitCount(70, 10s));  // from key frame 30 on
    ASSERT_TRUE(nctest::WaitUntil([&] { return NQNET_ReplayIsEnd(h) == 1; }, 10s));
    // Leaves time for surplus pictures to turn up, since the next line asks for exactly 70.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(nctest::CaptureRender::Count(), 70u);

    // One step up at a time. The speed is held to -4 to 4: a step beyond either end is refused and
    // leaves the value as it was.
    for (int want : {1, 2, 3, 4}) {
        EXPECT_EQ(NQNET_SpeedFast(h), 1);
        EXPECT_EQ(NQNET_GetSpeed(h), want);
    }
    EXPECT_EQ(NQNET_SpeedFast(h), 0);
    EXPECT_EQ(NQNET_GetSpeed(h), 4);
    EXPECT_EQ(NQNET_SetSpeed(h, -5), 0);
    EXPECT_EQ(NQNET_SetSpeed(h, -4), 1);
    EXPECT_EQ(NQNET_SpeedSlow(h), 0);
    EXPECT_EQ(NQNET_GetSpeed(h), -4);
    EXPECT_EQ(NQNET_SpeedNormal(h), 1);
    EXPECT_EQ(NQNET_GetSpeed(h), 0);
    EXPECT_EQ(NQNET_CloseFile(h), 1);

    EXPECT_EQ(NQNET_OpenFile(Path("none.avi").c_str(), window_, 0, 0), nullptr);
    EXPECT_EQ(NQNET_OpenFile(nullptr, window_, 0, 0), nullptr);
    const std::string longPath = "/tmp/" + std::string(255, 'a');  // 260 characters
    EXPECT_EQ(NQNET_OpenFile(longPath.c_str(), window_, 0, 0), nullptr);
    AviSpec foreign;
    foreign.mark = AviSpec::kNone;
    foreign.frames = {(*clip_)[0]};
    EXPECT_EQ(NQNET_OpenFile(Write("f.avi", MakeAvi(foreign)).c_str(), window_, 0, 0), nullptr);
    EXPECT_EQ(NQNET_ReplaySeek(nullptr, 1), 0);
}

TEST_F(ReplayExports, AWaveFilePlaysWholeThroughTheSoundDevice) {
    // 1.2 s of 48 kHz stereo: more than one 204,800-byte block; the samples
    // count up so that each piece tells where it came from
    std::vector<uint8_t> samples;
    // 57,600 sample pairs of 4 bytes are 230,400 bytes, so the second block is only partly filled.
    for (uint32_t i = 0; i < 57600 * 2; ++i) {
        samples.push_back(uint8_t(i));
        samples.push_back(uint8_t(i >> 8));
    }
    const std::string wav = Write("music.wav", Wave(2, 48000, 16, samples, false));
    const std::string out = Path("device.raw");
    // Replaces the path set at start-up, and has to happen before the session opens its sound
    // device.
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    NQNET_HANDLE h = NQNET_OpenFile(wav.c_str(), nullptr, 0, 0);
    ASSERT_NE(h, nullptr);
    // Waits for half a second of sound more than the file holds (96,000 of 192,000 bytes a
    // second), to leave room for silence between the pieces.
    ASSERT_TRUE(nctest::WaitUntil(
        [&] { return std::filesystem::exists(out) && std::filesystem::file_size(out) >= samples.size() + 96000; }));
    EXPECT_EQ(NQNET_CloseFile(h), 1);
    // Later tests must not write into this file.
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    // every 4,800-byte piece of the file, in order (silence may stand between)
    const std::vector<uint8_t> played = nctest::ReadBytes(out);
    auto at = played.begin();
    for (size_t p = 0; p + 4800 <= samples.size(); p += 4800) {
        // Each search starts at the place of the previous match, so a piece that was played too
        // early is not found and the order is checked as well.
        at = std::search(at, played.end(), samples.begin() + long(p), samples.begin() + long(p + 4800));
        ASSERT_NE(at, played.end()) << "piece at " << p << " not played";
    }
}

// The shared library as a host program loads it: a file played to its end
// through the exports found by name.
TEST_F(Replay, TheLoadedLibraryPlaysAFileThroughItsExports) {
    AviSpec spec;
    spec.frames = *clip_;
    const std::string avi = Write("loaded.avi", MakeAvi(spec));
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a call. RTLD_LOCAL
    // keeps the library's names out of the global scope, so the functions are reached through
    // dlsym alone.
    void* lib = dlopen((kdx_test::BinDir() + "/libNQNetClient_c.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using Open = void* (*)(const char*, HWND, uint32_t, uint32_t);
    using Ask = uint32_t (*)(void*);
    auto open = reinterpret_cast<Open>(dlsym(lib, "NQNET_OpenFile"));
    auto total = reinterpret_cast<Ask>(dlsym(lib, "NQNET_ReplayTotalTime"));
    auto isEnd = reinterpret_cast<Ask>(dlsym(lib, "NQNET_ReplayIsEnd"));
    auto fast = reinterpret_cast<Ask>(dlsym(lib, "NQNET_SpeedFast"));
    auto close = reinterpret_cast<Ask>(dlsym(lib, "NQNET_CloseFile"));
    ASSERT_TRUE(open && total && isEnd && fast && close);
    for (const char* name :
         {"NQNET_ReplaySeek", "NQNET_ReplayCurTime", "NQNET_ReplayPause", "NQNET_ReplayContinue",
          "NQNET_ReplayStepByStep", "NQNET_GetSpeed", "NQNET_SetSpeed", "NQNET_SpeedSlow", "NQNET_SpeedNormal"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    void* h = open(avi.c_str(), nullptr, 0, 0);
    ASSERT_NE(h, nullptr);
    // 99 steps of 40 ms are 3960 ms, cut to 3 whole seconds.
    EXPECT_EQ(total(h), 3u);
    EXPECT_EQ(fast(h), 1u);
    EXPECT_TRUE(nctest::WaitUntil([&] { return isEnd(h) == 1; }, 20s));
    EXPECT_EQ(close(h), 1u);
    // Only after the file is closed: unloading the library under a running session would take the
    // code away from its threads.
    dlclose(lib);
}

}  // namespace
