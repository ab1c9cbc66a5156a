// Sections: file model (load, save) / lookups / Windows entry points (wide, 8-bit)
#include "platform/base/profile.h"

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/kernel.h"
#include "platform/base/paths.h"

namespace {
// Profile files are small; anything larger is not one of ours.
constexpr size_t kMaxProfileBytes = 8 * 1024 * 1024;

// Reads and writes INI-style settings files through the Windows profile calls. Each call loads the
// whole file into a list of lines, and a change is made in that list and saved in the encoding the
// file was read in, so comments and unknown lines survive. Nothing is cached between calls. The
// mutex is held from load to save, so two threads cannot overwrite each other's changes. It is not
// recursive: the 8-bit and integer calls leave the locking to the wide string calls they forward
// to.
std::mutex g_profileMutex;  // one writer at a time within the process

// Recorded by load so that save can write the same form back. Ansi covers files without a byte
// order mark, and new ones.
enum class Encoding { Ansi, Utf8Bom, Utf16Bom };

// text is what save writes; section and key are parsed copies used only for lookups. Replace a
// Line as a whole through parseLine, or the copies and the text drift apart.
struct Line {
    std::wstring text;     // the line as it stands (without its end)
    std::wstring section;  // for a section header: its name
    std::wstring key;      // for a key line: the key (trimmed)
    bool isSection = false;
    bool isKey = false;
};

struct Profile {
    Encoding enc = Encoding::Ansi;
    std::vector<Line> lines;
};

std::wstring trim(const std::wstring& s) {
    size_t b = s.find_first_not_of(L" \t\r\n");
    size_t e = s.find_last_not_of(L" \t\r\n");
    return b == std::wstring::npos ? std::wstring() : s.substr(b, e - b + 1);
}

bool iequals(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}

// Sorts a line by its trimmed form but keeps the text untouched, so indentation survives a save.
// "[ Net ] x" is the section "Net". Comments, blank lines, a '[' without ']' and lines without '='
// come back with neither flag set.
Line parseLine(const std::wstring& text) {
    Line l;
    l.text = text;
    std::wstring t = trim(text);
    if (t.size() >= 2 && t.front() == L'[') {
        size_t close = t.find(L']');
        if (close != std::wstring::npos) {
            l.isSection = true;
            l.section = trim(t.substr(1, close - 1));
        }
        return l;
    }
    if (t.empty() || t[0] == L';') return l;
    // The first '=' divides the line, so "path=a=b" has the key "path" and the value "a=b".
    size_t eq = t.find(L'=');
    if (eq == std::wstring::npos) return l;
    l.isKey = true;
    l.key = trim(t.substr(0, eq));
    return l;
}

// Call only for lines with isKey set, which guarantees an '='. The value is cut from the text on
// each call.
std::wstring valueOf(const Line& l) {
    size_t eq = l.text.find(L'=');
    std::wstring v = trim(l.text.substr(eq + 1));
    // One matching pair of quotes is removed after trimming, which lets a quoted value keep its
    // outer spaces. The size test stops a lone quote from counting as a pair.
    if (v.size() >= 2 && (v.front() == L'"' || v.front() == L'\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

// Gives no value when the bounded read fails; an empty file is a valid profile without lines.
std::optional<Profile> load(const std::string& path) {
    std::string raw;
    if (!kdx::ReadFileBounded(path, raw, kMaxProfileBytes)) return std::nullopt;
    Profile p;
    std::wstring text;
    auto* u = reinterpret_cast<const unsigned char*>(raw.data());
    if (raw.size() >= 2 && u[0] == 0xFF && u[1] == 0xFE) {
        p.enc = Encoding::Utf16Bom;
        // The bound skips an odd byte at the end instead of reading past it.
        for (size_t i = 2; i + 1 < raw.size(); i += 2) {
            uint32_t c = u[i] | (u[i + 1] << 8);
            if (c >= 0xD800 && c <= 0xDBFF && i + 3 < raw.size()) {
                uint32_t lo = u[i + 2] | (u[i + 3] << 8);
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    // wchar_t holds a full code point on this platform, so surrogate pairs are
                    // joined: D83D DE00 gives 10000 + F400 + 200 = 1F600 hex. A surrogate without
                    // its partner is stored as it is.
                    c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                    i += 2;
                }
            }
            text.push_back(static_cast<wchar_t>(c));
        }
    } else if (raw.size() >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
        p.enc = Encoding::Utf8Bom;
        text = kdx::ToWide(std::string_view(raw).substr(3), CP_UTF8);
    } else {
        text = kdx::ToWide(raw, CP_ACP);
    }
    size_t pos = 0;
    // A newline at the very end adds no empty line, so repeated load and save does not make the
    // file grow.
    while (pos < text.size()) {
        size_t eol = text.find(L'\n', pos);
        std::wstring line = text.substr(pos, eol == std::wstring::npos ? std::wstring::npos : eol - pos);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        p.lines.push_back(parseLine(line));
        pos = eol == std::wstring::npos ? text.size() : eol + 1;
    }
    return p;
}

bool save(const std::string& path, const Profile& p) {
    std::wstring text;
    for (const auto& l : p.lines) {
        text += l.text;
        // Each line gets CR LF, including lines that were read with a bare LF and a last line that
        // had no end.
        text += L"\r\n";
    }
    std::string bytes;
    if (p.enc == Encoding::Utf16Bom) {
        bytes = "\xFF\xFE";
        for (wchar_t wc : text) {
            uint32_t c = static_cast<uint32_t>(wc);
            auto put = [&](uint32_t v) {
                bytes.push_back(static_cast<char>(v & 0xFF));
                bytes.push_back(static_cast<char>((v >> 8) & 0xFF));
            };
            // The reverse of the joining in load: 1F600 less 10000 is F600 hex, whose upper bits
            // give D83D and lower ten bits DE00.
            if (c >= 0x10000) {
                c -= 0x10000;
                put(0xD800 + (c >> 10));
                put(0xDC00 + (c & 0x3FF));
            } else {
                put(c);
            }
        }
    } else if (p.enc == Encoding::Utf8Bom) {
        bytes = "\xEF\xBB\xBF" + kdx::ToNarrow(text, CP_UTF8);
    } else {
        bytes = kdx::ToNarrow(text, CP_ACP);
    }
    return kdx::WriteFileAtomic(path, bytes);
}

// Index of the section header line, or -1.
long findSection(const Profile& p, const std::wstring& section) {
    // With duplicate sections the first one in the file is used for reading and writing; later
    // ones are not looked at.
    for (size_t i = 0; i < p.lines.size(); ++i)
        if (p.lines[i].isSection && iequals(p.lines[i].section, section)) return static_cast<long>(i);
    return -1;
}

// The line range [first, end) of a section's body.
size_t sectionEnd(const Profile& p, size_t header) {
    size_t i = header + 1;
    while (i < p.lines.size() && !p.lines[i].isSection) ++i;
    return i;
}

// A header of -1 is allowed and gives -1, so the result of findSection can be passed straight in.
// The first of several equal keys wins.
long findKey(const Profile& p, long header, const std::wstring& key) {
    if (header < 0) return -1;
    size_t end = sectionEnd(p, static_cast<size_t>(header));
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i)
        if (p.lines[i].isKey && iequals(p.lines[i].key, key)) return static_cast<long>(i);
    return -1;
}

// Copies a NUL-separated list, double-NUL terminated; truncation as the original.
DWORD copyList(const std::vector<std::wstring>& items, LPWSTR buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    // Even an empty list needs two NULs, so a single character can only hold an empty string.
    if (size < 2) {
        buffer[0] = L'\0';
        return 0;
    }
    DWORD pos = 0;
    for (const auto& it : items) {
        // One place stays reserved for the closing NUL. With size 6, "ab" fills positions 0 to 2;
        // "cdef" no longer fits, room is 2, so "c" and a NUL follow, then the closing NUL at 5.
        // The result is size - 2 = 4, the sign of a cut list.
        if (pos + it.size() + 1 > size - 1) {
            DWORD room = size - 1 - pos;
            if (room > 0) {
                std::wmemcpy(buffer + pos, it.data(), room - 1);
                buffer[pos + room - 1] = L'\0';
            }
            buffer[size - 1] = L'\0';
            return size - 2;
        }
        std::wmemcpy(buffer + pos, it.data(), it.size());
        pos += static_cast<DWORD>(it.size());
        buffer[pos++] = L'\0';
    }
    buffer[pos] = L'\0';
    // The count includes the NUL of each item but not the closing one: "ab" and "c" give 5.
    return pos;
}

// Returns the characters copied without the NUL. "hello" into 4 places leaves "hel" and returns 3.
DWORD copyString(const std::wstring& s, LPWSTR buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    DWORD n = static_cast<DWORD>(std::min<size_t>(s.size(), size - 1));
    std::wmemcpy(buffer, s.data(), n);
    buffer[n] = L'\0';
    return n;
}
}  // namespace

// ---- Windows entry points (wide) -------------------------------------------------------------
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName) {
    std::lock_guard lk(g_profileMutex);
    // A file that cannot be loaded behaves like one without entries, so the caller gets the
    // default or an empty list.
    std::optional<Profile> p = fileName ? load(kdx::MapPath(fileName)) : std::nullopt;
    // A null section asks for all section names, a null key for all keys of one section; both
    // answers are NUL-separated lists.
    if (!section) {
        std::vector<std::wstring> names;
        if (p)
            for (auto& l : p->lines)
                if (l.isSection) names.push_back(l.section);
        return copyList(names, buffer, size);
    }
    long header = p ? findSection(*p, section) : -1;
    if (!key) {
        std::vector<std::wstring> keys;
        if (header >= 0) {
            size_t end = sectionEnd(*p, static_cast<size_t>(header));
            for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i)
                if (p->lines[i].isKey) keys.push_back(p->lines[i].key);
        }
        return copyList(keys, buffer, size);
    }
    long at = header >= 0 ? findKey(*p, header, key) : -1;
    if (at >= 0) return copyString(valueOf(p->lines[static_cast<size_t>(at)]), buffer, size);
    // Trailing spaces are dropped from the default only; values found in the file are trimmed by
    // valueOf.
    std::wstring def = defaultValue ? defaultValue : L"";
    while (!def.empty() && def.back() == L' ') def.pop_back();
    return copyString(def, buffer, size);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
    wchar_t buf[64];
    // The control character serves as a default that marks a missing key. That keeps it apart from
    // a key with an empty value, which parses as 0 instead of giving defaultValue.
    DWORD n = GetPrivateProfileStringW(section, key, L"\x01", buf, 64, fileName);
    if (n == 1 && buf[0] == L'\x01') return static_cast<UINT>(defaultValue);
    const wchar_t* s = buf;
    bool neg = false;
    if (*s == L'-') {
        neg = true;
        ++s;
    } else if (*s == L'+')
        ++s;
    long long v = 0;
    // "0x1F" gives 31 and "12px" gives 12, as parsing stops at the first character that is no
    // digit. The sign is read beforehand and applies to both forms.
    if (s[0] == L'0' && (s[1] == L'x' || s[1] == L'X')) {
        for (s += 2; std::iswxdigit(*s); ++s)
            v = v * 16 + (std::iswdigit(*s) ? *s - L'0' : std::towlower(*s) - L'a' + 10);
    } else {
        // The limit ends the loop before a long run of digits can overflow v.
        for (; std::iswdigit(*s) && v < 0x100000000LL; ++s) v = v * 10 + (*s - L'0');
    }
    return static_cast<UINT>(neg ? -v : v);
}

