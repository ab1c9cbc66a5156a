// CFileDialog driven by keys from a second thread, as a user would: MFC
// filter strings, the chosen path's parts, the save dialog without an
// overwrite prompt, cancelling, and several files walked by position.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/base/paths.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/ui/tests/headless.h"

namespace {
namespace fs = std::filesystem;

// Each test builds a CFileDialog, hands a script to a second thread and then blocks in DoModal on
// its own thread, while the script waits for the window by title and injects text and keys until
// the dialog closes. SetUp makes a directory tree for this process and keeps its mapped names in
// folder_ and reports_, which serve both as initial directories and as the expected results. Drive
// has to come before DoModal, because the script is what ends the modal loop. TearDown joins the
// thread before it deletes the tree.
class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kdx-mfc-filedialog-" + std::to_string(getpid()));
        // Process ids get reused, so a tree left behind under the same name is cleared before the
        // new one is made.
        fs::remove_all(root_);
        fs::create_directories(root_ / "报表");
        for (const char* f : {"报表/门禁.csv", "报表/记录.csv", "报表/说明.txt", "KDXManager Config.cfg"})
            std::ofstream(root_ / f) << "x";
        folder_ = kdx::UnmapPath(root_.string());
        reports_ = kdx::UnmapPath((root_ / "报表").string());
    }
    void TearDown() override {
        if (driver_.joinable()) driver_.join();
        fs::remove_all(root_);
    }

    // The script runs beside the dialog's modal loop.
    void Drive(std::function<void()> script) {
        // Assigning to a std::thread that is still joinable ends the process, so an earlier script
        // finishes first; the save test calls Drive twice.
        if (driver_.joinable()) driver_.join();
        driver_ = std::thread(std::move(script));
    }
    static void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(120)); }
    // Waits up to 10 s for a shown window with that title.
    static bool WaitFor(const std::wstring& title) {
        for (int i = 0; i < 100; ++i) {
            if (uitest::FindShown(title)) {
                // The window can be found before it is ready for input, hence one more pause
                // before the first key.
                Pause();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    static void Text(const std::wstring& s) {
        kdx::ui::InjectText(s);
        Pause();
    }
    static void Press(UINT vk) {
        // Down and up together make one keystroke; the pause lets the dialog take it before the
        // script goes on.
        kdx::ui::InjectKey(vk, true);
        kdx::ui::InjectKey(vk, false);
        Pause();
    }

    fs::path root_;
    std::wstring folder_, reports_;
    std::thread driver_;
};

TEST_F(FileDialogTest, OpenWithAnMfcFilterAndThePathsParts) {
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_NOCHANGEDIR, L"(*.csv)|*.csv|All Files (*.*)|*.*||");
    dlg.m_ofn.lpstrInitialDir = reports_.c_str();
    // Noted before the dialog runs, to check at the end that OFN_NOCHANGEDIR kept browsing from
    // moving the working directory.
    const fs::path cwd = fs::current_path();
    Drive([] {
        if (!WaitFor(L"Open")) return;
        Text(L"门禁.csv");
        Press(VK_RETURN);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK) << CommDlgExtendedError();
    EXPECT_EQ(std::wstring(dlg.GetPathName().GetString()), reports_ + L"\\门禁.csv");
    EXPECT_STREQ(dlg.GetFileName().GetString(), L"门禁.csv");
    EXPECT_STREQ(dlg.GetFileTitle().GetString(), L"门禁");
    EXPECT_STREQ(dlg.GetFileExt().GetString(), L"csv");
    EXPECT_EQ(std::wstring(dlg.GetFolderPath().GetString()), reports_);
    // Filters count from 1, so 1 is the *.csv pair.
    EXPECT_EQ(dlg.m_ofn.nFilterIndex, 1u);
    // One file: the position walk answers it once.
    void* position = dlg.GetStartPosition();
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(dlg.GetNextPathName(position), dlg.GetPathName());
    EXPECT_EQ(position, nullptr);
    EXPECT_EQ(fs::current_path(), cwd);
}

TEST_F(FileDialogTest, SaveWithoutPromptThenCancel) {
    // The export's form: a proposed name, no overwrite prompt.
    CFileDialog dlg(FALSE, nullptr, L"KDXManager Config.cfg", OFN_HIDEREADONLY | OFN_NOCHANGEDIR,
                    L"(*.cfg)|*.cfg|All Files (*.*)|*.*||");
    dlg.m_ofn.lpstrInitialDir = folder_.c_str();
    Drive([] {
        if (WaitFor(L"Save As")) Press(VK_RETURN);  // the file exists: no question asked
    });
    ASSERT_EQ(dlg.DoModal(), IDOK) << CommDlgExtendedError();
    EXPECT_EQ(std::wstring(dlg.GetPathName().GetString()), folder_ + L"\\KDXManager Config.cfg");
    EXPECT_STREQ(dlg.GetFileExt().GetString(), L"cfg");

    CFileDialog again(FALSE, L"cfg", nullptr, OFN_HIDEREADONLY | OFN_NOCHANGEDIR, L"(*.cfg)|*.cfg||");
    again.m_ofn.lpstrInitialDir = folder_.c_str();
    Drive([] {
        if (WaitFor(L"Save As")) Press(VK_ESCAPE);
    });
    EXPECT_EQ(again.DoModal(), IDCANCEL);
    // Zero here tells a user's cancel from a dialog that failed.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_TRUE(again.GetPathName().GetLength() == 0);
    EXPECT_EQ(again.GetStartPosition(), nullptr);
}

TEST_F(FileDialogTest, SeveralFilesWalkedByPosition) {
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST,
                    L"All Files (*.*)|*.*||");
    dlg.m_ofn.lpstrInitialDir = reports_.c_str();
    Drive([] {
        if (!WaitFor(L"Open")) return;
        // Several names go into the one edit field, each in quotes with a space between.
        Text(L"\"门禁.csv\" \"说明.txt\"");
        Press(VK_RETURN);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK) << CommDlgExtendedError();
    std::vector<std::wstring> paths;
    // GetNextPathName moves p on itself, so the loop has no step; p is null after the second path.
    for (void* p = dlg.GetStartPosition(); p;) paths.emplace_back(dlg.GetNextPathName(p).GetString());
    EXPECT_EQ(paths, (std::vector<std::wstring>{reports_ + L"\\门禁.csv", reports_ + L"\\说明.txt"}));
    EXPECT_EQ(std::wstring(dlg.GetPathName().GetString()), paths.front());
    EXPECT_EQ(std::wstring(dlg.GetFolderPath().GetString()), reports_);
}

}  // namespace
