// Reboot: the client's restart helper. The client starts it with one argument
// "appname=<program>@windowname=<title>@" just before it closes itself (a new
// language, an imported configuration). It waits, within a bound, for that
// client to end (its parent when the parent runs <program>, else the owner of
// the window titled <title>), then starts <program> again in its own folder.
// A client that does not end in time is left alone: a second one would only
// meet the first one's instance lock and raise its window.
#include <signal.h>
#include <unistd.h>

#include <errno.h>  // program_invocation_short_name

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/ui/winuser.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Ending can take a while: the client stops its event subscription, its
// players and its log writer first.
constexpr auto kEndLimit = 60s;
constexpr auto kPoll = 100ms;

struct Request {
    std::string program;
    std::wstring window;
};

// "appname=" runs to "@windowname="; the title runs to the last '@' (a title
// may itself hold '@' or spaces, which split it into several arguments).
bool Parse(const std::string& arg, Request* out) {
    static const std::string kApp = "appname=", kWindow = "@windowname=";
    if (arg.rfind(kApp, 0) != 0) return false;
    const size_t window = arg.find(kWindow);
    if (window == std::string::npos) return false;
    out->program = arg.substr(kApp.size(), window - kApp.size());
    const size_t from = window + kWindow.size();
    const size_t end = arg.rfind('@');
    out->window = kdx::Utf8ToWide(arg.substr(from, end >= from ? end - from : std::string::npos));
    // A program named the Windows way ("C:\...\KDXManager.exe") is mapped to its file.
    if (out->program.find('/') == std::string::npos && out->program.find('\\') != std::string::npos)
        out->program = kdx::MapPath(kdx::Utf8ToWide(out->program));
    return !out->program.empty();
}

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// An ended process waiting to be reaped by its parent counts as ended.
bool Alive(pid_t pid) {
    if (kill(pid, 0) != 0 && errno != EPERM) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

// Polls `done` until it holds or the limit passes.
template <class F>
bool WaitUntil(F done, std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

// Waits for the client to end; false when it is still there at the limit.
bool WaitForClientEnd(const Request& r) {
    const pid_t parent = getppid();
    if (parent > 1 && SameFile("/proc/" + std::to_string(parent) + "/exe", r.program)) {
        // Our parent ends: we are handed to another parent at once, even
        // while the ended client waits to be reaped by its own.
        if (!WaitUntil([&] { return getppid() != parent; }, kEndLimit)) return false;
    } else if (HWND window = r.window.empty() ? nullptr : FindWindowW(nullptr, r.window.c_str())) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (pid > 0 && !WaitUntil([&] { return !Alive(static_cast<pid_t>(pid)); }, kEndLimit)) return false;
    }
    // Its window may outlive the process by a moment in the window registry.
    return r.window.empty() || WaitUntil([&] { return !FindWindowW(nullptr, r.window.c_str()); }, kEndLimit);
}
}  // namespace

int main(int argc, char** argv) {
    std::string arg;
    for (int i = 1; i < argc; ++i) arg += (i > 1 ? " " : "") + std::string(argv[i]);
    Request request;
    if (!Parse(arg, &request)) {
        std::fprintf(stderr, "usage: Reboot appname=<program>@windowname=<title>@\n");
        return 2;
    }
    // The new client must not end with the old one's session.
    setsid();
    if (!WaitForClientEnd(request)) {
        std::fprintf(stderr, "%s: %s did not end within %d s; not started again\n", program_invocation_short_name,
                     request.program.c_str(), static_cast<int>(std::chrono::seconds(kEndLimit).count()));
        return 1;
    }
    const std::string folder = fs::path(request.program).parent_path().string();
    const int pid = kdx::Spawn(request.program, {request.program}, folder);
    if (pid < 0) {
        std::fprintf(stderr, "%s: %s could not be started\n", program_invocation_short_name, request.program.c_str());
        return 1;
    }
    std::fprintf(stderr, "%s: started %s again (pid %d)\n", program_invocation_short_name, request.program.c_str(),
                 pid);
    return 0;
}
