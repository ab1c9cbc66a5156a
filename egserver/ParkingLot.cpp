/*
 * Parks idle sockets in a table keyed by token, which also travels in the epoll event, so an event
 * finds its entry without trusting a descriptor number that may have been reused. Park adds to the
 * table, and Unpark or the loop thread removes; whichever erases the entry first under the mutex
 * decides whether the wake-up is given. Start must precede Park, which otherwise returns 0.
 */
#include "egserver/ParkingLot.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace nqeg {

uint64_t SteadyMs() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

namespace {
constexpr int kSweepMs = 250;  // how late an idle limit may be noticed
// Cannot clash with a parked connection: tokens count up from 1, and Park returns 0 for failure.
constexpr uint64_t kWakeToken = 0;
}  // namespace

bool ParkingLot::Start() {
    std::lock_guard<std::mutex> lk(lock_);
    if (running_) return true;
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeToken;
    if (epoll_ < 0 || wakeFd_ < 0 || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wakeFd_, &ev) != 0) {
        if (epoll_ >= 0) ::close(epoll_);
        if (wakeFd_ >= 0) ::close(wakeFd_);
        epoll_ = wakeFd_ = -1;
        return false;
    }
    running_ = true;
    thread_ = std::thread([this] { Loop(); });
    return true;
}

void ParkingLot::Stop() {
    {
        std::lock_guard<std::mutex> lk(lock_);
        if (!running_) return;
        running_ = false;
        uint64_t one = 1;
        ssize_t r = ::write(wakeFd_, &one, sizeof one);
        (void)r;
    }
    // Joined with the mutex released, since Loop needs it to see that running_ is false. The
    // descriptors are closed only after this, when nothing waits on them.
    thread_.join();
    std::lock_guard<std::mutex> lk(lock_);
    ::close(epoll_);
    ::close(wakeFd_);
    epoll_ = wakeFd_ = -1;
}

uint64_t ParkingLot::Park(int fd, uint64_t deadlineMs, Wake wake) {
    std::lock_guard<std::mutex> lk(lock_);
    if (!running_) return 0;
    const uint64_t token = nextToken_++;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    ev.data.u64 = token;
    // The socket may become ready at once, but Loop cannot look the token up before the entry is
    // stored, because the mutex is held across both steps.
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) return 0;
    parked_.emplace(token, Entry{fd, deadlineMs, std::move(wake)});
    return token;
}

bool ParkingLot::Unpark(uint64_t token) {
    std::lock_guard<std::mutex> lk(lock_);
    auto it = parked_.find(token);
    if (it == parked_.end()) return false;
    // After Stop the entry is still here but epoll_ is -1, so only the table needs clearing.
    if (epoll_ >= 0) ::epoll_ctl(epoll_, EPOLL_CTL_DEL, it->second.fd, nullptr);
    parked_.erase(it);
    return true;
}

size_t ParkingLot::Count() {
    std::lock_guard<std::mutex> lk(lock_);
    return parked_.size();
}

void ParkingLot::Loop() {
    std::vector<epoll_event> events(256);
    uint64_t nextSweep = SteadyMs() + kSweepMs;
    std::vector<std::pair<Wake, bool>> due;
    for (;;) {
        const int n = ::epoll_wait(epoll_, events.data(), int(events.size()), kSweepMs);
        {
            std::lock_guard<std::mutex> lk(lock_);
            if (!running_) return;
            for (int i = 0; i < n; ++i) {
                if (events[size_t(i)].data.u64 == kWakeToken) continue;
                auto it = parked_.find(events[size_t(i)].data.u64);
                // Unpark took the connection back between epoll_wait returning and the lock being
                // taken.
                if (it == parked_.end()) continue;
                ::epoll_ctl(epoll_, EPOLL_CTL_DEL, it->second.fd, nullptr);
                due.emplace_back(std::move(it->second.wake), false);
                parked_.erase(it);
            }
            const uint64_t now = SteadyMs();
            if (now >= nextSweep) {
                nextSweep = now + kSweepMs;
                for (auto it = parked_.begin(); it != parked_.end();) {
                    // With a sweep at 1000 the next is due at 1250, so a deadline of 1100 is met
                    // by the first pass from 1250 on.
                    if (it->second.deadlineMs != 0 && now >= it->second.deadlineMs) {
                        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, it->second.fd, nullptr);
                        due.emplace_back(std::move(it->second.wake), true);
                        it = parked_.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
        }
        // Runs unlocked so that a callback may park again; it must not call Stop, which would join
        // this very thread.
        for (auto& [wake, expired] : due) wake(expired);
        due.clear();
    }
}

}  // namespace nqeg
