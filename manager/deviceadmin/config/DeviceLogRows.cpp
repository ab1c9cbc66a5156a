/*
 * Turns the raw bytes of a log query reply into list rows, and lists into CSV text.
 * BuildDeviceLogRows walks the reply block by block; a record is tested against the time window,
 * has its type folded, passes the type filter, is matched to a person and is then tested against
 * the room. Folding has to come before the filter and the matching, since both expect the folded
 * code. No state is kept between calls: texts and device types come in through callbacks, and a
 * missing callback gives empty texts or the type word 0x203.
 */
#include "manager/deviceadmin/config/DeviceLogRows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/SharedText.h"
#include "common/text/CsvField.h"
#include "manager/shell/PersonQueries.h"
#include "platform/base/codepage.h"

namespace {

// Puts the little-endian number together byte by byte, since a name of odd length leaves the next
// number unaligned. The caller must have checked that four bytes remain.
uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// A text field of a record: up to its terminator, never past the field.
std::string_view Field(const char* text, size_t size) { return {text, strnlen(text, size)}; }

std::wstring Ansi(std::string_view text) { return kdx::ToWide(text, CP_ACP); }

// The top four bits of a sub-code: 0x10000003 gives 1.
uint32_t Nibble(uint32_t subCode) { return subCode >> 28; }

// The integer at the start of a text, as atoi reads it.
long long LeadingNumber(std::string_view text) {
    // A view need not end in a terminator, which atoll relies on, hence the copy. A text that does
    // not start with a number gives 0.
    const std::string copy(text);
    return std::atoll(copy.c_str());
}

// With the word "Door", code 0 gives "(Door 1)", 1 gives "(Door 2)" and 2 gives "(Door 1,Door 2)".
// Unknown codes read like 0.
std::wstring DoorSuffix(uint32_t door, const std::wstring& word) {
    switch (door) {
    case 1: return L"(" + word + L" 2)";
    case 2: return L"(" + word + L" 1," + word + L" 2)";
    case 3: return L"Webrelay";
    case 4: return L"";
    default: return L"(" + word + L" 1)";
    }
}

}  // namespace

uint32_t DeviceLogTypeNameId(uint32_t code) {
    switch (code) {
    case 1: return 100025;
    case 2: return 100026;
    case 3: return 100027;
    case 4: return 100053;
    case 5: return 100051;
    case 6: return 100058;
    case 8: return 100064;
    case 9: return 100028;
    case 10: return 100029;
    case 11: return 100030;
    case 12: return 100031;
    case 13: return 100054;
    case 14: return 100057;
    case 15: return 100085;
    case 16: return 100061;
    case 32: return 100062;
    case 33: return 100063;
    // Codes 34 to 43 have consecutive text ids: 34 gives 100065 and 43 gives 100074.
    default: return code >= 34 && code <= 43 ? 100065 + (code - 34) : 0;
    }
}

bool DeviceLogHidesPersonColumns(uint32_t code) {
    return !(code == 0 || code == 1 || code == 2 || code == 3 || code == 5 || code == 6);
}

// Changes both arguments in place. Type 11 with sub-code 9 becomes 42, while type 11 with sub-code
// 0 stays 11.
void FoldDeviceLogType(uint32_t& type, uint32_t& subCode) {
    if (type == 6 && subCode == 1)
        type = 32;
    else if (type == 6 && subCode == 2)
        type = 33;
    else if (type == 7) {
        // Sub-code 7 keeps the former type 7 recognisable, so that the row builder can give it a
        // text of its own under type 3.
        type = 3;
        subCode = 7;
    } else if (type == 11 && subCode >= 1 && subCode <= 10)
        type = 33 + subCode;
}

bool DeviceLogTypePasses(uint32_t t, uint32_t subCode, uint32_t f) {
    if (f == 0) return true;
    // Filter 15 also takes type 4 records with any of the top four sub-code bits set; records of
    // type 15 itself pass by the comparison below. Filter 16 does the same for type 10.
    if (t == 4 && f == 15) return subCode >= 0x10000000u;
    if (t == 10 && f == 16) return subCode >= 0x10000000u;
    if (t != f) return false;
    // These records are listed under filter 15 (type 4) or 16 (type 10), so the plain filters 4
    // and 10 leave them out.
    if (t == 4 && Nibble(subCode) == 1) return false;
    if (t == 10 && Nibble(subCode) == 2) return false;
    return true;
}

