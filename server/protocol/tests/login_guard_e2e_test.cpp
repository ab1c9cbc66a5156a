// The login of the built KDXServer against guessers and careless defaults,
// driven from outside by the Python operator client (its own TLS, hashing
// and proof), each client from a loopback address of its own: the factory
// password's session, names that differ only in case, wrong proofs flooded
// beside correct logins, the throttle and its log lines, unknown names
// answered like known ones (also after a restart) and idle sessions that
// expire. One server per test process; a test that needs the master operator
// with every right first changes the factory password (FullAdmin).
//
// Sections: fixture / factory password / flood and throttle / names /
//           idle sessions
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "common/json/ZBJson.h"
#include "platform/base/tests/test_util.h"
#include "server/app/tests/server_process.h"
#include "tests/support/TestPaths.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---- fixture ---------------------------------------------------------------------------

// Longer than any pause between two commands of one test on a loaded
// machine (each command is a client process of its own under the
// sanitizers): with 4 s, sessions of the other tests expired between their
// steps in a full parallel run.
constexpr int kIdleSeconds = 30;

class LoginGuardE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        port_ = FreePort();
        home_ = servertest::MakeServerFolder("kdx-login-guard", port_, "VerifierIterations=4096\r\n");
        // This server restricts the factory password as an install does, and
        // lets idle sessions go after seconds instead of hours.
        unsetenv("KDX_TEST_FACTORY_PASSWORD_OPEN");
        setenv("KDX_TEST_SESSION_IDLE_SECONDS", std::to_string(kIdleSeconds).c_str(), 1);
        Start();
    }
    static void TearDownTestSuite() {
        Stop();
        if (!::testing::Test::HasFailure()) fs::remove_all(home_);
    }
    static void Start() {
        const size_t runs = servertest::RunningCount(home_);
        pid_ = servertest::SpawnServer(home_);
        ASSERT_GT(pid_, 0);
        ASSERT_TRUE(servertest::WaitFor([] { return servertest::PortOpen(port_); }, 180s))
            << servertest::ServerLog(home_);
        ASSERT_TRUE(servertest::WaitRunning(home_, runs)) << servertest::ServerLog(home_);
    }
    static void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        EXPECT_NE(servertest::WaitStatus(pid_, 120s), -1);
        pid_ = -1;
    }

    // The Python client from a source address of its own; what it printed.
    static std::string Client(const std::string& source, const std::string& args) {
        return runCapture("SOURCE=" + source + " /usr/bin/python3 '" + kdx_test::TestDir() +
                          "/operator_client.py' 127.0.0.1 " + std::to_string(port_) + " '" +
                          (home_ / "Data/server.crt").string() + "' " + args);
    }
    static std::string Field(const std::string& json, const char* key) {
        ZBJson j(false);
        if (!j.parse(json.c_str())) return {};
        const char* v = j.getString(key, "");
        return v ? v : "";
    }
    static int Number(const std::string& json, const char* key) {
        ZBJson j(false);
        return j.parse(json.c_str()) ? j.getNumber(key, -1) : -1;
    }
    static std::string Quote(const std::string& s) { return "'" + s + "'"; }
    // The cookie of a login, empty when refused.
    static std::string Login(const std::string& source, const std::string& user, const std::string& password) {
        const std::string out = Client(source, "login " + user + " " + Quote(password));
        return Field(out, "res") == "ok" ? Field(out, "cookie") : std::string();
    }
    static std::string Command(const std::string& source, const std::string& cookie, int cmd, const std::string& data) {
        return Client(source, "cmd " + Quote(cookie) + " " + std::to_string(cmd) + " " + Quote(data));
    }
    static std::string OperationLog(const std::string& where) {
        return runCapture("sqlite3 '" + (home_ / "Data/ClientLog.db").string() +
                          "' \"SELECT [USER], [OPERATE], [DETAIL] FROM [TBOPERLOG] WHERE " + where + "\"");
    }

    // The master operator's session with every right: the factory password
    // is changed first when it is still in place.
    static std::string FullAdmin() {
        if (adminPassword_ != "N3w-pass") {
            const std::string first = Login("127.0.0.1", "admin", "quorv");
            EXPECT_FALSE(first.empty());
            Command("127.0.0.1", first, 35,
                    R"({"oper":"modify","id":1,"user_name":"admin","password":"N3w-pass","right":-1})");
            adminPassword_ = "N3w-pass";
        }
        return Login("127.0.0.1", "admin", adminPassword_);
    }

    static inline fs::path home_;
    static inline int port_ = 0;
    static inline pid_t pid_ = -1;
    static inline std::string adminPassword_ = "quorv";  // the factory password until changed
};

