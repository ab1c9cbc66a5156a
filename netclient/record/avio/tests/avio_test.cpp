// The AVI writer: H.264, H.265 and MJPEG with PCM audio read by ffprobe
// (codecs, size, frame count, duration) and decoded by ffmpeg without error;
// the fixed places local replay reads; OpenDML across several RIFFs; the
// stamp table's limit; write errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/record/avio/Avio.h"
#include "platform/base/tests/test_util.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

struct Codec {
    const char* name;    // ffprobe's codec name
    const char* fourcc;  // handed to AVI_set_video
    const char* encode;  // ffmpeg arguments making the elementary stream
    uint8_t keyByte;     // the first byte after the key frame's start code (0: no NAL units)
};

const Codec kCodecs[] = {
    {"h264", "H264", "-c:v libx264 -bf 0 -g 25 -bsf:v h264_metadata=aud=insert -f h264", 0x67},
    {"hevc", "HEVC",
     "-c:v libx265 -x265-params bframes=0:keyint=25:log-level=error -bsf:v hevc_metadata=aud=insert -f hevc", 0x40},
    {"mjpeg", "MJPG", "-c:v mjpeg -f mjpeg", 0},  // every frame a key frame
};

// 50 frames of 320 x 240 at 25 fps, cut into frames as a camera sends them.
std::vector<Bytes> Frames(const Codec& c) {
    ::TempDir dir;
    const std::string file = (dir.path / "clip").string();
    EXPECT_TRUE(nctest::Ffmpeg("-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 50 -pix_fmt yuv420p " +
                               std::string(c.encode) + " " + file));
    const Bytes s = nctest::ReadBytes(file);
    if (std::string(c.name) == "mjpeg") return nctest::JpegImages(s);
    return nctest::AccessUnits(s, std::string(c.name) == "hevc");
}

// Two seconds of 16-bit mono PCM at 8000 Hz.
Bytes Pcm() {
    ::TempDir dir;
    const std::string file = (dir.path / "pcm").string();
    EXPECT_TRUE(nctest::Ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=8000:duration=2 -f s16le -ac 1 " + file));
    return nctest::ReadBytes(file);
}

// ffprobe's entries per stream (index order), with packets counted.
std::vector<std::map<std::string, std::string>> Probe(const std::string& path) {
    const std::string out = runCapture(
        "ffprobe -v error -count_packets -show_entries "
        "stream=index,codec_name,width,height,nb_frames,nb_read_packets,sample_rate,channels,duration "
        "-of default=noprint_wrappers=1 " +
        path);
    std::vector<std::map<std::string, std::string>> streams;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        if (key == "index") streams.emplace_back();
        if (!streams.empty()) streams.back()[key] = line.substr(eq + 1);
    }
    return streams;
}

// ffmpeg's decoding of every stream, its complaints on stderr.
std::string DecodeErrors(const std::string& path) {
    return runCapture("ffmpeg -nostdin -v error -i " + path + " -f null - 2>&1");
}

// The audio stream as ffmpeg decodes it.
std::string DecodedAudio(const std::string& path) {
    return runCapture("ffmpeg -nostdin -v error -i " + path + " -map 0:a -f s16le -");
}

