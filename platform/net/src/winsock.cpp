// Winsock names over POSIX sockets.
//
// Sections: error codes / start-up, handles and options / waits /
// event selection / own addresses
#include "platform/net/winsock.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>

// ---- error codes --------------------------------------------------------------------
namespace {
// Carries out Winsock-style calls on POSIX descriptors. Errors normally stay in errno as POSIX
// values and turn into Winsock codes when they are read, through one table searched in both
// directions. For event selection, WSAEventSelect binds a socket to a WsaEventObject,
// WSAWaitForMultipleEvents polls for what InterestOf asks and passes the result to Record, and
// WSAEnumNetworkEvents hands the recorded events out and resets the event. Network events are
// recorded only inside a wait, so a bound socket signals nothing while no thread is waiting on its
// event.
struct ErrPair {
    int posix;
    int wsa;
};
// Order matters where a code appears twice, because both lookups take the first match.
// WSAEWOULDBLOCK maps back to EWOULDBLOCK rather than EINPROGRESS, and WSAECONNRESET to ECONNRESET
// rather than EPIPE. EINPROGRESS reads as WSAEWOULDBLOCK because that is what Winsock reports for
// a non-blocking connect still under way.
constexpr ErrPair kErrors[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAEBADF},
    {EACCES, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {EWOULDBLOCK, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEWOULDBLOCK},
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EMSGSIZE, WSAEMSGSIZE},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};
}  // namespace

namespace kdx::net {
int WsaFromErrno(int err) {
    if (err == 0) return 0;
    for (const auto& p : kErrors)
        if (p.posix == err) return p.wsa;
    // Passing unknown values through also lets codes that WSASetLastError stored unchanged come
    // back intact: 11001 goes into errno and is read as 11001.
    return err;
}

int WsaFromGai(int gaiErr) {
    switch (gaiErr) {
    case 0: return 0;
    case EAI_NONAME: return WSAHOST_NOT_FOUND;
#ifdef EAI_NODATA
    case EAI_NODATA: return WSANO_DATA;
#endif
    case EAI_AGAIN: return WSAHOST_NOT_FOUND;
    case EAI_MEMORY: return WSAENOBUFS;
    // The real cause is in errno here, so call this before anything else can overwrite errno.
    case EAI_SYSTEM: return WsaFromErrno(errno);
    default: return WSAEINVAL;
    }
}
}  // namespace kdx::net

int WSAGetLastError() { return kdx::net::WsaFromErrno(errno); }

int WSAGetLastErrorFor(SOCKET s) {
    // IsNonBlocking calls fcntl, which may change errno, so the value is saved first and put back
    // on both paths. A second query then still sees the original error.
    int err = errno;
    if ((err == EAGAIN || err == EWOULDBLOCK) && !kdx::net::IsNonBlocking(s)) {
        errno = err;
        return WSAETIMEDOUT;
    }
    errno = err;
    return kdx::net::WsaFromErrno(err);
}

void WSASetLastError(int wsaError) {
    for (const auto& p : kErrors)
        if (p.wsa == wsaError) {
            errno = p.posix;
            return;
        }
    // A code without a table row is kept as it is; WSAGetLastError then returns it through the
    // same pass-through.
    errno = wsaError;
}

// ---- start-up, handles and options --------------------------------------------------------
int WSAStartup(WORD version, LPWSADATA data) {
    if (data) {
        std::memset(data, 0, sizeof(*data));
        data->wVersion = version;
        // MAKEWORD(2, 2) gives 0x0202, version 2.2, whatever version was asked for; wVersion
        // simply echoes the request.
        data->wHighVersion = MAKEWORD(2, 2);
        std::strcpy(data->szDescription, "POSIX sockets");
        std::strcpy(data->szSystemStatus, "Running");
    }
    return 0;
}

int WSACleanup() { return 0; }

