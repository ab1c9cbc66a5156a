#pragma once
// A private X server for tests that drive a program as a person would: Xvfb
// of a chosen size keeping its screen in a file (-fbdir, XWD format) that the
// test reads, optionally with a window manager (openbox) on it, and xdotool
// for keys and clicks. Saving a picture of it as PNG is xvfb_screen.h's.
#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/tests/test_util.h"
#include "tests/support/TestChild.h"

namespace uitest {

struct Screen {
    int width = 0, height = 0;
    std::vector<uint32_t> px;  // 0x00RRGGBB
    uint32_t At(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF; }
};

// The XWD dump of Xvfb's 24-bit screen; false while it is not complete.
inline bool ReadXwdScreen(const std::filesystem::path& file, Screen* s) {
    const std::string data = readAll(file);
    if (data.size() < 100) return false;
    auto field = [&](int i) {
        uint32_t v;
        std::memcpy(&v, data.data() + i * 4, 4);
        return ntohl(v);
    };
    const uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7), bpp = field(11),
                   stride = field(12), ncolors = field(19);
    const size_t start = size_t(headerSize) + size_t(ncolors) * 12;
    if (bpp != 32 || width > 8192 || height > 8192 || data.size() < start + size_t(stride) * height) return false;
    s->width = static_cast<int>(width);
    s->height = static_cast<int>(height);
    s->px.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(data.data() + start + size_t(y) * stride + x * 4);
            s->px[size_t(y) * width + x] =
                byteOrder == 0 ? (p[2] << 16 | p[1] << 8 | p[0]) : (p[1] << 16 | p[2] << 8 | p[3]);
        }
    return true;
}

class XvfbDisplay {
public:
    XvfbDisplay() = default;
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;
    ~XvfbDisplay() { Stop(); }

    static bool Available() { return access("/usr/bin/Xvfb", X_OK) == 0 && access("/usr/bin/xdotool", X_OK) == 0; }
    static bool WindowManagerAvailable() { return access("/usr/bin/openbox", X_OK) == 0; }

    // Starts the server (its screen file in fbdir) and sets DISPLAY for this
    // process and what it starts; false when it did not come up.
    bool Start(const std::filesystem::path& fbdir, int width, int height) {
        std::filesystem::create_directories(fbdir);
        fbdir_ = fbdir;
        int fds[2];
        if (pipe(fds) != 0) return false;
        const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const std::string fb = fbdir.string();
        // -noreset: by default Xvfb resets whenever its last client leaves
        // (an xdotool of the test) and drops a connection that arrives
        // meanwhile: a program under test opening its display then had none.
        // -ardelay: a key repeats once held for 660 ms, and on a loaded
        // machine xdotool can be descheduled that long between a
        // key's press and release: one Tab becomes two and the keys typed
        // next go to a button. No test holds a key for a minute.
        xvfb_ = kdx_test::StartChild("/usr/bin/Xvfb",
                                     {"Xvfb", "-displayfd", "3", "-screen", "0", size, "-fbdir", fb, "-nolisten", "tcp",
                                      "-noreset", "-ardelay", "60000"},
                                     kdx_test::ChildFiles().Close(fds[0]).Dup2(fds[1], 3));
        close(fds[1]);
        if (xvfb_ < 0) {
            close(fds[0]);
            return false;
        }
        std::string display;
        pollfd pfd{fds[0], POLLIN, 0};
        char c;
        while (poll(&pfd, 1, 60000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') display.push_back(c);
        close(fds[0]);
        if (display.empty()) return false;
        display_ = ":" + display;
        setenv("DISPLAY", display_.c_str(), 1);
        unsetenv("KDX_DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        return true;
    }

    // A window manager on the display (reparenting, focus on click and map).
    bool StartWindowManager() {
        wm_ = kdx_test::StartChild("/usr/bin/openbox", {"openbox", "--sm-disable"});
        if (wm_ < 0) return false;
        // It owns the selection once it manages the screen.
        for (int i = 0; i < 100; ++i) {
            if (Xdo("getactivewindow >/dev/null 2>&1; echo ok").find("ok") != std::string::npos &&
                Run("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    void Stop() {
        for (pid_t* p : {&wm_, &xvfb_})
            if (*p > 0) {
                kill(*p, SIGTERM);
                waitpid(*p, nullptr, 0);
                *p = -1;
            }
    }

    bool Read(Screen* s) const { return ReadXwdScreen(fbdir_ / "Xvfb_screen0", s); }

    // xdotool, bounded in time; its output.
    static std::string Xdo(const std::string& args, int seconds = 20) {
        return Run("timeout " + std::to_string(seconds) + " /usr/bin/xdotool " + args + " 2>/dev/null");
    }
    static std::string Run(const std::string& command) { return runCapture(command); }
    // The visible X windows whose name matches the regular expression.
    static std::vector<unsigned long> Find(const std::string& nameRegex) {
        std::vector<unsigned long> out;
        std::istringstream in(Xdo("search --onlyvisible --name '" + nameRegex + "'", 30));
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.push_back(std::stoul(line));
        return out;
    }
    // The window's screen position ("x y"), -1 -1 when unknown.
    static std::pair<int, int> Position(unsigned long window) {
        const std::string out = Xdo("getwindowgeometry --shell " + std::to_string(window));
        int x = -1, y = -1;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("X=", 0) == 0) x = std::atoi(line.c_str() + 2);
            if (line.rfind("Y=", 0) == 0) y = std::atoi(line.c_str() + 2);
        }
        return {x, y};
    }

    const std::string& Name() const { return display_; }
    pid_t Pid() const { return xvfb_; }  // the X server's process, for benchmarks counting its CPU

private:
    std::filesystem::path fbdir_;
    std::string display_;
    pid_t xvfb_ = -1;
    pid_t wm_ = -1;
};

}  // namespace uitest
