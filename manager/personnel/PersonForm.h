#pragma once
// The person editor's form as values, its checks before a save, and what a
// save sends: the stored telephone form, the command 36 payload and the
// record kept for the synchronisation offered afterwards. Free of windows so
// the rules can be checked on their own.
#include <cstdint>
#include <string>

#include "common/records/PersonelUnit.h"

struct PersonForm {
    std::wstring number;  // the number box, "%08d"
    std::wstring userId;
    std::wstring name;
    uint8_t gender = 2;
    std::wstring authNum;
    std::wstring room;
    std::wstring mobile;
    std::wstring telephone;  // as typed: SIP number or IPv4 address with an optional port
    uint8_t schId = 0;
    uint32_t groupId = 0;
    std::wstring remark;
    std::wstring cardNum;
    uint8_t cardType = 0;
    bool cardEnable = true;
    uint32_t validFrom = 0;  // yyyymmdd
    uint32_t validTo = 20991231;
    std::wstring pin;
    std::wstring pinAgain;
    std::wstring imei;
    bool door1 = true;
    bool door2 = true;
};

// The first failing check of a save, with the box the message speaks of
// (0: none) and the texts it is made of (language texts of the client).
struct FormProblem {
    enum Check {
        kNone,
        kNumber,       // below 1: no message
        kName,         // 1-0-415 / 1-0-416 64
        kAuthNum,      // 1-0-419 / 1-0-416 19
        kMobile,       // 1-0-420 / 1-0-416 15
        kSipChars,     // 1-0-540
        kSipLength,    // 1-0-421 / 1-0-416 512
        kAddress,      // 1-0-674
        kPort,         // 1-0-675
        kRoom,         // the room number's range message (0-0-100129) with 1 and 999999999
        kRemark,       // remark label: 1-0-416 127
        kValidity,     // valid-to label: 0-0-100040
        kPinLength,    // PIN label: 0-0-100040
        kPinDigits,    // 1-0-465
        kPinAgain,     // 0-0-100032: PIN-again label
        kCardEmpty,    // 1-0-429
        kCardNotHex,   // 1-0-588
        kCardTooLong,  // 1-0-416 23: the record holds no more
    } check = kNone;
    int control = 0;
    bool ok() const { return check == kNone; }
};

// Bytes a name counts: 3 for every character above U+007F, 1 for the others.
size_t NameByteCount(const std::wstring& name);
// Only digits and dots, four numbers of at most 255.
bool ParseIPv4(const std::wstring& text, uint8_t out[4]);
// The telephone box in its stored form; the check that failed (kNone, kSipChars,
// kSipLength, kAddress or kPort).
FormProblem::Check StoredTelephone(const std::wstring& typed, std::wstring& stored);
// Every check before a save, in the editor's order.
FormProblem CheckPersonForm(const PersonForm& form);
// Letters, digits and the 32 printable specials; an empty id passes.
bool UserIdCharactersAllowed(const std::string& utf8);
// The door ticks as the record holds them: 0 door 1, 1 door 2, 2 both, 3 none;
// and back (any other value: none).
uint8_t DoorRight(bool door1, bool door2);
void DoorTicks(uint8_t right, bool& door1, bool& door2);

// The payload of command 36 for a checked form. addCardTime is the local time
// of the save in add mode, empty when modifying; today is yyyymmdd.
std::string SetPersonPayload(const PersonForm& form, bool addMode, const std::string& addCardTime, uint32_t today);
// The record the editor keeps for the synchronisation offer.
PERSONEL_UNIT SavedPersonRecord(const PersonForm& form, const std::string& addCardTime, uint32_t today);

// The QR code's payload for the card box's text: with an IC card loaded
// (type 1) the text as it stands (empty when longer than 19 characters),
// otherwise the text's decimal value (its low 32 bits) in upper-case
// hexadecimal.
std::string QrPayload(const std::wstring& card, uint8_t loadedCardType);
// "<program folder>qrcode\<name>(<card>).bmp"; the name and the card text
// each become one safe path component first.
std::wstring QrFilePath(const std::wstring& programFolder, const std::wstring& name, const std::wstring& card);
