// The work shift and special schedule pages through the built KDXManager
// against a KDXServer the test starts: the editors driven through the test
// hook (the trees clicked as the display would, the controls set, OK
// pressed), their refusals, and each change read back from the server.
#include <sstream>
#include <string>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "manager/schedules/tests/AttendanceTables.h"
#include "manager/schedules/tests/PagesProgram.h"

namespace {

// The suite's tests share one server (ManagerProgram::SetUpTestSuite): the
// two time frames are made by the first test and kept, and each test leaves
// the shift and special schedule pages empty, as it found them.
class ShiftPages : public managertest::PagesProgram {
protected:
    void SetUp() override {
        PagesProgram::SetUp();
        if (HasFatalFailure()) return;
        if (Records<TIMEFRAME_UNIT>("gettimeframe").empty()) {
            for (const char* frame : {"name=Day&startcheckin=0&checkin=90000&endcheckin=120000&delayallow=0"
                                      "&startcheckout=140000&checkout=180000&endcheckout=235900&earlyallow=0",
                                      "name=Night&startcheckin=0&checkin=220000&endcheckin=230000&delayallow=0"
                                      "&startcheckout=40000&checkout=60000&endcheckout=80000&earlyallow=0"})
                ASSERT_TRUE(admin_->Action("settimeframe", std::string("oper=0&id=0&") + frame).ok);
        }
        for (const TIMEFRAME_UNIT& tf : Records<TIMEFRAME_UNIT>("gettimeframe")) frameIds_.push_back(tf.id);
        ASSERT_EQ(frameIds_.size(), 2u);
        ASSERT_EQ(server_.Sql("SystemData", "SELECT COUNT(*) FROM tbWorkShift2"), "0");
        ASSERT_TRUE(Records<SPECIAL_SCHEDULE_UNIT>("getspecialschedule").empty());
    }
    void TearDown() override {
        PagesProgram::TearDown();
        std::istringstream shifts(server_.Sql("SystemData", "SELECT fdID FROM tbWorkShift2"));
        for (std::string id; std::getline(shifts, id);)
            if (!id.empty()) {
                const std::string gone = admin_->Command(12, R"({"oper":2,"id":)" + id + "}");
                EXPECT_EQ(e2e::TestOperator::Member(gone, "res"), "ok") << gone;
            }
        for (const SPECIAL_SCHEDULE_UNIT& s : Records<SPECIAL_SCHEDULE_UNIT>("getspecialschedule"))
            EXPECT_TRUE(admin_->Action("setspecialschedule", "oper=2&id=" + std::to_string(s.id)).ok);
    }

    template <class Record>
    std::vector<Record> Records(const std::string& action) {
        return managertest::Records<Record>(*admin_, action);
    }
    // The server's shifts as command 13 lists them.
    std::string StoredShifts() { return e2e::TestOperator::Inner(admin_->Command(13, "")); }
    std::string Pairs(const std::vector<std::pair<int, uint32_t>>& pairs) {
        std::string out;
        for (const auto& [frame, mask] : pairs)
            out += (out.empty() ? "" : ";") + std::to_string(frameIds_[size_t(frame)]) + ":" + std::to_string(mask);
        return out;
    }
    // What "sched-tree 1494" answers for a week tree with these days ticked.
    static std::string Week(uint32_t mask, bool enabled = true) {
        static const char* const kDays[] = {"星期天", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
        std::string out = enabled ? "enabled 7 | " : "disabled 7 | ";
        for (int d = 0; d < 7; ++d)
            out += std::string(d ? " / " : "") + kDays[d] + "=" + ((mask >> d & 1u) ? "1" : "0");
        return out;
    }
    void ClickBox(int tree, int item) {
        ASSERT_EQ(Command("sched-tree-click " + std::to_string(tree) + " " + std::to_string(item) + " box"), "clicked");
    }
    void ClickLabel(int tree, int item) {
        ASSERT_EQ(Command("sched-tree-click " + std::to_string(tree) + " " + std::to_string(item)), "clicked");
    }

    std::vector<int32_t> frameIds_;
};

constexpr int kFrames = 1493, kDays = 1494, kPeriod = 1492, kName = 1078;
constexpr char kDayFrame[] = "Day(09:00:00-18:00:00)";
constexpr char kNightFrame[] = "Night(22:00:00-06:00:00)";

TEST_F(ShiftPages, WorkShiftAddedWithOneDayToOneFrameEditedAndDeleted) {
    ASSERT_EQ(Command("page 22"), "shown 1");
    ASSERT_EQ(Until("sched-rows 22", "0"), "0");

    Open("sched-tool 22 1", 429);
    EXPECT_EQ(Command("sched-tree 1494"), Week(0, false));  // no frame chosen yet
    EXPECT_EQ(Refused(429), "message 名称不能为空");
    Set(kName, std::string(64, 'x'));
    const std::string tooLong = Refused(429);
    EXPECT_EQ(tooLong, "message shift name  最大长度:63") << tooLong;
    Set(kName, "  Office  ");
    EXPECT_EQ(Refused(429), "message select a time frame");

    // Day on Monday to Friday.
    ClickLabel(kFrames, 0);
    for (int day = 1; day <= 5; ++day) ClickBox(kDays, day);
    EXPECT_EQ(Until("sched-tree 1494", Week(62)), Week(62));
    ClickBox(kFrames, 0);
    // Night: Sunday, then Monday, which Day holds and is taken back, then Saturday.
    ClickLabel(kFrames, 1);
    EXPECT_EQ(Until("sched-tree 1494", Week(0)), Week(0));
    ClickBox(kDays, 0);
    ClickBox(kDays, 1);
    ClickBox(kDays, 6);
    EXPECT_EQ(Until("sched-tree 1494", Week(65)), Week(65));
    ClickBox(kFrames, 1);
    EXPECT_EQ(Until("sched-tree 1493", "enabled 2 | " + std::string(kDayFrame) + "=1 / " + kNightFrame + "=1"),
              "enabled 2 | " + std::string(kDayFrame) + "=1 / " + kNightFrame + "=1");
    // By month the same masks read as days 1 to 7.
    Set(kPeriod, "1");
    const std::string month = Command("sched-tree 1494");
    EXPECT_EQ(month.rfind("enabled 31 | 1=1 / 2=0 / 3=0 / 4=0 / 5=0 / 6=0 / 7=1 / 8=0 / 9=0 /", 0), 0u) << month;
    Set(kPeriod, "0");
    ASSERT_EQ(Command("sched-press 1"), "posted");
    Closed();
    EXPECT_EQ(Until("sched-rows 22", "1 |"), "1 | 1;Office;week; Day, Night;;");
    std::string stored = StoredShifts();
    EXPECT_NE(stored.find(R"("timeframe_to_days":")" + Pairs({{0, 62}, {1, 65}}) + "\""), std::string::npos) << stored;

