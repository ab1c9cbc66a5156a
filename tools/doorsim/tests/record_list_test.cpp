// Access records a test states: the record list file given to the program
// (records=FILE and the "records" command), pulled over both station
// protocols, and the made-up records of logs=N and "logs" whose times stay
// valid past 59 records.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestPaths.h"
#include "egserver/device/NQEGDeviceApi.h"
#include "tools/doorsim/RecordList.h"
#include "tools/doorsim/tests/device_fixture.h"
#include "tests/support/TestChild.h"

using namespace devtest;

namespace {

// kdx-doorsim as a child: its output lines, and command lines on its input.
class SimProcess {
public:
    // A failed ASSERT leaves a test body early, so the destructor is what ends and reaps the child
    // then. Stop() resets what it releases, which makes a second call harmless.
    ~SimProcess() { Stop(); }
    // Its exit status when it ended before "ready" (-1 when it got ready).
    int Start(std::vector<std::string> args) {
        int in[2], out[2];
        // Results below zero stand apart from exit statuses: -1 is ready, -2 is no child, -3 is a
        // child that did not exit normally.
        if (::pipe(in) != 0 || ::pipe(out) != 0) return -2;
        const std::string exe = kdx_test::BinDir() + "/kdx-doorsim";
        args.insert(args.begin(), exe);
        // The child's error stream goes into the same pipe as its output, so the reason for a
        // refused start ends up in Output().
        pid_ = kdx_test::StartChild(
            exe, args,
            kdx_test::ChildFiles().Dup2(in[0], 0).Dup2(out[1], 1).Dup2(out[1], 2).Close(in[1]).Close(out[0]));
        ::close(in[0]);
        ::close(out[1]);
        // The parent has closed its copies of the child's ends by now. With out[1] still open
        // here, the read loop below would never see the end of the output of a child that exits
        // early.
        in_ = in[1];
        out_ = ::fdopen(out[0], "r");
        if (pid_ < 0) return -2;
        char line[4096];
        while (std::fgets(line, sizeof line, out_)) {
            output_ += line;
            int mctp = 0, http = 0;
            if (std::sscanf(line, "station A mctp %d http %d", &mctp, &http) == 2) mctp_ = mctp, http_ = http;
            if (std::string(line) == "ready\n") return -1;
        }
        // The output ended without "ready", so the child is on its way out and the wait may block.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // The process is reaped, and Stop() must not signal a pid that the system may have given
        // to another process.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    }
    // Sends one line and blocks for one line of answer, so commands and answers stay paired as
    // long as the program answers each command with a single line. A failed write or an ended
    // output gives "".
    std::string Command(const std::string& line) {
        const std::string l = line + "\n";
        if (::write(in_, l.data(), l.size()) != ssize_t(l.size())) return "";
        char answer[4096];
        // The -1 drops the newline that fgets keeps at the end of the line.
        return std::fgets(answer, sizeof answer, out_) ? std::string(answer, std::strlen(answer) - 1) : "";
    }
    void Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (in_ >= 0) ::close(in_), in_ = -1;
        if (out_) std::fclose(out_), out_ = nullptr;
    }
    const std::string& Output() const { return output_; }
    // Ports of the station named A, taken from its start line; they stay 0 when no such line came.
    int mctp_ = 0, http_ = 0;

private:
    pid_t pid_ = -1;
    int in_ = -1;
    std::FILE* out_ = nullptr;
    std::string output_;
};

// Times are decimal HHMMSS numbers: 90760 splits into hour 9, minute 7 and second 60, and fails on
// the second.
bool ValidTime(uint32_t t) { return t / 10000 < 24 && t / 100 % 100 < 60 && t % 100 < 60; }

class RecordList : public DeviceTest {
protected:
    std::string WriteFile(const std::string& name, const std::string& text) {
        const std::string path = (root_ / name).string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the program is told its path.
        std::ofstream(path) << text;
        return path;
    }
};

}  // namespace

