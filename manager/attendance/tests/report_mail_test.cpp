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
#include "manager/attendance/tests/mail_peer.h"
#include "manager/attendance/ReportMail.h"
#include "manager/attendance/SmtpSettings.h"
#include "platform/base/codepage.h"
#include "socket/NQSockwire.h"
#include "tests/support/TestPaths.h"

namespace {

namespace fs = std::filesystem;
using sockwire_test::TempDir;
using sockwire_test::TestCerts;

using attendtest::MailPeer;

// Shared setup for the tests that really talk to a mail peer: a fresh folder, certificates made
// inside it, and a job builder whose fields the tests vary one at a time.
class ClientReportMail : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so no test tries a TLS connection
    // without a working library and a certificate. The CA path must be set before any mail is
    // sent, because the client has to accept the peer's home-made certificate.
    void SetUp() override {
        ASSERT_EQ(CNQSockwire::InitSSL(), 1);
        ASSERT_TRUE(certs_.Make(dir_));
        CNQSockwire::SetDefaultTlsCAFile(certs_.caPem.c_str());
    }
    // The CA file is a static setting of CNQSockwire, not of one connection, so it is reset here
    // to keep it from reaching later tests in the same process.
    void TearDown() override { CNQSockwire::SetDefaultTlsCAFile(""); }

    // Builds a job for user "reports" with the given password. The rows carry a comma and double
    // quotes on purpose, since those are what a careless CSV writer breaks, and the four receivers
    // fix the progress values the first test expects.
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

    // Declared before certs_ so that it is destroyed after it; the certificates are made in this
    // folder.
    TempDir dir_;
    TestCerts certs_;
};

TEST_F(ClientReportMail, EveryReceiverGetsTheListAsCsv) {
    MailPeer peer;
    // The last argument is the login the peer accepts as user:password, so it has to match the
    // user and password that Job() fills in.
    ASSERT_TRUE(peer.Start(dir_, certs_, "smtps", "reports:s3cret")) << peer.process.Output();
    const ReportMailJob job = Job(peer.port, "s3cret");
    std::vector<int> progress;
    std::vector<std::string> mailed;
    EXPECT_EQ(RunReportMail(
                  job, [&](int p) { progress.push_back(p); }, [&](const std::string& a) { mailed.push_back(a); }),
              0);
    // After 25 and 50 the second half is shared among the receivers: 50 + 50 * n / 4 in whole
    // numbers gives 62, 75, 87 and 100. Changing the number of receivers in Job() changes this
    // list.
    EXPECT_EQ(progress, (std::vector<int>{25, 50, 62, 75, 87, 100}));
    EXPECT_EQ(mailed.size(), 4u);
    EXPECT_FALSE(fs::exists(kdx::WideToUtf8(job.csvPath)));
    const auto mails = peer.Mails();
    // An ASSERT rather than an EXPECT, because mails[0] is read below.
    ASSERT_EQ(mails.size(), 4u);
    std::string out;
    ASSERT_EQ(
        sockwire_test::Run({sockwire_test::Python(),
                            kdx_test::SourceDir() + "/server/attendance/tests/read_report_mail.py", mails[0].string()},
                           &out),
        0)
        << out;
    EXPECT_NE(out.find("SUBJECT Week report"), std::string::npos) << out;
    // The attachment carries only the last component of csvPath, without the folder.
    EXPECT_NE(out.find("FILE Attendance summary_20261207_090000.csv"), std::string::npos) << out;
    // The title line's trailing comma reads as one empty field.
    EXPECT_NE(out.find("ROW Person number|Name|Planned|\n"), std::string::npos) << out;
    // The reader prints | between fields, so the comma in "Lima, Ana" shows that the name stayed
    // one column. The leading zeros of the number must survive too.
    EXPECT_NE(out.find("ROW 00000012|Lima, Ana|22.0\n"), std::string::npos) << out;
    // Quotes inside a field must come back once each, neither doubled nor dropped.
    EXPECT_NE(out.find("ROW 00000013|Bruno \"B\"|21.5\n"), std::string::npos) << out;
}

TEST_F(ClientReportMail, ARefusedLoginStopsTheRunAndRemovesTheFile) {
    MailPeer peer;
    ASSERT_TRUE(peer.Start(dir_, certs_, "smtps", "reports:s3cret")) << peer.process.Output();
    const ReportMailJob job = Job(peer.port, "wrong");
    std::vector<std::string> mailed;
    // The progress callback may be null. The other one is called only for receivers that were
    // mailed, so it must stay silent when the login is refused.
    EXPECT_EQ(RunReportMail(job, nullptr, [&](const std::string& a) { mailed.push_back(a); }), kMailSendFailed);
    EXPECT_TRUE(mailed.empty());
    EXPECT_TRUE(peer.Mails().empty());
    EXPECT_FALSE(fs::exists(kdx::WideToUtf8(job.csvPath)));

    // The password is right this time, so the result can only come from the file step, which must
    // report its own code instead of kMailSendFailed.
    ReportMailJob unwritable = Job(peer.port, "s3cret");
    unwritable.csvPath = L"/nonexistent-folder/report.csv";
    EXPECT_EQ(RunReportMail(unwritable, nullptr, nullptr), kMailCsvFailed);
}

