#pragma once
// Thread base class: one virtual body, a start handshake that returns only once
// the body is running, a stop event the body watches, and a join. A thread is
// never terminated from outside; it ends when its body sees the stop event.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class JThread {
public:
    JThread();
    // Stops and joins a thread that still runs. Subclasses whose body touches
    // their own members must call Stop() in their own destructor first.
    virtual ~JThread();

    JThread(const JThread&) = delete;
    JThread& operator=(const JThread&) = delete;

    // 0 started; -5 already running; -2 the thread could not be created.
    int Start();
    bool IsRunning() const;
    // The body's result once it has returned (0 before).
    int GetReturnValue() const;

    // Sets the stop event; the body is expected to return soon after.
    virtual void RequestStop();
    bool StopRequested() const;
    // Waits for the body to return (no-op when no thread was started).
    void Join();
    // RequestStop, then Join.
    void Stop();

protected:
    // The body. Its first act must be ThreadStarted(), or Start() waits until
    // the body returns.
    virtual int Thread() = 0;
    void ThreadStarted();
    // Waits up to ms milliseconds for the stop event; true when it is set.
    bool WaitForStop(uint32_t ms);
    // Clears the stop event; called by Start() before the new thread runs.
    void ResetStop();

private:
    void ThreadProc();

    std::thread thread_;
    mutable std::mutex lock_;
    std::condition_variable cv_;
    bool running_ = false;
    bool started_ = false;  // body passed ThreadStarted() (or returned)
    bool stop_ = false;
    int returnValue_ = 0;
};
