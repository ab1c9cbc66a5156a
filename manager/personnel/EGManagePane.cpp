/*
 * Tool bar clicks and the search button arrive as messages in WindowProc, which hands them to the
 * command methods. OnSearch is the centre: it fetches groups and schedules again, queries the
 * server and gives the list newly made person objects. Pointers taken from the list are therefore
 * stale after a search, so deletion and batch change first keep copies or numbers, then search,
 * and only then offer to synchronise the stations. FetchGroups fills the groups and schedules that
 * Refresh and OnSearch share. OnInitDialog must have run before the commands, since it creates the
 * list and the tool bar.
 */
#include "manager/personnel/EGManagePane.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "common/CLanguage.h"
#include "manager/personnel/PersonCommands.h"
#include "manager/personnel/PersonSearch.h"
#include "manager/personnel/PersonnalListView.h"
#include "manager/personnel/PersonnelResource.h"
#include "manager/personnel/PersonnelTexts.h"
#include "manager/personnel/SyncDataDlg.h"
#include "manager/personnel/UserInfoPane.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/PersonQueries.h"
#include "manager/shell/ServerErrors.h"
#include "manager/shell/Skin.h"
#include "platform/base/codepage.h"
#include "platform/mfc/CFileDialog.h"
#include "ZBFC/ZBApp.h"
#include "ZBFC/ZBMessages.h"
#include "manager/shell/ClientHelpers.h"

namespace {
// With more groups than this, Refresh leaves the group box empty and OnSearch returns before it
// queries. The receive buffer is larger, so 60 groups still arrive as 60 and can be told from 50.
constexpr int kMaxGroups = 50;
constexpr int kMaxSchedules = 10;
constexpr int kGroupBufferRecords = 100;
constexpr int kToolBarItemWidth = 150;

// The tool bar in order: the button lending its caption, the skin image,
// the tool tip (0: the caption itself) and the command.
struct ToolItem {
    int button;
    int skinImage;
    uint32_t tip;
    PersonnelCommand command;
};
// A row's place here is both the item's position and its image index, because FillToolBar counts
// both with one index.
constexpr ToolItem kToolItems[] = {
    {IDC_PERSONNEL_ADD, 118, 0, kCmdAddPerson},
    {IDC_PERSONNEL_DELETE, 119, 408, kCmdDeletePersons},
    {IDC_PERSONNEL_BATCH_CARDS, 124, 437, kCmdBatchCards},
    {IDC_PERSONNEL_SYNC, 120, 411, kCmdSynchronise},
    {IDC_PERSONNEL_BATCH_CONFIG, 131, 584, kCmdBatchConfig},
    {IDC_PERSONNEL_EXPORT, 121, 409, kCmdExport},
    {IDC_PERSONNEL_IMPORT, 122, 410, kCmdImport},
};
// Position of kCmdSynchronise in kToolItems, counted from 0. It must follow any reordering of the
// table, as AdjustToolBarToRights puts the item back here with the image of the same index.
constexpr int kSyncItemIndex = 3;

using personnel::Ask;
using personnel::Tell;
using personnel::Text;
}  // namespace

// The dialogs object is held by reference and must outlive the page.
CEGManagePane::CEGManagePane(PersonnelBatchDialogs& dialogs, CWnd* parent)
    : InsideDialog(IDD_PERSONNEL_PANE, parent), dialogs_(dialogs) {}

BOOL CEGManagePane::OnInitDialog() {
    InsideDialog::OnInitDialog();
    CLanguage* lang = CLanguage::instance();
    lang->TranslateDialog(m_hWnd, IDD_PERSONNEL_PANE);
    list_ = new CPersonnalListView(dialogs_);
    list_->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 70, 400, 300), this,
                  IDC_PERSONNEL_LIST);
    // True tells the list that a search has replaced its rows, so whatever it held about the
    // opened row no longer applies.
    list_->onOpenPerson = [this](int row) { return OpenPersonEditor(row); };
    // Has to follow TranslateDialog: the tool bar copies its captions from the dialog's buttons.
    FillToolBar();
    HWND types = ::GetDlgItem(m_hWnd, IDC_PERSONNEL_SEARCH_TYPE);
    // The order matters: the position in the box is the search type that OnSearch passes to
    // MakePersonSearch and compares with kSearchGroup.
    for (uint32_t id : {376u, 377u, 526u, 374u, 373u})
        ::SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lang->TranslateString(id).c_str()));
    ::SendMessageW(types, CB_SETCURSEL, kSearchName, 0);
    SetDlgItemTextW(m_hWnd, IDC_PERSONNEL_SEARCH_TEXT, L"");
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_PERSONNEL_GROUP), SW_HIDE);
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_PERSONNEL_SEARCH_TEXT));
    // The list was created with a provisional rectangle; this gives it and the search row their
    // real places.
    CRect client;
    GetClientRect(&client);
    Layout(client.Width(), client.Height());
    // FALSE keeps the focus set above; TRUE would let the dialog manager move it to the first
    // control.
    return FALSE;
}

