#pragma once
// One connection of the service (control or data), in the clear or under TLS.
//
// Sockets are non-blocking; every wait is a poll() on the socket and on the
// service's stop event, bounded by a deadline, so a silent or slow peer costs
// a thread no longer than the deadline and FTP_StopServer ends every wait at
// once. A Channel belongs to one thread.
#include <openssl/ssl.h>

#include <chrono>
#include <cstddef>
#include <string_view>

namespace kdx::ftp {

using Clock = std::chrono::steady_clock;

// Owns a descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int Release();
    void Reset(int fd = -1);

private:
    int m_fd = -1;
};

enum class Io {
    kOk,
    kClosed,   // the peer ended the connection in order (FIN, or TLS close_notify)
    kTimeout,  // the deadline passed
    kStopped,  // the service is stopping
    kError,    // reset, TLS failure, or an end without close_notify under TLS
};

// Waits until fd is ready for events (POLLIN/POLLOUT) or stopFd is readable.
Io WaitFor(int fd, short events, int stopFd, Clock::time_point deadline);

class Channel {
public:
    Channel(UniqueFd fd, int stopFd) : m_fd(std::move(fd)), m_stopFd(stopFd) {}
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // The server side of a TLS handshake. A data connection sends no TLS 1.3
    // session tickets: an uploading peer never reads them, and unread bytes
    // make its close a reset that can cut off the end of the upload.
    enum class Kind { kControl, kData };
    Io StartTls(SSL_CTX* ctx, Kind kind, Clock::time_point deadline);
    bool secure() const { return m_ssl != nullptr && !m_broken; }

    // Reads what has arrived, at least one byte.
    Io Read(char* buf, size_t cap, size_t* got, Clock::time_point deadline);
    // Writes all of data.
    Io Write(std::string_view data, Clock::time_point deadline);
    // Sends TLS close_notify (without waiting for the peer's) and closes.
    void Close();

private:
    Io WaitSsl(int sslError, Clock::time_point deadline);

    UniqueFd m_fd;
    int m_stopFd;
    SSL* m_ssl = nullptr;
    bool m_broken = false;
};

// Keeps SIGPIPE away from the calling thread (OpenSSL writes with plain
// write(); a peer that has gone must become an error, not end the process).
void BlockSigpipeInThisThread();

}  // namespace kdx::ftp
