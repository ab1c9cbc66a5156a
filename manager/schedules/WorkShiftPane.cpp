/*
 * Lists work shifts and edits one as a set of time frames, each with the days it applies to. In
 * the editor masks_ holds one day mask per frame, and current_ names the frame whose days the day
 * tree shows. Clicking a frame shows its mask, and ticking a day updates it. A day that another
 * frame holds is unticked again by a timer. OnOK packs the ticked frames and their masks into
 * record, which the page sends to the server. loading_ keeps ticks set by the code from being
 * taken as the user's.
 */
#include "manager/schedules/WorkShiftPane.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "manager/shell/ServerErrors.h"
#include "platform/base/codepage.h"
#include "platform/ui/commctrl_treeview.h"

using namespace attendance;

namespace {
constexpr UINT_PTR kTakeBackTimer = 1;
constexpr uint32_t kUnitWeek = 0;
constexpr uint32_t kUnitMonth = 1;

// Caps the stored count at the size of the pairs array, so a record with a larger count cannot
// lead a loop past its end.
int UsedPairs(const WORK_SHIFT_UNIT& ws) { return int(std::min<uint32_t>(ws.pairCount, kWorkShiftPairs)); }

// Text of blanks alone gives an empty string, which OnOK treats as a missing name. Blanks inside
// the text stay.
std::wstring TrimmedWide(const std::wstring& text) {
    const wchar_t* blanks = L" \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The root items of a tree in order.
std::vector<HTREEITEM> Items(const CTreeCtrl& tree) {
    std::vector<HTREEITEM> items;
    for (HTREEITEM i = tree.GetRootItem(); i; i = tree.GetNextSiblingItem(i)) items.push_back(i);
    return items;
}
}  // namespace

namespace attendance {
// The outer loop runs over the frames, so the names come in the order of the frame list, not of
// the shift's pairs. A pair whose frame id is not in the list adds nothing.
std::string ShiftFramesText(const WORK_SHIFT_UNIT& shift, const TIMEFRAME_UNIT* frames, int frameCount) {
    std::string out;
    const int pairs = UsedPairs(shift);
    for (int f = 0; f < frameCount; ++f)
        for (int p = 0; p < pairs; ++p) {
            if (shift.pairs[p][0] != uint32_t(frames[f].id)) continue;
            out += ' ';
            out.append(frames[f].name, strnlen(frames[f].name, sizeof frames[f].name));
            if (p != pairs - 1) out += ',';
        }
    return out;
}
}  // namespace attendance

// ---- editor ----

CWorkShiftParamDlg::CWorkShiftParamDlg(bool isNew, const WORK_SHIFT_UNIT* list, int count, const TIMEFRAME_UNIT* frames,
                                       int frameCount, CWnd* parent)
    : PageEditor(IDD, parent),
      list_(list),
      count_(count),
      frameList_(frames),
      frameCount_(std::min(frameCount, kMaxTimeFrames)),
      isNew_(isNew) {}

BOOL CWorkShiftParamDlg::OnInitDialog() {
    PageEditor::OnInitDialog();
    Bind(period_, kPeriod);
    Bind(frames_, kFrameTree);
    Bind(days_, kDayTree);
    SendDlgItemMessage(kName, EM_LIMITTEXT, 128, 0);
    const int week = period_.AddString(Lang(495).c_str());
    period_.SetItemData(week, kUnitWeek);
    const int month = period_.AddString(Lang(493).c_str());
    period_.SetItemData(month, kUnitMonth);
    if (isNew_) {
        record.perid_unit = kUnitWeek;
        record.pairCount = 0;
        unit_ = kUnitWeek;
        period_.SetCurSel(week);
    } else {
        acceptedName_ = FromAnsi(record.name, sizeof record.name);
        SetDlgItemText(kName, CString(acceptedName_.c_str()));
        // A stored unit of neither kind selects nothing and shows the week.
        unit_ = record.perid_unit == kUnitMonth ? kUnitMonth : kUnitWeek;
        if (record.perid_unit == kUnitWeek || record.perid_unit == kUnitMonth)
            period_.SetCurSel(record.perid_unit == kUnitMonth ? month : week);
    }
    FillTimeFrames();
    // Filling and ticking the day tree sends change notifications, which must not write into
    // masks_ while the dialog is being set up.
    loading_ = true;
    FillDays();
    ShowCurrentDays();
    loading_ = false;
    CenterWindow();
    return TRUE;
}

// Gives each frame an entry in masks_: the stored mask when the shift uses the frame, else 0. The
// first frame in use becomes the current one; if there is none, hasCurrent_ stays false and the
// day tree is disabled.
void CWorkShiftParamDlg::FillTimeFrames() {
    loading_ = true;
    masks_.clear();
    hasCurrent_ = false;
    const int pairs = UsedPairs(record);
    for (int i = 0; i < frameCount_; ++i) {
        const TIMEFRAME_UNIT& tf = frameList_[i];
        const uint32_t id = uint32_t(tf.id);
        const HTREEITEM item = frames_.InsertItem(kdx::ToWide(TimeFrameChoiceText(tf), CP_ACP).c_str());
        frames_.SetItemData(item, id);
        // Looks for the pair whose first number is this frame's id; the second number is its day
        // mask. The search covers only the pairs in use, so the end pointer means the frame is not
        // part of the shift.
        const uint32_t(*pair)[2] =
            std::find_if(record.pairs, record.pairs + pairs, [id](const uint32_t(&p)[2]) { return p[0] == id; });
        if (pair == record.pairs + pairs) {
            masks_.emplace(id, 0u);
            continue;
        }
        frames_.SetCheck(item, TRUE);
        masks_.emplace(id, (*pair)[1]);
        if (!hasCurrent_) {
            frames_.SelectItem(item);
            current_ = id;
            hasCurrent_ = true;
        }
    }
    loading_ = false;
}

void CWorkShiftParamDlg::FillDays() {
    // The flag's former value is restored at the end, so a caller that has already set it does not
    // lose it here.
    const bool wasLoading = loading_;
    loading_ = true;
    days_.DeleteAllItems();
    if (unit_ == kUnitMonth) {
        // The item data is the day's number from 1, and the day's bit in a mask is that number
        // less one.
        for (int d = 1; d <= 31; ++d) days_.SetItemData(days_.InsertItem(std::to_wstring(d).c_str()), DWORD_PTR(d));
    } else {
        for (int d = 1; d <= 7; ++d) days_.SetItemData(days_.InsertItem(Lang(268 + UINT(d)).c_str()), DWORD_PTR(d));
    }
    loading_ = wasLoading;
}

void CWorkShiftParamDlg::ShowCurrentDays() {
    const bool wasLoading = loading_;
    loading_ = true;
    const auto it = hasCurrent_ ? masks_.find(current_) : masks_.end();
    const bool shown = it != masks_.end();
    days_.EnableWindow(shown);
    for (HTREEITEM item : Items(days_)) {
        const DWORD_PTR day = days_.GetItemData(item);
        // With mask 5, day 3 gives 5 >> 2 = 1 and is ticked, while day 2 gives 5 >> 1 = 2, whose
        // lowest bit is 0, and is not.
        days_.SetCheck(item, shown && (it->second >> (day - 1) & 1u) != 0);
    }
    loading_ = wasLoading;
}

// Days 1 and 3 ticked give 1 | 4 = 5. The highest day, 31, uses bit 30, so a month fits into 32
// bits.
uint32_t CWorkShiftParamDlg::TickedDays() {
    uint32_t ticked = 0;
    for (HTREEITEM item : Items(days_))
        if (days_.GetCheck(item)) ticked |= 1u << (days_.GetItemData(item) - 1);
    return ticked;
}

void CWorkShiftParamDlg::OnFrameClick() {
    CPoint point;
    ::GetCursorPos(&point);
    // The click notification names no item, so the cursor's position is used to find the frame
    // under it. A click beside the items changes nothing.
    frames_.ScreenToClient(&point);
    const HTREEITEM item = frames_.HitTest(point);
    if (!item) return;
    // A click makes a frame current whether or not it is ticked. OnOK still leaves out the days of
    // an unticked frame.
    current_ = uint32_t(frames_.GetItemData(item));
    hasCurrent_ = true;
    ShowCurrentDays();
}

void CWorkShiftParamDlg::OnDayCheckChanged() {
    if (loading_ || !hasCurrent_) return;
    const DayChange change = ApplyDayChecks(masks_, current_, TickedDays());
    masks_[current_] = change.mask;
    // The mask is stored at once, but the ticks in conflict stay on screen until the timer runs
    // TakeBackHeldDays.
    if (change.conflict) SetTimer(kTakeBackTimer, kTakeBackMs);
}

void CWorkShiftParamDlg::TakeBackHeldDays() {
    // A window timer repeats until it is killed, and one run is enough for each conflict.
    KillTimer(kTakeBackTimer);
    if (!hasCurrent_) return;
    const uint32_t held = DaysHeldByOthers(masks_, current_, TickedDays());
    // loading_ is not set here, so each untick comes back through OnDayCheckChanged and the mask
    // follows the tree.
    for (HTREEITEM item : Items(days_))
        if (held >> (days_.GetItemData(item) - 1) & 1u) days_.SetCheck(item, FALSE);
}

void CWorkShiftParamDlg::OnPeriodChanged() {
    const int sel = period_.GetCurSel();
    // No selection is possible, since a stored unit of neither kind selects nothing; the shown
    // days then stay as they are.
    if (sel < 0) return;
    unit_ = uint32_t(period_.GetItemData(sel));
    FillDays();
    // The rebuilt items start unticked, so the current frame's mask has to be applied again.
    ShowCurrentDays();
}

void CWorkShiftParamDlg::OnSelectAll() {
    const BOOL all = IsDlgButtonChecked(kSelectAll) == BST_CHECKED;
    // These ticks count as the user's: each change runs through OnDayCheckChanged, so days held by
    // other frames are taken back here too.
    for (HTREEITEM item : Items(days_)) days_.SetCheck(item, all);
}

BOOL CWorkShiftParamDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kPeriod && HIWORD(wParam) == CBN_SELCHANGE) {
        OnPeriodChanged();
        return TRUE;
    }
    if (LOWORD(wParam) == kSelectAll && HIWORD(wParam) == BN_CLICKED) {
        OnSelectAll();
        return TRUE;
    }
    return PageEditor::OnCommand(wParam, lParam);
}

