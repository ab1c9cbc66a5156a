// The older build's report store and record files, on a server data file of
// the test: an older work shift as the engine's pattern, the limits of the
// reads, the send date of a schedule, and the record files of a period.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/tests/test_util.h"
#include "server-wine/app/WineReports.h"
#include "server-wine/storage/WineSchema.h"

using namespace kdx::wine;
namespace fs = std::filesystem;

namespace {
class WineReportTables : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db_.Open(kdx::Utf8ToWide(dir_.str() + "/serverdata.db3")));
        ASSERT_TRUE(CreateServerDataTables(db_, {}));
    }
    TempDir dir_;
    ZBSqlite3Database db_;
    RecentEmailList recent_;
    WineReportStore store_{db_, recent_};
};

TEST_F(WineReportTables, AnOlderShiftIsOneFramePairAndReadsKeepTheirLimits) {
    // Frames 0x4 (frame 2, and 0x10 beside it) on weekdays 1 to 5; a shift
    // without a frame has no pair.
    ASSERT_TRUE(db_.Execute("INSERT INTO [tbWorkShift] VALUES (1, 'Day', 0, 1, 20, 62), (2, 'None', 1, 1, 0, 3)"));
    std::vector<WORK_SHIFT_PATTERN> shifts;
    ASSERT_TRUE(store_.WorkShifts(32, &shifts));
    ASSERT_EQ(shifts.size(), 2u);
    EXPECT_STREQ(shifts[0].name, "Day");
    ASSERT_EQ(shifts[0].pairCount, 1);
    EXPECT_EQ(shifts[0].pairs[0].timeFrameId, 2u);
    EXPECT_EQ(shifts[0].pairs[0].dayMask, 62u);
    EXPECT_EQ(shifts[1].periodUnit, 1);
    EXPECT_EQ(shifts[1].pairCount, 0);

    // More rows than the limit: the read fails rather than cut the table.
    for (int id = 1; id <= 3; ++id)
        ASSERT_TRUE(db_.Execute("INSERT INTO [tbLeave] ([ID], [fdMinUnit], [fdName]) VALUES (?, 0.5, 'L')", {id}));
    std::vector<LEAVE_CATEGORY_UNIT> categories;
    EXPECT_FALSE(store_.LeaveCategories(2, &categories));
    ASSERT_TRUE(store_.LeaveCategories(3, &categories));
    EXPECT_FLOAT_EQ(categories[0].minunit, 0.5f);
    EXPECT_FALSE(store_.PersonsInGroups());
}

TEST_F(WineReportTables, TheSendDateIsStoredForAnExistingScheduleOnly) {
    ASSERT_TRUE(
        db_.Execute("INSERT INTO [tbReportSchedule] ([fdID], [fdName], [fdSendTime], [fdReceiver]) "
                    "VALUES (3, 'Week', 65536, 'a@example.org' || char(13) || char(10) || 'b@example.org')"));
    EXPECT_TRUE(store_.MarkReportSent(3, 20240311));
    EXPECT_FALSE(store_.MarkReportSent(4, 20240311));
    std::vector<REPORT_SCHEDULE_UNIT> schedules;
    ASSERT_TRUE(store_.ReportSchedules(10, &schedules));
    ASSERT_EQ(schedules.size(), 1u);
    EXPECT_EQ(schedules[0].lastSendDate, 20240311u);
    EXPECT_EQ(schedules[0].sendtime, 65536);
    EXPECT_STREQ(schedules[0].mail, "a@example.org\r\nb@example.org");
}

TEST(WineRecordFiles, ThePeriodsLogFilesOfEachFolderInDateAndNumberOrder) {
    TempDir dir;
    const std::string a = dir.str() + "/Gate", b = dir.str() + "/Yard";
    fs::create_directories(a);
    fs::create_directories(b);
    for (const char* name : {"20240302_2.log", "20240302_10.log", "20240301_1.log", "20240229_1.log", "20240301_1.log2",
                             "20240301_1.log.tmp", "notes.log"})
        std::ofstream(a + "/" + name) << "x";
    std::ofstream(b + "/20240303_1.log") << "x";
    fs::create_directories(a + "/20240301_3.log");  // a folder is no file
    EXPECT_EQ(WineRecordFiles({b, a, dir.str() + "/Missing"}, 20240301, 20240303),
              (std::vector<std::string>{b + "/20240303_1.log", a + "/20240301_1.log", a + "/20240302_2.log",
                                        a + "/20240302_10.log"}));
}

}  // namespace
