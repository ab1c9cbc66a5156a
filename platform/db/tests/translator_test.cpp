// The translator: text rewrites, and the system's own statements run against
// a fixture database with the rows they must find.
#include <gtest/gtest.h>

#include "platform/db/access_sql.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/db/result.h"

namespace kdx::db {
namespace {

// Turns one Access statement into SQLite text. A refusal is recorded with its reason but does not
// stop the test, so the remaining cases in a table still run.
std::string Tr(std::string_view sql) {
    Translation t;
    std::string why;
    EXPECT_EQ(TranslateAccessSql(sql, &t, &why), kOk) << sql << ": " << why;
    return t.sql;
}

// Output is compared byte for byte, so spacing counts: the double space after * survives, and a
// trailing space ends up behind the added LIMIT 5. Each TOP moves to the end of its own SELECT, so
// the inner LIMIT 2 stands before the closing parenthesis. 5--3 gains a space because SQLite would
// take -- as the start of a comment, while the quoted '--' stays as it is. SQLite index names are
// unique across the database rather than per table, hence tbWorkShift2_idxID.
TEST(TranslatorTest, RewritesTheDialect) {
    struct Case {
        const char* access;
        const char* sqlite;
    } cases[] = {
        {"SELECT TOP 1 *  FROM [tbPersonel] ORDER BY [ID] DESC",
         "SELECT *  FROM [tbPersonel] ORDER BY [ID] DESC LIMIT 1"},
        {"SELECT TOP 5 ID FROM t WHERE a IN (SELECT TOP 2 b FROM u ORDER BY b) ORDER BY ID ",
         "SELECT ID FROM t WHERE a IN (SELECT b FROM u ORDER BY b LIMIT 2) ORDER BY ID LIMIT 5 "},
        {"SELECT DISTINCTROW TOP 3 a FROM t", "SELECT DISTINCT a FROM t LIMIT 3"},
        {"SELECT * FROM [tbOperLog] WHERE ( DATE >= #1/1/2024# )  AND ( DATE <= #1/31/2024# )",
         "SELECT * FROM [tbOperLog] WHERE ( DATE >= '2024-01-01 00:00:00' )  AND ( DATE <= '2024-01-31 00:00:00' )"},
        {"SELECT #2024-03-05 13:04:05#, #3/5/2024 1:04:05 PM#, #13:04#",
         "SELECT '2024-03-05 13:04:05', '2024-03-05 13:04:05', '1899-12-30 13:04:00'"},
        {"SELECT * FROM t WHERE a = \"it's\" AND b = 'x#y'", "SELECT * FROM t WHERE a = 'it''s' AND b = 'x#y'"},
        {"SELECT a & '-' & b FROM t", "SELECT a || '-' || b FROM t"},
        {"SELECT 5--3, '--', 4/*x*/2", "SELECT 5- -3, '--', 4/ *x*/2"},
        {"CREATE TABLE tbSmtpServer(fdServerAddr TEXT(255),fdSSL INTEGER ,fdPort INTEGER,fdNote MEMO)",
         "CREATE TABLE tbSmtpServer(fdServerAddr TEXT(255) COLLATE NOCASE,fdSSL INTEGER ,fdPort INTEGER,"
         "fdNote LONGTEXT COLLATE NOCASE)"},
        {"CREATE TABLE t(ID COUNTER PRIMARY KEY, d DATETIME, r DOUBLE, b YESNO)",
         "CREATE TABLE t(ID INTEGER PRIMARY KEY AUTOINCREMENT , d DATETIME, r DOUBLE, b BIT)"},
        {"ALTER TABLE [tbPersonel] ADD [fdUserName] TEXT(65)",
         "ALTER TABLE [tbPersonel] ADD [fdUserName] TEXT(65) COLLATE NOCASE"},
        {"ALTER TABLE [tbPersonel] ADD [fdGroupID] INTEGER DEFAULT 0",
         "ALTER TABLE [tbPersonel] ADD [fdGroupID] INTEGER DEFAULT 0"},
        {"CREATE UNIQUE INDEX idxID ON tbWorkShift2(fdID)",
         "CREATE UNIQUE INDEX [tbWorkShift2_idxID] ON tbWorkShift2(fdID)"},
        {"SELECT * FROM [tbUser] WHERE StrComp([UserName], ?, 0) = 0",
         "SELECT * FROM [tbUser] WHERE StrComp([UserName], ?, 0) = 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Tr(c.access), c.sqlite) << c.access;
}

// SQLite cannot change the type of an existing column, so the change comes back as data: table and
// column without their brackets, and MEMO under its stored name LONGTEXT. The reason argument is
// optional and is left out here.
TEST(TranslatorTest, AlterColumnBecomesAWidening) {
    Translation t;
    ASSERT_EQ(TranslateAccessSql("ALTER TABLE [tbPersonel] ALTER COLUMN [TelPhone] MEMO", &t), kOk);
    EXPECT_TRUE(t.isWidening);
    EXPECT_EQ(t.table, "tbPersonel");
    EXPECT_EQ(t.column, "TelPhone");
    EXPECT_EQ(t.newType, "LONGTEXT");
}

TEST(TranslatorTest, RefusesBrokenText) {
    // An unclosed quote, bracket or date literal, an impossible date (month 13, day 45) and a TOP
    // without a plain row count must give an error instead of a guess. PERCENT is refused because
    // LIMIT counts rows, not shares.
    for (const char* bad : {"SELECT 'open", "SELECT [open", "SELECT #13/45/2024#", "SELECT #1/1/2024",
                            "SELECT TOP x * FROM t", "SELECT TOP 10 PERCENT * FROM t"}) {
        // Both are made anew for each statement, so a reason left by the previous one cannot
        // satisfy the check below.
        Translation t;
        std::string why;
        EXPECT_EQ(TranslateAccessSql(bad, &t, &why), kError) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
}

// The statements as the server writes them, against a small fixture.
class DialectOnFixture : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so every test starts from its own database
    // with exactly these rows. A failed ASSERT in here also keeps the test body from running.
    void SetUp() override {
        // An in-memory SQLite database has no write-ahead log, so the option is turned off.
        ASSERT_EQ(db_.Open(":memory:", {.wal = false}), kOk);
        // These are Access statements too, so the tables depend on the translator: its COLLATE
        // NOCASE on TEXT columns is what lets a plain = ignore case later. TBOPERLOG is queried as
        // tbOperLog, which works because SQLite ignores case in table names.
        for (const char* sql : {
                 "CREATE TABLE tbUser(ID COUNTER PRIMARY KEY, UserName TEXT(63), Password TEXT(63), Operate INTEGER)",
                 "CREATE TABLE TBOPERLOG(ID COUNTER, [DATE] DATETIME, [TIME] DATETIME, [USER] TEXT(255), OPERATE "
                 "INTEGER, DETAIL MEMO)",
                 "CREATE TABLE tbPersonel(ID INTEGER, PersonName TEXT(64), CardNum TEXT(23), CardType INTEGER)",
             })
            ASSERT_EQ(db_.Execute(sql), kOk) << sql << db_.LastError();
        // Two names differ only in case and carry different Operate values, so a result shows
        // which of them a comparison matched.
        for (auto [name, op] : {std::pair{"admin", -1}, {"Admin", 3}, {"clerk", 2}})
            ASSERT_EQ(
                db_.Execute("INSERT INTO [tbUser]([UserName],[Password],[Operate]) VALUES (?, 'x', ?)", {name, op}),
                kOk);
        // The rows straddle January: a and e lie just outside, b and d on the bounds. Day and time
        // go into separate columns, so d has DATE 2024-01-31 00:00:00 and still meets DATE <=
        // #1/31/2024# despite its time of 23:59:59.
        for (auto [d, t, user] : {std::tuple{"2023-12-31", "23:59:59", "a"},
                                  {"2024-01-01", "00:00:00", "b"},
                                  {"2024-01-15", "12:00:00", "c"},
                                  {"2024-01-31", "23:59:59", "d"},
                                  {"2024-02-01", "00:00:00", "e"}}) {
            double date, time;
            ASSERT_TRUE(OleDateFromIso(d, &date));
            ASSERT_TRUE(OleDateFromIso(t, &time));
            ASSERT_EQ(db_.Execute("INSERT INTO TBOPERLOG([DATE],[TIME],[USER],OPERATE,DETAIL) VALUES (?,?,?,1,'')",
                                  {Value::Date(date), Value::Date(time), user}),
                      kOk);
        }
        // Gives IDs 10 to 50 and cards 1001 to 1005. CardType is 1 for the odd ones, that is 1001,
        // 1003 and 1005.
        for (int id = 1; id <= 5; ++id)
            ASSERT_EQ(db_.Execute("INSERT INTO tbPersonel VALUES (?, ?, ?, ?)",
                                  {id * 10, "Person " + std::to_string(id), std::to_string(1000 + id), id % 2}),
                      kOk);
    }

    // Collects one field of every row as text, in record order, so an expected list checks the
    // order as well as the matches.
    std::vector<std::string> Column(std::string_view sql, std::initializer_list<Value> params, const char* field) {
        RecordSet rs;
        EXPECT_EQ(db_.Query(rs, sql, params), kOk) << sql << ": " << db_.LastError();
        std::vector<std::string> out;
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) out.push_back(rs.Field(field).AsText());
        return out;
    }

    Connection db_;
};

TEST_F(DialectOnFixture, SystemStatementsFindTheirRows) {
    using V = std::vector<std::string>;
    // The highest ID is 50. A limit applied before the sort could return another row.
    EXPECT_EQ(Column("SELECT TOP 1 *  FROM [tbPersonel] ORDER BY [ID] DESC", {}, "ID"), V{"50"});
    EXPECT_EQ(Column("SELECT * FROM [tbOperLog] WHERE ( DATE >= #1/1/2024# )  AND ( DATE <= #1/31/2024# )", {}, "USER"),
              (V{"b", "c", "d"}));
    // StrComp(...,0) is exact; plain = ignores case, as Access does.
    EXPECT_EQ(Column("SELECT * FROM [tbUser] WHERE StrComp([UserName], ?, 0) = 0", {"Admin"}, "Operate"), V{"3"});
    // ADMIN matches both admin and Admin, and ordering by ID puts -1 before 3.
    EXPECT_EQ(Column("SELECT * FROM [tbUser] WHERE [UserName] = ? ORDER BY [ID]", {"ADMIN"}, "Operate"),
              (V{"-1", "3"}));
    EXPECT_EQ(Column("SELECT * FROM [tbPersonel] WHERE [PersonName] LIKE ? ORDER BY ID", {"%son 3%"}, "ID"), V{"30"});
    EXPECT_EQ(Column("SELECT * FROM [tbPersonel] WHERE [CardType]=1 ORDER BY ID", {}, "CardNum"),
              (V{"1001", "1003", "1005"}));
    // Only f is read, but the statement runs only if SQLite knows every function named in it. The
    // literal is month first, so 3/5 is 5 March, and mm means the month after yyyy but minutes
    // after hh.
    EXPECT_EQ(Column("SELECT Format(#3/5/2024 13:04:05#, 'yyyymmdd hh:mm:ss') AS f, Mid('abcdef', 2, 3) AS m,"
                     " Len('äbc') AS l, IIf(1 > 2, 'y', 'n') AS i, DateDiff('d', #1/1/2024#, #3/1/2024#) AS dd,"
                     " Nz(NULL, 7) AS nz, UCase('ab') AS u",
                     {}, "f"),
              V{"20240305 13:04:05"});
    RecordSet rs;
    ASSERT_EQ(db_.Query(rs,
                        "SELECT Mid('abcdef', 2, 3) AS m, Len('äbc') AS l, IIf(1 > 2, 'y', 'n') AS i,"
                        " DateDiff('d', #1/1/2024#, #3/1/2024#) AS dd, Nz(NULL, 7) AS nz, Format(7, '000') AS f3,"
                        " Now() > '2020' AS now_ok, StrComp('a', 'B', 1) AS sc"),
              kOk);
    // Mid counts from 1, so three characters from position 2 are bcd.
    EXPECT_EQ(rs.Field("m").AsText(), "bcd");
    // The ä takes two bytes in UTF-8, so 3 shows that characters are counted; bytes would give 4.
    EXPECT_EQ(rs.Field("l").AsInt32(), 3);
    EXPECT_EQ(rs.Field("i").AsText(), "n");
    // 2024 is a leap year: 31 days of January plus 29 of February make 60.
    EXPECT_EQ(rs.Field("dd").AsInt32(), 60);
    EXPECT_EQ(rs.Field("nz").AsInt32(), 7);
    EXPECT_EQ(rs.Field("f3").AsText(), "007");
    // SQLite sorts numbers before text, so a 1 also shows that Now() does not return a number.
    EXPECT_EQ(rs.Field("now_ok").AsInt32(), 1);
    // Mode 1 ignores case, so a comes before B. By character code a (97) would follow B (66) and
    // give 1.
    EXPECT_EQ(rs.Field("sc").AsInt32(), -1);
}

// The store keeps ISO text, yet a DATETIME column must come back typed as a date. 2024-01-15 is 16
// days before 2024-01-31 (45322), hence 45306, and noon is half a day.
TEST_F(DialectOnFixture, DateColumnsReadBackAsDates) {
    RecordSet rs;
    ASSERT_EQ(db_.Query(rs, "SELECT [DATE], [TIME] FROM TBOPERLOG WHERE [USER] = 'c'"), kOk);
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.Field("DATE").type(), Value::Type::Date);
    EXPECT_DOUBLE_EQ(rs.Field("DATE").AsOleDate(), 45306.0);
    EXPECT_DOUBLE_EQ(rs.Field("TIME").AsOleDate(), 0.5);
}

}  // namespace
}  // namespace kdx::db
