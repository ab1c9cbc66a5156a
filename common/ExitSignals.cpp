/*
 * Blocks SIGTERM and SIGINT and collects them on one polling thread, which logs, records the
 * signal and runs the target, while SetExitTarget covers a signal that came earlier.
 */
#include "common/ExitSignals.h"

#include <signal.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace kdx {
namespace {
std::mutex g_lock;  // g_target, and the flag's change with the target's call
std::function<void()> g_target;
std::atomic<bool> g_signalled{false};
std::atomic<bool> g_run{false};
std::thread g_thread;
}  // namespace

void StartExitSignals(std::function<void(int sig)> log) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    g_run = true;
    g_thread = std::thread([set, log = std::move(log)] {
        while (g_run) {
            // The wait is cut into 200 ms pieces so that the loop sees g_run turn false and the
            // join in StopExitSignals can end.
            const timespec tick{0, 200 * 1000 * 1000};
            const int sig = sigtimedwait(&set, nullptr, &tick);
            if (sig != SIGTERM && sig != SIGINT) continue;
            if (log) log(sig);
            std::lock_guard lock(g_lock);
            g_signalled = true;
            if (g_target) g_target();
        }
    });
}

void StopExitSignals() {
    g_run = false;
    if (g_thread.joinable()) g_thread.join();
}

void SetExitTarget(std::function<void()> close) {
    // The target runs with this lock held, here and on the signal thread, so it must not call
    // SetExitTarget itself.
    std::lock_guard lock(g_lock);
    g_target = std::move(close);
    if (g_target && g_signalled) g_target();
}

bool ExitSignalled() { return g_signalled; }

}  // namespace kdx
