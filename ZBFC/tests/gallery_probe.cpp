// Runs inside an X server of its own (Xvfb): has the gallery paint itself headless
// (--snapshot) for the expected picture, starts it on the sdl display,
// compares the screen with that picture, types into its custom edit with
// xdotool and reads the text back from the gallery's report, then moves the
// window by its own caption and sizes it by its grip band, checking the
// reported rectangles. Usage: zbfc_gallery_probe GALLERY SCREENSHOT.png.
// Exit 0: every step held.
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
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestChild.h"

namespace {

using Clock = std::chrono::steady_clock;

// The gallery, its stdout read line by line into what it last reported.
struct Gallery {
    pid_t pid = -1;
    int out = -1;
    std::string pending;
    int window[4] = {0, 0, 0, 0};
    int edit[2] = {0, 0}, caption[2] = {0, 0}, grip[2] = {0, 0};
    bool ready = false;
    std::string text;

    bool Start(const std::string& program) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        pid = kdx_test::StartChild(program, {program}, kdx_test::ChildFiles().Dup2(fds[1], 1));
        close(fds[1]);
        out = fds[0];
        return pid > 0;
    }
    void Take(const std::string& line) {
        std::istringstream in(line);
        std::string what;
        in >> what;
        if (what == "ready") ready = true;
        if (what == "window") in >> window[0] >> window[1] >> window[2] >> window[3];
        if (what == "edit") in >> edit[0] >> edit[1];
        if (what == "caption") in >> caption[0] >> caption[1];
        if (what == "grip") in >> grip[0] >> grip[1];
        if (what == "text") text = line.size() > 5 ? line.substr(5) : "";
    }
    // Reads reports until `done` holds or `ms` pass.
    bool Until(const std::function<bool()>& done, int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (Clock::now() > end) return false;
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[512];
            const ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) return done();
            pending.append(buf, static_cast<size_t>(n));
            for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1))
                Take(pending.substr(0, nl));
        }
        return true;
    }
    void Stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        pid = -1;
    }
};

int RunProgram(std::vector<std::string> args) {
    const pid_t pid = kdx_test::StartChild(args.at(0), args);
    if (pid < 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    RunProgram(args);
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A left-button drag by (dx, dy) from a screen point, in small steps.
void DragBy(int x, int y, int dx, int dy) {
    Xdo({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
    Pause(150);
    Xdo({"mousedown", "1"});
    Pause(150);
    for (int i = 1; i <= 5; ++i) {
        Xdo({"mousemove", std::to_string(x + dx * i / 5), std::to_string(y + dy * i / 5)});
        Pause(80);
    }
    Pause(150);
    Xdo({"mouseup", "1"});
    Pause(200);
}

// Share of the pixels of the window's rectangle on the screen that differ
// (a channel by more than 48) from the expected picture.
double Mismatch(Display* d, const int* w, cairo_surface_t* expected) {
    const int width = w[2] - w[0], height = w[3] - w[1];
    if (width != cairo_image_surface_get_width(expected) || height != cairo_image_surface_get_height(expected))
        return 1.0;
    XImage* img = XGetImage(d, DefaultRootWindow(d), w[0], w[1], static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!img) return 1.0;
    const auto* px = cairo_image_surface_get_data(expected);
    const int stride = cairo_image_surface_get_stride(expected);
    long bad = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t want = reinterpret_cast<const uint32_t*>(px + y * stride)[x];
            const auto got = static_cast<uint32_t>(XGetPixel(img, x, y));
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(static_cast<int>((want >> shift) & 0xFF) - static_cast<int>((got >> shift) & 0xFF)) > 48) {
                    ++bad;
                    break;
                }
        }
    XDestroyImage(img);
    return static_cast<double>(bad) / (static_cast<double>(width) * height);
}

void SaveScreen(Display* d, const char* path) {
    const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
    XImage* img = XGetImage(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                            AllPlanes, ZPixmap);
    if (!img) return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_surface_flush(s);
    for (int y = 0; y < h; ++y) {
        auto* row =
            reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
        for (int x = 0; x < w; ++x) row[x] = static_cast<uint32_t>(XGetPixel(img, x, y));
    }
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, path);
    cairo_surface_destroy(s);
    XDestroyImage(img);
}

int Fail(Gallery& g, Display* d, const char* shot, const char* why) {
    std::fprintf(stderr, "%s\n", why);
    if (d) {
        SaveScreen(d, shot);
        XCloseDisplay(d);
    }
    g.Stop();
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string program = argv[1];
    const char* shot = argv[2];
    const std::string expectedPath = std::string(shot) + ".expected.png";
    if (RunProgram({program, "--snapshot", expectedPath}) != 0) {
        std::fprintf(stderr, "the gallery did not paint its snapshot\n");
        return 1;
    }
    cairo_surface_t* expected = cairo_image_surface_create_from_png(expectedPath.c_str());
    if (cairo_surface_status(expected) != CAIRO_STATUS_SUCCESS) return 1;

    Gallery g;
    Display* d = nullptr;
    if (!g.Start(program) || !g.Until([&] { return g.ready && g.window[2] > 0; }, 60000)) {
        cairo_surface_destroy(expected);
        return Fail(g, d, shot, "the gallery did not show its window");
    }
    d = XOpenDisplay(nullptr);
    if (!d) return Fail(g, d, shot, "no X display");

    // 1. The screen shows what the gallery paints headless (the pointer away).
    Xdo({"mousemove", "--sync", "2", "2"});
    double best = 1.0;
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < until && best >= 0.04) {
        Pause(300);
        best = std::min(best, Mismatch(d, g.window, expected));
    }
    cairo_surface_destroy(expected);
    std::fprintf(stderr, "screen against the snapshot: %.4f of the pixels differ\n", best);
    if (best >= 0.04) return Fail(g, d, shot, "the screen does not show the gallery as painted");

    // 2. Text typed into the custom edit comes back in the gallery's report.
    Xdo({"mousemove", "--sync", std::to_string(g.edit[0]), std::to_string(g.edit[1])});
    Xdo({"click", "1"});
    Pause(300);
    Xdo({"type", "--delay", "60", "Gate 42"});
    if (!g.Until([&] { return g.text == "Gate 42"; }, 20000)) return Fail(g, d, shot, "the typed text did not arrive");

    // 3. The own caption moves the window.
    const int before[4] = {g.window[0], g.window[1], g.window[2], g.window[3]};
    DragBy(g.caption[0], g.caption[1], 60, 40);
    if (!g.Until([&] { return g.window[0] == before[0] + 60 && g.window[1] == before[1] + 40; }, 10000))
        return Fail(g, d, shot, "the caption did not move the window");
    if (g.window[2] - g.window[0] != before[2] - before[0]) return Fail(g, d, shot, "moving changed the size");

    // 4. The grip band sizes it.
    const int moved[4] = {g.window[0], g.window[1], g.window[2], g.window[3]};
    DragBy(g.grip[0], g.grip[1], 50, 30);
    if (!g.Until([&] { return g.window[2] == moved[2] + 50 && g.window[3] == moved[3] + 30; }, 10000))
        return Fail(g, d, shot, "the grip band did not size the window");
    if (g.window[0] != moved[0] || g.window[1] != moved[1]) return Fail(g, d, shot, "sizing moved the window");

    Pause(300);
    SaveScreen(d, shot);
    XCloseDisplay(d);
    g.Stop();
    std::fprintf(stderr, "window moved to %d,%d and sized to %d x %d\n", g.window[0], g.window[1],
                 g.window[2] - g.window[0], g.window[3] - g.window[1]);
    return 0;
}
