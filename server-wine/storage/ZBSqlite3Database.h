#pragma once
// The older server build's storage: one SQLite file per ZBSqlite3Database,
// and query results as record sets of text rows (_RecordsetPtr of
// ZBSqlite3RecordRow), the shape the table code reads them in.
//
// Values from outside never become statement text: every statement takes
// its values as bound parameters ("?" in the text, one SqlValue each).
//
// Threading: SQLite runs serialized, and every call takes the object's own
// recursive lock; Lock() holds it across several statements (a
// transaction). A record set is read whole when the query runs, so walking
// it holds no lock.
//
// Sections: values / rows and record sets / the database / the two files
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

// ---- values -------------------------------------------------------------------
// A bound parameter: an integer or 8-bit text (ANSI code page).
class SqlValue {
public:
    SqlValue(int v) : isText_(false), number_(v) {}
    SqlValue(unsigned v) : isText_(false), number_(v) {}
    SqlValue(long v) : isText_(false), number_(v) {}
    SqlValue(long long v) : isText_(false), number_(v) {}
    SqlValue(unsigned long v) : isText_(false), number_(static_cast<int64_t>(v)) {}
    SqlValue(std::string v) : isText_(true), text_(std::move(v)) {}
    SqlValue(std::string_view v) : isText_(true), text_(v) {}
    SqlValue(const char* v) : isText_(true), text_(v ? v : "") {}

    bool IsText() const { return isText_; }
    int64_t Number() const { return number_; }
    const std::string& Text() const { return text_; }

private:
    bool isText_;
    int64_t number_ = 0;
    std::string text_;
};

// ---- rows and record sets ------------------------------------------------------------
// One result row: (column name, value) items in column order, both 8-bit
// text; a NULL cell is empty text.
class ZBSqlite3RecordRow {
public:
    ZBSqlite3RecordRow() = default;
    virtual ~ZBSqlite3RecordRow();

    void AddItem(std::string column, std::string value);
    // The value of the first item whose name equals column byte for byte;
    // empty when there is none (names differing only in case do not match).
    const std::string& GetItem(std::string_view column) const;
    // The value as a number (decimal text; 0 when it does not read as one).
    int64_t GetNumber(std::string_view column) const;
    size_t ItemCount() const { return items_.size(); }

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

// The rows of one query in result order, and a current-row position.
class _RecordsetPtr {
public:
    _RecordsetPtr() = default;
    ~_RecordsetPtr();
    _RecordsetPtr(const _RecordsetPtr&) = delete;
    _RecordsetPtr& operator=(const _RecordsetPtr&) = delete;

    void Append(std::unique_ptr<ZBSqlite3RecordRow> row) { rows_.push_back(std::move(row)); }
    void Clear();
    size_t Count() const { return rows_.size(); }
    bool Empty() const { return rows_.empty(); }
    const ZBSqlite3RecordRow& Row(size_t i) const { return *rows_[i]; }

    // Walking: the current row, MoveNext, IsEOF.
    void MoveFirst() { current_ = 0; }
    void MoveNext() { ++current_; }
    bool IsEOF() const { return current_ >= rows_.size(); }
    const ZBSqlite3RecordRow& Current() const { return *rows_[current_]; }

private:
    std::vector<std::unique_ptr<ZBSqlite3RecordRow>> rows_;
    size_t current_ = 0;
};

// ---- the database ---------------------------------------------------------------------
class ZBSqlite3Database {
public:
    // A statement text (UTF-16 or in its converted form) must fit this buffer
    // with its terminator.
    static constexpr size_t kMaxStatementBytes = 1024;
    // The file path in UTF-8 must fit this with its terminator.
    static constexpr size_t kMaxPathBytes = 260;

    ZBSqlite3Database() = default;
    // Closes the handle when it is open.
    ~ZBSqlite3Database();
    ZBSqlite3Database(const ZBSqlite3Database&) = delete;
    ZBSqlite3Database& operator=(const ZBSqlite3Database&) = delete;

    // Keeps the path and opens the file read-write, creating it when it is
    // missing. True when it opened and reads as a sound database: a file
    // that SQLite opens but that is damaged or no database at all is closed
    // again and the open fails.
    bool Open(const std::wstring& path);
    void Close();
    bool IsOpen() const;
    // Names the file without opening it (for Backup and Restore).
    void SetPath(const std::wstring& path) { path_ = path; }
    const std::wstring& Path() const { return path_; }
    std::string FilePath() const;  // the file-system path (UTF-8)
    std::string BackupPath() const { return FilePath() + ".backup"; }

    // Fills rs (emptied first) with the result rows. False on any error,
    // and then rs holds no rows.
    bool Query(_RecordsetPtr& rs, std::string_view sql, std::span<const SqlValue> params = {});
    bool Query(_RecordsetPtr& rs, std::string_view sql, std::initializer_list<SqlValue> params) {
        return Query(rs, sql, std::span<const SqlValue>(params.begin(), params.size()));
    }
    // The same for a UTF-16 statement, converted to the ANSI code page; a
    // statement that does not fit kMaxStatementBytes is not run (false).
    bool QueryW(_RecordsetPtr& rs, std::wstring_view sql, std::span<const SqlValue> params = {});

    // One statement without rows. changes, when given, receives the rows it
    // inserted, changed or deleted.
    bool Execute(std::string_view sql, std::span<const SqlValue> params = {}, int64_t* changes = nullptr);
    bool Execute(std::string_view sql, std::initializer_list<SqlValue> params, int64_t* changes = nullptr) {
        return Execute(sql, std::span<const SqlValue>(params.begin(), params.size()), changes);
    }
    bool Execute(std::wstring_view sql, std::span<const SqlValue> params = {}, int64_t* changes = nullptr);
    // The rowid of the last insert of this connection.
    int64_t LastInsertId();

    // A consistent copy of the database at BackupPath(), written beside it
    // and renamed over the old copy only when whole. False when the database
    // file does not exist or the copy fails.
    bool Backup();
    // The backup copied over the database file (the connection must be
    // closed). The file it replaces is kept beside it as
    // "<file>.corrupt-YYYYMMDD-HHMMSS". False, and the file untouched,
    // when there is no backup or the copy fails.
    bool Restore();
    // Where the last Restore kept the replaced file (empty: none kept).
    const std::string& KeptDamagedFile() const { return keptDamaged_; }

    // Holds the object's lock across several statements.
    std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock<std::recursive_mutex>(lock_); }

private:
    bool Prepare(std::string_view sql, std::span<const SqlValue> params, struct sqlite3_stmt** out);

    std::wstring path_;
    sqlite3* db_ = nullptr;
    std::recursive_mutex lock_;
    std::string keptDamaged_;
};

// A transaction over the object's lock: BEGIN now, ROLLBACK unless Commit.
class SqliteTransaction {
public:
    explicit SqliteTransaction(ZBSqlite3Database& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    bool Began() const { return began_; }
    bool Commit();

private:
    ZBSqlite3Database& db_;
    std::unique_lock<std::recursive_mutex> lock_;
    bool began_ = false;
    bool done_ = false;
};

// ---- the two files ------------------------------------------------------------------------
// Every table but the operation log ("data\serverdata.db3").
extern ZBSqlite3Database g_ServerDataDb;
// The operation log tbOperLog ("data\clientlog.db3").
extern ZBSqlite3Database g_ClientLogDb;

inline constexpr const wchar_t* kWineServerDataFile = L"data\\serverdata.db3";
inline constexpr const wchar_t* kWineClientLogFile = L"data\\clientlog.db3";
