#include "recordserver/UploadFiling.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

std::string PeerText(DWORD peer) {
    return std::to_string((peer >> 24) & 0xFF) + "." + std::to_string((peer >> 16) & 0xFF) + "." +
           std::to_string((peer >> 8) & 0xFF) + "." + std::to_string(peer & 0xFF);
}

namespace {
// One "%d" of scanf at text (blanks and a sign first); the position after it,
// or null when there is no number or it does not fit an int.
const char* ReadInt(const char* text, int* out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return nullptr;
    *out = static_cast<int>(v);
    return end;
}

bool IsCalendarDay(int year, int month, int day) {
    if (year < kMinUploadYear || year > kMaxUploadYear || month < 1 || month > 12 || day < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}
}  // namespace

bool ParseUploadDate(const char* name, int* year, int* month, int* day) {
    if (!name || !*name) return false;
    const char* second = nullptr;
    const char* third = nullptr;
    int underscores = 0;
    for (const char* p = name; *p && !third; ++p) {
        if (*p != '_') continue;
        ++underscores;
        if (underscores == 2) second = p;
        if (underscores == 3) third = p;
    }
    if (!third) return false;
    const size_t length = static_cast<size_t>(third - second - 1);
    if (length >= 100) return false;
    char part[100] = {};
    std::memcpy(part, second + 1, length);
    int v[3] = {};
    const char* at = part;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (*at != '-') return false;
            ++at;
        }
        at = ReadInt(at, &v[i]);
        if (!at) return false;
    }
    if (!IsCalendarDay(v[0], v[1], v[2])) return false;
    *year = v[0];
    *month = v[1];
    *day = v[2];
    return true;
}

bool BuildUploadPath(wchar_t disk, uint32_t deviceId, int year, int month, int day, const std::wstring& name,
                     std::wstring* path) {
    wchar_t folder[96];
    std::swprintf(folder, sizeof folder / sizeof folder[0], L"%lc:\\KDXRecord\\%u\\%4d-%02d-%02d\\", disk, deviceId,
                  year, month, day);
    std::wstring full = folder + name;
    if (full.size() > kMaxUploadPath) return false;
    *path = std::move(full);
    return true;
}
