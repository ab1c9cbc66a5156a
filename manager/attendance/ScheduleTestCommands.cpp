// The "sched-" verbs of the client's test hook: the schedule pages (holiday,
// card validity and report schedules) and the attendance pane's time frame,
// schedule and leave pages, reached through the frame; with them the shift
// editors' verbs.
#include "manager/attendance/AttendanceTestCommands.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "ZBFC/ZBMessages.h"
#include "manager/attendance/AttendanceManagePane.h"
#include "manager/attendance/records/LeaveCategoryPane.h"
#include "manager/attendance/records/RecordPage.h"
#include "manager/schedules/HolidaySchedulePane.h"
#include "manager/schedules/PersonSchedulePane.h"
#include "manager/schedules/ReportScheduleDetailDlg.h"
#include "manager/schedules/ScheduleEditDlg.h"
#include "manager/schedules/ReportSchedulePane.h"
#include "manager/schedules/SpecialSchedulePane.h"
#include "manager/schedules/TimeFramePane.h"
#include "manager/schedules/ValidCardDetailDlg.h"
#include "manager/schedules/ValidCardSchedulePane.h"
#include "manager/schedules/WorkShiftPane.h"
#include "manager/shell/FrameMessages.h"
#include "manager/shell/TestCommands.h"
#include "manager/shell/panes/FrameHost.h"
#include "platform/base/codepage.h"
#include "platform/ui/commctrl_listview.h"
#include "platform/ui/commctrl_pickers.h"
#include "platform/ui/commctrl_treeview.h"
#include "platform/ui/input_injection.h"
#include "platform/ui/window_surface.h"

using namespace attendance;

