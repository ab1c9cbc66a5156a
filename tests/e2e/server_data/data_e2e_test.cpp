// What the running server keeps of its data: refusals said in "res", the
// last master account kept, a multi-row update that a SIGKILL leaves whole
// or untouched, a damaged database restored from a backup that already holds
// the last account change, and owner-only log files. Each test starts the
// built KDXServer headless in a program folder of its own and talks to it
// with an operator client of the socket layer; the sqlite3 shell reads and
// damages its files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "server/app/tests/server_process.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"
#include "tests/e2e/server_commands/TestOperator.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::TestOperator;

namespace {

std::string Res(const std::string& reply) { return TestOperator::Member(reply, "res"); }
constexpr const char* kAdminPassword = "admin pw 2";

class ServerData : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Prepare({"VerifierIterations=4096", "LogPullSeconds=3600"}));
        ASSERT_TRUE(server_.Start()) << server_.Log();
        admin_ = std::make_unique<TestOperator>(server_.Port(), server_.CaFile());
        ASSERT_FALSE(admin_->Login("admin", "quorv").empty()) << server_.Log();
        // The factory password's session may only replace it.
        ASSERT_EQ(Res(admin_->Command(35, Account("modify", IdOf("admin"), "admin", -1, kAdminPassword))), "ok");
        ASSERT_FALSE(admin_->Login("admin", kAdminPassword).empty()) << server_.Log();
    }
    void TearDown() override {
        if (HasFailure()) std::fprintf(stderr, "%s\n", server_.Log().c_str());
    }

    std::string Sys(const std::string& sql) const { return server_.Sql("SystemData", sql); }
    std::string IdOf(const std::string& name) const {
        return Sys("SELECT ID FROM tbUser WHERE UserName='" + name + "'");
    }
    static std::string Account(const char* oper, const std::string& id, const std::string& name, int right,
                               const std::string& password = {}) {
        return std::string(R"({"oper":")") + oper + R"(","id":)" + (id.empty() ? "-1" : id) + R"(,"user_name":")" +
               name + R"(","right":)" + std::to_string(right) + R"(,"password":")" + password + "\"}";
    }
    // Restarts on the same folder; the new process answers the login.
    void Restart() {
        const size_t runs = servertest::CountIn(server_.Log(), "KDXServer is running");
        ASSERT_TRUE(server_.Start()) << server_.Log();
        ASSERT_TRUE(servertest::WaitFor(
            [&] { return servertest::CountIn(server_.Log(), "KDXServer is running") > runs; }, 120s));
        admin_ = std::make_unique<TestOperator>(server_.Port(), server_.CaFile());
    }

    e2e::ServerProgram server_;
    std::unique_ptr<TestOperator> admin_;
};

// ---- refusals -------------------------------------------------------------------------------

