// Connections, record sets, transactions and schema inspection.
#include "platform/db/connection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/db/recordset.h"

namespace kdx::db {
namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/kdx-db-test-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string File(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(db_.Open(dir_.File("t.db")), kOk) << db_.LastError();
        ASSERT_EQ(
            db_.Execute(
                "CREATE TABLE tbUser(ID COUNTER PRIMARY KEY, UserName TEXT(63), Password TEXT(63), Operate INTEGER)"),
            kOk);
    }
    TempDir dir_;
    Connection db_;
};

TEST_F(ConnectionTest, ReportsChangedRowsAndKeepsParametersOutOfTheText) {
    int64_t changes = -1;
    const std::string hostile = "x'); DROP TABLE tbUser; --";
    ASSERT_EQ(db_.Execute("INSERT INTO [tbUser]([UserName],[Password],[Operate]) VALUES (?, ?, ?)",
                          {hostile, Value(), 5}, &changes),
              kOk);
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(db_.Execute("UPDATE [tbUser] SET [Operate] = 6 WHERE ID = ?", {999}, &changes), kOk);
    EXPECT_EQ(changes, 0);  // matched nothing, and says so
    RecordSet rs;
    ASSERT_EQ(db_.Query(rs, "SELECT * FROM [tbUser]"), kOk);
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.Field("username").AsText(), hostile);
    EXPECT_TRUE(rs.Field("PASSWORD").IsNull());
    EXPECT_EQ(rs.Field(3).AsInt32(), 5);
    EXPECT_EQ(rs.FieldIndex("nope"), -1);
    EXPECT_TRUE(rs.Field("nope").IsNull());
    // A second statement cannot ride along, and parameter counts must match.
    EXPECT_EQ(db_.Execute("DELETE FROM tbUser; DROP TABLE tbUser"), kError);
    EXPECT_EQ(db_.Execute("DELETE FROM tbUser WHERE ID = ?"), kMisuse);
    EXPECT_TRUE(db_.HasTable("TBUSER"));
    EXPECT_EQ(db_.Execute("SELECT * FROM nowhere"), kError);
    EXPECT_NE(db_.LastError().find("nowhere"), std::string::npos);
}

TEST_F(ConnectionTest, RecordSetWalksAndWritesBackOnMoveNext) {
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(db_.Execute("INSERT INTO tbUser(UserName, Operate) VALUES (?, ?)", {"u" + std::to_string(i), i}),
                  kOk);
    RecordSet rs;
    ASSERT_EQ(db_.Query(rs, "SELECT * FROM [tbUser] WHERE Operate > ? ORDER BY [ID]", {1}), kOk);
    EXPECT_EQ(rs.RecordCount(), 2);
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
        ASSERT_EQ(rs.SetField("Operate", rs.Field("Operate").AsInt32() * 10), kOk);
    EXPECT_EQ(rs.SetField("Operate", 1), kMisuse);  // at EOF
    // The same object serves the next query; the old one is closed first.
    ASSERT_EQ(db_.Query(rs, "SELECT Operate FROM tbUser ORDER BY ID"), kOk);
    std::vector<int> ops;
    for (; !rs.IsEOF(); rs.MoveNext()) ops.push_back(rs.Field(0).AsInt32());
    EXPECT_EQ(ops, (std::vector<int>{1, 20, 30}));
    rs.Close();
    EXPECT_FALSE(rs.IsOpen());
    // A result that is no single table cannot be edited.
    ASSERT_EQ(db_.Query(rs, "SELECT count(*) AS n FROM tbUser"), kOk);
    EXPECT_EQ(rs.SetField("n", 1), kMisuse);
}

TEST_F(ConnectionTest, PreparedStatementRunsManyTimesAndOutlivesItsConnectionSafely) {
    Statement insert;
    ASSERT_EQ(insert.Prepare(db_, "INSERT INTO [tbUser]([UserName],[Operate]) VALUES (?, ?)"), kOk);
    for (int i = 0; i < 3; ++i) {
        int64_t changes = 0;
        ASSERT_EQ(insert.Execute({"u" + std::to_string(i), i}, &changes), kOk);
        EXPECT_EQ(changes, 1);
    }
    EXPECT_EQ(insert.Execute({"only one"}), kMisuse);
    Statement select;
    ASSERT_EQ(select.Prepare(db_, "SELECT TOP 1 * FROM [tbUser] WHERE Operate >= ? ORDER BY ID DESC"), kOk);
    RecordSet rs;
    ASSERT_EQ(select.Query(rs, std::vector<Value>{Value(1)}), kOk);
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.Field("UserName").AsText(), "u2");
    EXPECT_EQ(insert.Prepare(db_, "INSERT INTO nowhere VALUES (1)"), kError);
    EXPECT_FALSE(insert.IsPrepared());
    db_.Close();
    EXPECT_EQ(select.Query(rs, std::vector<Value>{Value(1)}), kNotOpen);
}

