// The start-up upgrade on an older database: once, keeping every row, and a
// second start changes nothing.
#include <gtest/gtest.h>

#include "db_test_util.h"
#include "server/db/SchemaInspect.h"
#include "server/db/SchemaUpgrade.h"

namespace {

// Builds an older database in memory, runs UpgradeSchema on it and compares the tables before and
// after. The version stored in tbVersion steers the result: with no table or a stored 0 the steps
// run, while a file newer than kTarget keeps its number and its cards. The third argument of
// UpgradeSchema returns the version found before the call. Column and RowCounts read the tables
// back as maps, and the last test checks the card conversion on its own.
constexpr uint32_t kTarget = 0x01000869u;

// An installed file of an older release: no tbVersion and none of the
// tables and columns that later releases added; TelPhone still short text;
// the old work-shift table with 40 shifts.
void BuildOldDatabase(CAdoDatabase& db) {
    // The tables come before the rows that go into them. COUNTER columns number themselves, so the
    // admin account gets ID 1, which the upgrade test later looks up.
    for (const char* sql : {
             "CREATE TABLE tbUser(ID COUNTER, UserName TEXT(63), Password TEXT(63), Operate INTEGER)",
             "CREATE TABLE tbPersonel(ID INTEGER, PersonName TEXT(64), Department TEXT(255), TelPhone TEXT(255),"
             " CardType INTEGER, CardNum TEXT(23), CardToDevice TEXT(15))",
             "CREATE TABLE tbPersonGroup(ID COUNTER, fdParentID INTEGER, fdName TEXT(63))",
             "CREATE TABLE tbPersonSchedule(ID COUNTER, fdPersonID INTEGER, fdWorkShiftID INTEGER, fdStartDate INTEGER,"
             " fdEndDate INTEGER, fdCreateDate INTEGER)",
             "CREATE TABLE tbWorkShift(ID INTEGER, fdName TEXT(63), fdPeridUnit INTEGER, fdPeridCount INTEGER,"
             " fdTimeFrames INTEGER, fdDates INTEGER)",
             "INSERT INTO tbUser(UserName, Password, Operate) VALUES ('admin', 'pw', -1)",
             "INSERT INTO tbPersonGroup(fdParentID, fdName) VALUES (0, 'staff')",
         })
        ASSERT_TRUE(DbExecute(db, sql)) << sql;
    // Each person covers several conversions at once. The cards are a plain number, letters, 2^32
    // + 1, a number under another card type, and none. Department gives the group and CardToDevice
    // the schedule, with person 5 as the case where neither yields a number.
    struct Person {
        int id;
        const char* department;
        int cardType;
        const char* card;
        std::string toDevice;
    } people[] = {
        {1, "12;0;0", 1, "305419896", ""},         {2, "0;0;0", 1, "ABC", std::string(1, '\x03')},
        {3, "7;1;2", 1, "4294967297", "\xC3\xBF"},  // U+00FF: no schedule
        {4, "5;0;0", 2, "305419896", "x"},         {5, "none", 1, "", ""},
    };
    for (const Person& p : people)
        ASSERT_TRUE(DbExecute(db, "INSERT INTO tbPersonel VALUES (?, ?, ?, ?, ?, ?, ?)",
                              {p.id, "P" + std::to_string(p.id), p.department, "555", p.cardType, p.card, p.toDevice}));
    // Makes 40 shifts, more than the 32 the new table takes. The first has unit 255 and time
    // frames 4, the second has no time frame, and the rest have 1.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(
            DbExecute(db, "INSERT INTO tbWorkShift VALUES (?, ?, ?, 1, ?, ?)",
                      {100 + i, "shift " + std::to_string(i), i == 0 ? 255 : 1, i == 0 ? 4 : (i == 1 ? 0 : 1), 127}));
    // Refers to shift 101, which is why the upgrade may not renumber shifts.
    ASSERT_TRUE(DbExecute(db, "INSERT INTO tbPersonSchedule(fdPersonID, fdWorkShiftID) VALUES (1, 101)"));
}

// Maps the key column to another column's text. The query must return both fields, and rows with
// the same key overwrite each other, so the map's size equals the row count only for unique keys.
std::map<int, std::string> Column(CAdoDatabase& db, const std::string& sql, const char* key, const char* field) {
    RecordSet rs;
    EXPECT_TRUE(DbQuery(db, rs, sql)) << sql;
    std::map<int, std::string> out;
    for (; !rs.IsEOF(); rs.MoveNext()) out[rs.Field(key).AsInt32()] = rs.Field(field).AsText();
    return out;
}

class UpgradeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A memory database lives only as long as its connection, so each test starts from a new
        // one.
        ASSERT_TRUE(DbOpen(db_, L":memory:"));
        BuildOldDatabase(db_);
    }
    CAdoDatabase db_;
};

// Views are skipped, and a table whose count fails is left out instead of being listed with 0.
std::map<std::string, int> RowCounts(CAdoDatabase& db) {
    std::vector<kdx::db::TableInfo> tables;
    db.connection().ListTables(&tables);
    std::map<std::string, int> out;
    for (const auto& t : tables) {
        RecordSet rs;
        if (t.type == "TABLE" && DbQuery(db, rs, "SELECT count(*) FROM [" + t.name + "]"))
            out[t.name] = rs.Field(0).AsInt32();
    }
    return out;
}

TEST_F(UpgradeTest, OlderFileIsUpgradedOnceKeepingEveryRow) {
    const std::map<std::string, int> countsBefore = RowCounts(db_);
    // Starts at a value the upgrade would not report, so the 0 below proves that it was written.
    uint32_t stored = 99;
    ASSERT_TRUE(UpgradeSchema(db_, kTarget, &stored));
    EXPECT_EQ(stored, 0u);
    const std::map<std::string, int> countsAfter = RowCounts(db_);
    // A table lost in the upgrade makes at() throw, so the test fails on that as well as on a
    // changed count.
    for (const auto& [table, rows] : countsBefore) EXPECT_EQ(countsAfter.at(table), rows) << table;

    // Card kind 1: decimal numbers that fit 32 bits become hexadecimal; the
    // others, and other kinds, are kept as they were.
    using M = std::map<int, std::string>;
    // 305419896 is 0x12345678, written with the lowest byte first: 78 56 34 12. Person 4 has the
    // same number but card type 2 and keeps it.
    EXPECT_EQ(Column(db_, "SELECT * FROM tbPersonel", "ID", "CardNum"),
              (M{{1, "78563412"}, {2, "ABC"}, {3, "4294967297"}, {4, "305419896"}, {5, ""}}));
    // Group from Department, schedule from the first character of CardToDevice.
    EXPECT_EQ(Column(db_, "SELECT * FROM tbPersonel", "ID", "fdGroupID"),
              (M{{1, "12"}, {2, "0"}, {3, "7"}, {4, "5"}, {5, "0"}}));
    // The character code is the schedule: 0x03 gives 3 and "x" gives 120. U+00FF and an empty
    // field give 0.
    EXPECT_EQ(Column(db_, "SELECT * FROM tbPersonel", "ID", "fdSchID"),
              (M{{1, "0"}, {2, "3"}, {3, "0"}, {4, "120"}, {5, "0"}}));
    EXPECT_EQ(Column(db_, "SELECT * FROM tbPersonel", "ID", "TelPhone").size(), 5u);

    // Work shifts keep their ids (schedules refer to them); 32 fit the table.
    const M shifts = Column(db_, "SELECT * FROM tbWorkShift2", "fdID", "fdTimeframeToDays");
    ASSERT_EQ(shifts.size(), 32u);
    EXPECT_EQ(shifts.begin()->first, 100);
    EXPECT_EQ(shifts.rbegin()->first, 131);
    // The time frames are a bit mask turned into an index: 4 has bit 2 set and gives "2:127", 1
    // has bit 0 and gives "0:127", and 0 gives no entry. The 127 is carried over from fdDates.
    EXPECT_EQ(shifts.at(100), "2:127");
    EXPECT_EQ(shifts.at(101), "");
    EXPECT_EQ(shifts.at(102), "0:127");
    // The old 255 comes back as -1, the same byte read as a signed number.
    EXPECT_EQ(Column(db_, "SELECT * FROM tbWorkShift2", "fdID", "fdPeridUnit").at(100), "-1");
    EXPECT_EQ(Column(db_, "SELECT * FROM tbWorkShift", "ID", "fdName").size(), 40u);  // old table stays

    EXPECT_TRUE(ColumnExists(db_, L"tbPersonGroup", L"fdScheduleID"));
    EXPECT_TRUE(ColumnExists(db_, L"tbReportSchedule", L"fdSelectStaff"));
    for (const wchar_t* c : {L"fdAppDoorCtrl", L"fdUserName", L"fdDoorRight", L"fdAddCardTime"})
        EXPECT_TRUE(ColumnExists(db_, L"tbPersonel", c));
    EXPECT_EQ(Column(db_, "SELECT * FROM tbVersion", "fdIndex", "fdVersion"), (M{{1, std::to_string(kTarget)}}));
    EXPECT_EQ(Column(db_, "SELECT * FROM tbUser", "ID", "Password"), (M{{1, "pw"}}));

    // A second start changes nothing.
    const std::string before = Dump(db_.connection());
    ASSERT_TRUE(UpgradeSchema(db_, kTarget, &stored));
    EXPECT_EQ(stored, kTarget);
    // The card rewrite must not run twice. "78563412" is itself a decimal number that fits 32
    // bits, so a second pass would turn it into "54C8AE04".
    EXPECT_EQ(Dump(db_.connection()), before);
}

