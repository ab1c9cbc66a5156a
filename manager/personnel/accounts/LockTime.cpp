/*
 * Checks, reads and writes the idle lock minutes of the ini file; only the parser enforces the
 * range.
 */
#include "manager/personnel/accounts/LockTime.h"

#include "platform/base/profile.h"

namespace {
constexpr wchar_t kSection[] = L"Login";
constexpr wchar_t kKey[] = L"Lock";
}  // namespace

int ParseLockMinutes(const std::wstring& text) {
    // Five digits already exceed the range; longer texts cannot overflow.
    if (text.empty() || text.size() > 5) return 0;
    int value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return 0;
        value = value * 10 + (c - L'0');
    }
    // 0 can mean refusal because the range starts at 1: "0045" gives 45, "1441" gives 0.
    return value >= kLockMinutesMin && value <= kLockMinutesMax ? value : 0;
}

int ReadLockMinutes(const std::wstring& iniFile) {
    return static_cast<int>(GetPrivateProfileIntW(kSection, kKey, kLockMinutesDefault, iniFile.c_str()));
}

bool StoreLockMinutes(const std::wstring& iniFile, int minutes) {
    // Without a stored key the default is read, so storing 30 then writes nothing and gives false.
    if (minutes == ReadLockMinutes(iniFile)) return false;
    return WritePrivateProfileStringW(kSection, kKey, std::to_wstring(minutes).c_str(), iniFile.c_str()) != 0;
}
