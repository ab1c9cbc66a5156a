/*
 * Runs queued device work on one thread, with lock_ guarding items_ and running_. Push adds at the
 * back and wakes Run, which takes from the front; Stop drops what waits and lets the item in hand
 * finish.
 */
#include "server/app/DeviceWorkQueue.h"

#include <algorithm>

void DeviceWorkQueue::Start() {
    std::lock_guard<std::mutex> g(lock_);
    if (running_ || worker_.joinable()) return;
    running_ = true;
    worker_ = std::thread([this] { Run(); });
}

void DeviceWorkQueue::Stop() {
    {
        std::lock_guard<std::mutex> g(lock_);
        running_ = false;
        items_.clear();
    }
    wake_.notify_all();
    // Joined outside the lock, because Run must take it again to see running_ cleared.
    if (worker_.joinable()) worker_.join();
}

bool DeviceWorkQueue::Push(DeviceWork item) {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (std::find(items_.begin(), items_.end(), item) != items_.end()) return true;
        if (items_.size() >= kMaxItems) return false;
        items_.push_back(std::move(item));
    }
    wake_.notify_one();
    return true;
}

size_t DeviceWorkQueue::Size() const {
    std::lock_guard<std::mutex> g(lock_);
    return items_.size();
}

void DeviceWorkQueue::Run() {
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
        wake_.wait(g, [this] { return !running_ || !items_.empty(); });
        if (!running_) return;
        DeviceWork item = std::move(items_.front());
        items_.pop_front();
        // Unlocked during the handler so Push never waits on a device; the item has left items_,
        // so an equal one can be queued meanwhile.
        g.unlock();
        if (handler_) handler_(item);
        g.lock();
    }
}
