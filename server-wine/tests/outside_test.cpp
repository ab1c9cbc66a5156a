// The older build's outside libraries as the build calls them: the device
// search's records and end call, the language strings of two programs, the
// start-up log, and the report mail against aiosmtpd (the socket layer's
// SMTP test peer) with a receiver the peer refuses.
//
// Sections: device search / language / start-up log / report mail
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/codepage.h"
#include "server-wine/app/WineMail.h"
#include "server-wine/outside/CLanguage2.h"
#include "server-wine/outside/Discovery.h"
#include "server-wine/outside/StartUpLog.h"
#include "server-wine/storage/WineSchema.h"
#include "socket/tests/TestSupport.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
// ---- device search -------------------------------------------------------------------
struct Reports {
    // Guards the vector and the counter: the search reports through the callback while the test
    // thread waits and reads.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<uint8_t> firstBytes;  // the first byte of each record
    // Never reset between searches, so each wait names the running total: 1 after the empty
    // search, 2 after the one with two records, 3 after the stopped one.
    int ends = 0;
    // The condition is checked before sleeping, so an end call that came before the wait still
    // counts. False means ten seconds passed without the nth end.
    bool WaitEnds(int n) {
        std::unique_lock<std::mutex> l(lock);
        return changed.wait_for(l, 10s, [&] { return ends >= n; });
    }
};
Reports g_reports;

// A null record is the end call and only raises the counter. For a real record just the first byte
// is copied, so nothing here depends on how long the record stays valid.
void OnRecord(void*, int, const DISCOVERY_DEVICE_RECORD* record, void*) {
    std::lock_guard<std::mutex> l(g_reports.lock);
    if (record)
        g_reports.firstBytes.push_back(record->bytes[0]);
    else
        ++g_reports.ends;
    g_reports.changed.notify_all();
}

TEST(Discovery, EverySearchEndsWithTheEndCallAndOneRunsAtATime) {
    // A handle of 0 means that no search was started.
    EXPECT_EQ(Discovery_StartDiscover(nullptr, 0), 0u) << "no search before the start-up";
    Discovery_Startup(OnRecord);

    // Without a search function a search finds nothing and ends at once.
    DiscoveryHandle h = Discovery_StartDiscover(nullptr, 0);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(g_reports.WaitEnds(1));
    EXPECT_TRUE(g_reports.firstBytes.empty());
    EXPECT_EQ(Discovery_StopDiscover(h), 0);

    // Records come one by one, then the end.
    Discovery_SetSearch([](const auto& found, const auto&) {
        // The record is zeroed and only its first byte differs, 1 and then 2, which is enough to
        // tell the records and their order apart.
        DISCOVERY_DEVICE_RECORD r{};
        for (uint8_t i = 1; i <= 2; ++i) {
            r.bytes[0] = i;
            found(r);
        }
    });
    h = Discovery_StartDiscover(nullptr, 0);
    ASSERT_TRUE(g_reports.WaitEnds(2));
    // The end call follows the last record, so the list is complete once the second end is
    // counted. The first search added nothing to it, hence exactly 1 and 2.
    EXPECT_EQ(g_reports.firstBytes, (std::vector<uint8_t>{1, 2}));
    Discovery_StopDiscover(h);

    // A search that runs until stopped keeps the next one out; stopping it
    // still brings its end call.
    std::atomic<bool> searching{false};
    // The function holds a reference to the local flag, so it must be replaced before the test
    // returns.
    Discovery_SetSearch([&](const auto&, const auto& stopped) {
        searching = true;
        while (!stopped()) std::this_thread::sleep_for(5ms);
    });
    h = Discovery_StartDiscover(nullptr, 0);
    ASSERT_NE(h, 0u);
    while (!searching) std::this_thread::sleep_for(5ms);
    // The loop above has seen the search function running, so this start meets a search that is
    // certainly under way.
    EXPECT_EQ(Discovery_StartDiscover(nullptr, 0), 0u);
    // A wrong handle must leave the running search alone: the next stop, with the right handle,
    // still gets 0.
    EXPECT_EQ(Discovery_StopDiscover(h + 1), -1) << "not that search's handle";
    EXPECT_EQ(Discovery_StopDiscover(h), 0);
    EXPECT_TRUE(g_reports.WaitEnds(3));
    Discovery_SetSearch(nullptr);
    EXPECT_EQ(Discovery_Cleanup(), 0);
    EXPECT_EQ(Discovery_StartDiscover(nullptr, 0), 0u);
}

