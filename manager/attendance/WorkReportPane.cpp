/*
 * Runs the attendance reports: it takes a period and a choice of persons, loads the data from the
 * server, evaluates it on a worker thread and fills the list of the chosen tab, which can then be
 * exported or mailed. OnQuery calls PrepareReport on the UI thread and starts RunReport on
 * worker_, whose WM_REPORT_DONE message brings control back to OnReportDone. Inputs, run_ and
 * pendingRows_ are shared without a lock; order protects them, as they are filled before the
 * thread starts and used again after JoinWorker. running_ decides whether a click on the query
 * button starts or stops a run.
 */
#include "manager/attendance/WorkReportPane.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include "ZBFC/ZBApp.h"
#include "ZBFC/ZBMessages.h"
#include "common/CLanguage.h"
#include "manager/attendance/AttendancePreparation.h"
#include "manager/attendance/PreLateSummaryDlg.h"
#include "manager/attendance/ReportList.h"
#include "manager/attendance/SendEmailDlg.h"
#include "manager/personnel/batch/PersonPickDialogs.h"
#include "manager/shell/ClientHelpers.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/FrameMessages.h"
#include "manager/shell/ServerErrors.h"
#include "manager/shell/Skin.h"
#include "platform/base/codepage.h"

namespace {

constexpr size_t kMaxFilterChars = 4096;
// Counted in UTF-8 bytes, unlike kMaxPickedNameChars, which counts the wide characters of a picked
// name.
constexpr size_t kMaxNamePartBytes = 64;
constexpr size_t kMaxPickedNameChars = 64;
constexpr int kGroupRoom = 50;

// Empty parts are dropped: "12;;7;" gives 12 and 7, and a text of separators alone gives no parts.
// After a closing ";" from equals the text's size, where substr still answers an empty string, and
// the loop ends.
std::vector<std::wstring> SplitFilterText(const std::wstring& text) {
    std::vector<std::wstring> parts;
    size_t from = 0;
    while (from <= text.size()) {
        const size_t at = text.find(L';', from);
        const std::wstring part = text.substr(from, at == std::wstring::npos ? std::wstring::npos : at - from);
        if (!part.empty()) parts.push_back(part);
        if (at == std::wstring::npos) break;
        from = at + 1;
    }
    return parts;
}

// Climbs from a person's group through the parents until it meets the wanted one. With group 7
// under group 3, wanted 3 is found on the second step, so choosing a group also takes the persons
// of its subgroups.
bool InGroupTree(const CPersonAttendance& e, int32_t group, int32_t wanted) {
    // At most as many steps as there are groups, so a loop of parents ends.
    for (int step = 0; step <= e.groupCount && group > 0; ++step) {
        if (group == wanted) return true;
        const PERSON_GROUP_UNIT* found = nullptr;
        for (int i = 0; i < e.groupCount && i < kMaxAttendGroups; ++i)
            if (e.groups[size_t(i)].id == group) found = &e.groups[size_t(i)];
        // A group that was not loaded ends the climb as no match.
        if (found == nullptr) return false;
        group = found->parentid;
    }
    return false;
}

// Packs the time as decimal digits, hour, minute, second: 18:30:05 becomes 183005. A picker
// without a valid time gives the fallback.
int32_t PickerTime(const CDateTimeCtrl& picker, int32_t fallback) {
    SYSTEMTIME t{};
    if (picker.GetTime(&t) != GDT_VALID) return fallback;
    return int32_t(t.wHour) * 10000 + int32_t(t.wMinute) * 100 + t.wSecond;
}

// Year, month and day are packed into one decimal number, so comparing two such numbers compares
// the dates.
uint32_t Today() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return uint32_t(tm.tm_year + 1900) * 10000 + uint32_t(tm.tm_mon + 1) * 100 + uint32_t(tm.tm_mday);
}

struct ColumnSpec {
    unsigned id;
    const wchar_t* fallback;
    int width;
    int sort;
};

