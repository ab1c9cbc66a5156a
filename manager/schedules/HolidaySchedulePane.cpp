/*
 * Shows the server's holiday schedules and lets the user change one. Refresh fills records_ from
 * the server and gives each row a pointer into it; OnDetail and OnModify go from the row back to
 * that record. The ranges travel as one text: the editor parses it into list rows, edits them
 * there and joins them again on OK, while the detail view only prints them. After a successful
 * save OnModify calls Refresh, so the list shows the server's data and not the editor's.
 */
#include "manager/schedules/HolidaySchedulePane.h"

#include <cstdio>
#include <cstring>

#include "common/CLanguage.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/ServerErrors.h"
#include "manager/shell/Skin.h"
#include "netclient/NQNetClient.h"
#include "platform/base/codepage.h"
#include "platform/mfc/CListCtrl.h"
#include "platform/mfc/CTreeCtrl.h"

using namespace attendance;

namespace {
// kName and kNameLabel repeat the ids inside CheckFixedScheduleName, which puts them into its
// failures, so they have to change together.
constexpr int kName = 1078;
constexpr int kNameLabel = 1329;
constexpr int kStart = 1563;
constexpr int kEnd = 1564;
constexpr int kAdd = 1057;
constexpr int kDelete = 1058;
constexpr int kRanges = 1565;
constexpr int kTree = 1001;

}  // namespace

// ---- editor ----

CHolidayScheduleEditDlg::CHolidayScheduleEditDlg(std::vector<std::pair<int32_t, std::string>> others, CWnd* parent)
    : PageEditor(IDD, parent), others_(std::move(others)) {}

BOOL CHolidayScheduleEditDlg::OnInitDialog() {
    PageEditor::OnInitDialog();
    Bind(ranges_, kRanges);
    SetDlgItemText(kName, CString(name.c_str()));
    // Both pickers start at today, so adding without choosing dates gives a one-day range.
    SetPickerDate(this, kStart, Today());
    SetPickerDate(this, kEnd, Today());
    CListCtrl* list = &ranges_;
    if (!list) return TRUE;
    list->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    list->InsertColumn(0, Lang(497).c_str(), LVCFMT_LEFT, 100);
    list->InsertColumn(1, Lang(498).c_str(), LVCFMT_LEFT, 100);
    for (const DateRange& r : ParseHolidayRanges(dateList.c_str())) {
        const int row = list->InsertItem(list->GetItemCount(), SlashDateText(r.start).c_str());
        list->SetItemText(row, 1, SlashDateText(r.end).c_str());
    }
    return TRUE;
}

// While the editor is open, the edited ranges live only in the list's texts. They are parsed back
// here, so ParseDateText must read what SlashDateText writes.
std::vector<DateRange> CHolidayScheduleEditDlg::Rows() {
    std::vector<DateRange> rows;
    CListCtrl* list = &ranges_;
    for (int i = 0; list && i < list->GetItemCount(); ++i)
        rows.push_back(
            {ParseDateText(list->GetItemText(i, 0).GetString()), ParseDateText(list->GetItemText(i, 1).GetString())});
    return rows;
}

BOOL CHolidayScheduleEditDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case kAdd: OnAddRange(); return TRUE;
    case kDelete: OnDeleteRanges(); return TRUE;
    default: return PageEditor::OnCommand(wParam, lParam);
    }
}

void CHolidayScheduleEditDlg::OnAddRange() {
    const int32_t start = PickerDate(this, kStart);
    const int32_t end = PickerDate(this, kEnd);
    const EditorCheck check = CheckAddHolidayRange(start, end, Rows());
    if (check.failed()) {
        ShowCheckFailure(this, tip_, check);
        return;
    }
    CListCtrl* list = &ranges_;
    const int row = list->InsertItem(list->GetItemCount(), SlashDateText(start).c_str());
    list->SetItemText(row, 1, SlashDateText(end).c_str());
}

void CHolidayScheduleEditDlg::OnDeleteRanges() {
    CListCtrl* list = &ranges_;
    // Runs backwards, because deleting a row moves the later ones up; going forward would skip the
    // row after each deleted one.
    for (int i = list ? list->GetItemCount() - 1 : -1; i >= 0; --i)
        if (list->GetCheck(i)) list->DeleteItem(i);
}

