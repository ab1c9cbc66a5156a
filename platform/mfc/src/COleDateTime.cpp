// Sections: the DATE number / COleDateTimeSpan / setting and reading /
//           formatting / parsing / comparison and arithmetic
#include "platform/mfc/COleDateTime.h"

#include <cmath>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/mfc/src/time_format.h"

// ---- the DATE number -------------------------------------------------------------------------------
namespace {
// The range as linear days: 100-01-01 00:00:00 up to the end of 9999-12-31.
constexpr double kMinLinear = -657434.0;
// The first day past the range, 10000-01-01, so comparisons against it are strict.
constexpr double kEndLinear = 2958466.0;
// Added to a DATE day it gives days from 1970: day 25569 becomes 0, which is 1970-01-01.
constexpr long long kEpochFrom1970 = -25569;  // 1899-12-30 in days from 1970-01-01
// Most whole seconds have no exact value as a fraction of a day, so times closer than this count
// as the same second.
constexpr double kHalfSecond = 0.5 / 86400.0;

// DATE to a position on an ordinary number line of days.
double Linear(DATE dt) {
    // Below zero the whole part of a DATE counts days backwards while the fraction still runs
    // forward from midnight. So -1.25 is 1899-12-29 06:00, and its place on the line is -1 + 0.25
    // = -0.75. Differences and sums are right only on this line.
    if (dt >= 0) return dt;
    const double day = std::trunc(dt);
    return day + (day - dt);
}

DATE FromLinear(double days) {
    if (days >= 0) return days;
    // Undoes Linear. The floor finds the midnight before the moment: -0.75 gives day -1 and
    // fraction 0.25, written back as -1.25.
    const double day = std::floor(days);
    const double frac = days - day;
    return frac == 0 ? day : day - frac;
}

bool InRange(DATE dt) {
    const double l = Linear(dt);
    // Both ends are moved back half a second because times are later rounded to seconds: a value
    // that would round up to year 10000 is out, and one that rounds up to the first midnight is
    // in.
    return l >= kMinLinear - kHalfSecond && l < kEndLinear - kHalfSecond;
}

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month must be 1 to 12, as it indexes the table. February has 29 days in 2000 but 28 in
    // 1900.
    return month == 2 && leap ? 29 : days[month - 1];
}
}  // namespace

// ---- COleDateTimeSpan --------------------------------------------------------------------------------
void COleDateTimeSpan::SetDateTimeSpan(long days, int hours, int minutes, int seconds) {
    // Parts may exceed their usual range or be negative: 36 hours simply make 1.5 days.
    m_span = days + hours / 24.0 + minutes / 1440.0 + seconds / 86400.0;
    m_status = valid;
}

// The getters for days, hours, minutes and seconds all start from this one rounded total, so they
// agree with each other, and a span a hair under 8 hours does not read as 7:59:59.
long long COleDateTimeSpan::TotalSecondsRounded() const { return std::llround(m_span * 86400.0); }
LONG COleDateTimeSpan::GetDays() const { return static_cast<LONG>(TotalSecondsRounded() / 86400); }
LONG COleDateTimeSpan::GetHours() const { return static_cast<LONG>(TotalSecondsRounded() / 3600 % 24); }
LONG COleDateTimeSpan::GetMinutes() const { return static_cast<LONG>(TotalSecondsRounded() / 60 % 60); }
LONG COleDateTimeSpan::GetSeconds() const { return static_cast<LONG>(TotalSecondsRounded() % 60); }

CString COleDateTimeSpan::Format(LPCWSTR pattern) const {
    std::wstring out;
    wchar_t buf[32];
    for (const wchar_t* p = pattern ? pattern : L""; *p; ++p) {
        // A percent sign at the very end has no letter after it and is copied as it is.
        if (*p != L'%' || !p[1]) {
            out += *p;
            continue;
        }
        switch (*++p) {
        case L'D': std::swprintf(buf, 32, L"%ld", static_cast<long>(GetDays())); break;
        case L'H': std::swprintf(buf, 32, L"%02ld", static_cast<long>(GetHours())); break;
        case L'M': std::swprintf(buf, 32, L"%02ld", static_cast<long>(GetMinutes())); break;
        case L'S': std::swprintf(buf, 32, L"%02ld", static_cast<long>(GetSeconds())); break;
        case L'%': std::swprintf(buf, 32, L"%%"); break;
        // An unknown letter is written back with its percent sign.
        default: std::swprintf(buf, 32, L"%%%lc", static_cast<wint_t>(*p)); break;
        }
        out += buf;
    }
    return CString(std::move(out));
}

