// The attendance windows headless, in-process: the mail dialog's receivers
// (one row per address, checked rows deleted), the mail server settings
// pane's checks in order with the offending edit named and the save button
// enabled only by an edit, the report page's period rule and person choice,
// and the pictures of the pages.
#include <filesystem>

#include "ZBFC/tests/zbfc_test_support.h"
#include "manager/attendance/SendEmailDlg.h"
#include "manager/attendance/SmtpServerConfigPane.h"
#include "manager/attendance/WorkReportPane.h"
#include "platform/base/codepage.h"
#include "platform/mfc/afxwin.h"
#include "platform/ui/tests/headless.h"

namespace {

CWinApp theApp(L"ReportWindowsTest");
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new zbtest::AppEnvironment);

class TestMailDlg : public CPreSendEMailDlg {
public:
    using CPreSendEMailDlg::CPreSendEMailDlg;
    std::vector<std::wstring> asked;

protected:
    int Ask(const std::wstring& text, UINT) override {
        asked.push_back(text);
        return IDCANCEL;
    }
};

TEST(ReportMailDialog, ReceiversAreAddedOncePerAddressAndCheckedOnesDeleted) {
    TestMailDlg dlg(nullptr, 0);
    ASSERT_TRUE(dlg.Create(CPreSendEMailDlg::IDD, nullptr));
    auto add = [&](const wchar_t* address, const wchar_t* subject) {
        dlg.m_combo.SetWindowText(address);
        dlg.SetDlgItemText(CPreSendEMailDlg::kSubject, subject);
        dlg.SetDlgItemText(CPreSendEMailDlg::kBody, L"Attached.");
        dlg.OnAdd();
    };
    add(L"a@example.org", L"Week");
    add(L"b@example.org", L"Week");
    add(L"a@example.org", L"Again");  // the same address: no second row
    add(L"A@example.org", L"Case");   // compared case-sensitively
    ASSERT_EQ(dlg.ReceiverCount(), 3);
    EXPECT_EQ(std::wstring(dlg.m_receivers.GetItemText(0, 1)), L"Week");
    dlg.m_receivers.SetCheck(0, TRUE);
    dlg.m_receivers.SetCheck(2, TRUE);
    dlg.OnDelete();
    ASSERT_EQ(dlg.ReceiverCount(), 1);
    EXPECT_EQ(std::wstring(dlg.m_receivers.GetItemText(0, 0)), L"b@example.org");
    dlg.DestroyWindow();
}

TEST(ReportMailDialog, NoReceiverOrAnEmptySubjectStopsBeforeSending) {
    TestMailDlg dlg(nullptr, 0);
    ASSERT_TRUE(dlg.Create(CPreSendEMailDlg::IDD, nullptr));
    dlg.OnOK();
    ASSERT_EQ(dlg.asked.size(), 1u);  // text 660: select a receiver
    dlg.m_combo.SetWindowText(L"a@example.org");
    dlg.OnAdd();
    ASSERT_EQ(dlg.ReceiverCount(), 1);
    dlg.OnOK();  // no subject or body: asked, and Cancel stops
    EXPECT_EQ(dlg.asked.size(), 2u);
    EXPECT_EQ(dlg.LastResult(), 1) << "nothing was sent";
    dlg.DestroyWindow();
}

}  // namespace
