/*
 * Shows the persons' schedules and lets the user add and delete them. The page loads schedules,
 * persons, groups, shifts and time frames from the server and joins them by id into list rows; a
 * click on a row lists that schedule's days with their working times. List rows hold pointers into
 * schedules_, so that vector must not change while rows exist. The add dialog gathers persons and
 * dated shifts, checks them and sends the resulting records in one call; the page reloads when it
 * ends with IDOK.
 */
#include "manager/schedules/PersonSchedulePane.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <cstring>

#include "ZBFC/ZBMessages.h"
#include "common/CLanguage.h"
#include "manager/schedules/AttendancePages.h"
#include "manager/shell/PersonQueries.h"
#include "manager/shell/ServerErrors.h"
#include "netclient/NQNetClient.h"
#include "platform/base/codepage.h"

using namespace attendance;

namespace {
enum PaneControl { kBtnRefresh = 1017, kBtnAdd = 1018, kBtnDelete = 1058 };
enum DialogControl {
    kStart = 1498,
    kEnd = 1499,
    kAddShift = 1059,
    kRemoveShifts = 1060,
    kShiftTree = 1561,
    kChosenShifts = 1562
};
// A COLORREF keeps red in its low byte, so this is red 0xAE, green 0xDC and blue 0xAB, a light
// green.
constexpr COLORREF kWorkingDay = 0xABDCAE;

// Rows reads these texts back with ParseDateText, so the format must stay one it accepts: 20240305
// becomes 2024-03-05 and returns as 20240305.
std::wstring DashDate(int32_t d) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%04d-%02d-%02d", d / 10000, d / 100 % 100, d % 100);
    return text;
}

// The server's person schedules; false (reported) when the call failed.
bool LoadPersonSchedules(std::vector<PERSON_SCHEDULE_UNIT>& out) {
    // The global server pointer is used unchecked here and in LoadShifts; callers test it first.
    out.clear();
    char* body = nullptr;
    int bytes = 0;
    const int result = g_pEntranceGuardServer->GetPersonSchedule(&body, &bytes);
    if (result >= 0 && body) {
        out.resize(size_t(KeptRecords(bytes, sizeof(PERSON_SCHEDULE_UNIT), 1000000)));
        if (!out.empty()) std::memcpy(out.data(), body, out.size() * sizeof(PERSON_SCHEDULE_UNIT));
    }
    // The records have been copied by now, so the reply buffer can go. It is freed before the
    // result is judged, so a failed call that left a buffer doesn't leak it.
    if (body) NQNET_FreeBuffer(body);
    if (result < 0) {
        ReportServerError(result);
        return false;
    }
    return true;
}

bool LoadShifts(std::vector<WORK_SHIFT_UNIT>& out) {
    // The call writes straight into the vector, so it needs its full size beforehand; it is cut to
    // the reported count afterwards, and emptied on failure.
    out.assign(kMaxTimeFrames, WORK_SHIFT_UNIT{});
    int count = 0;
    const int result = g_pEntranceGuardServer->GetWorkShifts(out.data(), kMaxTimeFrames, &count);
    if (result < 0) {
        out.clear();
        ReportServerError(result);
        return false;
    }
    out.resize(size_t(count));
    return true;
}
}  // namespace

// ---- dialog ----

BOOL CAddPersonScheduleDlg::OnInitDialog() {
    // The base call must come first: it translates the dialog and registers it as the open editor.
    PageEditor::OnInitDialog();
    picker_.Init(this);
    Bind(shifts_, kShiftTree);
    Bind(chosen_, kChosenShifts);
    SetPickerDate(this, kStart, Today());
    SetPickerDate(this, kEnd, Today());
    chosen_.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    chosen_.InsertColumn(0, Lang(490).c_str(), LVCFMT_LEFT, 100);
    chosen_.InsertColumn(1, Lang(497).c_str(), LVCFMT_LEFT, 100);
    chosen_.InsertColumn(2, Lang(498).c_str(), LVCFMT_LEFT, 100);
    if (g_pEntranceGuardServer && LoadShifts(shiftRecords_))
        for (const WORK_SHIFT_UNIT& ws : shiftRecords_)
            shiftItems_.push_back(shifts_.InsertItem(FromAnsi(ws.name, sizeof ws.name).c_str()));
    return TRUE;
}

