// The byte I/O steps and loops on plain sockets: what each step reports, the
// waits with their limits and the wake descriptor. (TLS runs through the same
// steps in the TLS tests of this library and the device-link library.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "socket/SocketIo.h"

namespace {
using namespace sockwire::io;
using namespace std::chrono_literals;

struct Pair {
    int a = -1, b = -1;
    explicit Pair(bool nonBlocking = false) {
        int fds[2];
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
        a = fds[0], b = fds[1];
        if (nonBlocking) ::fcntl(a, F_SETFL, ::fcntl(a, F_GETFL) | O_NONBLOCK);
    }
    ~Pair() {
        if (a >= 0) ::close(a);
        if (b >= 0) ::close(b);
    }
};

TEST(SocketIo, StepsReportBytesWouldBlockAndClose) {
    Pair p(true);
    char buf[8];
    EXPECT_EQ(ReadSome(p.a, nullptr, buf, sizeof buf), kWantRead);
    EXPECT_EQ(WriteSome(p.b, nullptr, "hey", 3), 3);
    EXPECT_EQ(ReadSome(p.a, nullptr, buf, sizeof buf), 3);
    EXPECT_EQ(WriteSome(p.a, nullptr, "", 0), 0);
    ::close(p.b);
    p.b = -1;
    EXPECT_EQ(ReadSome(p.a, nullptr, buf, sizeof buf), kClosed);
    EXPECT_EQ(WriteSome(p.a, nullptr, "x", 1), kError) << "no SIGPIPE, an error";
}

TEST(SocketIo, WaitsEndReadyTimedOutOrWoken) {
    Pair p, wake;
    EXPECT_EQ(WaitReady(p.a, false, 50), Ready::kTimeout);
    EXPECT_EQ(WaitReady(p.a, true, 50), Ready::kReady);
    ::send(wake.b, "w", 1, 0);
    EXPECT_EQ(WaitReady(p.a, false, -1, wake.a), Ready::kWoken);
    ::send(p.b, "r", 1, 0);
    EXPECT_EQ(WaitReady(p.a, false, 1000), Ready::kReady);
}

TEST(SocketIo, ReadExactWaitsWithinItsLimit) {
    Pair p(true);
    char buf[4];
    EXPECT_EQ(ReadExact(p.a, nullptr, buf, 4, 0), 0) << "no waiting asked for";
    std::thread late([&] {
        std::this_thread::sleep_for(50ms);
        ::send(p.b, "late", 4, 0);
    });
    EXPECT_EQ(ReadExact(p.a, nullptr, buf, 4, 5000), 4);
    EXPECT_EQ(std::string(buf, 4), "late");
    late.join();
    EXPECT_EQ(ReadExact(p.a, nullptr, buf, 4, 100), 0) << "nothing more comes";
}

TEST(SocketIo, WriteAllFillsASlowReaderAndGivesUpOnAStoppedOne) {
    Pair p(true);
    const std::string big(1 << 20, 'x');
    std::string got;
    std::thread reader([&] {
        char buf[65536];
        while (got.size() < big.size()) {
            ssize_t n = ::recv(p.b, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, size_t(n));
        }
    });
    EXPECT_TRUE(WriteAll(p.a, nullptr, big.data(), big.size(), 5000));
    reader.join();
    EXPECT_EQ(got, big);
    EXPECT_FALSE(WriteAll(p.a, nullptr, big.data(), big.size(), 100)) << "nobody reads any more";
}

}  // namespace
