/*
 * Decides what the attendance pages accept, builds the records they send and formats what they
 * show, without touching a window or the server. Dates are numbers like 20240305 and times like
 * 170000, so plain integer comparison puts them in order. The entry checks stop at the first
 * failure, and an empty EditorCheck means accepted; the repeat checks return a text id or 0. Check
 * an entry before building its record, since the builders drop a text that is too long without
 * reporting it.
 */
#include "manager/attendance/records/RecordRules.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace attendance {

namespace {

// A text that does not fit its field is left out, not cut.
std::string Fitting(const std::string& text, size_t size) { return text.size() < size ? text : std::string(); }

// Both ends count: 20240105 to 20240110 meets a range starting on 20240110 but not one starting on
// 20240111.
bool DatesMeet(int32_t s1, int32_t e1, int32_t s2, int32_t e2) { return s1 <= e2 && e1 >= s2; }

}  // namespace

// ---- leave categories -------------------------------------------------------------------------

EditorCheck CheckLeaveCategory(const LeaveCategoryInput& in, const LEAVE_CATEGORY_UNIT* list, int count, int editedId) {
    if (in.name.empty()) return FailedCheck(145, kLcName);
    if (in.name.size() >= 32) return TooLongCheck(559, 31, kLcName);
    // Digits with dots, or digits only; then the value's bounds.
    const bool digitsAndDots = !in.minUnit.empty() && in.minUnit.find_first_not_of("0123456789.") == std::string::npos;
    // No sign or exponent gets this far, so 1e3 is refused as text. A lone dot reads as 0 and
    // falls under the lower bound.
    const double value = digitsAndDots ? std::strtod(in.minUnit.c_str(), nullptr) : 0.0;
    if (!digitsAndDots || value < 1.0 || value > 9999.0) {
        EditorCheck c = FailedCheck(100056, kLcMinUnit, true);
        c.arg1 = L"1.0";
        c.arg2 = L"9999.0";
        return c;
    }
    if (in.notation.size() >= 5) return TooLongCheck(565, 4, kLcNotation);
    // The category being edited is skipped, so it may keep its own name.
    for (int i = 0; i < count; ++i)
        if (list[i].id != editedId && SameRecordName(list[i].name, in.name)) return FailedCheck(513, kLcName);
    return {};
}

// Expects input that passed CheckLeaveCategory. fullAttendance travels in the rounding field, and
// FromLeaveCategory reads it back from there; the id stays 0.
LEAVE_CATEGORY_UNIT ToLeaveCategory(const LeaveCategoryInput& in) {
    LEAVE_CATEGORY_UNIT c{};
    CopyRecordText(c.name, Fitting(in.name, sizeof c.name));
    c.minunit = static_cast<float>(std::strtod(in.minUnit.c_str(), nullptr));
    c.unittype = in.unitType;
    c.rounding = in.fullAttendance;
    CopyRecordText(c.notation, Fitting(in.notation, sizeof c.notation));
    return c;
}

LeaveCategoryInput FromLeaveCategory(const LEAVE_CATEGORY_UNIT& c) {
    LeaveCategoryInput in;
    // The length is bounded because a name that fills its field need not end in a zero.
    in.name.assign(c.name, strnlen(c.name, sizeof c.name));
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(c.minunit));
    in.minUnit = text;
    in.notation.assign(c.notation, strnlen(c.notation, sizeof c.notation));
    in.unitType = c.unittype;
    in.fullAttendance = c.rounding;
    return in;
}

int LeaveUnitTextId(int32_t unitType) { return unitType == 0 ? 560 : unitType == 1 ? 494 : 0; }

// ---- the record family ------------------------------------------------------------------------

EditorCheck CheckPeriod(int32_t p1, int32_t p2) { return p1 > p2 ? FailedCheck(180) : EditorCheck{}; }

// One shared day is enough: leave from 20231228 to 20240102 shows in a period starting on
// 20240101.
bool ShownInPeriod(int32_t sdate, int32_t edate, int32_t p1, int32_t p2) { return sdate <= p2 && edate >= p1; }