TEST_F(ServerData, RefusedAndMalformedCommandsSayWhyInRes) {
    ASSERT_EQ(Res(admin_->Command(35, Account("add", "", "viewer", 0x20, "pw viewer"))), "ok");
    TestOperator viewer(server_.Port(), server_.CaFile());
    ASSERT_FALSE(viewer.Login("viewer", "pw viewer").empty());
    const std::string adminId = IdOf("admin");
    const std::string cookie = admin_->Cookie();
    auto envelope = [&](const std::string& cmd, const std::string& data, const std::string& from = {}) {
        return R"({"cmd":)" + cmd + R"(,"cookie":")" + (from.empty() ? cookie : from) + R"(","data":)" + data + "}";
    };
    const struct {
        const char* what;
        TestOperator* who;
        std::string body;  // the "config" body as sent
        const char* res;   // "" : the cookie is refused (no JSON reply)
    } cases[] = {
        {"not JSON", admin_.get(), "hello", "bad request"},
        {"a JSON array", admin_.get(), "[35]", "bad request"},
        {"cmd as a string", admin_.get(), envelope("\"35\"", "\"{}\""), "bad request"},
        {"cmd a fraction", admin_.get(), envelope("35.5", "\"{}\""), "bad request"},
        {"no data", admin_.get(), R"({"cmd":35,"cookie":")" + cookie + "\"}", "bad request"},
        {"unknown command", admin_.get(), envelope("14", "\"{}\""), "unknown command"},
        {"data not JSON (35)", admin_.get(), envelope("35", "\"x\""), "bad request"},
        {"data not JSON (36)", admin_.get(), envelope("36", "\"x\""), "bad request"},
        {"data not JSON (37)", admin_.get(), envelope("37", "\"x\""), "bad request"},
        {"no such account", admin_.get(), envelope("35", "\"{\\\"oper\\\":\\\"delete\\\",\\\"id\\\":999}\""), "failed"},
        {"last master deleted", admin_.get(),
         envelope("35", "\"{\\\"oper\\\":\\\"delete\\\",\\\"id\\\":" + adminId + "}\""), "last master"},
        {"a right the operator lacks (35)", &viewer,
         envelope("35", "\"{\\\"oper\\\":\\\"delete\\\",\\\"id\\\":" + adminId + "}\"", viewer.Cookie()), "no right"},
        {"a right the operator lacks (37)", &viewer,
         envelope("37", "\"{\\\"uuid_list\\\":\\\"1\\\",\\\"group\\\":2}\"", viewer.Cookie()), "no right"},
        {"no cookie", admin_.get(), R"({"cmd":34,"data":"{}"})", ""},
    };
    for (const auto& c : cases) {
        const e2e::HttpReply reply = c.who->Action("config", {}, c.body);
        ASSERT_TRUE(reply.ok) << c.what;
        EXPECT_NE(reply.body.rfind("Response=Success", 0), 0u) << c.what << ": " << reply.body;
        if (*c.res)
            EXPECT_EQ(Res(reply.body), c.res) << c.what << ": " << reply.body;
        else
            EXPECT_NE(reply.body.find("Authentication Required"), std::string::npos) << c.what << ": " << reply.body;
    }
    EXPECT_EQ(Sys("SELECT Operate FROM tbUser WHERE UserName='admin'"), "-1");
}

// ---- the last master --------------------------------------------------------------------------

TEST_F(ServerData, LastMasterIsNeitherDeletedNorDemoted) {
    const std::string adminId = IdOf("admin");
    EXPECT_EQ(Res(admin_->Command(35, Account("delete", adminId, "admin", -1))), "last master");
    EXPECT_EQ(Res(admin_->Command(35, Account("modify", adminId, "admin", 0x3))), "last master");
    EXPECT_EQ(Sys("SELECT Operate FROM tbUser WHERE UserName='admin'"), "-1");
    EXPECT_NE(server_.Log().find("the last master account stays"), std::string::npos);

    // With a second master, each is allowed once.
    ASSERT_EQ(Res(admin_->Command(35, Account("add", "", "second", -1, "pw second"))), "ok");
    EXPECT_EQ(Res(admin_->Command(35, Account("modify", adminId, "admin", 0x3))), "ok");
    TestOperator second(server_.Port(), server_.CaFile());
    ASSERT_FALSE(second.Login("second", "pw second").empty());
    EXPECT_EQ(Res(second.Command(35, Account("delete", adminId, "admin", 0x3))), "ok");
    const std::string secondId = IdOf("second");
    EXPECT_EQ(Res(second.Command(35, Account("delete", secondId, "second", -1))), "last master");
    EXPECT_EQ(Res(second.Command(35, Account("modify", secondId, "second", 0x1))), "last master");
    EXPECT_EQ(Sys("SELECT UserName || ':' || Operate FROM tbUser"), "second:-1");
}

// ---- a multi-row update and a kill ---------------------------------------------------------------

