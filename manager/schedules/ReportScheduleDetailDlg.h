#pragma once
// The detail view of a report schedule (CReportScheduleDetailDlg, template
// 473): label and value rows of a ZBDescribeTable over the dialog: name,
// repeat mode, send time, period, persons, receivers, report kinds, subject
// and body. UI thread only.
#include <string>
#include <utility>
#include <vector>

#include "ZBFC/ZBDescribeTable.h"
#include "common/records/AttendanceRecords.h"
#include "manager/schedules/FilledView.h"

class CReportScheduleDetailDlg : public attendance::FilledView {
public:
    static constexpr UINT IDD = 473;
    CReportScheduleDetailDlg(const REPORT_SCHEDULE_UNIT& record, CWnd* parent)
        : FilledView(IDD, parent), record_(record) {}

    BOOL OnInitDialog() override;
    ZBDescribeTable& Table() { return table_; }

private:
    REPORT_SCHEDULE_UNIT record_;
    ZBDescribeTable table_;
};

// The view's rows (label, value). groups: the person groups read (null when
// they could not be read: the view stops before the persons row).
std::vector<std::pair<std::wstring, std::wstring>> ReportScheduleDetailRows(
    const REPORT_SCHEDULE_UNIT& record, const std::vector<PERSON_GROUP_UNIT>* groups);
