// The server's database layer over the store of platform/db.
//
// Sections: objects and errors / paths and text / operations / backup and
// restore / start-up open with recovery.
#include "server/db/AdoDatabase.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"

namespace fs = std::filesystem;
using kdx::db::Connection;
using kdx::db::OpenOptions;

// ---- objects and errors -------------------------------------------------------------

CAdoDatabase SystemDataDb;
// The three database objects are the entries that OpenServerDatabases opens and sets up. Being
// statics of one source file, they are destroyed in the reverse of this order, and each destructor
// joins its own worker and closes its own connection.
CAdoDatabase ClientLogDb;
CAdoDatabase LogIndexDb;

// The join comes before workerData is cleared and the connection closed, so nothing running on the
// worker thread can still touch either. Destroying a std::thread that is still joinable ends the
// process, so the join must also come before the reset.
CAdoDatabase::~CAdoDatabase() {
    busy.exchange(0);
    if (workerThread && workerThread->joinable()) workerThread->join();
    workerThread.reset();
    workerData.clear();
    DbClose(*this);
}

namespace {

// Guards g_sink only while it is set or copied; it is not held while the sink runs.
std::mutex g_sinkMutex;
std::function<void(const std::string&)> g_sink;

// Statement failures: the trace only (stderr), as the callers decide what
// to show; the SQL texts hold no outside values, those are bound.
void Trace(CAdoDatabase& db, const char* what) {
    // LastError belongs to the connection, so this has to run right after the failed call, before
    // another operation on the same connection.
    std::fprintf(stderr, "db: %s failed: %s\n", what, db.connection().LastError().c_str());
}

}  // namespace

// An empty function switches the sink off; DbLog then writes to stderr alone.
void SetDbLogSink(std::function<void(const std::string& line)> sink) {
    std::lock_guard lock(g_sinkMutex);
    g_sink = std::move(sink);
}

void DbLog(const std::string& line) {
    std::fprintf(stderr, "db: %s\n", line.c_str());
    // The sink is copied under the lock and called after the lock is released. std::mutex is not
    // recursive, so a sink that itself calls DbLog or SetDbLogSink would otherwise deadlock. In
    // return, a sink that has just been replaced can still receive a line from a thread that
    // copied it earlier.
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard lock(g_sinkMutex);
        sink = g_sink;
    }
    if (sink) sink(line);
}

// ---- paths and text ------------------------------------------------------------------

std::wstring DbWide(std::string_view utf8) { return kdx::Utf8ToWide(utf8); }
std::string DbUtf8(std::wstring_view wide) { return kdx::WideToUtf8(wide); }

std::wstring DbProgramDir() { return kdx::ProgramDirW(); }

namespace {

// db.path holds the path as the program writes it; every direct file operation here goes through
// MapPath first. The side files (.backup, .damaged, -wal) are named by appending to this mapped
// result.
std::string FilePath(const CAdoDatabase& db) { return kdx::MapPath(db.path); }

// Local time down to the second, in digits and one hyphen, so it can be part of a file name. The
// text takes 15 characters plus the terminator, well within the buffer.
std::string TimeStamp() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

}  // namespace

// ---- operations ----------------------------------------------------------------------

std::wstring BuildConnectionString(const std::wstring& path) { return L"Provider=SQLite;Data Source=" + path + L";"; }

