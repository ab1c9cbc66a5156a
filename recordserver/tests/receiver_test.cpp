// The receiver's decisions apart from its window: filing names and paths,
// the listen address, drives and port, the free-space watch, the settings,
// the device list over a real database file, and the start-up's open of
// that file with its restore and backup.
//
// Sections: filing / listen address, drives and port / free-space watch /
// settings / device list / database open
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "common/crypto/secretbox.h"
#include "platform/base/codepage.h"
#include "platform/base/tests/test_util.h"
#include "recordserver/RecordDatabase.h"
#include "recordserver/RecordRuntime.h"
#include "recordserver/RecordSettings.h"
#include "recordserver/ReceiverDevices.h"
#include "recordserver/UploadFiling.h"
#include "server/db/Schema.h"
#include "server/db/tables/TableSettings.h"

namespace fs = std::filesystem;

namespace {
// ---- filing --------------------------------------------------------------------------------

TEST(UploadFiling, DateFromTheNameAsTheStationsWriteIt) {
    // Only the accepted rows give year, month and day; the refused rows leave them at 0, and the
    // loop does not compare them. The date is what stands between the second and the third
    // underscore, so "a_b_2024-05-07_c" gives 2024, 5, 7.
    struct Case {
        const char* name;
        bool ok;
        int y = 0, m = 0, d = 0;
    } cases[] = {
        {"snap_0001_2024-05-07_1.jpg", true, 2024, 5, 7},
        {"snap_0001_2024-5-7_1.jpg", true, 2024, 5, 7},
        {"a_b_2024-05-07_c", true, 2024, 5, 7},
        {"a_b_2024-05-07", false},  // no third underscore
        {"a_b_c", false},           // two underscores only
        {"", false},
        {"a_b_0-05-07_c", false},  // year 0
        {"a_b_2024-00-07_c", false},
        // Only days of the calendar become folders.
        {"a_b_2024-13-07_c", false},
        {"a_b_2024-05-45_c", false},
        {"a_b_2024-04-31_c", false},
        {"a_b_2023-02-29_c", false},
        {"a_b_2024-02-29_c", true, 2024, 2, 29},
        {"a_b_2000-02-29_c", true, 2000, 2, 29},
        {"a_b_2100-02-28_c", false},  // beyond the years taken
        {"a_b_9999-01-01_c", false},
        {"a_b_1969-12-31_c", false},
        {"a_b_1970-01-01_c", true, 1970, 1, 1},
        {"x_0_-1--1--1_1.jpg", false},  // once a folder "  -1--1--1"
        // Digits only, of their widths: no blanks, signs or more digits.
        {"a_b_ 2024- 5-+7_c", false},
        {"a_b_+2024-05-07_c", false},
        {"a_b_2024-+5-07_c", false},
        {"a_b_02024-05-07_c", false},
        {"a_b_2024-005-07_c", false},
        {"a_b_2024-05-07 _c", false},
        {"a_b_2024-05-07junk_c", false},
        {"a_b_2024-05_c", false},
        {"a_b_x-1-2_c", false},
        {"a_b__c", false},
        {"a_b_99999999999-1-1_c", false},
    };
    // A wrong verdict ends the whole test at that row, because the numbers mean nothing without
    // it; the trace names the row in the failure message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int y = 0, m = 0, d = 0;
        ASSERT_EQ(ParseUploadDate(c.name, &y, &m, &d), c.ok);
        if (c.ok) {
            EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{c.y, c.m, c.d}));
        }
    }
    // Left unset because nothing reads them afterwards: only the refusal of a null name counts
    // here.
    int y, m, d;
    EXPECT_FALSE(ParseUploadDate(nullptr, &y, &m, &d));
}

