#pragma once
// The server's database layer: one CAdoDatabase object per database file and
// the operations every table operation runs through (DbOpen, DbExecute,
// DbQuery, DbClose, DbBackup, DbRestore, VariantToCString) and the start-up
// open with recovery (OpenDatabaseWithRecovery).
//
// The files are SQLite files in the program's data folder: SystemData.db,
// ClientLog.db and LogIndex.db (the record-file index), each with a
// ".backup" copy (see docs/storage.md). SQL texts are in the Access dialect;
// every outside value goes in as a bound parameter ("?" in the text, a
// FieldValue in params).
//
// Sections: database object / operations / start-up open / errors.
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "platform/base/wintypes.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/db/value.h"

// ---- database object ---------------------------------------------------------

using RecordSet = kdx::db::RecordSet;
using FieldValue = kdx::db::Value;

class CAdoDatabase {
public:
    CAdoDatabase() = default;
    // Stops the personnel worker (clears busy, joins), then closes.
    ~CAdoDatabase();
    CAdoDatabase(const CAdoDatabase&) = delete;
    CAdoDatabase& operator=(const CAdoDatabase&) = delete;

    kdx::db::Connection& connection() { return connection_; }

    std::wstring path;  // full path of the database file
    bool open = false;  // set by DbOpen, cleared by DbClose

    // The personnel import/recover worker; used on SystemDataDb only, by the
    // personnel operations. This layer only stops it at destruction.
    std::unique_ptr<std::thread> workerThread;
    std::atomic<uint8_t> busy{0};
    std::string workerData;
    uint8_t recover = 0;

private:
    kdx::db::Connection connection_;
};

// Which of the program's files a database object stands for.
enum class DbFile { kSystemData, kClientLog, kLogIndex };

// The three databases of the program; constructed closed.
extern CAdoDatabase SystemDataDb;  // every table but the operation log
extern CAdoDatabase ClientLogDb;   // the operation log TBOPERLOG
extern CAdoDatabase LogIndexDb;    // the record-file index tbLogIndex

// File names below the program folder, as passed to OpenDatabaseWithRecovery.
inline constexpr const wchar_t* kSystemDataFile = L"data\\SystemData.db";
inline constexpr const wchar_t* kClientLogFile = L"data\\ClientLog.db";
inline constexpr const wchar_t* kLogIndexFile = L"data\\LogIndex.db";

// ---- operations ------------------------------------------------------------

// "Provider=...;Data Source=<path>;..." as the connection string; only the
// Data Source is used (SQLite files carry no password).
std::wstring BuildConnectionString(const std::wstring& path);
// Opens (a missing file: creates) the Data Source; ":memory:" gives a
// private in-memory database. No checks, no backup: see
// OpenDatabaseWithRecovery for the start-up open.
BOOL DbOpen(CAdoDatabase& db, const std::wstring& connectionString);

// One statement that returns no rows. affected, when given, receives the
// number of rows changed; an UPDATE or DELETE that matches nothing is TRUE
// with *affected == 0.
BOOL DbExecute(CAdoDatabase& db, std::string_view sql, std::span<const FieldValue> params = {},
               long* affected = nullptr);
BOOL DbExecute(CAdoDatabase& db, std::string_view sql, std::initializer_list<FieldValue> params,
               long* affected = nullptr);
BOOL DbExecute(CAdoDatabase& db, std::wstring_view sql, std::span<const FieldValue> params = {},
               long* affected = nullptr);
BOOL DbExecute(CAdoDatabase& db, std::wstring_view sql, std::initializer_list<FieldValue> params,
               long* affected = nullptr);

// One statement run many times (bulk writes): prepared once, then run with
// each set of params. Failures are traced as DbExecute traces them.
BOOL DbPrepare(CAdoDatabase& db, kdx::db::Statement& statement, std::string_view sql);
BOOL DbExecute(CAdoDatabase& db, kdx::db::Statement& statement, std::span<const FieldValue> params);

// Opens rs on a SELECT (an open rs is closed first). FALSE leaves rs closed.
BOOL DbQuery(CAdoDatabase& db, RecordSet& rs, std::string_view sql, std::span<const FieldValue> params = {});
BOOL DbQuery(CAdoDatabase& db, RecordSet& rs, std::string_view sql, std::initializer_list<FieldValue> params);
BOOL DbQuery(CAdoDatabase& db, RecordSet& rs, std::wstring_view sql, std::span<const FieldValue> params = {});
BOOL DbQuery(CAdoDatabase& db, RecordSet& rs, std::wstring_view sql, std::initializer_list<FieldValue> params);

// Opens rs forward-only: rows are stepped as the walk moves on (RecordCount
// -1, no SetField; see platform/db/recordset.h). For long walks that write
// nothing to the tables they read until the walk ends.
BOOL DbQueryForward(CAdoDatabase& db, RecordSet& rs, std::string_view sql, std::span<const FieldValue> params = {});
BOOL DbQueryForward(CAdoDatabase& db, RecordSet& rs, std::string_view sql, std::initializer_list<FieldValue> params);

