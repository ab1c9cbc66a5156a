/*
 * Shows the special schedules in a list page and edits one at a time in a modal dialog. Loading
 * fetches the time frames first and then the schedules, keeping both, and each row carries the
 * address of its element in records_. The dialog borrows that array for its overlap check and
 * exchanges values through its public fields: the page sets them before DoModal and reads them
 * after IDOK. The page then builds the record and sends it through Store.
 */
#include "manager/schedules/SpecialSchedulePane.h"

#include <cstring>

#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/ServerErrors.h"
#include "netclient/NQNetClient.h"
#include "platform/base/codepage.h"

using namespace attendance;

namespace {
// CheckSpecialSchedule holds the same limit as a literal of its own, so the two must change
// together.
constexpr int kMaxRemark = 127;

// The server's time frames into room for what the call may write; the
// first 32 are kept. -1 (reported) when the call failed.
int FetchTimeFrames(std::array<TIMEFRAME_UNIT, kTimeFrameReplyRecords>& frames) {
    int bytes = 0;
    // The call is given no capacity, only the address, so the array must not be made smaller than
    // kTimeFrameReplyRecords.
    const int result = g_pEntranceGuardServer->GetTimeFrame(reinterpret_cast<char*>(frames.data()), &bytes);
    if (result < 0) {
        ReportServerError(result);
        return -1;
    }
    return KeptRecords(bytes, sizeof(TIMEFRAME_UNIT), kMaxTimeFrames);
}
}  // namespace

namespace attendance {
std::wstring SpecialTimeFrameText(uint32_t timeFrame, const TIMEFRAME_UNIT* frames, int frameCount) {
    // Id 0 means no time frame and is answered before the search; an id not among the kept frames
    // gives an empty text.
    if (timeFrame == 0) return Lang(594);
    for (int i = 0; i < frameCount; ++i)
        if (uint32_t(frames[i].id) == timeFrame) return kdx::ToWide(TimeFrameChoiceText(frames[i]));
    return {};
}
}  // namespace attendance

// ---- editor ----

CSpecialScheduleParamDlg::CSpecialScheduleParamDlg(const SPECIAL_SCHEDULE_UNIT* list, int count, int add, CWnd* parent)
    : PageEditor(IDD, parent), list_(list), count_(count), add_(add) {}

BOOL CSpecialScheduleParamDlg::OnInitDialog() {
    PageEditor::OnInitDialog();
    frames_.SubclassDlgItem(kSsTimeFrame, this);
    // A date of 0 means the caller set none, as when adding, and today is shown instead.
    SetPickerDate(this, kSsStart, start ? start : Today());
    SetPickerDate(this, kSsEnd, end ? end : Today());
    SetDlgItemText(kSsRemark, CString(remark.c_str()));
    FillTimeFrames();
    return TRUE;
}

LRESULT CSpecialScheduleParamDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The dialog gets WM_DESTROY while its child windows still exist, so the combo box can be
    // detached from frames_ in time. The handle test covers a dialog destroyed before the
    // subclassing.
    if (message == WM_DESTROY && frames_.GetSafeHwnd()) frames_.UnsubclassWindow();
    return PageEditor::WindowProc(message, wParam, lParam);
}

void CSpecialScheduleParamDlg::FillTimeFrames() {
    if (add_) timeFrame = 0;
    if (!g_pEntranceGuardServer) return;
    std::array<TIMEFRAME_UNIT, kTimeFrameReplyRecords> frames{};
    const int count = FetchTimeFrames(frames);
    if (count < 0) return;  // the box stays empty: OK then stores a day off
    frames_.SetItemData(frames_.AddString(Lang(594).c_str()), 0);
    // Position 0 stays selected when no kept frame has the wanted id. Each entry's id travels as
    // item data, which OnOK reads back.
    int selected = 0;
    for (int i = 0; i < count; ++i) {
        const int at = frames_.AddString(kdx::ToWide(TimeFrameChoiceText(frames[size_t(i)])).c_str());
        frames_.SetItemData(at, DWORD_PTR(uint32_t(frames[size_t(i)].id)));
        if (uint32_t(frames[size_t(i)].id) == timeFrame) selected = at;
    }
    frames_.SetCurSel(selected);
}

void CSpecialScheduleParamDlg::OnOK() {
    const int32_t first = PickerDate(this, kSsStart), last = PickerDate(this, kSsEnd);
    const std::wstring text = ControlText(this, kSsRemark);
    // The remark is measured in its ANSI bytes, not in characters: 100 characters of two bytes
    // each make 200 and are refused.
    const EditorCheck check = CheckSpecialSchedule(first, last, ToAnsi(text), list_, count_, editedId);
    if (check.failed()) {
        // The dialog stays open and its public fields are still untouched, so the user can correct
        // the input.
        ShowCheckFailure(this, tip_, check);
        return;
    }
    const int sel = frames_.GetCurSel();
    // No selection, as in a box left empty by a failed fetch, counts as id 0.
    timeFrame = sel < 0 ? 0 : uint32_t(frames_.GetItemData(sel));
    start = first;
    end = last;
    remark = text;
    EndDialog(IDOK);
}

