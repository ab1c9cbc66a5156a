// Folder creation and removal, and the IPv4 checks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/SharedNet.h"
#include "common/SharedPath.h"

namespace fs = std::filesystem;

// Each test works in a root of its own, named by process id and test name, and removes it
// afterwards.
class SharedPath : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("kdx-path-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    std::string Backslashed(const fs::path& p) {
        std::string s = p.string();
        for (char& c : s)
            if (c == '/') c = '\\';
        return s;
    }
    fs::path root;
};

TEST_F(SharedPath, CreateDirectoryForPathMakesTheMissingFolders) {
    // Backslashes, as the server builds record paths.
    EXPECT_TRUE(CreateDirectoryForPath(Backslashed(root / "KDXLog" / "dev1" / "20240501_1.log2")));
    // The part after the last separator counts as a file name: the folders before it are made, the
    // file itself is not.
    EXPECT_TRUE(fs::is_directory(root / "KDXLog" / "dev1"));
    EXPECT_FALSE(fs::exists(root / "KDXLog" / "dev1" / "20240501_1.log2"));
    // Slashes; existing folders are fine; the match ignores case.
    EXPECT_TRUE(CreateDirectoryForPath((root / "kdxlog" / "DEV1" / "x.log2").string()));
    // Only dev2 and a are missing here; kdxlog has to resolve to the KDXLog made above.
    EXPECT_TRUE(CreateDirectoryForPath((root / "kdxlog" / "dev2" / "a" / "x.log2").string()));
    EXPECT_TRUE(fs::is_directory(root / "KDXLog" / "dev2" / "a"));
    // On a case-sensitive file system this proves that no second folder was made beside KDXLog.
    EXPECT_FALSE(fs::exists(root / "kdxlog"));

    // Without a separator there is no folder part to make, which counts as failure.
    EXPECT_FALSE(CreateDirectoryForPath("no-separator.log2"));
    std::ofstream(root / "file") << "x";
    // A plain file stands where a folder is needed, so nothing can be made below it.
    EXPECT_FALSE(CreateDirectoryForPath((root / "file" / "sub" / "x.log2").string()));
}

TEST_F(SharedPath, DeleteDirectoryTreeRemovesEverythingButFollowsNoLink) {
    fs::create_directories(root / "tree" / "a" / "b");
    std::ofstream(root / "tree" / "f1") << "1";
    std::ofstream(root / "tree" / "a" / "b" / "f2") << "2";
    fs::create_directories(root / "outside");
    std::ofstream(root / "outside" / "keep") << "k";
    // The link sits below the top level, so the removal meets it while descending.
    fs::create_directory_symlink(root / "outside", root / "tree" / "a" / "link");

    EXPECT_TRUE(DeleteDirectoryTree((root / "tree").wstring()));
    EXPECT_FALSE(fs::exists(root / "tree"));
    // The link itself went with the tree, but what it points to is untouched.
    EXPECT_TRUE(fs::exists(root / "outside" / "keep"));
    // A tree that no longer exists is reported as false.
    EXPECT_FALSE(DeleteDirectoryTree((root / "tree").wstring()));
}

TEST(SharedNet, IPv4Texts) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"10.0.0.1", true},  {"192.168.1.256", false},     {"1.2.3", false},    {"255.255.255.255", true},
        {"0.0.0.0", true},   {"1.2.3.4.5", false},         {"1..2.3", false},   {"1.2.3.", false},
        {".1.2.3", false},   {"a.b.c.d", false},           {"1.2.3.4 ", false}, {"", false},
        {"010.0.0.1", true}, {"1.2.3.99999999999", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidIPv4(c.text), c.valid) << c.text;

    // Empty text holds no character that is not a digit, so a caller that needs a number must
    // check for emptiness itself.
    EXPECT_TRUE(IsAllDigits(""));
    EXPECT_TRUE(IsAllDigits("0123456789"));
    EXPECT_FALSE(IsAllDigits("12a"));
    EXPECT_FALSE(IsAllDigits("-1"));

    EXPECT_TRUE(IsLocalIPv4(L"127.0.0.1"));   // the loopback interface
    EXPECT_FALSE(IsLocalIPv4(L"192.0.2.1"));  // documentation range, never assigned
    // The same address in another spelling is not matched.
    EXPECT_FALSE(IsLocalIPv4(L"127.0.0.01"));
    EXPECT_FALSE(IsLocalIPv4(nullptr));
}
