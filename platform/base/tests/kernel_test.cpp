/*
 * Exercises the Windows-style events, critical sections, interlocked operations, thread ids and
 * clocks. Most checks on events use a zero timeout, which makes a wait a plain query of the state,
 * though on an auto-reset event a successful query also clears it. Helper threads come in where
 * the behaviour depends on who calls or who waits. The order of the checks matters, since later
 * ones rely on what earlier waits consumed.
 */
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/base/kernel.h"

namespace {
// The third argument of CreateEventW is the initial state: the manual event starts clear and the
// automatic one starts set.
TEST(Events, ManualAndAutoReset) {
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE autoEv = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    SetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // stays set
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);  // consumed by the wait
    CloseHandle(manual);
    CloseHandle(autoEv);
    // A closed handle must be reported as invalid, not as a timeout.
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Events, WaitOnSeveral) {
    HANDLE h[3] = {CreateEventW(nullptr, FALSE, FALSE, nullptr), CreateEventW(nullptr, FALSE, FALSE, nullptr),
                   CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::thread t([&] {
        // The delay gives the main thread time to start waiting, so the event normally arrives
        // during the wait.
        Sleep(20);
        SetEvent(h[1]);
    });
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 5000), WAIT_OBJECT_0 + 1);
    t.join();
    // The wait above consumed h[1], so nothing is set any more.
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 10), WAIT_TIMEOUT);
    // all: only when every one is set, and then auto-reset ones are consumed together
    SetEvent(h[0]);
    SetEvent(h[2]);
    // h[1] is missing, so the wait fails and must leave h[0] set. Had it consumed h[0], the next
    // wait for all three would time out.
    EXPECT_EQ(WaitForMultipleObjects(3, h, TRUE, 10), WAIT_TIMEOUT);
    SetEvent(h[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, h, TRUE, 1000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(h[0], 0), WAIT_TIMEOUT);
    // The manual event survives the wait for all, while the automatic h[0] was cleared by it.
    EXPECT_EQ(WaitForSingleObject(h[2], 0), WAIT_OBJECT_0);
    for (HANDLE x : h) CloseHandle(x);
}

TEST(Events, AutoResetWakesExactlyOneWaiter) {
    HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> woken{0};
    std::thread a([&] {
        if (WaitForSingleObject(ev, 500) == WAIT_OBJECT_0) ++woken;
    });
    std::thread b([&] {
        if (WaitForSingleObject(ev, 500) == WAIT_OBJECT_0) ++woken;
    });
    // Lets both threads reach their wait. One SetEvent releases one of them, and the other runs
    // into its 500 ms timeout, which leaves the count at 1.
    Sleep(50);
    SetEvent(ev);
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 1);
    CloseHandle(ev);
}

TEST(CriticalSection, IsRecursiveAndExcludes) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);  // same thread again
    // Starts as true, so that false afterwards proves that the other thread tried and was refused.
    // The same thread would get in again, as the lock is recursive.
    std::atomic<bool> got{true};
    std::thread t([&] { got = TryEnterCriticalSection(&cs); });
    t.join();
    EXPECT_FALSE(got);
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
    volatile LONG v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    // Returns the old value 6, which equals the comparand, so 1 is stored.
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 6), 6);
    EXPECT_EQ(v, 1);
}

// The id is kept per thread after the first call: it must stay the kernel's
// id of the calling thread, also in another thread and in a forked child.
TEST(Threads, CurrentThreadIdIsTheCallersOwn) {
    const DWORD here = GetCurrentThreadId();
    EXPECT_EQ(here, DWORD(syscall(SYS_gettid)));
    EXPECT_EQ(GetCurrentThreadId(), here);
    DWORD there = 0, thereKernel = 0;
    std::thread([&] {
        there = GetCurrentThreadId();
        thereKernel = DWORD(syscall(SYS_gettid));
    }).join();
    EXPECT_EQ(there, thereKernel);
    EXPECT_NE(there, here);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit code and leaves with _exit, so it does not go on running
    // the test program.
    if (child == 0) _exit(GetCurrentThreadId() == DWORD(syscall(SYS_gettid)) ? 0 : 1);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Time, TickCountIsMonotonicAndLocalTimeIsSane) {
    DWORD a = GetTickCount();
    Sleep(30);
    DWORD b = GetTickCount();
    // Unsigned subtraction stays correct when the counter wraps. The limit of 25 leaves slack for
    // coarse ticks after a sleep of 30 ms.
    EXPECT_GE(b - a, 25u);
    SYSTEMTIME st{};
    GetLocalTime(&st);
    EXPECT_GE(st.wYear, 2024);
    EXPECT_GE(st.wMonth, 1);
    EXPECT_LE(st.wMonth, 12);
}
}  // namespace
