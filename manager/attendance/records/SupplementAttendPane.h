#pragma once
// The supplementary attendance page of the attendance pane
// (CSupermentAttendPane, template 436, page 28): the check-in and check-out
// supplements of a period (by default from the first day of the previous
// month to today), with add, delete, approve (CApprovalAttendDlg, kind 1)
// and revoke approval on ticked rows; its entry dialog (CAddSuperAttendDlg,
// template 437). UI thread only.
#include "manager/attendance/records/RecordPage.h"

class CAddSuperAttendDlg : public attendance::PersonEntryDialog {
public:
    static constexpr UINT IDD = 437;
    explicit CAddSuperAttendDlg(CWnd* parent) : PersonEntryDialog(IDD, parent) {}

    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CComboBox state_;
};

class CSupermentAttendPane : public attendance::RecordPage {
public:
    static constexpr UINT IDD = 436;
    explicit CSupermentAttendPane(ListMailer mailer) : RecordPage(IDD, NQNET_EGServerGetSuppleAttend, mailer) {}

    BOOL OnInitDialog() override;
    void Reload() override { LoadSupplements(); }
    void LoadSupplements();
    void OnAddSupplement();
    void OnApprove();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
