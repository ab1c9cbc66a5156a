// The schedule pages through the built KDXManager against a KDXServer the
// suite starts: each editor driven through the client's test hook (the
// editor's controls set, OK pressed), the record reaching the server and
// coming back in the page's list after the reload, and the editors'
// refusals shown in a message box with the editor left open.
#include <string>
#include <vector>

#include "manager/schedules/tests/AttendanceTables.h"
#include "manager/schedules/tests/PagesProgram.h"

namespace {

// The suite's tests share one server (ManagerProgram::SetUpTestSuite) and
// expect its attendance tables as a fresh server has them: each set-up
// checks that they are, and each tear-down empties them and puts the
// holiday schedules back as the suite found them.
class SchedulePages : public managertest::PagesProgram {
protected:
    void SetUp() override {
        PagesProgram::SetUp();
        if (HasFatalFailure()) return;
        if (holidays_.empty()) holidays_ = managertest::Records<HOLIDAY_SCHEDULE_UNIT>(*admin_, "getholidayschedule");
        ASSERT_EQ(holidays_.size(), 10u);
        ASSERT_EQ(managertest::AttendanceRowsLeft(*admin_, server_), "");
    }
    void TearDown() override {
        PagesProgram::TearDown();
        managertest::ClearAttendance(*admin_, server_);
        managertest::RestoreHolidaySchedules(*admin_, holidays_);
    }
    static std::string TodayPrefix() { return TodayText() + " "; }

