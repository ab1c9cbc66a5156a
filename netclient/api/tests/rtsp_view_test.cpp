// A view session through the exports against GStreamer's RTSP server on
// 127.0.0.1: NQNET_ClientStart with the live sources the library registers
// when it loads (the test registers none), pictures drawn into a headless
// window, the stream's description, the states connecting, streaming and (at
// the stop) lost, over TCP and UDP.
#include <gtest/gtest.h>

#include "netclient/NQNetClient.h"
#include "netclient/api/StreamSession.h"
#include "netclient/core/Library.h"
#include "netclient/media/AVDisplay.h"
#include "netclient/media/DisplayOverlay.h"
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
}  // namespace
