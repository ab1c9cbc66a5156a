// The pacing clock on a simulated clock, and the decisions of the decode loops
// and the session's view settings.
#include <gtest/gtest.h>

#include <vector>

#include "netclient/core/ClientSession.h"
#include "netclient/media/DisplayRules.h"
#include "netclient/media/FrameRateControl.h"

using namespace netclient;

namespace {
// A clock that only moves when the pacing sleeps or the test says so.
struct FakeClock {
    uint32_t now = 1000;
    std::vector<uint32_t> shownAt;
    void Attach(CFRCtrl& c) {
        // Both lambdas capture this, so the FakeClock must stay alive and in place for as long as
        // c is paced. A sleep just adds its milliseconds to now, so the test takes no real time.
        c.SetClock([this] { return now; }, [this](uint32_t ms) { now += ms; });
    }
    void Show(CFRCtrl& c, int speed) {
        c.Pace(speed);
        // Read after Pace has returned, so it is the moment the picture is shown, not the moment
        // it arrived.
        shownAt.push_back(now);
    }
};
}  // namespace

TEST(Pacing, SteadyRateLatePicturesAndSpeeds) {
    CFRCtrl c;
    FakeClock clock;
    clock.Attach(c);
    c.SetFrameRate(25);
    const uint32_t start = clock.now;
    for (int i = 0; i < 10; ++i) clock.Show(c, 0);
    // At 25 pictures a second each is due 40 ms after the one before, and the first also waits its
    // 40 ms: ten pictures end at 10 * 40 = 400.
    EXPECT_EQ(clock.shownAt[9], start + 400);
    // a picture that arrives late is shown at once; the next is due 40 ms after
    // the previous due time, not after its arrival
    clock.now += 100;
    // This picture was due at start + 440 but comes at 500. The next two are due at 480 and 520,
    // so one is shown without a wait and the other sleeps 20 ms, back on the old grid.
    clock.Show(c, 0);
    EXPECT_EQ(clock.shownAt[10], start + 500);
    clock.Show(c, 0);
    EXPECT_EQ(clock.shownAt[11], start + 500);
    clock.Show(c, 0);
    EXPECT_EQ(clock.shownAt[12], start + 520);

    // The 40 ms gap is doubled for each step below zero and halved for each step above: -2 gives
    // 40 * 4 = 160, and 2 gives 40 / 4 = 10.
    struct Case {
        int speed;
        uint32_t gap;
    } cases[] = {{-2, 160}, {-1, 80}, {1, 20}, {2, 10}};
    for (const auto& k : cases) {
        clock.Show(c, k.speed);  // a new speed restarts the clock
        // Measured from the second picture at a speed on, since the first one only sets the new
        // starting point.
        const uint32_t a = clock.now;
        clock.Show(c, k.speed);
        EXPECT_EQ(clock.now - a, k.gap) << k.speed;
    }
}

TEST(Pacing, RestartEvery200PicturesAndNoRate) {
    CFRCtrl c;
    FakeClock clock;
    clock.Attach(c);
    c.SetFrameRate(30);
    for (int i = 0; i < 199; ++i) clock.Show(c, 0);
    EXPECT_EQ(c.Count(), 199);
    // The 200th picture sets the count back to 0 and moves the clock's start to the present, so
    // later due times are counted from here.
    clock.Show(c, 0);
    EXPECT_EQ(c.Count(), 0);
    EXPECT_EQ(c.ClockStart(), clock.now);

    // With no rate there is no interval to wait for, so Pace must return without sleeping.
    c.SetFrameRate(0);
    const uint32_t before = clock.now;
    clock.Show(c, 0);
    EXPECT_EQ(clock.now, before);
}

