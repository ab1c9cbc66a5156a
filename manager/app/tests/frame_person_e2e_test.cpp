// The frame's menus and pages as a person meets them: the built KDXManager on
// an X server of its own (Xvfb, no window manager), driven only with
// synthesized clicks and keys (xdotool); the test hook only reads (where a
// control or an item is, which dialog or box is open, what a page shows).
//
// - View > Device configuration opens the modal configuration dialog with a
//   settings page of its own, and the device list is not refreshed while it
//   is open (a station added on the server then comes with the next refresh
//   after it closed).
// - Queries that find nothing (the attendance report and detail pages, the
//   device log page) leave an empty list and no message box.
// - The person editor tells a room number out of its range as a room number.
// - The log command, which no menu holds (the hook sends it as the frame's
//   command), opens the operation log as a modal dialog above the frame for
//   an operator with every right, and nothing for one without the log right.
// - A configuration import by clicks ends the client without the exit
//   question, and the restart helper Reboot starts it again.
// - On both desktops in both languages (SitePerson): a station's punches of a
//   person's card become her rows of the attendance report asked for by
//   clicks and keys (a reversed period refused), and the device card page's
//   delete dialog, reached by clicks and worded by the language file, refuses
//   a run without a station and deletes her card from the station.
//
// Each step leaves a screenshot in <build>/screens/.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "manager/schedules/tests/AttendanceTables.h"
#include "manager/shell/tests/manager_screen.h"
#include "platform/base/paths.h"
#include "tests/e2e/server_devices/StationEvents.h"
// Xlib last: its macros (None, Bool, Above) must not meet the test framework's names.
#include "platform/ui/tests/x_probe.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using e2e::TestOperator;

// Controls a person uses: the report and detail pages' filter text and query
// button; the configuration export dialog's section tree, export and import
// buttons; the file dialogs' name box.
constexpr int kFilterText = 1387, kQuery = 1418, kSectionTree = 1109, kExport = 1060, kImport = 1070, kFileName = 1152;
// The personnel page's search type (below its tool bar) and the person
// editor's name, room, card number and save.
constexpr int kSearchType = 1385, kPersonName = 1342, kPersonRoom = 1361, kPersonCard = 1369, kPersonSave = 1056;
// The report page's period; the device card page's list and delete, the
// delete dialog's select-all box, Execute and Stop.
constexpr int kStartDate = 1062, kEndDate = 1063, kCardList = 1009, kCardsDelete = 1018, kSelectAll = 1386,
              kExecute = 1017, kStop = 1018;

