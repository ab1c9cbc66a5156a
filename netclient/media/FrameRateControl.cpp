// The display's pacing clock.
#include "netclient/media/FrameRateControl.h"

#include <cmath>

#include "platform/base/kernel.h"

// Holds the calling thread back by comparing a picture count with the time since the clock start,
// so one late picture does not shift the due times of the next. Pace does the waiting; the other
// methods move the clock start.
CFRCtrl::CFRCtrl() : now_([] { return timeGetTime(); }), sleep_([](uint32_t ms) { Sleep(ms); }) {
    clockStart_ = now_();
}

void CFRCtrl::SetClock(NowFn now, SleepFn sleep) {
    now_ = std::move(now);
    sleep_ = std::move(sleep);
    Restart();
}

void CFRCtrl::SetFrameRate(float framesPerSecond) {
    frameRate_ = framesPerSecond;
    Restart();
}

void CFRCtrl::ResetClock() {
    count_ = 0;
    clockStart_ = now_();
}

void CFRCtrl::Restart() {
    ResetClock();
    lastSpeed_ = -1;
}

void CFRCtrl::Pace(int speed) {
    // A rate of 0, the initial value, turns pacing off and must not reach the division below.
    if (frameRate_ == 0) return;
    if (speed != lastSpeed_) {
        lastSpeed_ = speed;
        ResetClock();
    }
    ++count_;
    double factor = 1.0;
    if (speed > 0)
        factor = std::pow(0.5, speed);
    else if (speed < 0)
        factor = std::pow(2.0, -speed);
    // At rate 25 and speed 1, picture 10 is due at 10 x 40 x 0.5 = 200 ms; after 170 ms the wait
    // is 30.
    const auto due = int64_t(double(count_) * 1000.0 / double(frameRate_) * factor);
    const int64_t wait = due - int64_t(uint32_t(now_() - clockStart_));
    if (wait > 0) sleep_(uint32_t(wait));
    if (count_ >= kRestartEvery) ResetClock();
}
