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

}  // namespace
