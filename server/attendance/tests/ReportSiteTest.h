/*
 * Prepares everything a report job reads, so that a test can start from a job over known data. The
 * base SetUp runs first because the site's rows go into its databases, and TearDown works in the
 * reverse order. Jobs and environments depend on the temporary folder and the global store, so
 * they are of use only within the test that made them.
 */
#pragma once
// The small site (SmallSite.h) in fresh databases, its record files in a
// program folder of its own (KDX_HOME) with the English language file, and
// a report job over it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "common/CLanguage.h"
#include "server/attendance/ReportJob.h"
#include "server/attendance/ReportService.h"
#include "server/attendance/ServerReportStore.h"
#include "server/attendance/tests/AttendanceDb.h"
#include "server/attendance/tests/SmallSite.h"
#include "tests/support/TestPaths.h"

class ReportSiteTest : public AttendanceDb {
protected:
    void SetUp() override {
        AttendanceDb::SetUp();
        // The folder and its language link are in place before LoadLanguage is called.
        setenv("KDX_HOME", dir_.c_str(), 1);
        std::filesystem::create_symlink(std::filesystem::path(kdx_test::BinDir()) / "language", dir_ / "language");
        CLanguage* lang = CLanguage::instance();
        lang->SetSecondProgramId(CLanguage::kClientProgram);
        ASSERT_TRUE(lang->LoadLanguage(0, 1033));
        site::WriteTables();
        site::WriteRecordFiles(dir_ / "KDXLog");
    }
    void TearDown() override {
        // The language object is shared by the process; deleting it keeps this test's texts out of
        // the next one.
        CLanguage::DeleteInstance();
        unsetenv("KDX_HOME");
        AttendanceDb::TearDown();
    }

    ReportEnvironment Environment(ZBDateTime now = site::Now()) const {
        // The lambda below copies root, so it stays valid after this function has returned.
        const std::string root = (dir_ / "KDXLog").string() + "/";
        return {dir_.string() + "/",
                [root](uint32_t from, uint32_t to) {
                    return DeviceRecordFiles(root, {1, 2}, from, to);
                },
                now, &ServerReportStore()};
    }
    // The site's week, every kind.
    std::unique_ptr<CReportJob> WeekJob(uint32_t kinds = 0x1FF) const {
        auto job = std::make_unique<CReportJob>(Environment());
        // The times are packed digits: 83000 is 08:30:00. EXPECT is used because ASSERT cannot
        // return a value, so a job that failed to prepare is still returned.
        EXPECT_EQ(job->PrepareFor(kinds, 0, ZBDateTime::FromNumbers(20240304, 83000),
                                  ZBDateTime::FromNumbers(20240310, 83000)),
                  CReportJob::kPrepared)
            << job->Failure();
        return job;
    }
};
