// The card validity schedules page (main-frame page 19), its weekly view and
// editor, and the report schedule's detail view, through the built
// KDXManager against a KDXServer the test starts. Records the test needs
// are stored and read back by the socket-layer operator (admin_), so what
// the page shows and what the editor stored are checked against the server.

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "manager/schedules/tests/AttendanceTables.h"
#include "manager/schedules/tests/PagesProgram.h"
#include "manager/shell/tests/png_pixels.h"

namespace {

using managertest::QueryText;

// The 64 items of a date-time text: the given spans ("day@hhmm@hhmm"), each
// day's rest empty.
std::string Spans(const std::vector<std::string>& spans) {
    std::string text;
    for (int d = 0; d < 8; ++d) {
        int used = 0;
        for (const std::string& s : spans)
            if (s[0] - '0' == d) {
                text += (text.empty() ? "" : ",") + s;
                ++used;
            }
        for (; used < 8; ++used) text += (text.empty() ? "" : ",") + std::to_string(d) + "@0000@0000";
    }
    return text;
}

// The suite's tests share one server (ManagerProgram::SetUpTestSuite): the
// ten validity and holiday schedules are put back as the test found them and
// the report schedules it made are deleted.
class CardValidityPages : public managertest::PagesProgram {
protected:
    void SetUp() override {
        PagesProgram::SetUp();
        if (HasFatalFailure()) return;
        validity_ = managertest::Records<VALID_CARD_SCHEDULE_UNIT>(*admin_, "getvalidcardschedule");
        holidays_ = managertest::Records<HOLIDAY_SCHEDULE_UNIT>(*admin_, "getholidayschedule");
        ASSERT_FALSE(validity_.empty());
        ASSERT_FALSE(holidays_.empty());
    }
    void TearDown() override {
        PagesProgram::TearDown();
        for (const VALID_CARD_SCHEDULE_UNIT& v : validity_)
            StoreValidity(v.id, managertest::FieldText(v.name), v.holidayid, managertest::FieldText(v.datetime));
        managertest::RestoreHolidaySchedules(*admin_, holidays_);
        for (const REPORT_SCHEDULE_UNIT& r : managertest::Records<REPORT_SCHEDULE_UNIT>(*admin_, "getreportschedule"))
            EXPECT_TRUE(admin_->Action("setreportschedule", "oper=2&id=" + std::to_string(r.id)).ok);
    }
    // What the weekly view answers: the client's own day names, each with
    // the given day's marked spans.
    static std::string Week(const std::array<std::string, 8>& days) {
        static const char* const names[8] = {"\u661f\u671f\u5929", "\u661f\u671f\u4e00", "\u661f\u671f\u4e8c",
                                             "\u661f\u671f\u4e09", "\u661f\u671f\u56db", "\u661f\u671f\u4e94",
                                             "\u661f\u671f\u516d", "\u8282\u5047\u65e5"};
        std::string out;
        for (size_t d = 0; d < 8; ++d) out += (d ? " / " : "") + std::string(names[d]) + days[d];
        return out;
    }
    void StoreValidity(int id, const std::string& name, int holidayId, const std::string& datetime) {
        const e2e::HttpReply r = admin_->Action(
            "setvalidcardschedule", "id=" + std::to_string(id) + "&name=" + QueryText(name) +
                                        "&datetime=" + QueryText(datetime) + "&holidayid=" + std::to_string(holidayId));
        ASSERT_TRUE(r.ok) << r.body;
    }
    VALID_CARD_SCHEDULE_UNIT ReadValidity(int id) {
        const std::string body = admin_->Action("getvalidcardschedule").body;
        VALID_CARD_SCHEDULE_UNIT found{};
        for (size_t at = 0; at + sizeof found <= body.size(); at += sizeof found) {
            VALID_CARD_SCHEDULE_UNIT r;
            std::memcpy(&r, body.data() + at, sizeof r);
            if (r.id == id) found = r;
        }
        return found;
    }
    // Pixels of one colour (0xRRGGBB) in a PNG the program wrote.
    static constexpr uint32_t kSpanFill = 0x76BD7B;  // the time table's bars

