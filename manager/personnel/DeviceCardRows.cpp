/*
 * Turns the server's JSON replies about one station into schedule names, group names and person
 * records, and a record into the texts of one list row. Group and card replies carry a second JSON
 * document as text in their "data" member, while schedules are read straight from the outer
 * object. Both name tables start with the caller's "none" text at 0, which DeviceCardCells relies
 * on when it looks up a person's group and schedule. A text over its limit becomes empty and is
 * not cut.
 */
#include "manager/personnel/DeviceCardRows.h"

#include "common/json/ZBJson.h"
#include "manager/personnel/PersonnalListView.h"
#include "manager/shell/ClientHelpers.h"
#include "platform/base/codepage.h"

namespace {
constexpr size_t kNameChars = 63;
constexpr size_t kTextChars = 512;

std::wstring Trim(const std::wstring& s) {
    // Only spaces are trimmed; a text of nothing but spaces gives an empty string.
    const size_t a = s.find_first_not_of(L' ');
    if (a == std::wstring::npos) return {};
    return s.substr(a, s.find_last_not_of(L' ') - a + 1);
}

std::wstring BoundedUtf8(const char* text, size_t limit) {
    std::wstring w = kdx::Utf8ToWide(text ? text : "");
    // The limit counts wide characters after conversion, not bytes: with a limit of 63, a name of
    // 63 characters is kept and one of 64 becomes empty.
    if (w.size() > limit) w.clear();
    return w;
}
std::wstring BoundedAnsi(const char* text, size_t limit) {
    std::wstring w = kdx::ToWide(text ? text : "");
    if (w.size() > limit) w.clear();
    return w;
}

// The reply's "data" member parsed as JSON, then its "list".
bool DataList(const std::string& reply, ZBJson& data, IJson** list) {
    // The caller supplies data because the list is taken from it and is read after this function
    // returns.
    ZBJson outer(false);
    if (!outer.parse(reply.data(), reply.size())) return false;
    const char* text = outer.getString("data", nullptr);
    if (!text || !data.parse(text)) return false;
    *list = data.getArray("list");
    return *list != nullptr;
}
}  // namespace

std::vector<std::wstring> ParseCardSchedules(const std::string& reply, const std::wstring& none) {
    std::vector<std::wstring> names{none};
    ZBJson j(false);
    if (!j.parse(reply.data(), reply.size())) return names;
    for (int slot = 0; slot < 10; ++slot) {
        const std::string key = "schedule_" + std::to_string(slot);
        const std::wstring text = kdx::Utf8ToWide(j.getString(key.c_str(), ""));
        // An empty or malformed slot adds no entry, so later names move up: with only slots 0 and
        // 2 filled, their names stand at 1 and 2.
        if (text.empty()) continue;
        // Only the part before the first comma counts: "Day@1,Night@2" gives "Day@1", and the name
        // is "Day". Exactly one @ is required.
        const std::wstring first = Trim(text.substr(0, text.find(L',')));
        const size_t at = first.find(L'@');
        if (at == std::wstring::npos || first.find(L'@', at + 1) != std::wstring::npos) continue;
        std::wstring name = first.substr(0, at);
        // An overlong name is emptied but still added, so the names after it keep their positions.
        if (name.size() > kNameChars) name.clear();
        names.push_back(name);
    }
    return names;
}

std::map<uint32_t, std::wstring> ParseCardGroups(const std::string& reply, const std::wstring& none) {
    std::map<uint32_t, std::wstring> groups{{0, none}};
    ZBJson data(false);
    IJson* list = nullptr;
    if (!DataList(reply, data, &list)) return groups;
    auto* items = static_cast<ZBJsonArray*>(list);
    for (int i = 0; i < items->getSize(); ++i) {
        ZBJson* item = items->getItem(static_cast<unsigned>(i));
        if (!item) continue;
        const auto id = static_cast<uint32_t>(item->getNumber("groupid", 0));
        // emplace keeps the first entry for an id, so neither a repeated group nor a group 0 in
        // the reply replaces what is there.
        groups.emplace(id, BoundedUtf8(item->getString("groupname", ""), kNameChars));
    }
    return groups;
}

