#pragma once
// A query result that the caller walks forward: RecordCount, MoveFirst, EOF,
// MoveNext, fields by name (any letter case) or index, NULL as a value.
//
// A record set over one table may also be edited in place: SetField changes
// the current row, and the change is written to the table when the walk
// moves on (MoveNext, MoveFirst), on Update and on Close. Rows are held in
// memory, so a walk never blocks other users of the connection.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/result.h"
#include "platform/db/value.h"

namespace kdx::db {

struct ConnectionState;

class RecordSet {
public:
    RecordSet();
    ~RecordSet();
    RecordSet(RecordSet&&) noexcept;
    RecordSet& operator=(RecordSet&&) noexcept;
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;

    bool IsOpen() const { return open_; }
    long RecordCount() const { return open_ ? static_cast<long>(rowCount_) : -1; }
    int MoveFirst();
    int MoveNext();
    bool IsEOF() const { return !open_ || pos_ >= rowCount_; }

    int FieldCount() const { return static_cast<int>(names_.size()); }
    std::string FieldName(int index) const;
    int FieldIndex(std::string_view name) const;  // -1 when there is no such field
    // The current row's value; null for an unknown field or at EOF (check
    // FieldIndex or Find where that must be told apart).
    const Value& Field(int index) const;
    const Value& Field(std::string_view name) const;
    const Value* Find(std::string_view name) const;

    // Changes a field of the current row; kMisuse for an unknown field, at EOF
    // or on a result that does not come from exactly one table.
    int SetField(std::string_view name, Value value);
    int Update();  // writes pending changes of the current row now
    int Close();   // writes pending changes, then closes

private:
    friend class Connection;
    friend class Statement;
    friend struct RecordSetBuilder;

    bool open_ = false;
    size_t pos_ = 0;
    std::vector<std::string> names_;
    std::vector<std::string> origins_;      // source column of each field, for writing back
    std::vector<std::vector<Value>> rows_;  // one allocation per row: cheaper than one growing block
    size_t rowCount_ = 0;
    // Editing: the table and rowid of each row, when the result has them.
    std::shared_ptr<ConnectionState> state_;
    std::string table_;
    std::vector<int64_t> rowids_;
    std::vector<int> pending_;  // field indexes changed on the current row
};

}  // namespace kdx::db
