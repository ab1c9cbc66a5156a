// Connection over SQLite (schema inspection: schema_inspection.cpp;
// Statement and Transaction: statement.cpp, transaction.cpp).
//
// Sections: results and shared helpers / values in and out / record set
// filling / Connection / integrity and backup.
#include "platform/db/connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>
#include <unordered_map>

#include "platform/db/src/access_functions.h"
#include "platform/db/access_sql.h"
#include "platform/db/src/connection_state.h"
#include "platform/db/recordset.h"

namespace kdx::db {

// ---- results and shared helpers -------------------------------------------------

const char* ResultName(int result) {
    switch (result) {
    case kOk: return "ok";
    case kError: return "error";
    case kBusy: return "busy";
    case kCorrupt: return "corrupt";
    case kNotOpen: return "not open";
    case kCantOpen: return "cannot open";
    case kConstraint: return "constraint";
    case kMisuse: return "misuse";
    case kReadOnly: return "read-only";
    }
    // Reached for a value outside the listed codes. Every name returned here is a string literal,
    // so a caller may keep the pointer without owning it.
    return "unknown";
}

// Open turns on extended result codes, which carry the primary code in their low byte, so the mask
// comes first. A unique violation arrives as 2067 (0x813); 0x813 & 0xFF is 19, SQLITE_CONSTRAINT,
// and maps to kConstraint. Without the mask it would fall to the default.
int MapSqliteResult(int rc) {
    switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW: return kOk;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return kBusy;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return kCorrupt;
    case SQLITE_CANTOPEN: return kCantOpen;
    case SQLITE_CONSTRAINT: return kConstraint;
    case SQLITE_READONLY:
    case SQLITE_PERM: return kReadOnly;
    case SQLITE_MISUSE:
    case SQLITE_RANGE: return kMisuse;
    default: return kError;
    }
}

// The outcome is kept per thread and per connection, so a failure in one thread does not overwrite
// what another is about to read through LastError. The first access from a thread creates an empty
// entry.
ConnectionState::Outcome& ConnectionState::Last() const {
    // A handful of connections per thread; entries are small and die with it.
    thread_local std::unordered_map<const ConnectionState*, Outcome> outcomes;
    return outcomes[this];
}

// Must run before the next SQLite call on the handle, since sqlite3_errmsg describes the most
// recent one. That is why callers build the failure first and reset or close afterwards.
int ConnectionState::Fail(int rc, const std::string& what) {
    int result = MapSqliteResult(rc);
    // A caller may report a code that counts as success elsewhere, such as SQLITE_DONE where a row
    // was required. It is raised to kError so that a failure cannot return kOk.
    if (result == kOk) result = kError;
    std::string error = what;
    // After SQLITE_MISUSE the handle's message need not belong to the failing call, so only the
    // caller's text is used. With no handle there is no message to add either.
    if (db && rc != SQLITE_OK && rc != SQLITE_MISUSE) {
        error += ": ";
        error += sqlite3_errmsg(db);
    }
    return Set(result, std::move(error));
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // bytes above 127 are where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// Goes by substring, so DATETIME, Date and TIMESTAMP all count. SQLite gives a null declared type
// for expressions, and those are not dates.
bool IsDateType(const char* decl) {
    if (!decl) return false;
    const std::string d = Lower(decl);
    return d.find("date") != std::string::npos || d.find("time") != std::string::npos;
}

// Prepares one translated statement; anything after it is refused, so a
// text can never carry a second statement along.
int PrepareOne(ConnectionState& s, const std::string& sql, sqlite3_stmt** stmt) {
    // SQLite compiles only the first statement and points tail at what follows it.
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(s.db, sql.c_str(), static_cast<int>(sql.size()), stmt, &tail);
    // On an error SQLite leaves *stmt null, so there is nothing to finalize on this path.
    if (rc != SQLITE_OK) return s.Fail(rc, "prepare \"" + sql + "\"");
    while (tail && *tail && (std::isspace(static_cast<unsigned char>(*tail)) || *tail == ';')) ++tail;
    // Spaces and semicolons have been skipped by now. "SELECT 1; " passes, while "SELECT 1; DELETE
    // FROM t" stops at the D and is refused, and the statement already compiled is released first.
    if (tail && *tail) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
        return s.Set(kError, "more than one statement in \"" + sql + "\"");
    }
    // Empty or comment-only text compiles without an error but yields no statement. It is rejected
    // here so that callers can rely on a non-null one after kOk.
    if (!*stmt) {
        return s.Set(kError, "empty statement");
    }
    return kOk;
}

