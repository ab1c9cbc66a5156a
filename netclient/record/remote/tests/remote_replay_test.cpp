// Remote replay from a recording file server, against a fake server written
// from its protocol: an RTSP exchange on one port (the start time in the
// replay URL, the data port in the SETUP reply) and frame records of the
// media record file on the data port. What the display draws is what ffmpeg
// decodes from the clip the fake sends.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netclient/NQNetClient.h"
#include "netclient/api/StreamSession.h"
#include "netclient/core/Library.h"
#include "netclient/core/TextHelpers.h"
#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/record/remote/AVSourceFsTcp.h"
#include "netclient/source/tests/SourceTestSupport.h"

using namespace netclient;
using namespace srctest;
using nctest::TcpPeer;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint32_t kFirstStamp = 100000;
constexpr uint32_t kFrameMs = 40;

// A 25 fps H.264 clip cut into access units (parameter sets in front of each
// key frame), its SPS and PPS, and ffmpeg's pictures of it.
struct Clip {
    std::vector<Bytes> frames;
    Bytes sps, pps;
    std::vector<std::string> pictures;
    static const Clip& Get() {
        static const Clip clip = [] {
            Clip c;
            ::TempDir dir;
            const std::string file = (dir.path / "clip.h264").string();
            EXPECT_TRUE(nctest::Ffmpeg(
                "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 75 -pix_fmt yuv420p -c:v libx264 -bf 0 -g 25 "
                "-x264-params repeat-headers=1 -bsf:v h264_metadata=aud=insert " +
                file));
            const Bytes s = nctest::ReadBytes(file);
            c.frames = nctest::AccessUnits(s, false);
            const std::vector<size_t> starts = nctest::NalStarts(s);
            for (size_t k = 0; k + 1 < starts.size(); ++k) {
                size_t begin = starts[k] + 3;
                if (s[starts[k] + 2] == 0) ++begin;
                const Bytes nal(s.begin() + long(begin), s.begin() + long(starts[k + 1]));
                if ((nal[0] & 0x1F) == 7 && c.sps.empty()) c.sps = nal;
                if ((nal[0] & 0x1F) == 8 && c.pps.empty()) c.pps = nal;
            }
            c.pictures = nctest::FileFrameMd5(file);
            return c;
        }();
        return clip;
    }
};

std::string Record(uint32_t media, uint32_t type, const Bytes& payload, uint32_t stamp, int32_t length = -1) {
    const uint32_t n = length < 0 ? uint32_t(payload.size()) : uint32_t(length);
    const uint32_t word = (n << 12) | (type << 2) | media;
    std::string r(12, '\0');
    for (int i = 0; i < 4; ++i) {
        r[i] = char(word >> (8 * i));
        r[8 + i] = char(stamp >> (8 * i));
    }
    if (media == 0) {
        r[4] = char(320 & 0xFF), r[5] = char(320 >> 8), r[6] = char(240);
    }
    return r + std::string(payload.begin(), payload.end());
}

std::string VideoRecord(size_t i) {
    return Record(0, i % 25 == 0 ? 7 : 1, Clip::Get().frames[i], kFirstStamp + uint32_t(i) * kFrameMs);
}

// The fake file server's RTSP side: what each DESCRIBE is answered with is
// the test's choice; requests are kept in order.
class FakeFileServer {
public:
    // describe: for the n-th DESCRIBE (from 0), the status line to answer
    // with ("" = the SDP with 200 OK, "close" = drop the connection).
    using Describe = std::function<std::string(int n)>;
    FakeFileServer(int dataPort, Describe describe, bool audio = false)
        : dataPort_(dataPort), describe_(std::move(describe)), audio_(audio), peer_([this](int fd) { Serve(fd); }) {}
    ~FakeFileServer() { quit_ = true; }
    int Port() const { return peer_.Port(); }

    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lk(lock_);
        return requests_;
    }
    // The first lines of the requests with this method.
    std::vector<std::string> Lines(const std::string& method) {
        std::vector<std::string> out;
        for (const std::string& r : Requests())
            if (r.rfind(method + " ", 0) == 0) out.push_back(r);
        return out;
    }
    bool WaitCount(const std::string& method, size_t n) {
        return nctest::WaitUntil([&] { return Lines(method).size() >= n; }, std::chrono::seconds(15));
    }