// Returns the number of cards added. An unreadable reply gives 0 just like an empty page, and
// LoadCards stops at either.
size_t AppendCardPage(const std::string& reply, std::vector<std::unique_ptr<PERSONEL_INFO>>& out, size_t limit) {
    ZBJson data(false);
    IJson* list = nullptr;
    if (!DataList(reply, data, &list)) return 0;
    auto* items = static_cast<ZBJsonArray*>(list);
    size_t added = 0;
    // The limit applies to everything collected in out, not to this page alone, so the last page
    // may be taken in part.
    for (int i = 0; i < items->getSize() && out.size() < limit; ++i) {
        ZBJson* item = items->getItem(static_cast<unsigned>(i));
        if (!item) continue;
        auto p = std::make_unique<PERSONEL_INFO>();
        // A missing key reads as 0. The byte-sized fields below keep only the low 8 bits of the
        // number, so 258 would be stored as 2.
        auto number = [&](const char* key) { return static_cast<uint32_t>(item->getNumber(key, 0)); };
        p->uuid = number("uuid");
        p->account = number("account");
        p->group_id = number("group_id");
        p->card_start_valid_date = number("card_start_valid_date");
        p->card_end_valid_date = number("card_end_valid_date");
        p->card_start_valid_time = number("card_start_valid_time");
        p->card_end_valid_time = number("card_end_valid_time");
        p->gender = static_cast<uint8_t>(number("gender"));
        p->virtual_num = number("virtual_num");
        p->card_type = static_cast<uint8_t>(number("card_type"));
        p->app_door_ctrl = number("app_door_ctrl");
        p->card_enable = static_cast<uint8_t>(number("card_enable"));
        p->sch_id = static_cast<uint8_t>(number("sch_id"));
        p->right_of_door = static_cast<uint8_t>(number("right_of_door"));
        p->card_passwd = BoundedAnsi(item->getString("card_passwd", ""), kTextChars);
        p->user_id = BoundedAnsi(item->getString("user_id", ""), kTextChars);
        p->auth_num = BoundedAnsi(item->getString("auth_num", ""), kTextChars);
        p->mobile_phone = BoundedAnsi(item->getString("mobile_phone", ""), kTextChars);
        p->sip_num = BoundedAnsi(item->getString("sip_num", ""), kTextChars);
        p->card_num = BoundedAnsi(item->getString("card_num", ""), kTextChars);
        // The name is converted from UTF-8, unlike the texts above, which go through ToWide.
        p->name = BoundedUtf8(item->getString("name", ""), kTextChars);
        out.push_back(std::move(p));
        ++added;
    }
    return added;
}

std::vector<std::wstring> DeviceCardCells(size_t index, const PERSONEL_INFO& p,
                                          const std::map<uint32_t, std::wstring>& groups,
                                          const std::vector<std::wstring>& schedules, const CardCellWords& words) {
    // All cells start empty, so a group or schedule that is not in its table leaves a blank cell.
    std::vector<std::wstring> cells(kDeviceCardColumns);
    cells[0] = std::to_wstring(index + 1);
    cells[1] = p.user_id;
    cells[2] = p.card_num;
    cells[3] = p.name;
    // Values 0 and 1 have their own word; every other value takes the third, which keeps the index
    // inside the array.
    cells[4] = words.gender[p.gender < 2 ? p.gender : 2];
    cells[5] = p.card_enable ? words.yes : words.no;
    // A number of 0 is shown as a blank cell.
    cells[6] = p.virtual_num ? std::to_wstring(p.virtual_num) : std::wstring();
    cells[7] = HexAddressToText(p.sip_num);
    cells[8] = ValidityCellText(p.card_start_valid_date, p.card_start_valid_time, p.card_end_valid_date,
                                p.card_end_valid_time);
    if (const auto g = groups.find(p.group_id); g != groups.end()) cells[9] = g->second;
    // The bounds check is needed because the schedule number comes from the reply and the table
    // holds at most eleven entries.
    if (p.sch_id < schedules.size()) cells[10] = schedules[p.sch_id];
    return cells;
}
