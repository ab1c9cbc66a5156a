// NQGuardianer: the server's watchdog. Started by the server with one
// argument "appname=<program>@windowname=<title>@guardianwindowname=<title>@",
// it shows a hidden window of the third title, starts the program again
// whenever the window of the second title has gone for two checks in a row,
// and quits on message 3524 with wParam 2. Built as KDXServerGuardian (the
// older build's watchdog, KDX_GUARDIAN_WATCHES), it is started without
// arguments and watches that server beside it by its [KDXServer] "window
// text", under its own window title.
#include <sys/wait.h>

#include <errno.h>  // program_invocation_short_name

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/profile.h"
#include "platform/base/process.h"
#include "platform/ui/winuser.h"

namespace {
constexpr UINT kNotify = 3524;
constexpr WPARAM kQuit = 2;
constexpr UINT_PTR kCheckTimer = 1;
constexpr UINT kCheckMs = 1000;
// A program we started gets this long to show its window before we count it
// as failed (opening and recovering the databases can take a while).
constexpr auto kStartGrace = std::chrono::seconds(60);

struct Watch {
    std::string program;
    std::wstring window;
    int missing = 0;
    pid_t child = -1;
    std::chrono::steady_clock::time_point startedAt{};
};
Watch g_watch;

// The value between "key=" and the next "@key=" (or the final "@").
std::string Field(const std::string& arg, const std::string& key, const std::string& next) {
    size_t at = arg.find(key + "=");
    if (at == std::string::npos) return {};
    at += key.size() + 1;
    size_t end = next.empty() ? arg.rfind('@') : arg.find("@" + next + "=", at);
    if (end == std::string::npos || end < at) end = arg.size();
    return arg.substr(at, end - at);
}

void Check() {
    int status;
    pid_t done;
    while ((done = waitpid(-1, &status, WNOHANG)) > 0)
        if (done == g_watch.child) g_watch.child = -1;
    if (FindWindowW(nullptr, g_watch.window.c_str())) {
        g_watch.missing = 0;
        return;
    }
    ++g_watch.missing;
    if (g_watch.child > 0 && std::chrono::steady_clock::now() - g_watch.startedAt < kStartGrace) return;
    if (g_watch.missing < 2) return;
    g_watch.child = kdx::Spawn(g_watch.program, {g_watch.program});
    g_watch.startedAt = std::chrono::steady_clock::now();
    g_watch.missing = 0;
    std::fprintf(stderr, "%s: %s was gone; started it again (pid %d)\n", program_invocation_short_name,
                 g_watch.program.c_str(), static_cast<int>(g_watch.child));
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER && wParam == kCheckTimer) {
        Check();
        return 0;
    }
    if (msg == kNotify && wParam == kQuit) {
        DestroyWindow(hwnd);
        return 0;
    }
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}
}  // namespace

int main(int argc, char** argv) {
    std::string arg;
    for (int i = 1; i < argc; ++i) arg += (i > 1 ? " " : "") + std::string(argv[i]);
    g_watch.program = Field(arg, "appname", "windowname");
    g_watch.window = kdx::Utf8ToWide(Field(arg, "windowname", "guardianwindowname"));
    std::wstring own = kdx::Utf8ToWide(Field(arg, "guardianwindowname", ""));
#ifdef KDX_GUARDIAN_WATCHES
    if (argc < 2) {
        g_watch.program = kdx::ProgramDir() + KDX_GUARDIAN_WATCHES;
        wchar_t title[128] = {};
        GetPrivateProfileStringW(L"KDXServer", L"window text", L"KDXServer", title, 128,
                                 (kdx::ProgramDirW() + L"Data\\config.ini").c_str());
        g_watch.window = title[0] ? title : L"KDXServer";
        own = KDX_GUARDIAN_WINDOW;
    }
#endif
    if (g_watch.program.empty() || g_watch.window.empty() || own.empty()) {
        std::fprintf(stderr, "usage: NQGuardianer appname=<program>@windowname=<title>@guardianwindowname=<title>@\n");
        return 2;
    }
    if (FindWindowW(nullptr, own.c_str())) return 0;  // one watchdog is enough

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = L"NQGuardianer";
    RegisterClassExW(&wc);
    HWND hwnd =
        CreateWindowExW(0, L"NQGuardianer", own.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd) return 1;
    SetTimer(hwnd, kCheckTimer, kCheckMs, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    std::fprintf(stderr, "%s: asked to quit\n", program_invocation_short_name);
    return 0;
}
