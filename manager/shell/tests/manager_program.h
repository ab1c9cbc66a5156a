#pragma once
// The built KDXManager as a test peer: a KDXServer started headless with an
// operator "oper1" holding every right, a temporary program folder with the
// program linked in, the remembered login values, and the client's test hook
// (a private FIFO named by KDX_MANAGER_TEST_COMMANDS, docs/manager.md) to
// drive its windows. The answers come back through the client's log:
//   Test command <line>: <answer>
// Every KDXManager end-to-end suite derives its fixture from ManagerProgram.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "manager/shell/RememberMe.h"
#include "platform/base/codepage.h"
#include "server/app/tests/server_process.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"
#include "tests/e2e/server_commands/TestOperator.h"
#include "tests/support/TestPaths.h"

namespace managertest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline constexpr char kOperator[] = "oper1";
inline constexpr char kPassword[] = "Abcdef12";
// The server's own administrator after the fixture replaced the factory password.
inline constexpr char kAdminPassword[] = "Adm1n-pass";

class ManagerProgram : public ::testing::Test {
public:
    // The server, its administrator and oper1 start once per suite process:
    // a suite whose source names SetUpTestSuite runs as one process, and its
    // tests then keep apart by the persons, devices and names they use, or put
    // back what they changed (oper1's password and rights above all). A suite
    // run test by test gets the same set-up once per test.
    // The server starts with the first SetUp that needs it: a fixture that
    // sets up a server of its own (a factory-fresh one) never starts this one.
    static void SetUpTestSuite() { shared_ = std::make_unique<Shared>(); }
    static void TearDownTestSuite() {
        EndKeptClient();
        shared_.reset();
    }

protected:
    ManagerProgram() : server_(shared_->server), admin_(shared_->admin) {}

    void SetUp() override {
        if (!shared_->begun) {
            shared_->begun = true;
            shared_->failure = shared_->Begin();
        }
        ASSERT_TRUE(shared_->failure.empty()) << shared_->failure;
        // An earlier test that restarted the server (the administrator's session
        // ended with it), or stopped it and failed before starting it again.
        if (kill(server_.Pid(), 0) != 0) {
            ASSERT_TRUE(server_.Start()) << server_.Log();
        }
        ASSERT_TRUE(AdminSession()) << server_.Log();
        char tmpl[] = "/tmp/kdx-manager-XXXXXX";
        home_ = mkdtemp(tmpl);
        fs::create_directories(home_ / "Data");
        fs::create_symlink(fs::path(kdx_test::BinDir()) / "KDXManager", home_ / "KDXManager");
    }

