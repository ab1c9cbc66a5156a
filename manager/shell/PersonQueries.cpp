// Sections: helpers / page reading / conversions / proxy queries
#include "manager/shell/PersonQueries.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "common/SharedText.h"
#include "common/json/ZBJson.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/ServerErrors.h"
#include "platform/base/codepage.h"
#include "server/protocol/CommandTable.h"

// ---- helpers ------------------------------------------------------------------------------

namespace {

// Cuts text to N - 1 characters and always ends it with a NUL, so a 24-byte field keeps at most
// 23. A null text gives an empty field.
template <size_t N>
void CopyCut(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text ? text : "");
}

// A field's text up to its NUL or its end, whichever comes first.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    // The bound matters for a field filled to its last byte, where a plain string constructor
    // would read on into the next member.
    return std::string(field, strnlen(field, N));
}

// Written only when the whole text with its NUL fits; else the field stays empty.
template <size_t N>
void CopyWhole(char (&field)[N], const std::string& text) {
    // A text that is too long writes nothing at all, so the field is empty only if the caller
    // zeroed it first. A 24-byte field takes 23 characters and refuses 24.
    if (text.size() + 1 <= N) std::memcpy(field, text.c_str(), text.size() + 1);
}

std::string Ansi(const std::wstring& text) { return kdx::ToNarrow(text); }
template <size_t N>
std::wstring FromAnsi(const char (&field)[N]) {
    return kdx::ToWide(FieldText(field));
}

// A missing key reads as 0.
uint32_t Num(ZBJson& item, const char* key) { return static_cast<uint32_t>(item.getNumber(key, 0)); }

uint32_t TodayYmd() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Packs the local date as yyyymmdd. tm_year counts from 1900 and tm_mon from 0, so tm_mon 4
    // and tm_mday 7 contribute 507.
    return static_cast<uint32_t>((local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday);
}

// A reply block of the library, freed however the call ends.
struct Reply {
    char* text = nullptr;
    int length = 0;
    // The block is released with delete[], so it must come from new[]; a call that returned no
    // reply leaves null, which is harmless to delete.
    ~Reply() { delete[] text; }
};

}  // namespace

// ---- page reading -------------------------------------------------------------------------

bool ParsePersonsPage(const char* reply, int replyLen, std::vector<std::shared_ptr<PERSONEL_UNIT>>& out,
                      PersonPage& page) {
    // The reply is JSON inside JSON: the envelope carries the paging values, and its "data" is a
    // string that has to be parsed a second time. The paging values are read first, so page holds
    // them even when the function answers false.
    page = PersonPage{};
    ZBJson envelope(false);
    if (reply && replyLen > 0) envelope.parse(reply, static_cast<size_t>(replyLen));
    page.endIndex = envelope.getNumber("end_index", 0);
    page.isEnd = envelope.getNumber("is_end", 0) == 1;
    ZBJson data(false);
    if (!data.parse(envelope.getString("data", ""))) return false;
    auto* list = static_cast<ZBJsonArray*>(data.getArray("list"));
    // A reply without a list counts as a page with no records and still answers true.
    const int count = list ? list->getSize() : 0;
    for (int i = 0; i < count; ++i) {
        ZBJson* item = list->getItem(static_cast<unsigned>(i));
        if (!item) continue;
        auto unit = std::make_shared<PERSONEL_UNIT>();
        // Members the reply does not supply, such as carduuid, CreateDate and imei, stay 0 or
        // empty.
        std::memset(unit.get(), 0, sizeof(PERSONEL_UNIT));
        PERSONEL_UNIT& u = *unit;
        u.ID = Num(*item, "id");
        u.account = Num(*item, "account");
        u.fdGroupID = Num(*item, "group_id");
        u.card_start_valid_time = Num(*item, "card_start_valid_time");
        u.card_end_valid_time = Num(*item, "card_end_valid_time");
        u.Sex = static_cast<uint8_t>(Num(*item, "gender"));
        u.RoomNum = Num(*item, "virtual_num");
        u.CardType = static_cast<uint8_t>(Num(*item, "card_type"));
        u.CardStartValidDate = Num(*item, "card_start_valid_date");
        u.CardEndValidDate = Num(*item, "card_end_valid_date");
        u.fdAppDoorCtrl = Num(*item, "app_door_ctrl");
        u.CardEnable = static_cast<uint8_t>(Num(*item, "card_enable"));
        u.fdSchID = static_cast<uint8_t>(Num(*item, "sch_id"));
        u.fdDoorRight = static_cast<uint8_t>(Num(*item, "right_of_door"));
        CopyCut(u.PersonName, item->getString("name", ""));
        CopyCut(u.fdUserName, item->getString("user_id", ""));
        CopyCut(u.AuthNum, item->getString("auth_num", ""));
        CopyCut(u.MobilePhone, item->getString("mobile_phone", ""));
        CopyCut(u.TelPhone, item->getString("sip_num", ""));
        CopyCut(u.CardNum, item->getString("card_num", ""));
        CopyCut(u.CardPassword, item->getString("card_passwd", ""));
        CopyCut(u.fdAddCardTime, item->getString("add_card_time", ""));
        CopyCut(u.Remark, item->getString("remark", ""));
        out.push_back(std::move(unit));
        // The count includes records from earlier pages, since out is shared by the whole query:
        // with full pages of 1000 the limit of 10000 is met at the end of the tenth.
        if (out.size() >= kPersonQueryLimit) {
            page.full = true;
            return true;
        }
    }
    return true;
}

