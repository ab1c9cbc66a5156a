// Sections: folders and version / input rules / conversions / parsers / program
#include "manager/shell/ClientHelpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <cwctype>

#include "ZBFC/ZBDateTime.h"
#include "common/CLanguage.h"
#include "common/SharedNet.h"
#include "common/SharedPath.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/base/registry.h"
#include "platform/ui/winuser.h"
#include "platform/ui/winuser_combobox.h"
#include "platform/ui/winuser_input.h"

#ifndef KDX_MANAGER_VERSION_PACKED
// The build may define its own version; without one, the packed layout gives 1.0.0.0.
#define KDX_MANAGER_VERSION_PACKED 0x01000000u
#endif

// ---- folders and version ---------------------------------------------------------------------

std::wstring GetAppDirectory() {
    std::wstring dir = kdx::ProgramDirW();
    std::replace(dir.begin(), dir.end(), L'/', L'\\');
    return dir;
}

std::wstring GetModuleDirectory() { return GetAppDirectory(); }

bool ProgramVersionNumber(uint32_t* out) {
    if (!out) return false;
    *out = KDX_MANAGER_VERSION_PACKED;
    return true;
}

bool CreateDirectoryForPathW(const wchar_t* path) {
    if (!path) return false;
    return CreateDirectoryForPath(kdx::MapPath(path)) != 0;
}

// Puts out one character for each one taken in, so "a/b:c" becomes "a_b_c".
std::wstring SafePathComponent(const std::wstring& text) {
    std::wstring out;
    out.reserve(std::min(text.size(), kMaxPathComponent));
    for (wchar_t c : text) {
        if (out.size() == kMaxPathComponent) break;
        const bool bad = c < 0x20 || c == 0x7f || std::wcschr(L"/\\:*?\"<>|", c) != nullptr;
        out.push_back(bad ? L'_' : c);
    }
    // The dot names are tested after the replacement and the cut, on the very text that is
    // returned.
    if (out.empty() || out == L"." || out == L"..") return L"_";
    return out;
}

// ---- input rules ------------------------------------------------------------------------------

namespace {
bool IsAsciiAlnum(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
}

// Returns the first character that is neither an ASCII letter or digit nor in allowed. Null and
// empty texts give 0 as well, so a caller that needs a text must test for that itself.
wchar_t FirstNotIn(const wchar_t* text, const wchar_t* allowed) {
    for (const wchar_t* p = text; p && *p; ++p)
        if (!IsAsciiAlnum(*p) && !std::wcschr(allowed, *p)) return *p;
    return 0;
}

constexpr char kPasswordSpecials[] = " ./'`@*-=,|&?!%()~_#";
}  // namespace

wchar_t FindInvalidNameChar(const wchar_t* text) {
    for (const wchar_t* p = text; p && *p; ++p)
        if (std::wcschr(L"/?:\\%#'*<>|\"", *p)) return *p;
    return 0;
}

wchar_t FindInvalidAccountChar(const wchar_t* text) { return FirstNotIn(text, L"/+-_"); }

wchar_t FindInvalidPasswordChar(const wchar_t* text) { return FirstNotIn(text, L"!#%_,*&-|(.@"); }

// True for a null or empty text as well. The limit of 0x7F keeps out characters beyond ASCII that
// a locale might accept as digits.
bool IsHexText(const wchar_t* text) {
    for (const wchar_t* p = text; p && *p; ++p)
        if (!std::iswxdigit(static_cast<wint_t>(*p)) || *p > 0x7F) return false;
    return true;
}

// Collects the classes over the narrowed bytes, and a single byte outside them fails the whole
// password. "Abcdef12" has 8 bytes and three classes and passes; "abcdef12" has only two and
// fails.
bool PasswordPassesRule(const wchar_t* password) {
    const std::string bytes = kdx::ToNarrow(password ? password : L"");
    if (bytes.size() < 8) return false;
    bool upper = false, lower = false, digit = false, special = false;
    for (const char c : bytes) {
        if (c >= 'A' && c <= 'Z')
            upper = true;
        else if (c >= 'a' && c <= 'z')
            lower = true;
        else if (c >= '0' && c <= '9')
            digit = true;
        else if (c != 0 && std::strchr(kPasswordSpecials, c))
            special = true;
        else
            return false;
    }
    return int(upper) + int(lower) + int(digit) + int(special) >= 3;
}

