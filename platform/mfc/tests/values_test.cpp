// The value classes: COleDateTime against Python's datetime (a table of
// dates across leap years, month ends, the 1900 boundary and the range's
// ends, computed by tests/oledate_reference.py), its status rules and
// comparisons within half a second, CTime in a fixed time zone, the
// collections and the CString members the programs use.
//
// Sections: COleDateTime / CTime / collections / CString
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/mfc/COleDateTime.h"
#include "platform/mfc/CTime.h"
#include "platform/mfc/Collections.h"
#include "platform/mfc/CString.h"
#include "tests/support/TestPaths.h"

namespace {

// ---- COleDateTime -------------------------------------------------------------------------------
std::vector<std::string> Split(const std::string& line, char sep) {
    // Empty fields in the middle are kept, but one after a final separator is not: "a||b" gives
    // three parts, "a|" gives one, and an empty line gives none.
    std::vector<std::string> out;
    std::stringstream ss(line);
    std::string part;
    while (std::getline(ss, part, sep)) out.push_back(part);
    return out;
}

// Reads numbers separated by white space and stops at the first thing that is not one, so a
// malformed field yields a shorter vector and no error. Callers index the result directly and rely
// on the row being complete.
std::vector<int> Ints(const std::string& text) {
    std::vector<int> v;
    std::stringstream ss(text);
    int x;
    while (ss >> x) v.push_back(x);
    return v;
}

// The reference table, or empty when python3 cannot run here.
std::vector<std::string> ReferenceLines() {
    // The shell's and Python's messages are discarded, so a machine without python3 doesn't
    // clutter the test output.
    const std::string command = "python3 " + kdx_test::TestDir() + "/tests/oledate_reference.py 2>/dev/null";
    std::vector<std::string> lines;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return lines;
    // A row has to fit in 511 characters with its line end; a longer one would come back as two
    // entries.
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        lines.push_back(line);
    }
    // popen starts a shell, so a missing python3 shows up here as a non-zero exit status, not as a
    // null pipe above. Rows from a script that failed halfway are thrown away too, so a partial
    // table is never compared.
    if (pclose(p) != 0) lines.clear();
    return lines;
}

// Takes year, month, day, hour, minute and second in that order; p must hold at least six numbers.
COleDateTime Make(const std::vector<int>& p) { return COleDateTime(p[0], p[1], p[2], p[3], p[4], p[5]); }

