#pragma once
// Text helpers shared by the table operations: conversions between the
// store's UTF-8 and the record fields' ANSI code page, the "fits or empty"
// rule of fixed record fields, id lists, and the Department text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kdx::tables {

// The store keeps UTF-8; record fields other than names are in the ANSI code page.
std::string DbToAnsi(std::string_view utf8);
std::string AnsiToDb(std::string_view ansi);
// Characters of a UTF-8 text (what "at most n characters" counts).
size_t Utf8Chars(std::string_view utf8);

// Copies text with its NUL into dst when it fits dstSize; otherwise dst is
// left as it was (zeroed by the caller): a text too long is stored empty,
// never cut.
bool FitField(char* dst, size_t dstSize, std::string_view text);
// The text of a fixed field, up to its NUL or the end of the field.
std::string FieldText(const char* field, size_t size);
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    return FieldText(field, N);
}
// The same without a copy, valid as long as the field.
std::string_view FieldView(const char* field, size_t size);
template <size_t N>
std::string_view FieldView(const char (&field)[N]) {
    return FieldView(field, N);
}
template <size_t N>
bool FitField(char (&dst)[N], std::string_view text) {
    return FitField(dst, N, text);
}

// "%u;%u;%u" of account, card start time and card end time.
std::string FormatDepartment(uint32_t account, uint32_t startTime, uint32_t endTime);
// Reads a Department text back into the three numbers: parts cut at ";",
// blanks trimmed; a missing part leaves its value; a text of 32 or more
// characters leaves all three. Returns how many parts were read.
int ParseDepartment(std::string_view text, uint32_t* account, uint32_t* startTime, uint32_t* endTime);

// The C library's reading of a decimal number: leading blanks and a sign,
// stops at the first other character, 0 without digits; saturates.
int64_t ReadInt64(std::string_view text);

// Group text: each id in decimal followed by sep. Reading keeps each run
// before a sep; text after the last sep is dropped.
std::string JoinIds(const std::vector<int>& ids, char sep = ';');
std::vector<int> SplitIds(std::string_view text, char sep = ';');

std::string_view Trim(std::string_view s);
std::vector<std::string_view> SplitTrimmed(std::string_view s, char sep);
// True when every character is a decimal digit and there is at least one.
bool IsDigits(std::string_view s);

// A device name as one safe folder-name component: separators, control
// characters and the names "." and ".." cannot escape the record folder.
std::wstring DeviceFolderName(const std::wstring& name);

}  // namespace kdx::tables