void CHolidayScheduleEditDlg::OnOK() {
    std::wstring typed = ControlText(this, kName);
    const std::string trimmed = TrimText(kdx::WideToUtf8(typed));
    SetDlgItemText(kName, CString(kdx::Utf8ToWide(trimmed).c_str()));
    const EditorCheck check = CheckFixedScheduleName(trimmed, others_, id);
    if (check.failed()) {
        // Other failures leave the typed name in the box, trimmed, to be corrected.
        if (check.textId == 145) {
            // The box gets back the name it held before.
            SetDlgItemText(kName, CString(name.c_str()));
            ShowLang(this, 145);
            return;
        }
        EditorCheck shown = check;
        if (shown.control == 0) shown.control = kName;
        ShowCheckFailure(this, tip_, shown, L"@");
        return;
    }
    // The members change only after the check has passed, so a cancelled or refused edit leaves
    // the values the caller set.
    name = kdx::Utf8ToWide(trimmed);
    dateList = HolidayRangesText(Rows());
    EndDialog(IDOK);
}

// ---- detail view ----

BOOL CHolidayDetailDlg::OnInitDialog() {
    PageEditor::OnInitDialog();
    Bind(tree_, kTree);
    CTreeCtrl* tree = &tree_;
    if (!tree->GetSafeHwnd()) return TRUE;
    int n = 0;
    for (const DateRange& r : ParseHolidayRanges(dateList_.c_str())) {
        wchar_t text[160];
        // Dates are yyyymmdd numbers: for 20250301, / 10000 is 2025, / 100 % 100 is 3 and % 100 is
        // 1.
        std::swprintf(text, 160, L"%ls %d: %04d/%02d/%02d-%04d/%02d/%02d   ", Lang(449).c_str(), ++n, r.start / 10000,
                      r.start / 100 % 100, r.start % 100, r.end / 10000, r.end / 100 % 100, r.end % 100);
        tree->InsertItem(text);
    }
    return TRUE;
}

// ---- pane ----

HOLIDAY_SCHEDULE_UNIT* CHolidaySchedulePane::RecordOfRow(int row) const {
    return RowRecord<HOLIDAY_SCHEDULE_UNIT>(list_, row);
}

void CHolidaySchedulePane::Refresh() {
    // The rows go first, as they point into records_, which the server call below fills anew. An
    // error therefore leaves an empty list.
    list_.DeleteAllItems();
    count_ = 0;
    if (!g_pEntranceGuardServer) return;
    int bytes = 0;
    const int result = g_pEntranceGuardServer->GetHolidaySchedule(reinterpret_cast<char*>(records_.data()), &bytes);
    if (result < 0) {
        ReportServerError(result);
        return;
    }
    // Turns the byte count into a record count, which must stay within the array because the loop
    // below indexes it.
    count_ = KeptRecords(bytes, sizeof(HOLIDAY_SCHEDULE_UNIT), static_cast<int>(records_.size()));
    for (int i = 0; i < count_; ++i) {
        HOLIDAY_SCHEDULE_UNIT& h = records_[size_t(i)];
        AddRow(list_, {std::to_wstring(h.id), FromUtf8(h.name, sizeof h.name, 64)},
               reinterpret_cast<unsigned long>(&h));
    }
}

void CHolidaySchedulePane::OnDetail(int row) {
    const HOLIDAY_SCHEDULE_UNIT* h = RecordOfRow(row);
    if (!h) return;
    // strnlen stops at the field's end, so a field filled without a terminating zero is not read
    // past.
    CHolidayDetailDlg dlg(std::string(h->date, strnlen(h->date, sizeof h->date)), this);
    dlg.DoModal();
}

void CHolidaySchedulePane::OnModify(int row) {
    const HOLIDAY_SCHEDULE_UNIT* h = RecordOfRow(row);
    if (!h) return;
    std::vector<std::pair<int32_t, std::string>> others;
    // The edited schedule is put in too; the name check leaves it out by its id.
    for (int i = 0; i < count_; ++i) {
        const HOLIDAY_SCHEDULE_UNIT& o = records_[size_t(i)];
        others.emplace_back(o.id, std::string(o.name, strnlen(o.name, sizeof o.name)));
    }
    CHolidayScheduleEditDlg dlg(std::move(others), this);
    dlg.id = h->id;
    dlg.name = FromUtf8(h->name, sizeof h->name, 64);
    dlg.dateList.assign(h->date, strnlen(h->date, sizeof h->date));
    // The server pointer is tested only after DoModal, as the dialog's message loop has run in
    // between.
    if (dlg.DoModal() != IDOK || !g_pEntranceGuardServer) return;
    HOLIDAY_SCHEDULE_UNIT record{};
    record.id = h->id;
    CopyRecordText(record.name, kdx::WideToUtf8(dlg.name));
    CopyRecordText(record.date, dlg.dateList);
    const std::string host = g_pEntranceGuardServer->HostA();
    const int result = NQNET_EGServerSetHolidaySchedule(host.c_str(), g_pEntranceGuardServer->Port(),
                                                        g_pEntranceGuardServer->Cookie().c_str(), &record);
    if (result < 0) {
        ReportServerError(result);
        return;
    }
    Refresh();
}
