/*
 * A worker loop that sleeps until Wake sets signalled_, clears it and calls RunOnce, so several
 * wake-ups during one run leave a single further run.
 */
#include "common/thread/CNQThread.h"

CNQThread::~CNQThread() { Stop(); }

void CNQThread::Wake() {
    std::lock_guard<std::mutex> lk(wakeLock_);
    signalled_ = true;
    wakeCv_.notify_one();
}

// The flag is set before the wake, so the woken loop finds it.
void CNQThread::RequestStop() {
    JThread::RequestStop();
    Wake();
}

int CNQThread::Thread() {
    ThreadStarted();
    while (!StopRequested()) {
        state_.store(kIdle);
        {
            std::unique_lock<std::mutex> lk(wakeLock_);
            wakeCv_.wait(lk, [this] { return signalled_; });
            signalled_ = false;  // auto-reset
        }
        state_.store(kBusy);
        if (StopRequested()) break;
        RunOnce();
    }
    state_.store(kEnded);
    return 0;
}
