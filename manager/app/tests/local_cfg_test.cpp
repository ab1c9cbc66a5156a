// The frame's local settings read from config.ini: defaults, the values of
// the file, a zero grid limit, flags kept to their low byte, long paths cut.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>

#include "manager/app/LocalCfgFile.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"

namespace {

// Writes body under a [LocalCfg] header and returns the path. The process id and the running
// counter give each call its own file, so neither later cases nor parallel test runs read each
// other's settings. The stream is a temporary, closed at the end of its statement, so the text is
// on disk before the path is returned.
std::wstring WriteIni(const std::string& body) {
    static int n = 0;
    const auto path = std::filesystem::temp_directory_path() /
                      ("kdx_localcfg_" + std::to_string(::getpid()) + "_" + std::to_string(n++) + ".ini");
    std::ofstream(path) << "[LocalCfg]\r\n" << body;
    return path.wstring();
}

TEST(FrameLocalCfg, MissingKeysKeepTheDefaults) {
    LOCAL_CFG_UNIT cfg;
    ReadLocalCfg(cfg, WriteIni(""));
    EXPECT_EQ(std::wstring(cfg.snapshotPath), DefaultSnapshotPath());
    // A folder the operator may write, not the root file system's.
    // Named as this file system names it (the operator reads it so).
    EXPECT_EQ(std::wstring(cfg.snapshotPath).substr(std::wcslen(cfg.snapshotPath) - 10), L"/Snapshot/");
    EXPECT_EQ(cfg.snapshotPath[0], L'/');
    // Cutting 9 characters leaves the parent with its slash: "/home/u/Snapshot/" becomes
    // "/home/u/". Write access is asked of the parent, so the Snapshot folder itself need not
    // exist.
    EXPECT_EQ(
        ::access(kdx::WideToUtf8(std::wstring(cfg.snapshotPath).substr(0, std::wcslen(cfg.snapshotPath) - 9)).c_str(),
                 W_OK),
        0);
    EXPECT_EQ(cfg.priStreamGridLimit, 4);
    EXPECT_EQ(cfg.alarmDuration, 30u);
    EXPECT_EQ(cfg.alarmRecord, 0);
    EXPECT_EQ(cfg.alarmPopWindow, 0);
    EXPECT_EQ(cfg.alarmSound, 0);
    EXPECT_EQ(std::wstring(cfg.alarmRecPath), L"");
}

TEST(FrameLocalCfg, ValuesOfTheFile) {
    // Keys a row omits must come out as defaults. A grid limit of 0 also gives 4, as if missing.
    // Flags keep value & 0xFF: 257 (0x101) gives 1, 256 (0x100) gives 0.
    struct Case {
        const char* body;
        int gridLimit;
        unsigned duration;
        int record, pop, sound;
    } const cases[] = {
        {"PriStreamGridLimit=0\r\n", 4, 30, 0, 0, 0},
        {"PriStreamGridLimit=9\r\nAlarmDuration=120\r\n", 9, 120, 0, 0, 0},
        {"AlarmRecord=1\r\nAlarmTamblinWindow=1\r\nAlarmSound=1\r\n", 4, 30, 1, 1, 1},
        {"AlarmRecord=257\r\nAlarmSound=256\r\n", 4, 30, 1, 0, 0},  // the low byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // A fresh struct per row, so no value left by the row before can pass for a default.
        LOCAL_CFG_UNIT cfg;
        ReadLocalCfg(cfg, WriteIni(c.body));
        EXPECT_EQ(cfg.priStreamGridLimit, c.gridLimit);
        EXPECT_EQ(cfg.alarmDuration, c.duration);
        EXPECT_EQ(cfg.alarmRecord, c.record);
        EXPECT_EQ(cfg.alarmPopWindow, c.pop);
        EXPECT_EQ(cfg.alarmSound, c.sound);
    }
}

TEST(FrameLocalCfg, PathsAreReadAndCutToTheirField) {
    LOCAL_CFG_UNIT cfg;
    ReadLocalCfg(cfg, WriteIni("SnapshotPath=D:\\shots\\\r\nAlarmRecPath=E:\\alarm\\\r\n"));
    EXPECT_EQ(std::wstring(cfg.snapshotPath), L"D:\\shots\\");
    EXPECT_EQ(std::wstring(cfg.alarmRecPath), L"E:\\alarm\\");

    const std::string longPath(400, 'x');
    // The same struct is read again, so the long values must replace the short paths. Of 400
    // characters 259 stay, followed by the terminating null that wcslen relies on.
    ReadLocalCfg(cfg, WriteIni("SnapshotPath=" + longPath + "\r\nAlarmRecPath=" + longPath + "\r\n"));
    EXPECT_EQ(std::wcslen(cfg.snapshotPath), 259u);
    EXPECT_EQ(std::wcslen(cfg.alarmRecPath), 259u);
}

}  // namespace
