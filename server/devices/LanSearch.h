#pragma once
// The LAN device search: NQBroadcast sends the probe from one UDP socket per
// local IPv4 address to the search targets and hands every reply to its
// handler until it is stopped (or, when its options set one, its time is
// up); DeviceSearch (one per server) runs one search at a time and keeps the
// replies by MAC address.
//
// Threading: Start, Stop and Results may be called from any thread. The
// search thread calls the reply handler; DeviceSearch's results have their
// own mutex, held only to copy or insert.
//
// A library of its own (kdx_lansearch) without any database or device
// setting, shared by both server builds: callers pass the test-only probe
// address ([KDXServer] SearchProbeAddress) and log a search that cannot start.
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/records/NetParam.h"

// The probe of a socket bound to address (dotted text).
void BuildSearchProbe(const std::string& address, uint8_t out[kSearchProbeSize]);
// "%02X:%02X:%02X:%02X:%02X:%02X" of the reply's MAC bytes.
std::string MacText(const NetParam& reply);

class NQBroadcast {
public:
    struct Options {
        // Where the probes go (default: 224.111.111.1 and 255.255.255.255,
        // port 6789), and the local addresses that get a socket (default:
        // the interfaces' IPv4 addresses without the loopback).
        std::vector<sockaddr_in> targets;
        std::function<std::vector<std::string>()> localAddresses;
        // 0: until stopped, as the server's search runs (until the next
        // search or the exit); the older server's discovery sets its own.
        std::chrono::milliseconds timeLimit{0};
        std::chrono::milliseconds targetGap{50};  // between the probes of one socket
    };
    // The datagram and its length; null with 0 for a receive error or a
    // wait without replies.
    using ReplyHandler = std::function<void(const uint8_t* datagram, size_t length)>;

    // The real targets, or with a probe address (tests on one machine: the
    // simulated stations answer on a loopback address) that address alone,
    // probed from 127.0.0.1.
    static Options DefaultOptions(const std::string& probeAddress = {});

    NQBroadcast(Options options, ReplyHandler handler);
    ~NQBroadcast();  // Stop
    NQBroadcast(const NQBroadcast&) = delete;
    NQBroadcast& operator=(const NQBroadcast&) = delete;

    // Starts the search thread; false when it cannot start.
    bool Start();
    // Sets the stop flag, joins the thread, closes every socket.
    void Stop();
    // One socket per local address that has none yet.
    void OpenSockets();
    size_t SocketCount() const;

private:
    void Search();

    struct Socket {
        int fd;
        uint32_t address;  // host order
    };
    Options options_;
    ReplyHandler handler_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex lock_;  // sockets_
    std::vector<Socket> sockets_;
};

class DeviceSearch {
public:
    DeviceSearch() = default;
    ~DeviceSearch();
    DeviceSearch(const DeviceSearch&) = delete;
    DeviceSearch& operator=(const DeviceSearch&) = delete;

    // Stops a running search, empties the results and starts a new one;
    // false when its thread cannot start.
    bool Start(NQBroadcast::Options options);
    void Stop();
    // The replies so far, one per MAC address (the first reply of each).
    std::vector<NetParam> Results() const;

private:
    void OnSearchReply(const uint8_t* datagram, size_t length);

    std::mutex searchLock_;  // search_
    std::unique_ptr<NQBroadcast> search_;
    mutable std::mutex resultsLock_;
    std::map<std::string, NetParam> results_;
};
