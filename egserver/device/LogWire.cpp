/*
 * Converts access-log records between their 48-byte wire form and structs, and splits the reply to
 * a day request into such records. DayReplyParser keeps its place between calls, so the caller
 * feeds it whatever the link delivers, and its sink gets raw records that the convert functions
 * can turn into units. At kEnd its state is back at the start, ready for another reply.
 */
#include "egserver/device/LogWire.h"

#include <algorithm>
#include <cstring>

#include "egserver/device/CardWire.h"

namespace kdx::logwire {

using cardwire::ReadU32;
using cardwire::WriteU32;

namespace {
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
}  // namespace

void EncodeRecord(const TcpLogRecord& r, uint8_t w[kRecord]) {
    std::memset(w, 0, kRecord);
    WriteU32(w, r.date);
    WriteU32(w + 4, r.time);
    WriteU32(w + 8, r.card);
    WriteU32(w + 12, r.w12);
    WriteU32(w + 16, r.w16);
    WriteU32(w + 20, r.kind);
    WriteU32(w + 24, r.w24);
    // A text of 20 bytes or more fills the field and has no NUL behind it, so readers must bound
    // its length; a shorter one is padded by the zeros set above.
    std::memcpy(w + 28, r.text.data(), r.text.size() < 20 ? r.text.size() : 20);
}

void ConvertRecord(const uint8_t r[kRecord], DEVICE_LOG_UNIT* u, size_t maxText) {
    std::memset(u, 0, sizeof *u);
    ConvertRecordOver(r, u, maxText);
}

void ConvertRecordOver(const uint8_t r[kRecord], DEVICE_LOG_UNIT* u, size_t maxText) {
    u->date = ReadU32(r);
    u->time = ReadU32(r + 4);
    const uint32_t kind = ReadU32(r + 20);
    // A kind word of 0x53000000 gives type 5 and door 3; the low 24 bits are not used.
    u->type = kind >> 28;
    u->door = (kind >> 24) & 0x0f;
    u->sub1 = ReadU32(r + 24);
    u->sub2 = ReadU32(r + 12);
    u->sub3 = ReadU32(r + 16);
    // The limit keeps the copy inside the 20 bytes cleared below, so no text of an earlier record
    // can remain.
    if (maxText > 20) maxText = 20;
    // Only these bytes of text and card number differ between records.
    std::memset(u->text, 0, 20);
    std::memset(u->cardNum, 0, 10);
    std::memcpy(u->text, r + 28, strnlen(reinterpret_cast<const char*>(r + 28), maxText));
    if (uint32_t card = ReadU32(r + 8)) {
        // Ten digits with leading zeros hold any 32-bit number; a pull
        // converts every record, so two digits a step from a table.
        for (int i = 8; i >= 0; i -= 2) {
            // Digits are filled from the right: 1234567 yields 67, 45, 23, 01 and 00, which reads
            // 0001234567.
            const uint32_t rest = card / 100;
            std::memcpy(u->cardNum + i, kDigitPairs + 2 * (card - rest * 100), 2);
            card = rest;
        }
    }
}

DayReplyParser::Status DayReplyParser::Feed(const uint8_t* data, size_t len, size_t* used, const Sink& sink) {
    size_t pos = 0;
    auto done = [&](Status s) {
        *used = pos;
        return s;
    };
    // Tops the held piece up to `want` bytes; true when it is complete.
    auto complete = [&](size_t want) {
        const size_t take = std::min(want - partLen_, len - pos);
        if (take > 0) std::memcpy(part_ + partLen_, data + pos, take);
        partLen_ += take;
        pos += take;
        if (partLen_ < want) return false;
        partLen_ = 0;
        return true;
    };
    for (;;) {
        // Checked before more input is needed, so a last batch with a count of 0 ends the reply at
        // once.
        if (inBatch_ && left_ == 0) {
            inBatch_ = false;
            if (last_) return done(kEnd);
        }
        if (!inBatch_) {
            if (!complete(kBatchHeader)) return done(kMore);
            const uint32_t count = ReadU32(part_);
            if (count > maxBatch_) return done(kBadCount);
            left_ = count;
            last_ = part_[4] != 0;
            inBatch_ = true;
            continue;
        }
        // A held piece must be completed first to keep the order. With 3 records due and 100 bytes
        // at hand, two go out as one run straight from the input and 4 bytes are held; the next
        // piece supplies the other 44.
        const size_t whole = partLen_ > 0 ? 0 : std::min<size_t>(left_, (len - pos) / kRecord);
        if (whole > 0) {
            left_ -= static_cast<uint32_t>(whole);
            const uint8_t* run = data + pos;
            pos += whole * kRecord;
            if (!sink(run, whole)) return done(kSinkFailed);
            continue;
        }
        // A record cut by the piece's end is held until the rest arrives.
        if (!complete(kRecord)) return done(kMore);
        --left_;
        if (!sink(part_, 1)) return done(kSinkFailed);
    }
}

}  // namespace kdx::logwire
