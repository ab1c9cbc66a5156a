/*
 * Carries bytes between the program and one socket, through TLS when an SSL object is present and
 * straight to the socket when not. Reads try the transfer first and sleep only when it cannot go
 * on, each wait getting what is left of a single deadline. Whoever holds the object owns the
 * descriptor, the SSL object and the address slot, and all three go together on a close. A
 * descriptor of -1 marks an empty object, on which closing again does nothing.
 */
#include "egserver/Connection.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "socket/SocketIo.h"

namespace nqeg {
namespace {
using Clock = std::chrono::steady_clock;

// A negative timeout passes through as -1, no limit, whatever the deadline holds. Otherwise the
// result never drops below 0: with 250 ms given and 100 gone it is 150, and 0 once the deadline
// has passed.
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

// What this object held is closed before it takes over the other's. The source loses its
// descriptor and SSL object, or its destructor would close them under the new owner. The write
// allowance moves along, but the gate does not: it belongs to a caller and must be set again.
Connection& Connection::operator=(Connection&& o) noexcept {
    if (this != &o) {
        Close();
        fd_ = o.fd_;
        ssl_ = o.ssl_;
        wantWrite_ = o.wantWrite_;
        corked_ = o.corked_;
        peerKnown_ = o.peerKnown_;
        broken_ = o.broken_;
        peer_ = o.peer_;
        slot_ = std::move(o.slot_);
        pace_ = {o.pace_.allowanceUs, nullptr};
        o.fd_ = -1;
        o.ssl_ = nullptr;
    }
    return *this;
}

void Connection::SetPeer(const sockaddr_in& peer) {
    peer_ = peer;
    peerKnown_ = peer.sin_family == AF_INET;
}

bool Connection::Peer(uint32_t* address, uint16_t* port) {
    if (!peerKnown_ && fd_ >= 0) {
        socklen_t len = sizeof peer_;
        // A failed query leaves peerKnown_ false, so the next call asks again.
        peerKnown_ = ::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer_), &len) == 0 && peer_.sin_family == AF_INET;
    }
    if (!peerKnown_) return false;
    if (address) *address = ntohl(peer_.sin_addr.s_addr);
    if (port) *port = ntohs(peer_.sin_port);
    return true;
}

void Connection::HoldUntilClose() {
    int one = 1;
    corked_ = fd_ >= 0 && ::setsockopt(fd_, IPPROTO_TCP, TCP_CORK, &one, sizeof one) == 0;
}

void Connection::Close() {
    if (ssl_) {
        // No close notice after a write cut short: its record is unfinished.
        if (!broken_) SSL_shutdown(ssl_);
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        fd_ = -1;
    }
    corked_ = false;
    peerKnown_ = false;
    broken_ = false;
    slot_.Reset();
}

void Connection::DropTls() {
    if (ssl_) SSL_free(ssl_);
    ssl_ = nullptr;
    wantWrite_ = false;
}

int Connection::Release() {
    DropTls();
    const int fd = fd_;
    fd_ = -1;
    corked_ = false;
    peerKnown_ = false;
    slot_.Reset();
    return fd;
}

void Connection::LingerClose(int ms, size_t maxBytes) {
    if (fd_ >= 0) {
        if (ssl_) SSL_shutdown(ssl_);
        ::shutdown(fd_, SHUT_WR);
        // One deadline covers every round, so a peer that trickles bytes cannot stretch the wait.
        // The byte limit is tested before each read and can be passed by part of a buffer: with
        // 10000 allowed, full reads stop at 12288.
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        char sink[4096];
        size_t dropped = 0;
        while (dropped < maxBytes) {
            const int left = Remaining(deadline, ms);
            if (left <= 0) break;
            if (sockwire::io::WaitReady(fd_, false, left) != sockwire::io::Ready::kReady) break;
            // The bytes under a TLS layer too: they are dropped unread.
            const int n = sockwire::io::ReadSome(fd_, nullptr, sink, sizeof sink);
            if (n <= 0) break;
            dropped += size_t(n);
        }
    }
    Close();
}

void Connection::StopWriting() {
    if (fd_ < 0) return;
    if (ssl_) SSL_shutdown(ssl_);
    ::shutdown(fd_, SHUT_WR);
}

bool Connection::DrainSome(size_t* dropped, size_t maxBytes) {
    char sink[4096];
    while (fd_ >= 0 && *dropped < maxBytes) {
        // The bytes under a TLS layer too: they are dropped unread.
        const int n = sockwire::io::ReadSome(fd_, nullptr, sink, sizeof sink);
        if (n == sockwire::io::kWantRead) return true;
        if (n <= 0) return false;
        *dropped += size_t(n);
    }
    return false;
}

int Connection::HandshakeStep() {
    if (!ssl_) return 1;
    // SSL_get_error also looks at this thread's error queue, where an entry left by an earlier
    // call could turn a plain "want read" into a failure.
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
    if (corked_ && !write) {
        int zero = 0;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_CORK, &zero, sizeof zero);
        corked_ = false;
    }
    switch (sockwire::io::WaitReady(fd_, write, timeoutMs, wakeFd)) {
    case sockwire::io::Ready::kReady: return 1;  // ready, or an error the next call reports
    case sockwire::io::Ready::kTimeout: return kIoTimeout;
    case sockwire::io::Ready::kWoken: return kIoWoken;
    case sockwire::io::Ready::kError: break;
    }
    return kIoError;
}

int Connection::WaitReadable(int timeoutMs, int wakeFd) {
    if (fd_ < 0) return kIoError;
    // Bytes the SSL object has already taken off the socket no longer make it readable, so a poll
    // could sleep while they wait here.
    if (ssl_ && SSL_has_pending(ssl_) == 1) return 1;
    return WaitFor(false, timeoutMs, wakeFd);
}

int Connection::Read(void* buf, size_t n, int timeoutMs, int wakeFd) {
    if (fd_ < 0) return kIoError;
    // A zero count would be taken for kIoClosed, so an empty request is refused.
    if (n == 0) return kIoError;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        const int r = sockwire::io::ReadSome(fd_, ssl_, buf, n);
        if (r > 0) return r;
        if (r == sockwire::io::kClosed) return kIoClosed;
        if (r == sockwire::io::kError) return kIoError;
        // A TLS read may have to write first, so the direction comes from the result. With a
        // timeout of 0 the read is still tried once before kIoTimeout can come back.
        int w = WaitFor(r == sockwire::io::kWantWrite, Remaining(deadline, timeoutMs), wakeFd);
        if (w != 1) return w;
    }
}

int Connection::WriteNow(const void* data, size_t n) {
    if (fd_ < 0) return kIoError;
    const int r = sockwire::io::WriteSome(fd_, ssl_, data, n, MSG_DONTWAIT);
    if (r >= 0) return r;
    return r == sockwire::io::kWantWrite || r == sockwire::io::kWantRead ? 0 : kIoError;
}

bool Connection::WriteAll(const void* data, size_t n) {
    if (fd_ < 0) return false;
    if (sockwire::io::WriteAll(fd_, ssl_, data, n, pace_)) return true;
    // Part of a reply may have gone: nothing more may follow it, and the
    // reads of whoever serves the connection see its end. The close resets
    // the connection, so that what the kernel still holds for a peer that
    // does not read is dropped at once rather than sent at its pace.
    const linger reset{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::shutdown(fd_, SHUT_RDWR);
    broken_ = true;
    return false;
}

}  // namespace nqeg
