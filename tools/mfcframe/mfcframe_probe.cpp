// Runs inside an X server (xvfb-run): starts the frame program, checks the
// screen as it first shows (the alarmed doors of the plan in red), clicks
// the alarm strip's tab and waits until the alarm list has slid out (its
// caption in the caption colour where the plan was), saves a screenshot,
// then closes the program with Alt+F4, which must end it with status 0.
// Usage: mfcframe_probe PROGRAM SCREENSHOT.png. Exit 0: all of that held.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

pid_t Spawn(std::vector<std::string> args, int* out) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    int fds[2] = {-1, -1};
    if (out && pipe2(fds, O_CLOEXEC) == 0) posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    if (out) {
        close(fds[1]);
        *out = fds[0];
    }
    return pid;
}

void Run(std::vector<std::string> args) {
    const pid_t pid = Spawn(std::move(args), nullptr);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
}

// The line that starts with `prefix`, or empty when the time is up.
std::string ReadLine(int fd, const std::string& prefix, int ms) {
    std::string buf;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char c[256];
        const ssize_t n = read(fd, c, sizeof c);
        if (n <= 0) return {};
        buf.append(c, static_cast<size_t>(n));
        const size_t at = buf.find(prefix);
        if (at != std::string::npos) {
            const size_t nl = buf.find('\n', at);
            if (nl != std::string::npos) return buf.substr(at, nl - at);
        }
    }
    return {};
}

unsigned Pixel(Display* d, int x, int y) {
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0xFFFFFFFF;
    const unsigned px = static_cast<unsigned>(XGetPixel(img, 0, 0)) & 0xFFFFFF;
    XDestroyImage(img);
    return px;
}

bool Near(unsigned a, unsigned b) {
    for (int sh = 0; sh < 24; sh += 8)
        if (std::abs(static_cast<int>((a >> sh) & 0xFF) - static_cast<int>((b >> sh) & 0xFF)) > 24) return false;
    return true;
}

void SaveScreen(Display* d, const char* path) {
    const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
    XImage* img = XGetImage(d, DefaultRootWindow(d), 0, 0, w, h, AllPlanes, ZPixmap);
    if (!img) return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_surface_flush(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * stride)[x] =
                static_cast<uint32_t>(XGetPixel(img, x, y));
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, path);
    cairo_surface_destroy(s);
    XDestroyImage(img);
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
    const bool red = WaitFor([&] { return Near(Pixel(d, doorX, doorY), 0xE63C3C); }, 30000);
    // Most of the way in from the right edge: the list is (nearly) all out.
    const int capX = static_cast<int>(right) - 200, capY = static_cast<int>(top) + 3;
    const bool planFirst = !Near(Pixel(d, capX, capY), captionRgb);
    Run({"xdotool", "mousemove", "--sync", std::to_string(tabX), std::to_string(tabY)});
    Run({"xdotool", "click", "1"});
    const bool slid = WaitFor([&] { return Near(Pixel(d, capX, capY), captionRgb); }, 30000);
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
