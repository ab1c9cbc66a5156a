// Local replay: the AVI and WAVE readers on files with one fault each, the
// file source over AVI, record and WAVE files (frames and time stamps as the
// conduits receive them, seeks to key frames, the end), and the replay
// exports over a session drawing into a headless window.
//
// Sections: fixtures / AVI reader / WAVE reader / file source / exports
#include <gtest/gtest.h>

#include <atomic>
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
#include "netclient/record/replay/AVSourceFile.h"
#include "netclient/record/replay/AviReader.h"
#include "netclient/record/replay/WaveReader.h"
#include "platform/ui/tests/headless.h"

using namespace netclient::replay;
using namespace std::chrono_literals;

namespace {

// ---- fixtures ----------------------------------------------------------------------------------------

void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void PutCode(std::vector<uint8_t>& b, const char* c) { b.insert(b.end(), c, c + 4); }
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The layout the library's AVI files have: header list with a video and an
// audio stream list, the maker word (behind a stamp table when there is one),
// the media list, 'idx1' with file positions.
struct AviSpec {
    enum Mark { kAt328, kAfterStamps, kAt336, kNone } mark = kAt328;
    const char* handler = "H264";
    uint32_t fps = 25;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint32_t> stamps;             // with kAfterStamps
    std::vector<std::vector<uint8_t>> audio;  // one block after each frame, when given
};

std::vector<uint8_t> MakeAvi(const AviSpec& a) {
    std::vector<uint8_t> b;
    PutCode(b, "RIFF");
    Put32(b, 0);
    PutCode(b, "AVI ");
    PutCode(b, "LIST");
    Put32(b, 0);  // header list size, set below
    PutCode(b, "hdrl");
    PutCode(b, "avih");
    Put32(b, 56);
    for (uint32_t v :
         {1000000 / a.fps, 0u, 0u, 0x10u, uint32_t(a.frames.size()), 0u, 2u, 0u, 352u, 288u, 0u, 0u, 0u, 0u})
        Put32(b, v);
    // video stream list
    PutCode(b, "LIST");
    Put32(b, 4 + 8 + 56 + 8 + 40);
    PutCode(b, "strl");
    PutCode(b, "strh");
    Put32(b, 56);
    PutCode(b, "vids");
    PutCode(b, a.handler);
    for (uint32_t v : {0u, 0u, 0u, 1u, a.fps, 0u, uint32_t(a.frames.size()), 0u, 0u, 0u, 0u, 0u}) Put32(b, v);
    PutCode(b, "strf");
    Put32(b, 40);
    b.resize(b.size() + 40);
    // audio stream list
    PutCode(b, "LIST");
    Put32(b, 4 + 8 + 56 + 8 + 16);
    PutCode(b, "strl");
    PutCode(b, "strh");
    Put32(b, 56);
    PutCode(b, "auds");
    Put32(b, 0);
    for (uint32_t v : {0u, 0u, 0u, 1u, 8000u, 0u, 0u, 0u, 0u, 2u, 0u, 0u}) Put32(b, v);
    PutCode(b, "strf");
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, 1);
    Put32(b, 8000);
    Put32(b, 16000);
    Put16(b, 2);
    Put16(b, 16);
    EXPECT_EQ(b.size(), 312u);
    // pad the header list so that the maker word lands where readers look
    PutCode(b, "JUNK");
    const uint32_t pad = a.mark == AviSpec::kAt328 ? 0 : 8;
    Put32(b, pad);
    b.resize(b.size() + pad);
    Set32(b, 16, uint32_t(b.size() - 20));
    if (a.mark == AviSpec::kAfterStamps) {
        PutCode(b, "strd");
        Put32(b, uint32_t(a.stamps.size() * 4));
        for (uint32_t s : a.stamps) Put32(b, s);
    }
    PutCode(b, "JUNK");
    Put32(b, 12);
    const char* word = a.mark == AviSpec::kNone ? "Someone else" : "Velmoracine";
    b.insert(b.end(), word, word + 11);
    b.push_back(0);
    // media list
    const size_t movi = b.size();
    PutCode(b, "LIST");
    Put32(b, 0);
    PutCode(b, "movi");
    std::vector<uint8_t> idx;
    auto chunk = [&](const char* code, const std::vector<uint8_t>& data) {
        PutCode(idx, code);
        Put32(idx, 0x10);
        Put32(idx, uint32_t(b.size()));
        Put32(idx, uint32_t(data.size()));
        PutCode(b, code);
        Put32(b, uint32_t(data.size()));
        b.insert(b.end(), data.begin(), data.end());
        if (data.size() & 1) b.push_back(0);
    };
    for (size_t i = 0; i < a.frames.size(); ++i) {
        chunk("00dc", a.frames[i]);
        if (i < a.audio.size()) chunk("01wb", a.audio[i]);
    }
    Set32(b, movi + 4, uint32_t(b.size() - movi - 8));
    PutCode(b, "idx1");
    Put32(b, uint32_t(idx.size()));
    b.insert(b.end(), idx.begin(), idx.end());
    Set32(b, 4, uint32_t(b.size() - 8));
    return b;
}

// H.264 access units of a clip whose key frames come every gop frames.
std::vector<std::vector<uint8_t>> H264Clip(const std::filesystem::path& dir, int frames, int gop) {
    const std::string clip = (dir / ("clip" + std::to_string(frames) + "_" + std::to_string(gop) + ".h264")).string();
    if (!nctest::Ffmpeg("-f lavfi -i testsrc=size=352x288:rate=25 -frames:v " + std::to_string(frames) +
                        " -pix_fmt yuv420p -c:v libx264 -bf 0 -g " + std::to_string(gop) + " -keyint_min " +
                        std::to_string(gop) + " -sc_threshold 0 -x264-params repeat-headers=1 " + clip))
        return {};
    return nctest::AccessUnits(nctest::ReadBytes(clip), false);
}

