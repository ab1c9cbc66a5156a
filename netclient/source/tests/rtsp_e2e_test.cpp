// The live sources against GStreamer's RTSP server on 127.0.0.1: the pictures
// the library's display decodes from each transport are the pictures ffmpeg
// decodes from the same server (MD5 of the planes), the G.711 audio is the
// audio ffmpeg receives; logins with Digest and Basic and a refused one; a
// server that goes away and comes back. Multicast runs in a network namespace
// of its own whose loopback carries the groups.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "netclient/core/Library.h"
#include "netclient/source/AVSourceRtspTcp.h"
#include "netclient/source/AVSourceRtspUdp.h"
#include "netclient/source/RtspSession.h"
#include "netclient/source/SdpInfo.h"
#include "netclient/source/tests/SourceTestSupport.h"

using namespace srctest;
using namespace netclient;

namespace {

// Whether the first 12 pictures ffmpeg decoded from a shared stream it joined
// midway are a run of ours (which began before ffmpeg's and ended after).
bool Overlaps(const std::vector<std::string>& ours, const std::vector<std::string>& theirs) {
    if (theirs.size() < 12) return false;
    return std::search(ours.begin(), ours.end(), theirs.begin(), theirs.begin() + 12) != ours.end();
}

// The first bytes of the audio the source queued (the session's audio on).
std::string QueuedAudio(CBufferConduit& audio, size_t bytes, std::chrono::seconds limit) {
    std::string out;
    std::vector<uint8_t> frame(4096);
    const auto end = std::chrono::steady_clock::now() + limit;
    while (out.size() < bytes && std::chrono::steady_clock::now() < end) {
        uint32_t left = 0;
        FrameDesc d;
        const uint32_t n = audio.WaitFrame(frame.data(), uint32_t(frame.size()), &left, &d, 200);
        out.append(reinterpret_cast<const char*>(frame.data()), n);
    }
    return out.substr(0, bytes);
}

// Two seconds of the stream's A-law audio as ffmpeg receives it.
std::string FfmpegAudio(const std::string& url, const std::string& transport) {
    const std::string cmd = "timeout -k 5 60 ffmpeg -hide_banner -loglevel error -nostdin -rtsp_transport " +
                            transport + " -i '" + url + "' -map 0:a -c:a copy -t 2 -f alaw - 2>/dev/null";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (p) pclose(p);
    return out;
}

template <typename Source>
struct Running {
    Source src;
    explicit Running(TestSession& t) {
        src.SetSession(&t.s);
        EXPECT_EQ(src.Open(), 1);
        EXPECT_EQ(src.Start(), 0);
    }
    ~Running() {
        src.Stop();
        src.Close();
    }
};

class RtspE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer_ = new RtspPeer(); }
    static void TearDownTestSuite() {
        delete peer_;
        peer_ = nullptr;
    }
    void SetUp() override {
        ASSERT_GT(peer_->Port(), 0) << peer_->Output();
        CaptureRender::Clear();
        CAVDisplay::SetRendererFactory(&CaptureRender::Make);
        SetWaitTimes(5, -1, 10);
    }
    void TearDown() override { CAVDisplay::SetRendererFactory(nullptr); }
    static inline RtspPeer* peer_ = nullptr;
};

struct StreamCase {
    const char* path;
    uint16_t transport;  // 0 UDP, 1 TCP
    uint8_t videoCodec;
    uint8_t audioCodec;
    // The pictures are ffmpeg's from the first one; else the stream is shared,
    // ffmpeg joins it while ours runs, and its first pictures are found among
    // ours (a stream of several slices per picture: before it has marked an
    // access unit's end, its slices are taken one by one).
    bool fromFirst = true;
};

