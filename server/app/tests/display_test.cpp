// With a display: the built server under Xvfb (sdl display). Xvfb keeps its
// screen in a file (-fbdir, XWD format), which the test reads; xdotool types
// and clicks as an operator would. Without a notification area the start-up
// window stays as the way in; the configuration dialog opens at the end of
// every start.
//
// Sections: screen / fixture / tests
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cairo.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <thread>
#include <vector>

#include "platform/base/tests/test_util.h"
#include "platform/base/wintypes.h"
#include "platform/shell/tests/tray_test_support.h"
#include "platform/ui/tests/xvfb_screen.h"
#include "server/app/tests/server_process.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
// ---- screen ---------------------------------------------------------------------------------
using uitest::Screen;

size_t CountColour(const Screen& s, uint32_t rgb) {
    size_t n = 0;
    for (uint32_t v : s.px) n += (v & 0xFFFFFF) == rgb;
    return n;
}

// The bounding box of one colour.
RECT Bounds(const Screen& s, uint32_t rgb) {
    RECT r{s.width, s.height, -1, -1};
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (s.At(x, y) == rgb) {
                r.left = std::min<LONG>(r.left, x);
                r.top = std::min<LONG>(r.top, y);
                r.right = std::max<LONG>(r.right, x + 1);
                r.bottom = std::max<LONG>(r.bottom, y + 1);
            }
    return r;
}

// Compares a part of the screen with a reference PNG (written when
// KDX_UPDATE_REFS=1): channels within `tolerance`, at most 1% of the pixels off.
::testing::AssertionResult MatchesReference(const Screen& s, RECT area, const fs::path& ref, int tolerance = 40) {
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (w <= 0 || h <= 0) return ::testing::AssertionFailure() << "empty area";
    if (std::getenv("KDX_UPDATE_REFS")) {
        cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(out));
        const int stride = cairo_image_surface_get_stride(out) / 4;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) data[y * stride + x] = s.At(area.left + x, area.top + y);
        cairo_surface_mark_dirty(out);
        cairo_surface_write_to_png(out, ref.c_str());
        cairo_surface_destroy(out);
    }
    cairo_surface_t* in = cairo_image_surface_create_from_png(ref.c_str());
    if (cairo_surface_status(in) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(in);
        return ::testing::AssertionFailure() << "no reference " << ref;
    }
    const int rw = cairo_image_surface_get_width(in), rh = cairo_image_surface_get_height(in);
    if (rw != w || rh != h) {
        cairo_surface_destroy(in);
        return ::testing::AssertionFailure() << "size " << w << "x" << h << " vs reference " << rw << "x" << rh;
    }
    const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(in));
    const int stride = cairo_image_surface_get_stride(in) / 4;
    size_t bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t a = s.At(area.left + x, area.top + y), b = data[y * stride + x] & 0xFFFFFF;
            for (int shift : {0, 8, 16})
                if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) {
                    ++bad;
                    break;
                }
        }
    cairo_surface_destroy(in);
    if (bad > size_t(w) * h / 100) return ::testing::AssertionFailure() << bad << " pixels differ";
    return ::testing::AssertionSuccess();
}

