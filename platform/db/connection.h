#pragma once
// One connection to one database file, shared by the threads of a process.
//
// Every call takes the connection's own (recursive) lock, so statements of
// several threads never interleave inside SQLite; a Transaction holds the
// lock from its start to its end, so other threads wait for it rather than
// slipping their statements into it. Other processes are met by WAL mode and
// a busy time-out.
//
// SQL texts are in the Access dialect and go through the translator
// (access_sql.h) before SQLite sees them; outside values are passed as bound
// parameters ("?" placeholders), never pasted into the text.
//
// Statement cache: Execute, Query, QueryForward and ForEachRow keep the statements they
// prepare, keyed by the Access text (so the translation is kept too), up to
// OpenOptions::statementCacheSize of each kind, the least recently used
// dropped first. The cache belongs to the connection and is used under its
// lock only. A cached statement is taken out for the whole of one use (one
// Execute, one Query, the life of a forward-only record set): two threads,
// or a thread and an open record set, running the same text at once each
// get a statement of their own, never a shared one. A schema change is met
// by SQLite re-preparing the statement on its next step; a query whose
// re-preparation is seen there has its field layout read afresh and runs
// again. Close (and Open) drops the cache. Because the cache is keyed by the
// text, texts with values pasted in would fill it with one-use statements:
// one more reason to bind every value.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/result.h"
#include "platform/db/row_view.h"
#include "platform/db/value.h"

namespace kdx::db {

class RecordSet;
class Statement;
class Transaction;
struct ConnectionState;

struct OpenOptions {
    int busyTimeoutMs = 5000;  // how long one statement waits for a lock held elsewhere
    bool create = true;        // create the file when it is missing
    bool readOnly = false;
    bool wal = true;              // journal_mode=WAL (not for read-only opens)
    bool ownerOnly = true;        // new files get mode 0600
    int statementCacheSize = 64;  // statements kept prepared, of each kind (0: none)
};

// Schema information, in the terms of the provider schema rowsets the
// callers were written against.
struct TableInfo {
    std::string name;
    std::string type;  // "TABLE", "VIEW" or "SYSTEM TABLE"
};

struct ColumnInfo {
    std::string table;
    std::string name;
    std::string declaredType;  // as created ("TEXT(64)", "INTEGER", "LONGTEXT", ...)
    int dataType = 0;          // 3 integer, 5 real, 7 date, 11 yes/no, 128 bytes, 130 text and memo
    int64_t maxLength = 0;     // TEXT(n): n; memo and non-text columns: 0
    bool notNull = false;
    bool primaryKey = false;
    bool hasDefault = false;
    std::string defaultValue;  // SQL text of the default
    int position = 0;          // 1-based
};

// What the statement cache did since the connection was made (both kinds).
struct StatementCacheStats {
    size_t kept = 0;      // statements held prepared now
    uint64_t hits = 0;    // uses that found their statement prepared
    uint64_t misses = 0;  // uses that had to translate and prepare
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens (and with options.create creates) the file, registers the Access
    // functions, sets WAL and the busy time-out, and reads the schema header
    // so that a file that is not a database fails here (kCorrupt) rather than
    // at the first statement. A connection still open is closed first.
    int Open(const std::string& path, const OpenOptions& options = {});
    int Close();
    bool IsOpen() const;
    std::string Path() const;

