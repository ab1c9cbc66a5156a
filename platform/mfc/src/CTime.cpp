/*
 * Holds a moment as whole seconds in m_time and converts it to calendar fields on demand. The
 * constructors go from local fields through mktime; the getters and Format go back through
 * GetLocalTm, and FormatGmt uses UTC instead. A time that cannot be converted shows up as -1,
 * false or an empty string, not as an exception.
 */
#include "platform/mfc/CTime.h"

#include "platform/mfc/CObject.h"
#include "platform/mfc/src/time_format.h"

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int dst) {
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        AfxThrowInvalidArgException();
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2; the
    // getters add these offsets back.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative dst leaves it to mktime to decide whether summer time applies.
    tm.tm_isdst = dst;
    const time_t t = std::mktime(&tm);
    if (t == static_cast<time_t>(-1)) AfxThrowInvalidArgException();
    m_time = t;
}

CTime::CTime(const SYSTEMTIME& st, int dst)
    : CTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, dst) {}

CTime CTime::GetCurrentTime() { return CTime(static_cast<int64_t>(std::time(nullptr))); }

bool CTime::GetLocalTm(std::tm& tm) const {
    const time_t t = static_cast<time_t>(m_time);
    return localtime_r(&t, &tm) != nullptr;
}

bool CTime::GetGmtTm(std::tm& tm) const {
    const time_t t = static_cast<time_t>(m_time);
    return gmtime_r(&t, &tm) != nullptr;
}

namespace {
template <typename F>
int Part(const CTime& t, F f) {
    // Shared by the field getters, so that they all report a failed conversion as -1.
    std::tm tm{};
    return t.GetLocalTm(tm) ? f(tm) : -1;
}
}  // namespace

int CTime::GetYear() const {
    return Part(*this, [](const std::tm& t) { return t.tm_year + 1900; });
}
int CTime::GetMonth() const {
    return Part(*this, [](const std::tm& t) { return t.tm_mon + 1; });
}
int CTime::GetDay() const {
    return Part(*this, [](const std::tm& t) { return t.tm_mday; });
}
int CTime::GetHour() const {
    return Part(*this, [](const std::tm& t) { return t.tm_hour; });
}
int CTime::GetMinute() const {
    return Part(*this, [](const std::tm& t) { return t.tm_min; });
}
int CTime::GetSecond() const {
    return Part(*this, [](const std::tm& t) { return t.tm_sec; });
}
int CTime::GetDayOfWeek() const {
    // Counts from 1 for Sunday, while GetAsSystemTime hands out the weekday from 0.
    return Part(*this, [](const std::tm& t) { return t.tm_wday + 1; });
}

bool CTime::GetAsSystemTime(SYSTEMTIME& st) const {
    std::tm tm{};
    // On failure st keeps its old contents. On success the milliseconds are 0, as m_time has none.
    if (!GetLocalTm(tm)) return false;
    st = SYSTEMTIME{static_cast<WORD>(tm.tm_year + 1900), static_cast<WORD>(tm.tm_mon + 1),
                    static_cast<WORD>(tm.tm_wday),        static_cast<WORD>(tm.tm_mday),
                    static_cast<WORD>(tm.tm_hour),        static_cast<WORD>(tm.tm_min),
                    static_cast<WORD>(tm.tm_sec),         0};
    return true;
}

CString CTime::Format(LPCWSTR pattern) const {
    std::tm tm{};
    return GetLocalTm(tm) ? kdx::mfc::FormatTm(pattern, tm) : CString();
}

CString CTime::FormatGmt(LPCWSTR pattern) const {
    std::tm tm{};
    return GetGmtTm(tm) ? kdx::mfc::FormatTm(pattern, tm) : CString();
}
