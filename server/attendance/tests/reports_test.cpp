// The report tables and files, the report mailer's schedule, retries and
// receivers, and the recent e-mail addresses.
//
// Sections: the nine kinds / tables and CSV text / the mailer / recent addresses
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/records/AttendanceRecords.h"
#include "common/records/UserUnit.h"
#include "egserver/NQEGServer.h"
#include "server/attendance/MailSettings.h"
#include "server/attendance/RecentEmailList.h"
#include "server/attendance/ReportJob.h"
#include "server/attendance/ReportService.h"
#include "server/attendance/ReportTable.h"
#include "server/app/tests/server_process.h"
#include "server/attendance/tests/ReportSiteTest.h"
#include "tests/support/TestPaths.h"

namespace {
namespace fs = std::filesystem;

// Binary mode keeps every CR and LF as it is on disk, which the line-end checks below depend on. A
// file that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// ---- the nine kinds ---------------------------------------------------------------------------

TEST_F(ReportSiteTest, TheNineKindsMatchTheirExpectedFiles) {
    // The position here is the position in Attachments(), so paths[2] further down is the
    // full-attendance file. A new kind needs its name at the right place and an expected file of
    // the same name.
    const char* const kFiles[] = {
        "attendance detail",   "late statistics", "full-attendance statistics", "attendance summary",
        "overtime statistics", "leave",           "supplementary sign-in",      "overtime",
        "attendance details"};
    // Declared outside the block because the names must outlive the job: the last loop looks for
    // the files after the job is destroyed.
    std::vector<std::string> paths;
    {
        auto job = WeekJob();
        paths = job->Attachments();
        ASSERT_EQ(paths.size(), std::size(kFiles)) << "in the order 1, 4, 8, 2, 16, 32, 64, 128, 256";
        for (size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(kFiles[i]);
            EXPECT_EQ(fs::path(paths[i]).filename().string(), std::string(kFiles[i]) + "_20240311_083000.csv");
            // The mask drops the set-id and sticky bits, so the comparison is with mode 0600
            // alone: the owner reads and writes, nobody else does.
            EXPECT_EQ(fs::status(paths[i]).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write);
            const std::string got = ReadAll(paths[i]);
            // rfind with position 0 can match only at the start, which makes this a prefix test.
            // It is an ASSERT because substr(3) below cuts off exactly these three bytes.
            ASSERT_EQ(got.rfind("\xEF\xBB\xBF", 0), 0u) << "UTF-8 with a byte-order mark";
            std::string lines = got.substr(3);
            // The test at > 0 comes first so that a file starting with LF fails here instead of
            // reading lines[-1].
            for (size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at + 1))
                ASSERT_TRUE(at > 0 && lines[at - 1] == '\r') << "CR LF line ends";
            // The expected files hold neither the byte-order mark nor CRs, so both are taken off
            // the report before the texts are compared.
            lines.erase(std::remove(lines.begin(), lines.end(), '\r'), lines.end());
            EXPECT_EQ(lines, ReadAll(fs::path(kdx_test::TestDir()) / "tests" / "expected" /
                                     (std::string(kFiles[i]) + ".csv")));
        }
        // The same report again within the same second: new names, nothing replaced.
        auto again = WeekJob(kReportFullAttendance);
        // The first job is still alive here and its files are still in the folder. That is what
        // forces the suffix: the name without _2 is taken.
        ASSERT_EQ(again->Attachments().size(), 1u);
        EXPECT_EQ(fs::path(again->Attachments()[0]).filename().string(),
                  "full-attendance statistics_20240311_083000_2.csv");
        EXPECT_TRUE(fs::exists(paths[2]));
    }
    for (const std::string& p : paths) EXPECT_FALSE(fs::exists(p)) << "a job leaves no file behind: " << p;
}

