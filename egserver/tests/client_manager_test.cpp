// The client manager's pool over plain socket pairs: a stopped session is
// pooled up to the limit, the one beyond it is freed.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "egserver/AddressTable.h"
#include "egserver/ClientManager.h"
#include "egserver/HostBridge.h"

namespace {
using namespace std::chrono_literals;

std::mutex gLock;
std::set<CClient*> gReady;

bool Capture(HWND, UINT message, WPARAM w, LPARAM) {
    if (message == NQEG_WM_CLIENT_READY) {
        std::lock_guard<std::mutex> lk(gLock);
        gReady.insert(reinterpret_cast<CClient*>(w));
    }
    return true;
}

TEST(ClientManager, PoolsUpToItsLimitAndFreesTheRest) {
    nqeg::SetNotifyPoster(&Capture);
    nqeg::ClientManager manager(2);
    int peers[3];
    for (int& peer : peers) {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        peer = fds[1];
        ASSERT_EQ(
            manager.CreateClient(nqeg::Connection(fds[0], nullptr),
                                 "GET /manager?action=getadminright&time=1 HTTP/1.1\r\n\r\n", nqeg::kProtocolHttp),
            0);
    }
    EXPECT_EQ(manager.CreateClient(nqeg::Connection(), {}, 7), -1);  // no such protocol
    for (int i = 0; i < 3000; ++i) {
        {
            std::lock_guard<std::mutex> lk(gLock);
            if (gReady.size() == 3) break;
        }
        std::this_thread::sleep_for(10ms);
    }
    std::set<CClient*> sessions;
    {
        std::lock_guard<std::mutex> lk(gLock);
        sessions = gReady;
    }
    ASSERT_EQ(sessions.size(), 3u);
    EXPECT_EQ(manager.ActiveCount(), 3);
    for (CClient* c : sessions) EXPECT_EQ(manager.StopClient(c), 0);
    EXPECT_EQ(manager.ActiveCount(), 0);
    int pooled = 0;
    for (CClient* c : sessions) pooled += manager.Knows(c);
    EXPECT_EQ(pooled, 2);
    for (int peer : peers) ::close(peer);
    nqeg::SetNotifyPoster(nullptr);
}

bool Refuse(HWND, UINT, WPARAM, LPARAM) { return false; }

// A host without a window never stops sessions; the manager does it for
// those whose connection has ended.
TEST(ClientManager, SessionsTheHostNeverHeardOfAreStoppedByTheManager) {
    nqeg::SetNotifyPoster(&Refuse);
    nqeg::ClientManager manager(10);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ASSERT_EQ(manager.CreateClient(nqeg::Connection(fds[0], nullptr),
                                   "GET /manager?action=getadminright&time=1 HTTP/1.1\r\n\r\n", nqeg::kProtocolHttp),
              0);
    EXPECT_EQ(manager.ActiveCount(), 1);
    ::close(fds[1]);  // the client goes away
    for (int i = 0; i < 3000 && manager.ActiveCount() != 0; ++i) {
        std::this_thread::sleep_for(10ms);
        manager.ReapOrphans();
    }
    EXPECT_EQ(manager.ActiveCount(), 0);
    nqeg::SetNotifyPoster(nullptr);
}

// Slots per address and in all; each comes back when its connection closes,
// also after being handed on with the connection.
TEST(AddressTable, BoundsPerAddressAndInAllAndSlotsComeBack) {
    auto table = std::make_shared<nqeg::AddressTable>(2, 3);
    nqeg::AddressSlot a1 = table->TryTake(1), a2 = table->TryTake(1);
    EXPECT_TRUE(a1.Held() && a2.Held());
    EXPECT_FALSE(table->TryTake(1).Held());  // the address is full
    nqeg::AddressSlot b1 = table->TryTake(2);
    EXPECT_TRUE(b1.Held());
    EXPECT_FALSE(table->TryTake(3).Held());  // the table is full
    EXPECT_EQ(table->Total(), 3u);
    {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        nqeg::Connection conn(fds[0], nullptr);
        conn.HoldSlot(std::move(a1));
        nqeg::Connection moved(std::move(conn));
        EXPECT_EQ(table->Count(1), 2u);
        moved.Close();
        EXPECT_EQ(table->Count(1), 1u);
        ::close(fds[1]);
    }
    EXPECT_TRUE(table->TryTake(3).Held());  // taken and given back at once
    b1.Reset();
    a2 = nqeg::AddressSlot();
    EXPECT_EQ(table->Total(), 0u);
    EXPECT_EQ(table->Count(1), 0u);
}

}  // namespace