// A spec with sort 0 gets a column for which no sort column is registered.
void AddColumns(ZBListCtrl& list, std::initializer_list<ColumnSpec> columns) {
    for (const ColumnSpec& c : columns) {
        const int at = list.InsertColumn(AttendanceText(c.id, c.fallback).c_str(), c.width, 0,
                                         static_cast<enumSortType>(c.sort), 0);
        if (c.sort != 0) list.SetSortColmun(at, c.sort);
    }
}

// Shared by the lists that sort on these columns; the detail and full attendance lists spell out
// their own with sort 0.
constexpr ColumnSpec kPerson{376, L"Person number", 80, 1}, kName{377, L"Name", 100, 3};

}  // namespace

// ---- person choice and period rule -------------------------------------------------------------

std::vector<CPersonAttendanceInfo*> SelectReportPersons(CPersonAttendance& e, int filterKind, const std::wstring& text,
                                                        int32_t groupId) {
    // The result points into e.persons, so that vector must not grow, shrink or be cleared while
    // the chosen pointers are in use.
    std::vector<CPersonAttendanceInfo*> chosen;
    const std::vector<std::wstring> parts = SplitFilterText(text);
    std::vector<std::string> utf8Parts;
    for (const std::wstring& part : parts) {
        std::string u = kdx::WideToUtf8(part);
        // A part too long for the name field matches nobody rather than everybody.
        if (u.size() <= kMaxNamePartBytes) utf8Parts.push_back(std::move(u));
    }
    for (CPersonAttendanceInfo& p : e.persons) {
        bool take = false;
        if (filterKind == 2 && (text.empty() || parts.empty())) {
            // Group 0 is the "All" entry and takes the persons who have a group; those whose group
            // id is 0 stay out.
            take = groupId == 0 ? int32_t(p.groupId) > 0 : InGroupTree(e, int32_t(p.groupId), groupId);
        } else if (parts.empty()) {
            // This tests parts, not utf8Parts: an empty filter takes everybody, while a filter
            // whose names were all too long still ends in the name branch and takes nobody.
            take = true;
        } else if (filterKind == 0) {
            for (const std::wstring& part : parts) {
                // At most ten digits get through, which std::stoull can hold without throwing. The
                // comparison is by value, so "0012" finds person 12.
                if (part.size() > 10 ||
                    !std::all_of(part.begin(), part.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
                    continue;
                if (std::stoull(part) == p.id) take = true;
            }
        } else if (filterKind == 1) {
            const std::string name(p.name, strnlen(p.name, sizeof p.name));
            // One matching part is enough, and it may sit anywhere in the name; the comparison is
            // by bytes and therefore case-sensitive.
            for (const std::string& part : utf8Parts)
                if (name.find(part) != std::string::npos) take = true;
        } else {
            take = groupId == 0 ? int32_t(p.groupId) > 0 : InGroupTree(e, int32_t(p.groupId), groupId);
        }
        if (take) chosen.push_back(&p);
    }
    return chosen;
}

std::wstring BoundedFilterText(std::wstring text) {
    if (text.size() > kMaxFilterChars) {
        // A ";" right at the limit means the last part kept is whole. Otherwise the text goes back
        // to the previous ";": were the limit 5, "12;3456" would first become "12;34" and then
        // "12".
        const bool cutInsidePart = text[kMaxFilterChars] != L';';
        text.resize(kMaxFilterChars);
        // A part cut short would choose other persons than the one it names.
        if (const size_t last = text.rfind(L';'); cutInsidePart && last != std::wstring::npos) text.resize(last);
    }
    // Strips the separators at both ends, so ";12;7;;" becomes "12;7" and a text of separators
    // alone becomes empty.
    const size_t first = text.find_first_not_of(L';');
    return first == std::wstring::npos ? std::wstring() : text.substr(first, text.find_last_not_of(L';') - first + 1);
}

std::wstring PickedPersonsFilterText(int filterKind, const std::vector<CPersonBaseInfo>& picked) {
    std::wstring text;
    for (const CPersonBaseInfo& p : picked) {
        if (filterKind == 0) {
            text += std::to_wstring(p.id);
        } else {
            const std::wstring name = kdx::Utf8ToWide(std::string(p.name, strnlen(p.name, sizeof p.name)));
            // A name over the limit is left out, but its ";" is still added; SplitFilterText skips
            // the empty part this leaves.
            if (name.size() <= kMaxPickedNameChars) text += name;
        }
        text += L';';
    }
    return text;
}

// Answers 0 for an accepted period, else the id of the language text that PrepareReport shows. The
// limit depends on the kind: a count of 93 days gives 574 for kinds 0 and 2, while the other kinds
// go up to 365.
unsigned CheckReportPeriod(int kind, uint32_t start, uint32_t end) {
    if (start > end || start / 10000 > end / 10000) return 180;
    const long days = PeriodDayCount(start, end);
    if (kind == 0 || kind == 2) return days > 92 ? 574 : 0;
    return days > 365 ? 547 : 0;
}

// ---- the page ------------------------------------------------------------------------------------

CWorkReportPane::CWorkReportPane() : CDialogEx(IDD) { lists_ = {&detail_, &summary_, &late_, &full_, &overtime_}; }

// The worker uses this object's members, so it has to be over before they are destroyed;
// destroying a std::thread that is still joinable would also end the program.
CWorkReportPane::~CWorkReportPane() {
    RequestStop();
    JoinWorker();
}

void CWorkReportPane::JoinWorker() {
    // The check makes the call harmless before the first run and after a run that was already
    // joined.
    if (worker_.joinable()) worker_.join();
}

BOOL CWorkReportPane::OnInitDialog() {
    CDialogEx::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD);
    ModifyStyle(0, WS_CLIPCHILDREN);
    startDate_.SubclassDlgItem(kStartDate, this);
    endDate_.SubclassDlgItem(kEndDate, this);
    startTime_.SubclassDlgItem(kStartTime, this);
    endTime_.SubclassDlgItem(kEndTime, this);
    SYSTEMTIME t{};
    ::GetLocalTime(&t);
    // The default times span the whole day, 00:00:00 to 23:59:59, the same values OnQuery falls
    // back to when a picker has no valid time.
    t.wHour = t.wMinute = t.wSecond = 0;
    startTime_.SetTime(&t);
    t.wHour = 23, t.wMinute = 59, t.wSecond = 59;
    endTime_.SetTime(&t);
    if (CWnd* w = GetDlgItem(kFilterText)) filterText_.SubClassWindow(w->GetSafeHwnd());
    if (CWnd* w = GetDlgItem(kFilterKind)) filterKind_.SubClassWindow(w->GetSafeHwnd());
    if (CWnd* w = GetDlgItem(kGroup)) group_.SubClassWindow(w->GetSafeHwnd());

    // Position and size are placeholders for the tabs and the progress bar; Layout sets the real
    // ones at the end of this method and on each WM_SIZE.
    tabs_.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, ZBRect(5, 78, 10, 10), m_hWnd);
    tabs_.SetItemHeight(ZBApp::m_textMetric.tmHeight + 5);
    progress_.Create(0, nullptr, nullptr, WS_CHILD, ZBRect(5, 76, 10, 2), m_hWnd);
    progress_.SetBkColor(RGB(224, 224, 224), RGB(7, 204, 62));
    progress_.SetRange(100);
    progress_.SetPos(0);
    static const struct {
        unsigned id;
        const wchar_t* fallback;
    } kTabs[kKinds] = {{512, L"Attendance detail"},
                       {514, L"Attendance summary"},
                       {605, L"Late statistics"},
                       {606, L"Full attendance"},
                       {614, L"Overtime statistics"}};
    // The tab's position, its list in lists_ and the report kind are one and the same number.
    // Reordering kTabs alone would put the wrong title on a list, and other code tests kinds by
    // number.
    for (int k = 0; k < kKinds; ++k) {
        lists_[size_t(k)]->Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(0, 0, 10, 10), tabs_.GetHwnd());
        tabs_.InsertItem(k, lists_[size_t(k)], AttendanceText(kTabs[k].id, kTabs[k].fallback).c_str(), -1, 1,
                         static_cast<unsigned long>(k));
    }

    static const struct {
        UINT id;
        int image;
    } kButtons[] = {{kQuery, 123}, {kExport, 121}, {kSelectPersons, 139}, {kMail, 150}};
    tips_.Create(this);
    for (size_t i = 0; i < buttons_.size(); ++i) {
        // buttons_ and kButtons are matched by index, so a new button needs an entry in both. A
        // control missing from the dialog is skipped without shifting the others.
        if (!buttons_[i].SubclassDlgItem(kButtons[i].id, this)) continue;
        const std::wstring image = GetSkinImagePath(kButtons[i].image);
        buttons_[i].SetImage(image.c_str());
        // Without the skin's picture the button keeps a light face for its text.
        if (image.empty() || !buttons_[i].HasPicture()) buttons_[i].m_backColor = 0xE1E1E1;
        CString text;
        buttons_[i].GetWindowText(text);
        if (tips_.GetSafeHwnd() != nullptr) tips_.AddTool(&buttons_[i], text.GetString());
    }

    filterKind_.AddString(AttendanceText(376, L"Person number").c_str(), 0);
    filterKind_.AddString(AttendanceText(377, L"Name").c_str(), 1);
    filterKind_.AddString(AttendanceText(526, L"Group").c_str(), 2);
    // Name is preselected, so the text field shows and the group box is hidden below, the same
    // state OnFilterKindChanged sets for this kind.
    filterKind_.SetCurSel(1);
    filterText_.SetText(L"");
    filterText_.SetFocus();
    if (group_.GetHwnd() != nullptr) ::ShowWindow(group_.GetHwnd(), SW_HIDE);
    RefreshGroups();
    InitColumns();
    // The row texts are loaded once here on the UI thread; the worker only passes them on to
    // BuildReportRows.
    texts_ = ReportRowTexts::Load();
    CRect client;
    GetClientRect(&client);
    Layout(client.Width(), client.Height());
    return TRUE;
}

