/*
 * Shows the server's leave categories as rows and sends additions, changes and deletions back one
 * record at a time. The page keeps the fetched categories in a vector, and each row carries the
 * address of its element, so the rows and the vector must be replaced together. The editor works
 * on a copy of the values and gets the page's list for its check; the page contacts the server
 * only after the editor closes with OK. A successful change is followed by a full reload, so the
 * rows show what the server holds.
 */
#include "manager/attendance/records/LeaveCategoryPane.h"

#include "ZBFC/ZBMessages.h"
#include "common/CLanguage.h"
#include "manager/schedules/AttendancePages.h"
#include "manager/attendance/records/RecordPage.h"
#include "manager/deviceadmin/config/ConfigExportDlg.h"
#include "manager/personnel/accounts/LockTimeDlg.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/ServerErrors.h"
#include "platform/base/codepage.h"

using namespace attendance;

namespace {
constexpr int kCmdModify = 2026;
constexpr int kCmdDelete = 2027;
constexpr int kBtnAdd = 1018;
constexpr int kRounding = 1526;

// The backup offer before a delete, reachable by the test hook like the
// pages' editors.
class BackupOffer : public CBackupRemindDlg {
public:
    using CBackupRemindDlg::CBackupRemindDlg;
    BOOL OnInitDialog() override {
        CBackupRemindDlg::OnInitDialog();
        // Pushed once the base class has set up the dialog and popped on WM_DESTROY, so the entry
        // lasts no longer than the window.
        ModalEditors::Push(this);
        return TRUE;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_DESTROY) ModalEditors::Pop(this);
        return CBackupRemindDlg::WindowProc(message, wParam, lParam);
    }
};

// Each text gets its place in the list as item data, so {560, 494} stores 0 for text 560 and 1 for
// text 494. The selection goes by position, so position and data must agree: the box must keep the
// order of insertion.
void FillChoice(CComboBox& box, std::initializer_list<UINT> texts, int selected) {
    int data = 0;
    for (UINT text : texts) box.SetItemData(box.AddString(Lang(text).c_str()), DWORD_PTR(data++));
    box.SetCurSel(selected);
}
// Returns the stored code of the selected entry, or 0, the code of the first choice, when nothing
// is selected.
int ChosenData(CComboBox& box) {
    const int sel = box.GetCurSel();
    return sel >= 0 ? int(box.GetItemData(sel)) : 0;
}
}  // namespace

// ---- editor ----

BOOL CLeavePramaDlg::OnInitDialog() {
    PageEditor::OnInitDialog();
    Bind(unit_, kLcUnit);
    Bind(full_, kLcFull);
    Bind(rounding_, kRounding);
    // Adding starts from default values, whatever the caller left in them.
    if (add_) values = LeaveCategoryInput{};
    acceptedName_ = values.name;
    // A stored value outside the choices selects nothing.
    FillChoice(unit_, {560, 494}, add_ ? 0 : values.unitType);
    FillChoice(full_, {471, 470}, add_ ? 0 : values.fullAttendance);
    FillChoice(rounding_, {471, 470}, add_ ? 0 : values.fullAttendance);
    SetDlgItemText(kLcName, CString(FromAnsi(values.name.c_str(), values.name.size()).c_str()));
    SetDlgItemText(kLcMinUnit, CString(kdx::ToWide(values.minUnit).c_str()));
    SetDlgItemText(kLcNotation, CString(FromAnsi(values.notation.c_str(), values.notation.size()).c_str()));
    CenterWindow();
    return TRUE;
}

void CLeavePramaDlg::OnOK() {
    // The trimmed name goes back into the box before the check, so the operator sees the text that
    // is judged and stored.
    values.name = TrimText(ToAnsi(ControlText(this, kLcName)));
    SetDlgItemText(kLcName, CString(FromAnsi(values.name.c_str(), values.name.size()).c_str()));
    values.minUnit = ToAnsi(ControlText(this, kLcMinUnit));
    values.notation = ToAnsi(ControlText(this, kLcNotation));
    // The check needs editedId as well as the list: it is 0 when adding and the stored id when
    // editing. A failed check leaves the dialog open with the texts already in values, so callers
    // may use values only after IDOK.
    const EditorCheck check = CheckLeaveCategory(values, list_, count_, editedId);
    if (check.failed()) {
        // An empty name gets back the last name the dialog accepted.
        if (check.textId == 145)
            SetDlgItemText(kLcName, CString(FromAnsi(acceptedName_.c_str(), acceptedName_.size()).c_str()));
        ShowCheckFailure(this, tip_, check);
        return;
    }
    acceptedName_ = values.name;
    values.unitType = ChosenData(unit_);
    values.fullAttendance = ChosenData(full_);
    EndDialog(IDOK);
}

// ---- page ----

