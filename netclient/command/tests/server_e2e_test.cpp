// The server request client against the built KDXServer, started headless in
// a program folder of its own: the two-step login and the pin it leaves, the
// JSON commands the server answers, the typed actions with the records they
// write and read back, and their refusal of a session the server does not
// know, event texts through the library's callback, the actions that reach a
// door station (a kdx-doorsim station the server logs in to), a host program
// that loads the library by name, and a server whose certificate changed.
//
// Sections: fixture / login and trust / JSON commands / typed actions /
//           persons / events / a door station /
//           a host without our headers / a changed certificate
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/json/ZBJson.h"
#include "common/records/AttendanceRecords.h"
#include "common/records/PersonelUnit.h"
#include "netclient/NQNetClient.h"
#include "netclient/command/tests/TlsPeer.h"
#include "server/app/tests/server_process.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
// ---- fixture --------------------------------------------------------------------------------------

constexpr const char* kHost = "127.0.0.1";
// The reply text for a cookie the server does not know. A JSON command hands it to the caller as
// an ordinary reply with result 0, while the typed actions turn the same refusal into -7.
constexpr const char* kRefusal = "Response=Error\r\nMessage=Authentication Required\r\n\r\n";

// Runs one server process and one client library for the whole suite. Records, accounts and the
// pinned certificate therefore outlive the test that made them, so a test must not count on an
// empty server and should use ids of its own. Tests that need first contact drop the pin
// themselves.
class ServerRequests : public ::testing::Test {
protected:
    // The order matters: folders, environment and config.ini have to exist before the server
    // starts, and KDX_HOME has to name the client's folder before NQNET_Startup. Setting KDX_HOME
    // after StartServer keeps it out of the environment of the server process started here.
    static void SetUpTestSuite() {
        root_ = new TempDir();
        server_ = root_->path / "server";
        client_ = root_->path / "client";
        fs::create_directories(server_ / "Data");
        fs::create_directories(client_);
        fs::create_directories(root_->path / "run");
        // A runtime directory has to be open to its owner alone, whatever mode the umask gave it
        // when it was created.
        fs::permissions(root_->path / "run", fs::perms::owner_all);
        // The final 1 replaces a value from the surrounding session, so that processes started
        // from here use folders inside the temporary root.
        setenv("XDG_RUNTIME_DIR", (root_->path / "run").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_->path / "config").c_str(), 1);
        // Without these two variables a child process finds no desktop to open a window on.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // The link lets the server be started from its own folder, next to its Data directory,
        // while the binary stays in the build tree.
        fs::create_symlink(fs::path(kdx_test::BinDir()) / "KDXServer", server_ / "KDXServer");
        // Chosen before the configuration is written, because the server's ListenPort and the
        // client calls must use the same number.
        port_ = FreePort();
        // Few derivation rounds keep each login short under the sanitizers.
        std::ofstream(server_ / "Data" / "config.ini")
            << "[KDXServer]\r\nListenIP=127.0.0.1\r\nListenPort=" << port_ << "\r\nVerifierIterations=4096\r\n";
        // The temporary ofstream above is closed at the end of its statement, so config.ini is
        // fully written before the server reads it.
        StartServer();
        setenv("KDX_HOME", client_.c_str(), 1);
        // Startup reports success as 1. The request functions differ: for them 0 is success and
        // negative numbers are failures.
        ASSERT_EQ(NQNET_Startup(0, 0, nullptr, 0), 1);
    }
    // The root goes last because the folders of both server and client lie below it and are in use
    // until both have stopped.
    static void TearDownTestSuite() {
        StopServer();
        NQNET_Cleanup();
        unsetenv("KDX_HOME");
        delete root_;
    }
    // Starts a server in server_ and waits until it can be used. The runs are counted before the
    // spawn so that WaitRunning can tell the new run from an earlier one in the same folder, which
    // matters when a test restarts the server.
    static void StartServer() {
        const size_t runs = servertest::RunningCount(server_);
        pid_ = servertest::SpawnServer(server_);
        ASSERT_GT(pid_, 0);
        // An open port is not taken as readiness by itself; the running check follows. Both
        // failures print the server's own output.
        ASSERT_TRUE(servertest::WaitFor([] { return PortOpen(); })) << readAll(server_ / "server.out");
        ASSERT_TRUE(servertest::WaitRunning(server_, runs)) << readAll(server_ / "server.out");
    }
    // Asks the server to end and forces it if it does not. A second call does nothing, so a test
    // may stop the server before the suite's teardown does.
    static void StopServer() {
        // This guard is needed because kill with -1 signals every process the user may signal, and
        // with 0 the caller's whole process group.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        // On -1 the process gets SIGKILL, which it cannot catch or ignore. The second wait then
        // collects it, so that it does not stay behind as a zombie.
        if (servertest::WaitStatus(pid_) == -1) {
            kill(pid_, SIGKILL);
            servertest::WaitStatus(pid_);
        }
        pid_ = -1;
    }
    // Tries a bare TCP connection with no TLS and no request, then closes it. WaitFor calls this
    // repeatedly, so the socket is closed after a failed attempt as well.
    static bool PortOpen() {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port_));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        return ok;
    }
    // Logs in and returns the cookie. A failure is recorded but does not stop the calling test;
    // the buffer starts zeroed, so the returned string is well formed even if nothing was written
    // to it.
    static std::string Login(const char* user = "admin", const char* password = "quorv") {
        char cookie[64] = {};
        const int r = NQNET_EGServerLoginEx(kHost, port_, user, password, cookie, sizeof cookie);
        EXPECT_EQ(r, 0) << user;
        return cookie;
    }
    // A JSON command: the result, and the reply text.
    static int Command(const std::string& cookie, int cmd, const std::string& data, std::string* reply) {
        // The data is added as a string that itself holds JSON, not as a nested object. Replies
        // are built alike, which is why some checks look for escaped quotes and the device list
        // has to be parsed twice.
        ZBJson envelope(true);
        envelope.addNumber("cmd", cmd);
        envelope.addString("cookie", cookie);
        envelope.addString("data", data);
        char* text = nullptr;
        int length = 0;
        // The cookie travels twice, inside the envelope and as an argument of its own.
        const int r = NQNET_KDXServerCommand(kHost, port_, cookie.c_str(), envelope.writeBuffer(), &text, &length);
        // Copied by length before the block is released; a null block gives an empty reply.
        reply->assign(text ? text : "", text ? size_t(length) : 0);
        // The block belongs to the library, so it goes back through the library's own function.
        NQNET_FreeBuffer(text);
        return r;
    }
    // Computes the fingerprint from the certificate file in the server's folder. A comparison with
    // the client's pin thus has a source that does not depend on the client.
    static std::string ServerFingerprint() {
        nctest::TestCertificate c;
        c.cert = (server_ / "Data" / "server.crt").string();
        return c.Fingerprint();
    }

    // GoogleTest creates a new fixture object for each test, so whatever has to last from one test
    // to the next is static.
    static inline TempDir* root_ = nullptr;
    static inline fs::path server_, client_;
    static inline int port_ = 0;
    static inline pid_t pid_ = -1;
};

