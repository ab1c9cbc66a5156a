// The built KDXServer-wine, started headless in a temporary program folder
// and driven from outside: a TLS client made from the socket layer logs in
// and runs the data commands, the sqlite3 shell reads the rows, signals end
// the server, and a damaged file is restored at the next start.
//
// Sections: helpers / fixture / first start and login / data
// commands / operator accounts / persons, portraits and record files /
// rights / second start / exit and restore
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/crypto/scram.h"
#include "common/records/AttendanceRecords.h"
#include "common/records/PersonelUnit.h"
#include "common/records/UserUnit.h"
#include "server-wine/tests/wine_client.h"
#include "server/protocol/DataImport.h"
#include "server/app/tests/server_process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using servertest::PortOpen;
using servertest::WaitFor;

namespace {
// ---- helpers ---------------------------------------------------------------------
constexpr const char* kProgram = "KDXServer-wine";
constexpr const char* kLogFolder = "Trans_Log";
using winetest::CookieOf;
using winetest::kError;
using winetest::kOk;
using winetest::Request;
using winetest::Sqlite;

// The one record a get answered; zeroed (and a failure) when the answer is
// not exactly one.
template <typename Record>
Record OneRecord(const std::string& body) {
    Record r{};
    EXPECT_EQ(body.size(), sizeof r);
    if (body.size() == sizeof r) std::memcpy(&r, body.data(), sizeof r);
    return r;
}

// ---- fixture --------------------------------------------------------------------------
// A fresh server for each test, also when the whole program runs in one
// process (the tests leave accounts, devices and record files behind); the
// exit and restore test ends its own.
class WineProgram : public ::testing::Test {
protected:
    void SetUp() override { MakeServer(); }
    void TearDown() override { EndServer(); }
    static void MakeServer() {
        port_ = FreePort();
        home_ = servertest::MakeServerFolder("kdx-wine", port_, "VerifierIterations=4096\r\n", kProgram);
        // The record disk: the second drive, a folder of the test.
        fs::create_directories(home_ / "disk");
        setenv("KDX_DRIVES", ("D=" + (home_ / "disk").string()).c_str(), 1);
        Start();
    }
    static void EndServer() {
        if (pid_ > 0) Stop();
        unsetenv("KDX_DRIVES");
        std::error_code ec;
        fs::remove_all(home_, ec);
    }

    static void Start() {
        pid_ = servertest::SpawnServer(home_, kProgram);
        ASSERT_GT(pid_, 0);
        ASSERT_TRUE(WaitFor([] { return PortOpen(port_); })) << readAll(home_ / "server.out");
        ASSERT_TRUE(WaitFor([] { return Log().find("KDXServer-wine is running") != std::string::npos; }));
    }
    // SIGTERM and the exit status.
    static int Stop() {
        kill(pid_, SIGTERM);
        const int status = servertest::WaitStatus(pid_);
        pid_ = -1;
        return status;
    }
    static std::string Log() { return servertest::ServerLog(home_, kLogFolder); }
    static fs::path Data(const char* name) { return home_ / "Data" / name; }

    static std::string Login(const std::string& user = "quorv", const std::string& password = "quorv") {
        return Request(home_, port_, "login", {}, "user=" + user + "&password=" + password);
    }
    static std::string AdminCookie() {
        const std::string cookie = CookieOf(Login());
        EXPECT_EQ(cookie.size(), 32u);
        return cookie;
    }
    static std::string Do(const std::string& action, const std::string& cookie, const std::string& body = {}) {
        return Request(home_, port_, action, cookie, body);
    }

