#pragma once
// Pieces of the tests that run the built server as a program: waiting on a
// condition, starting it in a program folder with its output in
// "server.out", its exit, and its day logs.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/base/tests/test_util.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestPaths.h"

namespace servertest {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A listener accepts on 127.0.0.1:port.
inline bool PortOpen(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = Loopback(port);
    bool ok = connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// Another program's listener on 127.0.0.1:port, so that the server finds
// the port in use: its socket, or -1 when the port could not be taken.
inline int HoldPort(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = Loopback(port);
    if (s >= 0 && bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 && listen(s, 4) == 0) return s;
    if (s >= 0) close(s);
    return -1;
}

// Polls until done() holds or the time is up (robust on a loaded machine).
inline bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = 120s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

// A fresh program folder under /tmp (named from prefix, "kdx-x" gives
// /tmp/kdx-x-XXXXXX) for one server: its own runtime and config folders in
// the environment (the instance lock, window list and autostart entries are
// its own), no display, the built program linked in, and Data/config.ini
// listening on 127.0.0.1:port followed by further [KDXServer] lines.
inline fs::path MakeServerFolder(const std::string& prefix, int port, const std::string& moreSettings = {},
                                 const char* program = "KDXServer") {
    std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
    const fs::path home = mkdtemp(tmpl.data());
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    fs::create_symlink(fs::path(kdx_test::BinDir()) / program, home / program);
    fs::create_directories(home / "Data");
    std::ofstream(home / "Data" / "config.ini") << "[KDXServer]\r\nListenIP=127.0.0.1\r\nListenPort=" << port << "\r\n"
                                                << moreSettings;
    return home;
}

// Starts <home>/<program> with KDX_HOME = home (the caller's environment
// otherwise), stdout and stderr appended to <home>/server.out; -1 on failure.
inline pid_t SpawnServer(const fs::path& home, const char* program = "KDXServer") {
    const char* before = std::getenv("KDX_HOME");
    const std::string saved = before ? before : "";
    setenv("KDX_HOME", home.c_str(), 1);
    const std::string exe = (home / program).string();
    const pid_t pid = kdx_test::StartChild(
        exe, {exe},
        kdx_test::ChildFiles().Open(1, (home / "server.out").string(), O_WRONLY | O_CREAT | O_APPEND).Dup2(1, 2));
    if (before)
        setenv("KDX_HOME", saved.c_str(), 1);
    else
        unsetenv("KDX_HOME");
    return pid;
}

// The raw wait status, or -1 when the process did not end in time.
inline int WaitStatus(pid_t pid, std::chrono::seconds limit = 120s) {
    int status = 0;
    return WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit) ? status : -1;
}

// Every day log of the program folder's log folder, concatenated.
inline std::string ServerLog(const fs::path& home, const char* folder = "ServerLog") {
    std::string all;
    std::error_code ec;
    if (!fs::exists(home / folder, ec)) return all;
    for (const auto& e : fs::directory_iterator(home / folder, ec)) all += readAll(e.path());
    return all;
}

inline size_t CountIn(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A start is done when its own run says so: the port opens before the
// operators are loaded, and a login that comes first is refused. The count
// taken before the start keeps a restart from taking the last run's line.
inline size_t RunningCount(const fs::path& home) { return CountIn(ServerLog(home), "KDXServer is running"); }
inline bool WaitRunning(const fs::path& home, size_t before, std::chrono::seconds limit = 180s) {
    return WaitFor([&] { return RunningCount(home) > before; }, limit);
}

}  // namespace servertest
