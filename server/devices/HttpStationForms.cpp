// Sections: door rights / the card form / the user upload / schedules and
// groups / card and group pages / log items
#include "server/devices/HttpStationForms.h"

#include <tinyxml2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/crypto/codec.h"
#include "common/json/ZBJson.h"
#include "server/db/tables/TableText.h"

using kdx::tables::FieldText;

// ---- door rights ---------------------------------------------------------------------------

void DoorControls(uint8_t right, int* door0, int* door1) {
    *door0 = right == 0 || right == 2 ? 1 : 0;
    *door1 = right == 1 || right == 2 ? 1 : 0;
}

// The reverse of DoorControls: (1,0) gives 0, (0,1) gives 1, (1,1) gives 2 and (0,0) gives 3. A
// pair with some other value in it falls through to 0.
uint8_t DoorRightOf(int door0, int door1) {
    if (door0 == 1 && door1 == 1) return 2;
    if (door0 == 0 && door1 == 1) return 1;
    if (door0 == 0 && door1 == 0) return 3;
    return 0;
}

// ---- the card form ---------------------------------------------------------------------------

namespace {
// Encoding keeps an '&' or '=' inside a person's text from starting another form field.
std::string Enc(std::string_view text) { return kdx::crypto::PercentEncode(text); }

// yyyymmdd then hhmmss, zero-filled.
std::string Period(uint32_t date, uint32_t time) {
    char buf[32];
    // The widths are minimums that keep the leading zeros: 20240105 and 93000 become
    // "20240105093000". Two ten-digit values still fit the buffer. ScanPeriod splits such a text
    // again by position.
    std::snprintf(buf, sizeof buf, "%08u%06u", date, time);
    return buf;
}
}  // namespace

// Builds the form body for one card from the record. Texts are percent-encoded, numbers are
// written as they are stored, without the replacements UserCsvLine makes for account, schedule and
// group.
std::string CardForm(const PERSONEL_UNIT& p) {
    int d0 = 0, d1 = 0;
    DoorControls(p.fdDoorRight, &d0, &d1);
    std::string f = "username=" + Enc(FieldText(p.PersonName));
    f += "&door_ctrl_0=" + std::to_string(d0) + "&door_ctrl_1=" + std::to_string(d1);
    f += "&passwd=" + Enc(FieldText(p.CardPassword));
    // Bit n of the mask becomes app_door_option_n, so 5 is sent as 1, 0, 1, 0. CardRecord puts the
    // mask together again from the same names.
    for (int bit = 0; bit < 4; ++bit)
        f += "&app_door_option_" + std::to_string(bit) + "=" + std::to_string((p.fdAppDoorCtrl >> bit) & 1);
    f += "&gender=" + std::to_string(p.Sex);
    f += "&identify_num=" + Enc(FieldText(p.AuthNum));
    f += "&card_num=" + Enc(FieldText(p.CardNum));
    f += "&SOD=" + Period(p.CardStartValidDate, p.card_start_valid_time);
    f += "&EOD=" + Period(p.CardEndValidDate, p.card_end_valid_time);
    f += "&sip_num=" + Enc(FieldText(p.TelPhone));
    f += "&account=" + std::to_string(p.account);
    f += "&cellphone_num=" + Enc(FieldText(p.MobilePhone));
    f += "&room_num=" + std::to_string(p.RoomNum);
    f += "&group_id=" + std::to_string(p.fdGroupID);
    f += "&sch_id=" + std::to_string(p.fdSchID);
    f += "&enable_card=" + std::to_string(p.CardEnable);
    return f + "\r\n\r\n";
}

// ---- the user upload ----------------------------------------------------------------------------

