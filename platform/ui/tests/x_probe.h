#pragma once
// What the probes that drive a program on an X server of its own share:
// starting it with its output on a pipe, running xdotool, reading the lines it
// announces, reading and saving the screen.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

extern char** environ;

namespace uitest {

// Starts `args` (looked up on PATH); with `out`, its standard output is the
// read end of a pipe answered there. -1 when it could not start.
inline pid_t Spawn(std::vector<std::string> args, int* out) {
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

// Runs `args` to its end: its exit code, -1 when it did not exit normally.
inline int Run(std::vector<std::string> args) {
    const pid_t pid = Spawn(std::move(args), nullptr);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The line read from `fd` from `prefix` on (without its line end), or empty when the time is up or the writer closed.
inline std::string ReadLine(int fd, const std::string& prefix, int ms) {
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

// One pixel of the screen as 0x00RRGGBB (0xFFFFFFFF when it cannot be read).
inline unsigned ScreenPixel(Display* d, int x, int y) {
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0xFFFFFFFF;
    const unsigned px = static_cast<unsigned>(XGetPixel(img, 0, 0)) & 0xFFFFFF;
    XDestroyImage(img);
    return px;
}

// The whole screen as a PNG at `path`.
inline void SaveScreen(Display* d, const char* path) {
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

}  // namespace uitest
