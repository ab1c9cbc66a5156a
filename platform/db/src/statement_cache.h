#pragma once
// Private: the statements a connection keeps prepared between calls, keyed by
// their Access text, and the column layout a record set reads through.
//
// Everything here is used under the connection's lock. A statement is taken
// out of the cache for the whole of its use (one Execute, one Query, or the
// life of a streaming record set) and given back reset, so two users never
// share one sqlite3_stmt: a second user of the same text while the first
// still holds it gets a statement of its own.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kdx::db {

// The fields of a result: names, where each comes from (for writing back),
// which are dates, and a name index built once per prepared statement.
struct ColumnSet {
    std::vector<std::string> names;
    std::vector<std::string> origins;  // source column of each field, empty when not writable
    std::vector<char> isDate;          // per SQLite column (the rowid column included)
    int rowidColumn = -1;              // SQLite column holding the rowid, or -1
    std::string editTable;             // the one table the rows can be written back to

    // Field index by name, without regard to ASCII case; -1 when absent.
    int Find(std::string_view name) const;
    // Find, trying `hint` first (when no two fields share a name, a field
    // whose name matches is the one Find would give).
    int Find(std::string_view name, size_t hint) const;
    // Reads the layout of a prepared statement.
    static std::shared_ptr<const ColumnSet> Read(sqlite3_stmt* stmt, const std::string& editTable, int rowidColumn);

private:
    struct NoCaseHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const;
    };
    struct NoCaseEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    std::unordered_map<std::string, int, NoCaseHash, NoCaseEqual> index_;
    bool uniqueNames_ = true;
};

struct CachedStatement {
    std::string key;         // the Access text
    std::string translated;  // its SQLite text (before any rowid column is added)
    sqlite3_stmt* stmt = nullptr;
    // Queries: the layout, read when the statement was prepared, and SQLite's
    // count of automatic re-preparations at that time. A schema change makes
    // SQLite re-prepare the statement on its next step; a changed count then
    // says that the layout (SELECT * over an altered table) is stale.
    std::shared_ptr<const ColumnSet> columns;
    int reprepares = 0;

    CachedStatement() = default;
    CachedStatement(const CachedStatement&) = delete;
    CachedStatement& operator=(const CachedStatement&) = delete;
    ~CachedStatement() {
        if (stmt) sqlite3_finalize(stmt);
    }
    bool Stale() const;
};

using StatementPtr = std::unique_ptr<CachedStatement>;

// Least recently used first out, at most capacity statements kept. A text
// keeps its place while its statement is taken out, so that the calls of a
// steady workload (one text again and again) find it without allocating.
class StatementCache {
public:
    void SetCapacity(size_t capacity);
    size_t size() const { return entries_.size() - out_; }
    uint64_t hits() const { return hits_; }
    uint64_t misses() const { return misses_; }
    // The prepared statement for key, taken out of the cache; null when none
    // is kept (or its one statement is out already).
    StatementPtr Take(std::string_view key);
    // Gives a statement back: reset, bindings cleared, most recently used. A
    // statement for a key the cache already holds again is finalized.
    void Give(StatementPtr statement);
    void Clear();

private:
    struct Slot {
        std::string key;
        StatementPtr statement;  // null while taken out
    };
    using Slots = std::list<Slot>;
    void Drop(Slots::iterator it);

    size_t capacity_ = 64;
    size_t out_ = 0;  // slots whose statement is taken out
    uint64_t hits_ = 0, misses_ = 0;
    Slots entries_;                                                // most recently used first
    std::unordered_map<std::string_view, Slots::iterator> byKey_;  // views of the slots' keys
};

}  // namespace kdx::db
