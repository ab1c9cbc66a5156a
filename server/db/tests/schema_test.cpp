// A fresh start gives every table and column of the schema, as the schema
// inspection reads them back and as the sqlite3 shell shows them.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <set>

#include "db_test_util.h"
#include "platform/db/access_sql.h"
#include "server/db/Schema.h"
#include "server/db/SchemaInspect.h"
#include "server/db/SchemaUpgrade.h"

namespace {

// Declared type as the store writes it, without its collation.
std::string Declared(std::string_view accessType) {
    // Keeps the text up to the first space, where the collation clause would begin. A type without
    // a space gives npos, and substr then returns it whole.
    std::string t = kdx::db::MapAccessType(accessType);
    return t.substr(0, t.find(' '));
}

// Gives each test its own folder with the three database files, created by CreateSchema and then
// passed through UpgradeSchema. The open databases are globals shared by the whole process, so
// they have to be closed after each test; otherwise the next SetUp would meet objects still tied
// to a folder that is gone.
class FreshStart : public ::testing::Test {
protected:
    void SetUp() override {
        RecoveryOptions o;
        o.programDir = dir_.ProgramDir();
        ASSERT_TRUE(OpenServerDatabases(CreateSchema, o));
        // Runs after the open because this overload takes no database and works on the global one.
        ASSERT_TRUE(UpgradeSchema(0x01000869u));
    }
    // Also runs when an assertion in SetUp failed. Closing a database that never opened is
    // harmless, so no check is needed.
    void TearDown() override {
        for (CAdoDatabase* db : {&SystemDataDb, &ClientLogDb, &LogIndexDb}) DbClose(*db);
    }
    // Destroyed with the fixture, after TearDown, so the files are closed when the folder is
    // deleted.
    ScratchFolder dir_;
};

TEST_F(FreshStart, EveryTableAndColumnIsThere) {
    std::map<DbFile, CAdoDatabase*> dbs = {
        {DbFile::kSystemData, &SystemDataDb}, {DbFile::kClientLog, &ClientLogDb}, {DbFile::kLogIndex, &LogIndexDb}};
    // Each file is compared as a set of "table.column type" strings. Equality works both ways: a
    // missing column, an extra one, a changed type and a table created in the wrong file all fail.
    for (auto& [file, db] : dbs) {
        std::set<std::string> expected, actual;
        for (const SchemaTable& t : SchemaTables()) {
            if (t.file != file) continue;
            for (const SchemaColumn& c : t.columns)
                expected.insert(std::string(t.name) + "." + std::string(c.name) + " " + Declared(c.type));
        }
        std::vector<kdx::db::ColumnInfo> columns;
        // Called without a table name, this returns the columns of the whole file.
        ASSERT_EQ(db->connection().ListColumns(&columns), kdx::db::kOk);
        for (const auto& c : columns) actual.insert(c.table + "." + c.name + " " + c.declaredType);
        EXPECT_EQ(actual, expected);
    }
}

TEST_F(FreshStart, DefaultRowsAndShellView) {
    RecordSet rs;
    ASSERT_TRUE(DbQuery(SystemDataDb, rs, "SELECT * FROM [tbSmtpServer]"));
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.Field("fdSSL").AsInt32(), 1);
    // Port 465 goes with fdSSL = 1: it is the mail port where TLS starts with the connection.
    EXPECT_EQ(rs.Field("fdPort").AsInt32(), 465);
    EXPECT_EQ(rs.Field("fdServerAddr").AsText(), "");
    for (const char* t : {"tbValidCardSchedule", "tbHolidaySchedule"}) {
        ASSERT_TRUE(DbQuery(SystemDataDb, rs, std::string("SELECT fdID FROM [") + t + "] ORDER BY fdID"));
        ASSERT_EQ(rs.RecordCount(), 10) << t;
        rs.MoveFirst();
        EXPECT_EQ(rs.Field(0).AsInt32(), 1);
    }
    ASSERT_TRUE(DbQuery(SystemDataDb, rs, "SELECT * FROM [tbHolidaySchedule] WHERE fdID = 3"));
    EXPECT_EQ(rs.Field("fdName").AsText(), "Holiday 3");
    ASSERT_TRUE(DbQuery(SystemDataDb, rs, "SELECT * FROM [tbVersion]"));
    // SetUp's upgrade wrote this number, 16779369 in decimal.
    EXPECT_EQ(rs.Field("fdVersion").AsInt64(), 0x01000869);
    ASSERT_TRUE(DbQuery(SystemDataDb, rs, "SELECT * FROM [tbUser]"));
    ASSERT_EQ(rs.RecordCount(), 1);
    // The one default account has -1 here, so a delete limited to Operate > 0, as in the statement
    // list further down, leaves it alone.
    EXPECT_EQ(rs.Field("Operate").AsInt32(), -1);

