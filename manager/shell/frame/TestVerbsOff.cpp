// Stand-ins for the test hook's verbs in a build without them
// (KDX_TEST_VERBS off, as in the release build): the windows are made as
// usual and no verb is registered, so a test command answers "unknown command".
#include "manager/attendance/AttendanceTestCommands.h"
#include "manager/attendance/schedules/WorkShiftPane.h"
#include "manager/devices/liveview/LiveTestCommands.h"
#include "manager/personnel/PersonnelTestCommands.h"
#include "manager/personnel/batch/AccountPanes.h"

void RegisterAttendanceTestCommands(CAttendanceManagePane*, CSmtpServerConfigPane*) {}

void RegisterPersonnelTestCommands(CEGManagePane*, CDeviceCard*, TestCommandRegistrar) {}

void RegisterAccountTestCommands(CWnd*, CUserManage*, CAccountConfigDlg*, CStaffGroupPane*, VerbRegistrar) {}

namespace attendance {
void RegisterShiftTestCommands() {}
}  // namespace attendance

namespace liveview {
void RegisterLiveTestCommands(CVideoPaneList*, HWND) {}
}  // namespace liveview