BOOL CWorkShiftParamDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->idFrom == kFrameTree && hdr->code == NM_CLICK) OnFrameClick();
    if (hdr && hdr->idFrom == kDayTree && hdr->code == TVN_ITEMCHANGED) {
        const auto* change = reinterpret_cast<const NMTVITEMCHANGE*>(lParam);
        // The notification also comes for other state changes, such as selection. The check mark
        // lives in the state image bits, so only a difference in those bits counts.
        if ((change->uStateNew ^ change->uStateOld) & TVIS_STATEIMAGEMASK) OnDayCheckChanged();
    }
    return PageEditor::OnNotify(wParam, lParam, result);
}

LRESULT CWorkShiftParamDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kTakeBackTimer) {
        TakeBackHeldDays();
        return 0;
    }
    // A conflict just before closing can leave the timer running, so it is stopped with the
    // window.
    if (message == WM_DESTROY) KillTimer(kTakeBackTimer);
    return PageEditor::WindowProc(message, wParam, lParam);
}

void CWorkShiftParamDlg::OnOK() {
    const std::wstring name = TrimmedWide(ControlText(this, kName));
    SetDlgItemText(kName, CString(name.c_str()));
    if (name.empty()) {
        // The name box gets back what it held before this OK.
        SetDlgItemText(kName, CString(acceptedName_.c_str()));
        ShowCheckFailure(this, tip_, FailedCheck(145, kName));
        return;
    }
    acceptedName_ = name;
    const std::string ansi = ToAnsi(name);

    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (HTREEITEM item : Items(frames_)) {
        if (!frames_.GetCheck(item)) continue;
        const uint32_t id = uint32_t(frames_.GetItemData(item));
        const auto it = masks_.find(id);
        // Pairs are collected in tree order from ticked frames only. A ticked frame without days
        // is kept, with mask 0.
        pairs.emplace_back(id, it == masks_.end() ? 0u : it->second);
    }
    EditorCheck check = CheckWorkShift(ansi, isNew_, list_, count_, int(pairs.size()));
    // The record holds kWorkShiftPairs pairs; more ticked frames would be lost.
    if (!check.failed() && pairs.size() > size_t(kWorkShiftPairs))
        check = TooLongCheck(781, kWorkShiftPairs, kFrameTree);
    if (check.failed()) {
        ShowCheckFailure(this, tip_, check);
        return;
    }
    // The record is written only after all checks have passed, so a refused OK leaves it as it
    // was.
    CopyRecordText(record.name, ansi);
    // Clearing the whole array first leaves zeros behind the last new pair when the shift now has
    // fewer frames than before.
    std::memset(record.pairs, 0, sizeof record.pairs);
    for (size_t i = 0; i < pairs.size(); ++i) {
        record.pairs[i][0] = pairs[i].first;
        record.pairs[i][1] = pairs[i].second;
    }
    record.pairCount = uint32_t(pairs.size());
    record.perid_unit = unit_;
    // With no current frame, late day notifications and timer ticks return without touching
    // masks_.
    hasCurrent_ = false;
    current_ = 0;
    EndDialog(IDOK);
}

