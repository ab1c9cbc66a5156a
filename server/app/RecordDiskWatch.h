#pragma once
// The record disk: the drive that takes the devices' access-log record files,
// chosen at start-up and watched every 5 s. When it runs short of space,
// recording moves to another drive with room, or the devices' log pulls stop
// until there is room again.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

class RecordDiskWatch {
public:
    static constexpr uint64_t kShortBelowMb = 1024;          // the record disk is short below this
    static constexpr uint64_t kQualifiesBytes = 1ull << 31;  // another drive needs this much

    struct Hooks {
        // Free space available to the program at the drive's root; false and
        // the system error when the query fails.
        std::function<bool(wchar_t letter, uint64_t* freeBytes, DWORD* error)> freeSpace;
        std::function<void()> stopPulls;   // every device, under the device-map lock
        std::function<void()> startPulls;  // the same
        std::function<void(const std::string& line)> log;
    };

    explicit RecordDiskWatch(Hooks hooks) : hooks_(std::move(hooks)) {}

    // The eligible drives in drive order (at most 64); the record disk is the
    // second when there are two or more, else the first, else none (0).
    void Choose(const std::vector<wchar_t>& eligible);
    // One check of the timer.
    void Check();

    wchar_t RecordDisk() const { return recordDisk_.load(); }
    bool PullsStopped() const { return pullsStopped_; }

    // Fixed, remote and removable drives of the system, in drive order.
    static std::vector<wchar_t> SystemEligibleDrives();
    static bool SystemFreeSpace(wchar_t letter, uint64_t* freeBytes, DWORD* error);

private:
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void StopAll();

    Hooks hooks_;
    std::vector<wchar_t> eligible_;
    std::atomic<wchar_t> recordDisk_{0};  // read by the device code on other threads
    bool pullsStopped_ = false;           // stopped for want of space
};
