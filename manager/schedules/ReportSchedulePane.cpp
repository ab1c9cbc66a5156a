/*
 * Lists the server's report schedules and lets the user view, add, change and delete them. Refresh
 * reads the records into one member array and ties each row to its record there; a row button
 * comes back as a command with the row number, from which the record is found again. The editor
 * works on pointers into the same array, checks its input against those schedules and sends the
 * result to the server itself. After a stored change the pane reads everything again, so rows,
 * count and array are replaced together.
 */
#include "manager/schedules/ReportSchedulePane.h"

#include <cstdio>
#include <cstring>

#include "ZBFC/ZBMessages.h"
#include "manager/schedules/PersonPicker.h"
#include "manager/schedules/ReportScheduleDetailDlg.h"
#include "manager/shell/ClientHelpers.h"
#include "manager/controls/ControlMessages.h"
#include "common/CLanguage.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/ServerErrors.h"
#include "manager/shell/Skin.h"
#include "netclient/NQNetClient.h"
#include "platform/base/codepage.h"
#include "platform/mfc/CComboBox.h"
#include "platform/mfc/CListCtrl.h"

using namespace attendance;

namespace {
// Commands of the row buttons; they arrive as WM_COMMAND with the row number in lParam.
constexpr int kCmdDetail = 2030;
constexpr int kCmdModify = 2026;
constexpr int kCmdDelete = 2027;

enum ReportControl {
    kReceiverBox = 1547,
    kReceivers = 1548,
    kAddReceiver = 1057,
    kDeleteReceivers = 1058,
    kSubject = 1555,
    kBody = 1557,
    kName = 1316,
    kGroup = 1566,
    kRepeat = 1563,
    kSendDay = 1564,
    kSendTime = 1610,
    kPeriod = 1568,
    kKinds = 1558,
};
// The report kinds in the editor's row order: their name and bit.
constexpr std::pair<UINT, int32_t> kKindRows[] = {{514, 2},  {512, 1},   {605, 4},  {606, 8},  {614, 16},
                                                  {567, 32}, {607, 128}, {549, 64}, {446, 256}};

// The data goes to the index AddString returns, as a sorted box may put the new item somewhere
// other than at the end.
void AddComboItem(CComboBox* combo, const std::wstring& text, DWORD_PTR data) {
    const int at = combo->AddString(text.c_str());
    combo->SetItemData(at, data);
}
// Gives none when the box has no window or nothing is selected, so callers need no check of their
// own before reading item data.
DWORD_PTR SelectedData(CComboBox& box, DWORD_PTR none = 0) {
    CComboBox* combo = &box;
    const int sel = combo->GetSafeHwnd() ? combo->GetCurSel() : -1;
    return sel < 0 ? none : combo->GetItemData(sel);
}
// Selects by item data, so callers need not know an item's position. Without a match the present
// selection stays, which is why the editor selects the first group before it looks for the
// record's group.
void SelectData(CComboBox* combo, DWORD_PTR data) {
    for (int i = 0; i < combo->GetCount(); ++i)
        if (combo->GetItemData(i) == data) {
            combo->SetCurSel(i);
            return;
        }
}

// Id 0 has a text of its own; an id that is in none of the groups gives an empty cell.
std::wstring GroupName(const std::vector<PERSON_GROUP_UNIT>& groups, int32_t id) {
    if (id == 0) return Lang(177);
    for (const PERSON_GROUP_UNIT& g : groups)
        if (g.id == id) return FromUtf8(g.name, sizeof g.name, 64);
    return {};
}
}  // namespace

// What the value means depends on the kind. Weekly takes 0 to 6 as a weekday and gives an empty
// text outside that range; daily holds hours times 100 plus minutes, so 830 becomes "08:30"; for
// the remaining kinds 15 becomes "15" followed by text 494.
std::wstring ReportSendText(int32_t sendtime) {
    const int value = SendValue(sendtime);
    wchar_t text[64];
    switch (SendKind(sendtime)) {
    case kWeekly: return value >= 0 && value <= 6 ? Lang(269 + UINT(value)) : std::wstring();
    case kDaily: std::swprintf(text, 64, L"%02d:%02d", value / 100, value % 100); return text;
    default: std::swprintf(text, 64, L"%d %ls", value, Lang(494).c_str()); return text;
    }
}

// ---- editor ----

