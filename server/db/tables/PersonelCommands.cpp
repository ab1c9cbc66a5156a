// Sections: set person / update fields / query / delete.
#include "server/db/tables/PersonelCommands.h"

#include <vector>

#include "common/json/ZBJson.h"
#include "server/db/tables/Personel.h"
#include "server/db/tables/TableText.h"

using namespace kdx::tables;

namespace {
// A client text for a column of at most maxChars characters: too long is
// written empty.
FieldValue Limited(ZBJson& d, const char* key, size_t maxChars) {
    std::string v = AnsiToDb(d.getString(key, ""));
    if (Utf8Chars(v) > maxChars) v.clear();
    return FieldValue(v);
}

// At most maxBytes of a UTF-8 text, cut at a character boundary.
std::string CutUtf8(std::string s, size_t maxBytes) {
    if (s.size() <= maxBytes) return s;
    size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
    return s;
}

FieldValue U32(ZBJson& d, const char* key) { return FieldValue(uint32_t(d.getNumber(key, 0))); }
}  // namespace

// ---- set person ----------------------------------------------------------------

int AddOrModifyPersonelJson(ZBJson& d, CAdoDatabase& db) {
    std::string oper = d.getString("oper", "");
    const bool add = oper == "add";
    if (!add && oper != "modify") return 0;
    std::vector<FieldValue> v;
    if (add) v.push_back(U32(d, "id"));
    v.push_back(FieldValue(CutUtf8(d.getString("name", ""), 129)));
    v.push_back(FieldValue(CutUtf8(AnsiToDb(d.getString("userid", "")), 129)));
    if (add) v.push_back(Limited(d, "add_card_time", 15));
    v.push_back(U32(d, "gender"));
    v.push_back(Limited(d, "authnum", 19));
    v.push_back(
        FieldValue(FormatDepartment(uint32_t(d.getNumber("account", 0)), uint32_t(d.getNumber("cardstartvalidtime", 0)),
                                    uint32_t(d.getNumber("cardendvalidtime", 0)))));
    v.push_back(Limited(d, "mobilephone", 15));
    v.push_back(Limited(d, "sipnum", 512));
    v.push_back(U32(d, "virtualnum"));
    v.push_back(U32(d, "createdate"));
    v.push_back(U32(d, "cardtype"));
    v.push_back(U32(d, "appdoorctrl"));
    v.push_back(Limited(d, "cardNum", 23));
    v.push_back(FieldValue(0));  // CardState
    v.push_back(U32(d, "cardenable"));
    v.push_back(U32(d, "cardstartvaliddate"));
    v.push_back(U32(d, "cardendvaliddate"));
    v.push_back(Limited(d, "cardpasswd", 12));
    v.push_back(Limited(d, "remark", 127));
    v.push_back(U32(d, "groupid"));
    v.push_back(U32(d, "schid"));
    v.push_back(U32(d, "rightofdoor"));
    if (add) {
        return DbExecute(db,
                         "INSERT INTO [tbPersonel] ([ID],[PersonName],[fdUserName],[fdAddCardTime],"
                         "[Sex],[AuthNum],[Department],[MobilePhone],[TelPhone],[RoomNum],[CreateDate],"
                         "[CardType],[fdAppDoorCtrl],[CardNum],[CardState],[CardEnable],"
                         "[CardStartValidDate],[CardEndValidDate],[CardPassword],[Remark],[fdGroupID],"
                         "[fdSchID],[fdDoorRight]) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                         v)
                   ? 1
                   : 0;
    }
    v.push_back(FieldValue(d.getNumber("id", 0)));
    return DbExecute(db,
                     "UPDATE [tbPersonel] SET [PersonName]=?,[fdUserName]=?,[Sex]=?,[AuthNum]=?,"
                     "[Department]=?,[MobilePhone]=?,[TelPhone]=?,[RoomNum]=?,[CreateDate]=?,"
                     "[CardType]=?,[fdAppDoorCtrl]=?,[CardNum]=?,[CardState]=?,[CardEnable]=?,"
                     "[CardStartValidDate]=?,[CardEndValidDate]=?,[CardPassword]=?,[Remark]=?,"
                     "[fdGroupID]=?,[fdSchID]=?,[fdDoorRight]=? WHERE [ID]=?",
                     v)
               ? 1
               : 0;
}

// ---- update fields ---------------------------------------------------------------

int UpdatePersonelFieldsJson(ZBJson& d, CAdoDatabase& db) {
    const int group = d.getNumber("group", -1), sch = d.getNumber("sch", -1);
    const int enable = d.getNumber("card_enable", -1), type = d.getNumber("card_type", -1);
    const int validDate = d.getNumber("valid_date", 0), validTime = d.getNumber("valid_time", 0);
    if (group == -1 && sch == -1 && enable == -1 && type == -1 && validDate == 0 && validTime == 0)
        return 0;  // nothing to set
    std::vector<PERSONEL_UNIT> persons;
    if (!LoadAllPersonel(db, persons)) return 0;
    for (std::string_view part : SplitTrimmed(d.getString("uuid_list", ""), ',')) {
        const uint32_t id = uint32_t(uint64_t(ReadInt64(part)));
        for (const PERSONEL_UNIT& p : persons) {
            if (p.ID != id) continue;
            std::string set;
            std::vector<FieldValue> v;
            auto add = [&](const char* col, FieldValue value) {
                if (!set.empty()) set += ",";
                set += col;
                set += "=?";
                v.push_back(std::move(value));
            };
            if (group != -1) add("[fdGroupID]", FieldValue(uint32_t(group)));
            if (sch != -1) add("[fdSchID]", FieldValue(uint32_t(sch)));
            if (enable != -1) add("[CardEnable]", FieldValue(uint32_t(enable)));
            if (type != -1) add("[CardType]", FieldValue(uint32_t(type)));
            if (validDate != 0 || validTime != 0) {
                add("[Department]",
                    FieldValue(FormatDepartment(p.account, p.card_start_valid_time, uint32_t(validTime))));
                add("[CardEndValidDate]", FieldValue(uint32_t(validDate)));
            }
            v.push_back(FieldValue(p.ID));
            if (!DbExecute(db, "UPDATE [tbPersonel] SET " + set + " WHERE [ID]= ?", v)) return 0;
        }
    }
    return 0;
}

// ---- query ----------------------------------------------------------------------

namespace {
constexpr size_t kMaxFilterBytes = 1000;
constexpr size_t kMaxItemText = 512;  // with its NUL, 513 bytes

void AddText(ZBJson& item, const char* key, const std::string& ansi) {
    item.addString(key, ansi.size() > kMaxItemText ? std::string() : ansi);
}

void AddPersonItem(ZBJson& item, const RecordSet& rs) {
    auto num = [&](const char* key, const char* col) { item.addNumber(key, rs.Field(col).AsInt32()); };
    auto text = [&](const char* key, const char* col) { AddText(item, key, DbToAnsi(rs.Field(col).AsText())); };
    uint32_t account = 0, start = 0, end = 0;
    int parts = ParseDepartment(rs.Field("Department").AsText(), &account, &start, &end);
    item.addNumber("account", int(account));
    if (parts > 1) item.addNumber("card_start_valid_time", int(start));
    if (parts > 2) item.addNumber("card_end_valid_time", int(end));
    num("group_id", "fdGroupID");
    num("id", "ID");
    AddText(item, "name", rs.Field("PersonName").AsText());
    text("user_id", "fdUserName");
    text("add_card_time", "fdAddCardTime");
    num("gender", "Sex");
    text("auth_num", "AuthNum");
    text("mobile_phone", "MobilePhone");
    text("sip_num", "TelPhone");
    num("virtual_num", "RoomNum");
    num("card_type", "CardType");
    num("app_door_ctrl", "fdAppDoorCtrl");
    text("card_num", "CardNum");
    num("card_enable", "CardEnable");
    num("card_start_valid_date", "CardStartValidDate");
    num("card_end_valid_date", "CardEndValidDate");
    text("card_passwd", "CardPassword");
    text("remark", "Remark");
    num("sch_id", "fdSchID");
    num("right_of_door", "fdDoorRight");
}
}  // namespace

int QueryPersonelJson(CAdoDatabase& db, ZBJson& d, ZBJson& reply) {
    const int type = d.getNumber("type", 8) & 0xFFFF;
    const std::string filter = AnsiToDb(d.getString("filter", ""));
    const bool exact = d.getNumber("exact", 1) == 1;
    const int begin = std::max(0, d.getNumber("begin_index", 1));
    int limit = d.getNumber("size_limit", 1);
    const bool unlimited = limit <= 0;  // a page of 0 or less runs to the last row
    if (filter.size() > kMaxFilterBytes) return 0;

    const bool allWhenZero = filter.empty() || filter == "0";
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
        const char* col = type == 4 ? "[CardNum]" : "[TelPhone]";
        where = exact ? std::string("StrComp(") + col + ", ?, 0) = 0" : std::string(col) + " LIKE ?";
        params.push_back(exact ? FieldValue(filter) : FieldValue("%" + filter + "%"));
        break;
    }
    case 6:
        where = "StrComp([fdUserName], ?, 0) = 0";
        params.push_back(FieldValue(filter));
        break;
    case 8: break;
    default: return 0;
    }
    std::string sql = "SELECT * FROM [tbPersonel]";
    if (!where.empty()) sql += " WHERE " + where;
    sql += " ORDER BY [ID]";
    RecordSet rs;
    if (!DbQuery(db, rs, sql, params)) return 0;
    if (rs.RecordCount() <= 0) return 1;

    ZBJson data(true);
    auto* list = static_cast<ZBJsonArray*>(data.addArray("list"));
    rs.MoveFirst();
    for (int i = 0; i < begin && !rs.IsEOF(); ++i) rs.MoveNext();
    int index = begin;
    bool limited = false;
    while (!rs.IsEOF()) {
        const int64_t group = rs.Field("fdGroupID").AsInt64();
        if (!(type == 2 && (group == 0 || group == -1 || group == 0xFFFFFFFFll))) {
            if (ZBJson* item = list ? list->addItem() : nullptr) AddPersonItem(*item, rs);
            if (!unlimited && --limit == 0) {
                limited = true;
                break;
            }
        }
        rs.MoveNext();
        ++index;
    }
    reply.addNumber("end_index", index);
    reply.addNumber("is_end", limited ? 0 : 1);
    reply.addString("data", data.writeBuffer());
    return 1;
}

// ---- delete -----------------------------------------------------------------------

bool DeletePersonelByUuidList(ZBJson& d, CAdoDatabase& db) {
    std::vector<FieldValue> ids;
    for (std::string_view part : SplitTrimmed(d.getString("uuid_list", ""), ',')) {
        if (!IsDigits(part) || part.size() > 10) return false;
        ids.push_back(FieldValue(ReadInt64(part)));
    }
    if (ids.empty()) return false;
    // In slices, so that no statement exceeds the store's parameter limit.
    constexpr size_t kSlice = 500;
    kdx::db::Transaction tx(db.connection());
    for (size_t at = 0; at < ids.size(); at += kSlice) {
        size_t n = std::min(kSlice, ids.size() - at);
        std::string sql = "DELETE FROM [tbPersonel] WHERE [ID] IN (?";
        for (size_t i = 1; i < n; ++i) sql += ",?";
        sql += ")";
        if (!DbExecute(db, sql, std::span<const FieldValue>(ids.data() + at, n))) return false;
    }
    return tx.Commit() == kdx::db::kOk;
}
