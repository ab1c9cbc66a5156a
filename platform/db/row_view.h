#pragma once
// One row of a walk by Connection::ForEachRow, read where SQLite holds it:
// nothing is copied into a Value unless the field's type asks for a
// conversion. A RowView is valid only inside the call that receives it.
//
// Fields are numbered as in a RecordSet of the same query (-1, a field the
// query lacks, reads as NULL), and read with the conversions of Value:
// AsInt64 and Text give what Field(i).AsInt64() and Field(i).AsText() of a
// record set would.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/value.h"

struct sqlite3_value;

namespace kdx::db {

struct CachedStatement;

class RowView {
public:
    int FieldCount() const;
    int FieldIndex(std::string_view name) const;  // -1 when there is no such field
    bool IsNull(int field) const;
    int64_t AsInt64(int field) const;
    // A text field's bytes as SQLite holds them; other types as Value::AsText.
    // Valid until the next Text call on this row or the end of the row.
    std::string_view Text(int field) const;
    Value Field(int field) const;

private:
    friend class Connection;
    explicit RowView(const CachedStatement& q) : q_(q) {}
    // The SQLite column of a field, or -1.
    int Column(int field) const;
    // The field's value in the current row; nullptr for an unknown field.
    sqlite3_value* Cell(int field, bool* isDate) const;

    const CachedStatement& q_;
    mutable std::string converted_;
};

}  // namespace kdx::db