// The box belongs to the active window of the calling thread, so this must run on the
// user-interface thread. The caller needs no message of its own.
bool CheckPasswordRule(const wchar_t* password) {
    if (PasswordPassesRule(password)) return true;
    CLanguage* lang = CLanguage::instance();
    std::wstring text = lang->TranslatePublicString(100116) + L"\r\n    \u2022  " +
                        lang->TranslatePublicString(100117) + L"(0-9)\r\n    \u2022  " +
                        lang->TranslatePublicString(100118) + L"(A-Z)\r\n    \u2022  " +
                        lang->TranslatePublicString(100119) + L"(a-z)\r\n    \u2022  " +
                        lang->TranslatePublicString(100120) + L"(' ./'`@*-=,|&?!%()~_#')";
    MessageBoxW(GetActiveWindow(), text.c_str(), L"KDXManager", MB_OK);
    return false;
}

// ---- conversions ------------------------------------------------------------------------------

std::wstring IpToText(uint32_t a) {
    wchar_t buf[32];
    // The highest byte comes first: 0xC0A80101 gives 192.168.1.1.
    std::swprintf(buf, 32, L"%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    return buf;
}

uint32_t DottedToNumber(const wchar_t* text) {
    unsigned parts[4] = {};
    if (text) std::swscanf(text, L"%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]);
    // Each part is cut to its low 8 bits, so that none spills into its neighbour.
    return ((parts[0] & 0xFF) << 24) | ((parts[1] & 0xFF) << 16) | ((parts[2] & 0xFF) << 8) | (parts[3] & 0xFF);
}

bool IsValidIpText(const wchar_t* text) {
    if (!text || !*text) return false;
    return IsValidIPv4(kdx::ToNarrow(text).c_str());
}

int DaysInMonth(int year, int month) {
    return month >= 1 && month <= 12 ? ZBDateTime::GetDaysByYearAndMonth(year, month) : 0;
}

int64_t OleDateToTime(const COleDateTime& date) {
    if (date.GetStatus() != COleDateTime::valid) return -1;
    std::tm tm{};
    // struct tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    tm.tm_year = date.GetYear() - 1900;
    tm.tm_mon = date.GetMonth() - 1;
    tm.tm_mday = date.GetDay();
    tm.tm_hour = date.GetHour();
    tm.tm_min = date.GetMinute();
    tm.tm_sec = date.GetSecond();
    tm.tm_isdst = 0;
    return static_cast<int64_t>(std::mktime(&tm));
}

std::wstring HexAddressToText(const std::wstring& text) {
    if (text.find(L':') == std::wstring::npos) return text;
    unsigned a = 0, b = 0, c = 0, d = 0, port = 0;
    if (std::swscanf(text.c_str(), L"%02X%02X%02X%02X:%X", &a, &b, &c, &d, &port) != 5) return text;
    wchar_t buf[48];
    std::swprintf(buf, 48, L"%u.%u.%u.%u:%u", a, b, c, d, port);
    return buf;
}

// ---- parsers ------------------------------------------------------------------------------------

namespace {
// Calls each(item) for the comma-separated items of text, each cut to 99 bytes.
template <typename Each>
void ForEachItem(const char* text, Each each) {
    if (!text) return;
    const char* p = text;
    for (;;) {
        const char* end = std::strchr(p, ',');
        const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        // The zeroed buffer is one byte longer than the largest copy, so an item of full length
        // still ends in a zero.
        char item[100] = {};
        std::memcpy(item, p, n < 99 ? n : 99);
        each(item);
        // Tested after the call, so the last item is handed out too, and an empty text gives one
        // empty item.
        if (!end) return;
        p = end + 1;
    }
}
}  // namespace

int ParseIdPairList(const char* text, uint32_t pairs[32][2]) {
    std::memset(pairs, 0, sizeof(uint32_t) * 64);
    int count = 0;
    ForEachItem(text, [&](const char* item) {
        int a = 0, b = 0;
        // The walk goes on when the table is full, and the count test then keeps later items from
        // being written past its end. "1@2,x,3@4" stores 1,2 and 3,4 and returns 2.
        if (count < 32 && std::sscanf(item, "%d@%d", &a, &b) == 2) {
            pairs[count][0] = static_cast<uint32_t>(a);
            pairs[count][1] = static_cast<uint32_t>(b);
            ++count;
        }
    });
    return count;
}

int ParseTimeRanges(const char* text, COleDateTime out[][2], int maxRanges, int id) {
    int count = 0;
    ForEachItem(text, [&](const char* item) {
        int which = 0, start = 0, end = 0;
        // Items of another id take no slot, so the stored ranges lie next to each other from index
        // 0.
        if (count >= maxRanges || std::sscanf(item, "%d@%d@%d", &which, &start, &end) != 3 || which != id) return;
        // 30 December 1899 is day zero of an OLE date, so the value holds just a time of day. The
        // hhmm number is split by 100: 830 gives hour 8 and minute 30.
        out[count][0].SetDateTime(1899, 12, 30, start / 100, start % 100, 0);
        out[count][1].SetDateTime(1899, 12, 30, end / 100, end % 100, 0);
        ++count;
    });
    return count;
}

// Appends to out and keeps what it already holds.
void ParseEmailLines(std::vector<std::wstring>& out, const char* text) {
    if (!text) return;
    const char* p = text;
    while (*p) {
        const char* end = std::strstr(p, "\r\n");
        const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        // The cut comes before the search, so an '@' past the first 127 bytes does not count.
        const std::string line(p, n < 127 ? n : 127);
        if (line.find('@') != std::string::npos) out.push_back(kdx::ToWide(line));
        if (!end) break;
        p = end + 2;
    }
}

// ---- program ------------------------------------------------------------------------------------

bool RestartApplication(const std::wstring& mainWindowTitle) {
    const std::string self = kdx::ProgramDir() + "KDXManager";
    const std::string args = "appname=" + self + "@windowname=" + kdx::ToNarrow(mainWindowTitle) + "@";
    // With longer arguments nothing is started, and the caller has to keep the client open.
    if (args.size() > 511) return false;
    // An argument vector, never a shell command line: the title stays one argument.
    return kdx::Spawn("Reboot.exe", {"Reboot.exe", args}) > 0;
}

bool RestartApplicationOrTell(HWND owner, const std::wstring& mainWindowTitle) {
    if (RestartApplication(mainWindowTitle)) return true;
    const std::wstring text = CLanguage::instance()->TranslateString(720);
    // The English text stands in when the language data gives none for 720.
    MessageBoxW(owner, text.empty() ? L"The client could not restart itself." : text.c_str(), L"KDXManager",
                MB_OK | MB_ICONWARNING);
    return false;
}

bool IsAutoStartEnabled() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_ALL_ACCESS,
                      &key) != ERROR_SUCCESS)
        return false;
    wchar_t value[256] = {};
    // This limit stays below the size of value, so the zeroed tail ends the text. A longer entry
    // makes the query fail, which reads as not enabled.
    DWORD bytes = 510;
    DWORD type = 0;
    const LONG r = RegQueryValueExW(key, L"KDXManager", nullptr, &type, reinterpret_cast<LPBYTE>(value), &bytes);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS) return false;
    // The comparison is exact: quotes, arguments or another letter case in the entry give false.
    return std::wstring(value) == kdx::ProgramDirW() + L"KDXManager";
}

// ---- keys -----------------------------------------------------------------------------------------

bool IsKeyForOpenDropList(const MSG* msg) {
    if (!msg || msg->message != WM_KEYDOWN || (msg->wParam != VK_RETURN && msg->wParam != VK_ESCAPE)) return false;
    HWND w = msg->hwnd;
    // Level 0 is the window the key went to, level 1 its parent, because in an editable box the
    // edit inside has the focus. The first combo box found decides.
    for (int level = 0; level < 2 && w; ++level, w = ::GetParent(w)) {
        wchar_t cls[32] = {};
        ::GetClassNameW(w, cls, 32);
        if (wcscasecmp(cls, L"ComboBox") == 0) return ::SendMessageW(w, CB_GETDROPPEDSTATE, 0, 0) != 0;
    }
    return false;
}

// msg must not be null: it is read here before IsKeyForOpenDropList tests it.
bool IsEnterOrEscape(const MSG* msg) {
    return msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE) &&
           !IsKeyForOpenDropList(msg);
}
