#pragma once
// Running a program on a real X server of its own: xvfb-run under a time
// limit, for the smoke tests of the sdl display.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace uitest {

inline bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream ss(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(ss, dir, ':'))
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

// What the smoke tests need; they skip without it.
inline bool HaveXvfbTools() { return OnPath("xvfb-run") && OnPath("xdotool") && OnPath("timeout"); }

// Runs `program` (its path and arguments) under xvfb-run and answers its exit
// code (-1 when it did not exit normally). Display numbers are searched from
// a point of the test's own (firstDisplay + a step per try), so that tests
// starting X servers at the same time rarely race for one; a lost race (or a
// slow start) gets a second try.
inline int RunUnderXvfb(const std::vector<std::string>& program, int firstDisplay, int step) {
    int code = -1;
    for (int attempt = 0; attempt < 2 && code != 0; ++attempt) {
        std::vector<std::string> args{"timeout",  "-k",
                                      "10",       "150",
                                      "xvfb-run", "-a",
                                      "-n",       std::to_string(firstDisplay + (getpid() + attempt * step) % 500),
                                      "-s",       "-screen 0 1024x768x24 -nolisten tcp"};
        args.insert(args.end(), program.begin(), program.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawnp(&pid, "timeout", nullptr, nullptr, argv.data(), environ) != 0) return -1;
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1;
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return code;
}

}  // namespace uitest
