#pragma once
// Reader of personnel CSV texts (RFC 4180): fields separated by ",", records
// by LF or CR LF; a field in double quotes may hold commas, line breaks and
// doubled quotes. Blanks around a field are trimmed (inside quotes they are
// kept). Records that are empty after trimming are skipped. A UTF-8 byte
// order mark at the start is dropped.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kdx::tables {

struct CsvRecord {
    size_t line = 0;  // physical line (from 1) the record starts on
    std::vector<std::string> fields;
    std::string error;  // non-empty: the record is malformed (fields unusable)
};

class CsvReader {
public:
    static constexpr size_t kMaxFields = 256;

    explicit CsvReader(std::string_view text);
    // The next non-empty record; false at the end of the text.
    bool Next(CsvRecord& out);
    // Physical lines of the whole text: line feeds plus one (so a final line
    // feed ends with an empty last line, which counts).
    size_t LineCount() const { return lines_; }

private:
    std::string_view text_;
    size_t pos_ = 0;
    size_t line_ = 1;
    size_t lines_ = 0;
    std::string spare_;  // fields past kMaxFields are read into it
};

}  // namespace kdx::tables
