#include "egserver/Connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace nqeg {
namespace {
using Clock = std::chrono::steady_clock;

int Remaining(Clock::time_point deadline, int timeoutMs) {
    if (timeoutMs < 0) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}
}  // namespace

Connection::Connection(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {
    if (fd_ >= 0) {
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags >= 0 && !(flags & O_NONBLOCK)) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    }
}

Connection& Connection::operator=(Connection&& o) noexcept {
    if (this != &o) {
        Close();
        fd_ = o.fd_;
        ssl_ = o.ssl_;
        o.fd_ = -1;
        o.ssl_ = nullptr;
    }
    return *this;
}

void Connection::Close() {
    if (ssl_) {
        SSL_shutdown(ssl_);
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        fd_ = -1;
    }
}

void Connection::LingerClose(int ms, size_t maxBytes) {
    if (fd_ >= 0) {
        if (ssl_) SSL_shutdown(ssl_);
        ::shutdown(fd_, SHUT_WR);
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        char sink[4096];
        size_t dropped = 0;
        while (dropped < maxBytes) {
            const int left = Remaining(deadline, ms);
            if (left <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0) break;
            ssize_t n = ::recv(fd_, sink, sizeof sink, 0);
            if (n <= 0) break;
            dropped += size_t(n);
        }
    }
    Close();
}

int Connection::HandshakeStep() {
    if (!ssl_) return 1;
    ERR_clear_error();
    int r = SSL_accept(ssl_);
    if (r == 1) return 1;
    int e = SSL_get_error(ssl_, r);
    if (e == SSL_ERROR_WANT_READ) {
        wantWrite_ = false;
        return 0;
    }
    if (e == SSL_ERROR_WANT_WRITE) {
        wantWrite_ = true;
        return 0;
    }
    return -1;
}

int Connection::WaitFor(bool write, int timeoutMs, int wakeFd) {
    pollfd p[2] = {{fd_, short(write ? POLLOUT : POLLIN), 0}, {wakeFd, POLLIN, 0}};
    const nfds_t n = wakeFd >= 0 ? 2 : 1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int r = ::poll(p, n, Remaining(deadline, timeoutMs));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return kIoError;
        if (r == 0) return kIoTimeout;
        if (n == 2 && (p[1].revents & POLLIN)) return kIoWoken;
        return 1;  // ready, or an error the next call reports
    }
}

int Connection::WaitReadable(int timeoutMs, int wakeFd) {
    if (fd_ < 0) return kIoError;
    if (ssl_ && SSL_pending(ssl_) > 0) return 1;
    return WaitFor(false, timeoutMs, wakeFd);
}

int Connection::Read(void* buf, size_t n, int timeoutMs, int wakeFd) {
    if (fd_ < 0) return kIoError;
    if (n == 0) return kIoError;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        bool waitWrite = false;
        if (ssl_) {
            ERR_clear_error();
            size_t got = 0;
            int r = SSL_read_ex(ssl_, buf, n, &got);
            if (r > 0) return int(got);
            int e = SSL_get_error(ssl_, r);
            if (e == SSL_ERROR_ZERO_RETURN) return kIoClosed;
            if (e == SSL_ERROR_WANT_WRITE)
                waitWrite = true;
            else if (e != SSL_ERROR_WANT_READ) {
                // An unexpected end of the stream is a closed peer, not a fault of ours.
                return (e == SSL_ERROR_SYSCALL && errno == 0) ? kIoClosed : kIoError;
            }
        } else {
            ssize_t r = ::recv(fd_, buf, n, 0);
            if (r > 0) return int(r);
            if (r == 0) return kIoClosed;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return kIoError;
        }
        int w = WaitFor(waitWrite, Remaining(deadline, timeoutMs), wakeFd);
        if (w != 1) return w;
    }
}

bool Connection::WriteAll(const void* data, size_t n, int timeoutMs) {
    if (fd_ < 0) return false;
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        bool waitWrite = true;
        if (ssl_) {
            ERR_clear_error();
            size_t done = 0;
            int r = SSL_write_ex(ssl_, p, n, &done);
            if (r > 0) {
                p += done;
                n -= done;
                continue;
            }
            int e = SSL_get_error(ssl_, r);
            if (e == SSL_ERROR_WANT_READ)
                waitWrite = false;
            else if (e != SSL_ERROR_WANT_WRITE)
                return false;
        } else {
            ssize_t r = ::send(fd_, p, n, MSG_NOSIGNAL);
            if (r > 0) {
                p += r;
                n -= size_t(r);
                continue;
            }
            if (r < 0 && errno == EINTR) continue;
            if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        }
        if (WaitFor(waitWrite, timeoutMs, -1) != 1) return false;
    }
    return true;
}

}  // namespace nqeg
