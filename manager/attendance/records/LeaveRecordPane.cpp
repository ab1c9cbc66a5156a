#include "manager/attendance/records/LeaveRecordPane.h"

#include <cstdio>
#include <cstring>

#include "ZBFC/ZBMessages.h"
#include "common/CLanguage.h"
#include "manager/attendance/schedules/CheckMessage.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/PersonQueries.h"
#include "manager/shell/ServerErrors.h"
#include "netclient/NQNetClient.h"
#include "platform/base/codepage.h"

using namespace attendance;

namespace {
enum LeaveControl {
    kStartDate = 1062,
    kEndDate = 1063,
    kFilterKind = 1385,
    kFilterText = 1387,
    kQuery = 1418,
    kBtnAdd = 1018,
    kBtnDelete = 1058,
    kBtnApprove = 1060,
    kBtnRevoke = 1059,
    kBtnExport = 1020,
};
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
constexpr int kMaxFilterChars = 1023;

std::string Host() { return g_pEntranceGuardServer ? g_pEntranceGuardServer->HostA() : std::string(); }
int SetLeave(const LEAVE_RECORD_UNIT* record, int oper) {
    const std::string host = Host();
    return NQNET_EGServerSetLeaveRecord(host.c_str(), g_pEntranceGuardServer->Port(),
                                        g_pEntranceGuardServer->Cookie().c_str(), record, oper);
}
int SetSupple(const SUPPLE_ATTEND_UNIT* record, int oper) {
    const std::string host = Host();
    return NQNET_EGServerSetSuppleAttend(host.c_str(), g_pEntranceGuardServer->Port(),
                                         g_pEntranceGuardServer->Cookie().c_str(), record, oper);
}

// One person's leave records; false (reported) when the call failed.
bool PersonLeave(int personId, std::vector<LEAVE_RECORD_UNIT>& out) {
    const std::string host = Host();
    char* body = nullptr;
    int bytes = 0;
    const int result = NQNET_EGServerGetLeaveRecord(host.c_str(), g_pEntranceGuardServer->Port(),
                                                    g_pEntranceGuardServer->Cookie().c_str(), personId, &body, &bytes);
    out.assign(size_t(KeptRecords(result < 0 ? 0 : bytes, sizeof(LEAVE_RECORD_UNIT), 100000)), LEAVE_RECORD_UNIT{});
    if (!out.empty()) std::memcpy(out.data(), body, out.size() * sizeof(LEAVE_RECORD_UNIT));
    if (body) NQNET_FreeBuffer(body);
    if (result < 0) {
        ReportServerError(result);
        return false;
    }
    return true;
}

// The leave categories (at most 32); false (reported) on failure.
bool LoadCategories(std::vector<LEAVE_CATEGORY_UNIT>& out) {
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

std::wstring Wide(const std::string& ascii) { return kdx::ToWide(ascii); }
}  // namespace

// ---- entry dialog ----

BOOL CAddLeaveRecordDlg::OnInitDialog() {
    PageEditor::OnInitDialog();
    picker_.Init(this);
    Bind(category_, kCategory);
    const int32_t today = Today();
    for (int id : {kEntryStartDate, kEntryEndDate, kEntryFillDate}) SetPickerDate(this, id, today);
    SetPickerTime(this, kEntryStartTime, 0);
    SetPickerTime(this, kEntryEndTime, 235959);
    SetPickerTime(this, kEntryFillTime, NowTime());
    std::vector<LEAVE_CATEGORY_UNIT> categories;
    if (g_pEntranceGuardServer && LoadCategories(categories)) {
        for (const LEAVE_CATEGORY_UNIT& c : categories)
            category_.SetItemData(category_.AddString(FromAnsi(c.name, sizeof c.name, 32).c_str()), DWORD_PTR(c.id));
        category_.SetCurSel(0);
    }
    return TRUE;
}

LRESULT CAddLeaveRecordDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) picker_.Detach();
    return PageEditor::WindowProc(message, wParam, lParam);
}

