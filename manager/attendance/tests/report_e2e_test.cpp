// The attendance windows through the built KDXManager, driven by its test
// hook against a KDXServer started by the suite: the access records a
// kdx-doorsim station delivers to the server become the report page's
// detail and summary rows and the detail page's punches; the exported list
// is read back by python's csv module; the mail server settings are saved
// through their pane, read back from the server, tested with a mail to the
// sender, and the report is mailed to an aiosmtpd peer with the list
// attached.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>
#include <memory>
#include <optional>
#include <string>

#include "TestSupport.h"
#include "manager/schedules/tests/AttendanceTables.h"
#include "manager/attendance/tests/access_reply.h"
#include "manager/attendance/tests/mail_peer.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/tests/manager_program.h"
#include "manager/shell/tests/png_pixels.h"
#include "netclient/NQNetClient.h"
#include "tests/e2e/server_devices/StationEvents.h"
#include "tests/support/TestPaths.h"

namespace {

namespace fs = std::filesystem;
using e2e::TestOperator;
using namespace std::chrono_literals;

constexpr char kDay[] = "20261201";  // a Tuesday before the run's today
constexpr char kClerk[] = "clerk1";
// The client's own texts (its resource strings; the test program has no language file).
// "\u7981\u7528": the group column of a person without a group; "\u661f\u671f\u4e8c": Tuesday.

// The suite's tests share one server (ManagerProgram::SetUpTestSuite); the
// station, its device, the persons and their schedules, the clerk and the
// client are each test's own. A test finds the server without devices and
// with its attendance tables as a fresh server has them; its tear-down puts
// back the server's settings it changed, deletes the device with the
// records pulled from it (a device added later may take its id) and the
// clerk, empties the tables and sets the mail server back to the fresh one.
class ReportProgram : public managertest::ManagerProgram {
protected:
    void SetUp() override {
        ManagerProgram::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(server_.Sql("SystemData", "SELECT COUNT(*) FROM tbDevice"), "0");
        ASSERT_EQ(server_.Sql("SystemData", std::string("SELECT COUNT(*) FROM tbUser WHERE UserName='") + kClerk + "'"),
                  "0");
        ASSERT_EQ(managertest::AttendanceRowsLeft(*admin_, server_), "");
        for (int attempt = 0; attempt < 5 && !sim_.StationPorts("A").mctp; ++attempt) {
            addr_ = e2e::RandomLoopback();
            if (!sim_.Start({"--station", "name=A,addr=" + addr_ + ",fixed=1,logs=0"})) sim_.Stop();
        }
        ASSERT_GT(sim_.StationPorts("A").mctp, 0);
    }
    void TearDown() override {
        ManagerProgram::TearDown();
        sim_.Stop();
        if (lsanBefore_) {
            if (lsanBefore_->empty())
                unsetenv("LSAN_OPTIONS");
            else
                setenv("LSAN_OPTIONS", lsanBefore_->c_str(), 1);
        }
        if (!serverConfig_.empty()) {
            EXPECT_EQ(server_.Stop(), 0) << server_.Log() << readAll(server_.Home() / "server.out");
            std::ofstream(server_.Home() / "Data" / "config.ini", std::ios::trunc) << serverConfig_;
            ASSERT_TRUE(server_.Start()) << server_.Log();
        }
        ASSERT_TRUE(AdminSession()) << server_.Log();
        for (const std::string& id : managertest::SqlLines(server_.Sql("SystemData", "SELECT ID FROM tbDevice"))) {
            const std::string gone = admin_->Command(2, R"({"id":)" + id + "}");
            EXPECT_EQ(TestOperator::Member(gone, "res"), "ok") << gone;
            std::error_code ec;
            fs::remove_all(server_.Home() / "KDXLog" / id, ec);
        }
        const std::string clerk =
            server_.Sql("SystemData", std::string("SELECT ID FROM tbUser WHERE UserName='") + kClerk + "'");
        if (!clerk.empty()) {
            const std::string gone = admin_->Command(35, R"({"oper":"delete","id":)" + clerk + "}");
            EXPECT_EQ(TestOperator::Member(gone, "res"), "ok") << gone;
        }
        managertest::ClearAttendance(*admin_, server_);
        const e2e::HttpReply smtp =
            admin_->Action("setsmtpserverinfo", "ssl=1&port=465&serveraddr=&senderemail=&user=&password=");
        EXPECT_TRUE(smtp.ok) << smtp.body;
    }

    // The station, three persons (cards 1000 .. 1002), a day frame from 09:00
    // to 18:00 every day for all of them, and the station's two punches of
    // kDay at 08:00 (cards 1000 and 1001) pulled into the server's records.
    void MakeSite() {
        const char* persons[] = {R"({"oper":"add","id":1,"name":"Ana Lima","cardNum":"1000","userid":"u1"})",
                                 R"({"oper":"add","id":2,"name":"Bruno, B","cardNum":"1001","userid":"u2"})",
                                 R"({"oper":"add","id":3,"name":"Chen","cardNum":"1002","userid":"u3"})"};
        MakeStationPersonsAndFrame({persons[0], persons[1], persons[2]});
        if (HasFatalFailure()) return;
        EXPECT_EQ(sim_.Command(std::string("logs A ") + kDay + " 1 2"), "ok 2");
        PullRecords(kDay, 2);
    }

