// The older build's storage: the record sets, bound statements, backup and
// restore of one file, and the start-up open of both files (first start,
// damaged files, a missing file with its backup).
//
// Sections: fixture / record sets and statements / backup and restore /
// start-up open
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/tests/test_util.h"
#include "server-wine/storage/WineSchema.h"
#include "server-wine/storage/ZBSqlite3Database.h"

namespace fs = std::filesystem;

namespace {
// ---- fixture ----------------------------------------------------------------------

class Storage : public ::testing::Test {
protected:
    // Nothing in the fixture makes the data folder before this call. The result is checked through
    // IsOpen rather than the return value, so a handle left closed stops the test before any
    // statement runs.
    void SetUp() override {
        db_.Open(kdx::Utf8ToWide(dir_.str() + "/data/t.db3"));
        ASSERT_TRUE(db_.IsOpen());
        ASSERT_TRUE(db_.Execute("CREATE TABLE t (ID INTEGER PRIMARY KEY, Name TEXT, Num INTEGER)"));
    }

    std::string File() const { return dir_.str() + "/data/t.db3"; }

    // Members are destroyed in reverse order, so the database object goes before the directory
    // that holds its file.
    TempDir dir_;
    ZBSqlite3Database db_;
};

// The temporary stream is closed at the end of the statement, so the bytes are on file before the
// caller opens or reads it. Truncation matters because the callers use this to replace a whole
// database file.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// ---- record sets and statements -------------------------------------------------------

TEST_F(Storage, RowsReadAsTextInResultOrderWithNullAsEmpty) {
    ASSERT_TRUE(db_.Execute("INSERT INTO t (Name, Num) VALUES (?, ?)", {"Ann", 42}));
    // The id is left out in both inserts, so SQLite numbers the rows 1 and 2 and ORDER BY ID
    // returns them in insert order.
    ASSERT_TRUE(db_.Execute("INSERT INTO t (Name, Num) VALUES (NULL, -7)"));
    _RecordsetPtr rs;
    ASSERT_TRUE(db_.Query(rs, "SELECT * FROM t ORDER BY ID"));
    ASSERT_EQ(rs.Count(), 2u);
    EXPECT_EQ(rs.Row(0).GetItem("Name"), "Ann");
    EXPECT_EQ(rs.Row(0).GetItem("Num"), "42");
    EXPECT_EQ(rs.Row(1).GetItem("Name"), "");
    EXPECT_EQ(rs.Row(1).GetNumber("Num"), -7);
    // Names compare byte for byte: another case is another column.
    EXPECT_EQ(rs.Row(0).GetItem("name"), "");
    // An unknown column reads as empty text, just as the NULL name does, so a misspelled column
    // name gives no error to the reader.
    EXPECT_EQ(rs.Row(0).GetItem("NoSuchColumn"), "");
    int walked = 0;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) ++walked;
    EXPECT_EQ(walked, 2);

    // A query that matches nothing still succeeds. The result says whether the statement ran, and
    // Empty() says whether it found rows; the two rows of the earlier query must be gone from the
    // reused set.
    ASSERT_TRUE(db_.Query(rs, "SELECT * FROM t WHERE Name = ?", {"nobody"}));
    EXPECT_TRUE(rs.Empty());
}

TEST_F(Storage, ValuesAreBoundNeverPasted) {
    // Pasted between quotes, this value would close the string and begin a second statement.
    // Bound, it is stored and compared as ordinary characters, which the read below shows by
    // getting the same text back.
    const std::string hostile = "x'); DROP TABLE t; --";
    ASSERT_TRUE(db_.Execute("INSERT INTO t (Name) VALUES (?)", {hostile}));
    _RecordsetPtr rs;
    ASSERT_TRUE(db_.Query(rs, "SELECT Name FROM t WHERE Name = ?", {hostile}));
    ASSERT_EQ(rs.Count(), 1u);
    EXPECT_EQ(rs.Row(0).GetItem("Name"), hostile);
    // A second statement in one text is refused, not run.
    EXPECT_FALSE(db_.Execute("DELETE FROM t; DROP TABLE t"));
    // The row is still there, so the DELETE in front of the refused DROP did not run either: the
    // text is turned down before its first statement takes effect.
    EXPECT_TRUE(db_.Query(rs, "SELECT Name FROM t"));
    EXPECT_EQ(rs.Count(), 1u);
    // A count of values that does not match the placeholders is refused.
    EXPECT_FALSE(db_.Execute("INSERT INTO t (Name) VALUES (?)", {"a", "b"}));
}

