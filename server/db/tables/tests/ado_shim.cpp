// Stand-in for the server's database layer while it is not in the build:
// the few operations the table operations use, straight over the store, and
// the tables they touch. Linked only into this folder's tests.
#include <cstdio>

#include "platform/base/codepage.h"
#include "server/db/AdoDatabase.h"
#include "server/db/Schema.h"
#include "server/db/SchemaUpgrade.h"

// No function in this file opens these three; each call works on the database its caller passes
// in.
CAdoDatabase SystemDataDb;
CAdoDatabase ClientLogDb;
CAdoDatabase LogIndexDb;

CAdoDatabase::~CAdoDatabase() {
    // The flag is cleared before the join, so a worker that loops on it can end instead of being
    // waited for forever. The join itself is needed because destroying a std::thread that is still
    // joinable terminates the process.
    busy.store(0);
    if (workerThread && workerThread->joinable()) workerThread->join();
}

std::wstring BuildConnectionString(const std::wstring& path) { return L"Data Source=" + path; }
BOOL DbOpen(CAdoDatabase& db, const std::wstring& cs) {
    // Drops the 12 characters of "Data Source=" that BuildConnectionString puts in front, so "Data
    // Source=/tmp/a.db" leaves "/tmp/a.db". A string shorter than 12 characters makes substr throw
    // std::out_of_range.
    db.path = cs.substr(12);
    // After a failed open, db.open is false but db.path already holds the new path.
    db.open = db.connection().Open(kdx::WideToUtf8(db.path)) == kdx::db::kOk;
    return db.open;
}
BOOL DbClose(CAdoDatabase& db) {
    db.connection().Close();
    db.open = false;
    return TRUE;
}
BOOL DbExecute(CAdoDatabase& db, std::string_view sql, std::span<const FieldValue> p, long* affected) {
    // Starts at 0 because *affected is written from it even when the statement fails.
    int64_t ch = 0;
    int r = db.connection().Execute(sql, p, &ch);
    if (affected) *affected = long(ch);
    if (r != kdx::db::kOk) std::fprintf(stderr, "shim: %s\n", db.connection().LastError().c_str());
    return r == kdx::db::kOk;
}
BOOL DbExecute(CAdoDatabase& db, std::string_view sql, std::initializer_list<FieldValue> p, long* a) {
    // The list's backing array lives until the caller's full expression ends, so the span stays
    // valid for the whole call. The callee must not keep it.
    return DbExecute(db, sql, std::span<const FieldValue>(p.begin(), p.size()), a);
}
BOOL DbExecute(CAdoDatabase& db, std::wstring_view sql, std::span<const FieldValue> p, long* a) {
    // The converted string is a temporary that lasts until the inner call returns, which is just
    // long enough for the view. Storing the view in a local variable first would leave it
    // dangling.
    return DbExecute(db, std::string_view(kdx::WideToUtf8(sql)), p, a);
}
BOOL DbExecute(CAdoDatabase& db, std::wstring_view sql, std::initializer_list<FieldValue> p, long* a) {
    return DbExecute(db, std::string_view(kdx::WideToUtf8(sql)), p, a);
}
BOOL DbQuery(CAdoDatabase& db, RecordSet& rs, std::string_view sql, std::span<const FieldValue> p) {
    // Fills rs but does not position it: the callers here call MoveFirst and check IsEOF before
    // they read a field.
    int r = db.connection().Query(rs, sql, p);
    if (r != kdx::db::kOk) std::fprintf(stderr, "shim: %s\n", db.connection().LastError().c_str());
    return r == kdx::db::kOk;
}
BOOL DbQuery(CAdoDatabase& db, RecordSet& rs, std::string_view sql, std::initializer_list<FieldValue> p) {
    return DbQuery(db, rs, sql, std::span<const FieldValue>(p.begin(), p.size()));
}
BOOL DbQuery(CAdoDatabase& db, RecordSet& rs, std::wstring_view sql, std::span<const FieldValue> p) {
    return DbQuery(db, rs, std::string_view(kdx::WideToUtf8(sql)), p);
}
BOOL DbQuery(CAdoDatabase& db, RecordSet& rs, std::wstring_view sql, std::initializer_list<FieldValue> p) {
    return DbQuery(db, rs, std::string_view(kdx::WideToUtf8(sql)), p);
}
std::wstring DbWide(std::string_view s) { return kdx::Utf8ToWide(s); }
std::string DbUtf8(std::wstring_view s) { return kdx::WideToUtf8(s); }
void DbLog(const std::string& line) { std::fprintf(stderr, "db: %s\n", line.c_str()); }

