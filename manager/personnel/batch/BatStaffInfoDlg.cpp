/*
 * Applies a common set of changes to a list of persons in one request. OnInitDialog fills the
 * value controls first and then the list, because group and schedule names are looked up in the
 * filled combos. Each check box governs the value controls paired with it in kSwitches, and
 * WindowProc shows or hides them as it is clicked. OnOK gathers the ticks and values, takes the
 * person ids back from the list's item data and sends them. The dialog stays open after a save, so
 * the outcome is left in m_changed.
 */
#include "manager/personnel/batch/BatStaffInfoDlg.h"

#include <cstdio>
#include <ctime>

#include "log/log.h"
#include "manager/shell/PersonelInfo.h"
#include "manager/personnel/accounts/PaneText.h"
#include "manager/personnel/batch/BatchPersons.h"
#include "manager/personnel/batch/BatchResource.h"
#include "manager/personnel/batch/StaffGroupPane.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/ServerErrors.h"
#include "platform/ui/commctrl_pickers.h"

using acctui::Box;
using acctui::Lang;

namespace {
// Ties a check box to the one or two value controls it reveals; a 0 in values marks an unused
// slot, which ShowValue skips.
struct Switch {
    int check;
    int values[2];
};
constexpr Switch kSwitches[] = {{IDC_BAT_ENABLE_CHECK, {IDC_BAT_ENABLE, 0}},
                                {IDC_BAT_VALID_CHECK, {IDC_BAT_DATE, IDC_BAT_TIME}},
                                {IDC_BAT_GROUP_CHECK, {IDC_BAT_GROUP, 0}},
                                {IDC_BAT_SCHEDULE_CHECK, {IDC_BAT_SCHEDULE, 0}},
                                {IDC_BAT_CARDTYPE_CHECK, {IDC_BAT_CARDTYPE, 0}}};

// Returns the selected entry's item data, or 0 when nothing is selected, so 0 can also stand for a
// real entry with that data.
int ComboData(HWND dialog, int id) {
    const LRESULT sel = ::SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
    return sel < 0 ? 0 : static_cast<int>(::SendDlgItemMessageW(dialog, id, CB_GETITEMDATA, sel, 0));
}
// Looks up an entry by its item data instead of its position. The result is empty when no entry
// matches, and also when the text has 255 characters or more, since it is then not copied into the
// buffer.
std::wstring ComboTextOf(HWND combo, int data) {
    const int n = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
        if (static_cast<int>(::SendMessageW(combo, CB_GETITEMDATA, i, 0)) == data) {
            wchar_t text[256] = {};
            if (::SendMessageW(combo, CB_GETLBTEXTLEN, i, 0) < 255)
                ::SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            return text;
        }
    return {};
}
bool Ticked(HWND dialog, int id) { return ::SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }
}  // namespace

CBatStaffInfoDlg::CBatStaffInfoDlg(const std::vector<PERSONEL_INFO*>& persons, CWnd* parent)
    : CDialog(IDD_BAT_STAFF_INFO, parent), persons_(persons) {}

BOOL CBatStaffInfoDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_BAT_STAFF_INFO);
    HWND group = ::GetDlgItem(m_hWnd, IDC_BAT_GROUP), schedule = ::GetDlgItem(m_hWnd, IDC_BAT_SCHEDULE);
    // The combos are filled before the list because ComboTextOf below reads the group and schedule
    // names out of them.
    FillPersonGroupCombo(0, group);
    FillValidCardScheduleCombo(schedule);
    HWND enable = ::GetDlgItem(m_hWnd, IDC_BAT_ENABLE);
    // The item data, 1 for Yes and 0 for No, is what OnOK sends. It is set at the index
    // CB_ADDSTRING returns, so it stays with its text wherever the combo places the entry.
    const std::wstring yes = acctui::Public(100038, L"Yes"), no = acctui::Public(100039, L"No");
    ::SendMessageW(enable, CB_SETITEMDATA,
                   ::SendMessageW(enable, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(yes.c_str())), 1);
    ::SendMessageW(enable, CB_SETITEMDATA,
                   ::SendMessageW(enable, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(no.c_str())), 0);
    ::SendMessageW(enable, CB_SETCURSEL, 0, 0);
    HWND type = ::GetDlgItem(m_hWnd, IDC_BAT_CARDTYPE);
    FillCardTypeCombo(type);
    // The proposed validity end is the last second of today; the same value goes to both pickers,
    // as one supplies the date and the other the time.
    SYSTEMTIME end{};
    ::GetLocalTime(&end);
    end.wHour = 23;
    end.wMinute = 59;
    end.wSecond = 59;
    ::SendDlgItemMessageW(m_hWnd, IDC_BAT_DATE, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&end));
    ::SendDlgItemMessageW(m_hWnd, IDC_BAT_TIME, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&end));
    // Starts with nothing ticked and therefore all value controls hidden, so the user has to
    // choose each change on purpose.
    for (const Switch& s : kSwitches) {
        ::SendDlgItemMessageW(m_hWnd, s.check, BM_SETCHECK, BST_UNCHECKED, 0);
        ShowValue(s.check);
    }

    list_.SubclassDlgItem(IDC_BAT_PERSONS, this);
    list_.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    const struct {
        int text;
        const wchar_t* fallback;
        int width;
    } columns[] = {{376, L"No.", 100},         {377, L"Name", 80},      {526, L"Group", 100},   {388, L"Enabled", 80},
                   {387, L"Valid until", 120}, {355, L"Schedule", 100}, {397, L"Card type", 80}};
    for (int i = 0; i < 7; ++i)
        list_.InsertColumn(i, Lang(static_cast<uint32_t>(columns[i].text), columns[i].fallback).c_str(), LVCFMT_LEFT,
                           columns[i].width);
    int row = 0;
    // The person records are read only while the list is built; from then on the dialog works with
    // the ids.
    for (PERSONEL_INFO* p : persons_) {
        wchar_t number[16], valid[64];
        std::swprintf(number, 16, L"%08u", p->id);
        // Date and time are packed decimal numbers: 20251231 splits into 2025, 12 and 31, and
        // 235959 into 23, 59 and 59. A time such as 90500 still shows as 09:05:00 because of the
        // padding.
        const uint32_t d = p->card_end_valid_date, t = p->card_end_valid_time;
        std::swprintf(valid, 64, L"%u/%02u/%02u %02u:%02u:%02u", d / 10000, d / 100 % 100, d % 100, t / 10000,
                      t / 100 % 100, t % 100);
        const int r = list_.InsertItem(row++, number);
        list_.SetItemText(r, 1, p->name.c_str());
        list_.SetItemText(r, 2, ComboTextOf(group, static_cast<int>(p->group_id)).c_str());
        list_.SetItemText(r, 3, p->card_enable ? yes.c_str() : no.c_str());
        list_.SetItemText(r, 4, valid);
        list_.SetItemText(r, 5, ComboTextOf(schedule, p->sch_id).c_str());
        list_.SetItemText(r, 6, CardTypeText(p->card_type).c_str());
        // OnOK collects the ids to change from this item data, so a row without it would be sent
        // as the wrong person.
        list_.SetItemData(r, p->id);
    }
    return TRUE;
}