    static inline fs::path home_;
    static inline int port_ = 0;
    static inline pid_t pid_ = -1;
};

// ---- first start and login ----------------------------------------------------------------
TEST_F(WineProgram, FirstStartMakesBothFilesAndTheDefaultAdministratorLogsIn) {
    for (const char* f : {"serverdata.db3", "serverdata.db3.backup", "clientlog.db3", "clientlog.db3.backup",
                          "server.crt", "server.key", "secret.key"})
        EXPECT_TRUE(fs::exists(Data(f))) << f;
    EXPECT_NE(Log().find("First start: created"), std::string::npos);
    EXPECT_EQ(Sqlite(Data("serverdata.db3"), "SELECT ListenIP, ListenPort FROM NetworkCfg"),
              "127.0.0.1|" + std::to_string(port_));

    EXPECT_EQ(Login("Quorv", "quorv"), "Response=Error\r\nMessage=Login failed\r\n\r\n");
    const std::string body = Login();
    EXPECT_EQ(body.rfind("Response=Success\r\nRight=-1\r\nCookie=", 0), 0u) << body;
    // Kept as a verifier; the login is in the operation log.
    EXPECT_EQ(Sqlite(Data("serverdata.db3"), "SELECT UserName, Operate, substr(Password, 1, 19) FROM tbUser"),
              "quorv|-1|SCRAM-SHA-256$4096:");
    EXPECT_NE(Sqlite(Data("clientlog.db3"), "SELECT USER, OPERATE, DETAIL FROM tbOperLog").find("quorv|1|"),
              std::string::npos);
    // Without a cookie nothing is served.
    EXPECT_EQ(Do("getloginduration", ""), "Response=Error\r\nMessage=Authentication Required\r\n\r\n");
}

// ---- data commands ----------------------------------------------------------------------------
TEST_F(WineProgram, WorkShiftsLockTimeAndHolidays) {
    const std::string c = AdminCookie();
    const std::string shift = "setworkshift&oper=0&id=3&name=Day&periodunit=1&periodcount=2&timeframes=5&dates=127";
    EXPECT_EQ(Do(shift, c), kOk);
    EXPECT_EQ(Do(shift, c), kError) << "an id that exists inserts nothing";
    const std::string shifts = Do("getworkshift", c);
    ASSERT_EQ(shifts.size(), 84u);
    EXPECT_EQ(shifts[0], '\x03');
    EXPECT_STREQ(shifts.c_str() + 4, "Day");
    EXPECT_EQ(Sqlite(Data("serverdata.db3"), "SELECT * FROM tbWorkShift"), "3|Day|1|2|5|127");

    EXPECT_EQ(Do("setloginduration&duration=30", c), kOk);
    EXPECT_EQ(Do("getloginduration", c), "Response=Success\r\nduration=30\r\n\r\n");
    const std::string ini = readAll(Data("config.ini"));
    EXPECT_NE(ini.find("[ServerCfg]"), std::string::npos);
    EXPECT_NE(ini.find("LockTime=30"), std::string::npos);

    EXPECT_EQ(Do("setholiday&year=2026&month=5&day=1&remark=May%20Day&oper=0", c), kOk);
    EXPECT_EQ(Do("setholiday&year=2026&month=5&day=1&remark=Labour%20Day&oper=0", c), kOk);
    EXPECT_EQ(Sqlite(Data("serverdata.db3"), "SELECT fdYear, fdMonth, fdDay, fdRemark FROM tbHoliday"),
              "2026|5|1|Labour Day");
    EXPECT_EQ(Do("getholiday&year=2026", c).size(), 134u);
}

TEST_F(WineProgram, PersonsDevicesAndTheirOperationLog) {
    const std::string c = AdminCookie();
    ASSERT_EQ(Sqlite(Data("serverdata.db3"),
                     "INSERT INTO tbPersonel (ID, PersonName, RoomNum, CardNum) VALUES (7, 'Ann Lee', 301, 'AB12'), "
                     "(9, 'Bob', 302, 'AB123')"),
              "");
    EXPECT_EQ(Do("getmaxpersonnum", c), "Response=Success\r\nmaxpersonnum=9\r\n\r\n");
    const std::string ann = Do("querypersonel&type=1&exact=0&value=lee", c);
    ASSERT_EQ(ann.size(), sizeof(PERSONEL_UNIT));
    PERSONEL_UNIT p{};
    std::memcpy(&p, ann.data(), sizeof p);
    EXPECT_EQ(p.ID, 7u);
    EXPECT_STREQ(p.PersonName, "Ann Lee");
    EXPECT_EQ(Do("querypersonel&type=4&exact=0&value=AB12", c).size(), 2 * sizeof(PERSONEL_UNIT));
    EXPECT_EQ(Do("querypersonel&type=4&exact=1&value=AB12", c).size(), sizeof(PERSONEL_UNIT));
    EXPECT_EQ(Do("querypersonel&type=1&exact=0&value=%27%20OR%20%27%27%3D%27", c), "");

    // A device: its row (password sealed), its object, its log rows.
    EXPECT_EQ(Do("adddevice&type=1283&name=Gate&addr=127.0.0.9&user=admin&password=s3cret&rtspport=554", c), kOk);
    EXPECT_EQ(Do("adddevice&type=1283&name=Again&addr=127.0.0.9&user=admin&password=x", c), kError)
        << "an address already listed";
    const std::string row = Sqlite(Data("serverdata.db3"), "SELECT ID, Name, Host, Password FROM tbDevice");
    EXPECT_EQ(row.rfind("10|Gate|127.0.0.9|kdx1:", 0), 0u) << row;
    EXPECT_EQ(row.find("s3cret"), std::string::npos);
    EXPECT_EQ(Do("modifydevice&id=10&type=1283&name=Front%20gate&addr=127.0.0.9&user=admin&password=s3cret", c), kOk);
    EXPECT_EQ(Do("synclogfromdevice&chan=10", c).rfind("Response=Success\r\n&", 0), 0u);
    EXPECT_EQ(Do("deletedevice&id=10", c), kOk);
    EXPECT_EQ(Do("deletedevice&id=10", c), kError);
    EXPECT_EQ(Sqlite(Data("serverdata.db3"), "SELECT COUNT(*) FROM tbDevice"), "0");
    EXPECT_EQ(Sqlite(Data("clientlog.db3"), "SELECT USER, OPERATE, DETAIL FROM tbOperLog WHERE OPERATE <> '1'"),
              "quorv|6|Gate\nquorv|8|Front gate\nquorv|7|Front gate");

    // No device: no cards, no schedules; the search finds nothing here.
    EXPECT_EQ(Do("getcardfromdevice&chan=40", c), "");
    EXPECT_EQ(Do("setgroupscheduletodevice&chan=40", c), "Response=Error\r\nErrorCode=0\r\n\r\n");
    EXPECT_EQ(Do("searchdevice", c), "");
}

// The attendance and report-schedule commands are KDXServer's, over this
// build's file: what a set stores reads back, the limits refuse, the mail
// password is sealed and never answered.
TEST_F(WineProgram, AttendanceCommandsWriteAndReadBackTheirRecords) {
    const std::string c = AdminCookie();
    const std::string db = Data("serverdata.db3").string();
    EXPECT_EQ(Do("settimeframe&oper=0&id=0&name=Day&startcheckin=73000&checkin=83000&endcheckin=93000"
                 "&delayallow=5&startcheckout=170000&checkout=173000&endcheckout=235959&earlyallow=10",
                 c),
              kOk);
    EXPECT_EQ(Do("settimeframe&oper=0&id=0&name=" + std::string(64, 'n'), c), kError) << "a name over its field";
    EXPECT_EQ(Do("settimeframe&oper=1&id=9&name=None", c), kError) << "a change without its row";
    const auto t = OneRecord<TIMEFRAME_UNIT>(Do("gettimeframe", c));
    EXPECT_EQ(t.id, 1);
    EXPECT_STREQ(t.name, "Day");
    EXPECT_EQ(t.checkin, 83000);
    EXPECT_EQ(t.earlyallow, 10);
    EXPECT_EQ(Sqlite(db, "SELECT ID, fdName, fdCheckOutTime FROM tbTimeFrame"), "1|Day|173000");

    const std::string leave =
        "setleaverecord&oper=0&id=0&personid=12&sdate=20260301&stime=90000&edate=20260302"
        "&etime=180000&cdate=20260228&ctime=235959&leavecategroyid=3&askreason=Flu"
        "&approvalstate=1&approvalreason=ok&remark=";
    EXPECT_EQ(Do(leave, c), kOk);
    const auto l = OneRecord<LEAVE_RECORD_UNIT>(Do("getleaverecord&personid=12", c));
    EXPECT_EQ(l.personid, 12);
    EXPECT_EQ(l.edate, 20260302);
    EXPECT_EQ(l.leavecategroyid, 3);
    EXPECT_STREQ(l.askreason, "Flu");
    EXPECT_EQ(Do("getleaverecord&personid=13", c), "");

    EXPECT_EQ(Do("setreportschedule&oper=0&id=0&name=Daily&sendtime=65537&timeframetype=0&staffgroup=0"
                 "&mail=hr%40example.org&reporttype=1&mailsub=Attendance&mailtext=Attached",
                 c),
              kOk);
    const auto r = OneRecord<REPORT_SCHEDULE_UNIT>(Do("getreportschedule", c));
    EXPECT_EQ(r.id, 1);
    EXPECT_STREQ(r.name, "Daily");
    EXPECT_STREQ(r.mail, "hr@example.org");
    EXPECT_EQ(Sqlite(db, "SELECT fdID, fdSendTime, fdReceiver, fdLastSendDate FROM tbReportSchedule"),
              "1|65537|hr@example.org|0");

    EXPECT_EQ(Do("setsmtpserverinfo&serveraddr=mail.example.org&ssl=1&port=587&senderemail=reports%40example.org"
                 "&user=reports&password=s3cret",
                 c),
              kOk);
    const std::string smtp = Do("getsmtpserverinfo", c);
    const auto m = OneRecord<SMTP_SERVER_UNIT>(smtp);
    EXPECT_EQ(m.port, 587);
    EXPECT_STREQ(m.serveraddr, "mail.example.org");
    EXPECT_STREQ(m.password, "");
    EXPECT_EQ(smtp.find("s3cret"), std::string::npos);
    const std::string stored = Sqlite(db, "SELECT fdPassword FROM tbSmtpServer");
    EXPECT_EQ(stored.rfind("kdx1:", 0), 0u) << stored;

    // A group with a person in it goes; the person moves to no group.
    EXPECT_EQ(Do("setpersongroup&oper=0&id=4&name=Office&parentid=0&schid=0", c), kOk);
    ASSERT_EQ(Sqlite(db, "INSERT INTO tbPersonel (ID, PersonName, fdGroupID) VALUES (31, 'Cy', 4)"), "");
    EXPECT_EQ(Do("setpersongroup&oper=2&id=4", c), kOk);
    EXPECT_EQ(Sqlite(db, "SELECT fdGroupID FROM tbPersonel WHERE ID = 31"), "0");

    // The file keeps its journal as this build's restore expects it.
    EXPECT_EQ(Sqlite(db, "PRAGMA journal_mode"), "delete");

    // Logged under the commander, as the device commands are.
    EXPECT_NE(Sqlite(Data("clientlog.db3"), "SELECT USER, OPERATE, DETAIL FROM tbOperLog").find("quorv|16|Day"),
              std::string::npos);
}

// ---- operator accounts -------------------------------------------------------------------------
TEST_F(WineProgram, OperatorAccountsAreAddedChangedAndRemoved) {
    const std::string c = AdminCookie();
    const std::string db = Data("serverdata.db3").string();
    EXPECT_EQ(Do("setuser&oper=0&right=2", c, "user=clerk&password=pw%26one"), kOk);
    EXPECT_EQ(Do("setuser&oper=0&right=2", c, "user=CLERK&password=x"), kError) << "a name taken in another case";
    EXPECT_EQ(Sqlite(db, "SELECT ID, Operate, substr(Password, 1, 19) FROM tbUser WHERE UserName = 'clerk'"),
              "2|2|SCRAM-SHA-256$4096:");
    const std::string list = Do("getuserlist", c);
    ASSERT_EQ(list.size(), 2 * sizeof(USER_UNIT));
    USER_UNIT u[2];
    std::memcpy(u, list.data(), sizeof u);
    EXPECT_STREQ(u[0].UserName, "quorv");
    EXPECT_STREQ(u[1].UserName, "clerk");
    EXPECT_EQ(u[1].Operate, 2);
    EXPECT_EQ(list.find("SCRAM"), std::string::npos);

    // The new operator logs in; without the account right he gets no list.
    std::string clerk = CookieOf(Login("clerk", "pw%26one"));
    ASSERT_EQ(clerk.size(), 32u);
    EXPECT_EQ(Do("getuserlist", clerk), "");
    EXPECT_EQ(Do("setuser&oper=1&id=2&right=-1", clerk, "user=clerk"), kError);

    // A change (the password kept) ends his login; he logs in again with
    // the new rights.
    EXPECT_EQ(Do("setuser&oper=1&id=2&right=10", c, "user=clerk"), kOk);
    EXPECT_EQ(Do("getmaxpersonnum", clerk), "Response=Error\r\nMessage=Authentication Required\r\n\r\n");
    const std::string again = Login("clerk", "pw%26one");
    EXPECT_EQ(again.rfind("Response=Success\r\nRight=10\r\n", 0), 0u) << again;
    clerk = CookieOf(again);

    // Removed: his login ends and he logs in no more. The last master stays.
    EXPECT_EQ(Do("setuser&oper=2&id=2", c), kOk);
    EXPECT_EQ(Do("getmaxpersonnum", clerk), "Response=Error\r\nMessage=Authentication Required\r\n\r\n");
    EXPECT_EQ(Login("clerk", "pw%26one"), "Response=Error\r\nMessage=Login failed\r\n\r\n");
    EXPECT_EQ(Do("setuser&oper=2&id=1", c), kError);
    EXPECT_EQ(Do("setuser&oper=1&id=1&right=1", c, "user=quorv"), kError);
    EXPECT_EQ(Sqlite(db, "SELECT UserName, Operate FROM tbUser"), "quorv|-1");
    EXPECT_EQ(Sqlite(Data("serverdata.db3.backup"), "SELECT UserName FROM tbUser"), "quorv") << "the backup follows";
    EXPECT_EQ(Sqlite(Data("clientlog.db3"), "SELECT USER, OPERATE, DETAIL FROM tbOperLog WHERE OPERATE IN (3, 4, 5)"),
              "quorv|3|clerk\nquorv|5|clerk\nquorv|4|clerk");
}

// ---- persons, portraits and record files -----------------------------------------------------------
// The blocks of a log query's reply: {u32 name length, name, u32 date, u32
// index, u32 size, the file's bytes}; a block cut short ends the list.
struct LogBlock {
    std::string name;
    uint32_t date = 0, index = 0;
    std::string bytes;
};
std::vector<LogBlock> LogBlocks(const std::string& reply) {
    std::vector<LogBlock> read;
    for (size_t at = 0; at + 4 <= reply.size();) {
        uint32_t n = 0, size = 0;
        std::memcpy(&n, reply.data() + at, 4);
        if (reply.size() - at < 16 + size_t(n)) break;
        LogBlock b{reply.substr(at + 4, n), 0, 0, {}};
        std::memcpy(&b.date, reply.data() + at + 4 + n, 4);
        std::memcpy(&b.index, reply.data() + at + 8 + n, 4);
        std::memcpy(&size, reply.data() + at + 12 + n, 4);
        if (reply.size() - at - 16 - n < size) break;
        b.bytes = reply.substr(at + 16 + n, size);
        at += 16 + n + size;
        read.push_back(b);
    }
    return read;
}

TEST_F(WineProgram, PersonWritesPortraitsAndRecordFiles) {
    const std::string c = AdminCookie();
    const std::string accepted = "Response=Success\r\nMessage=Authentication accepted\r\n\r\n";
    EXPECT_EQ(Do("setpersonel&type=0&id=21&name=Dee%20Fox&roomnum=402&cardnum=CD34&account=3&cardenable=1", c),
              accepted);
    EXPECT_EQ(Do("setpersonel&type=0&id=21&name=Twice", c), kError) << "the id exists";
    EXPECT_EQ(Do("getmaxpersonnum", c), "Response=Success\r\nmaxpersonnum=21\r\n\r\n");
    EXPECT_EQ(Do("setpersonel&type=1&id=21&name=Dee%20Fox-Ray&roomnum=403&cardnum=CD34", c), accepted);
    PERSONEL_UNIT p = OneRecord<PERSONEL_UNIT>(Do("querypersonel&type=0&exact=1&value=21", c));
    EXPECT_STREQ(p.PersonName, "Dee Fox-Ray");
    EXPECT_EQ(p.RoomNum, 403u);
    EXPECT_STREQ(p.CardNum, "CD34");
    EXPECT_EQ(Do("setpersonel&type=2&id=0", c), kError) << "never every person";
    EXPECT_EQ(Do("setpersonel&type=2&id=21", c), accepted);
    EXPECT_EQ(Do("querypersonel&type=0&exact=1&value=21", c), "");
    EXPECT_EQ(Sqlite(Data("clientlog.db3"), "SELECT OPERATE, DETAIL FROM tbOperLog WHERE OPERATE IN (9, 10, 11)"),
              "9|00000021\n11|00000021\n10|00000021");

    // A portrait stored by an upload reads back by the person id; it lands
    // in the program's folder under the number, and a name that is no
    // number is refused.
    const std::string jpeg = std::string("\xff\xd8\r\n--jpeg\0data", 16);
    const std::string done = "Response=Success\r\nMessage=Upload Done\r\n\r\n";
    EXPECT_EQ(winetest::UploadPortrait(home_, port_, c, "00000021", jpeg), done);
    EXPECT_EQ(readAll(home_ / "Headportrait" / "00000021"), jpeg);
    EXPECT_EQ(Do("downloadheadportrait&personnum=21", c), jpeg);
    EXPECT_EQ(winetest::UploadPortrait(home_, port_, c, "00000021", "newer"), done) << "replaced whole";
    EXPECT_EQ(Do("downloadheadportrait&personnum=21", c), "newer");
    for (const char* name : {"../00000023", "23.jpg", "", "12345678901"})
        EXPECT_EQ(winetest::UploadPortrait(home_, port_, c, name, jpeg), kError) << name;
    EXPECT_EQ(winetest::UploadPortrait(home_, port_, c, "00000023", ""), kError) << "an empty file";
    EXPECT_FALSE(fs::exists(home_ / "00000023"));
    fs::create_directories(home_ / "Headportrait" / "22");
    EXPECT_EQ(Do("downloadheadportrait&personnum=22", c), "") << "a folder is no portrait";
    EXPECT_EQ(Do("downloadheadportrait&personnum=23", c), "");

    // Record files of a device, as its log pull files them, listed by day.
    ASSERT_EQ(Do("adddevice&type=1283&name=Gate&addr=127.0.0.9&user=admin&password=pw", c), kOk);
    const fs::path folder = home_ / "disk" / "KDXLog" / "Gate";
    fs::create_directories(folder);
    std::ofstream(folder / "20260301_1.log", std::ios::binary) << std::string(704, 'a');
    std::ofstream(folder / "20260302_1.log", std::ios::binary) << std::string(2 * 704, 'b');
    std::ofstream(folder / "20260402_1.log", std::ios::binary) << std::string(704, 'c');
    std::ofstream(folder / "notes.txt") << "not a record file";
    const std::string blocks = Do("logquery&type=0&chan=0&starttime=20260301&endtime=20260331", c);
    const std::vector<LogBlock> read = LogBlocks(blocks);
    ASSERT_EQ(read.size(), 2u) << blocks.size();
    EXPECT_EQ(read[0].name, "Gate");
    EXPECT_EQ(read[0].date, 20260301u);
    EXPECT_EQ(read[0].bytes, std::string(704, 'a'));
    EXPECT_EQ(read[1].date, 20260302u);
    EXPECT_EQ(read[1].bytes, std::string(2 * 704, 'b'));
    EXPECT_EQ(Do("logquery&type=0&chan=10&starttime=20260401&endtime=20260430", c).size(), 16 + 4 + 704u);
    EXPECT_EQ(Do("logquery&type=0&chan=20&starttime=20260101&endtime=20261231", c), "") << "no such device";
}

// ---- configuration import ---------------------------------------------------------------------
template <typename Record>
std::string Block(const std::vector<Record>& records) {
    return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(Record));
}