void ExpectParts(const COleDateTime& t, const std::vector<int>& p) {
    EXPECT_EQ(t.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(t.GetYear(), p[0]);
    EXPECT_EQ(t.GetMonth(), p[1]);
    EXPECT_EQ(t.GetDay(), p[2]);
    EXPECT_EQ(t.GetHour(), p[3]);
    EXPECT_EQ(t.GetMinute(), p[4]);
    EXPECT_EQ(t.GetSecond(), p[5]);
}

// The first field of a row picks the check: D builds a date and reads it back, A adds a span, S
// subtracts two dates, P parses text. Fields are separated by '|', and the parts of a date inside
// a field by spaces.
TEST(OleDateTime, MatchesPythonsDatetime) {
    const std::vector<std::string> lines = ReferenceLines();
    if (lines.empty()) GTEST_SKIP() << "python3 is not available";
    int checked = 0;
    for (const std::string& line : lines) {
        // Adds the row's text to every failure below, including those raised inside ExpectParts.
        SCOPED_TRACE(line);
        const std::vector<std::string> f = Split(line, '|');
        // An assertion, because the branches index f without further checks. Four fields are what
        // S and P rows use; A rows need five and D rows seven.
        ASSERT_GE(f.size(), 4u);
        if (f[0] == "D") {
            const std::vector<int> p = Ints(f[1]);
            const COleDateTime t = Make(p);
            ExpectParts(t, p);
            // m_dt counts days, so 1e-9 is less than a tenth of a millisecond.
            EXPECT_NEAR(t.m_dt, std::stod(f[2]), 1e-9);
            // The DATE number alone gives the same parts back.
            ExpectParts(COleDateTime(std::stod(f[2])), p);
            const std::vector<int> dd = Ints(f[3]);
            EXPECT_EQ(t.GetDayOfWeek(), dd[0]);
            EXPECT_EQ(t.GetDayOfYear(), dd[1]);
            // The format string below contains '|' itself, so Split has cut the expected text into
            // three fields; they are joined again here.
            const std::string want = f[4] + "|" + f[5] + "|" + f[6];
            EXPECT_EQ(kdx::WideToUtf8(t.Format(L"%Y-%m-%d %H:%M:%S|%a %A %b %B|%j %w %y %I %p").str()), want);
        } else if (f[0] == "A") {
            const COleDateTime sum = Make(Ints(f[1])) + COleDateTimeSpan(std::stod(f[2]));
            ExpectParts(sum, Ints(f[3]));
            // The tolerance is wider than for D rows: 1e-6 of a day is about 0.09 seconds, still
            // well under the one-second step of the parts.
            EXPECT_NEAR(sum.m_dt, std::stod(f[4]), 1e-6);
        } else if (f[0] == "S") {
            const COleDateTimeSpan diff = Make(Ints(f[1])) - Make(Ints(f[2]));
            EXPECT_NEAR(diff.GetTotalDays(), std::stod(f[3]), 1e-9);
        } else if (f[0] == "P") {
            COleDateTime t;
            // Field 1 chooses the parse mode: "1" for a time only, "2" for a date only, anything
            // else for no restriction.
            const DWORD flags = f[1] == "1" ? VAR_TIMEVALUEONLY : f[1] == "2" ? VAR_DATEVALUEONLY : 0;
            const bool ok = t.ParseDateTime(kdx::Utf8ToWide(f[2]).c_str(), flags);
            if (f[3] == "invalid") {
                EXPECT_FALSE(ok);
                EXPECT_EQ(t.GetStatus(), COleDateTime::invalid);
            } else {
                EXPECT_TRUE(ok);
                ExpectParts(t, Ints(f[3]));
            }
        }
        ++checked;
    }
    // Catches a script that ends normally but prints too little, which would otherwise pass with
    // hardly anything compared.
    EXPECT_GT(checked, 150);
}

TEST(OleDateTime, StatusRangeAndComparisonsWithinHalfASecond) {
    // 2023 is not a leap year, so 29 February does not exist; the object is still constructed and
    // reports the error through its status.
    COleDateTime bad(2023, 2, 29, 0, 0, 0);
    EXPECT_EQ(bad.GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(bad.GetYear(), -1);
    EXPECT_EQ(bad.Format(L"%Y"), CString(L"Invalid DateTime"));
    COleDateTime t;
    EXPECT_EQ(t.SetDateTime(99, 12, 31, 0, 0, 0), 1);  // before the range
    // Setting only the time makes the invalid object valid again and puts it on 30 December 1899,
    // day zero of the DATE count.
    EXPECT_EQ(t.SetTime(23, 59, 59), 0);
    EXPECT_EQ(t.GetYear(), 1899);
    EXPECT_EQ(t.GetDay(), 30);
    // One more day passes 31 December 9999, the last day of the range, so the sum turns invalid.
    EXPECT_EQ((COleDateTime(9999, 12, 31, 23, 0, 0) + COleDateTimeSpan(1.0)).GetStatus(), COleDateTime::invalid);

    // Within half a second: equal, neither earlier nor later.
    const COleDateTime a(2024, 5, 1, 8, 0, 0);
    // Dividing by 86400 turns seconds into days: 0.4 seconds falls inside the half-second window,
    // 0.6 on the next line falls outside.
    const COleDateTime nearA(a.m_dt + 0.4 / 86400);
    const COleDateTime later(a.m_dt + 0.6 / 86400);
    EXPECT_TRUE(a == nearA);
    EXPECT_FALSE(a < nearA);
    EXPECT_FALSE(nearA > a);
    EXPECT_TRUE(a <= nearA && a >= nearA);
    EXPECT_TRUE(a < later);
    EXPECT_TRUE(later > a);
    EXPECT_FALSE(a == later);
    // Comparisons with a value that is not valid are false; two nulls are equal.
    COleDateTime null1, null2;
    null1.SetStatus(COleDateTime::null);
    null2.SetStatus(COleDateTime::null);
    EXPECT_TRUE(null1 == null2);
    EXPECT_FALSE(a == null1);
    EXPECT_FALSE(a < bad);
    EXPECT_FALSE(bad < a);
    EXPECT_FALSE(a > bad);
    // Both sides are invalid and still not equal, unlike the two nulls above.
    EXPECT_FALSE(bad == COleDateTime(2023, 2, 30, 0, 0, 0));
    EXPECT_EQ(null1.Format(L"%Y"), CString(L""));

    // The system's short forms, a time of day alone, a date alone.
    EXPECT_EQ(a.Format(), CString(L"2024/5/1 8:00:00"));
    EXPECT_EQ(COleDateTime(2024, 5, 1, 0, 0, 0).Format(), CString(L"2024/5/1"));
    // t still holds 23:59:59 on day zero from SetTime above, and the short form leaves that date
    // out.
    EXPECT_EQ(t.Format(), CString(L"23:59:59"));
    EXPECT_EQ(a.Format(VAR_DATEVALUEONLY), CString(L"2024/5/1"));
    // The '#' flag drops leading zeros, while the plain %M keeps both digits.
    EXPECT_EQ(a.Format(L"%#m/%#d %#H:%M"), CString(L"5/1 8:00"));

    // Spans.
    const COleDateTimeSpan span(1, 2, 3, 4);
    EXPECT_EQ(span.GetDays(), 1);
    EXPECT_EQ(span.GetHours(), 2);
    EXPECT_EQ(span.GetMinutes(), 3);
    EXPECT_EQ(span.GetSeconds(), 4);
    EXPECT_EQ(span.Format(L"%D days %H:%M:%S"), CString(L"1 days 02:03:04"));
    // From 30 April 06:00 to 1 May 08:00 is one day and two hours. GetTotalHours counts the whole
    // span, whereas GetHours gives only the part beyond full days.
    EXPECT_NEAR((a - COleDateTime(2024, 4, 30, 6, 0, 0)).GetTotalHours(), 26.0, 1e-6);
}

// ---- CTime -------------------------------------------------------------------------------------------
TEST(Time, LocalPartsFormattingAndArithmetic) {
    // CTime takes its parts as local time, so the expected time_t holds only in a known zone. The
    // setting applies to the whole process and stays in force after this test.
    setenv("TZ", "UTC", 1);
    tzset();
    const CTime t(2024, 2, 29, 13, 4, 5);
    EXPECT_EQ(t.GetTime(), 1709211845);
    EXPECT_EQ(t.GetYear(), 2024);
    // Days count from Sunday as 1.
    EXPECT_EQ(t.GetDayOfWeek(), 5);  // Thursday
    EXPECT_EQ(t.Format(L"%Y-%m-%d %H:%M:%S"), CString(L"2024-02-29 13:04:05"));
    // 2024 is a leap year, so the day after 29 February is 1 March.
    const CTime next = t + CTimeSpan(1, 0, 0, 0);
    EXPECT_EQ(next.GetMonth(), 3);
    EXPECT_EQ(next.GetDay(), 1);
    EXPECT_EQ((next - t).GetTotalSeconds(), 86400);
    EXPECT_TRUE(t < next);
    bool thrown = false;
    try {
        CTime bad(2024, 13, 1, 0, 0, 0);
    } catch (CException* e) {
        // The exception arrives as a pointer that the catcher must release with Delete, so its
        // class is read first.
        thrown = e->IsKindOf(RUNTIME_CLASS(CInvalidArgException));
        e->Delete();
    }
    EXPECT_TRUE(thrown);
    // COleDateTime from a time_t reads local time too.
    const COleDateTime ole(static_cast<time_t>(t.GetTime()));
    EXPECT_EQ(ole.GetHour(), 13);
}

// ---- collections ---------------------------------------------------------------------------------------
TEST(Collections, ArraysGrowInsertRemoveAndRefuseBadIndexes) {
    CArray<int, int> a;
    // Growing an empty array to reach index 3 fills the skipped places with zero: 0 0 0 9.
    a.SetAtGrow(3, 9);
    EXPECT_EQ(a.GetSize(), 4);
    EXPECT_EQ(a[0], 0);
    // Two fives go in before index 1, giving 0 5 5 0 0 9; removing the first three then leaves 0 0
    // 9.
    a.InsertAt(1, 5, 2);
    EXPECT_EQ(a.GetSize(), 6);
    EXPECT_EQ(a[2], 5);
    a.RemoveAt(0, 3);
    EXPECT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a.GetAt(2), 9);
    // Add returns the index of the new element, not the new size.
    EXPECT_EQ(a.Add(7), 3);
    int thrownCount = 0;
    // The array holds 0 0 9 7 here, so index 4 is just past the end, and removing five elements
    // from index 2 runs beyond it.
    const std::vector<std::function<void()>> misuses = {[&] { a.GetAt(4); }, [&] { a.SetAt(-1, 0); },
                                                        [&] { a.RemoveAt(2, 5); }, [&] { a.InsertAt(-1, 0); }};
    for (const auto& bad : misuses) {
        try {
            bad();
        } catch (CException* e) {
            thrownCount += e->IsKindOf(RUNTIME_CLASS(CInvalidArgException)) ? 1 : 0;
            e->Delete();
        }
    }
    EXPECT_EQ(thrownCount, 4);
    CPtrArray ptrs;
    int x = 0;
    ptrs.Add(&x);
    EXPECT_EQ(ptrs[0], &x);
    EXPECT_TRUE(ptrs.IsKindOf(RUNTIME_CLASS(CPtrArray)));
    CStringArray names;
    names.Add(L"a");
    // Source and destination are the same array, so the insertion has to cope with its source
    // moving while it grows.
    names.InsertAt(0, &names);
    EXPECT_EQ(names.GetSize(), 2);
}

TEST(Collections, PointerMapSetsLooksUpRemovesAndIterates) {
    CMapPtrToPtr map;
    std::vector<int> keys(1000);
    // Key i gets the value i + 1, so no stored value is null. The vector must not be resized
    // afterwards, since its element addresses are the keys.
    for (size_t i = 0; i < keys.size(); ++i) map.SetAt(&keys[i], reinterpret_cast<void*>(i + 1));
    EXPECT_EQ(map.GetCount(), 1000);
    void* value = nullptr;
    EXPECT_TRUE(map.Lookup(&keys[500], value));
    EXPECT_EQ(value, reinterpret_cast<void*>(501));
    map[&keys[500]] = reinterpret_cast<void*>(7);
    EXPECT_TRUE(map.Lookup(&keys[500], value));
    EXPECT_EQ(value, reinterpret_cast<void*>(7));
    EXPECT_TRUE(map.RemoveKey(&keys[0]));
    EXPECT_FALSE(map.RemoveKey(&keys[0]));
    EXPECT_FALSE(map.Lookup(&keys[0], value));
    // Every entry once.
    size_t seen = 0;
    uintptr_t sum = 0;
    // GetNextAssoc moves pos on and sets it to null after the last entry, which ends the loop.
    for (POSITION pos = map.GetStartPosition(); pos;) {
        void *k, *v;
        map.GetNextAssoc(pos, k, v);
        ++seen;
        sum += reinterpret_cast<uintptr_t>(v);
    }
    EXPECT_EQ(seen, 999u);
    // The values 1 to 1000 add up to 500500; key 0 took its 1 away and key 500 changed from 501 to
    // 7, which leaves 500005. A skipped entry offset by a repeated one would pass the count but
    // normally not this sum.
    EXPECT_EQ(sum, 1000u * 1001 / 2 - 1 - 501 + 7);
    map.RemoveAll();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.GetStartPosition(), nullptr);
}

