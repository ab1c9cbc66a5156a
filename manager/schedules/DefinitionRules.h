#pragma once
// The rules of the schedule definition editors the server pushes or runs:
// work shifts (one day to one time frame of a shift), holiday schedules and
// their date-list text, card validity schedules and their date-time text,
// and report schedules. Like ScheduleRules.h, apart from the windows: the
// OK checks in their order and the records and texts they write.
//
// Sections: work shifts / names of the fixed schedules / holiday schedules /
//           card validity schedules / report schedules
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "manager/schedules/ScheduleRules.h"
#include "manager/shell/EntranceGuardServer.h"

namespace attendance {

// ---- work shifts ------------------------------------------------------------------------------

inline constexpr int kMaxWorkShifts = 32;
inline constexpr int kWsName = 1078;

// The OK checks: the name, its uniqueness (new shifts only) and at least
// one time frame ticked.
EditorCheck CheckWorkShift(const std::string& name, bool isNew, const WORK_SHIFT_UNIT* list, int count, int pairCount);
// The masks of the editor's time frames (time-frame id to day mask). A day
// may belong to one time frame of a shift only: the new mask of current for
// the ticked days (bit d for day item d + 1), or, when another frame holds
// one of them, its old mask and conflict set.
struct DayChange {
    uint32_t mask = 0;
    bool conflict = false;
};
DayChange ApplyDayChecks(const std::map<uint32_t, uint32_t>& masks, uint32_t current, uint32_t tickedDays);
// The ticked days the editor takes back after a conflict: those another
// frame holds.
uint32_t DaysHeldByOthers(const std::map<uint32_t, uint32_t>& masks, uint32_t current, uint32_t tickedDays);

// ---- names of the fixed schedules -------------------------------------------------------------

// The holiday and card validity schedules' name checks (name trimmed, UTF-8):
// empty 145, 64 bytes or more (label 1329, 63), "@" 665, another schedule's
// name 513. names/ids are the pane's schedules.
EditorCheck CheckFixedScheduleName(const std::string& name, const std::vector<std::pair<int32_t, std::string>>& others,
                                   int32_t editedId);

// ---- holiday schedules ------------------------------------------------------------------------

inline constexpr int kMaxHolidayRanges = 32;
struct DateRange {
    int32_t start;
    int32_t end;
};
// The "%d@%d" items of a date-list text, at most 32; unreadable ones skipped.
std::vector<DateRange> ParseHolidayRanges(const char* text);
// The items joined by ",", in the given order.
std::string HolidayRangesText(const std::vector<DateRange>& ranges);
// Adding a range: 180 reversed, 547 more than 366 days, 538 at 32 rows, 666
// sharing a day with a row.
EditorCheck CheckAddHolidayRange(int32_t start, int32_t end, const std::vector<DateRange>& rows);

// ---- card validity schedules ------------------------------------------------------------------

// The 64 "%d@%04d@%04d" items without a prefix (767 characters); read back
// with ParseDoorSchedule.
std::string CardValidityText(const WeekSpans& week);

// ---- report schedules -------------------------------------------------------------------------

inline constexpr int kMaxReportSchedules = 10;
enum ReportKind { kWeekly = 0, kMonthly = 1, kDaily = 2 };
inline int32_t PackSendTime(int kind, int value) { return (value << 16) | (kind & 0xFFFF); }
inline int SendKind(int32_t sendtime) { return sendtime & 0xFFFF; }
inline int SendValue(int32_t sendtime) { return (sendtime >> 16) & 0xFFFF; }

struct ReportScheduleInput {
    std::string name;  // trimmed, ANSI bytes
    int kind = kWeekly;
    int value = 1;  // weekday, day of the month, or hhmm
    int32_t group = 0;
    std::vector<std::string> receivers;  // ANSI bytes, in list order
    int32_t reportBits = 0;
    std::string subject;
    std::string body;
};
// The OK checks in their order: 703 without person groups, 660 without a
// receiver, the name (145, 652 with 63, 513), 661 without a report kind;
// then what the record cannot hold: receivers over 1279 bytes in all, a
// subject over 255 or a body over 1023 bytes.
EditorCheck CheckReportSchedule(const ReportScheduleInput& in, int groupCount, const REPORT_SCHEDULE_UNIT* list,
                                int count, int32_t editedId);
// The record of a checked input (period equal to the kind, last send 0).
REPORT_SCHEDULE_UNIT ToReportSchedule(const ReportScheduleInput& in, int32_t id);
// Adds a receiver unless the same text (case-sensitive) is listed.
bool AddReceiver(std::vector<std::string>& receivers, const std::string& address);
// Language text of the repeat mode and of the period: 656/658 weekly,
// 657/659 monthly, 701/702 daily.
int RepeatModeTextId(int kind);
int ReportPeriodTextId(int kind);

}  // namespace attendance
