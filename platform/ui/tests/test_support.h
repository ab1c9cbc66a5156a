#pragma once
// Shared pieces of the window-manager tests: a private runtime folder per test
// process, a recording window class, a bounded message pump, and a peer
// process started from the test.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/tests/private_runtime.h"
#include "platform/ui/winuser.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestChild.h"

namespace uitest {

// A window class whose procedure records every message of every window.
struct Recorder {
    static std::mutex& Mu() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::pair<HWND, UINT>>& Log() {
        static std::vector<std::pair<HWND, UINT>> l;
        return l;
    }
    static std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool*)>& Hook() {
        static std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool*)> h;
        return h;
    }
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        {
            std::lock_guard lk(Mu());
            Log().emplace_back(h, m);
        }
        if (auto& hook = Hook()) {
            bool handled = false;
            LRESULT r = hook(h, m, w, l, &handled);
            if (handled) return r;
        }
        return DefWindowProcW(h, m, w, l);
    }
    static void Register() {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.cbWndExtra = 16;
        wc.lpszClassName = L"UiTestRecorder";
        RegisterClassExW(&wc);  // fails harmlessly when already there
    }
    static void Reset() {
        std::lock_guard lk(Mu());
        Log().clear();
        Hook() = nullptr;
    }
    static std::vector<UINT> MessagesOf(HWND h) {
        std::lock_guard lk(Mu());
        std::vector<UINT> out;
        for (auto& [w, m] : Log())
            if (w == h) out.push_back(m);
        return out;
    }
};

// Pumps the calling thread's queue until pred() holds or the time is up.
inline bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    const UINT_PTR tick = SetTimer(nullptr, 0, 10, nullptr);  // wakes the wait to look at the clock
    bool ok = true;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            ok = false;
            break;
        }
        MSG m;
        if (GetMessageW(&m, nullptr, 0, 0) <= 0) break;
        DispatchMessageW(&m);
    }
    KillTimer(nullptr, tick);
    return ok && pred();
}

// A helper program run as a second process; its stdout is read line by line.
class Peer {
public:
    explicit Peer(std::vector<std::string> args) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        args.insert(args.begin(), kdx_test::BuildPath(UI_PEER_PATH));
        pid_ = kdx_test::StartChild(args.front(), args, kdx_test::ChildFiles().Dup2(fds[1], 1));
        close(fds[1]);
        out_ = fds[0];
    }
    ~Peer() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (out_ >= 0) close(out_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    pid_t pid() const { return pid_; }
    // The next line of output, or "" when none came in time.
    std::string ReadLine(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (auto nl = buf_.find('\n'); nl != std::string::npos) {
                std::string line = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return "";
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[512];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) return "";
            buf_.append(chunk, static_cast<size_t>(n));
        }
    }
    // Exit status, waiting at most the given time; -1 if it did not end.
    int Wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        if (pid_ <= 0) return -1;
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(limit.count()));
            close(pidfd);
        }
        int status = 0;
        if (waitpid(pid_, &status, pidfd >= 0 ? WNOHANG : 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buf_;
};

}  // namespace uitest
