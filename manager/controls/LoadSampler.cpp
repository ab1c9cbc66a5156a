/*
 * Turns the system's running counters into load percentages by comparing two samples. GetCpuUsage
 * and GetNetworkUsage read and parse the text first, then take one shared lock while CpuLoad or
 * NetworkLoad compares it with the stored sample and replaces that. The stored samples start at
 * zero, so the first processor figure covers the whole time the counters have run.
 */
#include "manager/controls/LoadSampler.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "platform/base/files.h"

namespace kdx::manager {

namespace {
constexpr size_t kMaxCounterFile = 1 << 20;
}  // namespace

int CpuLoad(CpuTimes& prev, const CpuTimes& now) {
    // Kernel time already contains idle time, so idle is not added. With kernel up 80, idle up 60
    // and user up 20, the total is 100 and the load 40.
    const uint64_t total = (now.kernel - prev.kernel) + (now.user - prev.user);
    const uint64_t idle = now.idle - prev.idle;
    prev = now;
    // Two calls within one counter tick give no difference; this avoids dividing by zero.
    if (total == 0) return 0;
    return static_cast<int>(static_cast<int64_t>(total - idle) * 100 / static_cast<int64_t>(total));
}

int NetworkLoad(NetworkSums& prev, const std::vector<InterfaceCounters>& interfaces) {
    int64_t count = 0;
    uint64_t received = 0, sent = 0, speed = 0;
    for (const auto& i : interfaces) {
        // Skipping zero speeds also keeps the divisor below from being zero.
        if (!i.speed || !i.received || !i.sent) continue;
        ++count;
        received += i.received;
        sent += i.sent;
        speed = i.speed;
    }
    if (!count) {
        prev = NetworkSums{};
        return 0;
    }
    // The signed cast turns a fall in the sums, as when an interface disappears, into a negative
    // change, which ends as 0.
    const int64_t delta = static_cast<int64_t>((received + sent) - (prev.received + prev.sent));
    prev = NetworkSums{received, sent};
    // 800 is 8 bits per octet times 100 percent: 1250000 octets on one interface of 100000000 bits
    // per second give 10.
    const int64_t load = (delta / count) * 800 / static_cast<int64_t>(speed);
    return load > 100 || load < 0 ? 0 : static_cast<int>(load);
}

bool ParseCpuTimes(const std::string& procStat, CpuTimes* out) {
    unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    const int n = std::sscanf(procStat.c_str(), "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &user, &nice, &system,
                              &idle, &iowait, &irq, &softirq, &steal);
    // The first four fields are required; later ones that are absent stay 0.
    if (n < 4) return false;
    out->idle = idle + iowait;
    out->kernel = system + irq + softirq + steal + out->idle;
    out->user = user + nice;
    return true;
}

bool ParseNetDev(const std::string& netDev, std::vector<std::pair<std::string, InterfaceCounters>>* out) {
    std::istringstream in(netDev);
    std::string line;
    bool any = false;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        // The two heading lines have no colon and drop out here.
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        // Names are padded with blanks on the left, which would spoil the path built from them.
        name.erase(0, name.find_first_not_of(' '));
        unsigned long long f[9] = {};
        if (std::sscanf(line.c_str() + colon + 1, "%llu %llu %llu %llu %llu %llu %llu %llu %llu", &f[0], &f[1], &f[2],
                        &f[3], &f[4], &f[5], &f[6], &f[7], &f[8]) != 9)
            continue;
        // Fields 0 and 8 are the octet counts that open the receive and transmit groups.
        out->push_back({name, InterfaceCounters{0, f[0], f[8]}});
        any = true;
    }
    return any;
}

}  // namespace kdx::manager

using namespace kdx::manager;

namespace {
std::mutex g_samplerLock;
CpuTimes g_cpu;
NetworkSums g_network;
}  // namespace

BOOL GetCpuUsage(int* percent) {
    std::string text;
    CpuTimes now;
    if (!kdx::ReadFileBounded("/proc/stat", text, kMaxCounterFile) || !ParseCpuTimes(text, &now)) return FALSE;
    std::lock_guard lock(g_samplerLock);
    *percent = CpuLoad(g_cpu, now);
    return TRUE;
}

BOOL GetNetworkUsage(int* percent) {
    std::string text;
    std::vector<std::pair<std::string, InterfaceCounters>> named;
    if (!kdx::ReadFileBounded("/proc/net/dev", text, kMaxCounterFile)) return FALSE;
    ParseNetDev(text, &named);
    std::vector<InterfaceCounters> interfaces;
    for (auto& [name, counters] : named) {
        std::string speed;
        // The name serves as one path component, so one with a slash is not looked up and keeps
        // speed 0.
        if (name.find('/') == std::string::npos &&
            kdx::ReadFileBounded("/sys/class/net/" + name + "/speed", speed, 64)) {
            // The file gives megabits per second, or -1 when unknown; 1000 becomes 1000000000, and
            // values not above zero become 0, which NetworkLoad skips.
            const long long mbits = std::atoll(speed.c_str());
            counters.speed = mbits > 0 ? static_cast<uint64_t>(mbits) * 1000000u : 0;
        }
        interfaces.push_back(counters);
    }
    std::lock_guard lock(g_samplerLock);
    *percent = NetworkLoad(g_network, interfaces);
    return TRUE;
}
