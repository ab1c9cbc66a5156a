// Message queues: posting from many threads, sending across threads, time-outs,
// thread messages, quit, and messages that may not be posted.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "platform/ui/display_backend.h"
#include "platform/ui/post_wake_hold.h"
#include "platform/ui/tests/test_support.h"

using uitest::Recorder;

namespace {

HWND MakeWindow(LPCWSTR title = L"") {
    Recorder::Register();
    return CreateWindowExW(0, L"UiTestRecorder", title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// True once the kernel's thread tid of this process has been asleep at each
// of several looks in a row: a thread that has only just been told to go on
// may not have reached its wait yet, and would find posts without a wake.
bool AsleepSoon(long tid) {
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    int asleep = 0;
    for (int look = 0; look < 2000 && asleep < 5; ++look) {
        std::ifstream in(path);
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The state follows the name, which is in parentheses and may hold any byte.
        const size_t close = stat.rfind(')');
        asleep = (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S') ? asleep + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return asleep == 5;
}

TEST(Messages, PostsFromEightThreadsArriveOnceEachInEachSendersOrder) {
    constexpr int kThreads = 8, kPerThread = 2000;
    HWND h = MakeWindow();
    ASSERT_TRUE(h);
    std::vector<std::vector<int>> got(kThreads);
    std::atomic<int> total{0};
    Recorder::Hook() = [&](HWND, UINT m, WPARAM w, LPARAM l, bool* handled) -> LRESULT {
        if (m != WM_APP + 1) return 0;
        *handled = true;
        got.at(w).push_back(static_cast<int>(l));
        ++total;
        return 0;
    };
    std::vector<std::thread> senders;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                while (!PostMessageW(h, WM_APP + 1, static_cast<WPARAM>(t), i)) {
                    // A full queue refuses the post; the sender tries again.
                    if (GetLastError() != ERROR_NOT_ENOUGH_QUOTA) {
                        ++failures;
                        return;
                    }
                    std::this_thread::yield();
                }
        });
    EXPECT_TRUE(uitest::PumpUntil([&] { return total == kThreads * kPerThread; }, std::chrono::seconds(60)));
    for (auto& s : senders) s.join();
    EXPECT_EQ(failures, 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(got[t].size(), size_t(kPerThread)) << t;
        for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(got[t][i], i) << t;
    }
    Recorder::Reset();
    DestroyWindow(h);
}

TEST(Messages, CrossThreadSendReturnsWhileTheReceiverSendsBack) {
    HWND mine = MakeWindow();
    std::promise<HWND> theirs;
    std::atomic<bool> stop{false};
    Recorder::Hook() = [&](HWND h, UINT m, WPARAM w, LPARAM, bool* handled) -> LRESULT {
        if (m != WM_APP + 2) return 0;
        *handled = true;
        if (h == mine) return static_cast<LRESULT>(w) * 10;  // the answer to the nested send
        // The receiver, while it handles our send, sends to us and blocks on it.
        const LRESULT back = SendMessageW(mine, WM_APP + 2, 4, 0);
        return back + 2;
    };
    std::thread other([&] {
        HWND h = MakeWindow();
        theirs.set_value(h);
        uitest::PumpUntil([&] { return stop.load(); }, std::chrono::seconds(60));
        DestroyWindow(h);
    });
    HWND h = theirs.get_future().get();
    EXPECT_EQ(SendMessageW(h, WM_APP + 2, 0, 0), 42);

    // With SMTO_BLOCK the sender does not serve the nested send: a time-out.
    DWORD_PTR result = 7;
    EXPECT_FALSE(SendMessageTimeoutW(h, WM_APP + 2, 0, 0, SMTO_BLOCK, 200, &result));
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(result, 0u);
    // The abandoned send still finishes on the other side once we pump again.
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    EXPECT_TRUE(SendMessageTimeoutW(h, WM_APP + 2, 1, 0, SMTO_NORMAL, 20000, &result));
    EXPECT_EQ(result, 42u);
    stop = true;
    PostMessageW(h, WM_NULL, 0, 0);
    other.join();
    EXPECT_EQ(SendMessageW(h, WM_APP + 2, 0, 0), 0);  // the window went with its thread
    EXPECT_FALSE(IsWindow(h));
    Recorder::Reset();
    DestroyWindow(mine);
}

TEST(Messages, SendToAThreadThatEndsReturnsInsteadOfHanging) {
    std::promise<HWND> made;
    std::promise<void> leave;
    std::thread owner([&] {
        made.set_value(MakeWindow());
        leave.get_future().wait();  // never pumps its queue
    });
    HWND h = made.get_future().get();
    auto reply = std::async(std::launch::async, [h] { return SendMessageW(h, WM_APP + 9, 0, 0); });
    // The send is queued and waiting; now the owner ends without answering.
    EXPECT_EQ(reply.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    leave.set_value();
    owner.join();
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(reply.get(), 0);
    EXPECT_FALSE(IsWindow(h));
}

TEST(Messages, ThreadMessagesQuitAndFilters) {
    std::promise<DWORD> tid;
    std::vector<UINT> seen;
    int exitCode = -1;
    std::thread worker([&] {
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
        tid.set_value(GetCurrentThreadId());
        BOOL r;
        while ((r = GetMessageW(&m, nullptr, 0, 0)) > 0) {
            seen.push_back(m.message);
            if (m.message == WM_APP + 3) PostQuitMessage(9);
        }
        exitCode = static_cast<int>(m.wParam);
    });
    const DWORD id = tid.get_future().get();
    EXPECT_TRUE(PostThreadMessageW(id, WM_USER + 1, 0, 0));
    EXPECT_TRUE(PostThreadMessageW(id, WM_APP + 3, 0, 0));
    worker.join();
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_APP + 3}));
    EXPECT_EQ(exitCode, 9);
    EXPECT_FALSE(PostThreadMessageW(id, WM_USER, 0, 0));  // its queue is gone
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);