CReportScheduleDlg::CReportScheduleDlg(const REPORT_SCHEDULE_UNIT* record, const REPORT_SCHEDULE_UNIT* list, int count,
                                       CWnd* parent)
    : PageEditor(IDD, parent), record_(record), list_(list), count_(count) {}

// Builds the lists first and puts the edited record's values in last, since a value can only be
// selected once its item exists. A failed read ends the set-up early but still returns TRUE, so
// the dialog opens with the later controls unfilled.
BOOL CReportScheduleDlg::OnInitDialog() {
    PageEditor::OnInitDialog();
    receiverBox_.SubclassDlgItem(kReceiverBox, this);
    receiverBox_.HookList();
    Bind(group_, kGroup);
    Bind(repeat_, kRepeat);
    Bind(sendDay_, kSendDay);
    Bind(period_, kPeriod);
    Bind(receivers_, kReceivers);
    Bind(kinds_, kKinds);
    CListCtrl* receivers = (&receivers_);
    receivers->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    receivers->InsertColumn(0, Lang(384).c_str(), LVCFMT_LEFT, 450);

    if (!g_pEntranceGuardServer) return TRUE;
    // Room for 100 addresses of 128 bytes each. The call gives back a byte count, so 384 means
    // three addresses.
    std::vector<char> recent(100 * 128, 0);
    int bytes = 0;
    const int got = g_pEntranceGuardServer->GetRecentEmailAddr(recent.data(), &bytes);
    if (got < 0) {
        ReportServerError(got);
        return TRUE;
    }
    CComboBox* box = (&receiverBox_);
    // The limit of 100 keeps the loop inside the buffer whatever byte count comes back.
    for (int i = 0; i < std::min(bytes / 128, 100); ++i) {
        const std::wstring address = FromAnsi(&recent[size_t(i) * 128], 128, 128);
        if (!address.empty()) box->AddString(address.c_str());
    }

    bool tooMany = false;
    if (!LoadPersonGroups(groups_, &tooMany)) return TRUE;
    CComboBox* group = (&group_);
    AddComboItem(group, Lang(177), 0);
    for (const PERSON_GROUP_UNIT& g : groups_)
        AddComboItem(group, FromUtf8(g.name, sizeof g.name, 64), DWORD_PTR(g.id));
    group->SetCurSel(0);
    if (record_) SelectData(group, DWORD_PTR(record_->staffgroup));

    CComboBox* repeat = (&repeat_);
    AddComboItem(repeat, Lang(656), kWeekly);
    AddComboItem(repeat, Lang(657), kMonthly);
    AddComboItem(repeat, Lang(701), kDaily);
    CComboBox* period = (&period_);
    AddComboItem(period, Lang(658), 0);
    AddComboItem(period, Lang(659), 1);
    AddComboItem(period, Lang(702), 2);
    // The user can't choose the period: it follows the repeat mode, and FillSendFields sets it.
    period->EnableWindow(FALSE);
    const int kind = record_ ? SendKind(record_->sendtime) : kWeekly;
    SelectData(repeat, DWORD_PTR(kind));
    // Called directly because selecting an item from code sends no CBN_SELCHANGE. It must also run
    // before the record's day is selected below, as it empties and refills the day box.
    FillSendFields(kind);

    CListCtrl* kinds = (&kinds_);
    kinds->SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    kinds->InsertColumn(0, Lang(655).c_str(), LVCFMT_LEFT, 150);
    // The rows must stay in the order of kKindRows, since OnOK finds the bit of a ticked row by
    // its index in that table.
    for (const auto& [text, bit] : kKindRows) {
        const int row = kinds->InsertItem(kinds->GetItemCount(), Lang(text).c_str());
        if (record_ && (record_->reporttype & bit)) kinds->SetCheck(row, TRUE);
    }

    if (record_) {
        acceptedName_ = FromAnsi(record_->name, sizeof record_->name, 64);
        SetDlgItemText(kName, CString(acceptedName_.c_str()));
        SetDlgItemText(kSubject, CString(FromAnsi(record_->mailsub, sizeof record_->mailsub, 256).c_str()));
        SetDlgItemText(kBody, CString(FromAnsi(record_->mailtext, sizeof record_->mailtext, 1024).c_str()));
        const int value = SendValue(record_->sendtime);
        // Month days 1 to 31 sit at indexes 0 to 30, so day 15 is item 14. Weekdays are found by
        // their item data instead.
        if (kind == kMonthly) (&sendDay_)->SetCurSel(value - 1);
        if (kind == kWeekly) SelectData((&sendDay_), DWORD_PTR(value));
        // The record keeps hours and minutes, while the picker value also has two digits for
        // seconds: 830 gives 8 * 10000 + 30 * 100 = 83000.
        if (kind == kDaily) SetPickerTime(this, kSendTime, value / 100 * 10000 + value % 100 * 100);
        std::string mail(record_->mail, strnlen(record_->mail, sizeof record_->mail));
        std::vector<std::wstring> lines;
        ParseEmailLines(lines, mail.c_str());
        for (const std::wstring& line : lines) receivers->InsertItem(receivers->GetItemCount(), line.c_str());
    }
    return TRUE;
}