private:
    void Serve(int fd) {
        std::string pending;
        for (;;) {
            size_t end;
            while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
                pollfd p{fd, POLLIN, 0};
                if (quit_) return;
                if (poll(&p, 1, 50) <= 0) continue;
                char buf[4096];
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) return;
                pending.append(buf, size_t(n));
            }
            const std::string request = pending.substr(0, end + 4);
            pending.erase(0, end + 4);
            {
                std::lock_guard<std::mutex> lk(lock_);
                requests_.push_back(request);
            }
            const size_t at = request.find("CSeq: ");
            const std::string cseq =
                at == std::string::npos ? "0" : request.substr(at + 6, request.find("\r\n", at) - at - 6);
            const std::string head = "RTSP/1.0 200 OK\r\nCSeq: " + cseq + "\r\n";
            if (request.rfind("DESCRIBE ", 0) == 0) {
                const std::string status = describe_(describes_++);
                if (status == "close") return;
                if (!status.empty()) {
                    TcpPeer::Send(fd, "RTSP/1.0 " + status + "\r\nCSeq: " + cseq +
                                          "\r\nWWW-Authenticate: Basic realm=\"files\"\r\n\r\n");
                    continue;
                }
                const Clip& c = Clip::Get();
                const std::string sdp =
                    "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=replay\r\nt=0 0\r\nm=video 0 RTP/AVP 96\r\n"
                    "a=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1;sprop-parameter-sets=" +
                    Base64EncodeText(c.sps.data(), c.sps.size()) + "," + Base64EncodeText(c.pps.data(), c.pps.size()) +
                    "\r\na=control:track1\r\n" +
                    (audio_ ? "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=control:track2\r\n" : "");
                TcpPeer::Send(fd, head + "Content-Type: application/sdp\r\nContent-Length: " +
                                      std::to_string(sdp.size()) + "\r\n\r\n" + sdp);
            } else if (request.rfind("SETUP ", 0) == 0) {
                TcpPeer::Send(fd, head +
                                      "Session: 4711\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1;server_port=" +
                                      std::to_string(dataPort_) + "-" + std::to_string(dataPort_ + 1) + "\r\n\r\n");
            } else {
                TcpPeer::Send(fd, head + "Session: 4711\r\n\r\n");
                if (request.rfind("TEARDOWN ", 0) == 0) return;
            }
        }
    }

    int dataPort_;
    Describe describe_;
    bool audio_;
    int describes_ = 0;
    std::atomic<bool> quit_{false};
    std::mutex lock_;
    std::vector<std::string> requests_;
    TcpPeer peer_;
};

ClientParam ReplayParam(int port) {
    ClientParam p{};
    p.transport = 1;
    p.deviceKind = 5;
    p.channel = 3;
    p.view = 1;
    p.videoWindow = reinterpret_cast<HWND>(0x1000);  // the capture renderer draws nowhere
    std::snprintf(p.address, sizeof p.address, "127.0.0.1:%d", port);
    std::snprintf(p.user, sizeof p.user, "viewer");
    std::snprintf(p.password, sizeof p.password, "s3cret");
    return p;
}

// The file server's source on a remote replay session, opened and started.
struct FsSource {
    TestSession t;
    CAVSource_FS_TCP src;
    FsSource(int port, const char* user = "", const char* password = "") : t(1, port, "", user, password) {
        t.s.param.deviceKind = 5;
        t.s.remoteReplay = 1;
        src.SetSession(&t.s);
    }
    bool Started() { return src.Open() == 1 && src.Start() == 0; }
};

class RemoteReplay : public ::testing::Test {
protected:
    void SetUp() override {
        CaptureRender::Clear();
        CAVDisplay::SetRendererFactory(&CaptureRender::Make);
        SetWaitTimes(5, -1, 1);
        ASSERT_EQ(Clip::Get().frames.size(), 75u);
        ASSERT_EQ(Clip::Get().pictures.size(), 75u);
    }
    void TearDown() override {
        CAVDisplay::SetRendererFactory(nullptr);
        SetWaitTimes(5, -1, 10);
    }
};

