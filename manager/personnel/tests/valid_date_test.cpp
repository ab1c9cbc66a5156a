// The validity date dialog on the headless display: today at start, the end
// of the chosen day after OK, nothing after Cancel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "manager/personnel/PersonnelResource.h"
#include "manager/personnel/ValidDateDlg.h"
#include "platform/ui/commctrl_pickers.h"
#include "platform/ui/tests/headless.h"

namespace {

// Drives the modal dialog from inside: the hook given as afterInit reads the picker, changes it
// and posts the button command, so DoModal returns without a user.
TEST(ValidDate, OkGivesTheEndOfTheChosenDayCancelGivesNothing) {
    // The expected Unix time holds only in a fixed zone: 23:59:59 at +08:00 is 15:59:59 UTC.
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    EXPECT_EQ(EndOfDayUnixTime(2025, 3, 1), 1740844799);  // 2025-03-01 23:59:59 +08:00

    SYSTEMTIME shown{};
    CValidDateDlg dlg;
    dlg.afterInit = [&](CValidDateDlg& d) {
        ::SendDlgItemMessageW(d.m_hWnd, IDC_VALID_DATE_PICKER, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown));
        SYSTEMTIME pick{};
        pick.wYear = 2025;
        pick.wMonth = 3;
        pick.wDay = 1;
        // A chosen time of 10:00 must not reach the result, which is expected at 23:59:59.
        pick.wHour = 10;
        ::SendDlgItemMessageW(d.m_hWnd, IDC_VALID_DATE_PICKER, DTM_SETSYSTEMTIME, GDT_VALID,
                              reinterpret_cast<LPARAM>(&pick));
        // Posted, not sent, so the command waits in the queue until the hook has returned.
        d.PostMessage(WM_COMMAND, IDOK);
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(shown.wYear, now.wYear);
    EXPECT_EQ(shown.wDay, now.wDay);
    EXPECT_EQ(dlg.m_validEndTime, 1740844799u);
    EXPECT_EQ(dlg.m_validEnd.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(dlg.m_validEnd.GetHour(), 23);
    EXPECT_EQ(dlg.m_validEnd.GetSecond(), 59);

    // A new dialog, so its results cannot be values left from the first run.
    CValidDateDlg cancelled;
    cancelled.afterInit = [](CValidDateDlg& d) { d.PostMessage(WM_COMMAND, IDCANCEL); };
    ASSERT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelled.m_validEndTime, 0u);
    EXPECT_NE(cancelled.m_validEnd.GetStatus(), COleDateTime::valid);
}

}  // namespace
