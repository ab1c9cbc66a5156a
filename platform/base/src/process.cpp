// Sections: command-line splitting / program lookup / spawning / process handles /
//           Windows entry points
#include "platform/base/process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"

// Starts programs for Windows-style calls. A command line is split into arguments, the program
// name is resolved to an executable file, and posix_spawn runs it with this process's environment.
// watchProcess then starts a detached thread that waits for the exit and shares a ProcessState
// with the kernel handle, which is how waits and GetExitCodeProcess learn of the end. Code that
// calls kdx::Spawn directly gets a bare pid and has to see to the waiting itself; the other entry
// points pass each pid to watchProcess once.
extern char** environ;

// ---- command-line splitting ---------------------------------------------------------------
namespace kdx {
// The first token follows the program-name rule and the others the backslash and quote rules
// further down. An empty or blank line gives an empty vector, so callers must check before using
// element 0.
std::vector<std::wstring> SplitCommandLine(const std::wstring& cl) {
    std::vector<std::wstring> args;
    size_t i = 0, n = cl.size();
    // The program name: quoted text is taken as is, no escapes.
    while (i < n && (cl[i] == L' ' || cl[i] == L'\t')) ++i;
    if (i < n) {
        std::wstring prog;
        // Backslashes are plain here, so "C:\My Apps\a.exe" in quotes comes out whole. A missing
        // closing quote takes the rest of the line.
        if (cl[i] == L'"') {
            ++i;
            while (i < n && cl[i] != L'"') prog.push_back(cl[i++]);
            if (i < n) ++i;
        } else {
            while (i < n && cl[i] != L' ' && cl[i] != L'\t') prog.push_back(cl[i++]);
        }
        args.push_back(prog);
    }
    for (;;) {
        while (i < n && (cl[i] == L' ' || cl[i] == L'\t')) ++i;
        if (i >= n) break;
        std::wstring arg;
        bool quoted = false;
        while (i < n) {
            wchar_t c = cl[i];
            if (c == L'\\') {
                size_t slashes = 0;
                while (i < n && cl[i] == L'\\') {
                    ++slashes;
                    ++i;
                }
                // Backslashes are special only in front of a quote, where each pair gives one.
                // Three and a quote give one backslash and a literal quote; a path such as
                // C:\dir\file is left as it is.
                if (i < n && cl[i] == L'"') {
                    arg.append(slashes / 2, L'\\');
                    // With an even count the quote is not consumed here; the next round of the
                    // loop sees it and switches quoting.
                    if (slashes % 2) {
                        arg.push_back(L'"');
                        ++i;
                    }
                } else {
                    arg.append(slashes, L'\\');
                }
                continue;
            }
            if (c == L'"') {
                if (quoted && i + 1 < n && cl[i + 1] == L'"') {  // "" inside quotes is one quote
                    arg.push_back(L'"');
                    i += 2;
                    continue;
                }
                // A quote switches the mode without ending the argument, so a"b c"d is the single
                // argument ab cd.
                quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && (c == L' ' || c == L'\t')) break;
            arg.push_back(c);
            ++i;
        }
        // The argument is stored even when empty, which is how a bare pair of quotes passes an
        // empty string.
        args.push_back(arg);
    }
    return args;
}
}  // namespace kdx

