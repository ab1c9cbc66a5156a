/*
 * Runs two modal dialogs over many persons. The delete dialog works on a timer: a tick takes up to
 * kDeleteChunk persons off the caller's queue, sends one delete command and moves the bar, and the
 * tick that finds the queue empty closes the dialog. The picker loads the groups once on opening,
 * then loads the persons from the server again at each group choice. It keeps the shown persons in
 * persons_, which the list rows refer to by index, and OnOK copies the ticked ones to m_chosen.
 */
#include "manager/personnel/batch/PersonPickDialogs.h"

#include <cstdio>
#include <cstring>

#include "log/log.h"
#include "manager/shell/PersonelInfo.h"
#include "manager/personnel/accounts/PaneText.h"
#include "manager/personnel/batch/BatchPersons.h"
#include "manager/personnel/batch/BatchResource.h"
#include "manager/personnel/batch/PersonGroups.h"
#include "manager/personnel/batch/StaffGroupPane.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/ServerErrors.h"
#include "platform/base/codepage.h"

using acctui::Lang;

namespace {
constexpr UINT_PTR kDeleteTimer = 1;

std::wstring GroupText(const PERSON_GROUP_UNIT& g) {
    return kdx::Utf8ToWide(std::string(g.name, strnlen(g.name, sizeof g.name)));
}
}  // namespace

// ---- chunked delete -------------------------------------------------------------------------

CDeletePersonelHelpDlg::CDeletePersonelHelpDlg(std::deque<PERSONEL_INFO*>& queue, CWnd* parent)
    : CDialog(IDD_DELETE_PERSONS, parent), queue_(queue), initial_(queue.size()) {}

BOOL CDeletePersonelHelpDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_DELETE_PERSONS);
    ::SendDlgItemMessageW(m_hWnd, IDC_DELETE_PROGRESS, PBM_SETRANGE32, 0, static_cast<LPARAM>(initial_));
    ::SendDlgItemMessageW(m_hWnd, IDC_DELETE_PROGRESS, PBM_SETPOS, 0, 0);
    // Deleting from timer ticks lets messages run between commands, so the bar can repaint. A loop
    // here would finish before the dialog is even shown.
    SetTimer(kDeleteTimer, 100);
    return TRUE;
}

LRESULT CDeletePersonelHelpDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kDeleteTimer) {
        // Tested at the start of a tick, so the full bar stays visible for one more tick after the
        // last chunk. A queue that is empty from the start closes the dialog with IDOK at the
        // first tick.
        if (queue_.empty()) {
            KillTimer(kDeleteTimer);
            ::ShowWindow(::GetDlgItem(m_hWnd, IDC_DELETE_PROGRESS), SW_HIDE);
            EndDialog(IDOK);
            return 0;
        }
        std::deque<uint32_t> ids;
        // Only the pointers leave the queue; the PERSONEL_INFO objects are not freed here.
        while (!queue_.empty() && ids.size() < kDeleteChunk) {
            ids.push_back(queue_.front()->id);
            queue_.pop_front();
        }
        if (g_pEntranceGuardServer) {
            // A chunk's outcome is not looked at: the opener treats the queue as deleted.
            char* reply = nullptr;
            int length = 0;
            g_pEntranceGuardServer->SendCommand(kCmdDeletePersons, NextDeleteChunk(ids).c_str(), &reply, &length);
            delete[] reply;
            ++m_commands;
        }
        // Counts what has left the queue: 250 persons at the start with 50 remaining gives 200.
        const size_t done = initial_ - queue_.size();
        ::SendDlgItemMessageW(m_hWnd, IDC_DELETE_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(done), 0);
        WriteLog("Person delete: %zu of %zu", done, initial_);
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// ---- person picker --------------------------------------------------------------------------

CMultSelectDlg::CMultSelectDlg(CWnd* parent) : CDialog(IDD_MULT_SELECT, parent) {}

BOOL CMultSelectDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_MULT_SELECT);
    list_.SubclassDlgItem(IDC_PICK_LIST, this);
    list_.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    list_.InsertColumn(0, Lang(376, L"Person No.").c_str(), LVCFMT_LEFT, 100);
    list_.InsertColumn(1, Lang(377, L"Name").c_str(), LVCFMT_LEFT, 80);
    list_.InsertColumn(2, Lang(526, L"Group").c_str(), LVCFMT_LEFT, 100);
    const int r = FetchPersonGroups(&groups_);
    if (r < 0) {
        ReportServerError(r);
        return TRUE;
    }
    // Too many groups leave the combo box and the list empty, but the dialog stays open.
    if (groups_.size() > static_cast<size_t>(kMaxPersonGroups)) {
        groups_.clear();
        return TRUE;
    }
    HWND combo = ::GetDlgItem(m_hWnd, IDC_PICK_GROUP);
    // "All" carries the item data 0, which FillPersons takes as no filter.
    const std::wstring all = Lang(177, L"All");
    ::SendMessageW(combo, CB_SETITEMDATA, ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(all.c_str())),
                   0);
    for (const PERSON_GROUP_UNIT& g : groups_) {
        const std::wstring name = GroupText(g);
        ::SendMessageW(combo, CB_SETITEMDATA,
                       ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str())),
                       static_cast<LPARAM>(g.id));
    }
    ::SendMessageW(combo, CB_SETCURSEL, 0, 0);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the first fill has to be called here.
    FillPersons(0);
    return TRUE;
}

