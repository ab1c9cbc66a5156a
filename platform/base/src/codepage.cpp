// Sections: code page names / UTF-8 codec / iconv codec / Windows entry points / helpers
#include "platform/base/codepage.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/kernel.h"
#include "platform/base/paths.h"

// ---- code page names ---------------------------------------------------------------
namespace {
// Converts text between 8-bit code pages and wide characters, with its own codec for UTF-8 and
// iconv for the rest. The two Windows entry points check their arguments, turn the code page into
// an iconv name, convert everything into a temporary string and only then measure or copy it. The
// ToWide and ToNarrow helpers call them twice, once for the size and once for the data. What
// CP_ACP means is worked out on first use from the configuration file or the locale, then cached
// under this mutex.
std::mutex g_acpMutex;
// Empty means not worked out yet. Read and written only with g_acpMutex held.
std::optional<std::string> g_acpName;

// The all-blank case is tested first because b and e are then npos and cannot give a range.
// Stripping '\r' lets files with CRLF line ends parse like those with LF.
std::string trim(std::string s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    size_t e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The first CodePage= key of Data/config.ini, whichever section holds it.
std::string configuredCodePage() {
    // Runs with g_acpMutex held, and std::mutex is not recursive, so nothing called from here may
    // ask for the CP_ACP name.
    std::string path = kdx::MapPath(kdx::ProgramDirW() + L"Data\\config.ini");
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string raw;
    // Only the first 64 KiB are searched; a key beyond that is not seen. The second resize cuts
    // the buffer to what was really read.
    raw.resize(64 * 1024);
    in.read(raw.data(), static_cast<std::streamsize>(raw.size()));
    raw.resize(static_cast<size_t>(in.gcount()));
    // FF FE is the UTF-16LE byte order mark, so the text after it starts at index 2.
    if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF && static_cast<unsigned char>(raw[1]) == 0xFE) {
        std::string narrow;  // the key and its value are ASCII; dropping the high bytes is enough here
        // The low byte comes first in each pair. A character with a non-zero high byte becomes
        // '?', so it cannot pass for a line end or '='.
        for (size_t i = 2; i + 1 < raw.size(); i += 2) narrow.push_back(raw[i + 1] ? '?' : raw[i]);
        raw.swap(narrow);
    }
    size_t pos = 0;
    while (pos < raw.size()) {
        size_t eol = raw.find('\n', pos);
        std::string line = trim(raw.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos));
        pos = eol == std::string::npos ? raw.size() : eol + 1;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = trim(line.substr(0, eq));
        // The first match ends the search even when its value is empty; the caller then uses the
        // locale, as if there were no key.
        if (strcasecmp(key.c_str(), "CodePage") == 0) return trim(line.substr(eq + 1));
    }
    return {};
}

std::string localeCodeset() {
    // Reads the character set from the environment's locale through a separate locale object, so
    // the process's own locale is left unchanged.
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (!loc) return "UTF-8";
    std::string cs = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
    // ANSI_X3.4-1968 is the name glibc gives ASCII in the C locale.
    if (cs.empty() || cs == "ANSI_X3.4-1968" || cs == "ASCII") return "UTF-8";
    return cs;
}

bool isUtf8Name(const std::string& n) {
    return strcasecmp(n.c_str(), "UTF-8") == 0 || strcasecmp(n.c_str(), "UTF8") == 0 ||
           strcasecmp(n.c_str(), "CP65001") == 0;
}

// Returns the iconv name for a code page, or empty when it is UTF-8.
std::string iconvNameFor(UINT cp) {
    if (cp == CP_UTF8) return {};
    // The OEM and thread code pages have no setting of their own here and follow CP_ACP.
    if (cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP) {
        std::string n = kdx::AnsiCodePageName();
        return isUtf8Name(n) ? std::string() : n;
    }
    if (cp == 20127) return "ASCII";
    if (cp == 28591) return "ISO-8859-1";
    // For example 936 gives "CP936". A number iconv does not know is found out only when the
    // converter is opened.
    return "CP" + std::to_string(cp);
}

