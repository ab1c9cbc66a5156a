#pragma once
// The device-search library of the older server build, as the build calls
// it: one search at a time on a thread of the library, each found device
// reported as one 220-byte record, and every search ended by a call with no
// record.
//
// The search itself is a function the program installs
// (Discovery_SetSearch); without one a search finds nothing and ends at
// once. LanDiscoverySearch is the LAN search the program installs.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

inline constexpr size_t kDiscoveryRecordSize = 220;

// A found device as the search reports it; the server copies it unread.
struct DISCOVERY_DEVICE_RECORD {
    uint8_t bytes[kDiscoveryRecordSize];
};
static_assert(sizeof(DISCOVERY_DEVICE_RECORD) == 220);

// (context, event, record or null at the end, user): called on the
// library's thread.
using DiscoveryCallback = void (*)(void* context, int event, const DISCOVERY_DEVICE_RECORD* record, void* user);
using DiscoveryHandle = uintptr_t;

// What runs one search: report each found record through found, and return
// when stopped() holds or the search is over.
using DiscoverySearch = std::function<void(const std::function<void(const DISCOVERY_DEVICE_RECORD&)>& found,
                                           const std::function<bool()>& stopped)>;
void Discovery_SetSearch(DiscoverySearch search);

// The LAN device search (UDP probes to the stations' search port): each
// station once, as its first reply arrives, its 220-byte reply record as
// the found record; the search ends after duration or when stopped. With a
// probe address only that address is probed (tests on one machine).
DiscoverySearch LanDiscoverySearch(const std::string& probeAddress, std::chrono::milliseconds duration);

int Discovery_Startup(DiscoveryCallback callback);
// Starts a search; 0 when it did not start (no Startup, or a search runs).
DiscoveryHandle Discovery_StartDiscover(const void* request, int flags);
// Ends the search of this handle and waits for its thread.
int Discovery_StopDiscover(DiscoveryHandle handle);
// Ends any search and forgets the callback.
int Discovery_Cleanup();
