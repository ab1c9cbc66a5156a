// Recordings of a live stream through the exports: a door-station session
// (NQNET_ClientStart) against GStreamer's RTSP server on 127.0.0.1 records
// with NQNET_ClientStartRecord (a media record file) and
// NQNET_ClientStartAlarmRecord (AVI) at once; the record file is read back
// and its video decoded by ffmpeg, the AVI file is read by ffprobe and
// decoded by ffmpeg. H.264 with A-law over TCP, H.265 with u-law over UDP;
// streams with B-frames (sent in decoding order, so their times step back)
// record every picture, bit-exact against the source clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "netclient/NQNetClient.h"
#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/record/RecordFile.h"
#include "netclient/source/tests/SourceTestSupport.h"
#include "platform/base/tests/test_util.h"

using namespace netclient::record;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class LiveRecording : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer_ = new srctest::RtspPeer(); }
    static void TearDownTestSuite() {
        delete peer_;
        peer_ = nullptr;
    }
    void SetUp() override { ASSERT_GT(peer_->Port(), 0) << peer_->Output(); }
    static inline srctest::RtspPeer* peer_ = nullptr;
};

struct Case {
    const char* mount;
    uint16_t transport;
    int videoCodec;
    int audioCodec;
    const char* extension;
    const char* probeName;
};

std::map<std::string, std::string> ProbeStream(const std::string& path, const char* which) {
    std::map<std::string, std::string> out;
    std::istringstream in(runCapture(std::string("ffprobe -v error -count_packets -select_streams ") + which +
                                     " -show_entries stream=codec_name,width,height,nb_frames,nb_read_packets,"
                                     "sample_rate -of default=noprint_wrappers=1 " +
                                     path));
    std::string line;
    while (std::getline(in, line))
        if (const size_t eq = line.find('='); eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    return out;
}

// A door-station session (its alarm recording is AVI) of a mount of the
// peer; null when it does not start.
NQNET_HANDLE StartStation(uint16_t transport, int port, const std::string& mount) {
    ClientParam p{};
    p.transport = transport;
    p.deviceKind = 4;
    std::snprintf(p.address, sizeof p.address, "127.0.0.1:%d%s", port, mount.c_str());
    return NQNET_ClientStart(&p);
}

// Starts the record file (base + extension) and the alarm AVI under dir.
void StartBoth(NQNET_HANDLE h, const fs::path& dir, std::string* base, std::string* avi) {
    *base = (dir / "rec/live").string();
    *avi = (dir / "alarm/live.avi").string();
    ASSERT_EQ(NQNET_ClientStartRecord(h, base->c_str(), 0), 1);
    ASSERT_EQ(NQNET_ClientStartAlarmRecord(h, avi->c_str(), 0), 1);
}

TEST_F(LiveRecording, RecordFileAndAlarmAviFromTheStream) {
    const Case cases[] = {
        {"/h264", 1, 96, 1, ".h264", "h264"},
        {"/h265", 0, 98, 2, ".h265", "hevc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mount);
        ::TempDir dir;
        srctest::NotifyLog log;
        NQNET_HANDLE h = StartStation(c.transport, peer_->Port(), c.mount);
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(log.WaitStates({1, 0}, 30s)) << ::testing::PrintToString(log.States());
        std::string base, avi;
        StartBoth(h, dir.path, &base, &avi);
        if (HasFatalFailure()) return;
        EXPECT_EQ(NQNET_ClientStartRecord(h, "/elsewhere/x", 0), 1);  // already recording: kept
        std::this_thread::sleep_for(3500ms);
        EXPECT_EQ(NQNET_ClientStopAlarmRecord(h), 1);
        EXPECT_EQ(NQNET_ClientStopRecord(h), 1);
        EXPECT_EQ(NQNET_ClientStop(h), 1);
        std::vector<uint32_t> record;
        for (const auto& [cls, detail] : log.Events())
            if (cls == 0x101) record.push_back(detail);
        std::vector<uint32_t> sorted = record;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<uint32_t>{0, 1, 2, 3})) << ::testing::PrintToString(record);

        // The record file: head, index and records as written from the stream.
        const std::string file = base + c.extension;
        RecordFileReader r;
        ASSERT_TRUE(r.Open(file));
        EXPECT_EQ(r.Block().videoCodec, c.videoCodec);
        EXPECT_EQ(r.Block().audioCodec, c.audioCodec);
        if (c.videoCodec == 96) {  // the session knows the size from H.264's SDP only
            EXPECT_EQ(r.Block().width, 320);
            EXPECT_EQ(r.Block().height, 240);
        }
        EXPECT_EQ(r.Block().frameRate, 25);
        std::vector<RecordIndexEntry> index;
        ASSERT_TRUE(r.LoadIndex(&index));
        ASSERT_GE(index.size(), 2u);
        // Audio may be written between the file's head and the first key
        // frame (the file opens at the key frame's first packet); every entry
        // points at a key frame.
        EXPECT_GE(index[0].offset, kFirstRecord);
        RecordFrameHeader hd;
        for (size_t i = 0; i < index.size(); ++i) {
            if (i > 0) {
                EXPECT_GT(index[i].timeMs, index[i - 1].timeMs);
            }
            ASSERT_TRUE(r.Seek(index[i].offset));
            ASSERT_TRUE(r.ReadHeader(&hd));
            EXPECT_EQ(hd.media, kMediaVideo);
            EXPECT_EQ(hd.type, kKeyFrame);
            EXPECT_EQ(hd.timeMs, index[i].timeMs);
        }
        ASSERT_TRUE(r.Seek(kFirstRecord));
        std::vector<uint8_t> buf(kMaxPayload);
        std::string video;
        int frames = 0, audio = 0;
        while (r.ReadHeader(&hd) && r.ReadPayload(hd, buf.data(), buf.size())) {
            if (hd.media == kMediaVideo) {
                ++frames;
                video.append(reinterpret_cast<const char*>(buf.data()), hd.length);
            } else {
                ++audio;
                EXPECT_EQ(hd.type, c.audioCodec);
            }
        }
        EXPECT_GE(frames, 50);
        EXPECT_GE(audio, 50);
        const std::string es = (dir.path / "video").string();
        ASSERT_TRUE(nctest::WriteBytes(es, video.data(), video.size()));
        const std::string decoded = runCapture("ffmpeg -nostdin -v error -f " + std::string(c.probeName) + " -i " + es +
                                               " -f framemd5 - 2>&1 | grep -vc '^#'");
        EXPECT_EQ(std::atoi(decoded.c_str()), frames);

        // The AVI alarm recording.
        const auto v = ProbeStream(avi, "v");
        EXPECT_EQ(v.at("codec_name"), c.probeName);
        EXPECT_EQ(v.at("width"), "320");
        EXPECT_EQ(v.at("height"), "240");
        EXPECT_EQ(v.at("nb_read_packets"), v.at("nb_frames"));
        EXPECT_GE(std::atoi(v.at("nb_frames").c_str()), 50);
        const auto a = ProbeStream(avi, "a");
        EXPECT_EQ(a.at("codec_name"), "pcm_s16le");
        EXPECT_EQ(a.at("sample_rate"), "8000");
        EXPECT_EQ(runCapture("ffmpeg -nostdin -v error -i " + avi + " -f null - 2>&1"), "");
    }
}

