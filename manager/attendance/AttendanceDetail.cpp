/*
 * Shows the access punches of a chosen period in a list, narrowed by person number or name.
 * OnInitDialog builds the controls, and OnQuery checks the dates, fetches persons, groups and
 * access records from the server in that order, and hands them to BuildAttendanceDetailRows for
 * the rows it puts into list_. Export and mail work on whatever list_ holds at that moment, so
 * they depend on the last query. Tool bar clicks and button commands end in the same handlers.
 */
#include "manager/attendance/AttendanceDetail.h"

#include <cstring>
#include <memory>
#include <vector>

#include "ZBFC/ZBMessages.h"
#include "common/CLanguage.h"
#include "manager/attendance/AttendanceDetailRows.h"
#include "manager/attendance/ReportList.h"
#include "manager/attendance/SendEmailDlg.h"
#include "manager/shell/ClientHelpers.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/ServerErrors.h"
#include "manager/shell/Skin.h"
#include "platform/base/codepage.h"

namespace {

constexpr int kDetailKind = 0;
// Counted in wide characters before the conversion to UTF-8. The name filter has its own, smaller
// limit in bytes (kMaxDetailNameFilter), applied later in PassesDetailFilter.
constexpr size_t kMaxFilterChars = 1023;
constexpr int kMaxGroups = 50;

// Shows the wait cursor for the length of a scope. The destructor puts the old cursor back on
// early returns too.
struct BusyCursor {
    HCURSOR old = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    ~BusyCursor() { ::SetCursor(old); }
};

}  // namespace

CAttendanceDetail::CAttendanceDetail() : CDialog(IDD) {}
CAttendanceDetail::~CAttendanceDetail() = default;

BOOL CAttendanceDetail::OnInitDialog() {
    CDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD);
    startDate_.SubclassDlgItem(kStartDate, this);
    endDate_.SubclassDlgItem(kEndDate, this);
    if (CWnd* w = GetDlgItem(kSearchBy)) searchBy_.SubClassWindow(w->GetSafeHwnd());
    if (CWnd* w = GetDlgItem(kSearchText)) searchText_.SubClassWindow(w->GetSafeHwnd());

    list_.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(5, 78, 10, 10), m_hWnd);
    list_.SetItemHeight(20);
    struct Column {
        unsigned id;
        const wchar_t* fallback;
        int width;
        enumSortType sort;
    };
    // The order here fixes the column indexes that OnQuery fills: 0 number, 1 name, 2 group, 3
    // date, 4 time.
    const Column columns[] = {{376, L"Person number", 100, SORT_INTEGER},
                              {377, L"Name", 200, SORT_TEXT},
                              {526, L"Group", 150, SORT_TEXT},
                              {170, L"Date", 200, SORT_DATE},
                              {486, L"Attendance time", 200, SORT_TIME}};
    for (const Column& c : columns) {
        const int at = list_.InsertColumn(AttendanceText(c.id, c.fallback).c_str(), c.width, 0, c.sort, 0);
        list_.SetSortColmun(at, c.sort);
    }

    // The tool bar takes its captions from the template's two buttons, read after TranslateDialog
    // has run; the buttons themselves are then hidden.
    CString exportText, mailText;
    GetDlgItemText(kExport, exportText);
    GetDlgItemText(kMail, mailText);
    toolBar_.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(5, 5, 10, 32), m_hWnd);
    toolBar_.SetBkColor(0xF0F0F0);
    toolBar_.SetItemSize(ZBSize(150, 0));
    // The items are numbered 0 and 1, the values WindowProc tests in wParam to choose export or
    // mail.
    toolBar_.InsertItem(0, exportText, -1, exportText, 0, 0);
    toolBar_.InsertItem(1, mailText, -1, mailText, 0, 1);
    if (CWnd* w = GetDlgItem(kExport)) w->ShowWindow(SW_HIDE);
    if (CWnd* w = GetDlgItem(kMail)) w->ShowWindow(SW_HIDE);
    if (query_.SubclassDlgItem(kQuery, this)) {
        const std::wstring image = GetSkinImagePath(123);
        query_.SetImage(image.c_str());
        // Without the skin's picture the button keeps a light face for its text.
        if (image.empty() || !query_.HasPicture()) query_.m_backColor = 0xE1E1E1;
    }

    // The order matters: OnQuery reads selection 0 as person number and anything else as name.
    searchBy_.AddString(AttendanceText(376, L"Person number").c_str(), 0);
    searchBy_.AddString(AttendanceText(377, L"Name").c_str(), 1);
    searchBy_.SetCurSel(1);
    searchText_.SetText(L"");
    searchText_.SetFocus();
    CRect client;
    GetClientRect(&client);
    Layout(client.Width(), client.Height());
    return TRUE;
}

