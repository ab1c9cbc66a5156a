/*
 * Moves bytes over a non-blocking socket, plain or under TLS, with a deadline and a stop
 * descriptor on each wait. Read, Write and StartTls try the operation first and, when it would
 * block, go through WaitFor (under TLS by way of WaitSsl) and try again. Close ends TLS before it
 * closes the socket, and m_broken tells it to leave out the TLS goodbye.
 */
#include "platform/ftp/src/channel.h"

#include <openssl/err.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kdx::ftp {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
}

int UniqueFd::Release() {
    int fd = m_fd;
    m_fd = -1;
    return fd;
}

// fd must not be the descriptor already held, which would be closed and then kept.
void UniqueFd::Reset(int fd) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
}

// A stop request wins over a ready socket. A negative stopFd is left out of the poll.
Io WaitFor(int fd, short events, int stopFd, Clock::time_point deadline) {
    for (;;) {
        // Computed anew on each round, so interrupted waits do not extend the deadline. Less than
        // a millisecond rounds down to 0 and counts as timed out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return Io::kTimeout;
        pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
        const int n = ::poll(fds, stopFd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Io::kError;
        }
        if (n == 0) continue;  // the loop head decides whether the deadline has passed
        if (stopFd >= 0 && (fds[1].revents & POLLIN)) return Io::kStopped;
        // Errors and hang-ups are left to the read or write that follows.
        if (fds[0].revents) return Io::kOk;
    }
}

Channel::~Channel() { Close(); }

// TLS may need to write in order to read, or the reverse, so OpenSSL's answer picks the direction.
// kOk means the caller should repeat the same call.
Io Channel::WaitSsl(int sslError, Clock::time_point deadline) {
    if (sslError == SSL_ERROR_WANT_READ) return WaitFor(m_fd.get(), POLLIN, m_stopFd, deadline);
    if (sslError == SSL_ERROR_WANT_WRITE) return WaitFor(m_fd.get(), POLLOUT, m_stopFd, deadline);
    m_broken = true;  // OpenSSL forbids SSL_shutdown after a fatal error
    return Io::kError;
}

Io Channel::StartTls(SSL_CTX* ctx, Kind kind, Clock::time_point deadline) {
    if (m_ssl || !m_fd.valid()) return Io::kError;
    m_ssl = SSL_new(ctx);
    // On failure m_ssl stays set, and Close frees it.
    if (!m_ssl || SSL_set_fd(m_ssl, m_fd.get()) != 1) return Io::kError;
    if (kind == Kind::kData) SSL_set_num_tickets(m_ssl, 0);
    for (;;) {
        // SSL_get_error also looks at the thread's error queue, where an old entry would make this
        // call seem to have failed.
        ERR_clear_error();
        const int r = SSL_accept(m_ssl);
        if (r == 1) return Io::kOk;
        const Io w = WaitSsl(SSL_get_error(m_ssl, r), deadline);
        if (w != Io::kOk) {
            m_broken = true;  // no close_notify for a handshake that never finished
            return w;
        }
    }
}

// Reading comes before waiting because OpenSSL may already hold decrypted bytes that poll cannot
// see. cap must be above 0: recv returns 0 for an empty buffer, which would pass for kClosed.
Io Channel::Read(char* buf, size_t cap, size_t* got, Clock::time_point deadline) {
    *got = 0;
    if (!m_fd.valid()) return Io::kError;
    for (;;) {
        if (m_ssl) {
            ERR_clear_error();
            const int r = SSL_read_ex(m_ssl, buf, cap, got);
            if (r == 1) return Io::kOk;
            const int e = SSL_get_error(m_ssl, r);
            if (e == SSL_ERROR_ZERO_RETURN) return Io::kClosed;
            const Io w = WaitSsl(e, deadline);
            if (w != Io::kOk) return w;
            continue;
        }
        const ssize_t n = ::recv(m_fd.get(), buf, cap, 0);
        if (n > 0) {
            *got = static_cast<size_t>(n);
            return Io::kOk;
        }
        if (n == 0) return Io::kClosed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Io::kError;
        const Io w = WaitFor(m_fd.get(), POLLIN, m_stopFd, deadline);
        if (w != Io::kOk) return w;
    }
}

// Gives kOk once all of data is handed over, at once when it is empty. After any other result part
// of it may already have been sent.
Io Channel::Write(std::string_view data, Clock::time_point deadline) {
    if (!m_fd.valid()) return Io::kError;
    size_t done = 0;
    while (done < data.size()) {
        if (m_ssl) {
            ERR_clear_error();
            size_t n = 0;
            const int r = SSL_write_ex(m_ssl, data.data() + done, data.size() - done, &n);
            if (r == 1) {
                done += n;
                continue;
            }
            const Io w = WaitSsl(SSL_get_error(m_ssl, r), deadline);
            if (w != Io::kOk) return w;
            // done has not moved, so the retry passes the same bytes and length, as OpenSSL
            // requires.
            continue;
        }
        const ssize_t n = ::send(m_fd.get(), data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n >= 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Io::kError;
        const Io w = WaitFor(m_fd.get(), POLLOUT, m_stopFd, deadline);
        if (w != Io::kOk) return w;
    }
    return Io::kOk;
}

// May be called repeatedly. The socket is closed last because SSL_shutdown still writes to it and
// SSL_free leaves it open.
void Channel::Close() {
    if (m_ssl) {
        ERR_clear_error();
        // One attempt on a non-blocking socket; the peer's reply is not awaited.
        if (!m_broken) SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
        m_ssl = nullptr;
        ERR_clear_error();
    }
    m_fd.Reset();
}

// MSG_NOSIGNAL covers only the plain send; OpenSSL writes to the socket itself. With SIGPIPE
// blocked, a vanished peer shows up as a write error instead of ending the process. The mask holds
// for the calling thread and for threads it creates later.
void BlockSigpipeInThisThread() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace kdx::ftp
