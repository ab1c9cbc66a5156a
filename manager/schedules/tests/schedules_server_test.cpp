// The records the schedule editors build, through the client's proxy to a
// KDXServer started by the test and read back as the pages read them: a
// next-day time frame added, renamed and deleted; a special schedule whose
// stored neighbour then refuses an overlapping one; person schedules of three
// persons and two shifts in one request, whose stored dates then refuse an
// overlapping shift.
#include "manager/schedules/DefinitionRules.h"
#include "manager/schedules/tests/AttendanceServerSession.h"

namespace {

using namespace attendance_test;
using SchedulesThroughServer = AttendanceServerSession;

// The frame goes through three server operations, picked by the last argument of SetTimeFrame: 0
// adds, 1 modifies and 2 deletes. Counts are compared with the list read at the start, so frames
// already on the server don't matter, but list.back() relies on the new frame coming last.
TEST_F(SchedulesThroughServer, TimeFrameAddedRenamedAndDeleted) {
    TimeFrameInput in;
    in.name = "Night";
    in.startcheckin = 60000;
    in.checkout = 180000;
    // The check-out window runs past midnight, from 18:00:00 to 02:00:00. The end is smaller than
    // the check-out time, so nextDay has to say that it belongs to the following day.
    in.endcheckout = 20000;
    in.nextDay = true;
    in.lateMinutes = "5";
    const std::vector<TIMEFRAME_UNIT> before = TimeFrames();
    // The last argument is the id of the record being edited, left out of the name comparison; 0
    // stands for a new frame.
    ASSERT_FALSE(CheckTimeFrame(in, before.data(), static_cast<int>(before.size()), 0).failed());
    const TIMEFRAME_UNIT added = ToTimeFrame(in);
    ASSERT_EQ(proxy_->SetTimeFrame(&added, 0), 0);

    std::vector<TIMEFRAME_UNIT> list = TimeFrames();
    ASSERT_EQ(list.size(), before.size() + 1);
    const TIMEFRAME_UNIT stored = list.back();
    EXPECT_STREQ(stored.name, "Night");
    // The next-day mark travels inside the time itself as bit 24: 16777216 + 20000 = 16797216.
    // FromTimeFrame splits it again into nextDay and the plain 20000 checked below.
    EXPECT_EQ(stored.endcheckout, 16797216);
    EXPECT_EQ(stored.delayallow, 5);
    EXPECT_NE(stored.id, 0);
    const TimeFrameInput back = FromTimeFrame(stored);
    EXPECT_TRUE(back.nextDay);
    EXPECT_EQ(back.endcheckout, 20000);

    // The stored name is now taken for a new frame, not for the frame itself.
    EXPECT_EQ(CheckTimeFrame(back, list.data(), static_cast<int>(list.size()), 0).textId, 513);
    EXPECT_FALSE(CheckTimeFrame(back, list.data(), static_cast<int>(list.size()), stored.id).failed());

    TimeFrameInput renamed = back;
    renamed.name = "Night B";
    TIMEFRAME_UNIT modified = ToTimeFrame(renamed);
    // The input was never given an id, so it is set on the record here; operation 1 needs it to
    // reach the stored frame.
    modified.id = stored.id;
    ASSERT_EQ(proxy_->SetTimeFrame(&modified, 1), 0);
    list = TimeFrames();
    ASSERT_EQ(list.size(), before.size() + 1);
    EXPECT_STREQ(list.back().name, "Night B");
    // The same number as after the add shows that the round trip through FromTimeFrame and
    // ToTimeFrame puts the next-day mark on once, neither losing it nor adding it twice.
    EXPECT_EQ(list.back().endcheckout, 16797216);

    ASSERT_EQ(proxy_->SetTimeFrame(&list.back(), 2), 0);
    EXPECT_EQ(TimeFrames().size(), before.size());
}

TEST_F(SchedulesThroughServer, SpecialScheduleStoredAndItsDatesRefuseAnOverlap) {
    // Zero initialisation leaves timeframe at 0, which means a day off instead of a time frame,
    // and id at 0 for a new record.
    SPECIAL_SCHEDULE_UNIT rest{};
    rest.stime = 20241001;
    rest.etime = 20241007;
    std::snprintf(rest.remark, sizeof rest.remark, "Rest week");
    ASSERT_FALSE(CheckSpecialSchedule(rest.stime, rest.etime, rest.remark, nullptr, 0, 0).failed());
    ASSERT_EQ(proxy_->SetSpecialSchedule(&rest, 0), 0);

    auto list = Block<SPECIAL_SCHEDULE_UNIT>([&](char** b, int* n) { return proxy_->GetSpecialSchedule(b, n); });
    // Exactly one record is expected, so this test needs a server that holds no special schedules
    // when it starts.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(ShortDateText(list[0].stime), "2024-10-1");
    EXPECT_EQ(list[0].etime, 20241007);
    EXPECT_EQ(list[0].timeframe, 0);
    EXPECT_STREQ(list[0].remark, "Rest week");

    const int n = static_cast<int>(list.size());
    // Both ends of a range count as taken: a start on 7 October meets the stored last day and
    // gives 592, while 8 October, the day after, passes. With the record's own id as last
    // argument, its unchanged dates pass too.
    EXPECT_EQ(CheckSpecialSchedule(20241007, 20241008, "", list.data(), n, 0).textId, 592);
    EXPECT_FALSE(CheckSpecialSchedule(20241008, 20241009, "", list.data(), n, 0).failed());
    EXPECT_FALSE(CheckSpecialSchedule(20241001, 20241007, "", list.data(), n, list[0].id).failed());

    ASSERT_EQ(proxy_->SetSpecialSchedule(&list[0], 2), 0);
    EXPECT_TRUE(
        Block<SPECIAL_SCHEDULE_UNIT>([&](char** b, int* n2) { return proxy_->GetSpecialSchedule(b, n2); }).empty());
}

TEST_F(SchedulesThroughServer, PersonSchedulesSentInOneRequestThenGuardTheirDates) {
    const std::vector<uint32_t> persons = {11, 12, 13};
    std::vector<ChosenShift> rows;
    // Does what the editor does for one added shift: reads the stored schedules afresh, checks the
    // range against them and the rows chosen so far, and keeps the row only if it passes. It
    // returns the text id of the refusal, or 0.
    auto add = [&](uint32_t shift, int32_t start, int32_t end) {
        auto stored = Block<PERSON_SCHEDULE_UNIT>([&](char** b, int* n) { return proxy_->GetPersonSchedule(b, n); });
        const EditorCheck c =
            CheckAddShift(persons, start, end, 2, {shift}, stored.data(), static_cast<int>(stored.size()), rows);
        if (!c.failed()) rows.push_back({shift, start, end});
        return c.textId;
    };
    EXPECT_EQ(add(3, 20240501, 20240531), 0);
    EXPECT_EQ(add(4, 20240601, 20240630), 0);
    // July meets neither of the two kept rows, yet a third row is refused. It isn't pushed, so
    // rows still holds two when the records are built.
    EXPECT_EQ(add(4, 20240701, 20240731), 545);
    ASSERT_FALSE(CheckPersonSchedulesReady(persons, rows).failed());
    // Each person gets one record for each row, so 3 persons and 2 rows make the 6 records counted
    // below. The date passed here becomes their CreateDate.
    const auto records = BuildPersonSchedules(persons, rows, 20240415);
    ASSERT_EQ(proxy_->SetPersonSchedule(records.data(), static_cast<int>(records.size()), 0), 0);

    auto stored = Block<PERSON_SCHEDULE_UNIT>([&](char** b, int* n) { return proxy_->GetPersonSchedule(b, n); });
    ASSERT_EQ(stored.size(), 6u);
    int ofPerson12 = 0;
    for (const PERSON_SCHEDULE_UNIT& s : stored) {
        EXPECT_NE(s.ID, 0u);
        EXPECT_EQ(s.CreateDate, 20240415u);
        if (s.PersonID == 12) ++ofPerson12;
    }
    EXPECT_EQ(ofPerson12, 2);

    // A new dialog: the stored dates refuse a range that meets them.
    rows.clear();
    // With rows emptied, only the stored records can refuse. 30 June is the last day of the stored
    // June range, so it gives 579; a start on 1 July is free.
    EXPECT_EQ(add(5, 20240630, 20240705), 579);
    EXPECT_EQ(add(5, 20240701, 20240705), 0);

    // The records just read back carry the server's ids, so one request can delete them all.
    ASSERT_EQ(proxy_->SetPersonSchedule(stored.data(), static_cast<int>(stored.size()), 2), 0);
    EXPECT_TRUE(Block<PERSON_SCHEDULE_UNIT>([&](char** b, int* n) { return proxy_->GetPersonSchedule(b, n); }).empty());
}

}  // namespace