// An empty version table gets its row (1, 0) and nothing else at this start;
// the next start runs every step, the card rewrite included.
TEST_F(UpgradeTest, EmptyVersionTableGetsItsRowAndTheNextStartUpgrades) {
    using M = std::map<int, std::string>;
    ASSERT_TRUE(DbExecute(db_, "CREATE TABLE tbVersion(fdIndex INTEGER,fdVersion INTEGER)"));
    // FALSE does not mean that nothing was written here: the row (1, 0) is in place afterwards.
    EXPECT_FALSE(UpgradeSchema(db_, kTarget));
    EXPECT_EQ(Column(db_, "SELECT * FROM tbVersion", "fdIndex", "fdVersion"), (M{{1, "0"}}));
    EXPECT_EQ(Column(db_, "SELECT * FROM tbPersonel", "ID", "CardNum").at(1), "305419896");
    EXPECT_FALSE(TableExists(db_, L"tbSmtpServer"));
    EXPECT_FALSE(TableExists(db_, L"tbWorkShift2"));

    uint32_t stored = 1;
    ASSERT_TRUE(UpgradeSchema(db_, kTarget, &stored));
    // The 0 comes from the row added by the first call, and it lets all the steps run now.
    EXPECT_EQ(stored, 0u);
    EXPECT_EQ(Column(db_, "SELECT * FROM tbPersonel", "ID", "CardNum").at(1), "78563412");
    EXPECT_TRUE(TableExists(db_, L"tbSmtpServer"));
    EXPECT_EQ(Column(db_, "SELECT * FROM tbVersion", "fdIndex", "fdVersion"), (M{{1, std::to_string(kTarget)}}));
}

TEST_F(UpgradeTest, NewerFileKeepsItsVersionAndCards) {
    ASSERT_TRUE(DbExecute(db_, "CREATE TABLE tbVersion(fdIndex INTEGER,fdVersion INTEGER)"));
    ASSERT_TRUE(DbExecute(db_, "INSERT INTO tbVersion VALUES (1, ?)", {0x02000000}));
    uint32_t stored = 0;
    ASSERT_TRUE(UpgradeSchema(db_, kTarget, &stored));
    EXPECT_EQ(stored, 0x02000000u);
    // The version is never lowered to kTarget, even though the call succeeds.
    EXPECT_EQ(Column(db_, "SELECT * FROM tbVersion", "fdIndex", "fdVersion").at(1), std::to_string(0x02000000));
    EXPECT_EQ(Column(db_, "SELECT * FROM tbPersonel", "ID", "CardNum").at(1), "305419896");
}

TEST_F(UpgradeTest, FailedStepLeavesTheFileUntouched) {
    ASSERT_TRUE(DbExecute(db_, "DROP TABLE tbPersonGroup"));  // its column cannot be added
    const std::string before = Dump(db_.connection());
    EXPECT_FALSE(UpgradeSchema(db_, kTarget));
    // The steps stand or fall together: whatever was done before the failing one is undone, tables
    // and rows alike.
    EXPECT_EQ(Dump(db_.connection()), before);
    // Without a version table the next start sees an old file again and retries the whole upgrade.
    EXPECT_FALSE(TableExists(db_, L"tbVersion"));
}

TEST(CardNumberTest, OnlyDecimalNumbersThatFitAreRewritten) {
    // The result is always eight digits, lowest byte first: 255 is 0x000000FF and becomes
    // FF000000. Spaces around the number are ignored, but "12AB" is not read as 12. 4294967295 is
    // the largest 32-bit value, so 4294967296 is the first to be refused.
    struct Case {
        const char* in;
        const char* out;  // null: kept
    } cases[] = {{"305419896", "78563412"}, {"0", "00000000"},       {"4294967295", "FFFFFFFF"},
                 {" 255 ", "FF000000"},     {"4294967296", nullptr}, {"ABC", nullptr},
                 {"12AB", nullptr},         {"-1", nullptr},         {"", nullptr}};
    for (const Case& c : cases) {
        std::string hex;
        EXPECT_EQ(CardNumberToHex(c.in, &hex), c.out != nullptr) << c.in;
        // The output text is compared only after a conversion; on refusal nothing is expected of
        // it.
        if (c.out) {
            EXPECT_EQ(hex, c.out) << c.in;
        }
    }
}

}  // namespace
