// The leave category, overtime and supplementary attendance pages through
// the built KDXManager against a KDXServer the suite starts: each editor
// driven through the client's test hook, its refusals shown over it, and
// what it stored read back by the page's reload and by a second operator
// straight from the server. The program runs with the English language file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "manager/schedules/tests/AttendanceTables.h"
#include "manager/schedules/tests/PagesProgram.h"
#include "tests/support/TestPaths.h"

namespace {

using managertest::PagesProgram;

// The suite's tests share one server (ManagerProgram::SetUpTestSuite) and
// expect its attendance tables as a fresh server has them: each set-up
// checks that they are and each tear-down empties them.
class RecordPagesProgram : public PagesProgram {
protected:
    void SetUp() override {
        PagesProgram::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(managertest::AttendanceRowsLeft(*admin_, server_), "");
    }
    void TearDown() override {
        PagesProgram::TearDown();
        managertest::ClearAttendance(*admin_, server_);
    }
    void BeforeKeptStart() override {
        std::filesystem::create_directories(home_ / "language");
        std::filesystem::copy_file(std::filesystem::path(kdx_test::SourceDir()) / "language" / "english.lan",
                                   home_ / "language" / "english.lan");
        std::ofstream(home_ / "Data" / "config.ini", std::ios::app) << "[Selected Language]\r\nLanguage ID=1033\r\n";
    }
    void AddPerson(int id, const std::string& name) {
        const std::string reply =
            admin_->Command(36, R"({"oper":"add","id":)" + std::to_string(id) + R"(,"name":")" + name + R"("})");
        ASSERT_EQ(e2e::TestOperator::Member(reply, "res"), "ok") << reply;
    }
    // The records a server action answers, read by the second operator.
    template <class Record>
    std::vector<Record> Stored(const std::string& action, const std::string& query) {
        return managertest::Records<Record>(*admin_, action, query);
    }
    // The rows of a "sched-rows" answer (the server's order, newest first).
    static std::vector<std::string> RowsOf(const std::string& answer) {
        std::vector<std::string> rows;
        size_t at = answer.find(" | ");
        while (at != std::string::npos) {
            const size_t from = at + 3, end = answer.find(" / ", from);
            rows.push_back(answer.substr(from, end == std::string::npos ? std::string::npos : end - from));
            at = end;
        }
        return rows;
    }
    // The index of the first row that holds `text`; -1 when none does.
    static int RowWith(const std::string& answer, const std::string& text) {
        const std::vector<std::string> rows = RowsOf(answer);
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].find(text) != std::string::npos) return int(i);
        return -1;
    }
    template <class Record, class Match>
    static const Record* Find(const std::vector<Record>& records, Match match) {
        for (const Record& r : records)
            if (match(r)) return &r;
        return nullptr;
    }
    // The rows of an exported file as Python's csv module reads them.
    static std::string ReadCsv(const std::string& file) {
        const std::string command =
            "python3 " + kdx_test::SourceDir() + "/manager/attendance/tests/read_csv.py " + file;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return "";
        std::string out;
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
        pclose(pipe);
        return out;
    }
    // A tool bar item or row command that asks first: the question answered.
    std::string Asked(int button) {
        const std::string question = Until("sched-dialog", "message");
        EXPECT_EQ(Command("sched-press " + std::to_string(button)), "posted");
        return question;
    }
};

