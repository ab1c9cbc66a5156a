#pragma once
// A Gregorian date and time of six 16-bit fields, without a time zone, and
// the calendar helpers of the date table and the attendance panes.
//
// Packed forms used across the system: the date as yyyymmdd
// (year * 10000 + month * 100 + day) and the time as hhmmss.
//
// Day counts (operator-, GetDates) include both ends: a date minus itself is
// 1. Weekdays are 0 = Sunday .. 6 = Saturday, counted from Monday
// 1900-01-01; a year before 1900 counts only its own months.
#include "platform/base/wintypes.h"

class ZBDateTime {
public:
    ZBDateTime(unsigned short year = 0, unsigned short month = 0, unsigned short day = 0, unsigned short hour = 0,
               unsigned short minute = 0, unsigned short second = 0);
    ZBDateTime(const ZBDateTime&) = default;
    ZBDateTime& operator=(const ZBDateTime&) = default;
    ~ZBDateTime() {}

    unsigned short GetYear() const { return year_; }
    unsigned short GetMonth() const { return month_; }
    unsigned short GetDay() const { return day_; }
    unsigned short GetHour() const { return hour_; }
    unsigned short GetMinute() const { return minute_; }
    unsigned short GetSecond() const { return second_; }
    void SetDate(unsigned short year, unsigned short month, unsigned short day);
    void SetTime(unsigned short hour, unsigned short minute, unsigned short second);

    static void GetLocalTime(ZBDateTime* out);
    unsigned GetInitegerDate() const;  // yyyymmdd
    unsigned GetInitegerTime() const;  // hhmmss

    static int GetDaysByYearAndMonth(int year, int month);  // 30 outside 1..12
    static int GetDaysByYear(int year);
    static int GetStartDayOfWeekByYearAndMonth(int year, int month);
    static int GetDayOfWeekByDate(int year, int month, int day);  // 0 past the month's end
    static int IsWeekEnd(int year, int month, int day);           // also 1 past the month's end

    // Every day from `from` to `to` (both included) into out[0..]: year,
    // month and day only. The count, or 0 when it would exceed `max` or `to`
    // is before `from`.
    static int GetDates(ZBDateTime* from, ZBDateTime* to, ZBDateTime* out, int max);

    void OffDate(int days);     // the time is untouched
    void OffTime(int seconds);  // no day carry: the hour may pass 23

    long operator-(const ZBDateTime& earlier) const;     // days, both ends counted; 0 when before
    unsigned GetDays() const;                            // day number from year 0 (a leap year)
    unsigned GetTimeStamp(unsigned startYear) const;     // seconds since startYear-01-01 00:00:00
    long duration(const ZBDateTime& other) const;        // seconds, both clamped to 2018-01-01
    static int GetDuration(unsigned from, unsigned to);  // hhmmss values; 0 when from >= to
    static int GetDaysFromTowDates(unsigned, unsigned) { return 0; }

private:
    unsigned short year_;
    unsigned short month_;
    unsigned short day_;
    unsigned short hour_;
    unsigned short minute_;
    unsigned short second_;
};
static_assert(sizeof(ZBDateTime) == 12);
