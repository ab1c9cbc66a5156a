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
#include "platform/db/value.h"

namespace kdx::db {

struct ConnectionState {
    std::recursive_mutex mu;
    sqlite3* db = nullptr;
    std::string path;
    int txDepth = 0;  // open Transaction objects (the owner holds mu)
    int savepointSeq = 0;

    ~ConnectionState() {
        if (db) sqlite3_close_v2(db);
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
bool EqualNoCase(std::string_view a, std::string_view b);
int RequireOpen(ConnectionState& s);
// Prepares exactly one statement (a second one in the text is refused).
int PrepareOne(ConnectionState& s, const std::string& sql, sqlite3_stmt** stmt);
int BindAll(ConnectionState& s, sqlite3_stmt* stmt, std::span<const Value> params);
// Runs a statement to its end, dropping any rows; changes: rows changed.
int StepToEnd(ConnectionState& s, sqlite3_stmt* stmt, int64_t* changes);

struct RecordSetBuilder {
    // Runs stmt (bound) and fills rs. editTable/rowidColumn: the result comes
    // from one table and column rowidColumn holds each row's rowid.
    static int Fill(ConnectionState& s, const std::shared_ptr<ConnectionState>& shared, sqlite3_stmt* stmt,
                    RecordSet& rs, const std::string& editTable, int rowidColumn);
};
int BindValue(sqlite3_stmt* stmt, int index, const Value& value);
// isDate: the column is declared as a date or time (IsDateColumn).
Value ColumnValue(sqlite3_stmt* stmt, int index, bool isDate);
bool IsDateColumn(sqlite3_stmt* stmt, int index);

// The table where the column widenings are recorded (SQLite enforces no
// widths, so a widening changes what the schema reports, not the data).
inline constexpr const char* kWideningTable = "kdx_column_widening";

}  // namespace kdx::db