// The suites share one server (ManagerProgram::SetUpTestSuite) and, but the
// last test, one display and client; each test removes what it added.
class FramePerson : public managertest::ManagerOnScreen {
protected:
    void SetUp() override {
        if (!uitest::XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        ManagerOnScreen::SetUp();
    }
    // The device list refreshed about every second rather than every minute.
    void BeforeKeptStart() override {
        std::ofstream(home_ / "Data" / "config.ini", std::ios::app) << "[UpdateChannel]\r\nSleepTime=1\r\n";
    }

    // ---- hands ----
    void ClickAt(int x, int y, int count = 1) {
        Xdo("mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
        Xdo("click --repeat " + std::to_string(count) + " --delay 120 1");
    }
    static bool Rect(const std::string& answer, RECT* r) {
        int l = 0, t = 0, rr = 0, b = 0;
        if (std::sscanf(answer.c_str(), "%d %d %d %d", &l, &t, &rr, &b) != 4) return false;
        *r = RECT{l, t, rr, b};
        return true;
    }
    // Waits until the hook finds what the answer names, then clicks its middle.
    bool ClickWhere(const std::string& verb) {
        RECT r{};
        if (!servertest::WaitFor([&] { return Rect(Command(verb), &r); }, 30s)) return false;
        ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        return true;
    }
    bool ClickControl(int id) { return ClickWhere("control-rect " + std::to_string(id)); }
    // An item of the function tree, scrolled into sight with the wheel first
    // (the tree's first item tells where the tree is; a click on it gives
    // the tree the keyboard, which the wheel follows).
    bool ClickFunction(const std::string& text) {
        bool focused = false;
        for (int turn = 0; turn < 30; ++turn) {
            int l = 0, t = 0, r = 0, b = 0, top = 0, bottom = 0;
            const std::string at = Command("tree-item-rect " + text);
            if (std::sscanf(at.c_str(), "%d %d %d %d %d %d", &l, &t, &r, &b, &top, &bottom) == 6 && t >= top &&
                b <= bottom) {
                ClickAt((l + r) / 2, (t + b) / 2);
                return true;
            }
            int fl = 0, ft = 0, fr = 0, fb = 0, ftop = 0, fbottom = 0;
            if (std::sscanf(Command("tree-item-rect " + firstItem_).c_str(), "%d %d %d %d %d %d", &fl, &ft, &fr, &fb,
                            &ftop, &fbottom) != 6)
                return false;
            if (!focused && ft >= ftop) ClickAt((fl + fr) / 2, (ft + fb) / 2);
            focused = true;
            Xdo("mousemove " + std::to_string(fl + 10) + " " + std::to_string((ftop + fbottom) / 2 + turn % 2));
            // The wheel's scroll done before the next look.
            Taken([&] { Xdo(std::string("click ") + (at != "not shown" && t < top ? "4" : "5")); });
        }
        return false;
    }
    // Waits until the login-failure notice of the stations that are not
    // reached comes (10 s after the first device list), and closes it by the
    // close box at its top right corner.
    void CloseLoginFailureNotice() {
        std::string top;
        ASSERT_TRUE(servertest::WaitFor([&] { return (top = Command("top-dialog")) == "dialog KDXManager"; }, 60s))
            << top;
        Step("login-failure-notice");
        std::istringstream ids(Xdo("search --onlyvisible --name '^KDXManager$'"));
        std::string id;
        ASSERT_TRUE(static_cast<bool>(ids >> id)) << "no notice window";
        const std::string geometry = Xdo("getwindowgeometry " + id);
        int x = 0, y = 0, w = 0, h = 0;
        const size_t position = geometry.find("Position: "), size = geometry.find("Geometry: ");
        ASSERT_TRUE(position != std::string::npos && size != std::string::npos) << geometry;
        ASSERT_EQ(std::sscanf(geometry.c_str() + position, "Position: %d,%d", &x, &y), 2) << geometry;
        ASSERT_EQ(std::sscanf(geometry.c_str() + size, "Geometry: %dx%d", &w, &h), 2) << geometry;
        ClickAt(x + w - 13, y + 10);
        ASSERT_TRUE(servertest::WaitFor([&] { return Command("top-dialog") == "none"; }, 30s)) << Command("top-dialog");
    }
    // A check box or an item of a shown tree, by its text.
    bool ClickTreePoint(const std::string& verb) {
        int x = 0, y = 0;
        std::string at;
        if (!servertest::WaitFor([&] { return std::sscanf((at = Command(verb)).c_str(), "%d %d", &x, &y) == 2; }, 30s))
            return false;
        ClickAt(x, y);
        return true;
    }
    // Clicks into an edit, empties it and types the text.
    void Fill(int id, const std::string& text) {
        ASSERT_TRUE(ClickControl(id)) << "control " << id;
        std::string keys = "End";
        for (int i = 0; i < 80; ++i) keys += " BackSpace";
        Key(keys);
        Type(text);
    }
    // The file dialog's name box filled with a path (as the dialog shows
    // paths), then Return.
    void ChooseFile(const fs::path& path) {
        Fill(kFileName, kdx::WideToUtf8(kdx::UnmapPath(path.string())));
        Key("Return");
    }
    // The open message box's text once it comes, then Return on it, and
    // the box gone; unless the Return ends the client: a command then waits
    // its whole limit for an answer nobody writes.
    enum class Answered { kBoxCloses, kClientEnds };
    std::string AnswerBox(Answered then = Answered::kBoxCloses) {
        std::string text;
        if (!servertest::WaitFor([&] { return (text = Command("box-text")) != "no box"; }, 60s)) return "no box";
        Step("box");
        Key("Return");
        if (then == Answered::kBoxCloses) servertest::WaitFor([&] { return Command("box-text") == "no box"; }, 30s);
        return text;
    }
    void Step(const std::string& name) {
        char n[8];
        std::snprintf(n, sizeof n, "%02d-", ++step_);
        Shot(n + name);
    }
    std::string Devices() { return admin_->Command(5, ""); }
    size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    int step_ = 0;
    std::string firstItem_ = "\u57fa\u672c\u8d44\u6599";  // 基本资料: the function tree's first item
};

TEST_F(FramePerson, DeviceConfigurationIsADialogOfItsOwnThatHoldsTheRefresh) {
    const std::string added =
        admin_->Command(0, R"({"list":[)" + e2e::DeviceItem("Dock", "127.0.0.1", 10554, 10080, "4321") + "]}");
    ASSERT_EQ(TestOperator::Member(added, "res"), "ok") << added;
    ASSERT_TRUE(OpenKept(1366, 768));
    ASSERT_TRUE(WaitLog("Device list: 1 devices")) << Log();
    CloseLoginFailureNotice();
    Step("frame");

    // View, its last entry (Device configuration), Return.
    Xdo("keydown alt key v keyup alt");
    ASSERT_TRUE(servertest::WaitFor([&] { return Command("frame-popup") == "open"; }, 20s));
    Key("Up Return");
    std::string top;
    ASSERT_TRUE(servertest::WaitFor([&] { return (top = Command("top-dialog")) != "none"; }, 30s)) << Log();
    EXPECT_EQ(top, "dialog \u8bbe\u5907\u914d\u7f6e") << "the device configuration dialog";  // 设备配置
    EXPECT_EQ(Command("dev-config-dialog"), "hidden") << "no station chosen";
    Step("dialog");

    // Its own settings page: the station clicked in the dialog's tree; the
    // frame's configuration page stays as it was.
    ASSERT_TRUE(ClickTreePoint("shown-tree-item 1069 Dock"));
    std::string shown;
    EXPECT_TRUE(servertest::WaitFor([&] { return (shown = Command("dev-config-dialog")).rfind("Dock", 0) == 0; }, 30s))
        << shown;
    EXPECT_EQ(Command("dev-config-shown"), "hidden") << "the frame's page";
    Step("dialog-station");

    // While it is open the refresh holds: a station added on the server
    // stays out of the client.
    const size_t refreshes = Count(Log(), "Device list: ");
    const std::string second =
        admin_->Command(0, R"({"list":[)" + e2e::DeviceItem("Quay", "127.0.0.2", 10554, 10080, "4321") + "]}");
    ASSERT_EQ(TestOperator::Member(second, "res"), "ok") << second;
    std::this_thread::sleep_for(3s);  // several refresh periods
    EXPECT_EQ(Count(Log(), "Device list: "), refreshes) << Log();
    EXPECT_EQ(Command("tree-item-image Quay"), "no item");

    Key("Escape");
    EXPECT_TRUE(servertest::WaitFor([&] { return Command("top-dialog") == "none"; }, 30s)) << Command("top-dialog");
    EXPECT_TRUE(WaitLog("Device list: 2 devices")) << Log();
    EXPECT_NE(Command("tree-item-image Quay"), "no item");
    Step("closed");

    for (const char* name : {"Dock", "Quay"})
        EXPECT_EQ(TestOperator::Member(admin_->Command(2, R"({"id":)" + DeviceIdOf(name) + "}"), "res"), "ok");
}

TEST_F(FramePerson, QueriesThatFindNothingLeaveAnEmptyListAndNoBox) {
    // A report needs a person schedule to run at all.
    const PERSON_SCHEDULE_UNIT schedule{0, 1, 1, 20000101, 20991231, 20000101};
    const e2e::HttpReply set = admin_->Action("setpersonschedule", "oper=0",
                                              std::string(reinterpret_cast<const char*>(&schedule), sizeof schedule));
    ASSERT_TRUE(set.ok) << set.body;
    ASSERT_TRUE(OpenKept(1366, 768));

    // The report page: a name nobody has.
    ASSERT_TRUE(ClickFunction("\u8003\u52e4\u62a5\u8868"));  // 考勤报表
    Fill(kFilterText, "Nobody");
    ASSERT_TRUE(ClickControl(kQuery));
    std::string state;
    EXPECT_TRUE(servertest::WaitFor([&] { return (state = Command("report-state")) == "idle rows 0"; }, 120s))
        << state << Log();
    EXPECT_EQ(Command("box-text"), "no box");
    Step("report-empty");

    // The detail page: the same name.
    ASSERT_TRUE(ClickFunction("\u8003\u52e4\u660e\u7ec6"));  // 考勤明细
    Fill(kFilterText, "Nobody");
    ASSERT_TRUE(ClickControl(kQuery));
    Settled();
    EXPECT_EQ(Command("box-text"), "no box");
    EXPECT_EQ(Command("report-rows 30 0"), "0|");
    Step("detail-empty");

    // The device log page queries as it is shown: no station, no records.
    ASSERT_TRUE(ClickFunction("\u62a5\u8b66\u65e5\u5fd7"));  // 报警日志
    EXPECT_TRUE(WaitLog("Device log: 0 rows")) << Log();
    Settled();
    EXPECT_EQ(Command("box-text"), "no box");
    Step("device-log-empty");

    managertest::ClearAttendance(*admin_, server_);
}

// The person editor refuses a room number of 0 with the room number's own
// range message, which names no port.
TEST_F(FramePerson, ARoomNumberOutOfItsRangeIsToldAsARoomNumber) {
    ASSERT_TRUE(OpenKept(1366, 768));
    ASSERT_TRUE(ClickFunction("\u4eba\u5458"));  // 人员
    RECT search{};
    ASSERT_TRUE(
        servertest::WaitFor([&] { return Rect(Command("control-rect " + std::to_string(kSearchType)), &search); }, 30s))
        << "the personnel page's search row";
    // The page's tool bar's first item (add) is above the search row.
    ClickAt(search.left + 75, search.top - 21);
    ASSERT_TRUE(servertest::WaitFor([&] { return Command("top-dialog").rfind("dialog", 0) == 0; }, 30s))
        << "no person editor";
    Fill(kPersonName, "Rita");
    Fill(kPersonRoom, "0");
    Fill(kPersonCard, "12345");
    Step("person-typed");
    ASSERT_TRUE(ClickControl(kPersonSave));
    const std::string told = AnswerBox();
    EXPECT_EQ(told.rfind("text \u623f\u53f7", 0), 0u) << told;  // 房号: the room number
    EXPECT_NE(told.find("999999999"), std::string::npos) << told;
    EXPECT_EQ(told.find("\u7aef\u53e3"), std::string::npos) << told;  // 端口: a port
    EXPECT_EQ(told.find("port"), std::string::npos) << told;
    EXPECT_EQ(server_.Sql("SystemData", "SELECT COUNT(*) FROM [tbPersonel] WHERE [PersonName]='Rita'"), "0");
    // The editor closed as a person closes it (nothing was saved: nothing to synchronise).
    Key("Escape");
    EXPECT_TRUE(servertest::WaitFor([&] { return Command("top-dialog") == "none"; }, 30s)) << Command("top-dialog");
}

// The frame's log command (32812): the operation log as a modal dialog of
// its own over the frame, with the server's rows, for oper1 (every right);
// nothing at all for an operator with every right but the log right's bit.
TEST_F(FramePerson, TheLogCommandOpensTheOperationLogForTheLogRightOnly) {
    ASSERT_TRUE(OpenKept(1366, 768));
    const unsigned long frame = MainWindow();
    ASSERT_NE(frame, 0u);
    const std::string caption = "\u64cd\u4f5c\u65e5\u5fd7";  // 操作日志
    // The client's shown X windows.
    auto windows = [&] {
        std::vector<unsigned long> out;
        std::istringstream ids(Xdo("search --onlyvisible --pid " + std::to_string(kept_->pid)));
        for (unsigned long id = 0; ids >> id;) out.push_back(id);
        return out;
    };
    const std::vector<unsigned long> before = windows();
    ASSERT_EQ(Command("frame-cmd 32812"), "posted");
    std::string top;
    ASSERT_TRUE(servertest::WaitFor([&] { return (top = Command("top-dialog")) != "none"; }, 30s)) << Log();
    EXPECT_EQ(top, "dialog " + caption);
    // Today's rows as it opened, oper1's login among them.
    std::string rows;
    ASSERT_TRUE(servertest::WaitFor([&] { return std::atoi((rows = Command("frame-oplog-dialog")).c_str()) > 0; }, 30s))
        << rows;
    bool login = false;
    for (int i = 0; i < std::atoi(rows.c_str()); ++i)
        login = login || Command("frame-oplog-dialog " + std::to_string(i)).find(" | oper1 | \u767b\u5f55 | ") !=
                             std::string::npos;  // 登录
    EXPECT_TRUE(login) << Command("frame-oplog-dialog 0");
    // Owned by the frame and stacked above it.
    unsigned long dialog = 0;
    for (unsigned long w : windows())
        if (std::find(before.begin(), before.end(), w) == before.end()) dialog = w;
    ASSERT_NE(dialog, 0u) << "no dialog window";
    Display* xd = XOpenDisplay(nullptr);
    ASSERT_NE(xd, nullptr);
    EXPECT_EQ(uitest::TransientFor(xd, dialog), frame);
    EXPECT_GT(uitest::StackingPlace(xd, dialog), uitest::StackingPlace(xd, frame));
    XCloseDisplay(xd);
    Step("operation-log-dialog");
    Key("Escape");
    EXPECT_TRUE(servertest::WaitFor([&] { return Command("top-dialog") == "none"; }, 30s)) << Command("top-dialog");
    EXPECT_EQ(Command("frame-oplog-dialog"), "none");

    // Every right but the log right (bit 3).
    const char kLogless[] = "logless", kLoglessPassword[] = "L0gless-pass";
    const std::string added = admin_->Command(35, std::string(R"({"oper":"add","user_name":")") + kLogless +
                                                      R"(","password":")" + kLoglessPassword + R"(","right":55})");
    ASSERT_EQ(TestOperator::Member(added, "res"), "ok") << added;
    LogInAgain(kLogless, kLoglessPassword);
    if (HasFatalFailure()) return;
    ASSERT_EQ(Command("frame-cmd 32812"), "posted");
    // The About box, posted after it, comes once the frame has handled the log command.
    ASSERT_EQ(Command("frame-cmd 32951"), "posted");
    ASSERT_TRUE(servertest::WaitFor([&] { return (top = Command("top-dialog")) != "none"; }, 30s)) << Log();
    EXPECT_NE(top, "dialog " + caption);
    Key("Escape");
    EXPECT_TRUE(servertest::WaitFor([&] { return Command("top-dialog") == "none"; }, 30s)) << Command("top-dialog");
    EXPECT_EQ(Count(Log(), "Operation log dialog opened"), 1u) << Log();
    LogInAgain(managertest::kOperator, managertest::kPassword);
    const std::string id =
        server_.Sql("SystemData", std::string("SELECT ID FROM tbUser WHERE UserName='") + kLogless + "'");
    EXPECT_EQ(TestOperator::Member(admin_->Command(35, R"({"oper":"delete","id":)" + id + "}"), "res"), "ok");
}

// Ends the client: the last test of the suite.
TEST_F(FramePerson, AnImportEndsTheClientWithoutTheQuestionAndRebootStartsItAgain) {
    const std::string added =
        admin_->Command(0, R"({"list":[)" + e2e::DeviceItem("Gate", "127.0.0.1", 10554, 10080, "4321") + "]}");
    ASSERT_EQ(TestOperator::Member(added, "res"), "ok") << added;
    // The restart helper beside the program, as installed.
    fs::create_symlink(fs::path(kdx_test::BinDir()) / "Reboot", home_ / "Reboot");
    ASSERT_TRUE(Open(1366, 768));
    const pid_t first = started_.back();
    ASSERT_TRUE(WaitLog("Device list: 1 devices")) << Log();
    CloseLoginFailureNotice();

    // System > Import/export, Export to a file of our own.
    Xdo("keydown alt key s keyup alt");
    ASSERT_TRUE(servertest::WaitFor([&] { return Command("frame-popup") == "open"; }, 20s));
    Key("e");
    ASSERT_TRUE(ClickControl(kExport)) << "the export button";
    const fs::path file = home_ / "site.cfg";
    ChooseFile(file);
    EXPECT_NE(AnswerBox().find("\u5bfc\u51fa\u6210\u529f"), std::string::npos);  // 导出成功
    ASSERT_TRUE(fs::exists(file)) << Log();

    // The station goes; the import of the devices alone brings it back.
    ASSERT_EQ(TestOperator::Member(admin_->Command(2, R"({"id":)" + DeviceIdOf("Gate") + "}"), "res"), "ok");
    for (const char* section :
         {"\u7ba1\u7406\u5458", "\u65e5\u5fd7\u62a5\u8868", "\u4eba\u5458,\u8003\u52e4\u7ba1\u7406"})
        ASSERT_TRUE(ClickTreePoint("check-tree-box " + std::to_string(kSectionTree) + " " + section)) << section;
    Step("devices-only");
    ASSERT_TRUE(ClickControl(kImport)) << "the import button";
    ChooseFile(file);
    EXPECT_NE(AnswerBox(Answered::kClientEnds).find("\u5bfc\u5165\u6210\u529f"), std::string::npos);  // 导入成功

    // No exit question: the client ends, and the helper starts a new one.
    EXPECT_TRUE(
        servertest::WaitFor([&] { return kill(first, 0) != 0 || waitpid(first, nullptr, WNOHANG) == first; }, 60s))
        << "the client is still running: " << Command("top-dialog");
    EXPECT_TRUE(WaitLog("Restart after the import: started")) << Log();
    pid_t next = -1;
    EXPECT_TRUE(servertest::WaitFor(
        [&] {
            const std::string log = Log();
            for (size_t at = log.find("(pid "); at != std::string::npos; at = log.find("(pid ", at + 1)) {
                const pid_t pid = std::atoi(log.c_str() + at + 5);
                if (pid > 0 && pid != first) next = pid;
            }
            return next > 0;
        },
        90s))
        << Log();
    if (next > 0) started_.push_back(next);
    EXPECT_TRUE(servertest::WaitFor([&] { return Count(Log(), "System Login") == 2; }, 90s)) << Log();
    EXPECT_NE(Devices().find("Gate"), std::string::npos);
    EXPECT_TRUE(WaitLog("Device list: 1 devices")) << Log();
    Step("restarted");
    EXPECT_EQ(TestOperator::Member(admin_->Command(2, R"({"id":)" + DeviceIdOf("Gate") + "}"), "res"), "ok");
}

// ---- a station's punches in the attendance report, its cards deleted ----

// The two desktops in the two languages: what a person reads there.
struct Desktop {
    bool windowManager;
    bool english;
};
// The function tree's first item and the two pages' items, the delete
// dialog's title, the group of a person without one, the report's marks of a
// missing punch, a late check-in and an early check-out, and the days' names
// (Tuesday to Thursday).
struct Words {
    const char *firstItem, *report, *cards, *deleteTitle, *noGroup, *missing, *late, *early;
    const char* days[3];
};
// 基本资料, 考勤报表, 设备卡信息, 删除设备卡信息, 禁用, (缺勤), (迟到), (早退), 星期二 to 星期四.
const Words kChinese{"\u57fa\u672c\u8d44\u6599",
                     "\u8003\u52e4\u62a5\u8868",
                     "\u8bbe\u5907\u5361\u4fe1\u606f",
                     "\u5220\u9664\u8bbe\u5907\u5361\u4fe1\u606f",
                     "\u7981\u7528",
                     "(\u7f3a\u52e4)",
                     "(\u8fdf\u5230)",
                     "(\u65e9\u9000)",
                     {"\u661f\u671f\u4e8c", "\u661f\u671f\u4e09", "\u661f\u671f\u56db"}};
const Words kEnglish{"Basic data",
                     "Attendance report",
                     "Device cards",
                     "Delete device card information",
                     "Disabled",
                     "(absent)",
                     "(late)",
                     "(left early)",
                     {"Tuesday", "Wednesday", "Thursday"}};

// A site made through the server: a text-protocol station (kdx-doorsim) on
// a loopback address of its own that holds a person's card and her punches
// of three days, the person, and a day frame 09:00-18:00 (5 minutes' late
// and 10 minutes' early tolerance) every day of the week for her. The
// person opens the report of those days and deletes her card from the
// station, by clicks and keys. One client per desktop and language; the
// suite's server is shared, so each test takes off what it made.
class SitePerson : public FramePerson, public ::testing::WithParamInterface<Desktop> {
protected:
    static constexpr char kCard[] = "1000";
    static constexpr const char* kDays[3] = {"20261201", "20261202", "20261203"};  // Tuesday to Thursday, past

