#pragma once
// The base of the device-side clients that run a thread of their own (event
// subscriptions, HTTP log pull): one stop-and-destroy entry for all of them.
#include <chrono>
#include <cstdint>

#include "common/thread/JThread.h"

namespace kdx::device {

class DeviceWorker : public JThread {
public:
    ~DeviceWorker() override = default;
    // Asks the thread to end and waits for it.
    virtual void StopWorker() { Stop(); }

protected:
    static uint64_t NowMs() {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    }
};

// Retry delays after failures that the station cannot fix at once (a name
// that does not resolve, a socket that cannot be made): 1 s doubling to 30 s.
class Backoff {
public:
    uint32_t Next() {
        uint32_t d = delay_;
        delay_ = delay_ >= 15000 ? 30000 : delay_ * 2;
        return d;
    }
    void Reset() { delay_ = 1000; }

private:
    uint32_t delay_ = 1000;
};

}  // namespace kdx::device
