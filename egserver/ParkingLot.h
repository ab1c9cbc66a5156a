#pragma once
// Keep-alive connections between requests: one thread waits on all of them
// (epoll, so no descriptor number is too high) and hands a connection back
// when its next request begins, its peer goes away or its idle time is up.
//
// Locking: one mutex guards the table of parked connections. The wake-up
// callback runs on the lot's thread without that mutex; Park and Unpark may
// be called under the caller's own lock, which the callback may take.
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace nqeg {

class ParkingLot {
public:
    // expired: the idle time ran out (otherwise the socket became readable
    // or was closed by its peer).
    using Wake = std::function<void(bool expired)>;

    ParkingLot() = default;
    ~ParkingLot() { Stop(); }
    ParkingLot(const ParkingLot&) = delete;
    ParkingLot& operator=(const ParkingLot&) = delete;

    bool Start();
    // Ends the thread; what is parked stays parked until Unpark.
    void Stop();

    // Watches fd until it is readable or deadlineMs (steady clock; 0 none)
    // has passed, then calls wake once: a token, or 0 when the lot does not
    // run (the caller keeps the connection).
    uint64_t Park(int fd, uint64_t deadlineMs, Wake wake);
    // Takes a parked connection back without its wake-up: false when the
    // wake-up has already been given (or is under way).
    bool Unpark(uint64_t token);
    size_t Count();

private:
    struct Entry {
        int fd;
        uint64_t deadlineMs;
        Wake wake;
    };
    void Loop();

    std::mutex lock_;
    std::unordered_map<uint64_t, Entry> parked_;
    uint64_t nextToken_ = 1;
    int epoll_ = -1;
    int wakeFd_ = -1;
    bool running_ = false;
    std::thread thread_;
};

// Milliseconds of the steady clock.
uint64_t SteadyMs();

}  // namespace nqeg
