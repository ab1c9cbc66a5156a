// Value types: rectangle geometry, the wide string, and the date helpers'
// edge cases (a Python cross-check of the date arithmetic runs separately,
// date_vs_python.py).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ZBFC/ZBDateTime.h"
#include "ZBFC/ZBString.h"
#include "ZBFC/ZBTypes.h"
#include "platform/base/codepage.h"

namespace {
// Copies the text into a std::wstring, so that EXPECT_EQ compares characters and not pointers and
// the copy outlives a temporary such as s.Left(5).
std::wstring W(const ZBString& s) { return std::wstring(static_cast<const wchar_t*>(s)); }
}  // namespace

// Unlike the Win32 PtInRect, which leaves out the right and bottom edges, this one counts them as
// inside. isValid refuses a zero extent only: the width 3 - 5 = -2 passes.
TEST(ZBRect, EdgesCountAsInsideAndZeroExtentsAreInvalid) {
    const ZBRect r(0, 0, 10, 10);
    EXPECT_TRUE(r.PtInRect(10, 10));
    EXPECT_TRUE(r.PtInRect(0, 0));
    EXPECT_FALSE(r.PtInRect(11, 10));
    EXPECT_FALSE(r.PtInRect(-1, 5));
    EXPECT_TRUE(ZBRect(5, 5, 3, 8).isValid());  // negative width counts as valid
    EXPECT_FALSE(ZBRect(5, 5, 5, 8).isValid());
    ZBRect d(10, 10, 30, 40);
    // Each edge moves inwards by its own amount, so the width shrinks by 4 and the height by 6.
    // InflateRect with the same values undoes it.
    d.DeflateRect(2, 3);
    EXPECT_TRUE(d == ZBRect(12, 13, 28, 37));
    d.InflateRect(2, 3);
    EXPECT_TRUE(d == ZBRect(10, 10, 30, 40));
    EXPECT_TRUE(ZBRect(7) == 7);
    EXPECT_TRUE((ZBRect(1, 2, 3, 4) + ZBRect(1, 1, 1, 1)) == ZBRect(2, 3, 4, 5));
    // Guards against a new member or a virtual method, either of which would make the type larger
    // than a RECT.
    static_assert(sizeof(ZBRect) == sizeof(RECT));
}