// ---- factory password -------------------------------------------------------------------

TEST_F(LoginGuardE2E, FactoryPasswordSessionMayOnlyChangeItsOwnPassword) {
    if (adminPassword_ != "quorv") GTEST_SKIP() << "the factory password was changed by an earlier test";
    const std::string login = Client("127.0.0.1", "login admin quorv");
    const std::string cookie = Field(login, "res") == "ok" ? Field(login, "cookie") : std::string();
    ASSERT_FALSE(cookie.empty()) << "the factory password still logs in";
    // The reply names the restriction and the account's own id, which the
    // change needs and the session may not look up.
    EXPECT_EQ(Number(login, "must_change_password"), 1) << login;
    EXPECT_EQ(Number(login, "id"), 1) << login;

    // Everything else is refused with a reason in "res": reads, writes,
    // another account, and the own account with more than the password.
    struct Case {
        const char* what;
        int cmd;
        std::string data;
    };
    const Case refused[] = {
        {"account list", 34, "{}"},
        {"person list", 38, R"({"type":0,"filter":"","exact":0,"begin_index":0,"size_limit":10})"},
        {"new account", 35, R"({"oper":"add","user_name":"helper","password":"h3lper-pass","right":-1})"},
        {"own account renamed", 35, R"({"oper":"modify","id":1,"user_name":"boss","password":"N3w-pass","right":-1})"},
        {"own rights changed", 35, R"({"oper":"modify","id":1,"user_name":"admin","password":"N3w-pass","right":1})"},
        {"own account deleted", 35, R"({"oper":"delete","id":1})"},
        {"no new password", 35, R"({"oper":"modify","id":1,"user_name":"admin","password":"","right":-1})"},
    };
    for (const Case& c : refused) {
        const std::string out = Command("127.0.0.1", cookie, c.cmd, c.data);
        EXPECT_EQ(Field(out, "res"), "password change required") << c.what << ": " << out;
    }
    // the password change itself goes through and ends the session
    const std::string change = Command(
        "127.0.0.1", cookie, 35, R"({"oper":"modify","id":1,"user_name":"admin","password":"N3w-pass","right":-1})");
    EXPECT_NE(Field(change, "res"), "password change required") << change;
    EXPECT_NE(Command("127.0.0.1", cookie, 34, "{}").find("Authentication Required"), std::string::npos);
    EXPECT_TRUE(Login("127.0.0.1", "admin", "quorv").empty()) << "the factory password is gone";
    adminPassword_ = "N3w-pass";

    // the new password has every right
    const std::string fullLogin = Client("127.0.0.1", "login admin " + adminPassword_);
    EXPECT_EQ(Number(fullLogin, "must_change_password"), -1) << fullLogin;
    EXPECT_EQ(Number(fullLogin, "id"), 1) << fullLogin;
    const std::string full = Login("127.0.0.1", "admin", adminPassword_);
    ASSERT_FALSE(full.empty());
    const std::string list = Command("127.0.0.1", full, 34, "{}");
    EXPECT_NE(list.find("admin"), std::string::npos) << list;
    const std::string added =
        Command("127.0.0.1", full, 35, R"({"oper":"add","user_name":"clerk","password":"cl3rk-pass","right":2})");
    EXPECT_NE(Field(added, "res"), "password change required") << added;
    EXPECT_FALSE(Login("127.0.0.1", "clerk", "cl3rk-pass").empty());
}

TEST_F(LoginGuardE2E, NameDifferingOnlyInCaseIsRefused) {
    const std::string cookie = FullAdmin();
    ASSERT_FALSE(cookie.empty());
    Command("127.0.0.1", cookie, 35, R"({"oper":"add","user_name":"clerk","password":"cl3rk-pass","right":2})");
    Command("127.0.0.1", cookie, 35, R"({"oper":"add","user_name":"Admin","password":"an0ther-pass","right":-1})");
    Command("127.0.0.1", cookie, 35, R"({"oper":"add","user_name":"CLERK","password":"an0ther-pass","right":2})");
    const std::string list = Command("127.0.0.1", cookie, 34, "{}");
    EXPECT_NE(list.find("clerk"), std::string::npos) << list;
    EXPECT_EQ(list.find("Admin"), std::string::npos) << list;
    EXPECT_EQ(list.find("CLERK"), std::string::npos) << list;
    EXPECT_TRUE(Login("127.0.0.1", "Admin", "an0ther-pass").empty());
}