// Persons are tried in array order and the first match wins. Type 3 goes by the card whenever the
// record has one, and by the room number in its text only without a card. Types not named here
// match nobody.
const CPersonBaseInfo* MatchDeviceLogPerson(const DEVICE_LOG_UNIT& r, uint32_t t, const CPersonBaseInfo* persons,
                                            size_t count) {
    const std::string card(Field(r.cardNum, sizeof r.cardNum));
    const std::string_view text = Field(r.text, sizeof r.text);
    for (size_t i = 0; i < count; ++i) {
        const CPersonBaseInfo& p = persons[i];
        // One byte more than the field, so that a card number filling it completely still ends in
        // a terminator.
        char personCard[sizeof p.cardNum + 1] = {};
        std::memcpy(personCard, p.cardNum, sizeof p.cardNum);
        const auto byCard = [&] { return !card.empty() && EqualIgnoringLeadingZeros(card.c_str(), personCard); };
        const auto byRoom = [&] {
            return !text.empty() && LeadingNumber(text) == static_cast<long long>(p.virtualNum);
        };
        bool match = false;
        if (t == 1 || t == 43)
            match = byCard();
        else if (t == 2 || t == 5)
            match = !text.empty() && text == Field(p.sipNum, sizeof p.sipNum);
        else if (t == 3)
            match = !card.empty() ? byCard() : byRoom();
        else if (t == 6)
            match = byRoom();
        if (match) return &p;
    }
    return nullptr;
}

