#pragma once
// Raw connections of an attacker or a load generator for the end-to-end
// suites: TCP from a loopback source address of the test's choosing (the
// server counts and throttles by source address) and blocking TLS over it
// with OpenSSL, without certificate checks, sending exactly the bytes given.
// Header-only: each suite links OpenSSL itself.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <openssl/ssl.h>

namespace e2e {

// For a suite that holds thousands of sockets itself: the open-file limit
// raised to its hard limit, and a client context without certificate checks
// (the caller frees it).
inline SSL_CTX* ClientContextForMany() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (ctx) SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    return ctx;
}

// A TCP connection to 127.0.0.1:port from the loopback address source; -1
// when it fails. Sends and receives time out after 30 s. narrow: a small
// receive buffer and small segments, set before the connection as a client
// that means to read slowly sets them, so that the server's kernel holds
// little of a reply for it and the server's writer waits early.
inline int ConnectFrom(const std::string& source, int port, bool narrow = false) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (narrow) {
        const int buffer = 8192, segment = 536;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
    }
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when the server closes fd (or resets it) within the time; what
// arrives before (a reply, a TLS close notice) is read and dropped.
inline bool ClosedByServer(int fd, std::chrono::milliseconds within) {
    const auto end = std::chrono::steady_clock::now() + within;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(left.count() > 0 ? left.count() : 0)) <= 0) return false;
        char buf[4096];
        if (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) <= 0) return true;
    }
}

// The length of the whole reply at the start of got (its header block and
// its Content-Length body); 0 while it is not whole.
inline size_t WholeReply(const std::string& got) {
    const size_t end = got.find("\r\n\r\n");
    if (end == std::string::npos) return 0;
    size_t length = 0;
    const size_t at = got.find("Content-Length: ");
    // Read in place: a copy of the tail on every call made a large reply's
    // reading quadratic, and a reader slowed by it could fall below the
    // server's minimum rate near the end.
    if (at != std::string::npos && at < end) length = std::strtoul(got.c_str() + at + 16, nullptr, 10);
    return got.size() >= end + 4 + length ? end + 4 + length : 0;
}

// A blocking TLS connection of the test, without certificate checks.
class TlsLink {
public:
    TlsLink() = default;
    TlsLink(const TlsLink&) = delete;
    TlsLink& operator=(const TlsLink&) = delete;
    ~TlsLink() {
        if (ssl_) SSL_free(ssl_);
        if (fd_ >= 0) ::close(fd_);
    }
    bool Open(SSL_CTX* ctx, const std::string& source, int port, bool narrow = false) {
        fd_ = ConnectFrom(source, port, narrow);
        if (fd_ < 0) return false;
        ssl_ = SSL_new(ctx);
        return ssl_ && SSL_set_fd(ssl_, fd_) == 1 && SSL_connect(ssl_) == 1;
    }
    bool Send(const std::string& bytes) {
        return ssl_ && !bytes.empty() && SSL_write(ssl_, bytes.data(), int(bytes.size())) == int(bytes.size());
    }
    // What arrives until a whole reply is there, the server closes or the
    // time is out (the connection's own receive time-out, 30 s).
    std::string Reply() {
        std::string got;
        char buf[16384];
        while (WholeReply(got) == 0) {
            const int n = ssl_ ? SSL_read(ssl_, buf, sizeof buf) : 0;
            if (n <= 0) break;
            got.append(buf, size_t(n));
        }
        return got;
    }
    // One request and its whole reply.
    std::string Ask(const std::string& request) { return Send(request) ? Reply() : std::string(); }
    // What arrives within ms (one read at most); *closed is set when the
    // server has ended the connection.
    std::string ReadFor(int ms, bool* closed) {
        *closed = false;
        if (!ssl_) {
            *closed = true;
            return {};
        }
        pollfd p{fd_, POLLIN, 0};
        if (SSL_pending(ssl_) == 0 && ::poll(&p, 1, ms) <= 0) return {};
        // What made the socket readable may be no application data (a
        // session ticket): the read does not wait for more.
        const int flags = ::fcntl(fd_, F_GETFL);
        ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
        char buf[4096];
        const int n = SSL_read(ssl_, buf, sizeof buf);
        const int error = n > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_, n);
        ::fcntl(fd_, F_SETFL, flags);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return {};
        if (n <= 0) {
            *closed = true;
            return {};
        }
        return std::string(buf, size_t(n));
    }
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
    SSL* ssl_ = nullptr;
};

}  // namespace e2e