TEST_F(RecordPagesProgram, LeaveCategoriesAddedRenamedAndDeleted) {
    ASSERT_EQ(Command("page 25"), "shown 1");
    ASSERT_EQ(Until("sched-rows 25", "0"), "0");

    Open("sched-tool 25 1", 440);
    EXPECT_EQ(Refused(440), "message The name must not be empty");
    Set(1078, std::string(32, 'x'));
    const std::string tooLong = Refused(440);
    EXPECT_EQ(tooLong.substr(tooLong.size() - 2), "31") << tooLong;
    Set(1078, std::string(31, 'x'));
    Set(1524, "1");
    ASSERT_EQ(Command("sched-press 1"), "posted");
    Closed();
    EXPECT_EQ(Until("sched-rows 25", "1 |"), "1 | 1;" + std::string(31, 'x') + ";day;;");

    // Another with the first one's name, then its own.
    Open("sched-tool 25 1", 440);
    Set(1078, std::string(31, 'x'));
    EXPECT_EQ(Refused(440), "message The name already exists");
    Set(1078, "  Sick  ");
    ASSERT_EQ(Command("sched-press 1"), "posted");
    Closed();
    EXPECT_EQ(Until("sched-rows 25", "2 |"), "2 | 1;" + std::string(31, 'x') + ";day;; / 2;Sick;hour;;");

    // Renamed through the row's button: the other's name is refused, its own
    // name passes.
    Open("sched-row 25 2026 1", 440);
    Set(1078, std::string(31, 'x'));
    EXPECT_EQ(Refused(440), "message The name already exists");
    Set(1078, "Sick");
    Set(1529, "1");
    ASSERT_EQ(Command("sched-press 1"), "posted");
    Closed();
    Open("sched-row 25 2026 0", 440);
    Set(1078, "Annual");
    ASSERT_EQ(Command("sched-press 1"), "posted");
    Closed();
    EXPECT_EQ(Until("sched-rows 25", "2 | 1;Annual"), "2 | 1;Annual;day;; / 2;Sick;hour;;");
    auto stored = Stored<LEAVE_CATEGORY_UNIT>("getleavecategory", "");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_STREQ(stored[0].name, "Annual");
    EXPECT_EQ(stored[0].unittype, 1);
    EXPECT_STREQ(stored[0].notation, "-");
    EXPECT_FLOAT_EQ(stored[0].minunit, 1.0f);
    EXPECT_STREQ(stored[1].name, "Sick");
    EXPECT_EQ(stored[1].rounding, 1);
    EXPECT_STREQ(stored[1].remark, "");

    // Deleted: the backup offer declined, then the question; cancelling it
    // deletes nothing.
    ASSERT_EQ(Command("sched-row 25 2027 0"), "posted");
    ASSERT_EQ(Until("sched-dialog", "dialog"), "dialog 446");
    ASSERT_EQ(Command("sched-press 2"), "posted");
    EXPECT_EQ(Asked(2), "message Deleting leave categories affects attendance information; continue?");
    Closed();
    EXPECT_EQ(Command("sched-rows 25").substr(0, 3), "2 |");
    ASSERT_EQ(Command("sched-row 25 2027 0"), "posted");
    ASSERT_EQ(Until("sched-dialog", "dialog"), "dialog 446");
    ASSERT_EQ(Command("sched-press 2"), "posted");
    Asked(1);
    EXPECT_EQ(Until("sched-rows 25", "1 |"), "1 | 1;Sick;hour;;");
    stored = Stored<LEAVE_CATEGORY_UNIT>("getleavecategory", "");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_STREQ(stored[0].name, "Sick");

    // Filled to 32 by another operator, one of them with a unit the page
    // does not know: its unit cell stays empty, and add opens no editor.
    for (int i = 2; i <= 32; ++i)
        ASSERT_TRUE(admin_
                        ->Action("setleavecategory", "oper=0&id=0&name=C" + std::to_string(i) +
                                                         "&minunit=1.0&unittype=" + (i == 2 ? "5" : "0") +
                                                         "&rounding=0&notation=-&remark=")
                        .ok);
    ASSERT_EQ(Command("sched-tool 25 0"), "posted");
    const std::string full = Until("sched-rows 25", "32 |");
    EXPECT_NE(RowWith(full, "C2;;"), -1) << full;
    ASSERT_EQ(Command("sched-tool 25 1"), "posted");
    EXPECT_EQ(Asked(1), "message The number of leave categories has reached its limit");
    Closed();
}

