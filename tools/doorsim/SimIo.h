#pragma once
// Socket plumbing of the simulator: listeners on 127.0.0.1, one connection
// (plain or TLS) with blocking whole reads and writes, self-signed
// certificates.
#include <openssl/ssl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace doorsim {

// Binds and listens on 127.0.0.1:port (0: a free port); -1 on failure.
int ListenLoopback(int port, int* boundPort);
// The same on another local address (dotted IPv4).
int ListenOn(const std::string& address, int port, int* boundPort);
// Waits up to ms for a connection; -1 when none (or on error).
int AcceptWithin(int listenFd, int ms);

class Conn {
public:
    Conn(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
    ~Conn();
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    int Fd() const { return fd_; }
    // One read of at most n bytes: count, 0 closed, -1 failure.
    int ReadSome(void* buf, size_t n);
    bool ReadExact(void* buf, size_t n);
    bool WriteAll(const void* data, size_t n);
    bool WriteAll(const std::string& s) { return WriteAll(s.data(), s.size()); }
    // Readable within ms (TLS: buffered bytes count).
    bool Readable(int ms);
    // Unblocks a thread that waits in a read on this connection.
    void Shutdown();

private:
    int fd_;
    SSL* ssl_;
};

// Two certificates for the HTTPS side: the usual one and "another".
struct CertPair {
    SSL_CTX* primary = nullptr;
    SSL_CTX* other = nullptr;
    std::string primarySha256, otherSha256;
    ~CertPair();
    bool Make();
};

}  // namespace doorsim