namespace {

// Takes the path out of a connection string, whatever the letter case of the key. For
// "Provider=SQLite;Data Source=a.db;" the key is found at 16 and is 12 long, so the path starts at
// 28, the semicolon is at 32 and the result is the 4 characters "a.db". Without a closing
// semicolon the rest of the string is taken.
std::wstring DataSource(const std::wstring& connectionString) {
    static const std::wstring kKey = L"data source=";
    std::wstring lower = connectionString;
    // Lowering works character by character and keeps the length, so a position found in the
    // lowered copy is also valid in the original, from which the path is cut with its case intact.
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    const size_t at = lower.find(kKey);
    if (at == std::wstring::npos) return connectionString;  // a bare path
    const size_t from = at + kKey.size();
    const size_t end = connectionString.find(L';', from);
    return connectionString.substr(from, end == std::wstring::npos ? std::wstring::npos : end - from);
}

// The shared way to open db's own connection. The open flag is set only on success, and DbClose
// relies on it to decide whether there is a connection to close.
int OpenFile(CAdoDatabase& db, const std::string& file, int busyTimeoutMs) {
    OpenOptions options;
    options.busyTimeoutMs = busyTimeoutMs;
    const int r = db.connection().Open(file, options);
    if (r == kdx::db::kOk) db.open = true;
    return r;
}

}  // namespace

BOOL DbOpen(CAdoDatabase& db, const std::wstring& connectionString) {
    const std::wstring source = DataSource(connectionString);
    // A path that is already set is kept. The backup, restore and change stamp functions find
    // their files through db.path, not through the connection.
    if (db.path.empty()) db.path = source;
    // ":memory:" is SQLite's name for a database without a file, so it must reach the connection
    // as it is and not be mapped like a path.
    const int r = OpenFile(db, source == L":memory:" ? std::string(":memory:") : kdx::MapPath(source), 5000);
    if (r != kdx::db::kOk) {
        const std::string why = db.connection().LastError();
        DbLog("db error " + why + ",len:" + std::to_string(DbWide(why).size()));
        return FALSE;
    }
    return TRUE;
}

BOOL DbExecute(CAdoDatabase& db, std::string_view sql, std::span<const FieldValue> params, long* affected) {
    int64_t changes = 0;
    const int r = db.connection().Execute(sql, params, &changes);
    // Written on failure too, so the caller's variable never stays unset; changes starts at 0 for
    // that case.
    if (affected) *affected = static_cast<long>(changes);
    if (r != kdx::db::kOk) {
        Trace(db, "statement");
        return FALSE;
    }
    return TRUE;
}

BOOL DbExecute(CAdoDatabase& db, std::string_view sql, std::initializer_list<FieldValue> params, long* affected) {
    // The span only points into the list's array, which lives until the caller's full expression
    // ends and so outlasts this call.
    return DbExecute(db, sql, std::span<const FieldValue>(params.begin(), params.size()), affected);
}

BOOL DbExecute(CAdoDatabase& db, std::wstring_view sql, std::span<const FieldValue> params, long* affected) {
    // The converted text is a temporary that lives until the end of this statement. The view of it
    // is therefore valid for the whole call, but must not be stored in a variable first.
    return DbExecute(db, std::string_view(DbUtf8(sql)), params, affected);
}

BOOL DbExecute(CAdoDatabase& db, std::wstring_view sql, std::initializer_list<FieldValue> params, long* affected) {
    return DbExecute(db, std::string_view(DbUtf8(sql)), std::span<const FieldValue>(params.begin(), params.size()),
                     affected);
}

BOOL DbPrepare(CAdoDatabase& db, kdx::db::Statement& statement, std::string_view sql) {
    if (statement.Prepare(db.connection(), sql) != kdx::db::kOk) {
        Trace(db, "statement");
        return FALSE;
    }
    return TRUE;
}

BOOL DbExecute(CAdoDatabase& db, kdx::db::Statement& statement, std::span<const FieldValue> params) {
    if (statement.Execute(params) != kdx::db::kOk) {
        Trace(db, "statement");
        return FALSE;
    }
    return TRUE;
}

namespace {
// Common body of DbQuery and DbQueryForward: forward selects which of the connection's two query
// calls fills rs, while tracing and the result are the same for both.
BOOL OpenRecordSet(CAdoDatabase& db, RecordSet& rs, std::string_view sql, std::span<const FieldValue> params,
                   bool forward) {
    const int r = forward ? db.connection().QueryForward(rs, sql, params) : db.connection().Query(rs, sql, params);
    if (r != kdx::db::kOk) {
        Trace(db, "query");
        return FALSE;
    }
    return TRUE;
}
}  // namespace