// Both lists are emptied first, so a missing server or a failed call never leaves old entries
// behind. If the groups fail, the schedules are not asked for and stay empty too; if only the
// schedules fail, the groups remain.
void CEGManagePane::FetchGroups() {
    groups_.clear();
    schedules_.clear();
    if (!g_pEntranceGuardServer) return;
    std::vector<PERSON_GROUP_UNIT> g(kGroupBufferRecords);
    int length = 0;
    int r = g_pEntranceGuardServer->GetPersonGroup(reinterpret_cast<char*>(g.data()), &length);
    if (r < 0) {
        ReportServerError(r);
        return;
    }
    // The length is in bytes. A partial record at the end is dropped, and the cap keeps the copy
    // inside the buffer: three and a half records give 3. The cast of sizeof keeps the division
    // signed, so a negative length ends as 0 below instead of as a huge count.
    const int count = std::min<int>(length / static_cast<int>(sizeof(PERSON_GROUP_UNIT)), kGroupBufferRecords);
    groups_.assign(g.begin(), g.begin() + std::max(count, 0));
    std::vector<VALID_CARD_SCHEDULE_UNIT> s(kMaxSchedules);
    length = 0;
    r = g_pEntranceGuardServer->GetValidCardSchedule(reinterpret_cast<char*>(s.data()), &length);
    if (r < 0) {
        ReportServerError(r);
        return;
    }
    const int n = std::min<int>(length / static_cast<int>(sizeof(VALID_CARD_SCHEDULE_UNIT)), kMaxSchedules);
    schedules_.assign(s.begin(), s.begin() + std::max(n, 0));
}

void CEGManagePane::FillToolBar() {
    toolBar_.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(5, 4, 590, 32), m_hWnd);
    toolBar_.SetItemSize(ZBSize(kToolBarItemWidth, 0));
    toolBar_.SetBkColor(0xF0F0F0);
    toolBar_.UseToolTip(TRUE);
    int index = 0;
    for (const ToolItem& item : kToolItems) {
        toolBar_.AddImage(index, GetSkinImagePath(item.skinImage).c_str());
        wchar_t caption[128] = {};
        ::GetDlgItemTextW(m_hWnd, item.button, caption, 128);
        const std::wstring tip = item.tip ? Text(item.tip) : std::wstring(caption);
        // The command is stored as the item's data, and WindowProc reads it from there. Clicks
        // thus stay right when the synchronise item is removed and the later items move up.
        toolBar_.InsertItem(index, caption, index, tip.c_str(), 1, item.command);
        ++index;
    }
    // The buttons only lend their captions; the search button stays.
    for (int id : {IDC_PERSONNEL_NOTHING, IDC_PERSONNEL_ADD, IDC_PERSONNEL_DELETE, IDC_PERSONNEL_EXPORT,
                   IDC_PERSONNEL_IMPORT, IDC_PERSONNEL_SYNC, IDC_PERSONNEL_BATCH_CARDS, IDC_PERSONNEL_BATCH_CONFIG})
        ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_HIDE);
}

// Can run any number of times: the item is deleted only when present and inserted only when
// absent. Without a server the rights count as -1, which keeps the item. Otherwise bit 0x4
// decides: rights 5 keep it, rights 3 remove it.
void CEGManagePane::AdjustToolBarToRights() {
    const int32_t rights = g_pEntranceGuardServer ? g_pEntranceGuardServer->Rights() : -1;
    const int at = toolBar_.GetItemFromData(kCmdSynchronise);
    if (rights != -1 && !(rights & 0x4)) {
        if (at >= 0) toolBar_.DeleteItem(at);
        return;
    }
    if (at >= 0) return;
    wchar_t caption[128] = {};
    ::GetDlgItemTextW(m_hWnd, IDC_PERSONNEL_SYNC, caption, 128);
    // No AddImage here: FillToolBar has already added the picture under this index.
    toolBar_.InsertItem(kSyncItemIndex, caption, kSyncItemIndex, Text(411).c_str(), 1, kCmdSynchronise);
}

