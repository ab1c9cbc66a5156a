/*
 * Runs the two processes the suite talks to and reads their results from outside. The server's
 * folder, port and ini file must be prepared before it is started, and the start waits for the
 * open port. The simulator runs on two pipes: it reports its stations' ports up to "ready" and
 * then answers one line for each command. Both classes hold the child's pid, with -1 for no child,
 * so a second stop does nothing. The JSON and CSV texts that some commands need are built here as
 * well.
 */
#include "tests/e2e/server_commands/ServerUnderTest.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/json/ZBJson.h"
#include "platform/base/tests/test_util.h"
#include "server/app/tests/server_process.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace e2e {

// ---- the fixed addresses' lock -------------------------------------------------------------------
FixedAddressLock::FixedAddressLock(const char* path) {
    // Another user's file may be read-only to us; flock needs no write access.
    fd_ = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    int rc;
    // flock blocks until the other holder is gone. A signal can break the wait with EINTR, which
    // is just tried again; on another error fd_ goes back to -1 and Held() reports false.
    while ((rc = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {}
    if (rc != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

FixedAddressLock::~FixedAddressLock() {
    // Closing the descriptor gives up the flock. O_CLOEXEC at the open keeps a started program
    // from inheriting the descriptor and holding the lock on.
    if (fd_ >= 0) ::close(fd_);
}

// ---- request data ------------------------------------------------------------------------------
std::string DeviceItem(const char* name, const char* addr, int mctp, int http, const char* pin) {
    ZBJson d(true);
    d.addString("name", name);
    d.addNumber("type", 3);
    d.addString("addr", addr);
    d.addString("rtsp_user", "admin");
    d.addString("rtsp_password", "pass");
    d.addString("web_user", "admin");
    d.addString("web_password", "webpass");
    d.addString("doorpinpassword", pin);
    d.addString("doorpinpassword2", "");
    d.addNumber("rtspport", mctp);
    d.addNumber("webport", http);
    d.addNumber("https", 0);
    d.addString("device_group", "");
    return d.writeBuffer();
}

std::string TwoPersonsCsv() {
    return "Enable,UserId,Username,Card_type,ID_Number,Card_Number,Private_PIN,door1Allowed,door2Allowed,Gender,"
           "Valid_Start_Date,Valid_End_Date,Virtual_Number,Sip_Number,account,Cellphone\r\n"
           "1,ev001,Eve One,0,A1,70000001,1234,1,1,0,20240101080000,20301231,1,,1,139\r\n"
           "1,ev002,Eve Two,0,A2,70000002,1234,1,1,1,20240101080000,20301231,2,,1,139\r\n";
}

// The key must include its colon, as the number is read right after it. The kernel's kB value is
// divided down, so "VmRSS:   20480 kB" gives 20.
long StatusMiB(pid_t pid, const char* key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key), nullptr, 10) / 1024;
    return -1;
}

// ---- kdx-doorsim ---------------------------------------------------------------------------
bool DoorSim::Start(const std::vector<std::string>& args) {
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return false;
    const std::string exe = kdx_test::BinDir() + "/kdx-doorsim";
    std::vector<std::string> argv{exe};
    argv.insert(argv.end(), args.begin(), args.end());
    // The child closes the parent's two ends and the parent closes the child's below. A writing
    // end left open in the child would keep it from seeing end-of-file when in_ is closed.
    pid_ = kdx_test::StartChild(
        exe, argv,
        kdx_test::ChildFiles().Dup2(toChild[0], 0).Dup2(fromChild[1], 1).Close(toChild[1]).Close(fromChild[0]));
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    // Checked only after the pipe ends are stored, so that Stop() closes them for a failed start
    // too.
    if (pid_ < 0) return false;
    for (;;) {
        // The 60 seconds count for each line, not for the whole start. An empty result, from a
        // time-out or a closed pipe, ends the start as failed.
        const std::string line = ReadLine(60s);
        if (line.empty()) return false;
        if (line == "ready") return true;
        std::istringstream words(line);
        std::string tag, name, m, h;
        Ports p;
        // The words m and h are read only to step over them. "station A mctp 40001 http 40002 tls
        // 8081" gives A the ports 40001, 40002 and 8081; other lines are skipped.
        if (!(words >> tag >> name >> m >> p.mctp >> h >> p.http) || tag != "station") continue;
        for (std::string word; words >> word;)
            if (word == "tls") words >> p.tls;
        ports_[name] = p;
    }
}

void DoorSim::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // A child that has not ended after 30 seconds is killed, and waitpid then collects it so
        // that no zombie stays behind.
        if (servertest::WaitStatus(pid_, 30s) == -1) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
    in_ = out_ = -1;
}

std::string DoorSim::ReadLine(std::chrono::milliseconds limit) {
    // The deadline is set once, so output that arrives in small pieces cannot stretch the wait.
    // Bytes after the first line break stay in pending_ for the next call.
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const size_t nl = pending_.find('\n');
        if (nl != std::string::npos) {
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || out_ < 0) return {};
        pollfd p{out_, POLLIN, 0};
        // A time-out or an interrupted poll goes round again, where the check of the time left
        // decides whether to give up.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0) return {};
        pending_.append(buf, static_cast<size_t>(n));
    }
}

