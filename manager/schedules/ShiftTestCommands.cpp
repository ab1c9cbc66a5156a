// Test verbs of the shift editor's trees (docs/manager-attendance-schedules.md):
// what a tree of the open editor shows, and a click on one of its items
// queued as the display would deliver it (the editor hit-tests the cursor).
#include <cstdlib>
#include <string>
#include <vector>

#include "manager/schedules/WorkShiftPane.h"
#include "manager/shell/TestCommands.h"
#include "platform/base/codepage.h"
#include "platform/ui/commctrl_treeview.h"

namespace attendance {
namespace {

using Args = std::vector<std::string>;

HWND EditorTree(const Args& args) {
    CWnd* top = ModalEditors::Top();
    if (!top || args.empty()) return nullptr;
    return ::GetDlgItem(top->GetSafeHwnd(), std::atoi(args[0].c_str()));
}

HTREEITEM RootItem(HWND tree, int index) {
    HTREEITEM item = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    for (; item && index > 0; --index)
        item = reinterpret_cast<HTREEITEM>(
            ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
    return item;
}

// "enabled|disabled <count> | text=check / ..." with check 1 ticked, 0 not.
std::string TreeState(HWND tree) {
    std::string out = ::IsWindowEnabled(tree) ? "enabled" : "disabled";
    std::string items;
    int count = 0;
    for (HTREEITEM item = RootItem(tree, 0); item;
         item = reinterpret_cast<HTREEITEM>(
             ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        wchar_t text[128] = {};
        TVITEMW tv{};
        tv.mask = TVIF_TEXT | TVIF_STATE | TVIF_HANDLE;
        tv.hItem = item;
        tv.stateMask = TVIS_STATEIMAGEMASK;
        tv.pszText = text;
        tv.cchTextMax = 128;
        ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        items += (count++ ? " / " : "") + kdx::WideToUtf8(text) + "=" + ((tv.state >> 12) == 2 ? "1" : "0");
    }
    return out + " " + std::to_string(count) + " | " + items;
}

// The point of an item's label, or of its check box (found by hit test).
bool ItemPoint(HWND tree, HTREEITEM item, bool box, POINT* point) {
    RECT rect{};
    *reinterpret_cast<HTREEITEM*>(&rect) = item;
    if (!::SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect))) return false;
    const int y = (rect.top + rect.bottom) / 2;
    if (!box) {
        *point = {rect.left + 2, y};
        return true;
    }
    for (int x = 0; x < rect.left; ++x) {
        TVHITTESTINFO hit{{x, y}, 0, nullptr};
        if (reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))) == item &&
            (hit.flags & TVHT_ONITEMSTATEICON)) {
            *point = {x + 2, y};
            return true;
        }
    }
    return false;
}

}  // namespace

void RegisterShiftTestCommands() {
    kdxtest::RegisterTestCommand("sched-tree", [](const Args& args) -> std::string {
        HWND tree = EditorTree(args);
        return tree ? TreeState(tree) : "no tree";
    });
    // "sched-tree-click <control> <item> [box]": a left click on the item's
    // label, or on its check box.
    kdxtest::RegisterTestCommand("sched-tree-click", [](const Args& args) -> std::string {
        HWND tree = args.size() >= 2 ? EditorTree(args) : nullptr;
        if (!tree) return "no tree";
        HTREEITEM item = RootItem(tree, std::atoi(args[1].c_str()));
        POINT point{};
        if (!item || !ItemPoint(tree, item, args.size() > 2 && args[2] == "box", &point)) return "no item";
        kdxtest::ClickInWindow(tree, point);
        return "clicked";
    });
}

}  // namespace attendance
