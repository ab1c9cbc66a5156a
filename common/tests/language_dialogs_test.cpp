// Dialog translation and the message-box button hook, on headless windows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/CLanguage.h"
#include "platform/ui/winuser.h"
#include "platform/ui/winuser_input.h"

namespace fs = std::filesystem;

namespace {

// Exercises dialog translation against a throwaway home directory holding a small language file
// and a configuration that selects it. The fixture prepares the files, drops the language
// singleton and registers the window classes; each test then fetches a new instance and calls
// SetInitLang before using it. One test translates a dialog directly by its number, the other
// sends WM_INITDIALOG and lets the installed hook rename the buttons.
std::wstring TextOf(HWND w) {
    wchar_t buf[256] = {};
    GetWindowTextW(w, buf, 256);
    return buf;
}

class LanguageDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the path keeps test processes running at the same time out of each
        // other's files.
        home = fs::temp_directory_path() / ("kdx-langdlg-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home / "language");
        fs::create_directories(home / "Data");
        ::setenv("KDX_HOME", home.c_str(), 1);
        std::ofstream(home / "language" / "english.lan")
            << "2-292-0=Server settings\n2-292-1281=Listen address\n0-0-100076=Abort\n";
        std::ofstream(home / "Data" / "config.ini") << "[Selected Language]\r\nLanguage ID=1033\r\n";
        // An instance left from an earlier test would still hold that test's state, so it goes
        // once the new files are in place.
        CLanguage::DeleteInstance();

        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"KdxLangTestChild";
        RegisterClassExW(&wc);
        wc.lpszClassName = L"#32770";
        RegisterClassExW(&wc);  // may exist already: the dialog class of the window layer
    }
    void TearDown() override {
        // Only top-level windows are listed, because destroying a parent destroys its children
        // too.
        for (HWND w : windows) DestroyWindow(w);
        CLanguage::DeleteInstance();
        ::unsetenv("KDX_HOME");
        fs::remove_all(home);
    }
    HWND Dialog(const wchar_t* title) {
        HWND d = CreateWindowExW(0, L"#32770", title, WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
        windows.push_back(d);
        return d;
    }
    HWND Child(HWND parent, int id, const wchar_t* text) {
        return CreateWindowExW(0, L"KdxLangTestChild", text, WS_CHILD, 0, 0, 10, 10, parent,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
    fs::path home;
    std::vector<HWND> windows;
};

}  // namespace

TEST_F(LanguageDialogs, ControlsAndCaptionTakeTheirKeysOthersKeepTheirText) {
    CLanguage* lang = CLanguage::instance();
    lang->SetInitLang(nullptr);
    ASSERT_TRUE(lang->IsLanguageLoaded());
    HWND dlg = Dialog(L"Server Config");
    ASSERT_NE(dlg, nullptr);
    HWND label = Child(dlg, 1281, L"监听IP");
    // The language file has no 2-292-1282 key, so this control must keep its text, while 1281
    // beside it is translated.
    HWND port = Child(dlg, 1282, L"端口");
    lang->TranslateDialog(dlg, 292);
    EXPECT_EQ(TextOf(dlg), L"Server settings");
    EXPECT_EQ(TextOf(label), L"Listen address");
    EXPECT_EQ(TextOf(port), L"端口");
}

TEST_F(LanguageDialogs, TheHookRenamesTheStandardButtonsOfEveryDialog) {
    CLanguage* lang = CLanguage::instance();
    lang->SetInitLang(nullptr);  // installs the hook for this thread
    HWND box = Dialog(L"box");
    // The ids 1, 2 and 6 are the standard IDOK, IDCANCEL and IDYES.
    HWND ok = Child(box, 1, L"x");
    HWND cancel = Child(box, 2, L"y");
    HWND yes = Child(box, 6, L"Yes!");
    SendMessageW(box, WM_INITDIALOG, 0, 0);
    EXPECT_EQ(TextOf(ok), L"OK");         // no public string 100075: the fallback
    EXPECT_EQ(TextOf(cancel), L"Abort");  // public string 100076
    EXPECT_EQ(TextOf(yes), L"Yes!");      // no public string 100038: kept

    // Other window classes are left alone.
    HWND other =
        CreateWindowExW(0, L"KdxLangTestChild", L"plain", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    windows.push_back(other);
    // This child has the same id as an OK button, so its unchanged text shows that the parent's
    // window class decides, not the id alone.
    HWND otherOk = Child(other, 1, L"keep");
    SendMessageW(other, WM_INITDIALOG, 0, 0);
    EXPECT_EQ(TextOf(otherOk), L"keep");
}
