// One line per page: the page's class for its number.
#include "manager/attendance/schedules/AttendancePages.h"

#include "manager/attendance/AttendanceDetail.h"
#include "manager/attendance/SendEmailDlg.h"
#include "manager/attendance/WorkReportPane.h"
#include "manager/attendance/records/LeaveCategoryPane.h"
#include "manager/attendance/records/LeaveRecordPane.h"
#include "manager/attendance/records/OvertimeRecordPane.h"
#include "manager/attendance/records/RecordPage.h"
#include "manager/attendance/records/SupplementAttendPane.h"
#include "manager/attendance/schedules/PersonSchedulePane.h"
#include "manager/attendance/schedules/SpecialSchedulePane.h"
#include "manager/attendance/schedules/TimeFramePane.h"
#include "manager/attendance/schedules/WorkShiftPane.h"
#include "platform/mfc/CDialog.h"

namespace {
// Has the form SetListMailer takes, so the record pages can open the mail dialog through a
// pointer. The call returns only when the modal dialog closes, so the list must stay alive until
// then.
void MailRecordList(ZBListCtrl& list, int kind, CWnd* parent) {
    CPreSendEMailDlg dlg(&list, kind, parent);
    dlg.DoModal();
}
}  // namespace

// Makes the page object for a number and gives it to the caller; no window is created here. The
// mailer is set on each call before any page is made. It is the same pointer every time, so the
// order in which pages are asked for does not matter.
std::unique_ptr<CDialog> MakeAttendancePage(int pageNumber) {
    // The record pages mail their lists through this library's dialogs.
    attendance::RecordPage::SetListMailer(&MailRecordList);
    switch (pageNumber) {
    case kPageReport: return std::make_unique<CWorkReportPane>();
    // This page opens the mail dialog itself and does not use the mailer.
    case kPageDetail: return std::make_unique<CAttendanceDetail>();
    case kPageTimeFrames: return std::make_unique<CTimeFramePane>();
    case kPagePersonSchedules: return std::make_unique<CPersonSchedulePane>();
    case kPageWorkShifts: return std::make_unique<CWorkShiftPane>();
    case kPageSpecialSchedules: return std::make_unique<CSpecialSchedulePane>();
    case kPageLeaveRecords: return std::make_unique<CLeaveRecordPane>();
    case kPageLeaveCategories: return std::make_unique<CLeavePane>();
    case kPageOvertimeRecords: return std::make_unique<COverTimeRecordPane>();
    case kPageSupplementary: return std::make_unique<CSupermentAttendPane>();
    // An unknown number gives null, which the caller must test.
    default: return nullptr;
    }
}
