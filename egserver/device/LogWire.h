#pragma once
// The access-log records of the text protocol's "LOG" service: the 12-byte
// day entry and request, the 8-byte batch header and the 48-byte record, and
// the record's conversion into a 704-byte DEVICE_LOG_UNIT. Shared by the log
// pulls (the library's and the server's) and the door-station simulator.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/records/DeviceLogUnit.h"

namespace kdx::logwire {

inline constexpr size_t kDayEntry = 12;    // u32 date, u32 index, u8 last, 3 unused
inline constexpr size_t kRequest = 12;     // u32 date, u32 index, u32 offset (48 x records held)
inline constexpr size_t kBatchHeader = 8;  // u32 count, u32 last (low byte)
inline constexpr size_t kRecord = 48;

// One station record: date, time, card, two sub-values, the kind word (type
// in bits 28-31, door in 24-27), a third sub-value and a 20-byte text.
struct TcpLogRecord {
    uint32_t date = 0, time = 0, card = 0, w12 = 0, w16 = 0, kind = 0, w24 = 0;
    std::string text;  // at most 20 bytes on the wire
};

void EncodeRecord(const TcpLogRecord& record, uint8_t out[kRecord]);
// The record as a unit: the card number as 10 unsigned decimal digits (none
// for 0), the text up to its first NUL and at most maxText bytes.
void ConvertRecord(const uint8_t record[kRecord], DEVICE_LOG_UNIT* unit, size_t maxText = 20);
// The same into a unit that is all zeros or was made by these functions:
// only the bytes a record can set are written, not all 704.
void ConvertRecordOver(const uint8_t record[kRecord], DEVICE_LOG_UNIT* unit, size_t maxText = 20);

// The reply to one day request, taken apart as the link delivers it, in
// pieces of any size: 8-byte batch headers, each followed by its count of
// 48-byte records, up to the batch marked last. Records come out in runs of
// whole records; a header or record cut by a piece's end is held until the
// rest arrives. Nothing behind the last batch is consumed.
class DayReplyParser {
public:
    enum Status { kMore, kEnd, kBadCount, kSinkFailed };
    // Gets n whole records, 48 bytes each, one after the other; false ends
    // the reply (kSinkFailed).
    using Sink = std::function<bool(const uint8_t* records, size_t n)>;

    explicit DayReplyParser(uint32_t maxBatch) : maxBatch_(maxBatch) {}
    // Takes bytes from the front of [data, data + len) and sets *used to how
    // many it took. kMore: all were taken and the reply goes on.
    Status Feed(const uint8_t* data, size_t len, size_t* used, const Sink& sink);
    // Records announced by batch headers that have not arrived yet.
    uint32_t Pending() const { return left_; }

private:
    uint32_t maxBatch_;
    uint32_t left_ = 0;  // records still due in the current batch
    bool last_ = false;  // the current batch is the last one
    bool inBatch_ = false;
    uint8_t part_[kRecord] = {};
    size_t partLen_ = 0;
};

}  // namespace kdx::logwire