namespace {
// A person's text as one CSV field: a line break becomes a space (a text
// never starts a row of its own); a comma or a quote makes it quoted.
std::string CsvField(std::string_view text) {
    std::string out;
    bool quote = false;
    // Quotes are doubled as they are copied, but whether the field needs outer quotes is known
    // only after the last character. For example, Li, "Bo" becomes "Li, ""Bo""", and a CR LF pair
    // becomes two spaces.
    for (char c : text) {
        if (c == '\r' || c == '\n') c = ' ';
        if (c == ',' || c == '"') quote = true;
        out += c;
        if (c == '"') out += '"';
    }
    return quote ? "\"" + out + "\"" : out;
}
}  // namespace

// The column order here must match UserCsvLine field by field, and both need the same withUserId.
// There are 22 columns without UserId and 23 with it, so a column added to one function has to be
// added at the same place in the other.
std::string UserCsvHeader(bool withUserId) {
    return std::string("Enable,") + (withUserId ? "UserId," : "") +
           "Username,Card_type,ID_Number,Card_Number,Private_PIN,door1Allowed, door2Allowed, Gender, "
           "Valid_Start_Date,Valid_End_Date, Virtual_Number, Sip_Number, account, Cellphone, Schedule_id, "
           "Group_id, appButton, appQr, appBle, appNfc,addTime\n";
}

// Writes one row under UserCsvHeader. The group comes from the groupId argument, not from
// p.fdGroupID, so the caller decides which group id the row carries.
std::string UserCsvLine(const PERSONEL_UNIT& p, uint32_t groupId, bool withUserId) {
    int d0 = 0, d1 = 0;
    DoorControls(p.fdDoorRight, &d0, &d1);
    // Numbers bring their own trailing comma, while text fields have it added by hand. Only the
    // last field, the add time, goes without one.
    auto n = [](long long v) { return std::to_string(v) + ","; };
    std::string line = n(p.CardEnable);
    if (withUserId) line += CsvField(FieldText(p.fdUserName)) + ",";
    line += CsvField(FieldText(p.PersonName)) + "," + n(p.CardType);
    line += CsvField(FieldText(p.AuthNum)) + "," + CsvField(FieldText(p.CardNum)) + "," +
            CsvField(FieldText(p.CardPassword)) + ",";
    // The column door1Allowed takes door 0 and door2Allowed takes door 1. A Sex above 1 is written
    // as 2.
    line += n(d0) + n(d1) + n(p.Sex <= 1 ? p.Sex : 2);
    line += Period(p.CardStartValidDate, p.card_start_valid_time) + "," +
            Period(p.CardEndValidDate, p.card_end_valid_time) + ",";
    // The cast prints the unsigned value as signed, so 0xFFFFFFFF appears as -1.
    line += n(static_cast<int32_t>(p.RoomNum)) + CsvField(FieldText(p.TelPhone)) + ",";
    // Here 0xFFFFFFFF is written as 0 instead of the -1 the cast would give.
    line += n(p.account == 0xFFFFFFFFu ? 0 : static_cast<int32_t>(p.account));
    line += CsvField(FieldText(p.MobilePhone)) + ",";
    // Schedule 255 and group 65535 are written as 0; other values keep their number.
    line += n(p.fdSchID == 255 ? 0 : p.fdSchID) + n(groupId == 65535 ? 0 : static_cast<int32_t>(groupId));
    for (int bit = 0; bit < 4; ++bit) line += n((p.fdAppDoorCtrl >> bit) & 1);
    return line + CsvField(FieldText(p.fdAddCardTime)) + "\n";
}

// ---- schedules and groups ----------------------------------------------------------------------

namespace {
// The optional tail of a schedule: its spans (or dates) when they follow the
// "...@..." grammar, else nothing.
std::string Tail(const std::string& text) {
    // The leading comma belongs to the tail, so a schedule without one leaves no empty field:
    // "a@b" gives ",a@b", while "ab" gives nothing.
    return !text.empty() && text.find('@') != std::string::npos ? "," + text : std::string();
}
}  // namespace

