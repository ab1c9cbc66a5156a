#pragma once
// Dates, times and the picture strings of the date and time picker ("d",
// "dd", "ddd", "dddd", "M" .. "MMMM", "yy", "yyyy", "h", "hh", "H", "HH",
// "m", "mm", "s", "ss", "t", "tt", text in single quotes, anything else as
// it stands), as small pure functions.
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

namespace kdx::ui::dt {

enum class Kind {
    Literal,
    Day,        // d, dd
    WeekDay,    // ddd (short), dddd (long): shown only
    Month,      // M, MM
    MonthName,  // MMM (short), MMMM (long)
    Year,       // yy, yyyy
    Hour12,     // h, hh
    Hour24,     // H, HH
    Minute,     // m, mm
    Second,     // s, ss
    AmPm,       // t, tt
};

struct Field {
    Kind kind = Kind::Literal;
    int width = 1;  // how many letters
    std::wstring literal;
    bool Editable() const { return kind != Kind::Literal && kind != Kind::WeekDay; }
};

// At most 64 fields; a longer picture is cut there.
std::vector<Field> Parse(std::wstring_view picture);
std::wstring Text(const Field& f, const SYSTEMTIME& st);
std::wstring Format(const std::vector<Field>& fields, const SYSTEMTIME& st);

// The pictures of the DTS_ styles: short date "yyyy/M/d", long date
// "yyyy'年'M'月'd'日'", time "H:mm:ss".
std::wstring DefaultPicture(DWORD style);

int DaysInMonth(int year, int month);
int DayOfWeek(int year, int month, int day);  // 0 = Sunday
// Valid dates 1601-01-01 .. 9999-12-31 and times of day; the day of the week
// and milliseconds are not checked.
bool Valid(const SYSTEMTIME& st);
// Orders by date and time (the day of the week and milliseconds ignored).
int Compare(const SYSTEMTIME& a, const SYSTEMTIME& b);
// The same instant with its day of the week filled in.
SYSTEMTIME Normalised(SYSTEMTIME st);
// One field moved by `delta` steps, wrapping within its range (the day
// within the month, AM/PM by twelve hours); other fields stay.
SYSTEMTIME Step(const SYSTEMTIME& st, Kind kind, int delta);
// One field set to `value` as typed (a two-digit year in 1950..2049; a
// 12-hour hour keeps AM/PM); false when the value is out of range.
bool Set(SYSTEMTIME* st, Kind kind, int value, int width);
// Days added to a date (across months and years), within 1601..9999.
SYSTEMTIME AddDays(const SYSTEMTIME& st, int days);
SYSTEMTIME AddMonths(const SYSTEMTIME& st, int months);  // the day kept within the month

}  // namespace kdx::ui::dt
