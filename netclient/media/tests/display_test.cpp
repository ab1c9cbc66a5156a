// The display thread on clips made by the ffmpeg command line: every decoded
// picture against ffmpeg's own decoding of the same stream (MD5 of the
// planes, as ffmpeg's framemd5 computes it), the view switch and the wait for
// a key frame, fast-forward replay, and snapshots.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "netclient/core/ClientSession.h"
#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/media/AVDisplay.h"
#include "netclient/media/BufferConduit.h"
#include "netclient/media/DisplayRules.h"

using namespace nctest;
using namespace netclient;
using namespace std::chrono_literals;

namespace {
// ffmpeg's own MD5 of each decoded picture.
std::vector<std::string> FrameMd5(const std::string& clip, const std::string& pixFmt) {
    const std::string out = clip + ".framemd5";
    EXPECT_TRUE(Ffmpeg("-i " + clip + " -pix_fmt " + pixFmt + " -f framemd5 " + out));
    std::vector<std::string> sums;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // Lines starting with # are the header of the framemd5 format. In the others the hash is
        // the last column, so the text after the last space is taken.
        if (line.empty() || line[0] == '#') continue;
        sums.push_back(line.substr(line.rfind(' ') + 1));
    }
    return sums;
}

// The clips are made once for the whole suite, while conduit, session and display belong to each
// test. Queue feeds the conduit, the display thread decodes from it, and CaptureRender keeps a sum
// for every picture drawn, to be compared with FrameMd5.
class Display : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        // 60 pictures with a key frame every 20, so at 0, 20 and 40, and no B-frames, so decoding
        // order is display order. Repeated headers let a decoder begin at any key frame, and the
        // inserted delimiters mark where each access unit starts.
        const std::string src = "-f lavfi -i testsrc=size=352x288:rate=25 -frames:v 60 -pix_fmt yuv420p ";
        ok_ = Ffmpeg(src + "-c:v libx264 -bf 0 -g 20 -x264-params repeat-headers=1 -bsf:v h264_metadata=aud=insert " +
                     Clip("h264")) &&
              Ffmpeg(src +
                     "-c:v libx265 -x265-params bframes=0:keyint=20:repeat-headers=1:log-level=error "
                     "-bsf:v hevc_metadata=aud=insert -f hevc " +
                     Clip("hevc")) &&
              Ffmpeg(src + "-c:v mjpeg -pix_fmt yuvj420p -q:v 4 -f mjpeg " + Clip("mjpeg"));
    }
    static void TearDownTestSuite() { delete dir_; }
    static std::string Clip(const std::string& name) { return (dir_->path / ("clip." + name)).string(); }

    void SetUp() override {
        setenv("KDX_HOME", dir_->str().c_str(), 1);
        // The list is static and outlives a test, so pictures of an earlier one would otherwise be
        // counted here.
        CaptureRender::drawn.clear();
        CAVDisplay::SetRendererFactory(&CaptureRender::Make);
        ASSERT_TRUE(conduit_.Create(4194304, 0, 8192, 1));
        session_.handle = &session_;
        session_.videoQueue = &conduit_;
        session_.param.view = 1;
        session_.param.videoWindow = reinterpret_cast<HWND>(0x1000);  // the capture renderer draws nowhere
    }
    void TearDown() override {
        // The thread is stopped before its decoder is closed. Two tests also call TearDown by hand
        // before their first Start, so both calls must cope with a display that is not running.
        display_.Stop();
        display_.CloseDecoder();
        CAVDisplay::SetRendererFactory(nullptr);
        unsetenv("KDX_HOME");
    }
    void Start(uint8_t codec) {
        // The codec has to be in the session before the decoder is opened for it.
        session_.videoCodec = codec;
        display_.Attach(&session_);
        ASSERT_TRUE(display_.OpenDecoder());
        ASSERT_EQ(display_.Start(), 0);
    }
    // Queues frames as a source does, 40 ms apart.
    void Queue(const std::vector<std::vector<uint8_t>>& frames, size_t from = 0, size_t to = SIZE_MAX) {
        // The stamp comes from the index in the whole clip, not from the position in this call:
        // frame 12 is stamped 480 even if it is the first one queued. A full conduit is retried,
        // so no frame is lost on the way in.
        for (size_t i = from; i < std::min(to, frames.size()); ++i) {
            while (!conduit_.Put(frames[i].data(), uint32_t(frames[i].size()), 1, uint32_t(i * 40), 0))
                std::this_thread::sleep_for(5ms);
        }
    }
    static bool WaitDrawn(size_t n, std::chrono::seconds limit = 60s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (CaptureRender::Count() < n && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
        // Counted again after the loop, so a picture drawn just as the limit ran out still counts.
        // True means at least n; more may follow.
        return CaptureRender::Count() >= n;
    }

    static inline TempDir* dir_ = nullptr;
    static inline bool ok_ = false;
    // Members are destroyed in reverse order, so the display goes before the session it is
    // attached to, and the conduit goes last.
    CBufferConduit conduit_;
    ClientSession session_;
    CAVDisplay display_;
};
}  // namespace