    void SetUp() override {
        FramePerson::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        if (GetParam().windowManager && !uitest::XvfbDisplay::WindowManagerAvailable()) GTEST_SKIP() << "no openbox";
        ASSERT_EQ(server_.Sql("SystemData", "SELECT COUNT(*) FROM tbDevice"), "0");
        ASSERT_EQ(managertest::AttendanceRowsLeft(*admin_, server_), "");
        words_ = GetParam().english ? &kEnglish : &kChinese;

        // Day 1 on time and late out, day 2 late in and early out, day 3 nothing.
        const fs::path punches = home_ / "punches.txt";
        std::ofstream(punches) << "# card,time,door,kind\n"
                               << kCard << "," << kDays[0] << "085500,1,1\n"
                               << kCard << "," << kDays[0] << "181000,1,1\n"
                               << kCard << "," << kDays[1] << "092000,1,1\n"
                               << kCard << "," << kDays[1] << "173000,1,1\n";
        for (int attempt = 0; attempt < 5 && !sim_.StationPorts("Gate").mctp; ++attempt) {
            addr_ = e2e::RandomLoopback();
            if (!sim_.Start({"--station", "name=Gate,addr=" + addr_ + ",fixed=1,records=" + punches.string()}))
                sim_.Stop();
        }
        ASSERT_GT(sim_.StationPorts("Gate").mctp, 0);
        const auto ports = sim_.StationPorts("Gate");
        const std::string added = admin_->Command(
            0, R"({"list":[)" + e2e::DeviceItem("Gate", addr_.c_str(), ports.mctp, ports.http, "1234") + "]}");
        ASSERT_EQ(TestOperator::Member(added, "res"), "ok") << added;
        device_ = DeviceIdOf("Gate");
        ASSERT_FALSE(device_.empty());
        const std::string person =
            admin_->Command(36, std::string(R"({"oper":"add","id":1,"name":"Ana Lima","cardNum":")") + kCard +
                                    R"(","userid":"u1","cardenable":1})");
        ASSERT_EQ(TestOperator::Member(person, "res"), "ok") << person;

