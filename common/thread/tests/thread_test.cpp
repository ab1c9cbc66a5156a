// JThread start handshake and stop event; CNQThread wake-run loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "common/thread/CNQThread.h"
#include "common/thread/JThread.h"

namespace {

using namespace std::chrono_literals;

// A body that runs until its stop event is set.
class Looper : public JThread {
public:
    ~Looper() override { Stop(); }
    std::atomic<bool> bodyEntered{false};

protected:
    int Thread() override {
        ThreadStarted();
        bodyEntered = true;
        while (!WaitForStop(10000)) {}
        return 42;
    }
};

// A body that forgets ThreadStarted() and returns at once.
class Forgetful : public JThread {
protected:
    int Thread() override { return 7; }
};

TEST(JThread, StartReturnsOnceBodyRunsAndStopJoins) {
    Looper t;
    ASSERT_EQ(t.Start(), 0);
    EXPECT_TRUE(t.bodyEntered.load() || t.IsRunning());
    EXPECT_TRUE(t.IsRunning());
    EXPECT_EQ(t.Start(), -5);  // second start while running
    t.Stop();
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.GetReturnValue(), 42);
    // Restartable after an orderly end.
    ASSERT_EQ(t.Start(), 0);
    EXPECT_TRUE(t.IsRunning());
}

TEST(JThread, BodyWithoutHandshakeDoesNotHangStart) {
    Forgetful t;
    ASSERT_EQ(t.Start(), 0);
    t.Join();
    EXPECT_EQ(t.GetReturnValue(), 7);
}

TEST(JThread, DestructorStopsRunningThread) {
    auto* t = new Looper;
    ASSERT_EQ(t->Start(), 0);
    delete t;  // must return: the body sees the stop event
    SUCCEED();
}

class Counter : public CNQThread {
public:
    ~Counter() override { Stop(); }
    std::mutex m;
    std::condition_variable cv;
    int runs = 0;
    std::atomic<bool> hold{false};
    std::atomic<bool> inside{false};

    bool WaitRuns(int n) {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, 30s, [&] { return runs >= n; });
    }

protected:
    void RunOnce() override {
        inside = true;
        while (hold.load()) std::this_thread::sleep_for(1ms);
        inside = false;
        std::lock_guard<std::mutex> lk(m);
        ++runs;
        cv.notify_all();
    }
};

TEST(CNQThread, EachWakeRunsOnceAndSignalsWhileBusyCollapse) {
    Counter c;
    ASSERT_EQ(c.Start(), 0);
    c.Wake();
    ASSERT_TRUE(c.WaitRuns(1));
    // Hold the worker busy, signal twice: exactly one more run follows.
    c.hold = true;
    c.Wake();
    for (int i = 0; i < 30000 && !c.inside.load(); ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(c.inside.load());
    c.Wake();
    c.Wake();
    c.hold = false;
    ASSERT_TRUE(c.WaitRuns(3));
    // Give a spurious fourth run every chance to show up before stopping.
    for (int i = 0; i < 200 && c.GetState() != CNQThread::kIdle; ++i) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);
    {
        std::lock_guard<std::mutex> lk(c.m);
        EXPECT_EQ(c.runs, 3);
    }
    c.Stop();
    EXPECT_EQ(c.GetState(), CNQThread::kEnded);
}

TEST(CNQThread, StopEndsLoopWithoutRunning) {
    Counter c;
    ASSERT_EQ(c.Start(), 0);
    c.Stop();
    EXPECT_EQ(c.runs, 0);
    EXPECT_EQ(c.GetState(), CNQThread::kEnded);
    EXPECT_FALSE(c.IsRunning());
}

}  // namespace