// Adapts the send fields to a repeat mode. Weekly and monthly share the day box with different
// items; daily leaves it empty and hidden and shows the time picker in its place. Any earlier day
// choice is lost, and weekday 1 or month day 1 becomes the default.
void CReportScheduleDlg::FillSendFields(int kind) {
    CComboBox* day = (&sendDay_);
    day->ResetContent();
    CComboBox* period = (&period_);
    if (kind == kWeekly) {
        for (int d = 0; d < 7; ++d) AddComboItem(day, Lang(269 + UINT(d)), DWORD_PTR(d));
        day->SetCurSel(1);
    } else if (kind == kMonthly) {
        for (int d = 1; d <= 31; ++d) {
            wchar_t text[32];
            std::swprintf(text, 32, L"%d %ls", d, Lang(494).c_str());
            AddComboItem(day, text, DWORD_PTR(d));
        }
        day->SetCurSel(0);
    }
    period->SetCurSel(kind == kWeekly ? 0 : kind == kMonthly ? 1 : 2);
    day->ShowWindow(kind == kDaily ? SW_HIDE : SW_SHOW);
    if (CWnd* time = GetDlgItem(kSendTime)) time->ShowWindow(kind == kDaily ? SW_SHOW : SW_HIDE);
}

BOOL CReportScheduleDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case kAddReceiver: OnAddReceiver(); return TRUE;
    case kDeleteReceivers: OnDeleteReceivers(); return TRUE;
    case kRepeat:
        // Only a real change of selection refills the day box; other notifications from the repeat
        // box are taken without action, so the chosen day survives opening and closing its list.
        if (HIWORD(wParam) == CBN_SELCHANGE) FillSendFields(int(SelectedData(repeat_)));
        return TRUE;
    default: return PageEditor::OnCommand(wParam, lParam);
    }
}

LRESULT CReportScheduleDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DELETE_COMBO_ITEM) {
        // Answer 1 only once the server has forgotten the address, so that
        // the box keeps what the server still offers.
        const int index = static_cast<int>(wParam);
        // The index comes from the message, so it is checked against the box before the text is
        // read.
        if (!g_pEntranceGuardServer || index < 0 || index >= receiverBox_.GetCount()) return 0;
        CString text;
        receiverBox_.GetLBText(index, text);
        const std::string address = ToAnsi(text.GetString());
        const std::string host = g_pEntranceGuardServer->HostA();
        // The last argument, 2, asks the server to delete the address.
        const int result = NQNET_EGServerSetRecentEmailAddr(
            host.c_str(), g_pEntranceGuardServer->Port(), g_pEntranceGuardServer->Cookie().c_str(), address.c_str(), 2);
        if (result < 0) {
            ReportServerError(result);
            return 0;
        }
        return 1;
    }
    return PageEditor::WindowProc(message, wParam, lParam);
}

// The list control is the only store of the receivers: the rows are read from it to judge the new
// address, and OnOK reads them again for saving. The address gets a row only if AddReceiver
// accepts it.
void CReportScheduleDlg::OnAddReceiver() {
    const std::wstring address = ControlText(this, kReceiverBox);
    CListCtrl* receivers = (&receivers_);
    std::vector<std::string> rows;
    for (int i = 0; i < receivers->GetItemCount(); ++i)
        rows.push_back(ToAnsi(receivers->GetItemText(i, 0).GetString()));
    if (AddReceiver(rows, ToAnsi(address))) receivers->InsertItem(receivers->GetItemCount(), address.c_str());
}

