#pragma once
// The device work queue: device logins and keep-alives asked for by window
// messages, carried out one at a time by a worker thread so that the window
// never waits on a device. Bounded: an item already queued is not queued
// again, and a full queue refuses further items.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct DeviceWork {
    int32_t deviceId = 0;
    std::string action;  // "login" or "ping"
    bool operator==(const DeviceWork&) const = default;
};

class DeviceWorkQueue {
public:
    static constexpr size_t kMaxItems = 1024;

    explicit DeviceWorkQueue(std::function<void(const DeviceWork&)> handler) : handler_(std::move(handler)) {}
    ~DeviceWorkQueue() { Stop(); }
    DeviceWorkQueue(const DeviceWorkQueue&) = delete;
    DeviceWorkQueue& operator=(const DeviceWorkQueue&) = delete;

    void Start();
    // Clears the run flag, wakes the worker and joins it; what is left is dropped.
    void Stop();
    // False when the queue is full (the item is dropped); true when queued or
    // already waiting.
    bool Push(DeviceWork item);
    size_t Size() const;

private:
    void Run();

    std::function<void(const DeviceWork&)> handler_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<DeviceWork> items_;
    bool running_ = false;
    std::thread worker_;
};
