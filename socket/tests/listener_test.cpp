// The listener framework: a small echo service on CListenSocket and its
// reactor, clients on CListenSocket::Connect, and the reactor's own rules.
#include "socket/ListenSocket.h"
#include "socket/SocketThread.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Echoes every connection on a worker of its own.
class EchoService : public ITCPHandler {
public:
    // Each worker ends when its peer closes or 30 seconds pass without data, so clients have to go
    // before the service does. The tests declare the service first, which makes it outlive them.
    // m_workers is read without the lock here, so OnAccept must not run any more.
    ~EchoService() override {
        for (auto& t : m_workers) t.join();
    }
    // Runs on the reactor's thread while the test reads the same vectors, hence the lock. The
    // worker captures socket by value, because it goes on after this call has returned, and does
    // the blocking receives that would otherwise hold up the reactor.
    void OnAccept(unsigned socket, sockaddr_in* peer) override {
        std::lock_guard<std::mutex> g(m_lock);
        m_acceptThreads.push_back(std::this_thread::get_id());
        // Kept in host byte order, so that it compares directly with INADDR_LOOPBACK; 0 stands for
        // a missing peer address.
        m_peers.push_back(peer ? ntohl(peer->sin_addr.s_addr) : 0);
        m_workers.emplace_back([socket] {
            CListenSocket conn;
            conn.SetSocket(socket);
            char buf[4096];
            for (;;) {
                const int n = conn.Recv(buf, sizeof(buf), 30000);
                if (n <= 0 || conn.BlockSend(buf, n, 0) != n) break;
            }
        });
        m_cv.notify_all();
    }
    void OnConnect(void*, int) override {}
    void OnInput(void*) override {}
    void OnOutput(void*) override {}
    void OnClose(void*) override {}

    // The predicate is checked under the lock before any waiting, so accepts that came earlier
    // count too. Gives false after 30 seconds.
    bool WaitAccepts(size_t n) {
        std::unique_lock<std::mutex> g(m_lock);
        return m_cv.wait_for(g, std::chrono::seconds(30), [&] { return m_acceptThreads.size() >= n; });
    }

    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<std::thread::id> m_acceptThreads;
    std::vector<uint32_t> m_peers;
    std::vector<std::thread> m_workers;
};

// The tests fix no port for their listeners, so the one in use is read back here. Sixteen
// characters hold the longest dotted address, 15, and its final zero.
unsigned short PortOf(CListenSocket& s) {
    char ip[16];
    unsigned short port = 0;
    s.GetHostAddr(ip, port);
    return port;
}

TEST(ListenSocket, EchoServiceServesSeveralClients) {
    EchoService echo;
    CListenSocket listener;
    char any[] = "127.0.0.1";
    ASSERT_EQ(listener.Listen(&echo, nullptr, 16, 0, any), 0);
    EXPECT_EQ(listener.Listen(&echo, nullptr, 16, 0, any), -1);  // listens already
    const unsigned short port = PortOf(listener);
    ASSERT_NE(port, 0);

    std::vector<std::unique_ptr<CListenSocket>> clients;
    char host[] = "127.0.0.1";
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<CListenSocket>());
        ASSERT_EQ(clients.back()->Connect(host, port, 0), 0);
        EXPECT_EQ(clients.back()->Connect(host, port, 0), 0);  // connected already
    }
    // A connect can succeed as soon as the system has completed the handshake, before OnAccept has
    // run. The checks on the recorded threads and peers need this wait.
    ASSERT_TRUE(echo.WaitAccepts(3));
    for (int i = 0; i < 3; ++i) {
        const std::string msg = "message " + std::to_string(i) + std::string(3000, 'x');
        ASSERT_EQ(clients[i]->BlockSend(msg.data(), static_cast<int>(msg.size()), 0), static_cast<int>(msg.size()));
        std::string back(msg.size(), '\0');
        // The first message has 9 + 3000 = 3009 bytes, and TCP may deliver them in several pieces.
        // BlockRecv has to gather the full length before it returns.
        ASSERT_EQ(clients[i]->BlockRecv(&back[0], back.size(), 30000, nullptr), static_cast<int>(msg.size()));
        EXPECT_EQ(back, msg);
        char ip[16];
        unsigned short peerPort = 0;
        clients[i]->GetPeerAddr(ip, peerPort);
        EXPECT_STREQ(ip, "127.0.0.1");
        EXPECT_EQ(peerPort, port);
    }
    {
        std::lock_guard<std::mutex> g(echo.m_lock);
        for (auto id : echo.m_acceptThreads) EXPECT_NE(id, std::this_thread::get_id());  // the reactor's thread
        for (auto a : echo.m_peers) EXPECT_EQ(a, INADDR_LOOPBACK);
    }
    clients.clear();  // the workers see their peers go
    EXPECT_EQ(listener.Close(), 0);
}

