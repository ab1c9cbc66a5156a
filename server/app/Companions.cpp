/*
 * Finds the server's companion programs in the program folder and starts them, taking a window
 * title as the sign that one is already running. Both start functions look for the window first,
 * then ask ProgramBeside, and spawn only when the file exists. No handle is kept between calls, so
 * NotifyWatchdogQuit finds the watchdog by its title again.
 */
#include "server/app/Companions.h"

#include <filesystem>

#include "log/log.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/ui/winuser.h"
#include "server/app/ServerMessages.h"

namespace {
constexpr size_t kMaxGuardianCommandLine = 510;
}  // namespace

bool ProgramBeside(const char* programName, std::string* path) {
    *path = kdx::ProgramDir() + programName;
    std::error_code ec;
    return std::filesystem::exists(*path, ec);
}

std::string ServerSelfPath(const char* programName) {
    std::string beside;
    if (ProgramBeside(programName, &beside)) return beside;
    std::error_code ec;
    // The error code overload does not throw: a failed read gives an empty path and so an empty
    // string.
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

void StartWatchdog(const std::string& selfPath, const std::string& windowText) {
    if (FindWindowW(nullptr, kGuardianWindowName)) return;
    std::string guardian;
    if (!ProgramBeside("NQGuardianer", &guardian)) {
        WriteLog("No watchdog NQGuardianer beside the server; not started");
        return;
    }
    const std::string args = "appname=" + selfPath + "@windowname=" + windowText +
                             "@guardianwindowname=" + kdx::WideToUtf8(kGuardianWindowName) + "@";
    // The 1 counts the space between program and arguments. Sizes are in bytes: a 30-byte program
    // path leaves 479 for args.
    if (guardian.size() + 1 + args.size() > kMaxGuardianCommandLine) {
        WriteLog("Watchdog command line longer than %zu characters; not started", kMaxGuardianCommandLine);
        return;
    }
    if (kdx::Spawn(guardian, {guardian, args}) < 0)
        WriteLog("The watchdog could not be started");
    else
        WriteLog("Watchdog started");
}

void NotifyWatchdogQuit(const wchar_t* window) {
    int sent = 0;
    // The window is looked up before each post, so the loop ends once it has gone, and the cap
    // bounds it when the window stays.
    for (; sent < 100; ++sent) {
        HWND guardian = FindWindowW(nullptr, window);
        if (!guardian) break;
        PostMessageW(guardian, WM_GUARDIAN_NOTIFY, kGuardianQuit, 0);
    }
    if (sent) WriteLog("Asked the watchdog to quit");
}

void StartUploadReceiver(const std::wstring& title, const char* programName) {
    if (HWND hwnd = FindWindowW(nullptr, title.c_str())) {
        SetForegroundWindow(hwnd);
        return;
    }
    std::string receiver;
    if (!ProgramBeside(programName, &receiver)) {
        WriteLog("No upload receiver %s beside the server; not started", programName);
        return;
    }
    if (kdx::Spawn(receiver, {receiver}) < 0) WriteLog("The upload receiver could not be started");
}
