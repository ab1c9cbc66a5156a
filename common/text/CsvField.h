#pragma once
// One field of a comma-separated record as RFC 4180 wants it: a field that
// holds a comma, a double quote, CR or LF stands in double quotes with each
// quote doubled; any other field stands as it is. Works on the code units
// of any text (UTF-16, UTF-8, an 8-bit code page): the characters it looks
// at are ASCII, and no lead or trail unit of a multi-unit character is one
// of them. Header-only: the window library's CSV file and the server's
// report files both quote with it.
#include <string>
#include <string_view>

namespace kdx {

template <typename Char>
std::basic_string<Char> CsvField(std::basic_string_view<Char> field) {
    constexpr Char kSpecial[] = {Char(','), Char('"'), Char('\r'), Char('\n'), Char(0)};
    if (field.find_first_of(kSpecial) == std::basic_string_view<Char>::npos) return std::basic_string<Char>(field);
    std::basic_string<Char> quoted;
    quoted.reserve(field.size() + 2);
    quoted += Char('"');
    for (Char c : field) {
        if (c == Char('"')) quoted += Char('"');
        quoted += c;
    }
    quoted += Char('"');
    return quoted;
}

inline std::string CsvField(const std::string& field) { return CsvField(std::string_view(field)); }
inline std::wstring CsvField(const std::wstring& field) { return CsvField(std::wstring_view(field)); }

}  // namespace kdx