TEST(DisplayRules, KeyFramesByCodec) {
    const uint8_t sps[] = {0, 0, 0, 1, 0x67, 0x42};
    // An IDR slice without a parameter set in front does not count as a key frame for H.264, while
    // the same bytes labelled MJPEG do.
    const uint8_t idrOnly[] = {0, 0, 0, 1, 0x65, 0x88};
    const uint8_t hevcVps[] = {0, 0, 0, 1, 0x40, 0x01};                                  // VPS, type 32
    const uint8_t hevcTrail[] = {0, 0, 0, 1, 0x02, 0x01};                                // TRAIL_R, type 1
    // The H.265 type is bits 1 to 6 of the first header byte: 0x4E >> 1 = 39 and 0x26 >> 1 = 19.
    // The search must therefore go past the first unit, and accept a three-byte start code.
    const uint8_t hevcIdrLater[] = {0, 0, 0, 1, 0x4E, 0x01, 0xAA, 0, 0, 1, 0x26, 0x01};  // SEI, then IDR_W_RADL
    struct Case {
        uint8_t codec;
        const uint8_t* data;
        size_t n;
        bool key;
    } cases[] = {
        {kCodecH264, sps, sizeof sps, true},
        {kCodecH264, idrOnly, sizeof idrOnly, false},
        {kCodecH265, hevcVps, sizeof hevcVps, true},
        {kCodecH265, hevcTrail, sizeof hevcTrail, false},
        {kCodecH265, hevcIdrLater, sizeof hevcIdrLater, true},
        {kCodecMJPEG, idrOnly, sizeof idrOnly, true},
        {kCodecH264, sps, 4, false},
    };
    // The last case passes only 4 of the bytes in sps, a start code with no header byte after it,
    // which must give false.
    for (const auto& c : cases) EXPECT_EQ(IsKeyFrame(c.codec, c.data, c.n), c.key) << int(c.codec) << " " << c.n;
}

TEST(DisplayRules, FrameRatesAndBuffers) {
    EXPECT_EQ(ClampFrameRate(0, false), 30);
    EXPECT_EQ(ClampFrameRate(45, false), 30);
    EXPECT_EQ(ClampFrameRate(25, false), 25);
    // The second argument overrides a rate that would otherwise be accepted: 25 becomes 30.
    EXPECT_EQ(ClampFrameRate(25, true), 30);
    EXPECT_EQ(InputBufferSize(kCodecH264), 1048576u);
    EXPECT_EQ(InputBufferSize(kCodecMJPEG), 4194304u);
    // A codec with no known buffer size gives 0.
    EXPECT_EQ(InputBufferSize(97), 0u);
}

TEST(DisplayRules, LiveDelayWaitsForItsFramesThenPlaysOn) {
    LiveDelay d;
    // queued counts seen by successive polls, with delay frames 3
    struct Step {
        // Taking starts once 3 frames are queued and goes on down to 2. At 1 it stops, and a queue
        // of 2 is then refused until 3 are there again, so the same count can give either answer.
        uint32_t queued;
        bool take;
    } steps[] = {{5, true}, {3, true}, {2, true}, {1, false}, {2, false}, {3, true}, {2, true}, {1, false}};
    for (const auto& s : steps) EXPECT_EQ(d.MayTake(3, s.queued), s.take) << s.queued;

    // three empty polls before a frame raise the delay while below half the rate
    LiveDelay grow;
    for (int i = 0; i < 3; ++i) grow.OnEmptyPoll();
    EXPECT_EQ(grow.OnFrame(0, 25), 1);
    // The frame before has cleared the count of empty polls; otherwise these two would make five
    // and raise the delay.
    for (int i = 0; i < 2; ++i) grow.OnEmptyPoll();
    EXPECT_EQ(grow.OnFrame(1, 25), 1);  // two are not enough
    for (int i = 0; i < 3; ++i) grow.OnEmptyPoll();
    // Half of 25 is 12.5, so 12 is still below it and goes up to 13, where the growth ends.
    EXPECT_EQ(grow.OnFrame(12, 25), 13);
    for (int i = 0; i < 3; ++i) grow.OnEmptyPoll();
    EXPECT_EQ(grow.OnFrame(13, 25), 13);  // half the rate reached
}