BOOL CAddLeaveRecordDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (picker_.OnCommand(LOWORD(wParam), HIWORD(wParam))) return TRUE;
    return PageEditor::OnCommand(wParam, lParam);
}

void CAddLeaveRecordDlg::OnOK() {
    const std::string reason = ToAnsi(ControlText(this, kReasonBox));
    const int32_t sdate = PickerDate(this, kEntryStartDate), stime = PickerTime(this, kEntryStartTime);
    const int32_t edate = PickerDate(this, kEntryEndDate), etime = PickerTime(this, kEntryEndTime);
    const std::vector<uint32_t> persons = picker_.Chosen();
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
    for (uint32_t person : persons) {
        const LEAVE_RECORD_UNIT record =
            NewLeaveRecord(int32_t(person), sdate, stime, edate, etime, cdate, ctime, categoryId, reason);
        std::vector<LEAVE_RECORD_UNIT> stored;
        if (!PersonLeave(int32_t(person), stored)) return;
        if (const int refusal = LeaveRepeats(stored.data(), int(stored.size()), sdate, edate)) {
            ShowLang(this, UINT(refusal));
            return;
        }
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
    for (int row = 0; list_ && row < list_->GetItemCount(); ++row) {
        if (!list_->GetCheck(row)) continue;
        const wchar_t* number = list_->GetItemText(row, 0);
        const wchar_t* name = list_->GetItemText(row, 1);
        const std::wstring text = std::wstring(number ? number : L"") + L"(" + (name ? name : L"") + L")";
        persons_.AddString(text.c_str());
    }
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
    if (g_pEntranceGuardServer && (kind_ == kLeave || kind_ == kSupplementary)) {
        for (int row = 0; list_ && row < list_->GetItemCount(); ++row) {
            if (!list_->GetCheck(row) || list_->GetItemData(row) == 0) continue;
            int result = 0;
            if (kind_ == kLeave) {
                auto* record = reinterpret_cast<LEAVE_RECORD_UNIT*>(list_->GetItemData(row));
                ApplyDecision(*record, state, reason);
                result = SetLeave(record, 1);
            } else {
                auto* record = reinterpret_cast<SUPPLE_ATTEND_UNIT*>(list_->GetItemData(row));
                ApplyDecision(*record, state, reason);
                result = SetSupple(record, 1);
            }
            if (result < 0) {
                ReportServerError(result);
                return;
            }
        }
    }
    EndDialog(IDOK);
}

// ---- page ----

CLeaveRecordPane::~CLeaveRecordPane() {
    ReleaseBlocks();
    if (filterKind_.GetSafeHwnd()) filterKind_.Detach();
}

BOOL CLeaveRecordPane::OnInitDialog() {
    EmbeddedPage::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD);
    for (int id : {kBtnAdd, kBtnDelete, kBtnApprove, kBtnRevoke, kBtnExport})
        if (CWnd* b = GetDlgItem(id)) b->ShowWindow(SW_HIDE);
    MakePageToolBar(bar_, this, 150,
                    {{ButtonTitle(this, kBtnAdd), 133},
                     {ButtonTitle(this, kBtnDelete), 134},
                     {ButtonTitle(this, kBtnApprove), 137},
                     {ButtonTitle(this, kBtnRevoke), 138},
                     {ButtonTitle(this, kBtnExport), 121},
                     {Lang(644), 150}});
    filterKind_.Attach(::GetDlgItem(m_hWnd, kFilterKind));
    if (filterKind_.GetSafeHwnd()) {
        filterKind_.AddString(Lang(376).c_str());
        filterKind_.AddString(Lang(377).c_str());
        filterKind_.SetCurSel(1);
    }
    SetDlgItemText(kFilterText, CString(L""));
    SetPickerDate(this, kStartDate, Today());
    SetPickerDate(this, kEndDate, Today() / 10000 * 10000 + 1231);
    if (!list_.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(5, 78, 100, 100), m_hWnd)) return TRUE;
    list_.SetCheckFlag(TRUE);
    AddColumns(list_, {{376, 120, SORT_INTEGER},
                       {377, 100},
                       {497, 150},
                       {498, 150},
                       {573, 100},
                       {559, 100},
                       {389, 150},
                       {553, 100},
                       {554, 100}});
    CRect client;
    GetClientRect(&client);
    LayOut(client.Width(), client.Height());
    LoadLeaveRecords();
    return TRUE;
}

