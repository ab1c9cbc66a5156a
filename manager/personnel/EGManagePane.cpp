#include "manager/personnel/EGManagePane.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "common/CLanguage.h"
#include "manager/personnel/PersonSearch.h"
#include "manager/personnel/PersonnalListView.h"
#include "manager/personnel/PersonnelResource.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/PersonQueries.h"
#include "manager/shell/ServerErrors.h"
#include "platform/base/codepage.h"

namespace {
constexpr int kMaxGroups = 50;
constexpr int kMaxSchedules = 10;
constexpr int kGroupBufferRecords = 100;
}  // namespace

CEGManagePane::CEGManagePane(CWnd* parent) : InsideDialog(IDD_PERSONNEL_PANE, parent) {}

BOOL CEGManagePane::OnInitDialog() {
    InsideDialog::OnInitDialog();
    CLanguage* lang = CLanguage::instance();
    lang->TranslateDialog(m_hWnd, IDD_PERSONNEL_PANE);
    list_ = new CPersonnalListView;
    list_->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 70, 400, 300), this,
                  IDC_PERSONNEL_LIST);
    HWND types = ::GetDlgItem(m_hWnd, IDC_PERSONNEL_SEARCH_TYPE);
    for (uint32_t id : {376u, 377u, 526u, 374u, 373u})
        ::SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lang->TranslateString(id).c_str()));
    ::SendMessageW(types, CB_SETCURSEL, kSearchName, 0);
    SetDlgItemTextW(m_hWnd, IDC_PERSONNEL_SEARCH_TEXT, L"");
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_PERSONNEL_GROUP), SW_HIDE);
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_PERSONNEL_SEARCH_TEXT));
    CRect client;
    GetClientRect(&client);
    Layout(client.Width(), client.Height());
    return FALSE;
}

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

void CEGManagePane::Refresh() {
    FetchGroups();
    HWND combo = ::GetDlgItem(m_hWnd, IDC_PERSONNEL_GROUP);
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    if (groups_.size() <= kMaxGroups) {
        const int all = static_cast<int>(::SendMessageW(
            combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(CLanguage::instance()->TranslateString(177).c_str())));
        ::SendMessageW(combo, CB_SETITEMDATA, all, 0);
        for (const PERSON_GROUP_UNIT& g : groups_) {
            std::wstring name = kdx::Utf8ToWide(std::string(g.name, strnlen(g.name, sizeof g.name)));
            if (name.size() > 63) name.clear();
            const int i =
                static_cast<int>(::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str())));
            ::SendMessageW(combo, CB_SETITEMDATA, i, static_cast<LPARAM>(g.id));
        }
        ::SendMessageW(combo, CB_SETCURSEL, 0, 0);
    }
    PostMessage(WM_COMMAND, IDC_PERSONNEL_SEARCH);
}

void CEGManagePane::OnSearch() {
    if (!list_ || !g_pEntranceGuardServer) return;
    FetchGroups();
    if (groups_.size() > kMaxGroups) return;
    const int type = static_cast<int>(::SendDlgItemMessageW(m_hWnd, IDC_PERSONNEL_SEARCH_TYPE, CB_GETCURSEL, 0, 0));
    wchar_t text[1024] = {};
    ::GetDlgItemTextW(m_hWnd, IDC_PERSONNEL_SEARCH_TEXT, text, 1024);
    HWND combo = ::GetDlgItem(m_hWnd, IDC_PERSONNEL_GROUP);
    const LRESULT sel = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
    const uint32_t chosen = sel <= 0 ? 0 : static_cast<uint32_t>(::SendMessageW(combo, CB_GETITEMDATA, sel, 0));
    const PersonSearchRequest request = MakePersonSearch(type, text, chosen);

    HCURSOR old = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    std::vector<std::shared_ptr<PERSONEL_UNIT>> found;
    g_pEntranceGuardServer->QueryPersons(request.type, request.filter.c_str(), &found, request.exact);
    list_->SetRedraw(FALSE);
    list_->ClearRows();
    list_->m_checkAllState = 0;
    if (list_->m_headerCheck.m_hWnd) list_->m_headerCheck.SetCheck(0);
    int row = 0;
    for (const auto& unit : found) {
        if (type == kSearchGroup && !KeepInGroupSearch(*unit, chosen, groups_.data(), static_cast<int>(groups_.size())))
            continue;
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
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        PostMessage(WM_COMMAND, IDC_PERSONNEL_SEARCH);
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) return TRUE;  // the page never closes itself
    return InsideDialog::PreTranslateMessage(msg);
}

void CEGManagePane::Layout(int width, int height) {
    const int h = 20 + 5;
    auto place = [&](int id, int x, int y, int w, int hh) {
        if (HWND c = ::GetDlgItem(m_hWnd, id)) ::MoveWindow(c, x, y, w, hh, TRUE);
    };
    place(IDC_PERSONNEL_SEARCH_TYPE, 5, 41, 120, h);
    place(IDC_PERSONNEL_SEARCH_TEXT, 127, 41, 200, h);
    place(IDC_PERSONNEL_GROUP, 127, 41, 200, h);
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
        if (LOWORD(wParam) == IDC_PERSONNEL_SEARCH_TYPE && HIWORD(wParam) == CBN_SELCHANGE) {
            const bool group =
                ::SendDlgItemMessageW(m_hWnd, IDC_PERSONNEL_SEARCH_TYPE, CB_GETCURSEL, 0, 0) == kSearchGroup;
            ::ShowWindow(::GetDlgItem(m_hWnd, IDC_PERSONNEL_SEARCH_TEXT), group ? SW_HIDE : SW_SHOW);
            ::ShowWindow(::GetDlgItem(m_hWnd, IDC_PERSONNEL_GROUP), group ? SW_SHOW : SW_HIDE);
        }
        break;
    case WM_SIZE: Layout(LOWORD(lParam), HIWORD(lParam)); break;
    default: break;
    }
    return InsideDialog::WindowProc(message, wParam, lParam);
}