// ---- page ----

BOOL CSpecialSchedulePane::OnInitDialog() {
    RowEditPage::OnInitDialog();
    // The first five columns match the five texts LoadSpecialSchedules gives each row, so a change
    // to one needs the other.
    SetUpPage({{140, 80}, {497, 150}, {498, 150}, {782, 150}, {385, 150}, {0, 30}, {0, 30}});
    return TRUE;
}

SPECIAL_SCHEDULE_UNIT* CSpecialSchedulePane::RecordOfRow(int row) const {
    return RowRecord<SPECIAL_SCHEDULE_UNIT>(list_, row);
}

void CSpecialSchedulePane::LoadSpecialSchedules() {
    // Rows go before the records, because they hold addresses into records_.
    list_.DeleteAllItems();
    records_.clear();
    if (!g_pEntranceGuardServer) return;
    // The frames are needed for the row texts; if they cannot be fetched, the page stays empty and
    // the schedules are not requested.
    const int frameCount = FetchTimeFrames(frames_);
    if (frameCount < 0) return;
    char* body = nullptr;
    int bytes = 0;
    const int result = g_pEntranceGuardServer->GetSpecialSchedule(&body, &bytes);
    if (result >= 0 && body) {
        // The vector gets its final size before any row takes an address from it; growing it later
        // would leave the rows pointing at freed memory.
        records_.resize(size_t(KeptRecords(bytes, sizeof(SPECIAL_SCHEDULE_UNIT), kMaxRecords)));
        if (!records_.empty()) std::memcpy(records_.data(), body, records_.size() * sizeof(SPECIAL_SCHEDULE_UNIT));
    }
    // The reply buffer belongs to this method and is released on success and failure alike, after
    // the records were copied out and before the error return.
    if (body) NQNET_FreeBuffer(body);
    if (result < 0) {
        ReportServerError(result);
        return;
    }
    list_.SetRedraw(FALSE);
    for (size_t i = 0; i < records_.size(); ++i) {
        SPECIAL_SCHEDULE_UNIT& s = records_[i];
        AddRow(list_,
               {std::to_wstring(i + 1), kdx::ToWide(ShortDateText(s.stime)), kdx::ToWide(ShortDateText(s.etime)),
                SpecialTimeFrameText(uint32_t(s.timeframe), frames_.data(), frameCount),
                FromAnsi(s.remark, sizeof s.remark, kMaxRemark)},
               reinterpret_cast<unsigned long>(&s));
    }
    list_.SetRedraw(TRUE);
}

void CSpecialSchedulePane::Store(const SPECIAL_SCHEDULE_UNIT& record, int oper) {
    // oper is 0 to add, 1 to change and 2 to delete. Without a server object nothing is sent and
    // AfterStore is not called.
    if (g_pEntranceGuardServer) AfterStore(g_pEntranceGuardServer->SetSpecialSchedule(&record, oper));
}

void CSpecialSchedulePane::OnAddSpecialSchedule() {
    CSpecialScheduleParamDlg dlg(records_.data(), int(records_.size()), 1, this);
    if (dlg.DoModal() != IDOK) return;
    SPECIAL_SCHEDULE_UNIT record{};
    record.stime = dlg.start;
    record.etime = dlg.end;
    record.timeframe = int32_t(dlg.timeFrame);
    CopyRecordText(record.remark, ToAnsi(dlg.remark));
    Store(record, 0);
}

void CSpecialSchedulePane::OnModify(int row) {
    const SPECIAL_SCHEDULE_UNIT* stored = RecordOfRow(row);
    if (!stored) return;
    CSpecialScheduleParamDlg dlg(records_.data(), int(records_.size()), 0, this);
    // Lets the overlap check skip this record, which would otherwise clash with its own dates.
    dlg.editedId = stored->id;
    dlg.timeFrame = uint32_t(stored->timeframe);
    dlg.start = stored->stime;
    dlg.end = stored->etime;
    dlg.remark = FromAnsi(stored->remark, sizeof stored->remark, kMaxRemark);
    if (dlg.DoModal() != IDOK) return;
    // Starting from the stored record keeps its id and whatever else the dialog does not edit.
    SPECIAL_SCHEDULE_UNIT record = *stored;
    record.stime = dlg.start;
    record.etime = dlg.end;
    record.timeframe = int32_t(dlg.timeFrame);
    std::memset(record.remark, 0, sizeof record.remark);
    CopyRecordText(record.remark, ToAnsi(dlg.remark));
    Store(record, 1);
}

void CSpecialSchedulePane::OnDelete(int row) {
    const SPECIAL_SCHEDULE_UNIT* stored = RecordOfRow(row);
    if (!stored || !AskOkCancel(this, DeleteQuestion(591))) return;
    // A copy of its own keeps the record valid independently of records_, which a reload clears.
    const SPECIAL_SCHEDULE_UNIT record = *stored;
    Store(record, 2);
}