int closesocket(SOCKET s) {
    if (s == INVALID_SOCKET) {
        errno = EBADF;
        return SOCKET_ERROR;
    }
    return ::close(static_cast<int>(s)) == 0 ? 0 : SOCKET_ERROR;
}

int ioctlsocket(SOCKET s, long cmd, unsigned long* arg) {
    const int fd = static_cast<int>(s);
    if (cmd == FIONBIO) {
        int flags = fcntl(fd, F_GETFL, 0);
        if (flags < 0) return SOCKET_ERROR;
        // A null arg counts as zero and selects blocking mode. The other status flags are read
        // first and written back unchanged.
        flags = (arg && *arg) ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
        return fcntl(fd, F_SETFL, flags) == 0 ? 0 : SOCKET_ERROR;
    }
    if (cmd == static_cast<long>(FIONREAD)) {
        // The kernel writes an int for FIONREAD. Passing arg directly would fill only part of an
        // unsigned long where that type is wider, so the count goes through a local.
        int n = 0;
        if (::ioctl(fd, FIONREAD, &n) != 0) return SOCKET_ERROR;
        if (arg) *arg = static_cast<unsigned long>(n);
        return 0;
    }
    errno = EINVAL;
    return SOCKET_ERROR;
}

namespace kdx::net {
int SetTimeoutMs(SOCKET s, int optname, DWORD ms) {
    timeval tv{};
    // Splits the milliseconds for timeval: 1500 gives tv_sec 1 and tv_usec 500000. Zero gives an
    // all-zero timeval, which POSIX takes as no time-out.
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return setsockopt(static_cast<int>(s), SOL_SOCKET, optname, &tv, sizeof(tv)) == 0 ? 0 : SOCKET_ERROR;
}

bool IsNonBlocking(SOCKET s) {
    const int flags = fcntl(static_cast<int>(s), F_GETFL, 0);
    // A failed fcntl gives -1, which has all bits set, so the sign is checked before the flag is
    // tested.
    return flags >= 0 && (flags & O_NONBLOCK);
}

// ---- waits --------------------------------------------------------------------------------
namespace {
// Shared loop behind WaitReadable and WaitWritable. The deadline is fixed once, so a wait
// interrupted by signals does not start its full time again.
int WaitFor(SOCKET s, short events, int ms) {
    // INVALID_SOCKET becomes -1 as an int, and poll ignores negative descriptors. Without this
    // check a wait without limit would never return.
    if (s == INVALID_SOCKET) {
        errno = EBADF;
        return -1;
    }
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    for (;;) {
        pollfd p{static_cast<int>(s), events, 0};
        int wait = -1;
        if (ms >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            // The deadline may already have passed after an interruption. A negative value would
            // make poll wait without limit, so it is raised to 0.
            wait = left < 0 ? 0 : static_cast<int>(left);
        }
        const int r = ::poll(&p, 1, wait);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return r;
        // poll reports a closed descriptor as a ready entry, not as a failure, so it has to be
        // turned into an error here.
        if (p.revents & POLLNVAL) {
            errno = EBADF;
            return -1;
        }
        return 1;  // ready, or an error/hang-up the next I/O call reports
    }
}
}  // namespace

int WaitReadable(SOCKET s, int ms) { return WaitFor(s, POLLIN, ms); }
int WaitWritable(SOCKET s, int ms) { return WaitFor(s, POLLOUT, ms); }
}  // namespace kdx::net

