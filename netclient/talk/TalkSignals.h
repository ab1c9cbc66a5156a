#pragma once
// The two signals a talk or broadcast thread waits for: its stop request and
// the end of its current sender. Set from any thread; one thread waits.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace netclient::talk {

class TalkSignals {
public:
    enum class Woken { kStop, kSenderEnded, kTimeout };

    void Stop() { Set(&stop_); }
    bool Stopped() {
        std::lock_guard<std::mutex> lk(lock_);
        return stop_;
    }
    void SenderEnded() { Set(&senderEnded_); }
    void ResetSenderEnded() {
        std::lock_guard<std::mutex> lk(lock_);
        senderEnded_ = false;
    }
    // Waits up to ms (UINT32_MAX: without limit) for the stop, and with
    // sender also for the sender's end. The stop wins when both are set.
    Woken Wait(uint32_t ms, bool sender) {
        std::unique_lock<std::mutex> lk(lock_);
        const auto woken = [&] { return stop_ || (sender && senderEnded_); };
        if (ms == UINT32_MAX)
            cv_.wait(lk, woken);
        else if (!cv_.wait_for(lk, std::chrono::milliseconds(ms), woken))
            return Woken::kTimeout;
        return stop_ ? Woken::kStop : Woken::kSenderEnded;
    }

private:
    void Set(bool* flag) {
        std::lock_guard<std::mutex> lk(lock_);
        *flag = true;
        cv_.notify_all();
    }
    std::mutex lock_;
    std::condition_variable cv_;
    bool stop_ = false;
    bool senderEnded_ = false;
};

}  // namespace netclient::talk