// ---- setting and reading ----------------------------------------------------------------------------------
void COleDateTime::CheckRange() {
    // The number is reset together with the status, so an invalid object does not keep an
    // out-of-range value.
    if (!std::isfinite(m_dt) || !InRange(m_dt)) {
        m_dt = 0;
        m_status = invalid;
    } else {
        m_status = valid;
    }
}

COleDateTime::COleDateTime(time_t t) {
    std::tm tm{};
    if (!localtime_r(&t, &tm)) {
        m_status = invalid;
        return;
    }
    // The fields are local time; the zone is not kept. A leap second of 60 would be refused by
    // SetDateTime and leave the object invalid.
    SetDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

COleDateTime::COleDateTime(const SYSTEMTIME& st) {
    // Milliseconds are dropped.
    SetDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

COleDateTime COleDateTime::GetCurrentTime() { return COleDateTime(std::time(nullptr)); }

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
    // The month is tested before DaysInMonth uses it as an index, so the order of these tests
    // matters. Note the result: 0 is success and 1 is failure.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        m_dt = 0;
        m_status = invalid;
        return 1;
    }
    const long long days = kdx::mfc::DaysFromCivil(year, month, day) - kEpochFrom1970;
    const double time = (hour * 3600 + minute * 60 + second) / 86400.0;
    // Day and time are added on the line and then converted: 1899-12-29 06:00 is -1 + 0.25 = -0.75
    // and is stored as -1.25.
    m_dt = FromLinear(static_cast<double>(days) + time);
    m_status = valid;
    return 0;
}

bool COleDateTime::Split(long long* day, int* second) const {
    if (m_status != valid) return false;
    // The day is the DATE's integer part; the time its fraction, forward from that day.
    long long d = static_cast<long long>(std::trunc(m_dt));
    // The size of the fraction is the time of day on both sides of zero, so -1.25 gives 21600
    // seconds, 06:00.
    long long s = std::llround(std::fabs(m_dt - std::trunc(m_dt)) * 86400.0);
    // Rounding can reach a full day: 25569.999999 gives 86400 seconds, which becomes midnight of
    // day 25570. The day goes up for negative dates as well, since time runs forward there too.
    if (s >= 86400) {
        ++d;
        s -= 86400;
    }
    *day = d;
    *second = static_cast<int>(s);
    return true;
}

bool COleDateTime::GetAsTm(std::tm& tm) const {
    long long day;
    int second;
    // A null or invalid value returns false and leaves tm untouched.
    if (!Split(&day, &second)) return false;
    int y, m, d;
    kdx::mfc::CivilFromDays(day + kEpochFrom1970, &y, &m, &d);
    tm = std::tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_hour = second / 3600;
    tm.tm_min = second / 60 % 60;
    tm.tm_sec = second % 60;
    // The second remainder keeps the result within 0 to 6 for days before the epoch: day -10 gives
    // -4, then 3, a Wednesday.
    tm.tm_wday = static_cast<int>(((day + 6) % 7 + 7) % 7);  // day 0 was a Saturday
    tm.tm_yday = static_cast<int>(day + kEpochFrom1970 - kdx::mfc::DaysFromCivil(y, 1, 1));
    tm.tm_isdst = -1;
    return true;
}

namespace {
template <typename F>
int Part(const COleDateTime& t, F f) {
    std::tm tm;
    // The field getters share this path, so each answers -1 for a null or invalid value, and each
    // rounds to the second in the same way.
    return t.GetAsTm(tm) ? f(tm) : -1;
}
}  // namespace

int COleDateTime::GetYear() const {
    return Part(*this, [](const std::tm& t) { return t.tm_year + 1900; });
}
int COleDateTime::GetMonth() const {
    return Part(*this, [](const std::tm& t) { return t.tm_mon + 1; });
}
int COleDateTime::GetDay() const {
    return Part(*this, [](const std::tm& t) { return t.tm_mday; });
}
int COleDateTime::GetHour() const {
    return Part(*this, [](const std::tm& t) { return t.tm_hour; });
}
int COleDateTime::GetMinute() const {
    return Part(*this, [](const std::tm& t) { return t.tm_min; });
}
int COleDateTime::GetSecond() const {
    return Part(*this, [](const std::tm& t) { return t.tm_sec; });
}
int COleDateTime::GetDayOfWeek() const {
    // Counts from 1 for Sunday to 7 for Saturday.
    return Part(*this, [](const std::tm& t) { return t.tm_wday + 1; });
}
int COleDateTime::GetDayOfYear() const {
    return Part(*this, [](const std::tm& t) { return t.tm_yday + 1; });
}

