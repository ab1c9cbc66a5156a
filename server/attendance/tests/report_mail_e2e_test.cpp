// The built server mails its scheduled reports: schedules, persons and
// attendance tables set through the client actions, a daily schedule due
// at once, and aiosmtpd peers started by the test over implicit TLS and
// STARTTLS (the server checks their certificates against the test CA). The
// mails are parsed back with Python's email and csv modules. A peer that
// refuses every login gets one attempt and, after the retry wait, one more:
// no flood, the schedule stays unsent and no CSV file stays behind. A
// server whose language nobody chose mails its reports in Chinese.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "common/crypto/codec.h"
#include "common/records/AttendanceRecords.h"
#include "common/records/DeviceLogUnit.h"
#include "egserver/device/RecordFile.h"
#include "server/app/tests/server_process.h"
#include "server/attendance/tests/ServerClient.h"
#include "tests/support/TestPaths.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sockwire_test::Process;
using sockwire_test::Python;
using sockwire_test::TempDir;
using sockwire_test::TestCerts;

std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

uint32_t LocalDate(int daysBack) {
    std::time_t t = std::time(nullptr) - daysBack * 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    return uint32_t((tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday);
}

// One aiosmtpd peer (socket/tests/smtp_server.py) storing what it accepts.
struct MailPeer {
    Process process;
    std::string out;
    int port = 0;

    bool Start(const TempDir& dir, const TestCerts& certs, const std::string& name, const std::string& tls,
               const std::string& auth) {
        out = dir.file(name);
        fs::create_directories(out);
        if (!process.Start({Python(), kdx_test::SourceDir() + "/socket/tests/smtp_server.py", "--tls", tls, "--cert",
                            certs.serverPem, "--key", certs.serverKey, "--auth", auth, "--out", out}))
            return false;
        std::string line;
        if (!process.WaitFor("PORT ", 30000, &line)) return false;
        port = std::stoi(line.substr(5));
        return true;
    }
    size_t Mails() const {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(out)) n += e.path().extension() == ".eml";
        return n;
    }
    // "AUTH-SEEN" lines printed so far.
    size_t Logins() {
        const std::string& o = process.Output();
        size_t n = 0;
        for (size_t at = o.find("AUTH-SEEN"); at != std::string::npos; at = o.find("AUTH-SEEN", at + 1)) ++n;
        return n;
    }
};

