#pragma once
// A query result that the caller walks forward: RecordCount, MoveFirst, EOF,
// MoveNext, fields by name (any letter case) or index, NULL as a value.
//
// Two kinds, chosen by the query call:
// - Static (Connection::Query, Statement::Query): every row is read when the
//   query runs and held in memory, so RecordCount is exact and a walk never
//   blocks other users of the connection. A static record set over one table
//   may also be edited in place: SetField changes the current row, and the
//   change is written to the table when the walk moves on (MoveNext,
//   MoveFirst), on Update and on Close.
// - Forward (Connection::QueryForward): one row at a time, stepped on demand
//   under the connection's lock; memory stays that of one row. RecordCount is
//   -1 (unknown), MoveFirst runs the query again, SetField is refused. The
//   statement stays open until EOF or Close: rows written to the same tables
//   through the same connection during the walk may or may not be seen, and
//   dropping a table it reads fails until then, so it suits
//   reads that write nothing meanwhile.
//
// Field(name) looks the name up in an index built once per prepared
// statement, after trying the field that follows the last one looked up. A
// record set is used by one thread at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/result.h"
#include "platform/db/value.h"

namespace kdx::db {

struct ConnectionState;
struct ColumnSet;
struct CachedStatement;

class RecordSet {
public:
    RecordSet();
    ~RecordSet();
    RecordSet(RecordSet&&) noexcept;
    RecordSet& operator=(RecordSet&&) noexcept;
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;

    bool IsOpen() const { return open_; }
    // The number of rows; -1 when closed or forward-only.
    long RecordCount() const { return open_ && !forward_ ? static_cast<long>(rowCount_) : -1; }
    int MoveFirst();
    // kOk, or the failure of the step (the set is at EOF afterwards).
    int MoveNext();
    bool IsEOF() const { return !open_ || pos_ >= rowCount_; }

    int FieldCount() const;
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

    const std::vector<Value>& Row() const { return rows_[forward_ ? 0 : pos_]; }
    int Step();               // forward-only: the next row, or EOF
    void ReleaseStatement();  // forward-only: the statement goes back to its connection's cache

    bool open_ = false;
    size_t pos_ = 0;
    std::shared_ptr<const ColumnSet> columns_;
    std::vector<std::vector<Value>> rows_;  // one allocation per row: cheaper than one growing block
    // Static: the number of rows. Forward-only: pos_ + 1 while there is a
    // current row (held in rows_[0]), pos_ at EOF.
    size_t rowCount_ = 0;
    // Forward-only: the statement being stepped, and the open it belongs to.
    std::unique_ptr<CachedStatement> cursor_;
    uint64_t cursorSeq_ = 0;
    bool forward_ = false;
    // Editing: the table and rowid of each row, when the result has them.
    std::shared_ptr<ConnectionState> state_;
    std::string table_;
    std::vector<int64_t> rowids_;
    std::vector<int> pending_;      // field indexes changed on the current row
    mutable size_t nextField_ = 0;  // the field after the last one looked up by name
};

}  // namespace kdx::db