TEST_F(Storage, FailuresLeaveNoRows) {
    _RecordsetPtr rs;
    ASSERT_TRUE(db_.Execute("INSERT INTO t (Name) VALUES ('a')"));
    // Fills the set first, so that the failing query after it has an old row to clear away.
    ASSERT_TRUE(db_.Query(rs, "SELECT * FROM t"));
    EXPECT_FALSE(db_.Query(rs, "SELECT * FROM missing_table"));
    EXPECT_TRUE(rs.Empty());
    // An over-long statement is not run, and says so.
    const std::wstring longSelect = L"SELECT * FROM t WHERE Name = '" + std::wstring(1100, L'a') + L"'";
    // With 1100 letters in the value, the text is too long. Cut short it would also lose its
    // closing quote. The short query further down goes through the same call and succeeds.
    EXPECT_FALSE(db_.QueryW(rs, longSelect));
    EXPECT_FALSE(db_.Execute(std::wstring_view(L"DELETE FROM t WHERE Name = '" + std::wstring(1100, L'a') + L"'")));
    EXPECT_TRUE(db_.QueryW(rs, L"SELECT * FROM t"));
    EXPECT_EQ(rs.Count(), 1u);
    // Starts at -1 so that the 0 expected below must have been written by the call. An update that
    // meets no row counts as success; a caller who needs a row to exist has to look at the count.
    int64_t changes = -1;
    EXPECT_TRUE(db_.Execute("UPDATE t SET Name = 'b' WHERE ID = 99", {}, &changes));
    EXPECT_EQ(changes, 0);
}

TEST(StorageOpen, PathTooLongAndDamagedFilesFail) {
    TempDir dir;
    ZBSqlite3Database db;
    EXPECT_FALSE(db.Open(kdx::Utf8ToWide(dir.str() + "/" + std::string(260, 'p'))));
    const std::string junk = dir.str() + "/junk.db3";
    // SQLite does not read a file's content when it opens the handle, so Open has to touch the
    // content itself to report this file as damaged at once.
    WriteBytes(junk, std::string(4096, 'x'));
    EXPECT_FALSE(db.Open(kdx::Utf8ToWide(junk)));
    EXPECT_FALSE(db.IsOpen());
}

// ---- backup and restore --------------------------------------------------------------------

TEST_F(Storage, RestoreWithoutBackupLeavesTheFile) {
    ASSERT_TRUE(db_.Execute("INSERT INTO t (Name) VALUES ('kept')"));
    // Closed before the bytes are read, so that the comparison is between two states of a file
    // with no connection on it.
    db_.Close();
    const std::string before = readAll(File());
    EXPECT_FALSE(db_.Restore());
    EXPECT_EQ(readAll(File()), before);
}

// The row 'saved' is written before the backup and 'lost' after it, so the rows found at the end
// tell which state came back.
TEST_F(Storage, BackupAndRestoreKeepTheDamagedFile) {
    ASSERT_TRUE(db_.Execute("INSERT INTO t (Name) VALUES ('saved')"));
    ASSERT_TRUE(db_.Backup());
    struct stat st {};
    ASSERT_EQ(stat(db_.BackupPath().c_str(), &st), 0);
    // The mask drops the file type bits; 0600 leaves the backup readable and writable by its owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(db_.Execute("INSERT INTO t (Name) VALUES ('lost')"));
    db_.Close();
    WriteBytes(File(), std::string(8192, 'z'));
    EXPECT_FALSE(db_.Open(kdx::Utf8ToWide(File())));
    // Restore takes no path: it works on the file that the object was last asked to open, even
    // though that open failed.
    ASSERT_TRUE(db_.Restore());
    // The damaged bytes are moved aside, not lost: the path reported here must hold the same 8192
    // letters that were written over the database.
    ASSERT_FALSE(db_.KeptDamagedFile().empty());
    EXPECT_EQ(readAll(db_.KeptDamagedFile()), std::string(8192, 'z'));
    ASSERT_TRUE(db_.Open(kdx::Utf8ToWide(File())));
    _RecordsetPtr rs;
    ASSERT_TRUE(db_.Query(rs, "SELECT Name FROM t"));
    ASSERT_EQ(rs.Count(), 1u);
    EXPECT_EQ(rs.Row(0).GetItem("Name"), "saved");
}

// ---- start-up open -------------------------------------------------------------------------------

class StartupOpen : public ::testing::Test {
protected:
    // Both databases are globals that outlive the fixture. Left open, they would carry connections
    // to this test's directory into the next test.
    void TearDown() override {
        g_ServerDataDb.Close();
        g_ClientLogDb.Close();
    }
    // The callbacks write into the fixture through this, so the hooks may not be used after the
    // test ends. The program directory is passed with its closing slash, and the files are then
    // expected in data below it.
    WineOpenHooks Hooks() {
        WineOpenHooks h;
        h.programDir = kdx::Utf8ToWide(dir_.str() + "/");
        h.show = [this](int id) { shown_.push_back(id); };
        h.log = [this](const std::string& line) { log_ += line + "\n"; };
        return h;
    }
    std::string Data(const char* name) const { return dir_.str() + "/data/" + name; }

    TempDir dir_;
    std::vector<int> shown_;
    std::string log_;
};

