#pragma once
// An event object for one waiter at a time: manual reset (stays set until
// Reset) or automatic reset (a successful Wait clears it, so each Set lets one
// waiter through).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace netclient {

class WaitEvent {
public:
    WaitEvent(bool manualReset, bool initiallySet) : manual_(manualReset), set_(initiallySet) {}
    WaitEvent(const WaitEvent&) = delete;
    WaitEvent& operator=(const WaitEvent&) = delete;

    void Set() {
        {
            std::lock_guard<std::mutex> lk(lock_);
            set_ = true;
        }
        cv_.notify_all();
    }
    void Reset() {
        std::lock_guard<std::mutex> lk(lock_);
        set_ = false;
    }
    bool IsSet() const {
        std::lock_guard<std::mutex> lk(lock_);
        return set_;
    }
    // True when the event was (or became) set within ms milliseconds.
    bool Wait(uint32_t ms) {
        std::unique_lock<std::mutex> lk(lock_);
        if (!cv_.wait_for(lk, std::chrono::milliseconds(ms), [&] { return set_; })) return false;
        if (!manual_) set_ = false;
        return true;
    }
    // Waits without a time limit.
    void Wait() {
        std::unique_lock<std::mutex> lk(lock_);
        cv_.wait(lk, [&] { return set_; });
        if (!manual_) set_ = false;
    }

private:
    mutable std::mutex lock_;
    std::condition_variable cv_;
    const bool manual_;
    bool set_;
};

}  // namespace netclient
