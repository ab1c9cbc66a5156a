// The checks of the door-station property page as tables, and the door
// schedule text's spans.
#include <gtest/gtest.h>

#include <string>

#include "manager/deviceadmin/config/PropertyChecks.h"
#include "platform/base/codepage.h"

namespace {

TEST(PropertyChecks, Tables) {
    struct Range {
        std::wstring text;
        unsigned lo, hi;
        bool ok;
    };
    // Both bounds belong to the range. The digits must be ASCII, so the full-width form of 554 is
    // refused, while a leading zero is accepted and 05 counts as 5.
    const Range ranges[] = {
        {L"554", 554, 65535, true},
        {L"65535", 554, 65535, true},
        {L"553", 554, 65535, false},
        {L"65536", 554, 65535, false},
        {L"", 554, 65535, false},
        {L"55 4", 554, 65535, false},
        {L"\uFF15\uFF15\uFF14", 554, 65535, false},
        {L"4", 5, 480, false},
        {L"481", 5, 480, false},
        {L"5", 5, 480, true},
        {L"480", 5, 480, true},
        {L"05", 5, 480, true},
    };
    for (const Range& r : ranges) {
        const PropertyRefusal refusal = CheckNumberRange(r.text, r.lo, r.hi);
        // A refusal converts to true when the value is rejected, hence the negation.
        EXPECT_EQ(!refusal, r.ok) << kdx::WideToUtf8(r.text);
        if (refusal) {
            EXPECT_EQ(refusal.id, 100055u);
        }
    }
    struct User {
        std::wstring text;
        uint32_t id;
        wchar_t ch;
    };
    // For a forbidden character the refusal carries the first one found, so the message can name
    // it; an empty name has its own id and no character.
    const User users[] = {
        {L"gate_1", 0, 0}, {L"gate/1", 250, L'/'}, {L"gate.1", 250, L'.'}, {L"", 215, 0}, {L"a+b-c", 0, 0}};
    for (const User& u : users) {
        const PropertyRefusal r = CheckLoginUser(u.text);
        EXPECT_EQ(r.id, u.id) << kdx::WideToUtf8(u.text);
        EXPECT_EQ(r.ch, u.ch) << kdx::WideToUtf8(u.text);
    }
    // Up to eight digits, or none at all.
    EXPECT_FALSE(CheckDoorPin(L"12345678"));
    EXPECT_FALSE(CheckDoorPin(L""));
    EXPECT_EQ(CheckDoorPin(L"123456789").id, 100059u);
    EXPECT_EQ(CheckDoorPin(L"12a4").id, 100059u);
    // Excess length and a non-digit have separate ids here, whereas the door PIN uses one for
    // both.
    EXPECT_EQ(CheckEmergencyPassword(L"123456789").id, 416u);
    EXPECT_EQ(CheckEmergencyPassword(L"12x").id, 465u);
    EXPECT_FALSE(CheckEmergencyPassword(L""));
    EXPECT_EQ(CheckNameCharacters(L"Gate#1").ch, L'#');
    EXPECT_EQ(TrimBlanks(L"  Gate A  "), L"Gate A");

    DoorSpan spans[8];
    // Entries are day@start@end with times as HHMM numbers. Day 1 has two; the 0@0 entry of day 2
    // is an unused slot and is not counted, as the last check shows.
    ASSERT_EQ(DoorScheduleSpans("door_sch,1@0800@1200,1@1300@1730,2@0@0", 1, spans, 8), 2);
    EXPECT_EQ(spans[1].start, 1300);
    EXPECT_EQ(spans[1].end, 1730);
    EXPECT_EQ(DoorScheduleSpans("door_sch,", 1, spans, 8), 0);
    EXPECT_EQ(DoorScheduleSpans("door_sch,2@0@0", 2, spans, 8), 0);
}

}  // namespace
