// Sections: rows and record sets / open and close / statements / backup and
// restore / transactions / the two files
#include "server-wine/storage/ZBSqlite3Database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <ctime>
#include <filesystem>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"

namespace fs = std::filesystem;

// ---- rows and record sets ------------------------------------------------------------

ZBSqlite3RecordRow::~ZBSqlite3RecordRow() = default;

// Column names are not checked for duplicates. When two items share a name, GetItem returns the
// one added first.
void ZBSqlite3RecordRow::AddItem(std::string column, std::string value) {
    items_.emplace_back(std::move(column), std::move(value));
}

const std::string& ZBSqlite3RecordRow::GetItem(std::string_view column) const {
    // The result is a reference, so a missing column needs a string that outlives the call. A
    // found value belongs to the row and stays valid only as long as the row does.
    static const std::string kEmpty;
    for (const auto& [name, value] : items_)
        if (name == column) return value;
    return kEmpty;
}

int64_t ZBSqlite3RecordRow::GetNumber(std::string_view column) const {
    const std::string& v = GetItem(column);
    int64_t n = 0;
    // from_chars leaves n at 0 when the text is empty, starts with no digit or minus sign, or does
    // not fit 64 bits. It stops at the first other character, so "-1" gives -1 and "12abc" gives
    // 12.
    std::from_chars(v.data(), v.data() + v.size(), n);
    return n;
}

_RecordsetPtr::~_RecordsetPtr() = default;

// Destroys the rows, so references taken from Row or Current end here.
void _RecordsetPtr::Clear() {
    rows_.clear();
    current_ = 0;
}

// ---- open and close -----------------------------------------------------------------------

ZBSqlite3Database::~ZBSqlite3Database() { Close(); }

bool ZBSqlite3Database::IsOpen() const { return db_ != nullptr; }

std::string ZBSqlite3Database::FilePath() const { return kdx::MapPath(path_); }

// Clearing db_ lets a second Close return early, and makes later statements fail in Prepare
// instead of using a closed handle.
void ZBSqlite3Database::Close() {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (!db_) return;
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

namespace {
// A file SQLite accepts may still be damaged or no database at all; both
// show at the first read of its pages.
bool ReadsAsDatabase(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) != SQLITE_OK) return false;
    // quick_check answers with a single row "ok" for a sound file and with descriptions of the
    // damage otherwise, so the first row decides. A zero-length file counts as an empty database
    // and passes.
    bool ok = sqlite3_step(st) == SQLITE_ROW;
    if (ok) {
        const unsigned char* text = sqlite3_column_text(st, 0);
        ok = text && std::string_view(reinterpret_cast<const char*>(text)) == "ok";
    }
    // The column text belongs to the statement, so it is compared before this call releases it.
    sqlite3_finalize(st);
    return ok;
}
}  // namespace

bool ZBSqlite3Database::Open(const std::wstring& path) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    Close();
    // The path is kept even when the open fails below, so Restore can then work on the same file.
    path_ = path;
    const std::string file = FilePath();
    // The terminator counts: 259 bytes pass, 260 do not.
    if (file.size() + 1 > kMaxPathBytes) return false;
    std::error_code ec;
    const bool existed = fs::exists(file, ec);
    if (!existed) {
        // The folder and the new file are the owner's alone: the files hold
        // the operators' verifiers.
        kdx::MakeDirs(fs::path(file).parent_path().string(), 0700);
        // Creating the file before SQLite does sets its mode to 0600. SQLite then finds a
        // zero-length file and treats it as a new database. A failure here is left for the open
        // below to report.
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when the open fails, and it must still be closed.
        // Closing a null handle does nothing.
        sqlite3_close_v2(db);
        return false;
    }
    // A statement that meets another connection's lock waits up to 5000 ms before it fails. This
    // is set before the check below so that the check waits too.
    sqlite3_busy_timeout(db, 5000);
    if (!ReadsAsDatabase(db)) {
        sqlite3_close_v2(db);
        return false;
    }
    // The handle is stored only after the check, so an open object has passed it once.
    db_ = db;
    return true;
}

// ---- statements ------------------------------------------------------------------------------