// ---- conversions --------------------------------------------------------------------------

int PersonInfoToUnit(PERSONEL_INFO* in, PERSONEL_UNIT* out) {
    // CopyWhole depends on this: it leaves a field untouched when the text does not fit, and the
    // zeroed field is then an empty text.
    std::memset(out, 0, sizeof *out);
    out->ID = in->id;
    out->carduuid = in->uuid;
    out->RoomNum = in->virtual_num;
    out->CardStartValidDate = in->card_start_valid_date;
    out->CardEndValidDate = in->card_end_valid_date;
    out->card_start_valid_time = in->card_start_valid_time;
    out->card_end_valid_time = in->card_end_valid_time;
    out->fdAppDoorCtrl = in->app_door_ctrl;
    out->account = in->account;
    out->Sex = in->gender;
    out->CardType = in->card_type;
    out->CardState = in->CardState;
    out->CardEnable = in->card_enable;
    out->fdGroupID = in->group_id;
    out->fdDoorRight = in->right_of_door;
    out->CreateDate = TodayYmd();
    // Both 0, which means no schedule in the pane's record, and 11 become 255.
    if (in->sch_id < 1 || in->sch_id > 10) in->sch_id = 255;
    out->fdSchID = in->sch_id;
    CopyWhole(out->PersonName, kdx::WideToUtf8(in->name));
    CopyWhole(out->CardPassword, Ansi(in->card_passwd));
    CopyWhole(out->CardNum, Ansi(in->card_num));
    CopyWhole(out->fdAddCardTime, Ansi(in->add_card_time));
    CopyWhole(out->fdUserName, Ansi(in->user_id));
    CopyWhole(out->AuthNum, Ansi(in->auth_num));
    CopyWhole(out->MobilePhone, Ansi(in->mobile_phone));
    CopyWhole(out->TelPhone, Ansi(in->sip_num));
    CopyWhole(out->Remark, Ansi(in->remark));
    CopyWhole(out->imei, Ansi(in->CardToDevice));
    return 1;
}

// Writes into out without resetting it first. uuid is not copied, so it keeps whatever the object
// held before.
int UnitToPersonInfo(const PERSONEL_UNIT* in, PERSONEL_INFO* out) {
    out->id = in->ID;
    out->virtual_num = in->RoomNum;
    out->CreateDate = in->CreateDate;
    out->card_start_valid_date = in->CardStartValidDate;
    out->card_end_valid_date = in->CardEndValidDate;
    out->card_start_valid_time = in->card_start_valid_time;
    out->card_end_valid_time = in->card_end_valid_time;
    out->app_door_ctrl = in->fdAppDoorCtrl;
    out->account = in->account;
    out->gender = in->Sex;
    out->card_type = in->CardType;
    out->CardState = in->CardState;
    out->card_enable = in->CardEnable;
    out->group_id = in->fdGroupID;
    out->right_of_door = in->fdDoorRight;
    // The counterpart of the 255 written by PersonInfoToUnit: no schedule goes out as 255 and
    // comes back as 0, while 1 to 10 pass unchanged.
    out->sch_id = in->fdSchID > 10 ? 0 : in->fdSchID;
    out->name = kdx::Utf8ToWide(FieldText(in->PersonName));
    out->card_passwd = FromAnsi(in->CardPassword);
    // An empty CardNum leaves out->card_num as it is, which is empty for a new object; the other
    // texts are overwritten even when empty.
    if (in->CardNum[0] != '\0') out->card_num = FromAnsi(in->CardNum);
    out->add_card_time = FromAnsi(in->fdAddCardTime);
    out->user_id = FromAnsi(in->fdUserName);
    out->auth_num = FromAnsi(in->AuthNum);
    out->mobile_phone = FromAnsi(in->MobilePhone);
    out->sip_num = FromAnsi(in->TelPhone);
    out->remark = FromAnsi(in->Remark);
    out->CardToDevice = FromAnsi(in->imei);
    return 1;
}

