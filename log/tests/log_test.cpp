// The daily log files and ConsoleLog output, byte for byte.
#include "log/log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>

#include "platform/base/codepage.h"

namespace fs = std::filesystem;

namespace {

// Checks the daily log writer and ConsoleLog by comparing the bytes they leave in files or on the
// captured standard streams. Each test works in a fresh folder that is removed afterwards. Queue
// tests stop or destroy the queue before they read a file, since that drains it and joins the
// writer; ConsoleLog writes within the call, so its files can be read at once. Fixed entry times
// make the daily file names predictable.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Takes calendar numbers and stores them as std::tm counts them: 2024 becomes 124 and May becomes
// 4. Weekday and day of the year stay 0, which does no harm because the writer formats just the
// date and the time of day.
std::tm MakeTime(int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return t;
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        dir = fs::temp_directory_path() / ("kdx-log-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Cutting long texts goes through the ANSI code page, so the tests need a fixed one; in
        // UTF-8 the accented letter used below takes two bytes.
        kdx::SetAnsiCodePage("UTF-8");
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

using LogQueueTest = TempDir;
using ConsoleLogTest = TempDir;

}  // namespace

TEST_F(LogQueueTest, EntriesGoToTheFileOfTheirDayInOrderWithCrLfAndNoZeroBytes) {
    LogQueue q;
    fs::path folder = dir / "ServerLog";
    ASSERT_TRUE(StartLogWriter(&q, folder.string()));
    EXPECT_TRUE(fs::is_directory(folder));
    QueueLogEntry(&q, MakeTime(2024, 5, 1, 14, 3, 7), "Disk C Free space is = 900");
    // The line feed inside the text must become CR LF as well, not just those the record adds.
    QueueLogEntry(&q, MakeTime(2024, 5, 1, 14, 3, 7), "second\nline");
    // Queued before midnight, written after it: still the earlier day's file.
    QueueLogEntry(&q, MakeTime(2024, 5, 1, 23, 59, 59), "late");
    QueueLogEntry(&q, MakeTime(2024, 5, 2, 0, 0, 0), "next day");
    StopLogWriter(&q);  // writes what is still queued

    EXPECT_EQ(ReadAll(folder / "2024-05-01.log"),
              "14:03:07\r\nDisk C Free space is = 900\r\n\r\n"
              "14:03:07\r\nsecond\r\nline\r\n\r\n"
              "23:59:59\r\nlate\r\n\r\n");
    EXPECT_EQ(ReadAll(folder / "2024-05-02.log"), "00:00:00\r\nnext day\r\n\r\n");
    // After the stop nothing more is queued.
    QueueLogEntry(&q, MakeTime(2024, 5, 3, 0, 0, 0), "dropped");
    // No wait is needed before this check: the stop set closed and joined the writer, so the entry
    // was refused before it reached the queue.
    EXPECT_FALSE(fs::exists(folder / "2024-05-03.log"));
}

TEST_F(LogQueueTest, WriteLogFormatsStampsWithNowAndKeepsAppending) {
    LogQueue q;
    ASSERT_TRUE(StartLogWriter(&q, dir.string()));
    WriteLog(&q, "Disk %c Free space is = %d", 'C', 900);
    WriteLog(&q, "Get disk space failed! error:%d ", 5);
    StopLogWriter(&q);
    // Asserted before the next line, which dereferences a directory iterator and so needs an entry
    // to exist.
    ASSERT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::path file = fs::directory_iterator(dir)->path();
    EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex(R"(\d{4}-\d{2}-\d{2}\.log)")));
    std::string body = ReadAll(file);
    // The blank behind "error:5" belongs to the format and must survive; texts are not trimmed.
    EXPECT_TRUE(std::regex_match(body, std::regex("\\d\\d:\\d\\d:\\d\\d\r\nDisk C Free space is = 900\r\n\r\n"
                                                  "\\d\\d:\\d\\d:\\d\\d\r\nGet disk space failed! error:5 \r\n\r\n")))
        << body;
}