class RtspPictures : public RtspE2E, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(RtspPictures, AreFfmpegsPicturesAndAudio) {
    const StreamCase c = GetParam();
    const char* transport = c.transport == 0 ? "udp" : "tcp";
    std::unique_ptr<NotifyLog> logHolder;
    std::unique_ptr<TestSession> session;
    std::string audio;
    std::vector<std::string> theirs;
    // GStreamer's server now and then stops a shared stream for good when a
    // second client joins it under load (ours and ffmpeg's both wait); that
    // is the peer's fault, so such a case runs once more on a fresh server.
    for (int attempt = 0; attempt < 2; ++attempt) {
        CaptureRender::Clear();
        logHolder.reset();  // one log at a time: each one's end clears the callback
        logHolder = std::make_unique<NotifyLog>();
        session.reset();
        session = std::make_unique<TestSession>(c.transport, peer_->Port(), c.path);
        session->s.soundOn = 1;
        std::unique_ptr<CAVSource> src = StartRtspSource(*session);
        ASSERT_TRUE(src);
        if (c.audioCodec != kAudioNone) audio = QueuedAudio(session->audio, 800, 10s);
        ASSERT_TRUE(CaptureRender::WaitCount(12, 30s)) << CaptureRender::Take().size();
        bool stalled = false;
        if (!c.fromFirst) {
            theirs = FfmpegPictures(peer_->Url(c.path), transport, 12);
            stalled = theirs.empty() && attempt == 0;
            // Ours go on past ffmpeg's last picture (the display shows each
            // picture a little after it arrived).
            if (!stalled) {
                ASSERT_TRUE(CaptureRender::WaitCount(CaptureRender::Count() + 25, 30s));
            }
        }
        src->Stop();
        src->Close();
        if (!stalled) break;
        std::fprintf(stderr, "the shared stream stalled; once more on a fresh server\n");
        ASSERT_TRUE(peer_->Restart(0ms)) << peer_->Output();
    }
    NotifyLog& log = *logHolder;
    TestSession& t = *session;
    EXPECT_EQ(t.s.videoCodec.load(), c.videoCodec);
    EXPECT_EQ(t.s.audioCodec.load(), c.audioCodec);
    std::vector<std::string> ours = CaptureRender::Take();
    if (c.fromFirst) {
        theirs = FfmpegPictures(peer_->Url(c.path), transport, 12);
        ours.resize(12);
    }
    EXPECT_TRUE(c.fromFirst ? ours == theirs : Overlaps(ours, theirs))
        << "ours " << ::testing::PrintToString(ours) << "\ntheirs " << ::testing::PrintToString(theirs);
    // A live source's sound begins where the source is when the client
    // plays: ours is a run of ffmpeg's, unbroken (a lost or misread packet
    // would break the tone's phase).
    if (c.audioCodec == kAudioAlaw && c.fromFirst) {
        EXPECT_EQ(audio.size(), 800u);
        EXPECT_NE(FfmpegAudio(peer_->Url(c.path), transport).find(audio), std::string::npos);
    }
    EXPECT_EQ(log.States(), (std::vector<uint32_t>{1, 0, 3}));
}

INSTANTIATE_TEST_SUITE_P(
    Transports, RtspPictures,
    ::testing::Values(StreamCase{"/h264", 1, kVideoH264, kAudioAlaw}, StreamCase{"/h265", 1, kVideoH265, kAudioUlaw},
                      StreamCase{"/mjpeg", 1, kVideoMjpeg, kAudioAlaw}, StreamCase{"/h264", 0, kVideoH264, kAudioAlaw},
                      StreamCase{"/h265", 0, kVideoH265, kAudioUlaw}, StreamCase{"/mjpeg", 0, kVideoMjpeg, kAudioAlaw},
                      StreamCase{"/h264aac", 1, kVideoH264, kAudioAac},
                      StreamCase{"/h264slices", 1, kVideoH264, kAudioAlaw, false}),
    [](const auto& info) { return std::string(info.param.path + 1) + (info.param.transport ? "Tcp" : "Udp"); });

TEST_F(RtspE2E, ServerThatGoesAwayIsReconnected) {
    SetWaitTimes(5, -1, 1);  // TCP: 100 ms between attempts; UDP: 1 s
    RtspPeer peer;
    ASSERT_GT(peer.Port(), 0);
    for (uint16_t transport : {1, 0}) {
        SCOPED_TRACE(transport);
        CaptureRender::Clear();
        NotifyLog log;
        TestSession t(transport, peer.Port(), "/h264");
        std::unique_ptr<CAVSource> src = StartRtspSource(t);
        ASSERT_TRUE(src);
        ASSERT_TRUE(CaptureRender::WaitCount(5, 20s));
        // Down until an attempt has failed (UDP notices the loss after 5 s
        // without packets).
        peer.Kill();
        ASSERT_TRUE(log.WaitStates({1, 0, 3, 1, 4}, 30s)) << ::testing::PrintToString(log.States());
        ASSERT_TRUE(peer.Restart(0ms)) << peer.Output();
        ASSERT_TRUE(log.WaitStates({1, 0, 3, 1, 4, 1, 0}, 30s)) << ::testing::PrintToString(log.States());
        const size_t before = CaptureRender::Take().size();
        EXPECT_TRUE(CaptureRender::WaitCount(before + 5, 20s)) << "pictures after the reconnection";
        EXPECT_EQ(t.s.state.load(), kStateStreaming);
        src->Stop();
        src->Close();
        const std::vector<uint32_t> states = log.States();
        EXPECT_EQ(states.back(), 3u);
        EXPECT_EQ(std::count(states.begin(), states.end(), 5u), 0);
    }
}