// Places the tool bar and the list for a client area of cx by cy. The handles are tested because
// WM_SIZE can arrive before OnInitDialog has created the controls.
void CAttendanceDetail::Layout(int cx, int cy) {
    if (toolBar_.GetHwnd() != nullptr) toolBar_.MoveWindow(5, 5, cx - 10, 32, TRUE);
    int top = 78;
    if (CWnd* q = GetDlgItem(kQuery)) {
        CRect r;
        q->GetWindowRect(&r);
        // GetWindowRect answers in screen coordinates, while the list is placed in client ones. A
        // button bottom of 73 gives top 78, and a height of 600 then leaves 522 for the list; a
        // pane shorter than top gives height 0.
        ScreenToClient(&r);
        top = r.bottom + 5;
    }
    if (list_.GetHwnd() != nullptr) list_.MoveWindow(5, top, cx - 10, cy - top > 0 ? cy - top : 0, TRUE);
}

LRESULT CAttendanceDetail::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // This handler goes first: a message it answers reaches neither the switch nor the base class.
    if (LRESULT r = 0; HandleWhitePageMessage(m_hWnd, message, wParam, &r)) return r;
    switch (message) {
    case ZBM_TOOLBARCLICK:
        if (wParam == 0) OnExport();
        if (wParam == 1) OnSendMail();
        return 0;
    case WM_SIZE: {
        const LRESULT r = CDialog::WindowProc(message, wParam, lParam);
        Layout(LOWORD(lParam), HIWORD(lParam));
        return r;
    }
    default: return CDialog::WindowProc(message, wParam, lParam);
    }
}

BOOL CAttendanceDetail::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case kQuery: OnQuery(); return TRUE;
    // The ids of the two hidden buttons; a command carrying one still runs the same action as the
    // tool bar.
    case kExport: OnExport(); return TRUE;
    case kMail: OnSendMail(); return TRUE;
    default: return CDialog::OnCommand(wParam, lParam);
    }
}