// Only the characters the stations use: invisible and format characters,
// blanks and a trailing dot make another name look like this one.
TEST(UploadFiling, NameOfTheStationsShapeOnly) {
    // Some literals in the table are split in two after a hex escape. An escape takes every hex
    // digit that follows, so "\x8b" joined to "1.jpg" would be read as \x8b1, which does not fit a
    // char.
    const struct {
        std::string name;
        bool ok;
    } cases[] = {
        {"snap_0001_2024-05-07_1.jpg", true},
        {"rec_12_2024-5-7_ch1-a.mp4", true},
        {"snap_0001_2024-05-07_1.jpg.", false},
        {"snap_0001_2024-05-07_1.jpg ", false},
        {"snap_0001_2024-05-07_1 copy.jpg", false},
        {".snap_0001_2024-05-07_1.jpg", false},
        {"snap_0001_2024-05-07_1\xe2\x80\x8f.jpg", false},  // U+200F right-to-left mark
        {"snap_0001_2024-05-07_1\xd8\x9cgpj.jpg", false},   // U+061C Arabic letter mark
        {"snap_0001_2024-05-07_\xe2\x80\x8b"
         "1.jpg",
         false},                                            // U+200B zero-width space
        {"\xef\xbb\xbfsnap_0001_2024-05-07_1.jpg", false},  // U+FEFF byte order mark
        {"snap_\xef\xbc\x90"
         "001_2024-05-07_1.jpg",
         false},  // a fullwidth digit
        {"snap_0001_2024-05-07_1\tx.jpg", false},
        {"snap_0001_2024-05-07_", false},  // nothing after the date
        {"_0001_2024-05-07_1.jpg", false},
        {"snap__2024-05-07_1.jpg", false},
        {"snap/0001_2024-05-07_1.jpg", false},
        {"", false},
    };
    // The check does not stop the loop, so one run reports every row that differs, each with its
    // name.
    for (const auto& c : cases) EXPECT_EQ(UploadNameShaped(c.name.c_str()), c.ok) << c.name;
    EXPECT_FALSE(UploadNameShaped(nullptr));
}

// BuildUploadPath only puts the parts together and checks the total length. Whether the date
// exists is decided before it, by ParseUploadDate.
TEST(UploadFiling, PathByDriveDeviceIdAndDate) {
    std::wstring path;
    ASSERT_TRUE(BuildUploadPath(L'D', 20, 2024, 5, 7, L"snap_0001_2024-05-07_1.jpg", &path));
    EXPECT_EQ(path, L"D:\\KDXRecord\\20\\2024-05-07\\snap_0001_2024-05-07_1.jpg");
    // The year is padded to four places with blanks, so 5 becomes "   5", while month 13 and day
    // 40 pass through unchecked.
    ASSERT_TRUE(BuildUploadPath(L'E', 7, 5, 13, 40, L"x", &path));
    EXPECT_EQ(path, L"E:\\KDXRecord\\7\\   5-13-40\\x");
    // 254 characters in all are fine, 255 are not
    const size_t folder = std::wstring(L"D:\\KDXRecord\\20\\2024-05-07\\").size();
    // The folder part is 27 characters long with its last backslash, so a name of 227 characters
    // just fits and one of 228 is refused.
    EXPECT_TRUE(BuildUploadPath(L'D', 20, 2024, 5, 7, std::wstring(254 - folder, L'n'), &path));
    EXPECT_FALSE(BuildUploadPath(L'D', 20, 2024, 5, 7, std::wstring(255 - folder, L'n'), &path));

    // The address is a number with its first octet in the highest byte: 0xC0, 0xA8, 0x01, 0x14
    // read as 192, 168, 1, 20. A value in network byte order on a little-endian machine would come
    // out reversed.
    EXPECT_EQ(PeerText(0xC0A80114u), "192.168.1.20");
    EXPECT_EQ(PeerText(0x7F000001u), "127.0.0.1");
}

// ---- listen address, drives and port -----------------------------------------------------------