// The count must match exactly. SQLite would treat an unbound parameter as NULL, and a reused
// statement could still hold the value of an earlier run.
int BindAll(ConnectionState& s, sqlite3_stmt* stmt, std::span<const Value> params, BindMode mode) {
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != static_cast<int>(params.size())) {
        return s.Set(kMisuse, "statement takes " + std::to_string(expected) + " parameters, " +
                                  std::to_string(params.size()) + " given");
    }
    for (size_t i = 0; i < params.size(); ++i) {
        // SQLite numbers parameters from 1, the span from 0. In borrow mode the values must stay
        // alive and unchanged until stepping is over.
        const int rc = BindValue(stmt, static_cast<int>(i + 1), params[i], mode);
        if (rc != SQLITE_OK) return s.Fail(rc, "bind");
    }
    return kOk;
}

// Runs a statement to its end (rows, if any, are dropped).
int StepToEnd(ConnectionState& s, sqlite3_stmt* stmt, int64_t* changes) {
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {}
    if (rc != SQLITE_DONE) {
        // The error is recorded before the reset, while both the handle's message and the
        // statement's text still describe this run.
        const int r = s.Fail(rc, std::string("run \"") + (sqlite3_sql(stmt) ? sqlite3_sql(stmt) : "") + "\"");
        sqlite3_reset(stmt);
        return r;
    }
    // sqlite3_changes64 keeps the count of the last insert, update or delete, so a SELECT would
    // report the rows of an earlier statement. Read-only statements therefore give 0.
    if (changes) *changes = sqlite3_stmt_readonly(stmt) ? 0 : sqlite3_changes64(s.db);
    return s.Succeed();
}

