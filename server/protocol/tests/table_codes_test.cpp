// The data codes over this module's tables, called as the device-link
// library calls them: after a cookie check, with its records and counts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/records/PersonelUnit.h"
#include "common/records/UserUnit.h"
#include "egserver/NQEGServer.h"
#include "platform/base/codepage.h"
#include "server/db/AdoDatabase.h"
#include "server/db/Schema.h"
#include "server/db/tables/OperationLog.h"
#include "server/db/tables/Operators.h"
#include "server/db/tables/SessionList.h"
#include "server/db/tables/TableSettings.h"
#include "server/protocol/DataCodes.h"
#include "server/protocol/DataDispatch.h"
#include "server/protocol/DataImport.h"

namespace fs = std::filesystem;

namespace {
// Gives each test fresh database files in a temporary directory, two operators with different
// rights and newly registered handlers. Calls then go through OnDataCallback, and a test starts
// out logged in as the clerk.
class TableCodes : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so this must be a writable
        // array and not a string literal.
        char t[] = "/tmp/kdx-codes-XXXXXX";
        dir_ = mkdtemp(t);
        setenv("KDX_HOME", dir_.c_str(), 1);
        ASSERT_TRUE(DbOpen(SystemDataDb, BuildConnectionString(kdx::Utf8ToWide((dir_ / "SystemData.db").string()))));
        ASSERT_TRUE(DbOpen(ClientLogDb, BuildConnectionString(kdx::Utf8ToWide((dir_ / "ClientLog.db").string()))));
        ASSERT_TRUE(CreateSchema(SystemDataDb, DbFile::kSystemData));
        ASSERT_TRUE(CreateSchema(ClientLogDb, DbFile::kClientLog));
        // Leaves clerk and viewer, added below, as the sole accounts;
        // AccountsFollowTheRightsOfWhoAsks counts on that when it expects three after adding one.
        DbExecute(SystemDataDb, "DELETE FROM [tbUser]");
        ASSERT_TRUE(UpgradeOperatorPasswords());
        kdx::tables::SetTableSettings({1000});
        // The session list is a single instance shared by the whole process, so sessions of an
        // earlier test would otherwise still be there.
        CSessionList::Instance().Clear();
        constexpr int kClerk = RIGHT_PERSONNEL | RIGHT_ADMIN | RIGHT_LOGS;
        ASSERT_TRUE(AddUser(L"clerk", L"pw", kClerk));
        ASSERT_TRUE(AddUser(L"viewer", L"pw", RIGHT_VIDEO));
        clerk_ = CSessionList::Instance().StartSession("clerk", kClerk);
        viewer_ = CSessionList::Instance().StartSession("viewer", RIGHT_VIDEO);
        // Handlers are registered for the process, not for the fixture; they are cleared here and
        // again in TearDown so that no test builds on another's registrations.
        ClearDataHandlers();
        RegisterTableDataCodes();
        RegisterDataImport();
        Login(clerk_);
    }
    // The databases are closed before their directory is removed, and the variable goes last
    // because it names that directory.
    void TearDown() override {
        ClearDataHandlers();
        DbClose(SystemDataDb);
        DbClose(ClientLogDb);
        fs::remove_all(dir_);
        unsetenv("KDX_HOME");
    }
    // Presents a cookie as the device link does. The codes called afterwards run with the rights
    // of that session, so a test changes operator by calling this again. At most 99 characters are
    // copied into the zeroed buffer, which keeps the text terminated.
    static void Login(const std::string& cookie) {
        char buf[100] = {};
        cookie.copy(buf, 99);
        int ok = 0;
        OnDataCallback(0, buf, NQEG_DATA_COOKIE_CHECK, &ok);
        ASSERT_EQ(ok, 1);
    }
    // The last argument works both ways: it carries the size of the data in bytes in, for the
    // codes that need one, and brings the result out. Taking it by value lets tests pass plain
    // numbers.
    static int Call(int code, int value, void* data, int out = 1) {
        OnDataCallback(value, data, code, &out);
        return out;
    }
    // Returns the first column of the first row, or -1 when the query gives no row, which keeps
    // that case apart from a count of 0.
    static long Count(CAdoDatabase& db, const std::string& sql) {
        RecordSet rs;
        EXPECT_TRUE(DbQuery(db, rs, sql));
        rs.MoveFirst();
        return rs.IsEOF() ? -1 : long(rs.Field(0).AsInt64());
    }
    // Builds a zeroed record whose card number is C and the last digit of the id: 7 gives C7,
    // while 20 and 30 both give C0. The digit overwrites the terminator strcpy wrote, and the zero
    // fill supplies the next one.
    static PERSONEL_UNIT Person(uint32_t id, const char* name) {
        PERSONEL_UNIT p;
        std::memset(&p, 0, sizeof p);
        p.ID = id;
        std::strcpy(p.PersonName, name);
        std::strcpy(p.CardNum, "C");
        p.CardNum[1] = char('0' + id % 10);
        return p;
    }
    fs::path dir_;
    std::string clerk_, viewer_;
};

