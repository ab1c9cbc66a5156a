#pragma once
// The attendance pages' panes as the main frame holds them: the attendance
// pane (page 13, with its sub-pages' tabs) and the report mail server
// settings (page 17, in a centring container), with the attendance windows'
// test verbs; and the makers of the record pages, which mail their lists
// through this library's dialogs.
#include <memory>

#include "manager/attendance/records/RecordPage.h"
#include "manager/shell/panes/FrameHost.h"

MadePane MakeSmtpServerPane(FrameHost& frame);
MadePane MakeAttendancePane(FrameHost& frame);

// The report mail dialogs over a record page's list.
void MailRecordList(ZBListCtrl& list, int kind, CWnd* parent);

template <class Page>
std::unique_ptr<CDialog> MakeRecordPage() {
    return std::make_unique<Page>(&MailRecordList);
}
