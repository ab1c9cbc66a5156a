#include "server/db/tables/DeviceGroups.h"

#include <algorithm>

#include "common/json/ZBJson.h"
#include "platform/base/codepage.h"
#include "server/db/tables/Personel.h"
#include "server/db/tables/TableText.h"

using namespace kdx::tables;

int ListDeviceGroupsJson(ZBJson& data, CAdoDatabase& db) {
    RecordSet rs;
    if (!DbQuery(db, rs, "SELECT * FROM [tbDeviceGroup]")) return 0;
    auto* list = static_cast<ZBJsonArray*>(data.addArray("list"));
    for (rs.MoveFirst(); list && !rs.IsEOF(); rs.MoveNext()) {
        ZBJson* item = list->addItem();
        if (!item) continue;
        std::string name = rs.Field("fdName").AsText();
        std::string ansi = Utf8Chars(name) < 128 ? DbToAnsi(name) : std::string();
        item->addString("name", ansi.size() < 128 ? ansi : std::string());
        item->addNumber("id", rs.Field("fdID").AsInt32());
    }
    return 1;
}

int ListDeviceIdsByGroupJson(ZBJson& request, ZBJson& data, CAdoDatabase& db) {
    RecordSet rs;
    if (!DbQuery(db, rs, "SELECT ID FROM [tbDevice] WHERE [Field38]=?", {FieldValue(request.getNumber("id", -1))}))
        return 0;
    auto* list = static_cast<ZBJsonArray*>(data.addArray("list"));
    for (rs.MoveFirst(); list && !rs.IsEOF(); rs.MoveNext())
        if (ZBJson* item = list->addItem()) item->addNumber("id", rs.Field("ID").AsInt32());
    return 1;
}

namespace {
bool WriteGroups(CAdoDatabase& db, uint32_t id, const std::vector<int>& groups) {
    return DbExecute(db, "UPDATE [tbDevice] SET [Field49] = ? WHERE ID=?",
                     {FieldValue(JoinIds(groups)), FieldValue(id)});
}
}  // namespace

int SetDeviceGroupsJson(ZBJson& request, int groupId, std::vector<GroupMember>& members, CAdoDatabase& db) {
    constexpr int kMaxListed = 1024;
    std::vector<uint32_t> wanted;
    if (auto* list = static_cast<ZBJsonArray*>(request.getArray("list"))) {
        int n = std::min(list->getSize(), kMaxListed);
        for (int i = 0; i < n; ++i) {
            ZBJson* item = list->getItem(unsigned(i));
            int id = item ? item->getNumber("id", -1) : -1;
            if (id > 0) wanted.push_back(uint32_t(id));
        }
    }
    for (GroupMember& m : members) {
        if (!m.groups) continue;
        auto& g = *m.groups;
        const bool isWanted = std::find(wanted.begin(), wanted.end(), m.id) != wanted.end();
        const bool inGroup = std::find(g.begin(), g.end(), groupId) != g.end();
        if (inGroup == isWanted) continue;
        std::vector<int> before = g;
        if (inGroup)
            g.erase(std::remove(g.begin(), g.end(), groupId), g.end());
        else
            g.push_back(groupId);
        if (!WriteGroups(db, m.id, g)) g = std::move(before);
    }
    return 1;
}

int AddDeviceJson(ZBJson& request, const std::function<void(const DeviceRow&)>& addObject,
                  std::vector<GroupMember>* members, CAdoDatabase& db) {
    std::wstring name = kdx::Utf8ToWide(request.getString("name", ""));
    if (name.size() >= 128) name.clear();
    int highest = GetMaxTableId(L"tbDevice", L"ID", db);
    if (highest < 0) return 0;
    DeviceRow row;
    row.ID = uint32_t((highest / 10 + 1) * 10);
    row.Name = name;
    row.Type = uint32_t(request.getNumber("type", -1));
    if (!DbExecute(db, "INSERT INTO [tbDevice] ([ID],[Name],[Type]) VALUES (?, ?, ?)",
                   {FieldValue(row.ID), FieldValue(DbUtf8(name)), FieldValue(row.Type)}))
        return 0;
    addObject(row);
    if (members) SetDeviceGroupsJson(request, int(row.ID), *members, db);
    return 1;
}
