// Runs inside an X server of its own (Xvfb): starts the frame program, checks the
// screen as it first shows (the alarmed doors of the plan in red), clicks
// the alarm strip's tab and waits until the alarm list has slid out (its
// caption in the caption colour where the plan was), saves a screenshot,
// then closes the program with Alt+F4, which must end it with status 0.
// Usage: mfcframe_probe PROGRAM SCREENSHOT.png. Exit 0: all of that held.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "platform/ui/tests/x_probe.h"

namespace {

using uitest::ReadLine;
using uitest::Run;
using uitest::SaveScreen;
using uitest::Spawn;

bool Near(unsigned a, unsigned b) {
    for (int sh = 0; sh < 24; sh += 8)
        if (std::abs(static_cast<int>((a >> sh) & 0xFF) - static_cast<int>((b >> sh) & 0xFF)) > 24) return false;
    return true;
}

template <typename F>
bool WaitFor(F done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

int Finish(pid_t program, int code) {
    int status = 0;
    if (waitpid(program, &status, WNOHANG) == 0) {
        kill(program, SIGKILL);
        waitpid(program, &status, 0);
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    int out = -1;
    const pid_t program = Spawn({argv[1], "--announce"}, &out);
    const std::string ready = program > 0 ? ReadLine(out, "ready ", 60000) : std::string();
    if (ready.empty()) {
        std::fprintf(stderr, "the frame program did not show its window\n");
        return program > 0 ? Finish(program, 1) : 1;
    }
    std::istringstream in(ready);
    std::string word;
    long tabX, tabY, left, top, right, bottom;
    unsigned caption = 0;
    in >> word >> word >> tabX >> tabY >> word >> left >> top >> right >> bottom >> word >> std::hex >> caption;
    // COLORREF is blue-green-red; the screen is red-green-blue.
    const unsigned captionRgb = ((caption & 0xFF) << 16) | (caption & 0xFF00) | ((caption >> 16) & 0xFF);
    Display* d = XOpenDisplay(nullptr);
    if (!d) return Finish(program, 1);
    // The first door of the plan is alarmed: red.
    const int doorX = static_cast<int>(left) + 10 + 40, doorY = static_cast<int>(top) + 50 + 20;
    const bool red = WaitFor([&] { return Near(uitest::ScreenPixel(d, doorX, doorY), 0xE63C3C); }, 30000);
    // Most of the way in from the right edge: the list is (nearly) all out.
    const int capX = static_cast<int>(right) - 200, capY = static_cast<int>(top) + 3;
    const bool planFirst = !Near(uitest::ScreenPixel(d, capX, capY), captionRgb);
    Run({"xdotool", "mousemove", "--sync", std::to_string(tabX), std::to_string(tabY)});
    Run({"xdotool", "click", "1"});
    const bool slid = WaitFor([&] { return Near(uitest::ScreenPixel(d, capX, capY), captionRgb); }, 30000);
    SaveScreen(d, argv[2]);
    Run({"xdotool", "key", "alt+F4"});
    int status = 0;
    const bool ended = WaitFor([&] { return waitpid(program, &status, WNOHANG) == program; }, 20000);
    XCloseDisplay(d);
    std::fprintf(stderr, "door red %d, plan under the caption %d, slid out %d, ended %d (status %d)\n", red, planFirst,
                 slid, ended, ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    if (!ended) return Finish(program, 1);
    return red && planFirst && slid && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
