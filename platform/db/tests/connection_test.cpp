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

// Makes a directory of its own for one test and deletes it with its contents at the end of the
// scope.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/kdx-db-test-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string File(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Gives each test a fresh database file with an empty tbUser table, so row counts and IDs do not
// depend on the other tests.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(db_.Open(dir_.File("t.db")), kOk) << db_.LastError();
        // COUNTER is Access's autonumber type. The tests insert rows without an ID and then sort
        // by it to get insertion order.
        ASSERT_EQ(
            db_.Execute(
                "CREATE TABLE tbUser(ID COUNTER PRIMARY KEY, UserName TEXT(63), Password TEXT(63), Operate INTEGER)"),
            kOk);
    }
    // Declared before db_ so that it is destroyed after it: the connection is closed before its
    // directory is removed.
    TempDir dir_;
    Connection db_;
};

TEST_F(ConnectionTest, ReportsChangedRowsAndKeepsParametersOutOfTheText) {
    // Starts at -1 so that a call which leaves the count unwritten cannot pass for one that
    // changed no rows.
    int64_t changes = -1;
    // Pasted into the SQL, this value would end the string literal and start a second statement.
    // Bound to a placeholder it is plain data and must come back character for character.
    const std::string hostile = "x'); DROP TABLE tbUser; --";
    ASSERT_EQ(db_.Execute("INSERT INTO [tbUser]([UserName],[Password],[Operate]) VALUES (?, ?, ?)",
                          {hostile, Value(), 5}, &changes),
              kOk);
    EXPECT_EQ(changes, 1);
    // The table holds a single row, so ID 999 matches nothing; that counts as success with zero
    // changes, not as an error.
    ASSERT_EQ(db_.Execute("UPDATE [tbUser] SET [Operate] = 6 WHERE ID = ?", {999}, &changes), kOk);
    EXPECT_EQ(changes, 0);  // matched nothing, and says so
    RecordSet rs;
    ASSERT_EQ(db_.Query(rs, "SELECT * FROM [tbUser]"), kOk);
    ASSERT_EQ(rs.RecordCount(), 1);
    // Names are looked up without regard to case, while index 3 below is the fourth column of the
    // CREATE TABLE, Operate.
    EXPECT_EQ(rs.Field("username").AsText(), hostile);
    EXPECT_TRUE(rs.Field("PASSWORD").IsNull());
    EXPECT_EQ(rs.Field(3).AsInt32(), 5);
    // An unknown name gives index -1 and a Null value instead of failing, so a misspelt field
    // reads like an empty one.
    EXPECT_EQ(rs.FieldIndex("nope"), -1);
    EXPECT_TRUE(rs.Field("nope").IsNull());
    // A second statement cannot ride along, and parameter counts must match.
    EXPECT_EQ(db_.Execute("DELETE FROM tbUser; DROP TABLE tbUser"), kError);
    EXPECT_EQ(db_.Execute("DELETE FROM tbUser WHERE ID = ?"), kMisuse);
    // The table still exists, so the DROP after the semicolon did not run.
    EXPECT_TRUE(db_.HasTable("TBUSER"));
    EXPECT_EQ(db_.Execute("SELECT * FROM nowhere"), kError);
    // The message must name the missing table, not merely be non-empty.
    EXPECT_NE(db_.LastError().find("nowhere"), std::string::npos);
}

TEST_F(ConnectionTest, RecordSetWalksAndWritesBackOnMoveNext) {
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(db_.Execute("INSERT INTO tbUser(UserName, Operate) VALUES (?, ?)", {"u" + std::to_string(i), i}),
                  kOk);
    RecordSet rs;
    // Operate > 1 selects the second and third rows; the first stays outside the set and must keep
    // its value.
    ASSERT_EQ(db_.Query(rs, "SELECT * FROM [tbUser] WHERE Operate > ? ORDER BY [ID]", {1}), kOk);
    EXPECT_EQ(rs.RecordCount(), 2);
    // SetField changes the current row, and leaving the row with MoveNext writes the change to the
    // table.
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
        ASSERT_EQ(rs.SetField("Operate", rs.Field("Operate").AsInt32() * 10), kOk);
    EXPECT_EQ(rs.SetField("Operate", 1), kMisuse);  // at EOF
    // The same object serves the next query; the old one is closed first.
    ASSERT_EQ(db_.Query(rs, "SELECT Operate FROM tbUser ORDER BY ID"), kOk);
    std::vector<int> ops;
    for (; !rs.IsEOF(); rs.MoveNext()) ops.push_back(rs.Field(0).AsInt32());
    // Read by a new query, so these are stored values: 1 was filtered out, 2 and 3 were multiplied
    // by ten.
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
        // changes is reset for each run, so this checks the count of that run and not a running
        // total.
        EXPECT_EQ(changes, 1);
    }
    // One value for two placeholders is refused, as it is in Connection::Execute.
    EXPECT_EQ(insert.Execute({"only one"}), kMisuse);
    Statement select;
    // TOP is Access syntax, which SQLite does not parse itself, so this also covers prepared text
    // being translated. Of u0, u1 and u2, the filter leaves u1 and u2, and the descending order
    // puts u2 first.
    ASSERT_EQ(select.Prepare(db_, "SELECT TOP 1 * FROM [tbUser] WHERE Operate >= ? ORDER BY ID DESC"), kOk);
    RecordSet rs;
    ASSERT_EQ(select.Query(rs, std::vector<Value>{Value(1)}), kOk);
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.Field("UserName").AsText(), "u2");
    // A failed Prepare also drops the statement the object held before, so insert cannot go on
    // running the old text.
    EXPECT_EQ(insert.Prepare(db_, "INSERT INTO nowhere VALUES (1)"), kError);
    EXPECT_FALSE(insert.IsPrepared());
    db_.Close();
    // select is still a live object here, but its connection has been closed under it; the query
    // reports that through its result.
    EXPECT_EQ(select.Query(rs, std::vector<Value>{Value(1)}), kNotOpen);
}

