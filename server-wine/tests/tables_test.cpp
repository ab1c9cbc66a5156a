// The older build's table code on files of the test's own: the login and
// its first administrator, plain passwords turned into verifiers, the
// account writes and their checks, person writes, work
// shifts, holidays, persons, the operation log, the lock time and device
// rows with their sealed secrets.
//
// Sections: fixture / operators / operator accounts / work shifts and holidays / persons and the
// operation log / lock time / device rows
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/crypto/secretbox.h"
#include "platform/base/codepage.h"
#include "platform/base/tests/test_util.h"
#include "server-wine/storage/WineSchema.h"
#include "server-wine/tables/WineTables.h"

using namespace kdx::wine;

namespace {
// ---- fixture ----------------------------------------------------------------------
constexpr uint32_t kRounds = 4096;  // the test configuration's cheap verifiers

// Each test gets fresh server data and a fresh client log in separate files, with their tables
// made, and a secret box for the device rows. The box is shared by the process, not held by the
// fixture, so TearDown has to take it out again.
class Tables : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db_.Open(kdx::Utf8ToWide(dir_.str() + "/serverdata.db3")));
        ASSERT_TRUE(CreateServerDataTables(db_, {}));
        ASSERT_TRUE(log_.Open(kdx::Utf8ToWide(dir_.str() + "/clientlog.db3")));
        ASSERT_TRUE(CreateClientLogTables(log_));
        std::array<uint8_t, 32> key{};
        key[0] = 7;
        SetSecretBox(kdx::crypto::SecretBox::FromKey(key));
    }
    void TearDown() override { SetSecretBox(nullptr); }

    std::string Query1(const std::string& sql, const char* column) {
        _RecordsetPtr rs;
        EXPECT_TRUE(db_.Query(rs, sql));
        return rs.Empty() ? "<none>" : rs.Row(0).GetItem(column);
    }

    TempDir dir_;
    ZBSqlite3Database db_, log_;
    // The default administrator that CheckLogin may create: name, password and the rounds for the
    // verifier. The rounds show up again in the stored text as "SCRAM-SHA-256$4096:".
    const LoginAccount admin_{"quorv", "quorv", kRounds};
};

// ---- operators --------------------------------------------------------------------------
TEST_F(Tables, FirstLoginMakesTheAdministratorAndNamesCompareExactly) {
    int32_t rights = 0;
    // The empty table gets the default administrator, who alone gets in.
    EXPECT_EQ(CheckLogin(db_, "someone", "quorv", admin_, &rights), 0);
    // The row exists although the login above failed: it is the empty table that brings the
    // account into being, not a correct name and password.
    EXPECT_EQ(Query1("SELECT COUNT(*) AS n FROM [tbUser]", "n"), "1");
    EXPECT_EQ(CheckLogin(db_, "quorv", "quorv", admin_, &rights), 1);
    // As a 32-bit mask, -1 has each bit set, so the first account holds every right bit.
    EXPECT_EQ(rights, -1);
    EXPECT_EQ(Query1("SELECT COUNT(*) AS n FROM [tbUser]", "n"), "1") << "made once";
    // The password is kept as a verifier only.
    EXPECT_EQ(Query1("SELECT [Password] FROM [tbUser]", "Password").rfind("SCRAM-SHA-256$4096:", 0), 0u);
    EXPECT_EQ(SuperAdministratorName(db_), "quorv");

    const struct {
        const char* name;
        const char* password;
    } refused[] = {{"Quorv", "quorv"}, {"quorv", "Quorv"}, {"quorv", ""}, {"", "quorv"}, {"quorv ", "quorv"}};
    // The account exists by now, so these attempts are compared with a stored row. They differ
    // from it by letter case, an empty field or one trailing space, and neither trimming nor case
    // folding may make them match.
    for (const auto& r : refused) EXPECT_EQ(CheckLogin(db_, r.name, r.password, admin_, &rights), 0) << r.name;
}

