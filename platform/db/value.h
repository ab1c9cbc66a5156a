#pragma once
// A field or parameter value of the store: null, integer, real, text (UTF-8),
// date/time or bytes. Dates travel as OLE dates (days since 1899-12-30, the
// time of day as the fraction) and are stored as ISO text
// "YYYY-MM-DD HH:MM:SS", which sorts and compares like the dates themselves.
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kdx::db {

struct DateParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
};

// Calendar parts <-> OLE date. Parts out of range give false.
bool OleDateFromParts(const DateParts& parts, double* oleDate);
bool PartsFromOleDate(double oleDate, DateParts* parts);
// OLE date <-> the stored ISO form. The parser accepts "YYYY-MM-DD",
// "YYYY-MM-DD HH:MM[:SS]" (also with 'T') and "HH:MM[:SS]" (a time of day).
std::string IsoFromOleDate(double oleDate);
bool OleDateFromIso(std::string_view text, double* oleDate);

class Value {
public:
    enum class Type : uint8_t { Null, Integer, Real, Text, Date, Blob };

    Value() = default;
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) Value(T v)
        : type_(Type::Integer), int_(static_cast<int64_t>(v)) {}
    template <std::floating_point T>
    Value(T v) : type_(Type::Real) {
        real_ = static_cast<double>(v);
    }
    Value(const char* text) : type_(text ? Type::Text : Type::Null), text_(text ? text : "") {}
    Value(std::string text) : type_(Type::Text), text_(std::move(text)) {}
    Value(std::string_view text) : type_(Type::Text), text_(text) {}

    static Value Null() { return Value(); }
    static Value Date(double oleDate);
    static Value Date(const DateParts& parts);  // null when the parts are invalid
    static Value Blob(std::vector<uint8_t> bytes);

    Type type() const { return type_; }
    bool IsNull() const { return type_ == Type::Null; }

    // Conversions follow the readers of the server: null reads as 0 or the
    // empty text; text reads as a number the way the C library reads one.
    int32_t AsInt32() const { return static_cast<int32_t>(AsInt64()); }
    int64_t AsInt64() const;
    double AsReal() const;
    // Integers in decimal, reals in the shortest form that reads back the
    // same, dates as ISO text ("HH:MM:SS" alone for a time of day, the date
    // alone at midnight), bytes as they are.
    std::string AsText() const;
    // OLE date of a date value, of ISO text or of a number; 0 otherwise.
    double AsOleDate() const;
    std::vector<uint8_t> bytes() const;
    // The text of a text value (the bytes of a byte value) without a copy;
    // empty for other types.
    const std::string& text() const { return text_; }

    bool operator==(const Value& other) const;

private:
    // Reads rows into the values of the row before, reusing their texts' room.
    friend struct RecordSetBuilder;

    // Kept small: a record set holds one per field and row.
    Type type_ = Type::Null;
    union {
        int64_t int_ = 0;
        double real_;
    };
    std::string text_;  // text, or the bytes of a byte value
};

}  // namespace kdx::db
