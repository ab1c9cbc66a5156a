#include "server/app/CrashHandler.h"

#include <signal.h>

#include <initializer_list>

namespace {
// The handler may run on a broken stack.
alignas(16) char g_altStack[64 * 1024];

void OnFatalSignal(int sig, siginfo_t*, void*) {
    // SA_RESETHAND put the default action back: this ends the process.
    ::raise(sig);
}
}  // namespace

void InstallCrashHandler() {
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