namespace {

// Carries out an ALTER COLUMN that only widens a type. The table itself is not touched: the new
// type is noted in a side table, keyed by table and column.
int RecordWidening(ConnectionState& s, const Translation& t) {
    // The column must exist, as it must for ALTER COLUMN.
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(s.db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE", -1, &stmt,
                                nullptr);
    if (rc != SQLITE_OK) return s.Fail(rc, "widen");
    sqlite3_bind_text(stmt, 1, t.table.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, t.column.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW) {
        return s.Set(kError, "no column " + t.table + "." + t.column + " to alter");
    }
    // The case-insensitive primary key works together with INSERT OR REPLACE below: widening
    // Orders.Name and later orders.NAME leaves one row, holding the later type.
    const std::string create = std::string("CREATE TABLE IF NOT EXISTS ") + kWideningTable +
                               "(tbl TEXT COLLATE NOCASE, col TEXT COLLATE NOCASE, type TEXT, PRIMARY KEY(tbl, col))";
    rc = sqlite3_exec(s.db, create.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return s.Fail(rc, "widen");
    const std::string insert =
        std::string("INSERT OR REPLACE INTO ") + kWideningTable + "(tbl, col, type) VALUES (?, ?, ?)";
    rc = sqlite3_prepare_v2(s.db, insert.c_str(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return s.Fail(rc, "widen");
    sqlite3_bind_text(stmt, 1, t.table.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, t.column.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, t.newType.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return s.Fail(rc, "widen");
    return s.Succeed();
}

}  // namespace

// ---- values in and out -------------------------------------------------------------

int BindValue(sqlite3_stmt* stmt, int index, const Value& v, BindMode mode) {
    // SQLITE_STATIC makes SQLite keep the caller's pointer, which saves a copy but requires the
    // value to outlive the run. SQLITE_TRANSIENT makes SQLite take its own copy.
    const auto keep = mode == BindMode::kBorrow ? SQLITE_STATIC : SQLITE_TRANSIENT;
    switch (v.type()) {
    case Value::Type::Null: return sqlite3_bind_null(stmt, index);
    case Value::Type::Integer: return sqlite3_bind_int64(stmt, index, v.AsInt64());
    case Value::Type::Real: return sqlite3_bind_double(stmt, index, v.AsReal());
    case Value::Type::Date: {
        // Dates are stored as ISO text. The string is local to this block, so it is bound as a
        // copy whatever the mode.
        const std::string iso = IsoFromOleDate(v.AsOleDate());
        return sqlite3_bind_text(stmt, index, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
    }
    case Value::Type::Text:
        return sqlite3_bind_text(stmt, index, v.text().data(), static_cast<int>(v.text().size()), keep);
    case Value::Type::Blob:
        return sqlite3_bind_blob(stmt, index, v.text().data(), static_cast<int>(v.text().size()), keep);
    }
    // Reached only for a type outside the enumeration; BindAll then reports kMisuse.
    return SQLITE_MISUSE;
}

bool IsDateColumn(sqlite3_stmt* stmt, int i) { return IsDateType(sqlite3_column_decltype(stmt, i)); }

Value ColumnValue(sqlite3_stmt* stmt, int i, bool isDate) {
    // The stored type is read before any value, because fetching a value in another form may
    // convert the cell and change what sqlite3_column_type reports.
    const int type = sqlite3_column_type(stmt, i);
    if (type == SQLITE_NULL) return Value();
    if (isDate) {
        if (type == SQLITE_TEXT) {
            double ole;
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            // Text that does not parse as a date is not lost: control leaves this block and the
            // default case below returns it as plain text.
            if (OleDateFromIso(std::string_view(t, sqlite3_column_bytes(stmt, i)), &ole)) return Value::Date(ole);
        } else if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
            // A number in a date column is taken as an OLE date, counted in days from 30 December
            // 1899. A stored 2.5 thus means noon on 1 January 1900.
            return Value::Date(sqlite3_column_double(stmt, i));
        }
    }
    switch (type) {
    case SQLITE_INTEGER: return Value(static_cast<int64_t>(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT: return Value(sqlite3_column_double(stmt, i));
    case SQLITE_BLOB: {
        // SQLite returns a null pointer for a zero-length blob. The length is then 0 as well, so
        // the range is empty and the result is an empty blob.
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, i));
        return Value::Blob(std::vector<uint8_t>(p, p + sqlite3_column_bytes(stmt, i)));
    }
    default: {
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        return Value(std::string(t ? t : "", sqlite3_column_bytes(stmt, i)));
    }
    }
}

// ---- record set filling ---------------------------------------------------------------

void RecordSetBuilder::ReadRow(sqlite3_stmt* stmt, const ColumnSet& columns, std::vector<Value>& row, int64_t* rowid) {
    // isDate has an entry for each statement column, names only for the visible fields. With the
    // rowid in front of two fields, n is 3 and the row gets 2 values. The two lists must agree on
    // this, or field would run past the row.
    const int n = static_cast<int>(columns.isDate.size());
    row.resize(columns.names.size());
    size_t field = 0;
    for (int i = 0; i < n; ++i) {
        // The hidden rowid goes out through its own pointer and takes no field, which is why field
        // advances separately from i.
        if (i == columns.rowidColumn) {
            if (rowid) *rowid = sqlite3_column_int64(stmt, i);
            continue;
        }
        Value& v = row[field++];
        // A text or number into the value of the same field of the row
        // before: a walk of many rows allocates nothing per field. The
        // column is found once (each sqlite3_column_* call finds it again);
        // its value is read under the connection's lock.
        sqlite3_value* cell = sqlite3_column_value(stmt, i);
        const int type = sqlite3_value_type(cell);
        if (type == SQLITE_TEXT && !columns.isDate[static_cast<size_t>(i)]) {
            const char* t = reinterpret_cast<const char*>(sqlite3_value_text(cell));
            v.type_ = Value::Type::Text;
            v.text_.assign(t ? t : "", static_cast<size_t>(sqlite3_value_bytes(cell)));
        } else if (type == SQLITE_INTEGER && !columns.isDate[static_cast<size_t>(i)]) {
            v.type_ = Value::Type::Integer;
            v.int_ = sqlite3_value_int64(cell);
            // The value may still hold text from the row before. Clearing drops it but normally
            // keeps the buffer for a later row.
            v.text_.clear();
        } else {
            // Nulls, reals, blobs and all date columns take the general path, which replaces the
            // whole value.
            v = ColumnValue(stmt, i, columns.isDate[static_cast<size_t>(i)]);
        }
    }
}

// Expects a statement whose first step is already taken, with its result in rc. Rows are collected
// in a separate set, so an error midway leaves rs without a partial result.
int RecordSetBuilder::Fill(ConnectionState& s, const std::shared_ptr<ConnectionState>& shared, sqlite3_stmt* stmt,
                           int rc, std::shared_ptr<const ColumnSet> columns, RecordSet& rs) {
    RecordSet fresh;
    // Writing back needs both the table name and a rowid for each row; a set lacking either gets
    // no link to the connection.
    const bool editable = !columns->editTable.empty() && columns->rowidColumn >= 0;
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
        int64_t rowid = 0;
        fresh.rows_.emplace_back();
        ReadRow(stmt, *columns, fresh.rows_.back(), &rowid);
        // Kept in step with rows_: the rowid at an index belongs to the row at that index.
        if (editable) fresh.rowids_.push_back(rowid);
        ++fresh.rowCount_;
    }
    if (rc != SQLITE_DONE)
        return s.Fail(rc, std::string("query \"") + (sqlite3_sql(stmt) ? sqlite3_sql(stmt) : "") + "\"");
    fresh.open_ = true;
    if (editable) {
        fresh.state_ = shared;
        fresh.table_ = columns->editTable;
    }
    // Moved only after editTable has been copied out above, since the pointer is empty from here
    // on.
    fresh.columns_ = std::move(columns);
    rs = std::move(fresh);
    return s.Succeed();
}

// Takes over the statement. On success it lives on in the record set as its cursor; on failure it
// goes back to the query cache.
int RecordSetBuilder::Stream(ConnectionState& s, const std::shared_ptr<ConnectionState>& shared, StatementPtr statement,
                             int rc, RecordSet& rs) {
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        // The message needs the statement's text, so it is built before the statement is moved
        // away.
        const int r = s.Fail(rc, "query \"" + statement->translated + "\"");
        s.queries.Give(std::move(statement));
        return r;
    }
    RecordSet fresh;
    fresh.open_ = true;
    fresh.forward_ = true;
    fresh.state_ = shared;
    fresh.columns_ = statement->columns;
    // A forward set holds one row slot however long the result is.
    fresh.rows_.resize(1);
    if (rc == SQLITE_ROW) {
        ReadRow(statement->stmt, *fresh.columns_, fresh.rows_[0], nullptr);
        fresh.rowCount_ = 1;
    } else {
        sqlite3_reset(statement->stmt);  // kept, reset, for MoveFirst
    }
    fresh.cursor_ = std::move(statement);
    // Each Open that obtains a handle raises openSeq, so this stamp tells a cursor of the present
    // handle from one made before a reopen.
    fresh.cursorSeq_ = s.openSeq;
    rs = std::move(fresh);
    return s.Succeed();
}

namespace {

// The one table a result comes from, or empty (joins, expressions, views).
std::string SingleSourceTable(sqlite3_stmt* stmt) {
    std::string table;
    const int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i) {
        const char* t = sqlite3_column_table_name(stmt, i);
        // A computed column has no source table. One such column, as in SELECT a, b * 2 FROM t, is
        // enough to make the whole result read-only.
        if (!t) return {};
        if (table.empty())
            table = t;
        else if (!EqualNoCase(table, t))
            return {};
    }
    return table;
}

// The statement again with the rowid as an extra first column, so that the
// record set can write changed rows back. Only for a plain SELECT.
std::string WithRowid(const std::string& sql) {
    size_t i = 0;
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    // Seven characters are the least that hold "select" and the space after it. A text that starts
    // otherwise, such as one with a leading WITH, is left alone.
    if (sql.size() - i < 7 || !EqualNoCase(std::string_view(sql).substr(i, 6), "select") ||
        !std::isspace(static_cast<unsigned char>(sql[i + 6])))
        return {};
    size_t j = i + 6;
    while (j < sql.size() && std::isspace(static_cast<unsigned char>(sql[j]))) ++j;
    // The rowid differs for each row, so adding it would make every row distinct and change the
    // result.
    if (EqualNoCase(std::string_view(sql).substr(j, 8), "distinct")) return {};
    // SELECT Name FROM T becomes SELECT rowid AS kdx_rowid_, Name FROM T. Leading spaces and
    // everything after the keyword are kept as they were.
    return sql.substr(0, i + 6) + " rowid AS kdx_rowid_," + sql.substr(i + 6);
}

// Prepares a query with its layout: with the rowid column when the result
// comes from one table (static sets write rows back by it; forward-only sets
// read past it).
int PrepareQuery(ConnectionState& s, std::string_view key, std::string translated, StatementPtr* out) {
    auto q = std::make_unique<CachedStatement>();
    q->key = key;
    q->translated = std::move(translated);
    // The text is prepared as given first, so that syntax errors and second statements are
    // reported against it and not against the rewritten form.
    if (int r = PrepareOne(s, q->translated, &q->stmt); r != kOk) return r;
    // A statement that writes can return rows too, through RETURNING; it gets no rowid column.
    std::string table = sqlite3_stmt_readonly(q->stmt) ? SingleSourceTable(q->stmt) : std::string();
    int rowidColumn = -1;
    if (!table.empty()) {
        const std::string editable = WithRowid(q->translated);
        sqlite3_stmt* withRowid = nullptr;
        // The rewritten text is only an attempt. It fails to compile for a WITHOUT ROWID table,
        // for instance, and then the first statement stays in use. The first column must also come
        // from the same table before its values are accepted as row keys.
        if (!editable.empty() && sqlite3_prepare_v2(s.db, editable.c_str(), -1, &withRowid, nullptr) == SQLITE_OK &&
            withRowid && sqlite3_column_table_name(withRowid, 0) &&
            EqualNoCase(sqlite3_column_table_name(withRowid, 0), table)) {
            sqlite3_finalize(q->stmt);
            q->stmt = withRowid;
            rowidColumn = 0;
        } else {
            sqlite3_finalize(withRowid);
            // An empty table name reaches the column set as its edit table, which is how Fill
            // learns that rows cannot be written back.
            table.clear();
        }
    }
    q->columns = ColumnSet::Read(q->stmt, table, rowidColumn);
    // The count at preparation is the mark against which a later re-preparation by SQLite shows.
    // The final 0 reads the counter without clearing it.
    q->reprepares = sqlite3_stmt_status(q->stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    *out = std::move(q);
    return kOk;
}

// The prepared query for an Access text: from the cache, or translated and
// prepared now.
int TakeQuery(ConnectionState& s, std::string_view accessSql, StatementPtr* out) {
    // The cache is keyed by the Access text, so a hit skips both translation and preparation.
    if ((*out = s.queries.Take(accessSql))) return kOk;
    Translation t;
    std::string why;
    // A widening ALTER COLUMN translates without an error but returns no rows. It leaves why
    // empty, hence the "not a query" wording.
    if (TranslateAccessSql(accessSql, &t, &why) != kOk || t.isWidening) {
        return s.Set(kError, (why.empty() ? "not a query" : why) + " in \"" + std::string(accessSql) + "\"");
    }
    return PrepareQuery(s, accessSql, std::move(t.sql), out);
}

// Binds and takes the first step. A schema change since the statement was
// prepared (SQLite re-prepared it in that step) may have changed the fields
// or the source table: the query is then prepared afresh and run again.
int StartQuery(ConnectionState& s, StatementPtr& q, std::span<const Value> params, BindMode mode, int* rc) {
    // Two passes at most. The second binds again because a fresh statement starts with no values,
    // and no row has been handed out yet, so running again repeats nothing for the caller.
    for (int attempt = 0;; ++attempt) {
        if (int r = BindAll(s, q->stmt, params, mode); r != kOk) return r;
        *rc = sqlite3_step(q->stmt);
        if (!q->Stale() || attempt > 0) return kOk;
        StatementPtr fresh;
        if (int r = PrepareQuery(s, q->key, q->translated, &fresh); r != kOk) return r;
        // The old statement is replaced only once the new one is ready. Until then q still owns
        // the key and text being prepared.
        q = std::move(fresh);
    }
}

}  // namespace

int RequireOpen(ConnectionState& s) {
    if (s.db) return kOk;
    return s.Set(kNotOpen, "database not open");
}

// ---- Connection ------------------------------------------------------------------------

Connection::Connection() : state_(std::make_shared<ConnectionState>()) {}

Connection::~Connection() { Close(); }

int Connection::Open(const std::string& path, const OpenOptions& options) {
    // Close below locks the same mutex again, so it has to be a recursive one.
    std::lock_guard lock(state_->mu);
    Close();
    ConnectionState& s = *state_;
    // An empty path, :memory: and file: URIs do not name a plain file, so none must be created for
    // them.
    const bool onDisk = !path.empty() && path != ":memory:" && path.rfind("file:", 0) != 0;
    if (onDisk && options.create && !options.readOnly && options.ownerOnly) {
        // Made here with owner-only rights; SQLite gives its journal files the
        // same rights as the database file.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // Without O_TRUNC an existing file keeps its content and its rights. A failure here is not
        // reported, since sqlite3_open_v2 meets the same path next and gives the error.
        if (fd >= 0) ::close(fd);
    }
    int flags = options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (options.create && !options.readOnly) flags |= SQLITE_OPEN_CREATE;
    // Every use of the handle is under the connection's own lock: SQLite's
    // per-call lock would be taken again on each bind, step and column read.
    flags |= SQLITE_OPEN_NOMUTEX;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails, and the reason is stored in it.
        // It is lent to the state so that Fail can read the message, then closed and cleared.
        s.db = db;
        const int r = s.Fail(rc, "open " + path);
        sqlite3_close_v2(db);
        s.db = nullptr;
        return r;
    }
    s.db = db;
    s.path = path;
    ++s.openSeq;
    // A negative size is clamped to 0 before the cast; -1 would otherwise become the largest
    // size_t.
    const size_t cacheSize = static_cast<size_t>(std::max(options.statementCacheSize, 0));
    s.statements.SetCapacity(cacheSize);
    s.queries.SetCapacity(cacheSize);
    sqlite3_extended_result_codes(db, 1);
    // Set before the first read below, so that this read already waits for a lock held by someone
    // else.
    sqlite3_busy_timeout(db, options.busyTimeoutMs);
    // Reading the schema finds a file that is no database, or a damaged header.
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK && options.wal && !options.readOnly)
        rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    // Registered before any translated statement is prepared, since SQLite resolves function names
    // during preparation.
    if (rc == SQLITE_OK) rc = RegisterAccessFunctions(db);
    if (rc != SQLITE_OK) {
        const int r = s.Fail(rc, "open " + path);
        sqlite3_close_v2(db);
        s.db = nullptr;
        return r;
    }
    return s.Succeed();
}

