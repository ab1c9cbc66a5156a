/*
 * Lists the leave records of a chosen period and lets the operator add, delete, approve, revoke,
 * export and mail them. Rows carry the address of their record, and the approval dialog works
 * through these pointers on the rows ticked in the page's list. The entry dialog makes one record
 * per chosen person and compares it with that person's stored leaves before sending it. Both
 * dialogs talk to the server themselves and close with OK only after their loops finish, which is
 * the page's signal to reload.
 */
#include "manager/attendance/records/LeaveRecordPane.h"

#include <cstdio>
#include <cstring>

#include "ZBFC/ZBMessages.h"
#include "common/CLanguage.h"
#include "manager/schedules/CheckMessage.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/PersonQueries.h"
#include "manager/shell/ServerErrors.h"
#include "netclient/NQNetClient.h"
#include "platform/base/codepage.h"

using namespace attendance;

namespace {
enum EntryControl {
    kEntryStartDate = 1498,
    kEntryStartTime = 1515,
    kEntryEndDate = 1499,
    kEntryEndTime = 1518,
    kEntryFillDate = 1503,
    kEntryFillTime = 1516,
    kCategory = 1526,
};
enum ApprovalControl { kApprovalPersons = 1009, kApprovalState = 1519 };
constexpr int kLeaveKind = 4;  // of the list export and report mail

std::wstring Wide(const std::string& ascii) { return kdx::ToWide(ascii); }
}  // namespace

// ---- entry dialog ----

BOOL CAddLeaveRecordDlg::OnInitDialog() {
    PersonEntryDialog::OnInitDialog();
    Bind(category_, kCategory);
    // Read once, so the three dates agree even if midnight passes meanwhile.
    const int32_t today = Today();
    for (int id : {kEntryStartDate, kEntryEndDate, kEntryFillDate}) SetPickerDate(this, id, today);
    SetPickerTime(this, kEntryStartTime, 0);
    // Times are written as HHMMSS, so the default leave runs from 00:00:00 to 23:59:59 today.
    SetPickerTime(this, kEntryEndTime, 235959);
    SetPickerTime(this, kEntryFillTime, NowTime());
    std::vector<LEAVE_CATEGORY_UNIT> categories;
    // When the categories can't be fetched, the box stays empty and the check in OnOK receives a
    // count of 0.
    if (g_pEntranceGuardServer && LoadLeaveCategories(categories)) {
        // The category id is kept as item data, so OnOK reads the id itself and does not depend on
        // the position in the box.
        for (const LEAVE_CATEGORY_UNIT& c : categories)
            category_.SetItemData(category_.AddString(FromAnsi(c.name, sizeof c.name, 32).c_str()), DWORD_PTR(c.id));
        category_.SetCurSel(0);
    }
    return TRUE;
}

void CAddLeaveRecordDlg::OnOK() {
    const std::string reason = ToAnsi(ControlText(this, kReasonBox));
    const int32_t sdate = PickerDate(this, kEntryStartDate), stime = PickerTime(this, kEntryStartTime);
    const int32_t edate = PickerDate(this, kEntryEndDate), etime = PickerTime(this, kEntryEndTime);
    const std::vector<uint32_t> persons = picker_.Chosen();
    // The window handle is tested first because GetCount needs an existing control; without one
    // the count is 0.
    const EditorCheck check = CheckLeaveEntry(reason, sdate, stime, edate, etime,
                                              category_.GetSafeHwnd() ? category_.GetCount() : 0, persons.size());
    if (check.failed()) {
        ShowCheckFailure(this, tip_, check);
        return;
    }
    if (!g_pEntranceGuardServer) return;
    const int sel = category_.GetCurSel();
    const int32_t categoryId = sel >= 0 ? int32_t(category_.GetItemData(sel)) : 0;
    const int32_t cdate = PickerDate(this, kEntryFillDate), ctime = PickerTime(this, kEntryFillTime);
    // Persons are handled one after another, each fetched, compared and stored before the next. A
    // failure or refusal ends the loop with the dialog still open, and the records of the persons
    // before it have already been sent.
    for (uint32_t person : persons) {
        const LEAVE_RECORD_UNIT record =
            NewLeaveRecord(int32_t(person), sdate, stime, edate, etime, cdate, ctime, categoryId, reason);
        std::vector<LEAVE_RECORD_UNIT> stored;
        if (!PersonRecords(NQNET_EGServerGetLeaveRecord, int32_t(person), stored)) return;
        // A nonzero result is the text id of the refusal. Only the dates of the new leave are
        // passed, not its times, so a leave from 09:00 to 10:00 gets the same answer as one for
        // that whole day.
        if (const int refusal = LeaveRepeats(stored.data(), int(stored.size()), sdate, edate)) {
            ShowLang(this, UINT(refusal));
            return;
        }
        // Operation 0 adds a record; the approval dialog uses 1 to change a stored one.
        const int result = SetLeave(&record, 0);
        if (result < 0) {
            ReportServerError(result);
            return;
        }
    }
    EndDialog(IDOK);
}