TEST(SmtpSettingsForm, ChecksInOrderAndTheSenderRule) {
    using P = SmtpFormProblem;
    const SmtpSettingsForm good{"mail.example.org", "reports@example.org", "reports", "pw", "465", true};
    struct Case {
        const char* name;
        SmtpSettingsForm form;
        P problem;
    };
    // Each case starts from a new copy of the good form and changes one field, so the expected
    // problem can have only that cause.
    auto with = [&good](auto change) {
        SmtpSettingsForm f = good;
        change(f);
        return f;
    };
    // The length cases sit on the limits: a server of 255 bytes passes and 256 fails, while 128
    // for the sender, 32 for the user and 64 for the password are already too long. A server of
    // blanks counts as empty, but an empty port is allowed.
    const Case cases[] = {
        {"good", good, P::kNone},
        {"blank server", with([](auto& f) { f.server = "  "; }), P::kServerEmpty},
        {"server of 256 bytes", with([](auto& f) { f.server.assign(256, 's'); }), P::kServerTooLong},
        {"server of 255 bytes", with([](auto& f) { f.server.assign(255, 's'); }), P::kNone},
        {"blank sender", with([](auto& f) { f.sender = ""; }), P::kSenderEmpty},
        {"sender of 128 bytes", with([](auto& f) { f.sender.assign(128, 'a'); }), P::kSenderTooLong},
        {"letter in the port", with([](auto& f) { f.port = "46a"; }), P::kBadPort},
        {"port 70000", with([](auto& f) { f.port = "70000"; }), P::kBadPort},
        {"empty port", with([](auto& f) { f.port = ""; }), P::kNone},
        {"user of 32 bytes", with([](auto& f) { f.user.assign(32, 'u'); }), P::kUserTooLong},
        {"password of 64 bytes", with([](auto& f) { f.password.assign(64, 'p'); }), P::kPasswordTooLong},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckSmtpForm(c.form), c.problem) << c.name;
    // An empty port is stored as 0 in the record.
    EXPECT_EQ(SmtpRecordFromForm(with([](auto& f) { f.port = ""; })).port, 0);
    // Blanks around the server name are cut off on the way into the record.
    EXPECT_STREQ(SmtpRecordFromForm(with([](auto& f) { f.server = " mail.example.org "; })).serveraddr,
                 "mail.example.org");

    struct Sender {
        const char* text;
        bool ok;
    };
    // The accepted texts have one @ with something before it and a domain that doesn't end in a
    // dot. The long pair marks the limit on dots after the @: b to r has 16 and passes, b to s has
    // 17 and fails.
    const Sender senders[] = {{"a@b.c", true},
                              {"reports@example.org", true},
                              {"@example.org", false},
                              {"a@example.", false},
                              {"a@b@example.org", false},
                              {"example.org", false},
                              {"a@b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s", false},
                              {"a@b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r", true},
                              {"a.b@c.d", true}};
    for (const Sender& s : senders) EXPECT_EQ(SenderLooksLikeAddress(s.text), s.ok) << s.text;
}

TEST_F(ClientReportMail, TestMailReachesTheSenderOrReportsAWrongPassword) {
    MailPeer peer;
    ASSERT_TRUE(peer.Start(dir_, certs_, "smtps", "reports:s3cret")) << peer.process.Output();
    SmtpSettingsForm form{"127.0.0.1", "reports@example.org", "reports", "s3cret", std::to_string(peer.port), true};
    EXPECT_EQ(SendSmtpTestMail(form), 0u);
    // Checked before the index below, and before the second attempt with the wrong password.
    ASSERT_EQ(peer.Mails().size(), 1u);
    const std::string mail = sockwire_test::ReadFile(peer.Mails()[0].string());
    EXPECT_NE(mail.find("This is a test for KDXManager"), std::string::npos);
    form.password = "wrong";
    // 535 is the SMTP reply for failed authentication; the caller gets the server's code itself,
    // with 0 meaning success.
    EXPECT_EQ(SendSmtpTestMail(form), 535u);
}

// Tries kinds holding reserved characters, a parent-folder name and nothing at all; each must
// still give a .csv name directly under the given folder.
TEST(ReportMailPath, TheKindNameIsOneFileNameComponent) {
    for (const wchar_t* kind : {L"Late/early: \"week\"", L"..", L"", L"Attendance summary"}) {
        const std::wstring path = ReportMailPath(L"/srv/kdx/", kind);
        SCOPED_TRACE(kdx::WideToUtf8(path));
        // The folder's trailing slash is replaced by a single backslash. Searching with rfind from
        // position 0 is a prefix test, and it must hold before substr cuts the prefix off.
        ASSERT_EQ(path.rfind(L"/srv/kdx\\", 0), 0u);
        const std::wstring name = path.substr(std::wstring(L"/srv/kdx\\").size());
        // With neither kind of slash left, the name can't lead into another folder; the other
        // characters are ones Windows forbids in file names.
        EXPECT_EQ(name.find_first_of(L"\\/:*?\"<>|"), std::wstring::npos);
        EXPECT_NE(name.rfind(L".csv"), std::wstring::npos);
        EXPECT_NE(name.substr(0, 2), L"..");
    }
}

}  // namespace
