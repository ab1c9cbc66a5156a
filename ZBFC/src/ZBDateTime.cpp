/*
 * Calendar arithmetic on a date and time kept as six separate fields. Differences and timestamps
 * turn a date into a day count from year 0 through DaysBeforeYear and DaysBeforeMonth, then
 * subtract. OffDate and OffTime change the object in place, and GetDates uses OffDate to list a
 * span of days. No field is range-checked when set, so callers must supply real dates.
 */
#include "ZBFC/ZBDateTime.h"

#include "platform/base/kernel.h"

namespace {
bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days before 1 January of `year`, counted from 1 January of year 0.
long DaysBeforeYear(long year) {
    // Gregorian leap years before `year` are y/4 - y/100 + y/400. For 2000, y is 1999, giving 499
    // - 19 + 4 = 484, so the result is 730000 + 484 + 1 = 730485.
    if (year <= 0) return 0;
    const long y = year - 1;
    return year * 365 + (y / 4 - y / 100 + y / 400) + 1;  // + 1: year 0 itself is a leap year
}

long DaysBeforeMonth(int year, int month) {
    long days = 0;
    for (int m = 1; m < month && m <= 12; ++m) days += ZBDateTime::GetDaysByYearAndMonth(year, m);
    return days;
}
}  // namespace

ZBDateTime::ZBDateTime(unsigned short year, unsigned short month, unsigned short day, unsigned short hour,
                       unsigned short minute, unsigned short second)
    : year_(year), month_(month), day_(day), hour_(hour), minute_(minute), second_(second) {}

void ZBDateTime::SetDate(unsigned short year, unsigned short month, unsigned short day) {
    year_ = year;
    month_ = month;
    day_ = day;
}

void ZBDateTime::SetTime(unsigned short hour, unsigned short minute, unsigned short second) {
    hour_ = hour;
    minute_ = minute;
    second_ = second;
}

void ZBDateTime::GetLocalTime(ZBDateTime* out) {
    if (!out) return;
    SYSTEMTIME st{};
    ::GetLocalTime(&st);
    out->SetDate(st.wYear, st.wMonth, st.wDay);
    out->SetTime(st.wHour, st.wMinute, st.wSecond);
}

// Packs the date as decimal YYYYMMDD, so 5 March 2024 is 20240305 and comparing two numbers
// compares the dates.
unsigned ZBDateTime::GetInitegerDate() const { return year_ * 10000u + month_ * 100u + day_; }
unsigned ZBDateTime::GetInitegerTime() const { return hour_ * 10000u + minute_ * 100u + second_; }

int ZBDateTime::GetDaysByYearAndMonth(int year, int month) {
    switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12: return 31;
    case 2: return IsLeap(year) ? 29 : 28;
    default: return 30;
    }
}

int ZBDateTime::GetDaysByYear(int year) { return IsLeap(year) ? 366 : 365; }

// Returns 0 for Sunday to 6 for Saturday. 1 January 1900 was a Monday, hence the + 1. For February
// 2024 the days since then are 45290 + 31 = 45321, and 45322 % 7 = 4, a Thursday.
int ZBDateTime::GetStartDayOfWeekByYearAndMonth(int year, int month) {
    long days = DaysBeforeMonth(year, month);
    if (year >= 1900) days += DaysBeforeYear(year) - DaysBeforeYear(1900);
    return static_cast<int>((days + 1) % 7);
}

int ZBDateTime::GetDayOfWeekByDate(int year, int month, int day) {
    if (day > GetDaysByYearAndMonth(year, month)) return 0;
    const int first = GetStartDayOfWeekByYearAndMonth(year, month);
    // The second modulo keeps the result in 0..6 even when `day` is zero or negative.
    return ((first + day - 1) % 7 + 7) % 7;
}

int ZBDateTime::IsWeekEnd(int year, int month, int day) {
    const int w = GetDayOfWeekByDate(year, month, day);
    return (w == 0 || w == 6) ? 1 : 0;
}