TEST_F(RemoteReplay, PlaysTheRecordingToItsEnd) {
    std::atomic<int> dataConnections{0};
    TcpPeer data([&](int fd) {
        ++dataConnections;
        for (size_t i = 0; i < Clip::Get().frames.size(); ++i) {
            TcpPeer::Send(fd, VideoRecord(i));
            // Audio records ride along: the prefix, then 160 bytes of u-law.
            Bytes audio(164, 0xFF);
            if (i % 2) TcpPeer::Send(fd, Record(1, 2, audio, kFirstStamp + uint32_t(i) * kFrameMs));
        }
    });
    FakeFileServer server(
        data.Port(), [](int) { return std::string(); }, true);
    NotifyLog log;
    ClientParam p = ReplayParam(server.Port());
    NQNET_HANDLE h = NQNET_ClientRemoteReplay(&p, "20261215010203", 0, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(log.WaitStates({1, 0, 5}, 30s)) << ::testing::PrintToString(log.States());
    // The read-ahead still held the last two seconds when the data ended:
    // every frame was shown.
    EXPECT_TRUE(CaptureRender::WaitCount(75, 10s));
    EXPECT_EQ(SessionOf(h)->audioCodec.load(), 2);
    EXPECT_EQ(NQNET_ClientStop(h), 1);
    EXPECT_EQ(CaptureRender::Take(), Clip::Get().pictures);
    EXPECT_EQ(log.States(), (std::vector<uint32_t>{1, 0, 5, 3}));
    EXPECT_EQ(dataConnections.load(), 1);

    const std::vector<std::string> describe = server.Lines("DESCRIBE");
    ASSERT_EQ(describe.size(), 1u);
    EXPECT_EQ(describe[0].substr(0, describe[0].find(' ', 9)),
              "DESCRIBE rtsp://127.0.0.1:" + std::to_string(server.Port()) + "/replay/03?stime=20261215010203");
    EXPECT_EQ(server.Lines("SETUP").size(), 2u);
    EXPECT_EQ(server.Lines("PLAY").size(), 1u);
    // The replay ended by itself: nothing to tear down.
    EXPECT_TRUE(server.Lines("TEARDOWN").empty());
}

TEST_F(RemoteReplay, ABrokenRecordEndsTheReplay) {
    struct Case {
        const char* name;
        std::string bad;
        bool closes;  // the server hangs up after it
    };
    const Case cases[] = {
        {"media 3", Record(3, 0, {}, kFirstStamp), false},
        {"media 2", Record(2, 0, {1, 2, 3, 4}, kFirstStamp), false},
        {"empty video", Record(0, 1, {}, kFirstStamp), false},
        {"audio above 1024 bytes", Record(1, 2, Bytes(1025, 0xFF), kFirstStamp), false},
        {"cut header", std::string(7, '\0'), true},
        {"cut payload", Record(0, 1, Bytes(10, 0), kFirstStamp, 100), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureRender::Clear();
        TcpPeer data([&](int fd) {
            for (size_t i = 0; i < 10; ++i) {
                TcpPeer::Send(fd, VideoRecord(i));
                // Audio of a stream that announced none, more than its queue
                // holds: no player takes it, and it must not hold the
                // pictures back.
                for (int k = 0; k < 7; ++k)
                    TcpPeer::Send(fd, Record(1, 2, Bytes(1024, 0xFF), kFirstStamp + uint32_t(i) * kFrameMs));
            }
            TcpPeer::Send(fd, c.bad);
            if (c.closes) return;
            // More frames that must not be shown.
            for (size_t i = 10; i < 20; ++i) TcpPeer::Send(fd, VideoRecord(i));
            TcpPeer::ReadUntil(fd, "never", 3000);
        });
        FakeFileServer server(data.Port(), [](int) { return std::string(); });
        NotifyLog log;
        FsSource f(server.Port());
        ASSERT_TRUE(f.Started());
        EXPECT_TRUE(log.WaitStates({1, 0, 5}, 20s)) << ::testing::PrintToString(log.States());
        EXPECT_TRUE(CaptureRender::WaitCount(10, 5s));
        f.src.Stop();
        f.src.Close();
        const std::vector<std::string> shown = CaptureRender::Take();
        EXPECT_EQ(shown, std::vector<std::string>(Clip::Get().pictures.begin(), Clip::Get().pictures.begin() + 10));
        EXPECT_EQ(log.States(), (std::vector<uint32_t>{1, 0, 5, 3}));
        EXPECT_EQ(f.t.s.state.load(), kStateStreaming);
    }
}

TEST_F(RemoteReplay, FailedExchangesAndTheAttemptCount) {
    struct Case {
        const char* name;
        int count;
        std::string first, second;  // the answers to the plain and the authorised DESCRIBE
        std::vector<uint32_t> states;
    };
    const Case cases[] = {
        // The first attempt does not count: a count of 2 allows three.
        {"not found, count 2", 2, "401 Unauthorized", "404 Not Found", {1, 9, 4, 1, 9, 4, 1, 9, 5}},
        {"refused, count 0", 0, "401 Unauthorized", "401 Unauthorized", {1, 6, 5}},
        {"no reply, count 1", 1, "close", "close", {1, 4, 1, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetWaitTimes(5, c.count, 1);
        FakeFileServer server(1, [&](int n) { return n % 2 == 0 ? c.first : c.second; });
        NotifyLog log;
        FsSource f(server.Port(), "viewer", "wrong");
        ASSERT_TRUE(f.Started());
        EXPECT_TRUE(log.WaitStates(c.states, 20s)) << ::testing::PrintToString(log.States());
        f.src.Stop();
        f.src.Close();
        std::vector<uint32_t> want = c.states;
        want.push_back(3);
        EXPECT_EQ(log.States(), want);
        EXPECT_EQ(f.t.s.state.load(), kStateStopped);
        EXPECT_TRUE(server.Lines("TEARDOWN").empty());
    }
}

TEST_F(RemoteReplay, WithoutALimitANotFoundReplayIsAskedForAgainUntilTheStop) {
    FakeFileServer server(1, [](int n) { return n % 2 == 0 ? std::string("401 Unauthorized") : "404 Not Found"; });
    NotifyLog log;
    FsSource f(server.Port(), "viewer", "s3cret");
    ASSERT_TRUE(f.Started());
    const std::vector<uint32_t> four = {1, 9, 4, 1, 9, 4, 1, 9, 4, 1, 9, 4};
    EXPECT_TRUE(log.WaitStates(four, 20s)) << ::testing::PrintToString(log.States());
    f.src.Stop();
    const std::vector<uint32_t> states = log.States();
    EXPECT_EQ(states.back(), 3u);
    EXPECT_EQ(std::count(states.begin(), states.end(), 5u), 0);
}

TEST_F(RemoteReplay, PauseAndSpeedGoToTheServer) {
    std::atomic<bool> quit{false};
    TcpPeer data([&](int fd) {
        // Frames at their own pace, over and over, until the test ends.
        for (size_t i = 0; !quit; ++i) {
            const size_t k = i % Clip::Get().frames.size();
            TcpPeer::Send(fd,
                          Record(0, k % 25 == 0 ? 7 : 1, Clip::Get().frames[k], kFirstStamp + uint32_t(i) * kFrameMs));
            std::this_thread::sleep_for(std::chrono::milliseconds(kFrameMs));
        }
    });
    FakeFileServer server(data.Port(), [](int) { return std::string(); });
    NotifyLog log;
    ClientParam p = ReplayParam(server.Port());
    NQNET_HANDLE h = NQNET_ClientRemoteReplay(&p, "20261215010203", 0, 1);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(log.WaitStates({1, 0}, 20s));
    // The first PLAY asks for the session's speed step.
    ASSERT_TRUE(server.WaitCount("PLAY", 1));
    EXPECT_NE(server.Lines("PLAY")[0].find("Scale: 2.000000"), std::string::npos);

    EXPECT_EQ(NQNET_ClientRemoteReplayPause(h, 1), 1);
    EXPECT_TRUE(server.WaitCount("PAUSE", 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(server.Lines("PAUSE").size(), 1u);
    EXPECT_EQ(server.Lines("PLAY").size(), 1u);
    EXPECT_EQ(NQNET_ClientRemoteReplayPause(h, 0), 1);
    EXPECT_TRUE(server.WaitCount("PLAY", 2));

    EXPECT_EQ(NQNET_ClientRemoteReplaySpeed(h, 5), 0);
    EXPECT_EQ(NQNET_ClientRemoteReplaySpeed(h, -2), 1);
    EXPECT_EQ(SessionOf(h)->speed.load(), -2);
    ASSERT_TRUE(server.WaitCount("PLAY", 3));
    EXPECT_NE(server.Lines("PLAY")[2].find("Scale: 0.250000"), std::string::npos);

    // Longer start times do not fit the session's field and are refused.
    EXPECT_EQ(NQNET_ClientRemoteReplayUpdateTime(h, "20261215020000"), 0);
    EXPECT_STREQ(SessionOf(h)->replayStartTime, "20261215020000");
    NQNET_ClientRemoteReplayUpdateTime(h, "2026-12-15 02:00:00.5");
    EXPECT_STREQ(SessionOf(h)->replayStartTime, "20261215020000");

    EXPECT_TRUE(CaptureRender::WaitCount(5, 10s));
    EXPECT_EQ(NQNET_ClientStop(h), 1);
    quit = true;
    // The stop does not wait for the TEARDOWN's own answer (the replies to
    // PAUSE and PLAY are still unread before it): the server may record it
    // after the stop has returned.
    EXPECT_TRUE(server.WaitCount("TEARDOWN", 1));
    EXPECT_EQ(server.Lines("TEARDOWN").size(), 1u);
    const std::vector<uint32_t> states = log.States();
    EXPECT_EQ(states, (std::vector<uint32_t>{1, 0, 3}));
    EXPECT_EQ(NQNET_ClientRemoteReplay(&p, "2026-12-15 02:00:00.5", 0, 0), nullptr);
}

}  // namespace