int Connection::Close() {
    std::lock_guard lock(state_->mu);
    state_->CloseDb();
    return kOk;
}

bool Connection::IsOpen() const {
    std::lock_guard lock(state_->mu);
    return state_->db != nullptr;
}

std::string Connection::Path() const {
    std::lock_guard lock(state_->mu);
    return state_->path;
}

// Reads the calling thread's own entry, so no lock is needed. It has to be called from the thread
// that made the failing call.
std::string Connection::LastError() const { return state_->Last().error; }

int Connection::LastResult() const { return state_->Last().result; }

StatementCacheStats Connection::CacheStats() const {
    std::lock_guard lock(state_->mu);
    const ConnectionState& s = *state_;
    return {s.statements.size() + s.queries.size(), s.statements.hits() + s.queries.hits(),
            s.statements.misses() + s.queries.misses()};
}

int64_t Connection::LastInsertRowId() const {
    std::lock_guard lock(state_->mu);
    return state_->db ? sqlite3_last_insert_rowid(state_->db) : 0;
}

int Connection::Execute(std::string_view accessSql, std::span<const Value> params, int64_t* changes) {
    std::lock_guard lock(state_->mu);
    ConnectionState& s = *state_;
    // Cleared before any check, so each early return leaves 0 and not a stale count.
    if (changes) *changes = 0;
    if (int r = RequireOpen(s); r != kOk) return r;
    StatementPtr st = s.statements.Take(accessSql);
    if (!st) {
        Translation t;
        std::string why;
        if (TranslateAccessSql(accessSql, &t, &why) != kOk) {
            return s.Set(kError, why + " in \"" + std::string(accessSql) + "\"");
        }
        // Widening has no statement to keep, so it bypasses the cache and parameters are not
        // looked at.
        if (t.isWidening) return RecordWidening(s, t);
        st = std::make_unique<CachedStatement>();
        st->key = accessSql;
        if (int r = PrepareOne(s, t.sql, &st->stmt); r != kOk) return r;
        st->translated = std::move(t.sql);
    }
    // Borrowing is enough: the statement runs to its end before this method returns, and the
    // caller's values live at least that long.
    int r = BindAll(s, st->stmt, params, BindMode::kBorrow);
    if (r == kOk) r = StepToEnd(s, st->stmt, changes);
    // The statement goes back after a failed bind or run too, because its compiled text is still
    // good for another try.
    s.statements.Give(std::move(st));
    return r;
}

