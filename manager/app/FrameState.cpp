/*
 * Reads the lock time, counts idle time and writes the view state to an ini file. The caller
 * supplies the file's path each time, and the only state kept between calls is IdleClock's atomic
 * counter. Saving the devices holds the device map's lock throughout.
 */
#include "manager/app/FrameState.h"

#include <mutex>

#include "manager/devices/CIDevice.h"
#include "manager/devices/DeviceMap.h"
#include "manager/devices/liveview/CVideoPane.h"
#include "platform/base/profile.h"

namespace frame {

int ReadLockMinutes(const std::wstring& iniPath) {
    return static_cast<int>(GetPrivateProfileIntW(L"Login", L"Lock", kDefaultLockMinutes, iniPath.c_str()));
}

bool IdleClock::Tick(int lockMinutes) {
    // fetch_add returns the value before the addition, so the tick is added once more.
    const uint32_t idle = idleMs_.fetch_add(kIdleTickMs, std::memory_order_relaxed) + kIdleTickMs;
    if (lockMinutes <= 0) return false;
    // The limit must be passed, not just reached: 30 minutes are 1800000 ms, which tick 300
    // reaches and tick 301 passes. It stays true on later ticks until Reset.
    return idle > static_cast<uint32_t>(lockMinutes) * 60000u;
}

void SaveViewState(const CVideoPaneList& panes, const std::wstring& iniPath) {
    const wchar_t* file = iniPath.c_str();
    for (int i = 0; i < panes.count && i < 9; ++i) {
        if (!panes.panes[i]) continue;
        const std::wstring key = L"Layout" + std::to_wstring(i);
        WritePrivateProfileStringW(L"DISPLAY", key.c_str(), std::to_wstring(panes.panes[i]->WindowCount()).c_str(),
                                   file);
    }
    std::lock_guard<std::recursive_mutex> hold(DeviceMapLock());
    int n = 0;
    for (const auto& [id, device] : TheDeviceMap()) {
        // Counted before the null check, so a missing device still uses up its section number.
        ++n;
        if (!device) continue;
        const std::wstring section = L"Device " + std::to_wstring(n);
        WritePrivateProfileStringW(section.c_str(), L"ID", std::to_wstring(device->GetID()).c_str(), file);
        const std::wstring view = std::to_wstring(device->GetUserValue());
        // A null value makes WritePrivateProfileStringW delete the key.
        WritePrivateProfileStringW(section.c_str(), L"Live view", device->IsViewing() ? view.c_str() : nullptr, file);
        const bool manual = device->IsRecording() && device->GetRecScheduleID() == 0;
        WritePrivateProfileStringW(section.c_str(), L"Manual record", manual ? L"1" : nullptr, file);
    }
}

void SaveTreeShown(bool shown, const std::wstring& iniPath) {
    WritePrivateProfileStringW(L"LAYOUT", L"device tree", shown ? L"1" : L"0", iniPath.c_str());
}

}  // namespace frame
