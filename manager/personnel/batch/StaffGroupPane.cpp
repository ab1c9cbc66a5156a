/*
 * Fetches the person groups and card-validity schedules, fills combo boxes with them, and runs the
 * group page and its editor. Refresh loads persons, schedules and groups, then builds one row per
 * group, so that row i stands for groups_[i] and a button's row number leads OnModify and OnDelete
 * to their record. Adding, modifying and deleting end in Send, which hands the server a record
 * with operation 0, 1 or 2 and reloads on success. The editor sends no change itself: it checks
 * the input against the page's groups and leaves the result in its public fields for the page to
 * send.
 */
#include "manager/personnel/batch/StaffGroupPane.h"

#include <algorithm>
#include <cstring>

#include "ZBFC/ZBButtonListCtrl.h"
#include "ZBFC/ZBMessages.h"
#include "ZBFC/ZBToolBar.h"
#include "manager/personnel/accounts/Refusal.h"
#include "log/log.h"
#include "manager/personnel/accounts/PaneText.h"
#include "manager/personnel/batch/BatchPersons.h"
#include "manager/personnel/batch/BatchResource.h"
#include "manager/personnel/batch/PersonGroups.h"
#include "manager/shell/ClientHelpers.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/PersonQueries.h"
#include "manager/shell/ServerErrors.h"
#include "manager/shell/Skin.h"
#include "platform/base/codepage.h"

using acctui::Box;
using acctui::Lang;

namespace {

// Reads at most size bytes, so a field without a terminator is not overrun. A result of 65 or more
// wide characters is given as an empty text.
std::wstring GroupName(const char* utf8, size_t size) {
    std::wstring name = kdx::Utf8ToWide(std::string(utf8, strnlen(utf8, size)));
    return name.size() >= 65 ? std::wstring() : name;
}

}  // namespace

int FetchPersonGroups(std::vector<PERSON_GROUP_UNIT>* groups) {
    groups->clear();
    if (!g_pEntranceGuardServer) return -1;
    std::vector<char> buffer(kPersonGroupBufferBytes);
    // Goes in as the buffer's capacity and is read afterwards as the number of bytes filled.
    int length = kPersonGroupBufferBytes;
    const int r = g_pEntranceGuardServer->GetPersonGroup(buffer.data(), &length);
    if (r < 0) return r;
    // The clamp keeps the count inside the buffer whatever length comes back, and the division
    // drops an incomplete last record. With 100 records to 7600 bytes, one takes 76, so a length
    // of 200 gives 2 groups.
    const int count = std::clamp(length, 0, kPersonGroupBufferBytes) / static_cast<int>(sizeof(PERSON_GROUP_UNIT));
    groups->resize(static_cast<size_t>(count));
    if (count > 0) std::memcpy(groups->data(), buffer.data(), static_cast<size_t>(count) * sizeof(PERSON_GROUP_UNIT));
    // Forces a terminator into the last byte, so later string reads of the name stop inside the
    // field.
    for (PERSON_GROUP_UNIT& g : *groups) g.name[sizeof g.name - 1] = 0;
    return 0;
}

namespace {

int FetchSchedules(std::vector<VALID_CARD_SCHEDULE_UNIT>* schedules) {
    schedules->clear();
    if (!g_pEntranceGuardServer) return -1;
    std::vector<char> buffer(kCardScheduleBufferBytes);
    int length = kCardScheduleBufferBytes;
    const int r = g_pEntranceGuardServer->GetValidCardSchedule(buffer.data(), &length);
    if (r < 0) return r;
    // Works as in FetchPersonGroups, with a further cap at kMaxCardSchedules that holds even if
    // more records would fit the buffer.
    const int count =
        std::min(std::clamp(length, 0, kCardScheduleBufferBytes) / static_cast<int>(sizeof(VALID_CARD_SCHEDULE_UNIT)),
                 kMaxCardSchedules);
    schedules->resize(static_cast<size_t>(count));
    if (count > 0)
        std::memcpy(schedules->data(), buffer.data(), static_cast<size_t>(count) * sizeof(VALID_CARD_SCHEDULE_UNIT));
    for (VALID_CARD_SCHEDULE_UNIT& s : *schedules) s.name[sizeof s.name - 1] = 0;
    return 0;
}

// The item data goes to the index CB_ADDSTRING returns, which in a sorted combo box need not be
// the last one. Callers use the same index for their selection.
int AddComboItem(HWND combo, const std::wstring& text, LPARAM data) {
    const int i = static_cast<int>(::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
    ::SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(i), data);
    return i;
}

std::wstring NoneText() { return Lang(662, L"None"); }

}  // namespace