TEST(ListenAndDrives, HostDriveAndPortRules) {
    const std::vector<std::wstring> own = {L"192.168.1.5", L"10.0.0.7", L"127.0.0.1"};
    EXPECT_EQ(CheckListenHost(L"192.168.1.5", own), L"192.168.1.5");
    EXPECT_EQ(CheckListenHost(L"127.0.0.1", own), L"127.0.0.1");  // a test on the loopback stays there
    EXPECT_EQ(CheckListenHost(L"", own), L"10.0.0.7");            // the last network address
    EXPECT_EQ(CheckListenHost(L"172.16.0.1", own), L"10.0.0.7");
    // Loopback is the fallback only when the machine has no other address.
    EXPECT_EQ(CheckListenHost(L"172.16.0.1", {L"127.0.0.1"}), L"127.0.0.1");
    // With no address to choose from, the configured one comes back unchanged.
    EXPECT_EQ(CheckListenHost(L"172.16.0.1", {}), L"172.16.0.1");

    // A configured drive that is present wins over the rule of the second drive.
    EXPECT_EQ(ChooseUploadDisk(L'E', {L'C', L'D', L'E'}), L'E');
    // 0 means that no drive is configured. It is also the answer when there is no drive at all, as
    // in the last check of this group.
    EXPECT_EQ(ChooseUploadDisk(0, {L'C', L'D', L'E'}), L'D');  // the second when there are two or more
    EXPECT_EQ(ChooseUploadDisk(L'Z', {L'C', L'D'}), L'D');
    EXPECT_EQ(ChooseUploadDisk(L'Z', {L'C'}), L'C');
    EXPECT_EQ(ChooseUploadDisk(L'C', {}), 0);

    // Accepted ports run from 21 to 65535. The text must be plain digits, and its length counts
    // too: "000021" is refused although its value would be 21.
    struct Port {
        const wchar_t* text;
        bool ok;
        int value = 0;
    } ports[] = {{L"21", true, 21}, {L"65535", true, 65535}, {L"2121", true, 2121}, {L"20", false},  {L"65536", false},
                 {L"", false},      {L"21a", false},         {L"-21", false},       {L" 21", false}, {L"000021", false},
                 {L"0", false}};
    for (const Port& p : ports) {
        SCOPED_TRACE(testing::Message() << "port " << kdx::WideToUtf8(p.text));
        int value = 0;
        EXPECT_EQ(ParseUploadPort(p.text, &value), p.ok);
        if (p.ok) {
            // Compared for accepted texts only; for a refused one the test says nothing about what
            // is left in value.
            EXPECT_EQ(value, p.value);
        }
    }
}

// ---- free-space watch ----------------------------------------------------------------------------------

TEST(UploadDiskWatch, SwitchesToTheFirstDriveWithRoomAndSaysWhy) {
    // The two units matter because the limits differ: the current drive is measured in MB against
    // 1,024, a candidate in whole GB against 1.
    constexpr uint64_t MB = 1ull << 20, GB = 1ull << 30;
    std::map<wchar_t, uint64_t> space;
    std::set<wchar_t> failing;
    // Answers from the two containers, so each step below sets up its drives by changing them. A
    // letter in failing, or one without an entry in space, fails with error 21, the number
    // expected in the log line further down.
    FreeSpaceFn freeSpace = [&](wchar_t letter, uint64_t* bytes, DWORD* error) {
        if (failing.count(letter) || !space.count(letter)) {
            *error = 21;
            return false;
        }
        *bytes = space[letter];
        return true;
    };
    std::vector<std::string> lines;
    auto log = [&](const std::string& line) { lines.push_back(line); };
    const std::vector<wchar_t> drives = {L'C', L'D', L'E', L'F'};

    // The result is the letter to switch to, or 0 to stay with the current drive.
    space = {{L'C', 1 * GB}, {L'D', 1024 * MB}, {L'E', 3 * GB}, {L'F', 9 * GB}};
    EXPECT_EQ(CheckUploadDisk(L'D', drives, freeSpace, log), 0);  // 1,024 MB is enough
    EXPECT_TRUE(lines.empty());

    space[L'D'] = 500 * MB;
    // The walk follows the order of the list and stops at the first drive with enough room: E with
    // 3 GB is taken although F has 9.
    EXPECT_EQ(CheckUploadDisk(L'D', drives, freeSpace, log), L'E');  // C has 1 GiB: not more than 1
    EXPECT_EQ(lines, std::vector<std::string>{"Disk D Free space is = 500"});

    lines.clear();
    // E is one byte short of 2 GB, which counts as 1 whole GB and so is not more than 1. The
    // current drive is still low, so the line is logged although no switch follows.
    space = {{L'C', 1 * GB}, {L'D', 500 * MB}, {L'E', 2 * GB - 1}, {L'F', 1 * GB}};
    EXPECT_EQ(CheckUploadDisk(L'D', drives, freeSpace, log), 0);  // nobody has room: logged each time
    EXPECT_EQ(lines.size(), 1u);

    lines.clear();
    // D has no entry and is in failing as well. A current drive that cannot be asked is treated
    // like a full one: the error is logged and the walk starts.
    space = {{L'C', 9 * GB}, {L'E', 9 * GB}};
    failing = {L'D'};
    EXPECT_EQ(CheckUploadDisk(L'D', drives, freeSpace, log), L'C');
    EXPECT_EQ(lines, std::vector<std::string>{"Get disk space failed! error:21 "});

    // C comes first in the walk and fails, so E is not reached although it has 9 GB, and the
    // answer is 0.
    failing = {L'C', L'D'};  // a drive that cannot be asked ends the walk
    EXPECT_EQ(CheckUploadDisk(L'D', drives, freeSpace, log), 0);
}