TEST_F(Display, EveryPictureMatchesFfmpegsDecodingForEachCodec) {
    ASSERT_TRUE(ok_) << "ffmpeg could not make the clips";
    struct Case {
        const char* clip;
        uint8_t codec;
        const char* pixFmt;
    } cases[] = {{"h264", kCodecH264, "yuv420p"}, {"hevc", kCodecH265, "yuv420p"}, {"mjpeg", kCodecMJPEG, "yuvj420p"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        // Run by hand to give each codec an empty picture list and a newly created conduit within
        // one test.
        TearDown();
        SetUp();
        const auto bytes = ReadBytes(Clip(c.clip));
        // MJPEG has no access units, so that clip is split at its images instead.
        const auto frames = c.codec == kCodecMJPEG ? JpegImages(bytes) : AccessUnits(bytes, c.codec == kCodecH265);
        ASSERT_EQ(frames.size(), 60u);
        const auto expected = FrameMd5(Clip(c.clip), c.pixFmt);
        ASSERT_EQ(expected.size(), 60u);
        // The display object is the same for all three codecs and its count runs on, so only the
        // difference belongs to this clip.
        const uint64_t before = display_.PicturesDecoded();
        Start(c.codec);
        Queue(frames);
        ASSERT_TRUE(WaitDrawn(60)) << CaptureRender::Count();
        // Compares the number, the order and the content of the pictures in one go.
        EXPECT_EQ(CaptureRender::Take(), expected);
        EXPECT_EQ(session_.width.load(), 352);
        EXPECT_EQ(session_.height.load(), 288);
        EXPECT_EQ(session_.hasPicture.load(), 1);
        EXPECT_EQ(display_.PicturesDecoded() - before, 60u);
    }
}

TEST_F(Display, WithTheViewOffFramesAreDroppedAndTheNextPictureStartsAtAKeyFrame) {
    ASSERT_TRUE(ok_);
    for (bool hevc : {false, true}) {
        SCOPED_TRACE(hevc ? "hevc" : "h264");
        TearDown();
        SetUp();
        const auto frames = AccessUnits(ReadBytes(Clip(hevc ? "hevc" : "h264")), hevc);
        const auto expected = FrameMd5(Clip(hevc ? "hevc" : "h264"), "yuv420p");
        // Switched off before the thread starts, so not even the first key frame is shown.
        session_.param.view = 0;
        Start(hevc ? kCodecH265 : kCodecH264);
        Queue(frames, 0, 5);
        const auto end = std::chrono::steady_clock::now() + 30s;
        // Waits until the thread has emptied the queue; without this, a count of 0 might only mean
        // that it had not got to the frames yet.
        while (conduit_.GetFrameCount() > 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(CaptureRender::Count(), 0u);
        SetSessionView(session_, 1);
        // the stream goes on mid-group: nothing is shown before the key frame at 20
        Queue(frames, 12, 30);
        // Of frames 12 to 29, the eight before 20 refer to pictures that were never decoded, which
        // leaves 20 to 29, ten pictures.
        ASSERT_TRUE(WaitDrawn(10));
        const auto drawn = CaptureRender::Take();
        EXPECT_EQ(drawn.front(), expected[20]);
        EXPECT_EQ(drawn, std::vector<std::string>(expected.begin() + 20, expected.begin() + 30));
    }
}

TEST_F(Display, FastForwardShowsTheStartOfEachGroup) {
    ASSERT_TRUE(ok_);
    const auto frames = AccessUnits(ReadBytes(Clip("h264")), false);
    const auto expected = FrameMd5(Clip("h264"), "yuv420p");
    session_.localReplay = 1;
    session_.speed = 3;
    session_.frameRate = 25;
    Start(kCodecH264);
    Queue(frames);
    // The first group's length is not known yet (30 is assumed): its key
    // frame and the 2 x (30 / 8) = 6 after it; then groups of 20: each key
    // frame and the 2 x (20 / 8) = 4 after it.
    std::vector<std::string> want;
    for (size_t i : {0, 1, 2, 3, 4, 5, 6, 20, 21, 22, 23, 24, 40, 41, 42, 43, 44}) want.push_back(expected[i]);
    ASSERT_TRUE(WaitDrawn(want.size()));
    // WaitDrawn returns as soon as the 17 pictures are there; the pause gives a wrongly shown
    // extra one time to turn up and fail the comparison.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(CaptureRender::Take(), want);
    // 1760 ms, cut to whole seconds.
    EXPECT_EQ(session_.replayPosition.load(), 1);  // the last picture was stamped 44 x 40 ms
}

TEST_F(Display, ASnapshotWritesTheNextPictureAsJpeg) {
    ASSERT_TRUE(ok_);
    const auto frames = AccessUnits(ReadBytes(Clip("h264")), false);
    // The test does not create the two directories, so writing the snapshot has to.
    const std::string path = dir_->str() + "/shots/today/snap.jpg";
    Start(kCodecH264);
    // Requested before any frame is queued, so the next picture is the first of the clip.
    ASSERT_EQ(display_.RequestSnapshot(path.c_str()), 1);
    // The refused request must leave the accepted one in place, as the file is still expected at
    // the first path.
    EXPECT_EQ(display_.RequestSnapshot(std::string(300, 'x').c_str()), 0);  // does not fit the session
    Queue(frames, 0, 3);
    ASSERT_TRUE(WaitDrawn(3));
    const auto jpeg = ReadBytes(path);
    ASSERT_GT(jpeg.size(), 1000u);
    // FF D8 is the marker every JPEG file begins with.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    // ffmpeg reads it back as a 352 x 288 picture
    EXPECT_NE(runCapture("ffprobe -v error -show_entries stream=width,height -of csv=p=0 " + path).find("352,288"),
              std::string::npos);
}
