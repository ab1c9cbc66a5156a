// Winsock stand-in: error mapping, time-outs, event selection, own addresses.
#include "platform/net/winsock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Exercises the Winsock layer with real TCP connections over loopback. Listener supplies a
// listening port chosen by the kernel and ConnectTo a blocking client for it; the tests then drive
// errors, waits and events through the public calls. Expected time-outs use short limits, while
// expected events get generous ones, so a slow machine delays a passing run rather than failing
// it.
struct Listener {
    SOCKET s = INVALID_SOCKET;
    unsigned short port = 0;
    Listener() {
        s = static_cast<SOCKET>(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(static_cast<int>(s), reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ::listen(static_cast<int>(s), 8);
        socklen_t len = sizeof(a);
        // Binding to port 0 lets the kernel choose a free port, so the number has to be read back
        // before anyone can connect.
        getsockname(static_cast<int>(s), reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { closesocket(s); }
};

// Returns once the kernel has completed the handshake, which the listen backlog allows before the
// test calls accept. The connect result is not checked here, and the caller closes the socket.
SOCKET ConnectTo(unsigned short port) {
    SOCKET c = static_cast<SOCKET>(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ::connect(static_cast<int>(c), reinterpret_cast<sockaddr*>(&a), sizeof(a));
    return c;
}

TEST(WinsockErrors, MapsPosixCodes) {
    const struct {
        int posix;
        int wsa;
    } cases[] = {{0, 0},
                 {EWOULDBLOCK, WSAEWOULDBLOCK},
                 {EINPROGRESS, WSAEWOULDBLOCK},
                 {ECONNREFUSED, WSAECONNREFUSED},
                 {ETIMEDOUT, WSAETIMEDOUT},
                 {ECONNRESET, WSAECONNRESET}};
    for (const auto& c : cases) EXPECT_EQ(kdx::net::WsaFromErrno(c.posix), c.wsa) << c.posix;
    // Round trip: the Winsock code is stored in errno as ECONNREFUSED and translated back when
    // read.
    WSASetLastError(WSAECONNREFUSED);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    EXPECT_EQ(kdx::net::WsaFromGai(EAI_NONAME), WSAHOST_NOT_FOUND);
}

// The same EAGAIN must read differently by mode. Nobody sends anything, so the blocking receive
// ends after 100 ms as WSAETIMEDOUT, and after the switch to non-blocking it fails at once as
// WSAEWOULDBLOCK.
TEST(WinsockErrors, ReceiveTimeOutOnBlockingSocketReadsAsTimedOut) {
    Listener l;
    SOCKET c = ConnectTo(l.port);
    ASSERT_EQ(kdx::net::SetTimeoutMs(c, SO_RCVTIMEO, 100), 0);
    char b;
    EXPECT_LT(::recv(static_cast<int>(c), &b, 1, 0), 0);
    EXPECT_EQ(WSAGetLastErrorFor(c), WSAETIMEDOUT);
    unsigned long on = 1;
    ASSERT_EQ(ioctlsocket(c, FIONBIO, &on), 0);
    EXPECT_LT(::recv(static_cast<int>(c), &b, 1, 0), 0);
    EXPECT_EQ(WSAGetLastErrorFor(c), WSAEWOULDBLOCK);
    closesocket(c);
}

TEST(WinsockWait, ReadableAfterDataAndTimesOutWithout) {
    Listener l;
    SOCKET c = ConnectTo(l.port);
    SOCKET a = static_cast<SOCKET>(::accept(static_cast<int>(l.s), nullptr, nullptr));
    EXPECT_EQ(kdx::net::WaitReadable(a, 50), 0);
    ASSERT_EQ(::send(static_cast<int>(c), "x", 1, 0), 1);
    EXPECT_EQ(kdx::net::WaitReadable(a, 5000), 1);
    EXPECT_EQ(kdx::net::WaitWritable(a, 5000), 1);
    // Must fail straight away, since poll would skip the descriptor -1 and report a time-out of 0
    // instead.
    EXPECT_LT(kdx::net::WaitReadable(INVALID_SOCKET, 0), 0);
    closesocket(a);
    closesocket(c);
}

TEST(WinsockEvents, ManualResetEventStaysSignalledUntilReset) {
    WSAEVENT e = WSACreateEvent();
    ASSERT_NE(e, WSA_INVALID_EVENT);
    EXPECT_EQ(WSAWaitForMultipleEvents(1, &e, FALSE, 20, FALSE), WSA_WAIT_TIMEOUT);
    WSASetEvent(e);
    EXPECT_EQ(WSAWaitForMultipleEvents(1, &e, FALSE, 0, FALSE), WSA_WAIT_EVENT_0);
    // The second wait proves that a successful wait leaves the event signalled; only WSAResetEvent
    // clears it.
    EXPECT_EQ(WSAWaitForMultipleEvents(1, &e, FALSE, 0, FALSE), WSA_WAIT_EVENT_0);
    WSAResetEvent(e);
    EXPECT_EQ(WSAWaitForMultipleEvents(1, &e, FALSE, 0, FALSE), WSA_WAIT_TIMEOUT);
    WSACloseEvent(e);
}

TEST(WinsockEvents, SetFromAnotherThreadWakesTheWait) {
    WSAEVENT ev[2] = {WSACreateEvent(), WSACreateEvent()};
    // The set may come before or during the wait, and both must end it, because the eventfd keeps
    // its count until it is reset. The result also checks that the index of the second event is
    // returned.
    std::thread t([&] { WSASetEvent(ev[1]); });
    EXPECT_EQ(WSAWaitForMultipleEvents(2, ev, FALSE, 10000, FALSE), WSA_WAIT_EVENT_0 + 1);
    t.join();
    WSACloseEvent(ev[0]);
    WSACloseEvent(ev[1]);
}

TEST(WinsockEvents, AcceptReadAndCloseAreReported) {
    Listener l;
    WSAEVENT le = WSACreateEvent();
    ASSERT_EQ(WSAEventSelect(l.s, le, FD_ACCEPT | FD_CLOSE), 0);
    SOCKET c = ConnectTo(l.port);
    // The pending connection is noticed inside this wait, which records FD_ACCEPT and signals le.
    ASSERT_EQ(WSAWaitForMultipleEvents(1, &le, FALSE, 10000, FALSE), WSA_WAIT_EVENT_0);
    WSANETWORKEVENTS net{};
    ASSERT_EQ(WSAEnumNetworkEvents(l.s, le, &net), 0);
    EXPECT_TRUE(net.lNetworkEvents & FD_ACCEPT);

    SOCKET a = static_cast<SOCKET>(::accept(static_cast<int>(l.s), nullptr, nullptr));
    WSAEVENT ae = WSACreateEvent();
    ASSERT_EQ(WSAEventSelect(a, ae, FD_READ | FD_CLOSE), 0);
    // The socket is already writable, but FD_WRITE was not requested, so nothing may wake this
    // wait.
    EXPECT_EQ(WSAWaitForMultipleEvents(1, &ae, FALSE, 30, FALSE), WSA_WAIT_TIMEOUT);
    ::send(static_cast<int>(c), "hi", 2, 0);
    ASSERT_EQ(WSAWaitForMultipleEvents(1, &ae, FALSE, 10000, FALSE), WSA_WAIT_EVENT_0);
    // Also resets ae; without that the wait after the close would return on the old signal.
    WSAEnumNetworkEvents(a, ae, &net);
    EXPECT_EQ(net.lNetworkEvents, FD_READ);
    char buf[4];
    // Both bytes must be read before the peer closes, as unread data would be reported as FD_READ
    // in place of FD_CLOSE.
    EXPECT_EQ(::recv(static_cast<int>(a), buf, sizeof(buf), 0), 2);

    closesocket(c);
    ASSERT_EQ(WSAWaitForMultipleEvents(1, &ae, FALSE, 10000, FALSE), WSA_WAIT_EVENT_0);
    WSAEnumNetworkEvents(a, ae, &net);
    EXPECT_TRUE(net.lNetworkEvents & FD_CLOSE);
    EXPECT_EQ(net.iErrorCode[FD_CLOSE_BIT], 0);
    closesocket(a);
    WSACloseEvent(ae);
    WSACloseEvent(le);
}

// Four unread bytes must not wake a wait that asked only for the close. When the peer closes, the
// bytes are still there, yet FD_CLOSE must be reported with error 0.
TEST(WinsockEvents, CloseOnlyInterestIgnoresWaitingData) {
    Listener l;
    SOCKET c = ConnectTo(l.port);
    SOCKET a = static_cast<SOCKET>(::accept(static_cast<int>(l.s), nullptr, nullptr));
    WSAEVENT e = WSACreateEvent();
    ASSERT_EQ(WSAEventSelect(a, e, FD_CLOSE), 0);
    ::send(static_cast<int>(c), "data", 4, 0);
    EXPECT_EQ(WSAWaitForMultipleEvents(1, &e, FALSE, 100, FALSE), WSA_WAIT_TIMEOUT);
    closesocket(c);
    ASSERT_EQ(WSAWaitForMultipleEvents(1, &e, FALSE, 10000, FALSE), WSA_WAIT_EVENT_0);
    WSANETWORKEVENTS net{};
    WSAEnumNetworkEvents(a, e, &net);
    EXPECT_EQ(net.lNetworkEvents, FD_CLOSE);
    EXPECT_EQ(net.iErrorCode[FD_CLOSE_BIT], 0);
    closesocket(a);
    WSACloseEvent(e);
}

TEST(WinsockEvents, ConnectOutcomeIsReported) {
    // Taken from a listener that is closed again at the end of the block, so a connect to this
    // port should be refused.
    unsigned short freePort;
    {
        Listener l;
        freePort = l.port;
    }
    for (bool listening : {true, false}) {
        Listener l;
        const unsigned short port = listening ? l.port : freePort;
        // Marking the socket invalid keeps the destructor from closing the same descriptor number
        // twice, a number that the socket created next may be given.
        if (!listening) closesocket(l.s), l.s = INVALID_SOCKET;
        SOCKET c = static_cast<SOCKET>(::socket(AF_INET, SOCK_STREAM, 0));
        WSAEVENT e = WSACreateEvent();
        unsigned long on = 1;
        // Non-blocking before the connect, so that the call does not wait and its outcome is left
        // for the event to report.
        ioctlsocket(c, FIONBIO, &on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        ::connect(static_cast<int>(c), reinterpret_cast<sockaddr*>(&a), sizeof(a));
        // Bound after the connect was started, so the outcome may already be known. An established
        // connection takes the ordinary path in Record, a refused one the pending path through
        // SO_ERROR.
        ASSERT_EQ(WSAEventSelect(c, e, FD_CONNECT | FD_READ), 0);
        ASSERT_EQ(WSAWaitForMultipleEvents(1, &e, FALSE, 10000, FALSE), WSA_WAIT_EVENT_0);
        WSANETWORKEVENTS net{};
        WSAEnumNetworkEvents(c, e, &net);
        EXPECT_TRUE(net.lNetworkEvents & FD_CONNECT);
        if (listening)
            EXPECT_EQ(net.iErrorCode[FD_CONNECT_BIT], 0);
        else
            EXPECT_EQ(net.iErrorCode[FD_CONNECT_BIT], WSAECONNREFUSED);
        closesocket(c);
        WSACloseEvent(e);
    }
}

TEST(WinsockAddresses, OwnAddressesAreDottedIPv4) {
    const auto all = kdx::net::LocalIPv4Addresses(true);
    ASSERT_FALSE(all.empty());  // at least the loopback interface
    for (const auto& a : all) {
        in_addr x{};
        EXPECT_EQ(inet_pton(AF_INET, a.c_str(), &x), 1) << a;
    }
    // rfind with position 0 tests only the start of the text, so 0 means the address begins with
    // 127.
    for (const auto& a : kdx::net::LocalIPv4Addresses(false)) EXPECT_NE(a.rfind("127.", 0), 0u) << a;
    EXPECT_TRUE(kdx::net::IsLocalIPv4("127.0.0.1"));
    EXPECT_FALSE(kdx::net::IsLocalIPv4("not an address"));
}

}  // namespace