// ---- language ------------------------------------------------------------------------
TEST(Language, ServerAndClientTextsFromTheSelectedFile) {
    sockwire_test::TempDir home;
    fs::create_directories(home.path() + "/Data");
    fs::create_directories(home.path() + "/language");
    fs::copy_file(kdx_test::SourceDir() + "/language/english.lan", home.path() + "/language/english.lan");
    sockwire_test::WriteFile(home.path() + "/Data/config.ini", "[Selected Language]\r\nLanguage ID=1033\r\n");
    // Set before the first use of the singleton in this test, so the folder is ready whenever it
    // looks for its files.
    setenv("KDX_HOME", home.path().c_str(), 1);
    CLanguage2* lang = CLanguage2::instance();
    // The build sets the second program after the set-up: its texts still come.
    lang->SetInitLang(2, nullptr);
    lang->SetProgramID2(1);
    EXPECT_EQ(std::wstring(lang->TranslateString(331)), L"Server starting......");
    EXPECT_EQ(std::wstring(lang->TranslateString2(134)), L"File name too long");
    // The text comes back with its %d marks unfilled; putting in the numbers is left to the
    // caller.
    EXPECT_EQ(std::wstring(lang->TranslatePublicString(100055)), L"The port must be a number from %d to %d");
    // An unknown number gives an empty text, not a null pointer, which could not be turned into a
    // wstring.
    EXPECT_EQ(std::wstring(lang->TranslatePublicString(99999)), L"");
    lang->TranslateDialog(nullptr, L"12x");  // not a dialog id: nothing happens
    // Dropped while the temporary folder still exists, so no later test in this process gets an
    // instance set up from it.
    CLanguage2::DeleteInstance();
    unsetenv("KDX_HOME");
}

// ---- start-up log ------------------------------------------------------------------------
TEST(StartUpLog, LinesGoToTheDayFileOfTheFolder) {
    sockwire_test::TempDir dir;
    // The last name alone has 260 bytes, so the limit is passed however short the temporary
    // folder's path is.
    EXPECT_FALSE(StartUpLog(dir.path() + "/" + std::string(260, 'f'))) << "a folder path over 259 bytes";
    ASSERT_TRUE(StartUpLog(dir.path() + "/Trans_Log"));
    Log("Disk %c Free space is = %d", 'D', 512);
    StopStartUpLog();
    std::string all;
    // All files of the folder are joined, so the test needs no day file name and does not fail
    // when midnight passes during the run.
    for (const auto& e : fs::directory_iterator(dir.path() + "/Trans_Log")) all += sockwire_test::ReadFile(e.path());
    EXPECT_NE(all.find("Disk D Free space is = 512"), std::string::npos) << all;
}

// ---- report mail ----------------------------------------------------------------------------
class ReportMail : public ::testing::Test {
protected:
    void SetUp() override {
        mail_ = dir_.file("mail");
        fs::create_directories(mail_);
        ASSERT_TRUE(server_.Start({sockwire_test::Python(), sockwire_test::TestSourceDir() + "/smtp_server.py", "--tls",
                                   "none", "--auth", "none", "--out", mail_}));
        std::string line;
        ASSERT_TRUE(server_.WaitFor("PORT ", 30000, &line)) << server_.Output();
        // Skips the five characters of "PORT ", so a line "PORT 2525" gives 2525.
        const int port = std::stoi(line.substr(5));
        ASSERT_TRUE(db_.Open(kdx::Utf8ToWide(dir_.file("serverdata.db3"))));
        ASSERT_TRUE(CreateServerDataTables(db_, {}));
        // An UPDATE adds no row, so the row for the mail server must already come with the created
        // tables. SSL is off to match the peer, which was started with "--tls none".
        ASSERT_TRUE(
            db_.Execute("UPDATE [tbSmtpServer] SET [fdServerAddr] = '127.0.0.1', [fdPort] = ?, "
                        "[fdSSL] = 0, [fdSenderEmail] = 'server@example.com'",
                        {port}));
        report_ = dir_.file("late.csv");
        ASSERT_TRUE(sockwire_test::WriteFile(report_, "name,late\r\nAnn,3\r\n"));
    }