TEST_F(ConnectionTest, TransactionsCommitOrRollBackWhole) {
    {
        Transaction tx(db_);
        ASSERT_EQ(tx.result(), kOk);
        ASSERT_EQ(db_.Execute("INSERT INTO tbUser(UserName) VALUES ('a')"), kOk);
        {
            Transaction inner(db_);
            ASSERT_EQ(db_.Execute("INSERT INTO tbUser(UserName) VALUES ('b')"), kOk);
        }  // inner rolled back alone
        ASSERT_EQ(tx.Commit(), kOk);
    }
    {
        Transaction tx(db_);
        ASSERT_EQ(db_.Execute("INSERT INTO tbUser(UserName) VALUES ('c')"), kOk);
    }  // no commit
    RecordSet rs;
    ASSERT_EQ(db_.Query(rs, "SELECT UserName FROM tbUser"), kOk);
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.Field(0).AsText(), "a");
}

TEST_F(ConnectionTest, ThreadsShareOneConnectionSafely) {
    // One thread holds a transaction while others write: theirs wait for it
    // and never land inside it.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                if (i % 10 == 0) {
                    Transaction tx(db_);
                    if (db_.Execute("INSERT INTO tbUser(UserName, Operate) VALUES ('tx', ?)", {t}) != kOk) ++failures;
                    tx.Rollback();
                } else if (db_.Execute("INSERT INTO tbUser(UserName, Operate) VALUES ('w', ?)", {t}) != kOk) {
                    ++failures;
                }
                RecordSet rs;
                if (db_.Query(rs, "SELECT count(*) FROM tbUser") != kOk) ++failures;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    RecordSet rs;
    ASSERT_EQ(db_.Query(rs, "SELECT sum(UserName = 'w'), sum(UserName = 'tx') FROM tbUser"), kOk);
    EXPECT_EQ(rs.Field(0).AsInt32(), 4 * 45);
    EXPECT_EQ(rs.Field(1).AsInt32(), 0);
}

TEST_F(ConnectionTest, EachThreadReadsItsOwnLastError) {
    ASSERT_EQ(db_.Execute("SELECT * FROM first_missing"), kError);
    std::thread other([&] { EXPECT_EQ(db_.Execute("SELECT * FROM tbUser"), kOk); });
    other.join();
    EXPECT_NE(db_.LastError().find("first_missing"), std::string::npos);
    EXPECT_EQ(db_.LastResult(), kError);
}

TEST_F(ConnectionTest, SchemaInspectionIgnoresCaseAndReportsAccessTypes) {
    ASSERT_EQ(db_.Execute(
                  "CREATE TABLE tbPersonel(ID INTEGER, TelPhone TEXT(255), Remark MEMO, fdMinUnit DOUBLE, d DATETIME)"),
              kOk);
    ASSERT_EQ(db_.Execute("CREATE VIEW vUsers AS SELECT * FROM tbUser"), kOk);
    EXPECT_TRUE(db_.HasTable("tbpersonel"));
    EXPECT_FALSE(db_.HasTable("vUsers"));  // a view is no table
    EXPECT_TRUE(db_.HasColumn("TBPERSONEL", "telphone"));
    EXPECT_FALSE(db_.HasColumn("tbUser", "TelPhone"));  // only in another table
    std::vector<ColumnInfo> cols;
    ASSERT_EQ(db_.ListColumns(&cols, "tbPersonel"), kOk);
    ASSERT_EQ(cols.size(), 5u);
    EXPECT_EQ(cols[1].dataType, 130);
    EXPECT_EQ(cols[1].maxLength, 255);
    EXPECT_EQ(cols[2].dataType, 130);
    EXPECT_EQ(cols[2].maxLength, 0);
    EXPECT_EQ(cols[3].dataType, 5);
    EXPECT_EQ(cols[4].dataType, 7);
    // Widening is recorded: the column reports memo from then on, data kept.
    ASSERT_EQ(db_.Execute("INSERT INTO tbPersonel(ID, TelPhone) VALUES (1, '12345')"), kOk);
    ASSERT_EQ(db_.Execute("ALTER TABLE [tbPersonel] ALTER COLUMN [TelPhone] MEMO"), kOk);
    EXPECT_EQ(db_.Execute("ALTER TABLE [tbPersonel] ALTER COLUMN [Nope] MEMO"), kError);
    ASSERT_EQ(db_.ListColumns(&cols, "tbPersonel"), kOk);
    EXPECT_EQ(cols[1].declaredType, "LONGTEXT");
    EXPECT_EQ(cols[1].maxLength, 0);
    std::vector<TableInfo> tables;
    ASSERT_EQ(db_.ListTables(&tables), kOk);
    for (const TableInfo& t : tables)
        if (t.name == "kdx_column_widening") {
            EXPECT_EQ(t.type, "SYSTEM TABLE");
        }
    RecordSet rs;
    ASSERT_EQ(db_.Query(rs, "SELECT TelPhone FROM tbPersonel"), kOk);
    EXPECT_EQ(rs.Field(0).AsText(), "12345");
}