    // A second shift of the same name is refused.
    Open("sched-tool 22 1", 429);
    Set(kName, "Office");
    ClickBox(kFrames, 0);
    EXPECT_EQ(Refused(429), "message the name already exists");
    ASSERT_EQ(Command("sched-press 2"), "posted");
    Closed();

    // Modified: opens on Day's days; without a ticked frame it cannot be
    // stored; then by month with Day alone.
    Open("sched-row 22 2026 0", 429);
    EXPECT_EQ(Until("sched-tree 1494", Week(62)), Week(62));
    ClickBox(kFrames, 0);
    ClickBox(kFrames, 1);
    EXPECT_EQ(Until("sched-tree 1493", "enabled 2 | " + std::string(kDayFrame) + "=0 / " + kNightFrame + "=0"),
              "enabled 2 | " + std::string(kDayFrame) + "=0 / " + kNightFrame + "=0");
    EXPECT_EQ(Refused(429), "message select a time frame");
    ClickBox(kFrames, 0);
    Set(kPeriod, "1");
    Set(kName, "Office monthly");
    EXPECT_EQ(Until("sched-tree 1493", "enabled 2 | " + std::string(kDayFrame) + "=1"),
              "enabled 2 | " + std::string(kDayFrame) + "=1 / " + kNightFrame + "=0");
    ASSERT_EQ(Command("sched-press 1"), "posted");
    Closed();
    EXPECT_EQ(Until("sched-rows 22", "1 | 1;Office monthly"), "1 | 1;Office monthly;month; Day;;");
    stored = StoredShifts();
    EXPECT_NE(stored.find(R"("timeframe_to_days":")" + Pairs({{0, 62}}) + "\""), std::string::npos) << stored;
    EXPECT_NE(stored.find(R"("perid_unit":1)"), std::string::npos) << stored;

    // Deleted after the question.
    ASSERT_EQ(Command("sched-row 22 2027 0"), "posted");
    ASSERT_EQ(Until("sched-dialog", "message"), "message deleting 班次 affects attendance information; continue?");
    ASSERT_EQ(Command("sched-press 1"), "posted");
    EXPECT_EQ(Until("sched-rows 22", "0"), "0");
    EXPECT_EQ(StoredShifts().find("Office"), std::string::npos);
}

TEST_F(ShiftPages, TheEditorOffersTheTimeFramesTheServerHasWhenItOpens) {
    ASSERT_EQ(Command("page 22"), "shown 1");
    ASSERT_EQ(Until("sched-rows 22", "0"), "0");
    // A frame added after the page loaded (on the time frame page, or by
    // another operator): the editor has it without the page's refresh.
    ASSERT_TRUE(admin_
                    ->Action("settimeframe",
                             "oper=0&id=0&name=Late&startcheckin=0&checkin=130000&endcheckin="
                             "140000&delayallow=0&startcheckout=150000&checkout=200000&endcheckout="
                             "235900&earlyallow=0")
                    .ok);
    int32_t late = 0;
    for (const TIMEFRAME_UNIT& tf : Records<TIMEFRAME_UNIT>("gettimeframe"))
        if (std::string(tf.name, strnlen(tf.name, sizeof tf.name)) == "Late") late = tf.id;
    ASSERT_NE(late, 0);
    Open("sched-tool 22 1", 429);
    const std::string three =
        "enabled 3 | " + std::string(kDayFrame) + "=0 / " + kNightFrame + "=0 / Late(13:00:00-20:00:00)=0";
    EXPECT_EQ(Until("sched-tree 1493", three), three);
    ASSERT_EQ(Command("sched-press 2"), "posted");
    Closed();
    EXPECT_TRUE(admin_->Action("settimeframe", "oper=2&id=" + std::to_string(late)).ok);
}