// One character that is no digit turns the whole filter into 0; an empty text comes back empty.
std::string PersonNumberFilter(const std::string& text) {
    return text.find_first_not_of("0123456789") == std::string::npos ? text : "0";
}

// 20240305 and 90507 give 2024-03-05 09:05:07.
std::string DateTimeText(int32_t date, int32_t time) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date / 10000, date / 100 % 100, date % 100,
                  time / 10000, time / 100 % 100, time % 100);
    return text;
}

std::string DateText(int32_t date) {
    char text[24];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date / 10000, date / 100 % 100, date % 100);
    return text;
}

std::string PersonNumberText(int32_t personId) {
    char text[16];
    std::snprintf(text, sizeof text, "%08d", personId);
    return text;
}

// A state other than 1 and 2 gives 0, meaning no text.
int ApprovalTextId(int state) { return state == 1 ? 557 : state == 2 ? 558 : 0; }
int SuppleStateTextId(int state) { return state == 1 ? 555 : state == 2 ? 556 : 0; }

int32_t PreviousMonthStart(int32_t today) {
    // 20240315 gives 20240201; for 20240115 the month falls to 0 and becomes December, giving
    // 20231201.
    int year = today / 10000, month = today / 100 % 100 - 1;
    if (month == 0) {
        month = 12;
        --year;
    }
    return year * 10000 + month * 100 + 1;
}

// ---- entry checks -----------------------------------------------------------------------------

EditorCheck CheckLeaveEntry(const std::string& reason, int32_t sdate, int32_t stime, int32_t edate, int32_t etime,
                            int categoryCount, size_t personCount) {
    if (reason.size() >= 64) return TooLongLabelledBy(kReasonLabel, 63, kReasonBox);
    // Times matter only within one day: 20240305 from 170000 to 90000 is refused, while equal
    // times pass.
    if (sdate > edate || (sdate == edate && stime > etime)) return FailedCheck(570);
    if (categoryCount <= 0) return FailedCheck(572);
    if (personCount == 0) return FailedCheck(571);
    return {};
}

EditorCheck CheckOvertimeEntry(const std::string& reason, int32_t sdate, int32_t edate, size_t personCount) {
    if (reason.size() >= 64) return TooLongLabelledBy(kReasonLabel, 63, kOvertimeReason);
    // No times are compared, since the stored record covers whole days.
    if (sdate > edate) return FailedCheck(570);
    if (personCount == 0) return FailedCheck(571);
    return {};
}

EditorCheck CheckSuppleEntry(const std::string& reason, size_t personCount) {
    if (reason.size() >= 32) return TooLongCheck(kSuppleReasonLabel, 31, kReasonBox);
    if (personCount == 0) return FailedCheck(571);
    return {};
}

int LeaveRepeats(const LEAVE_RECORD_UNIT* stored, int count, int32_t sdate, int32_t edate) {
    // Only days are compared, so a morning and an afternoon on one date count as a repeat. The
    // person is not compared, so stored must hold one person's records.
    for (int i = 0; i < count; ++i)
        if (DatesMeet(stored[i].sdate, stored[i].edate, sdate, edate)) return 568;
    return 0;
}

int OvertimeRepeats(const OVERTIME_RECORD_UNIT* stored, int count, int32_t sdate, int32_t edate) {
    for (int i = 0; i < count; ++i)
        if (DatesMeet(stored[i].sdate, stored[i].edate, sdate, edate)) return 613;
    return 0;
}

int SuppleRepeats(const SUPPLE_ATTEND_UNIT* stored, int count, int32_t date, int state) {
    // The same date with another state is no repeat.
    for (int i = 0; i < count; ++i)
        if (stored[i].date == date && stored[i].supplestate == state) return 569;
    return 0;
}

