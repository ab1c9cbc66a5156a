/*
 * Holds the rules behind the listen settings and the autostart entry. ApplyListenSettings updates
 * the values in force and then stores them through SaveNetworkCfg, while the autostart functions
 * work on one registry value, converting the program path to UTF-16 for both writing and
 * comparing.
 */
#include "server/app/ListenConfig.h"

#include <vector>

#include "platform/base/registry.h"
#include "server/db/AdoDatabase.h"

namespace {
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kRunValue[] = L"EntranceGuardServer";

// Registry text travels as UTF-16LE, as on the original platform.
std::u16string ToUtf16(const std::wstring& text) {
    std::u16string out;
    for (wchar_t c : text) {
        auto v = static_cast<uint32_t>(c);
        // wchar_t is 32 bits wide here, so a character above 0xFFFF needs a surrogate pair:
        // 0x1F600 less 0x10000 is 0xF600, giving 0xD83D and 0xDE00.
        if (v >= 0x10000) {
            v -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(v));
        }
    }
    return out;
}
}  // namespace

bool ParseListenPort(const std::wstring& text, int* port) {
    // Five digits at most keep value at 99999 or below, so the int cannot overflow before the
    // range check. Leading zeros count: "00554" passes, "000554" does not.
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + (c - L'0');
    }
    if (value < kMinListenPort || value > kMaxListenPort) return false;
    *port = value;
    return true;
}

uint32_t NormaliseForwardLimit(uint32_t limit) { return limit == 0 || limit > 50 ? 10 : limit; }

bool ApplyListenSettings(CAdoDatabase& db, ListenSettings& inForce, const ListenSettings& wanted) {
    bool changed = false;
    if (inForce.port != wanted.port) {
        inForce.port = wanted.port;
        changed = true;
    }
    if (inForce.ip != wanted.ip) {
        inForce.ip = wanted.ip;
        changed = true;
    }
    // Normalised before the comparison, so a wanted 0 with 10 in force is no change and asks for
    // no restart.
    const int limit = static_cast<int>(NormaliseForwardLimit(static_cast<uint32_t>(wanted.transPerChannel)));
    if (inForce.transPerChannel != limit) {
        inForce.transPerChannel = limit;
        changed = true;
    }
    SaveNetworkCfg(db, inForce);  // a failed write keeps the values in force
    return changed;
}

bool IsAutostartSet(const std::wstring& programPath) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, &key) != 0) return false;
    std::vector<char16_t> buf(256, u'\0');
    // 510 bytes fill at most 255 of the 256 units; the last stays zero and ends the string built
    // below.
    DWORD type = 0, bytes = 510;
    LONG r = RegQueryValueExW(key, kRunValue, nullptr, &type, reinterpret_cast<LPBYTE>(buf.data()), &bytes);
    RegCloseKey(key);
    // Compared as UTF-16, so a path longer than the read never matches.
    return r == 0 && type == REG_SZ && ToUtf16(programPath) == std::u16string(buf.data());
}

void SetAutostart(bool on, const std::wstring& programPath) {
    HKEY key = nullptr;
    if (on) {
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr) != 0)
            return;
        const std::u16string text = ToUtf16(programPath);
        // The size is in bytes and includes the terminator: a path of 20 units is stored as 42
        // bytes.
        RegSetValueExW(key, kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    } else {
        // Opened, not created, so switching off leaves a missing key missing.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_SET_VALUE, &key) != 0) return;
        RegDeleteValueW(key, kRunValue);
    }
    RegCloseKey(key);
}