// The same decision as above, but made through the runtime, which has to act on the answer: change
// its own drive and write it to the settings file.
TEST(UploadDiskWatch, TheRuntimeFilesToTheNewDriveAndStoresIt) {
    TempDir dir;
    const std::wstring ini = kdx::Utf8ToWide(dir.str() + "/config.ini");
    RecordRuntime runtime({}, SystemDataDb);
    // The path, the drives, the current drive and the free-space function all have to be in place
    // before CheckSaveDisk, which uses them.
    runtime.SetConfigPath(ini);
    runtime.SetDrives({L'C', L'D', L'E'});
    runtime.SetSaveDisk(L'D');
    // C and D get 100 MB each, which is below the limit for staying and for being chosen, so E
    // with 5 GB is the only possible answer.
    runtime.SetFreeSpace([](wchar_t letter, uint64_t* bytes, DWORD*) {
        *bytes = letter == L'E' ? (5ull << 30) : (100ull << 20);
        return true;
    });
    runtime.CheckSaveDisk();
    EXPECT_EQ(runtime.SaveDisk(), L'E');
    // The settings file did not exist before the check, so a stored E can only come from the
    // switch.
    EXPECT_EQ(LoadRecordSettings(ini, nullptr).saveDisk, L'E');
}

// ---- settings -----------------------------------------------------------------------------------------------

TEST(RecordSettings, DefaultsValuesAndTheFtpPasswordSealedInPlace) {
    TempDir dir;
    const std::wstring ini = kdx::Utf8ToWide(dir.str() + "/config.ini");
    // There is no file yet, so these are the defaults. Host and drive stay empty, which leaves the
    // choice to CheckListenHost and ChooseUploadDisk.
    RecordSettings d = LoadRecordSettings(ini, nullptr);
    EXPECT_EQ(d.port, 21);
    EXPECT_EQ(d.host, L"");
    EXPECT_EQ(d.saveDisk, 0);
    EXPECT_EQ(d.ftpUser, "quorv");
    EXPECT_EQ(d.ftpPassword, "quorv");

    std::ofstream(dir.path / "config.ini") << "[RecordServer]\r\nPort=2121\r\nHost=10.0.0.7\r\nSaveDisk=e:\\\r\n"
                                           << "FtpUser=gate\r\nFtpPassword=s3cret\r\n";
    const auto box = kdx::crypto::SecretBox::OpenOrCreate(dir.str() + "/secret.key");
    ASSERT_TRUE(box);
    std::vector<std::string> lines;
    // This load also writes: it finds the password in the clear and puts the sealed form in its
    // place. The checks on the file's text and the later loads depend on it having run with a box.
    RecordSettings s = LoadRecordSettings(ini, box.get(), [&](const std::string& l) { lines.push_back(l); });
    EXPECT_EQ(s.port, 2121);
    EXPECT_EQ(s.host, L"10.0.0.7");
    EXPECT_EQ(s.saveDisk, L'E');
    EXPECT_EQ(s.ftpUser, "gate");
    EXPECT_EQ(s.ftpPassword, "s3cret");
    const std::string file = readAll(dir.path / "config.ini");
    EXPECT_EQ(file.find("s3cret"), std::string::npos) << file;
    EXPECT_NE(file.find("FtpPassword=kdx1:"), std::string::npos) << file;
    // A second load meets the sealed value and must open it with the same box, giving the password
    // and not the kdx1: text.
    EXPECT_EQ(LoadRecordSettings(ini, box.get()).ftpPassword, "s3cret");
    // without the key the sealed value opens to nothing, and says so
    lines.clear();
    // The caller gets an empty password, not the sealed text, and exactly one line in the log.
    EXPECT_EQ(LoadRecordSettings(ini, nullptr, [&](const std::string& l) { lines.push_back(l); }).ftpPassword, "");
    EXPECT_EQ(lines.size(), 1u);

    // Port, host and drive are set here, but no password. That the load after the save still gives
    // "s3cret" shows that saving leaves the sealed password in the file alone.
    RecordSettings stored;
    stored.port = 2222;
    stored.host = L"127.0.0.1";
    stored.saveDisk = L'F';
    ASSERT_TRUE(SaveRecordSettings(ini, stored));
    s = LoadRecordSettings(ini, box.get());
    EXPECT_EQ(s.port, 2222);
    EXPECT_EQ(s.host, L"127.0.0.1");
    EXPECT_EQ(s.saveDisk, L'F');
    EXPECT_EQ(s.ftpPassword, "s3cret");
}

