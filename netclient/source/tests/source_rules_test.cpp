// Rules the live sources share (attempt counting, recording of received
// frames with its time jumps and limits) and the states the RTSP sources
// report against scripted peers: relay query outcomes, a stream that is not
// found, a refused login on the last attempt.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "netclient/core/Library.h"
#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/source/AVSourceRtspTcp.h"
#include "netclient/source/AVSourceRtspUdp.h"
#include "netclient/source/SdpInfo.h"
#include "netclient/source/SourceRules.h"
#include "netclient/source/tests/FakeRecord.h"
#include "netclient/source/tests/SourceTestSupport.h"

using namespace netclient;
using namespace srctest;
using nctest::TcpPeer;

namespace {

TEST(AttemptCounter, AllowsCountPlusOneAttempts) {
    struct Case {
        int count;
        int attempts;  // before the source ends; 0 = never within 50
    };
    for (const Case c : {Case{0, 1}, Case{2, 3}, Case{-1, 0}}) {
        AttemptCounter a(c.count);
        int made = 0;
        bool ended = false;
        while (made < 50 && !ended) {
            a.Begin();
            ++made;
            ended = a.Fail();
        }
        EXPECT_EQ(ended ? made : 0, c.attempts) << c.count;
    }
    AttemptCounter connected(1);
    connected.Begin();
    connected.Connected();
    for (int i = 0; i < 10; ++i) {
        connected.Begin();
        EXPECT_FALSE(connected.Fail());
    }
}

struct RecorderFixture {
    ClientSession s;
    FakeRecord rec;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(12 + 64, 0);
    NotifyLog log;
    RecorderFixture() {
        s.width = 640;
        s.height = 480;
        s.audioCodec = kAudioAlaw;
    }
    uint8_t* Frame() { return buffer.data() + kRecordHeader; }
};

TEST(FrameRecorder, FramesTheirHeadersAndIndex) {
    RecorderFixture f;
    FrameRecorder r(f.rec, f.s, true);
    std::memcpy(f.Frame(), "\0\0\0\1\x65", 5);
    r.Video(f.Frame(), 5, 7, 1000, 0);
    std::memcpy(f.Frame(), "\0\0\0\1\x41", 5);
    r.Video(f.Frame(), 5, 1, 1040, 0);
    ASSERT_EQ(f.rec.records.size(), 2u);
    EXPECT_EQ(f.rec.records[0].Media(), 0);
    EXPECT_EQ(f.rec.records[0].Kind(), 7);
    EXPECT_EQ(f.rec.records[0].Length(), 5u);
    EXPECT_EQ(f.rec.records[0].time, 1000u);
    EXPECT_EQ(f.rec.index, (std::vector<uint32_t>{1000}));
    EXPECT_EQ(f.rec.alarmRecords.size(), 2u);

    // A 320-byte G.711 payload: data length 324, prefix 00 01 A0 00.
    const std::vector<uint8_t> payload(320, 0xD5);
    r.Audio(payload.data(), 320, 1040);
    const FakeRecord::Record& a = f.rec.records.back();
    EXPECT_EQ(a.Media(), 1);
    EXPECT_EQ(a.Kind(), kAudioAlaw);
    EXPECT_EQ(a.Length(), 324u);
    EXPECT_EQ(std::vector<uint8_t>(a.data.begin(), a.data.begin() + 4), (std::vector<uint8_t>{0x00, 0x01, 0xA0, 0x00}));
}

TEST(FrameRecorder, TimeJumpsEndTheRecordings) {
    // More than 10 s forwards or backwards (also across the 32-bit wrap).
    for (uint32_t next : {20000u + 10001u, 20000u - 10001u, 20000u + 0x80000000u}) {
        SCOPED_TRACE(next);
        RecorderFixture f;
        FrameRecorder r(f.rec, f.s, true);
        r.Video(f.Frame(), 4, 1, 20000, 0);
        r.Video(f.Frame(), 4, 1, next, 0);
        EXPECT_EQ(f.rec.records.size(), 1u);  // the frame after the jump is not recorded
        EXPECT_EQ(f.rec.stops, 1);
        EXPECT_EQ(f.rec.alarmStops, 1);
        const auto events = f.log.Events();
        EXPECT_EQ(events, (std::vector<std::pair<uint32_t, uint32_t>>{{0x101, 4}, {0x101, 5}}));
    }
    // Exactly 10 s either way, and B-frames' earlier presentation times
    // (I 1000, P 1120, B 1040, B 1080, P 1240, ...): no jump, every frame recorded.
    const std::vector<uint32_t> times = {1000, 1120, 1040, 1080, 1240, 1160, 1200, 11200, 1200};
    RecorderFixture f;
    FrameRecorder r(f.rec, f.s, true);
    for (uint32_t t : times) r.Video(f.Frame(), 4, 1, t, 0);
    EXPECT_EQ(f.rec.stops, 0);
    EXPECT_EQ(f.rec.alarmStops, 0);
    EXPECT_EQ(f.rec.records.size(), times.size());
}

TEST(RtpClockMs, RunsOnAcrossTheStampsWrap) {
    // 25 frames a second (3,600 ticks) from a stamp just before the wrap,
    // with a B-frame's earlier stamp on the way.
    const uint32_t start = 0xFFFFFFFFu - 3600u * 3u;
    RtpClockMs clock;
    const uint32_t first = clock.Ms(start);
    EXPECT_EQ(first, start / 90);  // the stamp / 90 until a wrap
    const std::vector<std::pair<uint32_t, uint32_t>> stampsAndMs = {
        {start + 3600u, first + 40},       {start + 7200u, first + 80},
        {start + 3u * 3600u, first + 120}, {start + 4u * 3600u, first + 160},  // past the wrap
        {start + 3u * 3600u, first + 120}, {start + 6u * 3600u, first + 240}};
    for (const auto& [stamp, ms] : stampsAndMs) EXPECT_EQ(clock.Ms(stamp), ms) << stamp;

    // Recorded across the wrap: no jump, every frame kept.
    RecorderFixture f;
    FrameRecorder r(f.rec, f.s, true);
    RtpClockMs again;
    for (uint32_t n = 0; n < 10; ++n) r.Video(f.Frame(), 4, 1, again.Ms(start + n * 3600u), 0);
    EXPECT_EQ(f.rec.stops, 0);
    EXPECT_EQ(f.rec.records.size(), 10u);
}

TEST(FrameRecorder, DurationLimits) {
    RecorderFixture f;
    f.s.recordStartTick = TickMs() - 60000;
    f.s.recordDurationMs = 60000;
    f.s.alarmStartTick = TickMs() - 59000;
    f.s.alarmDurationMs = 60000;
    FrameRecorder r(f.rec, f.s, true);
    r.Video(f.Frame(), 4, 7, 1, 0);
    EXPECT_EQ(f.rec.stops, 1);  // at least the duration: stopped
    EXPECT_EQ(f.rec.alarmStops, 0);
    EXPECT_EQ(f.log.Events(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x101, 4}}));
}