namespace {

using Args = std::vector<std::string>;

// Set by RegisterScheduleTestCommands and read when a verb runs; while it is null, every page
// lookup fails.
FrameHost* g_frame = nullptr;

// The window of a page number and its list (null when the frame has none).
CWnd* PageWindow(int page, ZBListCtrl** list) {
    *list = nullptr;
    if (!g_frame) return nullptr;
    if (page == kPageHolidays) {
        // The cast of a null pane gives null, so an absent page ends as a null window with a null
        // list.
        auto* pane = dynamic_cast<CHolidaySchedulePane*>(g_frame->PaneOfPage(kPageHolidays));
        if (pane) *list = &pane->List();
        return pane;
    }
    if (page == kPageCardValidity) {
        auto* pane = dynamic_cast<CValidCardSchedulePane*>(g_frame->PaneOfPage(kPageCardValidity));
        if (pane) *list = &pane->List();
        return pane;
    }
    if (page == kPageReportSchedules) {
        auto* pane = dynamic_cast<CReportSchedulePane*>(g_frame->PaneOfPage(kPageReportSchedules));
        if (pane) *list = &pane->List();
        return pane;
    }
    // Every other number is looked up among the pages inside the attendance pane. The casts below
    // pick the list by the window's real type. A page of none of these types is returned with a
    // null list, which is why the verbs that read a list test both.
    auto* host = dynamic_cast<CAttendanceManagePane*>(g_frame->PaneOfPage(kPageAttendance));
    CWnd* window = host ? host->Page(page) : nullptr;
    if (auto* tf = dynamic_cast<CTimeFramePane*>(window)) *list = &tf->List();
    if (auto* ps = dynamic_cast<CPersonSchedulePane*>(window)) *list = &ps->List();
    if (auto* records = dynamic_cast<RecordPage*>(window)) *list = &records->List();
    if (auto* categories = dynamic_cast<CLeavePane*>(window)) *list = &categories->List();
    if (auto* ws = dynamic_cast<CWorkShiftPane*>(window)) *list = &ws->List();
    if (auto* ss = dynamic_cast<CSpecialSchedulePane*>(window)) *list = &ss->List();
    return window;
}

// Writes the row count, then the rows: two rows of two columns give "2 | a;b / c;d", an empty list
// just "0". A cell without text still gets its semicolon, so the columns can be counted.
std::string Rows(ZBListCtrl& list) {
    std::string out = std::to_string(list.GetItemCount());
    for (int r = 0; r < list.GetItemCount(); ++r) {
        out += r == 0 ? " | " : " / ";
        for (int c = 0; c < list.GetColumnCount(); ++c) {
            const wchar_t* text = list.GetItemText(r, c);
            if (c) out += ';';
            if (text) out += kdx::WideToUtf8(text);
        }
    }
    return out;
}

// Takes a visible top-level window for a message box when it has a control with id 0xFFFF, the one
// sched-dialog reads the message from. Returning FALSE ends the enumeration at the first match.
BOOL CALLBACK FindMessageBox(HWND window, LPARAM out) {
    if (::IsWindowVisible(window) && ::GetDlgItem(window, 0xFFFF) != nullptr) {
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
    }
    return TRUE;
}
HWND OpenMessageBox() {
    HWND box = nullptr;
    ::EnumWindows(&FindMessageBox, reinterpret_cast<LPARAM>(&box));
    return box;
}

// SetControl compares this name to decide how a value is applied.
std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

// Puts a value of several words back together: "5", "a", "b" from 1 gives "a b". A start past the
// last argument gives an empty text, so a verb called without a value clears a text control.
std::string Joined(const Args& args, size_t from) {
    std::string out;
    for (size_t i = from; i < args.size(); ++i) out += (i > from ? " " : "") + args[i];
    return out;
}

// A control of a page the editor holds (the shown one of several with the
// same ids): the first visible descendant of that id.
struct Search {
    int id;
    HWND found;
};
// EnumChildWindows also visits the children of children, so controls on nested pages are reached.
// A control on a hidden page does not count as visible, even if it is not hidden itself.
BOOL CALLBACK FindVisibleControl(HWND window, LPARAM out) {
    auto* search = reinterpret_cast<Search*>(out);
    if (::GetDlgCtrlID(window) == search->id && ::IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Sets a control of the open editor (or of its shown page) as the operator would.
std::string SetControl(CWnd* dialog, int id, const std::string& value) {
    // A direct child of the dialog is taken first. Otherwise the visible control of that id is
    // searched for further down and the call repeated with its parent, where GetDlgItem finds it
    // at once. That way the notifications below go to the page that holds the control, not to the
    // outer dialog.
    CWnd* control = dialog->GetDlgItem(id);
    if (!control) {
        Search search{id, nullptr};
        ::EnumChildWindows(dialog->GetSafeHwnd(), &FindVisibleControl, reinterpret_cast<LPARAM>(&search));
        if (!search.found) return "no control";
        CWnd* page = CWnd::FromHandle(::GetParent(search.found));
        return page ? SetControl(page, id, value) : "no control";
    }
    const HWND h = control->GetSafeHwnd();
    // The window class decides how the value is read; each branch returns, and what matches none
    // of them gets the value as its text.
    const std::wstring cls = ClassOf(h);
    if (cls == L"SysTabControl32") {
        // "<index>": the tab chosen as a click chooses it, told to the dialog.
        ::SendMessageW(h, TCM_SETCURSEL, static_cast<WPARAM>(std::atoi(value.c_str())), 0);
        // TCM_SETCURSEL changes the tab without notifying the parent, so the notification that
        // makes the dialog switch its page is sent by hand.
        NMHDR header{h, static_cast<UINT_PTR>(id), TCN_SELCHANGE};
        ::SendMessageW(dialog->GetSafeHwnd(), WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&header));
        return "set";
    }
    if (cls == L"SysDateTimePick32") {
        int a = 0, b = 0, c = 0;
        // Three numbers with colons are a time: "8:30:00" becomes 83000. Anything else is tried as
        // a date, and a result of 0 counts as unreadable.
        if (std::sscanf(value.c_str(), "%d:%d:%d", &a, &b, &c) == 3 && value.find(':') != std::string::npos)
            SetPickerTime(dialog, id, a * 10000 + b * 100 + c);
        else if (const int32_t date = ParseDateText(kdx::Utf8ToWide(value)))
            SetPickerDate(dialog, id, date);
        else
            return "bad value";
        return "set";
    }
    // Digits alone choose a combo box entry by its index, from 0. Other text falls through to
    // SetWindowText at the end.
    const bool number = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
    if (cls == L"ComboBox" && number) {
        ::SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(std::atoi(value.c_str())), 0);
        ::SendMessageW(dialog->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(h));
        return "set";
    }
    // BM_SETCHECK sets the mark without a BN_CLICKED, so the dialog's click handler does not run;
    // sched-press is the verb that sends one. Any value but "1" clears the mark.
    if (cls == L"Button") {
        ::SendMessageW(h, BM_SETCHECK, value == "1" ? BST_CHECKED : BST_UNCHECKED, 0);
        return "set";
    }
    if (cls == L"SysTreeView32") {
        // "<n>": tick the n-th root item.
        HTREEITEM item = reinterpret_cast<HTREEITEM>(::SendMessageW(h, TVM_GETNEXTITEM, TVGN_ROOT, 0));
        // Counts from 0 along the root's siblings: "2" takes two steps and ends on the third item.
        // Running out of items leaves null.
        for (int n = std::atoi(value.c_str()); item && n > 0; --n)
            item = reinterpret_cast<HTREEITEM>(
                ::SendMessageW(h, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
        if (!item) return "no item";
        TVITEMW tv{};
        tv.mask = TVIF_STATE | TVIF_HANDLE;
        tv.hItem = item;
        tv.stateMask = TVIS_STATEIMAGEMASK;
        // State image 2 is the ticked box, 1 the empty one; the mask keeps the item's other state
        // bits as they are.
        tv.state = INDEXTOSTATEIMAGEMASK(2);
        ::SendMessageW(h, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        return "set";
    }
    if (cls == L"SysListView32") {
        // "<row>": tick that row's check box.
        LVITEMW item{};
        // The row travels in wParam, so the item structure needs only the state and its mask.
        item.stateMask = LVIS_STATEIMAGEMASK;
        item.state = INDEXTOSTATEIMAGEMASK(2);
        ::SendMessageW(h, LVM_SETITEMSTATE, static_cast<WPARAM>(std::atoi(value.c_str())),
                       reinterpret_cast<LPARAM>(&item));
        return "set";
    }
    // Edit fields end up here, as do combo boxes given a text instead of an index.
    control->SetWindowText(kdx::Utf8ToWide(value).c_str());
    return "set";
}

std::string TimeTableText(const ZBTimeTable& table) {
    std::string out;
    for (int r = 0; r < table.GetItemCount(); ++r) {
        const ZBTimeTableItem* item = table.GetItem(r);
        out += (r ? " / " : "") + kdx::WideToUtf8(static_cast<const wchar_t*>(item->label));
        for (uint32_t frame : item->frames) {
            // A frame packs two minutes of the day, the start in the low 16 bits and the end in
            // the high 16. A start of 480 and an end of 750 give "08:00-12:30".
            const unsigned start = frame & 0xFFFF, end = frame >> 16;
            char text[32];
            std::snprintf(text, sizeof text, " %02u:%02u-%02u:%02u", start / 60, start % 60, end / 60, end % 60);
            out += text;
        }
    }
    return out;
}

// Each verb looks up its page or the top editor anew, so registering does not need them to exist
// yet. An answer of "posted" means only that the message was queued; the handler runs later, and
// its effect has to be asked for with another verb.
void RegisterVerbs() {
    kdxtest::RegisterTestCommand("sched-rows", [](const Args& args) -> std::string {
        ZBListCtrl* list = nullptr;
        if (args.size() != 1 || !PageWindow(std::atoi(args[0].c_str()), &list) || !list) return "no page";
        return Rows(*list);
    });
    // The page list's headings, "|" between them.
    kdxtest::RegisterTestCommand("sched-headings", [](const Args& args) -> std::string {
        ZBListCtrl* list = nullptr;
        if (args.size() != 1 || !PageWindow(std::atoi(args[0].c_str()), &list) || !list) return "no page";
        std::string out;
        for (int c = 0; c < list->GetColumnCount(); ++c) {
            const wchar_t* title = list->GetColumnText(c);
            out += (c ? "|" : "") + kdx::WideToUtf8(title ? title : L"");
        }
        return out;
    });
    // A tool bar item clicked (the item's index).
    kdxtest::RegisterTestCommand("sched-tool", [](const Args& args) -> std::string {
        ZBListCtrl* list = nullptr;
        CWnd* page = args.size() == 2 ? PageWindow(std::atoi(args[0].c_str()), &list) : nullptr;
        if (!page) return "no page";
        // Posted, because sending would hold back the answer until the handler returns, and a
        // handler that runs a modal dialog returns only when that closes.
        page->PostMessage(ZBM_TOOLBARCLICK, static_cast<WPARAM>(std::atoi(args[1].c_str())), 0);
        return "posted";
    });
    // A row button clicked: its command and the row.
    kdxtest::RegisterTestCommand("sched-row", [](const Args& args) -> std::string {
        ZBListCtrl* list = nullptr;
        CWnd* page = args.size() == 3 ? PageWindow(std::atoi(args[0].c_str()), &list) : nullptr;
        if (!page) return "no page";
        // lParam carries the row here, where an ordinary WM_COMMAND has the control's window.
        page->PostMessage(WM_COMMAND, static_cast<WPARAM>(std::atoi(args[1].c_str())),
                          static_cast<LPARAM>(std::atoi(args[2].c_str())));
        return "posted";
    });
    // A control of a page itself (its period pickers, its filter).
    kdxtest::RegisterTestCommand("sched-page-set", [](const Args& args) -> std::string {
        ZBListCtrl* list = nullptr;
        CWnd* page = args.size() >= 2 ? PageWindow(std::atoi(args[0].c_str()), &list) : nullptr;
        if (!page) return "no page";
        // Everything after the control id is the value, so it may contain blanks.
        return SetControl(page, std::atoi(args[1].c_str()), Joined(args, 2));
    });
    kdxtest::RegisterTestCommand("sched-tick", [](const Args& args) -> std::string {
        ZBListCtrl* list = nullptr;
        if (args.size() != 2 || !PageWindow(std::atoi(args[0].c_str()), &list) || !list) return "no page";
        const int row = std::atoi(args[1].c_str());
        // Rows count from 0, so a list of three takes 0 to 2.
        if (row < 0 || row >= list->GetItemCount()) return "no row";
        list->SetCheck(row, TRUE);
        return "ticked";
    });
    // A row of a page's list clicked (the person schedules show its days).
    kdxtest::RegisterTestCommand("sched-click", [](const Args& args) -> std::string {
        ZBListCtrl* list = nullptr;
        CWnd* page = args.size() == 2 ? PageWindow(std::atoi(args[0].c_str()), &list) : nullptr;
        if (!page || !list) return "no page";
        // wParam names the list that was clicked, which lets a page with more than one tell them
        // apart.
        page->PostMessage(ZBM_LISTCLICK, reinterpret_cast<WPARAM>(list->GetHwnd()),
                          static_cast<LPARAM>(std::atoi(args[1].c_str())));
        return "posted";
    });
    kdxtest::RegisterTestCommand("sched-days", [](const Args& args) -> std::string {
        ZBListCtrl* list = nullptr;
        // The page number is fixed, as only the person schedules have a second list, of days.
        // Without an argument count of one the cast gets null and the answer is "no page".
        auto* page = dynamic_cast<CPersonSchedulePane*>(args.size() == 1 ? PageWindow(23, &list) : nullptr);
        if (!page) return "no page";
        return Rows(page->Days());
    });
    // What is open over the pages: a message box's text, else the editor's template.
    kdxtest::RegisterTestCommand("sched-dialog", [](const Args&) -> std::string {
        // The message box is looked for first, since it may stand over an editor that is still
        // open beneath it.
        if (HWND box = OpenMessageBox()) {
            wchar_t text[1024] = {};
            ::GetWindowTextW(::GetDlgItem(box, 0xFFFF), text, 1024);
            std::string out = kdx::WideToUtf8(text);
            // Line breaks become blanks so that the message stays on one line of the answer.
            for (char& c : out)
                if (c == '\r' || c == '\n') c = ' ';
            return "message " + out;
        }
        if (auto* top = dynamic_cast<CDialog*>(ModalEditors::Top()))
            return "dialog " + std::to_string(top->TemplateId());
        return "none";
    });
    // What the open view shows: the weekly view's rows and their marked
    // spans ("label hh:mm-hh:mm ..." with the end excluded, rows joined by
    // " / "), the report detail's label and value rows ("label=value; ...").
    kdxtest::RegisterTestCommand("sched-view", [](const Args&) -> std::string {
        CWnd* top = ModalEditors::Top();
        // The type of the top window picks the format; any other editor, or none, ends in "no
        // view".
        if (auto* week = dynamic_cast<CValidCardDetailDlg*>(top)) return TimeTableText(week->Table());
        if (auto* report = dynamic_cast<CReportScheduleDetailDlg*>(top)) {
            std::string out;
            for (int i = 0; i < report->Table().GetItemCount(); ++i) {
                const ZBDescribeTableItem* item = report->Table().GetItem(i);
                out += (i ? "; " : "") + kdx::WideToUtf8(static_cast<const wchar_t*>(item->label)) + "=" +
                       kdx::WideToUtf8(static_cast<const wchar_t*>(item->value));
            }
            return out;
        }
        return "no view";
    });
    // Span n (1 to 8) of the weekly editor's shown day page: set to
    // "<hh:mm> <hh:mm>" on its pickers, or answered as "hh:mm-hh:mm".
    kdxtest::RegisterTestCommand("sched-span", [](const Args& args) -> std::string {
        // The cast gives null both when nothing is open and when the top window is another kind of
        // dialog.
        auto* editor = dynamic_cast<CScheduleEditDlg*>(ModalEditors::Top());
        if (!editor) return "no editor";
        // Spans count from 1 for the caller and from 0 in the arrays. A call without arguments
        // becomes 0 and gets the usage text.
        const int n = args.empty() ? 0 : std::atoi(args[0].c_str());
        if (n < 1 || n > kDaySpans || (args.size() != 1 && args.size() != 3))
            return "usage: sched-span <1-8> [<hh:mm> <hh:mm>]";
        CTimeFramesPane& page = editor->Page(editor->ShownDay());
        const size_t i = size_t(n - 1);
        if (args.size() == 3) {
            int h1 = 0, m1 = 0, h2 = 0, m2 = 0;
            if (std::sscanf(args[1].c_str(), "%d:%d", &h1, &m1) != 2 ||
                std::sscanf(args[2].c_str(), "%d:%d", &h2, &m2) != 2)
                return "bad value";
            // The pickers take hhmmss, so "8:30" is set as 83000.
            SetPickerTime(&page, CTimeFramesPane::kStartIds[i], h1 * 10000 + m1 * 100);
            SetPickerTime(&page, CTimeFramesPane::kEndIds[i], h2 * 10000 + m2 * 100);
            return "set";
        }
        // The spans read back are hhmm without seconds, unlike what the pickers take: 830 is shown
        // as "08:30".
        const DaySpan span = page.GetSpans()[i];
        char text[32];
        std::snprintf(text, sizeof text, "%02d:%02d-%02d:%02d", span.start / 100, span.start % 100, span.end / 100,
                      span.end % 100);
        return text;
    });
    // A click on the delete mark of entry <row> of the open editor's combo
    // box <control>: its list dropped down, then the move, press and release
    // queued as the display delivers them.
    kdxtest::RegisterTestCommand("sched-combo-cross", [](const Args& args) -> std::string {
        CWnd* top = ModalEditors::Top();
        if (!top) return "no dialog";
        if (args.size() != 2) return "usage: sched-combo-cross <control> <row>";
        // Looks only among the dialog's direct children; a combo box on a nested page is not found
        // here, as it would be by sched-set.
        HWND combo = ::GetDlgItem(top->GetSafeHwnd(), std::atoi(args[0].c_str()));
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        if (!combo || !::GetComboBoxInfo(combo, &info) || !info.hwndList) return "no list";
        const int row = std::atoi(args[1].c_str());
        if (row < 0 || row >= static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0))) return "no row";
        ::SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
        ::SendMessageW(info.hwndList, LB_SETTOPINDEX, static_cast<WPARAM>(row), 0);
        // Near its end the list cannot scroll far enough to bring the row to the top, so the real
        // top row is read back. With ten entries, six of them shown, row 8 leaves row 4 on top.
        const int shownTop = static_cast<int>(::SendMessageW(info.hwndList, LB_GETTOPINDEX, 0, 0));
        const int h = static_cast<int>(::SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
        RECT rc{};
        ::GetClientRect(info.hwndList, &rc);
        // Aims at the middle of a square, one row high, at the right edge of the row. With rows 16
        // high and row 8 shown four below the top, y is 4 * 16 + 8 = 72 and x is 8 left of the
        // edge.
        POINT p{rc.right - h / 2, (row - shownTop) * h + h / 2};
        kdxtest::ClickInWindow(info.hwndList, p);
        return "clicked";
    });
    // The open editor or view written as a PNG.
    kdxtest::RegisterTestCommand("sched-dump", [](const Args& args) -> std::string {
        // Takes the top editor even when a message box is open over it.
        CWnd* top = ModalEditors::Top();
        if (!top) return "no dialog";
        if (args.size() != 1) return "usage: sched-dump <png>";
        return kdx::ui::WriteWindowPng(top->GetSafeHwnd(), args[0]) ? "written" : "failed";
    });
    kdxtest::RegisterTestCommand("sched-set", [](const Args& args) -> std::string {
        CWnd* top = ModalEditors::Top();
        if (!top) return "no dialog";
        if (args.empty()) return "usage: sched-set <control> [value]";
        return SetControl(top, std::atoi(args[0].c_str()), Joined(args, 1));
    });
    // A button of the message box, else of the open editor.
    kdxtest::RegisterTestCommand("sched-press", [](const Args& args) -> std::string {
        if (args.size() != 1) return "usage: sched-press <id>";
        const int id = std::atoi(args[0].c_str());
        // A message box goes first, as the editor beneath it is waiting for its answer.
        HWND target = OpenMessageBox();
        if (!target && ModalEditors::Top()) target = ModalEditors::Top()->GetSafeHwnd();
        if (!target) return "nothing open";
        // Null when the target has no control of that id; the command is posted all the same, then
        // without a control window.
        HWND button = ::GetDlgItem(target, id);
        ::PostMessageW(target, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        return "posted";
    });
}

}  // namespace

// The frame is kept as a plain pointer that the page verbs use whenever they run, so it has to
// live as long as they can be called. A later call replaces it.
void RegisterScheduleTestCommands(FrameHost* frame) {
    g_frame = frame;
    RegisterVerbs();
    RegisterShiftTestCommands();
}