// The combo box is emptied before the fetch, so a failure leaves no old entries behind. out is
// written only after a complete fill; on an error or with too many groups it keeps its former
// content.
int FillPersonGroupCombo(int32_t selectedId, HWND combo, std::vector<PERSON_GROUP_UNIT>* out) {
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    std::vector<PERSON_GROUP_UNIT> groups;
    const int r = FetchPersonGroups(&groups);
    if (r < 0) {
        ReportServerError(r);
        return r;
    }
    if (groups.size() > static_cast<size_t>(kMaxPersonGroups)) return 0;
    AddComboItem(combo, NoneText(), 0);
    int chosen = 0;
    for (const PERSON_GROUP_UNIT& g : groups) {
        const int i = AddComboItem(combo, GroupName(g.name, sizeof g.name), g.id);
        // Id 0 means no group and stays on the "none" entry; an id that is not in the list ends
        // there too.
        if (g.id == selectedId && selectedId != 0) chosen = i;
    }
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
    // Moved out last, because the loop above still reads the groups.
    if (out) *out = std::move(groups);
    return 0;
}

int FillValidCardScheduleCombo(HWND combo, int32_t selectedId, std::vector<VALID_CARD_SCHEDULE_UNIT>* out) {
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    std::vector<VALID_CARD_SCHEDULE_UNIT> schedules;
    const int r = FetchSchedules(&schedules);
    if (r < 0) {
        ReportServerError(r);
        return r;
    }
    AddComboItem(combo, NoneText(), 0);
    int chosen = 0;
    for (const VALID_CARD_SCHEDULE_UNIT& s : schedules) {
        const int i = AddComboItem(combo, GroupName(s.name, sizeof s.name), s.id);
        if (s.id == selectedId && selectedId != 0) chosen = i;
    }
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
    if (out) *out = std::move(schedules);
    return 0;
}

// Any value other than 0 and 1 reads as the third kind, not just 255.
std::wstring CardTypeText(int cardType) {
    return cardType == 0   ? Lang(396, L"ID card")
           : cardType == 1 ? Lang(395, L"IC card")
                           : acctui::Public(100083, L"Other card");
}

void FillCardTypeCombo(HWND combo) {
    for (int type : kCardTypes) AddComboItem(combo, CardTypeText(type), type);
    ::SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

// ---- the pane -------------------------------------------------------------------------------

CStaffGroupPane::CStaffGroupPane(CWnd* parent) : InsideDialog(IDD_STAFF_GROUP, parent) {}
CStaffGroupPane::~CStaffGroupPane() = default;

BOOL CStaffGroupPane::OnInitDialog() {
    InsideDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_STAFF_GROUP);
    list_ = std::make_unique<ZBButtonListCtrl>();
    list_->Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(0, 37, 400, 300), m_hWnd);
    list_->SetItemHeight(30);
    list_->InsertColumn(0, Lang(140, L"No.").c_str(), 80, 0, static_cast<enumSortType>(0), 0);
    list_->InsertColumn(1, Lang(526, L"Group name").c_str(), 200, 0, static_cast<enumSortType>(0), 0);
    list_->InsertColumn(2, Lang(527, L"Parent group").c_str(), 200, 0, static_cast<enumSortType>(0), 0);
    list_->InsertColumn(3, Lang(640, L"Persons").c_str(), 100, 0, static_cast<enumSortType>(0), 0);
    list_->InsertColumn(4, Lang(355, L"Schedule").c_str(), 100, 0, static_cast<enumSortType>(0), 0);
    list_->InsertColumn(5, L"", 30, 0, static_cast<enumSortType>(0), 0);
    list_->InsertColumn(6, L"", 30, 0, static_cast<enumSortType>(0), 0);
    const std::wstring modifyImage = GetSkinImagePath(135), deleteImage = GetSkinImagePath(140);
    // The buttons report back as WM_COMMAND with this command id and the row in lParam; WindowProc
    // depends on both. Without a skin image the button gets a null path.
    list_->AddItemButton(5, kGroupModifyCommand, Lang(147, L"Modify").c_str(),
                         modifyImage.empty() ? nullptr : modifyImage.c_str());
    list_->AddItemButton(6, kGroupDeleteCommand, Lang(148, L"Delete").c_str(),
                         deleteImage.empty() ? nullptr : deleteImage.c_str());

    toolBar_ = std::make_unique<ZBToolBar>();
    toolBar_->Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(5, 5, 400, 32), m_hWnd);
    toolBar_->SetItemSize(ZBSize(150, 0));
    toolBar_->SetBkColor(0xF0F0F0);
    const std::wstring refreshImage = GetSkinImagePath(136), addImage = GetSkinImagePath(133);
    const int refreshPicture = refreshImage.empty() ? -1 : toolBar_->AddImage(136, refreshImage.c_str());
    const int addPicture = addImage.empty() ? -1 : toolBar_->AddImage(133, addImage.c_str());
    toolBar_->InsertItem(0, acctui::ItemText(m_hWnd, IDC_GROUP_REFRESH).c_str(), refreshPicture, nullptr, 1, 0);
    toolBar_->InsertItem(1, acctui::ItemText(m_hWnd, IDC_GROUP_ADD).c_str(), addPicture, nullptr, 1, 1);
    CRect client;
    GetClientRect(&client);
    // Layout skips controls that do not exist yet, so a size message from before this point placed
    // nothing. This call gives both their first real position.
    Layout(client.Width(), client.Height());
    return TRUE;
}