TEST_F(ConnectionTest, TransactionsCommitOrRollBackWhole) {
    {
        Transaction tx(db_);
        ASSERT_EQ(tx.result(), kOk);
        ASSERT_EQ(db_.Execute("INSERT INTO tbUser(UserName) VALUES ('a')"), kOk);
        {
            // tx is still active, so this one becomes a savepoint. It goes out of scope without
            // Commit, and its destructor undoes 'b' while 'a' stays pending in the outer
            // transaction.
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
    // Of the three inserts only 'a' was in a transaction that committed.
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.Field(0).AsText(), "a");
}

TEST_F(ConnectionTest, ThreadsShareOneConnectionSafely) {
    // One thread holds a transaction while others write: theirs wait for it
    // and never land inside it.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while earlier threads run; the counter
    // and the connection are shared by reference.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // True for i = 0, 10, 20, 30 and 40, so each thread makes 5 rolled-back inserts
                // and 45 that stay.
                if (i % 10 == 0) {
                    Transaction tx(db_);
                    if (db_.Execute("INSERT INTO tbUser(UserName, Operate) VALUES ('tx', ?)", {t}) != kOk) ++failures;
                    // Between the constructor and this call the transaction holds the connection's
                    // lock. If another thread's 'w' row could slip in, this rollback would remove
                    // it and the total below would fall short.
                    tx.Rollback();
                } else if (db_.Execute("INSERT INTO tbUser(UserName, Operate) VALUES ('w', ?)", {t}) != kOk) {
                    ++failures;
                }
                RecordSet rs;
                if (db_.Query(rs, "SELECT count(*) FROM tbUser") != kOk) ++failures;
                // A walk stepped between the others' statements.
                if (db_.QueryForward(rs, "SELECT Operate FROM tbUser WHERE Operate = ?", {t}) != kOk) ++failures;
                while (!rs.IsEOF())
                    if (rs.Field(0).AsInt32() != t || rs.MoveNext() != kOk) ++failures;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    RecordSet rs;
    // A comparison yields 0 or 1 in SQLite, so each sum counts the matching rows.
    ASSERT_EQ(db_.Query(rs, "SELECT sum(UserName = 'w'), sum(UserName = 'tx') FROM tbUser"), kOk);
    // Four threads with 45 kept inserts each make 180. Fewer would mean that a rollback took
    // another thread's row with it.
    EXPECT_EQ(rs.Field(0).AsInt32(), 4 * 45);
    EXPECT_EQ(rs.Field(1).AsInt32(), 0);
}

TEST_F(ConnectionTest, StatementsAreKeptByTheirTextAndReusedWithNewValues) {
    // Opening the database and creating the table may already have moved the counters, so the test
    // compares differences.
    const StatementCacheStats before = db_.CacheStats();
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(db_.Execute("INSERT INTO tbUser(UserName, Operate) VALUES (?, ?)", {"u" + std::to_string(i), i}),
                  kOk);
    RecordSet rs;
    for (int i = 0; i < 5; ++i) {
        // The values 0, 3, 6, 9 and 12 all lie within the 0..19 inserted above, so each query
        // finds exactly one row. A value left over from the previous run would show as the wrong
        // name.
        ASSERT_EQ(db_.Query(rs, "SELECT UserName FROM tbUser WHERE Operate = ?", {i * 3}), kOk);
        ASSERT_EQ(rs.RecordCount(), 1);
        EXPECT_EQ(rs.Field("UserName").AsText(), "u" + std::to_string(i * 3));
    }
    const StatementCacheStats after = db_.CacheStats();
    EXPECT_EQ(after.misses - before.misses, 2u);  // one prepare per text
    // Of 20 inserts the first is a miss and 19 are hits; of 5 queries one is a miss and 4 are
    // hits.
    EXPECT_EQ(after.hits - before.hits, 19u + 4u);
    // A failing use leaves the statement usable for the next one.
    ASSERT_EQ(db_.Execute("CREATE UNIQUE INDEX one ON tbUser(UserName)"), kOk);
    // "u1" is already in the table, so the new unique index rejects it while the statement runs;
    // the next call fails earlier, on its parameter count. The last one shows that neither left
    // the kept statement unusable.
    EXPECT_EQ(db_.Execute("INSERT INTO tbUser(UserName, Operate) VALUES (?, ?)", {"u1", 1}), kConstraint);
    EXPECT_EQ(db_.Execute("INSERT INTO tbUser(UserName, Operate) VALUES (?, ?)", {"u1"}), kMisuse);
    EXPECT_EQ(db_.Execute("INSERT INTO tbUser(UserName, Operate) VALUES (?, ?)", {"new", 1}), kOk);
}

TEST_F(ConnectionTest, SchemaChangesReachKeptStatements) {
    // These two texts stay the same for the whole test while the table changes beneath them, so
    // statements kept by text meet a schema they were not prepared for.
    const char* kAll = "SELECT * FROM tbUser ORDER BY ID";
    const char* kInsert = "INSERT INTO tbUser(UserName) VALUES (?)";
    ASSERT_EQ(db_.Execute(kInsert, {"a"}), kOk);
    RecordSet rs;
    ASSERT_EQ(db_.Query(rs, kAll), kOk);
    EXPECT_EQ(rs.FieldCount(), 4);
    // A new column: SELECT * has one more field, found by name, writable.
    ASSERT_EQ(db_.ExecuteNative("ALTER TABLE tbUser ADD COLUMN Extra INTEGER DEFAULT 7"), kOk);
    ASSERT_EQ(db_.Query(rs, kAll), kOk);
    ASSERT_EQ(rs.FieldCount(), 5);
    EXPECT_EQ(rs.Field("extra").AsInt32(), 7);
    // The new column must be writable too, so what the set knows about its source table has to be
    // refreshed along with the field list.
    ASSERT_EQ(rs.SetField("Extra", 8), kOk);
    // Close writes the pending edit, just as MoveNext does; the forward query below reads the 8
    // back.
    ASSERT_EQ(rs.Close(), kOk);
    ASSERT_EQ(db_.QueryForward(rs, kAll), kOk);
    EXPECT_EQ(rs.Field("Extra").AsInt32(), 8);
    rs.Close();
    // The table made again with other columns in another order; then a view
    // in its place, whose rows cannot be written back.
    ASSERT_EQ(db_.ExecuteNative("DROP TABLE tbUser; CREATE TABLE tbUser(UserName TEXT, ID INTEGER)"), kOk);
    ASSERT_EQ(db_.Execute(kInsert, {"b"}), kOk);
    ASSERT_EQ(db_.Query(rs, kAll), kOk);
    ASSERT_EQ(rs.FieldCount(), 2);
    // UserName was the second column and is now the first, so field positions remembered from the
    // old table would be wrong here.
    EXPECT_EQ(rs.FieldName(0), "UserName");
    EXPECT_EQ(rs.Field("UserName").AsText(), "b");
    ASSERT_EQ(db_.ExecuteNative("CREATE TABLE base(UserName TEXT, ID INTEGER); INSERT INTO base VALUES ('v', 1);"
                                "DROP TABLE tbUser; CREATE VIEW tbUser AS SELECT UserName, ID FROM base"),
              kOk);
    // The text still selects from tbUser, but the row now comes from base by way of the view.
    ASSERT_EQ(db_.Query(rs, kAll), kOk);
    EXPECT_EQ(rs.Field("UserName").AsText(), "v");
    EXPECT_EQ(rs.SetField("UserName", "w"), kMisuse);
    // Gone altogether: the kept statements fail cleanly, and work again once
    // the table is back.
    ASSERT_EQ(db_.ExecuteNative("DROP VIEW tbUser"), kOk);
    EXPECT_EQ(db_.Execute(kInsert, {"c"}), kError);
    EXPECT_EQ(db_.Query(rs, kAll), kError);
    // rs held the rows of the view until now; a failed query leaves it closed instead of still
    // showing them.
    EXPECT_FALSE(rs.IsOpen());
    ASSERT_EQ(db_.ExecuteNative("CREATE TABLE tbUser(ID INTEGER, UserName TEXT)"), kOk);
    EXPECT_EQ(db_.Execute(kInsert, {"d"}), kOk);
    ASSERT_EQ(db_.Query(rs, kAll), kOk);
    EXPECT_EQ(rs.Field("UserName").AsText(), "d");
    // A forward-only walk in progress holds its table: dropping it fails
    // until the walk ends.
    ASSERT_EQ(db_.Execute(kInsert, {"e"}), kOk);
    // SQLite refuses to drop a table while a statement is part-way through a SELECT, and a forward
    // set keeps its statement between steps.
    ASSERT_EQ(db_.QueryForward(rs, kAll), kOk);
    EXPECT_NE(db_.ExecuteNative("DROP TABLE tbUser"), kOk);
    EXPECT_EQ(rs.Field("UserName").AsText(), "d");
    ASSERT_EQ(rs.MoveNext(), kOk);
    EXPECT_EQ(rs.Field("UserName").AsText(), "e");
    ASSERT_EQ(rs.MoveNext(), kOk);
    // Reaching EOF is enough to let go of the table: the DROP below succeeds although rs has not
    // been closed.
    ASSERT_TRUE(rs.IsEOF());
    EXPECT_EQ(db_.ExecuteNative("DROP TABLE tbUser"), kOk);
}

TEST(ConnectionCacheTest, KeepsNoMoreThanItsBound) {
    // A bound of 0 keeps no statements at all; 2 is smaller than the five texts of each kind used
    // below, so statements must be dropped.
    for (int bound : {0, 2}) {
        Connection db;
        ASSERT_EQ(db.Open(":memory:", {.statementCacheSize = bound}), kOk);
        ASSERT_EQ(db.Execute("CREATE TABLE t(a INTEGER)"), kOk);
        RecordSet rs;
        // Five texts take turns in a cache with room for two of their kind, so each has been
        // pushed out by the time the second round reaches it. That is why no hit is expected even
        // with a bound of 2.
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < 5; ++i) {
                // The number is pasted into the SQL on purpose: a placeholder would make every
                // round use the same text.
                const std::string n = std::to_string(i);
                ASSERT_EQ(db.Execute("INSERT INTO t VALUES (" + n + ")"), kOk);
                ASSERT_EQ(db.Query(rs, "SELECT count(*) FROM t WHERE a = " + n), kOk);
                // Each round inserts every value once more, so the count is 1 in the first round
                // and 2 in the second.
                EXPECT_EQ(rs.Field(0).AsInt32(), round + 1);
                // Execute and Query texts are limited separately, so a bound of 2 allows up to
                // four kept statements.
                EXPECT_LE(db.CacheStats().kept, size_t(2 * bound)) << bound;
            }
        // The least recently used go first: the last two texts of each kind stay.
        EXPECT_EQ(db.CacheStats().hits, 0u) << bound;
        const uint64_t hits = db.CacheStats().hits;
        // This was the last query text run in the loop, so with a bound of 2 it is still kept and
        // gives one hit; with 0 it is prepared again.
        ASSERT_EQ(db.Query(rs, "SELECT count(*) FROM t WHERE a = 4"), kOk);
        EXPECT_EQ(db.CacheStats().hits - hits, bound ? 1u : 0u);
    }
}