TEST_F(RecordPagesProgram, OvertimeRefusedOnAScheduledWorkingDayAndAcceptedOnADayOff) {
    AddPerson(12, "Ann");
    ASSERT_TRUE(admin_
                    ->Action("settimeframe",
                             "oper=0&id=0&name=Day&startcheckin=0&checkin=90000&endcheckin=120000"
                             "&delayallow=0&startcheckout=140000&checkout=180000&endcheckout=235900"
                             "&earlyallow=0")
                    .ok);
    const std::vector<TIMEFRAME_UNIT> frames = Stored<TIMEFRAME_UNIT>("gettimeframe", "");
    ASSERT_EQ(frames.size(), 1u);
    // Monday to Friday (mask 62), given to Ann for 2024 through the person
    // schedules page: a schedule of an earlier year still blocks.
    admin_->Command(12, R"({"oper":0,"name":"Office","id":0,"timeframe_to_days":")" + std::to_string(frames[0].id) +
                            R"(:62","perid_unit":0})");
    ASSERT_EQ(Command("page 23"), "shown 1");
    Open("sched-tool 23 1", 431);
    ChooseFirstPerson();
    Set(1498, "2024-01-01");
    Set(1499, "2024-12-31");
    Set(1561, "0");
    ASSERT_EQ(Command("sched-press 1059"), "posted");
    ASSERT_EQ(Command("sched-press 1"), "posted");
    Closed();
    ASSERT_EQ(Until("sched-rows 23", "1 |").substr(0, 3), "1 |");

    ASSERT_EQ(Command("page 27"), "shown 1");
    ASSERT_EQ(Until("sched-rows 27", "0"), "0");
    Open("sched-tool 27 0", 452);
    Set(1498, "2025-05-10");  // a Saturday, then a Friday before a Sunday
    Set(1499, "2025-05-09");
    EXPECT_EQ(Refused(452), "message The start time must be earlier than the end time");
    Set(1498, "2025-05-09");
    Set(1499, "2025-05-11");
    EXPECT_EQ(Refused(452), "message Choose at least one person");
    ChooseFirstPerson();
    EXPECT_EQ(Refused(452), "message Weekend overtime may not be entered on a scheduled working day");
    Set(1541, "1");
    EXPECT_EQ(Refused(452), "message Holiday overtime may not be entered on a scheduled working day");
    Set(1498, "2025-05-10");
    Set(1542, "stock take");
    ASSERT_EQ(Command("sched-press 1"), "posted");
    Closed();
    ASSERT_EQ(Command("sched-page-set 27 1062 2025-01-01"), "set");
    ASSERT_EQ(Command("sched-row 27 1418 0"), "posted");
    const std::string row = Until("sched-rows 27", "1 |");
    EXPECT_EQ(row.rfind("1 | 00000012;Ann;2025-05-10 00:00:00;2025-05-11 23:59:59;stock take;holiday overtime;" +
                            TodayText() + " ",
                        0),
              0u)
        << row;

    // A day off (time frame 0) on Friday 16 May excuses that working day;
    // a period sharing the Sunday with the stored one repeats it.
    ASSERT_TRUE(
        admin_->Action("setspecialschedule", "oper=0&id=0&stime=20250516&etime=20250516&timeframe=0&remark=").ok);
    Open("sched-tool 27 0", 452);
    ChooseFirstPerson();
    Set(1498, "2025-05-11");
    Set(1499, "2025-05-11");
    EXPECT_EQ(Refused(452), "message The same person's overtime dates may not repeat");
    Set(1498, "2025-05-16");
    Set(1499, "2025-05-18");
    ASSERT_EQ(Command("sched-press 1"), "posted");
    Closed();
    ASSERT_EQ(Command("sched-row 27 1418 0"), "posted");
    const std::string both = Until("sched-rows 27", "2 |");
    EXPECT_NE(RowWith(both, "2025-05-16 00:00:00;2025-05-18 23:59:59;;weekend overtime;"), -1) << both;
    auto stored = Stored<OVERTIME_RECORD_UNIT>("getovertimerecord", "personid=12");
    ASSERT_EQ(stored.size(), 2u);
    const auto* dayOff = Find(stored, [](const OVERTIME_RECORD_UNIT& r) { return r.sdate == 20250516; });
    ASSERT_NE(dayOff, nullptr);
    EXPECT_EQ(dayOff->stime, 0);
    EXPECT_EQ(dayOff->etime, 235959);
    EXPECT_EQ(dayOff->type, 0);
    EXPECT_EQ(dayOff->approvalstate, 0);

    // The mail item opens the report mail dialog over the list.
    ASSERT_EQ(Command("sched-tool 27 3"), "posted");
    ASSERT_EQ(Until("acct-dialog", "dialog: ").substr(0, 8), "dialog: ");
    ASSERT_EQ(Command("acct-press 2"), "pressed");
    Closed();

    // The first one deleted after the question.
    const int first = RowWith(both, "2025-05-10 00:00:00");
    ASSERT_NE(first, -1) << both;
    ASSERT_EQ(Command("sched-tick 27 " + std::to_string(first)), "ticked");
    ASSERT_EQ(Command("sched-tool 27 1"), "posted");
    EXPECT_EQ(Asked(1), "message Deleting overtime affects attendance information; continue?");
    EXPECT_EQ(Asked(1), "message Deletion complete");
    EXPECT_EQ(Until("sched-rows 27", "1 |").substr(0, 40), "1 | 00000012;Ann;2025-05-16 00:00:00;202");
    stored = Stored<OVERTIME_RECORD_UNIT>("getovertimerecord", "personid=12");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].sdate, 20250516);
}