TEST_F(ShiftPages, TheThirtyThirdShiftIsRefusedWithoutTheEditor) {
    for (int i = 1; i <= 32; ++i)
        admin_->Command(12, R"({"oper":0,"name":"Shift )" + std::to_string(i) +
                                R"(","id":-1,"timeframe_to_days":"","perid_unit":0})");
    ASSERT_EQ(Command("page 22"), "shown 1");
    ASSERT_EQ(Until("sched-rows 22", "32 |").substr(0, 4), "32 |");
    ASSERT_EQ(Command("sched-tool 22 1"), "posted");
    EXPECT_EQ(Until("sched-dialog", "message"), "message the number of shifts has reached its limit");
    ASSERT_EQ(Command("sched-press 1"), "posted");
    Closed();
}

TEST_F(ShiftPages, SpecialSchedulesAddedRefusedEditedAndDeleted) {
    ASSERT_EQ(Command("page 24"), "shown 1");
    ASSERT_EQ(Until("sched-rows 24", "0"), "0");

    Open("sched-tool 24 1", 449);
    Set(1498, "2024-10-01");
    Set(1499, "2024-10-07");
    Set(1453, "Holiday week");
    ASSERT_EQ(Command("sched-press 1"), "posted");
    Closed();
    EXPECT_EQ(Until("sched-rows 24", "1 |"), "1 | 1;2024-10-1;2024-10-7;day off;Holiday week;;");

    // Refusals in order, the editor keeping its values.
    Open("sched-tool 24 1", 449);
    Set(1498, "2024-10-09");
    Set(1499, "2024-10-08");
    EXPECT_EQ(Refused(449), "message 日期设置有错");
    Set(1498, "2024-10-08");
    Set(1499, "2025-10-09");  // 367 days
    EXPECT_EQ(Refused(449), "message the duration may not exceed one year");
    Set(1499, "2024-10-09");
    Set(1453, std::string(128, 'r'));
    EXPECT_EQ(Refused(449), "message remark  最大长度:127");
    Set(1453, std::string(127, 'r'));
    Set(1498, "2024-10-07");  // meets the first one on its last day
    EXPECT_EQ(Refused(449), "message special schedule dates may not repeat");
    Set(1498, "2024-10-08");
    Set(1533, "1");  // Day
    ASSERT_EQ(Command("sched-press 1"), "posted");
    Closed();
    // The rows come in the server's order, the later run first.
    const std::string second = "2024-10-8;2024-10-9;" + std::string(kDayFrame) + ";" + std::string(127, 'r') + ";;";
    EXPECT_EQ(Until("sched-rows 24", "2 |"), "2 | 1;" + second + " / 2;2024-10-1;2024-10-7;day off;Holiday week;;");

    // Edited without moving its dates: its own row is no overlap.
    Open("sched-row 24 2026 1", 449);
    Set(1453, "Company rest");
    Set(1533, "2");  // Night
    ASSERT_EQ(Command("sched-press 1"), "posted");
    Closed();
    const std::string edited = "2024-10-1;2024-10-7;" + std::string(kNightFrame) + ";Company rest;;";
    EXPECT_EQ(Until("sched-rows 24", "2 | 1;" + second + " / 2;" + edited), "2 | 1;" + second + " / 2;" + edited);
    auto byStart = [this](int32_t start) {
        for (const SPECIAL_SCHEDULE_UNIT& s : Records<SPECIAL_SCHEDULE_UNIT>("getspecialschedule"))
            if (s.stime == start) return s;
        return SPECIAL_SCHEDULE_UNIT{};
    };
    const SPECIAL_SCHEDULE_UNIT first = byStart(20241001);
    EXPECT_EQ(first.etime, 20241007);
    EXPECT_EQ(first.timeframe, frameIds_[1]);
    EXPECT_STREQ(first.remark, "Company rest");
    EXPECT_EQ(byStart(20241008).timeframe, frameIds_[0]);

    // Deleted after the question.
    ASSERT_EQ(Command("sched-row 24 2027 0"), "posted");
    ASSERT_EQ(Until("sched-dialog", "message"),
              "message deleting 特殊日期排班 affects attendance information; continue?");
    ASSERT_EQ(Command("sched-press 1"), "posted");
    EXPECT_EQ(Until("sched-rows 24", "1 |"), "1 | 1;" + edited);
    EXPECT_EQ(Records<SPECIAL_SCHEDULE_UNIT>("getspecialschedule").size(), 1u);
}

}  // namespace
