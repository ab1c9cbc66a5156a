// Menu translation: texts from the language file's menu keys (commands by
// id, pop-ups by position, nested pop-ups under their parent's key), and,
// without a language file, from the program's menu resource 129
// (language_menus_test.rc).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/CLanguage.h"
#include "platform/ui/winuser_menu.h"

namespace fs = std::filesystem;

namespace {

// Checks both sources of menu texts, the keys of a language file and the program's own menu
// resource. The fixture loads menu 129 and keeps handles to its first pop-up and the pop-up nested
// in that; each test writes a language file and a locale through Language(), which then
// initializes a new singleton. The results are read back from the live menus by position or by
// command id.
std::wstring TextAt(HMENU menu, UINT item, UINT flags) {
    wchar_t buf[128] = {};
    GetMenuStringW(menu, item, buf, 128, flags);
    return buf;
}

class LanguageMenus : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::temp_directory_path() / ("kdx-langmenu-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home / "language");
        fs::create_directories(home / "Data");
        ::setenv("KDX_HOME", home.c_str(), 1);
        CLanguage::DeleteInstance();
        menu = LoadMenuW(nullptr, MAKEINTRESOURCEW(129));
        ASSERT_NE(menu, nullptr);
        // GetSubMenu counts positions from zero, separators included, so the nested pop-up at 2
        // follows the command at 0 and the separator at 1.
        tray = GetSubMenu(menu, 0);
        more = GetSubMenu(tray, 2);
    }
    void TearDown() override {
        // Destroys the attached pop-ups as well, so tray and more must not be destroyed
        // separately.
        DestroyMenu(menu);
        CLanguage::DeleteInstance();
        ::unsetenv("KDX_HOME");
        fs::remove_all(home);
    }
    // Writes both files before InitLanguage runs, since the language is chosen and loaded from
    // them. Passing an empty text with locale 0 gives the state without a language.
    CLanguage* Language(const char* lanText, int localeId) {
        std::ofstream(home / "language" / "english.lan") << lanText;
        std::ofstream(home / "Data" / "config.ini") << "[Selected Language]\r\nLanguage ID=" << localeId << "\r\n";
        CLanguage* lang = CLanguage::instance();
        lang->InitLanguage(CLanguage::kServerProgram, nullptr);
        return lang;
    }
    fs::path home;
    HMENU menu = nullptr, tray = nullptr, more = nullptr;
};

// A pop-up has no command id, so its key spells the path of positions: |0 is the first entry of
// the menu, and |0|2 the entry at position 2 inside that pop-up.
TEST_F(LanguageMenus, KeysNameCommandsAndPopupsByPosition) {
    CLanguage* lang = Language(
        "2-129-|0=Tray\n"
        "2-129-32775=Settings\n"
        "2-129-|0|2=More\n"
        "2-129-32777=Storage service\n"
        "2-129-32772=Exit\n"
        "2-130-32775=Another menu's\n"  // another menu name
        "1-129-32775=The client's\n",   // the second program's key format is not this program's
        1033);
    ASSERT_TRUE(lang->IsLanguageLoaded());
    lang->TranslateSubMenu(menu, L"129", L"");
    EXPECT_EQ(TextAt(menu, 0, MF_BYPOSITION), L"Tray");
    EXPECT_EQ(TextAt(tray, 0, MF_BYPOSITION), L"Settings");
    EXPECT_EQ(TextAt(tray, 1, MF_BYPOSITION), L"");  // the separator stays one
    EXPECT_NE(GetMenuState(tray, 1, MF_BYPOSITION) & MF_SEPARATOR, 0u);
    EXPECT_EQ(TextAt(tray, 2, MF_BYPOSITION), L"More");
    EXPECT_EQ(TextAt(more, 0, MF_BYPOSITION), L"Storage service");
    EXPECT_EQ(TextAt(tray, 3, MF_BYPOSITION), L"Exit");
    EXPECT_NE(GetMenuState(tray, 32772, MF_BYCOMMAND) & MF_GRAYED, 0u);  // only the text changed
}

TEST_F(LanguageMenus, MissingKeysKeepTheirTexts) {
    CLanguage* lang = Language("2-129-32777=Storage service\n", 1033);
    // Passes nullptr as the last argument where the other tests pass an empty string; both must
    // work.
    lang->TranslateSubMenu(menu, L"129", nullptr);
    EXPECT_EQ(TextAt(menu, 0, MF_BYPOSITION), L"托盘");
    EXPECT_EQ(TextAt(tray, 0, MF_BYPOSITION), L"配置");
    EXPECT_EQ(TextAt(more, 0, MF_BYPOSITION), L"Storage service");
    lang->TranslateSubMenu(nullptr, L"129", L"");  // nothing to do, nothing breaks
}

TEST_F(LanguageMenus, WithoutALanguageTheResourceTextsReturn) {
    CLanguage* lang = Language("", 0);
    ASSERT_FALSE(lang->IsLanguageLoaded());
    // A menu whose texts were changed, and one shaped differently.
    ModifyMenuW(tray, 32775, MF_BYCOMMAND | MF_STRING, 32775, L"x");
    ModifyMenuW(more, 0, MF_BYPOSITION | MF_STRING, 32777, L"y");
    MENUITEMINFOW mii{};
    // Windows structures of this kind carry their own size, which must be set before the call.
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_STRING;
    wchar_t z[] = L"z";
    mii.dwTypeData = z;
    // With MIIM_STRING alone in the mask only the text changes, so the nested pop-up stays
    // attached to the item.
    SetMenuItemInfoW(tray, 2, TRUE, &mii);
    lang->LoadMenuText(menu);
    EXPECT_EQ(TextAt(tray, 0, MF_BYPOSITION), L"配置");
    EXPECT_EQ(TextAt(tray, 2, MF_BYPOSITION), L"更多");
    EXPECT_EQ(TextAt(more, 0, MF_BYPOSITION), L"存储服务");

    // Here command 32772 sits at position 0, but in the resource it is at position 3 of the
    // pop-up, so its text can only be found by id. Command 999 is not in the resource and keeps
    // its text.
    HMENU small = CreatePopupMenu();
    AppendMenuW(small, MF_STRING, 32772, L"q");
    AppendMenuW(small, MF_STRING, 999, L"other");
    lang->LoadMenuText(small);
    EXPECT_EQ(TextAt(small, 32772, MF_BYCOMMAND), L"退出");
    EXPECT_EQ(TextAt(small, 999, MF_BYCOMMAND), L"other");
    // This menu is not attached to the fixture's menu, so TearDown would not free it.
    DestroyMenu(small);
}

}  // namespace