TEST_F(Tables, PlainPasswordsOfAnInstalledTableBecomeVerifiers) {
    ASSERT_TRUE(db_.Execute("INSERT INTO [tbUser] ([UserName], [Password], [Operate]) VALUES ('op', 'secret', 6)"));
    // Returns the number of rows converted. The second call returns 0, so stored verifiers are
    // recognised and not hashed again; hashing them twice would lock the operators out.
    EXPECT_EQ(UpgradePlainPasswords(db_, kRounds), 1);
    EXPECT_EQ(UpgradePlainPasswords(db_, kRounds), 0) << "a converted table stays as it is";
    const std::string stored = Query1("SELECT [Password] FROM [tbUser]", "Password");
    EXPECT_EQ(stored.find("secret"), std::string::npos);
    int32_t rights = 0;
    // The typed password is still 'secret', now checked against the verifier, and the rights value
    // 6 has come through the conversion unchanged.
    EXPECT_EQ(CheckLogin(db_, "op", "secret", admin_, &rights), 1);
    EXPECT_EQ(rights, 6);
    // The file no longer holds the plain password anywhere.
    db_.Close();
    // Looking at the column is not enough, because SQLite can leave old bytes in unused parts of a
    // page after an update. The whole file is searched, once it has been closed.
    EXPECT_EQ(readAll(dir_.path / "serverdata.db3").find("secret"), std::string::npos);
}

// ---- work shifts and holidays ----------------------------------------------------------------
WORK_SHIFT_RECORD Shift(uint32_t id, const char* name) {
    // Fields not set below start as zero. A caller changes the record afterwards where it needs
    // other values.
    WORK_SHIFT_RECORD w{};
    w.id = id;
    std::snprintf(w.name, sizeof w.name, "%s", name);
    w.periodUnit = 1;
    w.periodCount = 2;
    w.timeFrames = 5;
    // 127 is 64+32+16+8+4+2+1, the seven lowest bits; the work shift test later changes it to 31,
    // the five lowest.
    w.dates = 127;
    return w;
}

// ---- operator accounts ---------------------------------------------------------------------
OperatorChange Change(int operation, uint32_t id, int32_t rights, std::string name, std::string password = {}) {
    // Password defaults to empty, which for a change means that the stored verifier stays. The
    // rounds are set here so that each new verifier in these tests is cheap to make.
    return {operation, id, rights, std::move(name), std::move(password), kRounds};
}

