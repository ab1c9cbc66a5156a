/*
 * Edits the time frames of a door schedule, with one child page per day behind a row of tabs.
 * Opening it creates the pages, parses the record's text into them and adds the tabs; choosing a
 * tab swaps the visible page and resets the copy boxes that mark which days get the shown day's
 * frames. OK collects the pages and boxes, works out the week, checks it and writes it back to the
 * caller's record as text. shown_ ties these steps together and must always name the visible page.
 */
#include "manager/schedules/ScheduleEditDlg.h"

#include <cstring>
#include <string>

#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/ServerErrors.h"
#include "platform/ui/commctrl.h"

using namespace attendance;

namespace {
constexpr int kHolidayRecords = 10;
}  // namespace

// Keeps the caller's pointer, not a copy: OnOK writes through it, so the record must outlive the
// dialog. It may be null.
CScheduleEditDlg::CScheduleEditDlg(VALID_CARD_SCHEDULE_UNIT* record, CWnd* owner)
    : PageEditor(IDD, owner), record_(record) {}
CScheduleEditDlg::CScheduleEditDlg(UINT templateId, VALID_CARD_SCHEDULE_UNIT* record, CWnd* owner)
    : PageEditor(templateId, owner), record_(record) {}
CScheduleEditDlg::~CScheduleEditDlg() = default;

std::wstring CScheduleEditDlg::DayTitle(int day) {
    // Days 0 to 6 use texts 269 to 275; any other day, such as one after the weekdays, uses text
    // 473.
    return Lang(day >= 0 && day < 7 ? static_cast<UINT>(269 + day) : 473);
}

// The caller needs only the result, where a negative value means failure, so the records are
// dropped on return. A set readHolidays replaces the server call.
int CScheduleEditDlg::ReadHolidays() {
    if (readHolidays) return readHolidays();
    if (!g_pEntranceGuardServer) return -3;
    std::array<HOLIDAY_SCHEDULE_UNIT, kHolidayRecords> records{};
    int bytes = static_cast<int>(sizeof records);
    return g_pEntranceGuardServer->GetHolidaySchedule(reinterpret_cast<char*>(records.data()), &bytes);
}

BOOL CScheduleEditDlg::OnInitDialog() {
    PageEditor::OnInitDialog();
    for (int d = 0; d < kScheduleDays; ++d) {
        auto page = std::make_unique<CTimeFramesPane>(d, kFirstCopyBox + d);
        page->Create(CTimeFramesPane::IDD, this);
        pages_[static_cast<size_t>(d)] = std::move(page);
    }
    shown_ = 0;
    // There are no tabs yet, so this places the pages by the fallback in PlacePages; the call at
    // the end places them again once the tabs' real height is known.
    PlacePages();
    Page(0).ShowWindow(SW_SHOW);
    CheckDlgButton(kFirstCopyBox, BST_CHECKED);
    if (CWnd* box = CopyBox(0)) box->EnableWindow(FALSE);

    const int result = ReadHolidays();
    if (result < 0) {
        ReportServerError(result);
        return TRUE;
    }
    if (record_) {
        // The field's size bounds the length in case the text fills it without a terminating zero.
        const std::string text(record_->datetime, strnlen(record_->datetime, sizeof record_->datetime));
        const WeekSpans week = ParseDoorSchedule(text.c_str());
        for (int d = 0; d < kScheduleDays; ++d) Page(d).SetSpans(week[static_cast<size_t>(d)]);
    }
    HWND tabs = ::GetDlgItem(m_hWnd, kTabs);
    for (int d = 0; d < kScheduleDays; ++d) {
        std::wstring title = DayTitle(d);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = title.data();
        ::SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(d), reinterpret_cast<LPARAM>(&item));
    }
    PlacePages();
    return TRUE;
}

