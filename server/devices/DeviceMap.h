#pragma once
// The device map: device id -> device object, ascending ids, with its lock;
// and the operations that make, load, insert and delete device objects.
//
// Locking rules:
// - Lock() guards the map only (recursive, as the system's critical section
//   was). Walks and lookups take it; nothing that talks to a station runs
//   while it is held.
// - A device object is kept alive by the shared reference Find or Snapshot
//   hands out: a command looks its device up, lets the lock go and then
//   talks to the station. A device removed from the map meanwhile is
//   destroyed when the last reference goes.
// - The map's lock is taken before any lock of a device object, and before
//   the device work queue's.
//
// Sections: the map / making devices / loading, inserting, deleting
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/records/DeviceUnit.h"
#include "server/devices/CIDevice.h"

struct DeviceRow;

// ---- the map --------------------------------------------------------------------------
class DeviceMap {
public:
    using Ptr = std::shared_ptr<CIDevice>;

    DeviceMap() = default;
    ~DeviceMap();
    DeviceMap(const DeviceMap&) = delete;
    DeviceMap& operator=(const DeviceMap&) = delete;

    std::recursive_mutex& Lock() { return lock_; }

    // Each takes the lock itself (a caller may hold it already).
    Ptr Find(uint32_t id) const;
    // Adds the object under its own id; false (nothing changed) when the id
    // is in the map already or the object is null.
    bool Insert(Ptr device);
    // Takes the object out of the map; null when there is none.
    Ptr Remove(uint32_t id);
    // Every object, ascending id.
    std::vector<Ptr> Snapshot() const;
    // Empties the map and returns what it held, ascending id.
    std::vector<Ptr> TakeAll();
    size_t Size() const;
    // Runs f on every object under the lock; f must not talk to a station.
    void ForEach(const std::function<void(CIDevice&)>& f) const;

private:
    mutable std::recursive_mutex lock_;
    std::map<uint32_t, Ptr> devices_;
};

// ---- making devices --------------------------------------------------------------------
// The class of a record: models 6, 7 and 8 (byte 1 of Type) are HTTP stations.
bool IsHttpStationModel(uint32_t type);
// A maker of HTTP stations' objects in place of HTTPEGDevice (tests); it
// returns an object whose threads have not started. Null: HTTPEGDevice.
using HttpDeviceFactory = std::function<std::shared_ptr<CIDevice>(const DEVICE_UNIT&)>;
void SetHttpDeviceFactory(HttpDeviceFactory factory);
// The object for a record, its threads started: HTTPEGDevice for HTTP
// stations, EGDevice for the others.
std::shared_ptr<CIDevice> MakeDevice(const DEVICE_UNIT& record);

// tbDevice rows and records, field by field.
DEVICE_UNIT RecordFromRow(const DeviceRow& row);
DeviceRow RowFromRecord(const DEVICE_UNIT& record);

// ---- loading, inserting, deleting ---------------------------------------------------------
// Start-up: one object per tbDevice row not yet in the map. The number of
// objects added; -1 when the table cannot be read (logged).
int LoadDevices(DeviceMap& map);
// Writes the row (values bound) and, with a map, makes the object and adds
// it unless the id is taken. 1 when the row was written, 0 otherwise (no
// object is made).
int InsertDevice(DeviceMap* map, const DEVICE_UNIT& record);
// Writes the object's record into its row; 1 when the statement ran.
int UpdateDevice(const CIDevice& device);
// Takes the object of that id out of the map, stops its log pull and the
// library's subscription, and destroys it (outside the map's lock; the
// destructor waits for its threads). Its name into *name. False when the map
// held no such object.
bool DeleteDeviceObject(DeviceMap& map, uint32_t id, std::wstring* name = nullptr);
// The exit: every object's log pull is stopped before any object goes; all
// are asked to stop at once, then destroyed.
void StopAllDevices(DeviceMap& map);