// Joins name, holiday id and optional tail, and ends in a comma either way: "Day", 3 and "a@b"
// give "Day@3,a@b,", and without a usable datetime the value is "Day@3,". The result is plain
// text, not percent-encoded like the group forms below.
std::string CardScheduleValue(const VALID_CARD_SCHEDULE_UNIT& s) {
    return FieldText(s.name) + "@" + std::to_string(s.holidayid) + Tail(FieldText(s.datetime)) + ",";
}

// Like the card schedule but without an id after the name: "Rest" with the date text "a@b" gives
// "Rest,a@b,".
std::string HolidayScheduleValue(const HOLIDAY_SCHEDULE_UNIT& s) {
    return FieldText(s.name) + Tail(FieldText(s.date)) + ",";
}

std::string AddGroupBody(const PERSON_GROUP_UNIT& g) {
    return "schid=" + std::to_string(g.schid) + "&groupname=" + Enc(FieldText(g.name));
}

// The group is addressed by stationId, and g.id is not used, so the caller must already know the
// id to send. Encoding the name also keeps out the blanks and '#' for which HttpSetGroup refuses a
// query.
std::string SetGroupQuery(int stationId, const PERSON_GROUP_UNIT& g) {
    return "groupid=" + std::to_string(stationId) + "&schid=" + std::to_string(g.schid) +
           "&groupname=" + Enc(FieldText(g.name));
}

// ---- card and group pages ---------------------------------------------------------------------