void CWorkReportPane::InitColumns() {
    AddColumns(detail_, {{376, L"Person number", 80, 0},
                         {377, L"Name", 100, 0},
                         {526, L"Group", 120, 0},
                         {170, L"Date", 150, 0},
                         {447, L"Check-in", 150, 0},
                         {448, L"Check-out", 150, 0},
                         {589, L"Late (min)", 100, 0},
                         {519, L"Delayed leaving (min)", 100, 0},
                         {385, L"Remark", 150, 0}});
    AddColumns(summary_, {kPerson,
                          kName,
                          {526, L"Group", 120, 3},
                          {515, L"Planned (days)", 100, 2},
                          {516, L"Actual (days)", 100, 2},
                          {525, L"Absent (days)", 100, 2},
                          {517, L"Times late", 100, 1},
                          {589, L"Late (min)", 100, 2},
                          {518, L"Times early", 100, 1},
                          {521, L"Check-ins due", 100, 1},
                          {522, L"Check-outs due", 100, 1},
                          {523, L"Missed check-ins", 100, 1},
                          {524, L"Missed check-outs", 100, 1},
                          {519, L"Delayed leaving (min)", 100, 2}});
    PrepareList(2);
    AddColumns(full_, {{376, L"Person number", 80, 0}, {377, L"Name", 100, 0}, {526, L"Group", 120, 0}});
    AddColumns(overtime_, {kPerson,
                           kName,
                           {526, L"Group", 120, 3},
                           {615, L"Weekend overtime", 100, 1},
                           {616, L"Weekend overtime (min)", 100, 1},
                           {617, L"Holiday overtime", 100, 1},
                           {618, L"Holiday overtime (min)", 100, 1},
                           {619, L"Weekday overtime (min)", 100, 1}});
}

