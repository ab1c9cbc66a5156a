// The start-up open: fresh files, damaged files restored from their backup
// and kept aside, locked files waited for and never restored.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "db_test_util.h"
#include "server/db/Schema.h"

namespace fs = std::filesystem;

namespace {

// Runs the recovery open and the backup against real SQLite files in a scratch folder, then checks
// the outcome, the message ids and what is left on disk. Tests that need existing data call
// MakeDatabase, which leaves a closed file and a backup with the same rows; they then damage,
// remove or lock the file and open it again. Shown builds the options and records the ids in call
// order. Its callback keeps a pointer to the Shown object, so that object must outlive each open
// that uses its options.
struct Shown {
    std::vector<int> ids;
    RecoveryOptions Options(const ScratchFolder& dir, int lockWaitMs = 20000) {
        RecoveryOptions o;
        o.programDir = dir.ProgramDir();
        o.showMessage = [this](int id) { ids.push_back(id); };
        o.lockWaitMs = lockWaitMs;
        // Kept well below lockWaitMs, whose smallest value in these tests is 400.
        o.busyTimeoutMs = 50;
        return o;
    }
};

// A database file with one table and a few rows, and its backup.
void MakeDatabase(const ScratchFolder& dir, int rows) {
    CAdoDatabase db;
    Shown shown;
    // Neither file nor backup exists yet, and that counts as kOpened, not as a restore. ASSERT
    // macros return from the function they stand in, so a helper using them has to return void.
    ASSERT_EQ(OpenDatabaseWithRecovery(db, kSystemDataFile, shown.Options(dir)), OpenOutcome::kOpened);
    ASSERT_TRUE(DbExecute(db, "CREATE TABLE t(a INTEGER, b TEXT(200))"));
    for (int i = 0; i < rows; ++i)
        ASSERT_TRUE(DbExecute(db, "INSERT INTO t VALUES (?, ?)", {i, std::string(150, 'x')}));
    // A backup made during the open above would predate table t, so a second one is taken after
    // the rows are in. DbBackup is called on a closed object here and must still find its file.
    DbClose(db);
    ASSERT_TRUE(DbBackup(db));  // the backup now holds every row
}

// A failed query gives -1, which cannot be mistaken for the 0 of an empty table.
int CountRows(CAdoDatabase& db) {
    RecordSet rs;
    if (!DbQuery(db, rs, "SELECT count(*) FROM t")) return -1;
    return rs.Field(0).AsInt32();
}

// Lists the damaged files kept next to the database, found by the ".corrupt-" part of the name
// whatever follows it. Directory order is unspecified, so callers compare only the number of
// entries. The data folder must exist, or the iterator throws.
std::vector<std::string> Aside(const ScratchFolder& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.Path("data")))
        if (e.path().filename().string().find(".corrupt-") != std::string::npos) out.push_back(e.path().filename());
    return out;
}

TEST(OpenRecoveryTest, FreshStartCreatesAllFilesWithBackupsOwnerOnly) {
    ScratchFolder dir;
    Shown shown;
    ASSERT_TRUE(OpenServerDatabases(CreateSchema, shown.Options(dir)));
    for (const char* f : {"data/SystemData.db", "data/ClientLog.db", "data/LogIndex.db"}) {
        ASSERT_TRUE(fs::exists(dir.Path(f))) << f;
        ASSERT_TRUE(fs::exists(dir.Path(f) + ".backup")) << f;
        // Masks out the owner's bits: mode 0600 leaves nothing and passes, while 0640 leaves 0040
        // and fails.
        EXPECT_EQ(fs::status(dir.Path(f)).permissions() & (fs::perms::group_all | fs::perms::others_all),
                  fs::perms::none);
    }
    // Creating files on a first start is not a recovery, so the user is told nothing.
    EXPECT_TRUE(shown.ids.empty());
    for (const auto& e : fs::directory_iterator(dir.Path("data"))) {
        const std::string name = e.path().filename();
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        // The trailing hyphen matters: it matches names like "SystemData.db.backup-journal" but
        // not the backup itself.
        EXPECT_EQ(name.find(".backup-"), std::string::npos) << name;  // no journal left beside a copy
    }
    // The record-file index works on its own file.
    long affected = -1;
    EXPECT_TRUE(DbExecute(LogIndexDb, "INSERT INTO [tbLogIndex]([fdID],[fdDate],[fdSize],[fdDevName]) VALUES (?,?,?,?)",
                          {10, 20240101, 3, "door 1"}, &affected));
    EXPECT_EQ(affected, 1);
    // A delete that matches no row still succeeds, and it must overwrite the 1 left in affected by
    // the insert.
    EXPECT_TRUE(DbExecute(LogIndexDb, "DELETE FROM [tbLogIndex] WHERE fdID = ?", {99}, &affected));
    EXPECT_EQ(affected, 0);
    // These objects are global and outlive the test, so they are closed before the scratch folder
    // is removed.
    for (CAdoDatabase* db : {&SystemDataDb, &ClientLogDb, &LogIndexDb}) EXPECT_TRUE(DbClose(*db));
}