    // Runs one statement that returns no rows. changes, when given, receives
    // the number of rows the statement inserted, changed or deleted.
    int Execute(std::string_view accessSql, std::span<const Value> params = {}, int64_t* changes = nullptr);
    int Execute(std::string_view accessSql, std::initializer_list<Value> params, int64_t* changes = nullptr) {
        return Execute(accessSql, std::span<const Value>(params.begin(), params.size()), changes);
    }
    // Runs a query and fills the record set with every row (a static,
    // client-side result: RecordCount is exact and other threads may use the
    // connection while the caller walks it). An open record set is closed
    // (its pending changes written) first.
    int Query(RecordSet& rs, std::string_view accessSql, std::span<const Value> params = {});
    int Query(RecordSet& rs, std::string_view accessSql, std::initializer_list<Value> params) {
        return Query(rs, accessSql, std::span<const Value>(params.begin(), params.size()));
    }
    // Runs a query whose rows the record set steps one at a time as the
    // caller moves on (forward-only: RecordCount -1, no SetField; see
    // recordset.h). For walks over many rows that write nothing meanwhile.
    int QueryForward(RecordSet& rs, std::string_view accessSql, std::span<const Value> params = {});
    int QueryForward(RecordSet& rs, std::string_view accessSql, std::initializer_list<Value> params) {
        return QueryForward(rs, accessSql, std::span<const Value>(params.begin(), params.size()));
    }
    // Runs a query and hands each row to visit as SQLite steps to it, until
    // the rows end or visit returns false. For loaders that turn every field
    // of every row into their own records: no record set is filled. The
    // connection's lock is held for the whole walk (other threads wait, as
    // they wait for a static Query reading its rows); visit may use this
    // connection itself.
    int ForEachRow(std::string_view accessSql, std::span<const Value> params,
                   const std::function<bool(const RowView&)>& visit);
    // Runs SQLite's own SQL, several statements, without translation and
    // without parameters: for fixed texts of the program (schema creation).
    int ExecuteNative(std::string_view sqliteSql);

    // Schema inspection. Names compare without regard to letter case, as the
    // Access engine compares them. ListColumns with an empty table lists the
    // columns of every table.
    int ListTables(std::vector<TableInfo>* out);
    int ListColumns(std::vector<ColumnInfo>* out, std::string_view table = {});
    bool HasTable(std::string_view table);
    bool HasColumn(std::string_view table, std::string_view column);

    // The text and code of the calling thread's last call on this connection
    // (empty text after a success); other threads' calls do not change them.
    std::string LastError() const;
    int LastResult() const;
    StatementCacheStats CacheStats() const;
    // Rowid of the last insert on this connection.
    int64_t LastInsertRowId() const;

    // A "PRAGMA integrity_check" over the whole file: kOk or kCorrupt with the
    // first complaint in LastError().
    int IntegrityCheck();
    // Online copy of this database into target (replaced). Consistent even
    // while other connections write.
    int BackupTo(const std::string& targetPath);

private:
    friend class RecordSet;
    friend class Statement;
    friend class Transaction;
    std::shared_ptr<ConnectionState> state_;
};

// A prepared statement for repeated execution with different parameters
// (bulk imports). It holds no lock between calls.
class Statement {
public:
    Statement();
    ~Statement();
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int Prepare(Connection& connection, std::string_view accessSql);
    // Binds params (1-based in order), runs to completion, resets.
    int Execute(std::span<const Value> params, int64_t* changes = nullptr);
    int Execute(std::initializer_list<Value> params, int64_t* changes = nullptr) {
        return Execute(std::span<const Value>(params.begin(), params.size()), changes);
    }
    // Runs a row-returning statement into a record set.
    int Query(RecordSet& rs, std::span<const Value> params = {});
    bool IsPrepared() const;
    void Finalize();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when it ends without Commit.
// Holds the connection's lock for its whole life. Nested use on one thread
// works as one transaction (savepoints).
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    int result() const { return result_; }  // kOk when the transaction began
    int Commit();
    int Rollback();

    // Whether the calling thread holds a transaction (of any connection), and
    // with it a connection's lock: such a thread must not give up and take
    // again a lock that others take before the store's.
    static bool HeldOnThisThread();

private:
    std::shared_ptr<ConnectionState> state_;
    int result_ = kNotOpen;
    bool active_ = false;
    bool nested_ = false;
    std::string savepoint_;
};

}  // namespace kdx::db
