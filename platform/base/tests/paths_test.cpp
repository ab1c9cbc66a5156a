/*
 * Checks how Windows-style paths are turned into native ones and how folders, drives and file
 * calls behave on top of that. Lookups ignore case by finding what exists on disk, so the tests
 * first create files with mixed case and then ask for them in another spelling. The folder tests
 * steer the result through environment variables, which belong to the whole process and are unset
 * at the end of each test. Within a test the order counts, because later steps use files made by
 * earlier ones.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "test_util.h"

namespace {
// Parts that exist take their spelling from the disk, and parts that don't keep the caller's. Thus
// "\DATA\new\x.log" becomes "/Data/new/x.log": Data is found, new and x.log are not. A trailing
// backslash stays as a slash.
TEST(Paths, MapPathTable) {
    TempDir dir;
    std::filesystem::create_directories(dir.path / "Data" / "Sub");
    std::ofstream(dir.path / "Data" / "Sub" / "File.TXT") << "x";
    std::string base = dir.str();
    struct Case {
        std::wstring in;
        std::string out;
    } cases[] = {
        {kdx::UnmapPath(base) + L"\\data\\sub\\file.txt", base + "/Data/Sub/File.TXT"},
        {kdx::UnmapPath(base) + L"\\DATA\\new\\x.log", base + "/Data/new/x.log"},
        {kdx::UnmapPath(base) + L"\\Data\\Sub\\", base + "/Data/Sub/"},
        {L"C:\\", "/"},
        {L"C:\\tmp", "/tmp"},
    };
    for (const auto& c : cases) EXPECT_EQ(kdx::MapPath(c.in), c.out) << kdx::WideToUtf8(c.in);
    EXPECT_EQ(kdx::UnmapPath("/usr/bin"), L"C:\\usr\\bin");
    // Shown to the operator: the folder found here, a path of this system as it is.
    EXPECT_EQ(kdx::ShownPath(kdx::UnmapPath(base) + L"\\data\\sub\\"), kdx::Utf8ToWide(base + "/Data/Sub/"));
    EXPECT_EQ(kdx::ShownPath(kdx::Utf8ToWide(base + "/Data")), kdx::Utf8ToWide(base + "/Data"));
    // An empty path stays empty and does not turn into a root.
    EXPECT_EQ(kdx::ShownPath(L""), L"");
}

TEST(Paths, ProgramFolderHonoursKdxHome) {
    TempDir dir;
    setenv("KDX_HOME", dir.str().c_str(), 1);
    EXPECT_EQ(kdx::ProgramDir(), dir.str() + "/");
    wchar_t module[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    ASSERT_GT(n, 0u);
    std::wstring m(module, n);
    EXPECT_EQ(m.rfind(kdx::ProgramDirW(), 0), 0u);
    // Cuts the module path at its last backslash, which leaves the folder without the closing
    // slash that ProgramDir adds.
    EXPECT_EQ(kdx::MapPath(m.substr(0, m.rfind(L'\\'))), dir.str());
    unsetenv("KDX_HOME");
    EXPECT_NE(kdx::ProgramDir(), dir.str() + "/");
}

// Runs the same lookups twice, first with a program folder that can be written and then with one
// that can't be created, to show where each kind of folder goes.
TEST(Paths, WritableFoldersBesideTheProgramElseTheUsersXdgFolders) {
    TempDir program, xdg;
    setenv("KDX_HOME", program.str().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (xdg.str() + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (xdg.str() + "/state").c_str(), 1);
    // Made in lower case on purpose: asking for "Log" must return this folder instead of making a
    // second one.
    std::filesystem::create_directories(program.path / "log");
    // beside the program, an existing folder found whatever its case
    EXPECT_EQ(kdx::WritableFolder("Data"), program.str() + "/Data/");
    EXPECT_EQ(kdx::WritableFolder("Log"), program.str() + "/log/");
    EXPECT_EQ(kdx::MapPath(kdx::WritableFolderW(L"Data")), program.str() + "/Data/");
    // a program folder this user cannot write (one that cannot be made
    // fails for root too): the user's XDG folders, made owner-only
    setenv("KDX_HOME", (program.str() + "/missing/bin").c_str(), 1);
    // A regular file takes the place of the parent folder, so "missing/bin" can't be created. It
    // must exist before the next WritableFolder call.
    std::ofstream(program.path / "missing") << "a file, not a folder";
    // The fallback path contains the executable's name, so the expected paths are built from the
    // running test program.
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    const std::string data = kdx::WritableFolder("Data");
    // Data goes below the config folder, while both log folders go below the state folder.
    EXPECT_EQ(data, xdg.str() + "/config/kdx/" + exe + "/Data/");
    EXPECT_EQ(kdx::WritableFolder("Log"), xdg.str() + "/state/kdx/" + exe + "/Log/");
    EXPECT_EQ(kdx::WritableFolder("ServerLog"), xdg.str() + "/state/kdx/" + exe + "/ServerLog/");
    struct stat st {};
    ASSERT_EQ(stat(data.c_str(), &st), 0) << "made when missing";
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    unsetenv("KDX_HOME");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_STATE_HOME");
}

TEST(Paths, DrivesAndFreeSpace) {
    // Bit 0 stands for A, so C is bit 2.
    EXPECT_TRUE(GetLogicalDrives() & (1u << 2));  // C
    EXPECT_EQ(GetDriveTypeW(L"C:\\"), DRIVE_FIXED);
    // A machine may have something mounted as Q, so the missing-drive result is demanded just when
    // there is no mount point.
    EXPECT_EQ(GetDriveTypeW(L"Q:\\"), kdx::DriveMountPoint(L'Q').empty() ? DRIVE_NO_ROOT_DIR : GetDriveTypeW(L"Q:\\"));
    ULARGE_INTEGER freeBytes{}, total{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(L"C:\\", &freeBytes, &total, nullptr));
    EXPECT_GT(total.QuadPart, 0u);
    EXPECT_LE(freeBytes.QuadPart, total.QuadPart);
    EXPECT_FALSE(GetDiskFreeSpaceExW(L"C:\\no\\such\\folder", &freeBytes, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Files, CopyMoveFind) {
    TempDir dir;
    std::wstring d = kdx::UnmapPath(dir.str());
    std::ofstream(dir.path / "a.db") << "content";
    EXPECT_TRUE(CopyFileW((d + L"\\a.db").c_str(), (d + L"\\a.db.backup").c_str(), FALSE));
    EXPECT_EQ(readAll(dir.path / "a.db.backup"), "content");
    // The last argument forbids overwriting, and the copy made above is already there.
    EXPECT_FALSE(CopyFileW((d + L"\\a.db").c_str(), (d + L"\\a.db.backup").c_str(), TRUE));
    EXPECT_TRUE(CreateDirectoryW((d + L"\\Sub").c_str(), nullptr));
    // "sub" differs from "Sub" in case alone and so counts as existing.
    EXPECT_FALSE(CreateDirectoryW((d + L"\\sub").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The target folder is found as "Sub". The move also takes the backup out of the folder that
    // is searched next.
    EXPECT_TRUE(MoveFileW((d + L"\\a.db.backup").c_str(), (d + L"\\sub\\b.DB").c_str()));
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((d + L"\\*.db").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::wstring(fd.cFileName), L"a.db");
    // "content" has seven bytes.
    EXPECT_EQ(fd.nFileSizeLow, 7u);
    // The search does not enter Sub, so b.DB is not a second match.
    EXPECT_FALSE(FindNextFileW(h, &fd));
    FindClose(h);
    EXPECT_EQ(GetFileAttributesW((d + L"\\SUB").c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(FindFirstFileW((d + L"\\*.none").c_str(), &fd), INVALID_HANDLE_VALUE);
}
}  // namespace
