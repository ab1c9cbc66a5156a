// The device pages' verbs of the client's test hook ("dev-...", and the
// frame tree's "tree-item-image", "shown-tree-item" and "check-tree-box"):
// the add-device dialog, the configuration page and dialog, the groups and
// search panes, the several-doors dialog. Each goes through the message a
// click, a key or the tree would send; the read-only ones serve the suites
// that click as a person.
#include "manager/deviceadmin/panes/DevicePanesTestCommands.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "ZBFC/ZBMessages.h"
#include "log/log.h"
#include "manager/devices/CIDevice.h"
#include "manager/devices/DeviceMap.h"
#include "manager/deviceadmin/panes/AddDeviceDlg.h"
#include "manager/deviceadmin/panes/DevConfigDlg.h"
#include "manager/deviceadmin/panes/DevConfigPane.h"
#include "manager/deviceadmin/panes/DeviceGroupPane.h"
#include "manager/deviceadmin/panes/DeviceSearchDlg.h"
#include "manager/devices/tree/DragDeviceTreeCtrl.h"
#include "manager/personnel/batch/BatOpenDoorDlg.h"
#include "manager/shell/FrameMessages.h"
#include "manager/shell/TestCommands.h"
#include "platform/base/codepage.h"

namespace {

// Points at the factories' own struct and copies nothing, so a verb sees whichever panes and
// dialogs exist when it runs. The struct must outlive the registered verbs. While this is null the
// accessors below return null too, and the verbs answer with "no pane", "no dialog" or their usage
// text.
const DevicePaneWindows* g_windows = nullptr;

CDevConfigPane* ConfigPane() { return g_windows ? g_windows->config : nullptr; }
CDevConfigDlg* ConfigDialog() { return g_windows ? g_windows->configDialog : nullptr; }
CDeviceGroupPane* GroupsPane() { return g_windows ? g_windows->groups : nullptr; }
CDeviceSearchDlg* SearchPane() { return g_windows ? g_windows->search : nullptr; }
CBatOpenDoorDlg* DoorsDialog() { return g_windows ? g_windows->doors : nullptr; }

using Args = std::vector<std::string>;

std::string Utf8(const std::wstring& text) { return kdx::WideToUtf8(text); }
std::wstring Wide(const std::string& text) { return kdx::Utf8ToWide(text); }
// The words from `from` on, joined by blanks (a value may hold blanks).
std::wstring Rest(const Args& args, size_t from) {
    // Starting past the last word gives an empty string, which is how a field is cleared. The
    // words name, Front, door with from = 1 give "Front door".
    std::string joined;
    for (size_t i = from; i < args.size(); ++i) joined += (i > from ? " " : "") + args[i];
    return Wide(joined);
}

std::wstring WindowText(HWND window) {
    // Holds 511 characters and the terminator; longer text is cut.
    wchar_t text[512] = {};
    ::GetWindowTextW(window, text, 512);
    return text;
}

// Posts the click instead of sending it, so the verb answers before the dialog handles it. A
// handler that opens a modal dialog or a message box would otherwise hold the verb until that
// window closed. The answers "pressed" and "posted" therefore only say that the click is queued.
void PressButton(HWND dialog, UINT id) {
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// ---- the add-device dialog ----

struct AddField {
    const char* name;
    UINT id;
};
// Maps the verbs' field words to control ids. The address mode is missing because it is a pair of
// buttons, which AddSet handles before it looks here.
constexpr AddField kAddFields[] = {
    {"name", CAddDev::kName},
    {"model", CAddDev::kModel},
    {"ip", CAddDev::kIp},
    {"host", CAddDev::kHost},
    {"user", CAddDev::kUser},
    {"password", CAddDev::kPassword},
    {"rtsp", CAddDev::kRtspPort},
    {"pin1", CAddDev::kPin1},
    {"pin2", CAddDev::kPin2},
    {"web", CAddDev::kWebMode},
    {"webport", CAddDev::kWebPort},
    {"webuser", CAddDev::kWebUser},
    {"webpassword", CAddDev::kWebPassword},
};

UINT AddFieldId(const std::string& name) {
    for (const AddField& f : kAddFields)
        if (name == f.name) return f.id;
    // Zero stands for an unknown name, so no field in the table may have the id 0.
    return 0;
}

// Picks a combo entry by its text and tells the dialog as a selection would.
bool SelectComboText(HWND dialog, UINT id, const std::wstring& text) {
    // Starting at -1 searches the whole list from the top. The entry must match in full, though
    // upper and lower case count as equal.
    const LRESULT at = ::SendDlgItemMessageW(dialog, static_cast<int>(id), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                             reinterpret_cast<LPARAM>(text.c_str()));
    // A negative index means no such entry, and the selection stays as it was. After a hit,
    // CBN_SELCHANGE is sent by hand, because CB_SETCURSEL does not raise it and the dialog would
    // not react to the new entry. It is sent, not posted, so the dialog has reacted before the
    // verb answers.
    if (at < 0) return false;
    ::SendDlgItemMessageW(dialog, static_cast<int>(id), CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, static_cast<int>(id))));
    return true;
}

