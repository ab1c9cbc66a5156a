// The built KDXServer, started headless in a temporary program folder and
// driven from outside: the Python operator client logs in over TLS, signals
// end it, a second start and the stand-in watchdog meet it.
//
// Sections: helpers / fixture / start, commands, exit and restart / refusals
// and failures / watchdog
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/base/tests/test_util.h"
#include "platform/ui/winuser.h"
#include "server/app/tests/server_process.h"
#include "tests/support/TestPaths.h"

extern char** environ;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
// ---- helpers ---------------------------------------------------------------------

using servertest::PortOpen;
using servertest::WaitFor;

std::string Field(const std::string& json, const std::string& key) {
    size_t at = json.find("\"" + key + "\"");
    if (at == std::string::npos) return {};
    at = json.find(':', at) + 1;
    while (at < json.size() && json[at] == ' ') ++at;
    if (json[at] == '"') {
        size_t end = json.find('"', at + 1);
        return json.substr(at + 1, end - at - 1);
    }
    size_t end = json.find_first_of(",}", at);
    return json.substr(at, end - at);
}

// Ended, whether reaped or not (a zombie whose parent is gone may linger).
bool Gone(pid_t pid) {
    if (kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    return close == std::string::npos || (close + 2 < text.size() && text[close + 2] == 'Z');
}

// ---- fixture --------------------------------------------------------------------------

class ServerProgram : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kdx-server-XXXXXX";
        home_ = mkdtemp(tmpl);
        // Own runtime and config folders: the instance lock, the window list
        // and the autostart entries of this test are its own.
        fs::create_directories(home_ / "run");
        fs::permissions(home_ / "run", fs::perms::owner_all);
        setenv("KDX_HOME", home_.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (home_ / "run").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        fs::create_symlink(fs::path(kdx_test::BinDir()) / "KDXServer", home_ / "KDXServer");
        port_ = FreePort();
        fs::create_directories(home_ / "Data");
        std::ofstream(home_ / "Data" / "config.ini")
            << "[KDXServer]\r\nListenIP=127.0.0.1\r\nListenPort=" << port_ << "\r\n";
    }

    void TearDown() override {
        // Only a child not reaped yet: a pid reaped earlier may belong to
        // another test's program by now.
        for (pid_t pid : started_)
            if (waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        // Not our child: ended only while that pid still runs this folder's watchdog.
        if (guardianPid_ > 0 &&
            readAll("/proc/" + std::to_string(guardianPid_) + "/cmdline").rfind((home_ / "NQGuardianer").string(), 0) ==
                0)
            kill(guardianPid_, SIGKILL);
        if (!HasFailure())
            fs::remove_all(home_);
        else
            std::fprintf(stderr, "kept %s\n", home_.c_str());
    }

    pid_t Start() { return Start(home_); }
    pid_t Start(const fs::path& home) {
        const pid_t pid = servertest::SpawnServer(home);
        EXPECT_GT(pid, 0);
        started_.push_back(pid);
        return pid;
    }

    // The exit status, or -1 when it did not end in time.
    static int WaitExit(pid_t pid, std::chrono::seconds limit = 120s) { return servertest::WaitStatus(pid, limit); }

    std::string Log() const { return servertest::ServerLog(home_); }
    size_t Count(const std::string& text) const { return servertest::CountIn(Log(), text); }
    bool WaitLog(const std::string& text, size_t times = 1, std::chrono::seconds limit = 120s) const {
        return WaitFor([&] { return Count(text) >= times; }, limit);
    }
    bool WaitListening(std::chrono::seconds limit = 120s) const {
        return WaitFor([&] { return PortOpen(port_); }, limit);
    }

    std::string Client(const std::string& args) const {
        return runCapture("/usr/bin/python3 '" + kdx_test::SourceDir() +
                          "/server/protocol/tests/operator_client.py' 127.0.0.1 " + std::to_string(port_) + " '" +
                          (home_ / "Data" / "server.crt").string() + "' " + args + " 2>&1");
    }
    std::string Login() const { return Field(Client("login admin quorv"), "cookie"); }

    fs::path home_;
    int port_ = 0;
    std::vector<pid_t> started_;
    pid_t guardianPid_ = -1;
};

// ---- start, commands, exit and restart ---------------------------------------------

TEST_F(ServerProgram, FirstStartServesOperatorsEndsOnSigtermAndKeepsItsData) {
    pid_t pid = Start();
    ASSERT_TRUE(WaitListening()) << Log();
    ASSERT_TRUE(WaitLog("KDXServer is running"));
    EXPECT_EQ(Count("First start: created a self-signed certificate"), 1u);
    EXPECT_EQ(Count("First start: created the databases"), 1u);
    EXPECT_EQ(Count("Listening on 127.0.0.1 port " + std::to_string(port_)), 1u);
    // A login the moment the port opens finds the operators loaded.
    EXPECT_LT(Log().find("Operators loaded"), Log().find("Listening on 127.0.0.1")) << Log();
    EXPECT_EQ(fs::status(home_ / "Data" / "server.key").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    std::string cookie = Login();
    ASSERT_EQ(cookie.size(), 20u) << Client("login admin quorv");
    std::string out =
        Client("cmd " + cookie + " 36 '{\"oper\":\"add\",\"id\":7,\"name\":\"Zhang San\",\"cardNum\":\"00AB12\"}'");
    EXPECT_EQ(Field(out, "cmd"), "36") << out;

    // a second start hands over to the first and ends at once
    pid_t second = Start();
    EXPECT_EQ(WaitExit(second, 60s), 0);
    EXPECT_TRUE(WaitLog("Asked to show itself")) << Log();
    EXPECT_TRUE(PortOpen(port_));

    kill(pid, SIGTERM);
    int status = WaitExit(pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string log = Log();
    for (const char* line : {"exit requested", "Server closing......", "Listener stopped", "KDXServer stopped"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_LT(log.find("Server closing"), log.find("Listener stopped"));

    // the restart finds the person, the account and the certificate of the first run
    pid = Start();
    ASSERT_TRUE(WaitListening()) << Log();
    EXPECT_EQ(Count("First start"), 2u);  // certificate and databases, both from the first run
    cookie = Login();
    ASSERT_EQ(cookie.size(), 20u);
    out =
        Client("cmd " + cookie + " 38 '{\"type\":0,\"filter\":\"\",\"exact\":0,\"begin_index\":0,\"size_limit\":100}'");
    EXPECT_NE(out.find("Zhang San"), std::string::npos) << out;
    kill(pid, SIGINT);
    status = WaitExit(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Count("KDXServer stopped"), 2u);
}

TEST_F(ServerProgram, AnotherInstanceNameRunsBesideTheFirst) {
    pid_t first = Start();
    ASSERT_TRUE(WaitListening()) << Log();
    // a second site on the same machine and user: its own name, folder and port
    fs::path other = home_ / "site-b";
    fs::create_directories(other / "Data");
    fs::create_symlink(fs::path(kdx_test::BinDir()) / "KDXServer", other / "KDXServer");
    const int otherPort = FreePort();
    std::ofstream(other / "Data" / "config.ini")
        << "[STRING]\r\nKDXServer=Site B\r\n[KDXServer]\r\nListenIP=127.0.0.1\r\nListenPort=" << otherPort << "\r\n";
    pid_t second = Start(other);
    EXPECT_TRUE(WaitFor([&] { return PortOpen(otherPort); }, 120s)) << readAll(other / "server.out");
    EXPECT_EQ(kill(second, 0), 0);
    EXPECT_EQ(Count("Asked to show itself"), 0u);
    kill(second, SIGTERM);
    kill(first, SIGTERM);
    EXPECT_EQ(WaitExit(second), 0);
    EXPECT_EQ(WaitExit(first), 0);
}

// ---- refusals and failures ----------------------------------------------------------

TEST_F(ServerProgram, PortInUseIsReportedAndTheServerStaysUp) {
    const int blocker = servertest::HoldPort(port_);
    ASSERT_GE(blocker, 0);

    pid_t pid = Start();
    ASSERT_TRUE(WaitLog("KDXServer is running")) << Log();
    EXPECT_EQ(Count("port " + std::to_string(port_)), 1u) << Log();
    EXPECT_EQ(Count("Listening on"), 0u);
    EXPECT_EQ(kill(pid, 0), 0);
    kill(pid, SIGTERM);
    int status = WaitExit(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // a listener that never ran is not stopped
    EXPECT_EQ(Count("Listener stopped"), 0u);
    close(blocker);
}

// A crash ends the process silently, with its signal: nothing is added to
// the log, and no orderly exit runs.
TEST_F(ServerProgram, CrashEndsWithTheSignalAndLogsNothing) {
    pid_t pid = Start();
    ASSERT_TRUE(WaitLog("KDXServer is running")) << Log();
    kill(pid, SIGSEGV);
    int status = WaitExit(pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::string log = Log();
    for (const char* text : {"crash", "signal", "backtrace", "KDXServer stopped"})
        EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
}

// ---- watchdog ---------------------------------------------------------------------------

TEST_F(ServerProgram, WatchdogRestartsAKilledServerAndQuitsWithIt) {
    fs::create_symlink(fs::path(kdx_test::BinDir()) / "NQGuardianer", home_ / "NQGuardianer");
    pid_t pid = Start();
    ASSERT_TRUE(WaitLog("Watchdog started")) << Log();
    HWND guardian = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (guardian = FindWindowW(nullptr, L"KDXServerGuardian")) != nullptr; }, 60s));
    DWORD gpid = 0;
    GetWindowThreadProcessId(guardian, &gpid);
    guardianPid_ = static_cast<pid_t>(gpid);
    ASSERT_GT(guardianPid_, 0);

    kill(pid, SIGKILL);
    WaitExit(pid);
    ASSERT_TRUE(WaitLog("KDXServer starting", 2, 180s)) << Log();
    ASSERT_TRUE(WaitLog("KDXServer is running", 2, 180s)) << Log();
    ASSERT_TRUE(WaitListening());
    // the new server finds the watchdog in place and starts no second one
    EXPECT_EQ(Count("Watchdog started"), 1u);

    // the restarted server is the watchdog's child; its pid is in the log
    std::string log = Log();
    size_t at = log.rfind("(pid ");
    ASSERT_NE(at, std::string::npos);
    pid_t restarted = static_cast<pid_t>(std::stoi(log.substr(at + 5)));
    ASSERT_NE(restarted, pid);
    // the tray's Exit command, sent to the server's window from outside
    HWND server = FindWindowW(nullptr, L"KDXServer");
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(PostMessageW(server, WM_COMMAND, 32772, 0));
    ASSERT_TRUE(WaitLog("Asked the watchdog to quit")) << Log();
    EXPECT_TRUE(WaitFor([&] { return Gone(guardianPid_); }, 60s));
    EXPECT_TRUE(WaitFor([&] { return Gone(restarted); }, 60s));
    EXPECT_EQ(FindWindowW(nullptr, L"KDXServerGuardian"), nullptr);
    EXPECT_EQ(Count("KDXServer starting"), 2u);
    EXPECT_EQ(Count("KDXServer stopped"), 1u);
}
}  // namespace
