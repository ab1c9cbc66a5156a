#pragma once
// The frame's alarm chain: the alarm types of device events filed under an
// alarm kind, a queue whose worker passes one alarm of a kind per device per
// five seconds on to the frame, and the alarm sound's worker, which loops the
// bell for up to an hour after the latest pop-up alarm or until an alarm
// pop-up is dismissed.
//
// Threads: Push and the sound's Arm/RequestStop may be called from any
// thread; the queue's worker calls its pass function (which posts to the
// frame) under the post lock, and is the only user of the recent list.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace frame {

// The alarm kind an alarm type (a device event's class) is filed under; -1
// for a type that is not an alarm.
int AlarmKindOf(uint32_t alarmType);
// The record reason code a kind gives an alarm recording's file name (0 for
// a kind without one).
int RecordReasonOf(int kind);

struct AlarmItem {
    uint32_t tick = 0;  // GetTickCount when queued
    uint32_t deviceId = 0;
    int32_t value = 0;
    int kind = 0;
};

// Alarms closer than this to the last one passed of the same device and kind
// are dropped (the dropped ones do not renew the listed tick).
inline constexpr uint32_t kAlarmRepeatMs = 5000;

// The repeat filter of the queue worker: the last item passed per (device,
// kind). Used by one thread only.
class AlarmRepeatFilter {
public:
    // True when the item passes (it becomes the listed one of its pair).
    bool Admit(const AlarmItem& item);
    size_t Size() const { return recent_.size(); }
    void Clear() { recent_.clear(); }

private:
    std::list<AlarmItem> recent_;
};

class AlarmQueue {
public:
    using PassFn = std::function<void(const AlarmItem&)>;
    explicit AlarmQueue(PassFn pass) : pass_(std::move(pass)) {}
    ~AlarmQueue() { Stop(); }
    AlarmQueue(const AlarmQueue&) = delete;
    AlarmQueue& operator=(const AlarmQueue&) = delete;

    void Start();
    // Ends the worker (it finishes the item it holds) and frees every item
    // still queued and every listed one.
    void Stop();
    // Queues one alarm; any thread. Nothing is queued after Stop.
    void Push(int kind, int32_t value, uint32_t deviceId, uint32_t tick);
    size_t Pending() const;

private:
    void Run();

    PassFn pass_;
    mutable std::mutex lock_;  // the queue lock
    std::condition_variable wake_;
    std::deque<AlarmItem> queue_;
    AlarmRepeatFilter recent_;
    bool exit_ = false;
    std::thread worker_;
};

// The alarm sound's worker. Play(name) loads "<program folder>Sound\<name>"
// and loops it; an empty name stops the sound.
class AlarmSound {
public:
    using PlayFn = std::function<void(const std::wstring& name)>;
    using TickFn = std::function<uint32_t()>;
    explicit AlarmSound(PlayFn play, TickFn tick = nullptr);
    ~AlarmSound() { Stop(); }
    AlarmSound(const AlarmSound&) = delete;
    AlarmSound& operator=(const AlarmSound&) = delete;

    void Start();
    void Stop();
    // An alarm pop-up opened: loop `name` until now + forMs.
    void Arm(const std::wstring& name, uint32_t forMs);
    // The pop-up's OK: silence now.
    void RequestStop();
    // What the worker plays now ("" when silent).
    std::wstring Current() const;

private:
    void Run();
    uint32_t Now() const;
    bool Active(uint32_t now) const;  // under lock_

    PlayFn play_;
    TickFn tick_;
    mutable std::mutex lock_;  // the sound lock
    std::condition_variable wake_;
    bool signalled_ = false;
    bool stopRequest_ = false;
    bool useFile_ = false;
    std::wstring requested_;
    std::wstring current_;
    uint32_t endTick_ = 0;
    bool exit_ = false;
    std::thread worker_;
};

}  // namespace frame