// ---- proxy queries ------------------------------------------------------------------------

int CEntranceGuardServer::QueryPersons(int type, const char* filter, std::vector<std::shared_ptr<PERSONEL_UNIT>>* out,
                                       int exact) {
    // The result is 0 on every path, so callers judge the outcome by what was added to out.
    if (!out) return 0;
    int beginIndex = 0;
    // Asks page after page, each starting one past the last index of the page before: an end index
    // of 999 makes the next request begin at 1000. Each turn has its own Reply, so a page's block
    // is freed before the next is requested.
    for (;;) {
        ZBJson data(true);
        data.addNumber("type", type);
        data.addString("filter", filter ? filter : "");
        data.addNumber("exact", exact);
        data.addNumber("begin_index", beginIndex);
        data.addNumber("size_limit", kPersonQueryPage);
        Reply reply;
        const int r = SendCommand(CMD_QUERY_PERSONS, data.writeBuffer(), &reply.text, &reply.length);
        if (r < 0) {
            // The error is reported, and records from earlier pages stay in out.
            ReportServerError(r);
            return 0;
        }
        PersonPage page;
        if (!ParsePersonsPage(reply.text, reply.length, *out, page) || page.full || page.isEnd) return 0;
        // A server that does not move forward would keep the client asking forever.
        if (page.endIndex + 1 <= beginIndex) return 0;
        beginIndex = page.endIndex + 1;
    }
}

// Asks for an exact match and then checks the first record itself, ignoring leading zeros, so 0012
// and 12 count as the same card. A query that fails adds no records and therefore answers false as
// well.
bool CEntranceGuardServer::IsCardNumberUsed(const char* cardNumber) {
    std::vector<std::shared_ptr<PERSONEL_UNIT>> found;
    QueryPersons(4, cardNumber, &found, 1);
    return !found.empty() && EqualIgnoringLeadingZeros(found[0]->CardNum, cardNumber ? cardNumber : "");
}

bool CEntranceGuardServer::IsUserIdUsed(const char* userId) {
    std::vector<std::shared_ptr<PERSONEL_UNIT>> found;
    QueryPersons(6, userId, &found, 1);
    // Unlike card numbers, user ids must match character for character; a null id is compared as
    // an empty text.
    return !found.empty() && FieldText(found[0]->fdUserName) == (userId ? userId : "");
}

namespace {
// Serves both all-person record types, which share the member names used here. The query may
// collect up to 10000 persons, more than either capacity, and those beyond the capacity are left
// out.
template <typename Info>
int LoadAll(CEntranceGuardServer& proxy, Info** out, int capacity) {
    std::vector<std::shared_ptr<PERSONEL_UNIT>> all;
    proxy.QueryPersons(8, "", &all, 0);
    // The array always has the full capacity, whatever the number of persons. It passes to the
    // caller, who frees it with delete[]; only the first filled entries, as returned, hold
    // persons.
    auto* infos = new Info[static_cast<size_t>(capacity)];
    int filled = 0;
    for (const auto& u : all) {
        if (filled >= capacity) break;
        Info& info = infos[filled++];
        info.id = u->ID;
        info.virtualNum = u->RoomNum;
        info.groupId = u->fdGroupID;
        // FieldText bounds the read from the record and CopyCut bounds the write, so neither side
        // relies on the source field having a NUL.
        CopyCut(info.cardNum, FieldText(u->CardNum).c_str());
        CopyCut(info.sipNum, FieldText(u->TelPhone).c_str());
        CopyCut(info.name, FieldText(u->PersonName).c_str());
    }
    *out = infos;
    return filled;
}
}  // namespace

int CEntranceGuardServer::LoadPersonBaseInfos(CPersonBaseInfo** out) {
    // A null out is refused before the server is asked. Otherwise *out receives an array even when
    // no person was found and the result is 0, so it has to be freed in that case too.
    if (!out) return 0;
    return LoadAll(*this, out, kPersonBaseCapacity);
}

int CEntranceGuardServer::LoadPersonAttendanceInfos(CPersonAttendanceInfo** out) {
    if (!out) return 0;
    // Only the members common to both types are filled: word stays 0 and days stays null.
    return LoadAll(*this, out, kPersonAttendanceCapacity);
}
