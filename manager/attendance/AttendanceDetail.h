#pragma once
// CAttendanceDetail: the attendance pane's page of every access punch of a
// period that names a known person (page 30), filtered by person number or
// a fragment of the name, with the list's export and mail on its tool bar.
// It evaluates nothing (AttendanceDetailRows.h makes the rows). UI thread
// only; a query blocks the page until the server has answered.
#include <memory>
#include <string>

#include "ZBFC/ZBComboBox.h"
#include "ZBFC/ZBEdit.h"
#include "ZBFC/ZBListCtrl.h"
#include "ZBFC/ZBToolBar.h"
#include "manager/shell/ImageBtn.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CPickerCtrls.h"

class CAttendanceDetail : public CDialog {
public:
    static constexpr UINT IDD = 412;
    enum : UINT {
        kStartDate = 1062,
        kEndDate = 1063,
        kSearchBy = 1385,
        kSearchText = 1387,
        kQuery = 1418,
        kExport = 1020,
        kMail = 1021,
    };

    CAttendanceDetail();
    ~CAttendanceDetail() override;

    BOOL OnInitDialog() override;
    void OnQuery();
    void OnExport();
    void OnSendMail();

    ZBListCtrl& List() { return list_; }
    ZBComboBox& SearchBy() { return searchBy_; }
    ZBEdit& SearchText() { return searchText_; }
    CDateTimeCtrl& StartDate() { return startDate_; }
    CDateTimeCtrl& EndDate() { return endDate_; }
    // The file of the last export ("" before one or after a failure).
    const std::wstring& LastExport() const { return lastExport_; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override {}
    void OnCancel() override {}
    void Layout(int cx, int cy);
    virtual void ShowMessage(const std::wstring& text);

private:
    CDateTimeCtrl startDate_, endDate_;
    ZBComboBox searchBy_;
    ZBEdit searchText_;
    CImageBtn query_;
    ZBToolBar toolBar_;
    ZBListCtrl list_;
    std::wstring lastExport_;
};
