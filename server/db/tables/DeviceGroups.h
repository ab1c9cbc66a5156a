#pragma once
// Device groups: a group is a tbDevice row of kind 9; membership is kept on
// the member side, in each device's group list (Field49).
#include <cstdint>
#include <functional>
#include <vector>

#include "server/db/AdoDatabase.h"
#include "server/db/tables/Devices.h"

class ZBJson;

// One device of the device map as the group operations see it: its id and
// its record's group list, changed in place. The caller holds the
// device-map lock while the operations run.
struct GroupMember {
    uint32_t id;
    std::vector<int>* groups;
};

// "list" of {"name","id"} from tbDeviceGroup; 1 when the table was read.
int ListDeviceGroupsJson(ZBJson& data, CAdoDatabase& db = SystemDataDb);
// "list" of {"id"} of the devices whose older group column holds "id".
int ListDeviceIdsByGroupJson(ZBJson& request, ZBJson& data, CAdoDatabase& db = SystemDataDb);
// Makes the members of groupId equal to the devices of the request's "list"
// (at most 1,024 elements looked at). members in id order. Always 1; a
// member whose row cannot be written keeps its old list.
int SetDeviceGroupsJson(ZBJson& request, int groupId, std::vector<GroupMember>& members,
                        CAdoDatabase& db = SystemDataDb);
// A new group row with the next multiple of 10 above the highest device id;
// addObject makes its device object. With members, the group's members are
// set from the request too. 1 when the row was written and the object made.
int AddDeviceJson(ZBJson& request, const std::function<void(const DeviceRow&)>& addObject,
                  std::vector<GroupMember>* members, CAdoDatabase& db = SystemDataDb);
