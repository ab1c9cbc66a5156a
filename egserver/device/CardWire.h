#pragma once
// The binary records of the card service behind an "AUTH_USERNAME" login:
// the card record (212 bytes in version 1, its first 156 in version 0) and
// the 1,032-byte schedule record. Shared by the card commands and the
// door-station simulator.
#include <cstddef>
#include <cstdint>

#include "egserver/device/CardRecords.h"

namespace kdx::cardwire {

inline constexpr size_t kCardRecordV1 = 212;
inline constexpr size_t kCardRecordV0 = 156;
inline constexpr size_t kScheduleRecord = 1032;
inline constexpr uint32_t kOpQuery = 3;

// Byte offsets inside the card record.
enum CardOffset : size_t {
    kOpOff = 0,
    kCardNumOff = 4,
    kCardTypeOff = 28,
    kPinOff = 29,
    kDigitsOff = 41,
    kRoomOff = 52,
    kSipOff = 56,
    kNameOff = 76,
    kSexOff = 108,
    kAuthOff = 109,
    kMobileOff = 129,
    kEndDateOff = 148,
    kEnableOff = 152,
    kSchOff = 155,
    kGroupOff = 156,
    kStartDateOff = 160,
    kDoorRightOff = 164,
    kImeiOff = 180,
};

// Fills a zeroed record of the version's size (version 0 or 1) from person.
void EncodeCard(const PERSONEL_UNIT& person, uint32_t operation, int version, uint8_t* out);
// Copies the record's fields into person (only the fields the record carries).
void DecodeCard(const uint8_t* record, int version, PERSONEL_UNIT* person);

// Builds the schedule record for kind 24, 25 or 26; false for another kind.
bool EncodeSchedule(const void* source, int kind, int value, uint8_t out[kScheduleRecord]);

// Little-endian words; inline, as a log pull reads nine of them a record.
inline uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void WriteU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

}  // namespace kdx::cardwire