// Each kind replaces its table whole, in its own form here (persons in the
// older columns, work shifts in tbWorkShift) or KDXServer's (the attendance
// tables), and a block that cannot go in whole changes nothing.
TEST_F(WineProgram, AConfigurationImportReplacesEachTableWholeOrNotAtAll) {
    const std::string c = AdminCookie();
    const std::string db = Data("serverdata.db3").string();
    int imported = 0;
    auto import = [&](uint32_t kind, const std::string& block, const std::string& cookie = {}) {
        const std::string body = winetest::Import(home_, port_, cookie.empty() ? c : cookie, kind, block);
        imported += body == kOk;
        return body;
    };

    // Persons: every one replaced, each keeping its id; person schedules stay.
    ASSERT_EQ(Sqlite(db,
                     "INSERT INTO tbPersonel (ID, PersonName) VALUES (5, 'Old'); "
                     "INSERT INTO tbPersonSchedule (fdPersonID, fdWorkShiftID) VALUES (5, 1)"),
              "");
    auto person = [](uint32_t id, const char* name) {
        PERSONEL_UNIT p{};
        p.ID = id;
        std::strcpy(p.PersonName, name);
        std::strcpy(p.CardNum, "C1");
        return p;
    };
    const std::string persons = Block<PERSONEL_UNIT>({person(21, "Ann"), person(22, "Bob")});
    EXPECT_EQ(import(0x4, persons), kOk);
    const std::string stored = "21|Ann|C1\n22|Bob|C1";
    EXPECT_EQ(Sqlite(db, "SELECT ID, PersonName, CardNum FROM tbPersonel ORDER BY ID"), stored);
    EXPECT_EQ(Sqlite(db, "SELECT fdPersonID FROM tbPersonSchedule"), "5");
    EXPECT_EQ(Do("querypersonel&type=1&exact=0&value=Bob", c).size(), sizeof(PERSONEL_UNIT));
    // A person twice, a block cut inside a record: nothing changes.
    EXPECT_EQ(import(0x4, Block<PERSONEL_UNIT>({person(30, "New"), person(31, "Dup"), person(31, "Dup")})), kError);
    EXPECT_EQ(import(0x4, persons.substr(0, persons.size() - 1)), kError);
    EXPECT_EQ(Sqlite(db, "SELECT ID, PersonName, CardNum FROM tbPersonel ORDER BY ID"), stored);

    // Time frames are KDXServer's table here: read back through its data
    // code; a frame twice undoes the whole block there too.
    auto frame = [](int32_t id, const char* name, int32_t checkin) {
        TIMEFRAME_UNIT t{};
        t.id = id;
        std::strcpy(t.name, name);
        t.checkin = checkin;
        return t;
    };
    EXPECT_EQ(import(0x10, Block<TIMEFRAME_UNIT>({frame(1, "Day", 83000), frame(2, "Night", 220000)})), kOk);
    const std::string frames = Do("gettimeframe", c);
    ASSERT_EQ(frames.size(), 2 * sizeof(TIMEFRAME_UNIT));
    TIMEFRAME_UNIT night{};
    std::memcpy(&night, frames.data() + sizeof night, sizeof night);
    EXPECT_STREQ(night.name, "Night");
    EXPECT_EQ(night.checkin, 220000);
    EXPECT_EQ(import(0x10, Block<TIMEFRAME_UNIT>({frame(3, "Late", 1), frame(3, "Late", 1)})), kError);
    EXPECT_EQ(Sqlite(db, "SELECT ID, fdName FROM tbTimeFrame ORDER BY ID"), "1|Day\n2|Night");

    // Work shifts: the newer list becomes older shifts (one frame as its bit,
    // its days as the dates); one with two frames has no older form.
    EXPECT_EQ(import(0x20, R"({"list": [{"id": 3, "name": "Early", "perid_unit": 0, "timeframe_to_days": "2:62"},)"
                           R"( {"id": 4, "name": "Free", "perid_unit": 1, "timeframe_to_days": ""}]})"),
              kOk);
    const std::string shifts = "3|Early|0|4|62\n4|Free|1|0|0";
    EXPECT_EQ(Sqlite(db, "SELECT ID, fdName, fdPeridUnit, fdTimeFrames, fdDates FROM tbWorkShift ORDER BY ID"), shifts);
    EXPECT_EQ(Do("getworkshift", c).size(), 2 * 84u);
    EXPECT_EQ(
        import(0x20, R"({"list": [{"id": 5, "name": "Split", "perid_unit": 0, "timeframe_to_days": "1:1;2:2"}]})"),
        kError);
    EXPECT_EQ(import(0x20, "not a list"), kError);
    EXPECT_EQ(Sqlite(db, "SELECT ID, fdName, fdPeridUnit, fdTimeFrames, fdDates FROM tbWorkShift ORDER BY ID"), shifts);

    // Holidays (the remark in this build's 8-bit form), a group, the mail
    // server (its password sealed) and the recent addresses.
    HOLIDAY_UNIT h{2026, 12, 25, "Christmas"};
    EXPECT_EQ(import(0x80, Block<HOLIDAY_UNIT>({h})), kOk);
    EXPECT_EQ(Sqlite(db, "SELECT fdYear, fdMonth, fdDay, fdRemark FROM tbHoliday"), "2026|12|25|Christmas");
    PERSON_GROUP_UNIT g{};
    g.id = 6;
    std::strcpy(g.name, "Office");
    EXPECT_EQ(import(0x8, Block<PERSON_GROUP_UNIT>({g})), kOk);
    EXPECT_EQ(Do("getpersongroup", c).size(), sizeof g);
    SMTP_SERVER_UNIT m{};
    m.ssl = 1;
    m.port = 465;
    std::strcpy(m.serveraddr, "mail.example.org");
    std::strcpy(m.password, "s3cret");
    EXPECT_EQ(import(0x8000, Block<SMTP_SERVER_UNIT>({m})), kOk);
    EXPECT_EQ(Sqlite(db, "SELECT fdServerAddr, substr(fdPassword, 1, 5) FROM tbSmtpServer"), "mail.example.org|kdx1:");
    RECENT_EMAIL_ADDR_UNIT a{"hr@example.org"}, b{"boss@example.org"};
    EXPECT_EQ(import(0x10000, Block<RECENT_EMAIL_ADDR_UNIT>({a, b, a})), kOk);
    EXPECT_EQ(Do("getrecentemailaddr", c).size(), 2 * sizeof a);

    // Devices: the ids 10, 20, ... whatever they had, the passwords sealed,
    // the device objects following (the record-file listing names them).
    ASSERT_EQ(Do("adddevice&type=1283&name=Old&addr=127.0.0.5&user=admin&password=pw", c), kOk);
    auto device = [](const char* name, const char* host) {
        DeviceImportRecord d{};
        d.type = 0x0503;
        std::strcpy(d.name, name);
        std::strcpy(d.host, host);
        std::strcpy(d.user, "admin");
        std::strcpy(d.password, "s3cret");
        d.rtspPort = 554;
        return d;
    };
    EXPECT_EQ(import(0x2, Block<DeviceImportRecord>({device("Gate", "127.0.0.6"), device("Door", "127.0.0.7")})), kOk);
    const std::string rows = Sqlite(db, "SELECT ID, Name, Host, substr(Password, 1, 5) FROM tbDevice ORDER BY ID");
    EXPECT_EQ(rows, "10|Gate|127.0.0.6|kdx1:\n20|Door|127.0.0.7|kdx1:");
    fs::create_directories(home_ / "disk" / "KDXLog" / "Door");
    std::ofstream(home_ / "disk" / "KDXLog" / "Door" / "20260301_1.log", std::ios::binary) << "x";
    EXPECT_EQ(Do("logquery&type=0&chan=20&starttime=20000101&endtime=20991231", c).size(), 16 + 4 + 1u);

    // Record files: each block's file lands in its device's folder as the
    // log pull names it, an older one replaced whole; the log query reads
    // them back byte for byte.
    auto files = [](std::vector<LogBlock> list) {
        std::string out;
        for (const LogBlock& b : list) {
            const uint32_t head[] = {uint32_t(b.name.size())}, tail[] = {b.date, b.index, uint32_t(b.bytes.size())};
            out.append(reinterpret_cast<const char*>(head), sizeof head).append(b.name);
            out.append(reinterpret_cast<const char*>(tail), sizeof tail).append(b.bytes);
        }
        return out;
    };
    const LogBlock gate{"Gate", 20260310, 1, std::string(704, 'g')},
        door{"Door", 20260301, 1, std::string(2 * 704, 'd')};
    EXPECT_EQ(import(0x100, files({gate, door})), kOk);
    auto stored_files = [&] { return LogBlocks(Do("logquery&type=0&chan=0&starttime=20260301&endtime=20260331", c)); };
    std::vector<LogBlock> read = stored_files();
    ASSERT_EQ(read.size(), 2u);
    for (const LogBlock& want : {gate, door}) {
        const auto got = std::find_if(read.begin(), read.end(), [&](const LogBlock& b) { return b.name == want.name; });
        ASSERT_NE(got, read.end()) << want.name;
        EXPECT_EQ(got->date, want.date);
        EXPECT_EQ(got->index, want.index);
        EXPECT_EQ(got->bytes, want.bytes) << want.name;
    }
    EXPECT_EQ(readAll(home_ / "disk" / "KDXLog" / "Gate" / "20260310_1.log"), gate.bytes);
    // A block for no device, one cut inside its file, one that is not whole
    // records: none of the block's files is written, none replaced.
    const LogBlock later{"Gate", 20260311, 1, std::string(704, 'h')}, again{"Door", 20260301, 1, std::string(704, 'e')};
    const std::string cut = files({later, again});
    for (const std::string& broken :
         {files({later, again, {"Nobody", 20260312, 1, std::string(704, 'n')}}),
          files({again, {"../Door", 20260312, 1, std::string(704, 'n')}}), cut.substr(0, cut.size() - 1),
          files({later, {"Door", 20260312, 1, std::string(700, 'n')}}), files({later, later})})
        EXPECT_EQ(import(0x100, broken), kError) << broken.size();
    read = stored_files();
    ASSERT_EQ(read.size(), 2u);
    for (const LogBlock& b : read) EXPECT_EQ(b.bytes, b.name == "Gate" ? gate.bytes : door.bytes) << b.name;
    for (const char* device : {"Gate", "Door"})
        for (const auto& e : fs::directory_iterator(home_ / "disk" / "KDXLog" / device))
            EXPECT_EQ(e.path().extension(), ".log") << e.path();
    EXPECT_FALSE(fs::exists(home_ / "disk" / "KDXLog" / "Gate" / "20260311_1.log"));

    // An operator without the personnel right changes no person.
    kdx::crypto::ScramVerifier v;
    ASSERT_TRUE(kdx::crypto::MakeVerifier("look", 4096, v));
    ASSERT_EQ(Sqlite(db, "INSERT INTO tbUser (UserName, Password, Operate) VALUES ('clerk', '" +
                             kdx::crypto::EncodeVerifier(v) + "', 16)"),
              "");
    const std::string clerk = CookieOf(Login("clerk", "look"));
    ASSERT_FALSE(clerk.empty());
    EXPECT_EQ(import(0x4, Block<PERSONEL_UNIT>({person(40, "No")}), clerk), kError);
    EXPECT_EQ(Sqlite(db, "SELECT ID, PersonName, CardNum FROM tbPersonel ORDER BY ID"), stored);

    // One operation-log row for each imported block.
    EXPECT_EQ(Sqlite(Data("clientlog.db3"), "SELECT COUNT(*) FROM tbOperLog WHERE OPERATE = '15'"),
              std::to_string(imported));
    EXPECT_EQ(imported, 9);
}