uint32_t Le32(const std::string& s, int64_t at) {
    uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

struct Written {
    std::string path;
    std::vector<uint32_t> stamps;
};

// Writes the frames with 40 ms of audio after each.
Written WriteAvi(const fs::path& dir, const Codec& c, const std::vector<Bytes>& frames, const Bytes& pcm,
                 uint64_t riffSize = 0) {
    Written w;
    w.path = (dir / (std::string(c.name) + ".avi")).string();
    std::FILE* f = std::fopen(w.path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    avi_tag avi;
    avi.Reset(f);
    if (riffSize) AVI_set_riff_size(&avi, riffSize);
    EXPECT_EQ(AVI_set_video(&avi, 320, 240, 25.0, c.fourcc), 0);
    EXPECT_EQ(AVI_set_audio(&avi, 1, 8000, 16, 1), 0);
    EXPECT_EQ(AVI_Init(&avi), 0);
    for (size_t i = 0; i < frames.size(); ++i) {
        const uint32_t t = 100000 + uint32_t(i) * 40 + (i % 3);  // not a plain multiple: kept as given
        w.stamps.push_back(t);
        EXPECT_EQ(AVI_write_frame(&avi, frames[i].data(), long(frames[i].size()), t), 0);
        EXPECT_EQ(AVI_write_audio(&avi, pcm.data() + i * 640, 640, t), 0);
    }
    EXPECT_EQ(AVI_get_ts_count(&avi), long(frames.size()));
    EXPECT_EQ(AVI_close(&avi), 0);
    EXPECT_EQ(std::fclose(f), 0);
    return w;
}

}  // namespace

class AviCodecs : public ::testing::TestWithParam<Codec> {};

TEST_P(AviCodecs, FfprobeReadsAndFfmpegDecodesAndReplayFindsItsPlaces) {
    const Codec& c = GetParam();
    const std::vector<Bytes> frames = Frames(c);
    ASSERT_EQ(frames.size(), 50u);
    const Bytes pcm = Pcm();
    ASSERT_EQ(pcm.size(), 32000u);
    ::TempDir dir;
    const Written w = WriteAvi(dir.path, c, frames, pcm);

    const auto streams = Probe(w.path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].at("codec_name"), c.name);
    EXPECT_EQ(streams[0].at("width"), "320");
    EXPECT_EQ(streams[0].at("height"), "240");
    EXPECT_EQ(streams[0].at("nb_frames"), "50");
    EXPECT_EQ(streams[0].at("nb_read_packets"), "50");
    EXPECT_EQ(streams[0].at("duration"), "2.000000");
    EXPECT_EQ(streams[1].at("codec_name"), "pcm_s16le");
    EXPECT_EQ(streams[1].at("sample_rate"), "8000");
    EXPECT_EQ(streams[1].at("channels"), "1");
    EXPECT_EQ(streams[1].at("nb_frames"), "16000");  // PCM blocks
    EXPECT_EQ(DecodeErrors(w.path), "");
    EXPECT_EQ(DecodedAudio(w.path), std::string(pcm.begin(), pcm.end()));

    // The places local replay reads.
    const std::string f = readAll(w.path);
    EXPECT_EQ(f.substr(0, 4), "RIFF");
    EXPECT_EQ(Le32(f, 48), 50u);
    EXPECT_EQ(Le32(f, 56), 2u);
    EXPECT_EQ(Le32(f, 64), 320u);
    EXPECT_EQ(Le32(f, 68), 240u);
    EXPECT_EQ(Le32(f, 132), 25u);
    EXPECT_EQ(f.substr(112, 4), c.fourcc);
    EXPECT_EQ(f.substr(328, 4), "strd");
    const uint32_t s = Le32(f, 332);
    ASSERT_EQ(s, 4u * 50);
    for (uint32_t i = 0; i < 50; ++i) EXPECT_EQ(Le32(f, 336 + 4 * i), w.stamps[i]) << i;
    EXPECT_EQ(f.substr(336 + s + 8, 11), "Velmoracine");
    // exactly four chunks after the RIFF head, found by their sizes
    int64_t at = 12;
    std::vector<std::string> top;
    while (at + 8 <= int64_t(f.size())) {
        top.push_back(f.substr(at, 4));
        at += 8 + Le32(f, at + 4) + (Le32(f, at + 4) & 1);
    }
    EXPECT_EQ(at, int64_t(f.size()));
    ASSERT_EQ(top, (std::vector<std::string>{"LIST", "JUNK", "LIST", "idx1"}));
    // idx1: absolute chunk heads in file order, video key frames flagged
    const int64_t idx = int64_t(f.size()) - 8 - 16 * 100;
    ASSERT_EQ(f.substr(idx, 4), "idx1");
    int video = 0;
    for (int i = 0; i < 100; ++i) {
        const int64_t e = idx + 8 + 16 * i;
        const std::string code = f.substr(e, 4);
        const uint32_t off = Le32(f, e + 8), len = Le32(f, e + 12);
        ASSERT_EQ(f.substr(off, 4), code) << i;
        EXPECT_EQ(Le32(f, off + 4), len) << i;
        if (code == "00dc") {
            EXPECT_EQ(len, frames[video].size());
            if (video == 0 || video == 25) {
                EXPECT_EQ(Le32(f, e + 4), 0x10u) << video;  // key frame
                if (c.keyByte) {
                    EXPECT_EQ(uint8_t(f[off + 12]), c.keyByte) << video;
                }
            } else if (c.keyByte) {
                EXPECT_EQ(Le32(f, e + 4), 0u) << video;
            }
            ++video;
        }
    }
    EXPECT_EQ(video, 50);
}

