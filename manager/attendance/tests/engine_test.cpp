// The attendance engine against a table of days: normal, late and early
// at the tolerance edges, missing and supplemented punches, leave, rest
// days, special schedules, a deleted shift, days after today, night shifts
// across midnight, punches in any order, the punch cases the server's engine
// runs too; the person match of access records and the walk of a malformed
// reply; the stop flag.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/attendance/tests/PunchCases.h"
#include "manager/attendance/PersonAttendance.h"
#include "manager/attendance/tests/access_reply.h"

namespace {

using attendtest::AppendBlock;
using attendtest::Card;
using attendtest::Frame;

// 2026-12-07 is a Monday.
constexpr uint32_t kMon = 20261207, kTue = 20261208, kFri = 20261211, kSat = 20261212;

// Day frame 09:00-12:00 / 13:00-18:00 (late after 5 minutes, early before
// 10), Monday to Friday; night frame 19:00 to 23:30, check-out may come
// after midnight, on Friday only in the night shift.
struct Site {
    CPersonAttendance engine;
    CPersonAttendanceInfo* person = nullptr;

    explicit Site(uint32_t shiftId = 1) {
        engine.timeFrames[0] = Frame(1, "Day", 70000, 90000, 120000, 5, 130000, 180000, 235959, 10);
        engine.timeFrames[1] = Frame(2, "Night", 180000, 190000, 200000, 0, 220000, 233000, NEXT_DAY_FLAG | 20000, 0);
        engine.timeFrameCount = 2;
        WORK_SHIFT_UNIT day{}, night{};
        day.id = 1;
        day.perid_unit = 0;
        day.pairCount = 1;
        day.pairs[0][0] = 1;
        day.pairs[0][1] = 0x3E;  // Monday .. Friday
        night.id = 2;
        night.perid_unit = 0;
        night.pairCount = 2;
        night.pairs[0][0] = 1;
        night.pairs[0][1] = 0x1E;  // Monday .. Thursday
        night.pairs[1][0] = 2;
        night.pairs[1][1] = 0x20;  // Friday
        engine.shifts[0] = day;
        engine.shifts[1] = night;
        engine.shiftCount = 2;
        engine.schedules.push_back(PERSON_SCHEDULE_UNIT{1, 7, shiftId, 20260101, 20261231, 20260101});
        engine.persons.resize(1);
        person = &engine.persons[0];
        person->id = 7;
        person->virtualNum = 101;
        std::strcpy(person->cardNum, "12345");
        engine.today = 20261231;
    }
    const CDateAttendanceInfo& Run(uint32_t start, uint32_t end, const std::vector<DEVICE_LOG_UNIT>& records) {
        engine.SetPeriod(start, end);
        engine.FilterPeriodRecords();
        AppendBlock(engine.access, records);
        engine.MarkRunning();
        EXPECT_EQ(engine.Evaluate({person}), 1);
        return AttendanceDays(*person).at(0);
    }
};

struct DayCase {
    const char* name;
    uint32_t date;
    std::vector<uint32_t> punches;  // on `date`
    int supplements;                // bit 0 check-in, bit 1 check-out, approved
    int32_t in, out;
    int inStatus, outStatus, late, delayed;
    bool duty;
};

TEST(AttendanceEngine, DaysFromPunchesFramesAndSupplements) {
    const DayCase cases[] = {
        {"normal", kMon, {85500, 180500}, 0, 85500, 180500, 0, 0, 0, 5, true},
        {"within the late tolerance", kMon, {90500}, 0, 90500, -1, 0, 1, 0, 0, true},
        {"one second late counts from checkin", kMon, {90501}, 0, 90501, -1, 2, 1, 6, 0, true},
        // An early leave inside the tolerance is no overtime, not a negative one.
        {"within the early tolerance", kMon, {175000}, 0, -1, 175000, 1, 0, 0, 0, true},
        // Late minutes count from checkin, a started minute whole: no minute added.
        {"late by whole minutes", kMon, {90700}, 0, 90700, -1, 2, 1, 7, 0, true},
        {"overtime in whole minutes", kMon, {180559}, 0, -1, 180559, 1, 0, 0, 5, true},
        {"early", kMon, {174959}, 0, -1, 174959, 1, 3, 0, 0, true},
        {"missing", kMon, {}, 0, -1, -1, 1, 1, 0, 0, true},
        {"check-in supplemented", kMon, {}, 1, -1, -1, 13, 1, 0, 0, true},
        {"stray punch keeps both supplements", kMon, {125000}, 3, -1, -1, 13, 13, 0, 0, true},
        {"stray punch without supplements", kMon, {125000}, 0, -1, -1, 1, 1, 0, 0, true},
        {"earliest check-in and latest check-out whatever the order",
         kMon,
         {91000, 181500, 85000, 180000},
         0,
         85000,
         181500,
         0,
         0,
         0,
         15,
         true},
        {"a late check-in turns normal with an earlier punch", kMon, {93000, 90200}, 0, 90200, -1, 0, 1, 31, 0, true},
        {"an early check-out turns normal with a later punch", kMon, {170000, 180000}, 0, -1, 180000, 1, 0, 0, 0, true},
        {"rest day takes any punch", kSat, {91040, 170510}, 0, 91040, 170510, 0, 0, 0, 0, false},
        {"rest day first punch sets both", kSat, {120000}, 0, 120000, 120000, 0, 0, 0, 0, false},
    };
    for (const DayCase& c : cases) {
        SCOPED_TRACE(c.name);
        Site site;
        if (c.supplements & 1)
            site.engine.supplements.push_back(SUPPLE_ATTEND_UNIT{1, 7, int32_t(c.date), 1, 1, {}, {}, {}, {}});
        if (c.supplements & 2)
            site.engine.supplements.push_back(SUPPLE_ATTEND_UNIT{2, 7, int32_t(c.date), 2, 1, {}, {}, {}, {}});
        std::vector<DEVICE_LOG_UNIT> records;
        for (uint32_t t : c.punches) records.push_back(Card(c.date, t, "12345"));
        const CDateAttendanceInfo& day = site.Run(c.date, c.date, records);
        ASSERT_EQ(AttendanceDays(*site.person).size(), 2u);  // the day and the following day
        EXPECT_EQ(site.person->word, 1);
        EXPECT_EQ(day.date, c.date);
        EXPECT_EQ(day.timeFrame != nullptr, c.duty);
        EXPECT_EQ(day.checkIn, c.in);
        EXPECT_EQ(day.checkOut, c.out);
        EXPECT_EQ(day.checkInStatus, c.inStatus);
        EXPECT_EQ(day.checkOutStatus, c.outStatus);
        if (c.inStatus == 2) {
            EXPECT_EQ(day.lateMinutes, c.late);
        }
        EXPECT_EQ(day.delayedMinutes, c.delayed);
    }
}

TEST(AttendanceEngine, OnlyApprovedLeaveAndSupplementsCount) {
    Site site;
    LEAVE_RECORD_UNIT approved{}, pending{}, later{};
    approved.personid = pending.personid = later.personid = 7;
    approved.sdate = 20261201, approved.edate = 20261207, approved.approvalstate = 1;
    pending.sdate = 20261207, pending.edate = 20261208, pending.approvalstate = 0;
    later.sdate = 20261207, later.edate = 20261207, later.approvalstate = 1, later.id = 9;
    site.engine.leaves = {approved, pending, later};
    site.engine.supplements.push_back(SUPPLE_ATTEND_UNIT{1, 7, int32_t(kMon), 1, 2, {}, {}, {}, {}});
    site.Run(kMon, kTue, {});
    ASSERT_EQ(AttendanceDays(*site.person).size(), 3u);
    EXPECT_EQ(AttendanceDays(*site.person)[0].leave, &site.engine.leaves[2]);  // the last covering record wins
    EXPECT_EQ(AttendanceDays(*site.person)[1].leave, nullptr);                 // only the pending one covers it
    EXPECT_EQ(AttendanceDays(*site.person)[2].leave, nullptr);                 // the following day takes none
    EXPECT_EQ(AttendanceDays(*site.person)[0].checkInStatus, kAttendMissing);  // supplement not approved
}

TEST(AttendanceEngine, SpecialSchedulesDeletedShiftsAndDaysAfterToday) {
    {
        SCOPED_TRACE("a special day off removes the shift's duty");
        Site site;
        site.engine.specials.push_back(SPECIAL_SCHEDULE_UNIT{1, int32_t(kMon), int32_t(kMon), 0, {}});
        EXPECT_EQ(site.Run(kMon, kTue, {}).timeFrame, nullptr);
        EXPECT_NE(AttendanceDays(*site.person)[1].timeFrame, nullptr);
    }
    {
        SCOPED_TRACE("a schedule naming a deleted shift: only special schedules give duty");
        Site site(99);
        site.engine.specials.push_back(SPECIAL_SCHEDULE_UNIT{1, int32_t(kTue), int32_t(kTue), 1, {}});
        EXPECT_EQ(site.Run(kMon, kTue, {}).timeFrame, nullptr);
        EXPECT_EQ(AttendanceDays(*site.person)[1].timeFrame, &site.engine.timeFrames[0]);
    }
    {
        SCOPED_TRACE("days after today have no duty");
        Site site;
        site.engine.today = kMon;
        const CDateAttendanceInfo& day = site.Run(kMon, kTue, {Card(kMon, 90000, "12345")});
        EXPECT_NE(day.timeFrame, nullptr);
        EXPECT_EQ(AttendanceDays(*site.person)[1].timeFrame, nullptr);
    }
}

TEST(AttendanceEngine, NightShiftCheckOutAfterMidnight) {
    // Friday's night frame takes its check-out from Saturday morning, as the
    // server's reports do, whether or not Saturday has duty of its own.
    for (const uint32_t fridayAndSaturday : {0x20u, 0x60u}) {
        SCOPED_TRACE(fridayAndSaturday == 0x20 ? "Saturday without duty" : "both days in the night shift");
        Site site(2);
        site.engine.shifts[1].pairs[1][1] = fridayAndSaturday;
        const CDateAttendanceInfo& fri =
            site.Run(kFri, kFri, {Card(kFri, 190000, "12345"), Card(kSat, 11500, "12345"), Card(kSat, 5000, "12345")});
        EXPECT_EQ(fri.checkIn, 190000);
        EXPECT_EQ(fri.checkOut, 11500);  // the latest of the window, whatever the order read
        EXPECT_EQ(fri.checkOutStatus, kAttendNormal);
        EXPECT_EQ(fri.nextDay, 1);
        EXPECT_EQ(fri.delayedMinutes, (1 + 24 - 23) * 60 + (15 - 30));
        // 00:50 is left: a Saturday without duty keeps it, a night shift's has no window for it.
        EXPECT_EQ(AttendanceDays(*site.person)[1].checkIn, fridayAndSaturday == 0x20 ? 5000 : -1);
    }
}

// The cases the server's report engine runs too.
TEST(AttendanceEngine, TheSharedPunchCases) {
    for (const punchcases::Case& c : punchcases::Cases()) {
        SCOPED_TRACE(c.what);
        CPersonAttendance engine;
        engine.timeFrames[0] = c.frame;
        engine.timeFrameCount = 1;
        WORK_SHIFT_UNIT every{};
        every.id = 1, every.perid_unit = 0, every.pairCount = 1;
        every.pairs[0][0] = 1, every.pairs[0][1] = 0x7F;
        engine.shifts[0] = every;
        engine.shiftCount = 1;
        engine.schedules.push_back(PERSON_SCHEDULE_UNIT{1, 7, 1, 20260101, 20261231, 20260101});
        engine.persons.resize(1);
        CPersonAttendanceInfo& person = engine.persons[0];
        person.id = 7;
        std::strcpy(person.cardNum, "12345");
        engine.today = 20261231;
        engine.SetPeriod(punchcases::kMonday, punchcases::kTuesday);
        engine.FilterPeriodRecords();
        std::vector<DEVICE_LOG_UNIT> records;
        for (const punchcases::Punch& p : c.punches)
            records.push_back(Card(punchcases::DateOf(p.day), p.time, "12345"));
        AppendBlock(engine.access, records);
        engine.MarkRunning();
        ASSERT_EQ(engine.Evaluate({&person}), 1);
        for (size_t d = 0; d < 2; ++d) {
            SCOPED_TRACE(d == 0 ? "Monday" : "Tuesday");
            const CDateAttendanceInfo& got = AttendanceDays(person).at(d);
            EXPECT_EQ(
                (punchcases::DayResult{got.checkIn, got.checkOut, got.checkInStatus == kAttendLate, got.lateMinutes,
                                       got.checkOutStatus == kAttendEarly, got.delayedMinutes, got.nextDay}),
                d == 0 ? c.monday : c.tuesday);
        }
    }
}

TEST(AttendanceEngine, AccessRecordsMatchByCardOrRoomNumber) {
    CPersonAttendanceInfo a, b;
    a.virtualNum = 101;
    std::strcpy(a.cardNum, "12345");
    b.virtualNum = 202;
    const std::vector<CPersonAttendanceInfo*> persons{&a, &b};
    DEVICE_LOG_UNIT r = Card(kMon, 90000, "0000012345");
    EXPECT_EQ(MatchAccessRecord(r, persons), &a);
    EXPECT_EQ(MatchAccessRecord(Card(kMon, 90000, ""), persons), nullptr);  // b's card is empty too
    EXPECT_EQ(MatchAccessRecord(Card(kMon, 90000, "000"), persons), &b);    // all zeros equals empty
    r.type = 3;
    std::strcpy(r.text, "202 opened");
    EXPECT_EQ(MatchAccessRecord(r, persons), &b);
    std::strcpy(r.text, "303");
    EXPECT_EQ(MatchAccessRecord(r, persons), nullptr);
    r.type = 2;
    std::strcpy(r.text, "101");
    EXPECT_EQ(MatchAccessRecord(r, persons), nullptr);
}

TEST(AttendanceEngine, MalformedRepliesEndTheWalkInsideTheBuffer) {
    std::vector<char> good;
    AppendBlock(good, {Card(kMon, 90000, "1"), Card(kMon, 90100, "2")});
    int seen = 0;
    auto count = [&seen](const DEVICE_LOG_UNIT&) { ++seen; };
    EXPECT_TRUE(WalkAccessRecords(good.data(), good.size(), nullptr, count));
    EXPECT_EQ(seen, 2);

    struct Bad {
        const char* name;
        std::vector<char> data;
        int records;  // read before the walk ends
    };
    std::vector<char> truncated(good.begin(), good.end() - 1);
    std::vector<char> hugeName = good;
    hugeName[3] = char(0x7F);  // name length far past the end
    std::vector<char> partial = good;
    partial.resize(good.size() + 10, 0);  // a second block too short to hold its header
    std::vector<char> oddCount = good;
    oddCount[17] = 0x10;  // the byte count 4096 more: the content runs past the end
    for (const Bad& b : {Bad{"truncated", truncated, 0}, Bad{"huge name", hugeName, 0},
                         Bad{"partial header", partial, 2}, Bad{"count past the end", oddCount, 0}}) {
        SCOPED_TRACE(b.name);
        seen = 0;
        WalkAccessRecords(b.data.data(), b.data.size(), nullptr, count);
        EXPECT_EQ(seen, b.records);
    }
}

TEST(AttendanceEngine, TheStopFlagEndsTheRun) {
    Site site;
    site.engine.SetPeriod(kMon, kMon);
    site.engine.FilterPeriodRecords();
    // A new engine is idle: its flag says stopped until a run marks itself running.
    EXPECT_EQ(site.engine.Evaluate({site.person}), 0);
    site.engine.MarkRunning();
    EXPECT_TRUE(site.engine.RequestStop());
    EXPECT_FALSE(site.engine.RequestStop());
    EXPECT_EQ(site.engine.Evaluate({site.person}), 0);
    EXPECT_EQ(AttendanceDays(*site.person).size(), 2u);  // the days made so far stay
}

}  // namespace