TEST_F(ReportSiteTest, PeriodsAndTablesThatGiveNoReport) {
    CReportJob job(Environment());
    // Both end days count. In the leap year 2024, January to March give 31 + 29 + 31 = 91 days, so
    // April 2 makes 93, the last length accepted, and April 3 makes 94.
    const ZBDateTime jan1 = ZBDateTime::FromNumbers(20240101), apr2 = ZBDateTime::FromNumbers(20240402),
                     apr3 = ZBDateTime::FromNumbers(20240403);
    EXPECT_EQ(job.PrepareFor(kReportDetails, 0, jan1, apr2), CReportJob::kPrepared) << "93 days";
    EXPECT_EQ(job.PrepareFor(kReportLate, 0, jan1, apr3), CReportJob::kScheduleUnfit) << "94 days";
    // 732 days counted the same way, far over the 93 that bind the late statistics, and still
    // prepared: the limit depends on the kind of report.
    EXPECT_EQ(job.PrepareFor(kReportLeave, 0, jan1, ZBDateTime::FromNumbers(20260101)), CReportJob::kPrepared)
        << "no limit";
    EXPECT_EQ(job.PrepareFor(kReportSummary, 0, apr2, jan1), CReportJob::kScheduleUnfit);
    // The same date with 09:00 as the start and 08:00 as the end. The order is checked down to the
    // time of day, not by date alone.
    ZBDateTime morning = ZBDateTime::FromNumbers(20240304, 90000), earlier = ZBDateTime::FromNumbers(20240304, 80000);
    EXPECT_EQ(job.PrepareFor(kReportSummary, 0, morning, earlier), CReportJob::kScheduleUnfit);

    REPORT_SCHEDULE_UNIT s{};
    s.sendtime = 1 << 16;  // weekly, Monday
    s.timeframetype = 1;   // but a monthly period
    EXPECT_EQ(job.Prepare(s), CReportJob::kScheduleUnfit);

    // Last in the test, because the cases above that expect kPrepared need the time frames. The
    // period is the 93 days of the first case, so the result now tells of missing inputs, not of
    // an unfit schedule.
    Exec("DELETE FROM tbTimeFrame");
    EXPECT_EQ(job.PrepareFor(kReportSummary, 0, jan1, apr2), CReportJob::kInputsMissing) << job.Failure();
}

// ---- tables and CSV text ---------------------------------------------------------------------

TEST(ReportTable, ColumnsRowsAndTheirCsvText) {
    ZBList t;
    // A refused column returns 0, while an accepted one returns the number of columns after it: 1
    // for the first, 2 for the second. Rows count the same way but return -1 when refused.
    EXPECT_EQ(t.InsertColumn(-1, L"never", 10), 0);
    EXPECT_EQ(t.AppendColumn(L"a", 150), 1);
    // The width of 150 asked for comes back as 80.
    EXPECT_EQ(t.Header().Columns()[0].width, 80);
    EXPECT_EQ(t.InsertRow(0, L"x", 0), 1);
    // Column 1 does not exist yet, so the text is dropped. It must not turn up when that column is
    // added on the next line: the CSV below has "x," with an empty second cell.
    t.SetCellText(1, std::string_view("not a column"));
    EXPECT_EQ(t.AppendColumn(L"b,c", 0), 2);  // the row before it has no cell there
    EXPECT_EQ(t.InsertRow(1, L"say \"hi\"", 0), 2) << "the row count appends";
    // SetCellText takes no row number; it writes into the row added last, here row 1.
    t.SetCellText(1, std::wstring_view(L"two\r\nlines, \x00e9"));
    EXPECT_EQ(t.InsertRow(5, L"far", 0), -1);
    // After the refused row there is no current row. The text is dropped and does not overwrite
    // the cell "two\r\nlines" set above.
    t.SetCellText(1, std::string_view("nowhere"));
    EXPECT_EQ(t.RowCount(), 2u);
    // A comma, a quote or a line break puts a cell in quotes, and a quote inside is doubled. The
    // literal is split after the mark because the "a" that follows is a hex digit and would be
    // read as part of \xBF.
    EXPECT_EQ(ReportCsvText(t),
              "\xEF\xBB\xBF"
              "a,\"b,c\"\r\nx,\r\n\"say \"\"hi\"\"\",\"two\r\nlines, \xC3\xA9\"\r\n");

    ZBList big;
    big.AppendColumn(L"n", 0);
    // The loop runs to i == kMaxRows inclusive, so kMaxRows + 1 rows go in and the one after them
    // is the first refused.
    for (size_t i = 0; i <= ZBList::kMaxRows; ++i) ASSERT_GT(big.AppendRow(L"r", 0), 0);
    EXPECT_EQ(big.AppendRow(L"refused", 0), -1);
    big.SetCellText(0, std::string_view("lost"));
    EXPECT_EQ(big.Row(big.RowCount() - 1).cells[0].text, "r") << "never into the row before";
    EXPECT_EQ(big.RowsRefused(), 1u);
}