void CLeaveRecordPane::LayOut(int cx, int cy) {
    int top = 78;
    if (CWnd* query = GetDlgItem(kQuery)) {
        CRect r;
        query->GetWindowRect(&r);
        ScreenToClient(&r);
        top = r.bottom + 5;
    }
    LayOutPage(bar_, list_, cx, cy, top);
}

LRESULT CLeaveRecordPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE: LayOut(LOWORD(lParam), HIWORD(lParam)); break;
    case ZBM_TOOLBARCLICK:
        switch (wParam) {
        case 0: OnAddLeaveRecord(); break;
        case 1: OnDeleteRecords(); break;
        case 2: OnApprove(); break;
        case 3: OnRevokeApproval(); break;
        default: break;  // export and mail: their dialogs are not part of this page
        }
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kQuery: LoadLeaveRecords(); return 0;
        case kBtnAdd: OnAddLeaveRecord(); return 0;
        case kBtnDelete: OnDeleteRecords(); return 0;
        case kBtnApprove: OnApprove(); return 0;
        case kBtnRevoke: OnRevokeApproval(); return 0;
        default: break;
        }
        break;
    default: break;
    }
    return EmbeddedPage::WindowProc(message, wParam, lParam);
}

void CLeaveRecordPane::ReleaseBlocks() {
    for (Block& b : blocks_)
        if (b.data) NQNET_FreeBuffer(b.data);
    blocks_.clear();
}

bool CLeaveRecordPane::Fetch(int personId) {
    const std::string host = Host();
    Block block;
    const int result =
        NQNET_EGServerGetLeaveRecord(host.c_str(), g_pEntranceGuardServer->Port(),
                                     g_pEntranceGuardServer->Cookie().c_str(), personId, &block.data, &block.bytes);
    if (result < 0) {
        if (block.data) NQNET_FreeBuffer(block.data);
        ReportServerError(result);
        return false;
    }
    if (block.data) blocks_.push_back(block);
    return true;
}

std::vector<int> CLeaveRecordPane::TickedRows() const {
    std::vector<int> rows;
    for (int r = 0; r < list_.GetItemCount(); ++r)
        if (list_.GetCheck(r)) rows.push_back(r);
    return rows;
}