// ---- login and trust ------------------------------------------------------------------------------

TEST_F(ServerRequests, LoginProvesThePasswordAndPinsTheServer) {
    // The suite's tests share one client folder: an earlier test's login
    // pinned the server already, and this one checks the first contact.
    NQNET_EGServerForgetFingerprint(kHost, port_);
    char cookie[64] = {};
    // A wrong password and an unknown user give the same -1, so the result does not tell a caller
    // which accounts exist.
    EXPECT_EQ(NQNET_EGServerLoginEx(kHost, port_, "admin", "not the password", cookie, sizeof cookie), -1);
    EXPECT_EQ(NQNET_EGServerLoginEx(kHost, port_, "nobody", "quorv", cookie, sizeof cookie), -1);
    // Room for 64 characters of fingerprint and the terminator.
    char pin[65] = {};
    // Here 0 means that no pin is stored and 1 that one was copied out. The check has to come
    // before the first successful login, which creates the pin.
    EXPECT_EQ(NQNET_EGServerGetPinnedFingerprint(kHost, port_, pin, sizeof pin), 0);  // refusals pin nothing

    const std::string session = Login();
    // Twenty characters is also the length of the made-up cookies used further down.
    EXPECT_EQ(session.size(), 20u);
    ASSERT_EQ(NQNET_EGServerGetPinnedFingerprint(kHost, port_, pin, sizeof pin), 1);
    EXPECT_EQ(std::string(pin), ServerFingerprint());
    // the 8-byte form of the older interface cannot hold this server's cookie
    char eight[8];
    EXPECT_EQ(NQNET_EGServerLogin(kHost, port_, "admin", "quorv", eight), -3);
    // the server's own check: a proof is good for one challenge only, so two
    // logins give two sessions
    EXPECT_NE(Login(), session);
}

// ---- JSON commands -------------------------------------------------------------------------------------

TEST_F(ServerRequests, EveryJsonCommandIsAnswered) {
    const std::string cookie = Login();
    // The numbers 0 to 41 without 14 make 41 commands. The empty object shows that each of them is
    // answered, not that it does its work.
    for (int cmd = 0; cmd <= 41; ++cmd) {
        if (cmd == 14) continue;  // no command of that number
        std::string reply;
        ASSERT_EQ(Command(cookie, cmd, "{}", &reply), 0) << cmd;
        ASSERT_FALSE(reply.empty()) << cmd;
        // A reply takes one of two forms: JSON that repeats the command's number, or the plain
        // success text. The default of -1 matters for command 0, where a default of 0 would let a
        // reply without the number pass.
        ZBJson json(false);
        if (json.parse(reply.c_str()))
            EXPECT_EQ(json.getNumber("cmd", -1), cmd) << reply;
        else
            EXPECT_EQ(reply, "Response=Success\r\n\r\n") << cmd;
    }
    // a cookie the server does not know: its refusal reaches the caller as text
    std::string reply;
    // The made-up cookie is as long as a real one, so its length is not what gets it refused. The
    // result is 0 because the exchange itself worked.
    EXPECT_EQ(Command("AAAAAAAAAAAAAAAAAAAA", 34, "{}", &reply), 0);
    EXPECT_EQ(reply, kRefusal);
}

TEST_F(ServerRequests, PersonsAndAccountsThroughJsonCommands) {
    const std::string cookie = Login();
    std::string reply;
    ASSERT_EQ(Command(cookie, 34, "{}", &reply), 0);
    // The account list is JSON text inside a JSON string, so its quotes arrive with a backslash
    // before them, and the search text has to contain those backslashes.
    EXPECT_NE(reply.find("\\\"user_name\\\":\\\"admin\\\""), std::string::npos) << reply;
    // The account list must not give out the administrator's password.
    EXPECT_EQ(reply.find("quorv"), std::string::npos);

    ASSERT_EQ(Command(cookie, 36, R"({"oper":"add","id":7,"name":"Zhang & San","cardNum":"00AB12"})", &reply), 0);
    // The same query runs before and after the deletion, so a difference in its result comes from
    // the data and not from the filter.
    const std::string query = R"({"type":0,"filter":"","exact":0,"begin_index":0,"size_limit":100})";
    ASSERT_EQ(Command(cookie, 38, query, &reply), 0);
    EXPECT_NE(reply.find("Zhang & San"), std::string::npos) << reply;
    // The persons to delete are named by a list written as text, here with the single id 7.
    ASSERT_EQ(Command(cookie, 31, R"({"uuid_list":"7"})", &reply), 0);
    ASSERT_EQ(Command(cookie, 38, query, &reply), 0);
    EXPECT_EQ(reply.find("Zhang & San"), std::string::npos) << reply;

    // a new account logs in with its own password
    ASSERT_EQ(Command(cookie, 35, R"({"oper":"add","user_name":"clerk","password":"p&ss w0rd","right":2})", &reply), 0);
    // The & and the space in the password have to come through both the account command and the
    // login unchanged.
    EXPECT_EQ(Login("clerk", "p&ss w0rd").size(), 20u);
    char other[64];
    // The administrator's password does not open the new account, so a login is checked against
    // the account it names.
    EXPECT_EQ(NQNET_EGServerLoginEx(kHost, port_, "clerk", "quorv", other, sizeof other), -1);
}

// ---- typed actions ----------------------------------------------------------------------------------------

