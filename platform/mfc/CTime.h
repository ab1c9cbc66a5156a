#pragma once
// CTime and CTimeSpan: a moment as seconds since 1970-01-01 00:00 UTC,
// read and built in local time (mktime / localtime). Building a time from
// parts that are out of range throws CInvalidArgException, as the
// framework's checked constructor does. Format takes the codes of
// COleDateTime::Format (English names, whatever the locale).
#include <cstdint>
#include <ctime>

#include "platform/base/wintypes.h"
#include "platform/mfc/CString.h"

class CTimeSpan {
public:
    CTimeSpan() = default;
    explicit CTimeSpan(int64_t seconds) : m_timeSpan(seconds) {}
    CTimeSpan(LONG days, int hours, int minutes, int seconds)
        : m_timeSpan(((static_cast<int64_t>(days) * 24 + hours) * 60 + minutes) * 60 + seconds) {}

    int64_t m_timeSpan = 0;
    int64_t GetDays() const { return m_timeSpan / 86400; }
    int64_t GetTotalHours() const { return m_timeSpan / 3600; }
    int64_t GetTotalMinutes() const { return m_timeSpan / 60; }
    int64_t GetTotalSeconds() const { return m_timeSpan; }
    LONG GetHours() const { return static_cast<LONG>(GetTotalHours() % 24); }
    LONG GetMinutes() const { return static_cast<LONG>(GetTotalMinutes() % 60); }
    LONG GetSeconds() const { return static_cast<LONG>(m_timeSpan % 60); }
    int64_t GetTimeSpan() const { return m_timeSpan; }

    CTimeSpan operator+(CTimeSpan o) const { return CTimeSpan(m_timeSpan + o.m_timeSpan); }
    CTimeSpan operator-(CTimeSpan o) const { return CTimeSpan(m_timeSpan - o.m_timeSpan); }
    auto operator<=>(const CTimeSpan&) const = default;
};

class CTime {
public:
    CTime() = default;
    CTime(int64_t t) : m_time(t) {}
    // Local time; dst -1 lets the C library decide. Throws CInvalidArgException
    // for parts out of range.
    CTime(int year, int month, int day, int hour, int minute, int second, int dst = -1);
    CTime(const SYSTEMTIME& st, int dst = -1);

    int64_t m_time = 0;
    static CTime GetCurrentTime();
    int64_t GetTime() const { return m_time; }
    // The parts in local time.
    bool GetLocalTm(std::tm& tm) const;
    bool GetGmtTm(std::tm& tm) const;
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 Sunday .. 7 Saturday
    bool GetAsSystemTime(SYSTEMTIME& st) const;

    CString Format(LPCWSTR pattern) const;
    CString FormatGmt(LPCWSTR pattern) const;

    CTime operator+(CTimeSpan s) const { return CTime(m_time + s.m_timeSpan); }
    CTime operator-(CTimeSpan s) const { return CTime(m_time - s.m_timeSpan); }
    CTimeSpan operator-(CTime o) const { return CTimeSpan(m_time - o.m_time); }
    CTime& operator+=(CTimeSpan s) {
        m_time += s.m_timeSpan;
        return *this;
    }
    CTime& operator-=(CTimeSpan s) {
        m_time -= s.m_timeSpan;
        return *this;
    }
    auto operator<=>(const CTime&) const = default;
};