// ---- approval dialog ----

BOOL CApprovalAttendDlg::OnInitDialog() {
    PageEditor::OnInitDialog();
    Bind(persons_, kApprovalPersons);
    Bind(state_, kApprovalState);
    // Shows whom the decision will cover. It reads columns 0 and 1 of the page's list, so a page
    // using this dialog must keep the person's number and name there.
    for (int row = 0; list_ && row < list_->GetItemCount(); ++row) {
        if (!list_->GetCheck(row)) continue;
        const wchar_t* number = list_->GetItemText(row, 0);
        const wchar_t* name = list_->GetItemText(row, 1);
        // Number 12 and name Ann give "12(Ann)"; a missing text counts as empty.
        const std::wstring text = std::wstring(number ? number : L"") + L"(" + (name ? name : L"") + L")";
        persons_.AddString(text.c_str());
    }
    // The item data, 1 or 2, is the state that OnOK hands to ApplyDecision.
    state_.SetItemData(state_.AddString(Lang(557).c_str()), 1);
    state_.SetItemData(state_.AddString(Lang(558).c_str()), 2);
    state_.SetCurSel(0);
    return TRUE;
}

void CApprovalAttendDlg::OnOK() {
    const std::string reason = ToAnsi(ControlText(this, kApprovalReasonBox));
    const EditorCheck check = CheckApprovalReason(reason);
    if (check.failed()) {
        ShowCheckFailure(this, tip_, check);
        return;
    }
    const int sel = state_.GetCurSel();
    const int state = sel >= 0 ? int(state_.GetItemData(sel)) : 1;
    // With another kind, or without a server object, nothing is sent and the dialog still closes
    // with OK.
    if (g_pEntranceGuardServer && (kind_ == kLeave || kind_ == kSupplementary)) {
        for (int row = 0; list_ && row < list_->GetItemCount(); ++row) {
            // Rows without a record are skipped, since their item data would become a null pointer
            // below. The ticks are read again here, so the list must keep its rows while the
            // dialog is open.
            if (!list_->GetCheck(row) || list_->GetItemData(row) == 0) continue;
            int result = 0;
            if (kind_ == kLeave) {
                auto* record = reinterpret_cast<LEAVE_RECORD_UNIT*>(list_->GetItemData(row));
                // The decision is written into the page's own record through the row's pointer,
                // and that same record is then sent.
                ApplyDecision(*record, state, reason);
                result = SetLeave(record, 1);
            } else {
                auto* record = reinterpret_cast<SUPPLE_ATTEND_UNIT*>(list_->GetItemData(row));
                ApplyDecision(*record, state, reason);
                result = SetSupple(record, 1);
            }
            // The first error stops the loop; decisions on the rows above have already been sent.
            if (result < 0) {
                ReportServerError(result);
                return;
            }
        }
    }
    EndDialog(IDOK);
}

// ---- page ----

BOOL CLeaveRecordPane::OnInitDialog() {
    RecordPage::OnInitDialog();
    // The order of the titles gives the indexes 0 to 5 that WindowProc handles, and the order of
    // the columns must match the texts LoadLeaveRecords puts in a row. Change either pair
    // together.
    const bool made = SetUpPage({kBtnAdd, kBtnDelete, kBtnApprove, kBtnRevoke, kBtnExport},
                                {{ButtonTitle(this, kBtnAdd), 133},
                                 {ButtonTitle(this, kBtnDelete), 134},
                                 {ButtonTitle(this, kBtnApprove), 137},
                                 {ButtonTitle(this, kBtnRevoke), 138},
                                 {ButtonTitle(this, kBtnExport), 121},
                                 {Lang(644), 150}},
                                Today(), false,
                                {{376, 120, SORT_INTEGER},
                                 {377, 100},
                                 {497, 150},
                                 {498, 150},
                                 {573, 100},
                                 {559, 100},
                                 {389, 150},
                                 {553, 100},
                                 {554, 100}});
    // Loading waits until the page is set up, as it adds its rows to the list.
    if (made) LoadLeaveRecords();
    return TRUE;
}

