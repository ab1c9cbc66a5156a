// A view session through the exports against GStreamer's RTSP server on
// 127.0.0.1: NQNET_ClientStart with the live sources the library registers
// when it loads (the test registers none), pictures drawn into a headless
// window, the stream's description, the states connecting, streaming and (at
// the stop) lost, over TCP and UDP; and many sessions joining at once a
// shared stream that another viewer is already playing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "netclient/NQNetClient.h"
#include "netclient/api/StreamSession.h"
#include "netclient/core/Library.h"
#include "netclient/media/AVDisplay.h"
#include "netclient/media/BufferConduit.h"
#include "netclient/media/DisplayOverlay.h"
#include "netclient/source/RtspSession.h"
#include "netclient/source/tests/SourceTestSupport.h"
#include "platform/ui/tests/headless.h"
#include "server/app/tests/server_process.h"

using namespace netclient;
using namespace std::chrono_literals;

namespace {
class RtspView : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer_ = new srctest::RtspPeer(); }
    static void TearDownTestSuite() {
        delete peer_;
        peer_ = nullptr;
    }
    void SetUp() override {
        ASSERT_GT(peer_->Port(), 0) << peer_->Output();
        SetDirect3DPresent(true);
    }
    static inline srctest::RtspPeer* peer_ = nullptr;
};

TEST_F(RtspView, AViewSessionDrawsTheServersPicturesIntoAWindow) {
    constexpr COLORREF kBlue = RGB(0, 0, 255);
    for (uint16_t transport : {1, 0}) {
        SCOPED_TRACE(transport == 1 ? "TCP" : "UDP");
        srctest::NotifyLog log;
        HWND w = uitest::Painted::Create(WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, kBlue);
        uitest::Pump();
        ClientParam p{};
        p.transport = transport;
        p.view = 1;
        p.deviceKind = 4;
        p.videoWindow = w;
        std::snprintf(p.address, sizeof p.address, "127.0.0.1:%d/h264", peer_->Port());
        NQNET_HANDLE h = NQNET_ClientStart(&p);
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(log.WaitStates({1, 0}, 30s)) << ::testing::PrintToString(log.States());
        StreamSession& s = *SessionOf(h);
        ASSERT_TRUE(servertest::WaitFor([&] { return s.display && s.display->PicturesDrawn() >= 10; }));
        ClientStreamInfo info{};
        EXPECT_EQ(NQNET_GetClientParam(h, &info), 1);
        EXPECT_EQ(info.videoCodec, 96);
        EXPECT_EQ(info.width, 320);
        EXPECT_EQ(info.height, 240);
        EXPECT_EQ(NQNET_GetClientState(h), 0);
        int blue = 0;
        for (int y = 20; y < 240; y += 40)
            for (int x = 20; x < 320; x += 40) blue += uitest::ColorOf(uitest::PixelAt(w, x, y)) == kBlue;
        EXPECT_LT(blue, 3);
        EXPECT_EQ(NQNET_ClientStop(h), 1);
        EXPECT_EQ(log.States().back(), 3u);
        DestroyWindow(w);
    }
    ReleaseOverlayObjects();
}

// A viewer of a shared stream that reads it through the RTSP session over TCP
// and notes whether the stream ever went back in time (the server rewound
// its source for everyone).
class SharedStreamWatcher {
public:
    explicit SharedStreamWatcher(int port) {
        s_.param.transport = 1;
        std::snprintf(s_.host, sizeof s_.host, "127.0.0.1");
        std::snprintf(s_.path, sizeof s_.path, "/bench");
        s_.port = port;
        s_.serverKind = -1;
        thread_ = std::thread([this] { Read(); });
    }
    ~SharedStreamWatcher() {
        rtsp_.Wake();
        thread_.join();
    }
    uint64_t Packets() const { return packets_; }
    bool Rewound() const { return rewound_; }

private:
    void Read() {
        if (!rtsp_.Open() || rtsp_.Start() != RtspResult::kOk) return;
        std::vector<uint8_t> packet(65536);
        uint32_t last = 0;
        for (;;) {
            size_t n = 0;
            const int channel = rtsp_.ReadInterleaved(packet.data(), packet.size(), &n);
            if (channel < 0) return;
            if (channel != 0 || n < 12) continue;
            const uint32_t time = (uint32_t(packet[4]) << 24) | (packet[5] << 16) | (packet[6] << 8) | packet[7];
            // The clip has no B-frames: its timestamps only grow.
            if (packets_ > 0 && int32_t(time - last) < 0) rewound_ = true;
            last = time;
            ++packets_;
        }
    }
    ClientSession s_;
    CRtspSession rtsp_{&s_};
    std::atomic<uint64_t> packets_{0};
    std::atomic<bool> rewound_{false};
    std::thread thread_;
};

TEST_F(RtspView, SixteenSessionsJoinASharedStreamThatIsPlaying) {
    // A stream the server can seek (a file played in real time), shared by
    // every client of the mount.
    ::TempDir dir;
    const std::string clip = (dir.path / "shared.mkv").string();
    ASSERT_TRUE(
        nctest::Ffmpeg("-f lavfi -i testsrc=size=320x240:rate=25 -t 120 -pix_fmt yuv420p -c:v libx264 "
                       "-preset ultrafast -bf 0 -g 25 " +
                       clip));
    srctest::RtspPeer peer({"--bench-file", clip});
    ASSERT_GT(peer.Port(), 0) << peer.Output();
    SharedStreamWatcher watcher(peer.Port());
    ASSERT_TRUE(servertest::WaitFor([&] { return watcher.Packets() > 0; }, 30s)) << peer.Output();

    for (uint16_t transport : {1, 0}) {
        SCOPED_TRACE(transport == 1 ? "TCP" : "UDP");
        std::vector<NQNET_HANDLE> sessions;
        for (int i = 0; i < 16; ++i) {
            ClientParam p{};
            p.transport = transport;
            p.deviceKind = 4;
            std::snprintf(p.address, sizeof p.address, "127.0.0.1:%d/bench", peer.Port());
            sessions.push_back(NQNET_ClientStart(&p));
            ASSERT_NE(sessions.back(), nullptr);
        }
        // Every session streams and receives pictures.
        const bool all = servertest::WaitFor(
            [&] {
                return std::all_of(sessions.begin(), sessions.end(), [](NQNET_HANDLE h) {
                    return NQNET_GetClientState(h) == 0 && SessionOf(h)->videoConduit->GetFrameCount() > 0;
                });
            },
            30s);
        std::vector<int> states;
        for (NQNET_HANDLE h : sessions) states.push_back(NQNET_GetClientState(h));
        EXPECT_TRUE(all) << ::testing::PrintToString(states);
        for (NQNET_HANDLE h : sessions) EXPECT_EQ(NQNET_ClientStop(h), 1);
    }
    // Joining did not move the stream the first viewer was watching.
    EXPECT_FALSE(watcher.Rewound());
}
}  // namespace
