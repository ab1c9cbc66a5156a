/*
 * Starts, stops and joins one thread whose body a subclass supplies. Start launches ThreadProc and
 * waits until the body calls ThreadStarted or returns. lock_ guards the flags and the result, and
 * cv_ serves both the start handshake and the stop event.
 */
#include "common/thread/JThread.h"

#include <chrono>
#include <system_error>

JThread::JThread() = default;

JThread::~JThread() { Stop(); }

int JThread::Start() {
    std::unique_lock<std::mutex> lk(lock_);
    if (running_) return -5;
    // A previous body has returned; reap its thread before starting another.
    if (thread_.joinable()) {
        std::thread old = std::move(thread_);
        lk.unlock();
        old.join();
        lk.lock();
        // Another caller may have started a thread while the lock was released.
        if (running_) return -5;
    }
    running_ = true;
    started_ = false;
    stop_ = false;
    returnValue_ = 0;
    try {
        thread_ = std::thread(&JThread::ThreadProc, this);
    } catch (const std::system_error&) {
        running_ = false;
        return -2;
    }
    // The wait releases lock_, which the new thread needs to set started_.
    cv_.wait(lk, [this] { return started_; });
    return 0;
}

void JThread::ThreadProc() {
    int rc = Thread();
    std::lock_guard<std::mutex> lk(lock_);
    returnValue_ = rc;
    running_ = false;
    started_ = true;  // releases Start() even when the body never announced itself
    cv_.notify_all();
}

void JThread::ThreadStarted() {
    std::lock_guard<std::mutex> lk(lock_);
    started_ = true;
    cv_.notify_all();
}

bool JThread::IsRunning() const {
    std::lock_guard<std::mutex> lk(lock_);
    return running_;
}

int JThread::GetReturnValue() const {
    std::lock_guard<std::mutex> lk(lock_);
    return returnValue_;
}

void JThread::RequestStop() {
    std::lock_guard<std::mutex> lk(lock_);
    stop_ = true;
    cv_.notify_all();
}

bool JThread::StopRequested() const {
    std::lock_guard<std::mutex> lk(lock_);
    return stop_;
}

bool JThread::WaitForStop(uint32_t ms) {
    std::unique_lock<std::mutex> lk(lock_);
    // A stop requested earlier ends the wait at once.
    return cv_.wait_for(lk, std::chrono::milliseconds(ms), [this] { return stop_; });
}

void JThread::ResetStop() {
    std::lock_guard<std::mutex> lk(lock_);
    stop_ = false;
}

void JThread::Join() {
    std::thread t;
    {
        std::lock_guard<std::mutex> lk(lock_);
        // A thread cannot join itself, so Stop() called from the body only sets the event.
        if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
        t = std::move(thread_);
    }
    // Joined without lock_, because ThreadProc takes it to store the result.
    t.join();
}

void JThread::Stop() {
    RequestStop();
    Join();
}