// Empties a kind's list before a run; the summary gets a column per loaded
// leave category, the late list the columns of the run's mode.
void CWorkReportPane::PrepareList(int kind) {
    ZBListCtrl& list = *lists_[size_t(kind)];
    list.DeleteAllItems();
    if (kind == 2) {
        list.SetRedraw(FALSE);
        // The late list is rebuilt for each run because its fourth column depends on lateMode: a
        // date in mode 0, the number of times late otherwise.
        list.DeleteAllColumns();
        AddColumns(list, {kPerson, kName, {526, L"Group", 100, 3}});
        if (lateMode == 0)
            AddColumns(list, {{170, L"Date", 150, 3}});
        else
            AddColumns(list, {{517, L"Times late", 100, 3}});
        AddColumns(list, {{589, L"Late (min)", 150, 1}});
    } else if (kind == 1) {
        // The first 14 columns are the ones InitColumns adds; those behind them belong to the
        // categories of an earlier run and go before new ones are added. A new fixed column in
        // InitColumns needs this number raised too.
        list.SetRedraw(FALSE);
        while (list.GetColumnCount() > 14) list.DeleteColumn(list.GetColumnCount() - 1);
        std::vector<const LEAVE_CATEGORY_UNIT*> sorted;
        for (int i = 0; i < categoryCount && i < kMaxAttendCategories; ++i) sorted.push_back(&categories[size_t(i)]);
        // Pointers are sorted rather than records, so the columns come in ascending id while
        // categories keeps its own order.
        std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->id < b->id; });
        for (const LEAVE_CATEGORY_UNIT* c : sorted) {
            std::wstring name = kdx::ToWide(std::string(c->name, strnlen(c->name, sizeof c->name)), CP_ACP);
            // A name of more than 31 characters is dropped, not cut, and the column title is then
            // just the unit in brackets.
            if (name.size() > 31) name.clear();
            const std::wstring unit = c->unittype == 0 ? AttendanceText(560, L"hours") : AttendanceText(494, L"days");
            const std::wstring title = name + L"(" + unit + L")";
            const int at = list.InsertColumn(title.c_str(), 80, 0, SORT_REAL, 0);
            list.SetSortColmun(at, SORT_REAL);
        }
    }
}