    // Waits until the server holds n records of the station's day file of date.
    void PullRecords(const std::string& date, size_t n) {
        const std::string device = DeviceIdOf("Gate A");
        ASSERT_FALSE(device.empty());
        const fs::path records = server_.Home() / "KDXLog" / device / (date + "_1.log2");
        ASSERT_TRUE(servertest::WaitFor(
            [&] {
                if (e2e::FileSize(records) == n * 704) return true;
                admin_->Command(29, R"({"chan":)" + device + "}");
                return false;
            },
            90s))
            << date << "\n"
            << server_.Log();
    }

    // The station, the persons (ids from 1), and the day frame 09:00-18:00
    // (5 minutes' late and 10 minutes' early tolerance) on the weekdays of
    // the mask (bit 0 Sunday) for each.
    void MakeStationPersonsAndFrame(const std::vector<std::string>& persons, uint32_t weekdays = 0x7F) {
        const auto ports = sim_.StationPorts("A");
        const std::string added =
            admin_->Command(0, std::string(R"({"list":[)") +
                                   e2e::DeviceItem("Gate A", addr_.c_str(), ports.mctp, ports.http, "1234") + "]}");
        ASSERT_EQ(TestOperator::Member(added, "res"), "ok") << added;
        for (const std::string& p : persons) ASSERT_EQ(TestOperator::Member(admin_->Command(36, p), "res"), "ok") << p;

        // Time frames, shifts and schedules are typed calls: the client's own proxy makes them.
        const std::string clerk = admin_->Command(
            35, std::string(R"({"oper":"add","user_name":")") + kClerk + R"(","password":"Abcdef12","right":-1})");
        ASSERT_EQ(TestOperator::Member(clerk, "res"), "ok") << clerk;
        WithProxy([&](CEntranceGuardServer& proxy) {
            const TIMEFRAME_UNIT day = attendtest::Frame(1, "Day", 70000, 90000, 120000, 5, 130000, 180000, 235959, 10);
            ASSERT_EQ(proxy.SetTimeFrame(&day, 0), 0);
            WORK_SHIFT_UNIT shift{};
            std::snprintf(shift.name, sizeof shift.name, "Every day");
            shift.pairCount = 1, shift.pairs[0][0] = 1, shift.pairs[0][1] = weekdays;
            ASSERT_EQ(proxy.SetWorkShift(&shift, 0), 0);
            WORK_SHIFT_UNIT shifts[2];
            int count = 0;
            ASSERT_EQ(proxy.GetWorkShifts(shifts, 2, &count), 0);
            ASSERT_EQ(count, 1);
            std::vector<PERSON_SCHEDULE_UNIT> schedules;
            for (size_t id = 1; id <= persons.size(); ++id)
                schedules.push_back({0, uint32_t(id), shifts[0].id, 20000101, 20991231, 20000101});
            ASSERT_EQ(proxy.SetPersonSchedule(schedules.data(), int(schedules.size()), 0), 0);
        });
    }

    // A call through the client's own proxy, logged in as the clerk.
    template <typename F>
    void WithProxy(F f) {
        setenv("KDX_HOME", server_.Home().c_str(), 1);
        ASSERT_EQ(NQNET_Startup(0, 0, nullptr, 0), 1);
        {
            CEntranceGuardServer proxy;
            proxy.Server().Host = L"127.0.0.1";
            proxy.Server().TransSvrPort = static_cast<uint32_t>(server_.Port());
            std::string res;
            const int loggedIn = proxy.Login(kClerk, "Abcdef12", res);
            EXPECT_EQ(loggedIn, 1) << res;
            if (loggedIn == 1) f(proxy);
        }
        NQNET_Cleanup();
        unsetenv("KDX_HOME");
    }

    // Answers the open message box's text and closes it, waiting for it to come.
    std::string Box() {
        std::string text;
        servertest::WaitFor(
            [&] {
                text = Command("report-box");
                return text != "none" && !text.empty();
            },
            60s);
        return text;
    }

    // The automatic login and the test hook for the next start.
    void ReadyToStart() {
        WriteAutoLogin();
        EnableCommands();
        // The frame keeps its device objects until the process ends (not this suite's windows).
        std::ofstream(home_ / "lsan.supp") << "leak:ApplyDeviceList\n";
        // Only the client gets it: the file goes with the test's folder, and a
        // server started later must not look for it (see TearDown).
        if (!lsanBefore_) lsanBefore_ = std::getenv("LSAN_OPTIONS") ? std::getenv("LSAN_OPTIONS") : "";
        setenv("LSAN_OPTIONS", ("suppressions=" + (home_ / "lsan.supp").string()).c_str(), 1);
    }

    // Waits for the program's open modal window to be the one wanted (as the
    // account verbs describe it: "dialog: <title>" or "box: <text>").
    std::string Dialog(const std::string& wanted) {
        std::string shown;
        servertest::WaitFor([&] { return (shown = Command("acct-dialog")) == wanted; }, 60s);
        return shown;
    }

    std::string WaitIdle() {
        std::string state;
        servertest::WaitFor([&] { return (state = Command("report-state")).rfind("idle", 0) == 0; }, 120s);
        return state;
    }

    std::string Python(const std::string& script, const std::string& file) {
        std::string out;
        EXPECT_EQ(sockwire_test::Run({sockwire_test::Python(), script, file}, &out), 0) << out;
        return out;
    }

    e2e::DoorSim sim_;
    std::string addr_;
    std::optional<std::string> lsanBefore_;  // LSAN_OPTIONS before the client's were set
    std::string serverConfig_;               // the server's config.ini before a test changed it, "" while unchanged
};

TEST_F(ReportProgram, StationPunchesBecomeReportRowsThatAreExported) {
    MakeSite();
    ReadyToStart();
    const pid_t pid = StartLoggedIn();

    // Page 29: the report page, its detail kind over kDay.
    EXPECT_EQ(Command("page 29"), "shown 1");
    EXPECT_EQ(Command(std::string("report-query 0 ") + kDay + " " + kDay + " 1"), "posted");
    std::string state;
    ASSERT_TRUE(servertest::WaitFor([&] { return (state = Command("report-state")).rfind("idle", 0) == 0; }, 120s));
    EXPECT_EQ(state, "idle rows 3");
    const std::string detail = Command("report-rows 29");
    // Checked in at 08:00 before the 09:00 check-in time; nobody checked out.
    EXPECT_NE(detail.find("00000001,Ana Lima,\u7981\u7528,2026-12-01(\u661f\u671f\u4e8c),08:00:00,(absent),,,"),
              std::string::npos)
        << detail;
    EXPECT_NE(detail.find("00000002,Bruno, B,\u7981\u7528,2026-12-01(\u661f\u671f\u4e8c),08:00:01,(absent),,,"),
              std::string::npos)
        << detail;
    EXPECT_NE(detail.find("00000003,Chen,\u7981\u7528,2026-12-01(\u661f\u671f\u4e8c),(absent),(absent),,,"),
              std::string::npos)
        << detail;

    // On screen: the absent cells' red behind their marks.
    const std::string png = (home_ / "report.png").string();
    EXPECT_EQ(Command("dump " + png), "written");
    EXPECT_GT(managertest::CountPixels(png, 0xFF0000), 200) << png;

    // The summary of the same day for the name fragment "n" (Ana Lima, Bruno, Chen).
    EXPECT_EQ(Command(std::string("report-query 1 ") + kDay + " " + kDay + " 1 n"), "posted");
    ASSERT_TRUE(servertest::WaitFor([&] { return (state = Command("report-state")).rfind("idle", 0) == 0; }, 120s));
    const std::string summary = Command("report-rows 29");
    EXPECT_NE(summary.find("00000001,Ana Lima,\u7981\u7528,1.0,0.5,0.5,,0,,1,1,,1,0"), std::string::npos) << summary;
    EXPECT_NE(summary.find("00000003,Chen,\u7981\u7528,1.0,0.0,1.0,,0,,1,1,1,1,0"), std::string::npos) << summary;

    // Its export through the export dialog, which proposes a file in the folder
    // of [Export] Path; read back by python's csv module: a name with a comma
    // keeps its column.
    const fs::path folder = home_ / "exports";
    fs::create_directories(folder);
    EXPECT_EQ(Command("report-export 29 " + folder.string()), "posted");
    ASSERT_EQ(Dialog("dialog: Export"), "dialog: Export");
    Command("acct-press 1");
    EXPECT_EQ(Box(), "\u5bfc\u51fa\u6210\u529f");  // "exported", the client's own text
    const std::string file = Command("report-exported 29");
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(fs::path(file).parent_path(), folder);
    const std::string rows = Python(kdx_test::SourceDir() + "/manager/attendance/tests/read_csv.py", file);
    // Fourteen titles, each followed by a comma.
    const std::string header = rows.substr(0, rows.find('\n'));
    EXPECT_EQ(std::count(header.begin(), header.end(), '|'), 14) << rows;
    EXPECT_NE(rows.find("ROW 00000002|Bruno, B|\u7981\u7528|1.0|0.5|0.5||0||1|1||1|0\n"), std::string::npos) << rows;

    // Page 30: nothing to export before a query (a message, no export dialog).
    EXPECT_EQ(Command("page 30"), "shown 1");
    EXPECT_EQ(Command("report-export 30 " + folder.string()), "posted");
    EXPECT_FALSE(Box().empty());
    EXPECT_EQ(Command("acct-dialog"), "none");
    // The detail page lists the punches, filtered by person number.
    EXPECT_EQ(Command(std::string("report-detail ") + kDay + " " + kDay + " 1"), "posted");
    EXPECT_EQ(Command("report-rows 30 0"), "2|");
    EXPECT_EQ(Command(std::string("report-detail ") + kDay + " " + kDay + " 0 00000002"), "posted");
    EXPECT_EQ(Command("report-rows 30"), "1|00000002,Bruno, B,\u7981\u7528,2026-12-01,08:00:01");
    // Its one row through the export dialog.
    EXPECT_EQ(Command("report-export 30 " + folder.string()), "posted");
    ASSERT_EQ(Dialog("dialog: Export"), "dialog: Export");
    Command("acct-press 1");
    EXPECT_EQ(Box(), "\u5bfc\u51fa\u6210\u529f");
    const std::string detailFile = Command("report-exported 30");
    ASSERT_TRUE(fs::exists(detailFile)) << detailFile;
    EXPECT_NE(detailFile, file);
    const std::string detailRows = Python(kdx_test::SourceDir() + "/manager/attendance/tests/read_csv.py", detailFile);
    EXPECT_EQ(std::count(detailRows.begin(), detailRows.end(), '\n'), 2) << detailRows;
    EXPECT_NE(detailRows.find("ROW 00000002|Bruno, B|\u7981\u7528|2026-12-01|08:00:01\n"), std::string::npos)
        << detailRows;
    // A period over a year is refused with the list left as it was.
    EXPECT_EQ(Command("report-detail 20251101 20261201 1"), "posted");
    EXPECT_NE(Box().find("may not exceed one year"), std::string::npos);
    EXPECT_EQ(Command("report-rows 30 0"), "1|");

    EXPECT_TRUE(Stop(pid));
}

TEST_F(ReportProgram, PersonsPickedInTheSelectionDialogAloneAreReportedAndExportedToAChosenFolder) {
    MakeSite();
    ReadyToStart();
    // The folder chooser opens at the operator's home folder: a folder of this test.
    const fs::path chosen = home_ / "chosen";
    fs::create_directories(chosen);
    const std::string homeBefore = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", chosen.c_str(), 1);
    const pid_t pid = StartLoggedIn();
    setenv("HOME", homeBefore.c_str(), 1);

    // The summary by person number with no text: everybody.
    EXPECT_EQ(Command("page 29"), "shown 1");
    EXPECT_EQ(Command(std::string("report-query 1 ") + kDay + " " + kDay + " 0"), "posted");
    EXPECT_EQ(WaitIdle(), "idle rows 3");

    // The select button opens the person selection dialog over the server's persons.
    EXPECT_EQ(Command("report-select"), "posted");
    ASSERT_EQ(Dialog("dialog: Choose persons"), "dialog: Choose persons");
    EXPECT_EQ(Command("acct-item 1497"), "00000001|Ana Lima|; 00000002|Bruno, B|; 00000003|Chen|");
    // OK with nobody ticked is refused with a message, and the dialog stays.
    Command("acct-press 1");
    std::string shown;
    ASSERT_TRUE(servertest::WaitFor([&] { return (shown = Command("acct-dialog")).rfind("box: ", 0) == 0; }, 60s))
        << shown;
    EXPECT_FALSE(Box().empty());
    ASSERT_EQ(Dialog("dialog: Choose persons"), "dialog: Choose persons");
    EXPECT_EQ(Command("acct-tick-row 1497 1 1"), "ticked");
    EXPECT_EQ(Command("acct-tick-row 1497 2 1"), "ticked");
    Command("acct-press 1");
    // The picked persons' numbers become the filter text.
    std::string filter;
    ASSERT_TRUE(servertest::WaitFor([&] { return (filter = Command("report-filter")) == "0 2;3;"; }, 60s)) << filter;

    // The report of the same day takes the two picked persons only.
    EXPECT_EQ(Command(std::string("report-query 1 ") + kDay + " " + kDay + " -"), "posted");
    EXPECT_EQ(WaitIdle(), "idle rows 2");
    const std::string summary = Command("report-rows 29");
    EXPECT_EQ(summary.find("Ana Lima"), std::string::npos) << summary;
    EXPECT_NE(summary.find("00000002,Bruno, B,"), std::string::npos) << summary;
    EXPECT_NE(summary.find("00000003,Chen,"), std::string::npos) << summary;

    // Picked by name, the names become the filter text and choose the same two.
    EXPECT_EQ(Command(std::string("report-query 1 ") + kDay + " " + kDay + " 1 Lima"), "posted");
    EXPECT_EQ(WaitIdle(), "idle rows 1");
    EXPECT_EQ(Command("report-select"), "posted");
    ASSERT_EQ(Dialog("dialog: Choose persons"), "dialog: Choose persons");
    Command("acct-tick-row 1497 1 1");
    Command("acct-tick-row 1497 2 1");
    Command("acct-press 1");
    ASSERT_TRUE(servertest::WaitFor([&] { return (filter = Command("report-filter")) == "1 Bruno, B;Chen;"; }, 60s))
        << filter;
    EXPECT_EQ(Command(std::string("report-query 1 ") + kDay + " " + kDay + " -"), "posted");
    EXPECT_EQ(WaitIdle(), "idle rows 2");

    // The export dialog proposes a file in [Export] Path's folder; "..." chooses another.
    const fs::path proposed = home_ / "exports";
    fs::create_directories(proposed);
    EXPECT_EQ(Command("report-export 29 " + proposed.string()), "posted");
    ASSERT_EQ(Dialog("dialog: Export"), "dialog: Export");
    EXPECT_NE(Command("acct-item 1025").find("exports"), std::string::npos);
    Command("acct-press 3");
    ASSERT_EQ(Dialog("dialog: Browse for Folder"), "dialog: Browse for Folder");
    Command("acct-press 1");
    ASSERT_EQ(Dialog("dialog: Export"), "dialog: Export");
    const std::string path = Command("acct-item 1025");
    EXPECT_NE(path.find("chosen"), std::string::npos) << path;
    Command("acct-press 1");
    EXPECT_EQ(Box(), "\u5bfc\u51fa\u6210\u529f");  // "exported"
    const std::string file = Command("report-exported 29");
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(fs::path(file).parent_path(), chosen);
    EXPECT_EQ(fs::path(file).extension(), ".csv");
    // Read back by python's csv module: the titles and the two picked persons, the comma kept in its cell.
    const std::string rows = Python(kdx_test::SourceDir() + "/manager/attendance/tests/read_csv.py", file);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 3) << rows;
    EXPECT_NE(rows.find("ROW 00000002|Bruno, B|\u7981\u7528|1.0|0.5|0.5||0||1|1||1|0\n"), std::string::npos) << rows;
    EXPECT_NE(rows.find("ROW 00000003|Chen|\u7981\u7528|1.0|0.0|1.0||0||1|1|1|1|0\n"), std::string::npos) << rows;
    EXPECT_EQ(rows.find("Ana Lima"), std::string::npos) << rows;
    // The chosen folder is kept for the next export.
    EXPECT_NE(ConfigText().find("chosen"), std::string::npos) << ConfigText();
    EXPECT_TRUE(Stop(pid));
}

TEST_F(ReportProgram, MailSettingsAreSavedAndTheDetailIsMailedWithItsList) {
    MakeSite();
    sockwire_test::TempDir dir;
    sockwire_test::TestCerts certs;
    ASSERT_TRUE(certs.Make(dir));
    attendtest::MailPeer login, relay;
    ASSERT_TRUE(login.Start(dir, certs, "login", "reports:s3cret-mail")) << login.process.Output();
    ASSERT_TRUE(relay.Start(dir, certs, "relay", "none")) << relay.process.Output();
    // The client checks the mail server's certificate against the system's roots: here the test's CA.
    setenv("SSL_CERT_FILE", certs.caPem.c_str(), 1);
    ReadyToStart();
    const pid_t pid = StartLoggedIn();
    unsetenv("SSL_CERT_FILE");

    // Page 17 before anything was stored: TLS on port 465, nothing to save.
    EXPECT_EQ(Command("page 17"), "shown 0");
    EXPECT_EQ(Command("report-smtp-read"), " 465 1    save off");
    // A refused port shows its message and stores nothing.
    const fs::path secret = home_ / "smtp.secret";
    std::ofstream(secret) << "s3cret-mail\n";
    EXPECT_EQ(Command("report-smtp 127.0.0.1 70000 1 reports@example.org reports " + secret.string()), "posted");
    EXPECT_NE(Box().find("65535"), std::string::npos);
    EXPECT_NE(admin_->Command(40, "{}").find("\"port\":465"), std::string::npos);
    EXPECT_EQ(Command("report-smtp 127.0.0.1 " + std::to_string(login.port) + " 1 reports@example.org reports " +
                      secret.string()),
              "posted");
    EXPECT_EQ(Box(), "\u4fee\u6539\u914d\u7f6e\u6210\u529f");  // "the settings were changed"
    const std::string stored = admin_->Command(40, "{}");
    EXPECT_EQ(TestOperator::Member(stored, "server_addr"), "127.0.0.1") << stored;
    EXPECT_EQ(TestOperator::Number(stored, "port"), login.port) << stored;
    EXPECT_EQ(TestOperator::Number(stored, "ssl"), 1) << stored;
    EXPECT_EQ(TestOperator::Member(stored, "sender_email"), "reports@example.org") << stored;
    EXPECT_EQ(Command("report-smtp-read"),
              "127.0.0.1 " + std::to_string(login.port) + " 1 reports@example.org reports *********** save off");

    // The test mail goes to the sender itself with the pane's values.
    EXPECT_EQ(Command("report-smtp-test"), "posted");
    EXPECT_NE(Box().find("reports@example.org"), std::string::npos);
    ASSERT_TRUE(login.WaitMail(1));

    // Shown again from the server, which never gives the password back.
    EXPECT_EQ(Command("page 17"), "shown 0");
    EXPECT_EQ(Command("report-smtp-read"),
              "127.0.0.1 " + std::to_string(login.port) + " 1 reports@example.org reports  save off");
    EXPECT_EQ(Log().find("s3cret-mail"), std::string::npos) << "the password never reaches the log";

    // Report mail goes through a relay that takes the client's mail without a login.
    const fs::path none = home_ / "none.secret";
    std::ofstream(none) << "\n";
    EXPECT_EQ(
        Command("report-smtp 127.0.0.1 " + std::to_string(relay.port) + " 1 reports@example.org - " + none.string()),
        "posted");
    EXPECT_FALSE(Box().empty());

    // The detail page's punches mailed to a receiver, the list attached.
    EXPECT_EQ(Command("page 30"), "shown 1");
    EXPECT_EQ(Command(std::string("report-detail ") + kDay + " " + kDay + " 1"), "posted");
    EXPECT_EQ(Command("report-rows 30 0"), "2|");
    EXPECT_EQ(Command("report-mail 30"), "posted");
    std::string state;
    ASSERT_TRUE(servertest::WaitFor([&] { return (state = Command("report-mail-state")).rfind("open", 0) == 0; }, 30s));
    EXPECT_EQ(Command("report-mail-add boss@example.org Week%20report Attached."), "receivers 1");
    EXPECT_EQ(Command("report-mail-add boss@example.org Again Again."), "receivers 1") << "one row per address";
    EXPECT_EQ(Command("report-mail-send"), "posted");
    ASSERT_TRUE(servertest::WaitFor([&] { return (state = Command("report-mail-state")) != "open 1 result 1"; }, 60s));
    EXPECT_EQ(state, "open 1 result 0");
    EXPECT_EQ(Command("report-mail-close"), "posted");
    ASSERT_TRUE(relay.WaitMail(1));
    const std::string mail = Python(kdx_test::SourceDir() + "/server/attendance/tests/read_report_mail.py",
                                    (fs::path(relay.out) / "1.eml").string());
    EXPECT_NE(mail.find("SUBJECT Week report"), std::string::npos) << mail;
    EXPECT_NE(mail.find("ROW 00000001|Ana Lima|"), std::string::npos) << mail;
    EXPECT_NE(mail.find("ROW 00000002|Bruno, B|"), std::string::npos) << mail;
    // The attachment was removed after the run.
    for (const auto& e : fs::directory_iterator(home_)) EXPECT_NE(e.path().extension(), ".csv") << e.path();
    EXPECT_TRUE(Stop(pid));
}

// ---- one set of punch rules -------------------------------------------------------------------

// yyyymmdd of the local day `back` days before today, and today's weekday (0 Sunday).
uint32_t LocalDay(int back, int* weekday = nullptr) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    tm.tm_mday -= back;
    tm.tm_hour = 12;
    std::mktime(&tm);
    if (weekday) *weekday = tm.tm_wday;
    return uint32_t((tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday);
}

// The rows of attachment `index` (from 0) of a mail as read_report_mail.py
// prints them, without the title row: cells separated by '|'.
std::vector<std::string> MailedRows(const std::string& mail, int index) {
    std::vector<std::string> rows;
    std::istringstream in(mail);
    int file = -1;
    bool title = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("FILE ", 0) == 0) ++file, title = true;
        if (file != index || line.rfind("ROW ", 0) != 0) continue;
        if (title) {
            title = false;
            continue;
        }
        rows.push_back(line.substr(4));
    }
    return rows;
}