// ---- fixture --------------------------------------------------------------------------------
class ServerOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists("/usr/bin/Xvfb") || !fs::exists("/usr/bin/xdotool"))
            GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/setup.sh installs them)";
        char tmpl[] = "/tmp/kdx-display-XXXXXX";
        home_ = mkdtemp(tmpl);
        for (const char* d : {"run", "fb", "Data", "config"}) fs::create_directories(home_ / d);
        fs::permissions(home_ / "run", fs::perms::owner_all);
        port_ = FreePort();
        std::ofstream(home_ / "Data" / "config.ini")
            << "[KDXServer]\r\nListenIP=127.0.0.1\r\nListenPort=" << port_ << "\r\n";
        fs::create_symlink(fs::path(kdx_test::BinDir()) / "KDXServer", home_ / "KDXServer");

        ASSERT_TRUE(x_.Start(home_ / "fb", 1024, 768));
        setenv("KDX_HOME", home_.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (home_ / "run").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    }

    void TearDown() override {
        // What was on the screen when it went wrong, beside the kept files.
        Screen last;
        if (HasFailure() && x_.Read(&last)) uitest::SaveScreenPng(last, home_ / "screen.png");
        // Only a child not reaped yet: a pid that WaitExit reaped may belong
        // to another test's program by now.
        for (pid_t pid : started_)
            if (waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        x_.Stop();
        if (home_.empty()) return;
        if (!HasFailure())
            fs::remove_all(home_);
        else
            std::fprintf(stderr, "kept %s\n", home_.c_str());
    }

    pid_t StartServer() {
        const pid_t pid = servertest::SpawnServer(home_);
        EXPECT_GT(pid, 0);
        started_.push_back(pid);
        return pid;
    }

    // The exit code, or -1 when it did not end in time or ended by a signal.
    int WaitExit(pid_t pid, std::chrono::seconds limit = 120s) {
        const int status = servertest::WaitStatus(pid, limit);
        return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Log() const { return servertest::ServerLog(home_); }
    size_t Count(const std::string& text) const { return servertest::CountIn(Log(), text); }
    bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = 120s) {
        return servertest::WaitFor(done, limit);
    }
    bool WaitLog(const std::string& text, size_t times = 1) {
        return WaitFor([&] { return Count(text) >= times; });
    }
    bool WaitScreen(const std::function<bool()>& done, std::chrono::seconds limit = 120s) {
        return WaitFor([&] { return x_.Read(&screen_) && done(); }, limit);
    }

    // xdotool, bounded in time; its output.
    std::string Xdo(const std::string& args, int seconds = 20) {
        return runCapture("timeout " + std::to_string(seconds) + " /usr/bin/xdotool " + args + " 2>/dev/null");
    }
    // The X window of a title, 0 while there is none.
    unsigned long FindX(const std::string& title) {
        const std::string out = Xdo("search --onlyvisible --name '^" + title + "$'", 30);
        return out.empty() ? 0 : std::stoul(out);
    }
    size_t CountX(const std::string& title) {
        const std::string out = Xdo("search --onlyvisible --name '^" + title + "$'", 30);
        size_t n = 0;
        for (char c : out) n += c == '\n';
        return n;
    }
    // Keys go to the window under the pointer and the one given the focus.
    void FocusX(unsigned long window) {
        Xdo("mousemove --window " + std::to_string(window) + " 5 5");
        Xdo("windowfocus --sync " + std::to_string(window));
    }

    fs::path home_;
    int port_ = 0;
    uitest::XvfbDisplay x_;
    std::vector<pid_t> started_;
    Screen screen_;
};

constexpr uint32_t kBackground = 0x414141, kBarBackground = 0x161616;

// ---- tests ----------------------------------------------------------------------------------
TEST_F(ServerOnDisplay, StartupWindowThenTheConfigurationDialogChecksAndSavesTheListenSettings) {
    const pid_t server = StartServer();

    // The start-up window: status line and progress bar, compared with a
    // reference outside the bar (how far the bar has come varies).
    // Two reads alike: the window is on screen whole, not half composed.
    RECT previous{};
    ASSERT_TRUE(WaitScreen([&] {
        if (CountColour(screen_, kBarBackground) < 3000) return false;
        const RECT now = Bounds(screen_, kBackground);
        const bool same = std::memcmp(&now, &previous, sizeof now) == 0;
        previous = now;
        return same;
    })) << Log();
    const RECT window = Bounds(screen_, kBackground);
    const RECT bar = Bounds(screen_, kBarBackground);
    ASSERT_GT(window.right - window.left, 300);
    Screen masked = screen_;
    for (int y = bar.top; y < bar.bottom; ++y)
        for (int x = window.left; x < window.right; ++x) masked.px[size_t(y) * masked.width + x] = kBarBackground;
    EXPECT_TRUE(
        MatchesReference(masked, window, fs::path(kdx_test::TestDir()) / "tests" / "ref" / "startup_window.png"));
    EXPECT_EQ(bar.bottom - bar.top, 12);
    EXPECT_GT(CountColour(screen_, 0xFFFFFF), 30u);  // the white status text

    // No notification area under a bare X server: the window stays, full.
    ASSERT_TRUE(WaitLog("KDXServer is running")) << Log();
    EXPECT_TRUE(WaitLog("No notification area on this desktop")) << Log();
    // ... and no longer says that the server is starting (its status line is logged).
    EXPECT_TRUE(WaitLog("Server running")) << Log();

    // The configuration dialog opens at the end of the start.
    unsigned long config = 0;
    ASSERT_TRUE(WaitFor([&] { return (config = FindX("Server Config")) != 0; }, 60s)) << Log();
    FocusX(config);
    // Focus starts on the address list; Tab selects the whole port text.
    Xdo("key --delay 100 Tab");
    Xdo("type --delay 60 553");
    Xdo("key Return");
    // Refused with a message box (captioned with the instance name, beside
    // the start-up window); the dialog stays open when it is answered. (The
    // box covers the tip; the headless dialog test looks at the tip.)
    ASSERT_TRUE(WaitFor([&] { return CountX("KDXServer") >= 2; }, 60s)) << Log();
    Xdo("key Return");
    EXPECT_TRUE(WaitFor([&] { return CountX("KDXServer") == 1; }, 60s));
    ASSERT_TRUE(WaitFor([&] { return FindX("Server Config") != 0; }, 60s)) << "the dialog stays open";
    EXPECT_EQ(Count("Listener stopped"), 0u);

    const int newPort = FreePort();
    FocusX(config);
    Xdo("key ctrl+a");
    Xdo("type --delay 60 " + std::to_string(newPort));
    Xdo("key Return");
    // The question whether to restart (a box captioned with the instance
    // name beside the start-up window); Enter answers OK.
    ASSERT_TRUE(WaitFor([&] { return CountX("KDXServer") >= 2; }, 60s)) << Log();
    Xdo("key Return");
    const std::string listening = "port " + std::to_string(newPort) + " (TLS)";
    EXPECT_TRUE(WaitLog(listening)) << Log();
    EXPECT_EQ(runCapture("/usr/bin/sqlite3 " + (home_ / "Data" / "SystemData.db").string() +
                         " 'SELECT ListenPort FROM NetworkCfg'"),
              std::to_string(newPort) + "\n");

    kill(server, SIGTERM);
    EXPECT_EQ(WaitExit(server), 0);
    EXPECT_TRUE(WaitLog("KDXServer stopped"));
}