void CWorkReportPane::RefreshGroups() {
    group_.DeleteAll();
    if (!g_pEntranceGuardServer) return;
    std::vector<char> buffer(100 * sizeof(PERSON_GROUP_UNIT));
    // The length goes in as the buffer's size and is read back as the number of bytes filled; the
    // record count comes from it, with a negative length taken as 0.
    int length = int(buffer.size());
    const int r = g_pEntranceGuardServer->GetPersonGroup(buffer.data(), &length);
    if (r < 0) {
        ReportServerError(r);
        return;
    }
    const size_t count = size_t(length > 0 ? length : 0) / sizeof(PERSON_GROUP_UNIT);
    // With more groups than this the box stays empty, without even "All"; PrepareReport then uses
    // group id 0.
    if (count > size_t(kGroupRoom)) return;
    group_.AddString(AttendanceText(177, L"All").c_str(), 0);
    for (size_t i = 0; i < count; ++i) {
        PERSON_GROUP_UNIT g;
        std::memcpy(&g, buffer.data() + i * sizeof g, sizeof g);
        std::wstring name = kdx::Utf8ToWide(std::string(g.name, strnlen(g.name, sizeof g.name)));
        if (name.size() > 63) name.clear();
        group_.AddString(name.c_str(), static_cast<unsigned long>(g.id));
    }
    group_.SetCurSel(0);
}

int CWorkReportPane::SelectedKind() const {
    // Without a usable tab selection the detail report, kind 0, is taken, so the result can index
    // lists_ and kExportKinds directly.
    const int k = tabs_.GetSelectItem();
    return k >= 0 && k < kKinds ? k : 0;
}