namespace {

// The kept (or a new) statement of a query, bound and stepped to its first
// row; rc: that step's result. Under the connection's lock.
int RunQuery(ConnectionState& s, std::string_view accessSql, std::span<const Value> params, BindMode mode,
             StatementPtr* q, int* rc) {
    if (int r = RequireOpen(s); r != kOk) return r;
    int r = TakeQuery(s, accessSql, q);
    if (r == kOk) r = StartQuery(s, *q, params, mode, rc);
    return r;
}

// Query and QueryForward: the query run, and then every row read now, or the
// statement handed to the record set.
int OpenRecordSet(const std::shared_ptr<ConnectionState>& shared, RecordSet& rs, std::string_view accessSql,
                  std::span<const Value> params, bool forward) {
    // Done before the lock is taken, so a set that belongs to another connection is not closed
    // while this one is held.
    rs.Close();
    std::lock_guard lock(shared->mu);
    ConnectionState& s = *shared;
    StatementPtr q;
    int rc = SQLITE_OK;
    // A forward set goes on stepping after the caller's parameters may be gone, so SQLite must
    // copy them. A filled set is finished before this function returns and can borrow.
    int r = RunQuery(s, accessSql, params, forward ? BindMode::kCopy : BindMode::kBorrow, &q, &rc);
    if (r == kOk && forward) return RecordSetBuilder::Stream(s, shared, std::move(q), rc, rs);
    if (r == kOk) r = RecordSetBuilder::Fill(s, shared, q->stmt, rc, q->columns, rs);
    // q is null here if the failure came before a statement was prepared, so Give is called with
    // null as well.
    s.queries.Give(std::move(q));
    return r;
}

}  // namespace