// Forward-only record sets over 0, 1 and 3 rows: walked, fields by name after
// each step, the walk again from MoveFirst, and what they refuse.
TEST_F(ConnectionTest, ForwardRecordSetStepsOnDemand) {
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(db_.Execute("INSERT INTO tbUser(UserName, Operate) VALUES (?, ?)", {"u" + std::to_string(i), i}),
                  kOk);
    struct Case {
        // The filter is Operate > above over the rows 1 to 3: above 3 leaves nothing, 2 leaves u3,
        // and 0 leaves all three.
        int above;
        std::vector<std::string> names;
    };
    for (const Case& c : {Case{3, {}}, Case{2, {"u3"}}, Case{0, {"u1", "u2", "u3"}}}) {
        RecordSet rs;
        ASSERT_EQ(db_.QueryForward(rs, "SELECT UserName, Operate FROM tbUser WHERE Operate > ? ORDER BY ID", {c.above}),
                  kOk);
        EXPECT_TRUE(rs.IsOpen());
        // Rows are fetched as the walk goes, so their number is not known up front and -1 is
        // reported.
        EXPECT_EQ(rs.RecordCount(), -1);
        EXPECT_EQ(rs.FieldCount(), 2);
        // The second pass shows that MoveFirst starts the query again with the same bound value,
        // even from EOF.
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<std::string> seen;
            // Keeping the result of each move ends the loop on a failed step as well as at EOF,
            // and the check after the loop tells the two apart.
            int moved = rs.MoveFirst();
            for (; moved == kOk && !rs.IsEOF(); moved = rs.MoveNext()) {
                seen.push_back(rs.Field("username").AsText());
                // Row i holds "ui" and i, so cutting the first letter off the name must give
                // Operate. Fields left over from different rows would not match.
                EXPECT_EQ(rs.Field("OPERATE").AsText(), seen.back().substr(1));
                EXPECT_EQ(rs.SetField("Operate", 9), kMisuse);
            }
            EXPECT_EQ(moved, kOk);
            EXPECT_EQ(seen, c.names) << c.above << " pass " << pass;
            EXPECT_EQ(rs.MoveNext(), kOk);  // at EOF it stays there
            EXPECT_TRUE(rs.IsEOF());
            // Past the last row nothing of the previous row may remain: Field gives Null and Find
            // gives no pointer.
            EXPECT_TRUE(rs.Field("UserName").IsNull());
            EXPECT_EQ(rs.Find("UserName"), nullptr);
        }
        EXPECT_EQ(rs.Close(), kOk);
        // A closed set refuses to move, whereas an open one at EOF accepts the call and stays put.
        EXPECT_EQ(rs.MoveNext(), kMisuse);
    }
}