// The list starts below the tool bar at 5 + 37 = 42 and gets the remaining height. A client area
// of 400 by 300 gives a bar 390 wide and a list 258 high; a smaller window is held at 0 instead of
// going negative.
void CStaffGroupPane::Layout(int width, int height) {
    if (toolBar_ && toolBar_->GetHwnd()) toolBar_->MoveWindow(5, 5, std::max(0, width - 10), 32, TRUE);
    if (list_ && list_->GetHwnd()) list_->MoveWindow(0, 5 + 37, width, std::max(0, height - 42), TRUE);
}

void CStaffGroupPane::Refresh() {
    if (!list_) return;
    list_->DeleteAllItems();
    // Rows and groups are dropped together before anything is loaded, so a failed load leaves an
    // empty page and no button can act on an outdated record.
    groups_.clear();
    if (!g_pEntranceGuardServer) return;
    CEntranceGuardServer& proxy = *g_pEntranceGuardServer;
    CPersonBaseInfo* persons = nullptr;
    const int personCount = proxy.LoadPersonBaseInfos(&persons);
    if (personCount < 0) {
        delete[] persons;
        ReportServerError(personCount);
        return;
    }
    // Only the group numbers are needed for counting. Taking them out first lets the person array
    // be freed before the calls below, which may return early.
    std::vector<int32_t> personGroups;
    for (int i = 0; i < personCount; ++i) personGroups.push_back(static_cast<int32_t>(persons[i].groupId));
    delete[] persons;
    std::vector<VALID_CARD_SCHEDULE_UNIT> schedules;
    int r = 0;
    if ((r = FetchSchedules(&schedules)) < 0) {
        ReportServerError(r);
        return;
    }
    if ((r = LoadPersonGroups(proxy, &groups_)) < 0) {
        ReportServerError(r);
        return;
    }
    const int count = static_cast<int>(groups_.size());
    list_->SetRedraw(FALSE);
    for (int i = 0; i < count; ++i) {
        const PERSON_GROUP_UNIT& g = groups_[static_cast<size_t>(i)];
        // The cells of the row just inserted.
        list_->InsertItem(i, std::to_wstring(i + 1).c_str(), -1, static_cast<unsigned long>(i));
        list_->SetItem(1, GroupName(g.name, sizeof g.name).c_str(), 0);
        std::wstring parent = NoneText();
        // A group that names itself as parent, or a parent that is not in the list, is shown as
        // "none".
        if (g.parentid != 0)
            for (const PERSON_GROUP_UNIT& other : groups_)
                if (&other != &g && other.id == g.parentid) {
                    parent = GroupName(other.name, sizeof other.name);
                    break;
                }
        list_->SetItem(2, parent.c_str(), 0);
        list_->SetItem(3, std::to_wstring(CountGroupPersons(g.id, personGroups, groups_.data(), count)).c_str(), 0);
        // Unlike the parent column, a schedule id that is not found leaves the cell blank; "none"
        // is kept for id 0.
        std::wstring schedule = g.schid == 0 ? NoneText() : std::wstring();
        for (const VALID_CARD_SCHEDULE_UNIT& s : schedules)
            if (g.schid != 0 && s.id == g.schid) schedule = GroupName(s.name, sizeof s.name);
        list_->SetItem(4, schedule.c_str(), 0);
    }
    list_->SetRedraw(TRUE);
}