// ---- CString -------------------------------------------------------------------------------------------
TEST(CStringMembers, PartsSearchTrimReplaceTokensAndBuffers) {
    CString s(L"  Hello, World  ");
    s.Trim();
    EXPECT_EQ(s, CString(L"Hello, World"));
    EXPECT_EQ(s.Left(5), CString(L"Hello"));
    EXPECT_EQ(s.Right(5), CString(L"World"));
    EXPECT_EQ(s.Mid(7), CString(L"World"));
    EXPECT_EQ(s.Mid(7, 2), CString(L"Wo"));
    // A start beyond the end, like the negative count below, gives an empty string and no
    // exception.
    EXPECT_EQ(s.Mid(50), CString(L""));
    EXPECT_EQ(s.Left(-1), CString(L""));
    EXPECT_EQ(s.Find(L'o'), 4);
    // The search starts at index 5, past the 'o' at 4, but the result still counts from the start
    // of the string.
    EXPECT_EQ(s.Find(L'o', 5), 8);
    EXPECT_EQ(s.Find(L"World"), 7);
    EXPECT_EQ(s.ReverseFind(L'o'), 8);
    EXPECT_EQ(s.FindOneOf(L",!"), 5);
    EXPECT_EQ(s.Replace(L"l", L"L"), 3);
    EXPECT_EQ(s, CString(L"HeLLo, WorLd"));
    EXPECT_EQ(s.CompareNoCase(L"hello, world"), 0);
    // Remove is case-sensitive and finds the three capitals that Replace put in.
    EXPECT_EQ(s.Remove(L'L'), 3);
    s.MakeUpper();
    EXPECT_EQ(s, CString(L"HEO, WORD"));
    CString csv(L"a,,b,c");
    int pos = 0;
    std::vector<std::wstring> tokens;
    // Tokenize skips the empty piece between the two commas and makes pos negative once no token
    // is left, so pos is tested after each call and before the push.
    for (CString t = csv.Tokenize(L",", pos); pos >= 0; t = csv.Tokenize(L",", pos)) tokens.push_back(t.str());
    EXPECT_EQ(tokens, (std::vector<std::wstring>{L"a", L"b", L"c"}));
    CString buffer;
    wchar_t* p = buffer.GetBuffer(10);
    std::wcscpy(p, L"abc");
    // Without an argument the length is taken from the terminating null, so the text written must
    // have one.
    buffer.ReleaseBuffer();
    EXPECT_EQ(buffer.GetLength(), 3);
    p = buffer.GetBuffer(10);
    // An explicit length cuts the string there: "abc" becomes "ab".
    buffer.ReleaseBuffer(2);
    EXPECT_EQ(buffer, CString(L"ab"));
    CString f;
    f.Format(L"%ls:%04d", L"x", 7);
    f.AppendFormat(L"/%d", 8);
    EXPECT_EQ(f, CString(L"x:0007/8"));
    EXPECT_EQ(CString("ascii"), CString(L"ascii"));
    bool thrown = false;
    try {
        // The string has eight characters, so index 99 is out of range and must throw.
        f.GetAt(99);
    } catch (CException* e) {
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
}

}  // namespace