// ---- device list -----------------------------------------------------------------------------------------

// A server database file with its schema, written through a connection of
// its own while the receiver reads through SystemDataDb.
class DeviceList : public ::testing::Test {
protected:
    // The writer creates the file and its tables first; only then does SystemDataDb open it. A
    // failed step here keeps the test body from running.
    void SetUp() override {
        file_ = dir_.path / "SystemData.db";
        ASSERT_TRUE(DbOpen(writer_, BuildConnectionString(kdx::Utf8ToWide(file_.string()))));
        ASSERT_TRUE(CreateSchema(writer_, DbFile::kSystemData));
        ASSERT_TRUE(OpenDatabase(SystemDataDb, kdx::Utf8ToWide(file_.string())));
    }
    // SystemDataDb and the secret box outlive a single test. The database is closed while its
    // temporary folder still exists, and the box is taken out so that the next test starts without
    // one.
    void TearDown() override {
        DbClose(SystemDataDb);
        kdx::tables::SetSecretBox(nullptr);
    }
    // The values are bound as parameters, names and hosts as UTF-8. A failing ASSERT leaves only
    // this helper; the calling test goes on with the failure recorded.
    void Insert(uint32_t id, const std::wstring& name, const std::wstring& host, uint32_t port = 554,
                const std::string& user = "admin", const std::string& password = "pw") {
        ASSERT_TRUE(DbExecute(writer_,
                              "INSERT INTO [tbDevice] ([ID],[Type],[Name],[Host],[RtspPort],[User],[Password]) "
                              "VALUES (?, 3, ?, ?, ?, ?, ?)",
                              {FieldValue(id), FieldValue(DbUtf8(name)), FieldValue(DbUtf8(host)), FieldValue(port),
                               FieldValue(user), FieldValue(password)}));
    }
    // For statements with fixed text; they go through the writer because the receiver's own
    // connection is the one under test.
    void Execute(const char* sql) { ASSERT_TRUE(DbExecute(writer_, sql)); }

    // One pass; what the hooks heard.
    struct Heard {
        // Ids in the order in which the hooks were called, so the comparisons below check the
        // order too.
        std::vector<uint32_t> pushed, admitted, withdrawn;
    };
    // Reads and applies the table as one pass. The return value of ReadDevices is handed on with
    // the rows, because the rows alone cannot tell an empty table (0) from one that could not be
    // read (-1).
    Heard Sync() {
        Heard h;
        SyncHooks hooks;
        hooks.queuePush = [&](const DeviceRow& d) { h.pushed.push_back(d.ID); };
        hooks.admit = [&](const CIDevice& d) { h.admitted.push_back(d.GetID()); };
        hooks.withdraw = [&](const CIDevice& d) { h.withdrawn.push_back(d.GetID()); };
        std::vector<ReceiverRow> rows;
        const int read = ReadDevices(SystemDataDb, &rows);
        SyncDevices(map_, rows, read, hooks);
        return h;
    }

    TempDir dir_;
    fs::path file_;
    CAdoDatabase writer_;
    // Kept from one Sync to the next, so each pass is compared with what the one before left.
    DeviceMap map_;
};

