#pragma once
// Small helpers the relay's threads share: the monotonic clock in
// milliseconds, closing a socket they own, and the eventfd wake-ups.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

namespace nqeg::relayio {

inline uint64_t NowMs() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Shuts down and closes *fd when open; *fd is -1 afterwards.
inline void CloseSocket(int* fd) {
    if (*fd >= 0) {
        ::shutdown(*fd, SHUT_RDWR);
        ::close(*fd);
    }
    *fd = -1;
}

inline void Signal(int eventFd) {
    uint64_t one = 1;
    ssize_t r = ::write(eventFd, &one, sizeof one);
    (void)r;
}

inline void Drain(int eventFd) {
    uint64_t v;
    while (::read(eventFd, &v, sizeof v) > 0) {}
}

}  // namespace nqeg::relayio