TEST(RecordListLine, ParsesValidRecordsAndRefusesTheRest) {
    doorsim::ListedRecord r;
    // Blanks after the commas are accepted.
    ASSERT_TRUE(doorsim::ParseRecordLine("1000, 20261201090700, 2, 1", &r));
    EXPECT_EQ(r.card, "1000");
    EXPECT_EQ(r.date, 20261201u);
    // The time is a number, so 090700 loses its leading zero.
    EXPECT_EQ(r.time, 90700u);
    EXPECT_EQ(r.door, 2);
    EXPECT_EQ(r.kind, 1);
    // 2024 is a leap year, so 29 February passes here, while the same day of 2023 is refused
    // below. Door 0 is accepted too.
    ASSERT_TRUE(doorsim::ParseRecordLine("7,20240229235959,0,3", &r));
    for (const char* bad :
         {"1000,20261201090760,1,1", "1000,20261201240000,1,1", "1000,20230229080000,1,1", "1000,20261301080000,1,1",
          "1000,2026120108000,1,1", "1000,20261201080000,16,1", "x,20261201080000,1,1", "1000,20261201080000,1",
          "1000,20261201080000,1,1,9", "-1,20261201080000,1,1", "99999999999,20261201080000,1,1"})
        EXPECT_FALSE(doorsim::ParseRecordLine(bad, &r)) << bad;
    // Made-up records a second apart wrap into the next minute, hour and day.
    EXPECT_EQ(doorsim::TimeAfter(80000, 59), 80059u);
    // 08:00:00 plus 60 seconds is 08:01:00, not 80060.
    EXPECT_EQ(doorsim::TimeAfter(80000, 60), 80100u);
    EXPECT_EQ(doorsim::TimeAfter(0, 3600), 10000u);
    // The time wraps to midnight; the function returns no date, so a day change is not visible in
    // the result.
    EXPECT_EQ(doorsim::TimeAfter(235959, 1), 0u);
}

