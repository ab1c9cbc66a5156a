/*
 * Checks date conversion between calendar parts, OLE numbers and ISO text in both directions, then
 * how a Value converts between its types. The expected numbers fix the day count, the sign rule
 * before day 0 and the results for null or malformed input.
 */
#include "platform/db/value.h"

#include <gtest/gtest.h>

namespace kdx::db {
namespace {

// Before day 0 the time still counts away from zero: 06:00 on 1899-12-29 is day -1 with fraction
// .25, written -1.25 and not -0.75.
TEST(DateTest, OleDatesAndIsoTextAgree) {
    struct Case {
        DateParts parts;
        double ole;
        const char* iso;
    } cases[] = {
        {{1899, 12, 30, 0, 0, 0}, 0.0, "1899-12-30 00:00:00"},
        {{1900, 1, 1, 0, 0, 0}, 2.0, "1900-01-01 00:00:00"},
        {{2024, 1, 31, 0, 0, 0}, 45322.0, "2024-01-31 00:00:00"},
        {{2024, 2, 29, 12, 0, 0}, 45351.5, "2024-02-29 12:00:00"},
        {{1899, 12, 29, 6, 0, 0}, -1.25, "1899-12-29 06:00:00"},
    };
    for (const Case& c : cases) {
        // 99 matches no case, so a conversion that leaves its output untouched fails.
        double ole = 99;
        ASSERT_TRUE(OleDateFromParts(c.parts, &ole)) << c.iso;
        EXPECT_DOUBLE_EQ(ole, c.ole) << c.iso;
        EXPECT_EQ(IsoFromOleDate(c.ole), c.iso);
        double back = 99;
        ASSERT_TRUE(OleDateFromIso(c.iso, &back));
        EXPECT_DOUBLE_EQ(back, c.ole) << c.iso;
    }
}

TEST(DateTest, RejectsImpossibleDatesAndText) {
    double ole;
    // 2023 has no 29 February, and below, hour 24 is refused instead of rolling over to the next
    // day.
    EXPECT_FALSE(OleDateFromParts({2023, 2, 29, 0, 0, 0}, &ole));
    EXPECT_FALSE(OleDateFromParts({2024, 13, 1, 0, 0, 0}, &ole));
    EXPECT_FALSE(OleDateFromParts({2024, 1, 1, 24, 0, 0}, &ole));
    for (const char* bad : {"", "2024-1", "2024-01-32", "abc", "2024-01-01 x", "25:00:00"})
        EXPECT_FALSE(OleDateFromIso(bad, &ole)) << bad;
    ASSERT_TRUE(OleDateFromIso("10:30", &ole));
    EXPECT_NEAR(ole, 10.5 / 24, 1e-12);
}

TEST(ValueTest, ConversionsFollowTheReaders) {
    EXPECT_EQ(Value().AsInt32(), 0);
    EXPECT_EQ(Value().AsText(), "");
    EXPECT_EQ(Value(42).AsText(), "42");
    // Reading skips leading blanks and stops at the first semicolon.
    EXPECT_EQ(Value("  -17;3;4").AsInt32(), -17);
    EXPECT_EQ(Value("abc").AsInt64(), 0);
    EXPECT_EQ(Value(0.5).AsText(), "0.5");
    EXPECT_EQ(Value::Date(45322.0).AsText(), "2024-01-31");  // midnight: date alone
    EXPECT_EQ(Value::Date(0.75).AsText(), "18:00:00");       // day 0: time alone
    EXPECT_EQ(Value::Date(45322.75).AsText(), "2024-01-31 18:00:00");
    EXPECT_DOUBLE_EQ(Value("2024-01-31 18:00:00").AsOleDate(), 45322.75);
    EXPECT_TRUE(Value::Date(DateParts{2023, 2, 29}).IsNull());
    EXPECT_EQ(Value(static_cast<const char*>(nullptr)).type(), Value::Type::Null);
}

}  // namespace
}  // namespace kdx::db
