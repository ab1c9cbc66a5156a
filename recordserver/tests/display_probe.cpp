// Runs inside an X server of its own (Xvfb): starts the upload receiver on the sdl
// display, waits for its window, uploads a picture with curl and checks that
// the window's activity list drew a new row, saves the screen and ends the
// receiver with SIGTERM. Usage: recordserver_display_probe RECEIVER FTP_PORT
// SCREENSHOT.png (KDX_HOME and KDX_DRIVES name the prepared program folder).
// Exit 0: the window showed, changed with the upload, and the receiver ended
// in order.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/tests/x_probe.h"

namespace {
using uitest::Run;
using uitest::SaveScreen;
using uitest::Spawn;

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

// The receiver's window on the screen, waited for up to 60 s.
bool FindWindow(Box* box) {
    int out = -1;
    const pid_t search = Spawn({"timeout", "60", "xdotool", "search", "--sync", "--onlyvisible", "--name",
                                "^KDXRecordServer$", "getwindowgeometry", "--shell"},
                               &out);
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(out, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(out);
    int status = 0;
    waitpid(search, &status, 0);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        auto value = [&](const char* key) { return std::stoi(line.substr(std::string(key).size())); };
        if (line.rfind("X=", 0) == 0) box->x = value("X=");
        if (line.rfind("Y=", 0) == 0) box->y = value("Y=");
        if (line.rfind("WIDTH=", 0) == 0) box->w = value("WIDTH=");
        if (line.rfind("HEIGHT=", 0) == 0) box->h = value("HEIGHT=");
    }
    return box->w > 0 && box->h > 0;
}

std::vector<unsigned long> Grab(Display* d, const Box& b) {
    std::vector<unsigned long> px;
    XImage* img = XGetImage(d, DefaultRootWindow(d), b.x, b.y, static_cast<unsigned>(b.w), static_cast<unsigned>(b.h),
                            AllPlanes, ZPixmap);
    if (!img) return px;
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) px.push_back(XGetPixel(img, x, y) & 0xFFFFFF);
    XDestroyImage(img);
    return px;
}

size_t Differing(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
    if (a.size() != b.size()) return 0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

bool Stop(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const pid_t receiver = Spawn({argv[1]}, nullptr);
    Box box;
    if (receiver < 0 || !FindWindow(&box)) {
        std::fprintf(stderr, "the receiver's window did not show\n");
        if (receiver > 0) Stop(receiver);
        return 1;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        Stop(receiver);
        return 1;
    }
    // The window with its start row, once it has stopped changing; then an
    // upload adds its row (a few lines of text, not a new picture).
    std::vector<unsigned long> before = Grab(d, box);
    for (int i = 0; i < 80; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        std::vector<unsigned long> now = Grab(d, box);
        const bool still = Differing(before, now) == 0;
        before = std::move(now);
        if (still && i >= 4) break;
    }
    const char* home = std::getenv("KDX_HOME");
    const std::string picture = std::string(home ? home : "/tmp") + "/probe-upload.jpg";
    std::ofstream(picture) << "picture";
    const int curl = Run({"curl", "-sS", "--max-time", "30", "--user", "quorv:quorv", "-T", picture,
                          std::string("ftp://127.0.0.1:") + argv[2] + "/snap_0001_2024-05-07_1.jpg"});
    size_t changed = 0;
    for (int i = 0; i < 100 && changed < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        changed = Differing(before, Grab(d, box));
    }
    SaveScreen(d, argv[3]);
    XCloseDisplay(d);
    const bool ended = Stop(receiver);
    std::fprintf(stderr, "window %dx%d at %d,%d; curl %d; %zu pixels changed; ended in order: %d\n", box.w, box.h,
                 box.x, box.y, curl, changed, ended ? 1 : 0);
    const bool oneRow = changed >= 50 && changed < before.size() / 10;
    return curl == 0 && oneRow && ended ? 0 : 1;
}