// A walk by ForEachRow reads every field as a record set of the same query
// does, whatever SQLite stored there, with the rowid column a one-table
// SELECT carries skipped, and without it for a join.
TEST_F(ConnectionTest, ForEachRowReadsFieldsAsARecordSetDoes) {
    // v has no declared type, so SQLite stores whatever kind of value is bound to it; d is
    // declared as a date, which affects how its contents are read.
    ASSERT_EQ(db_.ExecuteNative("CREATE TABLE mix(ID INTEGER, v, d DATETIME)"), kOk);
    // The rows cover Null, whole and fractional numbers, text that begins with a number, text
    // beyond ASCII, date text that parses and some that does not, and a blob with a zero byte
    // inside.
    const std::vector<std::vector<Value>> rows = {
        {1, Value(), Value()}, {2, 42, "2024-02-29 13:05:09"}, {3, "12abc", "13:05"},
        {4, 2.75, 45000.5},    {5, "héllo", "not a date"},     {6, Value::Blob({'b', 0, 'c'}), 7},
    };
    for (const auto& r : rows) ASSERT_EQ(db_.Execute("INSERT INTO mix VALUES (?, ?, ?)", r), kOk);
    // Operate 2 matches the mix row with ID 2 alone, so the LEFT JOIN gives a Null UserName for
    // the other five rows.
    ASSERT_EQ(db_.Execute("INSERT INTO tbUser(UserName, Operate) VALUES ('u', 2)"), kOk);
    for (const char* sql : {"SELECT * FROM mix ORDER BY ID",
                            "SELECT m.d, m.v, u.UserName FROM mix AS m LEFT JOIN tbUser AS u ON u.Operate = m.ID "
                            "ORDER BY m.ID"}) {
        RecordSet rs;
        ASSERT_EQ(db_.Query(rs, sql), kOk) << db_.LastError();
        size_t seen = 0;
        ASSERT_EQ(db_.ForEachRow(sql, {},
                                 [&](const RowView& row) {
                                     // rs walks the same query in step with the callback, which
                                     // moves it on by hand at its end. If rs runs out first,
                                     // ForEachRow has delivered too many rows.
                                     EXPECT_FALSE(rs.IsEOF());
                                     EXPECT_EQ(row.FieldCount(), rs.FieldCount());
                                     // Starts at -1 and runs through FieldCount, one index beyond
                                     // each end, so both readers must also agree on fields that do
                                     // not exist.
                                     for (int i = -1; i <= rs.FieldCount(); ++i) {
                                         SCOPED_TRACE(std::string(sql) + " row " + std::to_string(seen) + " field " +
                                                      std::to_string(i));
                                         EXPECT_EQ(row.FieldIndex(rs.FieldName(i)), rs.FieldIndex(rs.FieldName(i)));
                                         EXPECT_EQ(row.IsNull(i), rs.Field(i).IsNull());
                                         EXPECT_EQ(row.AsInt64(i), rs.Field(i).AsInt64());
                                         EXPECT_EQ(row.Text(i), rs.Field(i).AsText());
                                         // Value's comparison includes the type, so a date read as
                                         // a plain number fails here even when the number is
                                         // equal.
                                         EXPECT_EQ(row.Field(i), rs.Field(i));
                                     }
                                     ++seen;
                                     rs.MoveNext();
                                     return true;
                                 }),
                  kOk)
            << db_.LastError();
        // The checks above run inside the callback, so without this a walk that delivered no rows
        // would pass.
        EXPECT_EQ(seen, rows.size());
    }
}

