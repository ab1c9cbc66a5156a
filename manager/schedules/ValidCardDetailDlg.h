#pragma once
// The weekly view of a card validity schedule (CValidCardDetailDlg,
// template 470, resizable): a ZBTimeTable filling the dialog with one row
// per day kind (Sunday to Saturday, holidays) and each filled span of the
// schedule's date-time text marked in its row. UI thread only.
#include "ZBFC/ZBTimeTable.h"
#include "common/records/AttendanceRecords.h"
#include "manager/schedules/FilledView.h"

class CValidCardDetailDlg : public attendance::FilledView {
public:
    static constexpr UINT IDD = 470;
    CValidCardDetailDlg(const VALID_CARD_SCHEDULE_UNIT& record, CWnd* parent)
        : FilledView(IDD, parent), record_(record) {}

    BOOL OnInitDialog() override;
    ZBTimeTable& Table() { return table_; }

private:
    VALID_CARD_SCHEDULE_UNIT record_;
    ZBTimeTable table_;
};
