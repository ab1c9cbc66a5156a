/*
 * Turns the filter and period into fetched record blocks, and holds the pieces that the record
 * pages and entry dialogs share. A query click runs the derived Reload, which is built on
 * FetchForPeriod; ForEachRecord then walks blocks_, and the rows made from it point into those
 * blocks. Ticked rows go back to the server through the Set calls. The list must be emptied before
 * the blocks are released, and SetUpPage must succeed before the first reload.
 */
#include "manager/attendance/records/RecordPage.h"

#include <cstdlib>

#include "common/CLanguage.h"
#include "manager/personnel/batch/ListExportDlg.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/PersonQueries.h"
#include "platform/base/codepage.h"

namespace attendance {

namespace {
constexpr int kMaxFilterChars = 1023;
std::string Host() { return g_pEntranceGuardServer ? g_pEntranceGuardServer->HostA() : std::string(); }
}  // namespace

// ---- the typed calls ----

int CallRecordGet(RecordGet get, int personId, char** body, int* bytes) {
    // g_pEntranceGuardServer is used without a test in these calls, so callers check it first. The
    // local copy keeps the host text alive through the call.
    const std::string host = Host();
    return get(host.c_str(), g_pEntranceGuardServer->Port(), g_pEntranceGuardServer->Cookie().c_str(), personId, body,
               bytes);
}

// oper is 0 for a new record, 1 for a changed one such as a revoked approval, and 2 for a delete.
int SetLeave(const LEAVE_RECORD_UNIT* record, int oper) {
    const std::string host = Host();
    return NQNET_EGServerSetLeaveRecord(host.c_str(), g_pEntranceGuardServer->Port(),
                                        g_pEntranceGuardServer->Cookie().c_str(), record, oper);
}
int SetOvertime(const OVERTIME_RECORD_UNIT* record, int oper) {
    const std::string host = Host();
    return NQNET_EGServerSetOvertimeRecord(host.c_str(), g_pEntranceGuardServer->Port(),
                                           g_pEntranceGuardServer->Cookie().c_str(), record, oper);
}
int SetSupple(const SUPPLE_ATTEND_UNIT* record, int oper) {
    const std::string host = Host();
    return NQNET_EGServerSetSuppleAttend(host.c_str(), g_pEntranceGuardServer->Port(),
                                         g_pEntranceGuardServer->Cookie().c_str(), record, oper);
}

bool LoadLeaveCategories(std::vector<LEAVE_CATEGORY_UNIT>& out) {
    // The call gets no capacity, so the buffer has its full size before and is cut to the reply
    // afterwards; a failure leaves out empty.
    out.assign(kMaxLeaveCategories, LEAVE_CATEGORY_UNIT{});
    int bytes = 0;
    const int result = g_pEntranceGuardServer->GetLeaveCategory(reinterpret_cast<char*>(out.data()), &bytes);
    if (result < 0) {
        out.clear();
        ReportServerError(result);
        return false;
    }
    out.resize(size_t(KeptRecords(bytes, sizeof(LEAVE_CATEGORY_UNIT), kMaxLeaveCategories)));
    return true;
}

// ---- the entry dialogs ----

BOOL PersonEntryDialog::OnInitDialog() {
    PageEditor::OnInitDialog();
    picker_.Init(this);
    return TRUE;
}

LRESULT PersonEntryDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The dialog gets WM_DESTROY before its child windows are destroyed, so the picker detaches
    // while they still exist.
    if (message == WM_DESTROY) picker_.Detach();
    return PageEditor::WindowProc(message, wParam, lParam);
}

BOOL PersonEntryDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (picker_.OnCommand(LOWORD(wParam), HIWORD(wParam))) return TRUE;
    return PageEditor::OnCommand(wParam, lParam);
}

// ---- the page ----

RecordPage::~RecordPage() {
    ReleaseBlocks();
    // The combo box comes from the dialog template and is only attached, so the wrapper gives up
    // the handle instead of treating the window as its own.
    if (filterKind_.GetSafeHwnd()) filterKind_.Detach();
}

BOOL RecordPage::OnInitDialog() {
    EmbeddedPage::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, TemplateId());
    return TRUE;
}

bool RecordPage::SetUpPage(std::initializer_list<int> hiddenButtons, std::initializer_list<ToolItem> items,
                           int32_t periodStart, bool endToday, std::initializer_list<Column> columns) {
    for (int id : hiddenButtons)
        if (CWnd* b = GetDlgItem(id)) b->ShowWindow(SW_HIDE);
    MakePageToolBar(bar_, this, 150, items);
    filterKind_.Attach(::GetDlgItem(m_hWnd, kFilterKind));
    if (filterKind_.GetSafeHwnd()) {
        // The order matters: FetchForPeriod takes index 0 as person number and anything else as
        // name.
        filterKind_.AddString(Lang(376).c_str());
        filterKind_.AddString(Lang(377).c_str());
        filterKind_.SetCurSel(1);
    }
    SetDlgItemText(kFilterText, CString(L""));
    SetPickerDate(this, kStartDate, periodStart);
    // Dividing and multiplying by 10000 keeps the year: 20240315 gives 20240000, and adding 1231
    // gives 20241231.
    SetPickerDate(this, kEndDate, endToday ? Today() : Today() / 10000 * 10000 + 1231);
    if (!list_.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(5, 78, 100, 100), m_hWnd)) return false;
    list_.SetCheckFlag(TRUE);
    AddColumns(list_, columns);
    CRect client;
    GetClientRect(&client);
    // Create got a provisional rectangle; this gives the list its real size without waiting for a
    // WM_SIZE.
    LayOut(client.Width(), client.Height());
    return true;
}