// The value argument picks the action: 0 adds, 1 changes and 2 deletes.
TEST_F(TableCodes, PersonWritesAreLoggedAndADeleteTakesTheSchedulesAlong) {
    PERSONEL_UNIT a = Person(7, "Ann"), b = Person(8, "Bo");
    EXPECT_EQ(Call(NQEG_DATA_SET_PERSONEL, 0, &a), 1);
    EXPECT_EQ(Call(NQEG_DATA_SET_PERSONEL, 0, &b), 1);
    EXPECT_EQ(Call(NQEG_DATA_SET_PERSONEL, 0, &b), 0) << "a duplicate id is refused";
    std::strcpy(a.PersonName, "Anna");
    EXPECT_EQ(Call(NQEG_DATA_SET_PERSONEL, 1, &a), 1);
    uint32_t highest = 0;
    EXPECT_EQ(Call(NQEG_DATA_MAX_PERSON_ID, 0, &highest), 1);
    EXPECT_EQ(highest, 8u);

    // Both persons get a schedule, so the checks below can tell a delete that takes the schedules
    // of person 7 from one that empties the table.
    for (int person : {7, 8})
        ASSERT_TRUE(DbExecute(SystemDataDb, "INSERT INTO tbPersonSchedule (fdPersonID, fdWorkShiftID) VALUES (?, 1)",
                              {FieldValue(person)}));
    // Id 0 does not stand for every person: nothing goes.
    PERSONEL_UNIT zero = Person(0, "");
    EXPECT_EQ(Call(NQEG_DATA_SET_PERSONEL, 2, &zero), 0);
    EXPECT_EQ(Count(SystemDataDb, "SELECT COUNT(*) FROM tbPersonel"), 2);
    EXPECT_EQ(Call(NQEG_DATA_SET_PERSONEL, 2, &a), 1);
    EXPECT_EQ(Count(SystemDataDb, "SELECT COUNT(*) FROM tbPersonel WHERE ID=7"), 0);
    EXPECT_EQ(Count(SystemDataDb, "SELECT COUNT(*) FROM tbPersonSchedule WHERE fdPersonID=7"), 0);
    EXPECT_EQ(Count(SystemDataDb, "SELECT COUNT(*) FROM tbPersonSchedule WHERE fdPersonID=8"), 1);

    // One row per change made, under the operator of the cookie.
    RecordSet rs;
    ASSERT_TRUE(DbQuery(ClientLogDb, rs, "SELECT * FROM TBOPERLOG ORDER BY ID"));
    std::vector<std::string> rows;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
        rows.push_back(rs.Field("OPERATE").AsText() + " " + rs.Field("USER").AsText() + " " +
                       rs.Field("DETAIL").AsText());
    // Six writes were tried and four rows remain: two adds (9), the change (11) and the delete
    // (10). The refused duplicate and the delete of id 0 leave no row. The detail is the person's
    // id padded to eight digits.
    EXPECT_EQ(rows, (std::vector<std::string>{"9 clerk 00000007", "9 clerk 00000008", "11 clerk 00000007",
                                              "10 clerk 00000007"}));
}

// The first call passes the 8-byte date range and gets the size of the answer; the second passes a
// buffer that begins with the same range and gets the number of rows.
TEST_F(TableCodes, OperationLogInTwoSteps) {
    for (int i = 0; i < 3; ++i) InsertOperationLog(1, L"clerk", L"");
    uint32_t range[2] = {19000101, 29991231};
    const int bytes = Call(NQEG_DATA_LOG_QUERY, 1, range, 8);
    ASSERT_EQ(bytes, 3 * 172);
    // Three rows of 172 bytes make 516, and four more bytes hold the length written in front of
    // them, so the buffer has 520.
    std::vector<char> buf(size_t(bytes) + 4);
    std::memcpy(buf.data(), range, 8);
    EXPECT_EQ(Call(NQEG_DATA_LOG_QUERY, 1, buf.data(), bytes), 3);
    uint32_t lead = 0;
    // Copied out with memcpy because a char buffer promises no alignment for a uint32_t.
    std::memcpy(&lead, buf.data(), 4);
    EXPECT_EQ(lead, uint32_t(bytes));
    // Without the log right.
    Login(viewer_);
    // The same query that found three rows gives 0 for the viewer, who holds just the video right;
    // the person code refuses him too.
    EXPECT_EQ(Call(NQEG_DATA_LOG_QUERY, 1, range, 8), 0);
    EXPECT_EQ(Call(NQEG_DATA_MAX_PERSON_ID, 0, range), 0);
}

