/*
 * Exercises record files in a real temporary directory: their names and dates, appending and
 * reading back units, and disk blocks reserved ahead of the data. A record file is a bare run of
 * DEVICE_LOG_UNIT structures, so its size gives the number of records, and a trailing fraction is
 * a write that was cut off. RecordFileWriter opens, appends and closes; ReadRecordUnits then reads
 * the same path, and HeldPastEnd asks the file system which blocks remain beyond the size.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "egserver/device/RecordFile.h"

using namespace kdx::records;
namespace fs = std::filesystem;

namespace {
// Owns a fresh directory for one test; the destructor removes it with its contents, also when a
// failed ASSERT leaves the test early.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp writes the final name over the X characters, so this must be a writable array.
        char tmpl[] = "/tmp/kdx-records-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};
// Bytes of disk the file holds past its size (0 when none); the file
// system's own index blocks for it are well below a megabyte.
uint64_t HeldPastEnd(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    // st_blocks counts units of 512 bytes, whatever block size the file system uses.
    const uint64_t held = static_cast<uint64_t>(st.st_blocks) * 512, size = static_cast<uint64_t>(st.st_size);
    // The megabyte also absorbs rounding up to whole blocks: one 704-byte unit in a 4096-byte
    // block has 3392 bytes past its end, yet gives 0.
    return held > size + (1 << 20) ? held - size : 0;
}
DEVICE_LOG_UNIT Unit(uint32_t id) {
    DEVICE_LOG_UNIT u;
    std::memset(&u, 0, sizeof u);
    u.id = id;
    return u;
}
}  // namespace

TEST(RecordFile, NamesFollowTheRecordPattern) {
    EXPECT_EQ(RecordFileName(20240101, 1), "20240101_1.log2");
    uint32_t d = 0, i = 0;
    EXPECT_TRUE(ParseRecordFileName("20240102_0.log2", &d, &i));
    EXPECT_EQ(d, 20240102u);
    EXPECT_EQ(i, 0u);
    // In turn: wrong extension, a seven-digit date, no index, a trailing character, no underscore.
    for (const char* bad : {"20240102_0.log", "2024010_0.log2", "20240102_.log2", "20240102_0.log2x", "5.log"})
        EXPECT_FALSE(ParseRecordFileName(bad, &d, &i)) << bad;
    // A safe name is one path component, so either kind of slash and the two dot names are
    // refused.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b"}) EXPECT_FALSE(IsSafeFileName(bad)) << bad;
    EXPECT_TRUE(IsSafeFileName("20240102_0.log2"));
    EXPECT_EQ(NormalizeFolder("C:\\KDXLog\\door\\"), "C:/KDXLog/door");
}

// 2000 is divisible by 400 and has a 29 February; 2100 is divisible by 100 only and has none. A
// real day can still be refused, as in 1969, and the index may go up to 9999.
TEST(RecordFile, OnlyCalendarDaysNameRecordFiles) {
    const struct {
        uint32_t date, index;
        bool day;
    } cases[] = {
        {20260105, 1, true},      {20240229, 0, true},
        {20000229, 0, true},      {20230229, 0, false},
        {21000229, 0, false},     {20260230, 1, false},
        {20260431, 1, false},     {20261301, 1, false},
        {20260100, 1, false},     {0, 1, false},
        {19691231, 1, false},     {20991231, 9999, true},
        {20260105, 10000, false}, {0xFFFFFFFF, 0xFFFFFFFF, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsRecordDay(c.date, c.index), c.day) << c.date << "_" << c.index;
}

TEST(RecordFile, WriterCutsPartialUnitAndReadersSeeWholeUnits) {
    TempDir t;
    std::string folder = (t.path / "a" / "b").string();
    ASSERT_TRUE(EnsureFolder(folder));
    std::string path = JoinPath(folder, RecordFileName(20240101, 1));
    {
        std::ofstream f(path, std::ios::binary);
        DEVICE_LOG_UNIT u = Unit(7);
        f.write(reinterpret_cast<char*>(&u), sizeof u);
        f.write(reinterpret_cast<char*>(&u), sizeof u);
        f.write("partial", 7);  // 1,415 bytes: two units and a cut-off write
    }
    std::vector<DEVICE_LOG_UNIT> units;
    ASSERT_TRUE(ReadRecordUnits(path, &units));
    EXPECT_EQ(units.size(), 2u);

    RecordFileWriter w;
    ASSERT_TRUE(w.Open(path));
    // Open has cut the file back to 1,408 bytes. Without that, the next unit would start seven
    // bytes late and readers would see it shifted.
    EXPECT_EQ(w.WholeUnits(), 2u);
    ASSERT_TRUE(w.Append(Unit(9)));
    w.Close();
    EXPECT_EQ(fs::file_size(path), 3 * sizeof(DEVICE_LOG_UNIT));
    units.clear();
    ReadRecordUnits(path, &units);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[2].id, 9u);

    {
        RecordFileWriter w2;
        ASSERT_TRUE(w2.Open(JoinPath(folder, RecordFileName(20231231, 0))));
        w2.Append(Unit(3));
    }
    // The ids are 7, 7 and 9 in one file and 3 in the other. w2 was never closed by hand; leaving
    // its scope is enough.
    EXPECT_EQ(HighestRecordId(folder), 9u);
    // The names come sorted, although the 2023 file was created last.
    EXPECT_EQ(ListRecordFileNames(folder), (std::vector<std::string>{"20231231_0.log2", "20240101_1.log2"}));
    EXPECT_EQ(HighestRecordId((t.path / "missing").string()), 0u);
}

// Blocks set aside for a long write never show as units, and none stay
// past the file's end once its writer is gone, closed or not.
TEST(RecordFile, BlocksSetAsideAreFreedWhenTheWriterCloses) {
    TempDir t;
    const std::string path = (t.path / RecordFileName(20240601, 1)).string();
    constexpr uint64_t kAside = 8000;  // 5.6 MB
    {
        RecordFileWriter w;
        ASSERT_TRUE(w.Open(path));
        ASSERT_TRUE(w.Append(Unit(1)));
        w.Reserve(1 + kAside);
        // 8000 units of 704 bytes are 5,632,000 bytes, well over the 4,194,304 asked for here.
        EXPECT_GT(HeldPastEnd(path), 4u << 20) << "the file system set no blocks aside";
        EXPECT_EQ(fs::file_size(path), sizeof(DEVICE_LOG_UNIT)) << "the size is what was written";
        ASSERT_TRUE(w.Append(Unit(2)));
        w.Reserve(10);  // less than already set aside: nothing changes
        w.Close();
    }
    EXPECT_EQ(HeldPastEnd(path), 0u);
    std::vector<DEVICE_LOG_UNIT> units;
    ASSERT_TRUE(ReadRecordUnits(path, &units));
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[1].id, 2u);

    // A writer that ended without closing (the process died) left its
    // blocks; the next writer frees them and keeps every unit.
    {
        const int fd = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        // FALLOC_FL_KEEP_SIZE allocates blocks behind the second unit without changing the file's
        // size, which is the state a killed writer leaves.
        ASSERT_EQ(::fallocate(fd, FALLOC_FL_KEEP_SIZE, 2 * sizeof(DEVICE_LOG_UNIT), kAside * sizeof(DEVICE_LOG_UNIT)),
                  0);
        ::close(fd);
    }
    ASSERT_GT(HeldPastEnd(path), 0u);
    RecordFileWriter w;
    ASSERT_TRUE(w.Open(path));
    // Open alone frees the blocks, before anything is appended.
    EXPECT_EQ(HeldPastEnd(path), 0u);
    EXPECT_EQ(w.WholeUnits(), 2u);
    w.Close();
    w.Reserve(kAside);  // a closed writer sets nothing aside
    EXPECT_EQ(HeldPastEnd(path), 0u);
}
