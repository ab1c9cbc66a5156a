// Timers: counts over a measured interval, timer procedures, killing, and
// timers that go with their window.
#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "platform/ui/tests/test_support.h"

using uitest::Recorder;

namespace {

using Clock = std::chrono::steady_clock;

TEST(Timers, TenMillisecondAndOneSecondTimersFireAtTheRightCount) {
    Recorder::Register();
    HWND h = CreateWindowExW(0, L"UiTestRecorder", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    std::map<UINT_PTR, int> fired;
    Recorder::Hook() = [&](HWND, UINT m, WPARAM w, LPARAM, bool* handled) -> LRESULT {
        if (m == WM_TIMER) {
            ++fired[w];
            *handled = true;
        }
        return 0;
    };
    ASSERT_EQ(SetTimer(h, 1, 10, nullptr), 1u);
    ASSERT_EQ(SetTimer(h, 2, 1000, nullptr), 2u);
    const auto start = Clock::now();
    // 3.5 s: the 1-s timer's third period ends half a second before the end.
    uitest::PumpUntil([&] { return Clock::now() - start >= std::chrono::milliseconds(3500); },
                      std::chrono::seconds(10));
    const double elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    KillTimer(h, 1);
    KillTimer(h, 2);
    EXPECT_EQ(fired[2], static_cast<int>(elapsedMs / 1000.0));
    // The due times stay on the timer's grid, so the count follows the elapsed
    // time and is never exceeded (no catching up in bursts). A thread held off
    // the processor for longer than a period loses that period, as on the
    // original; the lower bound leaves room for a heavily loaded machine.
    const double expected10 = elapsedMs / 10.0;
    EXPECT_LE(fired[1], expected10 + 1);
    EXPECT_GE(fired[1], expected10 * 0.5);
    Recorder::Reset();
    DestroyWindow(h);
}

std::atomic<int> g_procCalls{0};
HWND g_procWindow = reinterpret_cast<HWND>(1);
void CALLBACK CountingProc(HWND h, UINT msg, UINT_PTR, DWORD) {
    if (msg == WM_TIMER) ++g_procCalls;
    g_procWindow = h;
}

TEST(Timers, ThreadTimerWithProcedureAndKill) {
    g_procCalls = 0;
    const UINT_PTR id = SetTimer(nullptr, 0, 10, CountingProc);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(uitest::PumpUntil([] { return g_procCalls >= 3; }));
    EXPECT_EQ(g_procWindow, nullptr);
    EXPECT_TRUE(KillTimer(nullptr, id));
    EXPECT_FALSE(KillTimer(nullptr, id));
    const int after = g_procCalls;
    MSG m;
    const auto start = Clock::now();
    // Nothing more arrives once it is killed.
    while (Clock::now() - start < std::chrono::milliseconds(100))
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    EXPECT_EQ(g_procCalls, after);
}

TEST(Timers, TimersGoWithTheirWindowAndStayOnItsThread) {
    Recorder::Register();
    HWND h = CreateWindowExW(0, L"UiTestRecorder", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(SetTimer(h, 3, 10, nullptr));
    std::thread([&] {
        EXPECT_EQ(SetTimer(h, 4, 10, nullptr), 0u);  // not its thread
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }).join();
    DestroyWindow(h);
    MSG m;
    const auto start = Clock::now();
    bool any = false;
    while (Clock::now() - start < std::chrono::milliseconds(60))
        while (PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) any = true;
    EXPECT_FALSE(any);
    EXPECT_FALSE(KillTimer(h, 3));
}

}  // namespace