    // What an operator sees with the sqlite3 shell.
    const std::string cmd = "/usr/bin/sqlite3 " + dir_.Path("data/SystemData.db") + " .schema 2>&1";
    // The shell reads the file while this process still has it open. Its error output is merged
    // into the pipe, so a failure message ends up in schema and is printed by the assertion on
    // pclose.
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string schema;
    std::array<char, 4096> buf;
    // The loop drains the pipe before pclose; closing it early could end the shell with a broken
    // pipe and a non-zero status.
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) schema.append(buf.data(), n);
    ASSERT_EQ(pclose(p), 0) << schema;
    // The shell prints the CREATE text as it was stored, so the brackets in these names are part
    // of what is searched for.
    for (const char* t : {"[tbPersonel]", "tbWorkShift2", "tbReportSchedule", "[NetworkCfg]", "[tbDevice]"})
        EXPECT_NE(schema.find(t), std::string::npos) << t;
}

TEST_F(FreshStart, SecondStartChangesNothing) {
    const std::string before = Dump(SystemDataDb.connection());
    RecoveryOptions o;
    o.programDir = dir_.ProgramDir();
    // The globals still hold the files from SetUp and must let go of them before they are opened
    // again.
    for (CAdoDatabase* db : {&SystemDataDb, &ClientLogDb, &LogIndexDb}) DbClose(*db);
    ASSERT_TRUE(OpenServerDatabases(CreateSchema, o));
    // Receives the version found before the upgrade. Starting from 0 proves that the call filled
    // it in.
    uint32_t stored = 0;
    ASSERT_TRUE(UpgradeSchema(0x01000869u, &stored));
    EXPECT_EQ(stored, 0x01000869u);
    // Equal dumps also show that the default rows were not inserted a second time.
    EXPECT_EQ(Dump(SystemDataDb.connection()), before);
}

TEST(SchemaInspectTest, NamesIgnoreCaseAndOnlyTablesCount) {
    CAdoDatabase db;
    ASSERT_TRUE(DbOpen(db, L":memory:"));
    // Created in capitals and looked up below as tbVersion, since names compare without regard to
    // case.
    ASSERT_TRUE(DbExecute(db, "CREATE TABLE TBVERSION(fdIndex INTEGER)"));
    ASSERT_TRUE(DbExecute(db, "CREATE TABLE tbUser(ID INTEGER, TelPhone TEXT(20))"));
    ASSERT_TRUE(DbExecute(db, "CREATE VIEW vPeople AS SELECT * FROM tbUser"));
    EXPECT_TRUE(TableExists(db, L"tbVersion"));
    // The view can be queried like a table, yet it must not count as one.
    EXPECT_FALSE(TableExists(db, L"vPeople"));
    EXPECT_FALSE(TableExists(db, L"tbPersonel"));
    EXPECT_TRUE(ColumnExists(db, L"TBUSER", L"telphone"));
    EXPECT_FALSE(ColumnExists(db, L"tbVersion", L"TelPhone"));  // only in another table
}

