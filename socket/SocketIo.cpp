/*
 * Moves bytes over a connected socket, with or without TLS, and turns the different failure
 * reports of OpenSSL and the socket calls into one small set of codes. The single-step calls try
 * once and say what to wait for; the loops combine them with a poll-based wait until all bytes are
 * through or a limit is hit. Nothing is kept between calls except the waiting allowance, which the
 * caller holds and passes in for each paced write.
 */
#include "socket/SocketIo.h"

#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace sockwire::io {

namespace {
// SSL_get_error also looks at this thread's OpenSSL error queue, so callers clear that queue
// before the TLS call and come here right after it.
int TlsFailure(SSL* ssl, int r) {
    switch (SSL_get_error(ssl, r)) {
    case SSL_ERROR_WANT_READ: return kWantRead;
    case SSL_ERROR_WANT_WRITE: return kWantWrite;
    case SSL_ERROR_ZERO_RETURN: return kClosed;
    default: return kError;
    }
}

bool Timeout(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == ETIMEDOUT; }

using Clock = std::chrono::steady_clock;
}  // namespace

int ReadSome(int fd, SSL* ssl, void* buf, size_t n, int flags) {
    // A result of 0 would read as a closed peer, so an empty request is an error instead.
    if (n == 0) return kError;
    if (ssl) {
        ERR_clear_error();
        // Cleared so that a zero after the call means the stream just ended, and not that an older
        // error was left behind.
        errno = 0;
        size_t got = 0;
        const int r = SSL_read_ex(ssl, buf, n, &got);
        if (r > 0) return static_cast<int>(got);
        // An end of the stream without a close notice is a closed peer too.
        if (SSL_get_error(ssl, r) == SSL_ERROR_SYSCALL && errno == 0) return kClosed;
        return TlsFailure(ssl, r);
    }
    for (;;) {
        const ssize_t r = ::recv(fd, buf, n, flags);
        if (r > 0) return static_cast<int>(r);
        if (r == 0) return kClosed;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? kWantRead : kError;
    }
}

int WriteSome(int fd, SSL* ssl, const void* data, size_t n, int flags) {
    if (n == 0) return 0;
    if (ssl) {
        ERR_clear_error();
        size_t done = 0;
        const int r = SSL_write_ex(ssl, data, n, &done);
        if (r > 0) return static_cast<int>(done);
        const int f = TlsFailure(ssl, r);
        // For a write, 0 means that there was nothing to send, so a peer that has closed must be
        // reported as an error.
        return f == kClosed ? kError : f;
    }
    for (;;) {
        const ssize_t r = ::send(fd, data, n, MSG_NOSIGNAL | flags);
        if (r > 0) return static_cast<int>(r);
        if (r < 0 && errno == EINTR) continue;
        return r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? kWantWrite : kError;
    }
}

Ready WaitReady(int fd, bool write, int timeoutMs, int wakeFd) {
    pollfd p[2] = {{fd, short(write ? POLLOUT : POLLIN), 0}, {wakeFd, POLLIN, 0}};
    const nfds_t count = wakeFd >= 0 ? 2 : 1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            // Worked out anew on each pass, so signals that interrupt poll cannot stretch the
            // total wait beyond timeoutMs.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        const int r = ::poll(p, count, wait);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return Ready::kError;
        if (r == 0) return Ready::kTimeout;
        // The wake descriptor wins when both are ready, so a wake-up is not lost behind steady
        // traffic.
        if (count == 2 && (p[1].revents & POLLIN)) return Ready::kWoken;
        return Ready::kReady;
    }
}

namespace {
// The one write loop: stallMs bounds each wait (< 0: none), the pace (when
// given) all of them together.
bool WriteEvery(int fd, SSL* ssl, const char* p, size_t n, int stallMs, WritePace* pace) {
    // Turns true once the gate has let this call in, and the gate is asked no second time. Leave
    // holds a reference to it, so its destructor sees the final value and gives the place back on
    // every return.
    bool entered = false;
    struct Leave {
        WritePace* pace;
        const bool& entered;
        ~Leave() {
            if (entered) pace->gate->Leave();
        }
    } leave{pace, entered};
    while (n > 0) {
        // Never blocks inside a plain send: the wait below bounds the time.
        const int r = WriteSome(fd, ssl, p, n, MSG_DONTWAIT);
        if (r > 0) {
            p += r;
            n -= static_cast<size_t>(r);
            if (pace) {
                const int64_t cap = int64_t(kWriteGraceMs) * 1000;
                // 6400 bytes at 64000 a second earn 100000 microseconds of waiting. The sum is cut
                // at the grace of 10 seconds.
                pace->allowanceUs = std::min(cap, pace->allowanceUs + int64_t(uint64_t(r) * 1000000 / kWriteMinRate));
            }
            continue;
        }
        if (r != kWantRead && r != kWantWrite) return false;
        int waitMs = stallMs;
        if (pace) {
            if (pace->allowanceUs <= 0) return false;
            if (pace->gate && !entered && !(entered = pace->gate->Enter())) return false;
            // Rounded up, so that 1 microsecond left still gives a wait of 1 ms and not a poll
            // that returns at once.
            const int64_t left = (pace->allowanceUs + 999) / 1000;
            if (waitMs < 0 || left < waitMs) waitMs = static_cast<int>(left);
        }
        const auto start = Clock::now();
        // TLS may have to read before it can write, so the direction comes from the step's result
        // and not from the fact that this is a write.
        const Ready w = WaitReady(fd, r == kWantWrite, waitMs);
        if (pace)
            pace->allowanceUs -= std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        if (w != Ready::kReady) return false;
    }
    return true;
}
}  // namespace

bool WriteAll(int fd, SSL* ssl, const void* data, size_t n, WritePace& pace) {
    return WriteEvery(fd, ssl, static_cast<const char*>(data), n, kWriteStallMs, &pace);
}

bool WriteAll(int fd, SSL* ssl, const void* data, size_t n, int waitMs) {
    return WriteEvery(fd, ssl, static_cast<const char*>(data), n, waitMs, nullptr);
}

int ReadExact(int fd, SSL* ssl, void* buf, size_t n, int waitMs) {
    char* p = static_cast<char*>(buf);
    size_t have = 0;
    while (have < n) {
        const int r = ReadSome(fd, ssl, p + have, n - have);
        if (r > 0) {
            have += static_cast<size_t>(r);
            continue;
        }
        if (r == kClosed) return 0;
        // A blocking socket whose own time-out ran out can show up as an error with such an errno;
        // that counts as data not arriving in time.
        if (r == kError) return Timeout(errno) ? 0 : kError;
        if (waitMs == 0) return 0;
        // waitMs limits each wait, not the whole read: a peer sending one byte at a time can keep
        // the loop going much longer.
        const Ready w = WaitReady(fd, r == kWantWrite, waitMs);
        if (w == Ready::kTimeout) return 0;
        if (w != Ready::kReady) return kError;
    }
    return static_cast<int>(n);
}

}  // namespace sockwire::io
