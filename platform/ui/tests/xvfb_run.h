#pragma once
// Running a program on a real X server of its own (uitest::XvfbDisplay) under
// a time limit, for the smoke tests of the sdl display.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/tests/xvfb_server.h"
#include "tests/support/TestChild.h"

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
inline bool HaveXvfbTools() { return XvfbDisplay::Available() && OnPath("timeout"); }

// Runs `program` (its path and arguments) with DISPLAY naming an X server
// of its own, and answers its exit code (-1 when it did not exit normally or
// the X server did not start). The server picks a free display number
// itself (-displayfd), so tests starting X servers at the same time never
// race for one.
inline int RunUnderXvfb(const std::vector<std::string>& program) {
    char tmpl[] = "/tmp/kdx-xvfb-XXXXXX";
    if (!mkdtemp(tmpl)) return -1;
    const std::filesystem::path fbdir = tmpl;
    int code = -1;
    {
        XvfbDisplay x;
        if (x.Start(fbdir, 1024, 768)) {
            std::vector<std::string> args{"timeout", "-k", "10", "150"};
            args.insert(args.end(), program.begin(), program.end());
            const pid_t pid = kdx_test::StartChild("timeout", args);
            int status = 0;
            if (pid > 0 && waitpid(pid, &status, 0) == pid) code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(fbdir, ec);
    return code;
}

}  // namespace uitest