class ReportMailE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CNQSockwire::InitSSL(), 1);
        ASSERT_TRUE(certs_.Make(dir_));
        ASSERT_TRUE(smtps_.Start(dir_, certs_, "smtps", "smtps", "reports:s3cret")) << smtps_.process.Output();
        ASSERT_TRUE(starttls_.Start(dir_, certs_, "starttls", "starttls", "reports:s3cret"))
            << starttls_.process.Output();
        ASSERT_TRUE(refusing_.Start(dir_, certs_, "refusing", "smtps", "reject")) << refusing_.process.Output();

        port_ = int(sockwire_test::FreePort());
        home_ = servertest::MakeServerFolder("kdx-report-mail", port_,
                                             "VerifierIterations=4096\r\n[Report]\r\nMailCAFile=" + certs_.caPem +
                                                 "\r\nStartTlsPort=" + std::to_string(starttls_.port) +
                                                 "\r\nRetryFirstSeconds=15\r\nRetryLimit=3\r\n" + LanguageSetting());
        // The report titles from the language files.
        fs::create_symlink(fs::path(kdx_test::BinDir()) / "language", home_ / "language");
        const size_t runs = servertest::RunningCount(home_);
        pid_ = servertest::SpawnServer(home_);
        ASSERT_GT(pid_, 0);
        ASSERT_TRUE(servertest::WaitFor([this] { return servertest::PortOpen(port_); }, 180s))
            << servertest::ServerLog(home_);
        ASSERT_TRUE(servertest::WaitRunning(home_, runs)) << servertest::ServerLog(home_);
        ASSERT_TRUE(client_.Pin(port_, home_));
        std::string why;
        ASSERT_TRUE(client_.Login(&why)) << why;
    }
    // The report titles in English, as chosen in the server's configuration.
    virtual std::string LanguageSetting() const { return "[Selected Language]\r\nLanguage ID=1033\r\n"; }

    void TearDown() override {
        if (pid_ > 0) StopServer();
        fs::remove_all(home_);
    }
    void StopServer() {
        kill(pid_, SIGTERM);
        const int status = servertest::WaitStatus(pid_, 120s);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        pid_ = -1;
    }

    bool Ok(const std::string& query, const std::string& body = {}) {
        return servertest::ServerClient::Succeeded(client_.Action(query, body));
    }

    // Ann (card 123, group Office) on duty yesterday 09:00-18:00 by a special
    // schedule, on leave 09:00-12:00; a person schedule so that reports can
    // be made at all.
    void WriteSite() {
        const std::string y = std::to_string(LocalDate(1));
        ASSERT_TRUE(
            Ok("settimeframe&oper=0&id=0&name=Day&startcheckin=70000&checkin=90000&endcheckin=120000"
               "&delayallow=5&startcheckout=130000&checkout=180000&endcheckout=230000&earlyallow=10"));
        // The group name runs to the CR LF of the request line.
        ASSERT_TRUE(servertest::ServerClient::Succeeded(client_.Send(
            "GET /manager?action=setpersongroup&oper=0&id=1&name=Office\r\n&parentid=0&schid=0&time=1 HTTP/1.1")));
        ASSERT_TRUE(Ok("setpersonel&type=0&id=1&groupid=1&name=Ann&cardnum=123"));
        PERSON_SCHEDULE_UNIT s{0, 1, 1, 20000101, 20991231, 0};
        ASSERT_TRUE(Ok("setpersonschedule&oper=0", std::string(reinterpret_cast<const char*>(&s), sizeof s)));
        ASSERT_TRUE(Ok("setspecialschedule&oper=0&id=0&stime=" + y + "&etime=" + y + "&timeframe=1"));
        ASSERT_TRUE(Ok("setleavecategory&oper=0&id=1&name=Annual&minunit=0.5&unittype=0&rounding=0"));
        ASSERT_TRUE(Ok("setleaverecord&oper=0&id=0&personid=1&sdate=" + y + "&stime=90000&edate=" + y +
                       "&etime=120000&cdate=" + y + "&ctime=0&leavecategroyid=1&askreason=dentist&approvalstate=1"));
    }
    void UseMailServer(const MailPeer& peer, int ssl) {
        ASSERT_TRUE(Ok("setsmtpserverinfo&serveraddr=127.0.0.1&ssl=" + std::to_string(ssl) + "&port=" +
                       std::to_string(peer.port) + "&senderemail=reports%40example.org&user=reports&password=s3cret"));
    }
    // A daily schedule due from midnight: yesterday's details, summary and leave.
    void AddDailySchedule(const std::string& name) {
        ASSERT_TRUE(Ok("setreportschedule&oper=0&id=0&name=" + name + "&sendtime=2&timeframetype=2&staffgroup=0&mail=" +
                       kdx::crypto::PercentEncode("hr@example.org\r\nboss@example.org\r\nnot an address") +
                       "&reporttype=35&mailsub=" + name + "&mailtext=" + kdx::crypto::PercentEncode("See the files.")));
    }
    std::vector<REPORT_SCHEDULE_UNIT> Schedules() {
        const std::string body = client_.Action("getreportschedule").body;
        std::vector<REPORT_SCHEDULE_UNIT> v(body.size() / sizeof(REPORT_SCHEDULE_UNIT));
        if (!v.empty()) std::memcpy(v.data(), body.data(), v.size() * sizeof(REPORT_SCHEDULE_UNIT));
        return v;
    }
    std::string ReadMail(const MailPeer& peer, int n) {
        std::string out;
        sockwire_test::Run({Python(), kdx_test::SourceDir() + "/server/attendance/tests/read_report_mail.py",
                            peer.out + "/" + std::to_string(n) + ".eml"},
                           &out);
        return out;
    }
    size_t CsvFilesLeft() {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(home_)) n += e.path().extension() == ".csv";
        return n;
    }

    TempDir dir_;
    TestCerts certs_;
    MailPeer smtps_, starttls_, refusing_;
    fs::path home_;
    int port_ = 0;
    pid_t pid_ = -1;
    servertest::ServerClient client_;
};

