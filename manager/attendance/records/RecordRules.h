#pragma once
// The rules of the attendance record pages apart from their windows: leave
// categories, and the record family of leave, overtime and supplementary
// attendance with its approval. What a page shows for a period and a filter,
// the checks an entry dialog runs when OK is pressed (in their order), the
// per-person duplicate rules, the scheduled working day check of overtime,
// and the approval decision written into a record.
//
// Texts are given as bytes of the record's encoding (the ANSI code page);
// dates are yyyymmdd, times hhmmss.
//
// Sections: leave categories / the record family / entry checks /
//           overtime working days / approval
#include <cstdint>
#include <string>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "manager/schedules/ScheduleRules.h"
#include "manager/shell/EntranceGuardServer.h"

namespace attendance {

// ---- leave categories -------------------------------------------------------------------------

inline constexpr int kMaxLeaveCategories = 32;
enum LeaveCategoryControl { kLcName = 1078, kLcUnit = 1524, kLcFull = 1529, kLcMinUnit = 1521, kLcNotation = 1528 };

struct LeaveCategoryInput {
    std::string name;  // trimmed, ANSI bytes
    std::string minUnit = "1.0";
    std::string notation = "-";  // ANSI bytes
    int unitType = 0;            // 0 hour, 1 day
    int fullAttendance = 0;      // 0 no, 1 yes
};

// The editor's checks in their order (name, its length, the minimum unit,
// the notation, the name's uniqueness).
EditorCheck CheckLeaveCategory(const LeaveCategoryInput& in, const LEAVE_CATEGORY_UNIT* list, int count, int editedId);
// A zeroed record of the editor's values (id 0, remark empty).
LEAVE_CATEGORY_UNIT ToLeaveCategory(const LeaveCategoryInput& in);
// The editor's values of a stored record ("%.1f" of the minimum unit).
LeaveCategoryInput FromLeaveCategory(const LEAVE_CATEGORY_UNIT& c);
// Language text of the unit cell: 560 hour, 494 day, 0 (empty) otherwise.
int LeaveUnitTextId(int32_t unitType);

// ---- the record family ------------------------------------------------------------------------

// The period check of a reload: 180 when the start is after the end.
EditorCheck CheckPeriod(int32_t p1, int32_t p2);
// A record from sdate to edate is listed for the period p1..p2 when they
// share a day (times play no part).
bool ShownInPeriod(int32_t sdate, int32_t edate, int32_t p1, int32_t p2);
// The person number filter as it is searched: "0" for a text with anything
// but digits.
std::string PersonNumberFilter(const std::string& text);
// "%04d-%02d-%02d %02d:%02d:%02d".
std::string DateTimeText(int32_t date, int32_t time);
// "%04d-%02d-%02d".
std::string DateText(int32_t date);
// "%08d" of a person id.
std::string PersonNumberText(int32_t personId);
// Language text of an approval state cell: 557 approved, 558 rejected, 0 empty.
int ApprovalTextId(int state);
// Language text of a supplement's state cell: 555 check-in, 556 check-out, 0.
int SuppleStateTextId(int state);
// The supplementary page's default period start: the first day of the
// previous month of today.
int32_t PreviousMonthStart(int32_t today);

// ---- entry checks -----------------------------------------------------------------------------

enum RecordControl { kReasonBox = 1025, kReasonLabel = 1527, kOvertimeReason = 1542, kSuppleReasonLabel = 552 };

// Leave: reason at most 63 bytes, start not after end, a category offered,
// a person chosen.
EditorCheck CheckLeaveEntry(const std::string& reason, int32_t sdate, int32_t stime, int32_t edate, int32_t etime,
                            int categoryCount, size_t personCount);
// Overtime: reason at most 63 bytes, start not after end, a person chosen.
EditorCheck CheckOvertimeEntry(const std::string& reason, int32_t sdate, int32_t edate, size_t personCount);
// Supplementary attendance: reason at most 31 bytes, a person chosen.
EditorCheck CheckSuppleEntry(const std::string& reason, size_t personCount);

// Whether a person's stored records refuse a new one (whatever their
// approval state): leave 568 and overtime 613 when the dates share a day,
// supplements 569 on the same date and state. 0: the new one may be saved.
int LeaveRepeats(const LEAVE_RECORD_UNIT* stored, int count, int32_t sdate, int32_t edate);
int OvertimeRepeats(const OVERTIME_RECORD_UNIT* stored, int count, int32_t sdate, int32_t edate);
int SuppleRepeats(const SUPPLE_ATTEND_UNIT* stored, int count, int32_t date, int state);

// New records of the entry dialogs (approval undecided; texts cut to fit).
LEAVE_RECORD_UNIT NewLeaveRecord(int32_t personId, int32_t sdate, int32_t stime, int32_t edate, int32_t etime,
                                 int32_t cdate, int32_t ctime, int32_t categoryId, const std::string& reason);
OVERTIME_RECORD_UNIT NewOvertimeRecord(int32_t personId, int32_t sdate, int32_t edate, int32_t cdate, int32_t ctime,
                                       int type, const std::string& reason);
SUPPLE_ATTEND_UNIT NewSuppleRecord(int32_t personId, int32_t date, int state, const std::string& reason);

// ---- overtime working days --------------------------------------------------------------------

// The first day from sdate to edate that is a working day of a shift of
// one of the person's schedules (whatever the schedule's own dates) and not
// excused by a special schedule with time frame 0; 0 when there is none.
int32_t FirstScheduledWorkingDay(int32_t personId, int32_t sdate, int32_t edate, const PERSON_SCHEDULE_UNIT* schedules,
                                 int scheduleCount, const WORK_SHIFT_UNIT* shifts, int shiftCount,
                                 const SPECIAL_SCHEDULE_UNIT* specials, int specialCount);
// Public text of the refusal: 100100 weekend overtime, 100101 holiday overtime.
int WorkingDayRefusalTextId(int type);

// ---- approval ---------------------------------------------------------------------------------

inline constexpr int kApprovalReasonLabel = 1517;
inline constexpr int kApprovalReasonBox = 1518;
// The approval dialog's check: reason at most 63 bytes.
EditorCheck CheckApprovalReason(const std::string& reason);
// The decision written into a record (state 1 or 2, reason replacing the old
// one); revoking is the decision 0 with an empty reason.
template <typename Record>
void ApplyDecision(Record& record, int state, const std::string& reason) {
    record.approvalstate = static_cast<uint8_t>(state);
    std::fill(std::begin(record.approvalreason), std::end(record.approvalreason), '\0');
    reason.copy(record.approvalreason, sizeof record.approvalreason - 1);
}
template <typename Record>
void RevokeApproval(Record& record) {
    ApplyDecision(record, 0, std::string());
}

}  // namespace attendance
