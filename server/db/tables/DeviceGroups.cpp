/*
 * Reads device groups and their devices, and changes group names and membership.
 * ListDeviceIdsByGroup matches the single id in Field38, while SetDeviceGroups works on the id
 * lists held by the members and writes them to Field49. AddDeviceGroup inserts a tbDevice row,
 * hands it to the caller's addObject and then lets SetDeviceGroups enter the members.
 */
#include "server/db/tables/DeviceGroups.h"

#include <algorithm>

#include "platform/base/codepage.h"
#include "server/db/tables/Personel.h"
#include "server/db/tables/TableText.h"

using namespace kdx::tables;

bool ListDeviceGroups(std::vector<DeviceGroupName>* groups, CAdoDatabase& db) {
    groups->clear();
    RecordSet rs;
    if (!DbQuery(db, rs, "SELECT * FROM [tbDeviceGroup]")) return false;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        std::string name = rs.Field("fdName").AsText();
        // The length is checked in characters before the conversion and in bytes after it, because
        // a character may take two bytes: 100 such characters give 200 bytes. A name that is too
        // long becomes empty, but its group stays in the list.
        std::string ansi = Utf8Chars(name) < 128 ? DbToAnsi(name) : std::string();
        groups->push_back({ansi.size() < 128 ? ansi : std::string(), rs.Field("fdID").AsInt32()});
    }
    return true;
}

bool ListDeviceIdsByGroup(int groupId, std::vector<int>* ids, CAdoDatabase& db) {
    ids->clear();
    RecordSet rs;
    if (!DbQuery(db, rs, "SELECT ID FROM [tbDevice] WHERE [Field38]=?", {FieldValue(groupId)})) return false;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) ids->push_back(rs.Field("ID").AsInt32());
    return true;
}

namespace {
bool WriteGroups(CAdoDatabase& db, uint32_t id, const std::vector<int>& groups) {
    return DbExecute(db, "UPDATE [tbDevice] SET [Field49] = ? WHERE ID=?",
                     {FieldValue(JoinIds(groups)), FieldValue(id)});
}
}  // namespace

// Makes the membership of groupId match wanted. With group 20 and wanted {3}, member 3 goes from
// {10} to {10, 20} and member 7 from {20, 30} to {30}. Members without a group list are skipped.
void SetDeviceGroups(const std::vector<uint32_t>& wanted, int groupId, std::vector<GroupMember>& members,
                     CAdoDatabase& db) {
    // Every member's row changes in one transaction; a failure leaves the
    // rows and the device objects as they were.
    std::vector<std::pair<GroupMember*, std::vector<int>>> before;
    kdx::db::Transaction tx(db.connection());
    bool ok = tx.result() == kdx::db::kOk;
    for (GroupMember& m : members) {
        if (!ok) break;
        if (!m.groups) continue;
        auto& g = *m.groups;
        const bool isWanted = std::find(wanted.begin(), wanted.end(), m.id) != wanted.end();
        const bool inGroup = std::find(g.begin(), g.end(), groupId) != g.end();
        if (inGroup == isWanted) continue;
        // The copy must be taken before the list changes; it is what a failure puts back.
        before.emplace_back(&m, g);
        if (inGroup)
            g.erase(std::remove(g.begin(), g.end(), groupId), g.end());
        else
            g.push_back(groupId);
        ok = WriteGroups(db, m.id, g) != FALSE;
    }
    if (ok && tx.Commit() == kdx::db::kOk) return;
    tx.Rollback();
    for (auto& [m, groups] : before) *m->groups = std::move(groups);
}

bool AddDeviceGroup(const std::wstring& name, uint32_t type, const std::function<void(const DeviceRow&)>& addObject,
                    const std::vector<uint32_t>& wanted, std::vector<GroupMember>* members, CAdoDatabase& db) {
    int highest = GetMaxTableId(L"tbDevice", L"ID", db);
    if (highest < 0) return false;
    DeviceRow row;
    // Ids go up in tens: a highest id of 25 gives 30, and 30 gives 40.
    row.ID = uint32_t((highest / 10 + 1) * 10);
    row.Name = name;
    row.Type = type;
    if (!DbExecute(db, "INSERT INTO [tbDevice] ([ID],[Name],[Type]) VALUES (?, ?, ?)",
                   {FieldValue(row.ID), FieldValue(DbUtf8(name)), FieldValue(row.Type)}))
        return false;
    // Called only after the insert succeeded, so no object is added for a refused row.
    addObject(row);
    if (members) SetDeviceGroups(wanted, int(row.ID), *members, db);
    return true;
}

int RenameDeviceRow(uint32_t id, const std::wstring& name, CAdoDatabase& db) {
    long changed = 0;
    if (!DbExecute(db, "UPDATE [tbDevice] SET [Name] = ? WHERE ID=?", {FieldValue(DbUtf8(name)), FieldValue(id)},
                   &changed))
        return 0;
    // 0 stands both for a failed statement and for an id that matched no row.
    return changed > 0 ? 1 : 0;
}
