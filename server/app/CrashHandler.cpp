#include "server/app/CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {
char g_folder[1024];
char g_program[64] = "KDXServer";
// The handler may run on a broken stack.
alignas(16) char g_altStack[64 * 1024];

void Append(char*& p, char* end, const char* text) {
    while (*text && p < end) *p++ = *text++;
}

void AppendNumber(char*& p, char* end, long v, int width = 0) {
    char digits[24];
    int n = 0;
    bool neg = v < 0;
    unsigned long u = neg ? static_cast<unsigned long>(-v) : static_cast<unsigned long>(v);
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u && n < 20);
    while (n < width) digits[n++] = '0';
    if (neg && p < end) *p++ = '-';
    while (n && p < end) *p++ = digits[--n];
}

void OnFatalSignal(int sig, siginfo_t*, void*) {
    // Only async-signal-safe calls from here on (localtime_r is the one
    // compromise: the day's file name needs it).
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char path[1100];
    char* p = path;
    char* end = path + sizeof path - 1;
    Append(p, end, g_folder);
    Append(p, end, "/");
    AppendNumber(p, end, tm.tm_year + 1900, 4);
    Append(p, end, "-");
    AppendNumber(p, end, tm.tm_mon + 1, 2);
    Append(p, end, "-");
    AppendNumber(p, end, tm.tm_mday, 2);
    Append(p, end, ".log");
    *p = 0;

    char text[256];
    char* t = text;
    char* tend = text + sizeof text - 1;
    AppendNumber(t, tend, tm.tm_hour, 2);
    Append(t, tend, ":");
    AppendNumber(t, tend, tm.tm_min, 2);
    Append(t, tend, ":");
    AppendNumber(t, tend, tm.tm_sec, 2);
    Append(t, tend, "\r\n");
    Append(t, tend, g_program);
    Append(t, tend, " crashed: signal ");
    AppendNumber(t, tend, sig);
    Append(t, tend, " (");
    const char* name = sigabbrev_np(sig);
    Append(t, tend, name ? name : "?");
    Append(t, tend, "), backtrace:\r\n");

    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    int out = fd >= 0 ? fd : STDERR_FILENO;
    ssize_t ignored = ::write(out, text, static_cast<size_t>(t - text));
    void* frames[64];
    int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, out);
    ignored = ::write(out, "\r\n", 2);
    (void)ignored;
    if (fd >= 0) ::close(fd);
    // The default action now ends the process with this signal.
    ::raise(sig);
}
}  // namespace

void InstallCrashHandler(const std::string& logFolder, const char* programName) {
    std::snprintf(g_folder, sizeof g_folder, "%s", logFolder.c_str());
    std::snprintf(g_program, sizeof g_program, "%s", programName);
    // backtrace loads its unwinder on first use; do that now, not in the handler.
    void* frame[1];
    backtrace(frame, 1);

    stack_t ss{};
    ss.ss_sp = g_altStack;
    ss.ss_size = sizeof g_altStack;
    sigaltstack(&ss, nullptr);

    struct sigaction sa {};
    sa.sa_sigaction = OnFatalSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(sig, &sa, nullptr);
}