TEST(ZBString, EmptyNeverNullAndCopies) {
    ZBString empty;
    ASSERT_NE(empty.Tchar(), nullptr);
    EXPECT_EQ(empty.Length(), 0);
    ZBString fromNull(static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(fromNull.Length(), 0);
    ZBString s(L"abc");
    s = static_cast<const wchar_t*>(nullptr);  // a null source changes nothing
    EXPECT_EQ(W(s), L"abc");
    EXPECT_EQ(W(ZBString(-12)), L"-12");
    ZBString f;
    f = 1.5f;
    // A float is written with six decimals, as %f does.
    EXPECT_EQ(W(f), L"1.500000");
    EXPECT_TRUE(ZBString(L"Ab") == L"Ab");
    EXPECT_FALSE(ZBString(L"Ab") == L"ab");
}

// The operator appends to its left operand and returns the result, so an expression with + changes
// the variable it starts from. Copy the string first if the old text is still needed.
TEST(ZBString, PlusChangesTheLeftOperandToo) {
    ZBString ab(L"ab");
    ZBString result = ab + L"c";
    EXPECT_EQ(W(ab), L"abc");
    EXPECT_EQ(W(result), L"abc");
    ZBString self(L"xy");
    // Source and target are the same string, so the old text has to survive while the buffer
    // grows. The returned value is dropped because the effect on self is what counts.
    self + self;  // appends a copy of its own old text
    EXPECT_EQ(W(self), L"xyxy");
}

TEST(ZBString, PiecesFindInsertDelete) {
    ZBString s(L"hello world");
    EXPECT_EQ(W(s.Left(5)), L"hello");
    EXPECT_EQ(W(s.Right(5)), L"world");
    // A count of -1 takes everything up to the end.
    EXPECT_EQ(W(s.Mid(6, -1)), L"world");
    EXPECT_EQ(W(s.Mid(2, 3)), L"llo");
    EXPECT_EQ(W(s.Left(99)), L"hello world");  // clamped, never past the end
    EXPECT_EQ(s.Find(L'o'), 4);
    EXPECT_EQ(s.RFind(L'o'), 7);
    EXPECT_EQ(s.Find(L'z'), -1);

    ZBString abc(L"abc");
    // Position 3, the length, is the last one accepted and appends. Position 4 is refused with 0
    // and leaves the text alone.
    EXPECT_EQ(abc.Insert(4, L'x'), 0);
    EXPECT_EQ(W(abc), L"abc");
    EXPECT_EQ(abc.Insert(3, L'x'), 1);
    EXPECT_EQ(W(abc), L"abcx");
    // The text overload returns 0 although it inserts, so its result cannot be read like that of
    // the single-character one.
    EXPECT_EQ(abc.Insert(1, const_cast<wchar_t*>(L"--")), 0);
    EXPECT_EQ(W(abc), L"a--bcx");
    abc.Delete(1, 2);
    EXPECT_EQ(W(abc), L"abcx");
    abc.Delete(2, 100);  // to the end at most
    EXPECT_EQ(W(abc), L"ab");
}

TEST(ZBString, FormatIsCutAt1023Characters) {
    ZBString s;
    s.Format(L"%ls-%d", L"n", 7);
    EXPECT_EQ(W(s), L"n-7");
    const std::wstring longText(3000, L'x');
    s.Format(L"%ls", longText.c_str());
    EXPECT_EQ(s.Length(), 1023);
}

TEST(ZBString, SafeConversionsRefuseShortBuffers) {
    char out[8];
    // The filler leaves no zero byte in the buffer, so EXPECT_STREQ passes only if the conversion
    // writes its own terminator.
    std::memset(out, 'z', sizeof out);
    // The size includes the terminator: "abc" needs 4, so 3 is refused with 0 and not cut short.
    EXPECT_EQ(ZBString::SafeW2A(out, 3, L"abc"), 0);
    EXPECT_EQ(ZBString::SafeW2A(out, 4, L"abc"), 1);
    EXPECT_STREQ(out, "abc");
    wchar_t wide[8];
    EXPECT_EQ(ZBString::SafeA2W(wide, 3, "abc"), 0);
    EXPECT_EQ(ZBString::SafeA2W(wide, 4, "abc"), 1);
    EXPECT_EQ(std::wstring(wide), L"abc");
    // Bytes, not characters, decide under a multi-byte code page.
    if (kdx::AnsiCodePageName() == "UTF-8") {
        char small[4];
        EXPECT_EQ(ZBString::SafeW2A(small, 4, L"门禁"), 0);  // 6 bytes and the NUL
        char big[8];
        // Each of the two characters takes 3 bytes in UTF-8, so 7 bytes are needed with the NUL: 4
        // fail and 8 are enough.
        EXPECT_EQ(ZBString::SafeW2A(big, 8, L"门禁"), 1);
        EXPECT_STREQ(big, "门禁");
    }
}

TEST(ZBDateTime, CalendarHelpers) {
    EXPECT_EQ(ZBDateTime::GetDayOfWeekByDate(2024, 1, 1), 1);  // Monday
    // A date that does not exist gives 0, and IsWeekEnd answers 1 for it, so neither result shows
    // that the date was valid.
    EXPECT_EQ(ZBDateTime::GetDayOfWeekByDate(2024, 2, 30), 0);
    EXPECT_EQ(ZBDateTime::IsWeekEnd(2024, 2, 30), 1);
    EXPECT_EQ(ZBDateTime::IsWeekEnd(2024, 3, 2), 1);  // Saturday
    EXPECT_EQ(ZBDateTime::IsWeekEnd(2024, 3, 4), 0);
    // 1900 is divisible by 100 but not by 400 and has no leap day; 2000 has one. A month outside 1
    // to 12 gets 30 days.
    EXPECT_EQ(ZBDateTime::GetDaysByYearAndMonth(1900, 2), 28);
    EXPECT_EQ(ZBDateTime::GetDaysByYearAndMonth(2000, 2), 29);
    EXPECT_EQ(ZBDateTime::GetDaysByYearAndMonth(2024, 13), 30);
    EXPECT_EQ(ZBDateTime::GetStartDayOfWeekByYearAndMonth(1900, 1), 1);
    // Before 1900 only the year's own months count.
    EXPECT_EQ(ZBDateTime::GetStartDayOfWeekByYearAndMonth(1899, 1), 1);
}

TEST(ZBDateTime, OffsetsAndDifferences) {
    ZBDateTime d(2024, 3, 5, 10, 0, 0);
    d.OffDate(-5);
    // Five days back from 5 March crosses the leap day: 4, 3, 2, 1 March, then 29 February. The
    // time of day is unchanged.
    EXPECT_EQ(d.GetInitegerDate(), 20240229u);
    EXPECT_EQ(d.GetInitegerTime(), 100000u);
    ZBDateTime nye(2023, 12, 31);
    nye.OffDate(1);
    EXPECT_EQ(nye.GetInitegerDate(), 20240101u);
    ZBDateTime late(2024, 1, 1, 23, 30, 0);
    late.OffTime(3600);
    EXPECT_EQ(late.GetHour(), 24);  // no day carry
    EXPECT_EQ(late.GetDay(), 1);

    // Both end days count, so the 5th to the 10th is 6 and a day minus itself is 1. A left date
    // earlier than the right one gives 0, not a negative number.
    EXPECT_EQ(ZBDateTime(2024, 1, 10) - ZBDateTime(2024, 1, 5), 6);
    EXPECT_EQ(ZBDateTime(2024, 1, 5) - ZBDateTime(2024, 1, 10), 0);
    EXPECT_EQ(ZBDateTime(2024, 1, 5) - ZBDateTime(2024, 1, 5), 1);
    EXPECT_EQ(ZBDateTime(2018, 1, 2, 0, 0, 0).duration(ZBDateTime(2018, 1, 1, 12, 0, 0)), 43200);
    EXPECT_EQ(ZBDateTime(2010, 5, 5).duration(ZBDateTime(2001, 1, 1)), 0);
    // The arguments are HHMMSS numbers and the result is in seconds: 08:30:00 to 17:30:00 is 9 *
    // 3600 = 32400. A reversed pair gives 0.
    EXPECT_EQ(ZBDateTime::GetDuration(83000, 173000), 32400);
    EXPECT_EQ(ZBDateTime::GetDuration(173000, 83000), 0);
    EXPECT_EQ(ZBDateTime::GetDaysFromTowDates(20240101, 20240105), 0);
    // Days are numbered from 1 January of year 0, which is day 1. The 366 days of that year put 1
    // January of year 1 at 367.
    EXPECT_EQ(ZBDateTime(0, 1, 1).GetDays(), 1u);
    EXPECT_EQ(ZBDateTime(1, 1, 1).GetDays(), 367u);  // year 0 is a leap year
}

TEST(ZBDateTime, GetDatesWritesEveryDayOrNothing) {
    ZBDateTime from(2023, 12, 30), to(2024, 1, 2);
    ZBDateTime out[4];
    // Gives the slots a recognisable time beforehand, so the check below can tell that GetDates
    // writes the dates only.
    for (auto& d : out) d.SetTime(7, 8, 9);
    // Both ends are included: 30 and 31 December, 1 and 2 January. The array must hold them all;
    // with room for 3 the call returns 0, as it does for a reversed range.
    EXPECT_EQ(ZBDateTime::GetDates(&from, &to, out, 4), 4);
    EXPECT_EQ(out[0].GetInitegerDate(), 20231230u);
    EXPECT_EQ(out[3].GetInitegerDate(), 20240102u);
    EXPECT_EQ(out[3].GetInitegerTime(), 70809u);  // the time fields are left alone
    EXPECT_EQ(ZBDateTime::GetDates(&from, &to, out, 3), 0);
    EXPECT_EQ(ZBDateTime::GetDates(&to, &from, out, 4), 0);
}
