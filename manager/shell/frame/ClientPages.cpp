// The client's pages. The rows are in the tab window's order; a row's tree
// items go to their section of the function tree at their position. The
// factories are the only way the frame reaches the panes' folders.
#include "manager/shell/frame/ClientPages.h"

#include "manager/attendance/AttendanceFramePanes.h"
#include "manager/attendance/schedules/AttendancePages.h"
#include "manager/attendance/SchedulePanes.h"
#include "manager/devices/panes/PropsFrame.h"
#include "manager/devices/panes/DevicePanesFrame.h"
#include "manager/personnel/PersonnelPages.h"
#include "manager/personnel/batch/AccountPanes.h"
#include "manager/shell/FrameMessages.h"
#include "manager/shell/frame/MainFrame.h"

namespace {

using S = TreeSection;
using F = PageFor;

// The rights bits of the function tree's items.
constexpr int32_t kRightAccounts = 0x1, kRightBasic = 0x2, kRightDevices = 0x4, kRightLogs = 0x8,
                  kRightAttendance = 0x10, kRightVideo = 0x20;

// clang-format off
const PageRow kRows[] = {
    {"live-view", {kPageLiveView}, {kPageLiveView}, F::Everyone, 153, L"视频监控", &CMainFrame::MakeLiveViewPane, {}},
    {"personnel", {kPagePersonnel, kPagePersonnelKeep}, {kPagePersonnelKeep}, F::Everyone, 375, L"门禁管理",
     &MakePersonnelPane, {{S::Basic, 3, kRightBasic, 431, L"人员", 1, kPagePersonnel}}},
    {"person-groups", {kPagePersonGroups}, {}, F::Everyone, 159, L"分组", &MakePersonGroupsPane,
     {{S::Basic, 2, kRightBasic, 159, L"分组", 21, kPagePersonGroups}}},
    {"smtp-server", {kPageSmtpServer}, {}, F::Everyone, 645, L"邮件服务端配置", &MakeSmtpServerPane,
     {{S::Mail, 1, kRightAttendance, 645, L"邮件服务端配置", 31, kPageSmtpServer}}},
    {"accounts", {kPageAccounts}, {}, F::FullRights, 436, L"管理员", &MakeAccountsPane,
     {{S::Basic, 1, kRightAccounts, 436, L"管理员", 16, kPageAccounts}}},
    {"own-account", {kPageAccounts}, {}, F::LimitedRights, 467, L"帐号修改", &MakeOwnAccountPane, {}},
    {"device-search", {kPageDeviceSearch}, {}, F::Everyone, 433, L"搜索", &MakeDeviceSearchPane,
     {{S::Devices, 1, kRightDevices, 433, L"搜索", 8, kPageDeviceSearch}}},
    {"device-config", {kPageDeviceConfig}, {}, F::Everyone, 434, L"配置", &MakeDeviceConfigPane,
     {{S::Devices, 4, kRightDevices, 434, L"配置", 9, kPageDeviceConfig}}},
    {"attendance",
     {kPageAttendance, kPageTimeFrames, kPageWorkShifts, kPagePersonSchedules, kPageSpecialSchedules,
      kPageLeaveCategories, kPageLeaveRecords, kPageOvertimeRecords, kPageSupplementary, kPageReport, kPageDetail},
     {}, F::Everyone, 445, L"考勤管理", &MakeAttendancePane,
     {{S::Attendance, 1, kRightAttendance, 449, L"考勤基本信息配置", 32, kPageTimeFrames},
      {S::Attendance, 2, kRightAttendance, 489, L"班次", 32, kPageWorkShifts},
      {S::Attendance, 3, kRightAttendance, 496, L"排班", 32, kPagePersonSchedules},
      {S::Attendance, 4, kRightAttendance, 591, L"特殊日期排班", 32, kPageSpecialSchedules},
      {S::Attendance, 5, kRightAttendance, 559, L"假类", 32, kPageLeaveCategories},
      {S::Attendance, 6, kRightAttendance, 567, L"请假", 32, kPageLeaveRecords},
      {S::Attendance, 7, kRightAttendance, 607, L"加班登记", 32, kPageOvertimeRecords},
      {S::Attendance, 8, kRightAttendance, 446, L"考勤明细", 32, kPageDetail},
      {S::Attendance, 9, kRightAttendance, 549, L"补签", 32, kPageSupplementary},
      {S::Attendance, 10, kRightAttendance, 499, L"考勤报表", 32, kPageReport}}},
    {"device-cards", {kPageDeviceCards}, {}, F::Everyone, 444, L"设备卡信息", &MakeDeviceCardsPane,
     {{S::Devices, 5, kRightDevices, 444, L"设备卡信息", 17, kPageDeviceCards}}},
    {"device-log", {kPageDeviceLog}, {}, F::Everyone, 286, L"报警日志", &MakeDeviceLogPane,
     {{S::Logs, 1, kRightLogs, 286, L"报警日志", 13, kPageDeviceLog}}},
    {"operation-log", {kPageOperationLog}, {}, F::Everyone, 285, L"操作日志", &CMainFrame::MakeOperationLogPane,
     {{S::Logs, 2, kRightLogs, 285, L"操作日志", 11, kPageOperationLog}}},
    {"report-schedules", {kPageReportSchedules}, {}, F::Everyone, 646, L"报告列表", &MakeReportSchedulesPane,
     {{S::Mail, 2, kRightAttendance, 646, L"报告列表 ", 30, kPageReportSchedules}}},
    {"local-preview", {kPageLocalPreview}, {}, F::Everyone, 456, L"监控配置", &CMainFrame::MakeLocalPreviewPane,
     {{S::Video, 1, kRightVideo, 456, L"监控配置", 19, kPageLocalPreview}}},
    {"alarm-linkage", {kPageAlarmLinkage}, {}, F::Everyone, 696, L"告警联动", &MakeAlarmLinkagePane,
     {{S::Devices, 3, kRightDevices, 696, L"告警联动", 33, kPageAlarmLinkage}}},
    {"card-validity", {kPageCardValidity}, {}, F::Everyone, 355, L".....Schedule", &MakeCardValidityPane,
     {{S::Basic, 4, kRightBasic, 355, L".....Schedule", 28, kPageCardValidity}}},
    {"holidays", {kPageHolidays}, {}, F::Everyone, 473, L"节假日", &MakeHolidaysPane,
     {{S::Basic, 5, kRightBasic, 473, L"节假日", 29, kPageHolidays}}},
    {"device-groups", {kPageDeviceGroups}, {}, F::Everyone, 712, L"设备分组", &MakeDeviceGroupsPane,
     {{S::Devices, 2, kRightDevices, 159, L"分组", 3, kPageDeviceGroups}}},
};

// The sections' headings in the tree's order; the video heading opens the
// live view, the report mail heading a page without a pane of its own.
const TreeHeading kHeadings[] = {
    {S::Basic, 430, L"基本资料", 0, 0},
    {S::Devices, 175, L"设备", 14, 0},
    {S::Logs, 435, L"日志报表", 12, 0},
    {S::Video, 153, L"视频监控", 10, kPageLiveView},
    {S::Mail, 643, L"报告发送配置", 27, kPageReportMail},
    {S::Attendance, 445, L"考勤管理", 18, kPageAttendance},
};
// clang-format on

}  // namespace

// Hands out the one table that joins page ids, tabs, factories and tree items. Two rows answer to
// kPageAccounts, and the rights decide between them: accounts is for full rights, own-account for
// limited ones. The other page ids each belong to a single row, so a new row needs an id of its
// own unless its audience separates it in the same way. The live view has no tree item because the
// video heading opens it, and in the same way kPageAttendance is reached from the attendance
// heading while the row's ten items open its other ten pages.
const PageTable& ClientPages() {
    // Built on the first call and kept until the program ends; the language makes that first
    // construction happen once even if threads race for it. Row order and tree order are
    // independent: in the Basic section personnel comes first among the rows but has position 3,
    // after accounts at 1 and person-groups at 2. Moving a row therefore changes the order of the
    // tabs, while the position in its item changes the place in the tree. Positions within a
    // section must stay distinct to keep that order clear.
    static const PageTable table{kRows, kHeadings};
    // A reference to the same table on every call, so callers may keep it or pointers to it for
    // the life of the program.
    return table;
}
