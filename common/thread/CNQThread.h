#pragma once
// A reusable worker: the thread sleeps on an auto-reset wake event and runs one
// unit of work (RunOnce) per wake-up, until it is asked to stop.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "common/thread/JThread.h"

class CNQThread : public JThread {
public:
    enum State { kIdle = 0, kBusy = 1, kEnded = 2, kWaitFailed = 3 };

    CNQThread() = default;
    ~CNQThread() override;

    // Runs RunOnce once more; signals while busy are kept (one at most).
    void Wake();
    // Sets the stop flag and wakes the loop so that it ends without RunOnce.
    void RequestStop() override;
    int GetState() const { return state_.load(); }

protected:
    int Thread() override;
    virtual void RunOnce() = 0;

private:
    std::mutex wakeLock_;
    std::condition_variable wakeCv_;
    bool signalled_ = false;
    std::atomic<int> state_{kIdle};
};