// The first word names the field and the rest is its value. Each kind of control needs its own way
// in: buttons are pressed, combos select an entry, the address control takes a packed number and
// the others take plain text.
std::string AddSet(const Args& args) {
    CAddDev* dialog = CAddDev::Open();
    if (!dialog || !dialog->GetSafeHwnd()) return "no dialog";
    if (args.empty()) return "usage: dev-add-set <field> [value]";
    const HWND dlg = dialog->m_hWnd;
    const std::wstring value = Rest(args, 1);
    if (args[0] == "mode") {
        // Every value other than "host" chooses the address mode. The press is queued, so the
        // dialog may not have switched yet when "set" comes back.
        PressButton(dlg, value == L"host" ? CAddDev::kModeHost : CAddDev::kModeIp);
        return "set";
    }
    const UINT id = AddFieldId(args[0]);
    if (id == 0) return "unknown field";
    // These two are combos, so the value has to be one of their entries; other text changes
    // nothing.
    if (id == CAddDev::kModel || id == CAddDev::kWebMode)
        return SelectComboText(dlg, id, value) ? "set" : "no such entry";
    if (id == CAddDev::kIp) {
        unsigned b[4] = {};
        // Fewer than four numbers are refused before the control is touched. The control takes
        // them packed with the first in the highest byte: 1, 2, 3 and 4 become 0x01020304.
        if (std::swscanf(value.c_str(), L"%u.%u.%u.%u", &b[0], &b[1], &b[2], &b[3]) != 4) return "bad address";
        ::SendDlgItemMessageW(dlg, static_cast<int>(id), IPM_SETADDRESS, 0,
                              MAKEIPADDRESS(BYTE(b[0]), BYTE(b[1]), BYTE(b[2]), BYTE(b[3])));
        return "set";
    }
    ::SetDlgItemTextW(dlg, static_cast<int>(id), value.c_str());
    return "set";
}

// What a field shows: its text (passwords as stars) and whether it is enabled.
std::string AddGet(const Args& args) {
    CAddDev* dialog = CAddDev::Open();
    if (!dialog || !dialog->GetSafeHwnd()) return "no dialog";
    // A missing word is treated like a wrong one, since both end as id 0.
    const UINT id = args.empty() ? 0 : AddFieldId(args[0]);
    if (id == 0) return "unknown field";
    HWND field = ::GetDlgItem(dialog->m_hWnd, static_cast<int>(id));
    std::wstring text = WindowText(field);
    // Only the length of a password leaves the dialog: six characters are answered as six stars,
    // enough to check that something was filled in.
    if (::GetWindowLongW(field, GWL_STYLE) & ES_PASSWORD) text = std::wstring(text.size(), L'*');
    // For the combos the selected entry is read from the list and replaces the window text. With
    // nothing selected the index is negative and the text stays empty.
    if (id == CAddDev::kModel || id == CAddDev::kWebMode) {
        const LRESULT at = ::SendMessageW(field, CB_GETCURSEL, 0, 0);
        wchar_t entry[64] = {};
        if (at >= 0) ::SendMessageW(field, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(entry));
        text = entry;
    }
    // The state is the last word, so a text with blanks can still be told apart: "Front door
    // enabled". An empty field answers with a blank before the state.
    return Utf8(text) + (::IsWindowEnabled(field) ? " enabled" : " disabled");
}

// ---- message boxes ----

