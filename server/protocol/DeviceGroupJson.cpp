// The JSON of the device-group commands over the typed operations of
// server/db/tables/DeviceGroups.h.
#include <algorithm>

#include "common/json/ZBJson.h"
#include "platform/base/codepage.h"
#include "server/protocol/TableJson.h"

namespace {
// The request's "list" of {"id"}: at most 1,024 elements looked at, ids
// above 0 taken.
std::vector<uint32_t> WantedMembers(ZBJson& request) {
    constexpr int kMaxListed = 1024;
    std::vector<uint32_t> wanted;
    // A request without "list" gives an empty vector rather than an error, so callers cannot tell
    // a missing list from an empty one.
    if (auto* list = static_cast<ZBJsonArray*>(request.getArray("list"))) {
        int n = std::min(list->getSize(), kMaxListed);
        for (int i = 0; i < n; ++i) {
            ZBJson* item = list->getItem(unsigned(i));
            // A null element and one without "id" both become -1 and are dropped by the test
            // below: ids 5, 0 and a missing one leave just 5. Duplicates stay in the result.
            int id = item ? item->getNumber("id", -1) : -1;
            if (id > 0) wanted.push_back(uint32_t(id));
        }
    }
    return wanted;
}
}  // namespace

int ListDeviceGroupsJson(ZBJson& data, CAdoDatabase& db) {
    std::vector<DeviceGroupName> groups;
    // A failed read returns 0 before data is touched; a table without groups still answers 1 with
    // an empty "list".
    if (!ListDeviceGroups(&groups, db)) return 0;
    auto* list = static_cast<ZBJsonArray*>(data.addArray("list"));
    for (const DeviceGroupName& g : groups) {
        ZBJson* item = list ? list->addItem() : nullptr;
        if (!item) continue;
        item->addString("name", g.name);
        item->addNumber("id", g.id);
    }
    return 1;
}

int ListDeviceIdsByGroupJson(ZBJson& request, ZBJson& data, CAdoDatabase& db) {
    std::vector<int> ids;
    // A request without "id" asks for group -1.
    if (!ListDeviceIdsByGroup(request.getNumber("id", -1), &ids, db)) return 0;
    auto* list = static_cast<ZBJsonArray*>(data.addArray("list"));
    for (int id : ids)
        if (ZBJson* item = list ? list->addItem() : nullptr) item->addNumber("id", id);
    return 1;
}

int SetDeviceGroupsJson(ZBJson& request, int groupId, std::vector<GroupMember>& members, CAdoDatabase& db) {
    SetDeviceGroups(WantedMembers(request), groupId, members, db);
    return 1;
}

int AddDeviceJson(ZBJson& request, const std::function<void(const DeviceRow&)>& addObject,
                  std::vector<GroupMember>* members, CAdoDatabase& db) {
    std::wstring name = kdx::Utf8ToWide(request.getString("name", ""));
    // A name of 128 or more wide characters is emptied, not cut; 127 is the longest that passes.
    if (name.size() >= 128) name.clear();
    const auto type = uint32_t(request.getNumber("type", -1));
    // With members null the request's "list" is not read, and the group is added with no wanted
    // members.
    return AddDeviceGroup(name, type, addObject, members ? WantedMembers(request) : std::vector<uint32_t>(), members,
                          db)
               ? 1
               : 0;
}
