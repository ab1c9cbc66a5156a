#pragma once
// One operation-log entry as the log reply carries it: 172 bytes,
// little-endian, entries back to back after a leading 32-bit byte count.
// Both server builds answer the operation-log query with it.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct OPER_LOG_UNIT {
    uint32_t date;     // yyyymmdd
    uint32_t time;     // hhmmss
    uint32_t operate;  // operation code
    char user[32];     // ANSI code page
    char detail[128];  // ANSI code page
};
#pragma pack(pop)
static_assert(sizeof(OPER_LOG_UNIT) == 172);
static_assert(offsetof(OPER_LOG_UNIT, user) == 12);
static_assert(offsetof(OPER_LOG_UNIT, detail) == 44);