namespace {
// Null means either no such child or a child without text, and callers treat both as absent. The
// text belongs to the XML document and is valid only as long as that document lives.
const char* Child(const tinyxml2::XMLElement* e, const char* name) {
    const tinyxml2::XMLElement* c = e->FirstChildElement(name);
    return c ? c->GetText() : nullptr;
}

// An absent or non-numeric text counts as 0, and trailing characters are ignored: "12ab" gives 12.
long Number(const char* text) { return text ? std::strtol(text, nullptr, 10) : 0; }

// "%08d%06d": up to 8 digits of date, then up to 6 of time; a part that
// does not scan is 0.
void ScanPeriod(const char* text, uint32_t* date, uint32_t* time) {
    *date = *time = 0;
    int i = 0;
    // The time scan starts where the date scan stopped. "20240105093000" gives 20240105 and 93000;
    // "2024-01" gives 2024 and 0, because the dash ends the date and then the time at once. The
    // terminating zero stops both loops, so a short text is not read past its end. The text itself
    // must not be null.
    for (; i < 8 && text[i] >= '0' && text[i] <= '9'; ++i) *date = *date * 10 + static_cast<uint32_t>(text[i] - '0');
    for (int k = 0; k < 6 && text[i + k] >= '0' && text[i + k] <= '9'; ++k)
        *time = *time * 10 + static_cast<uint32_t>(text[i + k] - '0');
}

// Parses a page into the caller's document, which must outlive the returned root. A page that does
// not parse or has no total yields null and leaves *total untouched.
const tinyxml2::XMLElement* PageRoot(tinyxml2::XMLDocument& doc, const std::string& xml, long* total) {
    if (doc.Parse(xml.c_str(), xml.size()) != tinyxml2::XML_SUCCESS) return nullptr;
    const tinyxml2::XMLElement* root = doc.RootElement();
    const char* t = root ? Child(root, "total") : nullptr;
    if (!t) return nullptr;
    *total = Number(t);
    return root;
}

// One card into a person record; false when a text does not fit its field.
bool CardRecord(const tinyxml2::XMLElement* item, PERSONEL_UNIT* p) {
    using kdx::tables::FitField;
    bool fits = true;
    auto text = [&](const char* name, char* field, size_t size) {
        // FitField stands before "&& fits" so that it still runs after an earlier misfit. An
        // absent element leaves its field as the caller set it and does not count as a misfit.
        if (const char* t = Child(item, name)) fits = FitField(field, size, t) && fits;
    };
    // strtoul instead of Number, because a uuid above 2147483647 would be clamped where long has
    // 32 bits.
    if (const char* t = Child(item, "uuid")) p->carduuid = static_cast<uint32_t>(std::strtoul(t, nullptr, 10));
    text("user_id", p->fdUserName, sizeof p->fdUserName);
    text("username", p->PersonName, sizeof p->PersonName);
    text("add_time", p->fdAddCardTime, sizeof p->fdAddCardTime);
    if (const char* t = Child(item, "gender")) p->Sex = static_cast<uint8_t>(Number(t));
    if (const char* t = Child(item, "enable_card")) p->CardEnable = static_cast<uint8_t>(Number(t));
    if (const char* t = Child(item, "card_type")) p->CardType = static_cast<uint8_t>(Number(t));
    if (const char* t = Child(item, "sch_id")) p->fdSchID = static_cast<uint8_t>(Number(t));
    if (const char* t = Child(item, "group_id")) p->fdGroupID = static_cast<uint32_t>(Number(t));
    if (const char* t = Child(item, "account")) p->account = static_cast<uint32_t>(Number(t));
    if (const char* t = Child(item, "room_num")) p->RoomNum = static_cast<uint32_t>(Number(t));
    text("cellphone_num", p->MobilePhone, sizeof p->MobilePhone);
    text("sip_num", p->TelPhone, sizeof p->TelPhone);
    if (const char* t = Child(item, "SOD")) ScanPeriod(t, &p->CardStartValidDate, &p->card_start_valid_time);
    if (const char* t = Child(item, "EOD")) ScanPeriod(t, &p->CardEndValidDate, &p->card_end_valid_time);
    text("card_num", p->CardNum, sizeof p->CardNum);
    // The page names this id_num, whereas CardForm sends the same field as identify_num.
    text("id_num", p->AuthNum, sizeof p->AuthNum);
    // A PIN longer than the station's 12 characters is left out, not cut.
    if (const char* t = Child(item, "passwd"); t && std::strlen(t) <= 12) FitField(p->CardPassword, t);
    // Set even when the elements are missing: both then read as 0, and the right becomes 3, no
    // door.
    p->fdDoorRight = static_cast<uint8_t>(DoorRightOf(static_cast<int>(Number(Child(item, "door_ctrl_0"))),
                                                      static_cast<int>(Number(Child(item, "door_ctrl_1")))));
    // Only a value of exactly 1 sets a bit. Bits are added and never cleared, so the mask must
    // start at zero, as it does in ParseCardPage.
    for (int bit = 0; bit < 4; ++bit)
        if (Number(Child(item, ("app_door_option_" + std::to_string(bit)).c_str())) == 1) p->fdAppDoorCtrl |= 1u << bit;
    return fits;
}

// Writes the same card data as CardRecord, but straight from XML to JSON. No field sizes apply, so
// long texts are kept whole and the function has no failure result. Elements that are absent leave
// their key out.
void CardJson(const tinyxml2::XMLElement* item, ZBJson* o) {
    // Element and key often differ: username becomes name, room_num becomes virtual_num. The flag
    // picks between a JSON number and a string; card and phone numbers stay strings, which keeps
    // their leading zeros.
    static const struct {
        const char* element;
        const char* key;
        bool number;
    } kFields[] = {{"uuid", "uuid", true},
                   {"user_id", "user_id", false},
                   {"username", "name", false},
                   {"add_time", "add_card_time", false},
                   {"gender", "gender", true},
                   {"enable_card", "card_enable", true},
                   {"card_type", "card_type", true},
                   {"sch_id", "sch_id", true},
                   {"group_id", "group_id", true},
                   {"account", "account", true},
                   {"room_num", "virtual_num", true},
                   {"cellphone_num", "mobile_phone", false},
                   {"sip_num", "sip_num", false},
                   {"card_num", "card_num", false},
                   {"id_num", "auth_num", false}};
    for (const auto& f : kFields) {
        const char* t = Child(item, f.element);
        if (!t) continue;
        if (f.number)
            o->addNumber(f.key, static_cast<int>(Number(t)));
        else
            o->addString(f.key, t);
    }
    for (const char* which : {"SOD", "EOD"}) {
        const char* t = Child(item, which);
        if (!t) continue;
        uint32_t date = 0, time = 0;
        ScanPeriod(t, &date, &time);
        // The first letter is enough to tell SOD, the start, from EOD, the end.
        const bool start = which[0] == 'S';
        o->addNumber(start ? "card_start_valid_date" : "card_end_valid_date", static_cast<int>(date));
        o->addNumber(start ? "card_start_valid_time" : "card_end_valid_time", static_cast<int>(time));
    }
    // Unlike the keys from the table, right_of_door and app_door_ctrl are written for each card,
    // as 3 and 0 when the elements are missing.
    o->addNumber("right_of_door", DoorRightOf(static_cast<int>(Number(Child(item, "door_ctrl_0"))),
                                              static_cast<int>(Number(Child(item, "door_ctrl_1")))));
    // The PIN follows the limit in CardRecord: with more than 12 bytes the key is left out.
    if (const char* t = Child(item, "passwd"); t && std::strlen(t) <= 12) o->addString("card_passwd", t);
    int app = 0;
    for (int bit = 0; bit < 4; ++bit)
        if (Number(Child(item, ("app_door_option_" + std::to_string(bit)).c_str())) == 1) app |= 1 << bit;
    o->addNumber("app_door_ctrl", app);
}
}  // namespace

