/*
 * Holds a query's result in one of two forms: all rows in memory, where they can be edited and
 * written back by rowid, or one row at a time pulled from a live statement. SetField changes the
 * row in memory and queues the field; the next MoveFirst, MoveNext, Update or Close writes the
 * queue as one UPDATE. In the forward form a move steps the statement, which Close hands back to
 * the connection's query cache. pos_ reaching rowCount_ means the end in both forms. RowView
 * instead reads fields straight from a statement's current row.
 */
#include "platform/db/recordset.h"

#include <algorithm>
#include <cctype>

#include "platform/db/src/connection_state.h"
#include "platform/db/src/statement_cache.h"

namespace kdx::db {
namespace {

// Field returns a reference, so its answer for a missing field or row must outlive the call.
const Value kNull{};

// Doubles embedded quotes, so that a name cannot end the quoting early: a"b becomes "a""b".
std::string Quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

RecordSet::RecordSet() = default;
RecordSet::~RecordSet() { Close(); }
RecordSet::RecordSet(RecordSet&& other) noexcept { *this = std::move(other); }
// Closing first writes this object's own queued edits and gives back its statement before both are
// overwritten. The source is left with open_ false and no queue, so its destructor does not write
// the moved edits again.
RecordSet& RecordSet::operator=(RecordSet&& other) noexcept {
    if (this != &other) {
        Close();
        open_ = other.open_;
        pos_ = other.pos_;
        columns_ = std::move(other.columns_);
        rows_ = std::move(other.rows_);
        rowCount_ = other.rowCount_;
        cursor_ = std::move(other.cursor_);
        cursorSeq_ = other.cursorSeq_;
        forward_ = other.forward_;
        state_ = std::move(other.state_);
        table_ = std::move(other.table_);
        rowids_ = std::move(other.rowids_);
        pending_ = std::move(other.pending_);
        nextField_ = other.nextField_;
        other.open_ = false;
        other.pending_.clear();
    }
    return *this;
}

int RecordSet::MoveFirst() {
    if (!open_) return kMisuse;
    if (!forward_) {
        // Queued edits belong to the row at pos_, so they are written before the position changes.
        // The move happens even if the write fails; the result reports it.
        const int r = Update();
        pos_ = 0;
        return r;
    }
    if (pos_ == 0) return kOk;
    // The query again, with the same parameters (they stay bound until Close).
    ConnectionState& s = *state_;
    std::lock_guard lock(s.mu);
    pos_ = 0;
    rowCount_ = 0;
    if (!cursor_) return s.Set(kNotOpen, "database closed while a record set was open");
    sqlite3_reset(cursor_->stmt);
    return Step();
}

int RecordSet::MoveNext() {
    if (!open_) return kMisuse;
    if (!forward_) {
        const int r = Update();
        if (pos_ < rowCount_) ++pos_;
        return r;
    }
    if (pos_ >= rowCount_) return kOk;  // at EOF already
    ConnectionState& s = *state_;
    std::lock_guard lock(s.mu);
    ++pos_;
    return Step();
}

// Under the connection's lock, with pos_ on the row to read. At the end the
// statement is reset, which ends its read of the file, but kept for MoveFirst.
int RecordSet::Step() {
    ConnectionState& s = *state_;
    // The end is put at the current position before stepping, so a failure or the end of the rows
    // leaves the set at EOF. With pos_ 3, rowCount_ becomes 3, and 4 only once a row has been
    // read.
    rowCount_ = pos_;
    if (!cursor_ || !s.db || s.openSeq != cursorSeq_) {
        cursor_.reset();
        return s.Set(kNotOpen, "database closed while a record set was open");
    }
    const int rc = sqlite3_step(cursor_->stmt);
    if (rc == SQLITE_ROW) {
        RecordSetBuilder::ReadRow(cursor_->stmt, *columns_, rows_[0], nullptr);
        rowCount_ = pos_ + 1;
        return kOk;
    }
    const int r = rc == SQLITE_DONE ? kOk : s.Fail(rc, "next row");
    sqlite3_reset(cursor_->stmt);
    return r;
}

void RecordSet::ReleaseStatement() {
    if (!cursor_) return;
    ConnectionState& s = *state_;
    std::lock_guard lock(s.mu);
    // Only a statement of the handle open now may enter the cache. One from an earlier open is
    // destroyed, still under the lock, because finalizing touches its handle.
    if (s.db && s.openSeq == cursorSeq_)
        s.queries.Give(std::move(cursor_));
    else
        cursor_.reset();
}

int RecordSet::FieldCount() const { return columns_ ? static_cast<int>(columns_->names.size()) : 0; }

std::string RecordSet::FieldName(int index) const {
    return index >= 0 && index < FieldCount() ? columns_->names[static_cast<size_t>(index)] : std::string();
}

// Callers mostly read the fields of each row in one order: the field after
// the last one found is tried before the index.
int RecordSet::FieldIndex(std::string_view name) const {
    if (!columns_) return -1;
    const int i = columns_->Find(name, nextField_);
    if (i >= 0) nextField_ = static_cast<size_t>(i) + 1;
    return i;
}

const Value& RecordSet::Field(int index) const {
    if (IsEOF() || index < 0 || index >= FieldCount()) return kNull;
    return Row()[static_cast<size_t>(index)];
}

const Value& RecordSet::Field(std::string_view name) const { return Field(FieldIndex(name)); }

// Unlike Field, which answers with kNull, this gives a null pointer when the field is missing or
// there is no current row.
const Value* RecordSet::Find(std::string_view name) const {
    const int i = FieldIndex(name);
    return i < 0 || IsEOF() ? nullptr : &Row()[static_cast<size_t>(i)];
}

int RecordSet::SetField(std::string_view name, Value value) {
    const int i = FieldIndex(name);
    // Refuses what Update could not write back: a streamed row, a result without an edit table, or
    // a field with no source column.
    if (i < 0 || IsEOF() || forward_ || !state_ || table_.empty() || columns_->origins[static_cast<size_t>(i)].empty())
        return kMisuse;
    rows_[pos_][static_cast<size_t>(i)] = std::move(value);
    // A field set twice is queued once, since Update reads its latest value from the row.
    if (std::find(pending_.begin(), pending_.end(), i) == pending_.end()) pending_.push_back(i);
    return kOk;
}

int RecordSet::Update() {
    if (pending_.empty()) return kOk;
    std::vector<int> fields;
    // The queue is emptied before anything can fail, so a failed write is not tried again by the
    // next move or Close, though the row in memory keeps the new values.
    fields.swap(pending_);
    if (!state_ || pos_ >= rowCount_) return kMisuse;
    // Edits to columns a and b of table t give UPDATE "t" SET "a" = ?, "b" = ? WHERE rowid = ?,
    // with the values bound as 1 and 2 and the rowid as 3.
    std::string sql = "UPDATE " + Quoted(table_) + " SET ";
    for (size_t k = 0; k < fields.size(); ++k) {
        if (k) sql += ", ";
        sql += Quoted(columns_->origins[static_cast<size_t>(fields[k])]) + " = ?";
    }
    sql += " WHERE rowid = ?";
    ConnectionState& s = *state_;
    std::lock_guard lock(s.mu);
    if (!s.db) return kNotOpen;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(s.db, sql.c_str(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return s.Fail(rc, "update row");
    int bind = 1;
    for (int f : fields) BindValue(stmt, bind++, rows_[pos_][static_cast<size_t>(f)]);
    sqlite3_bind_int64(stmt, bind, rowids_[pos_]);
    rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return s.Fail(rc, "update row");
    return s.Succeed();
}

int RecordSet::Close() {
    if (!open_) return kOk;
    const int r = Update();
    // Update and ReleaseStatement both use state_, so it is dropped after them. The lock is free
    // again by then, as dropping the last reference destroys the mutex.
    ReleaseStatement();
    open_ = false;
    forward_ = false;
    pos_ = 0;
    columns_.reset();
    rows_.clear();
    rowCount_ = 0;
    rowids_.clear();
    state_.reset();
    table_.clear();
    return r;
}

// ---- RowView ---------------------------------------------------------------------

int RowView::FieldCount() const { return static_cast<int>(q_.columns->names.size()); }

int RowView::FieldIndex(std::string_view name) const { return q_.columns->Find(name); }

// Turns a field number into SQLite's column number by stepping over the rowid column: with
// rowidColumn 2, field 1 stays 1 and field 2 becomes 3.
int RowView::Column(int field) const {
    if (field < 0 || field >= FieldCount()) return -1;
    const int rowid = q_.columns->rowidColumn;
    return rowid >= 0 && field >= rowid ? field + 1 : field;
}

// One look at the column for its type and its contents alike (each
// sqlite3_column_* call finds the column again). The value is SQLite's own,
// read under the connection's lock, which ForEachRow holds.
sqlite3_value* RowView::Cell(int field, bool* isDate) const {
    const int c = Column(field);
    if (c < 0) return nullptr;
    *isDate = q_.columns->isDate[static_cast<size_t>(c)] != 0;
    return sqlite3_column_value(q_.stmt, c);
}

bool RowView::IsNull(int field) const {
    bool isDate;
    sqlite3_value* v = Cell(field, &isDate);
    return !v || sqlite3_value_type(v) == SQLITE_NULL;
}

// Integers and texts, the types a loader meets on nearly every field, are
// read in place; dates and the rest go through the Value that a record set
// would hold, so that both give the same result.
int64_t RowView::AsInt64(int field) const {
    bool isDate;
    sqlite3_value* v = Cell(field, &isDate);
    if (!v) return 0;
    if (sqlite3_value_type(v) == SQLITE_INTEGER && !isDate) return sqlite3_value_int64(v);
    return Field(field).AsInt64();
}

// The view points into SQLite's memory, which lasts no longer than the current row, or into
// converted_, which the next converted field overwrites. A caller that keeps the text must copy
// it.
std::string_view RowView::Text(int field) const {
    bool isDate;
    sqlite3_value* v = Cell(field, &isDate);
    if (!v) return {};
    if (sqlite3_value_type(v) == SQLITE_TEXT && !isDate) {
        const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return std::string_view(t ? t : "", static_cast<size_t>(sqlite3_value_bytes(v)));
    }
    converted_ = Field(field).AsText();
    return converted_;
}

Value RowView::Field(int field) const {
    const int c = Column(field);
    return c < 0 ? Value() : ColumnValue(q_.stmt, c, q_.columns->isDate[static_cast<size_t>(c)]);
}

}  // namespace kdx::db