TEST_F(ConnectionTest, ForEachRowStopsWhenAskedAndReportsFailures) {
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(db_.Execute("INSERT INTO tbUser(Operate) VALUES (?)", {i}), kOk);
    const char* sql = "SELECT Operate FROM tbUser WHERE Operate >= ? ORDER BY Operate";
    // Bound to Operate >= ?, so the walk starts at the first of the three rows.
    const Value from[] = {1};
    std::vector<int64_t> seen;
    // The walk may use its own connection, and a stopped walk's statement
    // serves the next walk from its first row.
    EXPECT_EQ(db_.ForEachRow(sql, from,
                             [&](const RowView& row) {
                                 seen.push_back(row.AsInt64(0));
                                 // Runs another statement on the same connection in the middle of
                                 // the walk. It changes UserName and leaves Operate alone, so the
                                 // rows still to come are the same.
                                 EXPECT_EQ(db_.Execute("UPDATE tbUser SET UserName = 'seen' WHERE Operate = ?",
                                                       {row.AsInt64(0)}),
                                           kOk);
                                 // Returns false on the second row, which ends the walk there;
                                 // being stopped by the callback still counts as success.
                                 return seen.size() < 2;
                             }),
              kOk);
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2}));
    seen.clear();
    EXPECT_EQ(db_.ForEachRow(sql, from,
                             [&](const RowView& row) {
                                 seen.push_back(row.AsInt64(0));
                                 return true;
                             }),
              kOk);
    // All three rows arrive, so the kept statement was reset after the early stop and did not
    // resume at row 3.
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3}));

    // For walks that must fail before the first row; being called at all is a test failure.
    auto never = [](const RowView&) {
        ADD_FAILURE() << "no row expected";
        return true;
    };
    EXPECT_EQ(db_.ForEachRow("SELECT * FROM noSuchTable", {}, never), kError);
    EXPECT_NE(db_.LastError(), "");
    db_.Close();
    EXPECT_EQ(db_.ForEachRow(sql, from, never), kNotOpen);
}