// Shows or hides the value controls of one check box according to its present state, so it must
// run after the box has changed. An id not in kSwitches has no effect.
void CBatStaffInfoDlg::ShowValue(int checkId) {
    for (const Switch& s : kSwitches)
        if (s.check == checkId)
            for (int id : s.values)
                if (id) ::ShowWindow(::GetDlgItem(m_hWnd, id), Ticked(m_hWnd, checkId) ? SW_SHOW : SW_HIDE);
}

// Does not call the base class, so saving leaves the dialog open.
void CBatStaffInfoDlg::OnOK() {
    BatchPersonChanges changes;
    changes.enable = Ticked(m_hWnd, IDC_BAT_ENABLE_CHECK);
    changes.validity = Ticked(m_hWnd, IDC_BAT_VALID_CHECK);
    changes.group = Ticked(m_hWnd, IDC_BAT_GROUP_CHECK);
    changes.schedule = Ticked(m_hWnd, IDC_BAT_SCHEDULE_CHECK);
    changes.cardType = Ticked(m_hWnd, IDC_BAT_CARDTYPE_CHECK);
    if (!changes.Any()) {
        Box(m_hWnd, Lang(621, L"Choose at least one item to change."));
        return;
    }
    // Values are read even for unticked items; UpdatePersonsPayload looks at the flags and
    // replaces those with its no-change markers.
    changes.enableValue = ComboData(m_hWnd, IDC_BAT_ENABLE);
    changes.groupId = ComboData(m_hWnd, IDC_BAT_GROUP);
    changes.scheduleId = ComboData(m_hWnd, IDC_BAT_SCHEDULE);
    changes.cardTypeValue = ComboData(m_hWnd, IDC_BAT_CARDTYPE);
    SYSTEMTIME date{}, time{};
    ::SendDlgItemMessageW(m_hWnd, IDC_BAT_DATE, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
    ::SendDlgItemMessageW(m_hWnd, IDC_BAT_TIME, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
    // Packs the pickers' fields the way the list unpacks them: 31 December 2025 becomes 20251231
    // and 23:59:59 becomes 235959. Date and time come from separate pickers, so each contributes
    // only its own half.
    changes.validDate = static_cast<uint32_t>(date.wYear * 10000 + date.wMonth * 100 + date.wDay);
    changes.validTime = static_cast<uint32_t>(time.wHour * 10000 + time.wMinute * 100 + time.wSecond);
    std::vector<uint32_t> ids;
    for (int i = 0; i < list_.GetItemCount(); ++i) ids.push_back(static_cast<uint32_t>(list_.GetItemData(i)));
    if (!g_pEntranceGuardServer) return;
    char* reply = nullptr;
    int length = 0;
    const int r = g_pEntranceGuardServer->SendCommand(kCmdUpdatePersons, UpdatePersonsPayload(ids, changes).c_str(),
                                                      &reply, &length);
    // The reply is not used, and freeing it before the result is checked covers the failure path
    // too.
    delete[] reply;
    if (r < 0) {
        ReportServerError(r);
        return;
    }
    // Counts the persons sent, and is set only once the server has accepted the command.
    m_changed = static_cast<int>(ids.size());
    WriteLog("Batch change: %d persons", m_changed);
    Box(m_hWnd, Lang(189, L"Changed successfully."));
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), FALSE);
}

LRESULT CBatStaffInfoDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        if (id == IDC_BAT_EXIT) {
            // Leaving gives IDCANCEL even after a successful save, so a caller learns about
            // changes from m_changed, not from the dialog result.
            EndDialog(IDCANCEL);
            return 0;
        }
        for (const Switch& s : kSwitches)
            if (s.check == id && HIWORD(wParam) == BN_CLICKED) {
                ShowValue(id);
                // A successful save disables the button; a new choice here turns it back on. The
                // message still goes on to the base class.
                if (id == IDC_BAT_ENABLE_CHECK) ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), TRUE);
            }
        if (id == IDC_BAT_GROUP && HIWORD(wParam) == CBN_SELCHANGE) ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), TRUE);
    } else if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && (header->idFrom == IDC_BAT_DATE || header->idFrom == IDC_BAT_TIME) &&
            header->code == DTN_DATETIMECHANGE)
            ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), TRUE);
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
