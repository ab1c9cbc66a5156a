/*
 * Takes a copy of a list's titles and cells and writes it as a CSV file. The copy is made while
 * the dialog is constructed, so OnOK no longer needs the list control, and later changes to the
 * list do not reach the file. OnOK then passes through the base dialog's BeginExport, writes
 * header and rows, and ends in FinishExport or ExportFailed. The percent flag travels with the
 * rows and must be honoured alike in the bar's range, its steps and its end.
 */
#include "manager/personnel/batch/ListExportDlg.h"

#include <cstdio>

#include "ZBFC/ZBListCtrl.h"
#include "log/log.h"
#include "manager/personnel/accounts/PaneText.h"
#include "manager/personnel/batch/BatchResource.h"
#include "manager/personnel/batch/PersonExport.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/mfc/CListCtrl.h"

using acctui::Lang;

namespace {
// The index is the kind, and AttendanceExportRows tests the same numbers, so the order is fixed.
// The size 8 is repeated in the range checks of the two functions below.
constexpr struct {
    int text;
    const wchar_t* fallback;
} kKinds[8] = {{446, L"Attendance detail"},
               {512, L"Attendance detail"},
               {514, L"Attendance summary"},
               {549, L"Supplementary sign-in"},
               {567, L"Leave"},
               {607, L"Overtime registration"},
               {605, L"Late statistics"},
               {606, L"Full-attendance statistics"}};

}  // namespace

std::wstring AttendanceKindName(int kind) {
    return kind >= 0 && kind < 8 ? Lang(static_cast<uint32_t>(kKinds[kind].text), kKinds[kind].fallback) : L"";
}

int AttendanceKindText(int kind) { return kind >= 0 && kind < 8 ? kKinds[kind].text : 0; }

ListExportRows AttendanceExportRows(const ZBListCtrl& list, int kind) {
    ListExportRows out;
    const int columns = list.GetColumnCount();
    for (int c = 0; c < columns; ++c) {
        // A null title or cell becomes an empty string instead of being dropped, which keeps the
        // later columns in place.
        const wchar_t* title = list.GetColumnText(c);
        out.titles.emplace_back(title ? title : L"");
    }
    // With check boxes and nothing ticked, kind 0 gives the titles and no rows. Kinds 3 and 4 look
    // at the ticks without asking for the check flag.
    const bool tickedOnly = kind == 3 || kind == 4 || (kind != 2 && list.GetCheckFlag());
    out.percent = !(kind >= 2 && kind <= 4);
    for (int r = 0; r < list.GetItemCount(); ++r) {
        if (tickedOnly && !list.GetCheck(r)) continue;
        std::vector<std::wstring> cells;
        for (int c = 0; c < columns; ++c) {
            const wchar_t* text = list.GetItemText(r, c);
            cells.emplace_back(text ? text : L"");
        }
        out.rows.push_back(std::move(cells));
    }
    return out;
}

ListExportRows ListViewExportRows(const CListCtrl& list) {
    ListExportRows out;
    // No column count is asked for: the loop ends at the first index GetColumn refuses, and the
    // number of titles found then sets the cells read per row. A title is limited to 511
    // characters by the buffer.
    for (int c = 0;; ++c) {
        wchar_t title[512] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT;
        column.pszText = title;
        column.cchTextMax = 512;
        if (!list.GetColumn(c, &column)) break;
        out.titles.emplace_back(title);
    }
    for (int r = 0; r < list.GetItemCount(); ++r) {
        std::vector<std::wstring> cells;
        for (size_t c = 0; c < out.titles.size(); ++c)
            cells.emplace_back(static_cast<const wchar_t*>(list.GetItemText(r, static_cast<int>(c))));
        out.rows.push_back(std::move(cells));
    }
    return out;
}

CExportListDlg::CExportListDlg(UINT templateId, std::wstring prefix, ListExportRows rows, CWnd* parent)
    : CExportFileDlg(templateId, std::move(prefix), parent), rows_(std::move(rows)) {}

// A failure leaves the dialog open, as FinishExport alone closes it here, so Start can be pressed
// again.
void CExportListDlg::OnOK() {
    const int count = static_cast<int>(rows_.rows.size());
    const std::wstring path = BeginExport(rows_.percent ? 100 : count);
    if (path.empty()) return;
    FILE* file = std::fopen(kdx::MapPath(path).c_str(), "wb");
    if (!file) {
        ExportFailed();
        return;
    }
    std::vector<std::string> titles;
    // Text is narrowed before the CSV functions see it, so their length limits count narrow bytes,
    // not wide characters.
    for (const std::wstring& t : rows_.titles) titles.push_back(kdx::ToNarrow(t));
    bool written = std::fputs(ListCsvHeader(titles).c_str(), file) >= 0;
    for (int i = 0; i < count && written; ++i) {
        std::vector<std::string> cells;
        for (const std::wstring& cell : rows_.rows[static_cast<size_t>(i)]) cells.push_back(kdx::ToNarrow(cell));
        written = std::fputs(ListCsvLine(cells).c_str(), file) >= 0;
        // In percent mode three rows show 33, 66 and 100. The loop body runs only with count above
        // 0, so the division is defined.
        SetProgress(rows_.percent ? (i + 1) * 100 / count : i + 1);
    }
    // fclose stands first so that the file is closed even after a failed write; its own result
    // counts because buffered bytes may fail to reach the disk only then.
    written = std::fclose(file) == 0 && written;
    if (!written) {
        ExportFailed();
        return;
    }
    WriteLog("List export: %d rows written", count);
    FinishExport(path, rows_.percent ? 100 : count);
}

CExportAttendance::CExportAttendance(const ZBListCtrl& list, int kind, CWnd* parent)
    : CExportListDlg(IDD_EXPORT_ATTENDANCE, AttendanceKindName(kind), AttendanceExportRows(list, kind), parent) {}

CExportDevLog::CExportDevLog(const CListCtrl& list, CWnd* parent)
    : CExportListDlg(IDD_EXPORT_DEVLOG, Lang(463, L"Device record"), ListViewExportRows(list), parent) {}
