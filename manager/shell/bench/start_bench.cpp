// The operator client's start on a real screen (a private 1920 x 1080 Xvfb,
// the sdl display): from its start to its main window painted, logged in
// automatically to a KDXServer on 127.0.0.1, beside the frame program
// (kdx-mfcframe, a main window with a tree, a plan and a list and no server)
// from its start to its window painted; then the client's memory once its
// main window has settled. Three runs of each, interleaved; the medians.
// "Painted" is read from the screen: the program's window is mapped and its
// part of the screen shows more than a few colours.
//
//   manager_start_bench [--runs N]
//
// Last lines: "ratio manager_start_to_painted <client / frame> goal 1.2" and
// "ratio manager_rss_after_login_mb <MB> goal 100". A run in which a window
// did not paint, or the client did not log in, prints no ratio and ends with 1.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "manager/shell/RememberMe.h"
#include "platform/base/codepage.h"
#include "platform/ui/tests/xvfb_screen.h"
#include "server/app/tests/server_process.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"
#include "tests/e2e/server_commands/TestOperator.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {
constexpr char kOperator[] = "oper1";
constexpr char kPassword[] = "Abcdef12";

// The mapped top-level window whose name holds `name` and that is at least
// minWidth wide, painted: its part of the screen shows at least 32 colours.
bool Painted(Display* d, const char* name, int minWidth) {
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return false;
    bool painted = false;
    for (unsigned i = 0; i < count && !painted; ++i) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || a.width < minWidth) continue;
        char* title = nullptr;
        const bool named = XFetchName(d, children[i], &title) && title && std::strstr(title, name);
        if (title) XFree(title);
        if (!named) continue;
        XImage* img = XGetImage(d, root, a.x, a.y, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (!img) continue;
        std::set<unsigned long> colours;
        for (int y = 2; y < a.height && colours.size() < 32; y += 9)
            for (int x = 2; x < a.width && colours.size() < 32; x += 9) colours.insert(XGetPixel(img, x, y));
        XDestroyImage(img);
        painted = colours.size() >= 32;
    }
    if (children) XFree(children);
    return painted;
}

