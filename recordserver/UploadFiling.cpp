/*
 * Writes a peer address as text and turns an upload's name into the dated path it is filed under.
 * UploadNameShaped and ParseUploadDate split the name at the same first three underscores, but
 * neither covers the other: the first accepts a_b_c_d, which has no date, and the second ignores
 * the characters outside the date. BuildUploadPath checks only the length, so the name and date
 * must have passed both before.
 */
#include "recordserver/UploadFiling.h"

#include <cstring>
#include <cwchar>

std::string PeerText(DWORD peer) {
    return std::to_string((peer >> 24) & 0xFF) + "." + std::to_string((peer >> 16) & 0xFF) + "." +
           std::to_string((peer >> 8) & 0xFF) + "." + std::to_string(peer & 0xFF);
}

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits only, from minDigits to maxDigits of them, at text; the position
// after them, or null.
const char* ReadDigits(const char* text, const char* end, int minDigits, int maxDigits, int* out) {
    int v = 0, n = 0;
    // Stops at maxDigits and leaves further digits to the caller's check of the next character, so
    // a year written "20245-" fails at the 5.
    for (; text < end && IsDigit(*text) && n < maxDigits; ++text, ++n) v = v * 10 + (*text - '0');
    if (n < minDigits) return nullptr;
    *out = v;
    return text;
}

bool IsCalendarDay(int year, int month, int day) {
    if (year < kMinUploadYear || year > kMaxUploadYear || month < 1 || month > 12 || day < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// The name's first three underscores; false when it has fewer.
bool Underscores(const char* name, const char* at[3]) {
    int found = 0;
    for (const char* p = name; *p && found < 3; ++p)
        if (*p == '_') at[found++] = p;
    return found == 3;
}
}  // namespace

bool UploadNameShaped(const char* name) {
    if (!name || !*name || name[0] == '.') return false;
    const char* p = name;
    for (; *p; ++p) {
        const char c = *p;
        if (!IsDigit(c) && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '_' && c != '-' && c != '.')
            return false;
    }
    // p stands on the terminator and the name is not empty, so p[-1] is its last character.
    if (p[-1] == '.') return false;
    const char* at[3];
    // Every part of the stations' shape is there.
    return Underscores(name, at) && at[0] > name && at[1] > at[0] + 1 && at[2] > at[1] + 1 && at[2][1] != '\0';
}

bool ParseUploadDate(const char* name, int* year, int* month, int* day) {
    if (!name || !*name) return false;
    const char* at[3];
    if (!Underscores(name, at)) return false;
    const char* p = at[1] + 1;
    const char* end = at[2];
    int v[3] = {};
    // The end is tested before each separator is read, which keeps the parse inside the date part.
    // The last test refuses leftovers such as "2024-05-071".
    if (!(p = ReadDigits(p, end, 4, 4, &v[0])) || p == end || *p++ != '-' || !(p = ReadDigits(p, end, 1, 2, &v[1])) ||
        p == end || *p++ != '-' || !(p = ReadDigits(p, end, 1, 2, &v[2])) || p != end)
        return false;
    if (!IsCalendarDay(v[0], v[1], v[2])) return false;
    *year = v[0];
    *month = v[1];
    *day = v[2];
    return true;
}

bool BuildUploadPath(wchar_t disk, uint32_t deviceId, int year, int month, int day, const std::wstring& name,
                     std::wstring* path) {
    wchar_t folder[96];
    // Drive D, device 20 and the numbers 2024, 5, 7 give D:\KDXRecord\20\2024-05-07\. Even a
    // ten-digit id makes only 35 characters, well inside the buffer.
    std::swprintf(folder, sizeof folder / sizeof folder[0], L"%lc:\\KDXRecord\\%u\\%4d-%02d-%02d\\", disk, deviceId,
                  year, month, day);
    std::wstring full = folder + name;
    if (full.size() > kMaxUploadPath) return false;
    *path = std::move(full);
    return true;
}