// ---- RTSP sources against scripted peers ---------------------------------------------

class ScriptedSource : public ::testing::Test {
protected:
    void SetUp() override { SetWaitTimes(5, 0, 1); }
    void TearDown() override { SetWaitTimes(5, -1, 10); }
};

TEST_F(ScriptedSource, RelayOutcomes) {
    struct Case {
        const char* reply;
        uint32_t raised;  // 7 or 8; 0: the attempt went on to RTSP
    };
    for (const Case c : {Case{"SYSTEM OK\nchannel:0\nEND\n", 8}, Case{"SYSTEM OK\nchannel:", 7},
                         Case{"SYSTEM OK\nchannel:12\nEND\n", 0}}) {
        SCOPED_TRACE(c.reply);
        int connections = 0;
        TcpPeer relay([&](int fd) {
            if (connections++ == 0) {
                TcpPeer::ReadUntil(fd, "END\n", 3000);
                TcpPeer::Send(fd, c.reply);
            }
            // The RTSP attempt that follows a good answer is closed at once.
        });
        NotifyLog log;
        TestSession t(1, relay.Port(), "");
        t.s.relayFlag = 1;
        t.s.relayChannel = 3;
        t.s.param.channel = 1;
        {
            CAVSource_RTSP_TCP src;
            src.SetSession(&t.s);
            ASSERT_EQ(src.Open(), 1);
            ASSERT_EQ(src.Start(), 0);
            ASSERT_TRUE(log.WaitStates({1, 5}, 20s)) << ::testing::PrintToString(log.States());
            src.Stop();
            src.Close();
        }
        if (c.raised) {
            EXPECT_EQ(log.States(), (std::vector<uint32_t>{1, c.raised, 5, 3}));
            EXPECT_EQ(t.s.param.channel, 1u);
        } else {
            EXPECT_EQ(log.States(), (std::vector<uint32_t>{1, 5, 3}));
            EXPECT_EQ(t.s.param.channel, 12u);
        }
        EXPECT_EQ(t.s.state.load(), kStateStopped);  // 7 and 8 are never stored
    }
}

TEST_F(ScriptedSource, NotFoundAndRefusedLogins) {
    // A 404 after the login: state 9 over TCP; over UDP it has no state of
    // its own. A second 401 on the last attempt: 6, then 5.
    struct Case {
        uint16_t transport;
        const char* answer;
        std::vector<uint32_t> states;
    };
    const Case cases[] = {
        {1, "404 Not Found", {1, 9, 5, 3}},
        {0, "404 Not Found", {1, 5, 3}},
        {1, "401 Unauthorized", {1, 6, 5, 3}},
        {0, "401 Unauthorized", {1, 6, 5, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + (c.transport ? " tcp" : " udp"));
        TcpPeer peer([&](int fd) {
            for (int i = 0; i < 2; ++i) {
                const std::string req = TcpPeer::ReadUntil(fd, "\r\n\r\n", 3000);
                if (req.empty()) return;
                const std::string cseq = std::to_string(std::atoi(req.c_str() + req.find("CSeq: ") + 6));
                if (i == 0)
                    TcpPeer::Send(fd, "RTSP/1.0 401 Unauthorized\r\nCSeq: " + cseq +
                                          "\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n");
                else
                    TcpPeer::Send(fd, "RTSP/1.0 " + std::string(c.answer) + "\r\nCSeq: " + cseq + "\r\n\r\n");
            }
        });
        NotifyLog log;
        TestSession t(c.transport, peer.Port(), "/x", "u", "p");
        std::unique_ptr<CAVSource> src = StartRtspSource(t);
        ASSERT_TRUE(src);
        ASSERT_TRUE(log.WaitStates({1, 5}, 20s));
        src->Stop();
        src->Close();
        EXPECT_EQ(log.States(), c.states);
    }
}

}  // namespace