void CWorkShiftParamDlg::OnCancel() {
    hasCurrent_ = false;
    current_ = 0;
    EndDialog(IDCANCEL);
}

// ---- page ----

BOOL CWorkShiftPane::OnInitDialog() {
    RowEditPage::OnInitDialog();
    SetUpPage({{140, 80}, {490, 200}, {491, 200}, {781, 200}, {0, 30}, {0, 30}});
    return TRUE;
}

WORK_SHIFT_UNIT* CWorkShiftPane::RecordOfRow(int row) const { return RowRecord<WORK_SHIFT_UNIT>(list_, row); }

void CWorkShiftPane::LoadWorkShifts() {
    list_.DeleteAllItems();
    // Both counts are cleared along with the rows, so a failed load leaves an empty page that
    // agrees with them.
    count_ = 0;
    frameCount_ = 0;
    if (!g_pEntranceGuardServer) return;
    int count = 0;
    int result = g_pEntranceGuardServer->GetWorkShifts(shifts_.data(), kMaxWorkShifts, &count);
    if (result < 0) {
        ReportServerError(result);
        return;
    }
    // The frames are needed before any row is added, because the last text column shows their
    // names. If they cannot be read, count_ stays 0 and no shift is shown.
    if (!LoadTimeFrames()) return;
    // The server's count is held between 0 and the room in shifts_ before it is used as the loop's
    // limit.
    count_ = std::clamp(count, 0, kMaxWorkShifts);
    for (int i = 0; i < count_; ++i) {
        WORK_SHIFT_UNIT& ws = shifts_[size_t(i)];
        // A unit that is neither week nor month gives text id 0 and so an empty column.
        const UINT unitText = ws.perid_unit == kUnitWeek ? 495 : ws.perid_unit == kUnitMonth ? 493 : 0;
        AddRow(list_,
               {std::to_wstring(i + 1), FromAnsi(ws.name, sizeof ws.name), unitText ? Lang(unitText) : std::wstring(),
                kdx::ToWide(ShiftFramesText(ws, frames_.data(), frameCount_))},
               reinterpret_cast<unsigned long>(&ws));
    }
}

