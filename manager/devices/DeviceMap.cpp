/*
 * Holds the process-wide device map and its lock, and passes a device through a drag as six bytes.
 * The map and the lock are function-local statics, built on first use. Removal deletes the object
 * and its entry under one hold of the lock.
 */
#include "manager/devices/DeviceMap.h"

#include <cstring>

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

std::array<uint8_t, kDeviceDragDataSize> MakeDeviceDragData(const CIDevice* device) {
    std::array<uint8_t, kDeviceDragDataSize> out{};
    const uint16_t tag = kDeviceDragTag;
    // The pointer is 64-bit here: its low 32 bits travel in the block and
    // the drop side maps them back through the device map.
    const uint32_t low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(device));
    std::memcpy(out.data(), &tag, 2);
    std::memcpy(out.data() + 2, &low, 4);
    return out;
}

CIDevice* DeviceFromDragData(const uint8_t* data, size_t size) {
    // Both bytes of the tag are 0xF8, which is 248, so byte order does not matter here.
    if (!data || size < kDeviceDragDataSize || data[0] != 248) return nullptr;
    uint32_t low = 0;
    std::memcpy(&low, data + 2, 4);
    std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
    // The received value is compared, not dereferenced, so a device removed during the drag finds
    // no entry.
    for (const auto& [id, device] : TheDeviceMap())
        if (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(device)) == low) return device;
    return nullptr;
}