TEST(OpenRecoveryTest, DamagedFileIsRestoredFromBackupAndKeptAside) {
    struct Damage {
        const char* what;
        long offset;  // where garbage is written
    } cases[] = {{"file header", 0}, {"table page", 4096}};
    // Offset 0 destroys the SQLite header, so the file is no longer recognised as a database.
    // Offset 4096 leaves the header whole and hits the second page when pages are 4096 bytes; 60
    // rows of 150 characters make about 9000 bytes, so the table reaches past the first page.
    for (const Damage& d : cases) {
        ScratchFolder dir;
        MakeDatabase(dir, 60);
        const std::string file = dir.Path("data/SystemData.db");
        {
            // Opening for both in and out keeps the existing content; out alone would truncate the
            // file.
            std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(d.offset);
            const std::string junk(600, '\xA5');
            f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        }
        CAdoDatabase db;
        Shown shown;
        ASSERT_EQ(OpenDatabaseWithRecovery(db, kSystemDataFile, shown.Options(dir)), OpenOutcome::kRestored) << d.what;
        EXPECT_EQ(CountRows(db), 60) << d.what;
        // Comparing the whole vector also proves that no failure message followed the restore
        // notice.
        EXPECT_EQ(shown.ids, std::vector<int>{kStrDbRestoreFromBackup}) << d.what;
        EXPECT_EQ(Aside(dir).size(), 1u) << d.what;  // the damaged file is kept
    }
}

// The server's start reads the header only; damage inside the file is found
// by the later copy's check, and the next open restores the file.
TEST(OpenRecoveryTest, DamageFoundByALaterCopyIsRestoredAtTheNextOpen) {
    ScratchFolder dir;
    MakeDatabase(dir, 60);
    const std::string file = dir.Path("data/SystemData.db");
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4096);
        const std::string junk(600, '\xA5');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    Shown shown;
    std::vector<std::string> restoredFrom;
    RecoveryOptions quick = shown.Options(dir);
    // Without the full check the open has only the header to go by, which the junk at 4096 leaves
    // intact.
    quick.checkAndBackUp = false;
    quick.restored = [&](const std::string&, const std::string& time) { restoredFrom.push_back(time); };
    CAdoDatabase db;
    ASSERT_EQ(OpenDatabaseWithRecovery(db, kSystemDataFile, quick), OpenOutcome::kOpened) << "the header is whole";
    EXPECT_FALSE(DbBackup(db)) << "the copy fails its check";
    // The marker carries the finding over to the next open, which would otherwise see a whole
    // header again.
    EXPECT_TRUE(fs::exists(file + ".damaged"));
    DbClose(db);
    // Read before the reopen, to be compared with the time handed to the restored callback. Its 19
    // characters are the length of a stamp such as 2024-01-31 12:00:00.
    const std::string backupTime = DbBackupTime(db);
    ASSERT_EQ(backupTime.size(), 19u) << backupTime;

    ASSERT_EQ(OpenDatabaseWithRecovery(db, kSystemDataFile, quick), OpenOutcome::kRestored);
    EXPECT_EQ(CountRows(db), 60) << "the last good backup was kept";
    EXPECT_EQ(restoredFrom, std::vector<std::string>{backupTime});
    EXPECT_TRUE(shown.ids.empty()) << "the notice with the time stands in for string 277";
    // The marker has to go with the restore; if it stayed, a later open could replace a sound file
    // with an older backup.
    EXPECT_FALSE(fs::exists(file + ".damaged"));
    EXPECT_EQ(Aside(dir).size(), 1u);
    // A sound file is copied again and not marked.
    EXPECT_TRUE(DbBackup(db));
    EXPECT_FALSE(fs::exists(file + ".damaged"));
}

