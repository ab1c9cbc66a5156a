/*
 * Converts hhmmss times to seconds and decides which punch belongs to which day. NormaliseFrame
 * reads a frame's fields through SecondsOfDay and lays them on one rising scale that may run past
 * midnight. MatchPunches uses such frames to hand out punches in three passes that share one
 * record of taken punches. The judging functions expect their time on the same scale as the frame.
 */
#include "common/attendance/PunchRules.h"

#include <algorithm>

namespace kdx::attendance {

// For 90730 the divisions give 9, 7 and 30, so 32850. 240000 gives -1, and so does a negative
// field, which becomes a huge hour once cast to unsigned.
int SecondsOfDay(uint32_t hhmmss) {
    const uint32_t h = hhmmss / 10000, m = hhmmss / 100 % 100, s = hhmmss % 100;
    return h < 24 && m < 60 && s < 60 ? int(h * 3600 + m * 60 + s) : -1;
}

uint32_t HhmmssOf(int seconds) {
    seconds %= kDaySeconds;
    // The remainder of a negative value is negative in C++: -60 is moved to 86340 and reads
    // 235900.
    if (seconds < 0) seconds += kDaySeconds;
    return uint32_t(seconds / 3600 * 10000 + seconds / 60 % 60 * 100 + seconds % 60);
}

FrameTimes NormaliseFrame(const TIMEFRAME_UNIT& f) {
    int t[6] = {SecondsOfDay(uint32_t(f.startcheckin)), SecondsOfDay(uint32_t(f.checkin)),
                SecondsOfDay(uint32_t(f.endcheckin)),   SecondsOfDay(uint32_t(f.startcheckout)),
                SecondsOfDay(uint32_t(f.checkout)),     SecondsOfDay(uint32_t(f.endcheckout & ~kNextDayFlag))};
    FrameTimes ft;
    for (int v : t)
        if (v < 0) return ft;
    // The flag comes before the wrap pass: an end at 10:00 becomes 122400, and the pass leaves it
    // alone after a check-out at 108000. Added afterwards, it would move the end a second day.
    if ((f.endcheckout & kNextDayFlag) && t[5] < kDaySeconds) t[5] += kDaySeconds;
    for (int i = 1; i < 6; ++i)
        if (t[i] < t[i - 1]) t[i] += kDaySeconds;
    // One added day per time may not be enough: 07:00, 06:00, 05:00 become 25200, 108000, 104400,
    // which still falls.
    for (int i = 1; i < 6; ++i)
        if (t[i] < t[i - 1]) return ft;
    if (t[5] - t[0] >= 2 * kDaySeconds) return ft;
    ft.valid = true;
    ft.startIn = t[0], ft.in = t[1], ft.endIn = t[2], ft.startOut = t[3], ft.out = t[4], ft.endOut = t[5];
    return ft;
}

CheckInVerdict JudgeCheckIn(const FrameTimes& f, int delayAllowMinutes, int at) {
    CheckInVerdict v;
    v.late = at > f.in + 60 * delayAllowMinutes;
    // A started minute counts whole; the tolerance only decides whether it is late.
    if (v.late) v.lateMinutes = (at - f.in + 59) / 60;
    return v;
}

CheckOutVerdict JudgeCheckOut(const FrameTimes& f, int earlyAllowMinutes, int at) {
    CheckOutVerdict v;
    v.early = at < f.out - 60 * earlyAllowMinutes;
    if (at > f.out) v.overtimeMinutes = (at - f.out) / 60;
    return v;
}

std::vector<DayPunches> MatchPunches(const std::vector<PunchDay>& days, std::vector<int64_t> t) {
    // The binary searches need sorted times, and used marks punches by their index in t, so t must
    // keep its order from here on.
    std::sort(t.begin(), t.end());
    t.erase(std::unique(t.begin(), t.end()), t.end());
    std::vector<DayPunches> out(days.size());
    std::vector<char> used(t.size(), 0);
    auto duty = [&](size_t k) { return days[k].evaluated && days[k].frame.valid; };

    // Check-ins first: the earliest punch of each check-in window.
    for (size_t k = 0; k < days.size(); ++k) {
        if (!duty(k)) continue;
        const int64_t base = int64_t(k) * kDaySeconds, lo = base + days[k].frame.startIn,
                      hi = base + days[k].frame.endIn;
        for (auto i = size_t(std::lower_bound(t.begin(), t.end(), lo) - t.begin()); i < t.size() && t[i] <= hi; ++i)
            if (!used[i]) {
                used[i] = 1;
                out[k].in = int(t[i] - base);
                break;
            }
    }
    // Then check-outs: the latest punch of each check-out window not used yet.
    for (size_t k = 0; k < days.size(); ++k) {
        if (!duty(k)) continue;
        const int64_t base = int64_t(k) * kDaySeconds, lo = base + days[k].frame.startOut,
                      hi = base + days[k].frame.endOut;
        // i stays one past the punch looked at, so the unsigned index can stop at 0 without
        // wrapping.
        for (auto i = size_t(std::upper_bound(t.begin(), t.end(), hi) - t.begin()); i > 0 && t[i - 1] >= lo; --i)
            if (!used[i - 1]) {
                used[i - 1] = 1;
                out[k].out = int(t[i - 1] - base);
                break;
            }
    }
    // A day without duty keeps its own first and last punch that no duty took.
    for (size_t k = 0; k < days.size(); ++k) {
        if (!days[k].evaluated || days[k].frame.valid) continue;
        const int64_t base = int64_t(k) * kDaySeconds;
        for (auto i = size_t(std::lower_bound(t.begin(), t.end(), base) - t.begin());
             i < t.size() && t[i] < base + kDaySeconds; ++i)
            if (!used[i]) {
                // in is set once and out at every step, so a single punch becomes both.
                if (out[k].in < 0) out[k].in = int(t[i] - base);
                out[k].out = int(t[i] - base);
            }
    }
    return out;
}

}  // namespace kdx::attendance