BOOL CreateSchema(CAdoDatabase& db, DbFile file) {
    // CreateSchema cuts this text at every semicolon, so no literal or trigger body containing one
    // may be added. Only tbPersonel has a unique index on its ID; the tbDevice declared here does
    // not itself refuse a second row with the same ID.
    const char* sys =
        "CREATE TABLE tbUser(ID COUNTER, UserName TEXT(63), [Password] TEXT(63), Operate INTEGER);"
        "CREATE TABLE tbDeviceGroup(fdID INTEGER, fdName TEXT(127));"
        "CREATE TABLE tbDevice(ID INTEGER, Type INTEGER, ParentID INTEGER, ChannelNum INTEGER,"
        " ChannelCount INTEGER, PlayStreamMode INTEGER, RecStreamMode INTEGER, HostType INTEGER,"
        " Protocol INTEGER, TransSvrHostType INTEGER, TransType INTEGER, TransSvrPort INTEGER,"
        " ParentRegionID INTEGER, ParentGroupID INTEGER, GroupSeq INTEGER, HttpPort INTEGER,"
        " RtspPort INTEGER, RecScheduleID INTEGER, TriggerID_md INTEGER, TriggerID_input INTEGER,"
        " BackgroundRecord INTEGER, Performance INTEGER, PTZSpeed INTEGER, PTZPollInterval INTEGER,"
        " PTZEnableAutoPoll INTEGER, Field36 INTEGER, Field37 INTEGER, Field38 INTEGER, Name TEXT(64),"
        " Host TEXT(64), Describe TEXT(128), [User] TEXT(64), [Password] TEXT(64), TransSvrHost TEXT(64),"
        " Field47 TEXT(64), Field48 TEXT(64), Field49 TEXT(255), Field50 TEXT(64), Field51 TEXT(64),"
        " PTZPreset TEXT(64));"
        "CREATE TABLE tbPersonel(ID INTEGER, PersonName TEXT(64), fdUserName TEXT(65),"
        " fdAddCardTime TEXT(16), Sex INTEGER, AuthNum TEXT(19), Department TEXT(32),"
        " MobilePhone TEXT(15), TelPhone MEMO, RoomNum INTEGER, CreateDate INTEGER, CardType INTEGER,"
        " fdAppDoorCtrl INTEGER DEFAULT 0, CardNum TEXT(23), CardState INTEGER, CardEnable INTEGER,"
        " CardStartValidDate INTEGER, CardEndValidDate INTEGER, CardPassword TEXT(12),"
        " Remark TEXT(127), fdGroupID INTEGER DEFAULT 0, fdSchID INTEGER DEFAULT 0,"
        " fdDoorRight INTEGER DEFAULT 0, CardToDevice TEXT(15));"
        "CREATE UNIQUE INDEX idxPersonID ON tbPersonel(ID)";
    const char* log =
        "CREATE TABLE TBOPERLOG([DATE] DATETIME, [TIME] DATETIME, [USER] TEXT(64),"
        " OPERATE INTEGER, DETAIL TEXT(255))";
    // Every value other than kSystemData gets the log table.
    std::string all = file == DbFile::kSystemData ? sys : log;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find(';', start);
        // The last statement has no semicolon, so it runs to the end of the text. For "A;B" the
        // pieces are 0 to 1 and 2 to 3; start then becomes 4, past the size of 3, and the loop
        // ends.
        if (end == std::string::npos) end = all.size();
        // Stops at the first statement that fails. No transaction is opened here, so tables made
        // before it are not rolled back by this function. A second run on the same file fails at
        // its first CREATE TABLE.
        if (!DbExecute(db, std::string_view(all).substr(start, end - start))) return FALSE;
        start = end + 1;
    }
    return TRUE;
}
// Reports success without touching the database, as CreateSchema above already makes the tables
// with all the columns it offers. The third argument is never written, so a caller that reads it
// must set it beforehand.
BOOL UpgradeSchema(CAdoDatabase&, uint32_t, uint32_t*) { return TRUE; }
