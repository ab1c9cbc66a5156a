#pragma once
// The overtime records page of the attendance pane (COverTimeRecordPane,
// template 451, page 27): the overtime of a period, filtered by person
// number or name, with add and delete on ticked rows (no approval); its
// entry dialog (CAddOverTimeDlg, template 452) refuses overtime on a day
// one of the person's shifts makes a working day. UI thread only.
#include "manager/attendance/records/RecordPage.h"

class CAddOverTimeDlg : public attendance::PersonEntryDialog {
public:
    static constexpr UINT IDD = 452;
    explicit CAddOverTimeDlg(CWnd* parent) : PersonEntryDialog(IDD, parent) {}

    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    // The working-day check over every chosen person; false when refused
    // or a fetch failed (reported).
    bool WorkingDaysFree(const std::vector<uint32_t>& persons, int32_t sdate, int32_t edate, int type);
    CComboBox type_;
};

class COverTimeRecordPane : public attendance::RecordPage {
public:
    static constexpr UINT IDD = 451;
    explicit COverTimeRecordPane(ListMailer mailer) : RecordPage(IDD, NQNET_EGServerGetOvertimeRecord, mailer) {}

    BOOL OnInitDialog() override;
    void Reload() override { LoadOvertime(); }
    void LoadOvertime();
    void OnAddOvertime();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
