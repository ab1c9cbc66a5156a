/*
 * Turns picture strings into fields, writes a SYSTEMTIME through those fields, and changes dates
 * by field, by days or by months. Parse makes the list that Format walks, with Text writing one
 * field at a time. Step, Set, AddDays and AddMonths finish in Normalised, so the day of the week
 * follows the new date. Weekdays and day sums go through a running day count, while month and year
 * changes work on the fields and then pull the day back into the month. The functions keep no
 * state between calls.
 */
#include "platform/ui/src/controls/date_format.h"

#include <algorithm>
#include <cstdio>

#include "platform/ui/commctrl.h"

namespace kdx::ui::dt {
namespace {

constexpr size_t kMaxFields = 64;
const wchar_t* const kMonths[] = {L"January", L"February", L"March",     L"April",   L"May",      L"June",
                                  L"July",    L"August",   L"September", L"October", L"November", L"December"};
const wchar_t* const kDays[] = {L"Sunday", L"Monday", L"Tuesday", L"Wednesday", L"Thursday", L"Friday", L"Saturday"};

std::wstring Number(int v, int width) {
    wchar_t buf[16];
    // Widths above 2 still pad to two digits only; a four-letter year comes out right because
    // years 1601..9999 have four digits anyway.
    std::swprintf(buf, 16, width >= 2 ? L"%02d" : L"%d", v);
    return buf;
}

// Day numbers of the proleptic Gregorian calendar (day 0 is 0000-03-01) and back.
long long DayNumber(int y, int m, int d) {
    // From the civil-from-days algorithm's inverse, shifted so March starts the year.
    y -= m <= 2;
    // Division in C++ rounds toward zero, so negative years are shifted by 399 first to get the
    // floor: year -1 belongs to era -1, not 0.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    // Days before the month, with March as month 0: April gives (153 + 2) / 5 = 31 and May (306 +
    // 2) / 5 = 61. A leap day falls at the very end of such a year and disturbs no other month.
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

void FromDayNumber(long long z, int* y, int* m, int* d) {
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    // The divisions take the leap days out before dividing by 365. Day 1460 is the 29 February
    // closing the fourth year: 1460 - 1 = 1459, and 1459 / 365 = 3, so it stays in year 3 as day
    // 365.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Inverse of the month formula in DayNumber: day 30 gives 152 / 153 = 0 (March), day 31 gives
    // 157 / 153 = 1 (April).
    const long long mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

// The remainder is taken twice because % keeps the sign of a negative value: Wrap(0, 1, 31) has -1
// % 31 = -1, then 30, and returns 31.
int Wrap(int v, int lo, int hi) {
    const int span = hi - lo + 1;
    return lo + (((v - lo) % span) + span) % span;
}

}  // namespace

std::vector<Field> Parse(std::wstring_view p) {
    std::vector<Field> out;
    auto literal = [&](std::wstring text) {
        // Neighbouring literals merge into one field, so quoted text followed by a plain separator
        // takes one of the kMaxFields places.
        if (!out.empty() && out.back().kind == Kind::Literal)
            out.back().literal += text;
        else if (out.size() < kMaxFields)
            out.push_back(Field{Kind::Literal, 0, std::move(text)});
    };
    for (size_t i = 0; i < p.size() && out.size() < kMaxFields;) {
        const wchar_t c = p[i];
        if (c == L'\'') {
            // Text in quotes; '' (inside quotes or on its own) is one quote mark.
            std::wstring text;
            // Doubled quotes inside the text add one mark and are skipped as a pair: 'o''clock'
            // gives o'clock. Without a closing quote the text runs to the end of the picture, and
            // i then lands past the end and stops the loop.
            size_t j = i + 1;
            for (; j < p.size(); ++j) {
                if (p[j] != L'\'') {
                    text += p[j];
                } else if (j + 1 < p.size() && p[j + 1] == L'\'') {
                    text += L'\'';
                    ++j;
                } else {
                    break;
                }
            }
            if (j == i + 1 && j < p.size()) text = L"'";  // '' on its own
            literal(text);
            i = j + 1;
            continue;
        }
        size_t run = 1;
        while (i + run < p.size() && p[i + run] == c) ++run;
        Kind kind = Kind::Literal;
        int width = static_cast<int>(run);
        switch (c) {
        case L'd':
            kind = run >= 3 ? Kind::WeekDay : Kind::Day;
            // Text only tells four letters from fewer, so "ddddd" acts as "dddd" and shows the
            // long name.
            width = std::min(width, 4);
            break;
        case L'M':
            kind = run >= 3 ? Kind::MonthName : Kind::Month;
            width = std::min(width, 4);
            break;
        case L'y':
            kind = Kind::Year;
            // Three letters or more count as a full year; one and two letters show the year within
            // its century, without and with a leading zero.
            width = run >= 3 ? 4 : (run == 1 ? 1 : 2);
            break;
        case L'h':
            kind = Kind::Hour12;
            width = std::min(width, 2);
            break;
        case L'H':
            kind = Kind::Hour24;
            width = std::min(width, 2);
            break;
        case L'm':
            kind = Kind::Minute;
            width = std::min(width, 2);
            break;
        case L's':
            kind = Kind::Second;
            width = std::min(width, 2);
            break;
        case L't':
            kind = Kind::AmPm;
            width = std::min(width, 2);
            break;
        default: break;
        }
        // Letters with no meaning here, and separators, are kept as they stand, a whole run at a
        // time.
        if (kind == Kind::Literal)
            literal(std::wstring(p.substr(i, run)));
        else
            out.push_back(Field{kind, width, {}});
        i += run;
    }
    return out;
}

std::wstring Text(const Field& f, const SYSTEMTIME& st) {
    switch (f.kind) {
    case Kind::Literal: return f.literal;
    case Kind::Day: return Number(st.wDay, f.width);
    case Kind::WeekDay: {
        // The weekday is worked out from the date; st.wDayOfWeek is not read, so a stale value
        // there does not show.
        const std::wstring name = kDays[DayOfWeek(st.wYear, st.wMonth, st.wDay)];
        return f.width >= 4 ? name : name.substr(0, 3);
    }
    case Kind::Month: return Number(st.wMonth, f.width);
    case Kind::MonthName: {
        // Clamping keeps the table index within 0..11 even for a month of 0 or above 12.
        const std::wstring name = kMonths[std::clamp<int>(st.wMonth, 1, 12) - 1];
        return f.width >= 4 ? name : name.substr(0, 3);
    }
    case Kind::Year: return f.width >= 4 ? Number(st.wYear, 4) : Number(st.wYear % 100, f.width);
    // Midnight and noon both show as 12, and 13 shows as 1.
    case Kind::Hour12: return Number(st.wHour % 12 == 0 ? 12 : st.wHour % 12, f.width);
    case Kind::Hour24: return Number(st.wHour, f.width);
    case Kind::Minute: return Number(st.wMinute, f.width);
    case Kind::Second: return Number(st.wSecond, f.width);
    case Kind::AmPm: return f.width >= 2 ? (st.wHour < 12 ? L"AM" : L"PM") : (st.wHour < 12 ? L"A" : L"P");
    }
    return {};
}

std::wstring Format(const std::vector<Field>& fields, const SYSTEMTIME& st) {
    std::wstring out;
    for (const auto& f : fields) out += Text(f, st);
    return out;
}

std::wstring DefaultPicture(DWORD style) {
    // The time style is several bits, one shared with DTS_UPDOWN, so the whole mask must match; a
    // plain & would take a date picker with spin buttons for a time picker.
    if ((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) return L"H:mm:ss";
    if (style & DTS_LONGDATEFORMAT) return L"yyyy'年'M'月'd'日'";
    return L"yyyy/M/d";
}

int DaysInMonth(int year, int month) {
    static const int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 31;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDaysIn[month - 1];
}

int DayOfWeek(int year, int month, int day) {
    // 1970-01-01 was a Thursday.
    const long long n = DayNumber(year, month, day) - DayNumber(1970, 1, 1);
    // n % 7 may be as low as -6, so 7 is added before the Thursday offset of 4. For 1969-12-31, n
    // is -1 and (-1 + 7 + 4) % 7 = 3, Wednesday.
    return static_cast<int>(((n % 7) + 7 + 4) % 7);
}

bool Valid(const SYSTEMTIME& st) {
    return st.wYear >= 1601 && st.wYear <= 9999 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
           st.wDay <= DaysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60;
}

int Compare(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    const WORD x[] = {a.wYear, a.wMonth, a.wDay, a.wHour, a.wMinute, a.wSecond};
    const WORD y[] = {b.wYear, b.wMonth, b.wDay, b.wHour, b.wMinute, b.wSecond};
    for (int i = 0; i < 6; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

SYSTEMTIME Normalised(SYSTEMTIME st) {
    if (st.wMonth >= 1 && st.wMonth <= 12) st.wDayOfWeek = static_cast<WORD>(DayOfWeek(st.wYear, st.wMonth, st.wDay));
    return st;
}

SYSTEMTIME Step(const SYSTEMTIME& in, Kind kind, int delta) {
    SYSTEMTIME st = in;
    switch (kind) {
    // No carry into the month: one step up from 31 January gives 1 January.
    case Kind::Day: st.wDay = static_cast<WORD>(Wrap(st.wDay + delta, 1, DaysInMonth(st.wYear, st.wMonth))); break;
    case Kind::Month:
    case Kind::MonthName:
        st.wMonth = static_cast<WORD>(Wrap(st.wMonth + delta, 1, 12));
        // A day the new month lacks becomes its last day, so 31 March steps to 30 April; stepping
        // back then gives 30 March.
        st.wDay = static_cast<WORD>(std::min<int>(st.wDay, DaysInMonth(st.wYear, st.wMonth)));
        break;
    case Kind::Year:
        st.wYear = static_cast<WORD>(Wrap(st.wYear + delta, 1601, 9999));
        st.wDay = static_cast<WORD>(std::min<int>(st.wDay, DaysInMonth(st.wYear, st.wMonth)));
        break;
    case Kind::Hour12:
    // A 12-hour field also steps through all 24 hours, so 11 AM goes on to 12 PM.
    case Kind::Hour24: st.wHour = static_cast<WORD>(Wrap(st.wHour + delta, 0, 23)); break;
    case Kind::Minute: st.wMinute = static_cast<WORD>(Wrap(st.wMinute + delta, 0, 59)); break;
    case Kind::Second: st.wSecond = static_cast<WORD>(Wrap(st.wSecond + delta, 0, 59)); break;
    case Kind::AmPm:
        // Two half-day moves cancel out, so only an odd delta, positive or negative, changes the
        // hour.
        if (delta % 2) st.wHour = static_cast<WORD>((st.wHour + 12) % 24);
        break;
    default: break;
    }
    return Normalised(st);
}

// Each range check comes before the write, so *st is untouched when the answer is false. A day is
// checked against the month and year already in *st.
bool Set(SYSTEMTIME* st, Kind kind, int value, int width) {
    switch (kind) {
    case Kind::Day:
        if (value < 1 || value > DaysInMonth(st->wYear, st->wMonth)) return false;
        st->wDay = static_cast<WORD>(value);
        break;
    case Kind::Month:
    case Kind::MonthName:
        if (value < 1 || value > 12) return false;
        st->wMonth = static_cast<WORD>(value);
        st->wDay = static_cast<WORD>(std::min<int>(st->wDay, DaysInMonth(st->wYear, st->wMonth)));
        break;
    case Kind::Year:
        // Short years are completed around 50: 49 becomes 2049 and 50 becomes 1950. In a
        // four-letter field 49 stays 49 and is refused by the range check.
        if (width < 4 && value < 100) value += value < 50 ? 2000 : 1900;
        if (value < 1601 || value > 9999) return false;
        st->wYear = static_cast<WORD>(value);
        st->wDay = static_cast<WORD>(std::min<int>(st->wDay, DaysInMonth(st->wYear, st->wMonth)));
        break;
    case Kind::Hour12:
        if (value < 1 || value > 12) return false;
        // 12 counts as 0 within its half of the day: typing 12 in the afternoon gives 12, typing 4
        // gives 16.
        st->wHour = static_cast<WORD>((value % 12) + (st->wHour >= 12 ? 12 : 0));
        break;
    case Kind::Hour24:
        if (value < 0 || value > 23) return false;
        st->wHour = static_cast<WORD>(value);
        break;
    case Kind::Minute:
        if (value < 0 || value > 59) return false;
        st->wMinute = static_cast<WORD>(value);
        break;
    case Kind::Second:
        if (value < 0 || value > 59) return false;
        st->wSecond = static_cast<WORD>(value);
        break;
    default: return false;
    }
    *st = Normalised(*st);
    return true;
}

SYSTEMTIME AddDays(const SYSTEMTIME& in, int days) {
    SYSTEMTIME st = in;
    const long long lo = DayNumber(1601, 1, 1), hi = DayNumber(9999, 12, 31);
    // The sum is made in long long and held to the first and last supported dates, so a large step
    // stops at the end of the range.
    const long long n = std::clamp(DayNumber(st.wYear, st.wMonth, st.wDay) + days, lo, hi);
    int y = 0, m = 0, d = 0;
    FromDayNumber(n, &y, &m, &d);
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    return Normalised(st);
}

SYSTEMTIME AddMonths(const SYSTEMTIME& in, int months) {
    SYSTEMTIME st = in;
    // Months are counted from year 0, so one division carries across years: January 2024 is 24288,
    // one less is 24287, which splits into year 2023 and remainder 11, December.
    const int total = std::clamp(st.wYear * 12 + (st.wMonth - 1) + months, 1601 * 12, 9999 * 12 + 11);
    st.wYear = static_cast<WORD>(total / 12);
    st.wMonth = static_cast<WORD>(total % 12 + 1);
    st.wDay = static_cast<WORD>(std::min<int>(st.wDay, DaysInMonth(st.wYear, st.wMonth)));
    return Normalised(st);
}

}  // namespace kdx::ui::dt