// The server's windows in each language as a person sees them: the
// configuration dialog that opens at the end of the start is titled in the
// chosen language (its controls are checked in-process by the windows
// language test); the pictures go to <build>/server-shots/ to be looked at.
TEST_F(ServerOnDisplay, TheWindowsShowTheChosenLanguage) {
    fs::create_directory_symlink(fs::path(kdx_test::BinDir()) / "language", home_ / "language");
    const fs::path shots = fs::path(kdx_test::BinDir()).parent_path() / "server-shots";
    fs::create_directories(shots);
    for (const auto& [id, title, name] :
         {std::tuple{1033, "Server Config", "english"}, std::tuple{2052, "服务器配置", "chinese"}}) {
        std::ofstream(home_ / "Data" / "config.ini") << "[KDXServer]\r\nListenIP=127.0.0.1\r\nListenPort=" << port_
                                                     << "\r\n[Selected Language]\r\nLanguage ID=" << id << "\r\n";
        const size_t running = Count("KDXServer is running");
        const pid_t server = StartServer();
        ASSERT_TRUE(WaitLog("KDXServer is running", running + 1)) << Log();
        // The titles of the server's shown windows, read from the X server.
        std::string titles;
        ASSERT_TRUE(WaitFor(
            [&] {
                titles.clear();
                std::stringstream ids(Xdo("search --onlyvisible --pid " + std::to_string(server)));
                for (std::string w; ids >> w;) titles += Xdo("getwindowname " + w);
                return titles.find(title) != std::string::npos;
            },
            60s))
            << name << ": " << titles;
        // English titles are plain ASCII.
        if (id == 1033) {
            EXPECT_TRUE(std::all_of(titles.begin(), titles.end(), [](char c) { return (c & 0x80) == 0; })) << titles;
        }
        // Two reads alike: the dialog is painted whole.
        Screen previous;
        WaitScreen([&] {
            const bool same = previous.px == screen_.px;
            previous = screen_;
            return same;
        });
        uitest::SaveScreenPng(screen_, shots / (std::string(name) + ".png"));
        kill(server, SIGTERM);
        EXPECT_EQ(WaitExit(server), 0) << Log();
    }
}

// The listener's port taken by another program: the message (string 316)
// is logged and shown in a box on the display, which does not hold up the
// start; the server runs on without its listener.
TEST_F(ServerOnDisplay, APortInUseIsShownInAMessageBox) {
    const int taken = servertest::HoldPort(port_);
    ASSERT_GE(taken, 0);
    const pid_t server = StartServer();
    // The message is logged as the listener fails; the box follows it,
    // captioned with the instance name, beside the start-up window.
    ASSERT_TRUE(WaitLog("port " + std::to_string(port_) + ")")) << Log();
    ASSERT_TRUE(WaitFor([&] { return CountX("KDXServer") >= 2; }, 60s)) << Log();
    EXPECT_TRUE(WaitLog("KDXServer is running")) << "the box holds up nothing";
    // An exit while the box is up closes it rather than waiting for an answer.
    close(taken);
    kill(server, SIGTERM);
    EXPECT_EQ(WaitExit(server), 0) << Log();
    EXPECT_TRUE(WaitLog("KDXServer stopped"));
}

