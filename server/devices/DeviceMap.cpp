// Sections: the map / making devices / records and rows / loading,
// inserting, deleting
#include "server/devices/DeviceMap.h"

#include <atomic>

#include "server/db/tables/Devices.h"
#include "server/devices/DeviceSupport.h"
#include "server/devices/EGDevice.h"
#include "server/devices/HTTPEGDevice.h"

// ---- the map ----------------------------------------------------------------------------

DeviceMap::~DeviceMap() { StopAllDevices(*this); }

// Ownership is shared with the caller: the object found stays valid even if another thread removes
// the entry right after the lock is let go.
DeviceMap::Ptr DeviceMap::Find(uint32_t id) const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto it = devices_.find(id);
    // The copy is made before the guard unlocks, so the reference count rises while the entry
    // still holds the object.
    return it == devices_.end() ? nullptr : it->second;
}

bool DeviceMap::Insert(Ptr device) {
    if (!device) return false;
    // The map's key is this copy of the id, so an entry does not move if the object's own id
    // changes later.
    const uint32_t id = device->GetID();
    std::lock_guard<std::recursive_mutex> g(lock_);
    // With the id taken, emplace keeps the existing entry and reports false; the refused object
    // goes with this call unless the caller kept a reference of its own.
    return devices_.emplace(id, std::move(device)).second;
}

DeviceMap::Ptr DeviceMap::Remove(uint32_t id) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto it = devices_.find(id);
    if (it == devices_.end()) return nullptr;
    // Moved out first, so erase drops only an empty pointer and the device's destructor, which
    // waits for its threads, does not run here under the lock.
    Ptr device = std::move(it->second);
    devices_.erase(it);
    return device;
}

std::vector<DeviceMap::Ptr> DeviceMap::Snapshot() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::vector<Ptr> all;
    all.reserve(devices_.size());
    for (const auto& [id, device] : devices_) all.push_back(device);
    return all;
}

std::vector<DeviceMap::Ptr> DeviceMap::TakeAll() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::vector<Ptr> all;
    all.reserve(devices_.size());
    // Leaves null pointers in the map until clear runs; no other thread sees them because the lock
    // covers both steps.
    for (auto& [id, device] : devices_) all.push_back(std::move(device));
    devices_.clear();
    return all;
}

size_t DeviceMap::Size() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return devices_.size();
}

void DeviceMap::ForEach(const std::function<void(CIDevice&)>& f) const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // The recursive lock lets f call Find on this map, but f must not remove the entry being
    // visited, since that would invalidate the loop's iterator.
    for (const auto& [id, device] : devices_) f(*device);
}

// ---- making devices -------------------------------------------------------------------------

namespace {
// Guards g_httpFactory alone, and only while it is set or copied, never while a factory runs.
std::mutex g_factoryLock;
HttpDeviceFactory g_httpFactory;
}  // namespace

bool IsHttpStationModel(uint32_t type) {
    // Only bits 8 to 15 count: Type 0x0701 gives model 7 and is an HTTP station, 0x0905 gives 9
    // and is not.
    const uint32_t model = (type >> 8) & 0xFF;
    return model >= 6 && model <= 8;
}

void SetHttpDeviceFactory(HttpDeviceFactory factory) {
    std::lock_guard<std::mutex> g(g_factoryLock);
    g_httpFactory = std::move(factory);
}

std::shared_ptr<CIDevice> MakeDevice(const DEVICE_UNIT& record) {
    std::shared_ptr<CIDevice> device;
    if (IsHttpStationModel(record.Type)) {
        HttpDeviceFactory factory;
        {
            std::lock_guard<std::mutex> g(g_factoryLock);
            // Copied so that the call below runs unlocked; the mutex is not recursive, and a
            // factory that set a new factory would otherwise block on it.
            factory = g_httpFactory;
        }
        device = factory ? factory(record) : std::make_shared<HTTPEGDevice>(record);
    } else {
        device = std::make_shared<EGDevice>(record);
    }
    // Threads start only once the object is complete, because their bodies are virtual functions
    // of the derived class. A factory may return null; that null is passed on, and Insert refuses
    // it.
    if (device) device->StartThreads();
    return device;
}

// ---- records and rows --------------------------------------------------------------------------

DEVICE_UNIT RecordFromRow(const DeviceRow& r) {
    // Mirror of RowFromRecord, copied by hand: a field added to one must be added to the other, or
    // a record loses it between LoadDevices and UpdateDevice.
    DEVICE_UNIT u;
    u.Type = r.Type;
    u.ID = r.ID;
    u.ParentID = r.ParentID;
    u.ChannelNum = r.ChannelNum;
    u.ChannelCount = r.ChannelCount;
    u.ParentRegionID = r.ParentRegionID;
    u.HostType = r.HostType;
    u.Host = r.Host;
    u.Protocol = r.Protocol;
    u.HttpPort = r.HttpPort;
    u.RtspPort = r.RtspPort;
    u.Name = r.Name;
    u.Describe = r.Describe;
    u.User = r.User;
    u.Password = r.Password;
    // From here some names differ between the two sides: the web login is Field50 and Field51, the
    // two door PINs are Field47 and Field48, and Https further down is Field37.
    u.Field50 = r.WebUser;
    u.Field51 = r.WebPassword;
    u.Field47 = r.DoorPin[0];
    u.Field48 = r.DoorPin[1];
    u.PlayStreamMode = r.PlayStreamMode;
    u.RecStreamMode = r.RecStreamMode;
    u.BackgroundRecord = r.BackgroundRecord;
    u.RecScheduleID = r.RecScheduleID;
    // Both arrays must hold at least 17 entries; the same bound is written out again in
    // RowFromRecord.
    for (int i = 0; i < 17; ++i) u.TriggerID[i] = r.TriggerID[i];
    u.ParentGroupID = r.ParentGroupID;
    u.GroupSeq = r.GroupSeq;
    u.TransSvrHostType = r.TransSvrHostType;
    u.TransType = r.TransType;
    u.TransSvrHost = r.TransSvrHost;
    u.TransSvrPort = r.TransSvrPort;
    u.Field37 = r.Https;
    // Appends to the list of a fresh record. A group of -1 becomes 4294967295 here and turns back
    // into -1 in RowFromRecord.
    for (int g : r.Groups) u.Field49.push_back(static_cast<uint32_t>(g));
    return u;
}

