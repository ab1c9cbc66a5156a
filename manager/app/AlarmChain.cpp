/*
 * Sorts device alarms into kinds, thins out repeats and drives the alarm sound, with one worker
 * thread each for the queue and the sound. Push puts an item in the queue under the lock; the
 * queue's worker takes it out, asks the repeat filter and calls the pass function with the lock
 * released. The sound's worker compares the requested name and end tick, set by Arm and
 * RequestStop, with what it plays now. Both Stop methods set exit_ under the lock, wake the worker
 * and join it, and a later Start may begin again.
 */
#include "manager/app/AlarmChain.h"

#include <chrono>

#include "platform/base/kernel.h"

namespace frame {

// Several types can share a kind: 2, 101 and 102 all give 5, so items queued under that kind count
// as repeats of each other in AlarmRepeatFilter. Type 101, for example, gives kind 5, for which
// RecordReasonOf gives 6.
int AlarmKindOf(uint32_t alarmType) {
    switch (alarmType) {
    case 0: return 0;
    case 1: return 6;
    case 2:
    case 101:
    case 102: return 5;
    case 6: return 4;
    case 7: return 8;
    case 8: return 7;
    case 9: return 9;
    case 10: return 10;
    case 100: return 12;
    case 103: return 14;
    case 104: return 13;
    case 105: return 15;
    case 200: return 16;
    default: return -1;
    }
}

// Takes a kind, not an alarm type; the two number ranges overlap, so a mix-up goes unnoticed. The
// -1 of AlarmKindOf falls to the default and gives 0.
int RecordReasonOf(int kind) {
    switch (kind) {
    case 0: return 2;
    case 1: return 7;
    case 4: return 3;
    case 5: return 6;
    case 6: return 4;
    case 7: return 5;
    case 8: return 8;
    case 9: return 13;
    case 10: return 14;
    case 12: return 16;
    case 13: return 17;
    case 14: return 18;
    case 15: return 19;
    case 16: return 20;
    default: return 0;
    }
}

// ---- repeat filter ------------------------------------------------------------------------

bool AlarmRepeatFilter::Admit(const AlarmItem& item) {
    for (auto it = recent_.begin(); it != recent_.end(); ++it) {
        // The list holds at most one item per device and kind, so the first match decides. With an
        // item passed at tick 1000, one at 4000 is dropped (3000 < 5000) and one at 6000 passes,
        // because the distance is still taken from 1000.
        if (it->deviceId != item.deviceId || it->kind != item.kind) continue;
        // Unsigned, so the tick counter's wrap after 49 days keeps the distance.
        if (item.tick - it->tick < kAlarmRepeatMs) return false;
        recent_.erase(it);
        break;
    }
    recent_.push_back(item);
    return true;
}

// ---- queue --------------------------------------------------------------------------------

void AlarmQueue::Start() {
    std::lock_guard<std::mutex> hold(lock_);
    // A worker that is still joinable is kept; assigning over a running std::thread would end the
    // program.
    if (worker_.joinable()) return;
    exit_ = false;
    worker_ = std::thread([this] { Run(); });
}

void AlarmQueue::Stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        exit_ = true;
    }
    wake_.notify_all();
    // A thread cannot join itself, so a Stop called from within the pass function skips the join.
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
    std::lock_guard<std::mutex> hold(lock_);
    // Cleared only after the join, because the worker uses recent_ without the lock.
    queue_.clear();
    recent_.Clear();
}

void AlarmQueue::Push(int kind, int32_t value, uint32_t deviceId, uint32_t tick) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (exit_) return;
        queue_.push_back(AlarmItem{tick, deviceId, value, kind});
    }
    wake_.notify_one();
}

size_t AlarmQueue::Pending() const {
    std::lock_guard<std::mutex> hold(lock_);
    return queue_.size();
}

void AlarmQueue::Run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        // The condition is tested before sleeping, so items pushed before Start, or while the
        // worker was passing another, are found without a new notification.
        wake_.wait(hold, [this] { return exit_ || !queue_.empty(); });
        if (exit_) return;
        // Copied out so that the lock can be released: Push is then not held up by the pass
        // function, which may itself call Push without a deadlock.
        const AlarmItem item = queue_.front();
        queue_.pop_front();
        hold.unlock();
        // The recent list is this thread's alone; the pass posts to the frame.
        if (recent_.Admit(item) && pass_) pass_(item);
        hold.lock();
    }
}

// ---- sound --------------------------------------------------------------------------------

AlarmSound::AlarmSound(PlayFn play, TickFn tick) : play_(std::move(play)), tick_(std::move(tick)) {}

uint32_t AlarmSound::Now() const { return tick_ ? tick_() : GetTickCount(); }

// The signed difference keeps working across the tick counter's wrap: an end of 100 seen at
// 0xFFFFFF9C gives 200, still active. It needs spans below 2^31 ms, about 24 days.
bool AlarmSound::Active(uint32_t now) const { return static_cast<int32_t>(endTick_ - now) > 0; }

void AlarmSound::Start() {
    std::lock_guard<std::mutex> hold(lock_);
    if (worker_.joinable()) return;
    exit_ = false;
    worker_ = std::thread([this] { Run(); });
}

void AlarmSound::Stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        exit_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void AlarmSound::Arm(const std::wstring& name, uint32_t forMs) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopRequest_ = false;
        useFile_ = true;
        requested_ = name;
        // Each call replaces the end instead of adding to it, so the latest call alone decides
        // when the sound stops.
        endTick_ = Now() + forMs;
        signalled_ = true;
    }
    wake_.notify_all();
}

void AlarmSound::RequestStop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopRequest_ = true;
        useFile_ = true;
        requested_.clear();
        // An end equal to the present tick makes the difference in Active 0, which is no longer
        // active.
        endTick_ = Now();
        signalled_ = true;
    }
    wake_.notify_all();
}

std::wstring AlarmSound::Current() const {
    std::lock_guard<std::mutex> hold(lock_);
    return current_;
}

void AlarmSound::Run() {
    std::unique_lock<std::mutex> hold(lock_);
    signalled_ = false;
    current_.clear();
    // The name is taken by value because requested_ may change while the lock is released for the
    // play function. current_ is set before that, so Current() already reports the new name during
    // loading.
    auto play = [&](std::wstring name) {
        current_ = name;
        hold.unlock();
        if (play_) play_(name);
        hold.lock();
    };
    while (!exit_) {
        if (Active(Now())) {
            // Arming again with the same name only moves the end; the loop is not restarted.
            if (requested_ != current_) play(requested_);
        } else {
            if (!current_.empty()) play(L"");
            // Checked and reset under the sound lock, so an Arm between the
            // check and the wait is not lost.
            signalled_ = false;
            wake_.wait(hold, [this] { return signalled_ || exit_; });
            if (exit_) break;
            signalled_ = false;
            play(requested_);
        }
        // Only exit_ cuts this wait short. A new name, a moved end or a stop request during
        // playback is picked up at the next turn, within about a second.
        wake_.wait_for(hold, std::chrono::seconds(1), [this] { return exit_; });
    }
    // Leaving the loop while a sound plays must still silence it, as the play function loops it
    // until it gets an empty name.
    if (!current_.empty()) play(L"");
}

}  // namespace frame
