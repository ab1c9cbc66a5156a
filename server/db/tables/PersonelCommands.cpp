// Sections: set person / update fields / query / delete.
#include "server/db/tables/PersonelCommands.h"

#include <unordered_map>
#include <algorithm>
#include <vector>

#include "server/db/tables/Personel.h"
#include "server/db/tables/TableText.h"

using namespace kdx::tables;

namespace {
// A text for a column of at most maxChars characters: too long is written empty.
FieldValue Limited(const std::string& utf8, size_t maxChars) {
    // The length is counted in characters, not bytes, and an over-long text is dropped whole, not
    // shortened: a 20-character AuthNum against a limit of 19 is written as an empty text.
    return FieldValue(Utf8Chars(utf8) > maxChars ? std::string() : utf8);
}

// At most maxBytes of a UTF-8 text, cut at a character boundary.
std::string CutUtf8(std::string s, size_t maxBytes) {
    if (s.size() <= maxBytes) return s;
    // s[n] is the first byte to be dropped, and it exists because s is longer than maxBytes here.
    // While it is a continuation byte (10xxxxxx) the cut would split a character, so n steps back
    // to the lead byte. With a limit of 129 and a three-byte character at bytes 128 to 130, s[129]
    // is a continuation byte and s[128] a lead byte, so 128 bytes are kept.
    size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
    return s;
}

// Stores the unsigned reading of a signed number, so -1 is written as 4294967295. The group test
// in QueryPersonPage knows that value for this reason.
FieldValue U32(int v) { return FieldValue(uint32_t(v)); }
}  // namespace

// ---- set person ----------------------------------------------------------------

