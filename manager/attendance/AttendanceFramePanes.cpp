#include "manager/attendance/AttendanceFramePanes.h"

#include "log/log.h"
#include "manager/attendance/AttendanceManagePane.h"
#include "manager/attendance/AttendanceTestCommands.h"
#include "manager/attendance/SendEmailDlg.h"
#include "manager/attendance/SmtpServerConfigPane.h"
#include "manager/shell/FrameMessages.h"
#include "manager/controls/AlignCenterContainer.h"

void MailRecordList(ZBListCtrl& list, int kind, CWnd* parent) {
    CPreSendEMailDlg dlg(&list, kind, parent);
    dlg.DoModal();
}

MadePane MakeSmtpServerPane(FrameHost& frame) {
    MadePane made;
    CWnd* parent = &frame.Window();
    auto* smtp = frame.Own(new CSmtpServerConfigPane());
    if (!smtp->Create(CSmtpServerConfigPane::IDD, parent)) {
        WriteLog("The mail server settings pane was not made");
        return made;
    }
    made.tab = made.pane = smtp;
    // The centring container's template is the program's; without it the pane stands alone.
    auto* centre = frame.Own(new CAlignCenterContainer(parent));
    if (centre->Create(CAlignCenterContainer::kTemplateId, parent)) {
        centre->m_pane = smtp;
        smtp->SetParent(centre);
        made.tab = centre;
    }
    return made;
}

MadePane MakeAttendancePane(FrameHost& frame) {
    MadePane made;
    auto* pane = frame.Own(new CAttendanceManagePane(frame.SubPagesOf(kPageAttendance)));
    if (pane->Create(kAttendancePaneTemplate, &frame.Window())) {
        made.tab = made.pane = pane;
        // The frame has refreshed the pane already; the page is shown (and reloaded) here.
        made.afterShow = [pane](int page) { pane->ShowPage(page, false); };
        made.shownPage = [pane] { return pane->ShownPage(); };
        // Its own tabs move the function tree as the frame's do (only while
        // the pane is the page shown: it picks its first page when made).
        pane->Tabs().m_afterShow = [&frame, pane](CWnd*) {
            if (pane->IsWindowVisible()) frame.PageShown(pane);
        };
    } else {
        WriteLog("The attendance pane was not made");
        pane = nullptr;
    }
    RegisterAttendanceTestCommands(pane, dynamic_cast<CSmtpServerConfigPane*>(frame.PaneOfPage(kPageSmtpServer)));
    return made;
}