// ---- rights ---------------------------------------------------------------------------------------
TEST_F(WineProgram, AnOperatorGetsOnlyWhatHisRightsAdmit) {
    const std::string admin = AdminCookie();  // the first login makes the administrator
    kdx::crypto::ScramVerifier v;
    ASSERT_TRUE(kdx::crypto::MakeVerifier("look", 4096, v));
    ASSERT_EQ(Sqlite(Data("serverdata.db3"), "INSERT INTO tbUser (UserName, Password, Operate) VALUES ('viewer', '" +
                                                 kdx::crypto::EncodeVerifier(v) + "', 32)"),
              "");
    const std::string body = Login("viewer", "look");
    ASSERT_EQ(body.rfind("Response=Success\r\nRight=32\r\n", 0), 0u) << body;
    const std::string c = CookieOf(body);
    EXPECT_EQ(Do("getloginduration", c).rfind("Response=Success", 0), 0u);
    EXPECT_EQ(Do("setworkshift&oper=0&id=8&name=No", c), kError);
    EXPECT_EQ(Do("adddevice&type=1283&name=No&addr=127.0.0.8", c), kError);
    EXPECT_EQ(Sqlite(Data("serverdata.db3"), "SELECT COUNT(*) FROM tbWorkShift WHERE ID = 8"), "0");
    // The attendance commands admit by KDXServer's rights: reading time
    // frames needs none, writing them and reading the mail server need
    // the attendance right.
    const std::string frames = Sqlite(Data("serverdata.db3"), "SELECT COUNT(*) FROM tbTimeFrame");
    EXPECT_EQ(Do("gettimeframe", c).size(), std::stoul(frames) * sizeof(TIMEFRAME_UNIT));
    EXPECT_EQ(Do("settimeframe&oper=0&id=0&name=No", c), kError);
    EXPECT_EQ(Sqlite(Data("serverdata.db3"), "SELECT COUNT(*) FROM tbTimeFrame WHERE fdName = 'No'"), "0");
    EXPECT_EQ(Do("getsmtpserverinfo", c).find_first_not_of('\0'), std::string::npos) << "none of the settings";
    // Nor accounts, person writes or the record files.
    EXPECT_EQ(Do("getuserlist", c), "");
    EXPECT_EQ(Do("setuser&oper=0&right=32", c, "user=other&password=x"), kError);
    EXPECT_EQ(Do("setpersonel&type=0&id=41&name=No", c), kError);
    EXPECT_EQ(Do("downloadheadportrait&personnum=41", c), "");
    EXPECT_EQ(winetest::UploadPortrait(home_, port_, c, "00000041", "x"), kError);
    ASSERT_EQ(Do("adddevice&type=1283&name=Door&addr=127.0.0.7&user=admin&password=pw", admin), kOk);
    fs::create_directories(home_ / "disk" / "KDXLog" / "Door");
    std::ofstream(home_ / "disk" / "KDXLog" / "Door" / "20260301_1.log", std::ios::binary) << std::string(704, 'a');
    const std::string query = "logquery&type=0&chan=0&starttime=20000101&endtime=20991231";
    EXPECT_EQ(Do(query, c), "");
    EXPECT_EQ(Do(query, admin).size(), 16 + 4 + 704u);
    EXPECT_EQ(Sqlite(Data("serverdata.db3"), "SELECT COUNT(*) FROM tbUser WHERE UserName = 'other'"), "0");
    EXPECT_EQ(Sqlite(Data("serverdata.db3"), "SELECT COUNT(*) FROM tbPersonel WHERE ID = 41"), "0");
}

