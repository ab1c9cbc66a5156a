// The operator client's start on a real screen (a private 1920 x 1080 Xvfb,
// the sdl display): from its start to its main window painted, logged in
// automatically to a KDXServer on 127.0.0.1, beside the frame program
// (kdx-mfcframe, a main window with a tree, a plan and a list and no server)
// from its start to its window painted; then the client's memory once its
// main window has settled. The client starts twice a run: first as a new
// install (its login derives the password proof's keys) and then again (the
// keys the first start kept). Three runs, interleaved; the medians.
// "Painted" is read from the screen: the program's window is mapped and its
// part of the screen shows more than a few colours.
//
//   manager_start_bench [--runs N] [--keep 1]
//
// Last lines: "ratio manager_start_to_painted <first start / frame> goal 1.2",
// "ratio manager_later_start_to_painted <later start / frame> goal 1.2" and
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
#include <sstream>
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

// Whether the window's name holds `name`: WM_NAME, or the UTF-8
// _NET_WM_NAME alone (SDL gives a window made with its title only that one).
bool Named(Display* d, Window w, const char* name) {
    char* title = nullptr;
    bool named = XFetchName(d, w, &title) && title && std::strstr(title, name);
    if (title) XFree(title);
    if (named) return true;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* text = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 256, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after, &text) == Success &&
        text) {
        named = format == 8 && std::string(reinterpret_cast<char*>(text), count).find(name) != std::string::npos;
        XFree(text);
    }
    return named;
}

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
        if (!Named(d, children[i], name)) continue;
        // Its part of the screen: a maximised window reaches past the edges
        // by its frame, and the X server reads nothing outside the screen.
        const int left = std::max(a.x, 0), top = std::max(a.y, 0);
        const int width = std::min(a.x + a.width, DisplayWidth(d, DefaultScreen(d))) - left;
        const int height = std::min(a.y + a.height, DisplayHeight(d, DefaultScreen(d))) - top;
        if (width <= 0 || height <= 0) continue;
        XImage* img = XGetImage(d, root, left, top, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (!img) continue;
        std::set<unsigned long> colours;
        for (int y = 2; y < height && colours.size() < 32; y += 9)
            for (int x = 2; x < width && colours.size() < 32; x += 9) colours.insert(XGetPixel(img, x, y));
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
    const bool keep = Arg(argc, argv, "--keep", 0) == 1;  // the client's folder with its log, for a look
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

    // A first start: the settings as a new install has them, so the login
    // derives its proof's keys. A later start: the settings the first one
    // left, with those keys kept (sealed) for the same password.
    std::stringstream firstConfig;
    firstConfig << std::ifstream(home / "Data" / "config.ini").rdbuf();
    std::vector<double> frame, client, later, rssMb;
    int code = 0;
    // Seconds to the client's main window painted, its memory once settled
    // into rssMb; negative after a failure (code set).
    auto timeClient = [&]() -> double {
        const auto started = Clock::now();
        const pid_t pid = servertest::SpawnServer(home, "KDXManager");
        g_started[2] = pid;
        const double c = pid > 0 ? UntilPainted(d, pid, started, "Manager", 1000) : -1;
        if (c >= 0) {
            Settle(screen);
            const bool loggedIn = servertest::ServerLog(home, "Log").find("System Login") != std::string::npos;
            const long kb = RssKb(pid);
            if (!loggedIn || kb <= 0) code = Fail("the client did not log in");
            rssMb.push_back(double(kb) / 1024);
        }
        if (c < 0 && keep) {
            uitest::Screen shot;
            if (screen.Read(&shot)) uitest::SaveScreenPng(shot, home / "not-painted.png");
        }
        if (pid > 0) End(pid);
        fs::remove_all(home / "Log");
        if (c < 0) code = Fail("the client's main window did not paint");
        return code ? -1 : c;
    };
    for (int run = 0; run < runs && code == 0; ++run) {
        const auto started = Clock::now();
        const pid_t pid = Spawn(frameProgram, home / "frame.out");
        g_started[2] = pid;
        const double f = pid > 0 ? UntilPainted(d, pid, started, "Site Monitor", 400) : -1;
        if (pid > 0) End(pid);
        if (f < 0) {
            code = Fail("the frame program's window did not paint");
            break;
        }
        frame.push_back(f);

        std::ofstream(home / "Data" / "config.ini", std::ios::trunc) << firstConfig.str();
        const double c = timeClient();
        if (c < 0) break;
        const double again = timeClient();
        if (again < 0) break;
        client.push_back(c);
        later.push_back(again);
        std::printf(
            "run %d: frame %.2f s; client to its main window painted: first start %.2f s, later start %.2f s; "
            "%.1f MB after the login\n",
            run + 1, f, c, again, rssMb.back());
        std::fflush(stdout);
    }
    XCloseDisplay(d);
    screen.Stop();
    server.Stop();
    if (code == 0 && !keep) fs::remove_all(home);
    if (keep) std::printf("kept %s\n", home.c_str());
    if (code) return code;
    auto range = [](const std::vector<double>& v) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", Median(v), *std::min_element(v.begin(), v.end()),
                      *std::max_element(v.begin(), v.end()));
        return std::string(text);
    };
    std::printf("medians (ranges): frame %s s, client's first start %s s, later start %s s, %s MB\n",
                range(frame).c_str(), range(client).c_str(), range(later).c_str(), range(rssMb).c_str());
    std::printf("ratio manager_start_to_painted %.2f goal 1.2\n", Median(client) / Median(frame));
    std::printf("ratio manager_later_start_to_painted %.2f goal 1.2\n", Median(later) / Median(frame));
    std::printf("ratio manager_rss_after_login_mb %.1f goal 100\n", Median(rssMb));
    return 0;
}