BOOL CALLBACK CollectStatic(HWND child, LPARAM out) {
    wchar_t cls[32] = {};
    ::GetClassNameW(child, cls, 32);
    // Only label controls count, which keeps the button captions out of the answer. Labels without
    // text are skipped, and the others are joined by single blanks.
    if (std::wstring(cls) == L"Static") {
        // Points at the string in MessageBoxVerb, which stays alive because the enumeration
        // finishes before that function goes on.
        auto* text = reinterpret_cast<std::wstring*>(out);
        const std::wstring t = WindowText(child);
        if (!t.empty()) *text += (text->empty() ? L"" : L" ") + t;
    }
    // TRUE keeps the enumeration going, so a box with several labels is read in full.
    return TRUE;
}

// The message box in front: its text, then it is answered (OK or Cancel).
std::string MessageBoxVerb(const Args& args) {
    // Sees only windows of the calling thread, so the verb has to run on the thread that shows the
    // box.
    HWND box = ::GetActiveWindow();
    wchar_t cls[32] = {};
    if (box) ::GetClassNameW(box, cls, 32);
    // The class #32770 belongs to ordinary dialogs as well as message boxes. The add-device and
    // group dialogs are therefore ruled out by their handles; otherwise this verb would press
    // their OK or Cancel.
    if (!box || std::wstring(cls) != L"#32770" || (CAddDev::Open() && box == CAddDev::Open()->m_hWnd) ||
        (CDeviceGroupParamDlg::Open() && box == CDeviceGroupParamDlg::Open()->m_hWnd))
        return "none";
    // The text is gathered before the button is pressed, as the labels go away with the box.
    std::wstring text;
    ::EnumChildWindows(box, CollectStatic, reinterpret_cast<LPARAM>(&text));
    // Line breaks become blanks so that the answer stays on one line.
    for (wchar_t& c : text)
        if (c == L'\r' || c == L'\n') c = L' ';
    // Anything but "cancel", including no word at all, answers with OK.
    const UINT answer = !args.empty() && args[0] == "cancel" ? IDCANCEL : IDOK;
    PressButton(box, answer);
    return Utf8(text);
}

// ---- the configuration pane ----

std::string ConfigList() {
    if (!ConfigPane()) return "no pane";
    DeviceTreeCtrl& tree = ConfigPane()->Tree();
    std::wstring names;
    int n = 0;
    // Walks the top level only, so children of an item are neither listed nor counted. Two items
    // named Gate and Lobby give "2: Gate|Lobby".
    for (HTREEITEM item = tree.GetRootItem(); item; item = tree.GetNextSiblingItem(item), ++n)
        names += (n ? L"|" : L"") + std::wstring(tree.GetItemText(item));
    return std::to_string(n) + ": " + Utf8(names);
}

// Takes the pane as a parameter because both the configuration page and the modal dialog have one.
// "no pane" and "hidden" are kept apart, so a suite can tell a missing pane from one that shows no
// view.
std::string ConfigShown(CDevConfigPane* pane) {
    if (!pane) return "no pane";
    if (!pane->ViewShown()) return "hidden";
    std::wstring text = pane->ViewText();
    // Carriage returns are dropped before line feeds become blanks, so a line end of both
    // characters leaves one blank and not two.
    std::erase(text, L'\r');
    std::replace(text.begin(), text.end(), L'\n', L' ');
    return Utf8(text);
}

// Clicks the item of a configuration tree or the frame's tree by its text.
HTREEITEM FindItemByText(CTreeCtrl& tree, HTREEITEM from, const std::wstring& text) {
    // Depth first: an item is compared, then everything below it, then its next sibling. With
    // equal texts the first in this order wins. Items under a closed parent are found too, so the
    // caller has to see to their visibility.
    for (HTREEITEM item = from; item; item = tree.GetNextSiblingItem(item)) {
        if (std::wstring(tree.GetItemText(item)) == text) return item;
        if (HTREEITEM child = tree.GetChildItem(item))
            if (HTREEITEM found = FindItemByText(tree, child, text)) return found;
    }
    return nullptr;
}

