#pragma once
// The pacing clock of a display: holds each decoded picture back until its
// turn in a steady frame rate, scaled by the replay speed. Used from the
// display's decode thread only; no lock.
//
//   due(count) = count x 1000 / rate x factor   (ms after the clock start)
//   factor     = 0.5^speed for speed > 0, 2^-speed for speed < 0, else 1
//
// The clock restarts on a speed change, on SetFrameRate / ResetClock and
// every 200 pictures, so that rounding and drift never accumulate. A picture
// that is already late is not held at all.
#include <cstdint>
#include <functional>

class CFRCtrl {
public:
    static constexpr int kRestartEvery = 200;

    // The clock and the sleep; tests replace them.
    using NowFn = std::function<uint32_t()>;
    using SleepFn = std::function<void(uint32_t ms)>;

    CFRCtrl();
    void SetClock(NowFn now, SleepFn sleep);

    // Stores the rate and restarts the clock.
    void SetFrameRate(float framesPerSecond);
    float FrameRate() const { return frameRate_; }
    // Count 0, clock start now (the speed is kept).
    void ResetClock();
    // Count 0, clock start now, speed forgotten.
    void Restart();
    // Waits until the next picture is due.
    void Pace(int speed);

    uint32_t ClockStart() const { return clockStart_; }
    int Count() const { return count_; }

private:
    NowFn now_;
    SleepFn sleep_;
    float frameRate_ = 0;
    uint32_t clockStart_ = 0;
    int count_ = 0;
    int lastSpeed_ = -1;
};
