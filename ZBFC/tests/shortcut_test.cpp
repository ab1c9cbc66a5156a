// Shortcuts and groups as desktop entries in private XDG folders of the
// test: where they land, what they hold, deleting to the trash, and that a
// group name cannot reach outside the programs folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ZBFC/ZBShortcutOperation.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"

namespace fs = std::filesystem;

namespace {
// Gives each test an empty folder tree and points HOME and the XDG variables into it. The path
// depends only on the process id, so it is the same for each test and stays valid for a value GLib
// has cached.
class ShortcutTest : public ::testing::Test {
protected:
    // One folder for the whole process: GLib reads XDG_DATA_HOME (where the
    // trash is) once.
    void SetUp() override {
        root = fs::temp_directory_path() / ("zbfc-shortcut-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "config");
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        // The desktop folder gets a name other than the usual one, so code that ignored this file
        // would write elsewhere and fail the test. The temporary stream closes at the end of the
        // statement, so the file is complete before the test body runs.
        std::ofstream(root / "config" / "user-dirs.dirs") << "# user dirs\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n";
    }
    void TearDown() override { fs::remove_all(root); }
    // A file that cannot be opened reads as an empty string, so the searches for its keys then
    // fail.
    static std::string Read(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static std::wstring Win(const fs::path& p) { return kdx::UnmapPath(p.string()); }
    fs::path Applications() const { return root / "data" / "applications"; }
    fs::path root;
};
}  // namespace

TEST_F(ShortcutTest, GroupsAndItemsAreDesktopEntries) {
    ZBShortcutOperation op;
    ASSERT_TRUE(op.CreateGroup(L"KDX"));
    EXPECT_TRUE(fs::is_directory(Applications() / "KDX"));
    EXPECT_EQ(kdx::MapPath(op.GroupFolder()), (Applications() / "KDX").string());
    EXPECT_TRUE(op.CreateGroup(L"KDX"));  // again: it exists, fine

    std::wstring target = Win(root / "bin" / "KDX Manager");
    // CreateItem writes into the folder chosen by the CreateGroup call before it. The test never
    // creates the target, so the entry does not depend on the program being there.
    ASSERT_TRUE(op.CreateItem(target.data(), const_cast<wchar_t*>(L"Manager")));
    const fs::path entry = Applications() / "KDX" / "Manager.desktop";
    ASSERT_TRUE(fs::exists(entry));
    const std::string text = Read(entry);
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("Exec=\"" + (root / "bin" / "KDX Manager").string() + "\"\n"), std::string::npos);
    EXPECT_NE(text.find("Name=Manager\n"), std::string::npos);
    // 850 is 0x352: the low byte 0x52 is R, and the high byte 3 is Shift (1) plus Ctrl (2).
    EXPECT_NE(text.find("X-KDX-Hotkey=850\n"), std::string::npos);  // Ctrl+Shift+R
    struct stat st {};
    ASSERT_EQ(stat(entry.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    // Deleting the item moves it to the trash.
    std::wstring lnk = Win(Applications() / "KDX" / "Manager.lnk");
    // The caller still names a .lnk file; the entry that goes is the .desktop file of the same
    // base name.
    op.DeleteItem(lnk.data());
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_TRUE(fs::exists(root / "data" / "Trash" / "files" / "Manager.desktop"));

    // A group name that would reach outside its folder removes nothing.
    op.DeleteGroup(const_cast<wchar_t*>(L".."));
    op.DeleteGroup(const_cast<wchar_t*>(L"KDX\\..\\.."));
    EXPECT_TRUE(fs::is_directory(Applications() / "KDX"));
    EXPECT_FALSE(op.CreateGroup(L"../escape"));
    op.DeleteGroup(const_cast<wchar_t*>(L"KDX"));
    EXPECT_FALSE(fs::exists(Applications() / "KDX"));
    EXPECT_TRUE(fs::is_directory(Applications()));
}

TEST_F(ShortcutTest, DesktopAndFileShortcuts) {
    const std::wstring target = Win(root / "opt" / "KDXManager");
    // Neither the Bureau folder nor the target exists yet. Path is filled with the target's parent
    // folder.
    ASSERT_TRUE(ZBShortcutOperation::CreateDesktopShotCut(L"门禁管理", target.c_str()));
    const fs::path entry = root / "Bureau" / "门禁管理.desktop";
    ASSERT_TRUE(fs::exists(entry));
    const std::string text = Read(entry);
    EXPECT_NE(text.find("Path=" + (root / "opt").string() + "\n"), std::string::npos);
    EXPECT_NE(text.find("Name=门禁管理\n"), std::string::npos);

    // Quotes, dollars, backslashes and per cents cannot change what Exec runs.
    ZBShortcutOperation op;
    const std::wstring odd = Win(root / "opt" / "say \"hi\" $HOME 100%");
    const std::wstring folder = Win(root / "links");
    // With no name given, the entry is named after the target, and its file name keeps the special
    // characters unescaped.
    ASSERT_TRUE(op.CreateFileShortcut(odd.c_str(), folder.c_str(), nullptr, nullptr, 0, L"line one\nline two", 3));
    const std::string oddText = Read(root / "links" / "say \"hi\" $HOME 100%.desktop");
    // Escaping happens twice: quoting for Exec puts one backslash before a quote or dollar, and
    // the string rules of desktop entries double it. A per cent is doubled because a single one
    // starts a field code.
    const std::string exec = "Exec=\"" + (root / "opt").string() + "/say \\\\\"hi\\\\\" \\\\$HOME 100%%\"\n";
    EXPECT_NE(oddText.find(exec), std::string::npos) << oddText;
    // The line break is stored as a backslash and an n; a real one would let the description start
    // a new key.
    EXPECT_NE(oddText.find("Comment=line one\\nline two\n"), std::string::npos);
    EXPECT_NE(oddText.find("X-KDX-ShowCmd=3\n"), std::string::npos);
    EXPECT_FALSE(op.CreateFileShortcut(odd.c_str(), nullptr, L"x.lnk", nullptr, 0, nullptr, 1));

    wchar_t path[MAX_PATH] = {};
    EXPECT_TRUE(ZBShortcutOperation::GetSpecialPath(path, 0x001A));  // application data: the config folder
    EXPECT_EQ(kdx::MapPath(path), (root / "config").string());
    EXPECT_FALSE(ZBShortcutOperation::GetSpecialPath(path, 0x0025));  // the Windows system folder: none
    wchar_t quick[MAX_PATH] = {};
    EXPECT_TRUE(ZBShortcutOperation::GetIEQuickLaunchPath(quick, MAX_PATH));
    // A buffer of 10 characters cannot hold the path, and the call reports failure.
    EXPECT_FALSE(ZBShortcutOperation::GetIEQuickLaunchPath(quick, 10));
    op.GetMenuStartPath(path);
    EXPECT_EQ(kdx::MapPath(path), Applications().string());
    // This switches the object's group folder to the desktop, as CreateGroup does for a group.
    op.GetDeskTopGroup();
    EXPECT_EQ(kdx::MapPath(op.GroupFolder()), (root / "Bureau").string());
}