// The steps build on each other: account 1 comes from the first login, ann is added, renamed and
// later made a master, and only then can account 1 be deleted.
TEST_F(Tables, AccountWritesKeepVerifiersRightsAndTheLastMaster) {
    int32_t rights = 0;
    ASSERT_EQ(CheckLogin(db_, "quorv", "quorv", admin_, &rights), 1);  // account 1, the master
    // Three levels of caller: a master, an operator who may manage accounts but has only the
    // personnel right besides, and one who has the personnel right without the account right.
    const int32_t kAll = RIGHT_ALL, kClerk = RIGHT_PERSONNEL, kAdmin = RIGHT_ADMIN | RIGHT_PERSONNEL;

    // Added with a verifier; the new operator logs in with his password.
    OperatorOutcome o = ManageOperator(db_, Change(kOperatorAdd, 0, kAdmin, "ann", "pw1"), kAll);
    ASSERT_TRUE(o.done);
    EXPECT_EQ(Query1("SELECT [Password] FROM [tbUser] WHERE [UserName] = 'ann'", "Password").rfind("SCRAM-", 0), 0u);
    EXPECT_EQ(CheckLogin(db_, "ann", "pw1", admin_, &rights), 1);
    EXPECT_EQ(rights, kAdmin);
    // The later changes address the account by id, so they still find it after the name has
    // changed.
    const uint32_t ann = uint32_t(std::stoul(Query1("SELECT [ID] FROM [tbUser] WHERE [UserName] = 'ann'", "ID")));

    // Refusals: a name taken in another letter case, names and passwords
    // over their fields, rights the caller lacks, an account he may not
    // touch, no account right at all, an unknown operation.
    const struct {
        OperatorChange change;
        int32_t caller;
        const char* why;
    } refused[] = {
        {Change(kOperatorAdd, 0, kClerk, "ANN", "x"), kAll, "name taken in another case"},
        {Change(kOperatorAdd, 0, kClerk, "", "x"), kAll, "empty name"},
        {Change(kOperatorAdd, 0, kClerk, std::string(32, 'n'), "x"), kAll, "name over 31"},
        {Change(kOperatorAdd, 0, kClerk, "bob", std::string(64, 'p')), kAll, "password over 63"},
        {Change(kOperatorAdd, 0, kAll, "bob", "x"), kAdmin, "only a master makes masters"},
        {Change(kOperatorAdd, 0, RIGHT_DEVICES, "bob", "x"), kAdmin, "a right the caller lacks"},
        {Change(kOperatorAdd, 0, kClerk, "bob", "x"), kClerk, "no account right"},
        {Change(kOperatorModify, 1, kAll, "quorv", "x"), kAdmin, "the master's account"},
        {Change(kOperatorModify, 99, kClerk, "bob", "x"), kAll, "no such account"},
        {Change(kOperatorModify, ann, kAdmin, "quorv", ""), kAll, "renamed onto another"},
        {Change(kOperatorDelete, 0, 0, ""), kAll, "id 0 is no account"},
        {Change(7, ann, kAdmin, "ann"), kAll, "unknown operation"},
    };
    // Where the rule has nothing to do with rights, the caller is kAll, so missing rights cannot
    // be the cause of the refusal. The limits are tried one character over: 32 for a name of at
    // most 31, 64 for a password of at most 63.
    for (const auto& r : refused) EXPECT_FALSE(ManageOperator(db_, r.change, r.caller).done) << r.why;
    // Two rows, quorv and ann: no refused add left an account behind, and the refused delete
    // removed none.
    EXPECT_EQ(Query1("SELECT COUNT(*) AS n FROM [tbUser]", "n"), "2");

    // A change without a password keeps the stored one; the login ends.
    o = ManageOperator(db_, Change(kOperatorModify, ann, kClerk, "anne"), kAdmin);
    ASSERT_TRUE(o.done);
    // The list holds the name from before the change. Whoever is logged in did so as "ann", so the
    // new name "anne" would not find that login.
    EXPECT_EQ(o.endLogins, std::vector<std::string>{"ann"});
    // The old password works under the new name, which shows that the rename left the verifier
    // alone.
    EXPECT_EQ(CheckLogin(db_, "anne", "pw1", admin_, &rights), 1);
    EXPECT_EQ(rights, kClerk);
    // The same values again end no login; a new password does.
    EXPECT_TRUE(ManageOperator(db_, Change(kOperatorModify, ann, kClerk, "anne"), kAll).endLogins.empty());
    // Name and rights are as before, so the new password alone is what ends the login here.
    EXPECT_EQ(ManageOperator(db_, Change(kOperatorModify, ann, kClerk, "anne", "pw2"), kAll).endLogins.size(), 1u);
    EXPECT_EQ(CheckLogin(db_, "anne", "pw1", admin_, &rights), 0);
    EXPECT_EQ(CheckLogin(db_, "anne", "pw2", admin_, &rights), 1);

    // The last master is neither demoted nor deleted; with a second one he is.
    o = ManageOperator(db_, Change(kOperatorModify, 1, kAdmin, "quorv"), kAll);
    EXPECT_FALSE(o.done);
    // lastMaster tells this refusal apart from the others, which a caller could not do from done
    // alone.
    EXPECT_TRUE(o.lastMaster);
    EXPECT_TRUE(ManageOperator(db_, Change(kOperatorDelete, 1, 0, ""), kAll).lastMaster);
    // Has to come before the delete: with anne as a second master, account 1 is no longer the last
    // one and the same request that was refused above goes through.
    ASSERT_TRUE(ManageOperator(db_, Change(kOperatorModify, ann, kAll, "anne"), kAll).done);
    o = ManageOperator(db_, Change(kOperatorDelete, 1, 0, ""), kAll);
    ASSERT_TRUE(o.done);
    EXPECT_EQ(o.endLogins, std::vector<std::string>{"quorv"});
    EXPECT_EQ(CheckLogin(db_, "quorv", "quorv", admin_, &rights), 0) << "the table is not empty: no new default";

    // The list: in id order, never a password.
    std::vector<USER_UNIT> list(4);
    uint32_t count = 0;
    EXPECT_EQ(LoadOperatorRecords(db_, list.data(), list.size(), &count), 1);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(list[0].UserName, "anne");
    EXPECT_EQ(list[0].Operate, kAll);
    // Compares the whole fixed field instead of a C string, so a leftover byte behind a leading
    // zero would be noticed too.
    EXPECT_EQ(std::string(list[0].Password, sizeof list[0].Password), std::string(sizeof list[0].Password, '\0'));
    // One account and room for none is a failure, not a successful read of zero records.
    EXPECT_EQ(LoadOperatorRecords(db_, list.data(), 0, &count), 0) << "no room";
}

