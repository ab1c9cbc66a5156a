/*
 * Builds the JSON texts of the group commands and measures a group's name in the same narrow
 * encoding in which it is sent.
 */
#include "manager/deviceadmin/panes/DeviceGroupRequests.h"

#include <algorithm>

#include "common/json/ZBJson.h"
#include "platform/base/codepage.h"

std::string BuildDeviceGroupRequest(uint32_t id, const std::wstring& name, const std::vector<uint32_t>& members) {
    ZBJson request(true);
    request.addNumber("id", static_cast<int>(id));
    request.addString("name", kdx::ToNarrow(name).c_str());
    request.addNumber("type", 9);
    auto* list = static_cast<ZBJsonArray*>(request.addArray("list"));
    for (uint32_t member : members)
        if (ZBJson* item = list ? list->addItem() : nullptr) item->addNumber("id", static_cast<int>(member));
    return request.writeBuffer();
}

std::string BuildDeleteGroupRequest(uint32_t id) {
    ZBJson request(true);
    request.addNumber("id", static_cast<int>(id));
    return request.writeBuffer();
}

// Counts bytes, not characters: where a character takes two bytes, 63 of them fit as 126 bytes and
// 64 do not, at 128.
bool GroupNameFits(const std::wstring& name) { return kdx::ToNarrow(name).size() <= kMaxGroupNameBytes; }