BOOL CLeavePane::OnInitDialog() {
    EmbeddedPage::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD);
    // These template buttons stay hidden because the tool bar takes their place; they still supply
    // its titles, which is why the dialog is translated first.
    for (int id : {int(kAttendanceReloadCommand), kBtnAdd})
        if (CWnd* b = GetDlgItem(id)) b->ShowWindow(SW_HIDE);
    if (list_.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(5, 42, 100, 100), m_hWnd)) {
        list_.SetItemHeight(30);
        AddColumns(list_, {{140, 80}, {561, 200}, {563, 200}, {0, 30}, {0, 30}});
        AddRowButton(list_, 3, kCmdModify, 147, 135);
        AddRowButton(list_, 4, kCmdDelete, 148, 140);
    }
    // The order of the titles fixes the index that ZBM_TOOLBARCLICK reports: 0 reloads, 1 adds.
    MakePageToolBar(bar_, this, 150,
                    {{ButtonTitle(this, int(kAttendanceReloadCommand)), 136}, {ButtonTitle(this, kBtnAdd), 133}});
    CRect client;
    GetClientRect(&client);
    LayOutPage(bar_, list_, client.Width(), client.Height());
    LoadLeaveCategories();
    return TRUE;
}

LRESULT CLeavePane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE: LayOutPage(bar_, list_, LOWORD(lParam), HIWORD(lParam)); break;
    case ZBM_TOOLBARCLICK:
        if (wParam == 0) LoadLeaveCategories();
        if (wParam == 1) OnAddLeaveCategory();
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        // The row buttons arrive as commands with their row in lParam.
        case kCmdModify: OnModify(static_cast<int>(lParam)); return 0;
        case kCmdDelete: OnDelete(static_cast<int>(lParam)); return 0;
        case kAttendanceReloadCommand: LoadLeaveCategories(); return 0;
        case kBtnAdd: OnAddLeaveCategory(); return 0;
        default: break;
        }
        break;
    default: break;
    }
    return EmbeddedPage::WindowProc(message, wParam, lParam);
}

void CLeavePane::LoadLeaveCategories() {
    // The rows go first because they point into records_, whose elements are freed when the new
    // vector moves in. After a failed fetch the list stays empty, while records_ and count_ keep
    // their former content.
    list_.DeleteAllItems();
    if (!g_pEntranceGuardServer) return;
    std::vector<LEAVE_CATEGORY_UNIT> fetched;
    // The qualification is needed: inside this class the plain name finds the member function, not
    // the one that fetches.
    if (!attendance::LoadLeaveCategories(fetched)) return;
    records_ = std::move(fetched);
    count_ = int(records_.size());
    list_.SetRedraw(FALSE);
    for (int i = 0; i < count_; ++i) {
        // A reference, not a copy, since its address becomes the row's data. Nothing may resize
        // records_ while rows exist.
        LEAVE_CATEGORY_UNIT& c = records_[size_t(i)];
        const int unit = LeaveUnitTextId(c.unittype);
        AddRow(list_, {std::to_wstring(i + 1), FromAnsi(c.name, sizeof c.name, 32), unit ? Lang(UINT(unit)) : L""},
               reinterpret_cast<unsigned long>(&c));
    }
    list_.SetRedraw(TRUE);
}

void CLeavePane::OnAddLeaveCategory() {
    if (list_.GetItemCount() >= kMaxLeaveCategories) {
        ShowLang(this, 566);
        return;
    }
    CLeavePramaDlg dlg(1, records_.data(), count_, this);
    if (dlg.DoModal() != IDOK || !g_pEntranceGuardServer) return;
    const LEAVE_CATEGORY_UNIT record = ToLeaveCategory(dlg.values);
    // The second argument picks the operation: 0 adds, 1 changes, 2 deletes.
    const int result = g_pEntranceGuardServer->SetLeaveCategory(&record, 0);
    if (result < 0) {
        ReportServerError(result);
        return;
    }
    LoadLeaveCategories();
}

void CLeavePane::OnModify(int row) {
    const LEAVE_CATEGORY_UNIT* stored = RowRecord<LEAVE_CATEGORY_UNIT>(list_, row);
    if (!stored) return;
    CLeavePramaDlg dlg(0, records_.data(), count_, this);
    dlg.values = FromLeaveCategory(*stored);
    dlg.editedId = stored->id;
    if (dlg.DoModal() != IDOK || !g_pEntranceGuardServer) return;
    // Built afresh: the remark goes back empty whatever the record held.
    LEAVE_CATEGORY_UNIT record = ToLeaveCategory(dlg.values);
    // The id is set separately, as the record is built from the editor's values.
    record.id = dlg.editedId;
    const int result = g_pEntranceGuardServer->SetLeaveCategory(&record, 1);
    if (result < 0) {
        ReportServerError(result);
        return;
    }
    LoadLeaveCategories();
}

void CLeavePane::OnDelete(int row) {
    const LEAVE_CATEGORY_UNIT* stored = RowRecord<LEAVE_CATEGORY_UNIT>(list_, row);
    if (!stored) return;
    // Copied before the dialogs open, so the request does not depend on the row's pointer while
    // they run their message loops.
    const LEAVE_CATEGORY_UNIT record = *stored;
    BackupOffer offer(this);
    offer.m_message = Lang(629);
    // The backup is optional: declining it still leads to the delete question, and only that
    // answer decides whether the category goes.
    if (offer.DoModal() == IDOK) RunConfigExportDialog(kCfgModeAttendance, this);
    if (!AskOkCancel(this, DeleteQuestion(559)) || !g_pEntranceGuardServer) return;
    const int result = g_pEntranceGuardServer->SetLeaveCategory(&record, 2);
    if (result < 0) {
        ReportServerError(result);
        return;
    }
    LoadLeaveCategories();
}
