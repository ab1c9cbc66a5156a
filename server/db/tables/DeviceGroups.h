#pragma once
// Device groups: a group is a tbDevice row of kind 9; membership is kept on
// the member side, in each device's group list (Field49).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "server/db/AdoDatabase.h"
#include "server/db/tables/Devices.h"

// One device of the device map as the group operations see it: its id and
// its record's group list, changed in place. The caller holds the
// device-map lock while the operations run.
struct GroupMember {
    uint32_t id;
    std::vector<int>* groups;
};

// ---- for the group commands' JSON (server/protocol/TableJson.h) only ----

struct DeviceGroupName {
    std::string name;  // ANSI code page; empty when it has 128 or more characters or bytes
    int id = 0;
};
// Every row of tbDeviceGroup; false when the table cannot be read.
bool ListDeviceGroups(std::vector<DeviceGroupName>* groups, CAdoDatabase& db = SystemDataDb);
// The devices whose older group column holds groupId; false when the query failed.
bool ListDeviceIdsByGroup(int groupId, std::vector<int>* ids, CAdoDatabase& db = SystemDataDb);
// Makes the members of groupId equal to the wanted devices; members in id
// order. All members change in one transaction: when a row cannot be
// written, every member keeps its old list (rows and objects alike).
void SetDeviceGroups(const std::vector<uint32_t>& wanted, int groupId, std::vector<GroupMember>& members,
                     CAdoDatabase& db = SystemDataDb);
// A new group row (name, type) with the next multiple of 10 above the
// highest device id; addObject makes its device object. With members, the
// group's members are set to the wanted devices. True when the row was
// written and the object made.
bool AddDeviceGroup(const std::wstring& name, uint32_t type, const std::function<void(const DeviceRow&)>& addObject,
                    const std::vector<uint32_t>& wanted, std::vector<GroupMember>* members,
                    CAdoDatabase& db = SystemDataDb);

// The name of the tbDevice row of id (a group's rename); 1 when a row was
// changed, 0 when none has the id or the statement failed.
int RenameDeviceRow(uint32_t id, const std::wstring& name, CAdoDatabase& db = SystemDataDb);
