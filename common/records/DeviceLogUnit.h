#pragma once
// One access-log record as the log pulls store it in the per-device record
// files and as the server's log query and reports read it back: 704 bytes,
// little-endian, texts NUL-terminated within their fields, unused bytes zero.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct DEVICE_LOG_UNIT {
    uint32_t id;          // station log id (HTTP pull); 0 from the text-protocol pull
    uint32_t date;        // yyyymmdd
    uint32_t time;        // hhmmss
    uint32_t type;        // event type
    uint32_t virtualNum;  // the person's virtual (room) number
    uint32_t door;        // door index
    uint32_t sub1;        // sub-value words
    uint32_t sub2;
    uint32_t sub3;
    char text[513];        // SIP number or event text
    char cardNum[24];      // 10 decimal digits with leading zeros, or empty
    char name[65];         // person name, or empty
    uint8_t reserved[66];  // zero
};
#pragma pack(pop)

static_assert(sizeof(DEVICE_LOG_UNIT) == 704);
static_assert(offsetof(DEVICE_LOG_UNIT, date) == 4);
static_assert(offsetof(DEVICE_LOG_UNIT, type) == 12);
static_assert(offsetof(DEVICE_LOG_UNIT, virtualNum) == 16);
static_assert(offsetof(DEVICE_LOG_UNIT, door) == 20);
static_assert(offsetof(DEVICE_LOG_UNIT, sub1) == 24);
static_assert(offsetof(DEVICE_LOG_UNIT, sub3) == 32);
static_assert(offsetof(DEVICE_LOG_UNIT, text) == 36);
static_assert(offsetof(DEVICE_LOG_UNIT, cardNum) == 549);
static_assert(offsetof(DEVICE_LOG_UNIT, name) == 573);
static_assert(offsetof(DEVICE_LOG_UNIT, reserved) == 638);
