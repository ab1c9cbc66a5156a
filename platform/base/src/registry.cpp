// Sections: key objects / the Run key as autostart entries / Windows entry points
#include "platform/base/registry.h"

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/kernel.h"
#include "platform/base/paths.h"
#include "platform/base/profile.h"

namespace {
// Must stay in lower case: isRunKey lowers the path it is given, but not this constant.
constexpr wchar_t kRunKey[] = L"software\\microsoft\\windows\\currentversion\\run";

// What an HKEY points to for an opened key. RegOpenKeyExW and RegCreateKeyExW allocate one per
// call, and the caller owns it until RegCloseKey deletes it. The four root keys have no Key
// object; their handles are plain numbers.
struct Key {
    // Doubles as the section name in the store, so it has no trailing backslash.
    std::wstring path;  // "HKEY_CURRENT_USER\Software\KDXManager"
    // Set once when the key is opened; true sends string values to autostart files instead of the
    // store.
    bool run = false;
};

std::wstring rootName(HKEY root) {
    switch (reinterpret_cast<uintptr_t>(root)) {
    case 0x80000000: return L"HKEY_CLASSES_ROOT";
    case 0x80000001: return L"HKEY_CURRENT_USER";
    case 0x80000002: return L"HKEY_LOCAL_MACHINE";
    case 0x80000003: return L"HKEY_USERS";
    default: return {};
    }
}

std::wstring lower(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

// Separates root constants from real objects. It gives null for a root and also for a null handle,
// so value calls on either answer ERROR_INVALID_HANDLE.
Key* resolve(HKEY key) {
    uintptr_t v = reinterpret_cast<uintptr_t>(key);
    if (v >= 0x80000000 && v <= 0x80000003) return nullptr;
    return reinterpret_cast<Key*>(key);
}

// Builds the section name for a root or an already opened key plus a subkey. Outer backslashes are
// trimmed so that different spellings reach one section: HKEY_CURRENT_USER with "\Software\KDX\"
// gives "HKEY_CURRENT_USER\Software\KDX". A null or empty subkey yields the base itself.
std::wstring fullPath(HKEY root, LPCWSTR subKey, bool& ok) {
    ok = true;
    std::wstring base;
    if (Key* k = resolve(root))
        base = k->path;
    else
        base = rootName(root);
    // An unknown root or a null handle ends up here, since rootName returns an empty string for
    // it.
    if (base.empty()) {
        ok = false;
        return {};
    }
    std::wstring sub = subKey ? subKey : L"";
    while (!sub.empty() && sub.front() == L'\\') sub.erase(sub.begin());
    while (!sub.empty() && sub.back() == L'\\') sub.pop_back();
    return sub.empty() ? base : base + L"\\" + sub;
}

// Compares the end of the path, ignoring case, so the Run key counts under whichever root it is
// opened. The strict size test demands something in front of the tail, which fullPath supplies as
// the root name.
bool isRunKey(const std::wstring& path) {
    std::wstring l = lower(path);
    std::wstring tail = kRunKey;
    return l.size() > tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
}

// The profile functions take Windows-style paths, so the native path is converted before each
// call.
std::wstring storeFile() { return kdx::UnmapPath(kdx::RegistryFile()); }

// ---- the Run key as autostart entries ---------------------------------------------------
std::string desktopFile(const std::wstring& name) {
    std::string n;
    // The bytes are read as unsigned char because std::isalnum is undefined for negative values.
    for (unsigned char c : kdx::WideToUtf8(name))
        n.push_back(std::isalnum(c) || c == '-' || c == '_' ? static_cast<char>(c) : '_');
    return kdx::AutostartDir() + "/kdx-" + n + ".desktop";
}

// Quotes a program path for the Exec line. The literal adds two backslashes because the entry is
// unescaped twice, first as a string and then as a quoted argument: a$b is written as "a\\$b".
std::string desktopQuote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += "\\\\";
        out.push_back(c);
    }
    return out + "\"";
}

// Stores the value twice: Exec holds the mapped native path for the desktop session, while
// X-KDX-Value keeps the caller's own text, so that readRunValue can return it unchanged.
bool writeRunValue(const std::wstring& name, const std::wstring& value) {
    if (!kdx::MakeDirs(kdx::AutostartDir(), 0700)) return false;
    std::string exec = kdx::MapPath(value);
    std::string text = "[Desktop Entry]\nType=Application\nName=" + kdx::WideToUtf8(name) +
                       "\nExec=" + desktopQuote(exec) + "\nX-KDX-Value=" + kdx::WideToUtf8(value) +
                       "\nX-GNOME-Autostart-enabled=true\n";
    return kdx::WriteFileAtomic(desktopFile(name), text);
}