int Connection::Query(RecordSet& rs, std::string_view accessSql, std::span<const Value> params) {
    return OpenRecordSet(state_, rs, accessSql, params, false);
}

int Connection::QueryForward(RecordSet& rs, std::string_view accessSql, std::span<const Value> params) {
    return OpenRecordSet(state_, rs, accessSql, params, true);
}

int Connection::ForEachRow(std::string_view accessSql, std::span<const Value> params,
                           const std::function<bool(const RowView&)>& visit) {
    // The lock stays held while visit runs, so other threads wait for the whole walk.
    std::lock_guard lock(state_->mu);
    ConnectionState& s = *state_;
    StatementPtr q;
    int rc = SQLITE_OK;
    int r = RunQuery(s, accessSql, params, BindMode::kBorrow, &q, &rc);
    if (r == kOk) {
        // Made only after RunQuery, which may have replaced the statement. The view reads the
        // current row, so what it shows changes with each step.
        const RowView row(*q);
        while (rc == SQLITE_ROW && visit(row)) rc = sqlite3_step(q->stmt);
        // When visit returns false the loop stops with rc still SQLITE_ROW. Stopping early
        // therefore counts as success.
        r = rc == SQLITE_ROW || rc == SQLITE_DONE ? s.Succeed() : s.Fail(rc, "query \"" + q->translated + "\"");
    }
    s.queries.Give(std::move(q));
    return r;
}