void CWorkReportPane::Layout(int cx, int cy) {
    // Everything is placed from the lower edge of the query button. With that edge at 70, the
    // progress bar takes 72 to 74 and the tabs start at 75; without the button the tabs start at
    // 78.
    int below = -1;
    if (CWnd* q = GetDlgItem(kQuery)) {
        CRect r;
        q->GetWindowRect(&r);
        ScreenToClient(&r);
        below = r.bottom;
    }
    if (below >= 0 && progress_.GetHwnd() != nullptr) progress_.MoveWindow(5, below + 2, cx - 10, 2, TRUE);
    const int top = below >= 0 ? below + 5 : 78;
    if (tabs_.GetHwnd() != nullptr) tabs_.MoveWindow(5, top, cx - 10, cy - top > 0 ? cy - top : 0, TRUE);
}

LRESULT CWorkReportPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (LRESULT r = 0; HandleWhitePageMessage(m_hWnd, message, wParam, &r)) return r;
    switch (message) {
    case ZBM_ITEMSELECT: OnFilterKindChanged(); return 0;
    case WM_REPORT_PROGRESS_RANGE:
        progress_.SetRange(int(wParam));
        progress_.Invalidate(FALSE);
        return 0;
    case WM_REPORT_PROGRESS_POS: progress_.SetPos(int(wParam)); return 0;
    case WM_REPORT_DONE: OnReportDone(int(wParam)); return 0;
    case WM_SIZE: {
        // The base class handles the new size first, then Layout moves the controls to fit.
        const LRESULT r = CDialogEx::WindowProc(message, wParam, lParam);
        Layout(LOWORD(lParam), HIWORD(lParam));
        return r;
    }
    default: return CDialogEx::WindowProc(message, wParam, lParam);
    }
}

BOOL CWorkReportPane::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case kQuery: OnQuery(); return TRUE;
    case kExport: OnExport(); return TRUE;
    case kSelectPersons: OnSelectPersons(); return TRUE;
    case kMail: OnSendMail(); return TRUE;
    default: return CDialogEx::OnCommand(wParam, lParam);
    }
}

BOOL CWorkReportPane::PreTranslateMessage(MSG* msg) {
    if (IsEnterOrEscape(msg)) return TRUE;
    if (tips_.GetSafeHwnd() != nullptr) tips_.RelayEvent(msg);
    return CDialogEx::PreTranslateMessage(msg);
}

void CWorkReportPane::OnFilterKindChanged() {
    // The text field with its person picker and the group box take turns: kind 2 shows the box,
    // the other kinds the text field.
    const bool byGroup = filterKind_.GetCurSel() == 2;
    if (filterText_.GetHwnd() != nullptr) ::ShowWindow(filterText_.GetHwnd(), byGroup ? SW_HIDE : SW_SHOW);
    if (byGroup == false) filterText_.SetReadOnly(FALSE);
    if (CWnd* more = GetDlgItem(kSelectPersons)) more->ShowWindow(byGroup ? SW_HIDE : SW_SHOW);
    if (group_.GetHwnd() != nullptr) ::ShowWindow(group_.GetHwnd(), byGroup ? SW_SHOW : SW_HIDE);
}

void CWorkReportPane::ShowMessage(const std::wstring& text) {
    ::MessageBoxW(m_hWnd, text.c_str(), L"KDXManager", MB_OK | MB_ICONWARNING);
}