bool COleDateTime::GetAsSystemTime(SYSTEMTIME& st) const {
    std::tm tm;
    if (!GetAsTm(tm)) return false;
    // The weekday stands before the day of the month in SYSTEMTIME, so the order of these values
    // matters.
    st = SYSTEMTIME{static_cast<WORD>(tm.tm_year + 1900), static_cast<WORD>(tm.tm_mon + 1),
                    static_cast<WORD>(tm.tm_wday),        static_cast<WORD>(tm.tm_mday),
                    static_cast<WORD>(tm.tm_hour),        static_cast<WORD>(tm.tm_min),
                    static_cast<WORD>(tm.tm_sec),         0};
    return true;
}

// ---- formatting ----------------------------------------------------------------------------------------
CString COleDateTime::Format(LPCWSTR pattern) const {
    // A null value formats as an empty string, an invalid one as a fixed text.
    if (m_status == null) return CString();
    std::tm tm;
    if (!GetAsTm(tm)) return CString(L"Invalid DateTime");
    return kdx::mfc::FormatTm(pattern, tm);
}

CString COleDateTime::Format(DWORD flags, LCID) const {
    if (m_status == null) return CString();
    std::tm tm;
    if (!GetAsTm(tm)) return CString(L"Invalid DateTime");
    // A time of exactly midnight is left out, so 25569.0 prints as a date alone.
    const bool noTime = (flags & VAR_DATEVALUEONLY) || (tm.tm_hour == 0 && tm.tm_min == 0 && tm.tm_sec == 0);
    // Day 0 stands for a time without a date, so 0.5 prints only its time. VAR_DATEVALUEONLY wins
    // over this rule and over VAR_TIMEVALUEONLY.
    const bool noDate = !(flags & VAR_DATEVALUEONLY) && ((flags & VAR_TIMEVALUEONLY) || std::trunc(m_dt) == 0);
    if (noDate) return kdx::mfc::FormatTm(L"%#H:%M:%S", tm);
    if (noTime) return kdx::mfc::FormatTm(L"%Y/%#m/%#d", tm);
    return kdx::mfc::FormatTm(L"%Y/%#m/%#d %#H:%M:%S", tm);
}

// ---- parsing ------------------------------------------------------------------------------------------------
namespace {
// A cursor over text that must end in a null character; that terminator stops every method.
// Methods move the cursor forward and do not put it back after a failure, so callers that want to
// retry must save it.
struct Reader {
    const wchar_t* p;
    void Blanks() {
        while (*p == L' ' || *p == L'\t') ++p;
    }
    // Up to `maxDigits` digits; -1 when there are none.
    int Number(int maxDigits) {
        if (!std::iswdigit(*p)) return -1;
        int v = 0, n = 0;
        while (std::iswdigit(*p) && n < maxDigits) {
            v = v * 10 + (*p++ - L'0');
            ++n;
        }
        // A digit left over means the number was too long, so "12345" with a limit of 4 fails
        // instead of giving 1234.
        return std::iswdigit(*p) ? -1 : v;
    }
    bool Take(wchar_t c) {
        if (*p != c) return false;
        ++p;
        return true;
    }
};

// "yyyy-M-d", "yyyy/M/d", "yyyy.M.d" or "M/d/yyyy".
bool ReadDate(Reader& r, int* y, int* m, int* d) {
    const wchar_t* start = r.p;
    const int first = r.Number(4);
    if (first < 0) return false;
    // Exactly four leading digits mark the year-first forms.
    const bool yearFirst = r.p - start == 4;
    const wchar_t sep = *r.p;
    if (sep != L'-' && sep != L'/' && sep != L'.') return false;
    ++r.p;
    const int second = r.Number(2);
    // Both separators must be the same, so "2024-5/6" is refused.
    if (second < 0 || !r.Take(sep)) return false;
    const wchar_t* third = r.p;
    // Up to four digits are read here because this may be a day or a year. A day such as 123 gets
    // through and is turned down later by SetDateTime.
    const int last = r.Number(4);
    if (last < 0) return false;
    if (yearFirst) {
        *y = first;
        *m = second;
        *d = last;
        return true;
    }
    // With the month first, only slashes and a four-digit year are taken: "5/6/2024" is May 6,
    // while "5/6/24" fails.
    if (sep != L'/' || r.p - third != 4) return false;
    *m = first;
    *d = second;
    *y = last;
    return true;
}

// "H:mm" or "H:mm:ss", then an optional AM or PM.
bool ReadTime(Reader& r, int* h, int* mi, int* s) {
    *h = r.Number(2);
    if (*h < 0 || !r.Take(L':')) return false;
    *mi = r.Number(2);
    // Only the shape is checked here; hours, minutes and seconds out of range are left to
    // SetDateTime.
    if (*mi < 0) return false;
    *s = 0;
    if (r.Take(L':')) {
        *s = r.Number(2);
        if (*s < 0) return false;
    }
    const wchar_t* before = r.p;
    r.Blanks();
    const wchar_t a = static_cast<wchar_t>(std::towupper(r.p[0]));
    if ((a == L'A' || a == L'P') && std::towupper(r.p[1]) == L'M') {
        // With AM or PM the hour must be 1 to 12. The remainder then turns 12 AM into 0, 12 PM
        // into 12 and 3 PM into 15.
        if (*h < 1 || *h > 12) return false;
        *h = *h % 12 + (a == L'P' ? 12 : 0);
        r.p += 2;
    } else {
        r.p = before;
    }
    return true;
}
}  // namespace

