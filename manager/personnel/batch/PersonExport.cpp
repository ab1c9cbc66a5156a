/*
 * Turns person records and list cells into CSV text and builds the export file's name; it opens no
 * file itself. A caller writes one header and then a line per person or row, and each of these
 * pieces brings its own line end. Text fields pass through kdx::CsvField for quoting, while
 * numbers are written directly.
 */
#include "manager/personnel/batch/PersonExport.h"

#include <cstdio>
#include <cstring>

#include "common/text/CsvField.h"

// The 23 names stand in the order in which PersonelCsvLine writes its values; a column added or
// moved here must change there too.
const char kPersonelCsvHeader[] =
    "Enable,UserId,Username,Card_type,ID_Number,Card_Number,Private_PIN,door1Allowed, door2Allowed, Gender, "
    "Valid_Start_Date,Valid_End_Date, Virtual_Number, Sip_Number, account, Cellphone, Schedule_id, Group_id, "
    "appButton, appQr, appBle, appNfc,addTime\n";

namespace {

// A text field of the record, bounded by its array.
template <size_t N>
std::string Field(const char (&text)[N]) {
    // strnlen stops at the array's end, so a field that fills its array without a terminator is
    // still read within bounds.
    return kdx::CsvField(std::string(text, strnlen(text, N)));
}

}  // namespace

std::string PersonelCsvLine(const PERSONEL_UNIT& p) {
    // Right 0 opens door 1, right 1 opens door 2 and right 2 opens both; another value gives 0 in
    // both columns.
    const int door1 = p.fdDoorRight == 0 || p.fdDoorRight == 2;
    const int door2 = p.fdDoorRight == 1 || p.fdDoorRight == 2;
    // Date and time are joined into one column with the time padded to six digits: 20240105 and
    // 93000 give 20240105093000.
    char dates[64];
    std::snprintf(dates, sizeof dates, "%08u%06u,%08u%06u", p.CardStartValidDate, p.card_start_valid_time,
                  p.CardEndValidDate, p.card_end_valid_time);
    // The all-ones values of account (32 bits), schedule (255) and group (65535) are written as 0.
    std::string line = std::to_string(p.CardEnable) + ',' + Field(p.fdUserName) + ',' + Field(p.PersonName) + ',' +
                       std::to_string(p.CardType) + ',' + Field(p.AuthNum) + ',' + Field(p.CardNum) + ',' +
                       Field(p.CardPassword) + ',' + std::to_string(door1) + ',' + std::to_string(door2) + ',' +
                       std::to_string(p.Sex) + ',' + dates + ',' + std::to_string(static_cast<int>(p.RoomNum)) + ',' +
                       Field(p.TelPhone) + ',' +
                       std::to_string(p.account == 0xFFFFFFFFu ? 0 : static_cast<int>(p.account)) + ',' +
                       Field(p.MobilePhone) + ',' + std::to_string(p.fdSchID == 255 ? 0 : p.fdSchID) + ',' +
                       std::to_string(p.fdGroupID == 65535 ? 0 : static_cast<int>(p.fdGroupID));
    // The lowest bit comes first, so a value of 5 gives 1,0,1,0 in the four app columns.
    for (int bit = 0; bit < 4; ++bit) line += ',' + std::to_string((p.fdAppDoorCtrl >> bit) & 1);
    line += ',' + Field(p.fdAddCardTime);
    // Cut before the terminator so that a long line still ends its record.
    if (line.size() > kPersonelLineMaxBytes - 1) line.resize(kPersonelLineMaxBytes - 1);
    return line + '\n';
}

std::string ListCsvHeader(const std::vector<std::string>& titles) {
    std::string line;
    for (const std::string& t : titles) line += kdx::CsvField(t) + ',';
    // Too long a header becomes a bare line end, so the first row still stands on the second line.
    if (line.size() > kListCellMaxChars) line.clear();
    return line + '\n';
}

std::string ListCsvLine(const std::vector<std::string>& cells) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i) line += ',';
        // An overlong cell is left empty but its comma stays, so the following cells keep their
        // columns. The limit is tested before quoting adds to the length.
        if (cells[i].size() <= kListCellMaxChars) line += kdx::CsvField(cells[i]);
    }
    return line + '\n';
}

std::wstring ExportFileName(const std::wstring& folder, const std::wstring& prefix, const std::tm& local,
                            const std::wstring& ext) {
    std::wstring safe;
    for (wchar_t c : prefix) {
        const bool bad = c < 0x20 || std::wcschr(L"\\/:*?\"<>|", c) != nullptr;
        safe += bad ? L'-' : c;
    }
    // These names would be empty or mean a directory, so a fixed word takes their place.
    if (safe.empty() || safe == L"." || safe == L"..") safe = L"export";
    wchar_t stamp[32];
    std::swprintf(stamp, 32, L"_%d%02d%02d_%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    // The separator is a backslash on each platform; the exporters pass the path through
    // kdx::MapPath before they open it.
    return folder + L"\\" + safe + stamp + ext;
}

std::wstring ExportFolderOf(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}