TEST_F(ServerRequests, TypedActionsRefuseASessionTheServerDoesNotKnow) {
    // As long as a real cookie but never issued, so the refusals below concern the session and not
    // its form.
    const char* stale = "AAAAAAAAAAAAAAAAAAAA";
    char buffer[65536];
    int length = -1;
    char* body = nullptr;
    // The records stay zeroed, since what is under test is the answer to the cookie and not the
    // contents.
    TIMEFRAME_UNIT t{};
    PERSON_GROUP_UNIT g{};
    PERSON_SCHEDULE_UNIT ps{};
    SPECIAL_SCHEDULE_UNIT sp{};
    LEAVE_CATEGORY_UNIT lc{};
    LEAVE_RECORD_UNIT lr{};
    OVERTIME_RECORD_UNIT ot{};
    SUPPLE_ATTEND_UNIT sa{};
    HOLIDAY_UNIT h{};
    HOLIDAY_SCHEDULE_UNIT hs{};
    VALID_CARD_SCHEDULE_UNIT vc{};
    REPORT_SCHEDULE_UNIT rs{};
    SMTP_SERVER_UNIT sm{};
    PERSONEL_UNIT p{};
    int ids[8], values[8], count = 0, number = 0;
    // Each entry pairs an action's name with a call that runs later, in the loop below. Wrapping
    // the calls this way lets functions with different parameters share one check; the captures
    // are references, so the calls share the buffers and counters above.
    const std::pair<const char*, std::function<int()>> refused[] = {
        {"getmaxpersonnum", [&] { return NQNET_EGServerGetMaxPersonNum(kHost, port_, stale, &number); }},
        {"getloginduration", [&] { return NQNET_EGServerGetLoginDuration(kHost, port_, stale, &number); }},
        {"setloginduration", [&] { return NQNET_EGServerSetLoginDuration(kHost, port_, stale, 30); }},
        {"getuseractivetime", [&] { return NQNET_EGServerGetUserActiveTime(kHost, port_, stale, &number, 0); }},
        {"gettimeframe", [&] { return NQNET_EGServerGetTimeFrame(kHost, port_, stale, buffer, &length); }},
        {"getpersongroup", [&] { return NQNET_EGServerGetPersonGroup(kHost, port_, stale, buffer, &length); }},
        {"getleavecategory", [&] { return NQNET_EGServerGetLeaveCategory(kHost, port_, stale, buffer, &length); }},
        {"getholiday", [&] { return NQNET_EGServerGetHoliday(kHost, port_, stale, 2024, buffer, &length); }},
        {"getholidayschedule", [&] { return NQNET_EGServerGetHolidaySchedule(kHost, port_, stale, buffer, &length); }},
        {"getvalidcardschedule",
         [&] { return NQNET_EGServerGetValidCardSchedule(kHost, port_, stale, buffer, &length); }},
        {"getreportschedule", [&] { return NQNET_EGServerGetReportSchedule(kHost, port_, stale, buffer, &length); }},
        {"getrecentemailaddr", [&] { return NQNET_EGServerGetRecentEmailAddr(kHost, port_, stale, buffer, &length); }},
        {"getsmtpserverinfo", [&] { return NQNET_EGServerGetSmtpServerInfo(kHost, port_, stale, &sm); }},
        {"getpersonschedule", [&] { return NQNET_EGServerGetPersonSchedule(kHost, port_, stale, &body, &length); }},
        {"getspecialschedule", [&] { return NQNET_EGServerGetSpecialSchedule(kHost, port_, stale, &body, &length); }},
        {"getleaverecord", [&] { return NQNET_EGServerGetLeaveRecord(kHost, port_, stale, 1, &body, &length); }},
        {"getovertimerecord", [&] { return NQNET_EGServerGetOvertimeRecord(kHost, port_, stale, 1, &body, &length); }},
        {"getsuppleattend", [&] { return NQNET_EGServerGetSuppleAttend(kHost, port_, stale, 1, &body, &length); }},
        {"settimeframe", [&] { return NQNET_EGServerSetTimeFrame(kHost, port_, stale, &t, 1); }},
        {"setpersongroup", [&] { return NQNET_EGServerSetPersonGroup(kHost, port_, stale, &g, 1); }},
        {"setpersonschedule", [&] { return NQNET_EGServerSetPersonSchedule(kHost, port_, stale, &ps, 1, 1); }},
        {"setspecialschedule", [&] { return NQNET_EGServerSetSpecialSchedule(kHost, port_, stale, &sp, 1); }},
        {"setleavecategory", [&] { return NQNET_EGServerSetLeaveCategory(kHost, port_, stale, &lc, 1); }},
        {"setleaverecord", [&] { return NQNET_EGServerSetLeaveRecord(kHost, port_, stale, &lr, 1); }},
        {"setovertimerecord", [&] { return NQNET_EGServerSetOvertimeRecord(kHost, port_, stale, &ot, 1); }},
        {"setsuppleattend", [&] { return NQNET_EGServerSetSuppleAttend(kHost, port_, stale, &sa, 1); }},
        {"setholiday", [&] { return NQNET_EGServerSetHoliday(kHost, port_, stale, &h, 1); }},
        {"setholidayschedule", [&] { return NQNET_EGServerSetHolidaySchedule(kHost, port_, stale, &hs); }},
        {"setvalidcardschedule", [&] { return NQNET_EGServerSetValidCardSchedule(kHost, port_, stale, &vc); }},
        {"setreportschedule", [&] { return NQNET_EGServerSetReportSchedule(kHost, port_, stale, &rs, 1); }},
        {"setrecentemailaddr", [&] { return NQNET_EGServerSetRecentEmailAddr(kHost, port_, stale, "a@b.c", 1); }},
        {"setsmtpserverinfo", [&] { return NQNET_EGServerSetSmtpServerInfo(kHost, port_, stale, &sm); }},
        {"setpersonel", [&] { return NQNET_EGServerSetPersonInfoEx(kHost, port_, stale, &p, ids, 8, 1); }},
        {"setcardtodevice", [&] { return NQNET_EGServerSetCardToDevice(kHost, port_, stale, 1, &p, 1); }},
        {"querypersonel",
         [&] { return NQNET_EGServerQueryPersonInfo(kHost, port_, stale, 0, "x", &body, &length, 0); }},
        {"getcardfromdevice",
         [&] {
             // This call takes the buffer's capacity in length and returns the used size there. It
             // is set inside the lambda because the calls before it may have left another value.
             length = int(sizeof buffer);
             return NQNET_EGServerGetCardsFromDevice(kHost, port_, stale, 1, buffer, &length);
         }},
        {"synclogfromdevice",
         [&] { return NQNET_EGServerSyncLogFromDeviceEx(kHost, port_, stale, 1, values, 8, &count); }},
        {"logquery", [&] { return NQNET_EGServerSelectLog(kHost, port_, stale, 0, 1, 0, 1, &body, &length); }},
        {"setgroupscheduletodevice", [&] { return NQNET_EGServerSetGroupScheduleToDevice(kHost, port_, stale, 1); }},
    };
    for (const auto& [action, call] : refused) {
        // Reset for each action: one that allocates nothing would otherwise leave the previous
        // block's pointer here, and that block would be freed twice.
        body = nullptr;
        EXPECT_EQ(call(), -7) << action;
        NQNET_FreeBuffer(body);  // an error text read into a block is the caller's
    }
    // the import is refused at its first reply, before any data goes out
    EXPECT_EQ(NQNET_EGServerImportData(kHost, port_, stale, 1, "data", 4, 0), -1);
    // actions this server does not serve
    length = int(sizeof buffer);
    // These give -3, the result of a failed transfer, and not the -7 of an unknown session,
    // although the cookie is the same.
    EXPECT_EQ(NQNET_EGServerGetKdxBuildLevel(kHost, port_, stale, 1), -3);
    EXPECT_EQ(NQNET_EGServerSetKdxBuildLevel(kHost, port_, stale, 1, 2), -3);
    EXPECT_EQ(NQNET_EGServerSearchDevice(kHost, port_, stale, buffer), -3);
    EXPECT_EQ(NQNET_EGServerImportPersonCards(kHost, port_, stale, buffer, &length), -3);
    // the head portraits are served, so an unknown session is refused
    length = int(sizeof buffer);
    EXPECT_EQ(NQNET_EGServerDownloadHeadPortrait(kHost, port_, stale, 1, buffer, &length, 1), -7);
    // A file that a Linux system normally has, so the result is the server's refusal and not a
    // failure to open the file.
    EXPECT_EQ(NQNET_EGServerUploadHeadPortrait(kHost, port_, stale, 1, "/etc/hostname", 1), -7);
    // an admin-right read checks no status: the server's empty answer is right 0
    number = -1;
    // The -1 set before the call shows that the 0 checked next was really written by it.
    EXPECT_EQ(NQNET_EGServerGetAdminRight(kHost, port_, stale, &number), 0);
    EXPECT_EQ(number, 0);
}

