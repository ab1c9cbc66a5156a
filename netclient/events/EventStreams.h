#pragma once
// What the event receivers read, apart from their sockets: the server's event
// push (texts ending with a blank line), a recorder's alarm records
// ("key=..&value=..&end") and a device's text-protocol blocks ("CMD:MD",
// "CMD:ALARM", "CMD:ALIVE" .. "END\n"). Each scanner takes bytes as they
// arrive, keeps what is not yet whole within a fixed bound, and hands out
// what is; nothing a peer sends can make one fail for good.
//
// Sections: server events / recorder alarms / device blocks
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "netclient/core/ClientSession.h"

namespace netclient {

// ---- server events -----------------------------------------------------------------
// Event texts of any length up to kMaxEvent, each handed out with its
// "\r\n\r\n"; a longer one is skipped whole (and counted).
class ServerEventSplitter {
public:
    static constexpr size_t kMaxEvent = 1u << 20;
    using Sink = std::function<void(const std::string& event)>;
    void Feed(const char* data, size_t n, const Sink& sink);
    size_t Skipped() const { return skipped_; }

private:
    std::string pending_;
    bool skipping_ = false;
    size_t skipped_ = 0;
};

// ---- recorder alarms ---------------------------------------------------------------------
// The input number of an alarm's bit field: 0 for 0, p + 1 for 2^p (p 0..23),
// -1 for anything else (no notification).
int AlarmInputNumber(int bits);
// Records "key=%d&value=%d:%d:%d:%d::%d&end"; for each whole record with key 2
// and a known input, the detail ((a & 0xFF) << 8) | input. A record cut by the
// end of a read is completed by the next one (at most kMaxCarry bytes kept).
class RecorderAlarmScanner {
public:
    static constexpr size_t kMaxCarry = 1023;
    using Sink = std::function<void(uint32_t detail)>;
    void Feed(const char* data, size_t n, const Sink& sink);

private:
    std::string carry_;
};

// ---- device blocks ---------------------------------------------------------------------------
struct DeviceEvent {
    enum Kind { kMotion, kAlarm } kind = kMotion;
    uint32_t notifyClass = 0;  // 0 motion, 20 or 21 alarm
    uint32_t detail = 0;       // motion: the region mask; alarm: the input number
    RegionRect regions[16];    // motion: the rectangles of the regions in the mask
};

// Blocks from "CMD" through "END\n" in a 4096-byte buffer: "CMD:MD" blocks of
// 3 to 18 lines report motion regions, "CMD:ALARM" blocks of 3 lines alarm
// states 2 and 3; everything else, and malformed blocks, are dropped. A full
// buffer without a whole block is emptied.
class DeviceEventScanner {
public:
    static constexpr size_t kBufferSize = 4096;
    using Sink = std::function<void(const DeviceEvent& event)>;
    void Feed(const char* data, size_t n, const Sink& sink);
    size_t Held() const { return buffer_.size(); }
    // One whole block; false when it reports nothing.
    static bool DecodeBlock(const std::string& block, DeviceEvent* out);

private:
    std::string buffer_;
};

}  // namespace netclient