TEST(SchemaInspectTest, TelPhoneIsWidenedOnlyWhenShort) {
    // TRUE means the column is wide enough afterwards, whether or not it had to change: 255 is
    // widened, while 513 keeps its declared type. FALSE means that there is no such column.
    struct Case {
        const char* create;
        BOOL result;
        const char* typeAfter;  // empty: no TelPhone
    } cases[] = {
        {"CREATE TABLE tbPersonel(ID INTEGER, TelPhone TEXT(255))", TRUE, "LONGTEXT"},
        {"CREATE TABLE tbPersonel(ID INTEGER, TelPhone MEMO)", TRUE, "LONGTEXT"},
        {"CREATE TABLE tbPersonel(ID INTEGER, TelPhone TEXT(513))", TRUE, "TEXT(513)"},
        {"CREATE TABLE tbPersonel(ID INTEGER)", FALSE, ""},
    };
    for (const Case& c : cases) {
        CAdoDatabase db;
        ASSERT_TRUE(DbOpen(db, L":memory:"));
        ASSERT_TRUE(DbExecute(db, c.create));
        // With a row present, the widening has to work on a table that is not empty.
        ASSERT_TRUE(DbExecute(db, "INSERT INTO tbPersonel(ID) VALUES (1)"));
        EXPECT_EQ(WidenTelPhoneColumn(db), c.result) << c.create;
        std::vector<kdx::db::ColumnInfo> cols;
        ASSERT_EQ(db.connection().ListColumns(&cols, "tbPersonel"), kdx::db::kOk);
        std::string type;
        for (const auto& col : cols)
            if (col.name == "TelPhone") type = col.declaredType;
        EXPECT_EQ(type, c.typeAfter) << c.create;
    }
}

}  // namespace

namespace {

// The statements the table operations and the attendance code send, with
// their number slots filled and their text slots bound, run against a fresh
// file inside a transaction that is rolled back: each one must translate,
// find its tables and columns, and run.
TEST_F(FreshStart, EveryStatementOfTheServerRuns) {
    // Access forms such as SELECT TOP 1 and StrComp are not SQLite syntax, so these pass only if
    // the layer translates them. A statement added here may hold at most one question mark,
    // because the loop binds a single value.
    const char* queries[] = {
        "SELECT * FROM [NetworkCfg]",
        "SELECT * FROM [tbDeviceGroup]",
        "SELECT * FROM [tbDevice] ORDER BY [ID] ASC",
        "SELECT * FROM [tbHolidaySchedule]",
        "SELECT * FROM [tbLeaveRecord] ORDER BY ID DESC",
        "SELECT * FROM [tbLeaveRecord] WHERE [fdPersonID]=1 ORDER BY ID DESC",
        "SELECT * FROM [tbOvertimeRecord] ORDER BY ID DESC",
        "SELECT * FROM [tbOvertimeRecord] WHERE [fdPersonID]=1 ORDER BY ID DESC",
        "SELECT * FROM [tbPersonel]  ORDER BY ID",
        "SELECT * FROM [tbPersonel] WHERE [CardType]=1 ORDER BY ID",
        "SELECT * FROM [tbReportSchedule] WHERE [fdID]=1",
        "SELECT * FROM [tbReportSchedule] WHERE fdID=(SELECT MAX(fdID) FROM [tbReportSchedule])",
        "SELECT * FROM [tbReportSchedule]",
        "SELECT * FROM [tbSmtpServer]",
        "SELECT * FROM [tbSpecialSchedule] ORDER BY ID DESC",
        "SELECT * FROM [tbUser] ORDER BY [ID]",
        "SELECT * FROM [tbUser] WHERE ID=1",
        "SELECT * FROM [tbUser] WHERE StrComp([UserName], ?, 0) = 0",
        "SELECT * FROM [tbValidCardSchedule]",
        "SELECT * FROM [tbVersion] ",
        "SELECT ID  FROM [tbPersonel] ORDER BY [ID] DESC",
        "SELECT ID FROM [tbDevice] WHERE [Field38]=1",
        "SELECT TOP 1 *  FROM [tbPersonel] ORDER BY [ID] DESC",
        "SELECT TOP 1 *  FROM [tbWorkShift2] ORDER BY [fdID] DESC",
        "SELECT * FROM [tbPersonel] WHERE [PersonName] LIKE ? ORDER BY ID",
        "SELECT * FROM LocalCfg",
    };
    // Run in order inside one transaction, so later updates may find their rows already deleted.
    // Success means that the statement ran, not that it changed a row. Id 11 is free because a
    // fresh file holds ten holidays.
    const char* changes[] = {
        "DELETE FROM [tbDevice] WHERE [ID] = 10 ",
        "DELETE FROM [tbDevice]",
        "DELETE FROM [tbUser] WHERE ID=1",
        "DELETE FROM [tbUser] WHERE Operate > 0",
        "UPDATE  [tbVersion] SET  [fdVersion] = 1 WHERE fdIndex = 1",
        "UPDATE [NetworkCfg] SET [ListenIP] = ?, [ListenPort]=5000, [TransPerChannel]=4 ",
        "UPDATE [tbDevice] SET [Field49] = ? WHERE ID=10",
        "UPDATE [tbPersonel] SET [PersonName]=? WHERE [ID]= 1",
        "UPDATE [tbPersonel] SET [CardNum] = ? WHERE ID = 1",
        "UPDATE [tbPersonel] SET [fdGroupID] = 1 ,[fdSchID] = 1 WHERE ID = 1",
        "INSERT INTO [tbHolidaySchedule]([fdID],[fdName],[fdDate])VALUES( 11, 'Holiday 11','')",
        "UPDATE LocalCfg SET LockTime = 5",
    };
    // Covers the system data file only. The insert into ClientLogDb below is outside it and goes
    // away with the scratch folder.
    kdx::db::Transaction tx(SystemDataDb.connection());
    ASSERT_EQ(tx.result(), kdx::db::kOk);
    for (const char* sql : queries) {
        RecordSet rs;
        // Chooses the call with or without a bound value, so that the number of values matches the
        // slots.
        const bool bound = std::string_view(sql).find('?') != std::string_view::npos;
        EXPECT_TRUE(bound ? DbQuery(SystemDataDb, rs, sql, {"x"}) : DbQuery(SystemDataDb, rs, sql)) << sql;
    }
    for (const char* sql : changes) {
        const bool bound = std::string_view(sql).find('?') != std::string_view::npos;
        EXPECT_TRUE(bound ? DbExecute(SystemDataDb, sql, {"x"}) : DbExecute(SystemDataDb, sql)) << sql;
    }
    RecordSet rs;
    // Access date literals are written month first between # signs; this range is January 2024
    // with both end days included.
    EXPECT_TRUE(DbQuery(ClientLogDb, rs,
                        "SELECT * FROM [tbOperLog] WHERE ( DATE >= #1/1/2024# )  AND ( DATE <= #1/31/2024# )"));
    // Day and time go in separately: 45322.0 is 2024-01-31 and 0.5 is noon. The bound apostrophe
    // needs no escaping, and the capitalised table name must still match.
    EXPECT_TRUE(DbExecute(ClientLogDb,
                          "INSERT INTO [TBOPERLOG]([DATE],[TIME],[USER],[OPERATE],[DETAIL]) VALUES (?,?,?,?,?)",
                          {FieldValue::Date(45322.0), FieldValue::Date(0.5), "admin", 1, "it's"}));
    tx.Rollback();
}

}  // namespace