// Brings the page up to date in order: rights, groups, group box, then a search. The selection
// returns to the first entry.
void CEGManagePane::Refresh() {
    AdjustToolBarToRights();
    FetchGroups();
    HWND combo = ::GetDlgItem(m_hWnd, IDC_PERSONNEL_GROUP);
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    if (groups_.size() <= kMaxGroups) {
        // The entry for all groups carries 0, the value OnSearch also uses when nothing is
        // selected.
        const int all = static_cast<int>(::SendMessageW(
            combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(CLanguage::instance()->TranslateString(177).c_str())));
        ::SendMessageW(combo, CB_SETITEMDATA, all, 0);
        for (const PERSON_GROUP_UNIT& g : groups_) {
            // strnlen bounds the read, so a name that fills its field without a terminator does
            // not run into the next member.
            std::wstring name = kdx::Utf8ToWide(std::string(g.name, strnlen(g.name, sizeof g.name)));
            // An overlong name is shown blank, but the entry stays and still carries its group id.
            if (name.size() > 63) name.clear();
            const int i =
                static_cast<int>(::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str())));
            ::SendMessageW(combo, CB_SETITEMDATA, i, static_cast<LPARAM>(g.id));
        }
        ::SendMessageW(combo, CB_SETCURSEL, 0, 0);
    }
    // Posted, so the search runs from the message loop after Refresh has returned. WindowProc
    // looks only at the control id, so this equals a click on the button.
    PostMessage(WM_COMMAND, IDC_PERSONNEL_SEARCH);
}

// Replaces all rows with the persons that match the search row. The early returns leave the old
// rows in place.
void CEGManagePane::OnSearch() {
    if (!list_ || !g_pEntranceGuardServer) return;
    FetchGroups();
    if (groups_.size() > kMaxGroups) return;
    const int type = static_cast<int>(::SendDlgItemMessageW(m_hWnd, IDC_PERSONNEL_SEARCH_TYPE, CB_GETCURSEL, 0, 0));
    wchar_t text[1024] = {};
    ::GetDlgItemTextW(m_hWnd, IDC_PERSONNEL_SEARCH_TEXT, text, 1024);
    HWND combo = ::GetDlgItem(m_hWnd, IDC_PERSONNEL_GROUP);
    const LRESULT sel = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // Covers both the first entry (0) and an empty box (CB_ERR, -1): each gives 0, no particular
    // group.
    const uint32_t chosen = sel <= 0 ? 0 : static_cast<uint32_t>(::SendMessageW(combo, CB_GETITEMDATA, sel, 0));
    const PersonSearchRequest request = MakePersonSearch(type, text, chosen);

    HCURSOR old = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    std::vector<std::shared_ptr<PERSONEL_UNIT>> found;
    g_pEntranceGuardServer->QueryPersons(request.type, request.filter.c_str(), &found, request.exact);
    // Painting is off while rows are replaced, which avoids a repaint for each one; the Invalidate
    // after it is turned on again draws the result once.
    list_->SetRedraw(FALSE);
    list_->ClearRows();
    // The header's tick belongs to the old rows and must not carry over to the new ones.
    list_->m_checkAllState = 0;
    if (list_->m_headerCheck.m_hWnd) list_->m_headerCheck.SetCheck(0);
    int row = 0;
    for (const auto& unit : found) {
        // A group search is narrowed here once more, against the groups just fetched. Only kept
        // persons advance the row number, so the rows have no gaps.
        if (type == kSearchGroup && !KeepInGroupSearch(*unit, chosen, groups_.data(), static_cast<int>(groups_.size())))
            continue;
        // The list takes this object over with its row; nothing here deletes it.
        auto* person = new PERSONEL_INFO;
        UnitToPersonInfo(unit.get(), person);
        list_->AddPersonRow(row++, person, groups_.data(), static_cast<int>(groups_.size()), schedules_.data(),
                            static_cast<int>(schedules_.size()));
    }
    list_->SetRedraw(TRUE);
    list_->Invalidate();
    ::SetCursor(old);
}

BOOL CEGManagePane::PreTranslateMessage(MSG* msg) {
    // Enter starts a search, except while a drop list is open, when the key belongs to that list.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && !IsKeyForOpenDropList(msg)) {
        PostMessage(WM_COMMAND, IDC_PERSONNEL_SEARCH);
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE && !IsKeyForOpenDropList(msg))
        return TRUE;  // the page never closes itself
    return InsideDialog::PreTranslateMessage(msg);
}