LRESULT CAddPersonScheduleDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The picker attached its controls itself, outside Bind, so the base class doesn't know them
    // and they must be released here.
    if (message == WM_DESTROY) picker_.Detach();
    return PageEditor::WindowProc(message, wParam, lParam);
}

BOOL CAddPersonScheduleDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The picker sees each command first and answers true for its own buttons and group choice;
    // the rest falls through to this dialog.
    if (picker_.OnCommand(LOWORD(wParam), HIWORD(wParam))) return TRUE;
    switch (LOWORD(wParam)) {
    case kAddShift: OnAddShift(); return TRUE;
    case kRemoveShifts: OnRemoveShifts(); return TRUE;
    default: return PageEditor::OnCommand(wParam, lParam);
    }
}

// Rebuilds the chosen shifts from the list, which is their only store: the shift id is in the item
// data, the dates are in the cell texts.
std::vector<ChosenShift> CAddPersonScheduleDlg::Rows() {
    std::vector<ChosenShift> rows;
    for (int i = 0; i < chosen_.GetItemCount(); ++i)
        rows.push_back({uint32_t(chosen_.GetItemData(i)), ParseDateText(chosen_.GetItemText(i, 1).GetString()),
                        ParseDateText(chosen_.GetItemText(i, 2).GetString())});
    return rows;
}

// Adds one shift with its dates to the dialog's own list; nothing is sent to the server until
// OnOK.
void CAddPersonScheduleDlg::OnAddShift() {
    const int32_t start = PickerDate(this, kStart), end = PickerDate(this, kEnd);
    std::vector<uint32_t> ticked;
    const WORK_SHIFT_UNIT* tickedShift = nullptr;
    for (size_t i = 0; i < shiftItems_.size(); ++i)
        if (shifts_.GetCheck(shiftItems_[i])) {
            ticked.push_back(shiftRecords_[i].id);
            // The pointer stays null without a tick and names the last ticked shift otherwise. It
            // is used after the checks, so CheckAddShift must fail for an empty ticked list.
            tickedShift = &shiftRecords_[i];
        }
    const std::vector<uint32_t> persons = picker_.Chosen();
    std::vector<PERSON_SCHEDULE_UNIT> stored;
    // The stored schedules count only once the earlier checks pass.
    EditorCheck check = CheckAddShift(persons, start, end, int(shiftItems_.size()), ticked, nullptr, 0, Rows());
    if (!check.failed() && g_pEntranceGuardServer) {
        // A failed load was already reported, so the method leaves without a second message.
        // Without a server this stage is skipped and the first check alone decides.
        if (!LoadPersonSchedules(stored)) return;
        check = CheckAddShift(persons, start, end, int(shiftItems_.size()), ticked, stored.data(), int(stored.size()),
                              Rows());
    }
    if (check.failed()) {
        ShowCheckFailure(this, tip_, check);
        return;
    }
    const int row =
        chosen_.InsertItem(chosen_.GetItemCount(), FromAnsi(tickedShift->name, sizeof tickedShift->name).c_str());
    chosen_.SetItemText(row, 1, DashDate(start).c_str());
    chosen_.SetItemText(row, 2, DashDate(end).c_str());
    chosen_.SetItemData(row, tickedShift->id);
}

void CAddPersonScheduleDlg::OnRemoveShifts() {
    // Backwards, so that a deletion doesn't move rows not yet looked at.
    for (int i = chosen_.GetItemCount() - 1; i >= 0; --i)
        if (chosen_.GetCheck(i)) chosen_.DeleteItem(i);
}