bool ZBSqlite3Database::Prepare(std::string_view sql, std::span<const SqlValue> params, sqlite3_stmt** out) {
    *out = nullptr;
    if (!db_) return false;
    const char* tail = nullptr;
    // The length is passed because a string_view need not end in a zero. Text holding only blanks
    // or a comment compiles to no statement and is refused as well.
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), out, &tail) != SQLITE_OK || !*out)
        return false;
    // One statement per call: a second one in the text is refused, not run.
    const char* end = sql.data() + sql.size();
    // tail points behind the first statement. "SELECT 1; " runs to the end and is accepted, while
    // "SELECT 1; DELETE" stops at the D and is refused.
    while (tail && tail < end && (*tail == ' ' || *tail == '\t' || *tail == '\r' || *tail == '\n' || *tail == ';'))
        ++tail;
    // The count must match exactly, since SQLite would silently treat an unbound parameter as
    // NULL.
    if ((tail && tail < end) || static_cast<size_t>(sqlite3_bind_parameter_count(*out)) != params.size()) {
        sqlite3_finalize(*out);
        *out = nullptr;
        return false;
    }
    for (size_t i = 0; i < params.size(); ++i) {
        const SqlValue& v = params[i];
        // SQLite numbers parameters from 1, the span from 0.
        const int at = static_cast<int>(i + 1);
        // SQLITE_TRANSIENT makes SQLite copy the text, so the statement does not depend on how
        // long params lives.
        const int rc = v.IsText() ? sqlite3_bind_text(*out, at, v.Text().data(), static_cast<int>(v.Text().size()),
                                                      SQLITE_TRANSIENT)
                                  : sqlite3_bind_int64(*out, at, v.Number());
        if (rc != SQLITE_OK) {
            sqlite3_finalize(*out);
            *out = nullptr;
            return false;
        }
    }
    // The caller now owns the statement and must finalize it. On the failing paths *out is null
    // and nothing is left to release.
    return true;
}

bool ZBSqlite3Database::Query(_RecordsetPtr& rs, std::string_view sql, std::span<const SqlValue> params) {
    rs.Clear();
    std::lock_guard<std::recursive_mutex> lock(lock_);
    sqlite3_stmt* st = nullptr;
    if (!Prepare(sql, params, &st)) return false;
    // Rows are collected here first and handed to rs only after the last step succeeded, so an
    // error halfway leaves rs empty.
    std::vector<std::unique_ptr<ZBSqlite3RecordRow>> rows;
    const int columns = sqlite3_column_count(st);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        auto row = std::make_unique<ZBSqlite3RecordRow>();
        for (int c = 0; c < columns; ++c) {
            const char* name = sqlite3_column_name(st, c);
            // The text is fetched before its byte count, so the count belongs to the converted
            // text. Both are copied at once because the next step invalidates the pointer. The
            // explicit length keeps embedded zeros.
            const unsigned char* text = sqlite3_column_text(st, c);
            const int bytes = sqlite3_column_bytes(st, c);
            row->AddItem(name ? name : "", text ? std::string(reinterpret_cast<const char*>(text), bytes) : "");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return false;
    for (auto& row : rows) rs.Append(std::move(row));
    return true;
}

namespace {
// The statement in the ANSI code page, or false when it does not fit the
// statement buffer.
bool ConvertStatement(std::wstring_view sql, std::string* out) {
    // The length is tested before and after the conversion because one character can become
    // several bytes: 600 characters of two bytes each pass here but give 1200 bytes and fail
    // below.
    if (sql.size() >= ZBSqlite3Database::kMaxStatementBytes) return false;
    *out = kdx::ToNarrow(sql, CP_ACP);
    return out->size() < ZBSqlite3Database::kMaxStatementBytes;
}
}  // namespace

bool ZBSqlite3Database::QueryW(_RecordsetPtr& rs, std::wstring_view sql, std::span<const SqlValue> params) {
    std::string narrow;
    if (!ConvertStatement(sql, &narrow)) {
        // Query is not reached on this path, so rs has to be emptied here.
        rs.Clear();
        return false;
    }
    return Query(rs, narrow, params);
}

bool ZBSqlite3Database::Execute(std::string_view sql, std::span<const SqlValue> params, int64_t* changes) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    sqlite3_stmt* st = nullptr;
    if (!Prepare(sql, params, &st)) return false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
    sqlite3_finalize(st);
    // SQLite keeps this count from the latest INSERT, UPDATE or DELETE, so it has meaning only
    // after one of those. The lock keeps other threads' statements on this object from changing it
    // first. When Prepare fails, *changes is not written.
    if (changes) *changes = rc == SQLITE_DONE ? sqlite3_changes64(db_) : 0;
    return rc == SQLITE_DONE;
}

bool ZBSqlite3Database::Execute(std::wstring_view sql, std::span<const SqlValue> params, int64_t* changes) {
    std::string narrow;
    if (!ConvertStatement(sql, &narrow)) return false;
    return Execute(narrow, params, changes);
}