TEST_F(TableCodes, AccountsFollowTheRightsOfWhoAsks) {
    USER_UNIT u{};
    std::strcpy(u.UserName, "boss");
    std::strcpy(u.Password, "pw");
    u.Operate = RIGHT_ALL;
    // The clerk holds the personnel, admin and log rights, which is less than RIGHT_ALL. The
    // refusal must also leave no account behind, or the add of the same name below would fail as a
    // duplicate.
    EXPECT_EQ(Call(NQEG_DATA_USER_SET, 0, &u), 0) << "nobody grants a right he lacks";
    u.Operate = RIGHT_PERSONNEL;
    EXPECT_EQ(Call(NQEG_DATA_USER_SET, 0, &u), 1);
    EXPECT_EQ(Call(NQEG_DATA_USER_SET, 5, &u), 0) << "neither add nor change";
    EXPECT_EQ(Count(ClientLogDb, "SELECT COUNT(*) FROM TBOPERLOG WHERE [OPERATE]=3 AND [DETAIL]='boss'"), 1);

    std::vector<USER_UNIT> list(4);
    // The fill pattern makes bytes the handler fails to write visible: a password field left alone
    // would read 0x55 and not zero.
    std::memset(list.data(), 0x55, list.size() * sizeof(USER_UNIT));
    // The size passed in has room for four records; the result is the number of accounts: clerk,
    // viewer and boss.
    EXPECT_EQ(Call(NQEG_DATA_USER_LIST, 0, list.data(), int(list.size() * sizeof(USER_UNIT))), 3);
    EXPECT_STREQ(list[2].UserName, "boss");
    EXPECT_EQ(std::string(list[2].Password, 64), std::string(64, '\0')) << "passwords never leave the server";
}

TEST_F(TableCodes, HeadPortraits) {
    fs::create_directories(dir_ / "Headportrait");
    // The temporary stream is destroyed at the end of this statement, so the file is closed and on
    // disk before the codes look for it.
    std::ofstream(dir_ / "Headportrait" / "00012.jpg") << "x";
    char path[256];
    EXPECT_EQ(Call(NQEG_DATA_HEAD_PORTRAIT_FOLDER, 0, path), 1);
    EXPECT_EQ(fs::path(path), dir_ / "Headportrait");
    // Person 12 maps to 00012.jpg, the id padded to five digits. Person 13 has no file, and the
    // code answers 0.
    EXPECT_EQ(Call(NQEG_DATA_HEAD_PORTRAIT_FILE, 12, path), 1);
    EXPECT_EQ(fs::path(path), dir_ / "Headportrait" / "00012.jpg");
    EXPECT_EQ(Call(NQEG_DATA_HEAD_PORTRAIT_FILE, 13, path), 0);
}
TEST_F(TableCodes, APersonImportGoesInWholeOrNotAtAll) {
    PERSONEL_UNIT old = Person(1, "Old");
    ASSERT_EQ(Call(NQEG_DATA_SET_PERSONEL, 0, &old), 1);
    // Sends the records as one block of bytes. A cut shortens the size that is announced, not the
    // block itself, so the handler sees a last record that is incomplete.
    auto import = [](std::vector<PERSONEL_UNIT> persons, size_t cut = 0) {
        std::vector<uint8_t> block(persons.size() * sizeof(PERSONEL_UNIT));
        std::memcpy(block.data(), persons.data(), block.size());
        return Call(NQEG_DATA_IMPORT, 0x4, block.data(), int(block.size() - cut));
    };
    auto ids = [] {
        RecordSet rs;
        EXPECT_TRUE(DbQuery(SystemDataDb, rs, "SELECT ID FROM tbPersonel ORDER BY ID"));
        std::vector<int> v;
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) v.push_back(int(rs.Field(0).AsInt64()));
        return v;
    };
    // Cut inside a record, or a record that fails (a duplicate id): nothing changes.
    EXPECT_EQ(import({Person(20, "A"), Person(30, "B")}, 100), 0);
    // The first record is valid by itself and the second repeats its id. That person 1 is still
    // there and 20 is not shows that the replacement is undone as a whole.
    EXPECT_EQ(import({Person(20, "A"), Person(20, "B")}), 0);
    EXPECT_EQ(ids(), std::vector<int>{1});
    EXPECT_EQ(Count(ClientLogDb, "SELECT COUNT(*) FROM TBOPERLOG WHERE [OPERATE]=15"), 0);
    // A whole block replaces every person, each keeping its id.
    EXPECT_EQ(import({Person(20, "A"), Person(30, "B")}), 1);
    EXPECT_EQ(ids(), (std::vector<int>{20, 30}));
    // The log gets one row for the import, not one for each person, and the two failed attempts
    // above added none.
    EXPECT_EQ(Count(ClientLogDb, "SELECT COUNT(*) FROM TBOPERLOG WHERE [OPERATE]=15"), 1);
    // A kind nobody imports, and an operator whose rights do not cover it.
    uint8_t byte = 0;
    EXPECT_EQ(Call(NQEG_DATA_IMPORT, 0x80, &byte, 1), 0);
    Login(viewer_);
    EXPECT_EQ(import({Person(40, "C")}), 0);
    EXPECT_EQ(ids(), (std::vector<int>{20, 30}));
}
}  // namespace
