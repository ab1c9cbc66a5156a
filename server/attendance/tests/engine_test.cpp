// The attendance engine: the calendar, report periods, the small site's day
// records and totals written out by hand, and the rules where the punches,
// the frames and the leave meet (midnight, overlapping windows, frames
// without working time, long periods, group cycles).
//
// Sections: calendar and periods / the small site / matching rules / inputs
#include <gtest/gtest.h>

#include <cmath>

#include "common/attendance/tests/PunchCases.h"
#include "server/attendance/AttendanceEngine.h"
#include "server/attendance/ReportJob.h"
#include "server/attendance/tests/ReportSiteTest.h"

namespace {

// ---- calendar and periods ----------------------------------------------------------------------

TEST(Calendar, WeekdaysLeapYearsAndDateSteps) {
    // Weekdays count from 0 for Sunday, so 2024-03-10 gives 0. A date that does not exist, such as
    // 2023-02-29, gives 0 as well, and the result alone cannot tell the two apart.
    struct {
        int y, m, d, weekday;
    } const days[] = {
        {1900, 1, 1, 1}, {1899, 12, 31, 0}, {1900, 3, 1, 4},   {1600, 3, 1, 3},  {1, 1, 1, 1}, {2000, 2, 29, 2},
        {2024, 3, 4, 1}, {2024, 3, 10, 0},  {9999, 12, 31, 5}, {2023, 2, 29, 0},  // not a day of that month
    };
    for (const auto& c : days)
        EXPECT_EQ(ZBDateTime::GetDayOfWeekByDate(c.y, c.m, c.d), c.weekday) << c.y << "-" << c.m << "-" << c.d;
    // 1900 divides by 100 but not by 400 and is no leap year; 2000 divides by 400 and is one.
    EXPECT_EQ(ZBDateTime::GetDaysByYearAndMonth(1900, 2), 28);
    EXPECT_EQ(ZBDateTime::GetDaysByYearAndMonth(2000, 2), 29);
    // Month 13 answers 30 days, not 0.
    EXPECT_EQ(ZBDateTime::GetDaysByYearAndMonth(2024, 13), 30);

    // Dates are yyyymmdd numbers. From 20240131, 29 days reach 29 February and the 30th reaches
    // 20240301; 366 days back from 20240101 pass the 365 days of 2023 and end on 20221231.
    struct {
        uint32_t from;
        int days;
        uint32_t to;
    } const steps[] = {{20240301, -1, 20240229}, {19000301, -1, 19000228}, {20231231, 1, 20240101},
                       {18991231, 1, 19000101},  {20240131, 30, 20240301}, {20240101, -366, 20221231}};
    for (const auto& s : steps) {
        ZBDateTime d = ZBDateTime::FromNumbers(s.from, 123456);
        d.OffDate(s.days);
        EXPECT_EQ(d.Date(), s.to) << s.from << " + " << s.days;
        // OffDate moves the date and keeps the time of day, here 12:34:56.
        EXPECT_EQ(d.Time(), 123456u);
    }

    const ZBDateTime y2024 = ZBDateTime::FromNumbers(20240101), end2024 = ZBDateTime::FromNumbers(20241231);
    // Both ends count, so a leap year from its first to its last day has 366 days. A start after
    // the end gives 0, not a negative number.
    EXPECT_EQ(CountDaysBetween(&y2024, &end2024), 366);
    EXPECT_EQ(CountDaysBetween(&end2024, &y2024), 0);
    std::vector<ZBDateTime> out(367);
    ZBDateTime after = end2024;
    after.OffDate(1);
    // The first day after 2024 makes 367 dates, the last of them at index 366. When the array is
    // one too small the answer is 0, not a shortened list.
    EXPECT_EQ(ZBDateTime::GetDates(&y2024, &after, out.data(), 367), 367);
    EXPECT_EQ(out[366].Date(), 20250101u);
    EXPECT_EQ(ZBDateTime::GetDates(&y2024, &after, out.data(), 366), 0) << "room for 366 only";
    EXPECT_EQ(ZBDateTime::GetDuration(90000, 83000), 0);
    // Times are HHMMSS numbers and the result is in seconds: 08:30 to 09:00 gives 1800, where
    // plain subtraction would give 7000. A start after the end gives 0.
    EXPECT_EQ(ZBDateTime::GetDuration(83000, 90000), 1800);
}

TEST(Calendar, ReportPeriodsAndDueSchedules) {
    // Kind 0 is a week from Monday to Sunday, 1 a month, 2 a single day. A Sunday closes its own
    // week, so 20240310 reports 4 to 10 March, the same days that Monday the 11th reports as the
    // week before.
    struct {
        int kind, value;
        uint32_t now, start, end;
    } const periods[] = {
        {0, 1, 20240311, 20240304, 20240310},  // sent on Monday: the week before
        {0, 0, 20240310, 20240304, 20240310},  // sent on Sunday: this week
        {1, 1, 20240301, 20240201, 20240229},  // the month before, a leap February
        {1, 1, 20240101, 20231201, 20231231}, {2, 830, 20240301, 20240229, 20240229},  // yesterday
    };
    for (const auto& p : periods) {
        ZBDateTime start, end;
        ASSERT_TRUE(ReportPeriod(p.kind, p.value, ZBDateTime::FromNumbers(p.now, 83000), &start, &end));
        EXPECT_EQ(start.Date(), p.start) << p.kind << "/" << p.value;
        EXPECT_EQ(end.Date(), p.end) << p.kind << "/" << p.value;
        // The start keeps the time of day of the moment the report is made.
        EXPECT_EQ(start.Time(), 83000u);
    }
    ZBDateTime s, e;
    // An unknown kind is refused by the return value.
    EXPECT_FALSE(ReportPeriod(3, 0, ZBDateTime::FromNumbers(20240311), &s, &e));

    auto schedule = [](int kind, int value, uint32_t lastSent) {
        REPORT_SCHEDULE_UNIT r{};
        // Packs the value into the upper 16 bits and the kind into the lower 16: 830 with kind 2
        // gives 54394882. The value is HHMM for a daily schedule, the weekday for a weekly one and
        // the day of the month for a monthly one.
        r.sendtime = int32_t(uint32_t(value) << 16 | uint32_t(kind));
        r.lastSendDate = lastSent;
        return r;
    };
    // A daily 830 is not due at 08:29:59 but is at 08:30:00, and not again once lastSendDate is
    // today. A monthly 31 is not moved forward in a short month: it is not due on 30 April.
    struct {
        REPORT_SCHEDULE_UNIT s;
        uint32_t date, time;
        bool due;
    } const dues[] = {
        {schedule(2, 830, 0), 20240311, 82959, false},
        {schedule(2, 830, 0), 20240311, 83000, true},
        {schedule(2, 830, 20240311), 20240311, 235900, false},
        {schedule(2, 830, 20240310), 20240311, 90000, true},
        {schedule(0, 1, 0), 20240311, 0, true},
        {schedule(0, 1, 0), 20240312, 0, false},
        {schedule(1, 31, 0), 20240430, 120000, false},
        {schedule(1, 31, 0), 20240331, 120000, true},
        {schedule(3, 0, 0), 20240311, 120000, false},
    };
    for (const auto& d : dues)
        EXPECT_EQ(IsReportDue(d.s, ZBDateTime::FromNumbers(d.date, d.time)), d.due)
            << (d.s.sendtime & 0xFFFF) << "/" << (uint32_t(d.s.sendtime) >> 16) << " at " << d.date << " " << d.time;
}

// ---- the small site ----------------------------------------------------------------------------

struct Day {
    uint32_t person, date;
    // Frame 0 means no duty. The punches are HHMMSS numbers, with -1 for none.
    int32_t frame, in, out;
    // As the rows show, 1 is normal, 2 a late check-in, 3 an early check-out and 13 a supplemented
    // punch. A missing punch keeps status 1, so absence shows in the -1 and not here.
    uint8_t inStatus, outStatus;
    // Both are whole minutes: a check-out at 18:20:10 against 18:00 gives 20. The allowance
    // decides whether a check-in is late but is not taken off, so 09:10 with 5 minutes allowed is
    // 10 minutes late.
    int32_t late, overtime;
    // 1 when the check-out fell after midnight, since its time alone would look earlier than the
    // check-in.
    uint8_t nextDay;
};

// Every day of the week, by hand (docs/attendance.md explains each).
const Day kWeek[] = {
    {1, 20240304, 1, 85500, 182010, 1, 1, 0, 20, 0},  // on time; the 12:30 punch lies between the windows
    {1, 20240305, 1, 91000, -1, 2, 1, 10, 0, 0},      // late (allowance 5 min); afternoon leave
    {1, 20240306, 1, 90300, 174000, 1, 3, 0, 0, 0},   // within the allowance; left early
    {1, 20240307, 1, -1, 180000, 13, 1, 0, 0, 0},     // supplemented check-in
    {1, 20240308, 0, -1, -1, 1, 1, 0, 0, 0},          // holiday
    {1, 20240309, 0, -1, -1, 1, 1, 0, 0, 0},
    {1, 20240310, 0, -1, -1, 1, 1, 0, 0, 0},
    {2, 20240304, 1, 90000, 180000, 1, 1, 0, 0, 0},
    {2, 20240305, 1, 85959, -1, 1, 1, 0, 0, 0},  // missing check-out
    {2, 20240306, 1, -1, -1, 1, 1, 0, 0, 0},     // rejected leave and supplement: absent
    {2, 20240307, 1, 93000, 194530, 2, 1, 30, 105, 0},
    {2, 20240308, 0, 100000, 153045, 1, 1, 0, 0, 0},  // no duty: first and last punch
    {2, 20240309, 2, 60200, 140000, 2, 1, 2, 0, 0},   // Saturday's early frame
    {2, 20240310, 0, -1, -1, 1, 1, 0, 0, 0},
    {3, 20240304, 3, 155800, 4500, 1, 1, 0, 75, 1},  // night: check-out after midnight
    {3, 20240305, 3, 162000, 230000, 2, 3, 20, 0, 0},
    {3, 20240306, 3, 160000, 15900, 1, 1, 0, 149, 1},
    {3, 20240307, 3, -1, 234500, 1, 1, 0, 15, 0},
    {3, 20240308, 0, -1, -1, 1, 1, 0, 0, 0},
    {3, 20240309, 0, -1, -1, 1, 1, 0, 0, 0},
    {3, 20240310, 3, 150000, 3000, 1, 1, 0, 60, 1},  // its check-out lies on the day after the period
    {5, 20240304, 1, 85000, 180500, 1, 1, 0, 5, 0},  // the same punch pulled twice counts once
    {5, 20240305, 1, 84500, 181030, 1, 1, 0, 10, 0},
    {5, 20240306, 1, -1, -1, 1, 1, 0, 0, 0},  // whole-day sick leave
    {5, 20240307, 1, 85900, 180059, 1, 1, 0, 0, 0},
    {5, 20240308, 0, -1, -1, 1, 1, 0, 0, 0},
    {5, 20240309, 0, -1, -1, 1, 1, 0, 0, 0},
    {5, 20240310, 0, -1, -1, 1, 1, 0, 0, 0},
};

struct Totals {
    uint32_t person;
    double planned, actual, absent;
    int lateCount, lateTime, earlyCount, missedIn, missedOut, overtime;
    double annual, sick;  // the categories as read: 3 Annual (days), 7 Sick (hours)
    bool full;
    int weekendCount, weekendMinutes, holidayCount, holidayMinutes, weekdayMinutes;
};
// Rows stand in the order of the selected persons. Person 1 has three full days and 3/8 of
// Tuesday, 3.375, and the 0.625 on leave fills up the 4 planned. Person 3's 299 minutes of
// overtime are 75 + 149 + 15 + 60.
const Totals kTotals[] = {
    // Tuesday: 3/8 of the day before the leave (09:00-12:00 of 09:00-18:00 less the break), 5/8 on leave
    {1, 4, 3.375, 0, 1, 10, 1, 0, 0, 20, 0.625, 0, false, 0, 0, 0, 0, 20},
    {2, 5, 3.5, 1.5, 2, 32, 0, 1, 2, 105, 0, 0, false, 0, 0, 1, 330, 105},
    {3, 5, 4.5, 0.5, 1, 20, 1, 1, 0, 299, 0, 0, false, 0, 0, 0, 0, 299},  // type 5 counts nowhere
    {5, 4, 3, 0, 0, 0, 0, 0, 0, 15, 0, 8, true, 0, 0, 0, 0, 15},
};

TEST_F(ReportSiteTest, TheWeeksDayRecordsAndTotals) {
    auto job = WeekJob();
    const AttendanceInputs& in = job->Inputs();
    // The sizes are asserted, not just expected, because the loops below index by them.
    ASSERT_EQ(in.selected.size(), 4u) << "Dan is in no group";
    ASSERT_EQ(in.categories.size(), 2u);
    ASSERT_EQ(in.categories[0].id, 3);

    // Runs on across the persons, so kWeek must hold seven rows for each selected person, in the
    // same order.
    size_t row = 0;
    for (const CPersonAttendanceInfo* p : in.selected) {
        ASSERT_EQ(p->dayCount, 7);
        // The extra record lets a night shift on the last day find its check-out: person 3's
        // Sunday shift ends with a punch at 00:30 on the 11th. Since dayCount stays 7, it is not
        // compared as a day of the report.
        ASSERT_EQ(p->days.size(), 8u) << "the day after the period";
        for (int k = 0; k < p->dayCount; ++k, ++row) {
            ASSERT_LT(row, std::size(kWeek));
            const Day& want = kWeek[row];
            const CDateAttendanceInfo& got = p->days[size_t(k)];
            SCOPED_TRACE(std::to_string(want.person) + " " + std::to_string(want.date));
            EXPECT_EQ(p->id, want.person);
            EXPECT_EQ(got.date, want.date);
            // A day without duty has a null frame, compared as 0.
            EXPECT_EQ(got.timeFrame ? got.timeFrame->id : 0, want.frame);
            EXPECT_EQ(got.checkIn, want.in);
            EXPECT_EQ(got.checkOut, want.out);
            EXPECT_EQ(got.checkInStatus, want.inStatus);
            EXPECT_EQ(got.checkOutStatus, want.outStatus);
            EXPECT_EQ(got.lateTime, want.late);
            EXPECT_EQ(got.overtimeMinutes, want.overtime);
            EXPECT_EQ(got.nextDay, want.nextDay);
        }
    }
    // Four persons of seven days use up all 28 rows, so a missing day cannot pass unseen.
    EXPECT_EQ(row, std::size(kWeek));

    for (size_t i = 0; i < in.selected.size(); ++i) {
        const Totals& want = kTotals[i];
        const CPersonAttendanceInfo& p = *in.selected[i];
        SCOPED_TRACE(std::to_string(want.person));
        ASSERT_EQ(p.id, want.person);
        const SummaryTotals s = Summarise(in, p);
        EXPECT_DOUBLE_EQ(s.planned, want.planned);
        EXPECT_DOUBLE_EQ(s.actual, want.actual);
        EXPECT_DOUBLE_EQ(s.absent, want.absent);
        EXPECT_EQ(s.lateCount, want.lateCount);
        EXPECT_EQ(s.lateTime, want.lateTime);
        EXPECT_EQ(s.earlyCount, want.earlyCount);
        EXPECT_EQ(s.missedCheckIns, want.missedIn);
        EXPECT_EQ(s.missedCheckOuts, want.missedOut);
        EXPECT_EQ(s.overtime, want.overtime);
        ASSERT_EQ(s.leaveByCategory.size(), 2u);
        // The leave totals follow the order of in.categories, which was checked above: index 0 is
        // category 3, index 1 category 7.
        EXPECT_DOUBLE_EQ(s.leaveByCategory[0], want.annual);
        EXPECT_DOUBLE_EQ(s.leaveByCategory[1], want.sick);
        EXPECT_EQ(HasFullAttendance(in, p), want.full);
        // Duty decides the column, not the calendar alone. Bob's holiday punches from 10:00:00 to
        // 15:30:45 without a frame give 330 holiday minutes, though that day's own overtime is 0.
        // Person 3's 60 minutes on Sunday, worked in a frame, count as weekday minutes.
        const OvertimeTotals o = OvertimeStatistics(in, p);
        EXPECT_EQ(o.weekendCount, want.weekendCount);
        EXPECT_EQ(o.weekendMinutes, want.weekendMinutes);
        EXPECT_EQ(o.holidayCount, want.holidayCount);
        EXPECT_EQ(o.holidayMinutes, want.holidayMinutes);
        EXPECT_EQ(o.weekdayMinutes, want.weekdayMinutes);
    }
}

TEST_F(ReportSiteTest, ASubGroupAndDaysAfterToday) {
    // Staff group 2 (Ops): Bob and Cho. Reported on Wednesday noon: Thursday on has no duty.
    CReportJob job(Environment(ZBDateTime::FromNumbers(20240306, 120000)));
    ASSERT_EQ(job.PrepareFor(kReportDetails, 2, ZBDateTime::FromNumbers(20240304), ZBDateTime::FromNumbers(20240310)),
              CReportJob::kPrepared);
    const AttendanceInputs& in = job.Inputs();
    ASSERT_EQ(in.selected.size(), 2u);
    EXPECT_EQ(in.selected[0]->id, 2u);
    EXPECT_EQ(in.selected[1]->id, 3u);
    const CPersonAttendanceInfo& cho = *in.selected[1];
    EXPECT_EQ(cho.days[2].checkIn, 160000) << "Wednesday's check-in";
    // The shift would end with the punch at 01:59 on Thursday, which is after the given noon.
    EXPECT_EQ(cho.days[2].checkOut, -1) << "its check-out lies in the future";
    for (int k = 3; k < cho.dayCount; ++k) EXPECT_EQ(cho.days[size_t(k)].timeFrame, nullptr) << k;
    // Days after today get no row, so two persons with three days each make 6.
    EXPECT_EQ(job.Table(kReportDetails).RowCount(), 6u) << "two persons, Monday to Wednesday";
}

// ---- matching rules -----------------------------------------------------------------------------

// One person, one time frame every day, the punches given.
struct OnePerson {
    // Open to the tests, which add categories, leave or another shift before they call Resolve.
    AttendanceInputs in;
    // The default for today lies far ahead, so that no day of a period is dropped as future.
    explicit OnePerson(uint32_t start, uint32_t end, std::vector<TIMEFRAME_UNIT> frames, uint32_t today = 29991231) {
        in.start = ZBDateTime::FromNumbers(start);
        in.end = ZBDateTime::FromNumbers(end);
        in.today = today;
        in.timeFrames = std::move(frames);
        // The pattern names frame 1 and a mask of weekdays, bit 0 for Sunday; 127 sets all seven
        // bits.
        in.shifts.push_back(MakeWorkShiftPattern(1, 0, "all", "1:127"));
        // Valid from year 1 to 9999, so the schedule covers whatever period a test picks.
        in.schedules.push_back({1, 1, 1, 10101, 99991231, 0});
        CPersonAttendanceInfo p;
        p.id = 1, p.group = 1;
        in.persons.push_back(p);
        // The person must be in the list before the selection is made from it.
        SelectPersons(in, 0);
    }
    // The 0 is the person's index in in.persons, not the id, which is 1.
    void Punch(uint32_t date, uint32_t time) { in.access.push_back({0, date, time}); }
    // Add the punches and leave first: the days are worked out here from what the inputs hold at
    // the call. The reference points into those inputs, so they must outlive it.
    const CDateAttendanceInfo& Resolve(size_t day) {
        ResolveDays(in);
        return in.persons[0].days[day];
    }
};

TEST(Matching, MidnightCrossingsAndFramesWrittenBackwards) {
    // The numbers are the check-in window's start, the check-in time, the window's end and the
    // late allowance, then the same for the check-out with the early allowance.
    const auto day = site::Frame(1, "Day", 70000, 90000, 120000, 0, 130000, 180000, 230000, 0);
    // A frame no client would accept: work from 22:00 to 06:00, written with
    // its later times smaller. Its windows run past midnight all the same.
    const auto night = site::Frame(1, "22-06", 200000, 220000, 10000, 0, 20000, 60000, 90000, 0);
    struct Case {
        const char* what;
        TIMEFRAME_UNIT frame;
        std::vector<std::pair<uint32_t, uint32_t>> punches;
        int32_t in, out;
        uint8_t nextDay;
        int32_t overtime;
    } const cases[] = {
        {"earliest check-in, latest check-out",
         day,
         {{20240304, 91500}, {20240304, 85000}, {20240304, 190000}, {20240304, 180100}},
         85000,
         190000,
         0,
         60},
        {"a punch at the window's edge counts", day, {{20240304, 70000}, {20240304, 230000}}, 70000, 230000, 0, 300},
        {"one punch is never both", day, {{20240304, 100000}}, 100000, -1, 0, 0},
        {"past the check-out window: nothing", day, {{20240304, 90000}, {20240304, 230001}}, 90000, -1, 0, 0},
        {"backwards frame: into the next morning",
         night,
         {{20240304, 215500}, {20240305, 61500}},
         215500,
         61500,
         1,
         15},
        {"backwards frame: the evening is the next shift's check-in",
         night,
         {{20240304, 215000}, {20240305, 70000}, {20240305, 211000}},
         215000,
         70000,
         1,
         60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The period has a second day so that a punch on Tuesday has a shift of its own to go to;
        // the checks read Monday.
        OnePerson one(20240304, 20240305, {c.frame});
        for (auto [d, t] : c.punches) one.Punch(d, t);
        const CDateAttendanceInfo& first = one.Resolve(0);
        EXPECT_EQ(first.checkIn, c.in);
        EXPECT_EQ(first.checkOut, c.out);
        EXPECT_EQ(first.nextDay, c.nextDay);
        // The end of work moves past midnight too: a check-out at 06:15 against 06:00 gives 15
        // minutes.
        EXPECT_EQ(first.overtimeMinutes, c.overtime);
    }
}

// The cases the client's engine runs too.
TEST(Matching, TheSharedPunchCases) {
    for (const punchcases::Case& c : punchcases::Cases()) {
        SCOPED_TRACE(c.what);
        OnePerson one(punchcases::kMonday, punchcases::kTuesday, {c.frame});
        for (const punchcases::Punch& p : c.punches) one.Punch(punchcases::DateOf(p.day), p.time);
        // One call resolves both days, and the loop reads them from the inputs.
        one.Resolve(0);
        for (size_t d = 0; d < 2; ++d) {
            SCOPED_TRACE(d == 0 ? "Monday" : "Tuesday");
            const CDateAttendanceInfo& got = one.in.persons[0].days[d];
            // The shared result holds yes-or-no values for late and early, so the status codes are
            // reduced to those before the comparison.
            EXPECT_EQ((punchcases::DayResult{got.checkIn, got.checkOut, got.checkInStatus == kAttendLate, got.lateTime,
                                             got.checkOutStatus == kAttendEarly, got.overtimeMinutes, got.nextDay}),
                      d == 0 ? c.monday : c.tuesday);
        }
    }
}

TEST(Matching, OverlappingWindowsLeaveTheNextDaysCheckInAlone) {
    // The check-out window (flagged to 10:00 the next day) overlaps the next
    // day's check-in window from 07:00: a morning punch is that day's check-in.
    OnePerson one(20240304, 20240305,
                  {site::Frame(1, "long", 70000, 90000, 120000, 0, 130000, 180000, kNextDayFlag | 100000, 0)});
    one.Punch(20240304, 85000);
    one.Punch(20240304, 200000);
    // 08:00 lies in both windows. Taken as Monday's latest check-out it would replace 20:00 and
    // leave Tuesday without a check-in.
    one.Punch(20240305, 80000);
    const CDateAttendanceInfo& monday = one.Resolve(0);
    EXPECT_EQ(monday.checkOut, 200000);
    EXPECT_EQ(one.in.persons[0].days[1].checkIn, 80000);
}

TEST(Matching, LeaveAcrossDaysAndFramesWithoutWork) {
    // 10:00 on day 1 to 15:00 on day 3 against 09:00-12:00 / 13:00-18:00.
    OnePerson one(20240304, 20240306, {site::Frame(1, "Day", 70000, 90000, 120000, 0, 130000, 180000, 230000, 0)});
    LEAVE_CATEGORY_UNIT hours{};
    // Unit type 0 counts hours and 1 counts days.
    hours.id = 1, hours.unittype = 0;
    one.in.categories.push_back(hours);
    LEAVE_RECORD_UNIT l{};
    l.personid = 1, l.sdate = 20240304, l.stime = 100000, l.edate = 20240306, l.etime = 150000;
    // The leave is found through the category's id, and state 1 marks it as approved.
    l.leavecategroyid = 1, l.approvalstate = 1;
    one.in.leave.push_back(l);
    one.Resolve(0);
    // The noon break is left out: 2 + 5 hours on the first day, 3 + 5 on the second, 3 + 2 on the
    // third. A half is covered when the leave includes its punch time, so 10:00 is too late for
    // the 09:00 check-in. The morning weighs 3 of 8 hours.
    struct {
        double overlapHours;
        bool inCovered, outCovered;
        double inWeight;
    } const days[] = {{7, false, true, 3.0 / 8}, {8, true, true, 3.0 / 8}, {5, true, false, 3.0 / 8}};
    for (size_t k = 0; k < 3; ++k) {
        const DayLeave d = EvaluateDayLeave(one.in, one.in.persons[0].days[k]);
        EXPECT_DOUBLE_EQ(d.overlapSeconds / 3600, days[k].overlapHours) << k;
        EXPECT_EQ(d.checkInCovered, days[k].inCovered) << k;
        EXPECT_EQ(d.checkOutCovered, days[k].outCovered) << k;
        EXPECT_DOUBLE_EQ(d.checkInWeight, days[k].inWeight) << k;
    }
    // 7 + 8 + 5 hours from the three days.
    EXPECT_DOUBLE_EQ(Summarise(one.in, one.in.persons[0]).leaveByCategory[0], 20);

    // A frame whose halves have no length: nothing is divided by zero.
    OnePerson flat(20240304, 20240304, {site::Frame(1, "flat", 80000, 90000, 90000, 0, 170000, 170000, 230000, 0)});
    LEAVE_CATEGORY_UNIT days_{};
    days_.id = 1, days_.unittype = 1, days_.rounding = 1;
    flat.in.categories.push_back(days_);
    // The same record now covers one whole day.
    l.sdate = l.edate = 20240304, l.stime = 0, l.etime = 235959;
    flat.in.leave.push_back(l);
    flat.Resolve(0);
    const SummaryTotals s = Summarise(flat.in, flat.in.persons[0]);
    // A full day of leave counts as 1 even though the frame has no working seconds to compare it
    // with.
    EXPECT_DOUBLE_EQ(s.leaveByCategory[0], 1.0);
    // A division of zero by zero would give a value that is not finite.
    EXPECT_TRUE(std::isfinite(s.actual) && std::isfinite(s.absent));
    // A day wholly on leave does not spoil full attendance.
    EXPECT_TRUE(HasFullAttendance(flat.in, flat.in.persons[0]));

    // Leave wholly after work covers no half of the day.
    OnePerson evening(20240304, 20240304, {site::Frame(1, "Day", 70000, 90000, 120000, 0, 130000, 180000, 230000, 0)});
    evening.in.categories.push_back(hours);
    l.stime = 190000, l.etime = 210000;
    evening.in.leave.push_back(l);
    // The days are resolved while the arguments are evaluated, and the inputs go in by reference,
    // so the function sees them resolved.
    const DayLeave late = EvaluateDayLeave(evening.in, evening.Resolve(0));
    EXPECT_FALSE(late.checkInCovered);
    EXPECT_FALSE(late.checkOutCovered);
    // 19:00 to 21:00 lies inside the check-out window but after the end of work at 18:00, and
    // working time is what counts.
    EXPECT_DOUBLE_EQ(late.overlapSeconds, 0);
}

TEST(Matching, LeaveOverAWeekendEndsItsEarlierDaysAt2359) {
    // Friday 10:00 to Monday 15:00, once with a weekday frame, once with none:
    // the span each day's remark shows (seconds of the day).
    const auto frame = site::Frame(1, "Day", 70000, 90000, 120000, 0, 130000, 180000, 230000, 0);
    LEAVE_CATEGORY_UNIT hours{};
    hours.id = 1, hours.unittype = 0;
    LEAVE_RECORD_UNIT l{};
    l.personid = 1, l.sdate = 20240308, l.stime = 100000, l.edate = 20240311, l.etime = 150000;
    l.leavecategroyid = 1, l.approvalstate = 1;
    struct {
        const char* what;
        std::vector<TIMEFRAME_UNIT> frames;
        // With a frame the span is cut to the working time: Friday from 10:00 (36000) to 18:00
        // (64800), Monday from 09:00 (32400) to 15:00 (54000). Without one, a day that the leave
        // outlasts ends at 23:59:59, which is 86399.
        std::pair<int, int> spans[4];
    } const cases[] = {
        {"weekday frame", {frame}, {{36000, 64800}, {0, 86399}, {0, 86399}, {32400, 54000}}},
        {"no frame", {}, {{36000, 86399}, {0, 86399}, {0, 86399}, {0, 54000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OnePerson one(20240308, 20240311, c.frames);
        // Mask 62 sets bits 1 to 5, Monday to Friday, so the weekend has no frame. In the second
        // case the pattern names a frame that is not in the list, and no day gets one.
        one.in.shifts[0] = MakeWorkShiftPattern(1, 0, "weekdays", "1:62");
        one.in.categories.push_back(hours);
        one.in.leave.push_back(l);
        one.Resolve(0);
        for (size_t k = 0; k < 4; ++k) {
            const DayLeave d = EvaluateDayLeave(one.in, one.in.persons[0].days[k]);
            EXPECT_EQ(d.clampedFrom, c.spans[k].first) << k;
            EXPECT_EQ(d.clampedTo, c.spans[k].second) << k;
        }
    }
}

TEST(Matching, PeriodsOf366DaysAndBeyond) {
    const auto day = site::Frame(1, "Day", 70000, 90000, 120000, 0, 130000, 180000, 230000, 0);
    OnePerson leap(20240101, 20241231, {day}, 20250101);
    leap.Punch(20241231, 90000);
    // This punch lies on the day after the period, the one the extra record stands for.
    leap.Punch(20250101, 10000);
    leap.Resolve(0);
    const CPersonAttendanceInfo& p = leap.in.persons[0];
    EXPECT_EQ(p.dayCount, 366);
    EXPECT_EQ(p.days.size(), 367u);
    // Index 365 is 31 December, the last day reported.
    EXPECT_EQ(p.days[365].checkIn, 90000);
    EXPECT_DOUBLE_EQ(Summarise(leap.in, p).planned, 366);

    // Both ends count, so this period is one day longer than the 366 allowed.
    OnePerson tooLong(20240101, 20250101, {day}, 20250102);
    // Called directly, because Resolve would index into day records that are not made here.
    ResolveDays(tooLong.in);
    EXPECT_EQ(tooLong.in.persons[0].dayCount, 0) << "367 days: no day records, no loop";
}

// ---- inputs -----------------------------------------------------------------------------------------

TEST(Inputs, GroupCyclesEnd) {
    // The second number is the parent's id, 0 for none: 3 lies under 2 and 2 under 1, while 4 and
    // 5 form a ring.
    const PERSON_GROUP_UNIT groups[] = {
        {1, 0, 0, "top"}, {2, 1, 0, "a"}, {3, 2, 0, "b"}, {4, 5, 0, "c"}, {5, 4, 0, "d"}};
    // The group comes first and the supposed ancestor second; 3 reaches 1 by way of 2. The reverse
    // question below gives 0.
    EXPECT_EQ(IsSubGroupOf(3, 1, groups, 5), 1);
    EXPECT_EQ(IsSubGroupOf(3, 2, groups, 5), 1);
    EXPECT_EQ(IsSubGroupOf(1, 3, groups, 5), 0);
    EXPECT_EQ(IsSubGroupOf(4, 1, groups, 5), 0) << "4 and 5 are each other's parent";
    // A group that is not in the list belongs to nobody.
    EXPECT_EQ(IsSubGroupOf(9, 1, groups, 5), 0);
}

TEST(Inputs, AccessRecordsFindTheirPersons) {
    AttendanceInputs in;
    auto person = [](uint32_t id, const char* card, uint32_t room) {
        CPersonAttendanceInfo p;
        p.id = id, p.group = 1, p.virtualNumber = room;
        std::snprintf(p.cardNumber, sizeof p.cardNumber, "%s", card);
        return p;
    };
    // Persons 1 and 2 have the same card apart from leading zeros, and a card of zeros alone
    // counts as none. Persons 2 and 4 share number 7, so the order of the list decides who is
    // found.
    in.persons = {person(1, "12345", 0), person(2, "0012345", 7), person(3, "", 0), person(4, "000", 7)};
    SelectPersons(in, 0);
    // Built after the persons are in place, as it takes them from the inputs.
    const AccessRecordMatcher m(in);
    // Type 1 is matched by its card and type 3 by the number at the start of its text; type 2
    // matches nobody, even with a known card and number.
    auto record = [](uint32_t type, const char* card, const char* text) {
        DEVICE_LOG_UNIT u{};
        u.type = type;
        std::snprintf(u.cardNum, sizeof u.cardNum, "%s", card);
        std::snprintf(u.text, sizeof u.text, "%s", text);
        return u;
    };
    struct {
        DEVICE_LOG_UNIT r;
        // The index in in.persons, or -1 for nobody: the text 7 gives 1, which is person 2. Number
        // 0 does not match the persons whose number is 0, and 99999999999, too large for 32 bits,
        // must not wrap round to another number.
        int person;
    } const cases[] = {
        {record(1, "0000012345", ""), 0},  // leading zeros ignored; the first holder wins
        {record(1, "", ""), -1},
        {record(1, "0000000000", ""), -1},  // no card is nobody's
        {record(3, "", "7"), 1},
        {record(3, "", " 7@door"), 1},  // the number at the start
        {record(3, "", "abc"), -1},
        {record(3, "", "0"), -1},
        {record(3, "", "99999999999"), -1},
        {record(2, "0000012345", "7"), -1},  // not a punch
    };
    for (const auto& c : cases) EXPECT_EQ(m.Match(c.r), c.person) << c.r.type << " " << c.r.cardNum << " " << c.r.text;
}

}  // namespace