// Runs SQLite's own dialect without translation, and several statements are allowed. Execution
// stops at the first error, and statements already completed are not undone unless the script
// opened a transaction.
int Connection::ExecuteNative(std::string_view sqliteSql) {
    std::lock_guard lock(state_->mu);
    ConnectionState& s = *state_;
    if (int r = RequireOpen(s); r != kOk) return r;
    // sqlite3_exec needs a terminating zero, which a string_view does not promise.
    const std::string sql(sqliteSql);
    const int rc = sqlite3_exec(s.db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return s.Fail(rc, "run script");
    return s.Succeed();
}

// ---- integrity and backup ----------------------------------------------------------------

int Connection::IntegrityCheck() {
    std::lock_guard lock(state_->mu);
    ConnectionState& s = *state_;
    if (int r = RequireOpen(s); r != kOk) return r;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(s.db, "PRAGMA integrity_check", -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return s.Fail(rc, "integrity check");
    rc = sqlite3_step(stmt);
    std::string first = rc == SQLITE_ROW && sqlite3_column_text(stmt, 0)
                            ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))
                            : std::string();
    sqlite3_finalize(stmt);
    // Ending without any row also counts as a failure: Fail turns SQLITE_DONE into kError.
    if (rc != SQLITE_ROW) return s.Fail(rc, "integrity check");
    if (first != "ok") {
        return s.Set(kCorrupt, "integrity check: " + first);
    }
    return s.Succeed();
}