// On an error the page keeps its present rows, since nothing is reloaded.
void CStaffGroupPane::Send(const PERSON_GROUP_UNIT& record, int operation) {
    if (!g_pEntranceGuardServer) return;
    const int r = g_pEntranceGuardServer->SetPersonGroup(&record, operation);
    if (r < 0) {
        ReportServerError(r);
        return;
    }
    Refresh();
}

void CStaffGroupPane::OnAdd() {
    // With kMaxPersonGroups rows already shown, the add command does nothing and the editor does
    // not open.
    if (!list_ || list_->GetItemCount() >= kMaxPersonGroups) return;
    CGroupParamDlg dialog(true, this);
    if (dialog.DoModal() != IDOK) return;
    // A new group has no id yet, so the record carries 0.
    Send(MakeGroupRecord(0, dialog.m_parentId, dialog.m_scheduleId, dialog.m_name), 0);
}

void CStaffGroupPane::OnModify(int row) {
    if (row < 0 || row >= static_cast<int>(groups_.size())) return;
    // Copied, not referenced: the modal editor runs a message loop, and a reload during it would
    // replace groups_ while g.id is still needed below.
    const PERSON_GROUP_UNIT g = groups_[static_cast<size_t>(row)];
    CGroupParamDlg dialog(false, this);
    dialog.m_name = GroupName(g.name, sizeof g.name);
    dialog.m_parentId = g.parentid;
    dialog.m_id = g.id;
    dialog.m_scheduleId = g.schid;
    if (dialog.DoModal() != IDOK) return;
    // The whole record is rebuilt and sent, so the parent and schedule must come back from the
    // editor even when only the name was changed. That is why they are preset above.
    Send(MakeGroupRecord(g.id, dialog.m_parentId, dialog.m_scheduleId, dialog.m_name), 1);
}

void CStaffGroupPane::OnDelete(int row) {
    if (row < 0 || row >= static_cast<int>(groups_.size())) return;
    const PERSON_GROUP_UNIT g = groups_[static_cast<size_t>(row)];
    if (Box(m_hWnd, Lang(582, L"Delete this group?"), MB_OKCANCEL) != IDOK) {
        Refresh();
        return;
    }
    Send(g, 2);
}

BOOL CStaffGroupPane::PreTranslateMessage(MSG* msg) {
    // Swallowed here so that the dialog's keyboard handling does not turn them into IDOK or
    // IDCANCEL.
    if (IsEnterOrEscape(msg)) return TRUE;
    return InsideDialog::PreTranslateMessage(msg);
}

LRESULT CStaffGroupPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case ZBM_TOOLBARCLICK:
        // 0 and 1 are the numbers given to the two tool bar items in OnInitDialog; changing their
        // order there means changing it here.
        if (wParam == 0) Refresh();
        if (wParam == 1) OnAdd();
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kGroupModifyCommand: OnModify(static_cast<int>(lParam)); return 0;
        case kGroupDeleteCommand: OnDelete(static_cast<int>(lParam)); return 0;
        case IDC_GROUP_REFRESH: Refresh(); return 0;
        case IDC_GROUP_ADD: OnAdd(); return 0;
        // The base class does not get these, so a stray OK or Cancel cannot close the embedded
        // page.
        case IDOK:
        case IDCANCEL: return 0;
        default: break;
        }
        break;
    // Breaks instead of returning, so the base class sees the size message as well.
    case WM_SIZE: Layout(LOWORD(lParam), HIWORD(lParam)); break;
    default: break;
    }
    return InsideDialog::WindowProc(message, wParam, lParam);
}

// ---- the editor -----------------------------------------------------------------------------

CGroupParamDlg::CGroupParamDlg(bool add, CStaffGroupPane* pane)
    : CDialog(IDD_GROUP_PARAM, pane), add_(add), pane_(pane) {}
CGroupParamDlg::~CGroupParamDlg() = default;

