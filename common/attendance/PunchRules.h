#pragma once
// The punch rules of attendance, one set for the server's report engine and
// the client's report page: how a time frame reads as seconds of the day
// (past midnight where it wraps), and what a check-in or check-out punch
// counts as against it.
//
// - Late: a check-in after the check-in time plus the late tolerance
//   (delayallow minutes). Its late minutes run from the check-in time, a
//   started minute counting whole (09:07:00 is 7, 09:07:01 is 8).
// - Early: a check-out before the check-out time less the early tolerance
//   (earlyallow minutes). Overtime: the whole minutes after the check-out
//   time; a check-out before it (early or inside the tolerance) has none, so
//   it never lowers a sum of overtime.
// Times are seconds from the frame day's midnight; a punch of the following
// morning is 86,400 s or more.
//
// Which punch is which (MatchPunches): each duty day's check-in is the
// earliest punch of its check-in window; then each duty day's check-out is
// the latest punch of its check-out window that no check-in took, so a night
// frame's check-out window takes the next morning's punches before that
// morning's own day could; a day without duty keeps the first and the last of
// its own punches that no duty took.
#include <cstdint>
#include <vector>

#include "common/records/AttendanceRecords.h"

namespace kdx::attendance {

inline constexpr int kDaySeconds = 86400;
// Bit 24 of a time frame's endcheckout: its check-out window ends on the next day.
inline constexpr int32_t kNextDayFlag = 0x1000000;

// Seconds of the day of a valid hhmmss; -1 for a time that does not exist.
int SecondsOfDay(uint32_t hhmmss);
// The hhmmss of seconds of a day (taken modulo a day).
uint32_t HhmmssOf(int seconds);

// A time frame as seconds from the day's midnight, each time at or after the
// one before it: a time earlier than the one it follows lies past midnight,
// and the next-day flag puts the end of check-out there. Not valid when a
// time does not exist, the times still run backwards or span two days.
struct FrameTimes {
    bool valid = false;
    int startIn = 0, in = 0, endIn = 0, startOut = 0, out = 0, endOut = 0;
};
FrameTimes NormaliseFrame(const TIMEFRAME_UNIT& frame);

struct CheckInVerdict {
    bool late = false;
    int lateMinutes = 0;  // 0 unless late
};
CheckInVerdict JudgeCheckIn(const FrameTimes& frame, int delayAllowMinutes, int at);

struct CheckOutVerdict {
    bool early = false;
    int overtimeMinutes = 0;  // never negative
};
CheckOutVerdict JudgeCheckOut(const FrameTimes& frame, int earlyAllowMinutes, int at);

// One day of a person, in date order from the first: its frame (not valid:
// no duty) and whether it takes punches at all (a day after today does not,
// nor one whose frame cannot be read).
struct PunchDay {
    FrameTimes frame;
    bool evaluated = true;
};
// The punches a day took, seconds from its own midnight (a check-out of the
// next morning is 86,400 or more); -1 for none. A day without duty has its
// first and last punch here.
struct DayPunches {
    int in = -1, out = -1;
};
// punches: seconds from the first day's midnight, in any order; a repeated
// time counts once. One result per day.
std::vector<DayPunches> MatchPunches(const std::vector<PunchDay>& days, std::vector<int64_t> punches);

}  // namespace kdx::attendance
