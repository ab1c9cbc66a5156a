// Report mail to aiosmtpd peers over implicit TLS: the list as a CSV
// attachment that python's csv module reads back with a comma inside a
// name kept in its column, one mail per receiver, the progress sequence,
// the file gone afterwards; a refused login stops the run with the
// remaining receivers unmailed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "manager/attendance/ReportMail.h"
#include "platform/base/codepage.h"
#include "socket/NQSockwire.h"

namespace {

namespace fs = std::filesystem;
using sockwire_test::Process;
using sockwire_test::TempDir;
using sockwire_test::TestCerts;

struct MailPeer {
    Process process;
    std::string out;
    int port = 0;
    bool Start(const TempDir& dir, const TestCerts& certs, const std::string& name, const std::string& auth) {
        out = dir.file(name);
        fs::create_directories(out);
        if (!process.Start({sockwire_test::Python(), KDX_SOURCE_DIR "/socket/tests/smtp_server.py", "--tls", "smtps",
                            "--cert", certs.serverPem, "--key", certs.serverKey, "--auth", auth, "--out", out}))
            return false;
        std::string line;
        if (!process.WaitFor("PORT ", 30000, &line)) return false;
        port = std::stoi(line.substr(5));
        return true;
    }
    std::vector<fs::path> Mails() const {
        std::vector<fs::path> v;
        for (const auto& e : fs::directory_iterator(out))
            if (e.path().extension() == ".eml") v.push_back(e.path());
        std::sort(v.begin(), v.end());
        return v;
    }
};

class ReportMail : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CNQSockwire::InitSSL(), 1);
        ASSERT_TRUE(certs_.Make(dir_));
        CNQSockwire::SetDefaultTlsCAFile(certs_.caPem.c_str());
    }
    void TearDown() override { CNQSockwire::SetDefaultTlsCAFile(""); }

    ReportMailJob Job(int port, const char* password) {
        ReportMailJob job;
        job.smtp.ssl = 1;
        job.smtp.port = port;
        std::strcpy(job.smtp.serveraddr, "127.0.0.1");
        std::strcpy(job.smtp.senderemail, "reports@example.org");
        std::strcpy(job.smtp.user, "reports");
        std::strcpy(job.smtp.password, password);
        job.csvPath = kdx::Utf8ToWide(dir_.file("Attendance summary_20261207_090000.csv"));
        job.titles = {L"Person number", L"Name", L"Planned"};
        job.rows = {{L"00000012", L"Lima, Ana", L"22.0"}, {L"00000013", L"Bruno \"B\"", L"21.5"}};
        for (const wchar_t* to : {L"a@example.org", L"b@example.org", L"c@example.org", L"d@example.org"})
            job.receivers.push_back({to, L"Week report", L"Attached."});
        return job;
    }

    TempDir dir_;
    TestCerts certs_;
};

TEST_F(ReportMail, EveryReceiverGetsTheListAsCsv) {
    MailPeer peer;
    ASSERT_TRUE(peer.Start(dir_, certs_, "smtps", "reports:s3cret")) << peer.process.Output();
    const ReportMailJob job = Job(peer.port, "s3cret");
    std::vector<int> progress;
    std::vector<std::string> mailed;
    EXPECT_EQ(RunReportMail(
                  job, [&](int p) { progress.push_back(p); }, [&](const std::string& a) { mailed.push_back(a); }),
              0);
    EXPECT_EQ(progress, (std::vector<int>{25, 50, 62, 75, 87, 100}));
    EXPECT_EQ(mailed.size(), 4u);
    EXPECT_FALSE(fs::exists(kdx::WideToUtf8(job.csvPath)));
    const auto mails = peer.Mails();
    ASSERT_EQ(mails.size(), 4u);
    std::string out;
    ASSERT_EQ(sockwire_test::Run({sockwire_test::Python(),
                                  KDX_SOURCE_DIR "/server/attendance/tests/read_report_mail.py", mails[0].string()},
                                 &out),
              0)
        << out;
    EXPECT_NE(out.find("SUBJECT Week report"), std::string::npos) << out;
    EXPECT_NE(out.find("FILE Attendance summary_20261207_090000.csv"), std::string::npos) << out;
    // The title line's trailing comma reads as one empty field.
    EXPECT_NE(out.find("ROW Person number|Name|Planned|\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ROW 00000012|Lima, Ana|22.0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ROW 00000013|Bruno \"B\"|21.5\n"), std::string::npos) << out;
}

TEST_F(ReportMail, ARefusedLoginStopsTheRunAndRemovesTheFile) {
    MailPeer peer;
    ASSERT_TRUE(peer.Start(dir_, certs_, "smtps", "reports:s3cret")) << peer.process.Output();
    const ReportMailJob job = Job(peer.port, "wrong");
    std::vector<std::string> mailed;
    EXPECT_EQ(RunReportMail(job, nullptr, [&](const std::string& a) { mailed.push_back(a); }), kMailSendFailed);
    EXPECT_TRUE(mailed.empty());
    EXPECT_TRUE(peer.Mails().empty());
    EXPECT_FALSE(fs::exists(kdx::WideToUtf8(job.csvPath)));

    ReportMailJob unwritable = Job(peer.port, "s3cret");
    unwritable.csvPath = L"/nonexistent-folder/report.csv";
    EXPECT_EQ(RunReportMail(unwritable, nullptr, nullptr), kMailCsvFailed);
}

}  // namespace
