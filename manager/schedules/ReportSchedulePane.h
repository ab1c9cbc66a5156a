#pragma once
// The report schedules pane of the main frame (CReportSchedulePane,
// template 458, page 18): the server's report schedules (at most ten) with
// detail (CReportScheduleDetailDlg), modify and delete buttons per row; its
// tool bar reloads and adds.
// The editor (CReportScheduleDlg, template 459) stores the schedule itself
// and ends with OK only after the server took it. UI thread only.
#include <array>
#include <vector>

#include "manager/schedules/DefinitionRules.h"
#include "manager/schedules/PageKit.h"
#include "manager/controls/DeletedComboBox.h"
#include "manager/shell/panes/InsideDialog.h"
#include "platform/mfc/CComboBox.h"
#include "platform/mfc/CListCtrl.h"

class CReportScheduleDlg : public attendance::PageEditor {
public:
    static constexpr UINT IDD = 459;
    // record: the edited schedule (null for a new one); list/count: the
    // pane's schedules (the name check).
    CReportScheduleDlg(const REPORT_SCHEDULE_UNIT* record, const REPORT_SCHEDULE_UNIT* list, int count, CWnd* parent);

    BOOL OnInitDialog() override;
    void OnOK() override;

    // The receiver box: recent addresses, each with its delete mark.
    CDeletedComboBox& ReceiverBox() { return receiverBox_; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // A recent address's delete mark deletes it on the server first.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void FillSendFields(int kind);
    void OnAddReceiver();
    void OnDeleteReceivers();
    const REPORT_SCHEDULE_UNIT* record_;
    const REPORT_SCHEDULE_UNIT* list_;
    int count_;
    std::vector<PERSON_GROUP_UNIT> groups_;
    std::wstring acceptedName_;
    CDeletedComboBox receiverBox_;
    CComboBox group_, repeat_, sendDay_, period_;
    CListCtrl receivers_, kinds_;
};

class CReportSchedulePane : public InsideDialog {
public:
    static constexpr UINT IDD = 458;
    CReportSchedulePane() : InsideDialog(IDD) {}

    BOOL OnInitDialog() override;
    void Refresh() override;
    void OnAdd();
    void OnModify(int row);
    void OnDetail(int row);
    void OnDelete(int row);

    ZBButtonListCtrl& List() { return list_; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    REPORT_SCHEDULE_UNIT* RecordOfRow(int row) const;
    ZBToolBar bar_;
    ZBButtonListCtrl list_;
    std::array<REPORT_SCHEDULE_UNIT, attendance::kMaxReportSchedules> records_{};
    int count_ = 0;
};

// The weekday, day or time a schedule is sent on, as the list shows it.
std::wstring ReportSendText(int32_t sendtime);