    inline static std::vector<HOLIDAY_SCHEDULE_UNIT> holidays_;  // as the suite's first test found them
};

TEST_F(SchedulePages, TimeFramesAddedEditedRefusedAndDeleted) {
    ASSERT_EQ(Command("page 21"), "shown 1");
    ASSERT_EQ(Until("sched-rows 21", "0"), "0");

    Open("sched-tool 21 1", 424);
    Set(1078, "  Morning  ");
    Set(1486, "06:00:00");
    Set(1490, "18:00:00");
    Set(1491, "02:00:00");
    Set(1612, "1");
    Set(1079, "1440");
    ASSERT_EQ(Command("sched-press 1"), "posted");
    Closed();
    EXPECT_EQ(Until("sched-rows 21", "1 |"), "1 | 1;Morning;09:00:00;18:00:00;;");

    // A second frame: the same name, then an end of check-out on the next
    // day later than the start of check-in, then too many late minutes.
    Open("sched-tool 21 1", 424);
    Set(1078, "Morning");
    EXPECT_EQ(Refused(424), "message the name already exists");
    Set(1078, "Night");
    Set(1486, "01:00:00");
    Set(1491, "02:00:00");
    Set(1612, "1");
    EXPECT_EQ(Refused(424), "message an end of check-out on the next day may not be later than the start of check-in");
    Set(1612, "0");
    Set(1491, "23:30:00");
    Set(1079, "1441");
    EXPECT_EQ(Refused(424).substr(0, 7), "message");
    Set(1079, "");
    ASSERT_EQ(Command("sched-press 1"), "posted");
    Closed();
    EXPECT_EQ(Until("sched-rows 21", "2 |"), "2 | 1;Morning;09:00:00;18:00:00;; / 2;Night;09:00:00;18:00:00;;");

    // Renamed through the row's modify button; showing the page again reloads.
    Open("sched-row 21 2026 1", 424);
    Set(1078, "Evening");
    Set(1487, "19:00:00");
    Set(1488, "20:00:00");
    Set(1489, "21:00:00");
    Set(1490, "23:00:00");
    Set(1491, "23:30:00");
    ASSERT_EQ(Command("sched-press 1"), "posted");
    Closed();
    ASSERT_EQ(Command("page 21"), "shown 1");
    EXPECT_EQ(Until("sched-rows 21", "2 | 1;Morning;09:00:00;18:00:00;; / 2;Evening"),
              "2 | 1;Morning;09:00:00;18:00:00;; / 2;Evening;19:00:00;23:00:00;;");

    // Deleted after the question.
    ASSERT_EQ(Command("sched-row 21 2027 0"), "posted");
    ASSERT_EQ(Until("sched-dialog", "message").substr(0, 8), "message ");
    ASSERT_EQ(Command("sched-press 1"), "posted");
    EXPECT_EQ(Until("sched-rows 21", "1 |"), "1 | 1;Evening;19:00:00;23:00:00;;");
}

TEST_F(SchedulePages, HolidayScheduleRenamedWithRangesAndRefusals) {
    ASSERT_EQ(Command("page 20"), "shown 0");
    const std::string rows = Until("sched-rows 20", "10 |");
    ASSERT_EQ(rows.substr(0, 4), "10 |") << rows;

    Open("sched-row 20 2026 0", 464);
    Set(1563, "2024-01-01");
    Set(1564, "2024-12-31");
    ASSERT_EQ(Command("sched-press 1057"), "posted");
    // Sharing one day with the first range.
    Set(1563, "2024-12-31");
    Set(1564, "2025-01-02");
    EXPECT_EQ(Refused(464, 1057), "message overlapping holiday range");
    Set(1563, "2025-01-01");
    Set(1564, "2025-01-02");
    ASSERT_EQ(Command("sched-press 1057"), "posted");
    Set(1078, "Spring@office");
    EXPECT_EQ(Refused(464), "message special characters are not allowed");
    Set(1078, "Feiertage 2024");
    ASSERT_EQ(Command("sched-press 1"), "posted");
    Closed();
    EXPECT_EQ(Until("sched-rows 20", "10 | 1;Feiertage 2024;;").substr(0, 28), "10 | 1;Feiertage 2024;; / 2;");

    // The detail view of the stored ranges.
    Open("sched-row 20 2030 0", 468);
    ASSERT_EQ(Command("sched-press 2"), "posted");
    Closed();
}

TEST_F(SchedulePages, ReportScheduleAddedAndRefusedWithoutReceiver) {
    // A person group for the schedule's persons.
    const e2e::HttpReply group = admin_->Action("setpersongroup", "oper=0&id=0&name=Office\r\n&parentid=0&schid=0");
    ASSERT_TRUE(group.ok) << group.body;
    // A recent address the mail dialog left behind.
    ASSERT_TRUE(admin_->Action("setrecentemailaddr", "oper=0&addr=old@example.com").ok);
    ASSERT_NE(admin_->Action("getrecentemailaddr", "").body.find("old@example.com"), std::string::npos);
    ASSERT_EQ(Command("page 18"), "shown 0");
    ASSERT_EQ(Until("sched-rows 18", "0"), "0");

    Open("sched-tool 18 1", 459);
    // Its delete mark in the receiver box deletes it on the server.
    ASSERT_EQ(Command("sched-combo-cross 1547 0"), "clicked");
    EXPECT_TRUE(servertest::WaitFor(
        [&] { return admin_->Action("getrecentemailaddr", "").body.find("old@example.com") == std::string::npos; },
        std::chrono::seconds(20)));
    EXPECT_EQ(Command("sched-combo-cross 1547 0"), "no row") << "the box lets the deleted address go";
    Set(1316, "Weekly report");
    EXPECT_EQ(Refused(459), "message select at least one e-mail address");
    Set(1547, "boss@example.com");
    ASSERT_EQ(Command("sched-press 1057"), "posted");
    ASSERT_EQ(Command("sched-press 1057"), "posted");  // listed once
    Set(1564, "5");
    EXPECT_EQ(Refused(459), "message select at least one report type");
    Set(1558, "0");
    ASSERT_EQ(Command("sched-press 1"), "posted");
    Closed();
    const std::string rows = Until("sched-rows 18", "1 |");
    EXPECT_EQ(rows, "1 | 1;Weekly report;weekly;星期五;previous week;所有;;;") << rows;
}

TEST_F(SchedulePages, LeaveRecordAddedApprovedRevokedAndRefusedTwice) {
    for (const char* person : {R"({"oper":"add","id":12,"name":"Ann"})", R"({"oper":"add","id":13,"name":"Bo"})"})
        ASSERT_EQ(e2e::TestOperator::Member(admin_->Command(36, person), "res"), "ok");
    ASSERT_TRUE(admin_
                    ->Action("setleavecategory",
                             "oper=0&id=0&name=Annual&minunit=1.0&unittype=1&rounding=0"
                             "&notation=A&remark=")
                    .ok);
    ASSERT_EQ(Command("page 26"), "shown 1");
    ASSERT_EQ(Until("sched-rows 26", "0"), "0");

    // The entry dialog: no person chosen, then Ann from the candidates.
    Open("sched-tool 26 0", 442);
    Set(1498, "2026-05-03");
    Set(1499, "2026-05-05");
    Set(1025, "family");
    EXPECT_EQ(Refused(442), "message choose at least one person");
    ChooseFirstPerson();
    ASSERT_EQ(Command("sched-press 1"), "posted");
    Closed();
    // The page lists the leave of its period (today to the year's end), so
    // the period is widened through its pickers and the query button.
    ASSERT_EQ(Command("sched-page-set 26 1062 2026-05-05"), "set");
    ASSERT_EQ(Command("sched-row 26 1418 0"), "posted");
    const std::string added = Until("sched-rows 26", "1 |");
    EXPECT_EQ(added.rfind("1 | 00000012;Ann;2026-05-03 00:00:00;2026-05-05 23:59:59;family;Annual;" + TodayPrefix(), 0),
              0u)
        << added;
    EXPECT_EQ(added.substr(added.size() - 2), ";;") << added;  // undecided

    // A second leave of Ann sharing one day is refused.
    Open("sched-tool 26 0", 442);
    Set(1498, "2026-05-05");
    Set(1499, "2026-05-06");
    ChooseFirstPerson();
    EXPECT_EQ(Refused(442), "message the same person may not have leave on the same dates");
    ASSERT_EQ(Command("sched-press 2"), "posted");
    Closed();

    // Approved with a reason, then revoked.
    ASSERT_EQ(Command("sched-tick 26 0"), "ticked");
    Open("sched-tool 26 2", 438);
    Set(1519, "1");
    Set(1518, "no cover");
    ASSERT_EQ(Command("sched-press 1"), "posted");
    Closed();
    std::string rows =
        Until("sched-rows 26", "1 | 00000012;Ann;2026-05-03 00:00:00;2026-05-05 23:59:59;family;Annual;");
    EXPECT_NE(rows.find(";rejected;no cover"), std::string::npos) << rows;
    ASSERT_EQ(Command("sched-tick 26 0"), "ticked");
    ASSERT_EQ(Command("sched-tool 26 3"), "posted");
    rows = Until("sched-rows 26", "1 |");
    for (int i = 0; i < 50 && rows.find("rejected") != std::string::npos; ++i) rows = Command("sched-rows 26");
    EXPECT_EQ(rows.substr(rows.size() - 2), ";;") << rows;
}

TEST_F(SchedulePages, PersonScheduleGivenAndItsDaysShown) {
    ASSERT_EQ(e2e::TestOperator::Member(admin_->Command(36, R"({"oper":"add","id":12,"name":"Ann"})"), "res"), "ok");
    ASSERT_TRUE(admin_
                    ->Action("settimeframe",
                             "oper=0&id=0&name=Day&startcheckin=0&checkin=90000&endcheckin=120000"
                             "&delayallow=0&startcheckout=140000&checkout=180000&endcheckout=235900"
                             "&earlyallow=0")
                    .ok);
    const std::vector<TIMEFRAME_UNIT> frames = managertest::Records<TIMEFRAME_UNIT>(*admin_, "gettimeframe");
    ASSERT_EQ(frames.size(), 1u);
    // Monday to Friday (mask 62) on that time frame.
    const std::string shift = admin_->Command(12, R"({"oper":0,"name":"Office","id":0,"timeframe_to_days":")" +
                                                      std::to_string(frames[0].id) + R"(:62","perid_unit":0})");
    ASSERT_EQ(Command("page 23"), "shown 1");
    ASSERT_EQ(Until("sched-rows 23", "0"), "0") << shift;

    Open("sched-tool 23 1", 431);
    EXPECT_EQ(Refused(431, 1059), "message choose at least one person");
    ChooseFirstPerson();
    Set(1498, "2024-01-01");
    Set(1499, "2025-01-01");
    EXPECT_EQ(Refused(431, 1059), "message the duration may not exceed one year");
    Set(1499, "2024-12-31");  // 366 days
    EXPECT_EQ(Refused(431, 1059), "message choose a shift");
    Set(1561, "0");
    ASSERT_EQ(Command("sched-press 1059"), "posted");
    EXPECT_EQ(Refused(431, 1059), "message the same shift may not be added twice");
    ASSERT_EQ(Command("sched-press 1"), "posted");
    Closed();
    const std::string rows = Until("sched-rows 23", "1 |");
    EXPECT_EQ(rows.rfind("1 | 00000012;Ann;禁用;Office;2024-01-01;2024-12-31;", 0), 0u) << rows;

    // The days of the clicked schedule: working days with their times.
    ASSERT_EQ(Command("sched-click 23 0"), "posted");
    const std::string days = Until("sched-days 23", "366 |");
    EXPECT_EQ(days.rfind("366 | 2024-01-01(星期一);09:00-18:00  / ", 0), 0u) << days.substr(0, 200);
    EXPECT_NE(days.find("2024-01-06(星期六); / 2024-01-07(星期天); / 2024-01-08(星期一);09:00-18:00 "),
              std::string::npos);
}

}  // namespace
