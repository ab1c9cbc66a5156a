/*
 * Checks the byte layout of card and schedule records by encoding filled units and reading the raw
 * bytes at their offsets. Person() supplies a card with several values past what the record can
 * hold, so cuts, terminators and replaced values show in the output. One card is also decoded
 * again to see what survives the round trip.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "egserver/device/CardWire.h"

using namespace kdx::cardwire;

namespace {
PERSONEL_UNIT Person() {
    PERSONEL_UNIT p{};
    std::strcpy(p.CardNum, "12345678");
    p.CardType = 1;
    std::strcpy(p.CardPassword, "999999999999");
    p.RoomNum = 1203;
    // 30 digits for a 20-byte record field, and below 40 letters for a 32-byte one, so that both
    // have to be cut.
    std::memset(p.TelPhone, '7', 30);
    std::memset(p.PersonName, 'N', 40);
    p.Sex = 1;
    std::strcpy(p.AuthNum, "ID-1");
    std::strcpy(p.MobilePhone, "555");
    p.CardEndValidDate = 20301231;
    p.CardStartValidDate = 20240101;
    p.CardEnable = 1;
    p.fdSchID = 200;
    p.fdGroupID = 255;
    p.fdDoorRight = 2;
    std::memcpy(p.imei, "IMEI567890123456", 16);
    return p;
}
// Takes a length instead of stopping at a zero byte, so comparisons can include terminators.
std::string Field(const uint8_t* r, size_t off, size_t n) {
    return std::string(reinterpret_cast<const char*>(r + off), n);
}
}  // namespace

TEST(CardWire, VersionOneRecordLayout) {
    uint8_t r[kCardRecordV1];
    PERSONEL_UNIT p = Person();
    EncodeCard(p, 1, 1, r);
    EXPECT_EQ(ReadU32(r), 1u);
    EXPECT_EQ(Field(r, kDigitsOff, 11), std::string("0000000000") + '\0');
    EXPECT_EQ(Field(r, kSipOff, 20), std::string(20, '7'));  // cut, no terminator
    EXPECT_EQ(Field(r, kNameOff, 32), std::string(31, 'N') + '\0');
    EXPECT_EQ(r[kSexOff], 1);
    EXPECT_EQ(Field(r, kAuthOff, 4), "ID-1");
    EXPECT_EQ(Field(r, kMobileOff, 3), "555");
    EXPECT_EQ(r[kSchOff], 0);               // 128..255 sent as 0
    EXPECT_EQ(ReadU32(r + kGroupOff), 0u);  // 255 sent as 0
    EXPECT_EQ(r[kDoorRightOff], '2');
    // -3 wraps to 4294967293 in the unsigned field and must be sent as 0, while 7 passes
    // unchanged.
    for (auto [group, want] : {std::pair<int32_t, uint32_t>{-3, 0}, {7, 7}}) {
        p.fdGroupID = static_cast<uint32_t>(group);
        EncodeCard(p, 1, 1, r);
        EXPECT_EQ(ReadU32(r + kGroupOff), want);
    }
    // A right of 2 is sent as the character '2'; 7 has no such form and leaves a zero byte.
    p.fdDoorRight = 7;
    EncodeCard(p, 1, 1, r);
    EXPECT_EQ(r[kDoorRightOff], 0);

    PERSONEL_UNIT back{};
    EncodeCard(Person(), 0, 1, r);
    DecodeCard(r, 1, &back);
    EXPECT_STREQ(back.CardNum, "12345678");
    // The round trip loses what the record cut: 40 letters went in, 31 come back.
    EXPECT_EQ(std::string(back.PersonName), std::string(31, 'N'));
    EXPECT_EQ(std::string(back.CardPassword), "999999999999");
    EXPECT_EQ(back.fdDoorRight, 2);
    EXPECT_EQ(back.CardStartValidDate, 20240101u);
}

TEST(CardWire, VersionZeroKeepsOnlyItsFields) {
    uint8_t r[kCardRecordV1];
    // The fill tells bytes the encoder zeroed from bytes it never touched. The buffer has version
    // 1 size, so the byte just behind a version 0 record can be checked.
    std::memset(r, 0xAA, sizeof r);
    EncodeCard(Person(), 1, 0, r);
    EXPECT_EQ(Field(r, kAuthOff, 4), "ID-1");
    for (size_t i = kAuthOff + 20; i < kCardRecordV0; ++i) EXPECT_EQ(r[i], 0) << i;
    EXPECT_EQ(r[kCardRecordV0], 0xAA);  // nothing written past the version 0 size
}

TEST(CardWire, ScheduleRecords) {
    uint8_t r[kScheduleRecord];
    HOLIDAY_SCHEDULE_UNIT h{};
    h.id = 4;
    std::strcpy(h.name, "Spring");
    ASSERT_TRUE(EncodeSchedule(&h, 25, 0, r));
    EXPECT_EQ(ReadU32(r), 25u);
    EXPECT_EQ(ReadU32(r + 4), 4u);
    EXPECT_STREQ(reinterpret_cast<char*>(r + 8), "Spring,");
    std::strcpy(h.date, "20240101 20240102");  // no '@': left out
    EncodeSchedule(&h, 25, 0, r);
    EXPECT_STREQ(reinterpret_cast<char*>(r + 8), "Spring,");
    VALID_CARD_SCHEDULE_UNIT v{};
    v.id = 9;
    v.holidayid = 3;
    std::strcpy(v.name, "Day");
    // With no terminator in datetime, the encoder has to stop at the array's end by itself.
    std::memset(v.datetime, '@', sizeof v.datetime);  // unterminated, over-long list
    EncodeSchedule(&v, 24, 0, r);
    // 1023 characters and the terminator make 1024 bytes of text behind the two leading words.
    EXPECT_EQ(std::strlen(reinterpret_cast<char*>(r + 8)), 1023u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r + 8), 6), "Day@3,");
    PERSON_GROUP_UNIT g{};
    g.id = 5;
    g.schid = 2;
    std::strcpy(g.name, "Staff");
    EncodeSchedule(&g, 26, 1, r);
    // With 1 as the third argument the second word is 1, not the group's id; the id 5 and schid 2
    // travel in the text instead.
    EXPECT_EQ(ReadU32(r + 4), 1u);
    EXPECT_STREQ(reinterpret_cast<char*>(r + 8), "5@2@Staff");
    // A type the encoder doesn't know is refused through the return value.
    EXPECT_FALSE(EncodeSchedule(&g, 27, 0, r));
}