bool COleDateTime::ParseDateTime(LPCWSTR text, DWORD flags, LCID) {
    Reader r{text ? text : L""};
    r.Blanks();
    // The defaults are day 0 of the DATE count, so a time alone such as "6:00" becomes 0.25.
    int y = 1899, m = 12, d = 30, h = 0, mi = 0, s = 0;
    bool ok;
    if (flags & VAR_TIMEVALUEONLY) {
        ok = ReadTime(r, &h, &mi, &s);
    } else {
        const wchar_t* start = r.p;
        ok = ReadDate(r, &y, &m, &d);
        if (ok) {
            // A time may follow after blanks or a 'T'.
            const wchar_t* afterDate = r.p;
            // The 'T' must follow the date directly, as in "2024-05-06T07:08".
            if (!r.Take(L'T')) r.Blanks();
            if (*r.p && !(flags & VAR_DATEVALUEONLY)) {
                ok = ReadTime(r, &h, &mi, &s);
            } else if (*r.p && (flags & VAR_DATEVALUEONLY)) {
                // The date alone counts; a time after it is read and dropped.
                int ih, im, is;
                // The dropped time must still have the right shape, or the whole text is refused,
                // but its range is not checked.
                ok = ReadTime(r, &ih, &im, &is);
            } else {
                r.p = afterDate;
                r.Blanks();
            }
        } else {
            // ReadDate may have moved the cursor before failing, so the text is read again from
            // the start as a time.
            r.p = start;
            ok = !(flags & VAR_DATEVALUEONLY) && ReadTime(r, &h, &mi, &s);
        }
    }
    r.Blanks();
    // The whole text must be used up, so trailing words make it fail. SetDateTime comes last
    // because it writes the result and checks the ranges; any failure replaces the old value with
    // an invalid one.
    if (!ok || *r.p || SetDateTime(y, m, d, h, mi, s) != 0) {
        m_dt = 0;
        m_status = invalid;
        return false;
    }
    return true;
}

// ---- comparison and arithmetic ------------------------------------------------------------------------------
bool COleDateTime::operator==(const COleDateTime& o) const {
    // Valid times less than half a second apart are equal, which hides rounding in the fractions.
    // Two null values are equal, but an invalid one equals nothing, not even itself.
    if (m_status == valid && o.m_status == valid) return std::fabs(Linear(m_dt) - Linear(o.m_dt)) < kHalfSecond;
    return m_status == null && o.m_status == null;
}

bool COleDateTime::operator<(const COleDateTime& o) const {
    // Uses the same half second as ==, so two valid times are never both equal and less.
    return m_status == valid && o.m_status == valid && Linear(o.m_dt) - Linear(m_dt) >= kHalfSecond;
}

bool COleDateTime::operator<=(const COleDateTime& o) const {
    return m_status == valid && o.m_status == valid && Linear(m_dt) - Linear(o.m_dt) < kHalfSecond;
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const {
    COleDateTime r;
    if (m_status != valid || span.m_status != COleDateTimeSpan::valid) {
        // A null date stays null whatever the span is; any other unusable pair gives invalid.
        r.m_status = m_status == null ? null : invalid;
        return r;
    }
    // The sum is made on the line: -1.25 plus 0.5 is -0.75 + 0.5 = -0.25, stored as -1.75, 18:00
    // of the same day. Adding to the raw DATE would give -0.75, a day too late.
    r.m_dt = FromLinear(Linear(m_dt) + span.m_span);
    r.CheckRange();
    return r;
}

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& o) const {
    COleDateTimeSpan span;
    if (m_status != valid || o.m_status != valid) {
        span.m_status = COleDateTimeSpan::invalid;
        return span;
    }
    // Negative when the other time is later.
    span.m_span = Linear(m_dt) - Linear(o.m_dt);
    return span;
}