TEST_F(LogQueueTest, LongTextsAreCutAtACharacterAndLongFormatsAreNotLogged) {
    LogQueue q;
    ASSERT_TRUE(StartLogWriter(&q, dir.string()));
    // 1,500 two-byte characters: 3,000 bytes, cut to whole characters.
    std::string wide;
    for (int i = 0; i < 1500; ++i) wide += "\xC3\xA9";
    // Passes by the 2,047-byte cut in WriteLog, so the cut made while the record is formatted is
    // the one tested: 2,047 - 8 - 3 = 2,036 bytes, or 1,018 of these characters.
    QueueLogEntry(&q, MakeTime(2024, 5, 1, 1, 2, 3), wide);
    // Cut twice: to 2,047 bytes when queued, then to 2,036 when the record is built.
    WriteLog(&q, "%s", std::string(5000, 'x').c_str());
    // 1,024 units and the terminator make 1,025, one above the limit, so the whole entry is
    // dropped rather than cut.
    WriteLog(&q, std::string(1024, 'y').c_str());  // format of 1,024 characters + terminator
    WriteLog(&q, "%s", "after");
    StopLogWriter(&q);

    std::string day1 = ReadAll(dir / "2024-05-01.log");
    ASSERT_GT(day1.size(), 14u);
    EXPECT_EQ(day1.substr(0, 10), "01:02:03\r\n");
    EXPECT_EQ(day1.substr(day1.size() - 4), "\r\n\r\n");
    // 14 bytes surround the text: the 8 of the time with its CR LF, and the two CR LF pairs at the
    // end.
    std::string text = day1.substr(10, day1.size() - 14);
    // The 11 is the 8 bytes of the time plus three line feeds, counted before they grow to CR LF.
    // The file itself may therefore exceed 2,047 bytes.
    EXPECT_LE(text.size() + 11, 2047u);
    // An odd length would mean that a two-byte character was split.
    EXPECT_EQ(text.size() % 2, 0u);
    EXPECT_EQ(text, wide.substr(0, text.size()));
    EXPECT_GT(text.size(), 2000u);

    for (auto& e : fs::directory_iterator(dir)) {
        // The WriteLog entries carry the current time, so they are in another file than the entry
        // with the fixed date.
        if (e.path().filename() == "2024-05-01.log") continue;
        std::string body = ReadAll(e.path());
        EXPECT_EQ(body.find('y'), std::string::npos);
        EXPECT_NE(body.find("\r\nafter\r\n\r\n"), std::string::npos);
        size_t xs = body.find('x');
        ASSERT_NE(xs, std::string::npos);
        EXPECT_EQ(body.find_first_not_of('x', xs) - xs, 2047u - 11u);
        EXPECT_EQ(body.find('\0'), std::string::npos);
    }
}

TEST_F(LogQueueTest, MissingFolderDropsEntriesWithoutGrowingTheQueue) {
    // A regular file in the place of the parent folder makes creating the log folder fail. The
    // start still succeeds, because it ignores that error, and each entry is then lost when its
    // file cannot be opened.
    fs::path blocker = dir / "file";
    std::ofstream(blocker) << "x";
    LogQueue q;
    ASSERT_TRUE(StartLogWriter(&q, (blocker / "ServerLog").string()));
    for (int i = 0; i < 50; ++i) WriteLog(&q, "entry %d", i);
    // The writer takes and drops every entry.
    for (int i = 0; i < 3000; ++i) {
        {
            // The writer removes entries at the same time, so even a look at the queue needs the
            // lock.
            std::lock_guard<std::mutex> g(q.lock);
            if (q.queue.empty()) break;
        }
        // 3,000 rounds of 10 ms allow the writer about 30 s before the check below fails.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    {
        std::lock_guard<std::mutex> g(q.lock);
        EXPECT_TRUE(q.queue.empty());
    }
    StopLogWriter(&q);
    EXPECT_FALSE(fs::exists(blocker / "ServerLog"));
}

