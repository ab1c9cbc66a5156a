#pragma once
// Private: the state one Connection shares with its statements, record sets
// and transactions, so that none of them outlives the handle it uses.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/result.h"
#include "platform/db/src/statement_cache.h"
#include "platform/db/value.h"

namespace kdx::db {

struct ConnectionState {
    std::recursive_mutex mu;
    sqlite3* db = nullptr;
    std::string path;
    int txDepth = 0;  // open Transaction objects (the owner holds mu)
    int savepointSeq = 0;
    // Counts opens, so that a statement held across a Close and an Open is
    // known not to belong to the handle open now.
    uint64_t openSeq = 0;
    // Statements kept prepared between calls: Execute's and Query's apart,
    // since a query's statement may carry the rowid for writing back.
    StatementCache statements;
    StatementCache queries;

    ~ConnectionState() { CloseDb(); }
    void CloseDb() {
        statements.Clear();
        queries.Clear();
        if (db) sqlite3_close_v2(db);  // statements still held finish it when they go
        db = nullptr;
    }
    // The outcome of the calling thread's last call on this connection: kept
    // per thread, so a failure is reported with its own text even while other
    // threads use the connection.
    struct Outcome {
        int result = kOk;
        std::string error;
    };
    Outcome& Last() const;
    int Set(int result, std::string error) {
        Outcome& o = Last();
        o.result = result;
        o.error = std::move(error);
        return result;
    }
    // Records the outcome of an SQLite call; returns the mapped result.
    int Fail(int rc, const std::string& what);
    int Succeed() { return Set(kOk, {}); }
};

class RecordSet;

int MapSqliteResult(int rc);
std::string Lower(std::string_view s);
// ASCII case folding without the locale: field and table names are looked
// up per field of every row, and tolower() is a library call each time.
inline unsigned char AsciiLower(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}
bool EqualNoCase(std::string_view a, std::string_view b);
int RequireOpen(ConnectionState& s);
// Prepares exactly one statement (a second one in the text is refused).
int PrepareOne(ConnectionState& s, const std::string& sql, sqlite3_stmt** stmt);
// How bound texts are handed to SQLite: kept by reference where the values
// outlive every step of the statement and its bindings are cleared before it
// is used again (one Execute, one static Query); copied where steps come
// later (a forward-only record set, whose parameters are gone by then).
enum class BindMode { kBorrow, kCopy };
int BindAll(ConnectionState& s, sqlite3_stmt* stmt, std::span<const Value> params, BindMode mode);
// Runs a statement to its end, dropping any rows; changes: rows changed.
int StepToEnd(ConnectionState& s, sqlite3_stmt* stmt, int64_t* changes);

struct RecordSetBuilder {
    // Reads every row of a bound statement into rs; rc is the result of its
    // first step. rs can write rows back when columns name an edit table.
    static int Fill(ConnectionState& s, const std::shared_ptr<ConnectionState>& shared, sqlite3_stmt* stmt, int rc,
                    std::shared_ptr<const ColumnSet> columns, RecordSet& rs);
    // Opens rs over a statement to be stepped on demand; rc as for Fill.
    static int Stream(ConnectionState& s, const std::shared_ptr<ConnectionState>& shared, StatementPtr statement,
                      int rc, RecordSet& rs);
    // One row of stmt into row (and its rowid, when the layout has one).
    static void ReadRow(sqlite3_stmt* stmt, const ColumnSet& columns, std::vector<Value>& row, int64_t* rowid);
};
int BindValue(sqlite3_stmt* stmt, int index, const Value& value, BindMode mode = BindMode::kCopy);
// isDate: the column is declared as a date or time (IsDateColumn).
Value ColumnValue(sqlite3_stmt* stmt, int index, bool isDate);
bool IsDateColumn(sqlite3_stmt* stmt, int index);

// The table where the column widenings are recorded (SQLite enforces no
// widths, so a widening changes what the schema reports, not the data).
inline constexpr const char* kWideningTable = "kdx_column_widening";

}  // namespace kdx::db
