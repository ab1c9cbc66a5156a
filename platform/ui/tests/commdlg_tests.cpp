// The common dialogs: their decisions as a table (filters, patterns, typed
// names, the result record), and the open, save and folder dialogs driven
// by keys from a second thread in a temporary folder tree with Chinese
// names, as a user would.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/src/commdlg/file_names.h"
#include "platform/ui/tests/headless.h"

using namespace uitest;
namespace fs = std::filesystem;

namespace {

// ---- decisions --------------------------------------------------------------------------------------
TEST(FileNames, FiltersPatternsAndTypedNames) {
    const wchar_t list[] = L"CSV (*.csv)\0*.csv\0Pictures\0*.jpg; *.PNG\0All Files (*.*)\0*.*\0\0";
    const auto filters = kdx::ui::fd::ParseFilters(list);
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[1].text, L"Pictures");
    EXPECT_EQ(filters[1].patterns, (std::vector<std::wstring>{L"*.jpg", L"*.PNG"}));
    // A filter list without its closing NUL pair is read only as far as allowed.
    const wchar_t cut[] = {L'A', 0, L'*', L'.', L'a', 0, L'B'};
    EXPECT_EQ(kdx::ui::fd::ParseFilters(cut, sizeof cut / sizeof cut[0]).size(), 1u);