// The list starts 5 below the query button, so a button ending at 70 puts it at 75; 78 serves when
// there is no button.
void RecordPage::LayOut(int cx, int cy) {
    int top = 78;
    if (CWnd* query = GetDlgItem(kQuery)) {
        CRect r;
        query->GetWindowRect(&r);
        ScreenToClient(&r);
        top = r.bottom + 5;
    }
    LayOutPage(bar_, list_, cx, cy, top);
}

LRESULT RecordPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE) LayOut(LOWORD(lParam), HIWORD(lParam));
    if (message == WM_COMMAND && LOWORD(wParam) == kQuery) {
        Reload();
        return 0;
    }
    return EmbeddedPage::WindowProc(message, wParam, lParam);
}

void RecordPage::ReleaseBlocks() {
    for (Block& b : blocks_)
        if (b.data) NQNET_FreeBuffer(b.data);
    blocks_.clear();
}

// A fetched block passes to blocks_, which ReleaseBlocks frees later; the block of a failed call
// is freed here. Success without data adds nothing.
bool RecordPage::Fetch(int personId) {
    Block block;
    const int result = CallRecordGet(get_, personId, &block.data, &block.bytes);
    if (result < 0) {
        if (block.data) NQNET_FreeBuffer(block.data);
        ReportServerError(result);
        return false;
    }
    if (block.data) blocks_.push_back(block);
    return true;
}

void RecordPage::ExportTicked(int kind) {
    if (TickedRows().empty()) return ShowLang(this, 402);
    CExportAttendance dlg(list_, kind, this);
    dlg.DoModal();
}

void RecordPage::MailList(int kind) { mailer_(list_, kind, this); }

std::vector<int> RecordPage::TickedRows() const {
    std::vector<int> rows;
    for (int r = 0; r < list_.GetItemCount(); ++r)
        if (list_.GetCheck(r)) rows.push_back(r);
    return rows;
}

const RecordPage::Person* RecordPage::FindPerson(int32_t id) const {
    for (const Person& p : persons_)
        if (p.id == id) return &p;
    return nullptr;
}

bool RecordPage::FetchForPeriod(int32_t& p1, int32_t& p2, const std::function<bool()>& beforeFetch) {
    p1 = PickerDate(this, kStartDate);
    p2 = PickerDate(this, kEndDate);
    if (CheckPeriod(p1, p2).failed()) {
        ShowLang(this, 180);
        return false;
    }
    std::wstring filter = ControlText(this, kFilterText);
    if (filter.size() > kMaxFilterChars) filter.resize(kMaxFilterChars);
    // Rows go before blocks, because each row holds a pointer into one.
    list_.SetCheckAll(FALSE);
    list_.DeleteAllItems();
    ReleaseBlocks();
    persons_.clear();
    if (!g_pEntranceGuardServer) return false;
    if (beforeFetch && !beforeFetch()) return false;

    // Person 0 asks for the records without naming a person, in one call; the persons are loaded
    // to name the rows. A negative n skips the loop.
    if (filter.empty()) {
        CPersonBaseInfo* all = nullptr;
        const int n = g_pEntranceGuardServer->LoadPersonBaseInfos(&all);
        for (int i = 0; i < n; ++i)
            persons_.push_back(
                {int32_t(all[i].id), std::string(all[i].name, strnlen(all[i].name, sizeof all[i].name))});
        delete[] all;
        return Fetch(0);
    }
    const bool byNumber = filterKind_.GetCurSel() == 0;
    const std::string text = byNumber ? PersonNumberFilter(ToAnsi(filter)) : ToAnsi(filter);
    std::vector<std::shared_ptr<PERSONEL_UNIT>> found;
    g_pEntranceGuardServer->QueryPersons(byNumber ? 0 : 1, text.c_str(), &found, byNumber ? 1 : 0);
    for (const auto& p : found)
        persons_.push_back({int32_t(p->ID), std::string(p->PersonName, strnlen(p->PersonName, sizeof p->PersonName))});
    // By number one call is enough, and 00000012 becomes 12. By name each person found gets a call
    // of their own, and the first failure stops the load.
    if (byNumber) return Fetch(std::atoi(text.c_str()));
    for (const Person& person : persons_)
        if (!Fetch(person.id)) return false;
    return true;
}

}  // namespace attendance
