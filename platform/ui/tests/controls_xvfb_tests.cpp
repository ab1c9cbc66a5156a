// The dialog smoke program on a real X server (xvfb-run) with the sdl
// display; skipped where Xvfb or xdotool is missing.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream ss(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(ss, dir, ':'))
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

TEST(ControlsOnXvfb, TypingIntoADialogAndEnterEndIt) {
    if (!OnPath("xvfb-run") || !OnPath("xdotool") || !OnPath("timeout"))
        GTEST_SKIP() << "xvfb-run, xdotool or timeout is not installed";
    int code = -1;
    // A display number of our own, and a second try if another server took it.
    for (int attempt = 0; attempt < 2 && code != 0; ++attempt) {
        std::vector<std::string> args{"timeout", "-k", "10", "150", "xvfb-run", "-a", "-n",
                                      std::to_string(700 + (getpid() + attempt * 41) % 500), "-s",
                                      "-screen 0 1024x768x24 -nolisten tcp", SMOKE_PROGRAM};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawnp(&pid, "timeout", nullptr, nullptr, argv.data(), environ), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    EXPECT_EQ(code, 0);
}

} // namespace
