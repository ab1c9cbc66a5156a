/*
 * Lists the server's time frames on a page and edits one at a time in a modal dialog. Loading
 * fills records_ and gives each row the address of its record, so modify and delete find the
 * record through the row. The editor puts its values into the controls, reads them back on OK and
 * closes only once CheckTimeFrame passes. The page then sends the frame with operation 0 (add), 1
 * (change) or 2 (delete) and reloads after success, so the list shows what the server holds.
 */
#include "manager/schedules/TimeFramePane.h"

#include <cstdlib>

#include "ZBFC/ZBMessages.h"
#include "manager/schedules/AttendancePages.h"
#include "common/CLanguage.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/ServerErrors.h"
#include "manager/shell/Skin.h"
#include "platform/base/codepage.h"

using namespace attendance;

namespace {
constexpr int kCmdModify = 2026;
constexpr int kCmdDelete = 2027;
constexpr int kBtnRefresh = 1017;
constexpr int kBtnAdd = 1488;
constexpr int kBtnDelete = 1058;
constexpr int kHint = 1546;
}  // namespace

// ---- editor ----

CTimeFrameParam::CTimeFrameParam(int add, const TIMEFRAME_UNIT* list, int count, CWnd* parent)
    : PageEditor(IDD, parent), list_(list), count_(count) {
    if (add) values.checkin = 90000;  // a new frame starts at 09:00
}

BOOL CTimeFrameParam::OnInitDialog() {
    PageEditor::OnInitDialog();
    // The name the frame came with is the first one OnOK falls back to when the name box is empty.
    acceptedName_ = values.name;
    SetDlgItemText(kTfName, CString(kdx::ToWide(values.name).c_str()));
    SetDlgItemText(kTfLateMinutes, CString(kdx::ToWide(values.lateMinutes).c_str()));
    SetDlgItemText(kTfEarlyMinutes, CString(kdx::ToWide(values.earlyMinutes).c_str()));
    SetPickerTime(this, kTfStartCheckIn, values.startcheckin);
    SetPickerTime(this, kTfWorkStart, values.checkin);
    SetPickerTime(this, kTfEndCheckIn, values.endcheckin);
    SetPickerTime(this, kTfStartCheckOut, values.startcheckout);
    SetPickerTime(this, kTfWorkEnd, values.checkout);
    // Only the low 24 bits reach the picker. The latest time of day, 235959, is below their limit
    // of 16777215, so no digit of the time is lost.
    SetPickerTime(this, kTfEndCheckOut, values.endcheckout & 0xFFFFFF);
    CheckDlgButton(kTfNextDay, values.nextDay ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(kHint, CString(Lang(639).c_str()));
    return TRUE;
}

// Overwrites values from the controls even when OnOK then refuses them. The trimmed name goes back
// into its box, so the user sees the name that is checked.
void CTimeFrameParam::Read() {
    values.name = TrimText(ToAnsi(ControlText(this, kTfName)));
    SetDlgItemText(kTfName, CString(kdx::ToWide(values.name).c_str()));
    values.startcheckin = PickerTime(this, kTfStartCheckIn);
    values.checkin = PickerTime(this, kTfWorkStart);
    values.endcheckin = PickerTime(this, kTfEndCheckIn);
    values.startcheckout = PickerTime(this, kTfStartCheckOut);
    values.checkout = PickerTime(this, kTfWorkEnd);
    values.endcheckout = PickerTime(this, kTfEndCheckOut);
    values.nextDay = IsDlgButtonChecked(kTfNextDay) == BST_CHECKED;
    values.lateMinutes = ToAnsi(ControlText(this, kTfLateMinutes));
    values.earlyMinutes = ToAnsi(ControlText(this, kTfEarlyMinutes));
}

void CTimeFrameParam::OnOK() {
    Read();
    // editedId is 0 for an add; for a change OnModify sets it to the record's id before DoModal.
    const EditorCheck check = CheckTimeFrame(values, list_, count_, editedId);
    if (check.failed()) {
        // An empty name gets back the last name the dialog accepted.
        if (check.textId == 145) SetDlgItemText(kTfName, CString(kdx::ToWide(acceptedName_).c_str()));
        ShowCheckFailure(this, tip_, check);
        return;
    }
    acceptedName_ = values.name;
    EndDialog(IDOK);
}

// ---- page ----

BOOL CTimeFramePane::OnInitDialog() {
    EmbeddedPage::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD);
    // The template's buttons are hidden rather than destroyed, since two of their ids still supply
    // the tool bar titles below. The dialog is translated before those titles are taken.
    for (int id : {kBtnRefresh, kBtnAdd, kBtnDelete})
        if (CWnd* b = GetDlgItem(id)) b->ShowWindow(SW_HIDE);
    if (list_.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(5, 42, 100, 100), m_hWnd)) {
        list_.SetItemHeight(30);
        // Columns 0 to 3 take the four texts that LoadTimeFrames gives each row; columns 4 and 5
        // hold the row buttons. A column put in before them shifts the indexes passed to
        // AddRowButton.
        AddColumns(list_, {{140, 80}, {476, 200}, {483, 200}, {484, 200}, {0, 30}, {0, 30}});
        AddRowButton(list_, 4, kCmdModify, 147, 135);
        AddRowButton(list_, 5, kCmdDelete, 148, 140);
    }
    MakePageToolBar(bar_, this, 250, {{ButtonTitle(this, kBtnRefresh), 136}, {ButtonTitle(this, kBtnAdd), 133}});
    CRect client;
    GetClientRect(&client);
    LayOutPage(bar_, list_, client.Width(), client.Height());
    LoadTimeFrames();
    return TRUE;
}