// A block is a four-byte name length, the name, eight skipped bytes, a four-byte data length and
// the records. With a name of 5 bytes the records start 21 bytes into the block.
std::vector<DeviceLogRow> BuildDeviceLogRows(const uint8_t* reply, size_t length, const CPersonBaseInfo* persons,
                                             size_t personCount, const DeviceLogFilter& filter,
                                             const DeviceTypeOfName& typeOf, const DeviceLogTexts& texts) {
    std::vector<DeviceLogRow> rows;
    if (!reply) return rows;
    const auto program = [&](uint32_t id) { return texts.program ? texts.program(id) : std::wstring(); };
    const auto pub = [&](uint32_t id) { return texts.publicText ? texts.publicText(id) : std::wstring(); };
    const auto name = [&](uint32_t code) {
        const uint32_t id = DeviceLogTypeNameId(code);
        return id ? pub(id) : std::wstring();
    };
    const std::wstring doorWord = program(695);

    size_t pos = 0;
    // pos never passes length, because both block lengths are checked before pos moves on;
    // otherwise this unsigned subtraction would wrap.
    while (length - pos >= 4 && rows.size() < kMaxDeviceLogRows) {
        const uint32_t nameLen = ReadU32(reply + pos);
        pos += 4;
        // A block must hold its name and its three numbers.
        if (nameLen > length - pos || length - pos - nameLen < 12) break;
        // The text is cut at 127 bytes, but pos still advances by the full length, or the numbers
        // after the name would be read from the wrong place.
        const std::wstring device = Ansi({reinterpret_cast<const char*>(reply + pos), std::min<size_t>(nameLen, 127)});
        pos += nameLen + 8;  // the file date and index are not shown
        const uint32_t dataLen = ReadU32(reply + pos);
        pos += 4;
        // A block cut short still yields the whole records that arrived; the check after the
        // record loop then ends the walk.
        const size_t data = std::min<size_t>(dataLen, length - pos);
        const uint32_t typeWord = typeOf ? typeOf(device) : 0x203;
        const uint32_t model = (typeWord >> 8) & 0xff;

        for (size_t at = 0; data - at >= sizeof(DEVICE_LOG_UNIT) && rows.size() < kMaxDeviceLogRows;
             at += sizeof(DEVICE_LOG_UNIT)) {
            DEVICE_LOG_UNIT r;
            std::memcpy(&r, reply + pos + at, sizeof r);
            // Times are plain hhmmss numbers, so they compare in clock order: 93015 lies between
            // 90000 and 180000.
            if (r.time > filter.endHms || r.time < filter.startHms) continue;
            if (r.type >= 44) continue;
            uint32_t t = r.type, sub = r.sub1;
            FoldDeviceLogType(t, sub);
            if (!DeviceLogTypePasses(t, sub, filter.typeCode)) continue;
            const CPersonBaseInfo* person = MatchDeviceLogPerson(r, t, persons, personCount);
            // With a room filter, a record matched to no person is dropped too.
            if (filter.room > 0 && (!person || person->virtualNum != filter.room)) continue;

            const std::string_view text = Field(r.text, sizeof r.text);
            const std::string_view card = Field(r.cardNum, sizeof r.cardNum);
            DeviceLogRow row;
            // Numbered by the rows already kept, so filtered records leave no gaps.
            row.cells[0] = std::to_wstring(rows.size() + 1);
            if (person) {
                std::wstring who = kdx::Utf8ToWide(Field(person->name, sizeof person->name));
                if (who.size() > 65) who.resize(65);
                row.cells[4] = who;
                if (person->virtualNum > 0) {
                    row.cells[5] = std::to_wstring(person->virtualNum);
                    row.cells[6] = Ansi(text);
                }
            } else if (t == 2 || t == 5) {
                std::string caller;
                if (!card.empty())
                    caller = card;
                else if (model == 1 || model == 5)
                    caller = "(2)";
                caller += text;
                if (caller.size() > 512) caller.resize(512);
                // The part after the bar is hexadecimal and shown in decimal: "100|1f" becomes
                // "100:31".
                const size_t bar = caller.find('|');
                if (bar != std::string::npos) {
                    const long value = std::strtol(caller.c_str() + bar + 1, nullptr, 16);
                    row.cells[6] = Ansi(std::string_view(caller).substr(0, bar)) + L":" + std::to_wstring(value);
                } else {
                    row.cells[6] = Ansi(caller);
                }
            }
            row.cells[1] = device;
            wchar_t when[64];
            // Date and time are taken apart by decimal digits: 20240305 and 93015 give "2024-03-05
            // 09:30:15".
            std::swprintf(when, std::size(when), L"%u-%02u-%02u %02u:%02u:%02u", r.date / 10000, r.date / 100 % 100,
                          r.date % 100, r.time / 10000, r.time / 100 % 100, r.time % 100);
            row.cells[2] = when;

            std::wstring type;
            bool suffix = false;
            switch (t) {
            case 1:
            case 2:
            case 9:
            case 11:
            case 12:
            case 13:
                // Sub-code 3 replaces the type's name altogether, while bit 0x100 adds a bracketed
                // remark to it.
                if (sub == 3)
                    type = program(700);
                else if (sub & 0x100)
                    type = name(t) + L"(" + program(676) + L")";
                else
                    type = name(t);
                suffix = t == 1 || t == 2;
                break;
            case 3:
                if (text.empty())
                    type = program(530);
                else if (text == "TEMP_PIN_OPEN_DOOR")
                    type = program(630);
                else if (sub == 7) {
                    // Reached only when the text is neither empty nor the fixed word above. Cell 6
                    // is set here as well, so the text shows even without a matched person.
                    type = program(635);
                    row.cells[6] = Ansi(text);
                } else
                    type = program(529);
                suffix = true;
                break;
            case 4:
                if (Nibble(sub) == 0) type = name(4);
                if (Nibble(sub) == 1) type = pub(100060);
                suffix = true;
                break;
            case 5: {
                // Indexed by sub-code. The first two ids are public strings and the other three
                // program strings, hence the two lookups.
                static constexpr uint32_t kCall[] = {100050, 100049, 537, 536, 575};
                if (sub < 2)
                    type = pub(kCall[sub]);
                else if (sub <= 4)
                    type = program(kCall[sub]);
                break;
            }
            case 10:
                if (Nibble(sub) == 0) type = name(10);
                if (Nibble(sub) == 2) type = name(16);
                break;
            case 14: {
                wchar_t temp[160];
                // A record with a card takes its temperature from sub3, one without from sub2,
                // each with its own leading text.
                if (!card.empty())
                    std::swprintf(temp, std::size(temp), L"%ls(%d\u2103)-", pub(100090).c_str(),
                                  static_cast<int>(r.sub3));
                else
                    std::swprintf(temp, std::size(temp), L"%ls(%d\u2103)-", pub(100091).c_str(),
                                  static_cast<int>(r.sub2));
                type = temp;
                if (sub <= 2) type += pub(100092 + sub);
                break;
            }
            case 15:
                if (sub <= 3) type = pub(100086 + sub);
                break;
            case 42: type = name(42) + L"(" + Ansi(text) + L")"; break;
            default:
                if (t == 6 || t == 8 || (t >= 32 && t <= 41) || t == 43) {
                    type = name(t);
                    suffix = t == 6 || t == 8 || t == 32 || t == 33;
                }
                break;
            }
            if (suffix) type += DoorSuffix(r.door, doorWord);
            row.cells[3] = type;
            rows.push_back(std::move(row));
        }
        if (dataLen > length - pos) break;
        pos += dataLen;
    }
    return rows;
}

// Cells are converted to UTF-8 before quoting. The last row ends in CR LF too, and an empty list
// still gives the header line.
std::string DeviceLogCsv(const std::vector<std::wstring>& header, const std::vector<std::vector<std::wstring>>& rows) {
    std::string out;
    const auto line = [&](const std::vector<std::wstring>& cells) {
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i) out += ',';
            out += kdx::CsvField(kdx::WideToUtf8(cells[i]));
        }
        out += "\r\n";
    };
    line(header);
    for (const auto& r : rows) line(r);
    return out;
}
