#pragma once
// The rows of the device log page: the server's log query reply (record-file
// blocks back to back) filtered by time of day, event type and room, each
// record matched to a person and turned into the seven cells of the list.
// Pure functions: the page fetches, the rows are computed here.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/records/DeviceLogUnit.h"

class CPersonBaseInfo;

// The event type codes the type box offers after "all" (0), in box order.
inline constexpr uint32_t kDeviceLogTypeBoxCodes[] = {2,  1,  3,  6,  4,  32, 33, 8,  5,  9,  10, 11, 12, 13,
                                                      14, 15, 16, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43};
// Codes for which the person columns (4 to 6) are left out of the list.
bool DeviceLogHidesPersonColumns(uint32_t code);
// The public string naming a display code (0 for codes without a name).
uint32_t DeviceLogTypeNameId(uint32_t code);

// One page never shows more rows than this, whatever the server sends.
inline constexpr size_t kMaxDeviceLogRows = 200000;

struct DeviceLogFilter {
    uint32_t typeCode = 0;  // 0: every type
    uint32_t room = 0;      // 0: every room
    uint32_t startHms = 0;  // time-of-day window, hhmmss, both ends inside
    uint32_t endHms = 235959;
};

// Texts the rows use: program strings and public strings by id.
struct DeviceLogTexts {
    std::function<std::wstring(uint32_t)> program;
    std::function<std::wstring(uint32_t)> publicText;
};

struct DeviceLogRow {
    std::wstring cells[7];
};

// The type word of the device of that name (system code page text), or
// 0x203 when no device has it.
using DeviceTypeOfName = std::function<uint32_t(const std::wstring& name)>;

// A record's display code after folding sub-codes into codes of their own
// (6/1 -> 32, 6/2 -> 33, 7 -> 3 with sub-code 7, 11/1..10 -> 34..43).
void FoldDeviceLogType(uint32_t& type, uint32_t& subCode);
// Whether a folded record passes the type filter.
bool DeviceLogTypePasses(uint32_t folded, uint32_t subCode, uint32_t filter);
// The first person the record belongs to, or null.
const CPersonBaseInfo* MatchDeviceLogPerson(const DEVICE_LOG_UNIT& record, uint32_t folded,
                                            const CPersonBaseInfo* persons, size_t count);

// Walks the reply and builds the rows in fetch order, numbered from 1.
std::vector<DeviceLogRow> BuildDeviceLogRows(const uint8_t* reply, size_t length, const CPersonBaseInfo* persons,
                                             size_t personCount, const DeviceLogFilter& filter,
                                             const DeviceTypeOfName& typeOf, const DeviceLogTexts& texts);

// The list as CSV: the header cells, then the rows, fields quoted where they
// need it, UTF-8, lines ended by CR LF.
std::string DeviceLogCsv(const std::vector<std::wstring>& header, const std::vector<std::vector<std::wstring>>& rows);