// Command 37 over 5,000 persons, killed at several moments while it runs:
// each time the table holds every person with the old card type or every
// person with the new one, never a mixture.
TEST_F(ServerData, KilledUpdateOfFiveThousandPersonsLeavesAllOrNothing) {
    constexpr int kPersons = 5000;
    server_.Stop();
    ASSERT_EQ(Sys("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" + std::to_string(kPersons) +
                  ") INSERT INTO tbPersonel (ID,PersonName,fdUserName,CardNum,CardType,CardEnable,fdGroupID) "
                  "SELECT i,'person '||i,'u'||i,printf('%08d',i),0,1,0 FROM n; SELECT COUNT(*) FROM tbPersonel"),
              std::to_string(kPersons));
    std::string ids;
    for (int i = 1; i <= kPersons; ++i) ids += (i > 1 ? "," : "") + std::to_string(i);

    auto update = [&](int cardType) {
        return admin_->Command(37, R"({"uuid_list":")" + ids + R"(","card_type":)" + std::to_string(cardType) + "}");
    };
    // An update not killed is done whole; its time sets the kill moments.
    Restart();
    ASSERT_FALSE(admin_->Login("admin", kAdminPassword).empty()) << server_.Log();
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(Res(update(1)), "ok");
    const auto whole = std::chrono::steady_clock::now() - began;
    ASSERT_EQ(Sys("SELECT COUNT(*) FROM tbPersonel WHERE CardType=1"), std::to_string(kPersons));
    server_.Stop();

    int previous = 1;
    int undone = 0, done = 0;
    for (const double at : {0.25, 0.5, 0.75, 0.95}) {
        Restart();
        ASSERT_FALSE(admin_->Login("admin", kAdminPassword).empty()) << server_.Log();
        const int next = previous + 1;
        std::thread request([&] { update(next); });
        std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(whole * at));
        server_.Kill();
        request.join();
        const std::string counts = Sys("SELECT SUM(CardType=" + std::to_string(previous) +
                                       ") || ',' || SUM(CardType=" + std::to_string(next) + ") FROM tbPersonel");
        const bool allOld = counts == std::to_string(kPersons) + ",0";
        const bool allNew = counts == "0," + std::to_string(kPersons);
        EXPECT_TRUE(allOld || allNew) << "killed at " << at << " of the update's time: old,new = " << counts;
        undone += allOld;
        done += allNew;
        if (allNew) previous = next;
    }
    std::fprintf(stderr, "update of %d persons: %lld ms; kills that found it undone: %d, done: %d\n", kPersons,
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(whole).count()), undone,
                 done);
}

// ---- backup and restore ------------------------------------------------------------------------

// The local time of a file's last change, as the log names it.
std::string LocalTime(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return "(missing)";
    std::tm tm{};
    localtime_r(&st.st_mtime, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

TEST_F(ServerData, RestoreKeepsTheLastAccountChangeAndNamesTheBackupTime) {
    const fs::path dataDir =
        fs::exists(server_.Home() / "Data" / "SystemData.db") ? server_.Home() / "Data" : server_.Home() / "data";
    const fs::path db = dataDir / "SystemData.db";
    const std::string written = "SystemData.db written";
    // The copy of the start comes from the backup thread, after the listener.
    ASSERT_TRUE(servertest::WaitFor([&] { return servertest::CountIn(server_.Log(), written) >= 1; }, 60s))
        << server_.Log();
    const size_t before = servertest::CountIn(server_.Log(), written);

    ASSERT_EQ(Res(admin_->Command(35, Account("modify", IdOf("admin"), "admin", -1, "new secret"))), "ok");
    // The change of an account is copied soon, with nothing else happening.
    ASSERT_TRUE(servertest::WaitFor([&] { return servertest::CountIn(server_.Log(), written) > before; }, 60s))
        << server_.Log();
    ASSERT_EQ(server_.Stop(), 0);
    const std::string backupTime = LocalTime(db.string() + ".backup");

    // Damage: the file's header overwritten.
    {
        std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(f);
        const std::string junk(512, 'X');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    Restart();
    const std::string log = server_.Log();
    EXPECT_NE(log.find("from the backup of " + backupTime + "; changes made after it are lost"), std::string::npos)
        << "backup time " << backupTime;
    EXPECT_NE(log.find("SystemData.db: the backup of " + backupTime + " was used"), std::string::npos);
    EXPECT_TRUE(admin_->Login("admin", kAdminPassword).empty()) << "the old password came back";
    EXPECT_FALSE(admin_->Login("admin", "new secret").empty());
    bool keptAside = false;
    for (const auto& e : fs::directory_iterator(dataDir))
        keptAside |= e.path().filename().string().rfind("SystemData.db.corrupt-", 0) == 0;
    EXPECT_TRUE(keptAside);
}

// ---- log files ------------------------------------------------------------------------------------

TEST_F(ServerData, LogFilesAreOwnerOnly) {
    ASSERT_TRUE(fs::exists(server_.Home() / "ServerLog"));
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(server_.Home() / "ServerLog")) {
        struct stat st {};
        ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << e.path();
        ++files;
    }
    EXPECT_GT(files, 0u);
}

}  // namespace
