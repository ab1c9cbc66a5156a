// The late statistics' options dialog headless: defaults without a
// settings section, a stored 0 read as its default, the limit rule (digits
// only, 1 to 1440) refusing with the range message and the dialog open,
// and a confirmed cumulative choice stored and checked at the next opening.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ZBFC/tests/zbfc_test_support.h"
#include "manager/attendance/PreLateSummaryDlg.h"
#include "platform/base/codepage.h"
#include "platform/mfc/afxwin.h"
#include "platform/ui/tests/headless.h"

namespace {

// Each test writes its own settings file, builds the dialog on that path, works it through control
// ids and WM_COMMAND, and then reads the controls or the file's text. The settings file is the
// only state that passes from one dialog to the next. TestDlg collects refusals in a list, so a
// test can check which field was refused without answering a message.
CWinApp theApp(L"LateOptionsTest");
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new zbtest::AppEnvironment);

class TestDlg : public CPreLateSummaryDlg {
public:
    using CPreLateSummaryDlg::CPreLateSummaryDlg;
    std::vector<UINT> errors;

protected:
    // Does not call the base version, so a refusal leaves nothing but the id of the refused edit.
    void ShowRangeError(UINT editId) override { errors.push_back(editId); }
};

struct Settings {
    // The process id keeps parallel runs apart. Within one process the name repeats, so only one
    // Settings may exist at a time.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kdx-late-" + std::to_string(::getpid()) + ".ini");
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // dialog reads it.
    explicit Settings(const std::string& text) { std::ofstream(path) << text; }
    ~Settings() { std::filesystem::remove(path); }
    std::wstring W() const { return kdx::Utf8ToWide(path.string()); }
    // Opens the file anew on each call and so sees what a dialog has stored since.
    std::string Text() const {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

CString Text(CWnd& w, int id) {
    CString s;
    w.GetDlgItemText(id, s);
    return s;
}

TEST(LateOptions, DefaultsAndAStoredZero) {
    for (const char* file : {"", "[LateSummary]\r\nLateDuraionLimitInDay=0\r\nLateDuraionLimitInMonth=0\r\n"}) {
        SCOPED_TRACE(file);
        Settings settings(file);
        TestDlg dlg(settings.W());
        ASSERT_TRUE(dlg.Create(CPreLateSummaryDlg::IDD, nullptr));
        EXPECT_EQ(std::wstring(Text(dlg, 1536)), L"30");
        EXPECT_EQ(std::wstring(Text(dlg, 1537)), L"40");
        EXPECT_TRUE(dlg.IsDlgButtonChecked(1538));
        EXPECT_FALSE(dlg.IsDlgButtonChecked(1539));
        // Both runs must show the same values, so one picture comparison is enough.
        if (*file == 0) {
            dlg.ShowWindow(SW_SHOW);
            uitest::Pump();
            EXPECT_TRUE(uitest::MatchesReference(dlg.GetSafeHwnd(), "late_options"));
        }
        dlg.DestroyWindow();
    }
}

TEST(LateOptions, LimitsOutsideTheRuleAreRefused) {
    struct Case {
        const wchar_t* day;
        const wchar_t* cumulative;
        UINT refused;  // 0: accepted
    };
    // Each limit fails one past its end (1441), and a typed 0 is refused although a stored 0 is
    // read as the default. "30 " fails for its trailing space. The last two rows accept both ends,
    // 1 and 1440, in either field.
    const Case cases[] = {{L"1441", L"40", 1536}, {L"-5", L"40", 1536}, {L"30 ", L"40", 1536}, {L"", L"40", 1536},
                          {L"30", L"1441", 1537}, {L"30", L"0", 1537},  {L"1", L"1440", 0},    {L"1440", L"1", 0}};
    for (const Case& c : cases) {
        Settings settings("");
        TestDlg dlg(settings.W());
        ASSERT_TRUE(dlg.Create(CPreLateSummaryDlg::IDD, nullptr));
        dlg.SetDlgItemText(1536, c.day);
        dlg.SetDlgItemText(1537, c.cumulative);
        // SendMessage returns after the OK handler has run, so the errors and the file can be
        // checked at once.
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
        if (c.refused != 0) {
            EXPECT_EQ(dlg.errors, std::vector<UINT>{c.refused}) << kdx::WideToUtf8(c.day);
            EXPECT_EQ(settings.Text(), "");  // nothing stored
        } else {
            EXPECT_TRUE(dlg.errors.empty());
            EXPECT_NE(settings.Text().find("LateDuraionLimitInDay=" + kdx::WideToUtf8(c.day)), std::string::npos);
        }
        dlg.DestroyWindow();
    }
}

TEST(LateOptions, TheCumulativeChoiceIsKeptForTheNextOpening) {
    Settings settings("");
    {
        TestDlg dlg(settings.W());
        ASSERT_TRUE(dlg.Create(CPreLateSummaryDlg::IDD, nullptr));
        dlg.ShowWindow(SW_SHOW);
        // The cumulative choice by a click on its radio button.
        CRect r;
        dlg.GetDlgItem(1539)->GetWindowRect(&r);
        // The point is in screen coordinates, as GetWindowRect gives them: 5 pixels inside the
        // left edge at half height. The dialog must be visible for it.
        uitest::Click(POINT{r.left + 5, r.top + r.Height() / 2});
        uitest::Pump();
        ASSERT_TRUE(dlg.IsDlgButtonChecked(1539));
        dlg.SetDlgItemText(1537, L"90");
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
        EXPECT_EQ(dlg.m_mode, 1);
        dlg.DestroyWindow();
    }
    EXPECT_NE(settings.Text().find("LateSummaryType=1"), std::string::npos) << settings.Text();
    TestDlg again(settings.W());
    ASSERT_TRUE(again.Create(CPreLateSummaryDlg::IDD, nullptr));
    EXPECT_TRUE(again.IsDlgButtonChecked(1539));
    EXPECT_EQ(std::wstring(Text(again, 1537)), L"90");
    again.DestroyWindow();
}

}  // namespace
