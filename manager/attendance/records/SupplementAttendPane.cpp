/*
 * Enters, lists and decides on supplementary check-in and check-out records. The entry dialog
 * checks its input, then stores one record per chosen person through the server and closes with
 * IDOK, on which the page reloads its list. Tool bar clicks and button commands lead to the same
 * handlers, and each list row carries the address of its record. Approval runs in a separate
 * dialog that is given the page's list.
 */
#include "manager/attendance/records/SupplementAttendPane.h"

#include "ZBFC/ZBMessages.h"
#include "manager/attendance/records/LeaveRecordPane.h"
#include "manager/shell/EntranceGuardServer.h"
#include "platform/base/codepage.h"

using namespace attendance;

namespace {
enum EntryControl { kDate = 1513, kState = 1514 };
constexpr int kSuppleKind = 3;  // of the list export and report mail
}  // namespace

// ---- entry dialog ----

BOOL CAddSuperAttendDlg::OnInitDialog() {
    PersonEntryDialog::OnInitDialog();
    Bind(state_, kState);
    SetPickerDate(this, kDate, Today());
    // The item data, not the position in the box, is the state stored in the record: 1 for a
    // check-in, 2 for a check-out.
    state_.SetItemData(state_.AddString(Lang(555).c_str()), 1);
    state_.SetItemData(state_.AddString(Lang(556).c_str()), 2);
    state_.SetCurSel(0);
    return TRUE;
}

// Input is checked before the server is asked for anything, and a failed check leaves the dialog
// open for correction.
void CAddSuperAttendDlg::OnOK() {
    const std::string reason = ToAnsi(ControlText(this, kReasonBox));
    const std::vector<uint32_t> persons = picker_.Chosen();
    const EditorCheck check = CheckSuppleEntry(reason, persons.size());
    if (check.failed()) {
        ShowCheckFailure(this, tip_, check);
        return;
    }
    if (!g_pEntranceGuardServer) return;
    const int sel = state_.GetCurSel();
    // GetCurSel gives a negative index when nothing is selected; the state then falls back to 1,
    // check-in.
    const int state = sel >= 0 ? int(state_.GetItemData(sel)) : 1;
    const int32_t date = PickerDate(this, kDate);
    for (uint32_t person : persons) {
        const SUPPLE_ATTEND_UNIT record = NewSuppleRecord(int32_t(person), date, state, reason);
        std::vector<SUPPLE_ATTEND_UNIT> stored;
        if (!PersonRecords(NQNET_EGServerGetSuppleAttend, int32_t(person), stored)) return;
        // Only the same date and state repeat: a stored check-in of 20250510 refuses another
        // check-in that day with text 569, while a check-out (state 2) passes.
        if (const int refusal = SuppleRepeats(stored.data(), int(stored.size()), date, state)) {
            ShowLang(this, UINT(refusal));
            return;
        }
        const int result = SetSupple(&record, 0);
        if (result < 0) {
            ReportServerError(result);
            return;
        }
    }
    EndDialog(IDOK);
}

// ---- page ----

BOOL CSupermentAttendPane::OnInitDialog() {
    RecordPage::OnInitDialog();
    // The order of the titled items matters: WindowProc receives a clicked item's position, 0 for
    // add up to 5 for the mail item. The period starts at the previous month, so on 20250315 it
    // begins at 20250201.
    const bool made =
        SetUpPage({kBtnAdd, kBtnDelete, kBtnApprove, kBtnRevoke, kBtnExport},
                  {{ButtonTitle(this, kBtnAdd), 133},
                   {ButtonTitle(this, kBtnDelete), 134},
                   {ButtonTitle(this, kBtnApprove), 137},
                   {ButtonTitle(this, kBtnRevoke), 138},
                   {ButtonTitle(this, kBtnExport), 121},
                   {Lang(644), 150}},
                  PreviousMonthStart(Today()), true,
                  {{376, 120, SORT_INTEGER}, {377, 100}, {550, 100}, {551, 100}, {552, 100}, {553, 100}, {554, 100}});
    if (made) LoadSupplements();
    return TRUE;
}

LRESULT CSupermentAttendPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case ZBM_TOOLBARCLICK:
        switch (wParam) {
        case 0: OnAddSupplement(); break;
        case 1: DeleteTicked<SUPPLE_ATTEND_UNIT>(549, SetSupple); break;
        case 2: OnApprove(); break;
        case 3: RevokeTicked<SUPPLE_ATTEND_UNIT>(SetSupple); break;
        case 4: ExportTicked(kSuppleKind); break;
        case 5: MailList(kSuppleKind); break;
        default: break;
        }
        return 1;
    // The mail item has no button command here; it is reached only through tool bar index 5.
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kBtnAdd: OnAddSupplement(); return 0;
        case kBtnDelete: DeleteTicked<SUPPLE_ATTEND_UNIT>(549, SetSupple); return 0;
        case kBtnApprove: OnApprove(); return 0;
        case kBtnRevoke: RevokeTicked<SUPPLE_ATTEND_UNIT>(SetSupple); return 0;
        case kBtnExport: ExportTicked(kSuppleKind); return 0;
        default: break;
        }
        break;
    default: break;
    }
    return RecordPage::WindowProc(message, wParam, lParam);
}

void CSupermentAttendPane::LoadSupplements() {
    int32_t p1 = 0, p2 = 0;
    if (!FetchForPeriod(p1, p2)) return;
    // The record is taken by reference because its address becomes the row's data; a copy would
    // leave the row pointing at a dead local.
    ForEachRecord<SUPPLE_ATTEND_UNIT>([&](SUPPLE_ATTEND_UNIT& r, const Person& person) {
        // Both ends of the period count. Dates as yyyymmdd compare in calendar order, as in
        // 20250228 < 20250301.
        if (r.date < p1 || r.date > p2) return;
        // A text id of 0 means an empty cell, so an undecided approval shows nothing.
        const int state = SuppleStateTextId(r.supplestate), approval = ApprovalTextId(r.approvalstate);
        AddRow(list_,
               {kdx::ToWide(PersonNumberText(r.personid)), kdx::Utf8ToWide(person.name), kdx::ToWide(DateText(r.date)),
                state ? Lang(UINT(state)) : std::wstring(), FromAnsi(r.supplereason, sizeof r.supplereason),
                approval ? Lang(UINT(approval)) : std::wstring(), FromAnsi(r.approvalreason, sizeof r.approvalreason)},
               reinterpret_cast<unsigned long>(&r));
    });
}

void CSupermentAttendPane::OnAddSupplement() {
    CAddSuperAttendDlg dlg(this);
    if (dlg.DoModal() == IDOK) LoadSupplements();
}

void CSupermentAttendPane::OnApprove() {
    if (TickedRows().empty()) {
        ShowLang(this, 402);
        return;
    }
    CApprovalAttendDlg dlg(CApprovalAttendDlg::kSupplementary, &list_, this);
    if (dlg.DoModal() == IDOK) LoadSupplements();
}