    // A range filter leaves other messages queued, in order.
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 0, 0);
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 2, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 2u);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 1u);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST(Messages, PostsUnderAWakeHoldAreQueuedAtOnceAndWakeTheirThreadWhenTheLastHoldEnds) {
    std::promise<DWORD> tid;
    std::atomic<int> received{0};
    std::vector<UINT> seen;
    std::promise<HWND> made;
    std::atomic<long> kernelTid{0};
    std::thread worker([&] {
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
        const HWND h0 = MakeWindow();
        kernelTid = static_cast<long>(::syscall(SYS_gettid));
        made.set_value(h0);
        tid.set_value(GetCurrentThreadId());
        while (GetMessageW(&m, nullptr, 0, 0) > 0) {
            seen.push_back(m.message);
            ++received;
            if (m.message == WM_APP + 3) PostQuitMessage(0);
        }
        DestroyWindow(h0);
    });
    const HWND h = made.get_future().get();
    const DWORD id = tid.get_future().get();
    // Posts to a thread on its way to its wait are found without a wake.
    ASSERT_TRUE(AsleepSoon(kernelTid.load()));
    kdx::ui::HoldPostWakes(true);
    kdx::ui::HoldPostWakes(true);
    EXPECT_TRUE(PostThreadMessageW(id, WM_USER + 1, 0, 0));
    EXPECT_TRUE(PostMessageW(h, WM_USER + 2, 0, 0));
    kdx::ui::HoldPostWakes(false);
    // The poster's own queue has its post at once.
    EXPECT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 5, 0, 0));
    MSG m;
    EXPECT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 5u);
    // An inner hold's end wakes nobody while the outer one lives.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(received.load(), 0);
    EXPECT_TRUE(PostThreadMessageW(id, WM_APP + 3, 0, 0));
    kdx::ui::HoldPostWakes(false);
    auto done = std::async(std::launch::async, [&] { worker.join(); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_APP + 3}));
}

TEST(Messages, PointerMessagesCannotBePostedAndPostedTimersCannotNameCode) {
    HWND h = MakeWindow();
    for (UINT msg : {WM_SETTEXT, WM_GETTEXT, WM_COPYDATA, WM_NOTIFY, WM_WINDOWPOSCHANGED}) {
        EXPECT_FALSE(PostMessageW(h, msg, 0, 0)) << msg;
        EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
    }
    // A WM_TIMER whose lParam names no timer procedure of ours is not called.
    static bool called = false;
    TIMERPROC fake = [](HWND, UINT, UINT_PTR, DWORD) { called = true; };
    ASSERT_TRUE(PostMessageW(h, WM_TIMER, 5, reinterpret_cast<LPARAM>(fake)));
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, h, WM_TIMER, WM_TIMER, PM_REMOVE));
    DispatchMessageW(&m);
    EXPECT_FALSE(called);
    DestroyWindow(h);
}

TEST(Messages, PostsToDeadWindowsFailAndTheQueueIsBounded) {
    HWND h = MakeWindow();
    int posted = 0;
    while (PostMessageW(h, WM_USER, 0, 0) && posted < 20000) ++posted;
    EXPECT_EQ(posted, 10000);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    DestroyWindow(h);  // its queued messages go with it
    MSG m;
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PostMessageW(h, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

std::atomic<HWND> g_dirty{nullptr};
HWND DirtyWindow(DWORD, HWND filter) {
    HWND h = g_dirty.load();
    return h && (!filter || filter == h) ? h : nullptr;
}

TEST(Messages, PaintComesAfterPostedMessagesUntilThePaintSourceLetsGo) {
    HWND h = MakeWindow();
    kdx::ui::SetPaintSource(DirtyWindow);
    std::vector<UINT> order;
    Recorder::Hook() = [&](HWND, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
        if (m == WM_PAINT || m == WM_APP + 4) {
            order.push_back(m);
            *handled = true;
            if (m == WM_PAINT) g_dirty = nullptr;  // painted
        }
        return 0;
    };
    // Another thread marks the window dirty while this one waits for WM_PAINT
    // alone: only the wake-up can end the wait. A watchdog ends it otherwise,
    // with a message that tells the two apart.
    std::atomic<bool> woke{false};
    std::thread invalidator([&, tid = GetCurrentThreadId()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the wait begin first
        g_dirty = h;
        kdx::ui::WakeThread(tid);
    });
    std::thread watchdog([&] {
        for (int i = 0; i < 2000 && !woke; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!woke) PostMessageW(h, WM_PAINT, 1, 0);
    });
    MSG got;
    ASSERT_GT(GetMessageW(&got, h, WM_PAINT, WM_PAINT), 0);
    woke = true;
    EXPECT_EQ(got.wParam, 0u);
    DispatchMessageW(&got);
    invalidator.join();
    watchdog.join();
    PostMessageW(h, WM_APP + 4, 0, 0);
    g_dirty = h;
    EXPECT_TRUE(uitest::PumpUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<UINT>{WM_PAINT, WM_APP + 4, WM_PAINT}));
    MSG m;
    EXPECT_FALSE(PeekMessageW(&m, h, WM_PAINT, WM_PAINT, PM_REMOVE));  // nothing dirty any more
    kdx::ui::SetPaintSource(nullptr);
    Recorder::Reset();
    DestroyWindow(h);
}

}  // namespace