// GStreamer's description names no frame rate: the AVI's header carries the
// rate of the frames' times (15), not the session's default (25), so that its
// pictures play in the time they were recorded in.
TEST_F(LiveRecording, AnAviOfAStreamThatNamesNoRateTakesTheRateOfItsTimes) {
    ::TempDir dir;
    srctest::NotifyLog log;
    NQNET_HANDLE h = StartStation(1, peer_->Port(), "/h264at15");
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(log.WaitStates({1, 0}, 30s)) << ::testing::PrintToString(log.States());
    const std::string avi = (dir.path / "alarm/at15.avi").string();
    ASSERT_EQ(NQNET_ClientStartAlarmRecord(h, avi.c_str(), 0), 1);
    std::this_thread::sleep_for(3500ms);  // the recording's length
    EXPECT_EQ(NQNET_ClientStopAlarmRecord(h), 1);
    EXPECT_EQ(NQNET_ClientStop(h), 1);
    EXPECT_EQ(runCapture("ffprobe -v error -select_streams v -show_entries stream=r_frame_rate -of csv=p=0 " + avi),
              "15/1\n");
    EXPECT_GE(std::atoi(ProbeStream(avi, "v").at("nb_frames").c_str()), 15);
}

// ffmpeg's MD5 of every decoded picture, none dropped or repeated for its time.
std::vector<std::string> PictureSums(const std::string& file, const std::string& inputOptions = "") {
    std::istringstream in(runCapture("ffmpeg -nostdin -v error " + inputOptions + " -i '" + file +
                                     "' -fps_mode passthrough -f framemd5 - 2>/dev/null"));
    std::vector<std::string> sums;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') sums.push_back(line.substr(line.rfind(' ') + 1));
    return sums;
}

// The clip's pictures (their places in display order, at 25 per second) in
// the order they are stored and sent: decoding order.
std::vector<int> DecodingOrder(const std::string& clip) {
    std::istringstream in(
        runCapture("ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 " + clip));
    std::vector<int> order;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) order.push_back(int(std::lround(std::stod(line) * 25)));
    return order;
}

