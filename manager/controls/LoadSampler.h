#pragma once
// The computer's processor and network load in percent, from the system's
// counters (on Linux /proc/stat, /proc/net/dev and each interface's speed in
// /sys/class/net). Each call compares with the previous call's counters, kept
// process-wide; the network figure assumes one sample a second.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

// FALSE when the counters cannot be read; else stores the load.
BOOL GetCpuUsage(int* percent);
BOOL GetNetworkUsage(int* percent);

namespace kdx::manager {

// Processor times; kernel time includes idle time.
struct CpuTimes {
    uint64_t idle = 0;
    uint64_t kernel = 0;
    uint64_t user = 0;
};
// One interface: its speed in bits per second and its octet counters.
struct InterfaceCounters {
    uint64_t speed = 0;
    uint64_t received = 0;
    uint64_t sent = 0;
};
struct NetworkSums {
    uint64_t received = 0;
    uint64_t sent = 0;
};

// The load since `prev`, which becomes `now`.
int CpuLoad(CpuTimes& prev, const CpuTimes& now);
// Over the interfaces whose speed and both counters are non-zero: the change
// of all octets per interface, as bits in percent of the last such
// interface's speed; outside 0..100 it is 0. Without such an interface the
// load is 0 and the sums start again from zero.
int NetworkLoad(NetworkSums& prev, const std::vector<InterfaceCounters>& interfaces);

// Readers of the system's counters (text of /proc/stat and /proc/net/dev).
bool ParseCpuTimes(const std::string& procStat, CpuTimes* out);
// Interface names and their counters; speeds are filled by the caller.
bool ParseNetDev(const std::string& netDev, std::vector<std::pair<std::string, InterfaceCounters>>* out);

}  // namespace kdx::manager
