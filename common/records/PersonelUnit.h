#pragma once
// One person with his card, as the whole system passes it around: built by the
// server from table rows, by the device-link library from action parameters and
// by the operator client, and written whole into the client's configuration
// export file. 960 bytes, little-endian, no gaps. Texts are NUL-terminated in
// their arrays; PersonName is UTF-8, every other text is in the ANSI code page.
// Dates are decimal yyyymmdd, times decimal hhmmss.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct PERSONEL_UNIT {
    uint32_t ID;                  // person id, unique in the table
    uint32_t RoomNum;             // virtual (room) number
    uint32_t CreateDate;          // yyyymmdd
    uint32_t CardStartValidDate;  // yyyymmdd
    uint32_t CardEndValidDate;    // yyyymmdd
    uint8_t Sex;                  // 0, 1; 2 for any other value in imports
    uint8_t CardType;             // 0, 1; 255 for other kinds in imports
    uint8_t CardState;
    uint8_t CardEnable;              // 1 enabled, 0 disabled
    uint32_t fdAppDoorCtrl;          // bits: 1 app button, 2 QR code, 4 BLE, 8 NFC
    uint32_t fdGroupID;              // person group, 0 for none
    uint32_t account;                // first number of the Department column
    uint32_t card_start_valid_time;  // hhmmss, second number of Department
    uint32_t card_end_valid_time;    // hhmmss, third number of Department
    uint32_t carduuid;               // carried for the client only
    uint8_t reserved1[16];           // zero
    char fdAddCardTime[16];
    char CardPassword[13];  // the card's PIN
    char CardNum[24];
    char PersonName[65];  // UTF-8
    char fdUserName[65];  // the person's user id
    char AuthNum[20];     // identity document number
    char MobilePhone[16];
    char TelPhone[513];  // SIP number
    char Remark[128];
    uint8_t fdSchID;        // card-validity schedule id
    char imei[16];          // device text of the HTTP action API; never stored
    uint8_t fdDoorRight;    // 0 door 1, 1 door 2, 2 both, 3 none
    uint8_t reserved2[18];  // zero
};
#pragma pack(pop)

static_assert(sizeof(PERSONEL_UNIT) == 960);
static_assert(offsetof(PERSONEL_UNIT, Sex) == 20);
static_assert(offsetof(PERSONEL_UNIT, CardEnable) == 23);
static_assert(offsetof(PERSONEL_UNIT, fdAppDoorCtrl) == 24);
static_assert(offsetof(PERSONEL_UNIT, account) == 32);
static_assert(offsetof(PERSONEL_UNIT, carduuid) == 44);
static_assert(offsetof(PERSONEL_UNIT, fdAddCardTime) == 64);
static_assert(offsetof(PERSONEL_UNIT, CardPassword) == 80);
static_assert(offsetof(PERSONEL_UNIT, CardNum) == 93);
static_assert(offsetof(PERSONEL_UNIT, PersonName) == 117);
static_assert(offsetof(PERSONEL_UNIT, fdUserName) == 182);
static_assert(offsetof(PERSONEL_UNIT, AuthNum) == 247);
static_assert(offsetof(PERSONEL_UNIT, MobilePhone) == 267);
static_assert(offsetof(PERSONEL_UNIT, TelPhone) == 283);
static_assert(offsetof(PERSONEL_UNIT, Remark) == 796);
static_assert(offsetof(PERSONEL_UNIT, fdSchID) == 924);
static_assert(offsetof(PERSONEL_UNIT, imei) == 925);
static_assert(offsetof(PERSONEL_UNIT, fdDoorRight) == 941);
static_assert(offsetof(PERSONEL_UNIT, reserved2) == 942);
