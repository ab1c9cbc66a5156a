// The built KDXServer-wine mails its scheduled reports: the attendance
// tables are written into its server data file with the sqlite3 shell, the
// mail server and a daily schedule due at once through its data commands
// (a logged-in client), and an aiosmtpd peer started by the test
// takes the mail over implicit TLS with a login (the server checks the
// peer's certificate against the test CA). The attachments are read back
// with Python's email and csv modules. A receiver the peer refuses ends
// that report's run: the sender gets the notice, the rest nothing, and the
// schedule stays unsent.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "server-wine/tests/wine_client.h"
#include "server/app/tests/server_process.h"
#include "tests/support/TestPaths.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sockwire_test::Python;
using winetest::Sqlite;

constexpr const char* kProgram = "KDXServer-wine";

uint32_t LocalDate(int daysBack) {
    std::time_t t = std::time(nullptr) - daysBack * 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    return uint32_t((tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday);
}

class WineReports : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CNQSockwire::InitSSL(), 1);
        ASSERT_TRUE(certs_.Make(dir_));
        mail_ = dir_.file("mail");
        fs::create_directories(mail_);
        ASSERT_TRUE(
            peer_.Start({Python(), kdx_test::SourceDir() + "/socket/tests/smtp_server.py", "--tls", "smtps", "--cert",
                         certs_.serverPem, "--key", certs_.serverKey, "--auth", "reports:s3cret", "--out", mail_}));
        std::string line;
        ASSERT_TRUE(peer_.WaitFor("PORT ", 30000, &line)) << peer_.Output();
        mailPort_ = std::stoi(line.substr(5));

        port_ = FreePort();
        home_ = servertest::MakeServerFolder("kdx-wine-reports", port_,
                                             "VerifierIterations=4096\r\n[Report]\r\nMailCAFile=" + certs_.caPem +
                                                 "\r\nRetryLimit=1\r\n[Selected Language]\r\nLanguage ID=1033\r\n",
                                             kProgram);
        // The report titles in English.
        fs::create_symlink(fs::path(kdx_test::BinDir()) / "language", home_ / "language");
        pid_ = servertest::SpawnServer(home_, kProgram);
        ASSERT_GT(pid_, 0);
        ASSERT_TRUE(servertest::WaitFor([this] { return Log().find("Report thread started") != std::string::npos; }))
            << readAll(home_ / "server.out");
    }
    void TearDown() override {
        if (pid_ > 0) Stop();
        std::error_code ec;
        fs::remove_all(home_, ec);
    }
    int Stop() {
        kill(pid_, SIGTERM);
        const int status = servertest::WaitStatus(pid_);
        pid_ = -1;
        return status;
    }
    std::string Log() const { return servertest::ServerLog(home_, "Trans_Log"); }
    std::string Db(const std::string& sql) const { return Sqlite(home_ / "Data" / "serverdata.db3", sql); }

    // Ann (card 123) on duty yesterday 09:00-18:00 by a special schedule, on
    // leave 09:00-12:00; the peer as the mail server.
    void WriteSite() {
        const std::string y = std::to_string(LocalDate(1));
        ASSERT_EQ(Db("INSERT INTO tbTimeFrame (ID, fdName, fdStartCheckInTime, fdCheckInTime, fdEndCheckInTime, "
                     "fdDelayMinuteAllow, fdStartCheckOutTime, fdCheckOutTime, fdEndCheckOutTime, fdEarlyMinuteAllow) "
                     "VALUES (1, 'Day', 70000, 90000, 120000, 5, 130000, 180000, 230000, 10);"
                     "INSERT INTO tbPersonel (ID, PersonName, CardNum) VALUES (1, 'Ann', '123');"
                     "INSERT INTO tbPersonSchedule (ID, fdPersonID, fdWorkShiftID, fdStartDate, fdEndDate) "
                     "VALUES (1, 1, 1, 20000101, 20991231);"
                     "INSERT INTO tbSpecialSchedule (ID, fdStartTime, fdEndTime, fdTimeframe, fdRemark) VALUES (1, " +
                     y + ", " + y +
                     ", 1, '');"
                     "INSERT INTO tbLeave (ID, fdMinUnit, fdUnit, fdRounding, fdNotation, fdName, fdRemark) "
                     "VALUES (1, 0.5, 0, 0, '', 'Annual', '');"
                     "INSERT INTO tbLeaveRecord (ID, fdPersonID, fdStartDate, fdStartTime, fdEndDate, fdEndTime, "
                     "fdCreateDate, fdCreateTime, fdLeaveCategroyID, fdApprovalState, fdAskReason) VALUES (1, 1, " +
                     y + ", 90000, " + y + ", 120000, " + y + ", 0, 1, 1, 'dentist')"),
                  "");
        // The password goes in sealed; the mail must open it again.
        EXPECT_EQ(Action("setsmtpserverinfo&serveraddr=127.0.0.1&ssl=1&port=" + std::to_string(mailPort_) +
                         "&senderemail=reports%40example.org&user=reports&password=s3cret"),
                  winetest::kOk);
        ASSERT_EQ(Db("SELECT substr(fdPassword, 1, 5) FROM tbSmtpServer"), "kdx1:");
    }
    // A daily schedule due from midnight: yesterday's details, summary and
    // leave; the server gives it the next id.
    void AddDailySchedule(int id, const std::string& name, const std::string& receivers) {
        std::string mail;
        for (char ch : receivers)
            mail += ch == '|' ? "%0D%0A" : ch == '@' ? "%40" : ch == ' ' ? "%20" : std::string(1, ch);
        ASSERT_EQ(Action("setreportschedule&oper=0&id=0&name=" + name + "&sendtime=2&timeframetype=2&staffgroup=0" +
                         "&mail=" + mail + "&reporttype=35&mailsub=" + name + "&mailtext=See%20the%20files."),
                  winetest::kOk);
        ASSERT_EQ(Db("SELECT fdName FROM tbReportSchedule WHERE fdID = " + std::to_string(id)), name);
    }
    // A data command of the default administrator.
    std::string Action(const std::string& action) {
        if (cookie_.empty()) cookie_ = winetest::AdminCookie(home_, port_);
        return winetest::Request(home_, port_, action, cookie_);
    }
    std::string LastSent(int id) {
        return Db("SELECT fdLastSendDate FROM tbReportSchedule WHERE fdID = " + std::to_string(id));
    }
    size_t Mails() const {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(mail_)) n += e.path().extension() == ".eml";
        return n;
    }
    std::string Receiver(int n) const { return sockwire_test::ReadFile(mail_ + "/" + std::to_string(n) + ".rcpt"); }
    std::string ReadMail(int n) const {
        std::string out;
        sockwire_test::Run({Python(), kdx_test::SourceDir() + "/server/attendance/tests/read_report_mail.py",
                            mail_ + "/" + std::to_string(n) + ".eml"},
                           &out);
        return out;
    }
    size_t CsvFilesLeft() const {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(home_)) n += e.path().extension() == ".csv";
        return n;
    }

    sockwire_test::TempDir dir_;
    sockwire_test::TestCerts certs_;
    sockwire_test::Process peer_;
    std::string mail_;
    int mailPort_ = 0;
    fs::path home_;
    int port_ = 0;
    pid_t pid_ = -1;
    std::string cookie_;
};

