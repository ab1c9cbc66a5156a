// With a display: the built server under Xvfb (sdl display) shows its
// start-up window. Xvfb keeps its screen in a file (-fbdir, XWD format),
// which the test reads while the server starts.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/tests/test_util.h"

extern char** environ;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
struct Screen {
    int width = 0, height = 0;
    std::vector<uint32_t> px;  // 0x00RRGGBB
};

// The XWD dump of Xvfb's 24-bit screen; false while it is not complete.
bool ReadScreen(const fs::path& file, Screen* s) {
    std::string data = readAll(file);
    if (data.size() < 100) return false;
    auto field = [&](int i) {
        uint32_t v;
        std::memcpy(&v, data.data() + i * 4, 4);
        return ntohl(v);
    };
    const uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7),
                   bpp = field(11), stride = field(12), ncolors = field(19);
    const size_t start = headerSize + ncolors * 12;
    if (bpp != 32 || data.size() < start + size_t(stride) * height) return false;
    s->width = static_cast<int>(width);
    s->height = static_cast<int>(height);
    s->px.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(data.data() + start + y * stride + x * 4);
            s->px[y * width + x] = byteOrder == 0 ? (p[2] << 16 | p[1] << 8 | p[0]) : (p[1] << 16 | p[2] << 8 | p[3]);
        }
    return true;
}

size_t CountColour(const Screen& s, uint32_t rgb) {
    size_t n = 0;
    for (uint32_t v : s.px) n += (v & 0xFFFFFF) == rgb;
    return n;
}

TEST(ServerDisplay, StartupWindowShowsStatusLineAndProgressBar) {
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    char tmpl[] = "/tmp/kdx-display-XXXXXX";
    fs::path home = mkdtemp(tmpl);
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    fs::create_directories(home / "fb");
    fs::create_directories(home / "Data");
    std::ofstream(home / "Data" / "config.ini") << "[KDXServer]\r\nListenIP=127.0.0.1\r\nListenPort=0\r\n";
    fs::create_symlink(fs::path(KDX_BIN_DIR) / "KDXServer", home / "KDXServer");

    // Xvfb picks a free display and writes its number to fd 3.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
    const std::string fb = (home / "fb").string();
    const char* xargv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-fbdir", fb.c_str(),
                           "-nolisten", "tcp", nullptr};
    pid_t xvfb = -1;
    ASSERT_EQ(posix_spawn(&xvfb, "/usr/bin/Xvfb", &fa, nullptr, const_cast<char**>(xargv), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    std::string display;
    pollfd pfd{fds[0], POLLIN, 0};
    char c;
    while (poll(&pfd, 1, 60000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') display.push_back(c);
    close(fds[0]);
    ASSERT_FALSE(display.empty());

    setenv("DISPLAY", (":" + display).c_str(), 1);
    setenv("KDX_HOME", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    unsetenv("KDX_DISPLAY");
    const std::string exe = (home / "KDXServer").string();
    char* sargv[] = {const_cast<char*>(exe.c_str()), nullptr};
    posix_spawn_file_actions_t out;
    posix_spawn_file_actions_init(&out);
    const std::string log = (home / "server.out").string();
    posix_spawn_file_actions_addopen(&out, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&out, 1, 2);
    pid_t server = -1;
    ASSERT_EQ(posix_spawn(&server, exe.c_str(), &out, nullptr, sargv, environ), 0);

    // The window shows from its first paint until the start-up sequence hides it.
    Screen screen;
    auto waitScreen = [&](const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + 120s;
        while (std::chrono::steady_clock::now() < end) {
            if (ReadScreen(home / "fb" / "Xvfb_screen0", &screen) && done()) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    };
    const bool seen = waitScreen([&] { return CountColour(screen, 0x161616) > 3000; });
    Screen first = screen;
    // Hidden once the server runs; a second start brings the window back.
    const bool hidden = seen && waitScreen([&] { return CountColour(screen, 0x161616) == 0; });
    bool back = false;
    if (hidden) {
        pid_t second = -1;
        if (posix_spawn(&second, exe.c_str(), &out, nullptr, sargv, environ) == 0) waitpid(second, nullptr, 0);
        // now with the bar full: the fill colour where the empty bar was
        back = waitScreen([&] { return CountColour(screen, 0x0D78D2) > 3000; });
    }
    posix_spawn_file_actions_destroy(&out);
    kill(server, SIGTERM);
    int status = 0;
    waitpid(server, &status, 0);
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(back);
    screen = first;
    // dark background around a bar of about 366 x 12 pixels
    EXPECT_GT(CountColour(screen, 0x414141), 20000u);
    EXPECT_LT(CountColour(screen, 0x161616), 366u * 12 + 200);
    // and white text on the status line
    EXPECT_GT(CountColour(screen, 0xFFFFFF), 30u);
    if (!HasFailure()) fs::remove_all(home);
}
}  // namespace