int Connection::BackupTo(const std::string& targetPath) {
    std::lock_guard lock(state_->mu);
    ConnectionState& s = *state_;
    if (int r = RequireOpen(s); r != kOk) return r;
    ::unlink(targetPath.c_str());
    // With the old file removed, this creates a new one with owner-only rights; the mode would
    // have no effect on a file that already exists.
    const int fd = ::open(targetPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    sqlite3* target = nullptr;
    int rc = sqlite3_open_v2(targetPath.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(target);
        return s.Fail(rc, "open backup target " + targetPath);
    }
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", s.db, "main");
    if (!backup) {
        // sqlite3_backup_init stores its error in the target handle, so the text is copied before
        // that handle is closed.
        const std::string why = sqlite3_errmsg(target);
        sqlite3_close_v2(target);
        return s.Set(kError, "backup to " + targetPath + ": " + why);
    }
    // Whole file in one step; a writer of another process makes it retry.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // -1 asks for all remaining pages, so success is SQLITE_DONE. A busy result is retried up
        // to 100 times with 50 ms between, about 5 seconds of sleeping in all, during which this
        // connection stays locked.
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The backup must be finished before the target is closed, as it still uses that handle. Both
    // are released before either result is judged, so no path below leaks them.
    sqlite3_backup_finish(backup);
    const int closeRc = sqlite3_close_v2(target);
    if (rc != SQLITE_DONE) return s.Fail(rc, "backup to " + targetPath);
    if (closeRc != SQLITE_OK) return s.Fail(closeRc, "close backup " + targetPath);
    return s.Succeed();
}

}  // namespace kdx::db