// Each failure returns without closing, so the user's entries stay for another try. IDOK is given
// only after the server accepted the records, and it makes the page reload.
void CAddPersonScheduleDlg::OnOK() {
    const std::vector<uint32_t> persons = picker_.Chosen();
    const std::vector<ChosenShift> rows = Rows();
    const EditorCheck check = CheckPersonSchedulesReady(persons, rows);
    if (check.failed()) {
        ShowCheckFailure(this, tip_, check);
        return;
    }
    if (!g_pEntranceGuardServer) return;
    const std::vector<PERSON_SCHEDULE_UNIT> records = BuildPersonSchedules(persons, rows, Today());
    // The last argument is 0 when storing new schedules; OnDeleteSchedules uses the same call with
    // 2.
    const int result = g_pEntranceGuardServer->SetPersonSchedule(records.data(), int(records.size()), 0);
    if (result < 0) {
        ReportServerError(result);
        return;
    }
    EndDialog(IDOK);
}

// ---- page ----

BOOL CPersonSchedulePane::OnInitDialog() {
    EmbeddedPage::OnInitDialog();
    // Translation has to precede the tool bar, because ButtonTitle takes the item texts from the
    // dialog's buttons. Those buttons are hidden but not destroyed for the same reason.
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD);
    for (int id : {kBtnRefresh, kBtnAdd, kBtnDelete})
        if (CWnd* b = GetDlgItem(id)) b->ShowWindow(SW_HIDE);
    if (list_.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(5, 42, 100, 100), m_hWnd)) {
        list_.SetCheckFlag(TRUE);
        // The column order must match the order in which LoadSchedules pushes its cells: number,
        // name, group, shift, start, end, creation date.
        AddColumns(list_, {{376, 120}, {377, 100}, {526, 100}, {490, 100}, {497, 100}, {498, 100}, {389, 100}});
    }
    if (days_.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(5, 42, 100, 100), m_hWnd))
        AddColumns(days_, {{170, 150}, {171, 200}});
    // The positions here are the click numbers that WindowProc tests: 0 refresh, 1 add, 2 delete.
    MakePageToolBar(bar_, this, 150,
                    {{ButtonTitle(this, kBtnRefresh), 136},
                     {ButtonTitle(this, kBtnAdd), 133},
                     {ButtonTitle(this, kBtnDelete), 134}});
    CRect client;
    GetClientRect(&client);
    // The windows were created with provisional sizes, so they are placed now from the real client
    // area.
    LayOut(client.Width(), client.Height());
    LoadSchedules();
    return TRUE;
}

// The day list has a fixed width of 320 at the right and the schedule list takes the rest. For cx
// 1000 the schedules span 5 to 670 and the days 675 to 995, which leaves gaps of 5.
void CPersonSchedulePane::LayOut(int cx, int cy) {
    if (bar_.GetHwnd()) ::MoveWindow(bar_.GetHwnd(), 5, 5, std::max(cx - 10, 0), 32, TRUE);
    const int top = bar_.GetHwnd() ? 42 : 5;
    const int height = std::max(cy - top, 0);
    if (list_.GetHwnd()) ::MoveWindow(list_.GetHwnd(), 5, top, std::max(cx - 335, 0), height, TRUE);
    if (days_.GetHwnd()) ::MoveWindow(days_.GetHwnd(), std::max(cx - 325, 0), top, 320, height, TRUE);
}