TEST_F(DeviceList, RowsAreReadByTheFieldsRules) {
    // The longest texts that fit: name 127, user 31, password 63. The next row is one character
    // longer in each, and its fields must read as empty, not cut short. The port is 74090, of
    // which the low 16 bits are 8554.
    Insert(20, std::wstring(127, L'n'), L"192.168.1.20", 65536 + 8554, std::string(31, 'u'), std::string(63, 'p'));
    Insert(10, std::wstring(128, L'n'), std::wstring(128, L'h'), 554, std::string(32, 'u'), std::string(64, 'p'));
    // 43 characters but 129 bytes in UTF-8: does not fit the 128-byte name field
    Insert(30, std::wstring(43, L'\x95e8'), L"gate.example");
    std::vector<ReceiverRow> rows;
    // The count must be right before the rows are indexed; a wrong one ends the test here.
    ASSERT_EQ(ReadDevices(SystemDataDb, &rows), 3);
    EXPECT_EQ(rows[0].id, 10u);  // id order
    EXPECT_EQ(rows[0].name, L"");
    EXPECT_EQ(rows[0].host, L"");
    EXPECT_EQ(rows[0].user, L"");
    EXPECT_EQ(rows[0].password, L"");
    EXPECT_EQ(rows[1].name.size(), 127u);
    EXPECT_EQ(rows[1].host, L"192.168.1.20");
    EXPECT_EQ(rows[1].rtspPort, 8554);  // the low 16 bits
    EXPECT_EQ(rows[1].user.size(), 31u);
    EXPECT_EQ(rows[1].password.size(), 63u);
    EXPECT_EQ(rows[2].name, L"");
    // Fields are judged one by one: the name of this row is dropped for its length, its host
    // stays.
    EXPECT_EQ(rows[2].host, L"gate.example");

    Execute("DELETE FROM [tbDevice]");
    // An empty table is a successful read of 0 rows. The missing table below gives -1 and one log
    // line, and SyncDevices relies on that difference.
    EXPECT_EQ(ReadDevices(SystemDataDb, &rows), 0);
    Execute("DROP TABLE [tbDevice]");
    std::vector<std::string> lines;
    EXPECT_EQ(ReadDevices(SystemDataDb, &rows, [&](const std::string& l) { lines.push_back(l); }), -1);
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(DeviceList, SealedPasswordsAreOpenedWithTheServersBox) {
    std::shared_ptr<kdx::crypto::SecretBox> box = kdx::crypto::SecretBox::OpenOrCreate(dir_.str() + "/secret.key");
    ASSERT_TRUE(box);
    // The row holds the sealed text, as the box wrote it. Reading it first without a box and then
    // with the same one shows that the box alone makes the difference.
    Insert(10, L"Gate", L"192.168.1.20", 554, "admin", box->Seal("s3cret"));
    std::vector<ReceiverRow> rows;
    ASSERT_EQ(ReadDevices(SystemDataDb, &rows), 1);
    EXPECT_EQ(rows[0].password, L"");  // no box: a sealed value reads as empty
    // Set for the table code as a whole, not for this connection, which is why TearDown resets it.
    kdx::tables::SetSecretBox(box);
    ASSERT_EQ(ReadDevices(SystemDataDb, &rows), 1);
    EXPECT_EQ(rows[0].password, L"s3cret");
}

TEST_F(DeviceList, EachPassFollowsTheTable) {
    Insert(10, L"Gate 1", L"192.168.1.20");
    Insert(20, L"Gate 2", L"192.168.1.21");
    // The map is empty before this pass, so both devices are new: they are pushed and admitted.
    Heard h = Sync();
    EXPECT_EQ(h.pushed, (std::vector<uint32_t>{10, 20}));
    EXPECT_EQ(h.admitted, (std::vector<uint32_t>{10, 20}));
    ASSERT_EQ(map_.size(), 2u);
    EXPECT_EQ(map_[10]->GetName(), L"Gate 1");
    // A device that has just entered the map carries no change marks.
    EXPECT_EQ(map_[10]->ChangeMask(), 0u);

    // Unchanged: every device is pushed again, none admitted again.
    h = Sync();
    EXPECT_EQ(h.pushed, (std::vector<uint32_t>{10, 20}));
    EXPECT_TRUE(h.admitted.empty());

    // A renamed device keeps its object; a moved one is admitted again at
    // its new address; a new one comes, a deleted one goes.
    CIDevice* first = map_[10].get();
    Execute("UPDATE [tbDevice] SET [Name]='Front' WHERE [ID]=10");
    Execute("UPDATE [tbDevice] SET [Host]='192.168.1.99' WHERE [ID]=20");
    Insert(30, L"Gate 3", L"192.168.1.22");
    h = Sync();
    EXPECT_EQ(map_[10].get(), first);
    EXPECT_EQ(map_[10]->GetName(), L"Front");
    EXPECT_EQ(map_[20]->GetHost(), L"192.168.1.99");
    // Device 10 is missing here because a new name does not change the address it uploads from; 20
    // has a new address and 30 is new.
    EXPECT_EQ(h.admitted, (std::vector<uint32_t>{20, 30}));
    Execute("DELETE FROM [tbDevice] WHERE [ID]=10");
    // The pass notices the deletion by the id that is in the map but no longer among the rows.
    h = Sync();
    EXPECT_EQ(h.withdrawn, std::vector<uint32_t>{10});
    EXPECT_EQ(map_.count(10), 0u);

    // The last row deleted: the list empties (its uploads are refused from now on).
    Execute("DELETE FROM [tbDevice]");
    // The read succeeds with 0 rows, so the remaining devices are withdrawn in id order.
    h = Sync();
    EXPECT_TRUE(map_.empty());
    EXPECT_EQ(h.withdrawn, (std::vector<uint32_t>{20, 30}));

    // A table that cannot be read changes nothing.
    Insert(40, L"Gate 4", L"192.168.1.23");
    // Puts device 40 into the map, so that the failed read below has something it could wrongly
    // remove.
    Sync();
    Execute("DROP TABLE [tbDevice]");
    // The read returns -1. If it were taken for an empty table, a passing database error would
    // shut out every device.
    h = Sync();
    EXPECT_EQ(map_.size(), 1u);
    EXPECT_TRUE(h.withdrawn.empty());
}

TEST_F(DeviceList, PeersAreFoundByAddressOrResolvedName) {
    // The rows go in with the higher ids first, so finding 10 before 20 below depends on the id
    // and not on the order of insertion.
    Insert(30, L"by name", L"localhost");
    Insert(20, L"second", L"192.168.1.20");
    Insert(10, L"first", L"192.168.1.20");
    // An empty host must not match an empty peer address, which the last check of this test asks
    // for.
    Insert(40, L"nowhere", L"");
    Sync();
    uint32_t id = 0;
    ASSERT_TRUE(FindDeviceByPeer(map_, "192.168.1.20", &id));
    EXPECT_EQ(id, 10u);  // the lower id of two with one address
    ASSERT_TRUE(FindDeviceByPeer(map_, "127.0.0.1", &id));
    // The peer is an address but the row holds the name localhost, so the match needs the name to
    // be resolved on the machine that runs the test.
    EXPECT_EQ(id, 30u);
    EXPECT_FALSE(FindDeviceByPeer(map_, "192.168.1.21", &id));
    EXPECT_FALSE(FindDeviceByPeer(map_, "", &id));
}

// ---- database open ------------------------------------------------------------------------------------------

class ReceiverDatabase : public ::testing::Test {
protected:
    // Only the folder is made here. The file itself comes from MakeDatabase, so a test can also
    // start with no file or with a broken one.
    void SetUp() override {
        fs::create_directories(dir_.path / "data");
        file_ = dir_.path / "data" / "SystemData.db";
    }
    // Runs before the temporary folder is removed with the fixture's members, so the file is no
    // longer open by then.
    void TearDown() override { DbClose(SystemDataDb); }
    void MakeDatabase() {
        CAdoDatabase db;
        ASSERT_TRUE(DbOpen(db, BuildConnectionString(kdx::Utf8ToWide(file_.string()))));
        ASSERT_TRUE(CreateSchema(db, DbFile::kSystemData));
        // This one row is what Devices() counts: a result of 1 shows that the data came through,
        // not only that the file opened.
        ASSERT_TRUE(DbExecute(db, "INSERT INTO [tbDevice] ([ID],[Type],[Name],[Host]) VALUES (10, 3, 'Gate', 'x')"));
    }
    // Takes the program folder with its closing slash; the data folder and the file name are added
    // by the opening code. The list is cleared first, so shown_ holds the message ids of the
    // latest call only.
    ReceiverDbOutcome Open() {
        shown_.clear();
        return OpenReceiverDatabase(SystemDataDb, kdx::Utf8ToWide(dir_.str() + "/"),
                                    [this](int id) { shown_.push_back(id); });
    }
    // Gives -1 when the table cannot be read, so a damaged or closed database cannot pass for an
    // empty one.
    int Devices() {
        std::vector<ReceiverRow> rows;
        return ReadDevices(SystemDataDb, &rows);
    }

    TempDir dir_;
    fs::path file_;
    std::vector<int> shown_;
};

TEST_F(ReceiverDatabase, OpensForReadingAndRefreshesTheBackup) {
    MakeDatabase();
    ASSERT_EQ(Open(), ReceiverDbOutcome::kOpened);
    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(Devices(), 1);
    // A successful open also leaves a copy beside the file, and the restore in the next test
    // depends on it.
    EXPECT_TRUE(fs::exists(file_.string() + ".backup"));
    // read only: the receiver never writes the server's file
    EXPECT_FALSE(DbExecute(SystemDataDb, "DELETE FROM [tbDevice]"));
}

TEST_F(ReceiverDatabase, ADamagedFileIsRestoredFromItsBackupAndKeptAside) {
    MakeDatabase();
    // This first open is needed for the backup it writes; without it the second one would have
    // nothing to restore.
    ASSERT_EQ(Open(), ReceiverDbOutcome::kOpened);
    DbClose(SystemDataDb);
    // SQLite keeps recent changes in the -wal file. Left in place, it would no longer belong to
    // the overwritten file and could affect what the next open sees. Removing a file that is not
    // there is no error.
    fs::remove(file_.string() + "-wal");
    fs::remove(file_.string() + "-shm");
    // 8192 bytes of x have no SQLite header, so the file cannot be read as a database.
    std::ofstream(file_, std::ios::trunc) << std::string(8192, 'x');
    ASSERT_EQ(Open(), ReceiverDbOutcome::kOpened);
    // One message only: the failed connection is reported, and the restore that follows succeeds
    // without a second one.
    EXPECT_EQ(shown_, std::vector<int>{kStrReceiverDbConnectFailed});
    EXPECT_EQ(Devices(), 1);
    // The name of the file put aside goes on after "replaced-", so the folder is searched for the
    // beginning of the name instead of one exact path.
    bool kept = false;
    for (const auto& e : fs::directory_iterator(dir_.path / "data"))
        kept = kept || e.path().filename().string().rfind("SystemData.db.replaced-", 0) == 0;
    EXPECT_TRUE(kept);
}

TEST_F(ReceiverDatabase, WithoutABackupOrAFileItEndsAndCreatesNothing) {
    // A broken file with no backup beside it: the connection fails, the restore has no source, and
    // both messages appear in that order.
    std::ofstream(file_) << std::string(8192, 'x');
    EXPECT_EQ(Open(), ReceiverDbOutcome::kFailed);
    EXPECT_EQ(shown_, (std::vector<int>{kStrReceiverDbConnectFailed, kStrReceiverDbOpenFailed}));
    fs::remove(file_);
    // A missing file ends in the same way as a broken one, with the same two messages.
    EXPECT_EQ(Open(), ReceiverDbOutcome::kFailed);
    EXPECT_EQ(shown_, (std::vector<int>{kStrReceiverDbConnectFailed, kStrReceiverDbOpenFailed}));
    // SQLite can create a missing file when it opens it. An empty database left here would look
    // like one without devices.
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(ReceiverDatabase, ABackupThatCannotBeWrittenEndsWithoutAMessage) {
    MakeDatabase();
    // A folder of this name keeps the copy from being written, since a file cannot be opened for
    // writing where a folder stands.
    fs::create_directories(file_.string() + ".backup.tmp");  // in the way of the copy
    // The database itself is fine, so the outcome differs from kFailed, and no message id is
    // passed to the callback.
    EXPECT_EQ(Open(), ReceiverDbOutcome::kBackupFailed);
    EXPECT_TRUE(shown_.empty());
}
}  // namespace