BOOL DbQuery(CAdoDatabase& db, RecordSet& rs, std::string_view sql, std::span<const FieldValue> params) {
    return OpenRecordSet(db, rs, sql, params, false);
}

BOOL DbQuery(CAdoDatabase& db, RecordSet& rs, std::string_view sql, std::initializer_list<FieldValue> params) {
    return DbQuery(db, rs, sql, std::span<const FieldValue>(params.begin(), params.size()));
}

BOOL DbQuery(CAdoDatabase& db, RecordSet& rs, std::wstring_view sql, std::span<const FieldValue> params) {
    return DbQuery(db, rs, std::string_view(DbUtf8(sql)), params);
}

BOOL DbQuery(CAdoDatabase& db, RecordSet& rs, std::wstring_view sql, std::initializer_list<FieldValue> params) {
    return DbQuery(db, rs, std::string_view(DbUtf8(sql)), std::span<const FieldValue>(params.begin(), params.size()));
}

BOOL DbQueryForward(CAdoDatabase& db, RecordSet& rs, std::string_view sql, std::span<const FieldValue> params) {
    return OpenRecordSet(db, rs, sql, params, true);
}

BOOL DbQueryForward(CAdoDatabase& db, RecordSet& rs, std::string_view sql, std::initializer_list<FieldValue> params) {
    return DbQueryForward(db, rs, sql, std::span<const FieldValue>(params.begin(), params.size()));
}

BOOL DbForEachRow(CAdoDatabase& db, std::string_view sql, const std::function<bool(const kdx::db::RowView&)>& visit) {
    if (db.connection().ForEachRow(sql, {}, visit) != kdx::db::kOk) {
        Trace(db, "query");
        return FALSE;
    }
    return TRUE;
}

BOOL DbClose(CAdoDatabase& db) {
    // The flag makes a repeated call do nothing, which matters because DbRestore, OpenChecked and
    // the destructor all close without asking whether the database is open.
    if (db.open) db.connection().Close();
    db.open = false;
    return TRUE;
}

std::wstring VariantToCString(const FieldValue& value) { return DbWide(value.AsText()); }

// ---- backup and restore ------------------------------------------------------------------