namespace {

// Reads a table of at most Room records through the given getter, which fills raw bytes and
// reports their number. Unit must be a plain record that can be filled this way, and Room must
// cover all that the getter may write, since no capacity is passed to it.
template <typename Unit, size_t Room>
std::vector<Unit> Fixed(int (CEntranceGuardServer::*get)(char*, int*), CEntranceGuardServer& proxy) {
    std::vector<Unit> out(Room);
    int bytes = 0;
    // EXPECT is used because ASSERT returns without a value and can't be used in a function that
    // returns one.
    EXPECT_EQ((proxy.*get)(reinterpret_cast<char*>(out.data()), &bytes), 0);
    // The byte count becomes a record count, with Room handed over as the limit, and the unused
    // tail is dropped.
    out.resize(static_cast<size_t>(KeptRecords(bytes, sizeof(Unit), static_cast<int>(Room))));
    return out;
}

// Holiday and card validity schedules are existing entries changed in place, so the server must
// already hold at least one of each. Report schedules are added and deleted, and must start out
// empty.
TEST_F(SchedulesThroughServer, HolidayCardValidityAndReportSchedulesStoredAndReadBack) {
    const std::string host = proxy_->HostA();
    auto holidays = Fixed<HOLIDAY_SCHEDULE_UNIT, 10>(&CEntranceGuardServer::GetHolidaySchedule, *proxy_);
    ASSERT_FALSE(holidays.empty());
    std::vector<std::pair<int32_t, std::string>> names;
    for (const auto& h : holidays) names.emplace_back(h.id, h.name);

    // A holiday schedule renamed with two ranges in list order.
    std::vector<DateRange> ranges;
    // October is put before January on purpose: the read-back below expects the same order, so the
    // ranges must not be sorted on the way. The second range is a single day, with equal start and
    // end.
    for (DateRange r : {DateRange{20241001, 20241007}, DateRange{20240101, 20240101}}) {
        ASSERT_FALSE(CheckAddHolidayRange(r.start, r.end, ranges).failed());
        ranges.push_back(r);
    }
    // The entry's own id is passed so that its current name doesn't count as taken.
    ASSERT_FALSE(CheckFixedScheduleName("Factory", names, holidays[0].id).failed());
    HOLIDAY_SCHEDULE_UNIT h{};
    h.id = holidays[0].id;
    std::snprintf(h.name, sizeof h.name, "Factory");
    std::snprintf(h.date, sizeof h.date, "%s", HolidayRangesText(ranges).c_str());
    ASSERT_EQ(NQNET_EGServerSetHolidaySchedule(host.c_str(), proxy_->Port(), proxy_->Cookie().c_str(), &h), 0);
    holidays = Fixed<HOLIDAY_SCHEDULE_UNIT, 10>(&CEntranceGuardServer::GetHolidaySchedule, *proxy_);
    EXPECT_STREQ(holidays[0].name, "Factory");
    const auto back = ParseHolidayRanges(holidays[0].date);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].start, 20241001);
    EXPECT_EQ(back[1].end, 20240101);

    // A card validity schedule with Monday's spans copied to Saturday.
    auto validity = Fixed<VALID_CARD_SCHEDULE_UNIT, 10>(&CEntranceGuardServer::GetValidCardSchedule, *proxy_);
    ASSERT_FALSE(validity.empty());
    WeekSpans pages{};
    // Days are indexed from Sunday as 0, so 1 is Monday and 6 is Saturday; times are hours and
    // minutes in one number, 1159 being 11:59.
    pages[1][0] = {800, 1159};
    pages[1][1] = {1200, 1800};
    std::array<bool, kScheduleDays> copy{};
    copy[6] = true;
    // The last argument names the page copied from, and copy marks the days that receive its
    // spans. Sunday is neither, so it must read back empty.
    const WeekSpans chosen = ChooseDoorSpans(pages, copy, 1);
    int day = -1;
    ASSERT_FALSE(CheckDoorSchedule(chosen, &day).failed());
    VALID_CARD_SCHEDULE_UNIT v{};
    v.id = validity[0].id;
    v.holidayid = holidays[0].id;
    std::snprintf(v.name, sizeof v.name, "Office hours");
    std::snprintf(v.datetime, sizeof v.datetime, "%s", CardValidityText(chosen).c_str());
    ASSERT_EQ(NQNET_EGServerSetValidCardSchedule(host.c_str(), proxy_->Port(), proxy_->Cookie().c_str(), &v), 0);
    validity = Fixed<VALID_CARD_SCHEDULE_UNIT, 10>(&CEntranceGuardServer::GetValidCardSchedule, *proxy_);
    EXPECT_STREQ(validity[0].name, "Office hours");
    EXPECT_EQ(validity[0].holidayid, holidays[0].id);
    const WeekSpans read = ParseDoorSchedule(validity[0].datetime);
    EXPECT_EQ(read[6][1].start, 1200);
    EXPECT_TRUE(read[0][0].empty());

    // A daily report schedule at 07:30, then deleted.
    ReportScheduleInput report;
    report.name = "Daily";
    report.kind = kDaily;
    report.value = 730;
    report.receivers = {"hr@example.org", "boss@example.org"};
    // The bits are combined into 34, the reporttype read back below.
    report.reportBits = 2 | 32;
    report.subject = "Attendance";
    ASSERT_FALSE(CheckReportSchedule(report, 1, nullptr, 0, 0).failed());
    const REPORT_SCHEDULE_UNIT r = ToReportSchedule(report, 0);
    ASSERT_EQ(NQNET_EGServerSetReportSchedule(host.c_str(), proxy_->Port(), proxy_->Cookie().c_str(), &r, 0), 0);
    auto reports = Fixed<REPORT_SCHEDULE_UNIT, 10>(&CEntranceGuardServer::GetReportSchedule, *proxy_);
    ASSERT_EQ(reports.size(), 1u);
    // One sendtime field holds both the kind and the time of day, so each is unpacked by its own
    // function.
    EXPECT_EQ(SendKind(reports[0].sendtime), kDaily);
    EXPECT_EQ(SendValue(reports[0].sendtime), 730);
    EXPECT_EQ(reports[0].timeframetype, kDaily);
    EXPECT_EQ(reports[0].reporttype, 34);
    EXPECT_STREQ(reports[0].mail, "hr@example.org\r\nboss@example.org");
    // The same input is now refused because its name is stored; id 0 makes it count as a new
    // schedule.
    EXPECT_EQ(CheckReportSchedule(report, 1, reports.data(), 1, 0).textId, 513);
    ASSERT_EQ(proxy_->SetReportSchedule(&reports[0], 2), 0);
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument in two.
    EXPECT_TRUE((Fixed<REPORT_SCHEDULE_UNIT, 10>(&CEntranceGuardServer::GetReportSchedule, *proxy_).empty()));
}

}  // namespace