// ---- second start -----------------------------------------------------------------------------------
TEST_F(WineProgram, ASecondStartHandsOverAndEnds) {
    const pid_t second = servertest::SpawnServer(home_, kProgram);
    ASSERT_GT(second, 0);
    const int status = servertest::WaitStatus(second);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(WaitFor([] { return Log().find("Asked to show itself") != std::string::npos; }, 30s));
}

// ---- exit and restore ------------------------------------------------------------------------------
TEST_F(WineProgram, SigtermEndsInOrderAndADamagedFileIsRestoredAtTheNextStart) {
    AdminCookie();  // one more login row
    int status = Stop();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string log = Log();
    const size_t pulls = log.find("Log pulls stopped"), listener = log.find("Listener stopped"),
                 library = log.find("Device search ended, device-link library closed"),
                 stopped = log.find("KDXServer-wine stopped");
    ASSERT_NE(stopped, std::string::npos) << log;
    EXPECT_LT(pulls, listener);
    EXPECT_LT(listener, library);
    EXPECT_LT(library, stopped);

    // The next start backs up what this run wrote; then the file is damaged.
    Start();
    ASSERT_EQ(Stop(), 0);
    const std::string rows = Sqlite(Data("clientlog.db3"), "SELECT COUNT(*) FROM tbOperLog");
    std::ofstream(Data("clientlog.db3"), std::ios::binary | std::ios::trunc) << std::string(8192, '\x5a');

    Start();
    EXPECT_NE(Log().find("Restored"), std::string::npos);
    EXPECT_EQ(Sqlite(Data("clientlog.db3"), "SELECT COUNT(*) FROM tbOperLog"), rows);
    size_t kept = 0;
    for (const auto& e : fs::directory_iterator(home_ / "Data"))
        if (e.path().filename().string().starts_with("clientlog.db3.corrupt-")) {
            ++kept;
            EXPECT_EQ(readAll(e.path()), std::string(8192, '\x5a'));
        }
    EXPECT_EQ(kept, 1u);
    // The restored server serves as before.
    EXPECT_EQ(Do("getloginduration", AdminCookie()).rfind("Response=Success\r\nduration=", 0), 0u);
    EXPECT_EQ(Stop(), 0);
}

}  // namespace