// Hands each row of a SELECT to visit as it is read, until the rows end or
// visit returns false (see Connection::ForEachRow). FALSE when the query
// fails, before or during the walk.
BOOL DbForEachRow(CAdoDatabase& db, std::string_view sql, const std::function<bool(const kdx::db::RowView&)>& visit);

BOOL DbClose(CAdoDatabase& db);  // always TRUE
// Copies the database to path + ".backup": a consistent copy through SQLite,
// checked with an integrity check and only then renamed over the old copy.
// The copy reads through a connection of its own, so the requests on db's
// connection go on meanwhile (WAL readers do not block the writer); it
// begins once a transaction in progress on db's connection has ended. A copy
// that fails its check while the file itself fails it too marks the file
// damaged ("<file>.damaged"): the next start-up open restores it.
BOOL DbBackup(CAdoDatabase& db);
// Copies path + ".backup" over the database file (the connection must be
// closed). FALSE when there is no backup or the copy fails.
BOOL DbRestore(CAdoDatabase& db);

// The local time the ".backup" copy of db was completed, "YYYY-MM-DD
// HH:MM:SS"; empty when there is none.
std::string DbBackupTime(const CAdoDatabase& db);
// Changes whenever a transaction is committed to db's file (the newest
// modification time of the file and its write-ahead log); 0 when neither exists.
int64_t DbChangeStamp(const CAdoDatabase& db);

// The accounts or rights held in db changed: the backup schedule copies the
// file soon (the server points the sink at it; without a sink nothing happens).
void SetDbAccountChangeSink(std::function<void(CAdoDatabase& db)> sink);
void DbAccountsChanged(CAdoDatabase& db);

// Empty for null; integers in decimal; text unchanged; dates as
// "YYYY-MM-DD HH:MM:SS" (date alone at midnight, time alone on day 0).
std::wstring VariantToCString(const FieldValue& value);

// Text conversions between the store's UTF-8 and the program's wide text.
std::wstring DbWide(std::string_view utf8);
std::string DbUtf8(std::wstring_view wide);

// ---- start-up open -------------------------------------------------------------

// The server's strings shown by the start-up open.
inline constexpr int kStrDbRestoreFromBackup = 277;
inline constexpr int kStrDbOpenFailed = 192;

struct RecoveryOptions {
    std::wstring programDir;  // with a trailing separator; empty: the program folder
    // Shows one of the strings above (the application translates and shows it);
    // empty: the message goes to the log only.
    std::function<void(int stringId)> showMessage;
    // A file locked by another process is waited for this long in total
    // before the open counts as failed; a locked file is never restored.
    int lockWaitMs = 30000;
    int busyTimeoutMs = 5000;
    // The whole-file integrity check and the ".backup" copy at the open.
    // Without them the open reads the file's header and schema only (a file
    // that is not a database, or has a damaged header, is still restored),
    // and the caller copies and checks the file later, off its start path
    // (BackupSchedule); deeper damage found then is restored at the next start.
    bool checkAndBackUp = true;
    // After a restore, with the time of the backup used (DbBackupTime); the
    // string kStrDbRestoreFromBackup is shown instead when this is empty.
    std::function<void(const std::string& file, const std::string& backupTime)> restored;
};

enum class OpenOutcome {
    kOpened,        // opened (created when missing and no backup existed) and backed up (when asked)
    kRestored,      // the file was damaged or missing: restored from ".backup", then opened
    kFailed,        // could not open, also not after restoring (string 192 shown)
    kBackupFailed,  // opened, but the ".backup" copy could not be written
};

// Opens db on programDir + fileName with waiting, recovery and backup:
// a locked file is waited for; only a file SQLite reports corrupt (or a
// missing file with a backup beside it, or one a background copy found
// damaged) is restored from ".backup", and a
// damaged file is kept aside as "<name>.corrupt-YYYYMMDD-HHMMSS"; after a
// good open the ".backup" copy is refreshed. Failures go to the log.
OpenOutcome OpenDatabaseWithRecovery(CAdoDatabase& db, const std::wstring& fileName,
                                     const RecoveryOptions& options = {});
// Makes the tables a file must hold when they are missing; TRUE when they
// exist afterwards. The server passes its schema's creation (CreateSchema,
// Schema.h): this layer knows files, not tables.
using CreateTablesFn = std::function<BOOL(CAdoDatabase& db, DbFile file)>;

// SystemDataDb, ClientLogDb and LogIndexDb in turn; TRUE when all three are
// open and backed up and createTables (when given) made each file's tables.
// The tables come after every backup, so each backup holds the file as the
// previous run left it.
BOOL OpenServerDatabases(const CreateTablesFn& createTables, const RecoveryOptions& options = {});

// The program folder with a trailing backslash (the system's path form):
// KDX_HOME when set, else the folder of the running executable.
std::wstring DbProgramDir();

// ---- errors ------------------------------------------------------------------------

// Where this layer reports failures: stderr, and the sink when one is set
// (the application points it at the server log).
void SetDbLogSink(std::function<void(const std::string& line)> sink);
void DbLog(const std::string& line);
