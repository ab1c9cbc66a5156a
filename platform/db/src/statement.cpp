// Prepared statements for repeated execution.
#include "platform/db/connection.h"
#include "platform/db/src/connection_state.h"
#include "platform/db/access_sql.h"
#include "platform/db/recordset.h"

namespace kdx::db {

// What a prepared statement needs for its whole life. Sharing the state keeps the mutex alive for
// the destructor, and owner is the handle of the Prepare, compared with the current one before
// each run.
struct Statement::Impl {
    std::shared_ptr<ConnectionState> state;
    sqlite3_stmt* stmt = nullptr;
    sqlite3* owner = nullptr;
    // The field layout of a query, read at its first run and again after a
    // schema change re-prepared the statement.
    std::shared_ptr<const ColumnSet> columns;
    int reprepares = -1;
    ~Impl() {
        if (!stmt) return;
        // The handle is opened without SQLite's own lock: finalizing touches
        // it, so it waits for any other user of the connection.
        std::lock_guard lock(state->mu);
        sqlite3_finalize(stmt);
    }
};

Statement::Statement() = default;
Statement::~Statement() = default;
Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;

// The old statement goes first, so a failed Prepare leaves the object unprepared. The new one is
// built in a local and reaches impl_ only on success. The lock is declared after that local and so
// is released before it is destroyed, which may free the mutex.
int Statement::Prepare(Connection& connection, std::string_view accessSql) {
    Finalize();
    auto impl = std::make_unique<Impl>();
    impl->state = connection.state_;
    ConnectionState& s = *impl->state;
    std::lock_guard lock(s.mu);
    if (int r = RequireOpen(s); r != kOk) return r;
    Translation t;
    std::string why;
    if (TranslateAccessSql(accessSql, &t, &why) != kOk || t.isWidening) {
        // An empty reason here means that the text was translated but is a widening, which is not
        // a single statement to keep.
        return s.Set(kError,
                     (why.empty() ? "cannot prepare a widening" : why) + " in \"" + std::string(accessSql) + "\"");
    }
    if (int r = PrepareOne(s, t.sql, &impl->stmt); r != kOk) return r;
    impl->owner = s.db;
    impl_ = std::move(impl);
    return kOk;
}

bool Statement::IsPrepared() const { return impl_ && impl_->stmt; }

void Statement::Finalize() { impl_.reset(); }

int Statement::Execute(std::span<const Value> params, int64_t* changes) {
    if (changes) *changes = 0;
    if (!IsPrepared()) return kMisuse;
    ConnectionState& s = *impl_->state;
    std::lock_guard lock(s.mu);
    if (s.db != impl_->owner) return kNotOpen;  // closed (or reopened) since Prepare
    int r = BindAll(s, impl_->stmt, params, BindMode::kBorrow);
    if (r == kOk) r = StepToEnd(s, impl_->stmt, changes);
    // Done after a failure too: the bindings may point into the caller's params, which need not
    // outlive this call.
    sqlite3_reset(impl_->stmt);
    sqlite3_clear_bindings(impl_->stmt);
    return r;
}

int Statement::Query(RecordSet& rs, std::span<const Value> params) {
    rs.Close();
    if (!IsPrepared()) return kMisuse;
    ConnectionState& s = *impl_->state;
    std::lock_guard lock(s.mu);
    if (s.db != impl_->owner) return kNotOpen;
    int r = BindAll(s, impl_->stmt, params, BindMode::kBorrow);
    if (r == kOk) {
        const int rc = sqlite3_step(impl_->stmt);
        // The count is read after the step because SQLite re-prepares inside it. If a changed
        // table raises the count from 0 to 1, the layout is read again before Fill uses it.
        const int reprepares = sqlite3_stmt_status(impl_->stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
        if (!impl_->columns || reprepares != impl_->reprepares) {
            // No edit table and no rowid column, so the origins stay empty and SetField refuses
            // these rows.
            impl_->columns = ColumnSet::Read(impl_->stmt, {}, -1);
            impl_->reprepares = reprepares;
        }
        r = RecordSetBuilder::Fill(s, impl_->state, impl_->stmt, rc, impl_->columns, rs);
    }
    sqlite3_reset(impl_->stmt);
    sqlite3_clear_bindings(impl_->stmt);
    return r;
}

}  // namespace kdx::db
