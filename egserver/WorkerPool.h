#pragma once
// The threads that serve the action API's requests: a pool that grows on
// demand up to its bound and keeps its threads for the next requests, so a
// new connection never costs a thread. Work of connections that have shown
// an operator's cookie goes ahead of the rest, and a few threads are kept
// for it alone, so a flood of connections that have not cannot hold up a
// logged-in operator.
//
// Locking: one mutex guards the queues and counts; tasks run without it.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace nqeg {

class WorkerPool {
public:
    // maxThreads at most; reserved of them only ever take priority work.
    WorkerPool(size_t maxThreads, size_t reserved);
    ~WorkerPool();  // runs what is queued, then joins
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void Submit(std::function<void()> task, bool priority);
    size_t Threads();

private:
    void Loop();
    bool TakeNext(std::function<void()>& task, bool& priority);

    const size_t max_;
    const size_t reserved_;
    std::mutex lock_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> high_, low_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;
    size_t runningLow_ = 0;
    bool stop_ = false;
};

}  // namespace nqeg