// ---- flood and throttle -------------------------------------------------------------------

TEST_F(LoginGuardE2E, WrongProofFloodLeavesCorrectLoginsAlone) {
    // One client guesses "admin" from 127.0.0.2 while another logs in 20 times
    // from 127.0.0.1: the guesses never use up the challenge the operator got.
    ASSERT_FALSE(FullAdmin().empty());
    std::string flood;
    std::thread guesser([&] { flood = Client("127.0.0.2", "guess admin 300"); });
    const std::string logins = Client("127.0.0.1", "logins admin " + Quote(adminPassword_) + " 20");
    guesser.join();
    EXPECT_EQ(Number(logins, "ok"), 20) << logins;
    EXPECT_EQ(Number(flood, "accepted"), 0);
    EXPECT_GE(Number(flood, "refused"), 295) << flood.substr(0, 200);

    // Throttled guesses are refused unchecked and logged once per engagement,
    // not once per guess; no proof is ever written down.
    const std::string log = servertest::ServerLog(home_);
    const size_t engaged = servertest::CountIn(log, "Login throttled for \"admin\" from 127.0.0.2");
    EXPECT_GE(engaged, 1u) << log;
    EXPECT_LT(servertest::CountIn(log, "Login refused for \"admin\" from 127.0.0.2"), 40u);
    EXPECT_LT(engaged, 20u);
    const std::string proofs = Field(flood, "proofs");
    for (size_t at = 0; at < proofs.size(); at += 65) ASSERT_EQ(log.find(proofs.substr(at, 64)), std::string::npos);
}

TEST_F(LoginGuardE2E, ThrottleBacksOffAndReplayFails) {
    // Wrong proofs from 127.0.0.3 engage the throttle for this address and
    // account: the right password sent at once is refused, unchecked, until
    // the wait is over; another address is not held up.
    ASSERT_FALSE(FullAdmin().empty());
    const std::string guesses = Client("127.0.0.3", "guess admin 10 " + Quote(adminPassword_));
    ASSERT_EQ(Number(guesses, "refused"), 10) << guesses;
    EXPECT_EQ(Field(guesses, "login"), "invalid pin") << "refused while throttled";
    EXPECT_FALSE(Login("127.0.0.4", "admin", adminPassword_).empty()) << "another address";
    EXPECT_TRUE(servertest::WaitFor([] { return !Login("127.0.0.3", "admin", adminPassword_).empty(); }, 90s))
        << "accepted after the back-off";
    const std::string log = servertest::ServerLog(home_);
    EXPECT_GE(servertest::CountIn(log, "Login refused for \"admin\" from 127.0.0.3"), 6u) << log;
    EXPECT_NE(log.find("Login throttled for \"admin\" from 127.0.0.3"), std::string::npos);

    // A correct proof works once: replayed, it meets a used challenge.
    const std::string first = Client("127.0.0.5", "step1 admin");
    const std::string step2 = "step2 admin " + Quote(adminPassword_) + " " + Field(first, "challenge_code") + " " +
                              Field(first, "salt") + " " + std::to_string(Number(first, "iterations"));
    EXPECT_EQ(Field(Client("127.0.0.5", step2), "res"), "ok");
    EXPECT_EQ(Field(Client("127.0.0.5", step2), "res"), "invalid pin");
}

// ---- names ---------------------------------------------------------------------------------

TEST_F(LoginGuardE2E, UnknownNamesAreAnsweredLikeKnownOnes) {
    auto keys = [](const std::string& json) {
        ZBJson j(false);
        std::string names;
        if (!j.parse(json.c_str())) return names;
        for (const char* k : {"cmd", "challenge_code", "salt", "iterations", "res"})
            names += j.getString(k, nullptr) || j.getNumber(k, -7) != -7 ? std::string(k) + " " : "";
        return names;
    };
    const std::string known = Client("127.0.0.6", "step1 admin");
    const std::string unknown = Client("127.0.0.6", "step1 nobody");
    EXPECT_EQ(keys(known), "cmd challenge_code salt iterations res ") << known;
    EXPECT_EQ(keys(unknown), keys(known)) << unknown;
    EXPECT_EQ(Field(unknown, "res"), "ok");
    EXPECT_EQ(Field(unknown, "challenge_code").size(), 24u);
    EXPECT_EQ(Field(unknown, "salt").size(), Field(known, "salt").size());
    EXPECT_EQ(Number(unknown, "iterations"), Number(known, "iterations"));
    const std::string salt = Field(unknown, "salt");
    EXPECT_EQ(Field(Client("127.0.0.6", "step1 nobody"), "salt"), salt) << "stable for one name";
    EXPECT_NE(Field(Client("127.0.0.6", "step1 nobody2"), "salt"), salt) << "its own for another";
    // step 2 of an unknown name reads like a wrong password
    EXPECT_EQ(Field(Client("127.0.0.6", "login nobody whatever"), "res"), "invalid pin");
    EXPECT_EQ(Field(Client("127.0.0.6", "login admin whatever"), "res"), "invalid pin");

    Stop();
    Start();
    EXPECT_EQ(Field(Client("127.0.0.6", "step1 nobody"), "salt"), salt) << "stable across a restart";
}