TEST_F(StartupOpen, FirstStartCreatesBothFilesWithTablesAndBackups) {
    ASSERT_TRUE(OpenWineDatabases(Hooks()));
    // Missing files with no backups beside them are a normal first start, so the operator sees no
    // message.
    EXPECT_TRUE(shown_.empty());
    for (const char* f : {"serverdata.db3", "clientlog.db3", "serverdata.db3.backup", "clientlog.db3.backup"})
        EXPECT_TRUE(fs::exists(Data(f))) << f;
    struct stat st {};
    ASSERT_EQ(stat(Data("serverdata.db3").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    _RecordsetPtr rs;
    ASSERT_TRUE(g_ServerDataDb.Query(rs, "SELECT * FROM [NetworkCfg]"));
    ASSERT_EQ(rs.Count(), 1u);
    EXPECT_EQ(rs.Row(0).GetItem("ListenIP"), "0.0.0.0");
    EXPECT_EQ(rs.Row(0).GetItem("ListenPort"), "5000");
    ASSERT_TRUE(g_ServerDataDb.Query(rs, "SELECT * FROM [tbUser]"));
    EXPECT_TRUE(rs.Empty());  // the first login makes the administrator
    ASSERT_TRUE(g_ServerDataDb.Query(rs, "SELECT fdID FROM [tbValidCardSchedule]"));
    EXPECT_EQ(rs.Count(), 10u);
    EXPECT_TRUE(g_ClientLogDb.Query(rs, "SELECT * FROM [tbOperLog]"));
    // Each file has its own set of tables: the accounts are in the server data and must not turn
    // up in the client log.
    EXPECT_FALSE(g_ClientLogDb.Query(rs, "SELECT * FROM [tbUser]"));
}

TEST_F(StartupOpen, DamagedClientLogIsRestoredWhileServerDataOpensNormally) {
    ASSERT_TRUE(OpenWineDatabases(Hooks()));
    ASSERT_TRUE(g_ClientLogDb.Execute("INSERT INTO [tbOperLog] ([USER]) VALUES ('before')"));
    // The first start has already made a backup without this row, so this call must replace it for
    // 'before' to come back.
    ASSERT_TRUE(g_ClientLogDb.Backup());
    g_ServerDataDb.Close();
    g_ClientLogDb.Close();
    // Starts like a SQLite file, but the literal adds 15 characters without the zero byte that
    // ends the 16-byte signature, and 0x7f follows instead.
    WriteBytes(Data("clientlog.db3"), "SQLite format 3" + std::string(5000, '\x7f'));

    shown_.clear();
    ASSERT_TRUE(OpenWineDatabases(Hooks()));
    // Exactly one message: the log was restored, and the server data, opened in the same call,
    // reported nothing.
    EXPECT_EQ(shown_, std::vector<int>{kStrRestoreFromBackup});
    _RecordsetPtr rs;
    ASSERT_TRUE(g_ClientLogDb.Query(rs, "SELECT [USER] FROM [tbOperLog]"));
    ASSERT_EQ(rs.Count(), 1u);
    EXPECT_EQ(rs.Row(0).GetItem("USER"), "before");
    size_t kept = 0;
    for (const auto& e : fs::directory_iterator(dir_.path / "data"))
        if (e.path().filename().string().starts_with("clientlog.db3.corrupt-")) ++kept;
    EXPECT_EQ(kept, 1u);
}

TEST_F(StartupOpen, MissingFileComesBackFromItsBackup) {
    ASSERT_TRUE(OpenWineDatabases(Hooks()));
    ASSERT_TRUE(g_ServerDataDb.Execute("INSERT INTO [tbUser] ([UserName]) VALUES ('op')"));
    ASSERT_TRUE(g_ServerDataDb.Backup());
    g_ServerDataDb.Close();
    g_ClientLogDb.Close();
    // The backup beside it stays. Were the file simply created anew, as on a first start, tbUser
    // would be empty and the check for 'op' would fail.
    fs::remove(Data("serverdata.db3"));

    ASSERT_TRUE(OpenWineDatabases(Hooks()));
    _RecordsetPtr rs;
    ASSERT_TRUE(g_ServerDataDb.Query(rs, "SELECT [UserName] FROM [tbUser]"));
    ASSERT_EQ(rs.Count(), 1u);
    EXPECT_EQ(rs.Row(0).GetItem("UserName"), "op");
}

TEST_F(StartupOpen, DamagedFileWithoutBackupEndsTheStart) {
    fs::create_directories(dir_.path / "data");
    WriteBytes(Data("serverdata.db3"), std::string(4096, 'q'));
    EXPECT_FALSE(OpenWineDatabases(Hooks()));
    // The order counts: the restore is announced first, and the failure follows once no backup is
    // found. The outer parentheses keep the macro from splitting the list at its comma.
    EXPECT_EQ(shown_, (std::vector<int>{kStrRestoreFromBackup, kStrOpenFailed}));
    // The damaged file is left as it was.
    EXPECT_EQ(readAll(Data("serverdata.db3")), std::string(4096, 'q'));
}

}  // namespace