void CReportScheduleDlg::OnDeleteReceivers() {
    CListCtrl* receivers = (&receivers_);
    // Runs from the last row up, because deleting a row moves those below it up by one and a
    // forward loop would skip the next.
    for (int i = receivers->GetItemCount() - 1; i >= 0; --i)
        if (receivers->GetCheck(i)) receivers->DeleteItem(i);
}

// Gathers the controls into a plain input record, checks it, and only then converts and sends it.
// A failed check or a refused store leaves the dialog open with the input in place, so the user
// can correct it and try again.
void CReportScheduleDlg::OnOK() {
    ReportScheduleInput in;
    const std::string trimmed = TrimText(ToAnsi(ControlText(this, kName)));
    SetDlgItemText(kName, CString(kdx::ToWide(trimmed).c_str()));
    in.name = trimmed;
    in.kind = int(SelectedData(repeat_, kWeekly));
    if (in.kind == kDaily) {
        const int32_t t = PickerTime(this, kSendTime);
        // The reverse of the conversion in OnInitDialog, dropping the seconds: 83000 gives 8 * 100
        // + 830 % 100 = 830.
        in.value = t / 10000 * 100 + t / 100 % 100;
    } else {
        in.value = int(SelectedData(sendDay_, in.kind == kMonthly ? 1 : 1));
    }
    in.group = int32_t(SelectedData(group_));
    CListCtrl* receivers = (&receivers_);
    for (int i = 0; i < receivers->GetItemCount(); ++i)
        in.receivers.push_back(ToAnsi(receivers->GetItemText(i, 0).GetString()));
    CListCtrl* kinds = (&kinds_);
    // Row i stands for kKindRows[i]; the second bound keeps the index inside the table.
    for (int i = 0; i < kinds->GetItemCount() && i < int(std::size(kKindRows)); ++i)
        if (kinds->GetCheck(i)) in.reportBits |= kKindRows[i].second;
    in.subject = ToAnsi(ControlText(this, kSubject));
    in.body = ToAnsi(ControlText(this, kBody));

    const EditorCheck check =
        CheckReportSchedule(in, static_cast<int>(groups_.size()), list_, count_, record_ ? record_->id : 0);
    if (check.failed()) {
        // For this failure the name goes back to the one the record came with, which is empty for
        // a new schedule.
        if (check.textId == 145) SetDlgItemText(kName, CString(acceptedName_.c_str()));
        ShowCheckFailure(this, tip_, check);
        return;
    }
    if (!g_pEntranceGuardServer) return;
    const REPORT_SCHEDULE_UNIT record = ToReportSchedule(in, record_ ? record_->id : 0);
    const std::string host = g_pEntranceGuardServer->HostA();
    // The last argument tells the server what to do: 1 changes the schedule with this id, 0 adds a
    // new one. The pane's delete passes 2.
    const int result =
        NQNET_EGServerSetReportSchedule(host.c_str(), g_pEntranceGuardServer->Port(),
                                        g_pEntranceGuardServer->Cookie().c_str(), &record, record_ ? 1 : 0);
    if (result < 0) {
        ReportServerError(result);
        return;
    }
    EndDialog(IDOK);
}

// ---- pane ----

BOOL CReportSchedulePane::OnInitDialog() {
    // Only builds the controls; the list stays empty until Refresh runs.
    InsideDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD);
    ModifyStyle(0, WS_CLIPCHILDREN);
    for (int id : {1017, 1018})
        if (CWnd* b = GetDlgItem(id)) b->ShowWindow(SW_HIDE);
    if (list_.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(5, 42, 100, 100), m_hWnd)) {
        list_.SetItemHeight(30);
        AddColumns(
            list_,
            {{140, 50}, {652, 80}, {664, 100}, {653, 100}, {654, 100}, {431, 100}, {176, 100}, {0, 30}, {0, 30}});
        // The button columns are numbered by their place in the AddColumns list above, so a column
        // added before them shifts 6, 7 and 8.
        AddRowButton(list_, 6, kCmdDetail, 176, 155);
        AddRowButton(list_, 7, kCmdModify, 147, 135);
        AddRowButton(list_, 8, kCmdDelete, 148, 140);
    }
    // The titles come from the two hidden template buttons, so the template must be translated
    // before this.
    MakePageToolBar(bar_, this, 150, {{ButtonTitle(this, 1017), 136}, {ButtonTitle(this, 1018), 133}});
    return TRUE;
}