TEST_F(ConnectionTest, ForwardRecordSetsShareNoStatementAndSurviveClose) {
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(db_.Execute("INSERT INTO tbUser(Operate) VALUES (?)", {i}), kOk);
    const char* kSql = "SELECT Operate FROM tbUser ORDER BY ID";
    // The same text open twice, and a static query of it between the steps.
    RecordSet a, b, c;
    ASSERT_EQ(db_.QueryForward(a, kSql), kOk);
    // a is moved to its second row before b opens the same text. If the two shared a statement,
    // opening b would send a back to the start.
    ASSERT_EQ(a.MoveNext(), kOk);
    ASSERT_EQ(db_.QueryForward(b, kSql), kOk);
    ASSERT_EQ(db_.Query(c, kSql), kOk);
    EXPECT_EQ(c.RecordCount(), 3);
    // a still stands on its second row and b on its first, although c ran the same text to its end
    // in between.
    EXPECT_EQ(a.Field(0).AsInt32(), 2);
    EXPECT_EQ(b.Field(0).AsInt32(), 1);
    ASSERT_EQ(a.MoveNext(), kOk);
    EXPECT_EQ(a.Field(0).AsInt32(), 3);
    // Moved from, the set keeps its place.
    RecordSet moved = std::move(b);
    ASSERT_EQ(moved.MoveNext(), kOk);
    EXPECT_EQ(moved.Field(0).AsInt32(), 2);
    // Moving hands over the open walk, and the source is left closed.
    EXPECT_FALSE(b.IsOpen());
    // The connection closed and opened again under an open set: its next step
    // fails cleanly, and it outlives the connection object.
    const std::string path = db_.Path();
    db_.Close();
    EXPECT_EQ(moved.MoveNext(), kNotOpen);
    EXPECT_TRUE(moved.IsEOF());
    ASSERT_EQ(db_.Open(path), kOk);
    // a was opened before the connection was closed. Opening the same file again does not revive
    // it, not even through MoveFirst, which would otherwise run the query anew.
    EXPECT_EQ(a.MoveFirst(), kNotOpen);
    EXPECT_TRUE(a.IsEOF());
    // Held by pointer so that the test can destroy the connection while orphan is still in scope.
    auto other = std::make_unique<Connection>();
    ASSERT_EQ(other->Open(path), kOk);
    RecordSet orphan;
    ASSERT_EQ(other->QueryForward(orphan, kSql), kOk);
    other.reset();
    EXPECT_EQ(orphan.MoveNext(), kNotOpen);
    // Closing works after the connection object is gone, so a set may be destroyed later than its
    // connection.
    EXPECT_EQ(orphan.Close(), kOk);
}

