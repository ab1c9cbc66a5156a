// The JSON of the personnel commands over the typed operations of
// server/db/tables (PersonelCommands.h, PersonelImport.h). The client sends
// the person's name in UTF-8 and its other texts in the ANSI code page.
//
// Sections: set person / update fields / query / delete / import.
#include <algorithm>

#include "common/json/ZBJson.h"
#include "server/db/tables/Personel.h"
#include "server/db/tables/PersonelCommands.h"
#include "server/db/tables/TableText.h"
#include "server/protocol/TableJson.h"

using namespace kdx::tables;

// ---- set person ----------------------------------------------------------------

int AddOrModifyPersonelJson(ZBJson& d, CAdoDatabase& db) {
    // Anything but the exact words "add" and "modify" is refused before a field is read.
    const std::string oper = d.getString("oper", "");
    const bool add = oper == "add";
    if (!add && oper != "modify") return 0;
    // Converts from the ANSI code page to the stored form. The name below bypasses it because it
    // already arrives in UTF-8. An absent field becomes an empty text or 0, also for "modify", so
    // the client has to send the full record.
    auto text = [&](const char* key) { return AnsiToDb(d.getString(key, "")); };
    auto num = [&](const char* key) { return d.getNumber(key, 0); };
    PersonFields p;
    p.id = num("id");
    p.name = d.getString("name", "");
    p.userId = text("userid");
    p.addCardTime = text("add_card_time");
    p.gender = num("gender");
    p.authNum = text("authnum");
    p.account = uint32_t(num("account"));
    p.cardStartValidTime = uint32_t(num("cardstartvalidtime"));
    p.cardEndValidTime = uint32_t(num("cardendvalidtime"));
    p.mobilePhone = text("mobilephone");
    p.sipNum = text("sipnum");
    p.virtualNum = num("virtualnum");
    p.createDate = num("createdate");
    p.cardType = num("cardtype");
    p.appDoorCtrl = num("appdoorctrl");
    p.cardNum = text("cardNum");
    p.cardEnable = num("cardenable");
    p.cardStartValidDate = num("cardstartvaliddate");
    p.cardEndValidDate = num("cardendvaliddate");
    p.cardPassword = text("cardpasswd");
    p.remark = text("remark");
    p.groupId = num("groupid");
    p.schId = num("schid");
    p.rightOfDoor = num("rightofdoor");
    return WritePersonFields(p, add, db) ? 1 : 0;
}

// ---- update fields ---------------------------------------------------------------

namespace {
// The returned views point into *holder, so the caller's string must outlive them and stay
// unchanged while they are used.
std::vector<std::string_view> UuidList(ZBJson& d, std::string* holder) {
    *holder = d.getString("uuid_list", "");
    return SplitTrimmed(*holder, ',');
}
}  // namespace

int UpdatePersonelFieldsJson(ZBJson& d, CAdoDatabase& db) {
    PersonFieldUpdate u;
    // -1 stands for an absent number here because 0 can be a real value, while the two validity
    // fields default to 0. A request for which Empty() holds is refused before its ids are read.
    u.group = d.getNumber("group", -1);
    u.sch = d.getNumber("sch", -1);
    u.cardEnable = d.getNumber("card_enable", -1);
    u.cardType = d.getNumber("card_type", -1);
    u.validDate = d.getNumber("valid_date", 0);
    u.validTime = d.getNumber("valid_time", 0);
    if (u.Empty()) return 0;
    // Declared outside the loop because it owns the characters that each part refers to.
    std::string list;
    for (std::string_view part : UuidList(d, &list)) u.ids.push_back(uint32_t(uint64_t(ReadInt64(part))));
    return UpdatePersonFields(u, db) ? 1 : 0;
}

// ---- query ----------------------------------------------------------------------