    std::vector<VALID_CARD_SCHEDULE_UNIT> validity_;
    std::vector<HOLIDAY_SCHEDULE_UNIT> holidays_;
};

TEST_F(CardValidityPages, ListsTheTenSchedulesWithTheirHolidayScheduleNames) {
    ASSERT_TRUE(admin_->Action("setholidayschedule", "id=3&name=" + QueryText("Feiertage") + "&date=").ok);
    StoreValidity(2, "Night shift", 3, "");
    StoreValidity(4, "schedule_4", 99, "");  // a holiday schedule that does not exist

    ASSERT_EQ(Command("page 19").substr(0, 5), "shown");
    const std::string rows = Until("sched-rows 19", "10 |");
    ASSERT_EQ(rows.substr(0, 4), "10 |") << rows;
    EXPECT_NE(rows.find("| 1;schedule_1;\u7981\u7528;; / 2;Night shift;Feiertage;; / 3;schedule_3;\u7981\u7528;; / "
                        "4;schedule_4;;; / "),
              std::string::npos)
        << rows;
    EXPECT_NE(rows.find("/ 10;schedule_10;\u7981\u7528;;"), std::string::npos) << rows;
}

TEST_F(CardValidityPages, WeeklyViewMarksTheStoredSpans) {
    StoreValidity(1, "Office", 0, Spans({"1@0800@1200", "1@1300@1730", "7@0900@1700"}));
    ASSERT_EQ(Command("page 19").substr(0, 5), "shown");
    ASSERT_EQ(Until("sched-rows 19", "10 | 1;Office").substr(0, 13), "10 | 1;Office");

    Open("sched-row 19 2030 0", 470);
    EXPECT_EQ(Command("sched-view"), Week({"", " 08:00-12:00 13:00-17:30", "", "", "", "", "", " 09:00-17:00"}));
    const std::string png = (home_ / "week.png").string();
    ASSERT_EQ(Command("sched-dump " + png), "written");
    const int filled = managertest::CountPixels(png, kSpanFill);
    EXPECT_GT(filled, 100) << png;
    ASSERT_EQ(Command("sched-press 2"), "posted");
    Closed();

    // A schedule without spans: an empty week, nothing drawn.
    Open("sched-row 19 2030 2", 470);
    EXPECT_EQ(Command("sched-view"), Week({}));
    const std::string empty = (home_ / "empty.png").string();
    ASSERT_EQ(Command("sched-dump " + empty), "written");
    EXPECT_EQ(managertest::CountPixels(empty, kSpanFill), 0) << empty;
    ASSERT_EQ(Command("sched-press 2"), "posted");
    Closed();
}

TEST_F(CardValidityPages, EditorRenamesGivesHolidaysAndSpansAndRefusesTheRules) {
    ASSERT_TRUE(admin_->Action("setholidayschedule", "id=2&name=" + QueryText("Feiertage") + "&date=").ok);
    ASSERT_EQ(Command("page 19").substr(0, 5), "shown");
    ASSERT_EQ(Until("sched-rows 19", "10 |").substr(0, 4), "10 |");

    Open("sched-row 19 2026 0", 465);
    Set(1078, "Front@door");
    EXPECT_EQ(Refused(465), "message special characters are not allowed");
    Set(1078, "schedule_2");
    EXPECT_EQ(Refused(465), "message the name already exists");
    Set(1078, "  Front door  ");
    Set(1566, "2");  // "disabled", "Holiday 1", "Feiertage"

    // Monday: two spans that touch at 12:00 are refused, then moved apart.
    Set(1278, "1");
    ASSERT_EQ(Command("sched-span 1 08:00 12:00"), "set");
    ASSERT_EQ(Command("sched-span 2 12:00 18:00"), "set");
    EXPECT_EQ(Refused(465), "message \u661f\u671f\u4e00 may not hold the same time span twice");
    ASSERT_EQ(Command("sched-span 2 12:01 18:00"), "set");
    // A copy mark lasts until the tab changes: Wednesday's is cleared by
    // going to the holidays, Saturday's is kept.
    Set(1584, "1");
    Set(1278, "7");
    ASSERT_EQ(Command("sched-span 1 09:00 17:00"), "set");
    Set(1278, "1");
    EXPECT_EQ(Command("sched-span 2"), "12:01-18:00");
    Set(1587, "1");
    ASSERT_EQ(Command("sched-press 1"), "posted");
    Closed();
    EXPECT_EQ(Until("sched-rows 19", "10 | 1;Front door;").substr(0, 32), "10 | 1;Front door;Feiertage;; / ");

    // What the server holds: the trimmed name, the holiday schedule, and 64
    // items with Monday's spans on Saturday too.
    const VALID_CARD_SCHEDULE_UNIT stored = ReadValidity(1);
    EXPECT_STREQ(stored.name, "Front door");
    EXPECT_EQ(stored.holidayid, 2);
    EXPECT_EQ(std::string(stored.datetime),
              Spans({"1@0800@1200", "1@1201@1800", "6@0800@1200", "6@1201@1800", "7@0900@1700"}));

    // The weekly view shows them (the end minute excluded), in its bars too.
    Open("sched-row 19 2030 0", 470);
    const std::string monday = " 08:00-12:00 12:01-18:00";
    EXPECT_EQ(Command("sched-view"), Week({"", monday, "", "", "", "", monday, " 09:00-17:00"}));
    const std::string png = (home_ / "edited.png").string();
    ASSERT_EQ(Command("sched-dump " + png), "written");
    EXPECT_GT(managertest::CountPixels(png, kSpanFill), 100) << png;
    ASSERT_EQ(Command("sched-press 2"), "posted");
    Closed();

    // Opened again: the holiday page shows its stored span first.
    Open("sched-row 19 2026 0", 465);
    Set(1278, "7");
    EXPECT_EQ(Command("sched-span 1"), "09:00-17:00");
    ASSERT_EQ(Command("sched-press 2"), "posted");
    Closed();
}

TEST_F(CardValidityPages, ReportScheduleDetailShowsTheStoredSchedule) {
    const std::string query = "oper=0&id=0&name=Weekly&sendtime=" + std::to_string(5 << 16) +
                              "&timeframetype=0&staffgroup=0&mail=" + QueryText("a@example.com\r\nb@example.com") +
                              "&reporttype=3&mailsub=Week&mailtext=" + QueryText("See the attachment");
    ASSERT_TRUE(admin_->Action("setreportschedule", query).ok);
    ASSERT_EQ(Command("page 18").substr(0, 5), "shown");
    ASSERT_EQ(Until("sched-rows 18", "1 |").substr(0, 3), "1 |");

    Open("sched-row 18 2030 0", 473);
    EXPECT_EQ(Command("sched-view"),
              "name=Weekly; repeat mode=weekly; send time=\u661f\u671f\u4e94; report period=previous week; "
              "\u4eba\u5458=\u6240\u6709; "
              "e-mail=a@example.com,b@example.com; report type=attendance detail,attendance summary; subject=Week; "
              "body=See the attachment");
    ASSERT_EQ(Command("sched-press 2"), "posted");
    Closed();
}

}  // namespace
