// Stand-ins for the test hook's verbs in a build without them
// (KDX_TEST_VERBS off, as in the release build): the windows are made as
// usual and no verb is registered, so a test command answers "unknown command".
#include "manager/attendance/AttendanceTestCommands.h"
#include "manager/devices/liveview/LiveTestCommands.h"
#include "manager/deviceadmin/panes/DevicePanesTestCommands.h"
#include "manager/personnel/PersonnelTestCommands.h"
#include "manager/personnel/batch/AccountPanes.h"
#include "manager/shell/TestCommands.h"
#include "manager/app/FrameTestCommands.h"

kdxtest::TestCommand kdxtest::FindTestCommand(const std::string&) { return {}; }

void RegisterFrameTestCommands(CMainFrame&) {}
void StartLoginTestCommands() {}

void RegisterAttendanceTestCommands(CAttendanceManagePane*, CSmtpServerConfigPane*) {}

void RegisterScheduleTestCommands(FrameHost*) {}

void RegisterDevicePaneTestCommands(FrameHost*, const DevicePaneWindows*) {}
void RegisterPropertyPageTestCommands(CDevConfigPane*, const std::shared_ptr<PropertyPageSlot>&) {}
void RegisterDeviceLogTestCommands(CDeviceLogManagerDlg*) {}
void RegisterAlarmLinkageTestCommands(CAlarmLinkageDlg*) {}

void RegisterPersonnelTestCommands(CEGManagePane*, CDeviceCard*) {}

void RegisterAccountTestCommands(CWnd*, CUserManage*, CAccountConfigDlg*, CStaffGroupPane*) {}

namespace liveview {
void RegisterLiveTestCommands(CVideoPaneList*, HWND) {}
}  // namespace liveview
