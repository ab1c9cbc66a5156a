/*
 * Converts door-station card records into PERSONEL_UNIT and writes such persons out again, as JSON
 * fields or as a line of the station's user upload. Decoding refuses a record whose text does not
 * fit its field instead of cutting it. The two writers take any PERSONEL_UNIT, decoded here or
 * not, and expect its texts to be NUL-terminated.
 */
#include "server/devices/StationCards.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "common/crypto/codec.h"
#include "common/json/ZBJson.h"
#include "egserver/device/CardWire.h"

namespace wire = kdx::cardwire;

std::string StationCardNumber(const char* field, size_t size) {
    // A text that fills its field has no NUL, hence the bounded length.
    const std::string text(field, strnlen(field, size));
    // Eight hex digits are four bytes, lowest first: "78563412" gives 0x12345678 and so
    // "0305419896". Eight decimal digits qualify too and are converted; any other text is returned
    // unchanged.
    if (text.size() != 8) return text;
    uint32_t value = 0;
    for (int byte = 0; byte < 4; ++byte) {
        const int hi = kdx::crypto::HexDigitValue(text[byte * 2]), lo = kdx::crypto::HexDigitValue(text[byte * 2 + 1]);
        if (hi < 0 || lo < 0) return text;
        value |= static_cast<uint32_t>(hi * 16 + lo) << (8 * byte);
    }
    char out[16];
    // Ten digits hold the largest 32-bit value, 4294967295, so the padded numbers all have one
    // length.
    std::snprintf(out, sizeof out, "%010u", value);
    return out;
}

namespace {
// Copies a record text into a person field when it fits with its terminator.
template <size_t N>
bool Take(char (&out)[N], const uint8_t* field, size_t size) {
    const size_t len = strnlen(reinterpret_cast<const char*>(field), size);
    // Equal length is refused as well, since the NUL needs a place; out is then left untouched.
    if (len >= N) return false;
    std::memcpy(out, field, len);
    out[len] = 0;
    return true;
}

std::string Csv(const char* text) {
    std::string s = text;
    // Plain texts go out unquoted. Otherwise quotes are doubled, so a"b becomes "a""b", and line
    // breaks stay inside the quotes.
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}
}  // namespace

bool DecodeStationCard(const uint8_t r[kStationCardRecord], PERSONEL_UNIT* p, std::string* refused) {
    const std::string card = StationCardNumber(reinterpret_cast<const char*>(r + wire::kCardNumOff), 24);
    struct {
        bool ok;
        const char* name;
    } const checks[] = {
        {card.size() < sizeof p->CardNum, "card number"},
        {Take(p->CardPassword, r + wire::kPinOff, 12), "PIN"},
        {Take(p->TelPhone, r + wire::kSipOff, 20), "SIP number"},
        {Take(p->PersonName, r + wire::kNameOff, 32), "name"},
        {Take(p->AuthNum, r + wire::kAuthOff, 20), "identity number"},
        {Take(p->MobilePhone, r + wire::kMobileOff, 16), "mobile phone"},
    };
    for (const auto& c : checks)
        if (!c.ok) {
            if (refused) *refused = c.name;
            return false;
        }
    // Copied after the checks because the number, up to 24 characters, is known to fit with its
    // NUL only now. Fields not assigned in this function, such as account, keep the caller's
    // values.
    std::memcpy(p->CardNum, card.c_str(), card.size() + 1);
    p->CardType = r[wire::kCardTypeOff];
    p->RoomNum = wire::ReadU32(r + wire::kRoomOff);
    p->Sex = r[wire::kSexOff];
    p->CardEndValidDate = wire::ReadU32(r + wire::kEndDateOff);
    p->CardEnable = r[wire::kEnableOff];
    p->fdSchID = r[wire::kSchOff];
    p->fdGroupID = wire::ReadU32(r + wire::kGroupOff);
    p->CardStartValidDate = wire::ReadU32(r + wire::kStartDateOff);
    const uint8_t right = r[wire::kDoorRightOff];
    // The right may come as a digit character or as a plain number: '2' (0x32) and 2 both give 2.
    // Other values pass unchanged.
    p->fdDoorRight = right >= '0' && right <= '3' ? static_cast<uint8_t>(right - '0') : right;
    return true;
}

void AddCardItem(ZBJson* item, const PERSONEL_UNIT& c) {
    item->addString("auth_num", c.AuthNum);
    item->addString("card_passwd", c.CardPassword);
    item->addString("card_num", c.CardNum);
    item->addString("name", c.PersonName);
    item->addString("sip_num", c.TelPhone);
    item->addString("mobile_phone", c.MobilePhone);
    item->addNumber("virtual_num", static_cast<int>(c.RoomNum));
    // The casts are signed: a byte of 255 is written as -1, and 32-bit values above 2147483647
    // also turn negative.
    item->addNumber("card_enable", static_cast<int8_t>(c.CardEnable));
    item->addNumber("card_type", static_cast<int8_t>(c.CardType));
    item->addNumber("sch_id", static_cast<int8_t>(c.fdSchID));
    item->addNumber("gender", static_cast<int8_t>(c.Sex));
    item->addNumber("group_id", static_cast<int>(c.fdGroupID));
    item->addNumber("card_start_valid_date", static_cast<int>(c.CardStartValidDate));
    item->addNumber("card_end_valid_date", static_cast<int>(c.CardEndValidDate));
    item->addNumber("right_of_door", static_cast<int8_t>(c.fdDoorRight));
}

// These 21 columns must match the fields array in UserUploadLine in number and order; a column
// added to one needs its counterpart in the other.
const char kUserUploadHeader[] =
    "Card_Number, Username, Private_PIN, Gender, ID_Number, Card_type, Valid_Start_Date, Valid_End_Date, "
    "Virtual_Number, Sip_Number, Cellphone, Group_id, Schedule_id, Enable, building, local, account, reserveds1, "
    "reserveds2, reserveds3, reserveds4\r\n";

std::string UserUploadLine(const PERSONEL_UNIT& p) {
    auto n = [](long long v) { return std::to_string(v); };
    // Values outside the accepted range go out as 0: a gender above 1, a group from 255 up, a
    // schedule above 10, and an account of 0xFFFFFFFF, which would otherwise print as -1.
    const int gender = p.Sex <= 1 ? p.Sex : 0;
    const int group = p.fdGroupID < 255 ? static_cast<int>(p.fdGroupID) : 0;
    const int schedule = p.fdSchID <= 10 ? p.fdSchID : 0;
    const int account = p.account == 0xFFFFFFFFu ? 0 : static_cast<int>(p.account);
    // The door right travels in the 18th column, headed reserveds1; the last three columns stay
    // empty but keep their commas.
    const std::string fields[] = {Csv(p.CardNum),
                                  Csv(p.PersonName),
                                  Csv(p.CardPassword),
                                  n(gender),
                                  Csv(p.AuthNum),
                                  "0",
                                  n(p.CardStartValidDate),
                                  n(p.CardEndValidDate),
                                  n(static_cast<int32_t>(p.RoomNum)),
                                  Csv(p.TelPhone),
                                  Csv(p.MobilePhone),
                                  n(group),
                                  n(schedule),
                                  n(p.CardEnable),
                                  "0",
                                  "0",
                                  n(account),
                                  n(p.fdDoorRight),
                                  "",
                                  "",
                                  ""};
    std::string line;
    // The comma goes before each field but the first, so the line has 20 separators and no
    // trailing one.
    for (size_t i = 0; i < std::size(fields); ++i) line += (i ? "," : "") + fields[i];
    return line + "\r\n";
}