TEST(ReportTable, ReceiversAreTheLinesWithAnAddressEachOnce) {
    // Parsing needs nothing but the text, so an empty environment will do. The braces also keep
    // this line from being read as a function declaration.
    CReportJob job(ReportEnvironment{});
    // 130 + 12 = 142 bytes. The line has an address form but is left out of the receivers for its
    // length.
    const std::string longLine = std::string(130, 'x') + "@example.org";
    const std::string text =
        "ann@example.org\r\nno address\r\n\r\nbob@example.org\r\nann@example.org\r\nAnn@example.org\r\n" + longLine +
        "\r\nlast@example.org";
    // The count includes the closing NUL, which must not end up in the last address; that line
    // also has no CR LF after it.
    job.ParseReceivers(text.c_str(), text.size() + 1);
    EXPECT_EQ(job.Receivers(),
              (std::vector<std::string>{"ann@example.org", "bob@example.org", "Ann@example.org", "last@example.org"}));
}

// ---- the mailer ----------------------------------------------------------------------------------

class ReportMailer : public ReportSiteTest {
protected:
    void SetUp() override {
        ReportSiteTest::SetUp();
        // The list is one instance shared by the whole test program. Without this, addresses left
        // by an earlier test would show up in the Snapshot comparison.
        RecentEmailList::Instance().Replace({});
        SMTP_SERVER_UNIT server{};
        server.ssl = 1, server.port = 465;
        site::Put(server.serveraddr, "mail.example.org");
        site::Put(server.senderemail, "reports@example.org");
        site::Put(server.user, "reports");
        site::Put(server.password, "s3cret");
        ASSERT_TRUE(DbSetSmtpServerInfo(server));
        schedule_ = {};
        site::Put(schedule_.name, "Week");
        schedule_.sendtime = 1 << 16;  // weekly, on Mondays
        schedule_.timeframetype = 0;
        // All nine bits, 1 to 256, are set, so a job makes nine files. attachments_ starts at 9
        // for that reason and has to change together with this value.
        schedule_.reporttype = 0x1FF;
        site::Put(schedule_.mail, "ann@example.org\r\nbob@example.org\r\nann@example.org\r\nno address");
        site::Put(schedule_.mailsub, "Week 10");
        site::Put(schedule_.mailtext, "See the files.");
        // Operation 0 adds the row and writes its new id into schedule_, which lets the tests
        // change the same row later with operation 1.
        ASSERT_TRUE(DbSetReportSchedule(&schedule_, 0));
    }

    // The retry waits on the test's clock ms_, or with steadyClock on the system's.
    std::unique_ptr<ReportService> Service(int retryLimit = 3, int retryFirstSeconds = 60, bool steadyClock = false) {
        ReportSettings settings;
        settings.retryLimit = retryLimit;
        settings.retryFirstSeconds = retryFirstSeconds;
        // Caps the wait between attempts: after a first wait of 60 s the second one is 100 s.
        settings.retryLongestSeconds = 100;
        ReportHooks hooks;
        // The clock hooks read the members at each call, so a test moves time by assigning to now_
        // or ms_ while the service lives. The service must therefore not outlive the fixture.
        hooks.localNow = [this] { return now_; };
        if (!steadyClock) hooks.monotonicMs = [this] { return ms_; };
        hooks.folder = dir_.string() + "/";
        hooks.accessFiles = Environment().accessFiles;
        hooks.store = &ServerReportStore();
        hooks.send = [this](const ReportMail& m, std::string* error) {
            // Recorded before the outcome is decided, so sent_ lists attempts, refused ones
            // included, and not just mails that went out.
            sent_.push_back(m.to);
            sentAt_.push_back(std::chrono::steady_clock::now());
            EXPECT_EQ(m.subject, "Week 10");
            // The table holds the password sealed, but the mailer has to hand it over opened. The
            // std::string makes this a comparison of text instead of pointers.
            EXPECT_EQ(m.server->password, std::string("s3cret"));
            EXPECT_EQ(m.attachments->size(), attachments_);
            for (const std::string& a : *m.attachments) EXPECT_TRUE(fs::exists(a)) << a;
            if (fails_(m.to)) {
                *error = "refused";
                return false;
            }
            return true;
        };
        // The service comes back without its thread. A test either calls RunNext() itself, step by
        // step, or starts the thread with Start().
        return std::make_unique<ReportService>(settings, std::move(hooks));
    }
    // The send date of the first schedule in the table, or 0 when the table is empty. A schedule
    // that was never sent also gives 0.
    uint32_t LastSent() {
        REPORT_SCHEDULE_UNIT s[kMaxReportSchedules];
        uint32_t bytes = 0;
        EXPECT_TRUE(DbGetReportSchedule(s, kMaxReportSchedules, &bytes));
        return bytes ? s[0].lastSendDate : 0;
    }
    // Counts the report files in dir_, the folder the hooks give the service; 0 after a run means
    // that the job removed its attachments.
    size_t Csvs() {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(dir_)) n += e.path().extension() == ".csv";
        return n;
    }

    REPORT_SCHEDULE_UNIT schedule_{};
    ZBDateTime now_ = site::Now();
    int64_t ms_ = 1000000;
    // sent_ and sentAt_ grow together, one entry for each attempt. Once Start() was called, the
    // send hook appends to them from the report thread without a lock, so a test reads them only
    // after Stop().
    std::vector<std::string> sent_;
    std::vector<std::chrono::steady_clock::time_point> sentAt_;
    size_t attachments_ = 9;
    std::function<bool(const std::string&)> fails_ = [](const std::string&) { return false; };
};