        // The attendance rules.
        ASSERT_TRUE(admin_
                        ->Action("settimeframe",
                                 "oper=0&id=0&name=Day&startcheckin=70000&checkin=90000&endcheckin=120000"
                                 "&delayallow=5&startcheckout=130000&checkout=180000&endcheckout=235959"
                                 "&earlyallow=10")
                        .ok);
        const std::vector<TIMEFRAME_UNIT> frames = managertest::Records<TIMEFRAME_UNIT>(*admin_, "gettimeframe");
        ASSERT_EQ(frames.size(), 1u);
        const std::string shift = admin_->Command(12, R"({"oper":0,"name":"Every day","id":0,"timeframe_to_days":")" +
                                                          std::to_string(frames[0].id) + R"(:127","perid_unit":0})");
        ASSERT_EQ(TestOperator::Member(shift, "res"), "ok") << shift;
        const uint32_t shiftId =
            uint32_t(std::atoi(server_.Sql("SystemData", "SELECT fdID FROM tbWorkShift2").c_str()));
        ASSERT_GT(shiftId, 0u);
        const PERSON_SCHEDULE_UNIT schedule{0, 1, shiftId, 20000101, 20991231, 20000101};
        const e2e::HttpReply set = admin_->Action(
            "setpersonschedule", "oper=0", std::string(reinterpret_cast<const char*>(&schedule), sizeof schedule));
        ASSERT_TRUE(set.ok) << set.body;

        // Her card on the station, once the server reaches it.
        std::string synced;
        ASSERT_TRUE(servertest::WaitFor(
            [&] {
                synced = admin_->Command(26, R"({"id":)" + device_ + R"(,"uuid_list":"1"})");
                return sim_.Command("cards Gate").find(kCard) != std::string::npos;
            },
            60s))
            << synced << "\n"
            << sim_.Command("cards Gate");
        // The station's punches pulled into the server's day files.
        for (const auto& [day, n] : {std::pair{kDays[0], 2}, std::pair{kDays[1], 2}}) {
            const fs::path records = server_.Home() / "KDXLog" / device_ / (std::string(day) + "_1.log2");
            ASSERT_TRUE(servertest::WaitFor(
                [&] {
                    if (e2e::FileSize(records) == size_t(n) * 704) return true;
                    admin_->Command(29, R"({"chan":)" + device_ + "}");
                    return false;
                },
                90s))
                << records << "\n"
                << server_.Log();
        }
        OpenDesktop(GetParam().windowManager, GetParam().english ? "english" : "chinese");
    }
    void BeforeKeptStart() override {
        FramePerson::BeforeKeptStart();
        fs::create_directory_symlink(fs::path(kdx_test::BinDir()) / "language", home_ / "language");
        std::ofstream(home_ / "Data" / "config.ini", std::ios::app)
            << "[Selected Language]\r\nLanguage ID=" << (GetParam().english ? 1033 : 2052) << "\r\n";
    }
    void TearDown() override {
        FramePerson::TearDown();
        sim_.Stop();
        if (!admin_) return;
        // The device goes with the records pulled from it: the next device may take its id.
        for (const std::string& id : managertest::SqlLines(server_.Sql("SystemData", "SELECT ID FROM tbDevice"))) {
            const std::string gone = admin_->Command(2, R"({"id":)" + id + "}");
            EXPECT_EQ(TestOperator::Member(gone, "res"), "ok") << gone;
            std::error_code ec;
            fs::remove_all(server_.Home() / "KDXLog" / id, ec);
        }
        managertest::ClearAttendance(*admin_, server_);
    }

    // The texts shown, as the hook reads them once the screen settled ("ok" or the faults).
    std::string TextFaults() {
        Settled();
        return Command("lang-audit");
    }
    // A date picker set by keys: its first field chosen, then the date's digits in the order it shows them.
    void TypeDate(int id, const std::string& yyyymmdd) {
        ASSERT_TRUE(ManagerOnScreen::ClickControl(id)) << "date picker " << id;
        EXPECT_TRUE(KeyboardAt(id)) << "keys do not reach the date picker " << id << ": " << Command("frame-focus");
        // "text 2026/12/18" or "text 12/18/2026" (the locale's short date).
        const std::string shown = Command("control-text " + std::to_string(id));
        const bool yearFirst = shown.size() > 9 && std::isdigit(static_cast<unsigned char>(shown[8]));
        Key("Home");
        Type(yearFirst ? yyyymmdd : yyyymmdd.substr(4, 2) + yyyymmdd.substr(6, 2) + yyyymmdd.substr(0, 4));
    }
    // What a date picker shows ("2026/12/1" or "12/1/2026"), as yyyymmdd.
    std::string PickerDate(int id) {
        std::vector<int> parts;
        const std::string shown = Command("control-text " + std::to_string(id));
        for (size_t at = shown.find_first_of("0123456789"); at != std::string::npos;
             at = shown.find_first_of("0123456789", shown.find_first_not_of("0123456789", at))) {
            parts.push_back(std::atoi(shown.c_str() + at));
            if (shown.find_first_not_of("0123456789", at) == std::string::npos) break;
        }
        if (parts.size() != 3) return shown;
        const bool yearFirst = parts[0] > 31;
        char out[16];
        std::snprintf(out, sizeof out, "%04d%02d%02d", yearFirst ? parts[0] : parts[2], yearFirst ? parts[1] : parts[0],
                      yearFirst ? parts[2] : parts[1]);
        return out;
    }

    // An entry of the client's language file ("1-434-1018" and the like), "" when it has none.
    std::string LanguageEntry(const std::string& key) const {
        std::ifstream file(fs::path(kdx_test::BinDir()) / "language" /
                           (GetParam().english ? "english.lan" : "chinese.lan"));
        for (std::string line; std::getline(file, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
        }
        return "";
    }

    const Words* words_ = &kChinese;
    e2e::DoorSim sim_;
    std::string addr_, device_;
};

