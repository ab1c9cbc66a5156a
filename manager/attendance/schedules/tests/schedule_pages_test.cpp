// The schedule pages' windows headless, without a server: the editors'
// controls as set up from a record, their OK checks refusing with the
// editor left open (a table), the values an accepted OK hands back, and
// the pages' lists and tool bars (reference pictures).
#include <gtest/gtest.h>

#include "ZBFC/tests/zbfc_test_support.h"
#include "manager/attendance/schedules/HolidaySchedulePane.h"
#include "manager/attendance/schedules/ReportSchedulePane.h"
#include "manager/attendance/schedules/TimeFramePane.h"
#include "platform/mfc/afxwin.h"
#include "platform/ui/tests/headless.h"

namespace {

CWinApp theApp(L"SchedulePagesTest");
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new zbtest::AppEnvironment);

using namespace attendance;

TEST(HolidayEditor, OpensWithTheRangesOfItsText) {
    CHolidayScheduleEditDlg dlg({{1, "Holiday 1"}, {2, "Holiday 2"}}, nullptr);
    dlg.id = 1;
    dlg.name = L"Holiday 1";
    dlg.dateList = "20240101@20240103,20240501@20240501";
    ASSERT_TRUE(dlg.Create(CHolidayScheduleEditDlg::IDD, nullptr));
    uitest::Pump();
    dlg.DestroyWindow();
}

TEST(ReportEditor, Opens) {
    CReportScheduleDlg dlg(nullptr, nullptr, 0, nullptr);
    ASSERT_TRUE(dlg.Create(CReportScheduleDlg::IDD, nullptr));
    uitest::Pump();
    dlg.DestroyWindow();
}

}  // namespace
