#pragma once
// The attendance engine of the scheduled reports: the calendar of a report
// period, one day record per person and calendar day (the day's time frame
// from person schedule, work shift and special schedule, the approved leave
// and supplements, and the punches of the access records matched to the
// day's check-in and check-out windows), and the evaluation of those days
// into the totals the report tables show.
//
// What callers can rely on (docs/attendance.md, "The attendance engine",
// has the matching rule with examples):
// - Dates are yyyymmdd, times hhmmss, any year from 1 to 9999 (proleptic
//   Gregorian); nothing loops over years or divides by a duration that may
//   be zero.
// - ResolveDays makes, for each selected person, the days of the period and
//   the day after it (which catches check-outs after midnight and is not
//   part of the period), so a period of 366 days has 367 records.
// - A punch is used once: the earliest punch in a day's check-in window is
//   its check-in, the latest unused punch in its check-out window (which may
//   run past midnight) its check-out; a day without duty takes its own
//   first and last unused punch.
// - Late minutes, the early tolerance and overtime follow the punch rules
//   the client's report page shares (common/attendance/PunchRules.h).
// - Days after `today` have no time frame and no punches.
// Threads: none of its own; one job's inputs belong to one thread.
//
// Sections: calendar / records / inputs / building the days / evaluation
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/attendance/PunchRules.h"
#include "common/records/AttendanceRecords.h"
#include "common/records/DeviceLogUnit.h"
#include "common/records/PersonelUnit.h"

// ---- calendar --------------------------------------------------------------------------------

// A local date and time: six 16-bit fields; a new value is all zero.
struct ZBDateTime {
    uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

    // Days of a month: 31, 30, or 28/29 for February (Gregorian leap years);
    // 30 for a month outside 1..12.
    static int GetDaysByYearAndMonth(int year, int month);
    // 0 Sunday .. 6 Saturday for any year; 0 when the day is not in the month.
    static int GetDayOfWeekByDate(int year, int month, int day);
    // Every date from *from to *to, both included, ascending, into out (year,
    // month and day; the time fields are zero); their number. 0 when *to lies
    // before *from, when either is not a valid date, or when more than max
    // dates would be needed.
    static int GetDates(const ZBDateTime* from, const ZBDateTime* to, ZBDateTime* out, int max);
    // Seconds from one hhmmss to another; 0 when the first is not earlier.
    static int GetDuration(uint32_t from, uint32_t to);

    // Moves the date by the signed number of days across month and year ends
    // (the time is kept).
    void OffDate(int days);
    uint32_t Date() const { return uint32_t(year) * 10000 + month * 100u + day; }
    uint32_t Time() const { return uint32_t(hour) * 10000 + minute * 100u + second; }
    static ZBDateTime FromNumbers(uint32_t date, uint32_t time = 0);
};

// Dates from start to end, both included; 0 when the start lies after the end.
int CountDaysBetween(const ZBDateTime* start, const ZBDateTime* end);
// Days since 1970-01-01 of a valid yyyymmdd; false for a date that does not exist.
bool DayNumberOf(uint32_t date, int64_t* dayNumber);
// Seconds of the day of a valid hhmmss; -1 for a time that does not exist.
int SecondsOfDay(uint32_t hhmmss);

// ---- records ---------------------------------------------------------------------------------

// Check-in and check-out statuses.
enum : uint8_t {
    kAttendNormal = 1,
    kAttendLate = 2,
    kAttendEarly = 3,
    kAttendSupplemented = 13,
};
// Bit 24 of a time frame's endcheckout: its check-out window ends on the next day.
inline constexpr int32_t kNextDayFlag = kdx::attendance::kNextDayFlag;

// One calendar day of one person.
struct CDateAttendanceInfo {
    int32_t checkIn = -1;                       // hhmmss of the check-in punch; -1 none
    int32_t checkOut = -1;                      // hhmmss of the check-out punch; -1 none
    int32_t overtimeMinutes = 0;                // whole minutes after the frame's check-out time
    int32_t lateTime = 0;                       // minutes from the frame's check-in time, rounded up
    uint32_t date = 0;                          // yyyymmdd
    const TIMEFRAME_UNIT* timeFrame = nullptr;  // null: no duty that day
    const LEAVE_RECORD_UNIT* leave = nullptr;   // approved leave covering the day
    uint8_t checkInStatus = kAttendNormal;      // normal, late, supplemented
    uint8_t checkOutStatus = kAttendNormal;     // normal, early, supplemented
    uint8_t nextDay = 0;                        // 1: the check-out punch is of the next day
    uint8_t supplement = 0;                     // 1 check-in, 2 check-out supplemented (bits)
};

// One person of a report.
struct CPersonAttendanceInfo {
    uint32_t id = 0;             // PERSONEL_UNIT ID
    uint32_t virtualNumber = 0;  // RoomNum
    uint32_t group = 0;          // fdGroupID; 0 in no group
    char cardNumber[24] = {};
    char sipNumber[513] = {};
    char name[65] = {};  // UTF-8
    std::vector<CDateAttendanceInfo> days;
    int32_t dayCount = 0;  // the days that belong to the period (the last record does not)

    static CPersonAttendanceInfo FromPersonel(const PERSONEL_UNIT& p);
};

// One work shift as the engine keeps it.
struct WORK_SHIFT_PATTERN {
    uint32_t id = 0;
    char name[64] = {};
    uint8_t periodUnit = 0;  // 0 weekly (bit n = weekday n), 1 monthly (bit n = day n + 1)
    uint8_t pairCount = 0;
    struct {
        uint32_t timeFrameId;
        uint32_t dayMask;
    } pairs[32] = {};
};
// A shift from its stored pattern "frame:daymask;...": parts that do not
// give two numbers are skipped, and the first 32 pairs are kept.
WORK_SHIFT_PATTERN MakeWorkShiftPattern(int32_t id, int32_t periodUnit, const std::string& name,
                                        const std::string& timeframeToDays);