DeviceRow RowFromRecord(const DEVICE_UNIT& u) {
    DeviceRow r;
    r.Type = u.Type;
    r.ID = u.ID;
    r.ParentID = u.ParentID;
    r.ChannelNum = u.ChannelNum;
    r.ChannelCount = u.ChannelCount;
    r.ParentRegionID = u.ParentRegionID;
    r.HostType = u.HostType;
    r.Host = u.Host;
    r.Protocol = u.Protocol;
    r.HttpPort = u.HttpPort;
    r.RtspPort = u.RtspPort;
    r.Name = u.Name;
    r.Describe = u.Describe;
    r.User = u.User;
    r.Password = u.Password;
    r.WebUser = u.Field50;
    r.WebPassword = u.Field51;
    r.DoorPin[0] = u.Field47;
    r.DoorPin[1] = u.Field48;
    r.PlayStreamMode = u.PlayStreamMode;
    r.RecStreamMode = u.RecStreamMode;
    r.BackgroundRecord = u.BackgroundRecord;
    r.RecScheduleID = u.RecScheduleID;
    for (int i = 0; i < 17; ++i) r.TriggerID[i] = u.TriggerID[i];
    r.ParentGroupID = u.ParentGroupID;
    r.GroupSeq = u.GroupSeq;
    r.TransSvrHostType = u.TransSvrHostType;
    r.TransType = u.TransType;
    r.TransSvrHost = u.TransSvrHost;
    r.TransSvrPort = u.TransSvrPort;
    r.Https = u.Field37;
    for (uint32_t g : u.Field49) r.Groups.push_back(static_cast<int>(g));
    return r;
}

// ---- loading, inserting, deleting ------------------------------------------------------------------

int LoadDevices(DeviceMap& map) {
    int added = 0;
    const BOOL ok = LoadDeviceRows([&](const DeviceRow& row) {
        // Its threads start before it is listed; the lock only keeps a
        // command from adding the same id meanwhile.
        std::lock_guard<std::recursive_mutex> g(map.Lock());
        // Find comes first so that no object, with running threads, is made for an id already
        // listed. Both calls lock again inside the held lock, which works because the mutex is
        // recursive. A null device is not counted.
        if (!map.Find(row.ID) && map.Insert(MakeDevice(RecordFromRow(row)))) ++added;
    });
    if (!ok) {
        DeviceLog("The device table could not be read; no device is driven");
        return -1;
    }
    return added;
}

int InsertDevice(DeviceMap* map, const DEVICE_UNIT& record) {
    // The argument type picks the overload that writes a DeviceRow, so this is no recursion. The
    // row goes first: when it fails, no object exists without a row.
    if (!InsertDevice(RowFromRecord(record))) return 0;
    if (!map) return 1;
    std::lock_guard<std::recursive_mutex> g(map->Lock());
    // A taken id keeps its present object, with the record that object already had, and the call
    // still returns 1 because the row was written.
    if (!map->Find(record.ID)) map->Insert(MakeDevice(record));
    return 1;
}

int UpdateDevice(const CIDevice& device) { return UpdateDevice(RowFromRecord(device.GetRecord())); }

bool DeleteDeviceObject(DeviceMap& map, uint32_t id, std::wstring* name) {
    // Removal comes first, so of two callers deleting the same id one gets the object and the
    // other gets false, and new lookups no longer find it while it is being stopped.
    DeviceMap::Ptr device = map.Remove(id);
    if (!device) return false;
    device->StopLogRecord();
    device->StopEventNotify();
    if (name) *name = device->GetName();
    // The last reference (here, or a command still talking to the station)
    // destroys it; the destructor waits for its threads.
    device->RequestStop();
    return true;
}

void StopAllDevices(DeviceMap& map) {
    // The map is empty and unlocked once TakeAll returns, so the waits below hold no map lock. A
    // second call, such as the destructor's after an explicit stop, finds nothing to do.
    std::vector<DeviceMap::Ptr> all = map.TakeAll();
    for (auto& d : all) d->StopLogRecord();
    // Every device is told first, so the waits for their threads overlap.
    for (auto& d : all) d->RequestStop();
    // Drops this function's references one by one; a device still referenced elsewhere lives on
    // until that reference goes.
    all.clear();
}