// Seconds from `started` until the window paints, or a negative value when
// it did not within a minute or the program ended.
double UntilPainted(Display* d, pid_t pid, Clock::time_point started, const char* name, int minWidth) {
    while (Clock::now() - started < 60s) {
        if (Painted(d, name, minWidth)) return std::chrono::duration<double>(Clock::now() - started).count();
        if (waitpid(pid, nullptr, WNOHANG) == pid) return -1;
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

// Waits until the screen stopped changing (two reads a second apart alike),
// at most ten seconds (a clock on the screen never stops).
void Settle(const uitest::XvfbDisplay& screen) {
    uitest::Screen a, b;
    for (auto end = Clock::now() + 10s; Clock::now() < end;) {
        std::this_thread::sleep_for(1s);
        if (!screen.Read(&b)) continue;
        if (!b.px.empty() && a.px == b.px) return;
        a = std::move(b);
    }
}

long RssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

void End(pid_t pid) {
    kill(pid, SIGTERM);
    if (servertest::WaitStatus(pid, 30s) == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

pid_t Spawn(const std::string& exe, const fs::path& out) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int Arg(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    return fallback;
}

// What this benchmark started, ended with it when it is stopped (Ctrl-C, a
// time limit): the X server, the server and the program being timed.
volatile sig_atomic_t g_started[3] = {-1, -1, -1};
void EndStarted(int) {
    for (auto pid : g_started)
        if (pid > 0) kill(pid, SIGTERM);
    _exit(1);
}

int Fail(const char* why) {
    std::fprintf(stderr, "no ratio: %s\n", why);
    return 1;
}
}  // namespace

int main(int argc, char** argv) {
    const int runs = std::max(1, Arg(argc, argv, "--runs", 3));
    const std::string frameProgram = kdx_test::BinDir() + "/kdx-mfcframe";
    if (!uitest::XvfbDisplay::Available()) return Fail("Xvfb is not installed");
    if (access(frameProgram.c_str(), X_OK) != 0) return Fail("kdx-mfcframe is not built");

    // The server with an operator holding every right, as a site has it after its set-up.
    e2e::ServerProgram server;
    signal(SIGTERM, EndStarted);
    signal(SIGINT, EndStarted);
    if (!server.Prepare({}) || !server.Start()) return Fail("the server did not start");
    g_started[0] = server.Pid();
    {
        e2e::TestOperator admin(server.Port(), server.CaFile());
        if (admin.Login("admin", "quorv").empty()) return Fail("the server's administrator could not log in");
        admin.Command(35, R"({"oper":"modify","id":1,"user_name":"admin","password":"Adm1n-pass","right":-1})");
    }
    e2e::TestOperator admin(server.Port(), server.CaFile());
    if (admin.Login("admin", "Adm1n-pass").empty()) return Fail("the administrator's new password was refused");
    const std::string added = admin.Command(35, std::string(R"({"oper":"add","user_name":")") + kOperator +
                                                    R"(","password":")" + kPassword + R"(","right":-1})");
    if (e2e::TestOperator::Member(added, "res") != "ok") return Fail("the operator could not be added");

    char tmpl[] = "/tmp/kdx-start-bench-XXXXXX";
    const fs::path home = mkdtemp(tmpl);
    fs::create_directories(home / "Data");
    fs::create_symlink(fs::path(kdx_test::BinDir()) / "KDXManager", home / "KDXManager");
    const std::wstring sealed =
        SealRememberedPassword(kdx::Utf8ToWide(kPassword), (home / "Data" / "client.key").string());
    std::ofstream(home / "Data" / "config.ini")
        << "[REMEMBERME]\r\nuser=" << kOperator << "\r\npassword=" << kdx::WideToUtf8(sealed)
        << "\r\nauto login=1\r\nremember me=1\r\nserver addr=127.0.0.1\r\nserver port=" << server.Port() << "\r\n";

    uitest::XvfbDisplay screen;
    if (!screen.Start(home / "fb", 1920, 1080)) return Fail("the X server did not start");
    g_started[1] = screen.Pid();
    Display* d = XOpenDisplay(nullptr);
    if (!d) return Fail("the X server cannot be opened");
    // A window that went between listing and reading it (a dialog closing)
    // is passed over; Xlib's default handler would end the benchmark.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

    std::vector<double> frame, client, rssMb;
    int code = 0;
    for (int run = 0; run < runs && code == 0; ++run) {
        auto started = Clock::now();
        pid_t pid = Spawn(frameProgram, home / "frame.out");
        g_started[2] = pid;
        const double f = pid > 0 ? UntilPainted(d, pid, started, "Site Monitor", 400) : -1;
        if (pid > 0) End(pid);
        if (f < 0) {
            code = Fail("the frame program's window did not paint");
            break;
        }
        frame.push_back(f);

        started = Clock::now();
        pid = servertest::SpawnServer(home, "KDXManager");
        g_started[2] = pid;
        const double c = pid > 0 ? UntilPainted(d, pid, started, "Manager", 1000) : -1;
        if (c >= 0) {
            Settle(screen);
            const bool loggedIn = servertest::ServerLog(home, "Log").find("System Login") != std::string::npos;
            const long kb = RssKb(pid);
            if (!loggedIn || kb <= 0) code = Fail("the client did not log in");
            rssMb.push_back(double(kb) / 1024);
        }
        if (pid > 0) End(pid);
        if (c < 0) code = Fail("the client's main window did not paint");
        if (code) break;
        client.push_back(c);
        std::printf("run %d: frame %.2f s, client %.2f s to its main window painted, %.1f MB after the login\n",
                    run + 1, f, c, rssMb.back());
        std::fflush(stdout);
    }
    XCloseDisplay(d);
    screen.Stop();
    server.Stop();
    if (code == 0) fs::remove_all(home);
    if (code) return code;
    std::printf("median: frame %.2f s, client %.2f s, %.1f MB (ranges %.2f-%.2f s, %.2f-%.2f s, %.1f-%.1f MB)\n",
                Median(frame), Median(client), Median(rssMb), *std::min_element(frame.begin(), frame.end()),
                *std::max_element(frame.begin(), frame.end()), *std::min_element(client.begin(), client.end()),
                *std::max_element(client.begin(), client.end()), *std::min_element(rssMb.begin(), rssMb.end()),
                *std::max_element(rssMb.begin(), rssMb.end()));
    std::printf("ratio manager_start_to_painted %.2f goal 1.2\n", Median(client) / Median(frame));
    std::printf("ratio manager_rss_after_login_mb %.1f goal 100\n", Median(rssMb));
    return 0;
}