TEST(ListenSocket, ErrorsAndTimeOuts) {
    CListenSocket bad;
    char nowhere[] = "no-such-host.invalid";
    const int r = bad.Listen(nullptr, nullptr, 4, 0, nowhere);
    EXPECT_NE(r, 0);
    EXPECT_NE(r, -1);  // the look-up's own error

    CListenSocket refused;
    char host[] = "127.0.0.1";
    // A failed connection gives the system's error code, whereas a null host gives -1, so callers
    // should compare with 0 and not only with -1.
    EXPECT_EQ(refused.Connect(host, sockwire_test::FreePort(), 5000), WSAECONNREFUSED);
    EXPECT_EQ(refused.Connect(nullptr, 1, 0), -1);

    CListenSocket none;
    char buf[8];
    EXPECT_EQ(none.Send("x", 1, 0, 0), -1);
    EXPECT_EQ(none.Recv(buf, sizeof(buf), 10), -1);
    EXPECT_EQ(none.SetSocket(INVALID_SOCKET), -1);

    // An idle connection: the receive times out, and the object stays spent.
    EchoService echo;
    CListenSocket listener;
    ASSERT_EQ(listener.Listen(&echo, nullptr, 4, 0, host), 0);
    CListenSocket client;
    ASSERT_EQ(client.Connect(host, PortOf(listener), 0), 0);
    EXPECT_EQ(client.Recv(buf, sizeof(buf), 100), -1);
    ASSERT_EQ(client.BlockSend("hi", 2, 0), 2);
    // The send still works and the service echoes both bytes, but after one time-out this object
    // receives nothing more, even with 30 seconds to spare.
    EXPECT_EQ(client.Recv(buf, sizeof(buf), 30000), -1);
}

// Records accepts and, when asked, clears its own reactor from inside the handler.
class ClearingHandler : public ISockHandler {
public:
    explicit ClearingHandler(CSocketThread& t) : m_thread(t) {}
    void HandleAccept(unsigned socket, void*) override {
        // The socket handed over is the listening one registered with BeginThread, not a
        // connection, so the handler has to take the client off the queue itself.
        const int fd = ::accept(static_cast<int>(socket), nullptr, nullptr);
        if (fd >= 0) ::close(fd);
        ++m_accepts;
        // This runs inside the reactor's own callback. A ClearSoket that waited for the callback
        // to return would never come back.
        m_thread.ClearSoket();
    }
    CSocketThread& m_thread;
    std::atomic<int> m_accepts{0};
};

TEST(SocketThread, ClearingFromAHandlerEndsTheReactor) {
    const int lst = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(lst, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_EQ(::listen(lst, 4), 0);
    socklen_t len = sizeof(a);
    // The address was bound with port 0, which lets the system choose; this call writes the chosen
    // port into a for the clients.
    getsockname(lst, reinterpret_cast<sockaddr*>(&a), &len);

    CSocketThread reactor;
    ClearingHandler handler(reactor);
    ASSERT_EQ(reactor.BeginThread(static_cast<unsigned>(lst), nullptr, &handler, FD_ACCEPT), 0);
    EXPECT_NE(reactor.GetThreadID(), 0u);
    CListenSocket c1, c2;
    char host[] = "127.0.0.1";
    ASSERT_EQ(c1.Connect(host, ntohs(a.sin_port), 0), 0);
    // Polls for at most 600 times 50 ms, which is 30 seconds, and stops at the first accept.
    for (int i = 0; i < 600 && handler.m_accepts == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(handler.m_accepts, 1);
    // The registration is gone: a second client is never handed to the handler.
    ASSERT_EQ(c2.Connect(host, ntohs(a.sin_port), 0), 0);
    // The second connect succeeds without any handler because lst still listens and the system
    // completes the handshake by itself. The pause gives a wrongly kept registration time to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(handler.m_accepts, 1);
    EXPECT_EQ(reactor.BeginThread(INVALID_SOCKET, nullptr, &handler, FD_ACCEPT), -1);
    ::close(lst);
}

}  // namespace
