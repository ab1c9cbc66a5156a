#pragma once
// The frame's state between runs and its idle lock: the live-view state
// written into Data/config.ini (half-hourly and at shut-down), the lock time
// setting and the idle time the mouse hook resets.
#include <atomic>
#include <cstdint>
#include <string>

struct CVideoPaneList;

namespace frame {

inline constexpr uint32_t kIdleTickMs = 6000;
inline constexpr uint32_t kStateSaveMs = 1800000;
inline constexpr int kDefaultLockMinutes = 30;

// [Login] Lock in minutes (0: no idle lock); 30 without the key.
int ReadLockMinutes(const std::wstring& iniPath);

// The idle time since the last mouse use. The hook resets it on the
// user-interface thread; the timer advances it there too.
class IdleClock {
public:
    void Reset() { idleMs_.store(0, std::memory_order_relaxed); }
    // One tick of the idle timer: true when the lock is due now (the idle
    // time has passed lockMinutes; never with 0).
    bool Tick(int lockMinutes);
    uint32_t IdleMs() const { return idleMs_.load(std::memory_order_relaxed); }

private:
    std::atomic<uint32_t> idleMs_{0};
};

// [DISPLAY] "Layout<n>" with each pane's window count, and one "Device <n>"
// section per device of the map in id order (n from 1): ID, "Live view"
// while it is viewing, "Manual record" while it records without a schedule;
// keys that no longer hold are deleted. Sections of devices beyond the
// map's count stay as they were.
void SaveViewState(const CVideoPaneList& panes, const std::wstring& iniPath);

// [LAYOUT] "device tree": whether the device tree page was shown.
void SaveTreeShown(bool shown, const std::wstring& iniPath);

}  // namespace frame