BOOL CGroupParamDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_GROUP_PARAM);
    SetDlgItemTextW(m_hWnd, IDC_GROUP_NAME, m_name.c_str());
    HWND parent = ::GetDlgItem(m_hWnd, IDC_GROUP_PARENT);
    AddComboItem(parent, NoneText(), 0);
    int chosen = 0;
    // The parents come from the page's loaded groups, the same list OnOK checks against. The
    // edited group and those below it are offered too and are refused only on OK.
    if (pane_)
        for (const PERSON_GROUP_UNIT& g : pane_->Groups()) {
            const int i = AddComboItem(parent, GroupName(g.name, sizeof g.name), g.id);
            if (g.id == m_parentId && m_parentId != 0) chosen = i;
        }
    ::SendMessageW(parent, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
    FillValidCardScheduleCombo(::GetDlgItem(m_hWnd, IDC_GROUP_SCHEDULE), m_scheduleId);
    return TRUE;
}

void CGroupParamDlg::Refuse(const std::wstring& text, bool tipOnName) {
    RefuseWithTip(this, tipOnName ? IDC_GROUP_NAME : 0, text);
}

void CGroupParamDlg::OnOK() {
    HWND parent = ::GetDlgItem(m_hWnd, IDC_GROUP_PARENT);
    const LRESULT parentSel = ::SendMessageW(parent, CB_GETCURSEL, 0, 0);
    const int32_t parentId =
        parentSel < 0 ? 0 : static_cast<int32_t>(::SendMessageW(parent, CB_GETITEMDATA, parentSel, 0));
    std::wstring parentText;
    if (parentSel >= 0) {
        wchar_t text[256] = {};
        // CB_GETLBTEXT takes no buffer size, so the length is asked first: at most 254 characters
        // plus the terminator fit into 256. A longer text stays empty, which affects only the
        // message below.
        if (::SendMessageW(parent, CB_GETLBTEXTLEN, parentSel, 0) < 255)
            ::SendMessageW(parent, CB_GETLBTEXT, parentSel, reinterpret_cast<LPARAM>(text));
        parentText = text;
    }
    const std::wstring name = acctui::Trimmed(acctui::ItemText(m_hWnd, IDC_GROUP_NAME));
    const std::vector<PERSON_GROUP_UNIT> none;
    const std::vector<PERSON_GROUP_UNIT>& groups = pane_ ? pane_->Groups() : none;
    // Passing 0 when adding leaves out the parent checks, as a new group cannot be its own parent
    // or have groups below it.
    switch (CheckGroupEdit(name, add_ ? 0 : m_id, parentId, groups.data(), static_cast<int>(groups.size()))) {
    case GroupEditCheck::kEmpty:
        Refuse(Lang(145, L"The name may not be empty."), false);
        // Puts back the name the editor was opened with; m_name is not overwritten until all
        // checks have passed.
        SetDlgItemTextW(m_hWnd, IDC_GROUP_NAME, m_name.c_str());
        return;
    case GroupEditCheck::kTooLong: Refuse(acctui::TooLongText(Lang(490, L"Group name"), 63), true); return;
    case GroupEditCheck::kForbiddenChar: {
        std::wstring text = Lang(665, L"This special character may not be entered: %s");
        const size_t at = text.find(L"%s");
        if (at != std::wstring::npos) text.replace(at, 2, L"@");
        Refuse(text, true);
        return;
    }
    case GroupEditCheck::kTaken: Refuse(Lang(513, L"The name already exists."), true); return;
    case GroupEditCheck::kParentIsSelf:
        Refuse(Lang(528, L"The parent group cannot be the group itself."), false);
        return;
    case GroupEditCheck::kParentIsBelow: {
        std::wstring text = Lang(587, L"%s is already a parent group of %s.");
        // Each round replaces the first remaining placeholder, so the order matters. Editing A and
        // choosing its subgroup B as parent gives "A is already a parent group of B."
        for (const std::wstring& fill : {name, parentText}) {
            const size_t at = text.find(L"%s");
            if (at != std::wstring::npos) text.replace(at, 2, fill);
        }
        Refuse(text, false);
        return;
    }
    case GroupEditCheck::kOk: break;
    }
    // The fields change only from here on, so a refused attempt leaves the caller's presets
    // intact.
    m_name = name;
    m_parentId = parentId;
    HWND schedule = ::GetDlgItem(m_hWnd, IDC_GROUP_SCHEDULE);
    const LRESULT scheduleSel = ::SendMessageW(schedule, CB_GETCURSEL, 0, 0);
    m_scheduleId = scheduleSel < 0 ? 0 : static_cast<int32_t>(::SendMessageW(schedule, CB_GETITEMDATA, scheduleSel, 0));
    EndDialog(IDOK);
}