TEST(OpenRecoveryTest, MissingFileWithBackupIsRestoredAndWithoutBothCreated) {
    ScratchFolder dir;
    MakeDatabase(dir, 5);
    // With only the backup left, the open must not take this for a first start: 5 rows are
    // expected, not a new empty file.
    fs::remove(dir.Path("data/SystemData.db"));
    CAdoDatabase db;
    Shown shown;
    ASSERT_EQ(OpenDatabaseWithRecovery(db, kSystemDataFile, shown.Options(dir)), OpenOutcome::kRestored);
    EXPECT_EQ(CountRows(db), 5);
    EXPECT_EQ(shown.ids, std::vector<int>{kStrDbRestoreFromBackup});
}

TEST(OpenRecoveryTest, DamagedFileWithoutBackupFailsAndIsLeftInPlace) {
    ScratchFolder dir;
    fs::create_directories(dir.Path("data"));
    // The temporary stream is destroyed at the end of the statement, so the bytes are on disk
    // before the open.
    std::ofstream(dir.Path("data/SystemData.db")) << std::string(4096, 'z');
    CAdoDatabase db;
    Shown shown;
    EXPECT_EQ(OpenDatabaseWithRecovery(db, kSystemDataFile, shown.Options(dir)), OpenOutcome::kFailed);
    // The order shows that a restore is announced first and the failure reported once no backup
    // can be used.
    EXPECT_EQ(shown.ids, (std::vector<int>{kStrDbRestoreFromBackup, kStrDbOpenFailed}));
    // An unchanged size shows that the file was not swapped for a new empty database.
    EXPECT_EQ(fs::file_size(dir.Path("data/SystemData.db")), 4096u);
    EXPECT_FALSE(db.open);
}

