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

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
protected:
    void SetUp() override {
        // The fewest verifier rounds the server takes: the client's proof of them
        // under the sanitizers stays well inside the login's time limits on a
        // loaded machine.
        ASSERT_TRUE(server_.Prepare({"VerifierIterations=4096"}));
        ASSERT_TRUE(server_.Start()) << server_.Log();
        admin_ = std::make_unique<e2e::TestOperator>(server_.Port(), server_.CaFile());
        ASSERT_FALSE(admin_->Login("admin", "quorv").empty());
        // A factory-password session may only change its own password; the new one has every right.
        admin_->Command(35, std::string(R"({"oper":"modify","id":1,"user_name":"admin","password":")") +
                                kAdminPassword + R"(","right":-1})");
        admin_ = std::make_unique<e2e::TestOperator>(server_.Port(), server_.CaFile());
        ASSERT_FALSE(admin_->Login("admin", kAdminPassword).empty());
        const std::string added = admin_->Command(35, std::string(R"({"oper":"add","user_name":")") + kOperator +
                                                          R"(","password":")" + kPassword + R"(","right":-1})");
        ASSERT_EQ(e2e::TestOperator::Member(added, "res"), "ok") << added;

        char tmpl[] = "/tmp/kdx-manager-XXXXXX";
        home_ = mkdtemp(tmpl);
        fs::create_directories(home_ / "Data");
        fs::create_symlink(fs::path(kdx_test::BinDir()) / "KDXManager", home_ / "KDXManager");
    }

    void TearDown() override {
        if (commands_ >= 0) close(commands_);
        for (pid_t pid : started_) {
            if (kill(pid, 0) == 0) kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        unsetenv("KDX_MANAGER_TEST_COMMANDS");
        server_.keep = HasFailure();
        if (!HasFailure())
            fs::remove_all(home_);
        else
            std::fprintf(stderr, "kept %s and %s\n", home_.c_str(), server_.Home().c_str());
    }

    std::string KeyPath() const { return (home_ / "Data" / "client.key").string(); }
    std::wstring ConfigPath() const { return kdx::Utf8ToWide((home_ / "Data" / "config.ini").string()); }

    // Data/config.ini with the remembered values; password is stored as given.
    void WriteConfig(int autoLogin, int rememberMe, const std::string& storedPassword) {
        std::ofstream(home_ / "Data" / "config.ini")
            << "[REMEMBERME]\r\nuser=" << kOperator << "\r\npassword=" << storedPassword
            << "\r\nauto login=" << autoLogin << "\r\nremember me=" << rememberMe
            << "\r\nserver addr=127.0.0.1\r\nserver port=" << server_.Port() << "\r\n";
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

    pid_t Start() {
        const pid_t pid = servertest::SpawnServer(home_, "KDXManager");
        EXPECT_GT(pid, 0);
        started_.push_back(pid);
        return pid;
    }
    // Starts with the automatic login and waits for the main window (and the
    // test hook when EnableCommands ran).
    pid_t StartLoggedIn() {
        const pid_t pid = Start();
        EXPECT_TRUE(WaitLog("System Login")) << Log() << readAll(home_ / "server.out");
        if (commands_ >= 0) {
            EXPECT_TRUE(WaitLog("Test commands on")) << Log();
        }
        return pid;
    }

    std::string Log() const { return servertest::ServerLog(home_, "Log"); }
    bool WaitLog(const std::string& text, std::chrono::seconds limit = 120s) const {
        return servertest::WaitFor([&] { return Log().find(text) != std::string::npos; }, limit);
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
    bool Stop(pid_t pid) {
        kill(pid, SIGTERM);
        const int status = servertest::WaitStatus(pid, 120s);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    e2e::ServerProgram server_;
    std::unique_ptr<e2e::TestOperator> admin_;
    fs::path home_;
    std::vector<pid_t> started_;
    int commands_ = -1;
};

}  // namespace managertest