// The rows of the report page's list ("<n>|a,b;c,d") with '|' between cells.
std::vector<std::string> PageRows(const std::string& listed) {
    std::vector<std::string> rows;
    const size_t bar = listed.find('|');
    if (bar == std::string::npos) return rows;
    std::istringstream in(listed.substr(bar + 1));
    for (std::string row; std::getline(in, row, ';');) {
        if (row.empty()) continue;
        std::replace(row.begin(), row.end(), ',', '|');
        rows.push_back(row);
    }
    return rows;
}

TEST_F(ReportProgram, TheMailedWeekAndTheReportPageAgreeCellByCell) {
    // The server checks the mail peer's certificate against the test's CA: a
    // setting read at its start.
    sockwire_test::TempDir dir;
    sockwire_test::TestCerts certs;
    ASSERT_TRUE(certs.Make(dir));
    attendtest::MailPeer peer;
    ASSERT_TRUE(peer.Start(dir, certs, "peer", "reports:s3cret-mail")) << peer.process.Output();
    serverConfig_ = readAll(server_.Home() / "Data" / "config.ini");
    ASSERT_FALSE(serverConfig_.empty());
    ASSERT_EQ(server_.Stop(), 0);
    std::ofstream(server_.Home() / "Data" / "config.ini", std::ios::app)
        << "[Report]\r\nMailCAFile=" << certs.caPem << "\r\n";
    ASSERT_TRUE(server_.Start()) << server_.Log();
    admin_ = std::make_unique<e2e::TestOperator>(server_.Port(), server_.CaFile());
    ASSERT_FALSE(admin_->Login("admin", managertest::kAdminPassword).empty());

    const char* persons[] = {R"({"oper":"add","id":1,"name":"Ana Lima","cardNum":"1000","userid":"u1","groupid":1})",
                             R"({"oper":"add","id":2,"name":"Bruno Braga","cardNum":"1001","userid":"u2","groupid":1})",
                             R"({"oper":"add","id":3,"name":"Chen","cardNum":"1002","userid":"u3","groupid":1})",
                             R"({"oper":"add","id":4,"name":"Dora","cardNum":"1003","userid":"u4","groupid":1})"};
    MakeStationPersonsAndFrame({persons[0], persons[1], persons[2], persons[3]}, 0x3E);  // Monday to Friday
    if (HasFatalFailure()) return;
    // Eve works nights, Monday to Friday: 20:00-[22:00]-23:00 / 02:00-[06:00]-10:00.
    const std::string eve = R"({"oper":"add","id":5,"name":"Eve","cardNum":"1004","userid":"u5","groupid":1})";
    ASSERT_EQ(TestOperator::Member(admin_->Command(36, eve), "res"), "ok");
    WithProxy([&](CEntranceGuardServer& proxy) {
        const TIMEFRAME_UNIT night = attendtest::Frame(2, "Night", 200000, 220000, 230000, 0, 20000, 60000, 100000, 0);
        ASSERT_EQ(proxy.SetTimeFrame(&night, 0), 0);
        WORK_SHIFT_UNIT nights{};
        std::snprintf(nights.name, sizeof nights.name, "Nights");
        nights.pairCount = 1, nights.pairs[0][0] = 2, nights.pairs[0][1] = 0x3E;
        ASSERT_EQ(proxy.SetWorkShift(&nights, 0), 0);
        WORK_SHIFT_UNIT shifts[4];
        int count = 0;
        ASSERT_EQ(proxy.GetWorkShifts(shifts, 4, &count), 0);
        ASSERT_EQ(count, 2);
        const uint32_t id = std::strcmp(shifts[0].name, "Nights") == 0 ? shifts[0].id : shifts[1].id;
        const PERSON_SCHEDULE_UNIT schedule{0, 5, id, 20000101, 20991231, 20000101};
        ASSERT_EQ(proxy.SetPersonSchedule(&schedule, 1, 0), 0);
    });
    if (HasFatalFailure()) return;

    // The week the weekly schedule due today reports: Monday to the last Sunday.
    int weekday = 0;
    LocalDay(0, &weekday);
    std::vector<std::string> week;
    for (int k = 0; k < 7; ++k) week.push_back(std::to_string(LocalDay(weekday + 6 - k)));
    // Punch cases against 09:00-18:00 (late after 09:05, early before 17:50).
    struct Punch {
        const char* card;
        int day;
        const char* time;
    } const punches[] = {
        {"1000", 0, "085500"},
        {"1000", 0, "183000"},  // 30 minutes' overtime
        {"1000", 1, "090730"},
        {"1000", 1, "180059"},  // late 8 (a started minute); no whole minute after
        {"1000", 2, "090000"},  // no check-out
        {"1000", 3, "085000"},
        {"1000", 3, "180000"},
        {"1000", 4, "085800"},
        {"1000", 4, "180200"},
        {"1001", 0, "090700"},
        {"1001", 0, "175500"},  // late 7, not 8; inside the early tolerance: 0, not -5
        {"1001", 1, "083000"},
        {"1001", 1, "180500"},
        {"1001", 2, "101500"},
        {"1001", 2, "190000"},
        {"1001", 3, "085000"},
        {"1001", 3, "175000"},  // the tolerance's first second
        {"1001", 4, "085900"},
        {"1001", 4, "180000"},
        {"1002", 0, "090300"},
        {"1002", 0, "174000"},  // inside the late tolerance; early
        {"1002", 1, "181000"},  // no check-in
        {"1002", 2, "090501"},
        {"1002", 2, "180000"},  // late 6
        {"1002", 3, "085000"},
        {"1002", 3, "180000"},
        {"1002", 4, "085000"},
        {"1002", 4, "180000"},
        {"1002", 5, "084500"},
        {"1002", 5, "182000"},  // Saturday, without duty
        // Full attendance, within both tolerances.
        {"1003", 0, "090500"},
        {"1003", 0, "175000"},
        {"1003", 1, "085000"},
        {"1003", 1, "180000"},
        {"1003", 2, "085000"},
        {"1003", 2, "180000"},
        {"1003", 3, "085000"},
        {"1003", 3, "180000"},
        {"1003", 4, "085000"},
        {"1003", 4, "180000"},
        {"1003", 5, "085000"},
        {"1003", 5, "180000"},
        {"1003", 6, "085000"},
        {"1003", 6, "180000"},
        // Monday night's check-out on Tuesday morning, 10 minutes' overtime;
        // Tuesday night left early on Wednesday morning.
        {"1004", 0, "215500"},
        {"1004", 1, "061000"},
        {"1004", 1, "215800"},
        {"1004", 2, "055000"},
    };
    std::ostringstream list;
    list << "# card,time,door,kind\n";
    std::map<std::string, size_t> perDay;
    for (const Punch& p : punches) {
        list << p.card << "," << week[size_t(p.day)] << p.time << ",1,1\n";
        ++perDay[week[size_t(p.day)]];
    }
    const fs::path listFile = home_ / "week.txt";
    std::ofstream(listFile) << list.str();
    EXPECT_EQ(sim_.Command("records A " + listFile.string()), "ok " + std::to_string(std::size(punches)));
    for (const auto& [date, n] : perDay) {
        PullRecords(date, n);
        if (HasFatalFailure()) return;
    }

    // The group, the mail server and a weekly schedule due today: details,
    // summary, late, full attendance and overtime.
    WithProxy([&](CEntranceGuardServer& proxy) {
        PERSON_GROUP_UNIT group{0, 0, 0, "Office"};
        EXPECT_EQ(proxy.SetPersonGroup(&group, 0), 0);
        SMTP_SERVER_UNIT smtp{};
        smtp.ssl = 1, smtp.port = peer.port;
        std::snprintf(smtp.serveraddr, sizeof smtp.serveraddr, "127.0.0.1");
        std::snprintf(smtp.senderemail, sizeof smtp.senderemail, "reports@example.org");
        std::snprintf(smtp.user, sizeof smtp.user, "reports");
        std::snprintf(smtp.password, sizeof smtp.password, "s3cret-mail");
        EXPECT_EQ(proxy.SetSmtpServer(&smtp), 0);
        REPORT_SCHEDULE_UNIT r{};
        std::snprintf(r.name, sizeof r.name, "Week");
        r.sendtime = weekday << 16;
        r.timeframetype = 0;
        std::snprintf(r.mail, sizeof r.mail, "hr@example.org");
        r.reporttype = 1 | 2 | 4 | 8 | 16;
        std::snprintf(r.mailsub, sizeof r.mailsub, "Week");
        std::snprintf(r.mailtext, sizeof r.mailtext, "The week.");
        EXPECT_EQ(proxy.SetReportSchedule(&r, 0), 0);
        // Ana's leave from Friday 10:00 to the next Monday 15:00: the remarks
        // of Friday, Saturday and Sunday end with the frame or at 23:59.
        LEAVE_CATEGORY_UNIT annual{};
        annual.id = 1, annual.unittype = 0, annual.minunit = 0.5f;
        std::snprintf(annual.name, sizeof annual.name, "Annual");
        EXPECT_EQ(proxy.SetLeaveCategory(&annual, 0), 0);
        LEAVE_RECORD_UNIT leave{};
        leave.personid = 1, leave.leavecategroyid = 1, leave.approvalstate = 1;
        leave.sdate = int32_t(std::stoul(week[4])), leave.stime = 100000;
        leave.edate = int32_t(LocalDay(weekday - 1)), leave.etime = 150000;
        leave.cdate = leave.sdate;
        std::snprintf(leave.askreason, sizeof leave.askreason, "trip");
        const std::string host = proxy.HostA();
        EXPECT_EQ(NQNET_EGServerSetLeaveRecord(host.c_str(), proxy.Port(), proxy.Cookie().c_str(), &leave, 0), 0);
    });
    ASSERT_TRUE(servertest::WaitFor([&] { return !peer.Mails().empty(); }, 180s)) << server_.Log();
    const std::string mail =
        Python(kdx_test::SourceDir() + "/server/attendance/tests/read_report_mail.py", peer.Mails().front().string());
    // The log counts the five files the mail carried.
    EXPECT_TRUE(servertest::WaitFor(
        [&] { return server_.Log().find("to 1 receiver(s), 5 file(s)") != std::string::npos; }, 30s))
        << server_.Log();

    ReadyToStart();
    // The late table's options as the server's: each day late by 10 minutes or more.
    std::ofstream(home_ / "Data" / "config.ini", std::ios::app)
        << "[LateSummary]\r\nLateSummaryType=0\r\nLateDuraionLimitInDay=10\r\n";
    const pid_t pid = StartLoggedIn();
    EXPECT_EQ(Command("page 29"), "shown 1");
    // The page's tabs and the mail's files (in the order the server makes them).
    struct Kind {
        int tab, file;
        const char* what;
    } const kinds[] = {
        {0, 0, "details"}, {1, 3, "summary"}, {2, 1, "late"}, {3, 2, "full attendance"}, {4, 4, "overtime"}};
    // The details of a week are read person by person (the hook's answer is
    // one log line, too short for them all): by a fragment of the name.
    const char* const people[] = {"Ana", "Bruno", "Chen", "Dora", "Eve"};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        const std::vector<std::string> mailed = MailedRows(mail, k.file);
        EXPECT_FALSE(mailed.empty()) << mail;
        for (const char* name : k.tab == 0 ? std::vector<const char*>(std::begin(people), std::end(people))
                                           : std::vector<const char*>{nullptr}) {
            SCOPED_TRACE(name ? name : "everybody");
            const std::string by = name ? std::string(" 1 ") + name : " 0";
            EXPECT_EQ(Command("report-query " + std::to_string(k.tab) + " " + week[0] + " " + week[6] + by), "posted");
            if (k.tab == 2) {
                ASSERT_EQ(Dialog("dialog: Late statistics"), "dialog: Late statistics");
                Command("acct-press 1");
            }
            const std::string state = WaitIdle();
            ASSERT_EQ(state.rfind("idle", 0), 0u) << state;
            std::vector<std::string> wanted;
            for (const std::string& row : mailed) {
                const size_t field = row.find('|') + 1;
                if (!name || row.compare(field, std::strlen(name), name) == 0) wanted.push_back(row);
            }
            EXPECT_EQ(PageRows(Command("report-rows 29")), wanted) << mail;
        }
    }
    EXPECT_TRUE(Stop(pid));
}

}  // namespace