// Reads one card page into JSON, records or both; either output may be null. It returns the number
// of items produced, 0 for a total below 1 and -1 for an unreadable page. An item refused as a
// record is not counted, though its JSON entry has already been added.
int ParseCardPage(const std::string& xml, IJson* items, std::vector<PERSONEL_UNIT>* records, int* refused) {
    tinyxml2::XMLDocument doc;
    long total = 0;
    const tinyxml2::XMLElement* root = PageRoot(doc, xml, &total);
    if (!root) return -1;
    if (total < 1) return 0;
    // The cast is unchecked, so items must really be a ZBJsonArray.
    auto* list = items ? static_cast<ZBJsonArray*>(items) : nullptr;
    int produced = 0;
    long seen = 0;
    // Skipped and refused items also advance seen, since continue still runs the loop's step. The
    // total therefore limits items looked at, not items produced.
    for (const tinyxml2::XMLElement* item = root->FirstChildElement("item"); item && seen < total;
         item = item->NextSiblingElement("item"), ++seen) {
        // An item without app_user is kept, as is one with 255; a value such as 3 drops it.
        if (const char* app = Child(item, "app_user"); app && Number(app) != 255) continue;
        if (list) CardJson(item, list->addItem());
        if (records) {
            // Zeroed for each item, so nothing carries over from the previous card and absent
            // elements read as 0.
            PERSONEL_UNIT p{};
            if (!CardRecord(item, &p)) {
                // Only ever added to, so the caller sets the counter to its starting value and can
                // sum over several pages.
                if (refused) ++*refused;
                continue;
            }
            records->push_back(p);
        }
        ++produced;
    }
    return produced;
}

