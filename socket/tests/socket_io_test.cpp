// The byte I/O steps and loops on plain sockets: what each step reports, the
// waits with their limits and the wake descriptor. (TLS runs through the same
// steps in the TLS tests of this library and the device-link library.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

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

// The write pace: a reader far below the minimum rate (one that stops, one
// that trickles) is given up on once the allowance is spent, well before a
// stall limit would notice; a reader that keeps up gets every byte. The gate
// is asked only when a write must wait, and left once.
TEST(SocketIo, PacedWriteAllGivesUpOnReadersBelowTheMinimumRate) {
    struct Gate final : WaitGate {
        bool admit = true;
        int entered = 0, left = 0;
        bool Enter() override { return ++entered, admit; }
        void Leave() override { ++left; }
    };
    const std::string big(8 << 20, 'x');
    struct Case {
        const char* name;
        int chunk;    // bytes the reader takes at a time, 0: it never reads
        int pauseMs;  // between its reads
        bool admit;   // the gate's answer
        bool whole;   // all of it written
    } cases[] = {
        {"reads nothing", 0, 0, true, false},
        {"a kilobyte every 50 ms", 1024, 50, true, false},
        {"as fast as it can", 65536, 0, true, true},
        {"refused a wait", 65536, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair p(true);
        std::atomic<bool> done{false};
        size_t got = 0;
        std::thread reader([&] {
            std::vector<char> buf(size_t(std::max(c.chunk, 1)));
            while (!done && c.chunk > 0 && got < big.size()) {
                const ssize_t n = ::recv(p.b, buf.data(), buf.size(), MSG_DONTWAIT);
                if (n > 0) got += size_t(n);
                if (n == 0) break;
                if (c.pauseMs > 0 || n < 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(c.pauseMs, 1)));
            }
        });
        Gate gate;
        gate.admit = c.admit;
        WritePace pace;
        pace.gate = &gate;
        if (!c.whole) pace.allowanceUs = 500'000;  // a shorter grace, for the test's time
        const auto start = std::chrono::steady_clock::now();
        const bool whole = WriteAll(p.a, nullptr, big.data(), big.size(), pace);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(whole, c.whole);
        done = !whole;  // else the reader takes what is still on its way
        reader.join();
        if (c.whole) {
            EXPECT_EQ(got, big.size());
        } else {
            EXPECT_LT(took, std::chrono::milliseconds(kWriteStallMs)) << "given up on before a stall";
        }
        EXPECT_EQ(gate.entered, 1);
        EXPECT_EQ(gate.left, c.admit ? 1 : 0);
    }
    // A write that never has to wait does not ask the gate.
    Pair p(true);
    Gate gate;
    WritePace pace;
    pace.gate = &gate;
    EXPECT_TRUE(WriteAll(p.a, nullptr, "small", 5, pace));
    EXPECT_EQ(gate.entered, 0);
}

}  // namespace
