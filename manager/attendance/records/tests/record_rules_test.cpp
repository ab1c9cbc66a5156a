// The record pages' rules: the leave category editor's checks, what the
// family of record pages lists for a period and a filter, the entry dialogs'
// checks and duplicate rules, overtime's scheduled working day check, and
// the approval decision.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "manager/attendance/records/RecordRules.h"

using namespace attendance;

namespace {

// ---- leave categories ----

TEST(LeaveCategoryEditor, ChecksInOrder) {
    // Stored categories for the duplicate check. Their ids matter: the two name cases at the end
    // of the table edit one or the other of them.
    LEAVE_CATEGORY_UNIT list[2]{};
    list[0].id = 1;
    std::snprintf(list[0].name, sizeof list[0].name, "Sick");
    list[1].id = 2;
    std::snprintf(list[1].name, sizeof list[1].name, "Annual");
    struct Case {
        const char* what;
        // Applied to an input that is otherwise acceptable, so a refusal comes from the one field
        // the case changes.
        std::function<void(LeaveCategoryInput&)> change;
        // The id of the category being edited, 0 for a new one. That record is left out of the
        // name comparison: "Annual" is refused with 513 while editing 1 and accepted while editing
        // 2, which owns it.
        int edited;
        int text;
        // A text that is too long is reported here with text id 0, the table's other refusals by
        // their text id with 0 here; both 0 means accepted.
        int maxLength;
    } cases[] = {
        {"defaults pass", [](LeaveCategoryInput&) {}, 0, 0, 0},
        {"empty name", [](LeaveCategoryInput& in) { in.name = TrimText("  "); }, 0, 145, 0},
        {"31 bytes", [](LeaveCategoryInput& in) { in.name.assign(31, 'n'); }, 0, 0, 0},
        {"32 bytes", [](LeaveCategoryInput& in) { in.name.assign(32, 'n'); }, 0, 0, 31},
        {"unit 9999", [](LeaveCategoryInput& in) { in.minUnit = "9999"; }, 0, 0, 0},
        {"unit with two dots", [](LeaveCategoryInput& in) { in.minUnit = "1.5.0"; }, 0, 0, 0},
        {"unit below one", [](LeaveCategoryInput& in) { in.minUnit = "0.5"; }, 0, 100056, 0},
        {"unit above 9999", [](LeaveCategoryInput& in) { in.minUnit = "9999.5"; }, 0, 100056, 0},
        {"unit empty", [](LeaveCategoryInput& in) { in.minUnit = ""; }, 0, 100056, 0},
        {"unit signed", [](LeaveCategoryInput& in) { in.minUnit = "+2"; }, 0, 100056, 0},
        {"notation of 4", [](LeaveCategoryInput& in) { in.notation = "ABCD"; }, 0, 0, 0},
        {"notation of 5", [](LeaveCategoryInput& in) { in.notation = "ABCDE"; }, 0, 0, 4},
        {"another's name", [](LeaveCategoryInput& in) { in.name = "Annual"; }, 1, 513, 0},
        {"its own name", [](LeaveCategoryInput& in) { in.name = "Annual"; }, 2, 0, 0},
    };
    for (const Case& c : cases) {
        LeaveCategoryInput in;
        in.name = "Personal";
        c.change(in);
        const EditorCheck r = CheckLeaveCategory(in, list, 2, c.edited);
        EXPECT_EQ(r.textId, c.text) << c.what;
        EXPECT_EQ(r.maxLength, c.maxLength) << c.what;
    }

    // A stored minimum unit below 1.0 shows as such and cannot be saved.
    LEAVE_CATEGORY_UNIT low{};
    std::snprintf(low.name, sizeof low.name, "Imported");
    // The stored float comes back as text and the check then reads that text: 0.5f becomes "0.5",
    // which is below 1.
    low.minunit = 0.5f;
    low.unittype = 1;
    const LeaveCategoryInput back = FromLeaveCategory(low);
    EXPECT_EQ(back.minUnit, "0.5");
    EXPECT_EQ(CheckLeaveCategory(back, list, 2, 0).textId, 100056);

    // The minimum unit and notation are left alone here, so the 1.0 and "-" checked below are the
    // input's defaults.
    LeaveCategoryInput in;
    in.name = "Day off";
    in.unitType = 1;
    in.fullAttendance = 1;
    const LEAVE_CATEGORY_UNIT c = ToLeaveCategory(in);
    EXPECT_FLOAT_EQ(c.minunit, 1.0f);
    EXPECT_STREQ(c.notation, "-");
    // The full attendance choice is kept in the record's rounding field.
    EXPECT_EQ(c.rounding, 1);
    EXPECT_EQ(c.remark[0], '\0');
    EXPECT_EQ(LeaveUnitTextId(0), 560);
    EXPECT_EQ(LeaveUnitTextId(1), 494);
    EXPECT_EQ(LeaveUnitTextId(7), 0);
}

// ---- the record family ----

TEST(RecordPages, PeriodFilterAndCells) {
    EXPECT_EQ(CheckPeriod(20240506, 20240505).textId, 180);
    EXPECT_FALSE(CheckPeriod(20240505, 20240505).failed());
    // A record from 3 to 5 May.
    EXPECT_TRUE(ShownInPeriod(20240503, 20240505, 20240505, 20241231));
    // Both ends count: sharing a single day with the period is enough, whether it is the record's
    // last day (5 May, above) or its first (3 May, here).
    EXPECT_TRUE(ShownInPeriod(20240503, 20240505, 20240101, 20240503));
    EXPECT_FALSE(ShownInPeriod(20240503, 20240505, 20240506, 20241231));

    // One letter spoils the whole filter: "12a" becomes "0", not "12".
    EXPECT_EQ(PersonNumberFilter("12a"), "0");
    EXPECT_EQ(PersonNumberFilter("00000012"), "00000012");
    EXPECT_EQ(PersonNumberText(12), "00000012");
    // Dates and times are packed decimal numbers, so a time before ten has no leading zero: 83005
    // is 08:30:05 and must be padded.
    EXPECT_EQ(DateTimeText(20240503, 83005), "2024-05-03 08:30:05");
    EXPECT_EQ(DateText(20240503), "2024-05-03");
    EXPECT_EQ(ApprovalTextId(1), 557);
    EXPECT_EQ(ApprovalTextId(2), 558);
    EXPECT_EQ(ApprovalTextId(0), 0);
    EXPECT_EQ(SuppleStateTextId(2), 556);
    EXPECT_EQ(SuppleStateTextId(3), 0);
    EXPECT_EQ(PreviousMonthStart(20250115), 20241201);
    // The day is dropped, so 31 March gives 1 February although February has no 31st.
    EXPECT_EQ(PreviousMonthStart(20250331), 20250201);
}

// ---- entry checks ----

TEST(RecordEntries, ChecksInOrder) {
    const std::string r63(63, 'r'), r64(64, 'r');
    EXPECT_FALSE(CheckLeaveEntry(r63, 20240503, 90000, 20240503, 90000, 1, 1).failed());  // start equal to end
    // This input breaks every check at once: reason too long, end before start, both last
    // arguments 0. Only the length is reported, so it comes first; the next lines mend one thing
    // at a time and get 570, 572 and 571.
    EXPECT_EQ(CheckLeaveEntry(r64, 20240504, 0, 20240503, 0, 0, 0).maxLength, 63);
    EXPECT_EQ(CheckLeaveEntry("", 20240503, 90001, 20240503, 90000, 0, 0).textId, 570);
    EXPECT_EQ(CheckLeaveEntry("", 20240503, 0, 20240503, 1, 0, 0).textId, 572);
    EXPECT_EQ(CheckLeaveEntry("", 20240503, 0, 20240503, 1, 1, 0).textId, 571);

    EXPECT_EQ(CheckOvertimeEntry(r64, 20240503, 20240503, 1).maxLength, 63);
    EXPECT_EQ(CheckOvertimeEntry("", 20240504, 20240503, 1).textId, 570);
    EXPECT_EQ(CheckOvertimeEntry("", 20240503, 20240503, 0).textId, 571);
    EXPECT_FALSE(CheckOvertimeEntry("", 20240503, 20240503, 1).failed());

    EXPECT_FALSE(CheckSuppleEntry(std::string(31, 's'), 1).failed());
    const EditorCheck s32 = CheckSuppleEntry(std::string(32, 's'), 1);
    EXPECT_EQ(s32.maxLength, 31);
    EXPECT_EQ(s32.labelTextId, 552);
    EXPECT_EQ(CheckSuppleEntry("", 0).textId, 571);
}

TEST(RecordEntries, RepeatsWhateverTheApproval) {
    LEAVE_RECORD_UNIT leave = NewLeaveRecord(5, 20240503, 90000, 20240505, 120000, 20240401, 80000, 3, "trip");
    leave.approvalstate = 2;                                      // rejected still counts
    EXPECT_EQ(LeaveRepeats(&leave, 1, 20240505, 20240506), 568);  // one shared day, other hours
    EXPECT_EQ(LeaveRepeats(&leave, 1, 20240506, 20240507), 0);
    EXPECT_EQ(leave.approvalstate, 2);

    // Overtime is given in dates only; the record is filled out to whole days, from 0 to 235959.
    const OVERTIME_RECORD_UNIT ot = NewOvertimeRecord(5, 20240511, 20240511, 20240401, 80000, 1, "audit");
    EXPECT_EQ(ot.stime, 0);
    EXPECT_EQ(ot.etime, 235959);
    EXPECT_EQ(OvertimeRepeats(&ot, 1, 20240510, 20240511), 613);
    EXPECT_EQ(OvertimeRepeats(&ot, 1, 20240512, 20240512), 0);

    SUPPLE_ATTEND_UNIT in = NewSuppleRecord(5, 20240503, 1, "forgot");
    in.approvalstate = 2;
    // A supplement repeats only when date and state both match; changing either one, as in the
    // next two lines, gives 0.
    EXPECT_EQ(SuppleRepeats(&in, 1, 20240503, 1), 569);
    EXPECT_EQ(SuppleRepeats(&in, 1, 20240503, 2), 0);
    EXPECT_EQ(SuppleRepeats(&in, 1, 20240504, 1), 0);

    // A reason that does not fit is left out rather than cut.
    EXPECT_EQ(NewSuppleRecord(5, 20240503, 1, std::string(32, 'x')).supplereason[0], '\0');
}

// ---- overtime working days ----

TEST(OvertimeWorkingDays, ShiftsSchedulesAndDaysOff) {
    WORK_SHIFT_UNIT shifts[2]{};
    shifts[0].id = 1;  // weekly, Monday to Saturday
    shifts[0].perid_unit = 0;
    shifts[0].pairCount = 1;
    shifts[0].pairs[0][0] = 4;
    // One bit per weekday with Sunday as bit 0: 0x7E is 1111110 in binary, so bits 1 to 6 are set
    // and Sunday is clear. Saturday, bit 6, is a working day.
    shifts[0].pairs[0][1] = 0x7E;
    shifts[1].id = 2;  // monthly, the first of the month
    shifts[1].perid_unit = 1;
    shifts[1].pairCount = 1;
    shifts[1].pairs[0][0] = 4;
    shifts[1].pairs[0][1] = 1;
    // Person 5's schedule ended last year; it still counts.
    const PERSON_SCHEDULE_UNIT schedules[] = {{1, 5, 1, 20230101, 20231231, 20230101},
                                              {2, 6, 2, 20240101, 20241231, 20240101}};
    const SPECIAL_SCHEDULE_UNIT dayOff[] = {{1, 20240511, 20240511, 0, {}}};
    // Like the day off except for the fourth value, 4 instead of 0. That is enough for it to
    // excuse nothing below.
    const SPECIAL_SCHEDULE_UNIT otherFrame[] = {{1, 20240511, 20240511, 4, {}}};

    // 2024-05-11 is a Saturday, 05-12 a Sunday.
    EXPECT_EQ(FirstScheduledWorkingDay(5, 20240511, 20240512, schedules, 2, shifts, 2, nullptr, 0), 20240511);
    // The day off removes Saturday and the shift leaves out Sunday, so no working day is left and
    // the answer is 0.
    EXPECT_EQ(FirstScheduledWorkingDay(5, 20240511, 20240512, schedules, 2, shifts, 2, dayOff, 1), 0);
    EXPECT_EQ(FirstScheduledWorkingDay(5, 20240511, 20240512, schedules, 2, shifts, 2, otherFrame, 1), 20240511);
    EXPECT_EQ(FirstScheduledWorkingDay(5, 20240512, 20240512, schedules, 2, shifts, 2, nullptr, 0), 0);
    // Nobody's schedule: any day.
    EXPECT_EQ(FirstScheduledWorkingDay(7, 20240506, 20240510, schedules, 2, shifts, 2, nullptr, 0), 0);
    // 30 January to 2 February, with the month's real length: the 1st blocks.
    EXPECT_EQ(FirstScheduledWorkingDay(6, 20240130, 20240202, schedules, 2, shifts, 2, nullptr, 0), 20240201);
    // Stopping at 31 January never reaches the 1st, so nothing blocks.
    EXPECT_EQ(FirstScheduledWorkingDay(6, 20240130, 20240131, schedules, 2, shifts, 2, nullptr, 0), 0);
    EXPECT_EQ(WorkingDayRefusalTextId(0), 100100);
    EXPECT_EQ(WorkingDayRefusalTextId(1), 100101);
}

// ---- approval ----

TEST(Approval, DecisionAndRevoke) {
    EXPECT_FALSE(CheckApprovalReason(std::string(63, 'a')).failed());
    EXPECT_EQ(CheckApprovalReason(std::string(64, 'a')).maxLength, 63);

    LEAVE_RECORD_UNIT leave = NewLeaveRecord(5, 20240503, 0, 20240503, 235959, 20240401, 0, 3, "trip");
    // A decision replaces state and reason together, whatever the record held before.
    ApplyDecision(leave, 2, "no cover");
    EXPECT_EQ(leave.approvalstate, 2);
    EXPECT_STREQ(leave.approvalreason, "no cover");
    ApplyDecision(leave, 1, "");  // an empty reason clears the earlier one
    EXPECT_EQ(leave.approvalstate, 1);
    EXPECT_EQ(leave.approvalreason[0], '\0');

    SUPPLE_ATTEND_UNIT s = NewSuppleRecord(5, 20240503, 2, "badge");
    ApplyDecision(s, 1, "ok");
    RevokeApproval(s);
    EXPECT_EQ(s.approvalstate, 0);
    // All 64 bytes are compared because a string comparison would stop at the first zero and miss
    // remains of "ok" behind it.
    EXPECT_EQ(std::memcmp(s.approvalreason, std::string(64, '\0').data(), 64), 0);
    EXPECT_STREQ(s.supplereason, "badge");
    EXPECT_EQ(s.date, 20240503);
}

}  // namespace
