// The language file format: one "key=value" a line, UTF-8.
#include <cstdlib>
#include <string>

#include "common/CLanguage.h"
#include "platform/base/codepage.h"

namespace {

constexpr size_t kMaxLine = 4095;   // bytes of a line that are read
constexpr size_t kMaxUnits = 4095;  // characters of a key or value after conversion

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f'; }

std::wstring Trimmed(std::wstring s) {
    size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b])) ++b;
    while (e > b && IsSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Cuts a UTF-8 text to at most max bytes without splitting a character.
std::string_view CutUtf8(std::string_view s, size_t max) {
    if (s.size() <= max) return s;
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

// The program id before the first '-', read as atoi reads it (leading white
// space, a sign, digits; anything else reads as 0), without atoi's overflow.
long ProgramIdOf(std::string_view key) {
    std::string head(key.substr(0, key.find('-')));
    return std::strtol(head.c_str(), nullptr, 10);
}

void ParseLine(std::string_view line, int programId, int secondProgramId, LanguageStringMap& map) {
    // Runs between '=' characters; several in a row are one separator.
    std::string_view runs[2];
    int found = 0;
    size_t i = 0;
    while (found < 2) {
        while (i < line.size() && line[i] == '=') ++i;
        if (i >= line.size()) break;
        size_t end = line.find('=', i);
        if (end == std::string_view::npos) end = line.size();
        runs[found++] = line.substr(i, end - i);
        i = end;
    }
    if (found < 2) return;
    std::string_view key = runs[0];
    if (key.find('-') == std::string_view::npos) return;
    long pid = ProgramIdOf(key);
    if (pid != programId && pid != secondProgramId && pid != 0) return;
    std::wstring wkey = kdx::Utf8ToWide(key);
    std::wstring wvalue = kdx::Utf8ToWide(runs[1]);
    if (wkey.size() > kMaxUnits) wkey.resize(kMaxUnits);
    if (wvalue.size() > kMaxUnits) wvalue.resize(kMaxUnits);
    map.emplace(Trimmed(std::move(wkey)), Trimmed(std::move(wvalue)));
}

}  // namespace

void ParseLanguageText(std::string_view text, int programId, int secondProgramId, LanguageStringMap& map) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        ParseLine(CutUtf8(text.substr(start, end - start), kMaxLine), programId, secondProgramId, map);
        start = end + 1;
    }
}
