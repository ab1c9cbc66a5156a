// The record pages' windows headless, without a server: the leave category
// editor refusing on OK with one message in the order of its checks (a
// table), what it hands back when it accepts, the stored values it shows
// when editing, and the leave category page as drawn (reference picture).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZBFC/tests/zbfc_test_support.h"
#include "manager/attendance/records/LeaveCategoryPane.h"
#include "platform/base/codepage.h"
#include "platform/mfc/afxwin.h"
#include "manager/schedules/tests/HeadlessPages.h"
#include "platform/ui/tests/headless.h"

namespace {

CWinApp theApp(L"RecordPagesTest");
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new zbtest::AppEnvironment);

using namespace attendance;

using namespace attendance_test;
using RecordWindows = HeadlessPages;

LEAVE_CATEGORY_UNIT Category(int32_t id, const char* name, float minunit = 1.0f, int unittype = 0) {
    LEAVE_CATEGORY_UNIT c{};
    c.id = id;
    CopyRecordText(c.name, name);
    c.minunit = minunit;
    c.unittype = unittype;
    CopyRecordText(c.notation, "-");
    return c;
}

TEST_F(RecordWindows, CategoryEditorRefusesInOrderAndKeepsItsValues) {
    const LEAVE_CATEGORY_UNIT list[] = {Category(1, "Annual"), Category(2, "Sick")};
    struct Case {
        std::wstring name, minUnit, notation;
        std::wstring message;  // empty: accepted
        std::wstring nameAfter;
    };
    const std::wstring tooLongName = Lang(559) + L"\r\n" + Lang(416) + L"31";
    const std::wstring tooLongNotation = Lang(565) + L"\r\n" + Lang(416) + L"4";
    const std::wstring range = L"?";  // the public text's wording is the language file's
    const Case cases[] = {
        {L"  ", L"1.0", L"-", Lang(145), L"Sick"},  // the last accepted name comes back
        {std::wstring(32, L'n'), L"1.0", L"-", tooLongName, std::wstring(32, L'n')},
        {std::wstring(31, L'n'), L"0.5", L"-", range, std::wstring(31, L'n')},
        {L"Paid", L"", L"-", range, L"Paid"},
        {L"Paid", L"1,5", L"-", range, L"Paid"},
        {L"Paid", L"9999.1", L"-", range, L"Paid"},
        {L"Paid", L"1.0", L"NOTE5", tooLongNotation, L"Paid"},
        {L" Annual ", L"1.0", L"-", Lang(513), L"Annual"},
        {L" Sick ", L"9999.0", L"", L"", L"Sick"},  // its own name
        {std::wstring(31, L'n'), L"1..", L"ABCD", L"", std::wstring(31, L'n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kdx::WideToUtf8(c.name) + " " + kdx::WideToUtf8(c.minUnit));
        Messages().clear();
        CLeavePramaDlg dlg(0, list, 2, nullptr);
        dlg.values = FromLeaveCategory(list[1]);
        dlg.editedId = 2;
        ASSERT_TRUE(dlg.Create(CLeavePramaDlg::IDD, nullptr));
        Put(dlg, kLcName, c.name);
        Put(dlg, kLcMinUnit, c.minUnit);
        Put(dlg, kLcNotation, c.notation);
        dlg.OnOK();
        if (c.message.empty()) {
            EXPECT_TRUE(Messages().empty());
        } else {
            ASSERT_EQ(Messages().size(), 1u);
            if (c.message != range) {
                EXPECT_EQ(Messages()[0], c.message);
            }
        }
        EXPECT_EQ(Text(dlg, kLcName), c.nameAfter);
        EXPECT_EQ(Text(dlg, kLcMinUnit), c.minUnit);
        dlg.DestroyWindow();
    }
}

TEST_F(RecordWindows, EditingShowsTheStoredValuesAndHandsBackTheChoices) {
    // Stored by another client below the minimum unit: shown, and refused.
    const LEAVE_CATEGORY_UNIT stored = Category(3, "Old", 0.5f, 1);
    CLeavePramaDlg dlg(0, &stored, 1, nullptr);
    dlg.values = FromLeaveCategory(stored);
    dlg.editedId = 3;
    ASSERT_TRUE(dlg.Create(CLeavePramaDlg::IDD, nullptr));
    EXPECT_EQ(Text(dlg, kLcName), L"Old");
    EXPECT_EQ(Text(dlg, kLcMinUnit), L"0.5");
    EXPECT_EQ(Text(dlg, kLcNotation), L"-");
    EXPECT_FALSE(dlg.GetDlgItem(kLcMinUnit)->IsWindowVisible());
    dlg.OnOK();
    EXPECT_EQ(Messages().size(), 1u);

    Messages().clear();
    Put(dlg, kLcMinUnit, L"2.5");
    dlg.SendDlgItemMessage(kLcUnit, CB_SETCURSEL, 0, 0);
    dlg.SendDlgItemMessage(kLcFull, CB_SETCURSEL, 1, 0);
    dlg.OnOK();
    EXPECT_TRUE(Messages().empty());
    const LEAVE_CATEGORY_UNIT record = ToLeaveCategory(dlg.values);
    EXPECT_STREQ(record.name, "Old");
    EXPECT_FLOAT_EQ(record.minunit, 2.5f);
    EXPECT_EQ(record.unittype, 0);
    EXPECT_EQ(record.rounding, 1);
    dlg.DestroyWindow();

    // A new category starts with hour, no, "1.0" and "-".
    CLeavePramaDlg add(1, &stored, 1, nullptr);
    ASSERT_TRUE(add.Create(CLeavePramaDlg::IDD, nullptr));
    EXPECT_EQ(Text(add, kLcName), L"");
    EXPECT_EQ(Text(add, kLcMinUnit), L"1.0");
    EXPECT_EQ(Text(add, kLcNotation), L"-");
    EXPECT_EQ(add.SendDlgItemMessage(kLcUnit, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(add.SendDlgItemMessage(kLcFull, CB_GETCURSEL, 0, 0), 0);
    add.DestroyWindow();
}

TEST_F(RecordWindows, LeaveCategoryPageAsDrawn) {
    HWND host = uitest::Painted::Create(WS_POPUP | WS_VISIBLE, 20, 20, 620, 200);
    CLeavePane page;
    ASSERT_TRUE(page.Create(CLeavePane::IDD, CWnd::FromHandle(host)));
    page.MoveWindow(0, 0, 620, 200);
    page.ShowWindow(SW_SHOW);
    EXPECT_FALSE(page.GetDlgItem(1018)->IsWindowVisible());
    AddRow(page.List(), {L"1", L"Annual", Lang(494)}, 0);
    AddRow(page.List(), {L"2", L"Sick", L""}, 0);
    uitest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(host, "leave_category_page"));
    // Enter and Escape leave the embedded page open; a row without a record does nothing.
    page.SendMessage(WM_COMMAND, IDOK, 0);
    page.SendMessage(WM_COMMAND, IDCANCEL, 0);
    page.SendMessage(WM_COMMAND, 2026, 1);
    page.SendMessage(WM_COMMAND, 2027, 5);
    EXPECT_TRUE(page.IsWindowVisible());
    EXPECT_TRUE(Messages().empty());
    page.DestroyWindow();
    DestroyWindow(host);
    uitest::Pump();
}

}  // namespace
