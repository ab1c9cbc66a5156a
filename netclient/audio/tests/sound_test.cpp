// The sound players on SDL's disk driver, which writes what a device plays to
// a file in real time: a replay session's audio (and its silence at speed),
// the process-wide live player with a codec change and a change of session,
// and DirectSound playback of a PCM stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <thread>
#include <vector>

#include "netclient/audio/AVSound.h"
#include "netclient/audio/DirectSoundPlayer.h"
#include "netclient/audio/WaveIn.h"
#include "netclient/core/ClientSession.h"
#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/media/BufferConduit.h"
#include "platform/ui/winuser.h"

using namespace nctest;
using namespace std::chrono_literals;

namespace {
const bool diskDriver = [] {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    return true;
}();

// Whether every 160-sample frame of `want` appears in `played`, in order (a
// device that ran dry between two frames played silence there).
::testing::AssertionResult PlayedInOrder(const std::vector<int16_t>& played, const std::vector<int16_t>& want) {
    auto at = played.begin();
    for (size_t f = 0; f + 160 <= want.size(); f += 160) {
        at = std::search(at, played.end(), want.begin() + long(f), want.begin() + long(f + 160));
        if (at == played.end()) return ::testing::AssertionFailure() << "frame " << f / 160 << " not played";
        at += 160;
    }
    return ::testing::AssertionSuccess();
}

class Sound : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        // A rising tone: no two frames alike.
        const std::string src = "-f lavfi -i \"aevalsrc=0.25+0.2*sin(2*PI*(300+900*t)*t):s=8000:d=0.6\" -ac 1 ";
        ok_ = Ffmpeg(src + "-f alaw " + Path("a.alaw")) && Ffmpeg(src + "-f mulaw " + Path("u.mulaw")) &&
              Ffmpeg("-f alaw -ar 8000 -ac 1 -i " + Path("a.alaw") + " -f s16le " + Path("a.pcm")) &&
              Ffmpeg("-f mulaw -ar 8000 -ac 1 -i " + Path("u.mulaw") + " -f s16le " + Path("u.pcm"));
    }
    static void TearDownTestSuite() { delete dir_; }
    static std::string Path(const std::string& name) { return (dir_->path / name).string(); }
    // The file the next device opened writes to.
    static std::string PlayInto(const std::string& name) {
        const std::string p = Path(name);
        setenv("SDL_DISKAUDIOFILE", p.c_str(), 1);
        return p;
    }
    // Puts frames as a receiver does; with a pace, one frame per pace.
    static void Feed(CIConduit& c, const std::vector<uint8_t>& coded, size_t frame,
                     std::chrono::milliseconds pace = 0ms) {
        for (size_t at = 0; at < coded.size(); at += frame) {
            std::this_thread::sleep_for(pace);
            const uint32_t n = uint32_t(std::min(frame, coded.size() - at));
            for (int tries = 0; !c.Put(coded.data() + at, n, 1, 0, 0) && tries < 2000; ++tries)
                std::this_thread::sleep_for(2ms);
        }
    }
    static inline TempDir* dir_ = nullptr;
    static inline bool ok_ = false;
};
}  // namespace

TEST_F(Sound, AReplaySessionIsPlayedAndAtSpeedOnlyItsSilence) {
    ASSERT_TRUE(ok_);
    for (int speed : {0, 2}) {
        SCOPED_TRACE(speed);
        const std::string out = PlayInto(speed ? "replay_fast.raw" : "replay.raw");
        ClientSession s;
        s.audioCodec = CAudioDec::kG711ALaw;
        s.soundOn = 1;
        s.speed = speed;
        CBufferConduit conduit;
        ASSERT_TRUE(conduit.Create(5120, 0, 8192, 1));
        CAVSound player;
        player.SetSession(&s);
        player.SetConduit(&conduit);
        ASSERT_EQ(player.Start(), 0);
        const auto coded = ReadBytes(Path("a.alaw"));
        Feed(conduit, coded, 160);
        const auto want = Samples(ReadBytes(Path("a.pcm")));
        ASSERT_TRUE(WaitUntil(
            [&] { return std::filesystem::exists(out) && std::filesystem::file_size(out) >= want.size() * 2 + 4000; }));
        player.StopPlayer();
        EXPECT_EQ(s.audioEnded.load(), 1);
        const auto played = Samples(ReadBytes(out));
        if (speed == 0) {
            EXPECT_TRUE(PlayedInOrder(played, want));
        } else {
            EXPECT_TRUE(std::all_of(played.begin(), played.end(), [](int16_t v) { return v == 0; }));
            EXPECT_GE(played.size(), want.size());
        }
    }
}