namespace {
constexpr size_t kMaxItemText = 512;  // with its NUL, 513 bytes

void AddText(ZBJson& item, const char* key, const std::string& ansi) {
    // A text goes out whole or empty, never cut: 512 bytes pass, 513 become "".
    item.addString(key, ansi.size() > kMaxItemText ? std::string() : ansi);
}

void AddPersonItem(ZBJson& item, const PersonFields& p) {
    auto text = [&](const char* key, const std::string& stored) { AddText(item, key, DbToAnsi(stored)); };
    // The cast keeps the 32 bits but not the sign: a stored 4294967295 leaves as -1, and a reader
    // has to turn it back into unsigned.
    item.addNumber("account", int(p.account));
    // The two times go out only when departmentParts says they were there: 1 gives the account
    // alone, 2 adds the start time, 3 adds the end time. A missing key therefore differs from a
    // time of 0.
    if (p.departmentParts > 1) item.addNumber("card_start_valid_time", int(p.cardStartValidTime));
    if (p.departmentParts > 2) item.addNumber("card_end_valid_time", int(p.cardEndValidTime));
    item.addNumber("group_id", p.groupId);
    item.addNumber("id", p.id);
    // The name skips DbToAnsi and goes out as stored, unlike the other texts, which are converted
    // back to the code page. The length limit applies to it all the same.
    AddText(item, "name", p.name);
    text("user_id", p.userId);
    text("add_card_time", p.addCardTime);
    item.addNumber("gender", p.gender);
    text("auth_num", p.authNum);
    text("mobile_phone", p.mobilePhone);
    text("sip_num", p.sipNum);
    item.addNumber("virtual_num", p.virtualNum);
    item.addNumber("card_type", p.cardType);
    item.addNumber("app_door_ctrl", p.appDoorCtrl);
    text("card_num", p.cardNum);
    item.addNumber("card_enable", p.cardEnable);
    item.addNumber("card_start_valid_date", p.cardStartValidDate);
    item.addNumber("card_end_valid_date", p.cardEndValidDate);
    text("card_passwd", p.cardPassword);
    text("remark", p.remark);
    item.addNumber("sch_id", p.schId);
    item.addNumber("right_of_door", p.rightOfDoor);
}
}  // namespace

int QueryPersonelJson(CAdoDatabase& db, ZBJson& d, ZBJson& reply) {
    PersonQuery q;
    // A request that leaves everything out asks for type 8 with an exact, empty filter, starting
    // at index 1 and limited to one row.
    q.type = d.getNumber("type", 8);
    q.filter = AnsiToDb(d.getString("filter", ""));
    q.exact = d.getNumber("exact", 1) == 1;
    q.begin = d.getNumber("begin_index", 1);
    q.limit = d.getNumber("size_limit", 1);
    PersonPage page;
    if (!QueryPersonPage(q, &page, db)) return 0;
    // No match is a success without "list", "end_index" or "is_end"; only a failed query returns
    // 0, which the command answers as "failed".
    if (!page.matched) return 1;
    ZBJson data(true);
    auto* list = static_cast<ZBJsonArray*>(data.addArray("list"));
    for (const PersonFields& p : page.rows)
        if (ZBJson* item = list ? list->addItem() : nullptr) AddPersonItem(*item, p);
    reply.addNumber("end_index", page.endIndex);
    reply.addNumber("is_end", page.isEnd ? 1 : 0);
    // The list travels as JSON text inside a string, so the client parses "data" a second time.
    reply.addString("data", data.writeBuffer());
    return 1;
}

// ---- delete -----------------------------------------------------------------------

bool DeletePersonelByUuidList(ZBJson& d, CAdoDatabase& db) {
    std::vector<int64_t> ids;
    std::string list;
    // Deleting everyone needs "all" equal to 1 and no "uuid_list" at all. A request with both is
    // ambiguous and is refused without deleting anybody.
    if (d.getNumber("all", 0) == 1) return d.getItem("uuid_list") == nullptr && DeleteAllPersonel(db);
    for (std::string_view part : UuidList(d, &list)) {
        // One bad part refuses the whole request: "12,x" deletes nobody, since the deletion starts
        // only after the loop has passed each part. Ten digits always fit the 64-bit id.
        if (!IsDigits(part) || part.size() > 10) return false;
        ids.push_back(ReadInt64(part));
    }
    return DeletePersonIds(ids, db);
}

// ---- import -------------------------------------------------------------------------

bool RecoverPersonelJson(ZBJson& d, CAdoDatabase& db) {
    // Without "personel_data" the import is handed an empty text, and "recover" counts only when
    // it is exactly 1. The import reports its progress through the events built below.
    return StartPersonelImport(d.getString("personel_data", ""), d.getNumber("recover", 0) == 1, db);
}

std::string ImportProgressEventJson(int progress, const PersonelImportResult* r) {
    constexpr size_t kMaxListed = 100;
    ZBJson ev(true);
    ev.addString("type", "import_progress");
    ev.addNumber("progress", progress);
    // Without a result, or with one whose header was not accepted, the event carries just its type
    // and progress, so a listener must not expect "res" in each one.
    if (r && r->headerOk) {
        ev.addString("res", r->failed ? "failed" : "ok");
        if (r->failed) ev.addString("message", r->error);
        ev.addNumber("imported", int(r->inserted));
        // The count covers every refused line while the list stops at kMaxListed: 250 refusals
        // give "refused_count" 250 and 100 entries, which keeps the event small.
        ev.addNumber("refused_count", int(r->refused.size()));
        if (auto* list = static_cast<ZBJsonArray*>(ev.addArray("refused"))) {
            for (size_t i = 0; i < r->refused.size() && i < kMaxListed; ++i) {
                if (ZBJson* item = list->addItem()) {
                    item->addNumber("line", int(r->refused[i].line));
                    item->addString("reason", r->refused[i].reason);
                }
            }
        }
    }
    return ev.writeBuffer();
}