TEST_F(ReportMailE2E, DueSchedulesAreMailedOverTlsAndALoginRefusalIsRetriedOnce) {
    WriteSite();
    const uint32_t today = LocalDate(0);
    const std::string y = std::to_string(LocalDate(1));
    const std::string day = y.substr(0, 4) + "-" + y.substr(4, 2) + "-" + y.substr(6, 2);

    // Implicit TLS: one mail per receiver, the line without '@' left out.
    UseMailServer(smtps_, 1);
    AddDailySchedule("Daily");
    ASSERT_TRUE(servertest::WaitFor([&] { return smtps_.Mails() >= 2; }, 120s)) << servertest::ServerLog(home_);
    ASSERT_TRUE(servertest::WaitFor([&] { return Schedules().at(0).lastSendDate == today; }, 30s));
    for (int n = 1; n <= 2; ++n) {
        const std::string mail = ReadMail(smtps_, n);
        SCOPED_TRACE(mail);
        EXPECT_NE(mail.find(n == 1 ? "<hr@example.org>" : "<boss@example.org>"), std::string::npos);
        EXPECT_NE(mail.find("SUBJECT Daily"), std::string::npos);
        // The kinds in their order: details, summary, leave.
        const size_t details = mail.find("FILE attendance detail_"), summary = mail.find("FILE attendance summary_"),
                     leave = mail.find("FILE leave_");
        ASSERT_NE(details, std::string::npos);
        EXPECT_LT(details, summary);
        EXPECT_LT(summary, leave);
        EXPECT_EQ(mail.find("BOM no"), std::string::npos);
        EXPECT_NE(mail.find("ROW person number|Name|group name|date|check-in time|check-out time|late time|"
                            "overtime after work, minutes|remark"),
                  std::string::npos)
            << "a title with a comma is one field";
        EXPECT_NE(mail.find("ROW 00000001|Ann|Office|" + day), std::string::npos);
        EXPECT_NE(mail.find("|Annual(09:00-12:00)\n"), std::string::npos);
        EXPECT_NE(mail.find("ROW 00000001|Ann|" + day + " 09:00:00|" + day + " 12:00:00|dentist|Annual|"),
                  std::string::npos);
    }
    EXPECT_EQ(smtps_.Logins(), 2u);
    EXPECT_EQ(CsvFilesLeft(), 0u);
    // The log counts the files each mail carried (details, summary, leave).
    EXPECT_NE(servertest::ServerLog(home_).find("Mailed report schedule 1 \"Daily\" to 2 receiver(s), 3 file(s)"),
              std::string::npos)
        << servertest::ServerLog(home_);
    std::this_thread::sleep_for(7s);  // more schedule checks: nothing again today
    EXPECT_EQ(smtps_.Mails(), 2u);

    // STARTTLS on its port.
    UseMailServer(starttls_, 1);
    AddDailySchedule("Again");
    ASSERT_TRUE(servertest::WaitFor([&] { return starttls_.Mails() >= 2; }, 120s)) << servertest::ServerLog(home_);
    EXPECT_NE(ReadMail(starttls_, 1).find("FILE attendance summary_"), std::string::npos);

    // A refused login: one attempt, one more after the first wait (15 s), no flood.
    UseMailServer(refusing_, 1);
    AddDailySchedule("Refused");
    ASSERT_TRUE(servertest::WaitFor([&] { return refusing_.Logins() >= 1; }, 60s)) << servertest::ServerLog(home_);
    const auto first = std::chrono::steady_clock::now();
    ASSERT_TRUE(servertest::WaitFor([&] { return refusing_.Logins() >= 2; }, 60s)) << servertest::ServerLog(home_);
    EXPECT_GE(std::chrono::steady_clock::now() - first, 13s);
    std::this_thread::sleep_for(8s);
    EXPECT_EQ(refusing_.Logins(), 2u) << "the next wait is 30 s";
    EXPECT_EQ(refusing_.Mails(), 0u);
    EXPECT_EQ(Schedules().at(2).lastSendDate, 0u);
    EXPECT_EQ(CsvFilesLeft(), 0u);
    const std::string log = servertest::ServerLog(home_);
    EXPECT_NE(log.find("\"Refused\": the mail to hr@example.org failed: the server refused the"), std::string::npos)
        << log;

    // The receivers are remembered at the exit.
    StopServer();
    EXPECT_EQ(Slurp(home_ / "RecentEmailAddr.dat"), "hr@example.org\r\nboss@example.org\r\n");
}

