#pragma once
// The rules of the attendance schedule editors, apart from their windows:
// the checks each editor runs when OK is pressed (time frames, special
// schedules, person schedules, door schedules), the records they build and
// the texts their lists show. The dialogs read their controls into the
// inputs below, run the check, and show the failure's message with the tip
// on its control; nothing is sent to the server before a check passes.
//
// Texts: every name, remark and reason is given as bytes in the record's
// encoding (the ANSI code page for time frames and remarks), since the
// limits are counted in those bytes. Dates are yyyymmdd, times hhmmss.
//
// Sections: check results / time frames / special schedules /
//           person schedules / door schedules / dates
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/records/AttendanceRecords.h"

namespace attendance {

// ---- check results ----------------------------------------------------------------------------

// What a failed check shows: a language text of program 1 (or a public text
// of program 0), or the maximum-length message of the field labelled by
// label with its limit. control is the dialog control the tip frames
// (0: none). A default value is a passed check.
struct EditorCheck {
    int textId = 0;
    int control = 0;
    bool publicText = false;
    int maxLength = 0;        // "<label>\r\n<1-0-416><maxLength>"
    int labelTextId = 0;      // the label as a language text, or
    int labelControl = 0;     // the dialog control whose text is the label
    std::wstring arg1, arg2;  // what the text's conversions show
    bool failed() const { return textId != 0 || maxLength != 0; }
};
EditorCheck FailedCheck(int textId, int control = 0, bool publicText = false);
EditorCheck TooLongCheck(int labelTextId, int maxLength, int control);
EditorCheck TooLongLabelledBy(int labelControl, int maxLength, int control);

// Copies text into a record's zero-filled text field, cut to leave its zero.
void CopyRecordText(char* field, size_t size, const std::string& text);
// Whether a record's name field holds exactly these bytes.
bool SameRecordName(const char* field, size_t size, const std::string& name);
template <size_t N>
bool SameRecordName(const char (&field)[N], const std::string& name) {
    return SameRecordName(field, N, name);
}
template <size_t N>
void CopyRecordText(char (&field)[N], const std::string& text) {
    CopyRecordText(field, N, text);
}

// ---- time frames ------------------------------------------------------------------------------

inline constexpr int32_t kNextDayFlag = 0x1000000;
inline constexpr int kMaxTimeFrames = 32;
// What the server's time frame call may write at most; the pane's buffer
// holds this many even though only kMaxTimeFrames are kept.
inline constexpr int kTimeFrameReplyRecords = 100;

// Editor control ids the checks point at.
enum TimeFrameControl {
    kTfName = 1078,
    kTfNameLabel = 1456,
    kTfStartCheckIn = 1486,
    kTfWorkStart = 1487,
    kTfEndCheckIn = 1488,
    kTfStartCheckOut = 1489,
    kTfWorkEnd = 1490,
    kTfEndCheckOut = 1491,
    kTfNextDay = 1612,
    kTfLateMinutes = 1079,
    kTfEarlyMinutes = 1080,
    kTfLateMinutesLabel = 9007,
    kTfEarlyMinutesLabel = 9008,
};
// The refusal of a number out of range that names its field (its label's text first).
inline constexpr int kRangeTextId = 100129;

struct TimeFrameInput {
    std::string name;  // ANSI bytes, already trimmed
    int32_t startcheckin = 0;
    int32_t checkin = 80000;
    int32_t endcheckin = 120000;
    int32_t startcheckout = 140000;
    int32_t checkout = 180000;
    int32_t endcheckout = 235900;  // time of day only
    bool nextDay = false;
    std::string lateMinutes = "0";
    std::string earlyMinutes = "0";
};

// Leading and trailing white space removed.
std::string TrimText(const std::string& text);
// The editor's checks in their order; list holds count records of the pane,
// editedId the id of the edited record (0 when adding). The name is expected
// trimmed (TrimText).
EditorCheck CheckTimeFrame(const TimeFrameInput& in, const TIMEFRAME_UNIT* list, int count, int editedId);
// The record of the editor's values (id 0; next-day flag on endcheckout).
TIMEFRAME_UNIT ToTimeFrame(const TimeFrameInput& in);
// The editor's values of a stored record (the flag split off endcheckout).
TimeFrameInput FromTimeFrame(const TIMEFRAME_UNIT& tf);
// "%02d:%02d:%02d" of an hhmmss value (a next-day flag ignored).
std::string TimeOfDayText(int32_t hhmmss);
// "<name>(hh:mm:ss-hh:mm:ss)" of checkin and checkout, as the combos list it.
std::string TimeFrameChoiceText(const TIMEFRAME_UNIT& tf);
// The records of a reply of the given bytes that a list keeps (at most limit).
int KeptRecords(int bytes, int recordSize, int limit);

// ---- special schedules ------------------------------------------------------------------------

enum SpecialScheduleControl { kSsStart = 1498, kSsEnd = 1499, kSsTimeFrame = 1533, kSsRemark = 1453 };

// The editor's checks: the dates in order, at most 366 days, the remark at
// most 127 bytes, no overlap with another record of the list.
EditorCheck CheckSpecialSchedule(int32_t start, int32_t end, const std::string& remark,
                                 const SPECIAL_SCHEDULE_UNIT* list, int count, int editedId);
// "%d-%d-%d" of a yyyymmdd date (no leading zeros).
std::string ShortDateText(int32_t yyyymmdd);

// ---- person schedules -------------------------------------------------------------------------

// A row of the add dialog's chosen-shift list.
struct ChosenShift {
    uint32_t shiftId;
    int32_t start;
    int32_t end;
};

// The checks of adding a shift: chosenPersons the persons picked, ticked the
// ids of the ticked shifts (shiftCount the shifts offered), stored the
// person schedules on the server, rows the shifts already chosen.
EditorCheck CheckAddShift(const std::vector<uint32_t>& chosenPersons, int32_t start, int32_t end, int shiftCount,
                          const std::vector<uint32_t>& ticked, const PERSON_SCHEDULE_UNIT* stored, int storedCount,
                          const std::vector<ChosenShift>& rows);
// The OK checks: persons and shifts chosen.
EditorCheck CheckPersonSchedulesReady(const std::vector<uint32_t>& chosenPersons, const std::vector<ChosenShift>& rows);
// One record per person and row, persons outer, made on today.
std::vector<PERSON_SCHEDULE_UNIT> BuildPersonSchedules(const std::vector<uint32_t>& persons,
                                                       const std::vector<ChosenShift>& rows, int32_t today);
// The time-frame id of a day in a shift (period unit 0 week, 1 month): the
// first pair whose mask has the day's bit; -1 without a pair.
int64_t ShiftTimeFrameOfDay(const uint32_t (*pairs)[2], int pairCount, uint32_t periodUnit, int32_t yyyymmdd);

// ---- door schedules ---------------------------------------------------------------------------

inline constexpr int kScheduleDays = 8;  // Sunday .. Saturday, holidays
inline constexpr int kDaySpans = 8;
struct DaySpan {
    int start = 0;  // hhmm
    int end = 0;
    bool empty() const { return start == 0 && end == 0; }
};
using DaySpans = std::array<DaySpan, kDaySpans>;
using WeekSpans = std::array<DaySpans, kScheduleDays>;

// The spans of each day read from a door schedule text; missing ones 00:00.
WeekSpans ParseDoorSchedule(const char* text);
// "door_sch," and the 64 triples "%d@%04d@%04d".
std::string DoorScheduleText(const WeekSpans& week);
// The spans OK uses: the shown day's for each ticked copy box, else the day's own.
WeekSpans ChooseDoorSpans(const WeekSpans& pages, const std::array<bool, kScheduleDays>& copy, int shownDay);
// The first day that fails: *day set, 142 (a span ending before its start)
// or 651 (two non-empty spans of a day meet). Passed: a default check.
EditorCheck CheckDoorSchedule(const WeekSpans& chosen, int* day);

// ---- dates ------------------------------------------------------------------------------------

// Days from 1970-01-01 of a yyyymmdd date.
int64_t DayNumber(int32_t yyyymmdd);
// The yyyymmdd date of a day number.
int32_t DateOfDayNumber(int64_t dayNumber);
// Sunday 0 .. Saturday 6.
int WeekdayOf(int32_t yyyymmdd);

}  // namespace attendance
