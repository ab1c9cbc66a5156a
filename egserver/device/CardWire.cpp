/*
 * Translates person and schedule structures to and from the fixed-size records of the card
 * service. EncodeCard and DecodeCard share one table of offsets, and the version decides how many
 * fields take part. The encoders clear the record first, so short texts and skipped fields go out
 * as zeros. Wire texts may fill their field without a terminator, which is why copies go through
 * the two bounded helpers.
 */
#include "egserver/device/CardWire.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace kdx::cardwire {

namespace {
// Text into a wire field: up to the text's NUL, at most n bytes (no
// terminator when it fills the field).
void PutText(uint8_t* field, size_t n, const char* text, size_t textCap) {
    size_t len = strnlen(text, textCap);
    std::memcpy(field, text, len < n ? len : n);
}

// Wire field into a record text: at most cap-1 bytes, always terminated.
void GetText(char* out, size_t cap, const uint8_t* field, size_t n) {
    size_t len = strnlen(reinterpret_cast<const char*>(field), n);
    if (len > cap - 1) len = cap - 1;
    std::memcpy(out, field, len);
    out[len] = 0;
}
}  // namespace

void EncodeCard(const PERSONEL_UNIT& p, uint32_t operation, int version, uint8_t* r) {
    const bool v1 = version == 1;
    std::memset(r, 0, v1 ? kCardRecordV1 : kCardRecordV0);
    WriteU32(r + kOpOff, operation);
    PutText(r + kCardNumOff, 24, p.CardNum, sizeof p.CardNum);
    r[kCardTypeOff] = p.CardType;
    PutText(r + kPinOff, 12, p.CardPassword, sizeof p.CardPassword);
    // Ten ASCII zeros fill offsets 41 to 50; byte 51 stays zero from the clearing above.
    std::memset(r + kDigitsOff, '0', 10);
    WriteU32(r + kRoomOff, p.RoomNum);
    PutText(r + kSipOff, 20, p.TelPhone, sizeof p.TelPhone);
    // The field spans 32 bytes, 76 to 107; writing at most 31 leaves a terminator.
    PutText(r + kNameOff, 31, p.PersonName, sizeof p.PersonName);
    PutText(r + kAuthOff, 20, p.AuthNum, sizeof p.AuthNum);
    // Version 0 leaves sex, mobile number, end date and enable flag zero, although their offsets
    // lie within its 156 bytes.
    if (!v1) return;
    r[kSexOff] = p.Sex;
    PutText(r + kMobileOff, 16, p.MobilePhone, sizeof p.MobilePhone);
    WriteU32(r + kEndDateOff, p.CardEndValidDate);
    r[kEnableOff] = p.CardEnable;
    r[kSchOff] = p.fdSchID >= 128 ? 0 : p.fdSchID;
    int32_t group = static_cast<int32_t>(p.fdGroupID);
    // Group 255 and values that are negative as signed 32-bit numbers are sent as 0.
    WriteU32(r + kGroupOff, (group == 255 || group < 0) ? 0 : p.fdGroupID);
    WriteU32(r + kStartDateOff, p.CardStartValidDate);
    // Rights 0 to 3 travel as ASCII digits, so 2 becomes '2'; larger values are sent as a zero
    // byte.
    r[kDoorRightOff] = p.fdDoorRight <= 3 ? static_cast<uint8_t>('0' + p.fdDoorRight) : 0;
    std::memcpy(r + kImeiOff, p.imei, 16);
}

void DecodeCard(const uint8_t* r, int version, PERSONEL_UNIT* p) {
    GetText(p->CardNum, sizeof p->CardNum, r + kCardNumOff, 24);
    p->CardType = r[kCardTypeOff];
    GetText(p->CardPassword, sizeof p->CardPassword, r + kPinOff, 12);
    p->RoomNum = ReadU32(r + kRoomOff);
    GetText(p->TelPhone, sizeof p->TelPhone, r + kSipOff, 20);
    GetText(p->PersonName, sizeof p->PersonName, r + kNameOff, 32);
    p->Sex = r[kSexOff];
    GetText(p->AuthNum, sizeof p->AuthNum, r + kAuthOff, 20);
    GetText(p->MobilePhone, sizeof p->MobilePhone, r + kMobileOff, 16);
    p->CardEndValidDate = ReadU32(r + kEndDateOff);
    p->CardEnable = r[kEnableOff];
    // The fields below start at or beyond the version 0 fields, and from the group on they lie
    // past its 156 bytes. The person keeps its former values there.
    if (version != 1) return;
    p->fdSchID = r[kSchOff];
    p->fdGroupID = ReadU32(r + kGroupOff);
    p->CardStartValidDate = ReadU32(r + kStartDateOff);
    uint8_t right = r[kDoorRightOff];
    // Undoes the digit form of EncodeCard; a byte outside '0' to '3' is taken as it is.
    p->fdDoorRight = (right >= '0' && right <= '3') ? static_cast<uint8_t>(right - '0') : right;
    std::memcpy(p->imei, r + kImeiOff, 16);
}

// The kind alone decides which structure source is read as, so the two must match. The parameter
// value matters only for kind 26, where it becomes the record's id.
bool EncodeSchedule(const void* source, int kind, int value, uint8_t out[kScheduleRecord]) {
    std::memset(out, 0, kScheduleRecord);
    std::string text;
    uint32_t id = 0;
    auto bounded = [](const char* s, size_t cap) { return std::string(s, strnlen(s, cap)); };
    switch (kind) {
    case 24: {
        const auto* s = static_cast<const VALID_CARD_SCHEDULE_UNIT*>(source);
        id = static_cast<uint32_t>(s->id);
        text = bounded(s->name, sizeof s->name) + "@" + std::to_string(s->holidayid);
        std::string dt = bounded(s->datetime, sizeof s->datetime);
        // A list without '@' is left out. Name "Day", holiday 2 and list "1@x" give "Day@2,1@x,";
        // an empty list gives "Day@2,".
        if (!dt.empty() && dt.find('@') != std::string::npos) text += "," + dt;
        text += ",";
        break;
    }
    case 25: {
        const auto* s = static_cast<const HOLIDAY_SCHEDULE_UNIT*>(source);
        id = static_cast<uint32_t>(s->id);
        text = bounded(s->name, sizeof s->name);
        std::string dates = bounded(s->date, sizeof s->date);
        if (!dates.empty() && dates.find('@') != std::string::npos) text += "," + dates;
        text += ",";
        break;
    }
    case 26: {
        const auto* s = static_cast<const PERSON_GROUP_UNIT*>(source);
        id = static_cast<uint32_t>(value);
        text = std::to_string(s->id) + "@" + std::to_string(s->schid) + "@" + bounded(s->name, sizeof s->name);
        break;
    }
    default: return false;
    }
    WriteU32(out, static_cast<uint32_t>(kind));
    WriteU32(out + 4, id);
    // The station reads a terminated text; a longer list is cut at 1,023.
    if (text.size() > 1023) text.resize(1023);
    // Eight header bytes and 1,023 of text reach offset 1030, so the last byte of the record stays
    // zero as terminator.
    std::memcpy(out + 8, text.data(), text.size());
    return true;
}

}  // namespace kdx::cardwire