LRESULT CTimeFramePane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE: LayOutPage(bar_, list_, LOWORD(lParam), HIWORD(lParam)); break;
    // wParam is the button's place in the list given to MakePageToolBar: 0 reloads, 1 adds.
    // Reordering that list means changing these tests too.
    case ZBM_TOOLBARCLICK:
        if (wParam == 0) LoadTimeFrames();
        if (wParam == 1) OnAddTimeFrame();
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kCmdModify: OnModify(static_cast<int>(lParam)); return 0;
        case kCmdDelete: OnDelete(static_cast<int>(lParam)); return 0;
        case kAttendanceReloadCommand: LoadTimeFrames(); return 0;
        case kBtnAdd: OnAddTimeFrame(); return 0;
        // Deleting works per row through kCmdDelete, so this button's command is consumed without
        // action.
        case kBtnDelete: return 0;
        default: break;
        }
        break;
    default: break;
    }
    return EmbeddedPage::WindowProc(message, wParam, lParam);
}

// The result points into records_, so the next load overwrites what it points to. Callers test it
// for null before use.
TIMEFRAME_UNIT* CTimeFramePane::RecordOfRow(int row) const { return RowRecord<TIMEFRAME_UNIT>(list_, row); }

void CTimeFramePane::LoadTimeFrames() {
    // The rows go first because they hold addresses into records_, which the call below writes
    // over.
    list_.DeleteAllItems();
    if (!g_pEntranceGuardServer) return;
    int bytes = 0;
    const int result = g_pEntranceGuardServer->GetTimeFrame(reinterpret_cast<char*>(records_.data()), &bytes);
    if (result < 0) {
        ReportServerError(result);
        return;
    }
    // The reply's length in bytes becomes a record count, capped at kMaxTimeFrames however much
    // the server wrote.
    count_ = KeptRecords(bytes, sizeof(TIMEFRAME_UNIT), kMaxTimeFrames);
    for (int i = 0; i < count_; ++i) {
        TIMEFRAME_UNIT& tf = records_[size_t(i)];
        AddRow(list_,
               {std::to_wstring(i + 1), FromAnsi(tf.name, sizeof tf.name, 63), kdx::ToWide(TimeOfDayText(tf.checkin)),
                kdx::ToWide(TimeOfDayText(tf.checkout))},
               reinterpret_cast<unsigned long>(&tf));
    }
}

void CTimeFramePane::OnAddTimeFrame() {
    if (list_.GetItemCount() >= kMaxTimeFrames) {
        ShowLang(this, 538);
        return;
    }
    CTimeFrameParam dlg(1, records_.data(), count_, this);
    // DoModal runs its own message loop, so the server pointer is tested after it returns, just
    // before it is used.
    if (dlg.DoModal() != IDOK || !g_pEntranceGuardServer) return;
    TIMEFRAME_UNIT tf = dlg.ToTimeFrame();
    tf.id = 0;
    const int result = g_pEntranceGuardServer->SetTimeFrame(&tf, 0);
    if (result < 0) {
        ReportServerError(result);
        return;
    }
    LoadTimeFrames();
}

void CTimeFramePane::OnModify(int row) {
    const TIMEFRAME_UNIT* record = RecordOfRow(row);
    if (!record) return;
    CTimeFrameParam dlg(0, records_.data(), count_, this);
    // The dialog's start values and id must be set before DoModal, because OnInitDialog copies
    // them into the controls.
    dlg.values = FromTimeFrame(*record);
    dlg.editedId = record->id;
    if (dlg.DoModal() != IDOK || !g_pEntranceGuardServer) return;
    TIMEFRAME_UNIT tf = dlg.ToTimeFrame();
    // ToTimeFrame gives a record with id 0, so the id is put back to tell the server which frame
    // changes.
    tf.id = record->id;
    const int result = g_pEntranceGuardServer->SetTimeFrame(&tf, 1);
    if (result < 0) {
        ReportServerError(result);
        return;
    }
    LoadTimeFrames();
}

void CTimeFramePane::OnDelete(int row) {
    const TIMEFRAME_UNIT* record = RecordOfRow(row);
    // The tests run from left to right: a row without a record asks no question, and the server is
    // looked at only after the user has agreed.
    if (!record || !AskOkCancel(this, DeleteQuestion(449)) || !g_pEntranceGuardServer) return;
    const int result = g_pEntranceGuardServer->SetTimeFrame(record, 2);
    if (result < 0) {
        ReportServerError(result);
        return;
    }
    LoadTimeFrames();
}
