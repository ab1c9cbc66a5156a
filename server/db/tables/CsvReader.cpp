#include "server/db/tables/CsvReader.h"

#include "server/db/tables/TableText.h"

namespace kdx::tables {

CsvReader::CsvReader(std::string_view text) : text_(text) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
    lines_ = 1;
    for (char c : text_)
        if (c == '\n') ++lines_;
}

bool CsvReader::Next(CsvRecord& out) {
    while (pos_ < text_.size()) {
        out.fields.clear();  // keeps the vector's room for the next record
        out.error.clear();
        out.line = line_;
        std::string field;
        bool quoted = false, afterQuote = false, anyContent = false;
        auto endField = [&] {
            if (out.fields.size() >= kMaxFields) {
                if (out.error.empty()) out.error = "too many fields";
            } else {
                out.fields.push_back(quoted || afterQuote ? field : std::string(Trim(field)));
            }
            field.clear();
            afterQuote = false;
        };
        bool done = false;
        while (!done) {
            if (pos_ >= text_.size()) {
                if (quoted && out.error.empty()) out.error = "quoted field not closed";
                endField();
                break;
            }
            char c = text_[pos_++];
            if (quoted) {
                if (c == '"') {
                    if (pos_ < text_.size() && text_[pos_] == '"') {
                        field += '"';
                        ++pos_;
                    } else {
                        quoted = false;
                        afterQuote = true;
                    }
                } else {
                    if (c == '\n') ++line_;
                    field += c;
                }
                continue;
            }
            switch (c) {
            case ',':
                anyContent = true;
                endField();
                break;
            case '\n':
                ++line_;
                endField();
                done = true;
                break;
            case '\r':
                if (pos_ < text_.size() && text_[pos_] == '\n') break;  // CR LF
                if (!afterQuote) field += c;                            // a lone CR after a quoted field is blank
                break;
            case '"':
                if (!afterQuote && Trim(field).empty()) {
                    field.clear();
                    quoted = true;
                    anyContent = true;
                } else if (out.error.empty()) {
                    out.error = "stray quote";
                }
                break;
            default:
                if (afterQuote) {
                    if (c != ' ' && c != '\t' && out.error.empty()) out.error = "text after closing quote";
                } else {
                    field += c;
                    if (c != ' ' && c != '\t') anyContent = true;
                }
            }
        }
        if (!anyContent && out.error.empty()) continue;  // blank line
        return true;
    }
    return false;
}

}  // namespace kdx::tables