TEST_F(Tables, PersonWritesUseTheOlderColumns) {
    // Starts as zero, so the text fields not filled below are empty strings and the copied ones
    // are ended properly.
    PERSONEL_UNIT p{};
    p.ID = 12;
    p.RoomNum = 301;
    p.CardEnable = 1;
    p.account = 5;
    p.card_start_valid_time = 80000;
    p.card_end_valid_time = 180000;
    std::strcpy(p.PersonName, "Ann Lee");
    std::strcpy(p.CardNum, "AB12");
    std::strcpy(p.imei, "3520990");
    ASSERT_TRUE(InsertPerson(db_, p));
    // Adding does not replace: a second insert with id 12 fails, and a change has to go through
    // UpdatePerson.
    EXPECT_FALSE(InsertPerson(db_, p)) << "the id exists";
    std::vector<PERSONEL_UNIT> found;
    ASSERT_TRUE(QueryPersons(db_, kQueryId, true, "12", &found, 10));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_STREQ(found[0].PersonName, "Ann Lee");
    EXPECT_EQ(found[0].RoomNum, 301u);
    EXPECT_EQ(found[0].card_end_valid_time, 180000u);
    EXPECT_STREQ(found[0].imei, "3520990");

    std::strcpy(p.PersonName, "Ann Best");
    EXPECT_TRUE(UpdatePerson(db_, p));
    EXPECT_EQ(Query1("SELECT [PersonName] FROM [tbPersonel] WHERE [ID] = 12", "PersonName"), "Ann Best");
    p.ID = 13;
    // The counterpart of the insert: an update finds its row by id and does not create one when id
    // 13 is missing.
    EXPECT_FALSE(UpdatePerson(db_, p)) << "no such person";

    // Person 14 has a schedule but no person row. It is here to show that deleting person 12
    // removes just the schedules of that id.
    ASSERT_TRUE(db_.Execute("INSERT INTO [tbPersonSchedule] ([fdPersonID], [fdWorkShiftID]) VALUES (12, 1), (14, 1)"));
    // A zero id, as an unfilled record would carry, is refused before anything is deleted.
    EXPECT_FALSE(DeletePersonWithSchedules(db_, 0)) << "never every person";
    EXPECT_FALSE(DeletePersonWithSchedules(db_, 13));
    EXPECT_TRUE(DeletePersonWithSchedules(db_, 12));
    EXPECT_EQ(Query1("SELECT COUNT(*) AS n FROM [tbPersonel]", "n"), "0");
    // GROUP_CONCAT joins the ids that are left, so "14" proves both that 12's row went and that
    // the other stayed. With no rows left it would be NULL and read as "".
    EXPECT_EQ(Query1("SELECT GROUP_CONCAT([fdPersonID]) AS n FROM [tbPersonSchedule]", "n"), "14");
}