bool CWorkShiftPane::LoadTimeFrames() {
    frameCount_ = 0;
    if (!g_pEntranceGuardServer) return false;
    int bytes = 0;
    const int result = g_pEntranceGuardServer->GetTimeFrame(reinterpret_cast<char*>(frames_.data()), &bytes);
    if (result < 0) {
        ReportServerError(result);
        return false;
    }
    frameCount_ = KeptRecords(bytes, sizeof(TIMEFRAME_UNIT), kMaxTimeFrames);
    return true;
}

void CWorkShiftPane::OnAddWorkShift() {
    if (list_.GetItemCount() >= kMaxWorkShifts) {
        ShowLang(this, 539);
        return;
    }
    // The time frames as the server has them now: the page may have been
    // loaded before a frame was added, renamed or deleted on its own page.
    if (!LoadTimeFrames()) return;
    CWorkShiftParamDlg dlg(true, shifts_.data(), count_, frames_.data(), frameCount_, this);
    if (dlg.DoModal() != IDOK || !g_pEntranceGuardServer) return;
    WORK_SHIFT_UNIT ws = dlg.record;
    ws.id = uint32_t(-1);  // the server gives the id
    AfterStore(g_pEntranceGuardServer->SetWorkShift(&ws, 0));
}

void CWorkShiftPane::OnModify(int row) {
    const WORK_SHIFT_UNIT* shift = RecordOfRow(row);
    // Reloading the frames leaves shifts_ alone, so the record pointer found just before remains
    // valid.
    if (!shift || !LoadTimeFrames()) return;
    CWorkShiftParamDlg dlg(false, shifts_.data(), count_, frames_.data(), frameCount_, this);
    // The copy must be made before DoModal, since OnInitDialog fills the controls from it. The
    // editor does not change the id, so operation 1 reaches the same shift.
    dlg.record = *shift;
    if (dlg.DoModal() != IDOK || !g_pEntranceGuardServer) return;
    AfterStore(g_pEntranceGuardServer->SetWorkShift(&dlg.record, 1));
}

void CWorkShiftPane::OnDelete(int row) {
    const WORK_SHIFT_UNIT* shift = RecordOfRow(row);
    // The question appears only for a row with a record, and the server is tested after the
    // answer.
    if (!shift || !AskOkCancel(this, DeleteQuestion(489)) || !g_pEntranceGuardServer) return;
    AfterStore(g_pEntranceGuardServer->SetWorkShift(shift, 2));
}