bool WritePersonFields(const PersonFields& p, bool add, CAdoDatabase& db) {
    // The values are bound by position, so the pushes below must follow the column order of both
    // statements. The insert has two columns the update lacks, ID at the front and fdAddCardTime
    // after the user id; both are pushed only under add. That makes 23 values for the insert, and
    // 21 plus the closing id for the update.
    std::vector<FieldValue> v;
    if (add) v.push_back(U32(p.id));
    v.push_back(FieldValue(CutUtf8(p.name, 129)));
    v.push_back(FieldValue(CutUtf8(p.userId, 129)));
    if (add) v.push_back(Limited(p.addCardTime, 15));
    v.push_back(U32(p.gender));
    v.push_back(Limited(p.authNum, 19));
    // Account, start time and end time have no columns of their own here; they share the
    // Department text, which ReadPersonRow takes apart again with ParseDepartment.
    v.push_back(FieldValue(FormatDepartment(p.account, p.cardStartValidTime, p.cardEndValidTime)));
    v.push_back(Limited(p.mobilePhone, 15));
    // From here some columns differ in name from the fields: sipNum goes to TelPhone and
    // virtualNum to RoomNum.
    v.push_back(Limited(p.sipNum, 512));
    v.push_back(U32(p.virtualNum));
    v.push_back(U32(p.createDate));
    v.push_back(U32(p.cardType));
    v.push_back(U32(p.appDoorCtrl));
    v.push_back(Limited(p.cardNum, 23));
    v.push_back(FieldValue(0));  // CardState
    v.push_back(U32(p.cardEnable));
    v.push_back(U32(p.cardStartValidDate));
    v.push_back(U32(p.cardEndValidDate));
    v.push_back(Limited(p.cardPassword, 12));
    v.push_back(Limited(p.remark, 127));
    v.push_back(U32(p.groupId));
    v.push_back(U32(p.schId));
    v.push_back(U32(p.rightOfDoor));
    if (add) {
        return DbExecute(db,
                         "INSERT INTO [tbPersonel] ([ID],[PersonName],[fdUserName],[fdAddCardTime],"
                         "[Sex],[AuthNum],[Department],[MobilePhone],[TelPhone],[RoomNum],[CreateDate],"
                         "[CardType],[fdAppDoorCtrl],[CardNum],[CardState],[CardEnable],"
                         "[CardStartValidDate],[CardEndValidDate],[CardPassword],[Remark],[fdGroupID],"
                         "[fdSchID],[fdDoorRight]) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                         v);
    }
    // The id belongs to the WHERE clause, the last placeholder, so it has to be pushed after every
    // column value.
    v.push_back(FieldValue(p.id));
    return DbExecute(db,
                     "UPDATE [tbPersonel] SET [PersonName]=?,[fdUserName]=?,[Sex]=?,[AuthNum]=?,"
                     "[Department]=?,[MobilePhone]=?,[TelPhone]=?,[RoomNum]=?,[CreateDate]=?,"
                     "[CardType]=?,[fdAppDoorCtrl]=?,[CardNum]=?,[CardState]=?,[CardEnable]=?,"
                     "[CardStartValidDate]=?,[CardEndValidDate]=?,[CardPassword]=?,[Remark]=?,"
                     "[fdGroupID]=?,[fdSchID]=?,[fdDoorRight]=? WHERE [ID]=?",
                     v);
}

// ---- update fields ---------------------------------------------------------------

bool UpdatePersonFields(const PersonFieldUpdate& u, CAdoDatabase& db) {
    // Besides saving the work, this keeps the loop below from building an UPDATE with an empty SET
    // list.
    if (u.Empty()) return true;  // nothing to set
    // Every listed person changes, or none: a failure or the end of the
    // process half-way leaves the table as it was.
    kdx::db::Transaction tx(db.connection());
    if (tx.result() != kdx::db::kOk) return false;
    std::vector<PERSONEL_UNIT> persons;
    // The stored records are needed because Department is rewritten as one text: its account and
    // start time must come from the row as it is now. They are read inside the transaction, before
    // the first update.
    if (!LoadAllPersonel(db, persons)) return false;
    // The map points into persons, which must therefore not grow or shrink from here on. A
    // multimap also accepts a table in which two rows carry the same ID.
    std::unordered_multimap<uint32_t, const PERSONEL_UNIT*> byId;
    byId.reserve(persons.size());
    for (const PERSONEL_UNIT& person : persons) byId.emplace(person.ID, &person);
    for (const uint32_t id : u.ids) {
        // An id without a row gives an empty range and is passed over without an error.
        const auto [from, to] = byId.equal_range(id);
        for (auto it = from; it != to; ++it) {
            const PERSONEL_UNIT& p = *it->second;
            std::string set;
            std::vector<FieldValue> v;
            // Adds one "column=?" to the SET list and its value to v in the same step, so that
            // placeholders and values stay in the same order. Only the column literals below enter
            // the SQL text; the values are bound.
            auto add = [&](const char* col, FieldValue value) {
                if (!set.empty()) set += ",";
                set += col;
                set += "=?";
                v.push_back(std::move(value));
            };
            if (u.group != -1) add("[fdGroupID]", FieldValue(uint32_t(u.group)));
            if (u.sch != -1) add("[fdSchID]", FieldValue(uint32_t(u.sch)));
            if (u.cardEnable != -1) add("[CardEnable]", FieldValue(uint32_t(u.cardEnable)));
            if (u.cardType != -1) add("[CardType]", FieldValue(uint32_t(u.cardType)));
            if (u.validDate != 0 || u.validTime != 0) {
                // Only the end time changes; account and start time are carried over from the
                // loaded record.
                add("[Department]",
                    FieldValue(FormatDepartment(p.account, p.card_start_valid_time, uint32_t(u.validTime))));
                add("[CardEndValidDate]", FieldValue(uint32_t(u.validDate)));
            }
            v.push_back(FieldValue(p.ID));
            if (!DbExecute(db, "UPDATE [tbPersonel] SET " + set + " WHERE [ID]= ?", v)) return false;
        }
    }
    return tx.Commit() == kdx::db::kOk;
}

// ---- query ----------------------------------------------------------------------

namespace {
constexpr size_t kMaxFilterBytes = 1000;

// Builds one person from the current row of rs without moving it; the caller steps through the
// set.
PersonFields ReadPersonRow(const RecordSet& rs) {
    auto num = [&](const char* col) { return rs.Field(col).AsInt32(); };
    auto text = [&](const char* col) { return rs.Field(col).AsText(); };
    PersonFields p;
    p.departmentParts = ParseDepartment(text("Department"), &p.account, &p.cardStartValidTime, &p.cardEndValidTime);
    p.groupId = num("fdGroupID");
    p.id = num("ID");
    p.name = text("PersonName");
    p.userId = text("fdUserName");
    p.addCardTime = text("fdAddCardTime");
    p.gender = num("Sex");
    p.authNum = text("AuthNum");
    p.mobilePhone = text("MobilePhone");
    p.sipNum = text("TelPhone");
    p.virtualNum = num("RoomNum");
    p.cardType = num("CardType");
    p.appDoorCtrl = num("fdAppDoorCtrl");
    p.cardNum = text("CardNum");
    p.cardEnable = num("CardEnable");
    p.cardStartValidDate = num("CardStartValidDate");
    p.cardEndValidDate = num("CardEndValidDate");
    p.cardPassword = text("CardPassword");
    p.remark = text("Remark");
    p.schId = num("fdSchID");
    p.rightOfDoor = num("fdDoorRight");
    return p;
}
}  // namespace

bool QueryPersonPage(const PersonQuery& q, PersonPage* page, CAdoDatabase& db) {
    *page = PersonPage{};
    // Only the low 16 bits choose the filter: 0x10002 is served as type 2.
    const int type = q.type & 0xFFFF;
    const std::string& filter = q.filter;
    // A negative begin is taken as 0, the first row.
    const int begin = std::max(0, q.begin);
    int limit = q.limit;
    const bool unlimited = limit <= 0;  // a page of 0 or less runs to the last row
    if (filter.size() > kMaxFilterBytes) return false;

    // For the id and room number filters an empty text or "0" means no restriction; for the group
    // filter it means every person who has a group. Only the exact text "0" counts, not "00".
    const bool allWhenZero = filter.empty() || filter == "0";
    // Converted for every type, but used only by the id, group and room number filters.
    const FieldValue number(ReadInt64(filter));
    std::string where;
    std::vector<FieldValue> params;
    switch (type) {
    case 0:
        if (!allWhenZero) {
            where = "[ID] = ?";
            params.push_back(number);
        }
        break;
    case 1:
        where = "[PersonName] LIKE ?";
        // The wildcards are part of the bound value. An empty filter becomes "%%", which matches a
        // name of any length.
        params.push_back(FieldValue("%" + filter + "%"));
        break;
    case 2:
        if (allWhenZero)
            where = "[fdGroupID] <> 0";
        else {
            where = "[fdGroupID] = ?";
            params.push_back(number);
        }
        break;
    case 3:
        if (!allWhenZero) {
            where = "[RoomNum] = ?";
            params.push_back(number);
        }
        break;
    case 4:
    case 5: {
        // The column name is chosen from two literals, so joining it into the SQL text brings in
        // nothing from the filter.
        const char* col = type == 4 ? "[CardNum]" : "[TelPhone]";
        where = q.exact ? std::string("StrComp(") + col + ", ?, 0) = 0" : std::string(col) + " LIKE ?";
        params.push_back(q.exact ? FieldValue(filter) : FieldValue("%" + filter + "%"));
        break;
    }
    case 6:
        where = "StrComp([fdUserName], ?, 0) = 0";
        params.push_back(FieldValue(filter));
        break;
    // Type 8 has no condition and lists the whole table; type 7 and anything not named above is
    // refused.
    case 8: break;
    default: return false;
    }
    std::string sql = "SELECT * FROM [tbPersonel]";
    if (!where.empty()) sql += " WHERE " + where;
    // begin counts rows from the start of the result, so successive pages fit together only if the
    // order is the same in each query.
    sql += " ORDER BY [ID]";
    RecordSet rs;
    if (!DbQuery(db, rs, sql, params)) return false;
    // No match is a success: page keeps its defaults, with matched false.
    if (rs.RecordCount() <= 0) return true;

    // Set before the skipping, so a begin beyond the last row gives matched true with no rows.
    page->matched = true;
    rs.MoveFirst();
    // Skips rows of the query result, including those the group test below would leave out; index
    // counts in the same way.
    for (int i = 0; i < begin && !rs.IsEOF(); ++i) rs.MoveNext();
    int index = begin;
    bool limited = false;
    while (!rs.IsEOF()) {
        const int64_t group = rs.Field("fdGroupID").AsInt64();
        // Under the group filter, rows whose group is 0 or -1, in the signed or the unsigned
        // reading, are left out. They do not use up the limit but still advance index.
        if (!(type == 2 && (group == 0 || group == -1 || group == 0xFFFFFFFFll))) {
            page->rows.push_back(ReadPersonRow(rs));
            // Leaving here skips the ++index below, so endIndex is the position of the last row
            // returned. With five matches, begin 0 and limit 2 the rows are 0 and 1 and endIndex
            // is 1; with no limit it ends at 5, one past the last row.
            if (!unlimited && --limit == 0) {
                limited = true;
                break;
            }
        }
        rs.MoveNext();
        ++index;
    }
    page->endIndex = index;
    // A page that was filled reports isEnd false even if its last row was also the last match; the
    // page after it then comes back without rows.
    page->isEnd = !limited;
    return true;
}

// ---- delete -----------------------------------------------------------------------

bool DeletePersonIds(const std::vector<int64_t>& list, CAdoDatabase& db) {
    if (list.empty()) return false;
    std::vector<FieldValue> ids;
    for (int64_t id : list) ids.push_back(FieldValue(id));
    // In slices, so that no statement exceeds the store's parameter limit.
    constexpr size_t kSlice = 500;
    kdx::db::Transaction tx(db.connection());
    for (size_t at = 0; at < ids.size(); at += kSlice) {
        // 1,200 ids go out as slices of 500, 500 and 200. The statement text already holds the
        // first placeholder, so the loop adds n - 1 more.
        size_t n = std::min(kSlice, ids.size() - at);
        std::string sql = "DELETE FROM [tbPersonel] WHERE [ID] IN (?";
        for (size_t i = 1; i < n; ++i) sql += ",?";
        sql += ")";
        // The span refers to this slice of ids without copying it, so ids must stay unchanged
        // while the loop runs.
        if (!DbExecute(db, sql, std::span<const FieldValue>(ids.data() + at, n))) return false;
    }
    // One commit covers all the slices, which is what makes a long list all or nothing.
    return tx.Commit() == kdx::db::kOk;
}