TEST(DisplayRules, FastForwardDecodesTheStartOfEachGroup) {
    struct Case {
        int speed;
        // Of a group of 30, speed 2 keeps 30 / 2 = 15, speed 3 keeps 30 / 4 = 7 and speed 4 keeps
        // 30 / 8 = 3, rounded down.
        int decodedPerGroup;
    } cases[] = {{2, 15}, {3, 7}, {4, 3}, {1, 30}, {0, 30}};
    for (const auto& c : cases) {
        FastForward ff;
        int decoded = 0;
        for (int group = 0; group < 3; ++group)
            for (int i = 0; i < 30; ++i) {
                const bool kept = ff.Keep(i == 0, c.speed);
                // Keep is told only where a group starts, not how long it is, so the count is
                // taken in the third group, after whole groups have gone by.
                if (group == 2) decoded += kept;
            }
        EXPECT_EQ(decoded, c.decodedPerGroup) << c.speed;
    }
}

TEST(SessionView, DelaySpeedSeekAndZoom) {
    ClientSession s;
    s.frameRate = 25;
    struct Case {
        // Each of the first four bit rates is the last one of its band: 8388608 still gives 1100
        // ms, one more gives 1500.
        int bitRate, ms;
    } rates[] = {{1048576, 300}, {2097152, 500}, {4194304, 750}, {8388608, 1100}, {8388609, 1500}};
    for (const auto& r : rates) {
        s.bitRate = r.bitRate;
        // -1 asks for a delay chosen from the bit rate.
        SetLiveViewDelay(s, -1);
        EXPECT_EQ(GetLiveViewDelay(s), r.ms);
        // A frame lasts 40 ms at 25 a second, and the division rounds down: 300 / 40 = 7 frames,
        // though the delay reads back as 300.
        EXPECT_EQ(s.delayFrames.load(), r.ms / 40);
    }
    SetLiveViewDelay(s, 200);
    EXPECT_EQ(s.delayFrames.load(), 5);
    SetLiveViewDelay(s, 0);
    EXPECT_EQ(s.delayFrames.load(), 0);
    EXPECT_EQ(GetLiveViewDelay(s), 0);
    s.frameRate = 0;
    SetLiveViewDelay(s, 500);
    EXPECT_EQ(s.delayFrames.load(), 0);
    // Without a frame rate the milliseconds cannot be turned into frames, and the delay reads back
    // as -1.
    EXPECT_EQ(GetLiveViewDelay(s), -1);

    // Speeds outside -4 to 4 are refused with 0, whereas the single steps below stop at the ends
    // of the range.
    EXPECT_EQ(SetReplaySpeed(s, 5), 0);
    EXPECT_EQ(SetReplaySpeed(s, -4), 1);
    SpeedSlower(s);
    EXPECT_EQ(s.speed.load(), -4);
    SetReplaySpeed(s, 3);
    SpeedFaster(s);
    SpeedFaster(s);
    EXPECT_EQ(s.speed.load(), 4);

    EXPECT_EQ(Seek(s, 10), 0);  // no length yet
    s.replayLength = 100;
    s.playMode = 1;
    // A target past the end is cut to the length, 250 to 100, and the shown position moves at once
    // instead of waiting for the seek to be carried out.
    EXPECT_EQ(Seek(s, 250), 1);
    EXPECT_EQ(s.seekTargetSeconds.load(), 100);
    EXPECT_EQ(s.replayPosition.load(), 100);
    EXPECT_EQ(s.seekRequest.load(), 1);
    SetPause(s, true, false);
    EXPECT_EQ(s.playMode.load(), 2);
    EXPECT_EQ(s.stepRequest.load(), 1);
    SetPause(s, false, false);
    EXPECT_EQ(s.playMode.load(), 1);

    EXPECT_EQ(ZoomStep(s, 5), 5);
    EXPECT_EQ(s.zoomOn.load(), 1);
    // The steps add up and are held between 0 and 38: 5 + 50 stops at 38, and 38 - 100 at 0, which
    // also switches the zoom off.
    EXPECT_EQ(ZoomStep(s, 50), 38);
    EXPECT_EQ(ZoomStep(s, -100), 0);
    EXPECT_EQ(s.zoomOn.load(), 0);
}