TEST_F(RecordList, ListedAndMadeUpRecordsArePulledOverBothProtocols) {
    // A comment line, an empty line, a card with leading zeros and a record of kind 3 are mixed
    // in, and the four records fall on two days.
    const std::string list = WriteFile("week.txt",
                                       "# card,time,door,kind\n"
                                       "1000,20261201090700,1,1\n"
                                       "\n"
                                       "1000,20261201175500,2,1\n"
                                       "0001001,20261202083000,1,1\n"
                                       "205,20261202120000,3,3\n");
    SimProcess sim;
    ASSERT_EQ(sim.Start({"--station", "name=A,logs=70,records=" + list}), -1) << sim.Output();
    const std::string more = WriteFile("more.txt", "1002,20261201180500,1,1\n");
    // The last argument is the file number within the day, so this record is pulled into
    // 20261201_2.log2 and not into the first file of that day.
    EXPECT_EQ(sim.Command("records A " + more + " 2"), "ok 1");
    // 3700 records a second apart run past both a minute and an hour.
    EXPECT_EQ(sim.Command("logs A 20261203 1 3700"), "ok 3700");
    EXPECT_EQ(sim.Command("records A /nonexistent/list"), "error cannot read /nonexistent/list");

    void* pull = NQEGStartLogRecord("127.0.0.1", sim.mctp_, "admin", "pass", host_.get());
    ASSERT_NE(pull, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Units("20261203_1.log2").size() == 3700; }, 60000));
    ASSERT_TRUE(WaitUntil([&] { return Units("20240101_1.log2").size() == 70; }, 60000));
    EXPECT_EQ(NQEGStopLogRecord(pull), 1);

    const auto day1 = Units("20261201_1.log2");
    ASSERT_EQ(day1.size(), 2u);
    // The pull pads card numbers with zeros to ten digits, so "0001001" from the list reads back
    // as "0000001001".
    EXPECT_STREQ(day1[0].cardNum, "0000001000");
    EXPECT_EQ(day1[0].time, 90700u);
    EXPECT_EQ(day1[0].door, 1u);
    EXPECT_EQ(day1[0].type, 1u);
    EXPECT_EQ(day1[1].time, 175500u);
    EXPECT_EQ(day1[1].door, 2u);
    const auto day1b = Units("20261201_2.log2");
    ASSERT_EQ(day1b.size(), 1u);
    EXPECT_STREQ(day1b[0].cardNum, "0000001002");
    const auto day2 = Units("20261202_1.log2");
    ASSERT_EQ(day2.size(), 2u);
    EXPECT_STREQ(day2[0].cardNum, "0000001001");
    // For kind 3 the number arrives as text, and the card number stays empty.
    EXPECT_EQ(day2[1].type, 3u);
    EXPECT_STREQ(day2[1].text, "205");
    EXPECT_STREQ(day2[1].cardNum, "");
    // Every made-up record has a time that exists, all of them distinct.
    for (const char* file : {"20240101_1.log2", "20261203_1.log2"}) {
        // A repeated time would make the set smaller than the record count.
        std::set<uint32_t> times;
        for (const DEVICE_LOG_UNIT& u : Units(file)) {
            EXPECT_TRUE(ValidTime(u.time)) << file << " " << u.time;
            times.insert(u.time);
        }
        EXPECT_EQ(times.size(), Units(file).size()) << file;
    }
    // The first record is at 08:00:00, so index 60 is 08:01:00 and index 3600 is 09:00:00.
    EXPECT_EQ(Units("20261203_1.log2")[60].time, 80100u);
    EXPECT_EQ(Units("20261203_1.log2")[3600].time, 90000u);

    // The HTTP side holds the same records behind the made-up items, with their card numbers.
    char* cookie = nullptr;
    ASSERT_EQ(NQNET_KDXLogin("127.0.0.1", sim.http_, 0, "admin", "webpass", &cookie, nullptr), 0);
    void* http = NQNET_KDXStartHTTPLogRecord(false, "127.0.0.1", sim.http_, 0, cookie, host_.get());
    ASSERT_NE(http, nullptr);
    // The HTTP pull keeps one file per day with number 0, so the two records of file 1 and the one
    // of file 2 add up to three.
    const bool pulled = WaitUntil([&] { return Units("20261201_0.log2").size() == 3; }, 60000);
    // The pull is stopped and the cookie freed before the result is asserted, so a timeout does
    // not leave them behind.
    NQNET_KDXStopHTTPLogRecord(http);
    std::free(cookie);
    ASSERT_TRUE(pulled);
    const auto items = Units("20261201_0.log2");
    // Ids count on through the station: 70 made-up records come first, the four from the list take
    // 71 to 74, and the one added by command gets 75.
    EXPECT_EQ(items[0].id, 71u);
    // Over HTTP the card number comes without the padding.
    EXPECT_STREQ(items[0].cardNum, "1000");
    EXPECT_EQ(items[0].time, 90700u);
    EXPECT_EQ(items[2].id, 75u);
    EXPECT_STREQ(items[2].cardNum, "1002");
    for (const DEVICE_LOG_UNIT& u : Units("20240101_0.log2")) EXPECT_TRUE(ValidTime(u.time)) << u.time;
}

TEST_F(RecordList, ABadListOrKeyEndsTheProgramWithItsReason) {
    const std::string bad = WriteFile("bad.txt", "1000,20261201090700,1,1\n1000,20261201096000,1,1\n");
    SimProcess sim;
    EXPECT_EQ(sim.Start({"--station", "name=A,records=" + bad}), 2);
    EXPECT_NE(sim.Output().find("bad.txt:2:"), std::string::npos) << sim.Output();
    SimProcess typo;
    // The key is "log" instead of "logs": an unknown key ends the program and is not skipped.
    EXPECT_EQ(typo.Start({"--station", "name=A,log=5"}), 2);
    EXPECT_NE(typo.Output().find("unknown station key \"log\""), std::string::npos) << typo.Output();
    // --help names every option and station key and ends at once.
    SimProcess help;
    EXPECT_EQ(help.Start({"--help"}), 0);
    for (const char* key :
         {"--station", "--search",   "--connections", "name=",     "addr=",     "mctp=",        "http=",    "https=",
          "tls=",      "fixed=",     "user=",         "password=", "webuser=",  "webpassword=", "pin=",     "importpw=",
          "openmode=", "hexcards=",  "mac=",          "model=",    "talk=",     "logs=",        "records=", "drop=",
          "slow=",     "malformed=", "truncated=",    "lie=",      "othercert="})
        EXPECT_NE(help.Output().find(key), std::string::npos) << key;
}