// ---- operation log ---------------------------------------------------------------------------

// The person and account commands and the synchronisations to a station
// write no operation-log row (the data codes the client's typed actions use
// are what log those changes); a refused login writes none either, and an
// accepted one writes code 1 under its name.
TEST_F(LoginGuardE2E, OperationLogHoldsAcceptedLoginsNotCommandsOrRefusals) {
    const std::string admin = FullAdmin();
    ASSERT_FALSE(admin.empty());
    // A station nobody answers for: the synchronisations reach it and fail.
    const std::string id = "990";
    const std::string station = R"({"list":[{"id":)" + id +
                                R"(,"name":"Log station","type":3,"addr":"127.0.0.1","rtspport":)" +
                                std::to_string(FreePort()) + R"(,"webport":1,"https":0,"device_group":""}]})";
    ASSERT_EQ(Number(Command("127.0.0.1", admin, 0, station), "added"), 1);
    struct Step {
        int cmd;
        std::string data;
    };
    const Step steps[] = {
        {36, R"({"oper":"add","id":4711,"name":"Log Test","userid":"u4711"})"},
        {36, R"({"oper":"modify","id":4711,"name":"Log Test 2","userid":"u4711"})"},
        {37, R"({"uuid_list":"4711","card_enable":1})"},
        {31, R"({"uuid_list":"4711"})"},
        {35, R"({"oper":"add","user_name":"clerk9","password":"Xy-12345-z","right":2})"},
        {26, R"({"id":)" + id + R"(,"list":[]})"},
        {27, R"({"id":)" + id + R"(,"list":[]})"},
    };
    const std::string all = "1=1";
    for (const Step& step : steps) {
        SCOPED_TRACE(step.data);
        const std::string before = OperationLog(all);
        EXPECT_EQ(Field(Command("127.0.0.1", admin, step.cmd, step.data), "res"), "ok");
        EXPECT_EQ(OperationLog(all), before);
    }
    const std::string before = OperationLog(all);
    EXPECT_TRUE(Login("127.0.0.9", "clerk9", "wrong-one").empty());
    EXPECT_EQ(OperationLog(all), before);
    EXPECT_NE(servertest::ServerLog(home_).find("Login refused for \"clerk9\" from 127.0.0.9"), std::string::npos);
    EXPECT_FALSE(Login("127.0.0.9", "clerk9", "Xy-12345-z").empty());
    EXPECT_EQ(OperationLog("[USER]='clerk9'"), "clerk9|1|\n");
    // Every person at once leaves the row the person write (code 14) leaves
    // for a deletion of all.
    const std::string deletions = OperationLog("[OPERATE]=10");
    EXPECT_EQ(Field(Command("127.0.0.1", admin, 31, R"({"all":1})"), "res"), "ok");
    EXPECT_EQ(OperationLog("[OPERATE]=10"), deletions + "admin|10|00000000\n");
}

// ---- idle sessions --------------------------------------------------------------------------

TEST_F(LoginGuardE2E, IdleSessionsExpire) {
    const std::string idle = FullAdmin();
    Command("127.0.0.1", idle, 35, R"({"oper":"add","user_name":"busy","password":"bu5y-pass","right":2})");
    const std::string busy = Login("127.0.0.7", "busy", "bu5y-pass");
    ASSERT_FALSE(idle.empty());
    ASSERT_FALSE(busy.empty());
    // The server's timer looks every 5 s; the busy session asks every second.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kIdleSeconds + 8);
    while (std::chrono::steady_clock::now() < end) {
        EXPECT_EQ(Command("127.0.0.7", busy, 6, "{}").find("Authentication Required"), std::string::npos);
        std::this_thread::sleep_for(1s);
    }
    EXPECT_NE(Command("127.0.0.7", idle, 34, "{}").find("Authentication Required"), std::string::npos);
}
}  // namespace