// A display that cannot be opened (here a name no X server has) is no
// display: the server says so and runs as it does without one, instead of
// taking SDL's in-memory stand-in for a screen.
TEST_F(ServerOnDisplay, ADisplayThatCannotBeOpenedLeavesTheServerWithout) {
    setenv("DISPLAY", ":no-such-display", 1);
    const pid_t server = StartServer();
    ASSERT_TRUE(WaitLog("KDXServer is running")) << Log();
    EXPECT_NE(readAll(home_ / "server.out").find("the display :no-such-display cannot be opened"), std::string::npos)
        << readAll(home_ / "server.out");
    EXPECT_EQ(Count("No notification area"), 0u) << "the tray is looked for only on a display";
    kill(server, SIGTERM);
    EXPECT_EQ(WaitExit(server), 0) << Log();
}

// With a notification area (a private session bus and a Python panel): the
// icon is the way in, its menu leads to the configuration and to Exit, which
// asks first.
TEST_F(ServerOnDisplay, TrayIconOpensTheConfigurationAndItsMenuExitsAfterTheQuestion) {
    if (!traytest::HaveDbusDaemon()) GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup.sh installs it)";
    traytest::SessionBus bus;
    ASSERT_FALSE(bus.Address().empty());
    traytest::Child panel(
        {"/usr/bin/python3", kdx_test::SourceDir() + "/platform/shell/tests/sni_watcher.py", "--own"});
    ASSERT_FALSE(panel.WaitFor("ready").empty());

    const pid_t server = StartServer();
    const std::string registered = panel.WaitFor("registered ", 120000);
    ASSERT_FALSE(registered.empty()) << Log();
    const std::string item = registered.substr(11, registered.find(' ', 11) - 11);
    ASSERT_TRUE(WaitLog("Tray icon shown")) << Log();
    panel.Send("props " + item);
    const std::string props = panel.WaitFor("props ");
    EXPECT_NE(props.find("\"KDXServer\""), std::string::npos) << props;  // the tip: the instance name

    // Started up: the window hides behind the icon; the configuration opens.
    ASSERT_TRUE(WaitLog("KDXServer is running")) << Log();
    unsigned long config = 0;
    ASSERT_TRUE(WaitFor([&] { return (config = FindX("Server Config")) != 0; }, 60s)) << Log();
    EXPECT_TRUE(WaitFor([&] { return CountX("KDXServer") == 0; }, 60s));
    FocusX(config);
    Xdo("key Escape");
    ASSERT_TRUE(WaitFor([&] { return FindX("Server Config") == 0; }, 60s));

    // A left click on the icon opens it again.
    panel.Send("call " + item + " Activate 10 10");
    EXPECT_FALSE(panel.WaitFor("called").empty());
    ASSERT_TRUE(WaitFor([&] { return (config = FindX("Server Config")) != 0; }, 60s)) << Log();
    FocusX(config);
    Xdo("key Escape");
    ASSERT_TRUE(WaitFor([&] { return FindX("Server Config") == 0; }, 60s));

    // A second start asks the running server to show its icon; it is still
    // there, so the window stays hidden.
    const pid_t second = StartServer();
    EXPECT_EQ(WaitExit(second), 0);
    ASSERT_TRUE(WaitLog("Asked to show itself")) << Log();
    EXPECT_EQ(CountX("KDXServer"), 0u);

    // The right-click menu opens at the desktop's pointer (the panel's
    // click); with the pointer on it, End and Enter choose its last item,
    // Exit, which asks first (a box captioned with the instance name).
    Xdo("mousemove 300 300");
    panel.Send("call " + item + " ContextMenu 300 300");
    EXPECT_FALSE(panel.WaitFor("called").empty());
    RECT menu{};
    ASSERT_TRUE(WaitScreen(
        [&] {
            menu = Bounds(screen_, 0xF0F0F0);  // the menu face
            return menu.right - menu.left > 40 && menu.bottom - menu.top > 40;
        },
        60s));
    // (the first item, under the pointer, is highlighted, not face-coloured)
    EXPECT_NEAR(menu.left, 300, 8);
    EXPECT_GE(menu.top, 300);
    EXPECT_LE(menu.top, 350);
    Xdo("mousemove " + std::to_string(menu.left + 8) + " " + std::to_string(menu.top + 4));
    Xdo("key --delay 150 End Return");
    unsigned long question = 0;
    ASSERT_TRUE(WaitFor([&] { return (question = FindX("KDXServer")) != 0; }, 60s)) << Log();
    FocusX(question);
    Xdo("key Return");
    EXPECT_TRUE(WaitLog("KDXServer stopped")) << Log();
    EXPECT_EQ(WaitExit(server), 0);
    // The icon left the bus with it.
    panel.Send("hasowner " + item);
    EXPECT_EQ(panel.WaitFor("hasowner "), "hasowner " + item + " 0");
}
}  // namespace