std::string DoorSim::Command(const std::string& line) {
    const std::string text = line + "\n";
    if (in_ < 0 || ::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return {};
    return ReadLine(30s);
}

DoorSim::Ports DoorSim::StationPorts(const std::string& name) const {
    auto it = ports_.find(name);
    return it == ports_.end() ? Ports{} : it->second;
}

// ---- the server --------------------------------------------------------------------------------
bool ServerProgram::Prepare(const std::vector<std::string>& settings) {
    char tmpl[] = "/tmp/kdx-commands-XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    // Set only once the folder exists: the destructor removes a folder only when home_ is not
    // empty.
    home_ = tmpl;
    fs::create_directories(home_ / "run");
    // The folder becomes XDG_RUNTIME_DIR, which must be open to its owner alone.
    fs::permissions(home_ / "run", fs::perms::owner_all);
    fs::create_directories(home_ / "Data");
    fs::create_symlink(fs::path(kdx_test::BinDir()) / "KDXServer", home_ / "KDXServer");
    port_ = FreePort();
    std::ofstream ini(home_ / "Data" / "config.ini");
    ini << "[KDXServer]\r\nListenIP=127.0.0.1\r\nListenPort=" << port_ << "\r\n";
    // These lines follow the section's own, with no new header between, so they belong to
    // [KDXServer].
    for (const std::string& s : settings) ini << s << "\r\n";
    return bool(ini);
}

bool ServerProgram::Start() {
    // The variables are set in the test process itself and pass to the child by inheritance, so
    // they must be in place before the spawn.
    setenv("XDG_RUNTIME_DIR", (home_ / "run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // Counted before the spawn, as WaitRunning needs the number from before this start to compare
    // with.
    const size_t runs = servertest::RunningCount(home_);
    pid_ = servertest::SpawnServer(home_);
    if (pid_ <= 0) return false;
    return servertest::WaitFor([&] { return servertest::PortOpen(port_); }, 180s) &&
           servertest::WaitRunning(home_, runs);
}

int ServerProgram::Stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    const int status = servertest::WaitStatus(pid_, 120s);
    if (status == -1) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    // An exit status is handed on as it is; -1 means there was no server, or that it had to be
    // killed after 120 seconds.
    return status;
}

void ServerProgram::Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

ServerProgram::~ServerProgram() {
    // The server must have ended before its folder is removed.
    Stop();
    if (keep)
        std::fprintf(stderr, "kept %s\n", home_.c_str());
    else if (!home_.empty())
        fs::remove_all(home_);
}

std::string ServerProgram::Log() const { return servertest::ServerLog(home_); }

std::string ServerProgram::Sql(const std::string& file, const std::string& statement) const {
    fs::path db = home_ / "Data" / (file + ".db");
    if (!fs::exists(db)) db = home_ / "data" / (file + ".db");
    std::string quoted;
    // The statement stands in single quotes for the shell, so each quote in it closes the string,
    // adds an escaped quote and opens it again. Name='Gate' thus reaches sqlite3 unchanged.
    for (char c : statement) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    // The server may hold the database at this moment; the time-out lets the shell wait up to 10
    // seconds for a lock instead of failing at once.
    std::string out = runCapture("/usr/bin/sqlite3 -cmd '.timeout 10000' '" + db.string() + "' '" + quoted + "'");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace e2e
