#pragma once
// Small helpers the relay's threads share: the monotonic clock in
// milliseconds, closing a socket they own, and the eventfd wake-ups.
#include <sys/socket.h>
#include <unistd.h>

#include <sys/eventfd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <system_error>
#include <thread>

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

// A service thread with a run flag and an eventfd that wakes its waits.
class WakeableThread {
public:
    ~WakeableThread() { Stop(); }
    // False when the event or the thread could not be made.
    bool Start(std::function<void()> body) {
        wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wake_ < 0) return false;
        running_ = true;
        try {
            thread_ = std::thread(std::move(body));
        } catch (const std::system_error&) {
            running_ = false;
            return false;
        }
        return true;
    }
    // Clears the run flag, wakes the thread and joins it.
    void Stop() {
        running_ = false;
        if (wake_ >= 0) Signal(wake_);
        if (thread_.joinable()) thread_.join();
        if (wake_ >= 0) ::close(wake_);
        wake_ = -1;
    }
    bool Running() const { return running_.load(); }
    int WakeFd() const { return wake_; }
    void Wake() { Signal(wake_); }

private:
    std::atomic<bool> running_{false};
    int wake_ = -1;
    std::thread thread_;
};

}  // namespace nqeg::relayio