namespace {

std::string DamagedMarker(const std::string& file) { return file + ".damaged"; }

// A whole-file check of the file through a connection of its own.
int CheckFile(const std::string& file, std::string* why) {
    Connection check;
    OpenOptions options;
    // With create off, a missing file is reported as an error instead of being created empty and
    // then passing the check.
    options.create = false;
    options.wal = false;
    // why is written only on failure and may be null. It is copied before the local connection,
    // which owns the error text, goes out of scope.
    int r = check.Open(file, options);
    if (r == kdx::db::kOk) r = check.IntegrityCheck();
    if (r != kdx::db::kOk && why) *why = check.LastError();
    return r;
}

// A consistent copy through SQLite into a temporary file, checked, then
// renamed over the old copy: a failed or damaged copy never replaces the
// last good backup.
BOOL BackupFrom(Connection& source, const std::string& file) {
    const std::string backup = file + ".backup";
    // The temporary file lies beside the backup, so the later rename stays within one file system
    // and replaces the old copy in a single step.
    const std::string temp = backup + ".tmp";
    if (source.BackupTo(temp) != kdx::db::kOk) {
        DbLog("backup of " + file + " failed: " + source.LastError());
        std::error_code ec;
        // The result of the removal is ignored: the backup has already failed, and a leftover
        // temporary file does not touch the previous backup.
        fs::remove(temp, ec);
        return FALSE;
    }
    std::string why;
    const int checked = CheckFile(temp, &why);
    if (checked != kdx::db::kOk) {
        DbLog("backup of " + file + " is damaged, the previous backup is kept: " + why);
        std::error_code ec;
        fs::remove(temp, ec);
        // The copy is only as good as the file: when the file fails the same
        // check, the next start must not go on with it.
        if (checked == kdx::db::kCorrupt && CheckFile(file, &why) == kdx::db::kCorrupt) {
            // Only kCorrupt from both checks leads here; a file that is merely locked or cannot be
            // opened is not marked. The second check has overwritten why, so the marker holds the
            // error of the file itself, not that of the copy. OpenDatabaseWithRecovery looks for
            // this marker before it opens the file.
            std::ofstream(DamagedMarker(file)) << why << "\n";
            DbLog(file + " is damaged (" + why + "); the next start restores it from its backup");
        }
        return FALSE;
    }
    std::error_code ec;
    fs::rename(temp, backup, ec);
    if (ec) {
        // The message is logged before the removal, because fs::remove reuses ec and would
        // overwrite the reason.
        DbLog("backup of " + file + " could not be put in place: " + ec.message());
        fs::remove(temp, ec);
        return FALSE;
    }
    return TRUE;
}

// Moves the file (and its write-ahead log) aside with a time stamp, so a
// damaged file is kept for inspection and never replayed into its
// replacement.
bool KeepAside(const std::string& file, const char* why) {
    std::error_code ec;
    // Nothing to move counts as success, so a restore can go on when the file is missing or has
    // already been moved.
    if (!fs::exists(file, ec)) return true;
    const std::string aside = file + "." + why + "-" + TimeStamp();
    fs::rename(file, aside, ec);
    if (ec) {
        DbLog("cannot move " + file + " aside: " + ec.message());
        return false;
    }
    // SQLite finds the log by the name of its database, so the log has to carry the same new name
    // to stay with the moved file. The -shm file is only an index of the log that SQLite rebuilds,
    // so it is deleted. Only the rename of the main file decides the result.
    if (fs::exists(file + "-wal", ec)) fs::rename(file + "-wal", aside + "-wal", ec);
    fs::remove(file + "-shm", ec);
    DbLog("kept " + file + " as " + aside);
    return true;
}

}  // namespace

BOOL DbBackup(CAdoDatabase& db) {
    const std::string file = FilePath(db);
    std::error_code ec;
    if (!fs::exists(file, ec)) return FALSE;
    // A transaction of another thread holds db's connection until it ends:
    // asking the connection anything waits for it, so a copy asked for from
    // inside a transaction holds what that transaction committed.
    if (db.open) db.connection().IsOpen();
    // The copy is read through a second connection, so it also works when db is not open at the
    // moment.
    Connection source;
    OpenOptions options;
    options.create = false;
    if (source.Open(file, options) != kdx::db::kOk) {
        DbLog("backup of " + file + " failed: " + source.LastError());
        return FALSE;
    }
    return BackupFrom(source, file);
}

// Puts a copy of the backup in place of the file; the backup itself stays. On success db is left
// closed, and the caller has to open it again, as OpenDatabaseWithRecovery does.
BOOL DbRestore(CAdoDatabase& db) {
    const std::string file = FilePath(db);
    const std::string backup = file + ".backup";
    std::error_code ec;
    if (!fs::exists(backup, ec)) {
        DbLog("no backup " + backup + " to restore from");
        return FALSE;
    }
    // The connection must be closed before the file is moved, or it would go on using the moved
    // file. A missing backup is found earlier, and the connection then stays as it was.
    DbClose(db);
    // The copy is completed under a temporary name before the current file is touched, so a full
    // disk or a read error leaves that file in place.
    const std::string temp = file + ".restore.tmp";
    fs::copy_file(backup, temp, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        DbLog("restore of " + file + " failed: " + ec.message());
        fs::remove(temp, ec);
        return FALSE;
    }
    fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write, ec);
    if (!KeepAside(file, "replaced")) {
        fs::remove(temp, ec);
        return FALSE;
    }
    fs::rename(temp, file, ec);
    if (ec) {
        DbLog("restore of " + file + " failed: " + ec.message());
        return FALSE;
    }
    DbLog("restored " + file + " from its backup");
    return TRUE;
}

