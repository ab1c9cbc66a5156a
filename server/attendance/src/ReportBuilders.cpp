// The nine report tables of a job: their columns and their rows.
//
// Sections: texts / columns / the order / per person / records
#include <cstdio>

#include "server/attendance/ReportJob.h"
#include "server/attendance/src/ReportTexts.h"

// ---- texts ---------------------------------------------------------------------------------------

namespace {

// Turns a kind with one bit set into its slot in tables_: 0x1 gives 0, 0x4 gives 2. The kind must
// not be 0, since __builtin_ctz has no defined result for it.
size_t TableIndex(uint32_t kind) { return size_t(__builtin_ctz(kind)); }

// The buffer takes 95 characters and the terminator, enough for the single numbers, dates and
// times formatted here. swprintf does not grow it, so longer text is joined with + by the callers
// instead.
std::wstring Format(const wchar_t* format, auto... values) {
    wchar_t buf[96];
    std::swprintf(buf, std::size(buf), format, values...);
    return buf;
}

std::wstring Number(int v) { return Format(L"%d", v); }
std::wstring Fraction(double v) { return Format(L"%.1f", v); }
// Pads to eight digits, so 42 becomes 00000042; a longer number is not cut.
std::wstring PersonNumber(uint32_t id) { return Format(L"%08d", int(id)); }
// The time is packed as decimal digits, not counted in seconds: 93005 gives 93005 / 10000 = 9, 930
// % 100 = 30 and 93005 % 100 = 5, so 09:30:05. HourMinute below takes seconds; the two must not be
// mixed up.
std::wstring Clock(int32_t hhmmss) { return Format(L"%02d:%02d:%02d", hhmmss / 10000, hhmmss / 100 % 100, hhmmss % 100); }
// Splits a packed date the same way: 20240305 becomes 2024-03-05.
std::wstring DateText(int32_t yyyymmdd) {
    return Format(L"%04d-%02d-%02d", yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
}
std::wstring DateTimeText(int32_t date, int32_t time) {
    return DateText(date) + L" " + Clock(time);
}
// The weekday number is added to the number of the Sunday text, so the seven weekday texts must
// stay consecutive and in the order in which GetDayOfWeekByDate counts.
std::wstring DayText(uint32_t date) {
    const ZBDateTime d = ZBDateTime::FromNumbers(date);
    const int weekday = ZBDateTime::GetDayOfWeekByDate(d.year, d.month, d.day);
    return DateText(int32_t(date)) + L"(" + ClientText(kTextWeekdaySunday + uint32_t(weekday)) + L")";
}
std::wstring Bracketed(uint32_t text) { return L"(" + ClientText(text) + L")"; }
// 1 is approved and 2 is rejected; with any other state the cell stays blank.
std::wstring Approval(uint8_t state) {
    return state == 1 ? ClientText(kTextApproved) : state == 2 ? ClientText(kTextRejected) : std::wstring();
}
// Seconds of a day (past midnight above 86,400) as "hh:mm".
std::wstring HourMinute(int seconds) {
    // Wraps times past midnight onto the clock: 90,000 leaves 3,600 and gives 01:00, and 86,400
    // itself gives 00:00. Odd seconds are dropped, not rounded.
    seconds %= 86400;
    return Format(L"%02d:%02d", seconds / 3600, seconds / 60 % 60);
}

// ---- columns ---------------------------------------------------------------------------------------

struct Column {
    // The number of a client text, looked up through ClientText when the column is inserted.
    uint32_t text;
    int width;
};

// Rows and columns both go first, so a job that is prepared again starts with empty tables. The
// builders that do not clear their own table rely on this.
void SetColumns(ZBList& table, std::initializer_list<Column> columns) {
    table.DeleteAllRows();
    table.Header().DeleteAllColumns();
    // The insert position is the current number of columns, so the order of the list is the order
    // of the columns. The builders address their cells by these positions.
    for (const Column& c : columns) table.InsertColumn(int(table.Header().Columns().size()), ClientText(c.text).c_str(), c.width);
}

}  // namespace

void CReportJob::SetUpColumns() {
    // Gives null for a kind the job was not asked for, so such a table is left without columns.
    auto table = [this](uint32_t kind) -> ZBList* { return kinds_ & kind ? &tables_[TableIndex(kind)] : nullptr; };
    // BuildDetails writes by position: 3 is the date, 4 and 5 the punches, 6 the late time, 7 the
    // overtime, 8 the leave remark. A column inserted in between shifts them and needs the same
    // change there.
    if (ZBList* t = table(kReportDetails))
        SetColumns(*t, {{kTextPersonNumber, 80},
                        {kTextName, 100},
                        {kTextGroupName, 100},
                        {kTextDate, 150},
                        {kTextCheckInTime, 150},
                        {kTextCheckOutTime, 150},
                        {kTextLateTime, 100},
                        {kTextOvertimeMinutes, 100},
                        {kTextRemark, 150}});
    // These fourteen columns take positions 0 to 13. LoadInputs appends one column per leave
    // category behind them, and BuildSummary counts on the first of those being at 14.
    if (ZBList* t = table(kReportSummary))
        SetColumns(*t, {{kTextPersonNumber, 80},
                        {kTextName, 100},
                        {kTextGroupName, 100},
                        {kTextPlanned, 100},
                        {kTextActual, 100},
                        {kTextAbsentDays, 100},
                        {kTextLateCount, 100},
                        {kTextLateTime, 100},
                        {kTextEarlyCount, 100},
                        {kTextCheckInsDue, 100},
                        {kTextCheckOutsDue, 100},
                        {kTextMissedCheckIns, 100},
                        {kTextMissedCheckOuts, 100},
                        {kTextOvertimeMinutes, 100}});
    if (ZBList* t = table(kReportLate))
        SetColumns(*t, {{kTextPersonNumber, 80},
                        {kTextName, 100},
                        {kTextGroupName, 100},
                        {kTextDate, 150},
                        {kTextLateTime, 150}});
    if (ZBList* t = table(kReportFullAttendance))
        SetColumns(*t, {{kTextPersonNumber, 80}, {kTextName, 100}, {kTextGroupName, 100}});
    if (ZBList* t = table(kReportOvertimeStatistics))
        SetColumns(*t, {{kTextPersonNumber, 80},
                        {kTextName, 100},
                        {kTextGroupName, 100},
                        {kTextWeekendCount, 100},
                        {kTextWeekendDuration, 100},
                        {kTextHolidayCount, 100},
                        {kTextHolidayDuration, 100},
                        {kTextWeekdayDuration, 100}});
    // The record tables have no group column, so their own data starts at position 2. This goes
    // with PersonRow being called with withGroup false.
    if (ZBList* t = table(kReportLeave))
        SetColumns(*t, {{kTextPersonNumber, 0},
                        {kTextName, 0},
                        {kTextStartDate, 0},
                        {kTextEndDate, 0},
                        {kTextLeaveReason, 0},
                        {kTextLeaveType, 0},
                        {kTextCreated, 0},
                        {kTextApprovalState, 0},
                        {kTextApprovalReason, 0}});
    if (ZBList* t = table(kReportSupplements))
        SetColumns(*t, {{kTextPersonNumber, 0},
                        {kTextName, 0},
                        {kTextPunchTime, 0},
                        {kTextAttendanceState, 0},
                        {kTextSupplementReason, 0},
                        {kTextApprovalState, 0},
                        {kTextApprovalReason, 0}});
    if (ZBList* t = table(kReportOvertimeRecords))
        SetColumns(*t, {{kTextPersonNumber, 0},
                        {kTextName, 0},
                        {kTextStartDate, 0},
                        {kTextEndDate, 0},
                        {kTextOvertimeReason, 0},
                        {kTextOvertimeType, 0},
                        {kTextCreated, 0}});
    if (ZBList* t = table(kReportRawAccess))
        SetColumns(*t, {{kTextPersonNumber, 200},
                        {kTextName, 200},
                        {kTextGroupName, 150},
                        {kTextDate, 200},
                        {kTextAttendanceTime, 200}});
}

// ---- the order -------------------------------------------------------------------------------------

void CReportJob::BuildReports() {
    // Runs once, ahead of the builders, on the same in_ they then read.
    ResolveDays(in_);
    struct Step {
        uint32_t kind;
        void (CReportJob::*build)();
    };
    // The order in which the tables are built and their files written, and so the order of the
    // attachments in the mail. It need not follow the order of the kind bits.
    static constexpr Step kOrder[] = {
        {kReportDetails, &CReportJob::BuildDetails},
        {kReportLate, &CReportJob::BuildLate},
        {kReportFullAttendance, &CReportJob::BuildFullAttendance},
        {kReportSummary, &CReportJob::BuildSummary},
        {kReportOvertimeStatistics, &CReportJob::BuildOvertimeStatistics},
        {kReportLeave, &CReportJob::BuildLeave},
        {kReportSupplements, &CReportJob::BuildSupplements},
        {kReportOvertimeRecords, &CReportJob::BuildOvertimeRecords},
        {kReportRawAccess, &CReportJob::BuildRawAccess},
    };
    for (const Step& s : kOrder) {
        if (!(kinds_ & s.kind)) continue;
        (this->*s.build)();
        // Written straight after its build. A table that got no rows yields no file, so a kind
        // that was asked for can be missing from the mail.
        WriteCsv(tables_[TableIndex(s.kind)], s.kind);
    }
}

// ---- per person ------------------------------------------------------------------------------------

void CReportJob::PersonRow(ZBList& table, const CPersonAttendanceInfo& p, bool withGroup) {
    // Appends at the end. The cell calls name a column but no row and count on this new row being
    // the current one, so a builder calls PersonRow before it writes its other cells.
    table.InsertRow(int(table.RowCount()), PersonNumber(p.id).c_str(), 0);
    table.SetCellText(1, std::string_view(Utf8Field(p.name)));
    // Without the group, position 2 is left for the caller's first own column.
    if (!withGroup) return;
    const PERSON_GROUP_UNIT* g = FindGroup(in_, p.group);
    // A person whose group is not found gets an empty cell. The expression yields a temporary
    // string that lives until the end of this statement, so the view must not be stored for later
    // use.
    table.SetCellText(2, std::string_view(g ? Utf8Field(g->name) : std::string()));
}

// One row per selected person and day, with or without punches. The statuses in the day decide
// which marks are added to the times.
void CReportJob::BuildDetails() {
    ZBList& t = tables_[TableIndex(kReportDetails)];
    for (const CPersonAttendanceInfo* p : in_.selected)
        for (int k = 0; k < p->dayCount; ++k) {
            const CDateAttendanceInfo& day = p->days[size_t(k)];
            // Today itself is still listed. Leaving the loop, instead of skipping the day, counts
            // on the days being in ascending order.
            if (day.date > in_.today) break;
            PersonRow(t, *p, true);
            t.SetCellText(3, DayText(day.date));
            // The text for a punch that is not there: blank on a day without a time frame, as
            // nothing was due; the supplement mark if it was supplemented; otherwise the absent
            // mark.
            auto missing = [&](uint8_t status) {
                if (!day.timeFrame) return std::wstring();
                if (status == kAttendSupplemented) return Bracketed(kTextSupplement);
                return Bracketed(kTextAbsent);
            };
            // A negative time means no punch. 0 is a real punch at midnight, hence the test with
            // >=.
            if (day.checkIn >= 0) {
                std::wstring in = Clock(day.checkIn);
                if (day.checkInStatus == kAttendLate) {
                    in += Bracketed(kTextLate);
                    // Written for late check-ins only, so the column stays blank for a punctual
                    // one.
                    t.SetCellText(6, Number(day.lateTime));
                }
                t.SetCellText(4, in);
            } else {
                t.SetCellText(4, missing(day.checkInStatus));
            }
            if (day.checkOut >= 0) {
                std::wstring out = Clock(day.checkOut);
                if (day.nextDay) out += Bracketed(kTextNextDay);
                // A check-out that counts as early gets the mark and no overtime. Any other
                // check-out gets its overtime minutes, even when they are 0.
                if (day.checkOutStatus == kAttendEarly)
                    out += Bracketed(kTextEarly);
                else
                    t.SetCellText(7, Number(day.overtimeMinutes));
                t.SetCellText(5, out);
            } else {
                t.SetCellText(5, missing(day.checkOutStatus));
            }
            // The remark is filled only if the evaluation yields a category. Its bounds are
            // seconds of a day, so 32,400 and 43,200 read 09:00-12:00 behind the category's name.
            const DayLeave l = EvaluateDayLeave(in_, day);
            if (l.category)
                t.SetCellText(8, kdx::Utf8ToWide(AnsiField(l.category->name)) + L"(" + HourMinute(l.clampedFrom) +
                                     L"-" + HourMinute(l.clampedTo) + L")");
        }
}

// One row per selected person from the totals of Summarise. Absences and the counts of late, early
// and missed punches stay blank at zero, while the planned, actual, time and leave columns always
// show a number.
void CReportJob::BuildSummary() {
    ZBList& t = tables_[TableIndex(kReportSummary)];
    for (const CPersonAttendanceInfo* p : in_.selected) {
        const SummaryTotals s = Summarise(in_, *p);
        PersonRow(t, *p, true);
        t.SetCellText(3, Fraction(s.planned));
        t.SetCellText(4, Fraction(s.actual));
        if (s.absent > 0) t.SetCellText(5, Fraction(s.absent));
        if (s.lateCount > 0) t.SetCellText(6, Number(s.lateCount));
        // A negative total is shown as 0; the overtime below is treated alike.
        t.SetCellText(7, Number(std::max(s.lateTime, 0)));
        if (s.earlyCount > 0) t.SetCellText(8, Number(s.earlyCount));
        // One check-in and one check-out are due per whole planned day: 21.5 planned shows as 21.5
        // in column 3, but as 21 here and in the next column.
        t.SetCellText(9, Number(int(s.planned)));
        t.SetCellText(10, Number(int(s.planned)));
        if (s.missedCheckIns > 0) t.SetCellText(11, Number(s.missedCheckIns));
        if (s.missedCheckOuts > 0) t.SetCellText(12, Number(s.missedCheckOuts));
        // The last fixed column. The leave values follow from 14 on, category c at 14 + c, which
        // matches the headings only while leaveByCategory keeps the order of in_.categories.
        t.SetCellText(13, Number(std::max(s.overtime, 0)));
        // Each leave column under its own heading: the categories' order.
        for (size_t c = 0; c < s.leaveByCategory.size(); ++c) t.SetCellText(int(14 + c), Fraction(s.leaveByCategory[c]));
    }
}

void CReportJob::BuildLate() {
    ZBList& t = tables_[TableIndex(kReportLate)];
    for (const CPersonAttendanceInfo* p : in_.selected)
        for (int k = 0; k < p->dayCount; ++k) {
            const CDateAttendanceInfo& day = p->days[size_t(k)];
            // Whether a day counts is left to IsLateDay and the threshold; the row then shows the
            // day's full late time, not the part above the threshold.
            if (!IsLateDay(in_, day, lateThreshold_)) continue;
            PersonRow(t, *p, true);
            t.SetCellText(3, DayText(day.date));
            t.SetCellText(4, Number(day.lateTime));
        }
}

// Lists just the persons who pass the test. If nobody does, the table stays empty and no file is
// written.
void CReportJob::BuildFullAttendance() {
    ZBList& t = tables_[TableIndex(kReportFullAttendance)];
    for (const CPersonAttendanceInfo* p : in_.selected)
        if (HasFullAttendance(in_, *p)) PersonRow(t, *p, true);
}

void CReportJob::BuildOvertimeStatistics() {
    ZBList& t = tables_[TableIndex(kReportOvertimeStatistics)];
    for (const CPersonAttendanceInfo* p : in_.selected) {
        const OvertimeTotals o = OvertimeStatistics(in_, *p);
        PersonRow(t, *p, true);
        // Zeros are written here, so a person without overtime still has a complete row. Weekdays
        // have minutes but no count.
        t.SetCellText(3, Number(o.weekendCount));
        t.SetCellText(4, Number(o.weekendMinutes));
        t.SetCellText(5, Number(o.holidayCount));
        t.SetCellText(6, Number(o.holidayMinutes));
        t.SetCellText(7, Number(o.weekdayMinutes));
    }
}

// ---- records ---------------------------------------------------------------------------------------

namespace {
// Finds the person of a record by a linear search. Null means the person is not part of this
// report, and the record builders then skip the record. The records hold the number signed and the
// persons unsigned, hence the cast.
const CPersonAttendanceInfo* SelectedPerson(const AttendanceInputs& in, int32_t id) {
    for (const CPersonAttendanceInfo* p : in.selected)
        if (p->id == uint32_t(id)) return p;
    return nullptr;
}
}  // namespace

void CReportJob::BuildLeave() {
    ZBList& t = tables_[TableIndex(kReportLeave)];
    // Removes the rows only; the columns set by SetUpColumns stay.
    t.DeleteAllRows();
    const uint32_t from = in_.start.Date(), to = in_.end.Date();
    for (const LEAVE_RECORD_UNIT& l : in_.leave) {
        const CPersonAttendanceInfo* p = SelectedPerson(in_, l.personid);
        // Keeps a leave that touches the period at all. With a period of 20240301 to 20240331, a
        // leave from 20240228 to 20240302 stays, because it starts before the end and ends after
        // the start.
        if (!p || uint32_t(l.sdate) > to || uint32_t(l.edate) < from) continue;
        const LEAVE_CATEGORY_UNIT* c = FindLeaveCategory(in_, l.leavecategroyid);
        PersonRow(t, *p, false);
        // Start and end are shown as recorded, not cut to the period, so they can lie outside it.
        t.SetCellText(2, DateTimeText(l.sdate, l.stime));
        t.SetCellText(3, DateTimeText(l.edate, l.etime));
        t.SetCellText(4, std::string_view(AnsiField(l.askreason)));
        // A leave whose category is no longer found is still listed, with an empty type.
        t.SetCellText(5, std::string_view(c ? AnsiField(c->name) : std::string()));
        t.SetCellText(6, DateTimeText(l.cdate, l.ctime));
        t.SetCellText(7, Approval(l.approvalstate));
        t.SetCellText(8, std::string_view(AnsiField(l.approvalreason)));
    }
}

void CReportJob::BuildSupplements() {
    ZBList& t = tables_[TableIndex(kReportSupplements)];
    t.DeleteAllRows();
    const uint32_t from = in_.start.Date(), to = in_.end.Date();
    for (const SUPPLE_ATTEND_UNIT& s : in_.supplements) {
        const CPersonAttendanceInfo* p = SelectedPerson(in_, s.personid);
        // A supplement has a single date, so this is a plain range test with both ends included.
        if (!p || uint32_t(s.date) < from || uint32_t(s.date) > to) continue;
        PersonRow(t, *p, false);
        t.SetCellText(2, DateText(s.date));
        // 1 is a check-in and 2 a check-out; any other state leaves the cell blank.
        t.SetCellText(3, s.supplestate == 1   ? ClientText(kTextCheckIn)
                         : s.supplestate == 2 ? ClientText(kTextCheckOut)
                                              : std::wstring());
        t.SetCellText(4, std::string_view(AnsiField(s.supplereason)));
        t.SetCellText(5, Approval(s.approvalstate));
        t.SetCellText(6, std::string_view(AnsiField(s.approvalreason)));
    }
}

void CReportJob::BuildOvertimeRecords() {
    ZBList& t = tables_[TableIndex(kReportOvertimeRecords)];
    t.DeleteAllRows();
    const uint32_t from = in_.start.Date(), to = in_.end.Date();
    for (const OVERTIME_RECORD_UNIT& o : in_.overtime) {
        const CPersonAttendanceInfo* p = SelectedPerson(in_, o.personid);
        // The same overlap test as for leave, made here because in_.overtime holds the records of
        // other periods too.
        if (!p || uint32_t(o.sdate) > to || uint32_t(o.edate) < from) continue;
        PersonRow(t, *p, false);
        t.SetCellText(2, DateTimeText(o.sdate, o.stime));
        t.SetCellText(3, DateTimeText(o.edate, o.etime));
        t.SetCellText(4, std::string_view(AnsiField(o.reason)));
        // Type 0 is weekend overtime; every other value is shown as holiday overtime.
        t.SetCellText(5, ClientText(o.type == 0 ? kTextWeekendOvertime : kTextHolidayOvertime));
        t.SetCellText(6, DateTimeText(o.cdate, o.ctime));
    }
}

void CReportJob::BuildRawAccess() {
    ZBList& t = tables_[TableIndex(kReportRawAccess)];
    const uint32_t from = in_.start.Date(), to = in_.end.Date();
    for (const AccessPunch& a : in_.access) {
        // The records of the day after the period were read for the night's check-outs only.
        if (a.date < from || a.date > to || a.person >= in_.selected.size()) continue;
        // The person of a punch is an index into in_.selected, not a person number. It is valid
        // only while that list keeps the order it had when the punches were loaded.
        PersonRow(t, *in_.selected[a.person], true);
        t.SetCellText(3, DateText(int32_t(a.date)));
        t.SetCellText(4, Clock(int32_t(a.time)));
    }
}