TEST_F(WineReports, ADueScheduleIsMailedOverTlsAndARefusedReceiverEndsItsRun) {
    WriteSite();
    const std::string y = std::to_string(LocalDate(1));
    const std::string day = y.substr(0, 4) + "-" + y.substr(4, 2) + "-" + y.substr(6, 2);

    // One mail per receiver, the line without '@' left out.
    AddDailySchedule(1, "Daily", "hr@example.org|boss@example.org|not an address");
    ASSERT_TRUE(servertest::WaitFor([&] { return Mails() >= 2; }, 120s)) << Log() << peer_.Output();
    ASSERT_TRUE(servertest::WaitFor([&] { return LastSent(1) == std::to_string(LocalDate(0)); }, 30s)) << Log();
    for (int n = 1; n <= 2; ++n) {
        const std::string mail = ReadMail(n);
        SCOPED_TRACE(mail);
        EXPECT_EQ(Receiver(n), n == 1 ? "hr@example.org" : "boss@example.org");
        EXPECT_NE(mail.find("SUBJECT Daily"), std::string::npos);
        const size_t details = mail.find("FILE attendance detail_"), summary = mail.find("FILE attendance summary_"),
                     leave = mail.find("FILE leave_");
        ASSERT_NE(details, std::string::npos);
        EXPECT_LT(details, summary);
        EXPECT_LT(summary, leave);
        EXPECT_NE(mail.find("ROW 00000001|Ann||" + day), std::string::npos) << "a person without a group is reported";
        EXPECT_NE(mail.find("|Annual(09:00-12:00)\n"), std::string::npos);
        EXPECT_NE(mail.find("ROW 00000001|Ann|" + day + " 09:00:00|" + day + " 12:00:00|dentist|Annual|"),
                  std::string::npos);
    }
    EXPECT_EQ(CsvFilesLeft(), 0u);

    // The second receiver refused: the first has it, the sender is told,
    // the third gets nothing, and the schedule is not marked as sent.
    AddDailySchedule(2, "Broken", "ann@example.org|nobody@example.org|cid@example.org");
    ASSERT_TRUE(servertest::WaitFor([&] { return Mails() >= 4; }, 120s)) << Log() << peer_.Output();
    std::this_thread::sleep_for(7s);  // more schedule checks: no retry (RetryLimit=1), no third receiver
    EXPECT_EQ(Mails(), 4u);
    EXPECT_EQ(Receiver(3), "ann@example.org");
    EXPECT_NE(ReadMail(3).find("FILE leave_"), std::string::npos);
    EXPECT_EQ(Receiver(4), "reports@example.org") << "the notice goes to the sender";
    EXPECT_NE(sockwire_test::ReadFile(mail_ + "/4.eml").find("nobody@example.org"), std::string::npos);
    EXPECT_EQ(LastSent(2), "0");
    EXPECT_EQ(CsvFilesLeft(), 0u) << "the report's files go with its job";

    // The served receivers are remembered at the exit.
    const int status = Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(sockwire_test::ReadFile((home_ / "RecentEmailAddr.dat").string()),
              "hr@example.org\r\nboss@example.org\r\nann@example.org\r\n");
    EXPECT_NE(Log().find("Report thread stopped"), std::string::npos);
}

}  // namespace