// Another program holds the file locked for writing and reading.
class Locker {
public:
    explicit Locker(const std::string& file) {
        sqlite3_open(file.c_str(), &db_);
        // In rollback-journal mode BEGIN EXCLUSIVE already shuts out readers; in WAL mode it takes
        // the exclusive locking mode as well. sqlite3_exec stops at the first error, so ok_ covers
        // all three statements. The inserted row stays uncommitted until Release.
        ok_ = sqlite3_exec(db_, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; INSERT INTO t VALUES (-1, 'l')",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Locker() { Release(); }
    bool ok() const { return ok_; }
    // Under exclusive locking mode a COMMIT alone keeps the file lock, so the connection is closed
    // too. Clearing db_ turns the destructor's later call into a no-op.
    void Release() {
        if (!db_) return;
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
    bool ok_ = false;
};

TEST(OpenRecoveryTest, LockedFileIsNeverRestored) {
    ScratchFolder dir;
    MakeDatabase(dir, 5);
    Locker lock(dir.Path("data/SystemData.db"));
    ASSERT_TRUE(lock.ok());
    CAdoDatabase db;
    Shown shown;
    EXPECT_EQ(OpenDatabaseWithRecovery(db, kSystemDataFile, shown.Options(dir, 400)), OpenOutcome::kFailed);
    // No restore notice may appear: a locked file is not a damaged one.
    EXPECT_EQ(shown.ids, std::vector<int>{kStrDbOpenFailed});
    EXPECT_TRUE(Aside(dir).empty());
    lock.Release();
    ASSERT_EQ(OpenDatabaseWithRecovery(db, kSystemDataFile, shown.Options(dir)), OpenOutcome::kOpened);
    EXPECT_EQ(CountRows(db), 6);  // the locker's row is there: nothing was replaced
}

TEST(OpenRecoveryTest, LockedFileIsWaitedFor) {
    ScratchFolder dir;
    MakeDatabase(dir, 5);
    Locker lock(dir.Path("data/SystemData.db"));
    ASSERT_TRUE(lock.ok());
    // Release the lock once the open reports that it waits.
    std::mutex m;
    std::condition_variable cv;
    bool waiting = false;
    // The sink refers to locals of this test, so it must be removed before they go out of scope.
    SetDbLogSink([&](const std::string& line) {
        if (line.find("waiting") == std::string::npos) return;
        std::lock_guard g(m);
        waiting = true;
        cv.notify_all();
    });
    std::thread releaser([&] {
        std::unique_lock g(m);
        // Testing the flag keeps a notification sent before this wait from being lost. The time
        // limit lets the thread end, and join return, even if no such log line comes.
        cv.wait_for(g, std::chrono::seconds(60), [&] { return waiting; });
        lock.Release();
    });
    CAdoDatabase db;
    Shown shown;
    const OpenOutcome outcome = OpenDatabaseWithRecovery(db, kSystemDataFile, shown.Options(dir, 60000));
    // Joined ahead of the checks, because leaving the test with a joinable thread would terminate
    // the process.
    releaser.join();
    SetDbLogSink(nullptr);
    EXPECT_EQ(outcome, OpenOutcome::kOpened);
    EXPECT_TRUE(shown.ids.empty());
    EXPECT_EQ(CountRows(db), 6);
}

TEST(OpenRecoveryTest, BackupFollowsEachGoodOpen) {
    ScratchFolder dir;
    MakeDatabase(dir, 2);
    CAdoDatabase db;
    Shown shown;
    ASSERT_EQ(OpenDatabaseWithRecovery(db, kSystemDataFile, shown.Options(dir)), OpenOutcome::kOpened);
    // Added after this open, so only the backup belonging to the next open can hold it: 2 + 1 = 3
    // rows.
    ASSERT_TRUE(DbExecute(db, "INSERT INTO t VALUES (7, 'new')"));
    DbClose(db);
    ASSERT_EQ(OpenDatabaseWithRecovery(db, kSystemDataFile, shown.Options(dir)), OpenOutcome::kOpened);
    CAdoDatabase copy;
    // Opened directly, without the recovery path, to look at the backup as it is.
    ASSERT_TRUE(DbOpen(copy, BuildConnectionString(DbWide(dir.Path("data/SystemData.db.backup")))));
    EXPECT_EQ(CountRows(copy), 3);
    EXPECT_FALSE(fs::exists(dir.Path("data/SystemData.db.backup.tmp")));
}

TEST(OpenRecoveryTest, FailedBackupKeepsTheLastGoodOne) {
    ScratchFolder dir;
    MakeDatabase(dir, 4);
    const std::string backup = dir.Path("data/SystemData.db.backup");
    const auto before = fs::file_size(backup);
    {
        CAdoDatabase db;
        Shown shown;
        ASSERT_EQ(OpenDatabaseWithRecovery(db, kSystemDataFile, shown.Options(dir)), OpenOutcome::kOpened);
        // Adds about 30000 bytes, so a backup replaced by mistake would differ in size and hold
        // 204 rows instead of 4.
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(DbExecute(db, "INSERT INTO t VALUES (?, ?)", {i, std::string(150, 'y')}));
    }
    // The copy cannot be written (its temporary name is taken by a folder).
    fs::create_directories(dir.Path("data/SystemData.db.backup.tmp/x"));
    CAdoDatabase db;
    Shown shown;
    EXPECT_EQ(OpenDatabaseWithRecovery(db, kSystemDataFile, shown.Options(dir)), OpenOutcome::kBackupFailed);
    EXPECT_EQ(fs::file_size(backup), before);
    CAdoDatabase copy;
    ASSERT_TRUE(DbOpen(copy, BuildConnectionString(DbWide(backup))));
    EXPECT_EQ(CountRows(copy), 4);
}

TEST(DatabaseLayerTest, ClosedObjectsFailQuietlyAndValuesReadAsText) {
    CAdoDatabase never;
    RecordSet rs;
    EXPECT_FALSE(DbExecute(never, "SELECT 1"));
    EXPECT_FALSE(DbQuery(never, rs, "SELECT 1"));
    EXPECT_FALSE(rs.IsOpen());
    // Closing an object that was never opened counts as success, so clean-up code need not check
    // first.
    EXPECT_TRUE(DbClose(never));
    EXPECT_FALSE(never.open);
    EXPECT_EQ(VariantToCString(FieldValue()), L"");
    EXPECT_EQ(VariantToCString(FieldValue(42)), L"42");
    EXPECT_EQ(VariantToCString(FieldValue("Zhōu")), L"Zhōu");
    // Dates count days from 1899-12-30: 45322 is 2024-01-31 and the half day is noon.
    EXPECT_EQ(VariantToCString(FieldValue::Date(45322.5)), L"2024-01-31 12:00:00");
}

}  // namespace
