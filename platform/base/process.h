#pragma once
// Starting other programs, by the Windows names, without a shell: a command
// line is split into an argument vector by the original platform's rules and
// started with posix_spawn. "Opening" a document, folder or URL goes to xdg-open.
#include <string>
#include <vector>

#include "platform/base/kernel.h"

struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved, lpDesktop, lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
    WORD wShowWindow, cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
};
struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000;

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                    STARTUPINFOW* startupInfo, PROCESS_INFORMATION* processInfo);
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
BOOL TerminateProcess(HANDLE process, UINT exitCode);
// Returns a value above 31 on success.
UINT WinExec(LPCSTR commandLine, UINT show);
// Returns a value above 32 on success (as an HINSTANCE).
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show);

namespace kdx {
// Splits a command line as the original platform's C runtime does.
std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine);
// Starts a program with an argument vector (argv[0] included; program given as a
// file-system path or a bare name searched in the program folder, then PATH).
// Returns the process id, or -1.
int Spawn(const std::string& program, const std::vector<std::string>& argv, const std::string& workDir = {});
// The same, wrapped in a waitable process handle (close it with CloseHandle).
HANDLE SpawnHandle(const std::string& program, const std::vector<std::string>& argv, const std::string& workDir = {});
}  // namespace kdx
