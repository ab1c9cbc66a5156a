// The server's windows (the configuration dialog and the tray menu) in each
// language: every caption, label and menu item comes whole from the selected
// language file (none empty, no place-holder of dots, no raw key, no Chinese
// with English selected).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TestPaths.h"
#include "common/CLanguage.h"
#include "common/tip/RectangleTip.h"
#include "platform/base/codepage.h"
#include "platform/ui/winuser_controls.h"
#include "platform/ui/winuser_menu.h"
#include "server/app/ListenConfig.h"
#include "server/app/ServerConfig.h"
#include "server/db/AdoDatabase.h"
#include "server/db/Schema.h"

namespace {

namespace fs = std::filesystem;

// Checks the texts of the configuration dialog and the tray menu once per language, against a
// temporary program folder whose config.ini selects that language. The fixture builds the folder
// and reloads the language singleton from it; the test then creates the dialog over an in-memory
// database and loads the menu. Faults walks a menu and its submenus and returns one line per bad
// item, which the test joins to the dialog's own faults.
std::string Faults(HMENU menu, bool english) {
    std::string out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[256] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
        // A popup item also has no usable command id, so the submenu test keeps it from being
        // skipped as a separator.
        if (GetMenuItemID(menu, i) == 0 && !GetSubMenu(menu, i)) continue;  // a separator
        const std::string fault = CLanguage::ShownTextFault(text, english);
        // An empty caption counts as a fault by itself, whatever ShownTextFault answers for it.
        if (!*text || !fault.empty()) out += "menu item '" + kdx::WideToUtf8(text) + "' " + fault + "\n";
        if (HMENU sub = GetSubMenu(menu, i)) out += Faults(sub, english);
    }
    return out;
}

class ServerWindowsLanguage : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's name over the X's, so this must be a writable array.
        char tmpl[] = "/tmp/kdx-server-language-XXXXXX";
        home_ = mkdtemp(tmpl);
        fs::create_directories(home_ / "Data");
        fs::create_directory_symlink(fs::path(kdx_test::BinDir()) / "language", home_ / "language");
        std::ofstream(home_ / "Data" / "config.ini") << "[Selected Language]\r\nLanguage ID=" << GetParam() << "\r\n";
        setenv("KDX_HOME", home_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
        // The instance is shared by the whole process: dropping it here makes the next instance()
        // a new one, created after the folder and KDX_HOME are in place.
        CLanguage::DeleteInstance();
        CLanguage* lang = CLanguage::instance();
        lang->SetSecondProgramId(1);
        lang->InitLanguage(CLanguage::kServerProgram, nullptr);
    }
    void TearDown() override {
        CLanguage::DeleteInstance();
        unsetenv("KDX_HOME");
        fs::remove_all(home_);
    }
    fs::path home_;
};

TEST_P(ServerWindowsLanguage, ConfigDialogAndTrayMenuShowOnlyTheSelectedLanguage) {
    const bool english = GetParam() == 1033;
    // Without a loaded language the checks below would say nothing about its texts, so the test
    // stops here.
    ASSERT_TRUE(CLanguage::instance()->IsLanguageLoaded());

    CAdoDatabase db;
    ASSERT_TRUE(DbOpen(db, BuildConnectionString(L":memory:")));
    ASSERT_TRUE(CreateSchema(db, DbFile::kSystemData));
    ListenSettings inForce;
    LoadNetworkCfg(db, inForce);
    CRectangleTipCtrl tip;
    // The context holds plain pointers to inForce, db and tip; they are declared before the dialog
    // and so outlive it.
    CServerConfig::Context c;
    c.inForce = &inForce;
    c.db = &db;
    c.tip = &tip;
    c.caption = L"KDXServer";
    c.ownAddresses = [] { return std::vector<std::wstring>{}; };
    CServerConfig dialog(c);
    ASSERT_TRUE(dialog.Create(CServerConfig::IDD, nullptr));

    std::string faults;
    // Collects faults instead of failing at once, so one run names every bad control.
    auto check = [&](HWND window, bool required) {
        wchar_t text[256] = {};
        GetWindowTextW(window, text, 256);
        const std::string fault = CLanguage::ShownTextFault(text, english);
        if ((required && !*text) || !fault.empty())
            faults +=
                "control " + std::to_string(GetDlgCtrlID(window)) + " '" + kdx::WideToUtf8(text) + "' " + fault + "\n";
    };
    check(dialog.m_hWnd, true);
    // The three labels (1281 to 1283), the check box, the storage button and OK and Cancel.
    for (int id : {1281, 1282, 1283, CServerConfig::IDC_AUTOSTART, CServerConfig::IDC_STORAGE_SERVICE, IDOK, IDCANCEL})
        check(GetDlgItem(dialog.m_hWnd, id), true);
    dialog.DestroyWindow();

    HMENU menu = LoadMenuW(nullptr, MAKEINTRESOURCEW(129));
    ASSERT_NE(menu, nullptr);
    // The items must be translated before Faults reads them.
    CLanguage::instance()->TranslateSubMenu(menu, L"129", L"");
    faults += Faults(menu, english);
    DestroyMenu(menu);
    // Comparing with the empty text makes a failure print the whole list.
    EXPECT_EQ(faults, "");
}

INSTANTIATE_TEST_SUITE_P(Languages, ServerWindowsLanguage, ::testing::Values(1033, 2052),
                         [](const auto& info) { return info.param == 1033 ? "english" : "chinese"; });

}  // namespace
