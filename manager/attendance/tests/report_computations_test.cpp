// The report values from evaluated days: the summary's weights with whole
// and half-day leave, absence, the late statistics' limits in both modes,
// full attendance with and without excusing leave, and overtime on a rest
// day and after work.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "manager/attendance/ReportComputations.h"
#include "manager/attendance/tests/access_reply.h"

namespace {

using attendtest::AppendBlock;
using attendtest::Card;

// 2026-12-07 is a Monday; 12-12 a Saturday.
constexpr uint32_t kMon = 20261207, kTue = 20261208, kSat = 20261212;

// Day frame 09:00-12:00 and 13:00-18:00 (8 hours), Monday to Friday; leave
// categories 3 (days, excuses full attendance) and 7 (hours, does not).
struct Site {
    CPersonAttendance e;
    std::vector<DEVICE_LOG_UNIT> punches;

    // Dates are yyyymmdd and times hhmmss, so 90000 is 09:00:00. The tolerances are minutes: a
    // check-in is in time up to 09:05 and a check-out from 17:50.
    Site() {
        TIMEFRAME_UNIT& f = e.timeFrames[0];
        f.id = 1, f.startcheckin = 70000, f.checkin = 90000, f.endcheckin = 120000, f.delayallow = 5;
        f.startcheckout = 130000, f.checkout = 180000, f.endcheckout = 235959, f.earlyallow = 10;
        e.timeFrameCount = 1;
        WORK_SHIFT_UNIT& s = e.shifts[0];
        // Frame 1 with the weekday mask 0x3E, bits 1 to 5: Monday to Friday with bit 0 as Sunday.
        s.id = 1, s.pairCount = 1, s.pairs[0][0] = 1, s.pairs[0][1] = 0x3E;
        e.shiftCount = 1;
        e.schedules.push_back(PERSON_SCHEDULE_UNIT{1, 7, 1, 20260101, 20261231, 0});
        e.categories[0].id = 3, e.categories[0].unittype = 1, e.categories[0].rounding = 1;
        e.categories[1].id = 7, e.categories[1].unittype = 0, e.categories[1].rounding = 0;
        e.categoryCount = 2;
        e.persons.resize(1);
        e.persons[0].id = 7;
        // Must equal the card number used in Punch, or the punches belong to nobody.
        std::strcpy(e.persons[0].cardNum, "1");
        // Later than every day the tests use, so all of them count as past.
        e.today = 20261231;
    }
    // Only collects the punch; it reaches the evaluation in Run. Punches, leave and overtime
    // records must therefore all be added before Run.
    void Punch(uint32_t date, uint32_t time) { punches.push_back(Card(date, time, "1")); }
    void Leave(int32_t category, uint32_t sdate, int32_t stime, uint32_t edate, int32_t etime) {
        LEAVE_RECORD_UNIT l{};
        l.personid = 7, l.leavecategroyid = category, l.approvalstate = 1;
        l.sdate = int32_t(sdate), l.stime = stime, l.edate = int32_t(edate), l.etime = etime;
        e.leaves.push_back(l);
    }
    // Sets the period, filters the records, adds the collected punches and evaluates the one
    // person. The ASSERT ends only this function, so the caller goes on after a failure.
    void Run(uint32_t start, uint32_t end) {
        e.SetPeriod(start, end);
        e.FilterPeriodRecords();
        AppendBlock(e.access, punches);
        // Points into persons, which the constructor sized once; resizing it later would leave
        // this pointer invalid.
        e.selectedPersons = {&e.persons[0]};
        e.MarkRunning();
        ASSERT_EQ(e.Evaluate(e.selectedPersons), 1);
    }
};

TEST(AttendanceReports, SummaryWeighsHalvesAndLeave) {
    struct Case {
        const char* name;
        int category;
        int32_t leaveStart, leaveEnd;
        std::vector<uint32_t> punches;
        float actual, absent, categoryValue;
        int missedIn, missedOut;
    };
    // The day has 8 hours, 3 before the break and 5 after. Morning leave therefore leaves 5/8 =
    // 0.625 of a day to be worked or missed, and the leave also excuses the check-in, so only the
    // check-out can be missed. A whole day of leave counts as 1 or as 8, by the category's unit.
    const Case cases[] = {
        {"whole day leave in days", 3, 0, 235959, {}, 0.0f, 0.0f, 1.0f, 0, 0},
        {"whole day leave in hours", 7, 0, 235959, {}, 0.0f, 0.0f, 8.0f, 0, 0},
        {"morning leave, afternoon worked", 7, 90000, 120000, {180000}, 5.0f / 8.0f, 0.0f, 3.0f, 0, 0},
        {"morning leave, afternoon missed", 7, 90000, 120000, {}, 0.0f, 5.0f / 8.0f, 3.0f, 0, 1},
        {"no punches, no supplements", 0, 0, 0, {}, 0.0f, 1.0f, 0.0f, 1, 1},
        {"a normal day", 0, 0, 0, {85500, 180000}, 1.0f, 0.0f, 0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Site site;
        if (c.category != 0) site.Leave(c.category, kMon, c.leaveStart, kMon, c.leaveEnd);
        for (uint32_t t : c.punches) site.Punch(kMon, t);
        site.Run(kMon, kMon);
        const auto rows = ComputeSummary(site.e);
        ASSERT_EQ(rows.size(), 1u);
        const AttendanceSummary& s = rows[0];
        // The planned day stays 1 in every case, also under leave.
        EXPECT_FLOAT_EQ(s.planned, 1.0f);
        EXPECT_NEAR(s.actual, c.actual, 1e-5);
        EXPECT_NEAR(s.absent, c.absent, 1e-5);
        EXPECT_EQ(s.missedCheckIns, c.missedIn);
        EXPECT_EQ(s.missedCheckOuts, c.missedOut);
        // Both categories have an entry even when no leave was taken.
        ASSERT_EQ(s.leave.size(), 2u);
        if (c.category != 0) {
            EXPECT_NEAR(s.leave.at(c.category), c.categoryValue, 1e-4);
        }
    }
}

TEST(AttendanceReports, LateStatisticsLimits) {
    Site site;
    site.Punch(kMon, 93100);      // 31 minutes late (counted from 09:00)
    site.Punch(kTue, 93000);      // 30
    site.Punch(20261209, 92900);  // 29
    site.Run(kMon, 20261209);
    // Mode 0 lists single days and takes the limit as inclusive: with 30, the days of 31 and 30
    // minutes are listed and the one of 29 is not.
    const auto perDay = ComputeLate(site.e, 0, 30, 0);
    ASSERT_EQ(perDay.size(), 2u);
    EXPECT_EQ(perDay[0].date, kMon);
    EXPECT_EQ(perDay[0].minutes, 31);
    EXPECT_EQ(perDay[1].minutes, 30);
    // Mode 1 adds up the person's days, 31 + 30 + 29 = 90, which meets a limit of 90 but not the
    // 91 tried below.
    const auto sum = ComputeLate(site.e, 1, 0, 90);
    ASSERT_EQ(sum.size(), 1u);
    EXPECT_EQ(sum[0].times, 3);
    EXPECT_EQ(sum[0].minutes, 90);
    EXPECT_TRUE(ComputeLate(site.e, 1, 0, 91).empty());
}

TEST(AttendanceReports, FullAttendance) {
    struct Case {
        const char* name;
        int leaveCategory;  // a whole-day leave on Tuesday, 0 none
        uint32_t mondayIn;
        bool listed;
    };
    // 85500 is before the start of work, while 91000 is 10 minutes late and past the 5 allowed.
    // Either leave takes the place of Tuesday's punches, so the category alone decides the last
    // two cases.
    const Case cases[] = {
        {"every day worked", 0, 85500, true},
        {"one late day", 0, 91000, false},
        {"leave of an excusing category", 3, 85500, true},
        {"leave of another category", 7, 85500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Site site;
        site.Punch(kMon, c.mondayIn);
        site.Punch(kMon, 180000);
        if (c.leaveCategory != 0) {
            site.Leave(c.leaveCategory, kTue, 0, kTue, 235959);
        } else {
            site.Punch(kTue, 85000);
            site.Punch(kTue, 180000);
        }
        site.Run(kMon, kTue);
        // There is one person, so the list holds either one entry or none.
        EXPECT_EQ(ComputeFullAttendance(site.e).size(), c.listed ? 1u : 0u);
    }
}

TEST(AttendanceReports, OvertimeOnRestDaysAndAfterWork) {
    Site site;
    site.Punch(kSat, 91040);
    // From 09:10:40 to 17:05:10 is 7 hours 54.5 minutes, which is counted as 475 minutes, without
    // taking off a break.
    site.Punch(kSat, 170510);
    site.Punch(kMon, 85500);
    site.Punch(kMon, 193000);  // 90 minutes after 18:00
    site.Punch(kTue, 85000);
    site.Punch(kTue, 175500);  // inside the early tolerance: no overtime, not -5
    OVERTIME_RECORD_UNIT o{};
    // Type 0 counts the day under weekend, type 1 under holiday. The dates must match the Saturday
    // of the punches.
    o.personid = 7, o.sdate = int32_t(kSat), o.edate = int32_t(kSat), o.type = 0;
    site.e.overtimes.push_back(o);
    o.type = 1;  // a second record of that day counts the day again, as holiday
    site.e.overtimes.push_back(o);
    site.Run(kMon, kSat);
    const auto rows = ComputeOvertime(site.e);
    // All days of a person add up into one row, with separate totals for weekday, weekend and
    // holiday.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].weekendCount, 1);
    EXPECT_EQ(rows[0].weekendMinutes, 475);
    EXPECT_EQ(rows[0].holidayCount, 1);
    EXPECT_EQ(rows[0].holidayMinutes, 475);
    // Monday's 90; Tuesday's early leave inside the tolerance takes none off;
    // Wednesday to Friday missed (no check-out adds nothing).
    EXPECT_EQ(rows[0].weekdayMinutes, 90);
}

}  // namespace