BOOL CAttendanceDetail::PreTranslateMessage(MSG* msg) {
    // Enter and Escape are swallowed here, before the base class can treat them as dialog keys.
    if (IsEnterOrEscape(msg)) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CAttendanceDetail::ShowMessage(const std::wstring& text) {
    ::MessageBoxW(m_hWnd, text.c_str(), L"KDXManager", MB_OK | MB_ICONINFORMATION);
}

void CAttendanceDetail::OnQuery() {
    const uint32_t start = PickerDate(startDate_), end = PickerDate(endDate_);
    // Both date checks come before the list is emptied, so a refused period leaves the earlier
    // rows in place.
    if (start > end) {
        ShowMessage(AttendanceText(180, L"The date setting is wrong"));
        return;
    }
    // A count of 366 still passes, which leaves room for a whole leap year; 367 is refused.
    if (PeriodDayCount(start, end) > 366) {
        ShowMessage(AttendanceText(547, L"The duration may not exceed one year"));
        return;
    }
    if (!g_pEntranceGuardServer) return;
    CWnd* button = GetDlgItem(kQuery);
    if (button) button->EnableWindow(FALSE);
    list_.DeleteAllItems();
    CEntranceGuardServer& server = *g_pEntranceGuardServer;

    // The fetching and filling sit in a lambda so that each early return leaves only the lambda.
    // The code after it still runs and enables the query button again; a return from OnQuery
    // itself would leave it disabled.
    [&] {
        std::vector<CPersonAttendanceInfo> persons;
        {
            BusyCursor busy;
            CPersonAttendanceInfo* loaded = nullptr;
            const int count = server.LoadPersonAttendanceInfos(&loaded);
            // Takes ownership straight after the call, so the array is freed on the error path as
            // well. The records are copied into persons because the array ends with this scope.
            std::unique_ptr<CPersonAttendanceInfo[]> owned(loaded);
            if (count < 0) {
                ReportServerError(count);
                return;
            }
            persons.assign(loaded, loaded + count);
        }
        std::vector<char> groupBuffer(100 * sizeof(PERSON_GROUP_UNIT));
        // Goes in as the buffer's size in bytes and is read afterwards as the length of the reply.
        // The division below drops an incomplete last record.
        int groupLength = int(groupBuffer.size());
        if (const int r = server.GetPersonGroup(groupBuffer.data(), &groupLength); r < 0) {
            ReportServerError(r);
            return;
        }
        const size_t groupCount = size_t(groupLength > 0 ? groupLength : 0) / sizeof(PERSON_GROUP_UNIT);
        // Above the limit the query ends without a message, and the list stays empty.
        if (groupCount > size_t(kMaxGroups)) return;
        std::vector<PERSON_GROUP_UNIT> groups(groupCount);
        if (groupCount > 0) std::memcpy(groups.data(), groupBuffer.data(), groupCount * sizeof(PERSON_GROUP_UNIT));

        std::vector<char> access;
        {
            BusyCursor busy;
            char* body = nullptr;
            int length = 0;
            // Here any result other than 0 counts as a failure, unlike the two calls above, where
            // only negative ones do.
            const int r = server.SelectLog(0, 0, int(start), int(end), &body, &length);
            std::unique_ptr<char[]> owned(body);
            // A failed record fetch is shown and the query goes on with no records.
            if (r != 0)
                ReportServerError(r);
            else if (body != nullptr && length > 0)
                access.assign(body, body + length);
        }

        AttendanceDetailFilter filter;
        std::wstring text = static_cast<const wchar_t*>(searchText_.GetText());
        if (text.size() > kMaxFilterChars) text.resize(kMaxFilterChars);
        filter.by = searchBy_.GetCurSel() == 0 ? AttendanceDetailFilter::kPersonNumber : AttendanceDetailFilter::kName;
        filter.text = kdx::WideToUtf8(text);
        // The rows are built in UTF-8 throughout, so this text is converted too; the list gets
        // wide text again below.
        const std::string noGroup = kdx::WideToUtf8(AttendanceText(662, L"None"));
        const auto rows = BuildAttendanceDetailRows(access.data(), access.size(), persons, groups, filter, noGroup);
        // Drawing is off while the rows go in. A refused insert only breaks the loop, so drawing
        // is always turned on again after it.
        list_.SetRedraw(FALSE);
        for (const AttendanceDetailRow& row : rows) {
            // InsertItem answers the row count; SetItem fills the row just inserted.
            if (list_.InsertItem(kdx::Utf8ToWide(row.number).c_str(), -1, 0) < 0) break;
            list_.SetItem(1, kdx::Utf8ToWide(row.name).c_str(), 0);
            list_.SetItem(2, kdx::Utf8ToWide(row.group).c_str(), 0);
            list_.SetItem(3, kdx::Utf8ToWide(row.date).c_str(), 0);
            list_.SetItem(4, kdx::Utf8ToWide(row.time).c_str(), 0);
        }
        list_.SetRedraw(TRUE);
    }();

    if (button) {
        button->EnableWindow(TRUE);
        button->Invalidate();
    }
}

void CAttendanceDetail::OnExport() { lastExport_ = ExportReportList(list_, kDetailKind, this, true); }

void CAttendanceDetail::OnSendMail() {
    // The dialog keeps a pointer to list_; it is modal and ends within this call, so the list
    // outlives it.
    CPreSendEMailDlg dlg(&list_, kDetailKind, this);
    dlg.DoModal();
}
