/*
 * Runs one device search at a time on its own thread and passes each found record to the callback,
 * then a closing call with a null record. The globals belong to g_lock; the thread works on copies
 * and shares just the stop flag. Stopping takes the search out of g_running under the lock and
 * waits for the thread after releasing it.
 */
#include "server-wine/outside/Discovery.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "server-wine/outside/StartUpLog.h"
#include "server/devices/LanSearch.h"

static_assert(sizeof(NetParam) == kDiscoveryRecordSize, "a found record is the station's reply record");

namespace {
struct Search {
    DiscoveryHandle handle = 0;
    std::atomic<bool> stop{false};
    std::thread thread;
};

std::mutex g_lock;  // everything below
DiscoveryCallback g_callback = nullptr;
DiscoverySearch g_search;
std::unique_ptr<Search> g_running;
DiscoveryHandle g_nextHandle = 1;

// Raises the flag the search polls, waits for its thread, then frees the Search. It must not run
// on the search's own thread, which would wait for itself.
void Join(std::unique_ptr<Search> search) {
    if (!search) return;
    search->stop = true;
    if (search->thread.joinable()) search->thread.join();
}
}  // namespace

void Discovery_SetSearch(DiscoverySearch search) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_search = std::move(search);
}

int Discovery_Startup(DiscoveryCallback callback) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_callback = callback;
    return 0;
}

DiscoveryHandle Discovery_StartDiscover(const void*, int) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_callback) return 0;
    if (g_running) {
        // The flag is true here just when the thread set it at its end, because a stopped search
        // has already left g_running.
        if (!g_running->stop) return 0;  // still searching
        // Ended but never stopped: its thread is past its last call.
        Join(std::move(g_running));
    }
    auto search = std::make_unique<Search>();
    search->handle = g_nextHandle++;
    // Copies let the thread run without g_lock and keep its callback even after Discovery_Cleanup
    // clears the global one.
    DiscoveryCallback callback = g_callback;
    DiscoverySearch run = g_search;
    Search* s = search.get();
    try {
        s->thread = std::thread([s, callback, run] {
            if (run)
                run([&](const DISCOVERY_DEVICE_RECORD& r) { callback(nullptr, 1, &r, nullptr); },
                    [s] { return s->stop.load(); });
            // Set before the closing call, so that a new start from another thread joins this
            // search instead of being refused.
            s->stop = true;
            callback(nullptr, 0, nullptr, nullptr);
        });
    } catch (const std::system_error&) {
        return 0;
    }
    g_running = std::move(search);
    return g_running->handle;
}

int Discovery_StopDiscover(DiscoveryHandle handle) {
    std::unique_ptr<Search> search;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // An old handle does not stop a newer search, since each start takes the next number.
        if (!g_running || g_running->handle != handle) return -1;
        search = std::move(g_running);
    }
    Join(std::move(search));
    return 0;
}

int Discovery_Cleanup() {
    std::unique_ptr<Search> search;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        search = std::move(g_running);
        g_callback = nullptr;
    }
    Join(std::move(search));
    return 0;
}

DiscoverySearch LanDiscoverySearch(const std::string& probeAddress, std::chrono::milliseconds duration) {
    return [probeAddress, duration](const std::function<void(const DISCOVERY_DEVICE_RECORD&)>& found,
                                    const std::function<bool()>& stopped) {
        NQBroadcast::Options options = NQBroadcast::DefaultOptions(probeAddress);
        options.timeLimit = duration;
        DeviceSearch search;
        if (!search.Start(std::move(options))) {
            Log("The LAN device search cannot start its thread");
            return;
        }
        // The search keeps one reply per station; each is handed on once.
        std::set<std::string> reported;
        auto report = [&] {
            for (const NetParam& reply : search.Results()) {
                // Results() is read whole on each pass; the MAC text as key lets a station through
                // just the first time.
                if (!reported.insert(MacText(reply)).second) continue;
                DISCOVERY_DEVICE_RECORD record;
                std::memcpy(record.bytes, &reply, sizeof record.bytes);
                found(record);
            }
        };
        const auto until = std::chrono::steady_clock::now() + duration;
        while (!stopped() && std::chrono::steady_clock::now() < until) {
            // A stop request is noticed at the next pass, after roughly 50 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            report();
        }
        search.Stop();
        // Picks up replies that came after the last pass; a stopped search reports nothing more.
        if (!stopped()) report();
    };
}