    struct Case {
        const wchar_t* name;
        const wchar_t* pattern;
        bool match;
    } cases[] = {
        {L"report.CSV", L"*.csv", true},
        {L"report.csv.bak", L"*.csv", false},
        {L"门禁.csv", L"*.csv", true},
        {L"noext", L"*.*", true},
        {L"a.txt", L"?.txt", true},
        {L"ab.txt", L"?.txt", false},
        {L"data2024.log", L"data*.log", true},
        {L"x", L"*x*", true},
        {L"", L"*", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kdx::ui::fd::Matches(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
    EXPECT_TRUE(kdx::ui::fd::HasExtension(L"a.cfg"));
    EXPECT_FALSE(kdx::ui::fd::HasExtension(L".profile"));
    EXPECT_FALSE(kdx::ui::fd::HasExtension(L"dir.d\\name"));
    EXPECT_EQ(kdx::ui::fd::Resolve("/tmp/x", L"sub\\a.csv"), "/tmp/x/sub/a.csv");
    EXPECT_EQ(kdx::ui::fd::Resolve("/tmp/x", L"..\\y"), "/tmp/y");
    EXPECT_EQ(kdx::ui::fd::Resolve("/tmp/x", L"/etc//hosts"), "/etc/hosts");
    EXPECT_EQ(kdx::ui::fd::Resolve("/tmp/x", L"C:\\etc"), "/etc");
}

TEST(FileNames, ResultRecordAndRoom) {
    wchar_t file[64] = {}, title[8] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = file;
    ofn.nMaxFile = 64;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = 8;
    DWORD error = 0;
    ASSERT_TRUE(kdx::ui::fd::WriteResult(&ofn, {"/data/报表/门禁.csv"}, &error));
    EXPECT_STREQ(file, L"C:\\data\\报表\\门禁.csv");
    EXPECT_EQ(ofn.nFileOffset, 11);
    EXPECT_EQ(ofn.nFileExtension, 14);
    EXPECT_STREQ(title, L"门禁.csv");
    // Several files: the folder, then the names.
    ASSERT_TRUE(kdx::ui::fd::WriteResult(&ofn, {"/d/a.txt", "/d/b.txt"}, &error));
    EXPECT_EQ(std::wstring(file, 14), std::wstring(L"C:\\d\0a.txt\0b.txt", 14));
    EXPECT_EQ(ofn.nFileOffset, 5);
    // No room: FNERR_BUFFERTOOSMALL and the size needed.
    ofn.nMaxFile = 5;
    EXPECT_FALSE(kdx::ui::fd::WriteResult(&ofn, {"/data/x.csv"}, &error));
    EXPECT_EQ(error, FNERR_BUFFERTOOSMALL);
    EXPECT_EQ(file[0], static_cast<wchar_t>(std::wstring(L"C:\\data\\x.csv").size() + 1));
}

// ---- driven by keys -----------------------------------------------------------------------------------
// A temporary tree: 报表/门禁.csv, 报表/记录.txt, 数据 2024/, a.csv,
// "KDXManager Config.cfg".
class CommonDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kdx-commdlg-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "报表");
        fs::create_directories(root_ / "数据 2024" / "子目录");
        for (const char* f : {"报表/门禁.csv", "报表/记录.txt", "a.csv", "KDXManager Config.cfg"})
            std::ofstream(root_ / f) << "x";
        owner_ = Painted::Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200);
        Pump();
    }
    void TearDown() override {
        if (driver_.joinable()) driver_.join();
        DestroyWindow(owner_);
        Pump();
        fs::remove_all(root_);
    }
    std::wstring Win(const fs::path& p) const { return kdx::UnmapPath(p.string()); }

    // The driver runs beside the modal loop: it waits for windows and types.
    void Drive(std::function<void()> script) {
        driver_ = std::thread([script = std::move(script)] { script(); });
    }
    static void Sleep() { std::this_thread::sleep_for(std::chrono::milliseconds(120)); }
    // The shown dialog with that title (a message box when `box`: it has a
    // Yes or OK button), or null after 10 s.
    static HWND WaitDialog(const std::wstring& title, bool box) {
        for (int i = 0; i < 100; ++i) {
            const HWND found = FindShown([&](HWND h) {
                wchar_t t[128] = {};
                GetWindowTextW(h, t, 128);
                const bool isBox =
                    GetDlgItem(h, IDYES) || (GetDlgItem(h, IDOK) && !GetDlgItem(h, 1152) && !GetDlgItem(h, 14145));
                return title == t && isBox == box;
            });
            if (found) {
                Sleep();
                return found;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return nullptr;
    }
    static void Keys(std::initializer_list<UINT> keys) {
        for (UINT vk : keys) {
            Type(vk);
            Sleep();
        }
    }
    static void Text(const std::wstring& s) {
        kdx::ui::InjectText(s);
        Sleep();
    }
    static std::wstring FolderShown(HWND dlg) {
        wchar_t t[512] = {};
        GetDlgItemTextW(dlg, 1137, t, 512);
        return t;
    }

    fs::path root_;
    HWND owner_ = nullptr;
    std::thread driver_;
};

TEST_F(CommonDialogTest, OpenByTypedNamesAndByTheList) {
    wchar_t file[MAX_PATH] = {}, title[64] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner_;
    ofn.lpstrFilter = L"(*.csv)\0*.csv\0All Files (*.*)\0*.*\0\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = 64;
    const std::wstring initial = Win(root_);
    ofn.lpstrInitialDir = initial.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_FILEMUSTEXIST;
    const fs::path cwd = fs::current_path();
    std::atomic<bool> sawMissing{false};
    // The folder is shown by its own path, not the form the program gets.
    const std::wstring reportFolder = kdx::Utf8ToWide((root_ / "报表").string());
    Drive([&] {
        HWND dlg = WaitDialog(L"Open", false);
        if (!dlg) return;
        // A folder's name opens it; a missing file is refused with a box.
        Text(L"报表");
        Keys({VK_RETURN});
        Text(L"门");
        Keys({VK_RETURN});
        if (HWND box = WaitDialog(L"Open", true)) {
            sawMissing = FolderShown(dlg) == reportFolder;
            (void)box;
            Keys({VK_RETURN});
        }
        // Backspace in the list goes up; the first entry is a folder; its
        // name, then a file's, chosen with Enter.
        WaitDialog(L"Open", false);
        Key(VK_SHIFT, true);
        Keys({VK_TAB});  // from the name box back to the list
        Key(VK_SHIFT, false);
        Keys({VK_BACK, VK_HOME, VK_RETURN});  // up to the root, into 报表 (the first folder)
        Keys({VK_END});                       // 门禁.csv (the .csv filter hides 记录.txt)
        Keys({VK_RETURN});
    });
    ASSERT_TRUE(GetOpenFileNameW(&ofn)) << CommDlgExtendedError();
    EXPECT_TRUE(sawMissing);
    EXPECT_EQ(std::wstring(file), Win(root_ / "报表" / "门禁.csv"));
    EXPECT_STREQ(title, L"门禁.csv");
    EXPECT_EQ(std::wstring(file + ofn.nFileOffset), L"门禁.csv");
    EXPECT_EQ(std::wstring(file + ofn.nFileExtension), L"csv");
    EXPECT_EQ(ofn.nFilterIndex, 1u);
    EXPECT_EQ(fs::current_path(), cwd);  // the current folder never changes
    EXPECT_TRUE(IsWindowEnabled(owner_));
}

TEST_F(CommonDialogTest, SaveAsksBeforeReplacingAndAddsTheDefaultExtension) {
    wchar_t file[MAX_PATH] = L"KDXManager Config.cfg";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner_;
    ofn.lpstrFilter = L"(*.cfg)\0*.cfg\0All Files (*.*)\0*.*\0\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrDefExt = L"cfg";
    const std::wstring initial = Win(root_);
    ofn.lpstrInitialDir = initial.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT;
    std::atomic<int> prompts{0};
    Drive([&] {
        if (!WaitDialog(L"Save As", false)) return;
        Keys({VK_RETURN});  // the proposed name exists: asked
        if (WaitDialog(L"Save As", true)) {
            ++prompts;
            Keys({VK_RIGHT, VK_RETURN});  // No
        }
        WaitDialog(L"Save As", false);
        Keys({VK_END});
        for (int i = 0; i < 25; ++i) Type(VK_BACK);
        Text(L"备份");
        Keys({VK_RETURN});
    });
    ASSERT_TRUE(GetSaveFileNameW(&ofn)) << CommDlgExtendedError();
    EXPECT_EQ(prompts.load(), 1);
    EXPECT_EQ(std::wstring(file), Win(root_ / "备份.cfg"));
    EXPECT_TRUE(fs::exists(root_ / "KDXManager Config.cfg"));
}

TEST_F(CommonDialogTest, SaveReplacesOnYesAndCancelLeavesTheRecord) {
    wchar_t file[MAX_PATH] = L"KDXManager Config.cfg";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner_;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    const std::wstring initial = Win(root_);
    ofn.lpstrInitialDir = initial.c_str();
    ofn.Flags = OFN_OVERWRITEPROMPT;
    Drive([&] {
        if (!WaitDialog(L"Save As", false)) return;
        Keys({VK_RETURN});
        if (WaitDialog(L"Save As", true)) Keys({VK_RETURN});  // Yes is the default
    });
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(std::wstring(file), Win(root_ / "KDXManager Config.cfg"));
    driver_.join();
    Drive([&] {
        if (WaitDialog(L"Save As", false)) Keys({VK_ESCAPE});
    });
    EXPECT_FALSE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(std::wstring(file), Win(root_ / "KDXManager Config.cfg"));
    // A record of the wrong size is refused at once.
    ofn.lStructSize = 12;
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
}

TEST_F(CommonDialogTest, FolderChosenByKeys) {
    kdx::ui::FolderChoice choice;
    choice.owner = owner_;
    choice.title = L"选择路径";
    choice.initial = Win(root_);
    std::vector<std::wstring> seen;
    choice.onSelection = [&](HWND, const std::wstring& f) { seen.push_back(f); };
    Drive([&] {
        if (!WaitDialog(L"Browse for Folder", false)) return;
        // The start folder is selected: open it, go down to its second
        // child (数据 2024), open that too and take its child.
        Keys({VK_RIGHT, VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN});
    });
    std::wstring chosen;
    ASSERT_TRUE(kdx::ui::ChooseFolder(choice, &chosen));
    EXPECT_EQ(chosen, Win(root_ / "数据 2024" / "子目录"));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), Win(root_));
    driver_.join();
    Drive([&] {
        if (WaitDialog(L"Browse for Folder", false)) Keys({VK_ESCAPE});
    });
    EXPECT_FALSE(kdx::ui::ChooseFolder(choice, &chosen));
}

}  // namespace
