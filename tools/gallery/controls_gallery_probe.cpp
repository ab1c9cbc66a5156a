// Runs inside an X server of its own (Xvfb): starts the common-controls gallery on
// the sdl display, compares the screen with the picture the gallery says it
// drew, clicks its second tab with xdotool, waits for the gallery to report
// the switch and compares again. Usage: controls_gallery_probe GALLERY
// WORKDIR [SCREENSHOT.png]. Exit 0: both pictures showed on the screen.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/tests/x_probe.h"

namespace {

using uitest::Run;
using uitest::SaveScreen;
using uitest::Spawn;

// Lines the gallery prints, read as they come.
class Lines {
public:
    explicit Lines(int fd) : fd_(fd) {}
    // The next line starting with `prefix` (earlier ones are passed over).
    bool WaitFor(const std::string& prefix, int ms, std::string* line = nullptr) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            size_t nl;
            while ((nl = buf_.find('\n')) != std::string::npos) {
                std::string l = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                if (l.rfind(prefix, 0) == 0) {
                    if (line) *line = l;
                    return true;
                }
            }
            if (std::chrono::steady_clock::now() > end) return false;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char c[512];
            const ssize_t n = read(fd_, c, sizeof c);
            if (n <= 0) return false;
            buf_.append(c, static_cast<size_t>(n));
        }
    }

private:
    int fd_;
    std::string buf_;
};

// Share of the expected picture's pixels that differ on the screen by more
// than 48 in a channel (1.0 when the picture cannot be read).
double Mismatch(Display* d, const std::string& expected, int left, int top) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(expected.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return 1.0;
    }
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    XImage* img = XGetImage(d, DefaultRootWindow(d), left, top, static_cast<unsigned>(w), static_cast<unsigned>(h),
                            AllPlanes, ZPixmap);
    if (!img) {
        cairo_surface_destroy(s);
        return 1.0;
    }
    const int stride = cairo_image_surface_get_stride(s);
    long bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t e = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * stride)[x];
            const uint32_t a = static_cast<uint32_t>(XGetPixel(img, x, y));
            for (int sh = 0; sh < 24; sh += 8)
                if (std::abs(static_cast<int>((e >> sh) & 0xFF) - static_cast<int>((a >> sh) & 0xFF)) > 48) {
                    ++bad;
                    break;
                }
        }
    XDestroyImage(img);
    cairo_surface_destroy(s);
    return static_cast<double>(bad) / (static_cast<double>(w) * h);
}

// The screen matches the picture within the time (the display copies
// changed pixels asynchronously).
double Matches(Display* d, const std::string& expected, int left, int top) {
    double best = 1.0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        best = std::min(best, Mismatch(d, expected, left, top));
        if (best < 0.02) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return best;
}

void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string expect = std::string(argv[2]) + "/controls-gallery-expected.png";
    int out = -1;
    const pid_t gallery = Spawn({argv[1], "--expect", expect}, &out);
    Lines lines(out);
    std::string ready, tab;
    if (gallery < 0 || !lines.WaitFor("ready ", 60000, &ready) || ready.find(" sdl") == std::string::npos ||
        !lines.WaitFor("tab1 ", 10000, &tab) || !lines.WaitFor("painted", 10000)) {
        std::fprintf(stderr, "the gallery did not show its window on the sdl display (%s)\n", ready.c_str());
        if (gallery > 0) Stop(gallery);
        return 1;
    }
    int left = 0, top = 0, right = 0, bottom = 0, tx = 0, ty = 0;
    std::istringstream(ready.substr(6)) >> left >> top >> right >> bottom;
    std::istringstream(tab.substr(5)) >> tx >> ty;
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        Stop(gallery);
        return 1;
    }
    const double first = Matches(d, expect, left, top);
    Run({"xdotool", "mousemove", "--sync", std::to_string(tx), std::to_string(ty)});
    Run({"xdotool", "click", "1"});
    const bool switched = lines.WaitFor("TCN_SELCHANGE 1", 20000) && lines.WaitFor("painted", 10000);
    const double second = switched ? Matches(d, expect, left, top) : 1.0;
    if (argc > 3) SaveScreen(d, argv[3]);
    XCloseDisplay(d);
    Stop(gallery);
    std::fprintf(stderr, "mismatch at start %.4f, after the tab click %.4f (switched: %d)\n", first, second,
                 switched ? 1 : 0);
    return first < 0.02 && switched && second < 0.02 ? 0 : 1;
}