// A server whose language nobody chose speaks Chinese in its reports, as the
// client does: every heading and file name from chinese.lan, and the day
// details and the raw access records in files of their own names.
class ReportMailUnchosenLanguage : public ReportMailE2E {
protected:
    std::string LanguageSetting() const override { return ""; }
};

TEST_F(ReportMailUnchosenLanguage, HeadingsAndFileNamesAreChineseAndApart) {
    WriteSite();
    // Ann's punch of yesterday in the record file of a device, for the raw access records.
    const std::string added = client_.Command(
        0,
        R"({"list":[{"name":"Door","type":771,"addr":"127.0.0.1","rtspport":1,"webport":1,"rtsp_user":"u","rtsp_password":"p"}]})");
    ASSERT_EQ(servertest::ServerClient::Field(added, "res"), "ok") << added;
    const std::string devices = client_.Command(5, "");
    const size_t idAt = devices.find("\\\"id\\\":");
    ASSERT_NE(idAt, std::string::npos) << devices;
    const std::string folder = (home_ / "KDXLog" / std::to_string(std::atoi(devices.c_str() + idAt + 7))).string();
    ASSERT_TRUE(kdx::records::EnsureFolder(folder));
    kdx::records::RecordFileWriter records;
    ASSERT_TRUE(records.Open(kdx::records::JoinPath(folder, kdx::records::RecordFileName(LocalDate(1), 1))));
    DEVICE_LOG_UNIT punch{};
    punch.date = LocalDate(1), punch.time = 91000, punch.type = 1;
    std::snprintf(punch.cardNum, sizeof punch.cardNum, "123");
    ASSERT_TRUE(records.Append(punch));
    records.Close();
    UseMailServer(smtps_, 1);
    ASSERT_TRUE(Ok("setreportschedule&oper=0&id=0&name=Daily&sendtime=2&timeframetype=2&staffgroup=0&mail=" +
                   kdx::crypto::PercentEncode("hr@example.org") + "&reporttype=259&mailsub=Daily&mailtext=x"));
    ASSERT_TRUE(servertest::WaitFor([&] { return smtps_.Mails() >= 1; }, 120s)) << servertest::ServerLog(home_);
    const std::string mail = ReadMail(smtps_, 1);
    // Details, summary and the raw access records, in that order, each named once.
    const size_t details = mail.find("FILE \u6bcf\u65e5\u8003\u52e4\u660e\u7ec6_"),  // daily attendance detail
        summary = mail.find("FILE \u8003\u52e4\u6c47\u603b_"),                       // attendance summary
        raw = mail.find("FILE \u8003\u52e4\u660e\u7ec6_");                           // the raw access records
    ASSERT_NE(details, std::string::npos) << mail;
    ASSERT_NE(summary, std::string::npos) << mail;
    ASSERT_NE(raw, std::string::npos) << mail;
    EXPECT_LT(details, summary);
    EXPECT_LT(summary, raw);
    EXPECT_EQ(mail.find("_2.csv"), std::string::npos) << "two files of one name: " << mail;
    // Each file's headings: no English word among them (the leave category's
    // name "Annual" is the site's own).
    std::istringstream lines(mail);
    int files = 0;
    for (std::string line, previous; std::getline(lines, line); previous = line) {
        if (previous.rfind("BOM ", 0) != 0 || line.rfind("ROW ", 0) != 0) continue;
        ++files;
        if (const size_t annual = line.find("Annual("); annual != std::string::npos) line.erase(annual, 6);
        EXPECT_EQ(line.find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", 4), std::string::npos)
            << line;
    }
    EXPECT_EQ(files, 3) << mail;
    EXPECT_NE(mail.find("ROW \u4eba\u5458\u7f16\u53f7|\u59d3\u540d|"), std::string::npos)
        << mail;  // person number, name
}

}  // namespace