LRESULT CPersonSchedulePane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE: LayOut(LOWORD(lParam), HIWORD(lParam)); break;
    case ZBM_TOOLBARCLICK:
        if (wParam == 0) LoadSchedules();
        if (wParam == 1) OnAddSchedules();
        if (wParam == 2) OnDeleteSchedules();
        return 1;
    case ZBM_LISTCLICK:
        // Clicks in the day list arrive with another window handle and are ignored. The range test
        // covers clicks that hit no row.
        if (reinterpret_cast<HWND>(wParam) == list_.GetHwnd()) {
            const int row = static_cast<int>(lParam);
            if (row >= 0 && row < list_.GetItemCount())
                ShowScheduleDays(reinterpret_cast<const PERSON_SCHEDULE_UNIT*>(list_.GetItemData(row)));
        }
        return 1;
    case WM_COMMAND:
        // The hidden buttons' add and delete commands lead to the same methods as the tool bar, so
        // a command sent to the page works like a click.
        switch (LOWORD(wParam)) {
        case kAttendanceReloadCommand: LoadSchedules(); return 0;
        case kBtnAdd: OnAddSchedules(); return 0;
        case kBtnDelete: OnDeleteSchedules(); return 0;
        default: break;
        }
        break;
    default: break;
    }
    return EmbeddedPage::WindowProc(message, wParam, lParam);
}

// Rebuilds the list from the server. An early return, after a failed call or with no schedules,
// leaves the list empty.
void CPersonSchedulePane::LoadSchedules() {
    list_.SetCheckAll(FALSE);
    // Rows go before the records, since their item data points into schedules_.
    list_.DeleteAllItems();
    schedules_.clear();
    if (!g_pEntranceGuardServer || !LoadPersonSchedules(schedules_) || schedules_.empty()) return;
    CPersonBaseInfo* persons = nullptr;
    const int personCount = g_pEntranceGuardServer->LoadPersonBaseInfos(&persons);
    // Takes over the array, so it is freed on each of the returns below.
    std::unique_ptr<CPersonBaseInfo[]> own(persons);
    std::vector<PERSON_GROUP_UNIT> groups;
    bool tooMany = false;
    if (!LoadPersonGroups(groups, &tooMany) || !LoadShifts(shifts_)) return;
    int bytes = 0;
    const int result = g_pEntranceGuardServer->GetTimeFrame(reinterpret_cast<char*>(frames_.data()), &bytes);
    if (result < 0) {
        ReportServerError(result);
        return;
    }
    frameCount_ = KeptRecords(bytes, sizeof(TIMEFRAME_UNIT), kMaxTimeFrames);

    list_.SetRedraw(FALSE);
    // The loop variable must be a reference: its address becomes the row data, and the address of
    // a copy would be invalid after the pass.
    for (PERSON_SCHEDULE_UNIT& s : schedules_) {
        wchar_t number[16];
        std::swprintf(number, 16, L"%08u", s.PersonID);
        // The cells grow only as far as the joins succeed. A schedule whose person isn't found
        // shows just the number; one whose shift isn't found stops after the group.
        std::vector<std::wstring> cells{number};
        const CPersonBaseInfo* person = nullptr;
        for (int i = 0; i < personCount; ++i)
            if (persons[i].id == s.PersonID) {
                person = &persons[i];
                break;
            }
        if (person) {
            cells.push_back(FromUtf8(person->name, sizeof person->name, 65));
            // This text stays when the person has no group or the group isn't in the list.
            std::wstring group = Lang(662);
            for (const PERSON_GROUP_UNIT& g : groups)
                if (person->groupId > 0 && uint32_t(g.id) == person->groupId) group = FromUtf8(g.name, sizeof g.name);
            cells.push_back(group);
            for (const WORK_SHIFT_UNIT& ws : shifts_)
                if (ws.id == s.WorkShiftID) {
                    cells.insert(cells.end(), {FromAnsi(ws.name, sizeof ws.name), DashDate(int32_t(s.StartDate)),
                                               DashDate(int32_t(s.EndDate)), DashDate(int32_t(s.CreateDate))});
                    break;
                }
        }
        AddRow(list_, cells, reinterpret_cast<unsigned long>(&s));
    }
    list_.SetRedraw(TRUE);
}