// ---- program lookup ---------------------------------------------------------------------------
namespace {
bool isExecutable(const std::string& p) {
    struct stat st {};
    // The regular-file test is needed because directories can pass the X_OK check as well.
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
}

// The length must exceed 4, so a file named just ".exe" is not cut down to an empty name.
bool endsWithExe(const std::string& p) { return p.size() > 4 && strcasecmp(p.c_str() + p.size() - 4, ".exe") == 0; }

// Resolves a program named the Windows way: "Reboot.exe", "C:\...\KDXServer.exe", "xdg-open".
std::string resolveProgram(const std::string& name) {
    std::vector<std::string> candidates;
    bool hasDir = name.find('/') != std::string::npos;
    // The name as given is tried before the one without ".exe". A bare "Reboot.exe" is looked for
    // as "Reboot.exe" and "Reboot" in the program folder, then as both in the current folder, and
    // after that on PATH.
    auto addWithExe = [&](const std::string& p) {
        candidates.push_back(p);
        if (endsWithExe(p)) candidates.push_back(p.substr(0, p.size() - 4));
    };
    if (hasDir) {
        addWithExe(name);
    } else {
        addWithExe(kdx::ProgramDir() + name);
        addWithExe(name);
    }
    for (auto& c : candidates)
        if (isExecutable(c)) return c;
    if (!hasDir) {  // search PATH
        // PATH is searched only for the name without ".exe". Empty PATH entries are skipped.
        std::string bare = endsWithExe(name) ? name.substr(0, name.size() - 4) : name;
        const char* path = std::getenv("PATH");
        std::string p = path ? path : "/usr/bin:/bin";
        size_t start = 0;
        while (start <= p.size()) {
            size_t colon = p.find(':', start);
            std::string dir = p.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (!dir.empty() && isExecutable(dir + "/" + bare)) return dir + "/" + bare;
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    return {};
}

// ---- process handles ---------------------------------------------------------------------------
struct ProcessState {
    pid_t pid = -1;
    bool exited = false;
    // Holds STILL_ACTIVE until the reaper stores the real code, so GetExitCodeProcess needs no
    // separate case for a running process.
    DWORD exitCode = STILL_ACTIVE;
};

// The object shares the state with the reaper thread, so either can go away first. Once signaled
// it stays signaled, because exited is never reset.
class ProcessObject : public kdx::KernelObject {
public:
    explicit ProcessObject(std::shared_ptr<ProcessState> s) : state(std::move(s)) {}
    bool isSignaled() const override { return state->exited; }
    std::shared_ptr<ProcessState> state;
};

// Call this exactly once for a pid: its thread collects the exit status, and a second waiter would
// find no child left to wait for.
HANDLE watchProcess(pid_t pid) {
    auto state = std::make_shared<ProcessState>();
    state->pid = pid;
    // The reaper outlives the handle if the caller closes it early; it only
    // touches the shared state.
    std::thread([state] {
        int status = 0;
        while (waitpid(state->pid, &status, 0) < 0 && errno == EINTR) {}
        // A normal exit gives 0 to 255. Death by a signal gives 128 plus its number, so SIGKILL,
        // number 9, is reported as 137.
        DWORD code =
            WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : static_cast<DWORD>(128 + WTERMSIG(status));
        // Code and flag change together inside UpdateSignalState, so a waiter woken by the exit
        // finds the final code already in place.
        kdx::UpdateSignalState([&] {
            state->exitCode = code;
            state->exited = true;
        });
    }).detach();
    return kdx::RegisterKernelObject(new ProcessObject(state));
}
}  // namespace

// ---- spawning -------------------------------------------------------------------------------------
namespace kdx {
// Returns the pid, or -1 with the last error set. The caller supplies argv[0] as the first element
// of argv; with an empty argv the resolved path takes its place.
int Spawn(const std::string& program, const std::vector<std::string>& argv, const std::string& workDir) {
    std::string exe = resolveProgram(program);
    if (exe.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return -1;
    }
    std::vector<char*> av;
    // The pointers borrow the caller's strings, which outlive the call. The cast only satisfies
    // the signature, as posix_spawn does not change the strings.
    for (auto& a : argv) av.push_back(const_cast<char*>(a.c_str()));
    if (av.empty()) av.push_back(const_cast<char*>(exe.c_str()));
    av.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The change of folder happens in the child only; this process keeps its own.
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, workDir.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child gets default signal handling and an empty mask, whatever ours are.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    // Without these flags the signal set and mask stored above would be ignored.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, exe.c_str(), &fa, &attr, av.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        // posix_spawn returns the error number instead of setting errno, so rc is what gets
        // translated.
        SetLastError(kdxErrnoToWin32(rc));
        return -1;
    }
    return pid;
}

HANDLE SpawnHandle(const std::string& program, const std::vector<std::string>& argv, const std::string& workDir) {
    int pid = Spawn(program, argv, workDir);
    return pid < 0 ? nullptr : watchProcess(pid);
}
}  // namespace kdx

// ---- Windows entry points --------------------------------------------------------------------------
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                    DWORD, LPVOID, LPCWSTR currentDirectory, STARTUPINFOW*, PROCESS_INFORMATION* pi) {
    std::vector<std::wstring> wargs = kdx::SplitCommandLine(commandLine ? commandLine : L"");
    // An explicit application name decides what runs, but argv[0] still comes from the command
    // line when there is one.
    std::wstring prog = applicationName ? std::wstring(applicationName) : (wargs.empty() ? L"" : wargs[0]);
    if (prog.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (wargs.empty()) wargs.push_back(prog);
    std::vector<std::string> argv;
    for (auto& a : wargs) argv.push_back(kdx::WideToUtf8(a));
    std::string workDir = currentDirectory ? kdx::MapPath(currentDirectory) : std::string();
    // Only the program and the working folder are mapped to host paths. Arguments are converted to
    // UTF-8 and otherwise passed on unchanged.
    int pid = kdx::Spawn(kdx::MapPath(prog), argv, workDir);
    if (pid < 0) return FALSE;
    if (pi) {
        pi->hProcess = watchProcess(pid);
        pi->hThread = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // stands for the main thread; only closed
        pi->dwProcessId = static_cast<DWORD>(pid);
        pi->dwThreadId = static_cast<DWORD>(pid);
    } else {
        CloseHandle(watchProcess(pid));  // still reaped
    }
    return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
    auto* p = dynamic_cast<ProcessObject*>(kdx::LookupKernelObject(process));
    // The cast gives null for a handle of another kind, so an event handle is refused here.
    if (!p || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The lock keeps this read from overlapping the reaper's update.
    kdx::LockWaitState();
    *exitCode = p->state->exitCode;
    kdx::UnlockWaitState();
    return TRUE;
}

// The requested exit code is not used; the reaper reports 137 for the kill. The handle becomes
// signaled only after the reaper has collected the process, which can be after this returns.
BOOL TerminateProcess(HANDLE process, UINT) {
    auto* p = dynamic_cast<ProcessObject*>(kdx::LookupKernelObject(process));
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return kill(p->state->pid, SIGKILL) == 0 ? TRUE : FALSE;
}

UINT WinExec(LPCSTR commandLine, UINT) {
    if (!commandLine) return 0;
    // CreateProcessW takes a writable command line, so it is given this copy.
    std::wstring cl = kdx::ToWide(commandLine, CP_ACP);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cl.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
        return GetLastError() == ERROR_FILE_NOT_FOUND ? 2 : 0;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    // WinExec reports success with a value above 31 and failure with a small code such as 2 for a
    // file not found.
    return 33;
}

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT) {
    if (!file) return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(2));
    std::wstring f(file);
    std::string workDir = directory ? kdx::MapPath(directory) : std::string();
    bool isUrl = f.find(L"://") != std::wstring::npos || f.rfind(L"mailto:", 0) == 0;
    std::string target = isUrl ? kdx::WideToUtf8(f) : kdx::MapPath(f);
    int pid = -1;
    bool openVerb = !verb || std::wstring(verb) == L"open";
    // Executable files are started directly. Documents, URLs and verbs other than "open" go to
    // xdg-open.
    if (!isUrl && openVerb && !resolveProgram(target).empty() && (isExecutable(target) || endsWithExe(target))) {
        std::vector<std::string> argv{target};
        // The leading "x" takes the place of the program name, so the first real parameter is
        // parsed by the argument rules. For "a b" argv becomes target, x, a, b, and the x is
        // erased next.
        if (parameters)
            for (auto& a : kdx::SplitCommandLine(L"x " + std::wstring(parameters))) argv.push_back(kdx::WideToUtf8(a));
        if (argv.size() > 1) argv.erase(argv.begin() + 1);  // the placeholder program name
        pid = kdx::Spawn(target, argv, workDir);
    } else {
        pid = kdx::Spawn("xdg-open", {"xdg-open", target}, workDir);
    }
    if (pid < 0) return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(2));
    CloseHandle(watchProcess(pid));
    return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(42));
}
