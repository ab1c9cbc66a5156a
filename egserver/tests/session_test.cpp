// Session handles as the host sees them: information, stopping a connected
// session, and reuse of a stopped session for the next connection.
#include <gtest/gtest.h>

#include <memory>

#include "egserver/tests/TestHost.h"

namespace {
using namespace std::chrono_literals;
using testhost::Host;

CClient* LastReady() {
    CClient* last = nullptr;
    for (const auto& n : Host::Instance().Notices())
        if (n.message == NQEG_WM_CLIENT_READY) last = reinterpret_cast<CClient*>(n.wParam);
    return last;
}

TEST(Sessions, HostStopsConnectedSessionAndItIsReused) {
    Host& h = Host::Instance();
    testhost::TlsClient a;
    ASSERT_TRUE(a.Connect(h.Port()));
    ASSERT_TRUE(a.Send(testhost::ActionRequest("getadminright")));
    std::string reply;
    ASSERT_TRUE(a.ReadUntil(reply, testhost::ReplyComplete, 30s));
    ASSERT_TRUE(h.WaitNotice(NQEG_WM_CLIENT_READY, 1, 30s));
    CClient* first = LastReady();

    ClientInfo info{};
    ASSERT_EQ(NQEGGetClientInfo(first, &info), 0);
    EXPECT_EQ(info.peerAddress, 0x7F000001u);
    EXPECT_NE(info.peerPort, 0);
    int count = 0, rate = -1;
    ASSERT_EQ(NQEGGetClientCount(&count), 0);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(NQEGGetClientBitRate(first, &rate), 0);
    EXPECT_EQ(rate, 0);

    // Stopped by the host while its client is still connected.
    EXPECT_EQ(NQEGStopClient(first, -1), 0);
    EXPECT_TRUE(a.WaitClosed(30s));
    ASSERT_EQ(NQEGGetClientCount(&count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(NQEGStopClient(first, -1), -1);  // already stopped

    auto b = std::make_unique<testhost::TlsClient>();
    ASSERT_TRUE(b->Connect(h.Port()));
    ASSERT_TRUE(b->Send(testhost::ActionRequest("getadminright")));
    reply.clear();
    ASSERT_TRUE(b->ReadUntil(reply, testhost::ReplyComplete, 30s));
    ASSERT_TRUE(h.WaitNotice(NQEG_WM_CLIENT_READY, 2, 30s));
    EXPECT_EQ(LastReady(), first) << "the pooled session serves the next connection";

    // A client that goes away: the host hears of it and stops the session.
    size_t closed = 0;
    b.reset();
    ASSERT_TRUE(h.WaitNotice(NQEG_WM_CLIENT_CLOSED, 1, 30s));
    for (const auto& n : h.Notices())
        if (n.message == NQEG_WM_CLIENT_CLOSED) {
            ++closed;
            EXPECT_EQ(n.lParam, -1);
        }
    EXPECT_EQ(closed, 1u);
}

}  // namespace