// Records of one table through its typed set and get: an add (or the write of
// a fixed row), the read that shows it, a change, and a delete where the
// table has one. Records are found in what the get returns by a text the case
// writes into them; the found record carries the id the server gave it.
struct TableCase {
    // Names the table in failure messages and also supplies the text that marks the case's
    // records.
    const char* name;
    std::vector<char> record;  // the record to add, its text field still empty
    // The offset of the marked field in the record and its full size. The size includes the zero
    // byte that ends the text, so a mark may use one byte less.
    size_t textOffset, textSize;
    // Takes the record as raw bytes so that tables with different record types fit in one list;
    // the lambda casts back to the real type.
    std::function<int(const char* record, int oper)> set;
    std::function<std::string()> get;                 // the records back to back; empty when the get failed
    int addOper = 0, changeOper = 1, deleteOper = 2;  // -1: the table has none
};

// Copies a record's memory as it lies, padding included, so T has to be a plain struct without
// pointers or members that own anything.
template <class T>
std::vector<char> Bytes(const T& record) {
    const char* p = reinterpret_cast<const char*>(&record);
    return {p, p + sizeof record};
}

// A buffer get into a buffer of the given capacity.
std::string BufferGet(const std::function<int(char*, int, int*)>& call, int capacity) {
    std::vector<char> buffer(static_cast<size_t>(capacity));
    int length = 0;
    const int r = call(buffer.data(), capacity, &length);
    // The string is built from the returned length because records contain zero bytes. A failed
    // get and an empty table both come out as an empty string.
    return r == 0 && length >= 0 ? std::string(buffer.data(), size_t(length)) : std::string();
}

// An allocated get: the block is freed here.
std::string BlockGet(const std::function<int(char**, int*)>& call) {
    char* body = nullptr;
    int length = 0;
    const int r = call(&body, &length);
    // The copy is made before the block is released, and the release also runs after a failed
    // call, which may have left an error text in the block.
    std::string out = r == 0 && body ? std::string(body, size_t(length)) : std::string();
    NQNET_FreeBuffer(body);
    return out;
}

// The record of size bytes that holds text, or empty.
std::vector<char> FindRecord(const std::string& records, size_t size, size_t textOffset, const std::string& text) {
    // Steps through whole records; with size 100 and 250 bytes it looks at offsets 0 and 100 and
    // leaves the remaining 50. The comparison includes the terminator, so a mark "Aholiday" does
    // not match a record marked "Aholiday schedule".
    for (size_t at = 0; at + size <= records.size(); at += size)
        if (records.compare(at + textOffset, text.size() + 1, text.c_str(), text.size() + 1) == 0)
            return {records.begin() + long(at), records.begin() + long(at + size)};
    // An empty vector means not found; a real record never has size zero.
    return {};
}

