/*
 * Queues notes under a mutex and posts them to one thread's message queue from a worker, one at a
 * time and in order. Post appends and signals; Run takes the front note and hands it to Deliver,
 * which drops it when the target is gone or two seconds of retries have passed. The destructor
 * sets the stop flag, but the worker leaves only once the queue is empty, so joining can take as
 * long as the remaining deliveries.
 */
#include "platform/media/src/audio/callback_poster.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

#include "platform/ui/winuser.h"

namespace kdx::media::audio {
namespace {

// Thread ids are the kernel's (GetCurrentThreadId); this asks whether that
// thread of the process still runs.
bool ThreadAlive(DWORD tid) { return syscall(SYS_tgkill, getpid(), static_cast<pid_t>(tid), 0) == 0; }

}  // namespace

CallbackPoster::CallbackPoster(DWORD kind, DWORD_PTR callback)
    : threadId_(kind == CALLBACK_THREAD ? static_cast<DWORD>(callback) : 0) {
    // Without a thread id there is no worker, and Post returns before queueing anything.
    if (threadId_) worker_ = std::thread([this] { Run(); });
}

CallbackPoster::~CallbackPoster() {
    {
        std::lock_guard lk(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void CallbackPoster::Post(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!threadId_) return;
    {
        std::lock_guard lk(mu_);
        pending_.push_back(Note{msg, wParam, lParam});
    }
    cv_.notify_one();
}

void CallbackPoster::Run() {
    std::unique_lock lk(mu_);
    for (;;) {
        cv_.wait(lk, [this] { return stop_ || !pending_.empty(); });
        if (pending_.empty()) return;  // stopping, and everything is delivered
        const Note n = pending_.front();
        pending_.pop_front();
        // Deliver may sleep and retry, so it works on a copy with the lock released; otherwise
        // Post would block its caller meanwhile.
        lk.unlock();
        Deliver(n);
        lk.lock();
    }
}

void CallbackPoster::Deliver(const Note& n) const {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!PostThreadMessageW(threadId_, n.msg, n.wParam, n.lParam)) {
        const DWORD err = GetLastError();
        const bool later = err == ERROR_NOT_ENOUGH_QUOTA || (err == ERROR_INVALID_THREAD_ID && ThreadAlive(threadId_));
        if (!later || std::chrono::steady_clock::now() > giveUp) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace kdx::media::audio