bool readRunValue(const std::wstring& name, std::wstring& value) {
    std::string text;
    if (!kdx::ReadFileBounded(desktopFile(name), text, 64 * 1024)) return false;
    // The leading newline ties the match to the start of a line, so the same text inside another
    // value is not taken for the key.
    size_t at = text.find("\nX-KDX-Value=");
    if (at == std::string::npos) return false;
    // 13 is the length of the search text: the newline, the 11 characters of X-KDX-Value and the
    // equals sign.
    at += 13;
    size_t end = text.find('\n', at);
    value = kdx::Utf8ToWide(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    return true;
}
}  // namespace

namespace kdx {
std::string RegistryFile() { return ConfigHome() + "/kdx/registry.ini"; }
std::string AutostartDir() { return ConfigHome() + "/autostart"; }
}  // namespace kdx

// ---- Windows entry points -----------------------------------------------------------------
LONG RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD, REGSAM, HKEY* result) {
    if (!result) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    bool ok;
    std::wstring path = fullPath(root, subKey, ok);
    if (!ok) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    // The Run key opens even when no autostart entry exists yet, so the store is not searched for
    // it.
    bool run = isRunKey(path);
    if (!run) {
        // a key exists when its section exists in the store
        std::vector<wchar_t> names(65536);
        // With a null section the call returns all section names, each ended by a null character;
        // n is the number of characters filled in.
        DWORD n = GetPrivateProfileStringW(nullptr, nullptr, nullptr, names.data(), 65536, storeFile().c_str());
        bool found = false;
        for (DWORD i = 0; i < n && !found;) {
            std::wstring s(names.data() + i);
            // A deeper section also proves that its parents exist: with a section
            // "HKEY_CURRENT_USER\Software\KDX", opening "HKEY_CURRENT_USER\Software" succeeds. The
            // added backslash keeps "Soft" from matching "Software".
            found = lower(s) == lower(path) || lower(s).rfind(lower(path) + L"\\", 0) == 0;
            i += static_cast<DWORD>(s.size()) + 1;
        }
        if (!found) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    }
    *result = reinterpret_cast<HKEY>(new Key{path, run});
    return static_cast<LONG>(ERROR_SUCCESS);
}

// Writes nothing to the store. The section comes into being with the first RegSetValueExW, so
// until then RegOpenKeyExW does not find a newly created key, unless it is the Run key or has
// stored subkeys.
LONG RegCreateKeyExW(HKEY root, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, SECURITY_ATTRIBUTES*, HKEY* result,
                     LPDWORD disposition) {
    if (!result) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    bool ok;
    std::wstring path = fullPath(root, subKey, ok);
    if (!ok) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    if (disposition) *disposition = 1;  // created (or opened; callers do not tell them apart)
    *result = reinterpret_cast<HKEY>(new Key{path, isRunKey(path)});
    return static_cast<LONG>(ERROR_SUCCESS);
}

LONG RegCloseKey(HKEY key) {
    // For a root handle resolve gives null, and deleting null does nothing, so closing a root is
    // harmless.
    delete resolve(key);
    return static_cast<LONG>(ERROR_SUCCESS);
}

LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataBytes) {
    Key* k = resolve(key);
    if (!k) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    std::wstring valueName = name ? name : L"";
    std::wstring text;
    DWORD t = REG_SZ;
    if (k->run) {
        if (!readRunValue(valueName, text)) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    } else {
        std::vector<wchar_t> buf(32768);
        // The \x01 default marks a value that is absent. The unnamed value of a key is kept under
        // "@", here and in the set and delete calls.
        DWORD n = GetPrivateProfileStringW(k->path.c_str(), valueName.empty() ? L"@" : valueName.c_str(), L"\x01",
                                           buf.data(), 32768, storeFile().c_str());
        std::wstring stored(buf.data(), n);
        // The shortest text that RegSetValueExW stores is "sz:", an empty string, so anything
        // under three characters is treated as absent.
        if (stored == L"\x01" || stored.size() < 3) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
        if (stored.rfind(L"dword:", 0) == 0) {
            t = REG_DWORD;
            // Skips the six characters of "dword:" and reads the rest as hex, so "dword:0000000a"
            // gives 10.
            DWORD v = static_cast<DWORD>(std::wcstoul(stored.c_str() + 6, nullptr, 16));
            if (type) *type = t;
            if (!dataBytes) return static_cast<LONG>(ERROR_SUCCESS);
            if (!data) {
                *dataBytes = 4;
                return static_cast<LONG>(ERROR_SUCCESS);
            }
            if (*dataBytes < 4) {
                *dataBytes = 4;
                return static_cast<LONG>(ERROR_MORE_DATA);
            }
            std::memcpy(data, &v, 4);
            *dataBytes = 4;
            return static_cast<LONG>(ERROR_SUCCESS);
        }
        // Text without a known prefix is returned whole.
        text = stored.rfind(L"sz:", 0) == 0 ? stored.substr(3) : stored;
    }
    if (type) *type = t;
    // REG_SZ data travels as UTF-16LE with its terminator, as callers size it.
    std::u16string u16;
    for (wchar_t c : text) {
        uint32_t v = static_cast<uint32_t>(c);
        if (v >= 0x10000) {
            // Splits a character above U+FFFF into a surrogate pair. For U+1F600 the remainder is
            // 0xF600, whose upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give
            // 0xDE00.
            v -= 0x10000;
            u16.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            u16.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            u16.push_back(static_cast<char16_t>(v));
        }
    }
    u16.push_back(u'\0');
    // Size in bytes including the terminator: "ab" needs 6. Callers can ask for it with null data,
    // and a buffer that is too small gets it along with ERROR_MORE_DATA and no partial copy.
    DWORD need = static_cast<DWORD>(u16.size() * 2);
    if (!dataBytes) return static_cast<LONG>(ERROR_SUCCESS);
    if (!data) {
        *dataBytes = need;
        return static_cast<LONG>(ERROR_SUCCESS);
    }
    if (*dataBytes < need) {
        *dataBytes = need;
        return static_cast<LONG>(ERROR_MORE_DATA);
    }
    std::memcpy(data, u16.data(), need);
    *dataBytes = need;
    return static_cast<LONG>(ERROR_SUCCESS);
}

// Encodes the value as prefixed text that RegQueryValueExW can decode. REG_EXPAND_SZ shares the
// "sz:" prefix with REG_SZ and so reads back as REG_SZ.
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD dataBytes) {
    Key* k = resolve(key);
    if (!k) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    std::wstring valueName = name ? name : L"";
    std::wstring stored;
    if (type == REG_DWORD) {
        if (!data || dataBytes < 4) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
        DWORD v;
        // Copied rather than cast, as the caller's bytes need not be aligned for a DWORD.
        std::memcpy(&v, data, 4);
        wchar_t buf[16];
        std::swprintf(buf, 16, L"%08x", v);
        stored = std::wstring(L"dword:") + buf;
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // data is UTF-16LE as the callers pass it on the original platform
        std::wstring text;
        const BYTE* p = data;
        // Reads two bytes at a time up to the first null or the end of the data, so a terminator
        // is optional and an odd last byte is ignored. Null data gives an empty string.
        for (DWORD i = 0; p && i + 1 < dataBytes; i += 2) {
            uint32_t c = p[i] | (p[i + 1] << 8);
            if (c == 0) break;
            if (c >= 0xD800 && c <= 0xDBFF && i + 3 < dataBytes) {
                uint32_t lo = p[i + 2] | (p[i + 3] << 8);
                // Joins a surrogate pair: 0xD83D 0xDE00 becomes 0x10000 + 0xF400 + 0x200 =
                // 0x1F600. The extra step below moves past the second half.
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            }
            text.push_back(static_cast<wchar_t>(c));
        }
        if (k->run)
            return writeRunValue(valueName, text) ? static_cast<LONG>(ERROR_SUCCESS)
                                                  : static_cast<LONG>(ERROR_ACCESS_DENIED);
        stored = L"sz:" + text;
    } else {
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    }
    // The store's folder may not exist before the first write.
    if (!kdx::MakeDirs(kdx::ConfigHome() + "/kdx", 0700)) return static_cast<LONG>(ERROR_ACCESS_DENIED);
    BOOL ok = WritePrivateProfileStringW(k->path.c_str(), valueName.empty() ? L"@" : valueName.c_str(), stored.c_str(),
                                         storeFile().c_str());
    return ok ? static_cast<LONG>(ERROR_SUCCESS) : static_cast<LONG>(ERROR_ACCESS_DENIED);
}

LONG RegDeleteValueW(HKEY key, LPCWSTR name) {
    Key* k = resolve(key);
    if (!k) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    std::wstring valueName = name ? name : L"";
    if (k->run) {
        // Each Run value is a file of its own, so deleting the value means removing that file.
        return unlink(desktopFile(valueName).c_str()) == 0 ? static_cast<LONG>(ERROR_SUCCESS)
                                                           : static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    }
    // A null string tells the profile function to remove the entry instead of emptying it.
    WritePrivateProfileStringW(k->path.c_str(), valueName.empty() ? L"@" : valueName.c_str(), nullptr,
                               storeFile().c_str());
    return static_cast<LONG>(ERROR_SUCCESS);
}