TEST_F(ServerRequests, AttendanceActionsAddListChangeAndDeleteTheirRecords) {
    const std::string session = Login();
    // Points into session, and the lambdas below use this pointer, so session has to live until
    // the loop has ended.
    const char* c = session.c_str();
    constexpr int kPerson = 4711;  // the leave, overtime and correction records' person

    TIMEFRAME_UNIT frame{};
    frame.id = 7;
    frame.checkin = 900;
    frame.checkout = 1800;
    PERSON_GROUP_UNIT group{};
    group.id = 5;
    LEAVE_CATEGORY_UNIT category{};
    category.id = 3;
    category.minunit = 0.5f;
    HOLIDAY_UNIT holiday{};
    // The holiday get further down asks for the single year 2031, so the record has to lie in that
    // year to be read back.
    holiday.year = 2031;
    holiday.month = 5;
    holiday.day = 1;
    SPECIAL_SCHEDULE_UNIT special{};
    // Dates are decimal numbers of year, month and day: 20310101 is 1 January 2031.
    special.stime = 20310101;
    special.etime = 20310102;
    LEAVE_RECORD_UNIT leave{};
    // The leave, overtime and correction gets ask for one person, so their records must carry the
    // same number as the get.
    leave.personid = kPerson;
    leave.sdate = leave.edate = 20310301;
    leave.leavecategroyid = 3;
    OVERTIME_RECORD_UNIT overtime{};
    overtime.personid = kPerson;
    overtime.sdate = overtime.edate = 20310302;
    SUPPLE_ATTEND_UNIT supple{};
    supple.personid = kPerson;
    supple.date = 20310303;
    PERSON_SCHEDULE_UNIT schedule{};
    schedule.PersonID = kPerson;
    schedule.StartDate = 20310101;
    schedule.EndDate = 20311231;
    HOLIDAY_SCHEDULE_UNIT holidays{};
    // A holiday schedule is not added but written over an existing row, so this id has to name one
    // of the ten; the card schedule works the same way.
    holidays.id = 2;
    VALID_CARD_SCHEDULE_UNIT cards{};
    cards.id = 4;
    REPORT_SCHEDULE_UNIT report{};
    report.reporttype = 1;

    // This and the next two helpers turn gets with different parameters into the plain get() of a
    // TableCase. The returned lambda copies call and capacity, since it runs long after the helper
    // has returned; the inner lambda may use references because it runs at once.
    const auto buffer = [&](auto call, int capacity) {
        return
            [=] { return BufferGet([&](char* b, int n, int* l) { return call(kHost, port_, c, b, n, l); }, capacity); };
    };
    // For gets that take a person's number before the output arguments and return an allocated
    // block.
    const auto person = [&](auto call) {
        return [=] { return BlockGet([&](char** b, int* l) { return call(kHost, port_, c, kPerson, b, l); }); };
    };
    const auto block = [&](auto call) {
        return [=] { return BlockGet([&](char** b, int* l) { return call(kHost, port_, c, b, l); }); };
    };
// A macro because each set function expects a pointer to its own record type. The operation number
// goes straight through to the function.
#define SET(Fn, Type) \
    [&](const char* r, int oper) { return Fn(kHost, port_, c, reinterpret_cast<const Type*>(r), oper); }
// The operation number is dropped, since writing a fixed row knows no add or delete.
#define FIXED_SET(Fn, Type) [&](const char* r, int) { return Fn(kHost, port_, c, reinterpret_cast<const Type*>(r)); }
    // A row that ends with its get uses the defaults 0, 1 and 2. The holiday row adds and changes
    // with 0 and deletes with 1, so the id in the record has to make the difference between the
    // two. The fixed rows write with 0 both times and have no delete.
    std::vector<TableCase> cases = {
        {"time frame", Bytes(frame), offsetof(TIMEFRAME_UNIT, name), 64,
         SET(NQNET_EGServerSetTimeFrame, TIMEFRAME_UNIT), buffer(NQNET_EGServerGetTimeFrameEx, 10000)},
        {"person group", Bytes(group), offsetof(PERSON_GROUP_UNIT, name), 64,
         SET(NQNET_EGServerSetPersonGroup, PERSON_GROUP_UNIT), buffer(NQNET_EGServerGetPersonGroupEx, 7600)},
        {"leave category", Bytes(category), offsetof(LEAVE_CATEGORY_UNIT, name), 32,
         SET(NQNET_EGServerSetLeaveCategory, LEAVE_CATEGORY_UNIT), buffer(NQNET_EGServerGetLeaveCategoryEx, 5888)},
        {"holiday", Bytes(holiday), offsetof(HOLIDAY_UNIT, remark), 128, SET(NQNET_EGServerSetHoliday, HOLIDAY_UNIT),
         [&] {
             // Written out because this get takes a year as well, which none of the three helpers
             // passes.
             return BufferGet(
                 [&](char* b, int n, int* l) { return NQNET_EGServerGetHolidayEx(kHost, port_, c, 2031, b, n, l); },
                 49044);
         },
         0, 0, 1},
        {"special schedule", Bytes(special), offsetof(SPECIAL_SCHEDULE_UNIT, remark), 128,
         SET(NQNET_EGServerSetSpecialSchedule, SPECIAL_SCHEDULE_UNIT), block(NQNET_EGServerGetSpecialSchedule)},
        {"leave record", Bytes(leave), offsetof(LEAVE_RECORD_UNIT, remark), 128,
         SET(NQNET_EGServerSetLeaveRecord, LEAVE_RECORD_UNIT), person(NQNET_EGServerGetLeaveRecord)},
        {"overtime record", Bytes(overtime), offsetof(OVERTIME_RECORD_UNIT, remark), 128,
         SET(NQNET_EGServerSetOvertimeRecord, OVERTIME_RECORD_UNIT), person(NQNET_EGServerGetOvertimeRecord)},
        {"attendance correction", Bytes(supple), offsetof(SUPPLE_ATTEND_UNIT, remark), 128,
         SET(NQNET_EGServerSetSuppleAttend, SUPPLE_ATTEND_UNIT), person(NQNET_EGServerGetSuppleAttend)},
        // no text of its own: the shift number carries the case's mark
        {"person schedule", Bytes(schedule), offsetof(PERSON_SCHEDULE_UNIT, WorkShiftID), 4,
         [&](const char* r, int oper) {
             // This set takes a record count, here 1, before the operation number, so the SET
             // macro does not fit.
             return NQNET_EGServerSetPersonSchedule(kHost, port_, c, reinterpret_cast<const PERSON_SCHEDULE_UNIT*>(r),
                                                    1, oper);
         },
         block(NQNET_EGServerGetPersonSchedule)},
        {"report schedule", Bytes(report), offsetof(REPORT_SCHEDULE_UNIT, name), 64,
         SET(NQNET_EGServerSetReportSchedule, REPORT_SCHEDULE_UNIT), buffer(NQNET_EGServerGetReportScheduleEx, 26520)},
        // ten fixed rows: a set writes the row of the id
        {"holiday schedule", Bytes(holidays), offsetof(HOLIDAY_SCHEDULE_UNIT, name), 64,
         FIXED_SET(NQNET_EGServerSetHolidaySchedule, HOLIDAY_SCHEDULE_UNIT),
         buffer(NQNET_EGServerGetHolidayScheduleEx, 6680), 0, 0, -1},
        {"card schedule", Bytes(cards), offsetof(VALID_CARD_SCHEDULE_UNIT, name), 64,
         FIXED_SET(NQNET_EGServerSetValidCardSchedule, VALID_CARD_SCHEDULE_UNIT),
         buffer(NQNET_EGServerGetValidCardScheduleEx, 10960), 0, 0, -1},
    };
#undef SET
#undef FIXED_SET
    for (TableCase& t : cases) {
        // Adds the table's name to every failure in this round; the checks below are the same for
        // each table.
        SCOPED_TRACE(t.name);
        // Writes a letter and the case's name into the text field and returns what was written.
        // For the person schedule the field is the four-byte shift number: "Aperson schedule" is
        // cut to "Ape" and a zero byte, which a little-endian machine reads as 6647873, and the B
        // mark gives 6647874.
        const auto mark = [&](std::vector<char>& record, char which) {
            std::string text = std::string(1, which) + t.name;
            // Leaves one byte free for the terminator that FindRecord compares.
            text.resize(std::min(text.size(), t.textSize - 1));
            // Clears the whole field first, so nothing of a longer earlier text stays behind the
            // new one.
            std::memset(record.data() + t.textOffset, 0, t.textSize);
            std::memcpy(record.data() + t.textOffset, text.data(), text.size());
            return text;
        };
        const std::string added = mark(t.record, 'A');
        ASSERT_EQ(t.set(t.record.data(), t.addOper), 0);
        // Continues with the record as the server returned it, because that copy carries the id
        // the server gave. The change and the delete need this id to reach the same row.
        std::vector<char> stored = FindRecord(t.get(), t.record.size(), t.textOffset, added);
        ASSERT_FALSE(stored.empty()) << "the added record is not read back";

        // Marks the copy that was read back, not the original, so that the id stays and just the
        // text differs.
        const std::string changed = mark(stored, 'B');
        ASSERT_EQ(t.set(stored.data(), t.changeOper), 0);
        // Read once and searched twice: the new mark has to be there and the old one gone. The old
        // one still being present would mean that the change was stored as a second record.
        std::string now = t.get();
        EXPECT_FALSE(FindRecord(now, t.record.size(), t.textOffset, changed).empty()) << "the change is not read back";
        EXPECT_TRUE(FindRecord(now, t.record.size(), t.textOffset, added).empty()) << "a change added a record";
        // Fixed rows stay in the table with the B mark; there is nothing to delete.
        if (t.deleteOper < 0) continue;
        ASSERT_EQ(t.set(stored.data(), t.deleteOper), 0);
        EXPECT_TRUE(FindRecord(t.get(), t.record.size(), t.textOffset, changed).empty()) << "the deleted record stays";
    }
}

