// Whole sends and exact receives on plain sockets.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "egserver/SharedRoutines.h"

namespace {

// Runs RecvExact and SendAll over a connected AF_UNIX stream pair, so that one process holds both
// ends. Each test builds its own Pair, whose destructor closes the ends still marked open.
struct Pair {
    int a = -1, b = -1;
    Pair() {
        int fds[2];
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
        a = fds[0], b = fds[1];
    }
    ~Pair() {
        if (a >= 0) ::close(a);
        if (b >= 0) ::close(b);
    }
};

TEST(SharedRoutines, RecvExactReadsAcrossWritesAndReportsAnEarlyClose) {
    Pair p;
    std::thread writer([&] {
        for (char c : std::string("0123456789")) ::send(p.b, &c, 1, 0);
    });
    char buf[10];
    EXPECT_EQ(RecvExact(p.a, buf, 10), 10);
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    writer.join();

    ::send(p.b, "abcd", 4, 0);
    ::close(p.b);
    // Keeps the destructor from closing the same number twice; by then it could belong to another
    // descriptor.
    p.b = -1;
    EXPECT_EQ(RecvExact(p.a, buf, 10), 0);  // closed after 4 of 10
}

TEST(SharedRoutines, RecvExactTimesOutWithTheSocketsLimit) {
    Pair p;
    // 200,000 microseconds, 0.2 s: nothing is sent in this test, so this limit has to end the
    // receive.
    timeval tv{0, 200000};
    ::setsockopt(p.a, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[4];
    EXPECT_EQ(RecvExact(p.a, buf, 4), 0);
}

TEST(SharedRoutines, SendAllGivesUpOnAPeerThatStopsReading) {
    Pair p;
    int small = 4096;
    ::setsockopt(p.a, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::setsockopt(p.b, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // 4 MiB, far beyond both shrunken buffers, so the send must stall.
    const std::string big(4 << 20, 'x');
    EXPECT_FALSE(SendAll(p.a, big.data(), big.size()));  // after 5 s without progress
    EXPECT_TRUE(SendAll(p.b, "ok", 2));
}

}  // namespace