TEST_F(Tables, WorkShiftsAddModifyDelete) {
    WORK_SHIFT_RECORD day = Shift(3, "Day");
    EXPECT_EQ(DbSetWorkShift(db_, kWorkShiftAdd, &day), 1);
    WORK_SHIFT_RECORD dup = Shift(3, "Other");
    EXPECT_EQ(DbSetWorkShift(db_, kWorkShiftAdd, &dup), 0) << "an existing id inserts nothing";
    WORK_SHIFT_RECORD noId = Shift(0, "Night");
    // Id 0 leaves the choice of the id to the table, so this add does not collide with shift 3 and
    // is listed after it below.
    EXPECT_EQ(DbSetWorkShift(db_, kWorkShiftAdd, &noId), 1);
    day.dates = 31;
    std::snprintf(day.name, sizeof day.name, "Early");
    EXPECT_EQ(DbSetWorkShift(db_, kWorkShiftModify, &day), 1);
    // The result 1 does not prove that something was written: an unknown operation also returns
    // it. The list read next still has two shifts.
    EXPECT_EQ(DbSetWorkShift(db_, 7, &day), 1) << "other operations do nothing";

    std::vector<WORK_SHIFT_RECORD> shifts;
    ASSERT_TRUE(DbGetWorkShift(db_, &shifts, kMaxWorkShifts));
    ASSERT_EQ(shifts.size(), 2u);
    EXPECT_EQ(shifts[0].id, 3u);
    EXPECT_STREQ(shifts[0].name, "Early");
    EXPECT_EQ(shifts[0].dates, 31u);
    EXPECT_STREQ(shifts[1].name, "Night");

    // The table holds at most 32.
    for (uint32_t id = 10; shifts.size() < kMaxWorkShifts; ++id) {
        WORK_SHIFT_RECORD w = Shift(id, "W");
        ASSERT_EQ(DbSetWorkShift(db_, kWorkShiftAdd, &w), 1);
        // The limit of 100 is above the 32 the table may hold, so the read itself does not hide a
        // row too many.
        ASSERT_TRUE(DbGetWorkShift(db_, &shifts, 100));
    }
    WORK_SHIFT_RECORD more = Shift(99, "More");
    // Id 99 is free, so the full table is the reason for the refusal. The add without an id is
    // refused for the same reason.
    EXPECT_EQ(DbSetWorkShift(db_, kWorkShiftAdd, &more), 0);
    EXPECT_EQ(DbSetWorkShift(db_, kWorkShiftAdd, &noId), 0);

    EXPECT_EQ(DbSetWorkShift(db_, kWorkShiftDelete, &day), 1);
    ASSERT_TRUE(DbGetWorkShift(db_, &shifts, 100));
    EXPECT_EQ(shifts.size(), kMaxWorkShifts - 1);
    // A null record with the delete operation clears the table, so a caller that means one shift
    // must pass its record.
    EXPECT_EQ(DbSetWorkShift(db_, kWorkShiftDelete, nullptr), 1) << "no record: every shift";
    ASSERT_TRUE(DbGetWorkShift(db_, &shifts, 100));
    EXPECT_TRUE(shifts.empty());
}

TEST_F(Tables, HolidayAddedTwiceChangesOnlyItsRemark) {
    HOLIDAY_UNIT h{};
    h.year = 2026;
    h.month = 5;
    h.day = 1;
    std::memcpy(h.remark, "May Day", 7);
    EXPECT_EQ(DbSetHoliday(db_, 0, h), 1);
    // The remark is a fixed field of bytes, and the copies bring no end mark of their own.
    // Clearing it first supplies the zero that ends the text.
    std::memset(h.remark, 0, sizeof h.remark);
    std::memcpy(h.remark, "Labour Day", 10);
    // The same date a second time succeeds as a change: the read below finds one row with the
    // newer remark, not two.
    EXPECT_EQ(DbSetHoliday(db_, 0, h), 1);
    std::vector<HOLIDAY_UNIT> days;
    ASSERT_TRUE(DbGetHoliday(db_, 2026, &days, 366));
    ASSERT_EQ(days.size(), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(days[0].remark), "Labour Day");
    // A remark that fills its whole field without an end is not read past it.
    std::memset(h.remark, 'r', sizeof h.remark);
    h.day = 2;
    EXPECT_EQ(DbSetHoliday(db_, 0, h), 1);
    // Each 'r' is one character, so 128 is the full size of the field: nothing was cut off and
    // nothing behind it was added.
    EXPECT_EQ(Query1("SELECT LENGTH(fdRemark) AS n FROM [tbHoliday] WHERE fdDay = 2", "n"), "128");
    EXPECT_EQ(DbSetHoliday(db_, 2, h), 1) << "other operations do nothing";
    // Operation 1 deletes the holiday of that date. May 2 goes and May 1 is left for the next
    // read.
    EXPECT_EQ(DbSetHoliday(db_, 1, h), 1);
    // Year 0 sets no year: it returns the 2026 row, while 2025 below succeeds with an empty list
    // and clears what this read left in days.
    ASSERT_TRUE(DbGetHoliday(db_, 0, &days, 366));
    EXPECT_EQ(days.size(), 1u);
    ASSERT_TRUE(DbGetHoliday(db_, 2025, &days, 366));
    EXPECT_TRUE(days.empty());
}