// A null key deletes the section and a null value deletes the key. Deleting something absent
// succeeds without touching the file.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
    if (!section || !fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lk(g_profileMutex);
    std::string path = kdx::MapPath(fileName);
    Profile p = load(path).value_or(Profile{});
    long header = findSection(p, section);
    if (!key) {  // delete the whole section
        if (header < 0) return TRUE;
        size_t end = sectionEnd(p, static_cast<size_t>(header));
        // Everything up to the next header goes, including comments and blank lines in the body.
        p.lines.erase(p.lines.begin() + header, p.lines.begin() + static_cast<long>(end));
    } else if (!value) {  // delete one key
        long at = findKey(p, header, key);
        if (at < 0) return TRUE;
        p.lines.erase(p.lines.begin() + at);
    } else {
        Line l = parseLine(std::wstring(key) + L"=" + value);
        long at = findKey(p, header, key);
        if (at >= 0) {
            // The whole line is replaced, so the old spacing around '=' and the old spelling of
            // the key are lost.
            p.lines[static_cast<size_t>(at)] = l;
        } else if (header >= 0) {
            // The new key goes before the blank lines that close the section. With [A], x=1, a
            // blank line and [B], the end moves from 3 back to 2, and the gap before [B] stays.
            size_t end = sectionEnd(p, static_cast<size_t>(header));
            while (end > static_cast<size_t>(header) + 1 && trim(p.lines[end - 1].text).empty()) --end;
            p.lines.insert(p.lines.begin() + static_cast<long>(end), l);
        } else {
            p.lines.push_back(parseLine(L"[" + std::wstring(section) + L"]"));
            p.lines.push_back(l);
        }
    }
    if (!save(path, p)) {
        SetLastError(kdxErrnoToWin32(errno));
        return FALSE;
    }
    return TRUE;
}

