#pragma once
// Time frames, access records and access-record replies as the server's
// log query answers them, for the attendance tests.
#include <cstring>
#include <vector>

#include <cstdio>

#include "common/records/AttendanceRecords.h"
#include "common/records/DeviceLogUnit.h"

namespace attendtest {

inline TIMEFRAME_UNIT Frame(int32_t id, const char* name, int32_t startIn, int32_t in, int32_t endIn, uint16_t delay,
                            int32_t startOut, int32_t out, int32_t endOut, uint16_t early) {
    TIMEFRAME_UNIT f{};
    f.id = id;
    std::snprintf(f.name, sizeof f.name, "%s", name);
    f.startcheckin = startIn, f.checkin = in, f.endcheckin = endIn, f.delayallow = delay;
    f.startcheckout = startOut, f.checkout = out, f.endcheckout = endOut, f.earlyallow = early;
    return f;
}

// A record naming its person by card number.
inline DEVICE_LOG_UNIT Card(uint32_t date, uint32_t time, const char* card) {
    DEVICE_LOG_UNIT r{};
    r.date = date;
    r.time = time;
    r.type = 1;
    std::strncpy(r.cardNum, card, sizeof r.cardNum - 1);
    return r;
}

// One reply block of records from device "door".
inline void AppendBlock(std::vector<char>& out, const std::vector<DEVICE_LOG_UNIT>& records) {
    auto u32 = [&out](uint32_t v) {
        out.insert(out.end(), reinterpret_cast<char*>(&v), reinterpret_cast<char*>(&v) + 4);
    };
    u32(4);
    out.insert(out.end(), {'d', 'o', 'o', 'r'});
    u32(20261207);
    u32(1);
    u32(static_cast<uint32_t>(records.size() * sizeof(DEVICE_LOG_UNIT)));
    for (const DEVICE_LOG_UNIT& r : records)
        out.insert(out.end(), reinterpret_cast<const char*>(&r), reinterpret_cast<const char*>(&r) + sizeof r);
}

}  // namespace attendtest