std::vector<uint8_t> Wave(int channels, int rate, int bits, const std::vector<uint8_t>& samples, bool listChunk) {
    std::vector<uint8_t> b;
    PutCode(b, "RIFF");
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
        Put32(b, 26);
        PutCode(b, "INFO");
        PutCode(b, "ISFT");
        Put32(b, 14);
        b.insert(b.end(), {'L', 'a', 'v', 'f', '5', '9', '.', '2', '7', '.', '1', '0', '0', 0});
    }
    PutCode(b, "data");
    Put32(b, uint32_t(samples.size()));
    b.insert(b.end(), samples.begin(), samples.end());
    Set32(b, 4, uint32_t(b.size() - 8));
    return b;
}

class Replay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        clip_ = new std::vector<std::vector<uint8_t>>(H264Clip(dir_->path, 100, 25));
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
    const std::vector<std::vector<uint8_t>> frames = {{0, 0, 0, 1, 0x67, 1}, {0, 0, 0, 1, 0x41, 2, 3}};
    for (auto mark : {AviSpec::kAt328, AviSpec::kAfterStamps, AviSpec::kAt336}) {
        SCOPED_TRACE(int(mark));
        AviSpec spec;
        spec.mark = mark;
        spec.frames = frames;
        spec.stamps = {5000, 5040};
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
        EXPECT_EQ(l.stamps, mark == AviSpec::kAfterStamps ? spec.stamps : std::vector<uint32_t>{});
        ASSERT_EQ(l.chunks.size(), 3u);
        EXPECT_TRUE(l.chunks[0].video);
        EXPECT_FALSE(l.chunks[1].video);
        uint8_t buf[16];
        EXPECT_EQ(ReadAviChunk(in, l.chunks[2], buf, sizeof buf), 7);
        EXPECT_EQ(std::vector<uint8_t>(buf, buf + 7), frames[1]);
        EXPECT_EQ(ReadAviChunk(in, l.chunks[2], buf, 6), -1);  // larger than the buffer
    }
    for (auto [handler, codec] : {std::pair{"MJPG", 26}, {"mjpg", 26}, {"HEVC", 98}, {"hev1", 98}, {"XVID", 96}}) {
        AviSpec spec;
        spec.handler = handler;
        spec.frames = frames;
        const auto bytes = MakeAvi(spec);
        MemoryInput in(bytes.data(), bytes.size());
        AviLayout l;
        ASSERT_EQ(ReadAviLayout(in, &l), AviResult::kOk);
        EXPECT_EQ(l.videoCodec, codec) << handler;
    }
}

TEST_F(Replay, AviReaderRefusesForeignAndDamagedFiles) {
    AviSpec good;
    good.frames = {{0, 0, 0, 1, 0x67, 1}, {0, 0, 0, 1, 0x41, 2}};
    const auto base = MakeAvi(good);
    const size_t idx1 = base.size() - 8 - 32;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        AviResult want;
    };
    const std::vector<Case> cases = {
        {"not RIFF", [](auto& b) { b[0] = 'X'; }, AviResult::kNotRiff},
        {"RIFF but not AVI", [](auto& b) { std::memcpy(&b[8], "WAVE", 4); }, AviResult::kForeign},
        {"no maker word", [](auto& b) { b[330] ^= 0xff; }, AviResult::kForeign},
        {"stamp table above 216,000 bytes",
         [](auto& b) {
             std::memcpy(&b[328], "strd", 4);
             Set32(b, 332, 216004);
         },
         AviResult::kDamaged},
        {"stream header longer than its field", [](auto& b) { Set32(b, 104, 68); }, AviResult::kDamaged},
        {"stream list beyond the header list", [](auto& b) { Set32(b, 92, 5000); }, AviResult::kDamaged},
        {"stream list with another code", [](auto& b) { std::memcpy(&b[96], "strX", 4); }, AviResult::kDamaged},
        {"index beyond the file", [idx1](auto& b) { Set32(b, idx1 + 4, 0x7fffffff); }, AviResult::kDamaged},
        {"no index", [idx1](auto& b) { std::memcpy(&b[idx1], "JUNK", 4); }, AviResult::kDamaged},
        {"index pointing nowhere", [idx1](auto& b) { Set32(b, idx1 + 8 + 8, 3); }, AviResult::kDamaged},
        {"truncated", [](auto& b) { b.resize(200); }, AviResult::kForeign},
    };
    for (const Case& c : cases) {
        auto bytes = base;
        c.damage(bytes);
        MemoryInput in(bytes.data(), bytes.size());
        AviLayout l;
        EXPECT_EQ(ReadAviLayout(in, &l), c.want) << c.what;
    }
    // a chunk whose head no longer matches its index entry is not read
    auto bytes = base;
    MemoryInput in(bytes.data(), bytes.size());
    AviLayout l;
    ASSERT_EQ(ReadAviLayout(in, &l), AviResult::kOk);
    uint8_t buf[64];
    bytes[l.chunks[1].head] = 'X';
    EXPECT_EQ(ReadAviChunk(in, l.chunks[1], buf, sizeof buf), -1);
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
        EXPECT_EQ(f.dataOffset, list ? 78u : 44u);
        EXPECT_EQ(f.dataLength, 1000u);
    }
    // a data chunk longer than the file is cut to whole sample frames in it
    auto cut = Wave(2, 8000, 16, samples, false);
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
    floatFormat[20] = 3;
    auto noFormat = Wave(1, 8000, 16, samples, false);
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

}  // namespace
