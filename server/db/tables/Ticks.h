#pragma once
// Ages on the 32-bit millisecond tick (GetTickCount), which wraps.
#include <cstdint>

// Whether stamp is older than limitMs at nowTick. An expiry reads its tick
// before it waits for its lock, so a stamp made meanwhile is younger than
// now (it wraps to an age of about 49 days): such a stamp is not old.
inline bool TickOlderThan(uint32_t nowTick, uint32_t stamp, uint32_t limitMs) {
    const uint32_t age = nowTick - stamp;
    return age > limitMs && age < 0x80000000u;
}