// Appends at most room groups but returns the total the station states, not the number appended.
// With a total of 250 and room for 100, at most 100 are added and 250 is returned, which tells the
// caller that more exist.
int ParseGroupPage(const std::string& xml, std::vector<PERSON_GROUP_UNIT>* groups, size_t room) {
    tinyxml2::XMLDocument doc;
    long total = 0;
    const tinyxml2::XMLElement* root = PageRoot(doc, xml, &total);
    if (!root) return -1;
    if (total < 1) return 0;
    long seen = 0;
    for (const tinyxml2::XMLElement* g = root->FirstChildElement("group"); g && seen < total && room > 0;
         g = g->NextSiblingElement("group"), ++seen) {
        PERSON_GROUP_UNIT u{};
        u.id = static_cast<int32_t>(Number(Child(g, "groupid")));
        u.schid = static_cast<int32_t>(Number(Child(g, "schid")));
        // A name the record cannot hold whole stays empty: no reconciliation
        // matches it, rather than matching a cut name.
        if (const char* name = Child(g, "groupname")) kdx::tables::FitField(u.name, name);
        groups->push_back(u);
        --room;
    }
    // The cap keeps a huge total within int and bounds what a caller may derive from it: 5000000
    // comes back as 100000.
    return static_cast<int>(total > 100000 ? 100000 : total);
}

// ---- log items ------------------------------------------------------------------------------------

void MapLogItem(DEVICE_LOG_UNIT* u) {
    // Station doors count from 1, records from 0: door 2 becomes 1, and 0 stays 0 instead of going
    // below zero. Mapping the same item twice would shift the door again, so it must be done once
    // per item.
    u->door = u->door > 0 ? u->door - 1 : 0;
    // The tests below use this copy, because set overwrites u->type. A code that matches no
    // branch, such as 303 or 502, keeps its type and sub1.
    const uint32_t t = u->type;
    auto set = [&](uint32_t type, uint32_t sub1) {
        u->type = type;
        u->sub1 = sub1;
    };
    // Whole hundreds become the type with sub1 0: 1300 gives type 13. The branches below give sub1
    // from the remainder, as with 504, which becomes type 5 with sub1 4. The run 1101 to 1110
    // instead gets types of its own, 34 to 43.
    if (t == 100 || t == 200 || t == 300 || t == 301 || t == 400 || t == 500 || t == 600 || t == 700 || t == 800 ||
        t == 900 || t == 1000 || t == 1100 || t == 1200 || t == 1300)
        set(t / 100, 0);
    else if (t == 101)
        set(1, 256);
    else if (t == 302) {
        set(3, 0);
        std::snprintf(u->text, sizeof u->text, "%s", "TEMP_PIN_OPEN_DOOR");
    } else if (t == 501 || t == 504)
        set(5, t - 500);
    else if (t == 601 || t == 602)
        set(6, t - 600);
    else if (t >= 1101 && t <= 1110)
        set(t - 1067, 0);
    else if (t >= 1400 && t <= 1405) {
        set(14, (t - 1400) % 3);
        // Two runs of three share sub1 0 to 2, and cardNum tells them apart: 1401 gives sub1 1
        // with "1", 1404 gives sub1 1 with "0". Whatever cardNum held before is overwritten.
        std::snprintf(u->cardNum, sizeof u->cardNum, "%s", t <= 1402 ? "1" : "0");
    } else if (t >= 1500 && t <= 1503)
        set(15, t - 1500);
}

// ---- door config ----------------------------------------------------------------------------------

void ReadDoorOpenConfig(const std::string& xml, int* mode, int* lockDuration) {
    // The outputs change only when their element is found in an accepted reply, so the caller must
    // set defaults first. lockDuration may be null, mode may not.
    tinyxml2::XMLDocument doc;
    if (doc.Parse(xml.c_str(), xml.size()) != tinyxml2::XML_SUCCESS || !doc.RootElement()) return;
    const tinyxml2::XMLElement* root = doc.RootElement();
    const char* code = Child(root, "ResCode");
    // The text is compared, not its number: Number would turn an unreadable code into 0 and so
    // accept it.
    if (!code || std::strcmp(code, "0") != 0) return;
    if (const char* t = Child(root, "P15424")) *mode = static_cast<int>(Number(t));
    if (const char* t = Child(root, "P15683"); t && lockDuration) *lockDuration = static_cast<int>(Number(t));
}
