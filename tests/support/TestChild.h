#pragma once
// Programs a test starts (servers, clients, X servers, window managers,
// simulators) end when the test's process ends, also when it is killed
// (a CTest time-out, a crash): each child gets the parent-death signal
// SIGKILL, set between its fork and its exec. Left running, they held ports,
// displays and cores for the tests after them.
//
// The signal follows the thread that started the child: start a program that
// must outlive a helper thread from the test's own thread.
//
// Only async-signal-safe calls run in the child (the parent may have other
// threads, one of them holding the allocator's lock at the fork): everything
// the child needs is prepared before it.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace kdx_test {

// What becomes of the child's descriptors and folder before its exec, in
// the order given (as posix_spawn's file actions).
class ChildFiles {
public:
    // `from` as `to`; the same descriptor stays open across the exec.
    ChildFiles& Dup2(int from, int to) {
        steps_.push_back({Kind::Dup2, to, from, {}, 0, 0});
        return *this;
    }
    // The file opened as `fd`.
    ChildFiles& Open(int fd, std::string path, int flags, mode_t mode = 0600) {
        steps_.push_back({Kind::Open, fd, -1, std::move(path), flags, mode});
        return *this;
    }
    ChildFiles& Close(int fd) {
        steps_.push_back({Kind::Close, fd, -1, {}, 0, 0});
        return *this;
    }
    // The child's working folder.
    ChildFiles& Chdir(std::string dir) {
        steps_.push_back({Kind::Chdir, -1, -1, std::move(dir), 0, 0});
        return *this;
    }

private:
    friend pid_t StartChild(const std::string&, const std::vector<std::string>&, const ChildFiles&);
    enum class Kind { Dup2, Open, Close, Chdir };
    struct Step {
        Kind kind;
        int fd, from;
        std::string path;
        int flags;
        mode_t mode;
    };
    // In the child: false when a step failed.
    bool Apply() const {
        for (const Step& s : steps_) {
            switch (s.kind) {
            case Kind::Dup2:
                if (s.from == s.fd ? fcntl(s.fd, F_SETFD, 0) != 0 : dup2(s.from, s.fd) < 0) return false;
                break;
            case Kind::Open: {
                const int opened = open(s.path.c_str(), s.flags, s.mode);
                if (opened < 0) return false;
                if (opened != s.fd) {
                    if (dup2(opened, s.fd) < 0) return false;
                    close(opened);
                }
                break;
            }
            case Kind::Close: close(s.fd); break;
            case Kind::Chdir:
                if (chdir(s.path.c_str()) != 0) return false;
                break;
            }
        }
        return true;
    }
    std::vector<Step> steps_;
};

// `program` (a path, or a bare name looked up in PATH) with `argv` (argv[0]
// included; empty gives the program itself) in this process's environment
// and folder; its pid, or -1 when it could not be started. Reap it with
// waitpid as any child.
inline pid_t StartChild(const std::string& program, const std::vector<std::string>& argv,
                        const ChildFiles& files = {}) {
    std::string exe = program;
    if (program.find('/') == std::string::npos) {
        exe.clear();
        const char* path = std::getenv("PATH");
        std::istringstream dirs(path ? path : "/usr/bin:/bin");
        for (std::string dir; std::getline(dirs, dir, ':') && exe.empty();)
            if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) exe = dir + "/" + program;
        if (exe.empty()) return -1;
    }
    if (access(exe.c_str(), X_OK) != 0) return -1;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    if (args.empty()) args.push_back(exe.data());
    args.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid < 0 ? -1 : pid;
    // The parent may have died before the signal was asked for: then it
    // never comes, and the child is another process's already.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    if (!files.Apply()) _exit(127);
    execve(exe.c_str(), args.data(), environ);
    _exit(127);
}

}  // namespace kdx_test