// Whether part (pictures as decoded, in display order) is what a recording
// of the stream between two moments holds: every picture of one stretch of
// the stream in decoding order, each once, in display order. A recording
// stopped inside a B-frame group holds the group's reference picture, sent
// first, without the B-pictures that came after the stop: complete, yet no
// run of display order. A stop mostly falls between groups; under load it
// falls inside one. A picture lost or damaged anywhere else still fails.
bool IsStretchOf(const std::vector<std::string>& part, const std::vector<std::string>& all,
                 const std::vector<int>& sent) {
    if (part.empty()) return false;
    std::vector<size_t> places;  // in decoding order
    int previous = -1;
    for (const std::string& sum : part) {
        const auto at = std::find(all.begin(), all.end(), sum);
        if (at == all.end()) return false;
        const int shown = int(at - all.begin());
        if (shown <= previous) return false;
        previous = shown;
        const auto in = std::find(sent.begin(), sent.end(), shown);
        if (in == sent.end()) return false;
        places.push_back(size_t(in - sent.begin()));
    }
    std::sort(places.begin(), places.end());
    return places.back() - places.front() + 1 == places.size();
}

TEST(LiveRecordingBFrames, EveryPictureIsRecorded) {
    struct BCase {
        const char* codec;
        const char* encoder;
        const char* probeName;
        uint16_t transport;
    };
    const BCase cases[] = {
        {"h264", "-c:v libx264 -preset medium -bf 3 -g 25 -x264-params repeat-headers=1", "h264", 1},
        {"h265",
         "-c:v libx265 -preset medium -x265-params bframes=4:keyint=25:open-gop=0:repeat-headers=1:log-level=error",
         "hevc", 0},
    };
    for (const BCase& c : cases) {
        SCOPED_TRACE(c.codec);
        ::TempDir dir;
        const std::string clip = (dir.path / "clip.mkv").string();
        ASSERT_TRUE(nctest::Ffmpeg("-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 250 -pix_fmt yuv420p " +
                                   std::string(c.encoder) + " " + clip));
        const std::vector<std::string> source = PictureSums(clip);
        ASSERT_EQ(source.size(), 250u);
        const std::vector<int> sent = DecodingOrder(clip);
        ASSERT_EQ(sent.size(), 250u);
        // The clip has B-frames: ffprobe sees pictures of type B.
        EXPECT_NE(runCapture("ffprobe -v error -select_streams v -show_entries frame=pict_type -of csv=p=0 " + clip)
                      .find('B'),
                  std::string::npos);
        srctest::RtspPeer peer({"--clip", clip, "--clip-codec", c.codec});
        ASSERT_GT(peer.Port(), 0) << peer.Output();

        srctest::NotifyLog log;
        NQNET_HANDLE h = StartStation(c.transport, peer.Port(), "/clip");
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(log.WaitStates({1, 0}, 30s)) << ::testing::PrintToString(log.States());
        std::string base, avi;
        StartBoth(h, dir.path, &base, &avi);
        if (HasFatalFailure()) return;
        std::this_thread::sleep_for(4s);
        EXPECT_EQ(NQNET_ClientStopAlarmRecord(h), 1);
        EXPECT_EQ(NQNET_ClientStopRecord(h), 1);
        EXPECT_EQ(NQNET_ClientStop(h), 1);
        // Nothing ended the recordings before they were stopped (0x101/4, /5).
        for (const auto& [cls, detail] : log.Events()) EXPECT_FALSE(cls == 0x101 && (detail == 4 || detail == 5));

        RecordFileReader r;
        ASSERT_TRUE(r.Open(base + "." + c.codec));
        ASSERT_TRUE(r.Seek(kFirstRecord));
        RecordFrameHeader hd;
        std::vector<uint8_t> buf(kMaxPayload);
        std::string video;
        while (r.ReadHeader(&hd) && r.ReadPayload(hd, buf.data(), buf.size()))
            if (hd.media == kMediaVideo) video.append(reinterpret_cast<const char*>(buf.data()), hd.length);
        const std::string es = (dir.path / "video").string();
        ASSERT_TRUE(nctest::WriteBytes(es, video.data(), video.size()));
        const std::vector<std::string> recorded = PictureSums(es, std::string("-f ") + c.probeName);
        EXPECT_GE(recorded.size(), 50u);
        EXPECT_TRUE(IsStretchOf(recorded, source, sent)) << recorded.size() << " pictures recorded";

        const std::vector<std::string> alarm = PictureSums(avi);
        EXPECT_GE(alarm.size(), 50u);
        EXPECT_TRUE(IsStretchOf(alarm, source, sent)) << alarm.size() << " pictures in the AVI";
    }
}

}  // namespace