std::string ClickTreeItem(CTreeCtrl& tree, const std::wstring& text) {
    HTREEITEM item = FindItemByText(tree, tree.GetRootItem(), text);
    if (!item) return "no item";
    // Opens closed parents and scrolls the item into view. It has to come before GetItemRect,
    // which fails for an item that is not visible.
    tree.EnsureVisible(item);
    RECT r{};
    // TRUE limits the rectangle to the text, so its middle falls on the label and not on the
    // expand button or the check box.
    if (!tree.GetItemRect(item, &r, TRUE)) return "not shown";
    kdxtest::ClickInWindow(tree.m_hWnd, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    return "clicked";
}

// ---- the groups pane ----

std::string GroupList() {
    if (!GroupsPane()) return "no pane";
    ZBListCtrl& list = GroupsPane()->Groups();
    std::wstring rows;
    // Each row gives its first two columns, and rows are parted by a bar with none before the
    // first.
    for (int i = 0; i < list.GetItemCount(); ++i)
        rows += (i ? L"|" : L"") + std::wstring(list.GetItemText(i, 0)) + L" " + list.GetItemText(i, 1);
    return std::to_string(list.GetItemCount()) + ": " + Utf8(rows);
}

std::string GroupMembers() {
    if (!GroupsPane()) return "no pane";
    ZBColorListCtrl& list = GroupsPane()->Members();
    std::wstring rows;
    // Only the first column of each member is given.
    for (int i = 0; i < list.GetItemCount(); ++i) rows += (i ? L"|" : L"") + std::wstring(list.GetItemText(i, 0));
    return std::to_string(list.GetItemCount()) + ": " + Utf8(rows);
}

std::string GroupClick(const Args& args) {
    if (!GroupsPane() || args.empty()) return "usage: dev-group-click <row>";
    ZBListCtrl& list = GroupsPane()->Groups();
    // Rows count from 0. A word that is not a number reads as 0 and so means the first row.
    const int row = std::atoi(args[0].c_str());
    ZBRect cell;
    // The row is checked against the list first; the rectangle is that of column 1, so the click
    // lands in the middle of that cell.
    if (row < 0 || row >= list.GetItemCount() || !list.GetItemRect(row, 1, cell)) return "no row";
    // Rows are counted from below the header.
    RECT header{};
    if (list.GetHeaderCtrl()) {
        ::GetWindowRect(list.GetHeaderCtrl()->GetHwnd(), &header);
        // The header's lower edge is measured on the screen and has to be turned into list
        // coordinates before it is added to the cell's. With the edge at 24 and a cell from 40 to
        // 60 the click goes to y = 74. A list without a header keeps the offset 0.
        POINT bottom{header.right, header.bottom};
        ::ScreenToClient(list.GetHwnd(), &bottom);
        header.bottom = bottom.y;
    }
    kdxtest::ClickInWindow(list.GetHwnd(),
                           POINT{(cell.left + cell.right) / 2, header.bottom + (cell.top + cell.bottom) / 2});
    return "clicked";
}

std::string GroupSet(const Args& args) {
    // The dialog is asked for on each call, as it can be closed between two verbs.
    CDeviceGroupParamDlg* dialog = CDeviceGroupParamDlg::Open();
    if (!dialog || !dialog->GetSafeHwnd()) return "no dialog";
    ::SetDlgItemTextW(dialog->m_hWnd, CDeviceGroupParamDlg::kName, Rest(args, 0).c_str());
    return "set";
}

// Ticks a device (or "all" for the root) of the open group dialog as a click on its box does.
std::string GroupCheck(const Args& args, BOOL on) {
    CDeviceGroupParamDlg* dialog = CDeviceGroupParamDlg::Open();
    if (!dialog || !dialog->GetSafeHwnd()) return "no dialog";
    DeviceTreeCtrl& tree = dialog->Tree();
    const std::wstring name = Rest(args, 0);
    // "all" is taken before any title is compared, so it means the root even if a device has that
    // name.
    HTREEITEM item = name == L"all" ? tree.RootItem() : FindItemByText(tree, tree.GetRootItem(), name);
    if (!item) return "no item";
    tree.SetCheck(item, on);
    // A tick on the root is carried on by PropagateCheck, and this also happens when the root was
    // found by its own title. A single device needs no such step.
    if (item == tree.RootItem()) tree.PropagateCheck(item);
    // Counts the ticked devices of the whole tree, not just this change, and the wording is the
    // same after an untick.
    return "checked " + std::to_string(tree.CheckedDevices().size());
}

// ---- the search pane ----

std::string SearchMode(const Args& args) {
    if (!SearchPane() || args.empty()) return "usage: dev-search-mode <server|lan>";
    // Any word other than "server" asks for the local network search.
    const UINT want = args[0] == "server" ? BST_CHECKED : BST_UNCHECKED;
    // A click flips the box, so it is sent only when the box is not yet as wanted; repeating the
    // verb changes nothing. The search pane reads the box when a search starts, so a search
    // already begun keeps its mode.
    if (::IsDlgButtonChecked(SearchPane()->m_hWnd, CDeviceSearchDlg::kServerSearch) != want)
        ::SendDlgItemMessageW(SearchPane()->m_hWnd, CDeviceSearchDlg::kServerSearch, BM_CLICK, 0, 0);
    return args[0];
}

std::string SearchRows() {
    if (!SearchPane()) return "no pane";
    CListCtrlEx& list = SearchPane()->List();
    std::wstring rows;
    for (int i = 0; i < list.GetItemCount(); ++i) {
        rows += (i ? L"|" : L"");
        // Column 0 is left out, as it holds just the running number. Columns 1 to 7 are those
        // CDeviceSearchDlg::AddRow fills, from the model to the network card's address.
        for (int c = 1; c <= 7; ++c) rows += std::wstring(c > 1 ? L" " : L"") + std::wstring(list.GetItemText(i, c));
        // The row's flags follow as a decimal number, the same item data the pane later uses for
        // the web address and the add request.
        rows += L" " + std::to_wstring(static_cast<uint32_t>(list.GetItemData(i)));
    }
    return std::to_string(list.GetItemCount()) + ": " + Utf8(rows);
}

std::string SearchCheck(const Args& args) {
    if (!SearchPane() || args.empty()) return "usage: dev-search-check <row>";
    const int row = std::atoi(args[0].c_str());
    if (row < 0 || row >= SearchPane()->List().GetItemCount()) return "no row";
    // Sets the tick directly, without a click; the pane's add button reads it later.
    SearchPane()->List().SetCheck(row, TRUE);
    return "checked";
}

// Where an item titled `text` of the shown tree with control id `id` is on
// the screen, "x y": the middle of its text, or of its check box.
std::string ShownTreeItemAt(int id, const std::wstring& text, bool checkBox) {
    // The cast fails both for a missing control and for one that is not a tree, so the two give
    // the same answer.
    auto* tree = dynamic_cast<CTreeCtrl*>(CWnd::FromHandlePermanent(kdxtest::FindShownControl(id)));
    if (!tree) return "no tree";
    HTREEITEM item = FindItemByText(*tree, tree->GetRootItem(), text);
    RECT r{};
    if (!item) return "no item";
    // Nothing is scrolled or opened here, unlike in ClickTreeItem, so an item under a closed
    // parent is answered as not shown.
    if (!tree->GetItemRect(item, &r, TRUE)) return "not shown";
    POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    if (checkBox) {
        // The control gives no rectangle for the box, so it is searched for pixel by pixel from
        // the text to the left; -1 means not found yet.
        at.x = -1;
        for (int x = r.left - 1; x >= 0 && at.x < 0; --x) {
            UINT flags = 0;
            // The first pixel that hits this item's state icon is the icon's right edge, and 4
            // further left lies inside the box. With the text at 60 and the first hit at 57, the
            // answer is x = 53.
            if (tree->HitTest(CPoint(x, at.y), &flags) == item && (flags & TVHT_ONITEMSTATEICON)) at.x = x - 4;
        }
        if (at.x < 0) return "no check box";
    }
    ::ClientToScreen(tree->m_hWnd, &at);
    return std::to_string(at.x) + " " + std::to_string(at.y);
}

// Several verbs keep the frame pointer itself, so the frame must outlive them. They ask it for the
// device tree on each run, which allows for a tree that is not there yet.
void RegisterVerbs(FrameHost* frame) {
    using kdxtest::RegisterTestCommand;
    // Read only: the picture index a device's item of the frame's tree shows.
    RegisterTestCommand("tree-item-image", [frame](const Args& a) -> std::string {
        CDragDeviceTreeCtrl* tree = frame->DeviceTree();
        if (a.size() != 1 || !tree || !tree->GetSafeHwnd()) return "no tree";
        HTREEITEM item = nullptr;
        {
            // The lock covers the walk and the tree lookup, because both use device pointers owned
            // by the map. It is released before the image is read, which needs only the item.
            std::lock_guard lock(DeviceMapLock());
            // The loop does not stop at a match, so among devices with the same name the last in
            // map order decides.
            for (const auto& [id, d] : TheDeviceMap())
                if (d && kdx::WideToUtf8(d->GetName()) == a[0]) item = tree->FindDeviceItem(d);
        }
        if (!item) return "no item";
        int image = 0, selected = 0;
        // The tree keeps one picture for the normal and one for the selected state; only the
        // normal one is answered.
        tree->GetItemImage(item, image, selected);
        return "image " + std::to_string(image);
    });
    // Read only: where an item of a shown tree (by control id) is, or its check box.
    for (const bool box : {false, true})
        RegisterTestCommand(box ? "check-tree-box" : "shown-tree-item", [box](const Args& a) -> std::string {
            // Everything after the control id is the item's text, so 1201, Front, door looks for
            // "Front door" in control 1201.
            if (a.size() < 2) return "usage: <verb> <control id> <item text>";
            return ShownTreeItemAt(std::atoi(a[0].c_str()), Rest(a, 1), box);
        });
    // The dialog opens only once the queued click is handled, so dev-add-shown should answer
    // "open" before a field is set.
    RegisterTestCommand("dev-add-open", [](const Args&) -> std::string {
        if (!ConfigPane()) return "no pane";
        PressButton(ConfigPane()->m_hWnd, CDevConfigPane::kAdd);
        return "posted";
    });
    RegisterTestCommand("dev-add-set", AddSet);
    RegisterTestCommand("dev-add-get", AddGet);
    // Goes through the dialog's own OK handling, as a person's click would. The dialog may still
    // be open when the answer comes; dev-add-shown tells when it is gone.
    RegisterTestCommand("dev-add-ok", [](const Args&) -> std::string {
        CAddDev* dialog = CAddDev::Open();
        if (!dialog || !dialog->GetSafeHwnd()) return "no dialog";
        PressButton(dialog->m_hWnd, IDOK);
        return "pressed";
    });
    RegisterTestCommand("dev-add-cancel", [](const Args&) -> std::string {
        CAddDev* dialog = CAddDev::Open();
        if (!dialog || !dialog->GetSafeHwnd()) return "no dialog";
        PressButton(dialog->m_hWnd, IDCANCEL);
        return "pressed";
    });
    RegisterTestCommand("dev-add-shown", [](const Args&) -> std::string {
        // The window is checked as well as the object, since a dialog object can exist without a
        // window.
        return CAddDev::Open() && CAddDev::Open()->GetSafeHwnd() ? "open" : "closed";
    });
    RegisterTestCommand("dev-msgbox", MessageBoxVerb);
    RegisterTestCommand("dev-config-list", [](const Args&) { return ConfigList(); });
    RegisterTestCommand("dev-config-shown", [](const Args&) { return ConfigShown(ConfigPane()); });
    // The modal configuration dialog's own pane: what it shows, "closed" without the dialog.
    RegisterTestCommand("dev-config-dialog", [](const Args&) -> std::string {
        return ConfigDialog() ? ConfigShown(ConfigDialog()->Pane()) : "closed";
    });
    RegisterTestCommand("dev-config-click", [](const Args& args) -> std::string {
        if (!ConfigPane()) return "no pane";
        return ClickTreeItem(ConfigPane()->Tree(), Rest(args, 0));
    });
    RegisterTestCommand("dev-config-delete", [](const Args&) -> std::string {
        if (!ConfigPane()) return "no pane";
        PressButton(ConfigPane()->m_hWnd, CDevConfigPane::kDelete);
        return "posted";
    });
    RegisterTestCommand("dev-tree-click", [frame](const Args& args) -> std::string {
        if (!frame->DeviceTree()) return "no tree";
        return ClickTreeItem(*frame->DeviceTree(), Rest(args, 0));
    });
    RegisterTestCommand("dev-tree-command", [frame](const Args& args) -> std::string {
        if (!frame->DeviceTree() || args.empty()) return "usage: dev-tree-command <id>";
        // Sent in the form of a menu choice, with a zero high word and no control handle, so the
        // tree runs the command without its menu being opened.
        frame->DeviceTree()->PostMessage(WM_COMMAND, static_cast<WPARAM>(std::atoi(args[0].c_str())), 0);
        return "posted";
    });
    RegisterTestCommand("dev-group-list", [](const Args&) { return GroupList(); });
    RegisterTestCommand("dev-group-members", [](const Args&) { return GroupMembers(); });
    RegisterTestCommand("dev-group-click", GroupClick);
    RegisterTestCommand("dev-group-tool", [](const Args& args) -> std::string {
        if (!GroupsPane() || args.empty()) return "usage: dev-group-tool <item>";
        // What the tool bar sends its parent for a click on an item.
        GroupsPane()->PostMessage(ZBM_TOOLBARCLICK, static_cast<WPARAM>(std::atoi(args[0].c_str())), 0);
        return "posted";
    });
    RegisterTestCommand("dev-group-set", GroupSet);
    RegisterTestCommand("dev-group-check", [](const Args& args) { return GroupCheck(args, TRUE); });
    RegisterTestCommand("dev-group-uncheck", [](const Args& args) { return GroupCheck(args, FALSE); });
    RegisterTestCommand("dev-group-ok", [](const Args&) -> std::string {
        CDeviceGroupParamDlg* dialog = CDeviceGroupParamDlg::Open();
        if (!dialog || !dialog->GetSafeHwnd()) return "no dialog";
        PressButton(dialog->m_hWnd, IDOK);
        return "pressed";
    });
    RegisterTestCommand("dev-group-cancel", [](const Args&) -> std::string {
        CDeviceGroupParamDlg* dialog = CDeviceGroupParamDlg::Open();
        if (!dialog || !dialog->GetSafeHwnd()) return "no dialog";
        PressButton(dialog->m_hWnd, IDCANCEL);
        return "pressed";
    });
    // The several-doors dialog of the tree's context menu: its rows, then closed.
    RegisterTestCommand("dev-doors-rows", [](const Args&) -> std::string {
        // The pointer is set only while the dialog is open, so a closed dialog is the normal cause
        // of this answer.
        if (!DoorsDialog() || !DoorsDialog()->GetSafeHwnd()) return "no dialog";
        CListCtrl& list = DoorsDialog()->List();
        std::wstring rows;
        for (int i = 0; i < list.GetItemCount(); ++i)
            rows += (i ? L"|" : L"") + std::wstring(list.GetItemText(i, 0).GetString());
        return std::to_string(list.GetItemCount()) + ": " + Utf8(rows);
    });
    RegisterTestCommand("dev-doors-close", [](const Args&) -> std::string {
        if (!DoorsDialog() || !DoorsDialog()->GetSafeHwnd()) return "no dialog";
        PressButton(DoorsDialog()->m_hWnd, IDCANCEL);
        return "posted";
    });
    RegisterTestCommand("dev-search-mode", SearchMode);
    // Rows do not come at once: the pane waits half a second before it searches and then adds
    // devices as they are found. Suites have to ask dev-search-rows repeatedly.
    RegisterTestCommand("dev-search-start", [](const Args&) -> std::string {
        if (!SearchPane()) return "no pane";
        PressButton(SearchPane()->m_hWnd, CDeviceSearchDlg::kSearch);
        return "posted";
    });
    RegisterTestCommand("dev-search-rows", [](const Args&) { return SearchRows(); });
    RegisterTestCommand("dev-search-check", SearchCheck);
    // Adds the rows ticked before by dev-search-check. The pane can raise a message box while
    // doing so, which is why the click must not be waited for.
    RegisterTestCommand("dev-search-add", [](const Args&) -> std::string {
        if (!SearchPane()) return "no pane";
        PressButton(SearchPane()->m_hWnd, CDeviceSearchDlg::kAdd);
        return "posted";
    });
}

}  // namespace

void RegisterDevicePaneTestCommands(FrameHost* frame, const DevicePaneWindows* windows) {
    // Set before the verbs are registered, so that none can run without it.
    g_windows = windows;
    RegisterVerbs(frame);
}