void CLeaveRecordPane::LoadLeaveRecords() {
    const int32_t p1 = PickerDate(this, kStartDate), p2 = PickerDate(this, kEndDate);
    if (CheckPeriod(p1, p2).failed()) {
        ShowLang(this, 180);
        return;
    }
    std::wstring filter = ControlText(this, kFilterText);
    if (filter.size() > kMaxFilterChars) filter.resize(kMaxFilterChars);
    list_.SetCheckAll(FALSE);
    list_.DeleteAllItems();
    ReleaseBlocks();
    if (!g_pEntranceGuardServer) return;

    std::vector<LEAVE_CATEGORY_UNIT> categories;
    if (!LoadCategories(categories)) return;

    // The persons the rows may name: id and UTF-8 name.
    std::vector<std::pair<int32_t, std::string>> persons;
    if (filter.empty()) {
        CPersonBaseInfo* all = nullptr;
        const int n = g_pEntranceGuardServer->LoadPersonBaseInfos(&all);
        for (int i = 0; i < n; ++i)
            persons.emplace_back(int32_t(all[i].id),
                                 std::string(all[i].name, strnlen(all[i].name, sizeof all[i].name)));
        delete[] all;
        if (!Fetch(0)) return;
    } else {
        const bool byNumber = filterKind_.GetCurSel() == 0;
        const std::string text = byNumber ? PersonNumberFilter(ToAnsi(filter)) : ToAnsi(filter);
        std::vector<std::shared_ptr<PERSONEL_UNIT>> found;
        g_pEntranceGuardServer->QueryPersons(byNumber ? 0 : 1, text.c_str(), &found, byNumber ? 1 : 0);
        for (const auto& p : found)
            persons.emplace_back(int32_t(p->ID),
                                 std::string(p->PersonName, strnlen(p->PersonName, sizeof p->PersonName)));
        if (byNumber) {
            if (!Fetch(std::atoi(text.c_str()))) return;
        } else {
            for (const auto& person : persons)
                if (!Fetch(person.first)) return;
        }
    }

    list_.SetRedraw(FALSE);
    for (const Block& block : blocks_) {
        auto* records = reinterpret_cast<LEAVE_RECORD_UNIT*>(block.data);
        const int count = KeptRecords(block.bytes, sizeof(LEAVE_RECORD_UNIT), 100000);
        for (int i = 0; i < count; ++i) {
            LEAVE_RECORD_UNIT& r = records[i];
            if (!ShownInPeriod(r.sdate, r.edate, p1, p2)) continue;
            const std::pair<int32_t, std::string>* person = nullptr;
            for (const auto& p : persons)
                if (p.first == r.personid) {
                    person = &p;
                    break;
                }
            if (!person) continue;
            std::wstring category;
            for (const LEAVE_CATEGORY_UNIT& c : categories)
                if (c.id == r.leavecategroyid) {
                    category = FromAnsi(c.name, sizeof c.name, 32);
                    break;
                }
            const int approval = ApprovalTextId(r.approvalstate);
            AddRow(
                list_,
                {Wide(PersonNumberText(r.personid)), kdx::Utf8ToWide(person->second),
                 Wide(DateTimeText(r.sdate, r.stime)), Wide(DateTimeText(r.edate, r.etime)),
                 FromAnsi(r.askreason, sizeof r.askreason), category, Wide(DateTimeText(r.cdate, r.ctime)),
                 approval ? Lang(UINT(approval)) : std::wstring(), FromAnsi(r.approvalreason, sizeof r.approvalreason)},
                reinterpret_cast<unsigned long>(&r));
        }
    }
    list_.SetRedraw(TRUE);
}

void CLeaveRecordPane::OnAddLeaveRecord() {
    CAddLeaveRecordDlg dlg(this);
    if (dlg.DoModal() == IDOK) LoadLeaveRecords();
}

void CLeaveRecordPane::OnDeleteRecords() {
    const std::vector<int> rows = TickedRows();
    if (rows.empty()) {
        ShowLang(this, 402);
        return;
    }
    if (!AskOkCancel(this, DeleteQuestion(567)) || !g_pEntranceGuardServer) return;
    for (int row : rows) {
        const auto* record = reinterpret_cast<const LEAVE_RECORD_UNIT*>(list_.GetItemData(row));
        if (!record) continue;
        const int result = SetLeave(record, 2);
        if (result < 0) {
            ReportServerError(result);
            return;
        }
    }
    LoadLeaveRecords();
    ShowLang(this, 531);
}

void CLeaveRecordPane::OnApprove() {
    if (TickedRows().empty()) {
        ShowLang(this, 402);
        return;
    }
    CApprovalAttendDlg dlg(CApprovalAttendDlg::kLeave, &list_, this);
    if (dlg.DoModal() == IDOK) LoadLeaveRecords();
}

void CLeaveRecordPane::OnRevokeApproval() {
    const std::vector<int> rows = TickedRows();
    if (rows.empty()) {
        ShowLang(this, 402);
        return;
    }
    if (!g_pEntranceGuardServer) return;
    for (int row : rows) {
        auto* record = reinterpret_cast<LEAVE_RECORD_UNIT*>(list_.GetItemData(row));
        if (!record) continue;
        RevokeApproval(*record);
        const int result = SetLeave(record, 1);
        if (result < 0) {
            ReportServerError(result);
            return;
        }
    }
    LoadLeaveRecords();
}
