#pragma once
// The LAN search side of the simulated stations: a UDP socket that answers
// each search probe with one reply per station it speaks for. Real stations
// listen on port 6789 of every address; the simulator listens on one
// address of its own (a loopback address for tests on one machine).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace doorsim {

class Station;

class SearchResponder {
public:
    SearchResponder() = default;
    ~SearchResponder() { Stop(); }
    SearchResponder(const SearchResponder&) = delete;
    SearchResponder& operator=(const SearchResponder&) = delete;

    // False when address:port cannot be bound. The stations must outlive it.
    bool Start(const std::string& address, int port, std::vector<const Station*> stations);
    void Stop();
    // The sender address text each probe carried, in arrival order.
    std::vector<std::string> Probes() const;

private:
    void Run();

    int fd_ = -1;
    std::vector<const Station*> stations_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex lock_;
    std::vector<std::string> probes_;
};

}  // namespace doorsim