TEST_F(RtspE2E, AttemptsRunOutWithStateFive) {
    SetWaitTimes(5, 1, 1);
    const int port = sockwire_test::FreePort();  // nobody listens
    NotifyLog log;
    TestSession t(1, port, "/h264");
    Running<CAVSource_RTSP_TCP> r(t);
    ASSERT_TRUE(log.WaitStates({1, 4, 1, 5}, 20s)) << ::testing::PrintToString(log.States());
    EXPECT_EQ(log.States(), (std::vector<uint32_t>{1, 4, 1, 5}));
    EXPECT_EQ(t.s.state.load(), kStateStopped);
}

struct AuthCase {
    const char* scheme;
    const char* password;  // the client's
    bool accepted;
};

class RtspLogin : public RtspE2E, public ::testing::WithParamInterface<AuthCase> {};

TEST_P(RtspLogin, ServerChecksTheLogin) {
    const AuthCase c = GetParam();
    RtspPeer peer({"--auth", c.scheme, "--user", "viewer", "--password", "s3cret:x"});
    ASSERT_GT(peer.Port(), 0) << peer.Output();
    SetWaitTimes(5, 0, 1);
    NotifyLog log;
    TestSession t(1, peer.Port(), "/h264", "viewer", c.password);
    Running<CAVSource_RTSP_TCP> r(t);
    if (c.accepted) {
        ASSERT_TRUE(CaptureRender::WaitCount(3, 20s));
        EXPECT_EQ(log.States(), (std::vector<uint32_t>{1, 0}));
        EXPECT_EQ(r.src.Rtsp()->AuthScheme(), std::string(c.scheme) == "digest" ? 0 : 1);
    } else {
        ASSERT_TRUE(log.WaitStates({1, 6, 5}, 20s)) << ::testing::PrintToString(log.States());
        EXPECT_EQ(t.s.state.load(), kStateStopped);
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, RtspLogin,
                         ::testing::Values(AuthCase{"digest", "s3cret:x", true}, AuthCase{"basic", "s3cret:x", true},
                                           AuthCase{"digest", "wrong", false}, AuthCase{"basic", "wrong", false}),
                         [](const auto& info) {
                             return std::string(info.param.scheme) + (info.param.accepted ? "Accepted" : "Refused");
                         });

// ---- multicast -----------------------------------------------------------------------------

// Runs the calling test again inside a network namespace whose loopback
// carries multicast (and checks that it passed there): kRanOutside. Inside
// that namespace: kInside. kUnavailable (why in *why) where namespaces are not
// allowed.
enum class Netns { kInside, kRanOutside, kUnavailable };
Netns InMulticastNamespace(std::string* why) {
    if (std::getenv("KDX_MULTICAST_NETNS")) return Netns::kInside;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return Netns::kUnavailable;
    self[n] = 0;
    const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    const std::string cmd =
        "unshare -rn sh -c 'ip link set lo up || exit 77; KDX_MULTICAST_NETNS=1 exec \"$0\" --gtest_filter=\"$1\"' '" +
        std::string(self) + "' '" + filter + "' 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t k;
    while (p && (k = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, k);
    const int status = p ? pclose(p) : -1;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 77 || out.find("unshare:") != std::string::npos) {
        *why = out;
        return Netns::kUnavailable;
    }
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    return Netns::kRanOutside;
}

#define RUN_IN_MULTICAST_NAMESPACE()                                                       \
    do {                                                                                   \
        std::string why;                                                                   \
        const Netns where = InMulticastNamespace(&why);                                    \
        if (where == Netns::kUnavailable) GTEST_SKIP() << "no network namespace: " << why; \
        if (where == Netns::kRanOutside) return;                                           \
    } while (0)

bool Shell(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// Whether the process has entered a network namespace other than this
// one's, waited for up to 20 s.
bool InOwnNetworkNamespace(pid_t pid) {
    char mine[64] = {}, theirs[64] = {};
    if (readlink("/proc/self/ns/net", mine, sizeof mine - 1) <= 0) return false;
    const std::string path = "/proc/" + std::to_string(pid) + "/ns/net";
    for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
        std::memset(theirs, 0, sizeof theirs);
        if (readlink(path.c_str(), theirs, sizeof theirs - 1) > 0 && std::strcmp(mine, theirs) != 0) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

TEST_F(RtspE2E, RtspMulticastPicturesAreFfmpegs) {
    RUN_IN_MULTICAST_NAMESPACE();
    // The server binds the group's ports itself, so it runs in a namespace of
    // its own behind a veth pair whose client end carries the groups.
    const std::string serverSide =
        "while ! ip link show veth1 >/dev/null 2>&1; do sleep 0.05; done; ip link set lo up && "
        "ip addr add 10.9.0.2/24 dev veth1 && ip link set veth1 up && ip route add 224.0.0.0/4 dev veth1 && exec "
        "\"$@\"";
    RtspPeer peer({"--address", "10.9.0.2"}, {"unshare", "-n", "sh", "-c", serverSide, "sh"});
    // The link goes to the namespace the peer is in when it is moved: until
    // unshare has made its own, that is still this one, and the peer would
    // wait for veth1 for ever.
    ASSERT_TRUE(InOwnNetworkNamespace(peer.Pid())) << peer.Output();
    ASSERT_TRUE(Shell("ip link add veth0 type veth peer name veth1 && ip link set veth1 netns " +
                      std::to_string(peer.Pid()) +
                      " && ip addr add 10.9.0.1/24 dev veth0 && ip link set veth0 up && "
                      "ip route add 224.0.0.0/4 dev veth0"));
    ASSERT_TRUE(peer.WaitReady()) << peer.Output();
    NotifyLog log;
    TestSession t(0, peer.Port(), "/h264mc", "", "", "10.9.0.2");
    {
        Running<CAVSource_RTSP_UDP> r(t);
        ASSERT_TRUE(CaptureRender::WaitCount(12, 30s)) << CaptureRender::Take().size() << "\n"
                                                       << r.src.Rtsp()->LastRequest() << r.src.Rtsp()->LastReply();
        EXPECT_TRUE(r.src.Rtsp()->Track(0).multicast);
        EXPECT_GE(r.src.Rtsp()->Track(0).rtpPort, 5000);
    }
    std::vector<std::string> ours = CaptureRender::Take();
    ours.resize(12);
    EXPECT_EQ(ours, FfmpegPictures(peer.Url("/h264mc", "10.9.0.2"), "udp_multicast", 12));
    EXPECT_EQ(log.States(), (std::vector<uint32_t>{1, 0, 3}));
}

TEST_F(RtspE2E, MulticastGroupWithoutRtsp) {
    RUN_IN_MULTICAST_NAMESPACE();
    ASSERT_TRUE(Shell("ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo"));
    // GStreamer sends the group: video on port + 2, u-law audio on port.
    const std::string group = "224.3.5.7";
    const int port = 6000;
    sockwire_test::Process sender;
    const std::string pipeline =
        "videotestsrc is-live=true pattern=ball ! video/x-raw,format=I420,width=320,height=240,framerate=25/1 ! "
        "x264enc tune=zerolatency speed-preset=ultrafast key-int-max=10 bframes=0 threads=1 ! "
        "rtph264pay config-interval=-1 pt=96 ! udpsink host=" +
        group + " port=" + std::to_string(port + 2) +
        " auto-multicast=true "
        "audiotestsrc is-live=true ! audio/x-raw,rate=8000,channels=1 ! mulawenc ! rtppcmupay ! udpsink host=" +
        group + " port=" + std::to_string(port) + " auto-multicast=true";
    ASSERT_TRUE(sender.Start({sockwire_test::Python(), SourceTestDir() + "/rtsp_server.py", "--send", pipeline}));
    ASSERT_TRUE(sender.WaitFor("SENDING", 20000)) << sender.Output();

    sockwire_test::TempDir dir;
    sockwire_test::WriteFile(dir.file("group.sdp"), "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 " + group +
                                                        "\r\nt=0 0\r\nm=video " + std::to_string(port + 2) +
                                                        " RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n");
    std::vector<std::string> theirs;
    auto ffmpeg = [&] {
        const std::string cmd = "ffmpeg -hide_banner -loglevel error -nostdin -protocol_whitelist file,udp,rtp -i " +
                                dir.file("group.sdp") + " -frames:v 12 -f framemd5 - 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        char line[512];
        while (p && std::fgets(line, sizeof line, p)) {
            if (line[0] == '#') continue;
            std::string s(line);
            while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
            theirs.push_back(s.substr(s.rfind(' ') + 1));
        }
        if (p) pclose(p);
    };
    NotifyLog log;
    TestSession t(3, port, "");
    std::snprintf(t.s.host, sizeof t.s.host, "%s", group.c_str());
    {
        Running<CAVSourceMulticast> r(t);
        ffmpeg();
        ASSERT_TRUE(CaptureRender::WaitCount(12, 30s)) << CaptureRender::Take().size();
        EXPECT_EQ(r.src.Rtsp()->Track(0).rtpPort, port + 2);
        EXPECT_EQ(r.src.Rtsp()->Track(1).rtpPort, port);
    }
    EXPECT_EQ(t.s.videoCodec.load(), kVideoH264);
    EXPECT_EQ(t.s.audioCodec.load(), kAudioUlaw);
    const std::vector<std::string> ours = CaptureRender::Take();
    EXPECT_TRUE(Overlaps(ours, theirs)) << "ours " << ::testing::PrintToString(ours) << "\ntheirs "
                                        << ::testing::PrintToString(theirs);
    EXPECT_EQ(log.States(), (std::vector<uint32_t>{1, 0, 3}));
}

}  // namespace
