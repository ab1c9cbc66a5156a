#pragma once
// The values of the attendance reports, computed from the day records the
// engine leaves (CPersonAttendance::Evaluate must have run): the summary,
// the late statistics, full attendance and overtime, one entry per person
// (per day for the late statistics in per-day mode). The report page turns
// them into list rows.
//
// Period days: a person's day records before the following day whose date
// is not after today. Duty days: those with a time frame. Leave counts only
// when its category is loaded; fractions are single precision.
#include <cstdint>
#include <map>
#include <vector>

#include "manager/attendance/PersonAttendance.h"

struct AttendanceSummary {
    const CPersonAttendanceInfo* person = nullptr;
    float planned = 0, actual = 0, absent = 0;
    int timesLate = 0, lateMinutes = 0, timesEarly = 0, delayedMinutes = 0;
    int missedCheckIns = 0, missedCheckOuts = 0;
    // Per loaded category id, ascending: hours (unit type 0) or days.
    std::map<int32_t, float> leave;
};

struct LateEntry {
    const CPersonAttendanceInfo* person = nullptr;
    uint32_t date = 0;  // per-day mode; 0 in cumulative mode
    int times = 0;      // cumulative mode
    int minutes = 0;
};

struct OvertimeEntry {
    const CPersonAttendanceInfo* person = nullptr;
    int weekendCount = 0, weekendMinutes = 0, holidayCount = 0, holidayMinutes = 0;
    int weekdayMinutes = 0;  // 0 when the sum is negative
};

// The seconds of a duty day's leave that fall into its two halves, and the
// clipped span; false when the day has no leave of a loaded category.
struct LeaveSpan {
    int32_t start = 0, end = 0;  // hhmmss, clipped to the time frame on a duty day
    int seconds = 0;
};
bool DayLeaveSpan(const CPersonAttendance& engine, const CDateAttendanceInfo& day, LeaveSpan* out);

// Calls f on each period day of the person, in date order.
template <typename F>
void ForPeriodDays(const CPersonAttendance& e, const CPersonAttendanceInfo& p, F f) {
    const std::vector<CDateAttendanceInfo>& days = AttendanceDays(p);
    for (size_t k = 0; k + 1 < days.size(); ++k) {
        if (days[k].date > e.today) break;
        f(days[k]);
    }
}

std::vector<AttendanceSummary> ComputeSummary(const CPersonAttendance& engine);
// mode 0: one entry per late day of at least dayLimit minutes; otherwise one
// per person whose late minutes add up to at least cumulativeLimit.
std::vector<LateEntry> ComputeLate(const CPersonAttendance& engine, int mode, int dayLimit, int cumulativeLimit);
// The same for one person, appended to out.
void AppendLate(const CPersonAttendance& engine, const CPersonAttendanceInfo& person, int mode, int dayLimit,
                int cumulativeLimit, std::vector<LateEntry>* out);
// The persons with full attendance, in selection order.
std::vector<const CPersonAttendanceInfo*> ComputeFullAttendance(const CPersonAttendance& engine);
std::vector<OvertimeEntry> ComputeOvertime(const CPersonAttendance& engine);