TEST_F(ReportMailer, ADueReportGoesOnceToEachReceiverAndIsMarkedSent) {
    auto service = Service();
    service->CheckReportSchedules();
    service->CheckReportSchedules();
    EXPECT_EQ(service->Queued(), 1u) << "a schedule waits in the queue once";
    ASSERT_TRUE(service->RunNext());
    EXPECT_EQ(sent_, (std::vector<std::string>{"ann@example.org", "bob@example.org"}));
    EXPECT_EQ(LastSent(), 20240311u);
    EXPECT_EQ(Csvs(), 0u);
    // Addresses that were mailed go into the recent list, in the order of sending.
    EXPECT_EQ(RecentEmailList::Instance().Snapshot(), (std::vector<std::string>{"ann@example.org", "bob@example.org"}));
    // Later on the same day, with the send date already 20240311, the schedule is no longer due.
    now_.hour = 23;
    service->CheckReportSchedules();
    EXPECT_EQ(service->Queued(), 0u);
}

TEST_F(ReportMailer, AFailedReportIsTriedAgainLaterWithoutMailingTheReceiversWhoGotIt) {
    int refusals = 2;
    // The address is compared first, so mails to ann do not use up a refusal. bob is refused twice
    // and accepted at the third attempt.
    fails_ = [&](const std::string& to) { return to == "bob@example.org" && refusals-- > 0; };
    auto service = Service();
    service->CheckReportSchedules();
    ASSERT_TRUE(service->RunNext());
    // One refused receiver is enough to leave the schedule unmarked, although ann already has her
    // mail.
    EXPECT_EQ(LastSent(), 0u);
    EXPECT_EQ(Csvs(), 0u) << "the files of a failed attempt go too";

    // Times count from the first attempt. It fails at 0, so the retry is due at 60,000 ms and not
    // 1 ms earlier. That one fails too, and the next is due 100,000 ms later, at 160,000.
    const struct {
        int64_t after;
        size_t queued;
    } steps[] = {
        {59'999, 0}, {60'000, 1}, {60'000 + 99'999, 0}, {60'000 + 100'000, 1}};  // 60 s, then the longest, 100 s
    const int64_t start = ms_;
    for (const auto& s : steps) {
        ms_ = start + s.after;
        service->CheckReportSchedules();
        ASSERT_EQ(service->Queued(), s.queued) << s.after;
        if (s.queued) {
            ASSERT_TRUE(service->RunNext());
        }
    }
    // ann appears once: a retry goes only to the receivers who have not got the report yet.
    EXPECT_EQ(sent_,
              (std::vector<std::string>{"ann@example.org", "bob@example.org", "bob@example.org", "bob@example.org"}));
    EXPECT_EQ(LastSent(), 20240311u);
}

TEST_F(ReportMailer, TheLimitEndsTheDayAndAChangedScheduleStartsAfresh) {
    fails_ = [](const std::string&) { return true; };
    auto service = Service(2);
    for (int i = 0; i < 5; ++i) {
        service->CheckReportSchedules();
        while (service->RunNext()) {}
        // One hour is longer than the longest wait of 100 s, so after the second round nothing but
        // the limit of 2 holds back further attempts.
        ms_ += 3'600'000;
    }
    EXPECT_EQ(sent_.size(), 2u) << "two attempts, then none that day";

    site::Put(schedule_.mailsub, "Week 10");
    // A single kind now, so the hook must expect one attachment. The subject stays "Week 10"
    // because the hook checks that as well.
    schedule_.reporttype = kReportSummary;
    attachments_ = 1;
    ASSERT_TRUE(DbSetReportSchedule(&schedule_, 1));
    service->CheckReportSchedules();
    EXPECT_EQ(service->Queued(), 1u) << "a changed schedule";
    service->RunNext();

    // ms_ stands still from here on, so it is the new date and not the end of a retry wait that
    // puts the schedule back in the queue.
    now_.OffDate(7);  // the next Monday
    service->CheckReportSchedules();
    EXPECT_EQ(service->Queued(), 1u);
}