LEAVE_RECORD_UNIT NewLeaveRecord(int32_t personId, int32_t sdate, int32_t stime, int32_t edate, int32_t etime,
                                 int32_t cdate, int32_t ctime, int32_t categoryId, const std::string& reason) {
    // Zeroed first, so whatever is not set here goes out as 0.
    LEAVE_RECORD_UNIT r{};
    r.personid = personId;
    r.sdate = sdate;
    r.stime = stime;
    r.edate = edate;
    r.etime = etime;
    r.cdate = cdate;
    r.ctime = ctime;
    r.leavecategroyid = categoryId;
    CopyRecordText(r.askreason, Fitting(reason, sizeof r.askreason));
    return r;
}

OVERTIME_RECORD_UNIT NewOvertimeRecord(int32_t personId, int32_t sdate, int32_t edate, int32_t cdate, int32_t ctime,
                                       int type, const std::string& reason) {
    OVERTIME_RECORD_UNIT r{};
    r.personid = personId;
    r.sdate = sdate;
    r.stime = 0;
    r.edate = edate;
    r.etime = 235959;
    r.cdate = cdate;
    r.ctime = ctime;
    r.type = static_cast<uint8_t>(type);
    CopyRecordText(r.reason, Fitting(reason, sizeof r.reason));
    return r;
}

SUPPLE_ATTEND_UNIT NewSuppleRecord(int32_t personId, int32_t date, int state, const std::string& reason) {
    SUPPLE_ATTEND_UNIT r{};
    r.personid = personId;
    r.date = date;
    r.supplestate = static_cast<uint8_t>(state);
    CopyRecordText(r.supplereason, Fitting(reason, sizeof r.supplereason));
    return r;
}

// ---- overtime working days --------------------------------------------------------------------

int32_t FirstScheduledWorkingDay(int32_t personId, int32_t sdate, int32_t edate, const PERSON_SCHEDULE_UNIT* schedules,
                                 int scheduleCount, const WORK_SHIFT_UNIT* shifts, int shiftCount,
                                 const SPECIAL_SCHEDULE_UNIT* specials, int specialCount) {
    // Goes schedule by schedule and then through the days of its shift, so the date returned comes
    // from the first schedule that has one and need not be the earliest of all. 0 means none, also
    // for a reversed range.
    if (sdate > edate) return 0;
    // Day numbers run on across month ends, so 20240131 is followed by 20240201.
    const int64_t first = DayNumber(sdate), last = DayNumber(edate);
    for (int s = 0; s < scheduleCount; ++s) {
        if (schedules[s].PersonID != static_cast<uint32_t>(personId)) continue;
        for (int w = 0; w < shiftCount; ++w) {
            if (shifts[w].id != schedules[s].WorkShiftID) continue;
            // The count comes with the record, so it is capped before it bounds the walk over
            // pairs.
            const int pairs = static_cast<int>(std::min<uint32_t>(shifts[w].pairCount, kWorkShiftPairs));
            for (int64_t n = first; n <= last; ++n) {
                const int32_t d = DateOfDayNumber(n);
                if (ShiftTimeFrameOfDay(shifts[w].pairs, pairs, shifts[w].perid_unit, d) < 0) continue;
                // A special schedule with timeframe 0 frees its days, both ends included. Its
                // stime and etime are compared with dates here, and no person is looked at, so it
                // holds for whoever is checked.
                bool excused = false;
                for (int x = 0; x < specialCount && !excused; ++x)
                    excused = specials[x].timeframe == 0 && specials[x].stime <= d && d <= specials[x].etime;
                if (!excused) return d;
            }
        }
    }
    return 0;
}

int WorkingDayRefusalTextId(int type) { return type == 1 ? 100101 : 100100; }

// ---- approval ---------------------------------------------------------------------------------

EditorCheck CheckApprovalReason(const std::string& reason) {
    // 63 bytes is the longest reason taken; an empty one passes.
    return reason.size() >= 64 ? TooLongLabelledBy(kApprovalReasonLabel, 63, kApprovalReasonBox) : EditorCheck{};
}

}  // namespace attendance
