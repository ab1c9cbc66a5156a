#include "server/db/tables/CsvReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "server/db/tables/TableText.h"

namespace kdx::tables {

namespace {
bool Blank(char c) { return c == ' ' || c == '\t'; }

// What a character is to a plain run of an unquoted field.
enum CharClass : uint8_t { kText, kBlank, kSpecial };
constexpr std::array<uint8_t, 256> kClasses = [] {
    std::array<uint8_t, 256> classes{};
    for (unsigned char c : {',', '\n', '\r', '"'}) classes[c] = kSpecial;
    for (unsigned char c : {' ', '\t'}) classes[c] = kBlank;
    return classes;
}();
uint8_t ClassOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }

// Drops the blanks around a field where it lies.
void TrimField(std::string& field) {
    const std::string_view kept = Trim(field);
    if (kept.size() == field.size()) return;
    if (kept.empty()) {
        field.clear();
        return;
    }
    const size_t from = size_t(kept.data() - field.data());
    field.erase(from + kept.size());
    field.erase(0, from);
}
}  // namespace

CsvReader::CsvReader(std::string_view text) : text_(text) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
    lines_ = 1;
    const char* end = text_.data() + text_.size();
    for (const char* at = text_.data(); at < end; ++at) {
        at = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
        if (!at) break;
        ++lines_;
    }
}

// Each field is read straight into a string the record already holds (its
// room kept from the records before), and plain runs of characters are
// copied whole: a large import reads every record through here, and a
// string made afresh per field was most of its cost.
bool CsvReader::Next(CsvRecord& out) {
    while (pos_ < text_.size()) {
        size_t count = 0;  // fields of this record so far, in out.fields' first slots
        out.error.clear();
        out.line = line_;
        std::string* field = nullptr;
        auto startField = [&] {
            if (count < kMaxFields) {
                if (count == out.fields.size()) out.fields.emplace_back();
                field = &out.fields[count];
            } else {
                field = &spare_;  // read and dropped
            }
            field->clear();
        };
        bool quoted = false, afterQuote = false, anyContent = false;
        auto endField = [&] {
            if (count >= kMaxFields) {
                if (out.error.empty()) out.error = "too many fields";
            } else {
                if (!quoted && !afterQuote) TrimField(*field);
                ++count;
            }
            afterQuote = false;
        };
        startField();
        bool done = false;
        while (!done) {
            if (pos_ >= text_.size()) {
                if (quoted && out.error.empty()) out.error = "quoted field not closed";
                endField();
                break;
            }
            if (quoted) {
                const size_t quote = std::min(text_.find('"', pos_), text_.size());
                const std::string_view run = text_.substr(pos_, quote - pos_);
                line_ += size_t(std::count(run.begin(), run.end(), '\n'));
                field->append(run);
                pos_ = quote;
                if (pos_ >= text_.size()) continue;
                ++pos_;
                if (pos_ < text_.size() && text_[pos_] == '"') {
                    *field += '"';
                    ++pos_;
                } else {
                    quoted = false;
                    afterQuote = true;
                }
                continue;
            }
            char c = text_[pos_++];
            switch (c) {
            case ',':
                anyContent = true;
                endField();
                startField();
                break;
            case '\n':
                ++line_;
                endField();
                done = true;
                break;
            case '\r':
                if (pos_ < text_.size() && text_[pos_] == '\n') break;  // CR LF
                if (!afterQuote) *field += c;                           // a lone CR after a quoted field is blank
                break;
            case '"':
                if (!afterQuote && Trim(*field).empty()) {
                    field->clear();
                    quoted = true;
                    anyContent = true;
                } else if (out.error.empty()) {
                    out.error = "stray quote";
                }
                break;
            default:
                if (afterQuote) {
                    if (!Blank(c) && out.error.empty()) out.error = "text after closing quote";
                    break;
                }
                size_t end = pos_ - 1;
                uint8_t seen = 0;
                for (uint8_t k; end < text_.size() && (k = ClassOf(text_[end])) != kSpecial; ++end) seen |= k == kText;
                if (seen) anyContent = true;
                field->append(text_.substr(pos_ - 1, end - (pos_ - 1)));
                pos_ = end;
            }
        }
        out.fields.resize(count);
        if (!anyContent && out.error.empty()) continue;  // blank line
        return true;
    }
    return false;
}

}  // namespace kdx::tables
