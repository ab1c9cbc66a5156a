#include "egserver/device/LogWire.h"

#include <cstdio>
#include <cstring>

#include "egserver/device/CardWire.h"

namespace kdx::logwire {

using cardwire::ReadU32;
using cardwire::WriteU32;

void EncodeRecord(const TcpLogRecord& r, uint8_t w[kRecord]) {
    std::memset(w, 0, kRecord);
    WriteU32(w, r.date);
    WriteU32(w + 4, r.time);
    WriteU32(w + 8, r.card);
    WriteU32(w + 12, r.w12);
    WriteU32(w + 16, r.w16);
    WriteU32(w + 20, r.kind);
    WriteU32(w + 24, r.w24);
    std::memcpy(w + 28, r.text.data(), r.text.size() < 20 ? r.text.size() : 20);
}

void ConvertRecord(const uint8_t r[kRecord], DEVICE_LOG_UNIT* u, size_t maxText) {
    std::memset(u, 0, sizeof *u);
    u->date = ReadU32(r);
    u->time = ReadU32(r + 4);
    const uint32_t kind = ReadU32(r + 20);
    u->type = kind >> 28;
    u->door = (kind >> 24) & 0x0f;
    u->sub1 = ReadU32(r + 24);
    u->sub2 = ReadU32(r + 12);
    u->sub3 = ReadU32(r + 16);
    if (maxText > 20) maxText = 20;
    std::memcpy(u->text, r + 28, strnlen(reinterpret_cast<const char*>(r + 28), maxText));
    if (uint32_t card = ReadU32(r + 8)) std::snprintf(u->cardNum, sizeof u->cardNum, "%010u", card);
}

}  // namespace kdx::logwire
