// Dates and field values.
//
// Sections: calendar arithmetic / OLE dates and ISO text / Value.
#include "platform/db/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kdx::db {
namespace {

// ---- calendar arithmetic ----------------------------------------------------------

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's method).
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Years are counted from March, so a leap day comes last; January and February belong to the
    // year before.
    y -= m <= 2;
    // Division in C++ rounds toward zero, so negative years are shifted to get the floor: y = -1
    // gives -400 / 400 = era -1.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the March-based year: 1 March gives 2 / 5 = 0, and 1 January gives (153 * 10 + 2) / 5
    // = 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years, and 719468 the days from 0000-03-01 to
    // 1970-01-01.
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, using the same March-based years and 400-year eras.
void CivilFromDays(int64_t z, int* y, int* m, int* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out of the day count before dividing by 365, so that the last day of a
    // leap year does not spill into the next year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

// Day 0 of an OLE date, which is -25569 when counted from 1970-01-01.
const int64_t kOleEpoch = DaysFromCivil(1899, 12, 30);

// m must already be in 1..12, because it indexes the table.
int DaysInMonth(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return kDays[m - 1];
}

// Reads an unsigned decimal number of 1..maxDigits digits at *p.
bool ReadNumber(std::string_view s, size_t* p, int maxDigits, int* out) {
    size_t start = *p;
    int v = 0;
    while (*p < s.size() && *p - start < static_cast<size_t>(maxDigits) && s[*p] >= '0' && s[*p] <= '9') {
        v = v * 10 + (s[*p] - '0');
        ++*p;
    }
    // No digit was read: *p has not moved and *out is untouched.
    if (*p == start) return false;
    *out = v;
    return true;
}

// Reads H:MM with optional seconds and leaves *p at the first character it did not use. A second
// colon must be followed by digits, so "10:05:" fails. Ranges are not checked here: "99:99" passes
// and is refused later by OleDateFromParts.
bool ReadTime(std::string_view s, size_t* p, DateParts* parts) {
    if (!ReadNumber(s, p, 2, &parts->hour) || *p >= s.size() || s[*p] != ':') return false;
    ++*p;
    if (!ReadNumber(s, p, 2, &parts->minute)) return false;
    if (*p < s.size() && s[*p] == ':') {
        ++*p;
        if (!ReadNumber(s, p, 2, &parts->second)) return false;
        // Fractions of a second are dropped.
        if (*p < s.size() && s[*p] == '.') {
            ++*p;
            while (*p < s.size() && s[*p] >= '0' && s[*p] <= '9') ++*p;
        }
    }
    return true;
}

// The C library's reading of a leading number: blanks, a sign, digits.
int64_t LeadingInteger(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

}  // namespace

// ---- OLE dates and ISO text ----------------------------------------------------------

bool OleDateFromParts(const DateParts& p, double* oleDate) {
    // The month is tested before DaysInMonth is called, which relies on it.
    if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > DaysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23 ||
        p.minute < 0 || p.minute > 59 || p.second < 0 || p.second > 59)
        return false;
    const double days = static_cast<double>(DaysFromCivil(p.year, p.month, p.day) - kOleEpoch);
    // 1899-12-29 06:00 is day -1 with fraction 0.25, and is stored as -1.25.
    const double frac = (p.hour * 3600 + p.minute * 60 + p.second) / 86400.0;
    // Before the epoch the fraction still counts forward from the day's start,
    // so it is subtracted from the negative day number.
    *oleDate = days < 0 ? days - frac : days + frac;
    return true;
}

bool PartsFromOleDate(double oleDate, DateParts* parts) {
    // The limit is about 8200 years either side of the epoch, which keeps the casts below in
    // range.
    if (!std::isfinite(oleDate) || std::fabs(oleDate) > 3e6) return false;
    double whole = std::trunc(oleDate);
    // The absolute value makes the time count forward on negative days as well: -1.25 gives 21600
    // seconds, or 06:00. Rounding to whole seconds absorbs the small error of the binary fraction.
    int64_t secs = std::llround(std::fabs(oleDate - whole) * 86400.0);
    if (secs >= 86400) {  // rounding reached the next day
        secs -= 86400;
        whole += oleDate < 0 ? -1 : 1;
    }
    CivilFromDays(static_cast<int64_t>(whole) + kOleEpoch, &parts->year, &parts->month, &parts->day);
    parts->hour = static_cast<int>(secs / 3600);
    parts->minute = static_cast<int>(secs / 60 % 60);
    parts->second = static_cast<int>(secs % 60);
    return true;
}

// Returns an empty string for a value PartsFromOleDate refuses.
std::string IsoFromOleDate(double oleDate) {
    DateParts p;
    if (!PartsFromOleDate(oleDate, &p)) return {};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
    return buf;
}

// Accepts a date, a date and time, or a time alone. The whole text must be used up, and *oleDate
// is written only on success.
bool OleDateFromIso(std::string_view s, double* oleDate) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    DateParts parts;
    size_t p = 0;
    // A time of day alone ("10:05:00") lies on day 0.
    if (s.size() >= 3 && (s[1] == ':' || s[2] == ':')) {
        if (!ReadTime(s, &p, &parts) || p != s.size()) return false;
        return OleDateFromParts(parts, oleDate);
    }
    // The year needs exactly four digits, while month and day may have one: "2024-2-9" is read.
    if (!ReadNumber(s, &p, 4, &parts.year) || p != 4 || p >= s.size() || s[p] != '-') return false;
    ++p;
    if (!ReadNumber(s, &p, 2, &parts.month) || p >= s.size() || s[p] != '-') return false;
    ++p;
    if (!ReadNumber(s, &p, 2, &parts.day)) return false;
    if (p < s.size()) {
        if (s[p] != ' ' && s[p] != 'T') return false;
        ++p;
        if (!ReadTime(s, &p, &parts)) return false;
    }
    // Trailing text such as a zone letter is refused here.
    if (p != s.size()) return false;
    // Days that do not exist, such as 2024-02-30, are refused by this call.
    return OleDateFromParts(parts, oleDate);
}