TEST_F(LogQueueTest, EntriesQueuedBeforeTheStartWaitForTheWriterWithinABound) {
    LogQueue q;
    for (size_t i = 0; i < kMaxPendingLogEntries + 5; ++i)
        QueueLogEntry(&q, MakeTime(2024, 1, 1, 0, 0, 0), "early" + std::to_string(i));
    {
        std::lock_guard<std::mutex> g(q.lock);
        // The writer has not been started, so the last five of the 10,005 entries are refused and
        // the oldest are kept.
        EXPECT_EQ(q.queue.size(), kMaxPendingLogEntries);
    }
    ASSERT_TRUE(StartLogWriter(&q, dir.string()));
    StopLogWriter(&q);
    std::string body = ReadAll(dir / "2024-01-01.log");
    // The search may not start beyond position 20, so a match at 8, right behind "00:00:00", shows
    // that early0 is the first record.
    EXPECT_EQ(body.rfind("\r\nearly0\r\n", 20), 8u);
    // Counting starts at 0, so early9999 is the last of the 10,000 entries kept.
    EXPECT_NE(body.find("\r\nearly9999\r\n"), std::string::npos);
    EXPECT_EQ(body.find("\r\nearly10000\r\n"), std::string::npos);
}

TEST_F(LogQueueTest, DestroyingARunningQueueWritesWhatIsQueued) {
    {
        // Leaving this block runs the destructor, which stops the writer after it has drained the
        // queue; the file is complete when it is read below.
        LogQueue q;
        ASSERT_TRUE(StartLogWriter(&q, dir.string()));
        for (int i = 0; i < 200; ++i) QueueLogEntry(&q, MakeTime(2024, 1, 2, 3, 4, 5), "e" + std::to_string(i));
    }
    std::string body = ReadAll(dir / "2024-01-02.log");
    EXPECT_NE(body.find("\r\ne0\r\n"), std::string::npos);
    EXPECT_NE(body.find("\r\ne199\r\n"), std::string::npos);
    EXPECT_LT(body.find("\r\ne0\r\n"), body.find("\r\ne199\r\n"));
}

TEST_F(LogQueueTest, TheProgramsQueueIsWrittenOutWhenTheProcessExits) {
    // The child starts the writer itself, as a fork copies just the calling thread. A process of
    // its own is needed because the destructor of g_logQueue runs at exit.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _Exit skips the static destructors and gives the parent a status of its own for a failed
        // start.
        if (!StartLogWriter(&g_logQueue, dir.string())) std::_Exit(2);
        for (int i = 0; i < 100; ++i)
            QueueLogEntry(&g_logQueue, MakeTime(2024, 3, 4, 5, 6, 7), "x" + std::to_string(i));
        // exit destroys static objects but not the locals of this test, and TearDown does not run
        // in the child, so the folder is still there for the parent.
        std::exit(0);  // no stop: the queue's destructor must write what is queued
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Destroying a thread that is still joinable calls std::terminate, which would end the child
    // by a signal and fail here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string body = ReadAll(dir / "2024-03-04.log");
    EXPECT_NE(body.find("\r\nx0\r\n"), std::string::npos);
    EXPECT_NE(body.find("\r\nx99\r\n"), std::string::npos);
}

// ---- ConsoleLog ------------------------------------------------------------------------------

TEST_F(ConsoleLogTest, InitialStatePrintsNothing) {
    ConsoleLog log;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // The level is 1, so Print does its formatting; the text goes nowhere because the three
    // outputs are off.
    log.Print("hello %d\n", 1);
    log.Print("%s", "\tx");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(ConsoleLogTest, FileOutputHasStampTextAndCrLfAndTheFlagsApply) {
    // Matches the 24 characters of ctime without its line feed. Days below 10 are padded with a
    // blank, hence the blank in the day's class.
    const std::regex stamp(R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4})");
    struct Case {
        uint32_t flags;
        const char* text;
        std::string want;  // after the stamp
    } cases[] = {
        {0, "hello %d\n", "\r\nhello 7\r\n"},
        {ConsoleLog::kStampInline, "hello %d\n", " - hello 7\r\n"},
        {0, "no end %d", "\r\nno end 7"},
        {ConsoleLog::kAfterTab, "head\ttail %d\n", "\r\ntail 7\r\n"},
        {ConsoleLog::kTabToSpace, "a\tb\tc%d", "\r\na b\tc7"},
        {ConsoleLog::kAfterTab, "no tab %d", "\r\nno tab 7"},
    };
    for (const auto& c : cases) {
        // Each case opens the same file again; without append the previous content moves to
        // ".bak", so the body holds one case alone.
        ConsoleLog log;
        log.SetFileName((dir / "c.log").c_str());
        log.flags = c.flags;
        log.OpenFile();
        log.Print(c.text, 7);
        std::string body = ReadAll(dir / "c.log");
        // substr(24) throws on a shorter body, so the length is asserted first.
        ASSERT_GE(body.size(), 24u) << c.text;
        EXPECT_TRUE(std::regex_match(body.substr(0, 24), stamp)) << body;
        EXPECT_EQ(body.substr(24), c.want) << c.text;
    }
}