LRESULT CLeaveRecordPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case ZBM_TOOLBARCLICK:
        switch (wParam) {
        case 0: OnAddLeaveRecord(); break;
        case 1: OnDeleteRecords(); break;
        case 2: OnApprove(); break;
        case 3: OnRevokeApproval(); break;
        case 4: ExportTicked(kLeaveKind); break;
        // Mail is reached only through the tool bar here; it has no button id and so no case under
        // WM_COMMAND.
        case 5: MailList(kLeaveKind); break;
        default: break;
        }
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kBtnAdd: OnAddLeaveRecord(); return 0;
        case kBtnDelete: OnDeleteRecords(); return 0;
        case kBtnApprove: OnApprove(); return 0;
        case kBtnRevoke: OnRevokeApproval(); return 0;
        case kBtnExport: ExportTicked(kLeaveKind); return 0;
        default: break;
        }
        break;
    default: break;
    }
    return RecordPage::WindowProc(message, wParam, lParam);
}

void CLeaveRecordPane::LoadLeaveRecords() {
    int32_t p1 = 0, p2 = 0;
    std::vector<LEAVE_CATEGORY_UNIT> categories;
    // The categories are fetched along with the records, because a record holds only a category id
    // and the row shows the name.
    if (!FetchForPeriod(p1, p2, [&] { return LoadLeaveCategories(categories); })) return;
    // The record is taken by reference because the row keeps its address; it must stay in place as
    // long as the row does.
    ForEachRecord<LEAVE_RECORD_UNIT>([&](LEAVE_RECORD_UNIT& r, const Person& person) {
        if (!ShownInPeriod(r.sdate, r.edate, p1, p2)) return;
        std::wstring category;
        // A record whose category id is not among those fetched still gets a row, with the
        // category left blank.
        for (const LEAVE_CATEGORY_UNIT& c : categories)
            if (c.id == r.leavecategroyid) {
                category = FromAnsi(c.name, sizeof c.name, 32);
                break;
            }
        // As with the category, a state without a text id leaves its cell blank.
        const int approval = ApprovalTextId(r.approvalstate);
        AddRow(list_,
               {Wide(PersonNumberText(r.personid)), kdx::Utf8ToWide(person.name), Wide(DateTimeText(r.sdate, r.stime)),
                Wide(DateTimeText(r.edate, r.etime)), FromAnsi(r.askreason, sizeof r.askreason), category,
                Wide(DateTimeText(r.cdate, r.ctime)), approval ? Lang(UINT(approval)) : std::wstring(),
                FromAnsi(r.approvalreason, sizeof r.approvalreason)},
               reinterpret_cast<unsigned long>(&r));
    });
}

void CLeaveRecordPane::OnAddLeaveRecord() {
    CAddLeaveRecordDlg dlg(this);
    if (dlg.DoModal() == IDOK) LoadLeaveRecords();
}

void CLeaveRecordPane::OnDeleteRecords() { DeleteTicked<LEAVE_RECORD_UNIT>(567, SetLeave); }

void CLeaveRecordPane::OnApprove() {
    // Tested before the dialog opens, which would otherwise show an empty list of persons and
    // close with OK having sent nothing.
    if (TickedRows().empty()) {
        ShowLang(this, 402);
        return;
    }
    CApprovalAttendDlg dlg(CApprovalAttendDlg::kLeave, &list_, this);
    // The reload replaces the rows only after the dialog has closed, when it no longer uses their
    // record pointers.
    if (dlg.DoModal() == IDOK) LoadLeaveRecords();
}

void CLeaveRecordPane::OnRevokeApproval() { RevokeTicked<LEAVE_RECORD_UNIT>(SetLeave); }