// ---- Value ---------------------------------------------------------------------------

Value Value::Date(double oleDate) {
    Value v;
    v.type_ = Type::Date;
    v.real_ = oleDate;
    return v;
}

Value Value::Date(const DateParts& parts) {
    double d;
    // Parts that name no real date give a default Value; d is read only after a successful
    // conversion.
    return OleDateFromParts(parts, &d) ? Date(d) : Value();
}

Value Value::Blob(std::vector<uint8_t> bytes) {
    Value v;
    v.type_ = Type::Blob;
    // Bytes share text_ with strings; std::string carries its length, so zero bytes survive.
    v.text_.assign(bytes.begin(), bytes.end());
    return v;
}

std::vector<uint8_t> Value::bytes() const {
    if (type_ != Type::Blob) return {};
    return std::vector<uint8_t>(text_.begin(), text_.end());
}

int64_t Value::AsInt64() const {
    switch (type_) {
    case Type::Integer: return int_;
    case Type::Real:
    case Type::Date:
        // The bound lies just under 2^63, about 9.223e18, because casting a larger double to
        // int64_t is undefined.
        if (!std::isfinite(real_) || std::fabs(real_) > 9.2e18) return 0;
        return static_cast<int64_t>(real_);
    // "12abc" reads as 12 and text without a leading number as 0; a number too large is clamped to
    // the int64_t limits.
    case Type::Text: return LeadingInteger(text_);
    default: return 0;
    }
}

double Value::AsReal() const {
    switch (type_) {
    case Type::Integer: return static_cast<double>(int_);
    case Type::Real:
    case Type::Date: return real_;
    case Type::Text: return std::strtod(text_.c_str(), nullptr);
    default: return 0;
    }
}

std::string Value::AsText() const {
    switch (type_) {
    case Type::Integer: return std::to_string(int_);
    case Type::Real: {
        char buf[64];
        // Without a format or precision, to_chars writes the shortest text that reads back as the
        // same double: 2.75 gives "2.75".
        auto r = std::to_chars(buf, buf + sizeof buf, real_);
        return std::string(buf, r.ptr);
    }
    case Type::Text: return text_;
    case Type::Date: {
        std::string iso = IsoFromOleDate(real_);
        // A refused date gives empty text and a year past 9999 gives 20 characters; both skip the
        // fixed offsets below.
        if (iso.size() != 19) return iso;
        // Tested before the midnight case, so 0 reads "00:00:00" and not "1899-12-30".
        if (std::trunc(real_) == 0 && real_ >= 0) return iso.substr(11);    // time of day only
        if (iso.compare(11, 8, "00:00:00") == 0) return iso.substr(0, 10);  // date only
        return iso;
    }
    case Type::Blob: return text_;
    default: return {};
    }
}

double Value::AsOleDate() const {
    switch (type_) {
    case Type::Date:
    case Type::Real: return real_;
    case Type::Integer: return static_cast<double>(int_);
    case Type::Text: {
        double d = 0;
        // Text that is no date gives 0, which is also the number of day 0.
        return OleDateFromIso(text_, &d) ? d : 0;
    }
    default: return 0;
    }
}

bool Value::operator==(const Value& o) const {
    // Types are not converted: Integer 1 differs from Real 1.0, and Date 7 from Integer 7. Two
    // Nulls are equal, unlike in SQL.
    if (type_ != o.type_) return false;
    switch (type_) {
    case Type::Null: return true;
    case Type::Integer: return int_ == o.int_;
    case Type::Real:
    case Type::Date: return real_ == o.real_;
    case Type::Text: return text_ == o.text_;
    case Type::Blob: return text_ == o.text_;
    }
    return false;
}

}  // namespace kdx::db