// ---- persons and the operation log --------------------------------------------------------------
TEST_F(Tables, PersonQueryByOneFieldWithBoundValues) {
    // The two persons are chosen to overlap: card AB12 is the beginning of AB123, and only the
    // second name contains a percent sign, so a loose match shows up as an extra id.
    ASSERT_TRUE(
        db_.Execute("INSERT INTO [tbPersonel] ([ID], [PersonName], [Department], [RoomNum], [CardNum], "
                    "[TelPhone], [MobilePhone]) VALUES (7, 'Ann Lee', '12;80000;170000', 301, 'AB12', "
                    "'5551', '1390')"));
    ASSERT_TRUE(
        db_.Execute("INSERT INTO [tbPersonel] ([ID], [PersonName], [Department], [RoomNum], [CardNum]) "
                    "VALUES (9, 'Bob 50%_off', 'Sales', 302, 'AB123')"));
    uint32_t newest = 0;
    ASSERT_TRUE(NewestPersonId(db_, &newest));
    EXPECT_EQ(newest, 9u);

    struct Case {
        int field;
        bool exact;
        const char* value;
        std::vector<uint32_t> ids;
    };
    // Exact compares the whole value; otherwise a part is enough. "555" finds the phone 5551 only
    // in the second way. "9 OR 1=1" is not a number and finds nobody. Were "%" taken as a
    // wildcard, it would return both persons instead of 9.
    const Case cases[] = {
        {kQueryId, false, "9", {9}},
        {kQueryId, false, "9 OR 1=1", {}},
        {kQueryName, false, "lee", {7}},  // LIKE ignores ASCII case
        {kQueryName, false, "50%_", {9}},
        {kQueryName, false, "%", {9}},  // the pattern's own wildcards are plain text
        {kQueryDepartment, false, "Sal", {9}},
        {kQueryRoom, false, "301", {7}},
        {kQueryCard, true, "AB12", {7}},
        {kQueryCard, false, "AB12", {7, 9}},
        {kQueryTelPhone, true, "555", {}},
        {kQueryTelPhone, false, "555", {7}},
        {kQueryMobile, true, "1390", {7}},
        {kQueryAll, false, "", {7, 9}},
        {kQueryName, false, "' OR ''='", {}},
    };
    for (const Case& c : cases) {
        std::vector<PERSONEL_UNIT> found;
        // A search without a match must still return true, as several cases expect an empty list.
        ASSERT_TRUE(QueryPersons(db_, c.field, c.exact, c.value, &found, 100)) << c.value;
        std::vector<uint32_t> ids;
        for (const PERSONEL_UNIT& p : found) ids.push_back(p.ID);
        // The lists are compared in order, so {7, 9} also checks that the persons come in id
        // order.
        EXPECT_EQ(ids, c.ids) << c.field << " " << c.value;
    }
    std::vector<PERSONEL_UNIT> found;
    EXPECT_FALSE(QueryPersons(db_, 7, false, "x", &found, 100)) << "no such field";
    // Two persons match but there is room for one: the result is cut to the first and the call
    // still succeeds.
    ASSERT_TRUE(QueryPersons(db_, kQueryAll, false, "", &found, 1));
    ASSERT_EQ(found.size(), 1u) << "never more than the room given";
    EXPECT_STREQ(found[0].PersonName, "Ann Lee");
    // The department text '12;80000;170000' is split at its semicolons: the first part, 12,
    // becomes the account and the third, 170000, the end of the card's valid time.
    EXPECT_EQ(found[0].account, 12u);
    EXPECT_EQ(found[0].card_end_valid_time, 170000u);
}

TEST_F(Tables, OperationLogRowsByDay) {
    ASSERT_TRUE(InsertOperationLog(log_, "quorv", 1, ""));
    // The name has 40 characters. The row is written all the same, and the limit shows only when
    // it is read into the fixed field.
    ASSERT_TRUE(InsertOperationLog(log_, std::string(40, 'u'), 6, "Gate"));
    ASSERT_TRUE(
        log_.Execute("INSERT INTO [tbOperLog] ([DATE], [TIME], [USER], [OPERATE], [DETAIL]) "
                     "VALUES (20200101, 120000, 'old', '7', 'x')"));
    std::vector<OPER_LOG_UNIT> rows;
    // Days are numbers written as year, month and day, so comparing them as numbers puts them in
    // date order. The range begins after 20200101 and leaves the old row out, though it was
    // inserted last.
    ASSERT_TRUE(QueryOperationLog(log_, 20210101, 29991231, &rows, 100));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_STREQ(rows[0].user, "quorv");
    EXPECT_EQ(rows[0].operate, 1u);
    // The insert was given no date, so the row carries one that InsertOperationLog set itself.
    EXPECT_GT(rows[0].date, 20210101u);
    EXPECT_STREQ(rows[1].user, "") << "a name too long for its field stays empty";
    EXPECT_STREQ(rows[1].detail, "Gate");
    // The same day as start and end finds its row, so both ends of the range are included.
    ASSERT_TRUE(QueryOperationLog(log_, 20200101, 20200101, &rows, 100));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].time, 120000u);
}

