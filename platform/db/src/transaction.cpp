// Transactions that hold their connection for their whole life.
#include "platform/db/connection.h"
#include "platform/db/src/connection_state.h"

namespace kdx::db {
namespace {
thread_local int t_held = 0;  // transactions begun and not yet ended on this thread
}  // namespace

// The counter is per thread, not per connection, so a transaction on another Connection counts
// too.
bool Transaction::HeldOnThisThread() { return t_held > 0; }

Transaction::Transaction(Connection& connection) : state_(connection.state_) {
    // On success the constructor returns with mu still locked. Commit or Rollback unlocks it and
    // lowers t_held, so a transaction must end on the thread that began it.
    state_->mu.lock();
    ConnectionState& s = *state_;
    if (RequireOpen(s) != kOk) {
        result_ = kNotOpen;
        state_->mu.unlock();
        return;
    }
    nested_ = s.txDepth > 0;
    int rc;
    if (nested_) {
        // The sequence number gives nested savepoints distinct names, such as kdx_sp1 and kdx_sp2.
        savepoint_ = "kdx_sp" + std::to_string(++s.savepointSeq);
        rc = sqlite3_exec(s.db, ("SAVEPOINT " + savepoint_).c_str(), nullptr, nullptr, nullptr);
    } else {
        rc = sqlite3_exec(s.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        result_ = s.Fail(rc, "begin transaction");
        state_->mu.unlock();
        return;
    }
    ++s.txDepth;
    ++t_held;
    active_ = true;
    result_ = kOk;
}

Transaction::~Transaction() {
    if (active_) Rollback();
}

int Transaction::Commit() {
    if (!active_) return kMisuse;
    ConnectionState& s = *state_;
    const std::string sql = nested_ ? "RELEASE " + savepoint_ : "COMMIT";
    const int rc = sqlite3_exec(s.db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // The error is recorded before Rollback runs another statement on the same handle.
        const int r = s.Fail(rc, "commit");
        Rollback();
        return r;
    }
    active_ = false;
    --s.txDepth;
    --t_held;
    state_->mu.unlock();
    return kOk;
}

int Transaction::Rollback() {
    if (!active_) return kMisuse;
    ConnectionState& s = *state_;
    // ROLLBACK TO undoes the work but leaves the savepoint on SQLite's stack, so RELEASE must
    // follow.
    const std::string sql = nested_ ? "ROLLBACK TO " + savepoint_ + "; RELEASE " + savepoint_ : "ROLLBACK";
    // A null handle yields an error, yet the counters and the lock are still released below.
    const int rc = s.db ? sqlite3_exec(s.db, sql.c_str(), nullptr, nullptr, nullptr) : SQLITE_MISUSE;
    active_ = false;
    --s.txDepth;
    --t_held;
    state_->mu.unlock();
    return rc == SQLITE_OK ? kOk : kError;
}

}  // namespace kdx::db
