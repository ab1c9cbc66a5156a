#pragma once
// The client's device map: every device object by device id, held for the
// main frame. The map owns its objects: an entry removed is a device deleted.
//
// Locking: every walk and every change of the map holds DeviceMapLock(), the
// one process-wide device-map lock (recursive: a walk may reach code that
// looks a device up again). A device pointer taken from the map may be used
// after the lock is released only on the user-interface thread, because only
// that thread and the refresh thread under the lock remove devices, and the
// refresh thread posts its removals to the user-interface thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

class CIDevice;

using DeviceMap = std::map<uint32_t, CIDevice*>;

DeviceMap& TheDeviceMap();
std::recursive_mutex& DeviceMapLock();

// Removes one device and deletes its object; false when the id is unknown.
bool RemoveDevice(uint32_t id);
// Deletes every device object and empties the map (the frame's end).
void ClearDeviceMap();

// A device dragged from the device tree to a player: the tree makes the
// payload, the live view reads it back.
// The drag payload: the tag 0xF8F8 and the device pointer (valid in this
// process only), offered as the clipboard text format.
inline constexpr uint16_t kDeviceDragTag = 0xF8F8;
inline constexpr size_t kDeviceDragDataSize = 6;
std::array<uint8_t, kDeviceDragDataSize> MakeDeviceDragData(const CIDevice* device);
// The device of a payload, or null when its first byte is not 248.
CIDevice* DeviceFromDragData(const uint8_t* data, size_t size);