void CEGManagePane::Layout(int width, int height) {
    // The row height follows the font, with 25 when no text metric is available.
    const int h = ZBApp::m_textMetric.tmHeight > 0 ? ZBApp::m_textMetric.tmHeight + 5 : 20 + 5;
    // Size messages can come before OnInitDialog has made the controls, hence the window checks
    // here, in place and for the list.
    if (toolBar_.GetHwnd()) toolBar_.MoveWindow(5, 4, std::max(0, width - 10), 32, TRUE);
    auto place = [&](int id, int x, int y, int w, int hh) {
        if (HWND c = ::GetDlgItem(m_hWnd, id)) ::MoveWindow(c, x, y, w, hh, TRUE);
    };
    place(IDC_PERSONNEL_SEARCH_TYPE, 5, 41, 120, h);
    // The text and the group box share one rectangle, as WindowProc shows just one of them at a
    // time.
    place(IDC_PERSONNEL_SEARCH_TEXT, 127, 41, 200, h);
    place(IDC_PERSONNEL_GROUP, 127, 41, 200, h);
    // Centres the 29 high button on the row: a row height of 21 gives 41 - 4 = 37, and the list
    // then starts at 37 + 29 = 66. For a row higher than 29 the difference is negative and the
    // button moves down.
    const int buttonTop = 41 - (29 - h) / 2;
    place(IDC_PERSONNEL_SEARCH, 329, buttonTop, 160, 29);
    const int top = buttonTop + std::max(29, h);
    if (list_ && list_->m_hWnd) list_->MoveWindow(0, top, width, std::max(0, height - top));
}

LRESULT CEGManagePane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_PERSONNEL_SEARCH) {
            OnSearch();
            return 0;
        }
        // The text box and the group box change places with the search type. The message then goes
        // on to the base class.
        if (LOWORD(wParam) == IDC_PERSONNEL_SEARCH_TYPE && HIWORD(wParam) == CBN_SELCHANGE) {
            const bool group =
                ::SendDlgItemMessageW(m_hWnd, IDC_PERSONNEL_SEARCH_TYPE, CB_GETCURSEL, 0, 0) == kSearchGroup;
            ::ShowWindow(::GetDlgItem(m_hWnd, IDC_PERSONNEL_SEARCH_TEXT), group ? SW_HIDE : SW_SHOW);
            ::ShowWindow(::GetDlgItem(m_hWnd, IDC_PERSONNEL_GROUP), group ? SW_SHOW : SW_HIDE);
        }
        break;
    case WM_SIZE: {
        // The frame posts WM_SIZE (0, 0) after a re-login: the page lays
        // itself out over its real client area, whatever the message says.
        CRect client;
        GetClientRect(&client);
        Layout(client.Width(), client.Height());
        break;
    }
    case ZBM_TOOLBARCLICK:
        // wParam is the item's position, which shifts with the rights, so the command is taken
        // from the item's data.
        switch (toolBar_.GetItemData(static_cast<int>(wParam))) {
        case kCmdAddPerson: OnAddPerson(); break;
        case kCmdDeletePersons: OnDeletePersons(); break;
        case kCmdBatchCards: OnBatchAddCard(); break;
        case kCmdSynchronise: OnSyncToDevices(); break;
        case kCmdBatchConfig: OnBatchConfig(); break;
        case kCmdExport: OnExport(); break;
        case kCmdImport: OnImport(); break;
        default: break;
        }
        return 0;
    default: break;
    }
    return InsideDialog::WindowProc(message, wParam, lParam);
}

// ---- tool bar commands --------------------------------------------------------------------------

void CEGManagePane::OnAddPerson() {
    CUserInfoPane editor(CUserInfoPane::kAdd, nullptr, this);
    editor.SetList(list_);
    editor.DoModal();
    // The list shows what the editor did before the stations are asked
    // about; a person deleted in it leaves the list as a saved one enters it.
    if (editor.m_saved || editor.m_deleted) OnSearch();
    editor.OfferSync();
}

bool CEGManagePane::OpenPersonEditor(int row) {
    PERSONEL_INFO* person = list_ ? list_->PersonAt(row) : nullptr;
    if (!person) return false;
    CUserInfoPane editor(CUserInfoPane::kEdit, person, this);
    editor.SetList(list_);
    editor.DoModal();
    // The rows (the edited person's object among them) are made again here,
    // before the stations are asked about; the editor keeps its own copies.
    const bool changed = editor.m_saved || editor.m_deleted;
    if (changed) OnSearch();
    editor.OfferSync();
    return changed;
}

