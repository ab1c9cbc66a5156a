#pragma once
// Records of the older build's data commands that no other part of the tree
// uses. Layouts are byte-exact and little-endian; texts NUL-terminated.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// One work shift of the older table tbWorkShift (84 bytes).
struct WORK_SHIFT_RECORD {
    uint32_t id;
    char name[64];  // ANSI code page
    uint32_t periodUnit;
    uint32_t periodCount;
    uint32_t timeFrames;
    uint32_t dates;
};
#pragma pack(pop)
static_assert(sizeof(WORK_SHIFT_RECORD) == 84);
static_assert(offsetof(WORK_SHIFT_RECORD, periodUnit) == 68);

// Work-shift operations of data command 32.
enum WorkShiftOperation : int { kWorkShiftAdd = 0, kWorkShiftModify = 1, kWorkShiftDelete = 2 };
