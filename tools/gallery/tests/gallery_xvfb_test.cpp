// The gallery on a real X server: xvfb-run starts one, the probe clicks and
// types into the gallery and reads the screen back. Skipped where Xvfb or
// xdotool is missing.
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

TEST(GalleryOnXvfb, ShowsWhatWasTypedIntoItsTextLine) {
    if (!OnPath("xvfb-run") || !OnPath("xdotool") || !OnPath("timeout"))
        GTEST_SKIP() << "xvfb-run, xdotool or timeout is not installed";
    const std::string shot = std::string(KDX_BIN_DIR) + "/../ui-test-output/gallery-xvfb.png";
    std::system(("mkdir -p " + std::string(KDX_BIN_DIR) + "/../ui-test-output").c_str());
    // Display numbers are searched from a point of our own, so that other
    // tests starting X servers at the same time rarely race for one; a lost
    // race (or a slow start) gets a second try.
    int code = -1;
    for (int attempt = 0; attempt < 2 && code != 0; ++attempt) {
        std::vector<std::string> args{"timeout", "-k", "10", "150", "xvfb-run", "-a", "-n",
                                      std::to_string(200 + (getpid() + attempt * 37) % 500), "-s",
                                      "-screen 0 1024x768x24 -nolisten tcp", GALLERY_PROBE, GALLERY_PROGRAM, shot};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawnp(&pid, "timeout", nullptr, nullptr, argv.data(), environ), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    EXPECT_EQ(code, 0) << "screenshot: " << shot;
}

} // namespace