void CEGManagePane::OnDeletePersons() {
    std::vector<PERSONEL_INFO*> persons = list_ ? list_->TickedPersons() : std::vector<PERSONEL_INFO*>{};
    if (persons.empty()) return Tell(m_hWnd, 402);
    // The deletion removes handled persons from the queue, while persons keeps the full selection
    // for comparison. With A, B and C ticked and C left in the queue, A and B count as deleted.
    std::vector<PERSONEL_INFO*> queue = persons;
    if (!personnel::AskAndDeletePersons(m_hWnd, dialogs_, queue)) return;
    // What is still queued was not handled. Copies: the rows go with the
    // search, which shows the deletion before the stations are asked about.
    std::vector<PERSONEL_INFO> deleted;
    for (PERSONEL_INFO* p : persons)
        if (std::find(queue.begin(), queue.end(), p) == queue.end()) deleted.push_back(*p);
    OnSearch();
    if (deleted.empty() || Ask(m_hWnd, Text(583), MB_OKCANCEL) != IDOK) return;
    std::vector<PERSONEL_INFO*> sync;
    // Pointers are taken only now that deleted has stopped growing; an earlier push_back could
    // have moved the records.
    for (PERSONEL_INFO& p : deleted) sync.push_back(&p);
    RunSyncDataDialog(this, sync, true, false, false);
}

void CEGManagePane::OnBatchAddCard() {
    dialogs_.BatchCards();
    PostMessage(WM_COMMAND, IDC_PERSONNEL_SEARCH);
}

void CEGManagePane::OnSyncToDevices() {
    CPreSyncDlg choices(this);
    if (choices.DoModal() != IDOK) return;
    std::vector<PERSONEL_INFO*> queue;
    if (choices.m_persons && list_) queue = list_->TickedPersons();
    // An empty person queue is fine when groups or m_sec was chosen; only a wholly empty choice is
    // refused.
    if (queue.empty() && !choices.m_groups && !choices.m_sec) return Tell(m_hWnd, 402);
    RunSyncDataDialog(this, queue, false, choices.m_groups != 0, choices.m_sec != 0);
}

void CEGManagePane::OnBatchConfig() {
    std::vector<PERSONEL_INFO*> persons = list_ ? list_->TickedPersons() : std::vector<PERSONEL_INFO*>{};
    if (persons.empty()) return Tell(m_hWnd, 402);
    // The numbers outlive the row objects and are what finds the same persons again after the
    // search.
    std::vector<uint32_t> numbers;
    for (const PERSONEL_INFO* p : persons) numbers.push_back(p->id);
    if (dialogs_.BatchEdit(persons) <= 0) return;
    OnSearch();  // the ticked objects are gone with the old rows
    if (Ask(m_hWnd, Text(583), MB_OKCANCEL) != IDOK || !g_pEntranceGuardServer) return;
    std::vector<std::shared_ptr<PERSONEL_UNIT>> all;
    // Fetched anew so that the stations receive the values after the change.
    g_pEntranceGuardServer->QueryPersons(0, "", &all, 0);
    std::vector<PERSONEL_INFO> fetched;
    fetched.reserve(numbers.size());
    // Keeps the order of the ticked rows; a number the server no longer returns is left out.
    for (uint32_t number : numbers)
        for (const auto& unit : all)
            if (unit->ID == number) {
                fetched.emplace_back();
                UnitToPersonInfo(unit.get(), &fetched.back());
                break;
            }
    std::vector<PERSONEL_INFO*> queue;
    for (PERSONEL_INFO& p : fetched) queue.push_back(&p);
    RunSyncDataDialog(this, queue, false, false, false);
}

void CEGManagePane::OnExport() {
    std::vector<PERSONEL_INFO*> persons = list_ ? list_->TickedPersons() : std::vector<PERSONEL_INFO*>{};
    if (persons.empty()) return Tell(m_hWnd, 402);
    dialogs_.ExportPersons(persons);
}

void CEGManagePane::OnImport() {
    // OFN_NOCHANGEDIR keeps browsing from changing the program's current folder.
    CFileDialog open(TRUE, nullptr, nullptr, OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR,
                     L"(*.csv)|*.csv|All Files (*.*)|*.*||", this);
    if (open.DoModal() != IDOK) return;
    // Counts the file name without its folder: 64 characters pass, 65 are refused.
    if (std::wstring(open.GetFileName().GetString()).size() >= 65) return Tell(m_hWnd, 134);
    dialogs_.ImportFile(std::wstring(open.GetPathName().GetString()));
    OnSearch();
}
