#include "egserver/WorkerPool.h"

#include <exception>

#include "egserver/SharedRoutines.h"

namespace nqeg {

WorkerPool::WorkerPool(size_t maxThreads, size_t reserved)
    : max_(maxThreads < 2 ? 2 : maxThreads), reserved_(reserved < max_ ? reserved : max_ - 1) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lk(lock_);
        stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
}

void WorkerPool::Submit(std::function<void()> task, bool priority) {
    {
        std::lock_guard<std::mutex> lk(lock_);
        (priority ? high_ : low_).push_back(std::move(task));
        // A new thread only when no thread waits; it then stays for later work.
        const size_t queued = high_.size() + low_.size();
        if (idle_ < queued && threads_.size() < max_) {
            try {
                threads_.emplace_back([this] { Loop(); });
            } catch (const std::exception& e) {
                DebugTrace("request thread not started: %s\n", e.what());
            }
        }
    }
    cv_.notify_one();
}

size_t WorkerPool::Threads() {
    std::lock_guard<std::mutex> lk(lock_);
    return threads_.size();
}

// Under the lock: priority work first; other work only while the threads
// kept for priority work stay free.
bool WorkerPool::TakeNext(std::function<void()>& task, bool& priority) {
    if (!high_.empty()) {
        task = std::move(high_.front());
        high_.pop_front();
        priority = true;
        return true;
    }
    if (!low_.empty() && runningLow_ + reserved_ < max_) {
        task = std::move(low_.front());
        low_.pop_front();
        priority = false;
        ++runningLow_;
        return true;
    }
    return false;
}

void WorkerPool::Loop() {
    std::unique_lock<std::mutex> lk(lock_);
    for (;;) {
        std::function<void()> task;
        bool priority = false;
        if (!TakeNext(task, priority)) {
            if (stop_ && high_.empty() && low_.empty()) return;
            ++idle_;
            cv_.wait(lk);
            --idle_;
            continue;
        }
        lk.unlock();
        try {
            task();
        } catch (const std::exception& e) {
            DebugTrace("request task ended: %s\n", e.what());
        }
        task = nullptr;
        lk.lock();
        if (!priority) {
            --runningLow_;
            // Other work may have waited for this thread to come free. This
            // thread takes it itself unless priority work comes first: only
            // then is another woken for it (each wake a switch on a busy core).
            if (!low_.empty() && !high_.empty()) cv_.notify_one();
        }
    }
}

}  // namespace nqeg