INSTANTIATE_TEST_SUITE_P(Codecs, AviCodecs, ::testing::ValuesIn(kCodecs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AviOpenDml, SeveralRiffsReadWhole) {
    const std::vector<Bytes> frames = Frames(kCodecs[0]);
    const Bytes pcm = Pcm();
    ::TempDir dir;
    const Written w = WriteAvi(dir.path, kCodecs[0], frames, pcm, 24 * 1024);
    const std::string f = readAll(w.path);
    int riffs = 0;
    for (size_t at = f.find("AVIX"); at != std::string::npos; at = f.find("AVIX", at + 4)) ++riffs;
    ASSERT_GE(riffs, 2);
    EXPECT_NE(f.find("indx"), std::string::npos);
    EXPECT_LT(Le32(f, 48), 50u);  // the first RIFF's frames
    const auto streams = Probe(w.path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].at("nb_frames"), "50");
    EXPECT_EQ(streams[0].at("nb_read_packets"), "50");
    EXPECT_EQ(streams[0].at("duration"), "2.000000");
    EXPECT_EQ(streams[1].at("nb_frames"), "16000");
    EXPECT_EQ(DecodeErrors(w.path), "");
    EXPECT_EQ(DecodedAudio(w.path), std::string(pcm.begin(), pcm.end()));
    // ffmpeg seeks by the OpenDML index into a later RIFF
    EXPECT_EQ(runCapture("ffmpeg -nostdin -v error -ss 1.5 -i " + w.path + " -f null - 2>&1"), "");
    // replay's places stay where they were
    EXPECT_EQ(f.substr(328, 4), "strd");
    EXPECT_EQ(f.substr(336 + 200 + 8, 11), "Velmoracine");
}

TEST(AviLimits, StampTableFullAndCallsOutOfOrder) {
    ::TempDir dir;
    const std::string path = (dir.path / "many.avi").string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    avi_tag avi;
    avi.Reset(f);
    const uint8_t frame[2] = {0xFF, 0xD8};
    EXPECT_EQ(AVI_write_frame(&avi, frame, 2, 0), -1);       // before AVI_Init
    EXPECT_EQ(AVI_set_video(&avi, 64, 48, 0.0, "MJPG"), 0);  // 0 fps: 30
    ASSERT_EQ(AVI_Init(&avi), 0);
    EXPECT_EQ(AVI_set_video(&avi, 64, 48, 25.0, "MJPG"), -1);  // after it
    for (long i = 0; i < kAviMaxVideoFrames; ++i) ASSERT_EQ(AVI_write_frame(&avi, frame, 2, uint32_t(i)), 0);
    EXPECT_EQ(AVI_write_frame(&avi, frame, 2, 0), -2);
    EXPECT_FALSE(AVI_write_failed(&avi));  // full, not failed
    EXPECT_EQ(AVI_close(&avi), 0);
    std::fclose(f);
    const std::string s = readAll(path);
    EXPECT_EQ(Le32(s, 132), 30u);
    EXPECT_EQ(Le32(s, 332), 216000u);
    EXPECT_EQ(Le32(s, 336 + 4 * 53999), 53999u);
    EXPECT_EQ(s.substr(336 + 216000 + 8, 11), "Velmoracine");
    EXPECT_EQ(Probe(path).at(0).at("nb_read_packets"), "54000");
}

namespace {

// A stream that takes `room` bytes and fails every write after them.
struct FailingSink {
    size_t room;
    int64_t pos = 0;
};

std::FILE* OpenFailing(FailingSink* sink) {
    cookie_io_functions_t io{};
    io.write = [](void* c, const char*, size_t n) -> ssize_t {
        auto* s = static_cast<FailingSink*>(c);
        if (n > s->room) return -1;
        s->room -= n;
        s->pos += int64_t(n);
        return ssize_t(n);
    };
    io.seek = [](void* c, off64_t* off, int whence) -> int {
        auto* s = static_cast<FailingSink*>(c);
        if (whence == SEEK_SET) s->pos = *off;
        *off = s->pos;
        return 0;
    };
    FILE* f = fopencookie(sink, "w", io);
    setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

}  // namespace

TEST(AviWriteErrors, AreReturnedAndKept) {
    // The disk fills up during the recording.
    FailingSink sink{300 * 1024};
    std::FILE* f = OpenFailing(&sink);
    avi_tag avi;
    avi.Reset(f);
    ASSERT_EQ(AVI_set_video(&avi, 64, 48, 25.0, "H264"), 0);
    ASSERT_EQ(AVI_Init(&avi), 0);
    const Bytes frame(10000, 0x11);
    int written = 0;
    while (AVI_write_frame(&avi, frame.data(), long(frame.size()), 0) == 0) ++written;
    EXPECT_GT(written, 3);
    EXPECT_LT(written, 10);
    EXPECT_TRUE(AVI_write_failed(&avi));
    sink.room = 1 << 30;  // space again: the file stays refused
    EXPECT_EQ(AVI_write_audio(&avi, frame.data(), 100, 0), -2);
    EXPECT_EQ(AVI_close(&avi), -2);
    std::fclose(f);

    // No room for the header at all.
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    avi_tag none;
    none.Reset(full);
    EXPECT_EQ(AVI_Init(&none), -2);
    EXPECT_TRUE(AVI_write_failed(&none));
    std::fclose(full);
}