// Loads everybody and filters here. The old rows and persons_ are cleared only after a successful
// load, so a failure leaves both as they were and still matching.
void CMultSelectDlg::FillPersons(int32_t groupId) {
    if (!g_pEntranceGuardServer) return;
    CPersonBaseInfo* loaded = nullptr;
    const int count = g_pEntranceGuardServer->LoadPersonBaseInfos(&loaded);
    if (count < 0) {
        delete[] loaded;
        ReportServerError(count);
        return;
    }
    persons_.clear();
    list_.SetRedraw(FALSE);
    list_.DeleteAllItems();
    const int groupCount = static_cast<int>(groups_.size());
    for (int i = 0; i < count; ++i) {
        const CPersonBaseInfo& p = loaded[i];
        const auto personGroup = static_cast<int32_t>(p.groupId);
        if (groupId != 0 && !PersonInGroupTree(personGroup, groupId, groups_.data(), groupCount)) continue;
        wchar_t number[16];
        // Pads to eight digits: id 42 reads 00000042. The largest 32-bit id has ten digits and
        // still fits the buffer.
        std::swprintf(number, 16, L"%08u", p.id);
        const int row = list_.InsertItem(list_.GetItemCount(), number);
        list_.SetItemText(row, 1, kdx::Utf8ToWide(std::string(p.name, strnlen(p.name, sizeof p.name))).c_str());
        const PERSON_GROUP_UNIT* g = FindGroup(personGroup, groups_.data(), groupCount);
        list_.SetItemText(row, 2, g ? GroupText(*g).c_str() : L"");
        // The size before the push is the index this person is about to get. If loaded[0] is
        // filtered out and loaded[1] kept, loaded[1] becomes persons_[0] and its row carries 0.
        list_.SetItemData(row, persons_.size());
        persons_.push_back(p);
    }
    delete[] loaded;
    list_.SetRedraw(TRUE);
}

void CMultSelectDlg::OnOK() {
    m_chosen.clear();
    for (int row = 0; row < list_.GetItemCount(); ++row)
        if (list_.GetCheck(row)) m_chosen.push_back(persons_[list_.GetItemData(row)]);
    if (m_chosen.empty()) {
        acctui::Box(m_hWnd, Lang(571, L"Choose at least one person."));
        return;
    }
    EndDialog(IDOK);
}

LRESULT CMultSelectDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_PICK_GROUP && HIWORD(wParam) == CBN_SELCHANGE) {
        // No selection (-1) and the first entry (0) both mean everybody; only later entries have a
        // group id to look up.
        const LRESULT sel = ::SendDlgItemMessageW(m_hWnd, IDC_PICK_GROUP, CB_GETCURSEL, 0, 0);
        FillPersons(
            sel <= 0 ? 0 : static_cast<int32_t>(::SendDlgItemMessageW(m_hWnd, IDC_PICK_GROUP, CB_GETITEMDATA, sel, 0)));
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