TEST_F(ServerRequests, SettingsAndMailActionsReadBackWhatTheySet) {
    const std::string session = Login();
    const char* c = session.c_str();
    int value = -1;
    ASSERT_EQ(NQNET_EGServerSetLoginDuration(kHost, port_, c, 45), 0);
    ASSERT_EQ(NQNET_EGServerGetLoginDuration(kHost, port_, c, &value), 0);
    EXPECT_EQ(value, 45);
    // Set back so that the 45 from the duration cannot be mistaken for the right. For the next two
    // reads just the result is checked, not the value.
    value = -1;
    EXPECT_EQ(NQNET_EGServerGetAdminRight(kHost, port_, c, &value), 0);
    EXPECT_EQ(NQNET_EGServerGetUserActiveTime(kHost, port_, c, &value, 0), 0);

    SMTP_SERVER_UNIT mail{};
    mail.ssl = 1;
    mail.port = 587;
    std::strcpy(mail.serveraddr, "smtp.example.org");
    std::strcpy(mail.senderemail, "kdx@example.org");
    std::strcpy(mail.user, "kdx");
    std::strcpy(mail.password, "mail secret");
    ASSERT_EQ(NQNET_EGServerSetSmtpServerInfo(kHost, port_, c, &mail), 0);
    // A second, zeroed record, so the texts compared below come from the server and not from what
    // was sent.
    SMTP_SERVER_UNIT read{};
    ASSERT_EQ(NQNET_EGServerGetSmtpServerInfo(kHost, port_, c, &read), 0);
    EXPECT_EQ(read.port, 587);
    EXPECT_STREQ(read.serveraddr, "smtp.example.org");
    EXPECT_STREQ(read.senderemail, "kdx@example.org");
    EXPECT_STREQ(read.user, "kdx");
    EXPECT_STREQ(read.password, "");  // a client never reads the password back

    // Each call reads the list anew, so the same helper shows the state after the add and after
    // the delete.
    const auto addresses = [&] {
        return BufferGet(
            [&](char* b, int n, int* l) { return NQNET_EGServerGetRecentEmailAddrEx(kHost, port_, c, b, n, l); },
            12800);
    };
    ASSERT_EQ(NQNET_EGServerSetRecentEmailAddr(kHost, port_, c, "ops@example.org", 0), 0);
    // The address is the first field of its record, hence the offset 0. Operation 0 adds it and 2
    // removes it, as with most tables above.
    EXPECT_FALSE(FindRecord(addresses(), sizeof(RECENT_EMAIL_ADDR_UNIT), 0, "ops@example.org").empty());
    ASSERT_EQ(NQNET_EGServerSetRecentEmailAddr(kHost, port_, c, "ops@example.org", 2), 0);
    EXPECT_TRUE(FindRecord(addresses(), sizeof(RECENT_EMAIL_ADDR_UNIT), 0, "ops@example.org").empty());
    // An empty address is refused with -5, the result that deleting person 0 and importing a
    // cut-off block also give.
    EXPECT_EQ(NQNET_EGServerSetRecentEmailAddr(kHost, port_, c, "", 0), -5);
}

// ---- persons ------------------------------------------------------------------------------------------------

