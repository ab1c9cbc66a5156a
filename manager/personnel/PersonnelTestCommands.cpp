/*
 * Registers text verbs that drive the personnel page, its dialogs and the device card list, each
 * taking words and answering one string. The page verbs keep the two pointers given at
 * registration, while the dialog verbs look for the dialog on top at the moment they run. Clicks
 * that can open a modal dialog or a menu are posted and answered with "posted" at once, because a
 * sent message would hold the answer back until the window closed. A script therefore has to ask
 * again for the outcome, for example with the verbs that read the dialog, box or menu now open.
 */
#include "manager/personnel/PersonnelTestCommands.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "ZBFC/ZBMessages.h"
#include "manager/devices/CIDevice.h"
#include "manager/personnel/CardImport.h"
#include "manager/personnel/DeviceCard.h"
#include "manager/personnel/EGManagePane.h"
#include "manager/personnel/OpenDialogs.h"
#include "manager/personnel/PersonnalListView.h"
#include "manager/personnel/PersonnelResource.h"
#include "manager/personnel/SyncDataDlg.h"
#include "manager/personnel/UserInfoPane.h"
#include "manager/shell/TestCommands.h"
#include "platform/base/codepage.h"

namespace {

using Args = std::vector<std::string>;

// A missing word gives the fallback, -1 by default, which the row checks turn into "no row". A
// word that does not start with a number gives 0, so "abc" means row 0.
int Number(const Args& a, size_t i, int fallback = -1) {
    return i < a.size() ? static_cast<int>(std::strtol(a[i].c_str(), nullptr, 10)) : fallback;
}

// The words from index i on, joined by one blank (texts with blanks).
std::wstring Rest(const Args& a, size_t i) {
    // An index past the last word gives an empty text, which is how a verb empties a box.
    std::string s;
    for (; i < a.size(); ++i) s += (s.empty() ? "" : " ") + a[i];
    return kdx::Utf8ToWide(s);
}

std::string RowText(CListCtrl& list, int row, int columns) {
    std::wstring s;
    for (int c = 0; c < columns; ++c) s += (c ? L" | " : L"") + std::wstring(list.GetItemText(row, c).GetString());
    return kdx::WideToUtf8(s);
}

std::string WindowText(HWND h) {
    // Longer texts are cut to 1023 characters. The zeroed buffer makes a null handle, as for a
    // control the dialog lacks, read as an empty text.
    wchar_t text[1024] = {};
    ::GetWindowTextW(h, text, 1024);
    return kdx::WideToUtf8(text);
}

// The visible "#32770" window that holds a control of that id: the open
// message box (its text static 0xFFFF) or file dialog (its name box 1152).
constexpr int kBoxText = 0xFFFF;
constexpr int kFileNameBox = 1152;
// EnumWindows goes through the top-level windows from the top of the stacking order down, so the
// first match is the uppermost. The callback has to be a plain function and cannot capture, which
// is why the wanted id and the result travel in one struct through the LPARAM.
HWND FindDialogWith(int control) {
    struct Search {
        int control;
        HWND found;
    } search{control, nullptr};
    ::EnumWindows(
        [](HWND h, LPARAM out) -> BOOL {
            auto* s = reinterpret_cast<Search*>(out);
            wchar_t cls[32] = {};
            ::GetClassNameW(h, cls, 32);
            if (std::wstring(cls) == L"#32770" && ::IsWindowVisible(h) && ::GetDlgItem(h, s->control)) {
                s->found = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Sends what a button reports to its dialog when clicked, without moving the mouse or the focus.
// It checks neither that the control exists nor that it is enabled.
void Press(HWND dialog, int id) {
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// Ticks the tree item of a device id ("all": every item) in the tree of the dialog on top.
std::string TickTree(CTreeCtrl& tree, const std::string& which) {
    int ticked = 0;
    std::vector<HTREEITEM> stack;
    for (HTREEITEM i = tree.GetRootItem(); i; i = tree.GetNextSiblingItem(i)) stack.push_back(i);
    while (!stack.empty()) {
        HTREEITEM item = stack.back();
        stack.pop_back();
        for (HTREEITEM c = tree.GetChildItem(item); c; c = tree.GetNextSiblingItem(c)) stack.push_back(c);
        auto* d = reinterpret_cast<CIDevice*>(tree.GetItemData(item));
        if (which == "all" || (d && std::to_string(d->GetID()) == which)) {
            tree.SetCheck(item, TRUE);
            ++ticked;
        }
    }
    return "ticked " + std::to_string(ticked);
}

}  // namespace

// Both pointers are copied into the verbs, so the panes have to live as long as the verbs can be
// called. Either may be null; the verbs check before they use it.
void RegisterPersonnelTestCommands(CEGManagePane* pane, CDeviceCard* cards) {
    using kdxtest::RegisterTestCommand;
    // ---- the personnel page ----
    RegisterTestCommand("person-search", [pane](const Args& a) -> std::string {
        if (!pane || !pane->List()) return "no page";
        const int type = Number(a, 0, 1);
        ::SendDlgItemMessageW(pane->m_hWnd, IDC_PERSONNEL_SEARCH_TYPE, CB_SETCURSEL, static_cast<WPARAM>(type), 0);
        // CB_SETCURSEL does not notify the parent, so the page is told of the new type by hand,
        // before the text is filled in and the search started.
        pane->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PERSONNEL_SEARCH_TYPE, CBN_SELCHANGE),
                          reinterpret_cast<LPARAM>(::GetDlgItem(pane->m_hWnd, IDC_PERSONNEL_SEARCH_TYPE)));
        ::SetDlgItemTextW(pane->m_hWnd, IDC_PERSONNEL_SEARCH_TEXT, Rest(a, 1).c_str());
        // Sent, not posted, so the row count is read after the page's search handler has returned.
        pane->SendMessage(WM_COMMAND, IDC_PERSONNEL_SEARCH);
        return "rows " + std::to_string(pane->List()->GetListCtrl().GetItemCount());
    });
    // Where the page lies in its top-level window's picture (the "dump" verb's PNG): "x y".
    RegisterTestCommand("person-where", [pane, cards](const Args& a) -> std::string {
        CWnd* page = !a.empty() && a[0] == "cards" ? static_cast<CWnd*>(cards) : static_cast<CWnd*>(pane);
        if (!page || !page->GetSafeHwnd() || !page->IsWindowVisible()) return "not shown";
        // Both are whole window rectangles on the screen, title bar and border included: a page at
        // left 108 in a window at left 100 gives 8.
        RECT inner{}, outer{};
        ::GetWindowRect(page->m_hWnd, &inner);
        ::GetWindowRect(::GetAncestor(page->m_hWnd, GA_ROOT), &outer);
        return std::to_string(inner.left - outer.left) + " " + std::to_string(inner.top - outer.top);
    });
    RegisterTestCommand("person-rows", [pane](const Args&) -> std::string {
        return pane && pane->List() ? "rows " + std::to_string(pane->List()->GetListCtrl().GetItemCount()) : "no page";
    });
    RegisterTestCommand("person-row", [pane](const Args& a) -> std::string {
        if (!pane || !pane->List()) return "no page";
        CListCtrl& list = pane->List()->GetListCtrl();
        const int row = Number(a, 0);
        return row >= 0 && row < list.GetItemCount() ? RowText(list, row, kPersonColumns) : "no row";
    });
    // Where a row of the list is on the screen ("left top right bottom"), for a person's click.
    RegisterTestCommand("person-row-rect", [pane](const Args& a) -> std::string {
        if (!pane || !pane->List()) return "no page";
        CListCtrl& list = pane->List()->GetListCtrl();
        const int row = Number(a, 0);
        RECT r{};
        // The rectangle comes in the list's client coordinates. Its left/top and right/bottom
        // pairs each lie in memory like a POINT, so two conversions in place turn it into screen
        // pixels.
        if (row < 0 || row >= list.GetItemCount() || !list.GetItemRect(row, &r, LVIR_LABEL)) return "no row";
        ::ClientToScreen(list.m_hWnd, reinterpret_cast<POINT*>(&r.left));
        ::ClientToScreen(list.m_hWnd, reinterpret_cast<POINT*>(&r.right));
        return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
               std::to_string(r.bottom);
    });
    RegisterTestCommand("person-tick", [pane](const Args& a) -> std::string {
        if (!pane || !pane->List()) return "no page";
        CListCtrl& list = pane->List()->GetListCtrl();
        const int row = Number(a, 0);
        if (row < 0 || row >= list.GetItemCount()) return "no row";
        list.SetCheck(row, TRUE);
        return "ticked";
    });
    RegisterTestCommand("person-tools", [pane](const Args&) -> std::string {
        if (!pane) return "no page";
        std::string s;
        // These are the items' data values, the same numbers the "person-tool" verb takes, not
        // their positions.
        for (int i = 0; i < pane->ToolBar().GetItemCount(); ++i)
            s += (i ? "," : "") + std::to_string(pane->ToolBar().GetItemData(i));
        return s;
    });
    // Where a person sees the page's tool bar and each list heading, in
    // screen pixels: "tools x,y,w,h|title@x,y,w,h;title@x,y,w,h;...".
    RegisterTestCommand("person-layout", [pane](const Args&) -> std::string {
        if (!pane || !pane->List() || !pane->ToolBar().GetHwnd()) return "no page";
        auto rect = [](const RECT& r) {
            return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) + "," +
                   std::to_string(r.bottom - r.top);
        };
        RECT tools{};
        ::GetWindowRect(pane->ToolBar().GetHwnd(), &tools);
        std::string s = "tools " + rect(tools) + "|";
        CHeaderCtrl* header = pane->List()->GetListCtrl().GetHeaderCtrl();
        for (int i = 0; header && i < header->GetItemCount(); ++i) {
            wchar_t title[128] = {};
            HDITEMW item{};
            item.mask = HDI_TEXT;
            item.pszText = title;
            // One less than the buffer, which starts zeroed, so the title stays terminated
            // whatever its length.
            item.cchTextMax = 127;
            header->GetItem(i, &item);
            RECT r{};
            header->GetItemRect(i, &r);
            ::ClientToScreen(header->m_hWnd, reinterpret_cast<POINT*>(&r.left));
            ::ClientToScreen(header->m_hWnd, reinterpret_cast<POINT*>(&r.right));
            s += (i ? ";" : "") + kdx::WideToUtf8(title) + "@" + rect(r);
        }
        return s;
    });
    RegisterTestCommand("person-tool", [pane](const Args& a) -> std::string {
        if (!pane) return "no page";
        // The toolbar's click message carries an item's position, so the command value is first
        // looked up; a value on no item is refused here.
        const int index = pane->ToolBar().GetItemFromData(static_cast<unsigned long>(Number(a, 0)));
        if (index < 0) return "no item";
        pane->PostMessage(ZBM_TOOLBARCLICK, static_cast<WPARAM>(index));
        return "posted";
    });
    RegisterTestCommand("person-open", [pane](const Args& a) -> std::string {
        if (!pane || !pane->List()) return "no page";
        CRect r;
        if (!pane->List()->GetListCtrl().GetItemRect(Number(a, 0), &r, LVIR_BOUNDS)) return "no row";
        // The point lies in the middle of the row's height, 40 pixels in from its left edge. The
        // view hit-tests it again, so the editor opens by the same path as for a real double
        // click.
        pane->List()->PostMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(r.left + 40, (r.top + r.bottom) / 2));
        return "posted";
    });
    // The rows selected (as clicks with Ctrl held would), every other row not.
    RegisterTestCommand("person-select", [pane](const Args& a) -> std::string {
        if (!pane || !pane->List()) return "no page";
        CListCtrl& list = pane->List()->GetListCtrl();
        // Clearing first makes the given rows the whole selection; with no words nothing stays
        // selected.
        for (int i = 0; i < list.GetItemCount(); ++i) list.SetItemState(i, 0, LVIS_SELECTED);
        for (size_t i = 0; i < a.size(); ++i) list.SetItemState(Number(a, i), LVIS_SELECTED, LVIS_SELECTED);
        return "selected " + std::to_string(list.GetSelectedCount());
    });
    // A right click on a row (press and release): the list's context menu opens.
    RegisterTestCommand("person-menu", [pane](const Args& a) -> std::string {
        if (!pane || !pane->List()) return "no page";
        CRect r;
        if (!pane->List()->GetListCtrl().GetItemRect(Number(a, 0), &r, LVIR_BOUNDS)) return "no row";
        const LPARAM at = MAKELPARAM(r.left + 40, (r.top + r.bottom) / 2);
        // The list control makes its right-click notification out of a press and a release, and
        // the view opens the menu on that notification. Posting both leaves the release waiting in
        // the queue while the press is handled.
        pane->List()->PostMessage(WM_RBUTTONDOWN, MK_RBUTTON, at);
        pane->List()->PostMessage(WM_RBUTTONUP, 0, at);
        return "posted";
    });
    // The open context menu's items as "<command>:<1 greyed|0>", in order.
    RegisterTestCommand("person-menu-items", [pane](const Args&) -> std::string {
        // The view gives a menu only while it is being tracked, so this verb has to run while the
        // menu is open.
        CMenuEx* menu = pane && pane->List() ? pane->List()->OpenMenu() : nullptr;
        if (!menu) return "no menu";
        std::string s;
        for (int i = 0; i < static_cast<int>(menu->GetMenuItemCount()); ++i) {
            // Asked by position, so entries that share an id, such as separators, are still told
            // apart.
            const UINT state = ::GetMenuState(menu->m_hMenu, static_cast<UINT>(i), MF_BYPOSITION);
            s += (i ? "," : "") + std::to_string(menu->GetMenuItemID(i)) + ":" +
                 ((state & (MF_GRAYED | MF_DISABLED)) ? "1" : "0");
        }
        return s;
    });
    // A left click on the open context menu's item of that command.
    RegisterTestCommand("person-menu-pick", [pane](const Args& a) -> std::string {
        CMenuEx* menu = pane && pane->List() ? pane->List()->OpenMenu() : nullptr;
        HWND popup = ::FindWindowW(L"#32768", nullptr);
        if (!menu || !popup) return "no menu";
        for (int i = 0; i < static_cast<int>(menu->GetMenuItemCount()); ++i) {
            // The state of the item is not looked at: a greyed one is clicked and answered with
            // "posted" too, though the menu does not carry it out.
            if (static_cast<int>(menu->GetMenuItemID(i)) != Number(a, 0)) continue;
            RECT item{}, window{};
            ::GetMenuItemRect(nullptr, menu->m_hMenu, static_cast<UINT>(i), &item);
            ::GetWindowRect(popup, &window);
            // Item and window rectangles are both in screen pixels, and the click needs a point
            // counted from the popup's corner: an item from 300 to 400 in a window at 290 is
            // clicked at 60.
            const LPARAM at =
                MAKELPARAM((item.left + item.right) / 2 - window.left, (item.top + item.bottom) / 2 - window.top);
            ::PostMessageW(popup, WM_LBUTTONDOWN, MK_LBUTTON, at);
            ::PostMessageW(popup, WM_LBUTTONUP, 0, at);
            return "posted";
        }
        return "no item";
    });
    // ---- the dialog on top ----
    RegisterTestCommand("person-dialog", [](const Args&) -> std::string {
        std::string name;
        return personnel::TopDialog(&name) ? name : "none";
    });
    RegisterTestCommand("person-set", [](const Args& a) -> std::string {
        // Looked up at each call, because the dialog of an earlier verb may have closed or opened
        // another over itself.
        CDialog* d = personnel::TopDialog();
        if (!d) return "no dialog";
        ::SetDlgItemTextW(d->m_hWnd, Number(a, 0), Rest(a, 1).c_str());
        return "set";
    });
    RegisterTestCommand("person-text", [](const Args& a) -> std::string {
        CDialog* d = personnel::TopDialog();
        return d ? WindowText(::GetDlgItem(d->m_hWnd, Number(a, 0))) : "no dialog";
    });
    RegisterTestCommand("person-choose", [](const Args& a) -> std::string {
        CDialog* d = personnel::TopDialog();
        if (!d) return "no dialog";
        const int id = Number(a, 0);
        ::SendDlgItemMessageW(d->m_hWnd, id, CB_SETCURSEL, static_cast<WPARAM>(Number(a, 1)), 0);
        // The dialog learns of the choice through this message, so what depends on it is updated
        // before the verb answers.
        d->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(::GetDlgItem(d->m_hWnd, id)));
        return "chosen";
    });
    RegisterTestCommand("person-check", [](const Args& a) -> std::string {
        CDialog* d = personnel::TopDialog();
        if (!d) return "no dialog";
        const int id = Number(a, 0);
        ::CheckDlgButton(d->m_hWnd, id, Number(a, 1) ? BST_CHECKED : BST_UNCHECKED);
        // CheckDlgButton changes the box without a notification. The state is set first, so a
        // handler that reads the box on this click finds the new value.
        d->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(d->m_hWnd, id)));
        return "checked";
    });
    RegisterTestCommand("person-enabled", [](const Args& a) -> std::string {
        CDialog* d = personnel::TopDialog();
        // A control the dialog lacks also answers "0".
        return d ? (::IsWindowEnabled(::GetDlgItem(d->m_hWnd, Number(a, 0))) ? "1" : "0") : "no dialog";
    });
    RegisterTestCommand("person-click", [](const Args& a) -> std::string {
        CDialog* d = personnel::TopDialog();
        if (!d) return "no dialog";
        Press(d->m_hWnd, Number(a, 0));
        return "posted";
    });
    // A date picker of the dialog on top set to a day (yyyymmdd), as its calendar would.
    RegisterTestCommand("person-date", [](const Args& a) -> std::string {
        CDialog* d = personnel::TopDialog();
        if (!d) return "no dialog";
        // 20240315 splits into 2024, 3 and 15. A missing day becomes 0, whose month 0 is no date,
        // so the picker refuses it and the verb answers "not set".
        const int day = Number(a, 1, 0);
        SYSTEMTIME t{};
        t.wYear = static_cast<WORD>(day / 10000);
        t.wMonth = static_cast<WORD>(day / 100 % 100);
        t.wDay = static_cast<WORD>(day % 100);
        HWND picker = ::GetDlgItem(d->m_hWnd, Number(a, 0));
        if (!picker || ::SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t)) == 0)
            return "not set";
        // The dialog gets the notification a picker sends when its day is changed by hand, with
        // the picker's handle and id, so its handler cannot tell the difference.
        NMDATETIMECHANGE change{};
        change.nmhdr = {picker, static_cast<UINT_PTR>(Number(a, 0)), DTN_DATETIMECHANGE};
        change.st = t;
        ::SendMessageW(d->m_hWnd, WM_NOTIFY, static_cast<WPARAM>(Number(a, 0)), reinterpret_cast<LPARAM>(&change));
        return "set";
    });
    // The open file dialog: the name box gets the path, then Open is pressed.
    RegisterTestCommand("person-file", [](const Args& a) -> std::string {
        HWND dialog = FindDialogWith(kFileNameBox);
        if (!dialog) return "no file dialog";
        ::SetDlgItemTextW(dialog, kFileNameBox, Rest(a, 0).c_str());
        // The name is already in the box when the posted click is handled, so Open works on the
        // new path.
        Press(dialog, IDOK);
        return "posted";
    });
    // The editor's picture and its last QR file.
    RegisterTestCommand("person-photo", [](const Args&) -> std::string {
        std::string name;
        CDialog* d = personnel::TopDialog(&name);
        // The name is what makes the cast below valid: it must be checked before the dialog is
        // treated as the editor.
        if (name != "editor") return "no editor";
        auto* editor = static_cast<CUserInfoPane*>(d);
        return "photo " + kdx::WideToUtf8(editor->PhotoPath()) + "; qr " + kdx::WideToUtf8(editor->m_lastQrFile);
    });
    RegisterTestCommand("person-close", [](const Args&) -> std::string {
        CDialog* d = personnel::TopDialog();
        if (!d) return "no dialog";
        // Takes the same way as the close box in the title bar, so the dialog's own closing rules
        // still apply.
        d->PostMessage(WM_CLOSE);
        return "posted";
    });
    RegisterTestCommand("person-tree-tick", [](const Args& a) -> std::string {
        std::string name;
        CDialog* d = personnel::TopDialog(&name);
        // The two dialogs have different classes, so the name decides which cast is allowed. With
        // no word given, nothing is ticked.
        if (name == "sync") return TickTree(static_cast<CSyncDataDlg*>(d)->Tree(), a.empty() ? "" : a[0]);
        if (name == "station-choice") return TickTree(static_cast<CPreSyncDataDlg*>(d)->Tree(), a.empty() ? "" : a[0]);
        return "no tree";
    });
    RegisterTestCommand("person-results", [](const Args&) -> std::string {
        std::string name;
        CDialog* d = personnel::TopDialog(&name);
        if (name != "sync") return "no sync dialog";
        auto* sync = static_cast<CSyncDataDlg*>(d);
        // The answer starts with the row count and state, as in "2 running; first; second", so a
        // script can repeat the verb until it reads "idle".
        std::wstring s = std::to_wstring(sync->ResultRows().size()) + (sync->Running() ? L" running" : L" idle");
        for (const std::wstring& row : sync->ResultRows()) s += L"; " + row;
        return kdx::WideToUtf8(s);
    });
    // The message box on top: its text; with an answer (ok, cancel, yes, no) it is pressed.
    RegisterTestCommand("person-box", [](const Args& a) -> std::string {
        HWND box = FindDialogWith(kBoxText);
        if (!box) return "none";
        // Read before the answer is pressed, since the box and its text may be gone right after.
        const std::string text = WindowText(::GetDlgItem(box, kBoxText));
        if (!a.empty()) {
            // Any word other than ok, cancel and yes presses No.
            const int id = a[0] == "ok" ? IDOK : a[0] == "cancel" ? IDCANCEL : a[0] == "yes" ? IDYES : IDNO;
            Press(box, id);
        }
        return "box " + text;
    });
    // ---- the device card list ----
    RegisterTestCommand("person-cards", [cards](const Args& a) -> std::string {
        if (!cards) return "no page";
        if (!a.empty()) {
            // Only the items at the top of the tree are compared. An id that matches none leaves
            // the shown station as it is, and the answer is then the row count of that station's
            // list.
            for (HTREEITEM i = cards->Tree().GetRootItem(); i; i = cards->Tree().GetNextSiblingItem(i))
                if (CIDevice* d = cards->StationOf(i); d && std::to_string(d->GetID()) == a[0]) {
                    // A click's selection change loads the station's cards.
                    if (i != cards->ShownItem()) cards->Tree().SelectItem(i);
                    break;
                }
        }
        return "rows " + std::to_string(cards->List().GetItemCount());
    });
    RegisterTestCommand("person-card-row", [cards](const Args& a) -> std::string {
        if (!cards) return "no page";
        const int row = Number(a, 0);
        return row >= 0 && row < cards->List().GetItemCount() ? RowText(cards->List(), row, 11) : "no row";
    });
    RegisterTestCommand("person-card-tick", [cards](const Args& a) -> std::string {
        if (!cards) return "no page";
        const int row = Number(a, 0);
        if (row < 0 || row >= cards->List().GetItemCount()) return "no row";
        cards->List().SetCheck(row, TRUE);
        return "ticked";
    });
    // The device-card page's delete dialog, with no cards in it: its words as the delete shows them.
    RegisterTestCommand("person-cards-delete-dialog", [cards](const Args&) -> std::string {
        if (!cards) return "no page";
        // Handed over to run later, so the verb's answer does not wait for the dialog to be
        // closed.
        return kdxtest::RunLater([cards] { RunSyncDataDialog(cards, {}, true, false, false); });
    });
    RegisterTestCommand("person-cards-click", [cards](const Args& a) -> std::string {
        if (!cards) return "no page";
        // Goes to the page itself, unlike "person-click", which presses a button of the dialog on
        // top.
        Press(cards->m_hWnd, Number(a, 0));
        return "posted";
    });
}