// ---- event selection -----------------------------------------------------------------------
// An event is an eventfd (readable while signalled) plus, when a socket is bound
// to it, the network events recorded for that socket. A wait polls the eventfds
// and the bound sockets together; readiness of a socket is turned into recorded
// network events and signals its event. Readiness is level-triggered: FD_READ and
// FD_ACCEPT are recorded again at the next wait while data or connections wait,
// where Winsock re-enables them only after recv or accept. FD_WRITE, FD_CONNECT
// and FD_CLOSE are recorded once per binding.
struct WsaEventObject {
    int fd = -1;
    // Guards the binding and the recorded state below. fd is used without it, which lets
    // WSASetEvent and WSAResetEvent be called while the lock is held.
    std::mutex lock;
    SOCKET sock = INVALID_SOCKET;
    long mask = 0;
    long recorded = 0;
    // Winsock codes indexed by the FD_*_BIT constants, not by the FD_* masks: a connect result is
    // at index 4, while FD_CONNECT is 0x10.
    int errors[FD_MAX_EVENTS] = {};
    long reportedOnce = 0;  // FD_WRITE / FD_CONNECT / FD_CLOSE already recorded
};

WSAEVENT WSACreateEvent() {
    auto* e = new WsaEventObject;
    // Non-blocking mode is needed by the drain loop in WSAResetEvent, whose last read finds the
    // counter at zero and would otherwise block.
    e->fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (e->fd < 0) {
        delete e;
        return WSA_INVALID_EVENT;
    }
    return e;
}

// Frees the object itself, so no thread may still be waiting on the event or using it. The bound
// socket stays open and remains the caller's to close.
BOOL WSACloseEvent(WSAEVENT e) {
    if (!e) return FALSE;
    ::close(e->fd);
    delete e;
    return TRUE;
}

BOOL WSASetEvent(WSAEVENT e) {
    if (!e) return FALSE;
    const uint64_t one = 1;
    // A full counter still reads as signalled, so a failed write changes nothing.
    (void)!::write(e->fd, &one, sizeof(one));
    return TRUE;
}

BOOL WSAResetEvent(WSAEVENT e) {
    if (!e) return FALSE;
    uint64_t v;
    // One read takes the whole counter, however many times the event was set; the next one fails
    // with EAGAIN and ends the loop.
    while (::read(e->fd, &v, sizeof(v)) > 0) {}
    return TRUE;
}

// Binding again starts afresh: events not yet collected are dropped, and those reported once per
// binding can be reported again. The event's signal is left as it was. A mask of 0 removes the
// binding, but the socket is still put in non-blocking mode.
int WSAEventSelect(SOCKET s, WSAEVENT e, long networkEvents) {
    if (s == INVALID_SOCKET) {
        errno = ENOTSOCK;
        return SOCKET_ERROR;
    }
    if (e) {
        std::lock_guard<std::mutex> g(e->lock);
        e->sock = networkEvents ? s : INVALID_SOCKET;
        e->mask = networkEvents;
        e->recorded = 0;
        e->reportedOnce = 0;
        std::memset(e->errors, 0, sizeof(e->errors));
    }
    unsigned long on = 1;
    return ioctlsocket(s, FIONBIO, &on);
}

int WSAEnumNetworkEvents(SOCKET s, WSAEVENT e, WSANETWORKEVENTS* out) {
    if (!out || !e) {
        errno = EFAULT;
        return SOCKET_ERROR;
    }
    std::lock_guard<std::mutex> g(e->lock);
    if (e->sock != s) {
        std::memset(out, 0, sizeof(*out));
    } else {
        out->lNetworkEvents = e->recorded;
        std::memcpy(out->iErrorCode, e->errors, sizeof(out->iErrorCode));
        e->recorded = 0;
        std::memset(e->errors, 0, sizeof(e->errors));
    }
    // Still under the lock, so Record cannot add an event between the clearing above and this
    // reset and then lose its signal. The reset also happens when s is not the bound socket.
    WSAResetEvent(e);
    return 0;
}

namespace {
bool IsListening(int fd) {
    int on = 0;
    socklen_t len = sizeof(on);
    return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &on, &len) == 0 && on;
}

bool IsConnected(int fd) {
    sockaddr_storage ss{};
    socklen_t len = sizeof(ss);
    return getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) == 0;
}

