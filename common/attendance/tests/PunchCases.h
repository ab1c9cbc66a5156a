#pragma once
// The punch cases both report engines run, the server's and the client's:
// one person with one time frame every day, the period Monday 2026-12-07 to
// Tuesday, the punches given; what Monday and Tuesday show. A day frame
// 09:00-18:00 (late after 5 minutes, early before 10), and a night frame
// 20:00-[22:00]-23:00 / 02:00-[06:00]-10:00 with and without the next-day
// flag, whose morning punches belong to the evening before.
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "common/attendance/PunchRules.h"
#include "common/records/AttendanceRecords.h"

namespace punchcases {

inline constexpr uint32_t kMonday = 20261207, kTuesday = 20261208;

struct Punch {
    int day;  // 0 Monday, 1 Tuesday, 2 Wednesday
    uint32_t time;
};

struct DayResult {
    int32_t in = -1, out = -1;  // hhmmss; -1 none
    bool late = false;
    int lateMinutes = 0;
    bool early = false;
    int overtime = 0;
    int nextDay = 0;
    bool operator==(const DayResult&) const = default;
};

inline void PrintTo(const DayResult& d, std::ostream* os) {
    *os << "in " << d.in << (d.late ? " late " + std::to_string(d.lateMinutes) : std::string()) << ", out " << d.out
        << (d.early ? " early" : "") << " overtime " << d.overtime << (d.nextDay ? " (next day)" : "");
}

struct Case {
    const char* what;
    TIMEFRAME_UNIT frame;
    std::vector<Punch> punches;
    DayResult monday, tuesday;
};

inline TIMEFRAME_UNIT Frame(int32_t startIn, int32_t in, int32_t endIn, uint16_t delay, int32_t startOut, int32_t out,
                            int32_t endOut, uint16_t early) {
    TIMEFRAME_UNIT f{};
    f.id = 1;
    std::snprintf(f.name, sizeof f.name, "Frame");
    f.startcheckin = startIn, f.checkin = in, f.endcheckin = endIn, f.delayallow = delay;
    f.startcheckout = startOut, f.checkout = out, f.endcheckout = endOut, f.earlyallow = early;
    return f;
}

inline uint32_t DateOf(int day) { return kMonday + uint32_t(day); }

inline std::vector<Case> Cases() {
    const TIMEFRAME_UNIT day = Frame(70000, 90000, 120000, 5, 130000, 180000, 235959, 10);
    const TIMEFRAME_UNIT night = Frame(200000, 220000, 230000, 0, 20000, 60000, 100000, 0);
    TIMEFRAME_UNIT flagged = night;
    flagged.endcheckout |= kdx::attendance::kNextDayFlag;
    const DayResult none;
    return {
        {"day: the earliest check-in and the latest check-out",
         day,
         {{0, 91500}, {0, 85000}, {0, 190000}, {0, 180100}},
         {85000, 190000, false, 0, false, 60, 0},
         none},
        {"day: late by a started minute, early",
         day,
         {{0, 90501}, {0, 174959}},
         {90501, 174959, true, 6, true, 0, 0},
         none},
        {"day: inside both tolerances", day, {{0, 90500}, {0, 175000}}, {90500, 175000, false, 0, false, 0, 0}, none},
        {"day: one punch is never both", day, {{0, 100000}}, {100000, -1, true, 60, false, 0, 0}, none},
        {"night: Tuesday's morning punch is Monday's check-out",
         night,
         {{0, 215500}, {1, 61000}},
         {215500, 61000, false, 0, false, 10, 1},
         none},
        {"night with the next-day flag: the same",
         flagged,
         {{0, 215500}, {1, 61000}},
         {215500, 61000, false, 0, false, 10, 1},
         none},
        {"night: leaving early in the morning, then the next night",
         night,
         {{0, 220100}, {1, 55000}, {1, 215900}, {2, 60000}},
         {220100, 55000, true, 1, true, 0, 1},
         {215900, 60000, false, 0, false, 0, 1}},
    };
}

}  // namespace punchcases
