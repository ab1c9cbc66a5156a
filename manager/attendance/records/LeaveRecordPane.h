#pragma once
// The leave records page of the attendance pane (CLeaveRecordPane, template
// 441, page 26): the leave of a period, filtered by person number or name,
// with add, delete, approve and revoke approval on ticked rows; its entry
// dialog (CAddLeaveRecordDlg, template 442) with the person picker; and the
// approval dialog (CApprovalAttendDlg, template 438) shared with the
// supplementary attendance records. Records go through the media library's
// typed calls with the proxy's address, port and cookie. UI thread only.
#include <memory>
#include <vector>

#include "manager/attendance/records/RecordPage.h"
#include "platform/mfc/CListBox.h"

class CAddLeaveRecordDlg : public attendance::PersonEntryDialog {
public:
    static constexpr UINT IDD = 442;
    explicit CAddLeaveRecordDlg(CWnd* parent) : PersonEntryDialog(IDD, parent) {}

    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CComboBox category_;
};

class CApprovalAttendDlg : public attendance::PageEditor {
public:
    static constexpr UINT IDD = 438;
    static constexpr int kSupplementary = 1;
    static constexpr int kLeave = 2;
    // kind: kSupplementary or kLeave; list: the page's list, whose ticked
    // rows carry their records.
    CApprovalAttendDlg(int kind, ZBListCtrl* list, CWnd* parent) : PageEditor(IDD, parent), kind_(kind), list_(list) {}

    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    int kind_;
    ZBListCtrl* list_;
    CComboBox state_;
    CListBox persons_;
};

class CLeaveRecordPane : public attendance::RecordPage {
public:
    static constexpr UINT IDD = 441;
    explicit CLeaveRecordPane(ListMailer mailer) : RecordPage(IDD, NQNET_EGServerGetLeaveRecord, mailer) {}

    BOOL OnInitDialog() override;
    void Reload() override { LoadLeaveRecords(); }
    void LoadLeaveRecords();
    void OnAddLeaveRecord();
    void OnDeleteRecords();
    void OnApprove();
    void OnRevokeApproval();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