// What the wait polls for on a bound socket (0: nothing to watch now).
short InterestOf(WsaEventObject* e, bool& connectPending) {
    const int fd = static_cast<int>(e->sock);
    short ev = 0;
    connectPending = false;
    // Requested events that have not yet been used up under this binding. Leaving reported ones
    // out keeps an always writable socket from waking every wait.
    const long open = e->mask & ~e->reportedOnce;
    // A listening socket is polled for connections only, whatever else is in the mask.
    if ((e->mask & FD_ACCEPT) && IsListening(fd)) return POLLIN;
    // Until the connection is decided, only writability matters, since that is how poll announces
    // the outcome. The flag tells Record to fetch the result from SO_ERROR.
    if ((open & FD_CONNECT) && !IsConnected(fd)) {
        connectPending = true;
        return POLLOUT;
    }
    if (e->mask & FD_READ) ev |= POLLIN;
    // POLLRDHUP alone, so that data waiting for a reader that asked only for
    // FD_CLOSE does not make every wait return at once.
    if (open & FD_CLOSE) ev |= POLLRDHUP;
    if (open & FD_WRITE) ev |= POLLOUT;
    if (open & FD_CONNECT) ev |= POLLOUT;  // connected already: report it once
    return ev;
}

// Turns the poll result of a bound socket into recorded events; true when any.
bool Record(WsaEventObject* e, short revents, bool connectPending) {
    const int fd = static_cast<int>(e->sock);
    long got = 0;
    if (connectPending) {
        int err = 0;
        socklen_t len = sizeof(err);
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        // No stored error and yet no peer means there is no connection, so the outcome is reported
        // as a failure instead of a success.
        if (err == 0 && !IsConnected(fd)) err = ENOTCONN;
        e->errors[FD_CONNECT_BIT] = kdx::net::WsaFromErrno(err);
        got |= FD_CONNECT;
        // A failed connect also uses up FD_WRITE, so none is reported afterwards. After a success
        // FD_WRITE stays open and a later wait can report it.
        e->reportedOnce |= FD_CONNECT | (err ? FD_WRITE : 0);
    } else if ((e->mask & FD_ACCEPT) && IsListening(fd)) {
        if (revents & POLLIN) got |= FD_ACCEPT;
    } else {
        if ((e->mask & FD_CONNECT) && !(e->reportedOnce & FD_CONNECT) && (revents & POLLOUT)) {
            got |= FD_CONNECT;
            e->reportedOnce |= FD_CONNECT;
        }
        if ((e->mask & FD_WRITE) && !(e->reportedOnce & FD_WRITE) && (revents & POLLOUT)) {
            got |= FD_WRITE;
            e->reportedOnce |= FD_WRITE;
        }
        if (revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) {
            char c;
            // Peeking tells data (1), orderly close (0) and error (-1) apart without taking the
            // byte from the reader; MSG_DONTWAIT keeps this from blocking under the lock.
            const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
            const bool hangUp = (revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
            if (n > 0 && (e->mask & FD_READ)) {
                // With FD_READ requested, unread data hides the close: bytes plus a hang-up record
                // FD_READ alone. Once the reader has drained them, the peek returns 0 and FD_CLOSE
                // is recorded.
                got |= FD_READ;  // data first; the close follows once it is read
            } else if (n == 0 || (n > 0 && hangUp) || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                if ((e->mask & FD_CLOSE) && !(e->reportedOnce & FD_CLOSE)) {
                    got |= FD_CLOSE;
                    // An orderly close, or one with data still unread, carries 0; a failed peek
                    // carries its own error, for example ECONNRESET as 10054.
                    e->errors[FD_CLOSE_BIT] = n >= 0 ? 0 : kdx::net::WsaFromErrno(errno);
                    e->reportedOnce |= FD_CLOSE;
                }
            }
        }
    }
    e->recorded |= got;
    return got != 0;
}

bool Signalled(WsaEventObject* e) {
    pollfd p{e->fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}
}  // namespace

// Each round collects descriptors, polls them, records socket readiness and then looks at the
// events themselves. A wake-up that records nothing leads to another round with the remaining
// time.
DWORD WSAWaitForMultipleEvents(DWORD count, const WSAEVENT* events, BOOL waitAll, DWORD timeoutMs, BOOL alertable) {
    (void)alertable;
    if (!events || count == 0 || count > WSA_MAXIMUM_WAIT_EVENTS || waitAll) {
        errno = EINVAL;
        return WSA_WAIT_FAILED;
    }
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs == WSA_INFINITE ? 0 : timeoutMs);
    for (;;) {
        // Each event adds its eventfd and at most one socket, so 64 events need up to 128 entries.
        // owner maps an entry back to its event index.
        pollfd fds[2 * WSA_MAXIMUM_WAIT_EVENTS];
        int owner[2 * WSA_MAXIMUM_WAIT_EVENTS];
        bool pending[2 * WSA_MAXIMUM_WAIT_EVENTS] = {};
        nfds_t n = 0;
        for (DWORD i = 0; i < count; ++i) {
            if (!events[i]) {
                errno = EINVAL;
                return WSA_WAIT_FAILED;
            }
            fds[n] = {events[i]->fd, POLLIN, 0};
            owner[n++] = static_cast<int>(i);
            std::lock_guard<std::mutex> g(events[i]->lock);
            if (events[i]->sock != INVALID_SOCKET) {
                bool cp = false;
                const short ev = InterestOf(events[i], cp);
                if (ev) {
                    pending[n] = cp;
                    fds[n] = {static_cast<int>(events[i]->sock), ev, 0};
                    owner[n++] = static_cast<int>(i);
                }
            }
        }
        int wait = -1;
        if (timeoutMs != WSA_INFINITE) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            wait = left < 0 ? 0 : static_cast<int>(left);
        }
        const int r = ::poll(fds, n, wait);
        if (r < 0) {
            if (errno == EINTR) continue;
            return WSA_WAIT_FAILED;
        }
        for (nfds_t k = 0; k < n; ++k) {
            if (!fds[k].revents) continue;
            WsaEventObject* e = events[owner[k]];
            // The eventfd's own entry only wakes the poll; its state is read by Signalled below.
            if (fds[k].fd == e->fd) continue;
            std::lock_guard<std::mutex> g(e->lock);
            if (Record(e, fds[k].revents, pending[k])) WSASetEvent(e);
        }
        // Checked before the deadline, so a time-out of 0 still reports an event that is already
        // set. The lowest index wins when several are signalled, and the signal is not consumed.
        for (DWORD i = 0; i < count; ++i)
            if (Signalled(events[i])) return WSA_WAIT_EVENT_0 + i;
        if (timeoutMs != WSA_INFINITE && clock::now() >= deadline) return WSA_WAIT_TIMEOUT;
    }
}

// ---- own addresses ------------------------------------------------------------------------
namespace kdx::net {
std::vector<std::string> LocalIPv4Addresses(bool includeLoopback) {
    std::vector<std::string> up, loop;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return up;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !(it->ifa_flags & IFF_UP)) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text))) continue;
        auto& target = (it->ifa_flags & IFF_LOOPBACK) ? loop : up;
        // The same address can be listed more than once; each is kept once, in interface order.
        if (std::find(target.begin(), target.end(), text) == target.end()) target.emplace_back(text);
    }
    freeifaddrs(list);
    if (includeLoopback) up.insert(up.end(), loop.begin(), loop.end());
    return up;
}

bool IsLocalIPv4(const char* dotted) {
    if (!dotted) return false;
    in_addr a{};
    if (inet_pton(AF_INET, dotted, &a) != 1) return false;
    if ((ntohl(a.s_addr) >> 24) == 127) return true;
    const auto all = LocalIPv4Addresses(true);
    return std::find(all.begin(), all.end(), std::string(dotted)) != all.end();
}
}  // namespace kdx::net
