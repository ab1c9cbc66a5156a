#pragma once
// COleDateTime: a date and time as the OLE DATE number, days since
// 30 December 1899 00:00 with the time of day as the fraction, in the
// proleptic Gregorian calendar from 1 January 100 to 31 December 9999.
// Before the epoch the fraction counts forward from the day: -1.25 is
// 29 December 1899 06:00. Components are read to the nearest second.
//
//   linear days L:  DATE >= 0: L = DATE;  DATE < 0: L = trunc(DATE) + |frac(DATE)|
//
// Status: valid, invalid (a failed set or parse, or arithmetic out of the
// range) or null. Comparisons treat values within half a second of each
// other as equal; <, >, <= and >= are false when either value is not valid;
// == holds for two valid values within half a second and for two nulls.
//
// Format(LPCWSTR) takes the strftime codes (%a %A %b %B %c %d %H %I %j %m %M
// %p %S %w %x %X %y %Y %%, and '#' to drop leading zeros: %#d), with the
// C locale's English names. Format() without a pattern writes the system's
// short date "yyyy/M/d" and time "H:mm:ss" (the programs' original locale),
// leaving out a midnight time and the date of a pure time of day.
// ParseDateTime reads "yyyy-M-d", "yyyy/M/d", "yyyy.M.d" or "M/d/yyyy",
// a time "H:mm" or "H:mm:ss" with an optional AM/PM, or both.
//
// Sections: COleDateTimeSpan / COleDateTime
#include <ctime>

#include "platform/base/wintypes.h"
#include "platform/mfc/CString.h"

using DATE = double;
using LCID = DWORD;

// ParseDateTime and Format flags.
constexpr DWORD VAR_TIMEVALUEONLY = 0x00000001;
constexpr DWORD VAR_DATEVALUEONLY = 0x00000002;

// ---- COleDateTimeSpan -----------------------------------------------------------------------------
class COleDateTimeSpan {
public:
    enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTimeSpan() = default;
    explicit COleDateTimeSpan(double days) : m_span(days) {}
    COleDateTimeSpan(long days, int hours, int minutes, int seconds) { SetDateTimeSpan(days, hours, minutes, seconds); }
    void SetDateTimeSpan(long days, int hours, int minutes, int seconds);

    double m_span = 0;
    DateTimeSpanStatus m_status = valid;
    DateTimeSpanStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeSpanStatus status) { m_status = status; }

    double GetTotalDays() const { return m_span; }
    double GetTotalHours() const { return m_span * 24; }
    double GetTotalMinutes() const { return m_span * 24 * 60; }
    double GetTotalSeconds() const { return m_span * 24 * 60 * 60; }
    // Whole days and the remaining hours, minutes and seconds (rounded to the
    // second; negative spans answer negative parts).
    LONG GetDays() const;
    LONG GetHours() const;
    LONG GetMinutes() const;
    LONG GetSeconds() const;
    // %D days, %H %M %S the parts, %% a percent sign.
    CString Format(LPCWSTR pattern) const;

    COleDateTimeSpan operator+(const COleDateTimeSpan& o) const { return COleDateTimeSpan(m_span + o.m_span); }
    COleDateTimeSpan operator-(const COleDateTimeSpan& o) const { return COleDateTimeSpan(m_span - o.m_span); }
    COleDateTimeSpan operator-() const { return COleDateTimeSpan(-m_span); }
    COleDateTimeSpan& operator+=(const COleDateTimeSpan& o) {
        m_span += o.m_span;
        return *this;
    }
    COleDateTimeSpan& operator-=(const COleDateTimeSpan& o) {
        m_span -= o.m_span;
        return *this;
    }
    bool operator==(const COleDateTimeSpan& o) const { return m_status == o.m_status && m_span == o.m_span; }
    bool operator<(const COleDateTimeSpan& o) const { return m_span < o.m_span; }
    bool operator>(const COleDateTimeSpan& o) const { return m_span > o.m_span; }
    bool operator<=(const COleDateTimeSpan& o) const { return m_span <= o.m_span; }
    bool operator>=(const COleDateTimeSpan& o) const { return m_span >= o.m_span; }

private:
    long long TotalSecondsRounded() const;
};

// ---- COleDateTime ---------------------------------------------------------------------------------
class COleDateTime {
public:
    enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default;  // 1899-12-30 00:00:00, valid
    COleDateTime(DATE date) : m_dt(date) { CheckRange(); }
    explicit COleDateTime(time_t t);
    COleDateTime(const SYSTEMTIME& st);
    COleDateTime(int year, int month, int day, int hour, int minute, int second) {
        SetDateTime(year, month, day, hour, minute, second);
    }

    DATE m_dt = 0;
    DateTimeStatus m_status = valid;
    operator DATE() const { return m_dt; }

    // The local date and time now.
    static COleDateTime GetCurrentTime();
    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }

    // 0 on success; 1 (and invalid) for a value out of range.
    int SetDateTime(int year, int month, int day, int hour, int minute, int second);
    int SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }
    // A time of day on 30 December 1899.
    int SetTime(int hour, int minute, int second) { return SetDateTime(1899, 12, 30, hour, minute, second); }

    // -1 when the value is not valid.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 Sunday .. 7 Saturday
    int GetDayOfYear() const;  // 1 .. 366
    bool GetAsSystemTime(SYSTEMTIME& st) const;
    // The components as a struct tm (tm_isdst -1); false when not valid.
    bool GetAsTm(std::tm& tm) const;

    // (DWORD and UINT are one type here: there is no Format(UINT patternId);
    // load the pattern's string and pass it.)
    CString Format(DWORD flags = 0, LCID locale = 0) const;
    CString Format(LPCWSTR pattern) const;
    bool ParseDateTime(LPCWSTR text, DWORD flags = 0, LCID locale = 0);

    bool operator==(const COleDateTime& o) const;
    bool operator!=(const COleDateTime& o) const { return !(*this == o); }
    bool operator<(const COleDateTime& o) const;
    bool operator>(const COleDateTime& o) const { return o < *this; }
    bool operator<=(const COleDateTime& o) const;
    bool operator>=(const COleDateTime& o) const { return o <= *this; }

    COleDateTime operator+(const COleDateTimeSpan& span) const;
    COleDateTime operator-(const COleDateTimeSpan& span) const { return *this + -span; }
    COleDateTimeSpan operator-(const COleDateTime& o) const;
    COleDateTime& operator+=(const COleDateTimeSpan& span) { return *this = *this + span; }
    COleDateTime& operator-=(const COleDateTimeSpan& span) { return *this = *this - span; }

private:
    void CheckRange();
    // Day offset from the epoch and second of the day, rounded; false when not valid.
    bool Split(long long* day, int* second) const;
};
