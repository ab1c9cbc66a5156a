/*
 * Converts between stored text and the fixed, numeric and list forms of records, with no state
 * between calls. Number reading rests on ReadInt64, which reports no error but yields 0 or a limit
 * value, so ParseDepartment and SplitIds take malformed parts too. Trim, SplitTrimmed and
 * FieldView return views into the caller's memory, which must outlive them.
 */
#include "server/db/tables/TableText.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "platform/base/codepage.h"

namespace kdx::tables {

namespace {
// Every code page the program runs with keeps ASCII as it is, so the common
// all-ASCII field needs no round trip through wide text.
bool IsAscii(std::string_view s) {
    // The unsigned type matters: where char is signed, bytes from 0x80 up would be negative and
    // pass as ASCII.
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}
}  // namespace

std::string DbToAnsi(std::string_view utf8) {
    return IsAscii(utf8) ? std::string(utf8) : kdx::ToNarrow(kdx::Utf8ToWide(utf8), CP_ACP);
}
std::string AnsiToDb(std::string_view ansi) {
    return IsAscii(ansi) ? std::string(ansi) : kdx::WideToUtf8(kdx::ToWide(ansi, CP_ACP));
}

size_t Utf8Chars(std::string_view s) {
    size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character and are skipped: the two bytes C3 A9 count
    // as one.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

bool FitField(char* dst, size_t dstSize, std::string_view text) {
    // The NUL needs a byte of its own: a field of 8 takes 7 bytes of text and refuses 8.
    if (text.size() + 1 > dstSize) return false;
    std::memcpy(dst, text.data(), text.size());
    dst[text.size()] = '\0';
    return true;
}

std::string_view FieldView(const char* field, size_t size) {
    const void* end = std::memchr(field, 0, size);
    // A field filled to its last byte has no NUL; memchr then gives null and the whole size is
    // taken.
    return std::string_view(field, end ? size_t(static_cast<const char*>(end) - field) : size);
}

std::string FieldText(const char* field, size_t size) { return std::string(FieldView(field, size)); }

std::string FormatDepartment(uint32_t a, uint32_t s, uint32_t e) {
    // Room for three numbers of up to 10 digits and two separators; to_chars writes no NUL, so the
    // string is built from the end pointer.
    char buf[3 * 10 + 2];
    char* at = buf;
    for (uint32_t v : {a, s, e}) {
        if (at != buf) *at++ = ';';
        at = std::to_chars(at, buf + sizeof buf, v).ptr;
    }
    return std::string(buf, at);
}

std::string_view Trim(std::string_view s) {
    // " \t\r\n\v\f", tested directly: every CSV field of an import passes here.
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::vector<std::string_view> SplitTrimmed(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        size_t p = s.find(sep, start);
        // A separator at the end leaves an empty last part: "1; 2;" gives "1", "2" and "", and an
        // empty text gives one empty part.
        out.push_back(Trim(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start)));
        if (p == std::string_view::npos) break;
        start = p + 1;
    }
    return out;
}

bool IsDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

int64_t ReadInt64(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
    uint64_t v = 0;
    bool over = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Up to this bound v * 10 + 9 still fits in 64 bits. Beyond it v stays put and the
        // remaining digits are only skipped.
        if (v > (std::numeric_limits<uint64_t>::max() - 9) / 10)
            over = true;
        else
            v = v * 10 + uint64_t(text[i] - '0');
    }
    if (neg) {
        if (over || v > uint64_t(std::numeric_limits<int64_t>::max()) + 1) return std::numeric_limits<int64_t>::min();
        // The magnitude 2^63 does not fit a positive int64_t and so cannot be negated; the minimum
        // is returned directly.
        return v == uint64_t(std::numeric_limits<int64_t>::max()) + 1 ? std::numeric_limits<int64_t>::min()
                                                                      : -int64_t(v);
    }
    if (over || v > uint64_t(std::numeric_limits<int64_t>::max())) return std::numeric_limits<int64_t>::max();
    return int64_t(v);
}

int ParseDepartment(std::string_view text, uint32_t* account, uint32_t* start, uint32_t* end) {
    if (Utf8Chars(text) > 31) return 0;
    auto parts = SplitTrimmed(text, ';');
    // SplitTrimmed gives one empty part for an empty text, which would set the account to 0.
    if (text.empty()) return 0;
    int n = 0;
    if (parts.size() > 0) {
        *account = uint32_t(ReadInt64(parts[0]));
        ++n;
    }
    // An empty part still counts and stores 0: "5;;7" gives 5, 0 and 7 and returns 3.
    if (parts.size() > 1) {
        *start = uint32_t(uint64_t(ReadInt64(parts[1])));
        ++n;
    }
    if (parts.size() > 2) {
        *end = uint32_t(uint64_t(ReadInt64(parts[2])));
        ++n;
    }
    return n;
}

std::string JoinIds(const std::vector<int>& ids, char sep) {
    std::string s;
    for (int id : ids) {
        s += std::to_string(id);
        s += sep;
    }
    return s;
}

std::vector<int> SplitIds(std::string_view text, char sep) {
    std::vector<int> out;
    size_t start = 0;
    // "3;7;9" gives 3 and 7; an empty run adds a 0, so "3;;" gives 3 and 0.
    for (size_t p; (p = text.find(sep, start)) != std::string_view::npos; start = p + 1)
        out.push_back(int(ReadInt64(text.substr(start, p - start))));
    return out;
}

// Replaces bad characters first, then trims the ends: "a/b:c. " becomes "a_b_c", while ".." is
// trimmed to nothing and becomes "_".
std::wstring DeviceFolderName(const std::wstring& name) {
    std::wstring out;
    for (wchar_t c : name) {
        bool bad = c < 0x20 || c == 0x7F || c == L'/' || c == L'\\' || c == L':' || c == L'*' || c == L'?' ||
                   c == L'"' || c == L'<' || c == L'>' || c == L'|';
        out += bad ? L'_' : c;
    }
    // Trailing blanks and dots vanish on the original platform; here they
    // would make "." and ".." possible.
    while (!out.empty() && (out.back() == L' ' || out.back() == L'.')) out.pop_back();
    while (!out.empty() && out.front() == L' ') out.erase(out.begin());
    if (out.size() > 120) out.resize(120);
    if (out.empty() || out == L"." || out == L"..") out = L"_";
    return out;
}

}  // namespace kdx::tables