// ---- UTF-8 codec ---------------------------------------------------------------------------
bool decodeUtf8(const unsigned char* s, size_t n, bool strict, std::wstring& out) {
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int len = 0;
        // min is the smallest code point that needs this length. It rejects overlong forms: C0 80
        // decodes to 0, which is below 0x80.
        uint32_t cp = 0, min = 0;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
            min = 0x10000;
        }
        // A stray continuation byte leaves len at 0. The length test comes before the loop so that
        // a sequence cut off at the end is never read past n.
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!ok) {
            if (strict) return false;
            out.push_back(0xFFFD);
            // Skips one byte, not len, so that a valid character right after the damage survives:
            // E4 B8 41 gives two U+FFFD and then 'A'.
            ++i;
            continue;
        }
        // No surrogate pairs are made; this relies on the 32-bit wchar_t of Linux.
        out.push_back(static_cast<wchar_t>(cp));
        i += len;
    }
    return true;
}

bool encodeUtf8(const wchar_t* s, size_t n, bool strict, std::string& out) {
    for (size_t i = 0; i < n; ++i) {
        uint32_t cp = static_cast<uint32_t>(s[i]);
        // Surrogates are not characters in 32-bit wide text. Unless strict, each one becomes
        // U+FFFD, written as EF BF BD.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            if (strict) return false;
            cp = 0xFFFD;
        }
        if (cp < 0x80)
            out.push_back(static_cast<char>(cp));
        else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // The lead byte takes the top bits and each following byte six more: 0x4E2D gives E4
            // B8 AD.
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return true;
}

// ---- iconv codec -------------------------------------------------------------------------------
struct Iconv {
    iconv_t cd;
    Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Iconv() {
        // iconv_open reports failure as -1, which must not be passed to iconv_close.
        if (ok()) iconv_close(cd);
    }
    bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
    // A copy would close the same descriptor twice.
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
};

// 1: converted; 0: invalid input under strict; -1: unknown code page
int decodeIconv(const std::string& name, const char* s, size_t n, bool strict, std::wstring& out) {
    Iconv cv("WCHAR_T", name.c_str());
    if (!cv.ok()) return -1;
    char* in = const_cast<char*>(s);
    size_t inLeft = n;
    std::vector<wchar_t> buf(64);
    while (inLeft > 0) {
        char* outp = reinterpret_cast<char*>(buf.data());
        size_t outLeft = buf.size() * sizeof(wchar_t);
        size_t r = iconv(cv.cd, &in, &inLeft, &outp, &outLeft);
        // Runs before the result is checked, because iconv may have converted part of the input
        // before it stopped. With 4-byte wchar_t, 248 of 256 bytes left means two characters to
        // append.
        out.append(buf.data(), (buf.size() * sizeof(wchar_t) - outLeft) / sizeof(wchar_t));
        if (r != static_cast<size_t>(-1)) break;
        // A full buffer is no error: iconv has moved in and inLeft forward, so the next round
        // carries on from there.
        if (errno == E2BIG) continue;
        if (strict) return 0;
        out.push_back(0xFFFD);  // EILSEQ or a truncated sequence at the end
        ++in;
        --inLeft;
        // Puts the converter back in its initial state, so the bad bytes do not affect how the
        // rest is read.
        iconv(cv.cd, nullptr, nullptr, nullptr, nullptr);
    }
    return 1;
}

int encodeIconv(const std::string& name, const wchar_t* s, size_t n, bool strict, const char* defChar,
                bool& usedDefault, std::string& out) {
    Iconv cv(name.c_str(), "WCHAR_T");
    if (!cv.ok()) return -1;
    char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(s));
    size_t inLeft = n * sizeof(wchar_t);
    char buf[256];
    while (inLeft > 0) {
        char* outp = buf;
        size_t outLeft = sizeof buf;
        size_t r = iconv(cv.cd, &in, &inLeft, &outp, &outLeft);
        out.append(buf, sizeof buf - outLeft);
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        if (strict) return 0;
        // Only the first byte of the default character is used; without one it is '?'.
        out.push_back(defChar && *defChar ? *defChar : '?');
        usedDefault = true;
        in += sizeof(wchar_t);
        // Skips the whole wide character that failed; min keeps the unsigned count from wrapping
        // below zero.
        inLeft -= std::min(inLeft, sizeof(wchar_t));
        iconv(cv.cd, nullptr, nullptr, nullptr, nullptr);
    }
    return 1;
}
}  // namespace