TEST_F(ConnectionTest, FieldNamesAreIndexedOnceAndTheFirstOfTwinsWins) {
    ASSERT_EQ(db_.Execute("INSERT INTO tbUser(UserName, Operate) VALUES ('x', 5)"), kOk);
    RecordSet rs;
    // n and N are the same name once case is ignored. The first column, Operate, wins the lookup,
    // so 5 is read and not 'x'.
    ASSERT_EQ(db_.Query(rs, "SELECT Operate AS n, UserName AS N, ID AS \"Id With Space\" FROM tbUser"), kOk);
    EXPECT_EQ(rs.FieldIndex("N"), 0);
    EXPECT_EQ(rs.Field("n").AsInt32(), 5);
    EXPECT_EQ(rs.FieldIndex("id with SPACE"), 2);
    // The whole name has to match: "Id" is merely the beginning of the third column's name.
    EXPECT_EQ(rs.FieldIndex("Id"), -1);
    EXPECT_EQ(rs.FieldIndex(""), -1);
}

TEST_F(ConnectionTest, EachThreadReadsItsOwnLastError) {
    ASSERT_EQ(db_.Execute("SELECT * FROM first_missing"), kError);
    // A successful call on another thread must not replace the failure recorded for this one. It
    // is joined before the checks, so it has certainly finished by then.
    std::thread other([&] { EXPECT_EQ(db_.Execute("SELECT * FROM tbUser"), kOk); });
    other.join();
    EXPECT_NE(db_.LastError().find("first_missing"), std::string::npos);
    EXPECT_EQ(db_.LastResult(), kError);
}

TEST_F(ConnectionTest, SchemaInspectionIgnoresCaseAndReportsAccessTypes) {
    // Uses Access type names; the inspection calls below must report Access's codes and lengths
    // for them, whatever SQLite makes of the declarations.
    ASSERT_EQ(db_.Execute(
                  "CREATE TABLE tbPersonel(ID INTEGER, TelPhone TEXT(255), Remark MEMO, fdMinUnit DOUBLE, d DATETIME)"),
              kOk);
    ASSERT_EQ(db_.Execute("CREATE VIEW vUsers AS SELECT * FROM tbUser"), kOk);
    EXPECT_TRUE(db_.HasTable("tbpersonel"));
    EXPECT_FALSE(db_.HasTable("vUsers"));  // a view is no table
    EXPECT_TRUE(db_.HasColumn("TBPERSONEL", "telphone"));
    // TelPhone exists in tbPersonel, so a search by column name alone would wrongly find it.
    EXPECT_FALSE(db_.HasColumn("tbUser", "TelPhone"));  // only in another table
    std::vector<ColumnInfo> cols;
    ASSERT_EQ(db_.ListColumns(&cols, "tbPersonel"), kOk);
    ASSERT_EQ(cols.size(), 5u);
    // TEXT(255) and MEMO share the code 130; maxLength tells them apart, with 255 for the first
    // and 0 for the second.
    EXPECT_EQ(cols[1].dataType, 130);
    EXPECT_EQ(cols[1].maxLength, 255);
    EXPECT_EQ(cols[2].dataType, 130);
    EXPECT_EQ(cols[2].maxLength, 0);
    EXPECT_EQ(cols[3].dataType, 5);
    EXPECT_EQ(cols[4].dataType, 7);
    // Widening is recorded: the column reports memo from then on, data kept.
    ASSERT_EQ(db_.Execute("INSERT INTO tbPersonel(ID, TelPhone) VALUES (1, '12345')"), kOk);
    // SQLite has no ALTER COLUMN for changing a type, so this statement cannot simply be passed on
    // to it.
    ASSERT_EQ(db_.Execute("ALTER TABLE [tbPersonel] ALTER COLUMN [TelPhone] MEMO"), kOk);
    // Widening a column that does not exist must fail and not record a change for it.
    EXPECT_EQ(db_.Execute("ALTER TABLE [tbPersonel] ALTER COLUMN [Nope] MEMO"), kError);
    ASSERT_EQ(db_.ListColumns(&cols, "tbPersonel"), kOk);
    // MEMO is reported back as LONGTEXT, and the length drops from 255 to 0 as for a column
    // created as memo.
    EXPECT_EQ(cols[1].declaredType, "LONGTEXT");
    EXPECT_EQ(cols[1].maxLength, 0);
    std::vector<TableInfo> tables;
    ASSERT_EQ(db_.ListTables(&tables), kOk);
    // The table that records the widening need not appear in the list, but if it does it must be
    // marked as a system table and not as one of the user's.
    for (const TableInfo& t : tables)
        if (t.name == "kdx_column_widening") {
            EXPECT_EQ(t.type, "SYSTEM TABLE");
        }
    RecordSet rs;
    ASSERT_EQ(db_.Query(rs, "SELECT TelPhone FROM tbPersonel"), kOk);
    EXPECT_EQ(rs.Field(0).AsText(), "12345");
}