TEST_F(ServerRequests, PersonActionsAddChangeAndDeleteAPerson) {
    const std::string session = Login();
    const char* c = session.c_str();
    // this server answers no typed person query (an empty reply): the JSON
    // query reads the rows back
    const auto row = [&] {
        std::string reply;
        // EXPECT and not ASSERT: an ASSERT returns without a value, which a lambda that returns a
        // string does not allow.
        EXPECT_EQ(
            Command(session, 38, R"({"type":0,"filter":"9301","exact":1,"begin_index":0,"size_limit":10})", &reply), 0);
        return reply;
    };
    PERSONEL_UNIT p{};
    p.ID = 9301;
    p.CardEnable = 1;
    std::strcpy(p.PersonName, "Typed Person");
    std::strcpy(p.CardNum, "T9301");
    // The null pointer and the 0 after it stand in for the id array and its size, which the caller
    // does not want here. The last argument is the operation: 0 adds, 1 changes and 2 deletes.
    ASSERT_EQ(NQNET_EGServerSetPersonInfoEx(kHost, port_, c, &p, nullptr, 0, 0), 0);
    // The row() after << runs only when the check fails, so a passing test asks the server once.
    EXPECT_NE(row().find("Typed Person"), std::string::npos) << row();
    EXPECT_NE(row().find("T9301"), std::string::npos) << row();
    int max = 0;
    ASSERT_EQ(NQNET_EGServerGetMaxPersonNum(kHost, port_, c, &max), 0);
    // At least and not equal, because other tests share this server and may have left higher
    // numbers.
    EXPECT_GE(max, 9301);
    char* body = nullptr;
    int length = -1;
    // The -1 in length shows that the call wrote the 0. No block is returned for an empty reply,
    // so there is nothing to free.
    EXPECT_EQ(NQNET_EGServerQueryPersonInfo(kHost, port_, c, 0, "9301", &body, &length, 1), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(body, nullptr);

    std::strcpy(p.PersonName, "Renamed Person");
    // The unchanged id makes this a change of the person added above; just the name differs.
    ASSERT_EQ(NQNET_EGServerSetPersonInfoEx(kHost, port_, c, &p, nullptr, 0, 1), 0);
    EXPECT_NE(row().find("Renamed Person"), std::string::npos) << row();
    // the changes are in the operation log the log query reads
    length = 0;
    // The 1 after the cookie selects the operation log; the station test passes 0 there for
    // station records. The dates span a hundred years so that the day of the test run lies between
    // them.
    EXPECT_EQ(NQNET_EGServerSelectLog(kHost, port_, c, 1, 0, 20000101, 20991231, &body, &length), 0);
    EXPECT_GT(length, 0);
    NQNET_FreeBuffer(body);

    ASSERT_EQ(NQNET_EGServerSetPersonInfoEx(kHost, port_, c, &p, nullptr, 0, 2), 0);
    EXPECT_EQ(row().find("Renamed Person"), std::string::npos) << row();
    // id 0 never stands for every person
    p.ID = 0;
    // The rest of the record still describes a real person, so it is the id 0 alone that gets the
    // delete refused.
    EXPECT_EQ(NQNET_EGServerSetPersonInfoEx(kHost, port_, c, &p, nullptr, 0, 2), -5);

    // the import of persons replaces them all, whole or not at all
    PERSONEL_UNIT imported[2] = {};
    // Gives the ids 9311 and 9312 with the cards I9311 and I9312, under names that no other step
    // of this test uses.
    for (int i = 0; i < 2; ++i) {
        imported[i].ID = uint32_t(9311 + i);
        imported[i].CardEnable = 1;
        std::snprintf(imported[i].PersonName, sizeof imported[i].PersonName, "Imported %d", i);
        std::snprintf(imported[i].CardNum, sizeof imported[i].CardNum, "I%d", 9311 + i);
    }
    // The import takes the records as they lie in memory, one straight after the other.
    const char* data = reinterpret_cast<const char*>(imported);
    const auto all = [&] {
        std::string reply;
        EXPECT_EQ(Command(session, 38, R"({"type":8,"filter":"","exact":0,"begin_index":0,"size_limit":100})", &reply),
                  0);
        return reply;
    };
    // A length 100 bytes short cuts off the end of the second record. The first is still complete,
    // so the check that follows shows that a damaged block does not leave even its intact records
    // behind.
    EXPECT_EQ(NQNET_EGServerImportData(kHost, port_, c, 0x4, data, int(sizeof imported) - 100, 0), -5);
    EXPECT_EQ(all().find("Imported 0"), std::string::npos);
    ASSERT_EQ(NQNET_EGServerImportData(kHost, port_, c, 0x4, data, int(sizeof imported), 0), 0);
    const std::string rows = all();
    EXPECT_NE(rows.find("Imported 0"), std::string::npos) << rows;
    EXPECT_NE(rows.find("Imported 1"), std::string::npos) << rows;
}

// ---- events -------------------------------------------------------------------------------------------------

struct EventLog {
    // Guards texts, which the callback fills while the test waits for it. Code that touches texts
    // has to hold this lock.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> texts;
};
// Global because the callback is a plain function pointer, and a lambda that captures nothing can
// become one.
EventLog g_events;

TEST_F(ServerRequests, EventsOfAPersonImportReachTheCallback) {
    // Installed before the receiver starts, so that even its first event finds the callback.
    NQNET_EGServerSetEventNotifyCallback([](const char* text, uintptr_t user) {
        // The number given to NQNET_EGServerStartEventReceiver comes back here, which keeps events
        // of another receiver out of the log.
        if (user != 77) return;
        std::lock_guard l(g_events.lock);
        // Stores a copy, so the log does not depend on how long the library keeps its text.
        g_events.texts.emplace_back(text);
        g_events.changed.notify_all();
    });
    const std::string session = Login();
    NQNET_HANDLE receiver = NQNET_EGServerStartEventReceiver(kHost, port_, session.c_str(), 77);
    ASSERT_NE(receiver, nullptr);
    // A heartbeat state of 0 is the signal to go on. The import must not start earlier, or its
    // events could pass before the receiver is connected.
    ASSERT_TRUE(servertest::WaitFor([&] { return NQNET_GetKDXHeartBeatState(receiver) == 0; }));

    const std::string csv = e2e::TwoPersonsCsv();
    ZBJson request(true);
    request.addString("personel_data", csv);
    request.addNumber("recover", 0);
    std::string reply;
    // The reply to the command is not the end of the import; that is told by the events awaited
    // below.
    ASSERT_EQ(Command(session, 32, request.writeBuffer(), &reply), 0);
    std::string last;
    {
        std::unique_lock l(g_events.lock);
        // The wait releases the lock while it sleeps, so the callback can add texts. The condition
        // is tested before the first sleep, so an event that has already arrived is not missed,
        // and after 30 seconds the wait gives up with last still empty.
        g_events.changed.wait_for(l, 30s, [&] {
            // Searches from the start at each wake-up, since several texts may have come in. The
            // name and the progress of 100 must stand in the same text.
            for (const std::string& t : g_events.texts)
                if (t.find("import_progress") != std::string::npos && t.find("\"progress\":100") != std::string::npos) {
                    last = t;
                    return true;
                }
            return false;
        });
    }
    // The receiver is stopped before its callback is taken away. Both steps come before the
    // ASSERT, so a failed import leaves neither of them active for the next test.
    EXPECT_EQ(NQNET_EGServerStopEventReceiver(receiver), 1);
    NQNET_EGServerSetEventNotifyCallback(nullptr);
    ASSERT_FALSE(last.empty()) << "no finished import_progress event";
    EXPECT_NE(last.find("\"imported\":2"), std::string::npos) << last;
    EXPECT_NE(last.find("\r\n\r\n"), std::string::npos) << "the text arrives with its blank line";
}

// ---- a door station ------------------------------------------------------------------------------------------

// The actions that reach a station, against one kdx-doorsim station the
// server logs in to as one of its devices.
TEST_F(ServerRequests, StationActionsReachTheSimulatedStation) {
    const std::string session = Login();
    const char* c = session.c_str();
    // The second part of the loopback address comes from the process id and lies between 2 and
    // 241: id 1000 gives 2 + 40 = 42. Test runs side by side thus mostly use different addresses.
    const std::string address = "127." + std::to_string(2 + getpid() % 240) + ".26.2";
    e2e::DoorSim sim;
    ASSERT_TRUE(sim.Start({"--station", "name=A,mctp=0,http=0,fixed=1,addr=" + address +
                                            ",user=admin,password=pass,webuser=admin,webpassword=webpass,pin=1234,"
                                            "logs=5,mac=02:00:00:00:26:02"}));
    // The station was started with port 0 for both protocols, so its real ports have to be asked
    // for before the server can be told about it.
    const auto ports = sim.StationPorts("A");
    std::string reply;
    ASSERT_EQ(Command(session, 0,
                      "{\"list\":[" + e2e::DeviceItem("Door A", address.c_str(), ports.mctp, ports.http, "1234") + "]}",
                      &reply),
              0);
    ASSERT_NE(reply.find("\"added\":1"), std::string::npos) << reply;
    // the id the server gave it, from its device list
    int kChan = -1;
    ASSERT_EQ(Command(session, 5, "{}", &reply), 0);
    {
        ZBJson outer(false), inner(false);
        // Two parses, because the reply's data field is a string that contains JSON of its own.
        ASSERT_TRUE(outer.parse(reply.c_str()) && inner.parse(outer.getString("data", "")));
        auto* list = static_cast<ZBJsonArray*>(inner.getArray("list"));
        // The device is found by its name, as the server assigns the id. A missing list ends the
        // loop at once and leaves kChan at -1, which the ASSERT after the block catches.
        for (int i = 0; list && i < list->getSize(); ++i)
            if (std::string(list->getItem(unsigned(i))->getString("name", "")) == "Door A")
                kChan = list->getItem(unsigned(i))->getNumber("id", -1);
    }
    ASSERT_GT(kChan, 0) << reply;
    const std::string chanJson = std::to_string(kChan);

    // a person's card goes to the station (the device command), then the
    // typed read of the station's cards finds it
    PERSONEL_UNIT p{};
    p.ID = 9501;
    p.CardEnable = 1;
    std::strcpy(p.PersonName, "Station Person");
    std::strcpy(p.CardNum, "0012345678");
    ASSERT_EQ(NQNET_EGServerSetPersonInfoEx(kHost, port_, c, &p, nullptr, 0, 0), 0);
    // The command is sent again in each round until the simulator lists the card, so an early
    // attempt without effect does not fail the test. The search omits the leading zeros, so it
    // does not matter whether the station keeps them.
    ASSERT_TRUE(servertest::WaitFor([&] {
        Command(session, 26, "{\"id\":" + chanJson + ",\"uuid_list\":\"9501\"}", &reply);
        return sim.Command("cards A").find("12345678") != std::string::npos;
    })) << reply;
    // Four megabytes, kept on the heap because a stack could be too small for it.
    std::vector<char> cards(4194304);
    // Goes in as the capacity and comes back as the number of bytes used.
    int length = int(cards.size());
    ASSERT_EQ(NQNET_EGServerGetCardsFromDevice(kHost, port_, c, kChan, cards.data(), &length), 0);
    ASSERT_GT(length, 0);
    // The answer has to consist of whole person records, since a caller steps through it by their
    // size.
    EXPECT_EQ(size_t(length) % sizeof(PERSONEL_UNIT), 0u);
    EXPECT_NE(std::string(cards.data(), size_t(length)).find("12345678"), std::string::npos);

    // a card note for a known device is done; an unknown device is an error
    EXPECT_EQ(NQNET_EGServerSetCardToDevice(kHost, port_, c, kChan, &p, 1), 0);
    // The number 4242 belongs to no device, and that error reaches the caller as -3.
    EXPECT_EQ(NQNET_EGServerSetCardToDevice(kHost, port_, c, 4242, &p, 1), -3);

    // the log pull files the station's records; the log query lists the file
    int values[3660], count = 0;
    // The 3660 is the number of entries values can hold, and count receives how many were written.
    // A result of 0 does not mean that the records are filed yet.
    EXPECT_EQ(NQNET_EGServerSyncLogFromDeviceEx(kHost, port_, c, kChan, values, 3660, &count), 0);
    char* files = nullptr;
    // Polls because the pull goes on after the call has returned. Each query may allocate a block,
    // so the one from the round before is freed first; the last is freed after the loop.
    EXPECT_TRUE(servertest::WaitFor([&] {
        NQNET_FreeBuffer(files);
        files = nullptr;
        length = 0;
        return NQNET_EGServerSelectLog(kHost, port_, c, 0, kChan, 20240101, 20240101, &files, &length) == 0 &&
               length >= 16;
    }));
    NQNET_FreeBuffer(files);
    // the pull runs in the background: a device the server does not know lists nothing
    count = 0;
    // The result is 0 even for an unknown device. The count was set back to 0 beforehand, so a
    // number from the first pull cannot show up here.
    EXPECT_EQ(NQNET_EGServerSyncLogFromDeviceEx(kHost, port_, c, 4242, values, 3660, &count), 0);
    EXPECT_EQ(count, 0);

    // this server pushes group schedules only through its device command: the
    // action's error code reaches the caller as a failed transfer
    EXPECT_EQ(NQNET_EGServerSetGroupScheduleToDevice(kHost, port_, c, kChan), -3);
    ASSERT_EQ(Command(session, 2, "{\"id\":" + chanJson + "}", &reply), 0);
    sim.Stop();
}

// ---- a host without our headers ------------------------------------------------------------------------------

TEST_F(ServerRequests, AProgramLoadsTheLibraryByNameAndRunsACommand) {
    TempDir home;  // its own program folder: it pins the server at its first login
    // The prefix sets KDX_HOME for this one program, in place of the suite's client folder. Error
    // output is merged in, so a missing export shows up in the failure text, and the echo adds the
    // exit status to the captured output.
    const std::string out = runCapture("KDX_HOME='" + home.str() + "' '" + kdx_test::BuildPath(NQNET_DLOPEN_CHECK) +
                                       "' 127.0.0.1 " + std::to_string(port_) + " admin quorv 2>&1; echo status=$?");
    // The lines must follow one another directly, so an extra message between the steps also fails
    // the check.
    EXPECT_NE(out.find("startup=1\nlogin=0\ncommand=0\nreply={\"cmd\":34"), std::string::npos) << out;
    EXPECT_NE(out.find("admin"), std::string::npos) << out;
    // The library is unloaded after "cleanup" is printed, so a status of 0 right behind it shows
    // that the unloading did not crash the program.
    EXPECT_NE(out.find("cleanup\nstatus=0"), std::string::npos) << out;
    // The pin and the log lie in the folder given to this program, which shows that the library
    // took its place from KDX_HOME.
    EXPECT_TRUE(fs::exists(home.path / "Data" / "server_pins")) << out;
    EXPECT_TRUE(fs::exists(home.path / "log" / "net_client.log"));
}

// ---- a changed certificate ---------------------------------------------------------------------------------

TEST_F(ServerRequests, AServerWithAnotherCertificateIsRefused) {
    const std::string cookie = Login();  // pins the first certificate
    char pinned[65] = {};
    ASSERT_EQ(NQNET_EGServerGetPinnedFingerprint(kHost, port_, pinned, sizeof pinned), 1);
    // The server is down while its files are replaced, so the process started afterwards comes up
    // with the new pair.
    StopServer();
    nctest::TestCertificate next;
    ASSERT_TRUE(next.Make((server_ / "Data").string(), "server"));  // replaces server.crt and server.key
    StartServer();
    // Makes sure the certificate really changed; with the same fingerprint the refusals below
    // would prove nothing.
    ASSERT_NE(next.Fingerprint(), std::string(pinned));

    char fresh[64];
    // The password is right, so -11 can only be about the certificate. The login, a JSON command
    // and a typed action are tried in turn, because a session opened earlier must not get past the
    // check either.
    EXPECT_EQ(NQNET_EGServerLoginEx(kHost, port_, "admin", "quorv", fresh, sizeof fresh), -11);
    std::string reply;
    EXPECT_EQ(Command(cookie, 34, "{}", &reply), -11);
    int number = 0;
    EXPECT_EQ(NQNET_EGServerGetMaxPersonNum(kHost, port_, cookie.c_str(), &number), -11);
    char still[65] = {};
    // The refused attempts must leave the old pin in place; had one of them stored the new
    // fingerprint, the next connection would be accepted unasked.
    ASSERT_EQ(NQNET_EGServerGetPinnedFingerprint(kHost, port_, still, sizeof still), 1);
    EXPECT_STREQ(still, pinned);
    // The log names both fingerprints, so an operator can compare them before accepting the new
    // certificate. It lies in the client's folder because KDX_HOME pointed there at startup.
    EXPECT_NE(readAll(client_ / "log" / "net_client.log")
                  .find("NET_CLIENT: server 127.0.0.1:" + std::to_string(port_) + " refused: certificate " +
                        next.Fingerprint() + ", pinned " + pinned),
              std::string::npos);

    // a CA file decides instead of the pin: the new certificate is its own CA
    ASSERT_EQ(NQNET_EGServerSetCAFile(next.cert.c_str()), 1);
    // Works although no one has yet dropped the pin of the old certificate.
    EXPECT_EQ(Login().size(), 20u);
    nctest::TestCertificate stranger;
    // Made in the root folder and not in the server's Data, so the server keeps its own
    // certificate.
    ASSERT_TRUE(stranger.Make(root_->str(), "stranger"));
    ASSERT_EQ(NQNET_EGServerSetCAFile(stranger.cert.c_str()), 1);
    // The same server is now refused because the chosen CA did not issue its certificate, so the
    // CA file can turn a server away as well as let it in.
    EXPECT_EQ(NQNET_EGServerLoginEx(kHost, port_, "admin", "quorv", fresh, sizeof fresh), -11);
    // Null takes the CA file away and puts the pin back in charge. Without this step the
    // stranger's CA would also refuse the login below.
    ASSERT_EQ(NQNET_EGServerSetCAFile(nullptr), 1);

    // the operator accepts the new certificate: the next login pins it
    EXPECT_EQ(NQNET_EGServerForgetFingerprint(kHost, port_), 1);
    // With neither a CA file nor a pin this is a first contact again, and the login stores what
    // the server shows. It also leaves the client able to work with the restarted server.
    EXPECT_EQ(Login().size(), 20u);
    ASSERT_EQ(NQNET_EGServerGetPinnedFingerprint(kHost, port_, still, sizeof still), 1);
    EXPECT_EQ(std::string(still), next.Fingerprint());
}

}  // namespace