LRESULT CReportSchedulePane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE: LayOutPage(bar_, list_, LOWORD(lParam), HIWORD(lParam)); break;
    case ZBM_TOOLBARCLICK:
        // The item numbers follow the order given to MakePageToolBar: 0 reloads, 1 adds.
        if (wParam == 0) Refresh();
        if (wParam == 1) OnAdd();
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kCmdModify: OnModify(static_cast<int>(lParam)); return 0;
        case kCmdDelete: OnDelete(static_cast<int>(lParam)); return 0;
        case kCmdDetail: OnDetail(static_cast<int>(lParam)); return 0;
        case 1018: OnAdd(); return 0;
        case 1017: Refresh(); return 0;
        default: break;
        }
        break;
    default: break;
    }
    return InsideDialog::WindowProc(message, wParam, lParam);
}

// Gives the record a row was tied to in Refresh. The result may be null, so callers check it, and
// it points into records_, so it is good only until the next Refresh.
REPORT_SCHEDULE_UNIT* CReportSchedulePane::RecordOfRow(int row) const {
    return RowRecord<REPORT_SCHEDULE_UNIT>(list_, row);
}

void CReportSchedulePane::Refresh() {
    // The rows refer to entries of records_, so they go before the array is overwritten. With the
    // count at 0 as well, a failed read leaves an empty pane rather than old rows over new data.
    list_.DeleteAllItems();
    count_ = 0;
    std::vector<PERSON_GROUP_UNIT> groups;
    bool tooMany = false;
    // Having too many groups does not stop the list from loading; any other failed group read
    // does.
    if (!g_pEntranceGuardServer || (!LoadPersonGroups(groups, &tooMany) && !tooMany)) return;
    int bytes = 0;
    const int result = g_pEntranceGuardServer->GetReportSchedule(reinterpret_cast<char*>(records_.data()), &bytes);
    if (result < 0) {
        ReportServerError(result);
        return;
    }
    // The server reports bytes, not records; the size of records_ is passed along as the limit.
    count_ = KeptRecords(bytes, sizeof(REPORT_SCHEDULE_UNIT), kMaxReportSchedules);
    for (int i = 0; i < count_; ++i) {
        REPORT_SCHEDULE_UNIT& r = records_[size_t(i)];
        const int kind = SendKind(r.sendtime);
        AddRow(list_,
               {std::to_wstring(i + 1), FromAnsi(r.name, sizeof r.name, 64), Lang(UINT(RepeatModeTextId(kind))),
                ReportSendText(r.sendtime), Lang(UINT(ReportPeriodTextId(kind))), GroupName(groups, r.staffgroup)},
               reinterpret_cast<unsigned long>(&r));
    }
}

void CReportSchedulePane::OnAdd() {
    if (list_.GetItemCount() >= kMaxReportSchedules) return;
    // The null record makes the editor start a new schedule; the present ones go along for its
    // name check.
    CReportScheduleDlg dlg(nullptr, records_.data(), count_, this);
    if (dlg.DoModal() == IDOK) Refresh();
}

void CReportSchedulePane::OnModify(int row) {
    const REPORT_SCHEDULE_UNIT* record = RecordOfRow(row);
    if (!record) return;
    // The editor keeps pointers into records_ instead of copies. That holds because it is modal:
    // it has ended before Refresh overwrites the array.
    CReportScheduleDlg dlg(record, records_.data(), count_, this);
    if (dlg.DoModal() == IDOK) Refresh();
}

void CReportSchedulePane::OnDetail(int row) {
    const REPORT_SCHEDULE_UNIT* record = RecordOfRow(row);
    if (!record) return;
    // The view takes a copy of the record and stores nothing, so no reload follows.
    CReportScheduleDetailDlg dlg(*record, this);
    dlg.DoModal();
}

void CReportSchedulePane::OnDelete(int row) {
    const REPORT_SCHEDULE_UNIT* record = RecordOfRow(row);
    if (!record || !g_pEntranceGuardServer) return;
    if (AskOkCancel(this, Lang(663))) {
        const int result = g_pEntranceGuardServer->SetReportSchedule(record, 2);
        // After a refused delete the rows stay as they are, still matching records_.
        if (result < 0) {
            ReportServerError(result);
            return;
        }
    }
    Refresh();
}
