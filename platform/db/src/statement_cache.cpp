/*
 * Keeps prepared statements for reuse by their text and describes the columns a statement returns.
 * Take moves a statement out but leaves its slot in place; Give resets it, refills the slot and
 * makes it the most recent, and Drop evicts from the far end. byKey_ holds views of the keys
 * inside the slots, so the two containers must change together.
 */
#include "platform/db/src/statement_cache.h"

#include <cctype>
#include <iterator>

#include "platform/db/src/connection_state.h"

namespace kdx::db {

// ---- column layout -------------------------------------------------------------------

size_t ColumnSet::NoCaseHash::operator()(std::string_view s) const {
    // Folds case as the comparison does, since names that compare equal must hash alike.
    uint64_t h = 1469598103934665603ull;  // FNV-1a over the lower-cased bytes
    for (char c : s) {
        h ^= AsciiLower(c);
        h *= 1099511628211ull;
    }
    return static_cast<size_t>(h);
}

bool ColumnSet::NoCaseEqual::operator()(std::string_view a, std::string_view b) const { return EqualNoCase(a, b); }

int ColumnSet::Find(std::string_view name) const {
    const auto it = index_.find(name);
    return it == index_.end() ? -1 : it->second;
}

int ColumnSet::Find(std::string_view name, size_t hint) const {
    // With fields id, name, id, a hint of 2 would give 2 for "id" where the index gives 0, so the
    // hint counts only when names are unique. A hint past the last field falls through to the
    // index.
    if (uniqueNames_ && hint < names.size() && EqualNoCase(names[hint], name)) return static_cast<int>(hint);
    return Find(name);
}

std::shared_ptr<const ColumnSet> ColumnSet::Read(sqlite3_stmt* stmt, const std::string& editTable, int rowidColumn) {
    auto set = std::make_shared<ColumnSet>();
    const int n = sqlite3_column_count(stmt);
    set->rowidColumn = rowidColumn;
    set->editTable = editTable;
    set->isDate.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        set->isDate[static_cast<size_t>(i)] = IsDateColumn(stmt, i);
        // The rowid column gets an isDate entry but no field, so three columns with the rowid
        // first give three isDate entries and two names.
        if (i == rowidColumn) continue;
        const char* origin = editTable.empty() ? nullptr : sqlite3_column_origin_name(stmt, i);
        const char* name = sqlite3_column_name(stmt, i);
        set->names.emplace_back(name ? name : "");
        set->origins.emplace_back(origin ? origin : "");
        // The first of several fields with one name wins, as a linear search found it.
        if (!set->index_.emplace(set->names.back(), static_cast<int>(set->names.size() - 1)).second)
            set->uniqueNames_ = false;
    }
    return set;
}

// ---- statements ----------------------------------------------------------------------

bool CachedStatement::Stale() const {
    return columns && sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0) != reprepares;
}

void StatementCache::Drop(Slots::iterator it) {
    // A slot evicted while its statement is out no longer counts as out; that statement gets a new
    // slot when it is given back.
    if (!it->statement) --out_;
    // Must precede the erase from entries_, which frees the key that this view points to.
    byKey_.erase(it->key);
    entries_.erase(it);
}

void StatementCache::SetCapacity(size_t capacity) {
    capacity_ = capacity;
    while (entries_.size() > capacity_) Drop(std::prev(entries_.end()));
}

StatementPtr StatementCache::Take(std::string_view key) {
    const auto it = byKey_.find(key);
    if (it == byKey_.end() || !it->second->statement) {
        ++misses_;
        return nullptr;
    }
    ++hits_;
    ++out_;
    return std::move(it->second->statement);
}

void StatementCache::Give(StatementPtr statement) {
    if (!statement || !statement->stmt) return;
    sqlite3_reset(statement->stmt);
    sqlite3_clear_bindings(statement->stmt);
    if (capacity_ == 0) return;  // finalized as it goes
    if (const auto it = byKey_.find(statement->key); it != byKey_.end()) {
        // Happens when two users held the same text at once: the first one back fills the slot.
        if (it->second->statement) return;  // a second statement of that text: finalized
        it->second->statement = std::move(statement);
        --out_;
        // Splicing moves the node without allocating and keeps the iterator in byKey_ valid.
        entries_.splice(entries_.begin(), entries_, it->second);
        return;
    }
    std::string key = statement->key;
    entries_.push_front(Slot{std::move(key), std::move(statement)});
    // The view must be of the slot's own key, because the local string has been moved from.
    byKey_.emplace(entries_.front().key, entries_.begin());
    SetCapacity(capacity_);
}

void StatementCache::Clear() {
    byKey_.clear();
    entries_.clear();
    out_ = 0;
}

}  // namespace kdx::db
