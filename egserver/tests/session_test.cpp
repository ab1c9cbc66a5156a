// Session handles as the host sees them: information, stopping a connected
// session, and reuse of a stopped session for the next connection.
#include <gtest/gtest.h>

#include <memory>
#include <set>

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

size_t Count(UINT message) {
    size_t n = 0;
    for (const auto& notice : Host::Instance().Notices()) n += notice.message == message;
    return n;
}

// Every session that has served a connection so far: the pool can only hand
// out one of these. Tests before this one in the same process leave theirs,
// among them sessions whose connection ended before a whole request (they
// only told of their end).
std::set<CClient*> SessionsSeen() {
    std::set<CClient*> seen;
    for (const auto& n : Host::Instance().Notices())
        if (n.message == NQEG_WM_CLIENT_READY || n.message == NQEG_WM_CLIENT_CLOSED)
            seen.insert(reinterpret_cast<CClient*>(n.wParam));
    return seen;
}

TEST(Sessions, HostStopsConnectedSessionAndItIsReused) {
    Host& h = Host::Instance();
    const size_t readyBefore = Count(NQEG_WM_CLIENT_READY), closedBefore = Count(NQEG_WM_CLIENT_CLOSED);
    testhost::TlsClient a;
    ASSERT_TRUE(a.Connect(h.Port()));
    ASSERT_TRUE(a.Send(testhost::ActionRequest("getadminright")));
    std::string reply;
    ASSERT_TRUE(a.ReadUntil(reply, testhost::ReplyComplete, 30s));
    ASSERT_TRUE(h.WaitNotice(NQEG_WM_CLIENT_READY, readyBefore + 1, 30s));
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
    // A stopped, pooled session and a handle that never was one are not
    // running: no data of an earlier connection comes out.
    int never = 0;
    for (CClient* handle : {first, reinterpret_cast<CClient*>(&never)}) {
        info = ClientInfo{};
        EXPECT_EQ(NQEGGetClientInfo(handle, &info), -101);
        EXPECT_EQ(info.peerAddress, 0u);
        EXPECT_EQ(NQEGGetClientBitRate(handle, &rate), -101);
    }

    const std::set<CClient*> pooled = SessionsSeen();
    auto b = std::make_unique<testhost::TlsClient>();
    ASSERT_TRUE(b->Connect(h.Port()));
    ASSERT_TRUE(b->Send(testhost::ActionRequest("getadminright")));
    reply.clear();
    ASSERT_TRUE(b->ReadUntil(reply, testhost::ReplyComplete, 30s));
    ASSERT_TRUE(h.WaitNotice(NQEG_WM_CLIENT_READY, readyBefore + 2, 30s));
    // Alone in its process, the pool holds just the stopped session.
    if (readyBefore == 0) {
        EXPECT_EQ(LastReady(), first) << "the pooled session serves the next connection";
    }
    EXPECT_EQ(pooled.count(LastReady()), 1u) << "a pooled session serves the next connection";

    // A client that goes away: the host hears of it and stops the session.
    size_t closed = 0;
    b.reset();
    ASSERT_TRUE(h.WaitNotice(NQEG_WM_CLIENT_CLOSED, closedBefore + 1, 30s));
    for (const auto& n : h.Notices())
        if (n.message == NQEG_WM_CLIENT_CLOSED && closed++ >= closedBefore) {
            EXPECT_EQ(n.lParam, -1);
        }
    EXPECT_EQ(closed, closedBefore + 1);
}

}  // namespace
