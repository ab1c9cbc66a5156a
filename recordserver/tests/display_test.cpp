// The upload receiver on a real X server: the test starts an Xvfb, the probe
// starts the receiver on the sdl display, uploads with curl, checks that the
// window drew the row and saves a screenshot. Skipped where Xvfb or xdotool
// is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/base/codepage.h"
#include "platform/base/tests/test_util.h"
#include "platform/ui/tests/xvfb_run.h"
#include "server/db/AdoDatabase.h"
#include "server/db/Schema.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;

TEST(ReceiverOnXvfb, ShowsItsWindowAndEachUploadInIt) {
    if (!uitest::HaveXvfbTools() || !uitest::OnPath("curl"))
        GTEST_SKIP() << "Xvfb, xdotool, timeout or curl is not installed";
    TempDir home;
    fs::create_directories(home.path / "data");
    fs::create_directories(home.path / "disk");
    fs::create_directories(home.path / "run");
    fs::permissions(home.path / "run", fs::perms::owner_all);
    {
        CAdoDatabase db;
        ASSERT_TRUE(
            DbOpen(db, BuildConnectionString(kdx::Utf8ToWide((home.path / "data" / "SystemData.db").string()))));
        ASSERT_TRUE(CreateSchema(db, DbFile::kSystemData));
        ASSERT_TRUE(
            DbExecute(db, "INSERT INTO [tbDevice] ([ID],[Type],[Name],[Host]) VALUES (10, 3, 'Gate', '127.0.0.1')"));
    }
    const int port = FreePort();
    fs::create_directories(home.path / "Data");
    std::ofstream(home.path / "Data" / "config.ini")
        << "[RecordServer]\r\nPort=" << port << "\r\nHost=127.0.0.1\r\nSaveDisk=D\r\n";
    setenv("KDX_HOME", home.str().c_str(), 1);
    setenv("KDX_DRIVES", ("D=" + (home.path / "disk").string()).c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home.path / "run").c_str(), 1);

    const std::string dir = kdx_test::BinDir() + "/../ui-test-output";
    fs::create_directories(dir);
    const std::string shot = dir + "/recordserver-xvfb.png";
    EXPECT_EQ(uitest::RunUnderXvfb({kdx_test::BuildPath(RECORDSERVER_PROBE), kdx_test::BuildPath(RECORDSERVER_PROGRAM),
                                    std::to_string(port), shot}),
              0)
        << "screenshot: " << shot;
    EXPECT_TRUE(fs::exists(shot));
    EXPECT_EQ(readAll(home.path / "disk" / "KDXRecord" / "10" / "2024-05-07" / "snap_0001_2024-05-07_1.jpg"),
              "picture");
}
