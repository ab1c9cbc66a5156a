#include "platform/db/recordset.h"

#include <algorithm>
#include <cctype>

#include "platform/db/src/connection_state.h"

namespace kdx::db {
namespace {

const Value kNull{};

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
RecordSet& RecordSet::operator=(RecordSet&& other) noexcept {
    if (this != &other) {
        Close();
        open_ = other.open_;
        pos_ = other.pos_;
        names_ = std::move(other.names_);
        origins_ = std::move(other.origins_);
        rows_ = std::move(other.rows_);
        rowCount_ = other.rowCount_;
        state_ = std::move(other.state_);
        table_ = std::move(other.table_);
        rowids_ = std::move(other.rowids_);
        pending_ = std::move(other.pending_);
        other.open_ = false;
        other.pending_.clear();
    }
    return *this;
}

int RecordSet::MoveFirst() {
    if (!open_) return kMisuse;
    const int r = Update();
    pos_ = 0;
    return r;
}

int RecordSet::MoveNext() {
    if (!open_) return kMisuse;
    const int r = Update();
    if (pos_ < rowCount_) ++pos_;
    return r;
}

std::string RecordSet::FieldName(int index) const {
    return index >= 0 && index < FieldCount() ? names_[static_cast<size_t>(index)] : std::string();
}

int RecordSet::FieldIndex(std::string_view name) const {
    for (size_t i = 0; i < names_.size(); ++i)
        if (EqualNoCase(names_[i], name)) return static_cast<int>(i);
    return -1;
}

const Value& RecordSet::Field(int index) const {
    if (IsEOF() || index < 0 || index >= FieldCount()) return kNull;
    return rows_[pos_][static_cast<size_t>(index)];
}

const Value& RecordSet::Field(std::string_view name) const { return Field(FieldIndex(name)); }

const Value* RecordSet::Find(std::string_view name) const {
    const int i = FieldIndex(name);
    return i < 0 || IsEOF() ? nullptr : &rows_[pos_][static_cast<size_t>(i)];
}

int RecordSet::SetField(std::string_view name, Value value) {
    const int i = FieldIndex(name);
    if (i < 0 || IsEOF() || !state_ || table_.empty() || origins_[static_cast<size_t>(i)].empty()) return kMisuse;
    rows_[pos_][static_cast<size_t>(i)] = std::move(value);
    if (std::find(pending_.begin(), pending_.end(), i) == pending_.end()) pending_.push_back(i);
    return kOk;
}

int RecordSet::Update() {
    if (pending_.empty()) return kOk;
    std::vector<int> fields;
    fields.swap(pending_);
    if (!state_ || pos_ >= rowCount_) return kMisuse;
    std::string sql = "UPDATE " + Quoted(table_) + " SET ";
    for (size_t k = 0; k < fields.size(); ++k) {
        if (k) sql += ", ";
        sql += Quoted(origins_[static_cast<size_t>(fields[k])]) + " = ?";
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
    open_ = false;
    pos_ = 0;
    names_.clear();
    origins_.clear();
    rows_.clear();
    rowCount_ = 0;
    rowids_.clear();
    state_.reset();
    table_.clear();
    return r;
}

}  // namespace kdx::db