TEST_P(SitePerson, TheReportShowsTheStationsPunchesAndTheCardDeleteEmptiesTheStation) {
    const Words& w = *words_;
    firstItem_ = w.firstItem;
    // The function tree takes the station in when the first device list
    // comes, a few seconds after the login, and every item below it moves
    // down a row: an item's place is read once the station is there.
    ASSERT_TRUE(servertest::WaitFor(
        [&] {
            const std::string at = Command("tree-item-rect Gate");
            int v[6] = {};
            return at == "not shown" ||
                   std::sscanf(at.c_str(), "%d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6;
        },
        60s))
        << Command("tree-items");
    Step("frame");

    // ---- the report of the three days, for her name ----
    ASSERT_TRUE(ClickFunction(w.report)) << Command("tree-items");
    // The period typed the wrong way round first: said so in the language, nothing runs.
    TypeDate(kStartDate, kDays[2]);
    TypeDate(kEndDate, kDays[0]);
    ASSERT_TRUE(ManagerOnScreen::ClickControl(kQuery));
    EXPECT_EQ(AnswerBox(), "text " + LanguageEntry("1-0-180"));
    EXPECT_EQ(Command("report-state"), "idle rows 0");
    TypeDate(kStartDate, kDays[0]);
    TypeDate(kEndDate, kDays[2]);
    EXPECT_EQ(PickerDate(kStartDate), kDays[0]);
    EXPECT_EQ(PickerDate(kEndDate), kDays[2]);
    Fill(kFilterText, "Ana");
    Step("report-asked");
    ASSERT_TRUE(ManagerOnScreen::ClickControl(kQuery));
    // The page showed no rows before: the query's are there once it is idle with some.
    std::string state;
    ASSERT_TRUE(servertest::WaitFor(
        [&] {
            state = Command("report-state");
            return state.rfind("idle", 0) == 0 && state != "idle rows 0";
        },
        120s))
        << state << Log();
    const std::string rows = Command("report-rows 29");
    Step("report");
    EXPECT_EQ(state, "idle rows 3") << rows;
    const std::string person = std::string("00000001,Ana Lima,") + w.noGroup + ",";
    const auto day = [&](int i) {
        const std::string d = kDays[i];
        return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + "(" + w.days[i] + "),";
    };
    // On time in, ten minutes over at the end of the day.
    EXPECT_NE(rows.find(person + day(0) + "08:55:00,18:10:00,,10,"), std::string::npos) << rows;
    // Twenty minutes late in (past the tolerance), out thirty minutes early.
    EXPECT_NE(rows.find(person + day(1) + "09:20:00" + w.late + ",17:30:00" + w.early + ",20,,"), std::string::npos)
        << rows;
    // No punch at all.
    EXPECT_NE(rows.find(person + day(2) + w.missing + "," + w.missing + ",,,"), std::string::npos) << rows;
    EXPECT_EQ(TextFaults(), "ok") << "the report page";
    EXPECT_EQ(Command("box-text"), "no box");

    // ---- the device cards page: the station's cards, hers ticked and deleted ----
    ASSERT_TRUE(ClickFunction(w.cards)) << Command("tree-items");
    ASSERT_TRUE(ClickTreePoint("shown-tree-item 1069 Gate"));
    std::string card;
    ASSERT_TRUE(servertest::WaitFor(
        [&] { return (card = Command("person-card-row 0")).find(kCard) != std::string::npos; }, 60s))
        << card;
    RECT list{};
    ASSERT_TRUE(Rect(Command("control-rect " + std::to_string(kCardList)), &list));
    Step("cards");
    ClickAt(list.left + 7, list.top + 26);  // the first row's tick box
    ASSERT_TRUE(ManagerOnScreen::ClickControl(kCardsDelete));
    std::string top;
    ASSERT_TRUE(servertest::WaitFor([&] { return (top = Command("top-dialog")) != "none"; }, 30s)) << Log();
    EXPECT_EQ(top, std::string("dialog ") + w.deleteTitle);
    EXPECT_EQ(TextFaults(), "ok") << "the delete dialog";
    // Its select-all box and its buttons read as the language file words them.
    for (int id : {kSelectAll, kExecute, kStop}) {
        const std::string entry = LanguageEntry("1-434-" + std::to_string(id));
        EXPECT_FALSE(entry.empty()) << id;
        EXPECT_EQ(Command("control-text " + std::to_string(id)), "text " + entry) << id;
    }
    Step("delete-dialog");
    // Run with no station ticked: told to choose one, in the language.
    ASSERT_TRUE(ManagerOnScreen::ClickControl(kExecute));
    EXPECT_EQ(AnswerBox(), "text " + LanguageEntry("1-0-581"));
    EXPECT_NE(sim_.Command("cards Gate").find(kCard), std::string::npos) << "deleted without a station chosen";
    ASSERT_TRUE(ClickTreePoint("check-tree-box 1069 Gate"));
    Step("delete-station-ticked");
    ASSERT_TRUE(ManagerOnScreen::ClickControl(kExecute));
    const std::string told = AnswerBox();
    EXPECT_NE(told, "no box");
    std::string results;
    EXPECT_TRUE(servertest::WaitFor(
        [&] { return (results = Command("person-results")).find("idle") != std::string::npos; }, 60s))
        << results;
    EXPECT_EQ(TextFaults(), "ok") << "the delete dialog after the run";
    Step("deleted");
    EXPECT_EQ(sim_.Command("cards Gate").find(kCard), std::string::npos) << sim_.Command("cards Gate");
    Key("Escape");
    EXPECT_TRUE(servertest::WaitFor([&] { return Command("top-dialog") == "none"; }, 30s)) << Command("top-dialog");
    // The page lists the station's cards again: none.
    EXPECT_TRUE(servertest::WaitFor([&] { return Command("person-card-row 0") == "no row"; }, 30s))
        << Command("person-card-row 0");
    Step("cards-after");
}

INSTANTIATE_TEST_SUITE_P(Desktops, SitePerson,
                         ::testing::Values(Desktop{true, true}, Desktop{true, false}, Desktop{false, true},
                                           Desktop{false, false}),
                         [](const ::testing::TestParamInfo<Desktop>& info) {
                             return std::string(info.param.windowManager ? "Openbox" : "BareX") +
                                    (info.param.english ? "English" : "Chinese");
                         });

}  // namespace
