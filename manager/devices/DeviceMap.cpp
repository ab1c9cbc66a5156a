#include "manager/devices/DeviceMap.h"

#include "manager/devices/CIDevice.h"

DeviceMap& TheDeviceMap() {
    static DeviceMap map;
    return map;
}

std::recursive_mutex& DeviceMapLock() {
    static std::recursive_mutex lock;
    return lock;
}

bool RemoveDevice(uint32_t id) {
    std::lock_guard<std::recursive_mutex> hold(DeviceMapLock());
    DeviceMap& map = TheDeviceMap();
    auto it = map.find(id);
    if (it == map.end()) return false;
    delete it->second;
    map.erase(it);
    return true;
}

void ClearDeviceMap() {
    std::lock_guard<std::recursive_mutex> hold(DeviceMapLock());
    for (auto& [id, device] : TheDeviceMap()) delete device;
    TheDeviceMap().clear();
}