// Lists each day from start to end, both included, with the times of the frame the shift assigns
// to it. An unknown shift leaves the list empty.
void CPersonSchedulePane::ShowScheduleDays(const PERSON_SCHEDULE_UNIT* record) {
    days_.DeleteAllItems();
    if (!record) return;
    const WORK_SHIFT_UNIT* shift = nullptr;
    for (const WORK_SHIFT_UNIT& ws : shifts_)
        if (ws.id == record->WorkShiftID) shift = &ws;
    if (!shift) return;
    const int64_t first = DayNumber(int32_t(record->StartDate)), last = DayNumber(int32_t(record->EndDate));
    // Both ends count, hence the + 1: 1 to 31 March is 31 days. A range that runs backwards or
    // covers more than 366 days shows nothing.
    if (last < first || last - first + 1 > 366) return;
    // Day numbers make the step to the next day a plain increment, also across the end of a month
    // or year.
    for (int64_t n = first; n <= last; ++n) {
        const int32_t date = DateOfDayNumber(n);
        // The weekday names are addressed as language text 269 plus the WeekdayOf value.
        const std::wstring day = DashDate(date) + L"(" + Lang(269 + UINT(WeekdayOf(date))) + L")";
        const int row = AddRow(days_, {day}, 0);
        const int64_t frame = ShiftTimeFrameOfDay(shift->pairs, int(shift->pairCount), shift->perid_unit, date);
        // A day without a time frame keeps its row, with the date only and no working-day colour.
        if (frame <= 0) continue;
        std::wstring times;
        for (int i = 0; i < frameCount_; ++i) {
            const TIMEFRAME_UNIT& tf = frames_[size_t(i)];
            // The loop goes on after a match, so several frames with the same id are joined in one
            // cell. A frame from 83000 to 173000 adds 08:30-17:30 and a space that separates it
            // from the next.
            if (tf.id != frame) continue;
            wchar_t text[32];
            std::swprintf(text, 32, L"%02d:%02d-%02d:%02d ", tf.checkin / 10000, tf.checkin / 100 % 100,
                          tf.checkout / 10000, tf.checkout / 100 % 100);
            times += text;
        }
        days_.SetItem(row, 1, times.c_str(), kWorkingDay, 0);
    }
}

void CPersonSchedulePane::OnAddSchedules() {
    CAddPersonScheduleDlg dlg(this);
    if (dlg.DoModal() == IDOK) LoadSchedules();
}

void CPersonSchedulePane::OnDeleteSchedules() {
    if (list_.GetItemCount() == 0) return;
    // Holds copies of the ticked records, so the request doesn't depend on the rows or on
    // schedules_.
    std::vector<PERSON_SCHEDULE_UNIT> records;
    bool all = true;
    for (int r = 0; r < list_.GetItemCount(); ++r) {
        if (!list_.GetCheck(r)) {
            // One unticked row is enough to clear the flag. It stays true only if the whole list
            // is deleted, and then no schedule is left whose days could be shown.
            all = false;
            continue;
        }
        if (r == list_.GetSelectItem()) days_.DeleteAllItems();
        if (const auto* s = reinterpret_cast<const PERSON_SCHEDULE_UNIT*>(list_.GetItemData(r))) records.push_back(*s);
    }
    if (records.empty()) {
        ShowLang(this, 402);
    } else if (AskOkCancel(this, DeleteQuestion(496)) && g_pEntranceGuardServer) {
        const int result = g_pEntranceGuardServer->SetPersonSchedule(records.data(), int(records.size()), 2);
        if (result < 0)
            ReportServerError(result);
        else if (all)
            days_.DeleteAllItems();
    } else {
        return;  // cancelled: the page stays as it was
    }
    // Reached after a deletion, after a failure the server reported and after the message that
    // nothing is ticked, so the list again shows what the server holds.
    LoadSchedules();
}