// Both ends are included, as operator- counts them: 30 January to 2 February gives 4 entries. When
// the span exceeds `max` nothing is written, rather than a cut-off list. Only the date part of
// each entry is set.
int ZBDateTime::GetDates(ZBDateTime* from, ZBDateTime* to, ZBDateTime* out, int max) {
    if (!from || !to || !out) return 0;
    const long count = *to - *from;
    if (count <= 0 || count > max) return 0;
    ZBDateTime day(*from);
    for (long i = 0; i < count; ++i) {
        out[i].SetDate(day.year_, day.month_, day.day_);
        day.OffDate(1);
    }
    return static_cast<int>(count);
}

void ZBDateTime::OffDate(int days) {
    if (days > 0) {
        // Whole months at a time, then day by day: the same result as stepping
        // one day at a time, without the walk.
        long n = days;
        while (n > 0) {
            const int length = GetDaysByYearAndMonth(year_, month_);
            if (day_ + n <= length) {
                day_ = static_cast<unsigned short>(day_ + n);
                break;
            }
            // Spends the days needed to reach the 1st of the next month. 30 January plus 5: 2 are
            // spent, 3 remain, and 1 February plus 3 is the 4th.
            n -= length - day_ + 1;
            day_ = 1;
            if (++month_ > 12) {
                month_ = 1;
                ++year_;
            }
        }
    } else {
        long n = -static_cast<long>(days);
        while (n > 0) {
            if (n < day_) {
                day_ = static_cast<unsigned short>(day_ - n);
                break;
            }
            // Steps back to the last day of the previous month. 3 March 2024 minus 5: 3 are spent,
            // landing on 29 February, and the other 2 give the 27th.
            n -= day_;
            if (--month_ < 1) {
                month_ = 12;
                --year_;
            }
            day_ = static_cast<unsigned short>(GetDaysByYearAndMonth(year_, month_));
        }
    }
}

void ZBDateTime::OffTime(int seconds) {
    const long total = hour_ * 3600L + minute_ * 60L + second_ + seconds;
    hour_ = static_cast<unsigned short>(total / 3600);
    minute_ = static_cast<unsigned short>(total % 3600 / 60);
    second_ = static_cast<unsigned short>(total % 60);
}

// Counts days inclusively, so the same date gives 1. A left side earlier than `earlier` gives 0,
// and the time of day plays no part.
long ZBDateTime::operator-(const ZBDateTime& earlier) const {
    if (GetInitegerDate() < earlier.GetInitegerDate()) return 0;
    return static_cast<long>(GetDays()) - static_cast<long>(earlier.GetDays()) + 1;
}

unsigned ZBDateTime::GetDays() const {
    return static_cast<unsigned>(DaysBeforeYear(year_) + DaysBeforeMonth(year_, month_) + day_);
}

// Seconds since midnight on 1 January of startYear: 2 January 2018 at 00:00:10 with 2018 gives
// 86410. Earlier years give 0.
unsigned ZBDateTime::GetTimeStamp(unsigned startYear) const {
    if (year_ < startYear) return 0;
    const long days = DaysBeforeYear(year_) - DaysBeforeYear(startYear) + DaysBeforeMonth(year_, month_) + day_ - 1;
    return static_cast<unsigned>(days * 86400 + hour_ * 3600L + minute_ * 60L + second_);
}

long ZBDateTime::duration(const ZBDateTime& other) const {
    return static_cast<long>(GetTimeStamp(2018)) - static_cast<long>(other.GetTimeStamp(2018));
}

int ZBDateTime::GetDuration(unsigned from, unsigned to) {
    if (from >= to) return 0;
    // Unpacks HHMMSS as GetInitegerTime builds it. From 93000 to 100010 is 36010 - 34200 = 1810
    // seconds.
    auto seconds = [](unsigned t) { return static_cast<int>(t / 10000 * 3600 + t / 100 % 100 * 60 + t % 100); };
    return seconds(to) - seconds(from);
}
