#pragma once
// One person as the client's personnel panes hold it: the list rows, the
// editor, the batch dialogs, the exports and the synchronisation dialogs pass
// it around. Built from the server's PERSONEL_UNIT by UnitToPersonInfo and
// turned back by PersonInfoToUnit (manager/shell/PersonQueries.h).
//
// A new object has every number 0 and every text empty. Texts are wide; the
// name travels as UTF-8 in the record, every other text in the ANSI code page.
// Whoever creates an object frees it (the list view for its rows, the
// synchronisation dialogs for the objects they build).
#include <cstdint>
#include <string>

struct PERSONEL_INFO {
    uint32_t id = 0;    // person number, unique, 1 or more
    uint32_t uuid = 0;  // card uuid as a station reports it (device card list only)
    uint32_t virtual_num = 0;
    uint32_t CreateDate = 0;  // yyyymmdd as read from the server
    // yyyymmdd, or 32-bit Unix times when both are 104857600 or more.
    uint32_t card_start_valid_date = 0;
    uint32_t card_end_valid_date = 0;
    uint32_t card_start_valid_time = 0;  // hhmmss
    uint32_t card_end_valid_time = 0;    // hhmmss
    uint32_t app_door_ctrl = 0;          // bits: 1 app button, 2 QR code, 4 BLE, 8 NFC
    uint32_t account = 0;
    uint8_t gender = 0;     // 0, 1 or 2
    uint8_t card_type = 0;  // 0 ID card, 1 IC card, 255 other
    uint8_t CardState = 0;
    uint8_t card_enable = 0;     // 1 enabled
    uint32_t group_id = 0;       // 0: no group
    std::wstring card_passwd;    // digits, at most 12
    std::wstring card_num;       // hexadecimal digits, at most 23
    std::wstring name;           // at most 64 bytes in UTF-8
    std::wstring add_card_time;  // "%04d%02d%02d%02d%02d%02d"
    std::wstring user_id;        // unique, at most 64
    std::wstring auth_num;       // at most 19
    std::wstring mobile_phone;   // digits, at most 15
    std::wstring sip_num;        // SIP number or direct-call address, at most 512
    std::wstring remark;         // at most 127 bytes in the ANSI code page
    std::wstring CardToDevice;   // IMEI of the person's phone, at most 15
    uint8_t sch_id = 0;          // card-validity schedule 1 to 10; 0 none
    uint8_t right_of_door = 0;   // 0 door 1, 1 door 2, 2 both, 3 none
};