    // Every stored mail with its receivers.
    std::vector<std::pair<std::string, std::string>> Mails() {
        // Files are numbered from 1 and the loop ends at the first missing number. Each pair holds
        // the receiver first, then the mail text.
        std::vector<std::pair<std::string, std::string>> out;
        for (int n = 1; fs::exists(mail_ + "/" + std::to_string(n) + ".eml"); ++n)
            out.emplace_back(sockwire_test::ReadFile(mail_ + "/" + std::to_string(n) + ".rcpt"),
                             sockwire_test::ReadFile(mail_ + "/" + std::to_string(n) + ".eml"));
        return out;
    }

    kdx::wine::ReportJob Job(std::vector<std::string> receivers) {
        kdx::wine::ReportJob job;
        job.files = {report_};
        job.receivers = std::move(receivers);
        job.subject = "Late report";
        job.text = "The late report is attached.";
        job.reportName = "Late";
        return job;
    }

    // Declared first and so destroyed last: the folder outlives the peer writing into it and the
    // database opened in it.
    sockwire_test::TempDir dir_;
    sockwire_test::Process server_;
    std::string mail_, report_;
    ZBSqlite3Database db_;
    kdx::wine::RecentEmailList recent_;
};

// Of three receivers the first is served, the second refused and the third never tried. The two
// stored mails are therefore Ann's report and the notice to the sender.
TEST_F(ReportMail, SecondReceiverRefusedStopsTheRunAndTellsTheSender) {
    EXPECT_FALSE(
        kdx::wine::SendReportMail(Job({"ann@example.com", "nobody@example.com", "cid@example.com"}), db_, recent_));
    auto mails = Mails();
    ASSERT_EQ(mails.size(), 2u) << server_.Output();
    EXPECT_EQ(mails[0].first, "ann@example.com");
    EXPECT_NE(mails[0].second.find("Subject: Late report"), std::string::npos);
    EXPECT_NE(mails[0].second.find("late.csv"), std::string::npos) << "the report is attached";
    EXPECT_EQ(mails[1].first, "server@example.com") << "the notice goes to the sender";
    EXPECT_NE(mails[1].second.find("Late could not be sent to nobody@example.com"), std::string::npos)
        << mails[1].second;
    EXPECT_TRUE(fs::exists(report_)) << "the report stays for the next attempt";
    // Only a receiver who was served is remembered, neither the refused one nor the one after it.
    EXPECT_EQ(recent_.Copy(), std::vector<std::string>{"ann@example.com"});
}

TEST_F(ReportMail, EveryReceiverServedDeletesTheReport) {
    // Ann is already in the list before the run, so the final check also shows that serving her
    // again adds no second entry.
    recent_.Add("ann@example.com");
    EXPECT_TRUE(kdx::wine::SendReportMail(Job({"ann@example.com", "bob@example.com"}), db_, recent_));
    EXPECT_EQ(Mails().size(), 2u);
    EXPECT_FALSE(fs::exists(report_));
    EXPECT_EQ(recent_.Copy(), (std::vector<std::string>{"ann@example.com", "bob@example.com"}));
}

TEST(ReportMailText, OnlyPlainPlaceholdersAreFilled) {
    // Two values fill the first two %s. The third %s has no value left and stays as it is, as do
    // %d and %n, which are not read as formats.
    EXPECT_EQ(kdx::wine::FillPlaceholders(L"%s to %s: %d%n %s", {L"R", L"a@b"}), L"R to a@b: %d%n %s");
}

}  // namespace
