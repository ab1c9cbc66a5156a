// The verbs of the door-station property page of the frame's device
// configuration page ("prop-page-...") and of its door schedule editor
// ("prop-sched-...") for the client's test hook.
#include "manager/deviceadmin/panes/DevicePanesTestCommands.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ZBFC/ZBTimeTable.h"
#include "manager/schedules/PageKit.h"
#include "manager/schedules/ScheduleEditDlg.h"
#include "manager/devices/CEGDevice.h"
#include "manager/deviceadmin/config/IPCamProperty.h"
#include "manager/deviceadmin/config/PropsText.h"
#include "manager/deviceadmin/panes/DevConfigPane.h"
#include "manager/deviceadmin/panes/PropertyPageFrame.h"
#include "manager/shell/TestCommands.h"
#include "platform/base/codepage.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/winuser.h"

namespace {

using Args = std::vector<std::string>;

// The reference is weak so that the verbs do not keep the page alive; once the slot is gone,
// Page() gives null.
std::weak_ptr<PropertyPageSlot> g_slot;  // the frame's configuration page's, while its pane lives
CDevConfigPane* g_pane = nullptr;

// The slot is locked only during this call and the result is a bare pointer, so callers look the
// page up again for each use and do not store it.
CIPCamProperty* Page() {
    const std::shared_ptr<PropertyPageSlot> slot = g_slot.lock();
    return slot ? slot->page.get() : nullptr;
}

std::string Utf8(const std::wstring& text) { return kdx::WideToUtf8(text); }

using props::ClassOf;

// Puts a value that was split at spaces back together with single spaces. A start past the end
// gives an empty text.
std::string Joined(const Args& args, size_t from) {
    std::string out;
    for (size_t i = from; i < args.size(); ++i) out += (i > from ? " " : "") + args[i];
    return out;
}

// Minute 510 gives "0830", and 1440, the end of a day, gives "2400".
std::string HhMm(unsigned minute) {
    char text[24];
    std::snprintf(text, sizeof text, "%02u%02u", minute / 60, minute % 60);
    return text;
}

// A page control as shown: its text (passwords as stars, a list's chosen
// item), enabled or not, shown or not.
std::string PageGet(const Args& args) {
    if (!Page() || !Page()->GetSafeHwnd() || args.empty()) return "no page";
    HWND item = ::GetDlgItem(Page()->m_hWnd, std::atoi(args[0].c_str()));
    if (!item) return "no control";
    wchar_t text[1024] = {};
    const std::wstring cls = ClassOf(item);
    if (cls == L"ComboBox") {
        // Without a chosen item the index is negative and the text stays empty. The length is
        // tested first because CB_GETLBTEXT takes no buffer size; below 1024 leaves room for the
        // NUL.
        const LRESULT at = ::SendMessageW(item, CB_GETCURSEL, 0, 0);
        if (at >= 0 && ::SendMessageW(item, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0) < 1024)
            ::SendMessageW(item, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    } else {
        ::GetWindowTextW(item, text, 1024);
    }
    std::wstring shown = text;
    // The class is tested as well because the ES_PASSWORD bit has this meaning only for edit
    // controls. There is one star per character, so a test can still check the length.
    if (::GetWindowLongW(item, GWL_STYLE) & ES_PASSWORD && cls == L"Edit") shown.assign(shown.size(), L'*');
    // IsWindowVisible also looks at the parents, so a control on a hidden page answers "hidden"
    // even when its own style is visible.
    return Utf8(shown) + (::IsWindowEnabled(item) ? " enabled" : " disabled") +
           (::IsWindowVisible(item) ? " shown" : " hidden");
}

// Sets a page control as the operator would: an edit's text, a list's item
// (its index), a picker's date "yyyy-mm-dd" or time "hh:mm:ss".
std::string PageSet(const Args& args) {
    if (!Page() || !Page()->GetSafeHwnd() || args.empty()) return "no page";
    const int id = std::atoi(args[0].c_str());
    HWND item = ::GetDlgItem(Page()->m_hWnd, id);
    if (!item) return "no control";
    // Everything after the control id is the value, spaces included; with no value, an edit is
    // emptied.
    const std::string value = Joined(args, 1);
    const std::wstring cls = ClassOf(item);
    // CB_SETCURSEL does not notify the parent, so CBN_SELCHANGE is sent by hand; without it the
    // page would not learn of the new choice.
    if (cls == L"ComboBox") {
        ::SendMessageW(item, CB_SETCURSEL, static_cast<WPARAM>(std::atoi(value.c_str())), 0);
        ::SendMessageW(Page()->m_hWnd, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(item));
        return "set";
    }
    if (cls == L"SysDateTimePick32") {
        // The picker's current value is read first so that setting a date keeps the time, and
        // setting a time keeps the date.
        SYSTEMTIME st{};
        ::SendMessageW(item, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st));
        int a = 0, b = 0, c = 0;
        // The separators decide the case: "12:30:00" stops the date pattern after one number, so
        // the time pattern is tried next and reads all three.
        if (std::sscanf(value.c_str(), "%d-%d-%d", &a, &b, &c) == 3) {
            st.wYear = static_cast<WORD>(a), st.wMonth = static_cast<WORD>(b), st.wDay = static_cast<WORD>(c);
        } else if (std::sscanf(value.c_str(), "%d:%d:%d", &a, &b, &c) == 3) {
            st.wHour = static_cast<WORD>(a), st.wMinute = static_cast<WORD>(b), st.wSecond = static_cast<WORD>(c);
        } else {
            return "bad value";
        }
        ::SendMessageW(item, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
        return "set";
    }
    ::SetWindowTextW(item, kdx::Utf8ToWide(value).c_str());
    return "set";
}

// The door's time table: shown or not, then each row's spans "row:hhmm-hhmm,...".
std::string PageTable(const Args& args) {
    if (!Page() || args.empty()) return "no page";
    ZBTimeTable* table = Page()->TimeTable(std::atoi(args[0].c_str()));
    if (!table) return "no table";
    std::string out = ::IsWindowVisible(table->GetHwnd()) ? "shown" : "hidden";
    for (int row = 0; row < table->GetItemCount(); ++row) {
        const ZBTimeTableItem* item = table->GetItem(row);
        // Rows without spans are left out, but the others keep their own row number, so the answer
        // may jump from 0 to 3.
        if (!item || item->frames.empty()) continue;
        out += " " + std::to_string(row) + ":";
        // A span holds its start minute in the low 16 bits and its end minute in the high ones:
        // 0x041A01E0 is 480 and 1050, shown as "0800-1730".
        for (size_t i = 0; i < item->frames.size(); ++i)
            out += (i ? "," : "") + HhMm(item->frames[i] & 0xFFFF) + "-" + HhMm(item->frames[i] >> 16);
    }
    return out;
}

// Where the table sits in the main window's picture: x y w h.
std::string PageTableWhere(const Args& args) {
    if (!Page() || args.empty()) return "no page";
    ZBTimeTable* table = Page()->TimeTable(std::atoi(args[0].c_str()));
    if (!table) return "no table";
    // Both rectangles are in screen coordinates, so their difference is the offset from the outer
    // corner of the top-level window, its frame included.
    RECT r{}, top{};
    ::GetWindowRect(table->GetHwnd(), &r);
    ::GetWindowRect(::GetAncestor(table->GetHwnd(), GA_ROOT), &top);
    // The label, header, hour and row sizes follow the rectangle so that a test can work out where
    // a given cell lies.
    return std::to_string(r.left - top.left) + " " + std::to_string(r.top - top.top) + " " +
           std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top) + " label " +
           std::to_string(table->GetLabelWidth()) + " header " + std::to_string(table->GetHeaderHeight()) + " hour " +
           std::to_string(table->GetHourWidth()) + " row " + std::to_string(table->GetItemHeight());
}

// The cast gives null when the topmost modal editor is of another kind, and the schedule verbs
// then answer "no editor".
CScheduleEditDlg* OpenEditor() { return dynamic_cast<CScheduleEditDlg*>(attendance::ModalEditors::Top()); }

// The verbs look up the page or editor each time they run, so they can be registered before either
// exists.
void RegisterVerbs() {
    using kdxtest::RegisterTestCommand;
    RegisterTestCommand("prop-page-get", PageGet);
    RegisterTestCommand("prop-page-set", PageSet);
    RegisterTestCommand("prop-page-tab", [](const Args& args) -> std::string {
        if (!Page() || args.empty()) return "no page";
        HWND tabs = ::GetDlgItem(Page()->m_hWnd, 1278);
        ::SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>(std::atoi(args[0].c_str())), 0);
        // TCM_SETCURSEL sends no notification, so TCN_SELCHANGE is sent by hand to make the page
        // react as it does to an operator's click.
        NMHDR hdr{tabs, 1278, TCN_SELCHANGE};
        ::SendMessageW(Page()->m_hWnd, WM_NOTIFY, 1278, reinterpret_cast<LPARAM>(&hdr));
        // The answer is the number of tabs, not the chosen one.
        return "tabs " + std::to_string(::SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
    });
    // The pane's Save button pressed; answers whether it was enabled.
    RegisterTestCommand("prop-page-save", [](const Args&) -> std::string {
        if (!g_pane) return "no pane";
        HWND save = ::GetDlgItem(g_pane->m_hWnd, CDevConfigPane::kSave);
        // The command goes straight to the pane and would get past a greyed button, so the
        // button's state is tested here.
        if (!::IsWindowEnabled(save)) return "disabled";
        ::PostMessageW(g_pane->m_hWnd, WM_COMMAND, MAKEWPARAM(CDevConfigPane::kSave, BN_CLICKED),
                       reinterpret_cast<LPARAM>(save));
        // The press was posted, not sent, so this only says that it is queued; the save runs when
        // the pane's thread handles the message.
        return "pressed";
    });
    RegisterTestCommand("prop-page-saveable", [](const Args&) -> std::string {
        if (!g_pane) return "no pane";
        return ::IsWindowEnabled(::GetDlgItem(g_pane->m_hWnd, CDevConfigPane::kSave)) ? "enabled" : "disabled";
    });
    RegisterTestCommand("prop-page-door", [](const Args& args) -> std::string {
        if (!Page() || args.empty() || !Page()->Device()) return "no station";
        // Any argument other than 1 means door 0, which keeps the index within the two doors.
        const int door = std::atoi(args[0].c_str()) == 1 ? 1 : 0;
        return "mode " + std::to_string(Page()->DoorState(door).mode) + " " + Page()->DoorState(door).ScheduleText();
    });
    RegisterTestCommand("prop-page-table", PageTable);
    RegisterTestCommand("prop-page-table-where", PageTableWhere);
    // A click on the edit cell of a door's time table (the top left cell).
    RegisterTestCommand("prop-page-table-click", [](const Args& args) -> std::string {
        if (!Page() || args.empty()) return "no page";
        ZBTimeTable* table = Page()->TimeTable(std::atoi(args[0].c_str()));
        // A hidden table is refused, as an operator could not click it either.
        if (!table || !::IsWindowVisible(table->GetHwnd())) return "not shown";
        // The point is the middle of the corner cell: a label width of 80 and a header height of
        // 20 give (40, 10).
        kdxtest::ClickInWindow(table->GetHwnd(), POINT{table->GetLabelWidth() / 2, table->GetHeaderHeight() / 2});
        return "clicked";
    });
    // The door schedule editor: a span of a day page, the tab, a day's spans.
    RegisterTestCommand("prop-sched-span", [](const Args& args) -> std::string {
        CScheduleEditDlg* editor = OpenEditor();
        if (!editor) return "no editor";
        int day = 0, span = 0, sh = 0, sm = 0, eh = 0, em = 0;
        // The argument count and both times are checked before anything is set, so a malformed
        // call leaves the editor unchanged.
        if (args.size() != 4 || std::sscanf(args[2].c_str(), "%d:%d", &sh, &sm) != 2 ||
            std::sscanf(args[3].c_str(), "%d:%d", &eh, &em) != 2)
            return "usage: prop-sched-span <day> <span 1-8> <hh:mm> <hh:mm>";
        day = std::atoi(args[0].c_str());
        // Days count from 0 but spans from 1, so span "1" becomes index 0, and "0" becomes -1 and
        // is refused below.
        span = std::atoi(args[1].c_str()) - 1;
        // This must come before the calls below, which use day and span as indexes.
        if (day < 0 || day >= attendance::kScheduleDays || span < 0 || span >= attendance::kDaySpans)
            return "no such span";
        CTimeFramesPane& page = editor->Page(day);
        // The time is passed as one hhmmss number: 8:30 becomes 8 * 10000 + 30 * 100 = 83000.
        attendance::SetPickerTime(&page, CTimeFramesPane::kStartIds[size_t(span)], sh * 10000 + sm * 100);
        attendance::SetPickerTime(&page, CTimeFramesPane::kEndIds[size_t(span)], eh * 10000 + em * 100);
        return "set";
    });
    RegisterTestCommand("prop-sched-tab", [](const Args& args) -> std::string {
        CScheduleEditDlg* editor = OpenEditor();
        if (!editor || args.empty()) return "no editor";
        HWND tabs = ::GetDlgItem(editor->m_hWnd, CScheduleEditDlg::kTabs);
        ::SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>(std::atoi(args[0].c_str())), 0);
        NMHDR hdr{tabs, CScheduleEditDlg::kTabs, TCN_SELCHANGE};
        ::SendMessageW(editor->m_hWnd, WM_NOTIFY, CScheduleEditDlg::kTabs, reinterpret_cast<LPARAM>(&hdr));
        // The editor's own shown day is returned, not the requested one, so a test can see whether
        // the switch took place.
        return "day " + std::to_string(editor->ShownDay());
    });
    // A copy box (day 0..7) or select-all ("all") clicked.
    RegisterTestCommand("prop-sched-copy", [](const Args& args) -> std::string {
        CScheduleEditDlg* editor = OpenEditor();
        if (!editor || args.empty()) return "no editor";
        // The copy boxes have consecutive ids, so "3" is kFirstCopyBox + 3.
        const int id = args[0] == "all" ? CScheduleEditDlg::kSelectAll
                                        : CScheduleEditDlg::kFirstCopyBox + std::atoi(args[0].c_str());
        HWND box = ::GetDlgItem(editor->m_hWnd, id);
        // An id without a control gives the same answer as a disabled box.
        if (!box || !::IsWindowEnabled(box)) return "disabled";
        ::SendMessageW(box, BM_CLICK, 0, 0);
        // The click was sent, not posted, so the state read here is the one after it.
        return ::SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED ? "ticked" : "clear";
    });
    RegisterTestCommand("prop-sched-spans", [](const Args& args) -> std::string {
        CScheduleEditDlg* editor = OpenEditor();
        if (!editor || args.empty()) return "no editor";
        const int day = std::atoi(args[0].c_str());
        if (day < 0 || day >= attendance::kScheduleDays) return "no such day";
        std::string out;
        for (const attendance::DaySpan& s : editor->Page(day).GetSpans()) {
            char text[16];
            // The zero padding keeps the width fixed: a start of 830 is written as "0830".
            std::snprintf(text, sizeof text, "%04d-%04d", s.start, s.end);
            out += (out.empty() ? "" : ",") + std::string(text);
        }
        // A day without spans gives an empty answer.
        return out;
    });
}

}  // namespace

// The verbs read these two globals when they run, so a later call makes them act on the new pane
// and slot.
void RegisterPropertyPageTestCommands(CDevConfigPane* pane, const std::shared_ptr<PropertyPageSlot>& slot) {
    g_pane = pane;
    g_slot = slot;
    RegisterVerbs();
}
