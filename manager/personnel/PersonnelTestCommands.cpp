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
#include "platform/base/codepage.h"

namespace {

using Args = std::vector<std::string>;

int Number(const Args& a, size_t i, int fallback = -1) {
    return i < a.size() ? static_cast<int>(std::strtol(a[i].c_str(), nullptr, 10)) : fallback;
}

// The words from index i on, joined by one blank (texts with blanks).
std::wstring Rest(const Args& a, size_t i) {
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
    wchar_t text[1024] = {};
    ::GetWindowTextW(h, text, 1024);
    return kdx::WideToUtf8(text);
}

// The open message box: a "#32770" window with the text static 0xFFFF.
HWND FindMessageBox() {
    HWND found = nullptr;
    ::EnumWindows(
        [](HWND h, LPARAM out) -> BOOL {
            wchar_t cls[32] = {};
            ::GetClassNameW(h, cls, 32);
            if (std::wstring(cls) == L"#32770" && ::IsWindowVisible(h) && ::GetDlgItem(h, 0xFFFF)) {
                *reinterpret_cast<HWND*>(out) = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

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

void RegisterPersonnelTestCommands(CEGManagePane* pane, CDeviceCard* cards, TestCommandRegistrar RegisterTestCommand) {
    // ---- the personnel page ----
    RegisterTestCommand("person-search", [pane](const Args& a) -> std::string {
        if (!pane || !pane->List()) return "no page";
        const int type = Number(a, 0, 1);
        ::SendDlgItemMessageW(pane->m_hWnd, IDC_PERSONNEL_SEARCH_TYPE, CB_SETCURSEL, static_cast<WPARAM>(type), 0);
        pane->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PERSONNEL_SEARCH_TYPE, CBN_SELCHANGE),
                          reinterpret_cast<LPARAM>(::GetDlgItem(pane->m_hWnd, IDC_PERSONNEL_SEARCH_TYPE)));
        ::SetDlgItemTextW(pane->m_hWnd, IDC_PERSONNEL_SEARCH_TEXT, Rest(a, 1).c_str());
        pane->SendMessage(WM_COMMAND, IDC_PERSONNEL_SEARCH);
        return "rows " + std::to_string(pane->List()->GetListCtrl().GetItemCount());
    });
    // Where the page lies in its top-level window's picture (the "dump" verb's PNG): "x y".
    RegisterTestCommand("person-where", [pane, cards](const Args& a) -> std::string {
        CWnd* page = !a.empty() && a[0] == "cards" ? static_cast<CWnd*>(cards) : static_cast<CWnd*>(pane);
        if (!page || !page->GetSafeHwnd() || !page->IsWindowVisible()) return "not shown";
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
        for (int i = 0; i < pane->ToolBar().GetItemCount(); ++i)
            s += (i ? "," : "") + std::to_string(pane->ToolBar().GetItemData(i));
        return s;
    });
    RegisterTestCommand("person-tool", [pane](const Args& a) -> std::string {
        if (!pane) return "no page";
        const int index = pane->ToolBar().GetItemFromData(static_cast<unsigned long>(Number(a, 0)));
        if (index < 0) return "no item";
        pane->PostMessage(ZBM_TOOLBARCLICK, static_cast<WPARAM>(index));
        return "posted";
    });
    RegisterTestCommand("person-open", [pane](const Args& a) -> std::string {
        if (!pane || !pane->List()) return "no page";
        CRect r;
        if (!pane->List()->GetListCtrl().GetItemRect(Number(a, 0), &r, LVIR_BOUNDS)) return "no row";
        pane->List()->PostMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(r.left + 40, (r.top + r.bottom) / 2));
        return "posted";
    });
    // ---- the dialog on top ----
    RegisterTestCommand("person-dialog", [](const Args&) -> std::string {
        std::string name;
        return personnel::TopDialog(&name) ? name : "none";
    });
    RegisterTestCommand("person-set", [](const Args& a) -> std::string {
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
        d->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(::GetDlgItem(d->m_hWnd, id)));
        return "chosen";
    });
    RegisterTestCommand("person-check", [](const Args& a) -> std::string {
        CDialog* d = personnel::TopDialog();
        if (!d) return "no dialog";
        const int id = Number(a, 0);
        ::CheckDlgButton(d->m_hWnd, id, Number(a, 1) ? BST_CHECKED : BST_UNCHECKED);
        d->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(d->m_hWnd, id)));
        return "checked";
    });
    RegisterTestCommand("person-enabled", [](const Args& a) -> std::string {
        CDialog* d = personnel::TopDialog();
        return d ? (::IsWindowEnabled(::GetDlgItem(d->m_hWnd, Number(a, 0))) ? "1" : "0") : "no dialog";
    });
    RegisterTestCommand("person-click", [](const Args& a) -> std::string {
        CDialog* d = personnel::TopDialog();
        if (!d) return "no dialog";
        Press(d->m_hWnd, Number(a, 0));
        return "posted";
    });
    RegisterTestCommand("person-close", [](const Args&) -> std::string {
        CDialog* d = personnel::TopDialog();
        if (!d) return "no dialog";
        d->PostMessage(WM_CLOSE);
        return "posted";
    });
    RegisterTestCommand("person-tree-tick", [](const Args& a) -> std::string {
        std::string name;
        CDialog* d = personnel::TopDialog(&name);
        if (name == "sync") return TickTree(static_cast<CSyncDataDlg*>(d)->Tree(), a.empty() ? "" : a[0]);
        if (name == "station-choice") return TickTree(static_cast<CPreSyncDataDlg*>(d)->Tree(), a.empty() ? "" : a[0]);
        return "no tree";
    });
    RegisterTestCommand("person-results", [](const Args&) -> std::string {
        std::string name;
        CDialog* d = personnel::TopDialog(&name);
        if (name != "sync") return "no sync dialog";
        auto* sync = static_cast<CSyncDataDlg*>(d);
        std::wstring s = std::to_wstring(sync->ResultRows().size()) + (sync->Running() ? L" running" : L" idle");
        for (const std::wstring& row : sync->ResultRows()) s += L"; " + row;
        return kdx::WideToUtf8(s);
    });
    // The message box on top: its text; with an answer (ok, cancel, yes, no) it is pressed.
    RegisterTestCommand("person-box", [](const Args& a) -> std::string {
        HWND box = FindMessageBox();
        if (!box) return "none";
        const std::string text = WindowText(::GetDlgItem(box, 0xFFFF));
        if (!a.empty()) {
            const int id = a[0] == "ok" ? IDOK : a[0] == "cancel" ? IDCANCEL : a[0] == "yes" ? IDYES : IDNO;
            Press(box, id);
        }
        return "box " + text;
    });
    // ---- the device card list ----
    RegisterTestCommand("person-cards", [cards](const Args& a) -> std::string {
        if (!cards) return "no page";
        if (!a.empty()) {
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
    RegisterTestCommand("person-cards-click", [cards](const Args& a) -> std::string {
        if (!cards) return "no page";
        Press(cards->m_hWnd, Number(a, 0));
        return "posted";
    });
}