    void TearDown() override {
        std::error_code ec;
        if (usesKept_) {
            // A passing test leaves the client for the next one once what it
            // left open is closed; a failed test, one that changed oper1 (the
            // client's remembered login) or restarted the server (its
            // session) ends it, and a failed test's folder stays.
            if (kept_ && !HasFailure() && !operatorChanged_ && kept_->server == server_.Pid() && Running() &&
                PutBack()) {
                commands_ = -1;
                keepHome_ = true;
            } else if (kept_) {
                commands_ = -1;
                EndKeptClient(!HasFailure());
            }
            if (scratch_ != home_) fs::remove_all(scratch_, ec);
        }
        if (commands_ >= 0) close(commands_);
        EndStarted();
        unsetenv("KDX_MANAGER_TEST_COMMANDS");
        if (operatorChanged_) {
            const std::string id =
                server_.Sql("SystemData", std::string("SELECT ID FROM tbUser WHERE UserName='") + kOperator + "'");
            const std::string back =
                admin_->Command(35, R"({"oper":"modify","id":)" + id + R"(,"user_name":")" + kOperator +
                                        R"(","password":")" + kPassword + R"(","right":-1})");
            EXPECT_EQ(e2e::TestOperator::Member(back, "res"), "ok") << "oper1 not put back: " << back;
        }
        if (!HasFailure()) {
            if (!keepHome_) fs::remove_all(home_);
            return;
        }
        // The server's folder stays for a look once the suite ends.
        server_.keep = true;
        std::fprintf(stderr, "kept %s and %s\n", home_.c_str(), server_.Home().c_str());
    }

    // The administrator's session, made anew when the server restarted since.
    bool AdminSession() { return shared_->adminOf == server_.Pid() || shared_->LogIn(kAdminPassword); }

    std::string KeyPath() const { return (home_ / "Data" / "client.key").string(); }
    std::wstring ConfigPath() const { return kdx::Utf8ToWide((home_ / "Data" / "config.ini").string()); }

    // Data/config.ini with the remembered values; password is stored as given,
    // the port is the server's unless given.
    void WriteConfig(int autoLogin, int rememberMe, const std::string& storedPassword, int port = 0) {
        std::ofstream(home_ / "Data" / "config.ini")
            << "[REMEMBERME]\r\nuser=" << kOperator << "\r\npassword=" << storedPassword
            << "\r\nauto login=" << autoLogin << "\r\nremember me=" << rememberMe
            << "\r\nserver addr=127.0.0.1\r\nserver port=" << (port ? port : server_.Port()) << "\r\n";
    }
    // The usual start: automatic login of oper1 with the sealed password.
    void WriteAutoLogin() {
        WriteConfig(1, 1, kdx::WideToUtf8(SealRememberedPassword(kdx::Utf8ToWide(kPassword), KeyPath())));
    }
    std::string ConfigText() const { return readAll(home_ / "Data" / "config.ini"); }

    // Makes the private FIFO the next Start() hands to the client.
    void EnableCommands() {
        const fs::path fifo = home_ / "commands.fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        setenv("KDX_MANAGER_TEST_COMMANDS", fifo.c_str(), 1);
        commands_ = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(commands_, 0);
    }

    // Ends what the test started and left running: a child of ours not
    // reaped yet, and a program started for it by another (a client the
    // restart helper started) while that pid still runs from the test's
    // folder. A pid reaped earlier may belong to another test's program by now.
    void EndStarted() {
        for (pid_t pid : started_) {
            const pid_t reaped = waitpid(pid, nullptr, WNOHANG);
            if (reaped == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            } else if (reaped < 0 &&
                       readAll("/proc/" + std::to_string(pid) + "/cmdline").rfind(home_.string(), 0) == 0) {
                kill(pid, SIGKILL);
            }
        }
    }

    pid_t Start() {
        // One client at a time: a second one would only raise the first.
        if (!usesKept_) EndKeptClient();
        const pid_t pid = servertest::SpawnServer(home_, "KDXManager");
        EXPECT_GT(pid, 0);
        started_.push_back(pid);
        return pid;
    }
    // Starts with the automatic login and waits for the main window (and the
    // test hook when EnableCommands ran).
    // A folder started in before keeps the earlier start's lines in its log,
    // so this start's own lines are counted: a command sent on an earlier
    // line would reach the login's hook, which knows only the login's verbs.
    pid_t StartLoggedIn() {
        const size_t logins = Count("System Login"), hooks = Count("Test commands on");
        const pid_t pid = Start();
        EXPECT_TRUE(servertest::WaitFor([&] { return Count("System Login") > logins; }, 120s))
            << Log() << readAll(home_ / "server.out");
        if (commands_ >= 0) {
            EXPECT_TRUE(servertest::WaitFor([&] { return Count("Test commands on") > hooks; }, 120s)) << Log();
        }
        return pid;
    }

    // The client the suite keeps from test to test: the one an earlier test
    // left running when it passed, else one started now (with the automatic
    // login and the test hook; BeforeKeptStart adds to its folder first).
    // home_ is its folder then, and Log() begins where this test began.
    // `kind` names what sets one client apart from another (a display's
    // size): a kept client of another kind ends and a new one starts.
    // The tear-down closes the dialogs and message boxes a passing test
    // left open; see TearDown for when the client ends instead.
    pid_t KeptClient(const std::string& kind = "") {
        if (kept_ && (kept_->kind != kind || kept_->server != server_.Pid() || !Running())) EndKeptClient();
        usesKept_ = true;
        scratch_ = home_;
        if (kept_) {
            home_ = kept_->home;
            commands_ = kept_->commands;
            // For a client the test starts again on the same folder.
            setenv("KDX_MANAGER_TEST_COMMANDS", (home_ / "commands.fifo").c_str(), 1);
            SkipLogSoFar();
            return kept_->pid;
        }
        WriteAutoLogin();
        BeforeKeptStart();
        EnableCommands();
        const pid_t pid = StartLoggedIn();
        std::erase(started_, pid);
        kept_ = std::make_unique<Kept>(Kept{home_, commands_, pid, kind, server_.Pid(), {}, false, 0});
        return pid;
    }
    // What a suite adds to the kept client's folder before it starts.
    virtual void BeforeKeptStart() {}
    // Run once the kept client ended (a display it drew on stopped).
    static void AfterKeptClient(std::function<void()> after) {
        if (kept_) kept_->after = std::move(after);
    }
    // Whether the kept client still runs (one that ended is reaped here).
    static bool Running() {
        if (!kept_ || kept_->ended) return false;
        kept_->ended = waitpid(kept_->pid, &kept_->status, WNOHANG) == kept_->pid;
        return !kept_->ended;
    }
    // Ends the suite's kept client (in order) and its hook, and removes its
    // folder unless asked to keep it or the client did not end in order.
    static void EndKeptClient(bool removeHome = true) {
        if (!kept_) return;
        const bool inOrder =
            Running() ? Stop(kept_->pid) : kept_->ended && WIFEXITED(kept_->status) && WEXITSTATUS(kept_->status) == 0;
        EXPECT_TRUE(inOrder) << "the kept client did not end in order; its folder is kept: " << kept_->home;
        close(kept_->commands);
        if (kept_->after) kept_->after();
        std::error_code ec;
        if (inOrder && removeHome) fs::remove_all(kept_->home, ec);
        kept_.reset();
    }
    // Closes what a test left open over the frame, each dialog or message
    // box as Escape would; false when something stays open.
    bool PutBack() {
        const auto top = [&] { return Command("top-dialog", 20s); };
        for (int round = 0; round < 8; ++round) {
            const std::string open = top();
            if (open == "none") return true;
            if (open.empty() || Command("top-dialog-close", 20s) != "closing") return false;
            servertest::WaitFor([&] { return top() != open; }, 20s);
        }
        return false;
    }

    // The server's id of the device named so ("" when there is none).
    std::string DeviceIdOf(const std::string& name) const {
        return server_.Sql("SystemData", "SELECT ID FROM tbDevice WHERE Name='" + name + "'");
    }

    // The client's log since this test began (a client kept for the suite
    // logged the earlier tests before it): its files in the order of their
    // names, each from where it stood then.
    std::string Log() const {
        std::map<fs::path, std::string> files;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(home_ / "Log", ec)) files[e.path()] = readAll(e.path());
        std::string all;
        for (const auto& [path, text] : files) {
            const auto from = logFrom_.find(path);
            const size_t skip = from == logFrom_.end() ? 0 : std::min(from->second, text.size());
            all += text.substr(skip);
        }
        return all;
    }
    // Makes Log() start after what the client logged so far.
    void SkipLogSoFar() {
        logFrom_.clear();
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(home_ / "Log", ec)) logFrom_[e.path()] = e.file_size(ec);
    }
    bool WaitLog(const std::string& text, std::chrono::seconds limit = 120s) const {
        return servertest::WaitFor([&] { return Log().find(text) != std::string::npos; }, limit);
    }

    // Mouse button releases and wheel turns the client has taken in.
    long InputsTaken() { return std::atol(Command("input-count").c_str()); }
    // A person's mouse action (hands), done once the client has taken in
    // `inputs` more releases or wheel turns; a window manager had them first.
    // False when they never reached the client.
    bool Taken(const std::function<void()>& hands, long inputs = 1) {
        const long before = InputsTaken();
        hands();
        return servertest::WaitFor([&] { return InputsTaken() >= before + inputs; }, 30s);
    }

    // Sends one command and answers its answer ("" when none came in time);
    // the same line sent again waits for its own, later answer.
    std::string Command(const std::string& line, std::chrono::seconds limit = 120s) {
        const std::string prefix = "Test command " + line + ": ";
        const size_t seen = Count(prefix);
        const std::string out = line + "\n";
        if (commands_ < 0 || write(commands_, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return "";
        std::string answer;
        servertest::WaitFor(
            [&] {
                const std::string log = Log();
                size_t at = log.find(prefix);
                for (size_t n = 0; n < seen && at != std::string::npos; ++n) at = log.find(prefix, at + 1);
                if (at == std::string::npos) return false;
                const size_t from = at + prefix.size();
                const size_t end = log.find('\n', from);
                answer = log.substr(from, end == std::string::npos ? std::string::npos : end - from);
                if (!answer.empty() && answer.back() == '\r') answer.pop_back();
                return true;
            },
            limit);
        return answer;
    }
    size_t Count(const std::string& text) const {
        const std::string log = Log();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }

    // Ends the client by SIGTERM and answers whether it ended in order.
    static bool Stop(pid_t pid) {
        kill(pid, SIGTERM);
        const int status = servertest::WaitStatus(pid, 120s);
        if (kept_ && kept_->pid == pid) {
            kept_->ended = true;
            kept_->status = status;
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // The suite's server and its administrator's session (which a test that
    // restarts the server makes anew).
    struct Shared {
        e2e::ServerProgram server;
        std::unique_ptr<e2e::TestOperator> admin;
        bool begun = false;
        std::string failure;  // what went wrong in the set-up, "" when it is up

        pid_t adminOf = -1;  // the server process the session belongs to

        bool LogIn(const std::string& password) {
            admin = std::make_unique<e2e::TestOperator>(server.Port(), server.CaFile());
            adminOf = server.Pid();
            return !admin->Login("admin", password).empty();
        }
        std::string Begin() {
            // The fewest verifier rounds the server takes: the client's proof of them
            // under the sanitizers stays well inside the login's time limits on a
            // loaded machine.
            if (!server.Prepare({"VerifierIterations=4096"})) return "server folder not made";
            if (!server.Start()) return "server did not start\n" + server.Log();
            if (!LogIn("quorv")) return "factory login refused\n" + server.Log();
            // A factory-password session may only change its own password; the new one has every right.
            admin->Command(35, std::string(R"({"oper":"modify","id":1,"user_name":"admin","password":")") +
                                   kAdminPassword + R"(","right":-1})");
            if (!LogIn(kAdminPassword)) return "administrator login refused\n" + server.Log();
            const std::string added = admin->Command(35, std::string(R"({"oper":"add","user_name":")") + kOperator +
                                                             R"(","password":")" + kPassword + R"(","right":-1})");
            if (e2e::TestOperator::Member(added, "res") != "ok") return "oper1 not added: " + added;
            return "";
        }
    };
    inline static std::unique_ptr<Shared> shared_;

    // The client kept for the next test, its hook and its folder.
    struct Kept {
        fs::path home;
        int commands = -1;
        pid_t pid = -1;
        std::string kind;
        pid_t server = -1;  // the server process it logged in to
        std::function<void()> after;
        bool ended = false;  // reaped, with its status
        int status = 0;
    };
    inline static std::unique_ptr<Kept> kept_;

    e2e::ServerProgram& server_;
    std::unique_ptr<e2e::TestOperator>& admin_;
    fs::path home_;
    // Set by a test that changes oper1 (its password, its rights): the
    // tear-down gives it back its password and every right.
    bool operatorChanged_ = false;
    std::vector<pid_t> started_;
    int commands_ = -1;
    std::map<fs::path, size_t> logFrom_;  // how much of each log file came before this test
    bool keepHome_ = false;               // the folder stays for a client kept for the next test
    bool usesKept_ = false;               // this test runs on the kept client
    fs::path scratch_;                    // the folder this test's set-up made, unused beside a kept client
};

}  // namespace managertest