TEST_F(ConnectionTest, IndexNamesOfAccessDoNotClash) {
    for (const char* t : {"tbHolidaySchedule", "tbValidCardSchedule"}) {
        ASSERT_EQ(db_.Execute(std::string("CREATE TABLE ") + t + "(fdID INTEGER, fdName TEXT(64))"), kOk);
        ASSERT_EQ(db_.Execute(std::string("CREATE UNIQUE INDEX idxID ON ") + t + "(fdID)"), kOk) << db_.LastError();
        ASSERT_EQ(db_.Execute(std::string("INSERT INTO ") + t + " VALUES (1, 'a')"), kOk);
        EXPECT_EQ(db_.Execute(std::string("INSERT INTO ") + t + " VALUES (1, 'b')"), kConstraint);
    }
}

TEST(ConnectionFileTest, DamagedFileIsReportedCorrupt) {
    TempDir dir;
    const std::string path = dir.File("bad.db");
    std::ofstream(path) << std::string(8192, 'x');
    Connection db;
    EXPECT_EQ(db.Open(path), kCorrupt);
    EXPECT_FALSE(db.IsOpen());
}

TEST(ConnectionFileTest, LockedFileIsBusyNotCorrupt) {
    TempDir dir;
    const std::string path = dir.File("locked.db");
    {
        Connection db;
        ASSERT_EQ(db.Open(path), kOk);
        ASSERT_EQ(db.Execute("CREATE TABLE t(a INTEGER)"), kOk);
    }
    // Another connection holds an exclusive lock.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
              SQLITE_OK);
    Connection db;
    EXPECT_EQ(db.Open(path, {.busyTimeoutMs = 50}), kBusy);
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(db.Open(path, {.busyTimeoutMs = 50}), kOk);
}

TEST(ConnectionFileTest, BackupCopyIsCompleteAndChecked) {
    TempDir dir;
    Connection db;
    ASSERT_EQ(db.Open(dir.File("a.db")), kOk);
    ASSERT_EQ(db.Execute("CREATE TABLE t(a INTEGER)"), kOk);
    ASSERT_EQ(db.Execute("INSERT INTO t VALUES (7)"), kOk);
    ASSERT_EQ(db.BackupTo(dir.File("a.copy")), kOk);
    EXPECT_EQ((fs::status(dir.File("a.copy")).permissions() & fs::perms::group_all), fs::perms::none);
    Connection copy;
    ASSERT_EQ(copy.Open(dir.File("a.copy")), kOk);
    EXPECT_EQ(copy.IntegrityCheck(), kOk);
    RecordSet rs;
    ASSERT_EQ(copy.Query(rs, "SELECT a FROM t"), kOk);
    EXPECT_EQ(rs.Field(0).AsInt32(), 7);
    EXPECT_EQ((fs::status(dir.File("a.db")).permissions() & fs::perms::others_all), fs::perms::none);
}

TEST(ConnectionFileTest, ClosedConnectionFailsCleanly) {
    Connection db;
    RecordSet rs;
    EXPECT_EQ(db.Execute("SELECT 1"), kNotOpen);
    EXPECT_EQ(db.Query(rs, "SELECT 1"), kNotOpen);
    EXPECT_FALSE(rs.IsOpen());
    Transaction tx(db);
    EXPECT_EQ(tx.result(), kNotOpen);
    EXPECT_EQ(db.Close(), kOk);
}

}  // namespace
}  // namespace kdx::db