// The time is the modification time of the backup file, in local time. Renaming keeps that time,
// so it tells when the copy was written. The result is empty when there is no backup.
std::string DbBackupTime(const CAdoDatabase& db) {
    struct stat st {};
    if (::stat((FilePath(db) + ".backup").c_str(), &st) != 0) return {};
    std::tm tm{};
    localtime_r(&st.st_mtime, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// A value to compare for change, not a time to show. Commits may reach only the write-ahead log at
// first, so both files count and the larger stamp wins; if neither exists the result is 0. With 2
// s, 5 ns and a size of 4096 the stamp is 2000004101.
int64_t DbChangeStamp(const CAdoDatabase& db) {
    const std::string file = FilePath(db);
    int64_t newest = 0;
    for (const std::string& f : {file, file + "-wal"}) {
        struct stat st {};
        if (::stat(f.c_str(), &st) != 0) continue;
        // The size too: two commits within one tick of the clock differ in it.
        const int64_t stamp = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec + st.st_size;
        newest = std::max(newest, stamp);
    }
    return newest;
}

namespace {
std::mutex g_accountSinkMutex;
std::function<void(CAdoDatabase&)> g_accountSink;
}  // namespace

void SetDbAccountChangeSink(std::function<void(CAdoDatabase& db)> sink) {
    std::lock_guard lock(g_accountSinkMutex);
    g_accountSink = std::move(sink);
}

// As in DbLog, the sink is called outside the lock, so it may use the database or set another sink
// without blocking itself.
void DbAccountsChanged(CAdoDatabase& db) {
    std::function<void(CAdoDatabase&)> sink;
    {
        std::lock_guard lock(g_accountSinkMutex);
        sink = g_accountSink;
    }
    if (sink) sink(db);
}

// ---- start-up open with recovery -------------------------------------------------------------

namespace {

// Opens and checks the file. A lock held elsewhere is waited for until
// lockWaitMs has passed; the result is then kBusy, never kCorrupt.
int OpenChecked(CAdoDatabase& db, const std::string& file, const RecoveryOptions& options) {
    // The steady clock keeps the wait right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.lockWaitMs);
    // There is at least one attempt, even with a wait of 0. If each attempt returns at once and
    // lockWaitMs is 500, attempts start at about 0, 200, 400 and 600 ms, and the last one returns
    // kBusy. told limits the log line to once per call.
    for (bool told = false;; told = true) {
        int r = OpenFile(db, file, options.busyTimeoutMs);
        if (r == kdx::db::kOk && options.checkAndBackUp) {
            r = db.connection().IntegrityCheck();
            // Closing here lets the next round open afresh after a busy check, and lets the caller
            // move a corrupt file aside with no connection on it.
            if (r != kdx::db::kOk) DbClose(db);
        }
        if (r != kdx::db::kBusy || std::chrono::steady_clock::now() >= deadline) return r;
        if (!told) DbLog(file + " is locked by another program; waiting");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

void Show(const RecoveryOptions& options, int stringId) {
    if (options.showMessage) options.showMessage(stringId);
}

}  // namespace

OpenOutcome OpenDatabaseWithRecovery(CAdoDatabase& db, const std::wstring& fileName, const RecoveryOptions& options) {
    std::wstring dir = options.programDir.empty() ? DbProgramDir() : options.programDir;
    // The separator is added only where it is missing; an empty directory stays empty, so the file
    // name is then used alone.
    if (!dir.empty() && dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
    db.path = dir + fileName;
    const std::string file = FilePath(db);
    std::error_code ec;
    const fs::path folder = fs::path(file).parent_path();
    if (!fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        fs::permissions(folder, fs::perms::owner_all, ec);
    }
    const bool haveBackup = fs::exists(file + ".backup", ec);
    bool restored = false;

    int r;
    // This case must come before the open, which would create a new empty file. That file would
    // pass the check, and the backup at the end would then replace the good copy with an empty
    // one. kCantOpen is set by hand to lead into the restore below.
    if (!fs::exists(file, ec) && haveBackup) {
        DbLog(file + " is missing; restoring it from its backup");
        r = kdx::db::kCantOpen;
    } else if (fs::exists(DamagedMarker(file), ec) && fs::exists(file, ec)) {
        // The marker was left by a backup that found the file itself corrupt, so the file is not
        // opened again and goes straight to the restore.
        DbLog(file + " was found damaged by its last backup");
        r = kdx::db::kCorrupt;
    } else {
        r = OpenChecked(db, file, options);  // a missing file without backup is created
    }
    if (r == kdx::db::kCorrupt || (r == kdx::db::kCantOpen && haveBackup && !fs::exists(file, ec))) {
        DbLog("cannot use " + file + " (" + kdx::db::ResultName(r) + "): " + db.connection().LastError());
        const std::string backupTime = DbBackupTime(db);
        if (!options.restored) Show(options, kStrDbRestoreFromBackup);
        // The order of the tests matters. Without a backup the damaged file is left where it is.
        // With one, it is first moved aside as "corrupt", so the move inside DbRestore finds
        // nothing and does not label it "replaced".
        if (!haveBackup || (r == kdx::db::kCorrupt && !KeepAside(file, "corrupt")) || !DbRestore(db)) {
            DbLog("opening " + file + " failed and there is no usable backup");
            Show(options, kStrDbOpenFailed);
            return OpenOutcome::kFailed;
        }
        // The marker goes only after the restore has succeeded; if it stayed, the next start would
        // take the restored file for damaged.
        fs::remove(DamagedMarker(file), ec);
        restored = true;
        DbLog("restored " + file + " from the backup of " + backupTime + "; changes made after it are lost");
        if (options.restored) options.restored(file, backupTime);
        // The restored file goes through the same open and check as any other. There is no second
        // restore: any failure now ends in kFailed.
        r = OpenChecked(db, file, options);
    }
    if (r != kdx::db::kOk) {
        DbLog("opening " + file + " failed (" + kdx::db::ResultName(r) + "): " + db.connection().LastError());
        Show(options, kStrDbOpenFailed);
        return OpenOutcome::kFailed;
    }
    // The backup is taken only after the file has opened and passed its check, so the previous
    // copy is still there for the recovery above. When it fails, the database stays open and the
    // outcome tells the caller.
    if (options.checkAndBackUp && !DbBackup(db)) return OpenOutcome::kBackupFailed;
    return restored ? OpenOutcome::kRestored : OpenOutcome::kOpened;
}

// Opens the databases in the order of the table and stops at the first failure; those opened
// before it stay open. A failed backup also counts as failure here, although that database could
// be opened.
BOOL OpenServerDatabases(const CreateTablesFn& createTables, const RecoveryOptions& options) {
    struct Entry {
        CAdoDatabase* db;
        const wchar_t* file;
        DbFile kind;
    } entries[] = {{&SystemDataDb, kSystemDataFile, DbFile::kSystemData},
                   {&ClientLogDb, kClientLogFile, DbFile::kClientLog},
                   {&LogIndexDb, kLogIndexFile, DbFile::kLogIndex}};
    for (const Entry& e : entries) {
        const OpenOutcome outcome = OpenDatabaseWithRecovery(*e.db, e.file, options);
        if (outcome == OpenOutcome::kFailed || outcome == OpenOutcome::kBackupFailed) return FALSE;
    }
    // Tables are created only after every database is open, so createTables may use any of them
    // whichever entry it is called for. An empty function skips the step.
    if (createTables)
        for (const Entry& e : entries)
            if (!createTables(*e.db, e.kind)) return FALSE;
    return TRUE;
}