// ---- lock time ------------------------------------------------------------------------------------
TEST_F(Tables, LockTimeLivesInTheSettingsFile) {
    const std::wstring dir = kdx::Utf8ToWide(dir_.str() + "/");
    std::filesystem::create_directories(dir_.path / "Data");
    // No settings file has been written yet, and a missing value reads as 0. A caller cannot tell
    // it from a stored 0.
    EXPECT_EQ(ReadLockTime(dir), 0);
    ASSERT_TRUE(WriteLockTime(30, dir));
    EXPECT_EQ(ReadLockTime(dir), 30);
    const std::string ini = readAll(dir_.path / "Data" / "config.ini");
    EXPECT_NE(ini.find("[ServerCfg]"), std::string::npos);
    EXPECT_NE(ini.find("LockTime=30"), std::string::npos);
}

// ---- device rows -------------------------------------------------------------------------------------
TEST_F(Tables, DeviceRowsTakeFreeIdsAndSealTheirSecrets) {
    std::vector<WineDeviceRow> rows;
    // The ids leave a gap between 20 and 50, which the row added without an id is expected to
    // fill.
    for (uint32_t id : {10u, 20u, 50u}) {
        WineDeviceRow r;
        r.id = id;
        r.name = "D" + std::to_string(id);
        r.host = "10.0.0." + std::to_string(id);
        ASSERT_TRUE(InsertDeviceRow(db_, &r));
    }
    WineDeviceRow r;
    r.name = "Gate";
    r.host = "10.0.0.9";
    r.user = "admin";
    r.password = "p@ss";
    r.doorPin[0] = "1234";
    ASSERT_TRUE(InsertDeviceRow(db_, &r));
    // With 10, 20 and 50 taken, the new row gets 30 instead of a number beyond 50. The id is
    // written back into the caller's row, which the update and delete below rely on.
    EXPECT_EQ(r.id, 30u);
    // The copy now carries id 30. An id that is given is used as it is, so the insert fails rather
    // than moving on to the next free one.
    WineDeviceRow taken = r;
    EXPECT_FALSE(InsertDeviceRow(db_, &taken)) << "an id already taken";
    // Reads the column directly, because LoadDeviceRows would return the opened password and hide
    // how it is stored.
    const std::string stored = Query1("SELECT [Password] FROM [tbDevice] WHERE [ID] = 30", "Password");
    EXPECT_TRUE(kdx::crypto::SecretBox::IsSealed(stored));

    r.password = "n3w";
    r.name = "Gate 2";
    ASSERT_TRUE(UpdateDeviceRow(db_, r));
    ASSERT_TRUE(LoadDeviceRows(db_, &rows));
    ASSERT_EQ(rows.size(), 4u);
    // The rows come in id order, 10, 20, 30, 50, so the new device is at index 2 although it was
    // added last.
    EXPECT_EQ(rows[2].id, 30u);
    EXPECT_EQ(rows[2].name, "Gate 2");
    EXPECT_EQ(rows[2].password, "n3w");
    // The door PIN was not changed, but the update writes it again with the rest of the row; it
    // must still open to the same text.
    EXPECT_EQ(rows[2].doorPin[0], "1234");

    EXPECT_TRUE(DeleteDeviceRow(db_, 30));
    EXPECT_FALSE(DeleteDeviceRow(db_, 30));
    WineDeviceRow missing = r;
    // The row was deleted just above, so the update has nothing to change and reports that instead
    // of adding the device again.
    EXPECT_FALSE(UpdateDeviceRow(db_, missing));

    // Without the box a secret is not stored at all.
    SetSecretBox(nullptr);
    WineDeviceRow clear;
    clear.name = "Clear";
    clear.host = "10.0.0.77";
    clear.password = "x";
    // The whole insert fails: the row is neither written with a readable password nor written
    // without one.
    EXPECT_FALSE(InsertDeviceRow(db_, &clear));
}

}  // namespace