TEST_F(RecordPagesProgram, SupplementAddedApprovedAndRevoked) {
    AddPerson(12, "Ann");
    ASSERT_EQ(Command("page 28"), "shown 1");
    ASSERT_EQ(Until("sched-rows 28", "0"), "0");

    Open("sched-tool 28 0", 437);
    Set(1025, std::string(32, 'r'));
    const std::string tooLong = Refused(437);
    EXPECT_EQ(tooLong.rfind("message supplement reason", 0), 0u) << tooLong;
    EXPECT_EQ(tooLong.substr(tooLong.size() - 2), "31") << tooLong;
    Set(1025, std::string(31, 'r'));
    EXPECT_EQ(Refused(437), "message Choose at least one person");
    ChooseFirstPerson();
    ASSERT_EQ(Command("sched-press 1"), "posted");
    Closed();
    const std::string today = TodayText();
    EXPECT_EQ(Until("sched-rows 28", "1 |"), "1 | 00000012;Ann;" + today + ";check-in;" + std::string(31, 'r') + ";;");

    // A second check-in of that date repeats the first; a check-out does not.
    Open("sched-tool 28 0", 437);
    ChooseFirstPerson();
    Set(1025, "bus, left early");
    EXPECT_EQ(Refused(437), "message The same person's supplementary records may not repeat");
    Set(1514, "1");
    ASSERT_EQ(Command("sched-press 1"), "posted");
    Closed();
    const std::string checkIn = "00000012;Ann;" + today + ";check-in;" + std::string(31, 'r') + ";;";
    const std::string checkOut = "00000012;Ann;" + today + ";check-out;bus, left early;";
    std::string rows = Until("sched-rows 28", "2 |");
    ASSERT_NE(RowWith(rows, checkIn), -1) << rows;
    const int out = RowWith(rows, checkOut);
    ASSERT_NE(out, -1) << rows;
    EXPECT_EQ(RowsOf(rows)[size_t(out)], checkOut + ";");

    // The check-out approved with a reason, read back from the server.
    ASSERT_EQ(Command("sched-tick 28 " + std::to_string(out)), "ticked");
    Open("sched-tool 28 2", 438);
    Set(1518, "seen on camera");
    ASSERT_EQ(Command("sched-press 1"), "posted");
    Closed();
    rows = Until("sched-rows 28", "2 |");
    for (int i = 0; i < 50 && rows.find("approved") == std::string::npos; ++i) rows = Command("sched-rows 28");
    EXPECT_NE(RowWith(rows, checkOut + "approved;seen on camera"), -1) << rows;
    EXPECT_NE(RowWith(rows, checkIn), -1) << rows;
    auto stored = Stored<SUPPLE_ATTEND_UNIT>("getsuppleattend", "personid=12");
    ASSERT_EQ(stored.size(), 2u);
    auto isCheckOut = [](const SUPPLE_ATTEND_UNIT& r) { return r.supplestate == 2; };
    ASSERT_NE(Find(stored, isCheckOut), nullptr);
    EXPECT_EQ(Find(stored, isCheckOut)->approvalstate, 1);
    EXPECT_STREQ(Find(stored, isCheckOut)->approvalreason, "seen on camera");

    // Revoked: undecided again with no reason, the rest unchanged.
    const int approved = RowWith(rows, "approved");
    ASSERT_NE(approved, -1) << rows;
    ASSERT_EQ(Command("sched-tick 28 " + std::to_string(approved)), "ticked");
    ASSERT_EQ(Command("sched-tool 28 3"), "posted");
    rows = Until("sched-rows 28", "2 |");
    for (int i = 0; i < 50 && rows.find("approved") != std::string::npos; ++i) rows = Command("sched-rows 28");
    EXPECT_NE(RowWith(rows, checkOut + ";"), -1) << rows;
    stored = Stored<SUPPLE_ATTEND_UNIT>("getsuppleattend", "personid=12");
    ASSERT_EQ(stored.size(), 2u);
    const SUPPLE_ATTEND_UNIT* revoked = Find(stored, isCheckOut);
    ASSERT_NE(revoked, nullptr);
    EXPECT_EQ(revoked->approvalstate, 0);
    EXPECT_EQ(revoked->approvalreason[0], '\0');
    EXPECT_STREQ(revoked->supplereason, "bus, left early");
    EXPECT_EQ(stored[0].date, stored[1].date);

    // Both rows exported through the list export dialog and read back by
    // Python's csv module: the reason's comma stays inside its column.
    ASSERT_EQ(Command("sched-tick 28 0"), "ticked");
    ASSERT_EQ(Command("sched-tick 28 1"), "ticked");
    ASSERT_EQ(Command("sched-tool 28 4"), "posted");
    ASSERT_EQ(Until("acct-dialog", "dialog: ").substr(0, 8), "dialog: ");
    const std::string exported = (home_ / "supplements.csv").string();
    ASSERT_EQ(Command("acct-set 1025 " + exported), "set");
    ASSERT_EQ(Command("acct-press 1"), "pressed");
    ASSERT_EQ(Until("acct-dialog", "box: ").substr(0, 5), "box: ");
    ASSERT_EQ(Command("acct-press 1"), "pressed");
    Closed();
    const std::string csv = ReadCsv(exported);
    EXPECT_NE(csv.find("ROW 00000012|Ann|" + today + "|check-out|bus, left early||\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("ROW 00000012|Ann|" + today + "|check-in|" + std::string(31, 'r') + "||\n"), std::string::npos)
        << csv;
}

}  // namespace