// ---- Windows entry points (8-bit, in the ANSI code page) ---------------------------------------
namespace {
// Keeps null apart from an empty string, because null selects listing or deleting in the wide
// calls. The pointer from get() lives as long as this object; a temporary in an argument list
// lasts until the call is over.
struct WideArg {
    std::optional<std::wstring> s;
    explicit WideArg(LPCSTR a) {
        if (a) s = kdx::ToWide(a, CP_ACP);
    }
    LPCWSTR get() const { return s ? s->c_str() : nullptr; }
};
}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName) {
    if (!buffer || size == 0) return 0;
    std::vector<wchar_t> wide(size_t(size) + 2);
    DWORD n = GetPrivateProfileStringW(WideArg(section).get(), WideArg(key).get(), WideArg(defaultValue).get(),
                                       wide.data(), size, WideArg(fileName).get());
    bool list = !section || !key;
    // For a list, n stops before the closing NUL, so n + 1 takes it along. "ab" and "c" give n = 5
    // and 6 bytes to copy, and the return below subtracts one again to report 5.
    std::string narrow = kdx::ToNarrow(std::wstring_view(wide.data(), list ? n + 1 : n), CP_ACP);
    size_t copy = std::min<size_t>(narrow.size(), size - 1);
    std::memcpy(buffer, narrow.data(), copy);
    buffer[copy] = '\0';
    return static_cast<DWORD>(list && copy > 0 ? copy - 1 : copy);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    return GetPrivateProfileIntW(WideArg(section).get(), WideArg(key).get(), defaultValue, WideArg(fileName).get());
}

// Null arguments stay null through WideArg, so deleting a key or a section works here as in the
// wide call.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    return WritePrivateProfileStringW(WideArg(section).get(), WideArg(key).get(), WideArg(value).get(),
                                      WideArg(fileName).get());
}
