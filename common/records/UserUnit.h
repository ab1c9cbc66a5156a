#pragma once
// One operator account as the user-list action hands it to clients: 136 bytes,
// records packed one after another with no header. Texts are in the ANSI code
// page, NUL-terminated.
//
// The Password field stays in the layout because clients read the record at
// these offsets, but the server never fills it: operator passwords are kept as
// verifiers only and never leave the server, so the field is sent all zeros.
#include <cstddef>
#include <cstdint>

// The rights of an account (its Operate value, "right" in JSON), as the
// operator client shows its pages and the server admits its commands.
enum OperatorRight : int {
    RIGHT_ALL = -1,     // the master operator: every right
    RIGHT_NONE = 0,     // any logged-in operator
    RIGHT_ADMIN = 0x1,  // operator accounts
    RIGHT_PERSONNEL = 0x2,
    RIGHT_DEVICES = 0x4,
    RIGHT_LOGS = 0x8,
    RIGHT_ATTENDANCE = 0x10,  // attendance and report mail
    RIGHT_VIDEO = 0x20,
};

// Whether an operator with callerRights may give an account targetRights
// (or change one that has them): only the master operator makes masters, and
// nobody grants a right he lacks. Both server builds' account writes use it.
inline bool MayGrantRights(int callerRights, int targetRights) {
    if (callerRights == RIGHT_ALL) return true;
    if (targetRights == RIGHT_ALL) return false;
    return (targetRights & ~callerRights) == 0;
}

#pragma pack(push, 1)
struct USER_UNIT {
    uint32_t ID;      // the account's row id
    int32_t Operate;  // rights: -1 master operator, else a bit set
    char UserName[64];
    char Password[64];  // always zero when sent (see above)
};
#pragma pack(pop)

static_assert(sizeof(USER_UNIT) == 136);
static_assert(offsetof(USER_UNIT, Operate) == 4);
static_assert(offsetof(USER_UNIT, UserName) == 8);
static_assert(offsetof(USER_UNIT, Password) == 72);
