#pragma once
// What the probes that drive a program on an X server of its own share:
// starting it with its output on a pipe, running xdotool, reading the lines it
// announces, reading and saving the screen.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestChild.h"

namespace uitest {

// Starts `args` (looked up on PATH); with `out`, its standard output is the
// read end of a pipe answered there. -1 when it could not start.
inline pid_t Spawn(std::vector<std::string> args, int* out) {
    kdx_test::ChildFiles files;
    int fds[2] = {-1, -1};
    if (out && pipe2(fds, O_CLOEXEC) == 0) files.Dup2(fds[1], 1);
    const pid_t pid = args.empty() ? -1 : kdx_test::StartChild(args[0], args, files);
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

// ---- stacking ----
// The child of the root that holds `w`: a window manager's frame around it,
// or `w` itself; 0 when it is gone.
inline Window RootChildOf(Display* d, Window w) {
    for (int depth = 0; depth < 32 && w; ++depth) {
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
        if (kids) XFree(kids);
        if (parent == root || parent == 0) return w;
        w = parent;
    }
    return 0;
}

// The window's place in the stacking order of the root's children (0 at the
// bottom); -1 when it is not there.
inline int StackingPlace(Display* d, Window w) {
    const Window top = RootChildOf(d, w);
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!top || !XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) return -1;
    int place = -1;
    for (unsigned i = 0; i < n; ++i)
        if (kids[i] == top) place = static_cast<int>(i);
    if (kids) XFree(kids);
    return place;
}

// The owner the window names (WM_TRANSIENT_FOR), 0 for none.
inline Window TransientFor(Display* d, Window w) {
    Window owner = 0;
    return XGetTransientForHint(d, w, &owner) ? owner : 0;
}

// Every mapped window (down to the clients a window manager holds in its
// frames) that names a shown owner it is stacked below, as "<window> below
// <owner>" lines; empty when every owned window is above its owner.
inline std::string OwnedWindowsBelowTheirOwners(Display* d) {
    std::string out;
    std::vector<Window> todo{DefaultRootWindow(d)};
    for (int depth = 0; depth < 4 && !todo.empty(); ++depth) {
        std::vector<Window> next;
        for (Window w : todo) {
            Window root = 0, parent = 0, *kids = nullptr;
            unsigned n = 0;
            if (!XQueryTree(d, w, &root, &parent, &kids, &n)) continue;
            for (unsigned i = 0; i < n; ++i) next.push_back(kids[i]);
            if (kids) XFree(kids);
        }
        for (Window w : next) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) continue;
            const Window owner = TransientFor(d, w);
            XWindowAttributes o{};
            // An owner that is not shown (a frame hidden behind its login) covers nothing.
            if (!owner || !XGetWindowAttributes(d, owner, &o) || o.map_state != IsViewable ||
                StackingPlace(d, owner) < 0)
                continue;
            if (StackingPlace(d, w) < StackingPlace(d, owner))
                out += std::to_string(w) + " below " + std::to_string(owner) + "\n";
        }
        todo = std::move(next);
    }
    return out;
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