TEST_F(ReportMailer, ReportsThatCannotBeSentAreNotTriedAgain) {
    struct {
        const char* what;
        const char* receivers;
        // With sendtime still weekly, a monthly period makes the schedule unfit, as in the period
        // test above.
        uint8_t period;
    } const cases[] = {{"no valid address", "nobody\r\nat example.org", 0}, {"a monthly period", "ann@example.org", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        site::Put(schedule_.mail, c.receivers);
        schedule_.timeframetype = c.period;
        ASSERT_TRUE(DbSetReportSchedule(&schedule_, 1));
        // A new service for each case, so no retry or limit from the case before can explain an
        // empty queue.
        auto service = Service();
        service->CheckReportSchedules();
        // True means that an entry was taken from the queue, not that a mail went out.
        ASSERT_TRUE(service->RunNext());
        // A whole day on the retry clock, longer than any wait, while now_ stays on the same
        // Monday: a planned retry would be due by now.
        ms_ += 86'400'000;
        service->CheckReportSchedules();
        EXPECT_EQ(service->Queued(), 0u);
        EXPECT_TRUE(sent_.empty());
        EXPECT_EQ(LastSent(), 0u) << "not counted as sent";
    }
}

// The retry is the report thread's own, at the end of its wait: no schedule
// check after the first one.
TEST_F(ReportMailer, TheReportThreadTriesAgainWhenTheWaitIsOver) {
    int refusals = 1;
    fails_ = [&](const std::string& to) { return to == "bob@example.org" && refusals-- > 0; };
    // The wait of 1 s has to run on the system's clock. With ms_ standing still, the thread would
    // never see it end.
    auto service = Service(3, 1, true);
    service->Start();
    service->CheckReportSchedules();
    ASSERT_TRUE(servertest::WaitFor([&] { return LastSent() == 20240311u; }, std::chrono::seconds(60)));
    service->Stop();
    // An ASSERT, because the next line reads entries 1 and 2: bob's refused attempt and his second
    // one.
    ASSERT_EQ(sent_, (std::vector<std::string>{"ann@example.org", "bob@example.org", "bob@example.org"}));
    EXPECT_GE(sentAt_[2] - sentAt_[1], std::chrono::seconds(1)) << "before the wait the log names";
}

TEST_F(ReportMailer, TheReportThreadRunsTheQueue) {
    auto service = Service();
    service->Start();
    service->CheckReportSchedules();
    ASSERT_TRUE(servertest::WaitFor([&] { return LastSent() == 20240311u; }, std::chrono::seconds(60)));
    service->Stop();
    EXPECT_EQ(sent_.size(), 2u);
}

// ---- recent addresses -----------------------------------------------------------------------------

TEST_F(AttendanceDb, RecentAddressesInTheirFile) {
    RecentEmailList& list = RecentEmailList::Instance();
    const std::string path = (dir_ / "RecentEmailAddr.dat").string();
    EXPECT_FALSE(list.Load(path));
    EXPECT_EQ(list.Size(), 0u);
    ASSERT_TRUE(list.Save(path)) << "the first save makes the file";
    EXPECT_EQ(ReadAll(path), "");

    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // Load. The text mixes CR LF and bare LF and has an empty line, a repeat, and an address that
    // differs only in case, which counts as another one.
    std::ofstream(path, std::ios::binary) << "a@example.org\r\n\r\nb@example.org\nA@example.org\r\na@example.org\r\n";
    ASSERT_TRUE(list.Load(path));
    EXPECT_EQ(list.Snapshot(), (std::vector<std::string>{"a@example.org", "b@example.org", "A@example.org"}));
    EXPECT_FALSE(list.Add("a@example.org"));
    // The file keeps one address per line, so an entry with a line break inside would come back as
    // two.
    EXPECT_FALSE(list.Add("x@example.org\r\nRCPT TO:<y@example.org>"));
    EXPECT_FALSE(list.Add(std::string(128, 'x')));
    EXPECT_TRUE(list.Remove("b@example.org"));
    ASSERT_TRUE(list.Save(path));
    EXPECT_EQ(ReadAll(path), "a@example.org\r\nA@example.org\r\n");
}

TEST_F(AttendanceDb, AFullRecentListStillLoadsAfterItsSave) {
    RecentEmailList& list = RecentEmailList::Instance();
    const std::string path = (dir_ / "RecentEmailAddr.dat").string();
    // Each number from 1000000 on has 7 digits and the tail has kMaxAddressBytes - 7 bytes, so
    // every address is exactly as long as allowed. This makes the largest file that Save can
    // write.
    const std::string tail = "@" + std::string(RecentEmailList::kMaxAddressBytes - 8, 'e');  // longest entries
    std::vector<std::string> many;
    for (size_t i = 0; i < RecentEmailList::kMaxAddresses + 3; ++i) many.push_back(std::to_string(1000000 + i) + tail);
    // Three addresses too many: Replace keeps the first kMaxAddresses, among them many[0] and
    // many[1], which are used below.
    list.Replace(many);
    EXPECT_EQ(list.Size(), RecentEmailList::kMaxAddresses);
    EXPECT_FALSE(list.Add("late@example.org")) << "a full list takes no more";
    ASSERT_TRUE(list.Save(path));
    ASSERT_TRUE(list.Load(path)) << "the saved file is within what a start loads";
    EXPECT_EQ(list.Size(), RecentEmailList::kMaxAddresses);
    EXPECT_TRUE(list.Remove(many[0]));
    EXPECT_TRUE(list.Add("late@example.org")) << "room again after a removal";
    EXPECT_FALSE(list.Add(many[1])) << "still a repeat";
    // Leaves the shared list empty for the tests that run after this one.
    list.Replace({});
}

TEST_F(AttendanceDb, RecentAddressCodes) {
    RecentEmailList& list = RecentEmailList::Instance();
    list.Replace({"a@example.org", "b@example.org"});
    const auto rows = RecentEmailDataCodes();
    ASSERT_EQ(rows.size(), 2u);
    // The handlers are picked by their code, so the test does not depend on the order of the two
    // rows.
    const DataHandler get = rows[0].code == NQEG_DATA_GET_RECENT_EMAIL ? rows[0].handler : rows[1].handler;
    const DataHandler set = rows[0].code == NQEG_DATA_SET_RECENT_EMAIL ? rows[0].handler : rows[1].handler;

    int out = 0;
    std::vector<RECENT_EMAIL_ADDR_UNIT> slots(3);
    // The pattern shows afterwards which slots the handler wrote to; zeros could be mistaken for
    // an empty address.
    std::memset(slots.data(), 0x5A, slots.size() * sizeof slots[0]);
    EXPECT_EQ(get(0, slots.data(), &out), 1);
    EXPECT_EQ(out, 0) << "a fill without a size query before it";
    // A null buffer asks for the count, and that count bounds the next fill. The list then grows
    // to three, but the caller has made room for two, so two are delivered.
    EXPECT_EQ(get(0, nullptr, &out), 1);
    EXPECT_EQ(out, 2);
    list.Add("c@example.org");  // arrives between the two steps
    EXPECT_EQ(get(0, slots.data(), &out), 1);
    EXPECT_EQ(out, 2);
    EXPECT_STREQ(slots[1].addr, "b@example.org");
    EXPECT_EQ(uint8_t(slots[2].addr[0]), 0x5A) << "the third slot is beyond the room asked for";

    RECENT_EMAIL_ADDR_UNIT one{};
    std::snprintf(one.addr, sizeof one.addr, "%s", "d@example.org");
    // The same address is added twice. Both calls report 1, yet the list grows only from 3 to 4.
    for (int oper : {0, 0}) {
        EXPECT_EQ(set(oper, &one, &out), 1);
        EXPECT_EQ(out, 1);
    }
    EXPECT_EQ(list.Size(), 4u) << "added once";
    EXPECT_EQ(set(2, &one, &out), 1);
    EXPECT_EQ(list.Size(), 3u);
    std::snprintf(one.addr, sizeof one.addr, "%s", "e@x\r\nf@x");
    // The call itself succeeds with 1; out == 0 is what tells the client that the address was not
    // taken.
    EXPECT_EQ(set(0, &one, &out), 1);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(list.Size(), 3u);
    for (const DataCodeRow& r : rows) EXPECT_EQ(r.anyOfRights, RIGHT_ATTENDANCE);
}

}  // namespace
