// The record folders and files of the devices: folder by id, listing by
// date range, the newest file, exact lookups; and one writer per file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "egserver/device/RecordFile.h"
#include "platform/base/tests/test_util.h"
#include "server/devices/RecordFiles.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a temporary home, and the record folders are resolved below KDX_HOME, so files of
// one test can't show up in another.
class RecordFilesTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("KDX_HOME", home_.str().c_str(), 1); }
    void TearDown() override { unsetenv("KDX_HOME"); }
    // Writes a file of the given size into the device's folder. Opening truncates a file that
    // exists, so a second call with 0 bytes empties it.
    void File(uint32_t device, const std::string& name, size_t bytes) {
        fs::create_directories(RecordFolder(device));
        std::ofstream(RecordFolder(device) + name, std::ios::binary) << std::string(bytes, 'x');
    }
    TempDir home_;
};

TEST_F(RecordFilesTest, FolderComesFromTheIdNotTheName) {
    EXPECT_EQ(RecordFolder(40), home_.str() + "/KDXLog/40/");
    EXPECT_EQ(RecordFolderName(40), "40");
}

TEST_F(RecordFilesTest, ListsByDateAndFindsTheNewestNonEmptyFile) {
    File(10, "20240101_0.log2", 704);
    File(10, "20240101_1.log2", 1408);
    File(10, "20240102_0.log2", 704);
    File(10, "notes.log2", 5);
    File(20, "20240101_0.log2", 704);  // another device
    // A folder with a record file's name and the latest date of all, which must not be taken for
    // the newest file.
    fs::create_directories(RecordFolder(10) + "20240103_0.log2");

    std::string name;
    ASSERT_EQ(GetNewestRecordFileName(10, &name), 1);
    EXPECT_EQ(name, "20240102_0.log2");
    // With the newest file emptied, the answer falls back to the last index of the day before.
    File(10, "20240102_0.log2", 0);
    ASSERT_EQ(GetNewestRecordFileName(10, &name), 1);
    EXPECT_EQ(name, "20240101_1.log2");
    EXPECT_EQ(GetNewestRecordFileName(30, &name), 0) << "no folder";

    std::vector<RecordFileEntry> list;
    uint32_t total = 0;
    // Both ends of the range count, so one day as start and end gives its two files.
    ListRecordFiles(10, L"Front door", 20240101, 20240101, &list, &total);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(total, 704u + 1408u);
    EXPECT_STREQ(list[0].name, "Front door");
    EXPECT_EQ(list[0].nameLength, 10u);
    EXPECT_EQ(std::string(list[1].path), RecordFolder(10) + "20240101_1.log2");
    EXPECT_EQ(list[1].size, 1408u);

    list.clear();
    total = 0;
    // The four are both files of the first day, the emptied file of the second and notes.log2.
    // Being empty rules a file out as the newest but not from the list.
    ListRecordFiles(10, L"x", 0, 0xFFFFFFFF, &list, &total);
    EXPECT_EQ(list.size(), 4u) << "a range from 0 takes the file that is no record file, never the folder";

    std::string path;
    EXPECT_EQ(FindRecordFile("20240101_1.log2", 10, &path), 1);
    EXPECT_EQ(path, RecordFolder(10) + "20240101_1.log2");
    EXPECT_EQ(FindRecordFile("20240101_1.LOG2", 10, &path), 0);
    // That file does exist for device 20, so the 0 shows that a name can't lead out of the
    // device's own folder.
    EXPECT_EQ(FindRecordFile("../20/20240101_0.log2", 10, &path), 0);
}

TEST_F(RecordFilesTest, OneWriterPerFile) {
    fs::create_directories(RecordFolder(10));
    const std::string path = RecordFolder(10) + "20240101_0.log2";
    // Both writers live in one process, so the exclusion has to hold between writer objects and
    // not just between processes.
    kdx::records::RecordFileWriter first, second;
    ASSERT_TRUE(first.Open(path));
    EXPECT_FALSE(second.Open(path));
    EXPECT_TRUE(second.Busy());
    first.Close();
    EXPECT_TRUE(second.Open(path));
    EXPECT_FALSE(second.Busy());
}

}  // namespace