TEST_F(ConnectionTest, IndexNamesOfAccessDoNotClash) {
    // Access names indexes per table, while SQLite wants them unique in the whole database. Both
    // tables get an index called idxID, so the second CREATE would clash if the name were passed
    // on unchanged.
    for (const char* t : {"tbHolidaySchedule", "tbValidCardSchedule"}) {
        ASSERT_EQ(db_.Execute(std::string("CREATE TABLE ") + t + "(fdID INTEGER, fdName TEXT(64))"), kOk);
        ASSERT_EQ(db_.Execute(std::string("CREATE UNIQUE INDEX idxID ON ") + t + "(fdID)"), kOk) << db_.LastError();
        ASSERT_EQ(db_.Execute(std::string("INSERT INTO ") + t + " VALUES (1, 'a')"), kOk);
        // The repeated fdID is rejected in both tables, so each really has its own index and the
        // second CREATE was not silently skipped.
        EXPECT_EQ(db_.Execute(std::string("INSERT INTO ") + t + " VALUES (1, 'b')"), kConstraint);
    }
}

TEST(ConnectionFileTest, DamagedFileIsReportedCorrupt) {
    TempDir dir;
    const std::string path = dir.File("bad.db");
    // Two pages' worth of 'x' has no SQLite header. The stream is a temporary, so the file is
    // written out and closed before Open reads it.
    std::ofstream(path) << std::string(8192, 'x');
    Connection db;
    EXPECT_EQ(db.Open(path), kCorrupt);
    EXPECT_FALSE(db.IsOpen());
}

TEST(ConnectionFileTest, LockedFileIsBusyNotCorrupt) {
    TempDir dir;
    const std::string path = dir.File("locked.db");
    {
        // The inner scope closes this connection before the lock below is taken, so it cannot be
        // what stands in the way.
        Connection db;
        ASSERT_EQ(db.Open(path), kOk);
        ASSERT_EQ(db.Execute("CREATE TABLE t(a INTEGER)"), kOk);
    }
    // Another connection holds an exclusive lock.
    sqlite3* holder = nullptr;
    // A plain SQLite handle plays the other program, so none of Connection's own locking is
    // involved.
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    // In exclusive locking mode the handle keeps its file lock even after COMMIT.
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
              SQLITE_OK);
    Connection db;
    // The short timeout keeps the test quick: Open gives up after about 50 ms and must call the
    // file busy, not damaged.
    EXPECT_EQ(db.Open(path, {.busyTimeoutMs = 50}), kBusy);
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    // Closing the handle is what finally frees the file; COMMIT alone would not in this locking
    // mode.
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
    // The copy must give the group no permission bits whatever.
    EXPECT_EQ((fs::status(dir.File("a.copy")).permissions() & fs::perms::group_all), fs::perms::none);
    Connection copy;
    // Opening the copy through Connection shows that it is a database in its own right, and the
    // row read below shows that the data came with it.
    ASSERT_EQ(copy.Open(dir.File("a.copy")), kOk);
    EXPECT_EQ(copy.IntegrityCheck(), kOk);
    RecordSet rs;
    ASSERT_EQ(copy.Query(rs, "SELECT a FROM t"), kOk);
    EXPECT_EQ(rs.Field(0).AsInt32(), 7);
    // The original file is checked as well, here for users outside its group.
    EXPECT_EQ((fs::status(dir.File("a.db")).permissions() & fs::perms::others_all), fs::perms::none);
}

TEST(ConnectionFileTest, ClosedConnectionFailsCleanly) {
    Connection db;
    RecordSet rs;
    EXPECT_EQ(db.Execute("SELECT 1"), kNotOpen);
    EXPECT_EQ(db.Query(rs, "SELECT 1"), kNotOpen);
    EXPECT_FALSE(rs.IsOpen());
    // The constructor finds no open database, gives the lock back and stays inactive, so its
    // destructor has nothing to roll back.
    Transaction tx(db);
    EXPECT_EQ(tx.result(), kNotOpen);
    // Closing a connection that was never opened is not an error. tx is still in scope here, so
    // this also shows that a failed transaction does not get in the way of Close.
    EXPECT_EQ(db.Close(), kOk);
}

}  // namespace
}  // namespace kdx::db
