#pragma once
// A field of a packed record named by a text (a request key, a table
// column): where it lies and what it holds. A table of these lets one loop
// fill a record from named values, so the mapping of each record is data
// and the reading of each kind of value is written once.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

enum class RecordFieldKind : uint8_t {
    kInt,    // an integer of 1, 2 or 4 bytes
    kFloat,  // float32
    kText,   // a char array holding a NUL-terminated text
};

struct RecordField {
    const char* name;
    uint16_t offset;
    uint16_t size;
    RecordFieldKind kind;
};

template <typename T>
constexpr RecordFieldKind RecordFieldKindOf() {
    if constexpr (std::is_array_v<T>)
        return RecordFieldKind::kText;
    else if constexpr (std::is_floating_point_v<T>)
        return RecordFieldKind::kFloat;
    else
        return RecordFieldKind::kInt;
}

#define KDX_RECORD_FIELD(Rec, member, name)                                   \
    RecordField {                                                             \
        name, uint16_t(offsetof(Rec, member)), uint16_t(sizeof(Rec::member)), \
            RecordFieldKindOf<decltype(Rec::member)>()                        \
    }

inline char* RecordFieldAt(void* record, const RecordField& field) { return static_cast<char*>(record) + field.offset; }

// The records are little-endian: a field narrower than the value takes its
// low bytes, which is what a cast to the field's type keeps.
inline void StoreRecordInt(void* record, const RecordField& field, int64_t value) {
    static_assert(std::endian::native == std::endian::little);
    std::memcpy(RecordFieldAt(record, field), &value, field.size);
}

inline void StoreRecordFloat(void* record, const RecordField& field, float value) {
    std::memcpy(RecordFieldAt(record, field), &value, sizeof value);
}
