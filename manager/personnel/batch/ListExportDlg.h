#pragma once
// The list exports of the attendance pages and the device log page: the rows
// of a list written as a CSV file, one dialog layout with the personnel
// export (folder, proposed name, progress). Modal; UI thread.
#include <string>
#include <vector>

#include "manager/personnel/batch/ExportFileDlg.h"

class CListCtrl;
class ZBListCtrl;

// What a list export writes: the column titles and the rows chosen.
struct ListExportRows {
    std::vector<std::wstring> titles;
    std::vector<std::vector<std::wstring>> rows;
    bool percent = false;  // the bar counts in percent, else in rows
};

// The name text (program 1) of an attendance export kind 0..7; 0 for another kind.
int AttendanceKindText(int kind);
// Its name in the shown language (the export's file prefix, the mailed
// report's attachment name); empty for another kind.
std::wstring AttendanceKindName(int kind);
// The rows kind writes of list: kind 2 every row; kinds 3 and 4 the ticked
// rows; the others the ticked rows when the list has check boxes, else all.
ListExportRows AttendanceExportRows(const ZBListCtrl& list, int kind);
// Every row of a report-view list control.
ListExportRows ListViewExportRows(const CListCtrl& list);

class CExportListDlg : public CExportFileDlg {
public:
    // templateId 419 (attendance) or 418 (device log); prefix: the file
    // name's first part.
    CExportListDlg(UINT templateId, std::wstring prefix, ListExportRows rows, CWnd* parent = nullptr);
    void OnOK() override;  // Start

private:
    ListExportRows rows_;
};

// CExportAttendance and CExportDevLog as the panes open them.
class CExportAttendance : public CExportListDlg {
public:
    CExportAttendance(const ZBListCtrl& list, int kind, CWnd* parent = nullptr);
};
class CExportDevLog : public CExportListDlg {
public:
    CExportDevLog(const CListCtrl& list, CWnd* parent = nullptr);
};