TEST_F(Sound, TheLivePlayerFollowsACodecChangeAndASecondSessionAfterSilence) {
    ASSERT_TRUE(ok_);
    CSound_Static live;
    ASSERT_TRUE(live.Init());
    ASSERT_EQ(live.Start(), 0);
    ClientSession a, b;
    a.audioCodec = CAudioDec::kG711ALaw;
    b.audioCodec = CAudioDec::kG711ULaw;

    std::string out = PlayInto("live_a.raw");
    live.Play(&a);
    ASSERT_TRUE(WaitUntil([&] { return live.Playing(); }));
    Feed(*live.LiveConduit(), ReadBytes(Path("a.alaw")), 160);
    const auto wantA = Samples(ReadBytes(Path("a.pcm")));
    EXPECT_TRUE(WaitUntil([&] { return bool(PlayedInOrder(Samples(ReadBytes(out)), wantA)); }));

    // the same session changes its codec: played on without a new Play (the
    // frames that arrive while the old device closes are dropped with it)
    const std::string outChanged = PlayInto("live_a_mulaw.raw");
    a.audioCodec = CAudioDec::kG711ULaw;
    Feed(*live.LiveConduit(), ReadBytes(Path("u.mulaw")), 160, 20ms);
    const auto wantU = Samples(ReadBytes(Path("u.pcm")));
    const std::vector<int16_t> tail(wantU.begin() + 8 * 160, wantU.end());
    EXPECT_TRUE(WaitUntil([&] { return bool(PlayedInOrder(Samples(ReadBytes(outChanged)), tail)); }));

    // silenced, then another session is made current at once
    live.Silence();
    const std::string outB = PlayInto("live_b.raw");
    const auto t0 = std::chrono::steady_clock::now();
    live.Play(&b);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
    ASSERT_TRUE(WaitUntil([&] { return live.Playing(); }));
    Feed(*live.LiveConduit(), ReadBytes(Path("u.mulaw")), 160);
    EXPECT_TRUE(WaitUntil([&] { return bool(PlayedInOrder(Samples(ReadBytes(outB)), wantU)); }));
    live.StopPlayer();
    live.Cleanup();
}

TEST_F(Sound, DirectSoundPlaysAStreamThroughItsLoopingBuffer) {
    ASSERT_TRUE(ok_);
    PlayInto("dsound_wide.raw");
    {
        CDirectSound wide;
        ASSERT_EQ(wide.Init(nullptr, 2, 44100, 16), 0);
        EXPECT_EQ(wide.BufferSize(), 352800u);
    }
    const std::string out = PlayInto("dsound.raw");
    CDirectSound ds;
    ASSERT_EQ(ds.Init(nullptr, 1, 8000, 16), 0);
    EXPECT_EQ(ds.BufferSize(), 32000u);
    EXPECT_EQ(ds.SegmentSize(), 8000u);
    ASSERT_EQ(ds.Start(), 0);
    const auto pcm = ReadBytes(Path("a.pcm"));
    for (size_t at = 0; at < pcm.size(); at += 800) {
        const uint32_t n = uint32_t(std::min<size_t>(800, pcm.size() - at));
        while (!ds.Write(pcm.data() + at, n)) std::this_thread::sleep_for(5ms);
    }
    // a stream that ends mid-segment: the rest of that segment waits, so
    // play whole segments' worth
    std::vector<uint8_t> pad(8000 - pcm.size() % 8000 + 8000, 0);
    ds.Write(pad.data(), uint32_t(pad.size()));
    ASSERT_TRUE(WaitUntil([&] { return ds.IsPlaying(); }));
    ASSERT_TRUE(WaitUntil(
        [&] { return std::filesystem::exists(out) && std::filesystem::file_size(out) >= pcm.size() + 4000; }));
    ds.Stop();
    EXPECT_TRUE(PlayedInOrder(Samples(ReadBytes(out)), Samples(pcm)));
}

// ---- capture --------------------------------------------------------------------------------------

// A capture input whose samples count up from 0, so each frame tells its index.
std::vector<int16_t> CountingInput(const std::string& path, int samples) {
    std::vector<int16_t> in(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) in[size_t(i)] = int16_t(i);
    WriteBytes(path, in.data(), in.size() * 2);
    setenv("SDL_DISKAUDIOFILEIN", path.c_str(), 1);
    return in;
}

TEST_F(Sound, CaptureGivesWholeFramesOldestFirstAndRefusesOversizedReads) {
    const auto in = CountingInput(Path("count.raw"), 16000);
    CWaveIn closed;
    int16_t frame[160];
    EXPECT_EQ(closed.Read(frame, 320), 0);
    EXPECT_EQ(closed.Close(), 1);

    CWaveIn capture;
    ASSERT_EQ(capture.Open(320, 8000), 1);
    EXPECT_EQ(capture.Open(640, 16000), 1) << "a second open keeps the device";
    EXPECT_EQ(capture.FrameBytes(), 320);
    EXPECT_EQ(capture.Read(frame, 322), 0);
    std::vector<int16_t> got;
    for (int tries = 0; got.size() < 20 * 160 && tries < 1000; ++tries)
        if (capture.Read(frame, 320)) got.insert(got.end(), frame, frame + 160);
    capture.Close();
    ASSERT_EQ(got.size(), 20u * 160);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), in.begin())) << "frames lost or out of order";
}

TEST_F(Sound, ACaptureNobodyReadsKeepsSixteenFramesAndOverwritesTheNewest) {
    CountingInput(Path("count2.raw"), 16000);
    CWaveIn capture;
    ASSERT_EQ(capture.Open(320, 8000), 1);
    std::this_thread::sleep_for(700ms);  // about 35 frames
    std::vector<int> firstSample;
    int16_t frame[160];
    while (firstSample.size() < 16 && capture.Read(frame, 320)) firstSample.push_back(frame[0]);
    capture.Close();
    ASSERT_EQ(firstSample.size(), 16u);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(firstSample[size_t(i)], i * 160) << "frame " << i;
    EXPECT_GE(firstSample[15], 20 * 160) << "the 16th place holds the newest frame";
}