void CScheduleEditDlg::PlacePages() {
    HWND tabs = ::GetDlgItem(m_hWnd, kTabs);
    if (!tabs) return;
    // The pages are children of the dialog, so the tab control's corners are converted from screen
    // to dialog coordinates.
    RECT frame{};
    ::GetWindowRect(tabs, &frame);
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&frame.left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&frame.right));
    // The bottom of the tab strip: the first tab's, or the top of the page
    // area while there are no tabs.
    RECT strip{};
    if (!::SendMessageW(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&strip))) {
        ::GetClientRect(tabs, &strip);
        ::SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&strip));
        strip.bottom = strip.top;
    }
    // strip is relative to the tab control, hence the added frame.top: a control at 40 with tabs
    // ending at 22 puts the pages at 64.
    const int y = frame.top + strip.bottom + 2;
    for (auto& page : pages_)
        if (page && page->GetSafeHwnd())
            ::SetWindowPos(page->GetSafeHwnd(), nullptr, frame.left, y, frame.right - frame.left, 300,
                           SWP_NOZORDER | SWP_NOACTIVATE);
}

// Keeps the rule that the shown day's copy box is checked and disabled while the others can be
// changed. Going from day 0 to day 3 hides page 0, frees and clears box 0, then shows page 3 and
// locks box 3. Ticks set for the earlier day are cleared, as they applied to that day's frames.
void CScheduleEditDlg::OnSelectDay() {
    const int day = static_cast<int>(::SendDlgItemMessageW(m_hWnd, kTabs, TCM_GETCURSEL, 0, 0));
    if (day < 0 || day >= kScheduleDays) return;
    if (day != shown_) {
        Page(shown_).ShowWindow(SW_HIDE);
        if (CWnd* box = CopyBox(shown_)) box->EnableWindow(TRUE);
    }
    for (int d = 0; d < kScheduleDays; ++d)
        if (d != day) CheckDlgButton(kFirstCopyBox + d, BST_UNCHECKED);
    shown_ = day;
    Page(day).ShowWindow(SW_SHOW);
    CheckDlgButton(kFirstCopyBox + day, BST_CHECKED);
    if (CWnd* box = CopyBox(day)) box->EnableWindow(FALSE);
    CheckDlgButton(kSelectAll, BST_UNCHECKED);
}

void CScheduleEditDlg::OnSelectAll() {
    const UINT state = IsDlgButtonChecked(kSelectAll) == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
    for (int d = 0; d < kScheduleDays; ++d) {
        CWnd* box = CopyBox(d);
        // The one disabled box belongs to the shown day and must stay checked, so it is passed
        // over.
        if (box && box->IsWindowEnabled()) CheckDlgButton(kFirstCopyBox + d, state);
    }
}

BOOL CScheduleEditDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kSelectAll && HIWORD(wParam) == BN_CLICKED) {
        OnSelectAll();
        return TRUE;
    }
    return PageEditor::OnCommand(wParam, lParam);
}

BOOL CScheduleEditDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == kTabs && header->code == TCN_SELCHANGE) {
        OnSelectDay();
        return TRUE;
    }
    return PageEditor::OnNotify(wParam, lParam, result);
}

// The record is touched only after the check has passed, so a failed check leaves it unchanged and
// the dialog open, with the message naming the day at fault.
void CScheduleEditDlg::OnOK() {
    WeekSpans pages{};
    std::array<bool, kScheduleDays> copy{};
    for (int d = 0; d < kScheduleDays; ++d) {
        pages[static_cast<size_t>(d)] = Page(d).GetSpans();
        copy[static_cast<size_t>(d)] = IsDlgButtonChecked(kFirstCopyBox + d) == BST_CHECKED;
    }
    const WeekSpans chosen = ChooseDoorSpans(pages, copy, shown_);
    int day = 0;
    const EditorCheck check = CheckDoorSchedule(chosen, &day);
    if (check.failed()) {
        ShowCheckFailure(this, tip_, check, DayTitle(day));
        return;
    }
    if (record_) {
        // Cleared first so that no end of a longer old text remains behind a shorter new one.
        std::memset(record_->datetime, 0, sizeof record_->datetime);
        CopyRecordText(record_->datetime, DoorScheduleText(chosen));
    }
    EndDialog(IDOK);
}
