// The client's pages. The rows are in the tab window's order; a row's tree
// items go to their section of the function tree at their position. The
// factories are the only way the frame reaches the panes' folders.
#include "manager/app/ClientPages.h"

#include "manager/attendance/AttendanceDetail.h"
#include "manager/attendance/AttendanceFramePanes.h"
#include "manager/attendance/SchedulePanes.h"
#include "manager/attendance/WorkReportPane.h"
#include "manager/attendance/records/LeaveCategoryPane.h"
#include "manager/attendance/records/LeaveRecordPane.h"
#include "manager/attendance/records/OvertimeRecordPane.h"
#include "manager/attendance/records/SupplementAttendPane.h"
#include "manager/schedules/PersonSchedulePane.h"
#include "manager/schedules/SpecialSchedulePane.h"
#include "manager/schedules/TimeFramePane.h"
#include "manager/schedules/WorkShiftPane.h"
#include "manager/deviceadmin/panes/PropsFrame.h"
#include "manager/deviceadmin/panes/DevicePanesFrame.h"
#include "manager/personnel/PersonnelPages.h"
#include "manager/personnel/batch/AccountPanes.h"
#include "manager/shell/FrameMessages.h"
#include "manager/app/MainFrame.h"

namespace {

using S = TreeSection;
using F = PageFor;

// The rights bits of the function tree's items.
constexpr int32_t kRightAccounts = 0x1, kRightBasic = 0x2, kRightDevices = 0x4, kRightLogs = 0x8,
                  kRightAttendance = 0x10, kRightVideo = 0x20;

// The attendance pane's pages, in its tab order (the tree's too).
const SubPageRow kAttendancePages[] = {
    {.page = kPageTimeFrames,
     .title = {449, L"考勤基本信息配置"},
     .templateId = 414,
     .make = &MakeSubPage<CTimeFramePane>,
     .reloadsWhenShown = true,
     .madeAt = 1},
    {.page = kPageWorkShifts,
     .title = {489, L"班次"},
     .templateId = 428,
     .make = &MakeSubPage<CWorkShiftPane>,
     .reloadsWhenShown = true,
     .madeAt = 2},
    {.page = kPagePersonSchedules,
     .title = {496, L"排班"},
     .templateId = 430,
     .make = &MakeSubPage<CPersonSchedulePane>,
     .reloadsWhenShown = true,
     .madeAt = 3},
    {.page = kPageSpecialSchedules,
     .title = {591, L"特殊日期排班"},
     .templateId = 448,
     .make = &MakeSubPage<CSpecialSchedulePane>,
     .reloadsWhenShown = true,
     .madeAt = 8},
    {.page = kPageLeaveCategories,
     .title = {764, L"假类"},
     .templateId = 439,
     .make = &MakeSubPage<CLeavePane>,
     .reloadsWhenShown = true,
     .madeAt = 6},
    {.page = kPageLeaveRecords,
     .title = {765, L"请假"},
     .templateId = 441,
     .make = &MakeRecordPage<CLeaveRecordPane>,
     .madeAt = 7},
    {.page = kPageOvertimeRecords,
     .title = {766, L"加班登记"},
     .templateId = 451,
     .make = &MakeRecordPage<COverTimeRecordPane>,
     .madeAt = 9},
    {.page = kPageDetail,
     .title = {767, L"考勤明细"},
     .templateId = 412,
     .make = &MakeSubPage<CAttendanceDetail>,
     .madeAt = 0},
    {.page = kPageSupplementary,
     .title = {768, L"补签"},
     .templateId = 436,
     .make = &MakeRecordPage<CSupermentAttendPane>,
     .madeAt = 5},
    {.page = kPageReport,
     .title = {499, L"考勤报表"},
     .templateId = 432,
     .make = &MakeSubPage<CWorkReportPane>,
     .madeAt = 4},
};

// Row order and tree order are separate: moving a row moves its tab, while .position places its
// tree item, so positions must stay unique within a section. S::Devices, for example, runs search
// 1, device-groups 2, alarm-linkage 3, device-config 4, device-cards 5, although device-groups is
// the last row. The two account rows share kPageAccounts and are kept apart by FullRights and
// LimitedRights. A tree item has its own .text only where its wording differs from the title. Both
// mail items use kRightAttendance, as the rights above have no mail bit. The live view has no tree
// item; the video heading opens it.
const PageRow kRows[] = {
    {.name = "live-view",
     .pages = {kPageLiveView},
     .quiet = {kPageLiveView},
     .shownTo = F::Everyone,
     .title = {153, L"视频监控"},
     .make = &CMainFrame::MakeLiveViewPane},
    {.name = "personnel",
     .pages = {kPagePersonnel, kPagePersonnelKeep},
     .quiet = {kPagePersonnelKeep},
     .shownTo = F::Everyone,
     .title = {375, L"门禁管理"},
     .make = &MakeBatchPersonnelPane,
     .tree = {{.section = S::Basic, .position = 3, .right = kRightBasic, .image = 1, .text = {431, L"人员"}}}},
    {.name = "person-groups",
     .pages = {kPagePersonGroups},
     .shownTo = F::Everyone,
     .title = {159, L"分组"},
     .make = &MakePersonGroupsPane,
     .tree = {{.section = S::Basic, .position = 2, .right = kRightBasic, .image = 21}}},
    {.name = "smtp-server",
     .pages = {kPageSmtpServer},
     .shownTo = F::Everyone,
     .title = {645, L"邮件服务端配置"},
     .make = &MakeSmtpServerPane,
     .tree = {{.section = S::Mail, .position = 1, .right = kRightAttendance, .image = 31}}},
    {.name = "accounts",
     .pages = {kPageAccounts},
     .shownTo = F::FullRights,
     .title = {436, L"管理员"},
     .make = &MakeAccountsPane,
     .tree = {{.section = S::Basic, .position = 1, .right = kRightAccounts, .image = 16}}},
    {.name = "own-account",
     .pages = {kPageAccounts},
     .shownTo = F::LimitedRights,
     .title = {467, L"帐号修改"},
     .make = &MakeOwnAccountPane},
    {.name = "device-search",
     .pages = {kPageDeviceSearch},
     .shownTo = F::Everyone,
     .title = {433, L"搜索"},
     .make = &MakeDeviceSearchPane,
     .tree = {{.section = S::Devices, .position = 1, .right = kRightDevices, .image = 8}}},
    {.name = "device-config",
     .pages = {kPageDeviceConfig},
     .shownTo = F::Everyone,
     .title = {434, L"配置"},
     .make = &MakeDeviceConfigPane,
     .tree = {{.section = S::Devices, .position = 4, .right = kRightDevices, .image = 9}}},
    {.name = "attendance",
     .pages = {kPageAttendance},
     .shownTo = F::Everyone,
     .title = {445, L"考勤管理"},
     .make = &MakeAttendancePane,
     .subPages = kAttendancePages,
     .subPageTree = {.section = S::Attendance, .position = 1, .right = kRightAttendance, .image = 32}},
    {.name = "device-cards",
     .pages = {kPageDeviceCards},
     .shownTo = F::Everyone,
     .title = {444, L"设备卡信息"},
     .make = &MakeDeviceCardsPane,
     .tree = {{.section = S::Devices, .position = 5, .right = kRightDevices, .image = 17}}},
    {.name = "device-log",
     .pages = {kPageDeviceLog},
     .shownTo = F::Everyone,
     .title = {286, L"报警日志"},
     .make = &MakeDeviceLogPane,
     .tree = {{.section = S::Logs, .position = 1, .right = kRightLogs, .image = 13}}},
    {.name = "operation-log",
     .pages = {kPageOperationLog},
     .shownTo = F::Everyone,
     .title = {285, L"操作日志"},
     .make = &CMainFrame::MakeOperationLogPane,
     .tree = {{.section = S::Logs, .position = 2, .right = kRightLogs, .image = 11}}},
    {.name = "report-schedules",
     .pages = {kPageReportSchedules},
     .shownTo = F::Everyone,
     .title = {646, L"报告列表"},
     .make = &MakeReportSchedulesPane,
     .tree =
         {{.section = S::Mail, .position = 2, .right = kRightAttendance, .image = 30, .text = {646, L"报告列表 "}}}},
    {.name = "local-preview",
     .pages = {kPageLocalPreview},
     .shownTo = F::Everyone,
     .title = {456, L"监控配置"},
     .make = &CMainFrame::MakeLocalPreviewPane,
     .tree = {{.section = S::Video, .position = 1, .right = kRightVideo, .image = 19}}},
    {.name = "alarm-linkage",
     .pages = {kPageAlarmLinkage},
     .shownTo = F::Everyone,
     .title = {696, L"告警联动"},
     .make = &MakeAlarmLinkagePane,
     .tree = {{.section = S::Devices, .position = 3, .right = kRightDevices, .image = 33}}},
    {.name = "card-validity",
     .pages = {kPageCardValidity},
     .shownTo = F::Everyone,
     .title = {355, L".....Schedule"},
     .make = &MakeCardValidityPane,
     .tree = {{.section = S::Basic, .position = 4, .right = kRightBasic, .image = 28}}},
    {.name = "holidays",
     .pages = {kPageHolidays},
     .shownTo = F::Everyone,
     .title = {473, L"节假日"},
     .make = &MakeHolidaysPane,
     .tree = {{.section = S::Basic, .position = 5, .right = kRightBasic, .image = 29}}},
    {.name = "device-groups",
     .pages = {kPageDeviceGroups},
     .shownTo = F::Everyone,
     .title = {712, L"设备分组"},
     .make = &MakeDeviceGroupsPane,
     .tree = {{.section = S::Devices, .position = 2, .right = kRightDevices, .image = 3, .text = {159, L"分组"}}}},
};

// The sections' headings in the tree's order; the video heading opens the
// live view, the report mail heading a page without a pane of its own.
const TreeHeading kHeadings[] = {
    {.section = S::Basic, .text = {430, L"基本资料"}, .image = 0},
    {.section = S::Devices, .text = {175, L"设备"}, .image = 14},
    {.section = S::Logs, .text = {435, L"日志报表"}, .image = 12},
    {.section = S::Video, .text = {153, L"视频监控"}, .image = 10, .page = kPageLiveView},
    {.section = S::Mail, .text = {643, L"报告发送配置"}, .image = 27, .page = kPageReportMail},
    {.section = S::Attendance, .text = {445, L"考勤管理"}, .image = 18, .page = kPageAttendance},
};

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference; the language makes this first construction happen once even if threads race for it.
// The rows and headings are static data of the same file, so they live as long as the table. A new
// page needs a row in kRows, or in kAttendancePages if it belongs inside the attendance pane, and
// a new tree section also needs its heading in kHeadings.
const PageTable& ClientPages() {
    static const PageTable table{kRows, kHeadings};
    return table;
}