// ---- inputs ------------------------------------------------------------------------------------

// An access record matched to a selected person: its index in
// AttendanceInputs::selected, date and time.
struct AccessPunch {
    uint32_t person;
    uint32_t date;
    uint32_t time;
};

// Everything one report reads, loaded once. Rooms: 32 shifts, 32 time
// frames, 50 groups, 32 leave categories.
struct AttendanceInputs {
    ZBDateTime start, end;  // first and last day of the period
    uint32_t today = 0;     // no day after it is evaluated
    std::vector<WORK_SHIFT_PATTERN> shifts;
    std::vector<TIMEFRAME_UNIT> timeFrames;
    std::vector<PERSON_GROUP_UNIT> groups;
    std::vector<LEAVE_CATEGORY_UNIT> categories;
    std::vector<CPersonAttendanceInfo> persons;
    std::vector<CPersonAttendanceInfo*> selected;  // in the order of persons
    std::vector<PERSON_SCHEDULE_UNIT> schedules;   // those that overlap the period
    std::vector<SUPPLE_ATTEND_UNIT> supplements;
    std::vector<LEAVE_RECORD_UNIT> leave;        // newest first
    std::vector<OVERTIME_RECORD_UNIT> overtime;  // all, newest first
    std::vector<const OVERTIME_RECORD_UNIT*> periodOvertime;
    std::vector<SPECIAL_SCHEDULE_UNIT> special;  // those that overlap the period
    std::vector<AccessPunch> access;             // in the order the records were read

    AttendanceInputs() = default;
    AttendanceInputs(const AttendanceInputs&) = delete;  // selected points into persons
    AttendanceInputs& operator=(const AttendanceInputs&) = delete;
};

// 1 when group lies below ancestor in the groups' parent links; a cycle or a
// missing group ends the walk with 0.
int IsSubGroupOf(uint32_t group, uint32_t ancestor, const PERSON_GROUP_UNIT* groups, int count);
// The persons of a staff group (0: every person in a group), in order.
void SelectPersons(AttendanceInputs& in, uint32_t staffGroup);

// Finds the selected person of an access record: type 3 by the virtual
// number at the start of its text, type 1 by card number (leading zeros
// ignored); other types, empty card numbers and texts that are no number
// belong to nobody. Build once after SelectPersons.
class AccessRecordMatcher {
public:
    explicit AccessRecordMatcher(const AttendanceInputs& in);
    // Index into in.selected, or -1.
    int Match(const DEVICE_LOG_UNIT& record) const;
    // Appends the record's punch to in.access when it has a person.
    void Add(AttendanceInputs& in, const DEVICE_LOG_UNIT& record) const;

private:
    std::vector<std::pair<std::string, uint32_t>> cards_;        // sorted; first person of each card
    std::vector<std::pair<uint32_t, uint32_t>> virtualNumbers_;  // sorted; first person of each number
};

// ---- building the days -----------------------------------------------------------------------------

// Day records of every selected person: dates, approved supplements and
// leave, time frames up to today, then the punches.
void ResolveDays(AttendanceInputs& in);

// ---- evaluation ---------------------------------------------------------------------------------------

// The first leave category with the id; null when none.
const LEAVE_CATEGORY_UNIT* FindLeaveCategory(const AttendanceInputs& in, int32_t id);
const PERSON_GROUP_UNIT* FindGroup(const AttendanceInputs& in, uint32_t id);

// A day's leave against its time frame (seconds of the day; past midnight
// above 86,400). Without a time frame or a known category nothing is covered.
struct DayLeave {
    const LEAVE_CATEGORY_UNIT* category = nullptr;  // null: no leave of a known category
    int from = 0, to = 0;                           // the leave's span on the day, unclamped
    // Clamped to the work on frame days; on other days the span on the day
    // itself, a day before the leave's last ending at 23:59:59.
    int clampedFrom = 0, clampedTo = 0;
    double overlapSeconds = 0;  // the part that falls into the two halves
    double dayShare = 0;        // overlap / the day's work (days)
    bool checkInCovered = false, checkOutCovered = false;
    double checkInWeight = 0.5, checkOutWeight = 0.5;  // of the halves that are not covered
};
DayLeave EvaluateDayLeave(const AttendanceInputs& in, const CDateAttendanceInfo& day);

// The summary of one person over the duty days of the period up to today.
struct SummaryTotals {
    double planned = 0, actual = 0, absent = 0;
    int lateCount = 0, lateTime = 0, earlyCount = 0;
    int missedCheckIns = 0, missedCheckOuts = 0, overtime = 0;
    std::vector<double> leaveByCategory;  // in the order of in.categories
};
SummaryTotals Summarise(const AttendanceInputs& in, const CPersonAttendanceInfo& person);

// Full attendance: every duty half attended, supplemented or covered by
// leave of a category with rounding 1, nobody late or early.
bool HasFullAttendance(const AttendanceInputs& in, const CPersonAttendanceInfo& person);

struct OvertimeTotals {
    int weekendCount = 0, weekendMinutes = 0, holidayCount = 0, holidayMinutes = 0, weekdayMinutes = 0;
};
OvertimeTotals OvertimeStatistics(const AttendanceInputs& in, const CPersonAttendanceInfo& person);

// A day of the late table: a late check-in by at least threshold minutes.
bool IsLateDay(const AttendanceInputs& in, const CDateAttendanceInfo& day, int threshold);