void CWorkReportPane::OnQuery() {
    CWnd* button = GetDlgItem(kQuery);
    // A click during a run only asks it to stop. running_ stays true here and the button keeps its
    // "Stop" text until OnReportDone handles the posted message, which cannot happen before this
    // method returns to the message loop.
    if (running_) {
        // The run ends through WM_REPORT_DONE; wait a second for the worker.
        RequestStop();
        for (int i = 0; i < 100 && !workerEnded_.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return;
    }
    CString saved;
    if (button) {
        button->GetWindowText(saved);
        // Kept in a member because the caption is put back in OnReportDone, long after this call
        // has ended.
        savedQueryText_ = saved.GetString();
        button->SetWindowText(AttendanceText(205, L"Stop").c_str());
    }
    ::ShowWindow(progress_.GetHwnd(), SW_SHOW);
    run_.kind = SelectedKind();
    run_.startTime = PickerTime(startTime_, 0);
    run_.endTime = PickerTime(endTime_, 235959);
    // Undoes the button text and the progress bar on the ways out where no worker starts and no
    // WM_REPORT_DONE will come.
    auto restore = [&] {
        if (button) button->SetWindowText(savedQueryText_.c_str());
        ::ShowWindow(progress_.GetHwnd(), SW_HIDE);
    };
    if (PrepareReport() == 0) {
        restore();
        return;
    }
    // Assigning to a std::thread that is still joinable ends the program, so an earlier worker is
    // joined first. The flags are set before the thread exists; set afterwards, workerEnded_ =
    // false could overwrite the value of a worker that had already finished.
    JoinWorker();
    MarkRunning();
    workerEnded_ = false;
    running_ = true;
    // std::thread throws std::system_error when the system cannot start a thread; the state is
    // then put back as if no run had begun.
    try {
        worker_ = std::thread([this] {
            RunReport();
            workerEnded_ = true;
        });
    } catch (const std::system_error&) {
        running_ = false;
        workerEnded_ = true;
        RequestStop();
        restore();
    }
}

int CWorkReportPane::PrepareReport() {
    const int kind = run_.kind;
    const uint32_t start = PickerDate(startDate_), end = PickerDate(endDate_);
    // The cheap check comes first: a refused period opens no options dialog and loads nothing from
    // the server.
    if (const unsigned refusal = CheckReportPeriod(kind, start, end); refusal != 0) {
        const wchar_t* fallback = refusal == 180   ? L"The date setting is wrong"
                                  : refusal == 574 ? L"The time span may not exceed 3 months"
                                                   : L"The duration may not exceed one year";
        ShowMessage(AttendanceText(refusal, fallback));
        return 0;
    }
    if (kind == 2) {
        CPreLateSummaryDlg options({}, this);
        // Cancelling the options ends the query before lateMode and the limits change, so those of
        // the last run stay.
        if (options.DoModal() != IDOK) return 0;
        lateMode = options.m_mode;
        lateDayLimit = CPreLateSummaryDlg::ParseLimit(options.m_dayLimit);
        lateCumulativeLimit = CPreLateSummaryDlg::ParseLimit(options.m_cumulativeLimit);
    }
    if (!g_pEntranceGuardServer) return 0;
    auto loadPersons = [](std::vector<CPersonAttendanceInfo>& out) {
        CPersonAttendanceInfo* loaded = nullptr;
        const int count = g_pEntranceGuardServer->LoadPersonAttendanceInfos(&loaded);
        // Takes over the loaded array at once, so it is freed on each way out, also when the count
        // is negative; the persons themselves are copied into out.
        std::unique_ptr<CPersonAttendanceInfo[]> owned(loaded);
        if (count < 0) return count;
        out.assign(loaded, loaded + count);
        return 0;
    };
    if (!PrepareAttendance(*this, *g_pEntranceGuardServer, loadPersons, Today(), start, end,
                           [](int code) { ReportServerError(code); }))
        return 0;
    const std::wstring text = BoundedFilterText(static_cast<const wchar_t*>(filterText_.GetText()));
    // This has to follow the loading, since the summary's extra columns come from the loaded
    // categories. It also means that a refused or failed query leaves the previous report in its
    // list.
    PrepareList(kind);
    runFilterKind_ = filterKind_.GetCurSel();
    const int sel = group_.GetCurSel();
    // An empty group box counts as group 0, the same as "All".
    const int32_t groupId = group_.GetCount() > 0 ? int32_t(group_.GetLBData(sel)) : 0;
    selectedPersons = SelectReportPersons(*this, runFilterKind_, text, groupId);
    // The worker is handed these settings in run_, so they are copied after the dialog and the
    // loading have set them.
    run_.lateMode = lateMode;
    run_.lateDayLimit = lateDayLimit;
    run_.lateCumulativeLimit = lateCumulativeLimit;
    return 1;
}

void CWorkReportPane::RunReport() {
    // Runs on the worker thread, so it touches no control: progress and the end are posted to the
    // pane, and the rows wait in pendingRows_ for the UI thread.
    const HWND self = m_hWnd;
    ::PostMessageW(self, WM_REPORT_PROGRESS_RANGE, 200, 0);
    notifyWindow = self;
    pendingRows_.clear();
    // When Evaluate answers 0 there are no rows and the list stays empty, but WM_REPORT_DONE is
    // posted all the same; without it running_ would stay true and the button would go on saying
    // "Stop".
    if (Evaluate(selectedPersons) != 0)
        pendingRows_ = BuildReportRows(
            *this, run_, texts_, [self](int pos) { ::PostMessageW(self, WM_REPORT_PROGRESS_POS, WPARAM(pos), 0); });
    RequestStop();
    ::PostMessageW(self, WM_REPORT_DONE, WPARAM(run_.kind), 0);
}

void CWorkReportPane::OnReportDone(int kind) {
    // The message is posted before the thread has quite ended. Joining here makes sure the worker
    // is finished with pendingRows_ and the inputs before they are read and cleared.
    JoinWorker();
    running_ = false;
    if (kind >= 0 && kind < kKinds) {
        ZBListCtrl& list = *lists_[size_t(kind)];
        list.SetRedraw(FALSE);
        for (const ReportRow& row : pendingRows_) {
            // InsertItem answers the row count; SetItem fills the row just inserted.
            if (list.InsertItem(row.cells.empty() ? L"" : row.cells[0].c_str(), -1, 0) < 0) break;
            for (size_t c = 1; c < row.cells.size(); ++c) {
                // Only the detail list takes a colour per cell; a row with fewer colours than
                // cells uses kNoCellColor for the remainder.
                if (kind == 0)
                    detail_.SetItem(int(c), row.cells[c].c_str(), c < row.colors.size() ? row.colors[c] : kNoCellColor,
                                    0);
                else
                    list.SetItem(int(c), row.cells[c].c_str(), 0);
            }
        }
        list.SetRedraw(TRUE);
    }
    pendingRows_.clear();
    if (CWnd* button = GetDlgItem(kQuery)) button->SetWindowText(savedQueryText_.c_str());
    ::ShowWindow(progress_.GetHwnd(), SW_HIDE);
    progress_.SetPos(0);
    // The inputs live only for a run.
    schedules.clear();
    persons.clear();
    leaves.clear();
    overtimes.clear();
    specials.clear();
    supplements.clear();
    access.clear();
    // These pointers lead into persons, which was emptied above, so they have to go with it.
    selectedPersons.clear();
    periodSchedules.clear();
    periodSpecials.clear();
    periodOvertime.clear();
}

void CWorkReportPane::OnExport() {
    // Exports the tab shown now, which need not be the kind of the last run.
    const int kind = SelectedKind();
    lastExport_ = ExportReportList(*lists_[size_t(kind)], kExportKinds[size_t(kind)], this, false);
}

void CWorkReportPane::OnSelectPersons() {
    CMultSelectDlg dlg(this);
    if (dlg.DoModal() != IDOK || dlg.m_chosen.empty()) return;
    // The picked persons are written as numbers or names according to the filter kind set at this
    // moment, and they replace the text that was in the field.
    runFilterKind_ = filterKind_.GetCurSel();
    filterText_.SetText(PickedPersonsFilterText(runFilterKind_, dlg.m_chosen).c_str());
}

void CWorkReportPane::OnSendMail() {
    const int kind = SelectedKind();
    // The dialog gets a pointer to the pane's own list and does not own it; it is modal and local,
    // so the list outlives it.
    CPreSendEMailDlg dlg(lists_[size_t(kind)], kExportKinds[size_t(kind)], this);
    dlg.DoModal();
}