// Gives 0 when closed. Hold Lock() across the insert and this call, or another thread's insert may
// come between them.
int64_t ZBSqlite3Database::LastInsertId() {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

// ---- backup and restore ------------------------------------------------------------------------

namespace {
std::string TimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// Copies one database file into another through SQLite (a consistent copy,
// whatever the source's state), to a temporary name first; the target is
// replaced only by a whole, sound copy.
bool CopyDatabase(sqlite3* source, const std::string& target) {
    // The temporary name lies in the target's folder, so the rename below stays within one file
    // system and replaces the target in one step.
    const std::string temp = target + ".tmp";
    std::error_code ec;
    // A leftover from an interrupted copy would make the O_EXCL create fail.
    fs::remove(temp, ec);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    sqlite3* out = nullptr;
    bool ok = sqlite3_open_v2(temp.c_str(), &out, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_backup* b = sqlite3_backup_init(out, "main", source, "main");
        // -1 copies all pages in a single step.
        ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
        // Finish comes first in the expression so that it runs, and frees the backup object, even
        // when the step failed.
        if (b) ok = sqlite3_backup_finish(b) == SQLITE_OK && ok;
        ok = ok && ReadsAsDatabase(out);
    }
    sqlite3_close_v2(out);
    if (ok) {
        // The data is forced to disk before the rename. Otherwise a power loss could leave the
        // target's name on an incompletely written file.
        fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
        ok = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
    }
    if (ok) fs::rename(temp, target, ec);
    if (!ok || ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}
}  // namespace

bool ZBSqlite3Database::Backup() {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    const std::string file = FilePath();
    std::error_code ec;
    if (!fs::exists(file, ec)) return false;
    // An open database is copied through its own connection, and the lock holds back other
    // threads' statements meanwhile. A closed one is opened read-only below and checked first.
    if (db_) return CopyDatabase(db_, BackupPath());
    sqlite3* source = nullptr;
    bool ok = sqlite3_open_v2(file.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
              ReadsAsDatabase(source) && CopyDatabase(source, BackupPath());
    sqlite3_close_v2(source);
    return ok;
}

bool ZBSqlite3Database::Restore() {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    keptDamaged_.clear();
    // A live connection would keep using the old file after the renames below.
    if (db_) return false;
    const std::string file = FilePath();
    const std::string backup = BackupPath();
    std::error_code ec;
    if (!fs::exists(backup, ec)) return false;
    sqlite3* source = nullptr;
    if (sqlite3_open_v2(backup.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        !ReadsAsDatabase(source)) {
        sqlite3_close_v2(source);
        return false;
    }
    // The replaced file is kept for inspection, never overwritten.
    const std::string restored = file + ".restoring";
    // The full copy is finished under its own name before the database file is touched, so a
    // failure up to here changes nothing there.
    bool ok = CopyDatabase(source, restored);
    sqlite3_close_v2(source);
    if (!ok) return false;
    if (fs::exists(file, ec)) {
        const std::string aside = file + ".corrupt-" + TimeStamp();
        fs::rename(file, aside, ec);
        if (ec) {
            fs::remove(restored, ec);
            return false;
        }
        keptDamaged_ = aside;
        // A rollback journal left beside the old file belongs to it. SQLite could otherwise play
        // it back into the restored database.
        fs::remove(file + "-journal", ec);
    }
    // The connection stays closed afterwards; Open has to follow before statements can run.
    fs::rename(restored, file, ec);
    return !ec;
}

// ---- transactions ------------------------------------------------------------------------------

SqliteTransaction::SqliteTransaction(ZBSqlite3Database& db) : db_(db), lock_(db.Lock()) {
    // IMMEDIATE takes SQLite's write lock at once, so what the transaction reads cannot be changed
    // by another connection before it writes. The object's lock is already held from the
    // initializer list.
    began_ = db_.Execute(std::string_view("BEGIN IMMEDIATE"));
}

SqliteTransaction::~SqliteTransaction() {
    // This body runs before the member lock_ is destroyed, so the rollback still happens under the
    // lock.
    if (began_ && !done_) db_.Execute(std::string_view("ROLLBACK"));
}

bool SqliteTransaction::Commit() {
    if (!began_ || done_) return false;
    // A failed COMMIT leaves done_ false, and the destructor then rolls back.
    done_ = db_.Execute(std::string_view("COMMIT"));
    return done_;
}

// ---- the two files ---------------------------------------------------------------------------------

ZBSqlite3Database g_ServerDataDb;
// Each object has its own connection and lock, so a transaction on one does not cover the other.
ZBSqlite3Database g_ClientLogDb;