namespace {

// The upload receiver and an operator's sqlite3 shell use the same file
// while the server has it open: each side sees the other's rows.
TEST_F(FreshStart, OtherProcessesShareTheFile) {
    // Sent outside a transaction, so the row is committed and visible to the shell process.
    ASSERT_TRUE(
        DbExecute(SystemDataDb, "INSERT INTO [tbDevice] ([ID],[Name],[Type]) VALUES (?, ?, ?)", {10, "gate", 2}));
    const std::string file = dir_.Path("data/SystemData.db");
    // The timeout makes the shell wait up to 10 seconds for a lock instead of failing at once. The
    // insert prints nothing, so the first output line belongs to the SELECT.
    const std::string cmd = "/usr/bin/sqlite3 -cmd '.timeout 10000' " + file +
                            " \"INSERT INTO tbDevice(ID, Name, Type) VALUES (20, 'door', 2);"
                            " SELECT Name FROM tbDevice WHERE ID = 10;\" 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256] = {};
    // The result is stored and checked later, so that pclose runs in either case.
    const bool read = fgets(line, sizeof line, p) != nullptr;
    ASSERT_EQ(pclose(p), 0) << line;
    ASSERT_TRUE(read);
    EXPECT_STREQ(line, "gate\n");
    RecordSet rs;
    // The shell wrote 'door' in lower case; finding it as "DOOR" shows that text in this column
    // compares without case.
    ASSERT_TRUE(DbQuery(SystemDataDb, rs, "SELECT * FROM [tbDevice] WHERE [Name] = ?", {"DOOR"}));
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.Field("ID").AsInt32(), 20);
}

}  // namespace