namespace kdx {
std::string AnsiCodePageName() {
    std::lock_guard lk(g_acpMutex);
    // The file and the locale are consulted once; later changes to them go unnoticed until
    // SetAnsiCodePage clears the name.
    if (!g_acpName) {
        std::string cfg = configuredCodePage();
        g_acpName = cfg.empty() ? localeCodeset() : cfg;
    }
    return *g_acpName;
}
void SetAnsiCodePage(const std::string& iconvName) {
    std::lock_guard lk(g_acpMutex);
    if (iconvName.empty())
        g_acpName.reset();
    else
        g_acpName = iconvName;
}
}  // namespace kdx

UINT GetACP() {
    std::string n = kdx::AnsiCodePageName();
    if (isUtf8Name(n)) return CP_UTF8;
    // "CP936" gives 936.
    if (strncasecmp(n.c_str(), "CP", 2) == 0) return static_cast<UINT>(std::strtoul(n.c_str() + 2, nullptr, 10));
    if (strcasecmp(n.c_str(), "GBK") == 0 || strcasecmp(n.c_str(), "GB2312") == 0) return 936;
    if (strcasecmp(n.c_str(), "BIG5") == 0) return 950;
    // Any other character set is reported as 1252. Conversions under CP_ACP use the name, not this
    // number.
    return 1252;
}

// ---- Windows entry points ----------------------------------------------------------------------
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen) {
    if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the NUL is converted and counted too, so "ab" gives 3. With an explicit length no
    // terminator is added.
    size_t n = srcLen == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLen);
    bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
    std::wstring out;
    std::string name = iconvNameFor(codePage);
    int r = name.empty() ? (decodeUtf8(reinterpret_cast<const unsigned char*>(src), n, strict, out) ? 1 : 0)
                         : decodeIconv(name, src, n, strict, out);
    if (r <= 0) {
        SetLastError(r == 0 ? ERROR_NO_UNICODE_TRANSLATION : ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The size query does the full conversion, so it fails on the same bad input as the real call.
    if (dstLen == 0) return static_cast<int>(out.size());
    // A short buffer is left untouched rather than partly filled.
    if (out.size() > static_cast<size_t>(dstLen)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::wmemcpy(dst, out.data(), out.size());
    return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen, LPCSTR defaultChar,
                        LPBOOL usedDefaultChar) {
    // Cleared before the checks, so it reads FALSE after any failure.
    if (usedDefaultChar) *usedDefaultChar = FALSE;
    if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = srcLen == -1 ? std::wcslen(src) + 1 : static_cast<size_t>(srcLen);
    bool strict = (flags & WC_ERR_INVALID_CHARS) != 0;
    std::string out;
    std::string name = iconvNameFor(codePage);
    bool usedDefault = false;
    int r = name.empty() ? (encodeUtf8(src, n, strict, out) ? 1 : 0)
                         : encodeIconv(name, src, n, strict, defaultChar, usedDefault, out);
    if (r <= 0) {
        SetLastError(r == 0 ? ERROR_NO_UNICODE_TRANSLATION : ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Set for a size query as well. The UTF-8 path never reports a default character, even when it
    // writes U+FFFD.
    if (usedDefaultChar) *usedDefaultChar = usedDefault ? TRUE : FALSE;
    if (dstLen == 0) return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(dstLen)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, out.data(), out.size());
    return static_cast<int>(out.size());
}

// ---- helpers ----------------------------------------------------------------------------------
namespace kdx {
std::wstring ToWide(std::string_view text, UINT codePage) {
    // Needed because the entry point treats a length of 0 as an invalid parameter.
    if (text.empty()) return {};
    // Without the strict flag malformed bytes become U+FFFD. An unknown code page gives an empty
    // string.
    int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}
std::string ToNarrow(std::wstring_view text, UINT codePage) {
    if (text.empty()) return {};
    // The view need not end in NUL, so its length is passed and the result holds no extra
    // terminator.
    int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}
}  // namespace kdx
