// The device log and alarm linkage pages' verbs of the client's test hook
// ("prop-log-...", "prop-alarm-...") and those of the dialogs they and the
// frame open (the file dialogs, the configuration export dialog, message
// boxes: "prop-filedlg", "prop-cfg-...", "prop-msgbox", ...).
#include "manager/deviceadmin/panes/DevicePanesTestCommands.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "log/log.h"
#include "manager/deviceadmin/config/AlarmLinkageDlg.h"
#include "manager/deviceadmin/config/ConfigExportDlg.h"
#include "manager/deviceadmin/config/DeviceConfigResource.h"
#include "manager/deviceadmin/config/DeviceLogManagerDlg.h"
#include "manager/deviceadmin/config/PropsText.h"
#include "manager/personnel/batch/ListExportDlg.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/LocalCfg.h"
#include "manager/controls/AlignCenterContainer.h"
#include "manager/controls/ListCtrlEx.h"
#include "manager/shell/TestCommands.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/winuser.h"

namespace {

using Args = std::vector<std::string>;

std::string Utf8(const std::wstring& text) { return kdx::WideToUtf8(text); }

// The text is cut at 1023 characters, since the buffer also holds the terminator. The buffer
// starts zeroed, so a failed or empty read gives an empty string.
std::wstring WindowText(HWND window) {
    wchar_t buffer[1024] = {};
    ::GetWindowTextW(window, buffer, 1024);
    return buffer;
}

// Window class names are not case-sensitive, so "BUTTON" and "Button" must count as the same
// class.
bool SameText(const std::wstring& a, const wchar_t* b) { return wcscasecmp(a.c_str(), b) == 0; }

using props::ClassOf;

// The visible dialogs ("#32770") of the process, newest last as the window
// list gives them.
std::vector<HWND> VisibleDialogs() {
    // The callback is a lambda turned into a plain function pointer, so it can capture nothing.
    // The vector's address goes through the LPARAM instead, which works because EnumWindows
    // returns only after the last callback.
    std::vector<HWND> found;
    ::EnumWindows(
        [](HWND window, LPARAM out) -> BOOL {
            if (::IsWindowVisible(window) && ClassOf(window) == L"#32770")
                reinterpret_cast<std::vector<HWND>*>(out)->push_back(window);
            // TRUE keeps the enumeration going; FALSE would end it at this window.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// A message box holds only buttons and texts.
bool IsMessageBox(HWND dialog) {
    // Starts as true and is only ever cleared, so one child of another class, such as an edit or a
    // list, rules the dialog out. A dialog without children passes.
    bool only = true;
    ::EnumChildWindows(
        dialog,
        [](HWND child, LPARAM flag) -> BOOL {
            const std::wstring cls = ClassOf(child);
            if (!SameText(cls, L"Button") && !SameText(cls, L"Static")) *reinterpret_cast<bool*>(flag) = false;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&only));
    return only;
}

// Joins the non-empty static texts with one blank between them. Statics without a text are
// skipped, so "", "Saved", "Door 1" gives "Saved Door 1" with no stray blank in front.
std::wstring StaticTexts(HWND dialog) {
    std::wstring texts;
    ::EnumChildWindows(
        dialog,
        [](HWND child, LPARAM out) -> BOOL {
            if (SameText(ClassOf(child), L"Static")) {
                const std::wstring t = WindowText(child);
                auto* all = reinterpret_cast<std::wstring*>(out);
                if (!t.empty()) *all += (all->empty() ? L"" : L" ") + t;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// The click is posted, not sent: the verb answers before the handler runs. Sent, a handler that
// opens a modal box would hold the verb's answer back until that box closed. The caller has to
// look for the effect with a later verb.
void Click(HWND dialog, int id) {
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// Selects the combo item whose data is value and tells the owner, as a pick would.
bool PickByData(HWND dialog, int id, LPARAM value) {
    HWND box = ::GetDlgItem(dialog, id);
    // A missing control gives a count of 0 and a failed query gives -1; in both cases the loop
    // does not run and the pick is reported as not found.
    const int count = static_cast<int>(::SendMessageW(box, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // The search goes by item data, not by text, so it does not depend on the display
        // language. The first item with the value wins.
        if (::SendMessageW(box, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) != value) continue;
        ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
        // CB_SETCURSEL raises no notification of its own, which is why CBN_SELCHANGE follows it.
        // That message is sent, not posted, so the page's handler has finished by the time the
        // caller gets true and reads the rows.
        return true;
    }
    return false;
}

// Takes yyyymmdd for a date or hhmmss for a time and takes it apart by division: "20240315" gives
// 20240315 / 10000 = 2024, 202403 % 100 = 3 and 15. Any other length is refused before the control
// is touched.
bool SetPickerValue(HWND dialog, int id, const std::string& digits, bool date) {
    if (digits.size() != (date ? 8u : 6u)) return false;
    // atoi reads base ten, so a leading zero does no harm: "093005" becomes 93005, then 9, 30 and
    // 5.
    const int v = std::atoi(digits.c_str());
    SYSTEMTIME t{};
    if (date) {
        t.wYear = static_cast<WORD>(v / 10000);
        t.wMonth = static_cast<WORD>(v / 100 % 100);
        t.wDay = static_cast<WORD>(v % 100);
    } else {
        // A time picker still needs a valid date in the structure; all zeros would not be one. 30
        // December 1899 is day zero of OLE dates.
        t.wYear = 1899;
        t.wMonth = 12;
        t.wDay = 30;
        t.wHour = static_cast<WORD>(v / 10000);
        t.wMinute = static_cast<WORD>(v / 100 % 100);
        t.wSecond = static_cast<WORD>(v % 100);
    }
    HWND picker = ::GetDlgItem(dialog, id);
    // The control answers zero when it does not take the value, for example for month 13; this is
    // what the callers report as refused.
    const BOOL ok =
        static_cast<BOOL>(::SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t)));
    return ok != FALSE;
}

// These verbs belong to no page and capture no window: each looks up its dialog when it is called,
// so they can be registered before any dialog exists.
void RegisterDialogVerbs() {
    // The message box on top: its text, then its OK (or only) button.
    kdxtest::RegisterTestCommand("prop-msgbox", [](const Args&) -> std::string {
        const std::vector<HWND> dialogs = VisibleDialogs();
        // Goes from the end of the list, where VisibleDialogs puts the newest, and passes over
        // dialogs that hold other controls, such as a file dialog.
        for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
            if (!IsMessageBox(*it)) continue;
            // The text is read before the click is queued, while the box still stands.
            const std::wstring text = StaticTexts(*it);
            // An OK/Cancel question is thus answered with OK; a box that has no IDOK button gets
            // IDCANCEL.
            const int button = ::GetDlgItem(*it, IDOK) ? IDOK : IDCANCEL;
            Click(*it, button);
            return "closed " + Utf8(text);
        }
        return "none";
    });
    // The open file dialog: the path typed into its name box, then OK.
    kdxtest::RegisterTestCommand("prop-filedlg", [](const Args& args) -> std::string {
        if (args.size() != 1) return "usage: prop-filedlg <path>";
        for (HWND dialog : VisibleDialogs()) {
            // A dialog counts as a file dialog if it has control 1152, the name box; the first
            // such dialog is used.
            HWND name = ::GetDlgItem(dialog, 1152);
            if (!name) continue;
            ::SetWindowTextW(name, kdx::UnmapPath(args[0]).c_str());
            Click(dialog, IDOK);
            return "chosen";
        }
        return "no file dialog";
    });
    // The configuration dialog is modal: it runs from the message loop, so
    // the hook goes on answering while it is open.
    kdxtest::RegisterTestCommand("prop-cfg-open", [](const Args& args) -> std::string {
        // The timer callback cannot capture, so the mode is handed over in a static. A second call
        // before the timer fires would replace the value for both.
        static uint32_t mode = 0;
        // Base 0 takes both "31" and "0x1F"; without an argument the mode is 0.
        mode = args.empty() ? 0 : static_cast<uint32_t>(std::strtoul(args[0].c_str(), nullptr, 0));
        ::SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
            ::KillTimer(nullptr, id);
            // The timer has to be killed before this call: the modal dialog runs its own message
            // loop, which would go on firing a live timer and open a further dialog every 10 ms.
            RunConfigExportDialog(mode, CWnd::FromHandle(g_hMainFrameWnd.load()));
        });
        // The answer leaves before the dialog exists, so the other prop-cfg verbs may still say
        // "no dialog" for a moment.
        return "opening";
    });
    // The dialog's items: text, bits and check, one per item.
    kdxtest::RegisterTestCommand("prop-cfg-items", [](const Args&) -> std::string {
        CConfigExportDlg* dlg = CConfigExportDlg::Current();
        if (!dlg) return "no dialog";
        CTreeCtrl& tree = dlg->Tree();
        std::string out;
        // Only the top level of the tree is walked; items below a root item would not be listed.
        for (HTREEITEM item = tree.GetRootItem(); item; item = tree.GetNextSiblingItem(item)) {
            char bits[32];
            std::snprintf(bits, sizeof bits, "0x%X", static_cast<unsigned>(tree.GetItemData(item)));
            // Two items could read "Users 0x1 on; Doors 0x2 off", followed by the state of the
            // import button.
            out += (out.empty() ? "" : "; ") + Utf8(static_cast<const wchar_t*>(tree.GetItemText(item))) + " " + bits +
                   (tree.GetCheck(item) ? " on" : " off");
        }
        out += ::IsWindowVisible(::GetDlgItem(dlg->GetSafeHwnd(), IDC_CFG_IMPORT)) ? " | import" : " | no import";
        return out;
    });
    // Unchecks the items whose bits are given (the click on their boxes).
    kdxtest::RegisterTestCommand("prop-cfg-uncheck", [](const Args& args) -> std::string {
        CConfigExportDlg* dlg = CConfigExportDlg::Current();
        if (!dlg) return "no dialog";
        CTreeCtrl& tree = dlg->Tree();
        for (const std::string& a : args) {
            const auto bits = static_cast<DWORD_PTR>(std::strtoul(a.c_str(), nullptr, 0));
            // The bits are compared as a whole, not as a mask: 0x3 does not uncheck the items 0x1
            // and 0x2. Bits that no item has change nothing.
            for (HTREEITEM item = tree.GetRootItem(); item; item = tree.GetNextSiblingItem(item))
                if (tree.GetItemData(item) == bits) tree.SetCheck(item, FALSE);
        }
        char sel[32];
        // The selection is asked from the dialog after the unchecking, so the answer shows what
        // the dialog itself makes of its boxes.
        std::snprintf(sel, sizeof sel, "selection 0x%X", dlg->Selection());
        return sel;
    });
    // "pressed" means only that the click was queued. Message boxes and file dialogs that follow
    // are handled with prop-msgbox and prop-filedlg.
    kdxtest::RegisterTestCommand("prop-cfg-export", [](const Args&) -> std::string {
        CConfigExportDlg* dlg = CConfigExportDlg::Current();
        if (!dlg) return "no dialog";
        Click(dlg->GetSafeHwnd(), IDC_CFG_EXPORT);
        return "pressed";
    });
    // The click is posted whether or not the button is visible; the end of the prop-cfg-items
    // answer tells which.
    kdxtest::RegisterTestCommand("prop-cfg-import", [](const Args&) -> std::string {
        CConfigExportDlg* dlg = CConfigExportDlg::Current();
        if (!dlg) return "no dialog";
        Click(dlg->GetSafeHwnd(), IDC_CFG_IMPORT);
        return "pressed";
    });
    // Closes through WM_CLOSE, so the dialog goes through its own close handling and is not
    // destroyed from outside.
    kdxtest::RegisterTestCommand("prop-cfg-close", [](const Args&) -> std::string {
        CConfigExportDlg* dlg = CConfigExportDlg::Current();
        if (!dlg) return "no dialog";
        ::PostMessageW(dlg->GetSafeHwnd(), WM_CLOSE, 0, 0);
        return "closing";
    });
}

}  // namespace

// The page's window must exist already, as its handle is read once here and kept in the verbs. The
// verbs also keep the bare pane pointer, so the pane must outlive their use. The shared dialog
// verbs are registered from here too; the alarm page does not register them itself.
void RegisterDeviceLogTestCommands(CDeviceLogManagerDlg* pane) {
    RegisterDialogVerbs();
    const HWND page = pane->GetSafeHwnd();

    kdxtest::RegisterTestCommand("prop-log-rows",
                                 [pane](const Args&) -> std::string { return std::to_string(pane->RowCount()); });
    // One row's cells, separated by " | ".
    kdxtest::RegisterTestCommand("prop-log-row", [pane](const Args& args) -> std::string {
        if (args.size() != 1) return "usage: prop-log-row <index>";
        const int row = std::atoi(args[0].c_str());
        // The index counts from 0, and the last valid one is RowCount() - 1. A text that is no
        // number becomes 0 and so names the first row.
        if (row < 0 || row >= pane->RowCount()) return "no row";
        // The column count is asked from the header on each call, because the columns can differ
        // between event types.
        const int columns = pane->List()->GetHeaderCtrl()->GetItemCount();
        std::string out;
        for (int c = 0; c < columns; ++c) out += (c ? " | " : "") + Utf8(pane->CellText(row, c));
        return out;
    });
    // The date range and, optionally, the time window.
    kdxtest::RegisterTestCommand("prop-log-dates", [page](const Args& args) -> std::string {
        if (args.size() != 2 && args.size() != 4) return "usage: prop-log-dates <from> <to> [<hhmmss> <hhmmss>]";
        // The pickers are set in turn and the first refusal stops the rest. Values set before it
        // stay, so after "refused" the page may hold a new start date with the old end date.
        bool ok = SetPickerValue(page, IDC_DEVLOG_START_DATE, args[0], true) &&
                  SetPickerValue(page, IDC_DEVLOG_END_DATE, args[1], true);
        if (args.size() == 4)
            ok = ok && SetPickerValue(page, IDC_DEVLOG_START_TIME, args[2], false) &&
                 SetPickerValue(page, IDC_DEVLOG_END_TIME, args[3], false);
        return ok ? "set" : "refused";
    });
    // The query button (posted: a refused range shows a message box).
    kdxtest::RegisterTestCommand("prop-log-query", [page](const Args&) -> std::string {
        Click(page, IDC_DEVLOG_QUERY);
        return "pressed";
    });
    // Picks an event type by its code (the pick runs the query).
    kdxtest::RegisterTestCommand("prop-log-type", [pane, page](const Args& args) -> std::string {
        if (args.size() != 1) return "usage: prop-log-type <code>";
        if (!PickByData(page, IDC_DEVLOG_TYPE, std::atoi(args[0].c_str()))) return "no such type";
        // PickByData sends the change and waits for it, so these counts already belong to the new
        // type.
        return "rows " + std::to_string(pane->RowCount()) + " columns " +
               std::to_string(pane->List()->GetHeaderCtrl()->GetItemCount());
    });
    // Picks a device by its id (0: all).
    kdxtest::RegisterTestCommand("prop-log-device", [pane, page](const Args& args) -> std::string {
        if (args.size() != 1) return "usage: prop-log-device <id>";
        if (!PickByData(page, IDC_DEVLOG_DEVICE, std::atoi(args[0].c_str()))) return "no such device";
        return "rows " + std::to_string(pane->RowCount());
    });
    // Types into the room edit; answers what the edit then holds.
    kdxtest::RegisterTestCommand("prop-log-room", [page](const Args& args) -> std::string {
        ::SetDlgItemTextW(page, IDC_DEVLOG_ROOM, args.empty() ? L"" : kdx::Utf8ToWide(args[0]).c_str());
        // The text is read back from the control and not echoed from the argument, so a change
        // made by the edit or the page shows in the answer.
        return "room '" + Utf8(WindowText(::GetDlgItem(page, IDC_DEVLOG_ROOM))) + "'";
    });
    kdxtest::RegisterTestCommand("prop-log-export", [page](const Args&) -> std::string {
        Click(page, IDC_DEVLOG_EXPORT);
        return "pressed";
    });
}

// The same conditions hold as for the log page: the window must exist now and outlive the use of
// the verbs. Boxes this page opens are closed with prop-msgbox, which
// RegisterDeviceLogTestCommands registers.
void RegisterAlarmLinkageTestCommands(CAlarmLinkageDlg* pane) {
    const HWND page = pane->GetSafeHwnd();

    // Fills the controls: duration, record, pop-up, folder (Windows form).
    kdxtest::RegisterTestCommand("prop-alarm-set", [page](const Args& args) -> std::string {
        if (args.size() < 3) return "usage: prop-alarm-set <seconds> <record> <popup> [<folder>]";
        HWND box = ::GetDlgItem(page, IDC_ALARM_DURATION);
        const std::wstring seconds = kdx::Utf8ToWide(args[0]);
        // Starting at -1 searches the whole list, and the match is on the full text, so "5" does
        // not find "15". Without a match the result is -1, which as the new selection clears the
        // combo box.
        const LRESULT at =
            ::SendMessageW(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(seconds.c_str()));
        ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        ::CheckDlgButton(page, IDC_ALARM_RECORD, args[1] == "1" ? BST_CHECKED : BST_UNCHECKED);
        ::CheckDlgButton(page, IDC_ALARM_POPUP, args[2] == "1" ? BST_CHECKED : BST_UNCHECKED);
        ::SetDlgItemTextW(page, IDC_ALARM_FOLDER, args.size() > 3 ? kdx::Utf8ToWide(args[3]).c_str() : L"");
        // Answered even if the duration was not found; prop-alarm-show tells what the controls
        // really hold. Nothing is saved until prop-alarm-save.
        return "set";
    });
    kdxtest::RegisterTestCommand("prop-alarm-save", [page](const Args&) -> std::string {
        Click(page, IDOK);
        return "pressed";
    });
    // What the page shows: duration, record, pop-up, sound, folder.
    kdxtest::RegisterTestCommand("prop-alarm-show", [page](const Args&) -> std::string {
        HWND box = ::GetDlgItem(page, IDC_ALARM_DURATION);
        wchar_t duration[16] = {};
        const LRESULT sel = ::SendMessageW(box, CB_GETCURSEL, 0, 0);
        // Without a selection the index is negative and the text stays empty, so the answer then
        // begins with a blank.
        if (sel >= 0) ::SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(duration));
        // An answer could read "30 1 0 1 C:\Alarm". The folder stands last because it may contain
        // blanks itself.
        return Utf8(duration) + " " + std::to_string(::IsDlgButtonChecked(page, IDC_ALARM_RECORD)) + " " +
               std::to_string(::IsDlgButtonChecked(page, IDC_ALARM_POPUP)) + " " +
               std::to_string(::IsDlgButtonChecked(page, IDC_ALARM_SOUND)) + " " +
               Utf8(WindowText(::GetDlgItem(page, IDC_ALARM_FOLDER)));
    });
}