TEST_F(ConsoleLogTest, StampOnlyWhenTheSecondChangesAndSourcePrefixAndLimit) {
    ConsoleLog log;
    log.SetFileName((dir / "c.log").c_str());
    log.OpenFile();
    log.Print("a\n");
    log.Print("b\n");
    // A format that begins with this module's source folder prints from below it.
    // The folder is taken from __FILE__, which every object spells from the
    // tree's top: the logger's own object may come from the cache of another
    // clone of the tree, and an absolute spelling would name that clone.
    const std::string self = __FILE__;
    ASSERT_EQ(self, "log/tests/log_test.cpp");
    // Cuts "log/tests/log_test.cpp" down to "log/", the prefix the logger derives from its own
    // path.
    const std::string logDir = self.substr(0, self.rfind("tests/"));
    log.Print((logDir + "ConsoleLog.cpp(12): %s\n").c_str(), "c");
    std::string body = ReadAll(dir / "c.log");
    // Two prints within one second share a stamp; a third may fall into the next.
    size_t a = body.find("a\r\nb\r\n");
    ASSERT_NE(a, std::string::npos) << body;
    EXPECT_NE(body.find("\r\nConsoleLog.cpp(12): c\r\n"), std::string::npos) << body;
    EXPECT_EQ(body.find(logDir), std::string::npos);

    ConsoleLog big;
    big.SetFileName((dir / "big.log").c_str());
    big.OpenFile();
    big.Print("%s\n", std::string(2000, 'z').c_str());
    std::string b = ReadAll(dir / "big.log");
    // 24 characters of stamp and CR LF come first, so the text starts at 26. The message has 2,001
    // characters, of which 1,022 are kept.
    EXPECT_EQ(b.substr(26), std::string(1022, 'z'));  // cut; its "\n" is beyond the limit
}

TEST_F(ConsoleLogTest, OpenFileKeepsBakUnlessAppendingAndReportsErrors) {
    fs::path f = dir / "run.log";
    // The temporary stream closes at the end of the statement, so "old" is on disk before the
    // logger renames the file.
    std::ofstream(f) << "old";
    {
        ConsoleLog log;
        log.SetFileName(f.c_str());
        log.OpenFile();
        EXPECT_TRUE(log.fileOutput);
        EXPECT_EQ(ReadAll(fs::path(f.string() + ".bak")), "old");
        EXPECT_EQ(ReadAll(f), "");
        // Output adds neither a stamp nor line ends, which lets the file be compared with the bare
        // text.
        log.Output("new");
    }
    EXPECT_EQ(ReadAll(f), "new");
    {
        ConsoleLog log;
        log.SetFileName(f.c_str());
        // Must be set before OpenFile, which reads it both to skip the ".bak" step and to choose
        // between appending and truncating.
        log.append = true;
        log.OpenFile();
        log.Output("+more");
    }
    EXPECT_EQ(ReadAll(f), "new+more");
    EXPECT_EQ(ReadAll(fs::path(f.string() + ".bak")), "old");

    ConsoleLog none;
    ::testing::internal::CaptureStderr();
    // Without a name the logger turns its debugger output on before it prints, and that goes to
    // stderr here, where the capture finds the message.
    none.OpenFile();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(none.fileOutput);
    EXPECT_TRUE(none.debuggerOutput);
    EXPECT_NE(err.find("Error opening log file\r\n"), std::string::npos) << err;

    ConsoleLog bad;
    // Opening creates a missing file but not missing folders, so this path fails.
    bad.SetFileName((dir / "no" / "such" / "x.log").c_str());
    ::testing::internal::CaptureStderr();
    bad.OpenFile();
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(bad.fileOutput);
    EXPECT_NE(err.find("Error opening log file " + (dir / "no" / "such" / "x.log").string()), std::string::npos);
}

TEST_F(ConsoleLogTest, ConsoleSideGoesToStderr) {
    ConsoleLog log;
    // Set directly, with no OpenFile: the console output needs no file.
    log.consoleOutput = true;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    log.Output("to console");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to console");
}
