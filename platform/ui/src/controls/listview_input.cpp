// The list view's mouse (selection, check boxes, clicks, drag start), keys
// (moving the focus and selection, Space, typing to find) and info tips.
#include <algorithm>

#include "platform/ui/src/controls/cc_util.h"
#include "platform/ui/src/controls/listview_internal.h"

namespace kdx::ui::lv {
namespace {

// The pointer must be more than this many pixels from the press point on either axis before a
// press becomes a drag: 4 pixels away is still a click, 5 starts the drag.
constexpr int kDragDistance = 4;
constexpr DWORD kSearchPauseMs = 1000;
constexpr int kTipRoom = 1024;

// GetKeyState sets the high bit of a signed SHORT while a key is down, so "down" reads as
// negative.
bool Shift() { return GetKeyState(VK_SHIFT) < 0; }
bool Control() { return GetKeyState(VK_CONTROL) < 0; }

}  // namespace

// ---- mouse ----------------------------------------------------------------------------------------
void OnButtonDown(ListView& lv, POINT pt, WPARAM keys, bool right, bool dbl) {
    const HWND hwnd = lv.hwnd;
    HideTip(lv);
    if (GetFocus() != hwnd) {
        SetFocus(hwnd);
        // SetFocus sends its messages before it returns, and their handlers may destroy the list,
        // so `lv` must not be touched until Alive has confirmed it.
        if (!Alive(hwnd, &lv)) return;
    }
    UINT flags = 0;
    int column = -1;
    const int row = HitTest(lv, pt, &flags, &column);
    // HitTest can report a column without a row, so `sub` may be valid while `row` is -1. It is
    // the column's sub-item, not its display position.
    const int sub = column >= 0 ? lv.model.ColumnAt(column).subItem : -1;
    if (dbl) {
        // The first click of the pair selected the row already.
        if (!right && row >= 0 && (flags & LVHT_ONITEMSTATEICON) && Checkboxes(lv)) ToggleCheck(lv, row);
        if (!Alive(hwnd, &lv)) return;
        NotifyItem(lv, right ? NM_RDBLCLK : NM_DBLCLK, row, sub, pt);
        if (!right && row >= 0 && Alive(hwnd, &lv)) NotifyItem(lv, LVN_ITEMACTIVATE, row, sub, pt);
        return;
    }
    lv.deferSelect = false;
    if (row >= 0 && !right && (flags & LVHT_ONITEMSTATEICON) && Checkboxes(lv)) {
        ToggleCheck(lv, row);
    } else if (row >= 0) {
        // The order of the cases matters. Control is tested before Shift, so Control+Shift toggles
        // the row, and a single-selection list falls past both to SelectOnly. A right press
        // ignores both keys, and on one of several selected rows it only moves the focus.
        const bool selected = (lv.model.At(row).state & LVIS_SELECTED) != 0;
        if (!right && (keys & MK_CONTROL) && !SingleSel(lv)) {
            SetState(lv, row, (selected ? 0u : LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            if (Alive(hwnd, &lv)) lv.mark = row;
        } else if (!right && (keys & MK_SHIFT) && !SingleSel(lv) && lv.mark >= 0) {
            SelectRange(lv, lv.mark, row);
        } else if (selected && lv.model.CountWithState(LVIS_SELECTED) > 1) {
            // Keeps the selection for a drag; a plain click narrows it on release.
            lv.deferSelect = !right;
            SetState(lv, row, LVIS_FOCUSED, LVIS_FOCUSED);
        } else {
            SelectOnly(lv, row);
        }
    } else if (!(keys & (MK_CONTROL | MK_SHIFT))) {
        // A press on empty space clears the selection without asking for the focus to move;
        // holding Control or Shift leaves the selection alone.
        SelectOnly(lv, -1, false);
    }
    if (!Alive(hwnd, &lv)) return;
    // The press is recorded even for row -1: OnButtonUp then still reports a click, while
    // OnMouseMove refuses to start a drag from it.
    lv.pressItem = row;
    lv.pressSub = sub;
    lv.pressAt = pt;
    lv.pressRight = right;
    SetCapture(hwnd);
}

void OnMouseMove(ListView& lv, POINT pt, WPARAM keys) {
    const HWND hwnd = lv.hwnd;
    // One tracking request is made at a time. OnHover clears `tracking`, so the next move asks for
    // another hover.
    if ((lv.exStyle & LVS_EX_INFOTIP) && !lv.tracking) {
        TRACKMOUSEEVENT tme{sizeof tme, TME_HOVER | TME_LEAVE, hwnd, HOVER_DEFAULT};
        TrackMouseEvent(&tme);
        lv.tracking = true;
    }
    if (lv.tipItem >= 0) {
        UINT flags = 0;
        if (HitTest(lv, pt, &flags, nullptr) != lv.tipItem) HideTip(lv);
    }
    if (GetCapture() != hwnd || lv.pressItem < 0) return;
    const bool held = (keys & (lv.pressRight ? MK_RBUTTON : MK_LBUTTON)) != 0;
    if (!held || (std::abs(pt.x - lv.pressAt.x) <= kDragDistance && std::abs(pt.y - lv.pressAt.y) <= kDragDistance))
        return;
    // A drag: the press ends here and the parent takes over.
    const int row = lv.pressItem;
    // The press is copied out first, because the fields are reset before the capture goes and the
    // parent is told.
    const POINT at = lv.pressAt;
    const bool right = lv.pressRight;
    lv.pressItem = -1;
    lv.deferSelect = false;
    // ReleaseCapture sends WM_CAPTURECHANGED before it returns; `releasing` lets OnCaptureLost
    // tell this release from a capture taken away by something else.
    lv.releasing = true;
    ReleaseCapture();
    lv.releasing = false;
    NMLISTVIEW nm{};
    nm.iItem = row;
    nm.ptAction = at;
    // Rows may have been deleted since the press, so the row is checked before its data is read.
    nm.lParam = lv.model.Valid(row) ? lv.model.At(row).lParam : 0;
    cc::Notify(hwnd, right ? LVN_BEGINRDRAG : LVN_BEGINDRAG, &nm.hdr);
}

void OnButtonUp(ListView& lv, POINT pt, bool right) {
    const HWND hwnd = lv.hwnd;
    // Once a drag has begun the capture is gone, so the button's release ends here and no click
    // follows the drag.
    if (GetCapture() != hwnd || right != lv.pressRight) return;
    const int row = lv.pressItem;
    const int sub = lv.pressSub;
    const bool narrow = lv.deferSelect;
    lv.pressItem = -1;
    lv.deferSelect = false;
    lv.releasing = true;
    ReleaseCapture();
    lv.releasing = false;
    // This is the narrowing that OnButtonDown put off: no drag came, so the pressed row alone
    // stays selected. The row is checked again because the model may have shrunk meanwhile.
    if (narrow && lv.model.Valid(row)) {
        SelectOnly(lv, row);
        if (!Alive(hwnd, &lv)) return;
    }
    const LRESULT handled = NotifyItem(lv, right ? NM_RCLICK : NM_CLICK, row, sub, lv.pressAt);
    if (!Alive(hwnd, &lv)) return;
    if (!right && row >= 0 && (lv.exStyle & LVS_EX_ONECLICKACTIVATE)) NotifyItem(lv, LVN_ITEMACTIVATE, row, sub, pt);
    if (right && !handled && Alive(hwnd, &lv)) {
        // As the original: an unhandled right click asks for a context menu.
        POINT screen = pt;
        ClientToScreen(hwnd, &screen);
        SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(screen.x, screen.y));
    }
}

void OnCaptureLost(ListView& lv) {
    if (lv.releasing) return;
    lv.pressItem = -1;
    lv.deferSelect = false;
}

// ---- keys ---------------------------------------------------------------------------------------------
void OnKeyDown(ListView& lv, UINT vk) {
    const HWND hwnd = lv.hwnd;
    NMLVKEYDOWN kd{};
    kd.wVKey = static_cast<WORD>(vk);
    cc::Notify(hwnd, LVN_KEYDOWN, &kd.hdr);
    if (!Alive(hwnd, &lv)) return;
    // The rows are counted after LVN_KEYDOWN, since the parent may add or delete some while
    // handling it.
    const int n = lv.model.Count();
    if (n == 0) return;
    const int cur = lv.focus >= 0 ? lv.focus : -1;
    // A page is one row less than fits, so one row stays in view as context: with 10 full rows,
    // Page Down moves by 9. With a single row it still moves by 1.
    const int page = std::max(1, RowsPerPage(lv) - 1);
    int target = -1;
    switch (vk) {
    // Without a focused row, these four keys go to row 0; otherwise the target is clamped to
    // 0..n-1, so no key wraps round.
    case VK_UP: target = cur < 0 ? 0 : std::max(0, cur - 1); break;
    case VK_DOWN: target = cur < 0 ? 0 : std::min(n - 1, cur + 1); break;
    case VK_PRIOR: target = cur < 0 ? 0 : std::max(0, cur - page); break;
    case VK_NEXT: target = cur < 0 ? 0 : std::min(n - 1, cur + page); break;
    case VK_HOME: target = 0; break;
    case VK_END: target = n - 1; break;
    case VK_SPACE:
        if (cur < 0) return;
        if (Checkboxes(lv)) {
            ToggleCheck(lv, cur);
        } else if (Control() && !SingleSel(lv)) {
            const bool selected = (lv.model.At(cur).state & LVIS_SELECTED) != 0;
            SetState(lv, cur, selected ? 0u : LVIS_SELECTED, LVIS_SELECTED);
        } else {
            SelectOnly(lv, cur);
        }
        return;
    case VK_RETURN:
        cc::NotifyCode(hwnd, NM_RETURN);
        if (Alive(hwnd, &lv) && cur >= 0) NotifyItem(lv, LVN_ITEMACTIVATE, cur, 0, POINT{0, 0});
        return;
    default: return;
    }
    if (Shift() && !SingleSel(lv) && lv.mark >= 0) {
        // The mark is saved and put back so that it stays the anchor: with the mark at 3,
        // Shift+Down twice gives 3..4 and then 3..5.
        const int mark = lv.mark;
        SelectRange(lv, mark, target);
        if (Alive(hwnd, &lv)) lv.mark = mark;
    } else if (Control() && !SingleSel(lv)) {
        // Control moves only the focus; Control+Space can then toggle the row reached.
        SetState(lv, target, LVIS_FOCUSED, LVIS_FOCUSED);
    } else {
        SelectOnly(lv, target);
    }
    if (Alive(hwnd, &lv)) EnsureVisible(lv, target);
}

void OnChar(ListView& lv, wchar_t ch) {
    if (ch < L' ' || lv.model.Count() == 0) return;
    const DWORD now = GetTickCount();
    // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100
    // gives 512 ms, which continues the same search.
    if (now - lv.searchTime > kSearchPauseMs) lv.search.clear();
    lv.searchTime = now;
    if (lv.search.size() < 64) lv.search.push_back(ch);
    // A first letter looks after the focused row; a longer prefix from it.
    const int from = lv.search.size() == 1 ? lv.focus : lv.focus - 1;
    LVFINDINFOW fi{LVFI_PARTIAL | LVFI_WRAP, lv.search.c_str(), 0, {}, 0};
    const int found = lv.model.Find(fi, from);
    if (found < 0) return;
    const HWND hwnd = lv.hwnd;
    SelectOnly(lv, found);
    if (Alive(hwnd, &lv)) EnsureVisible(lv, found);
}

// ---- info tips ------------------------------------------------------------------------------------------
void HideTip(ListView& lv) {
    // `tipItem` doubles as the record that a tip is showing, so calling this without one does
    // nothing.
    if (lv.tipItem < 0) return;
    lv.tipItem = -1;
    lv.tip.Hide(lv.hwnd);
}

void OnHover(ListView& lv, POINT pt) {
    const HWND hwnd = lv.hwnd;
    lv.tracking = false;
    if (!(lv.exStyle & LVS_EX_INFOTIP) || GetCapture() == hwnd) return;
    UINT flags = 0;
    int column = -1;
    const int row = HitTest(lv, pt, &flags, &column);
    if (row < 0 || row == lv.tipItem) return;
    const std::wstring text = ItemText(lv, row, 0);
    // ItemText may ask the parent for the text, and its handler may destroy the list or delete the
    // row.
    if (!Alive(hwnd, &lv) || !lv.model.Valid(row)) return;
    wchar_t buffer[kTipRoom] = {};
    // The buffer starts out with the row's own text, so a parent that leaves it alone gets that as
    // the tip; one that empties it gets no tip.
    cc::CopyText(text, buffer, kTipRoom);
    NMLVGETINFOTIPW tip{};
    tip.pszText = buffer;
    tip.cchTextMax = kTipRoom;
    tip.iItem = row;
    tip.iSubItem = 0;
    tip.lParam = lv.model.At(row).lParam;
    cc::Notify(hwnd, LVN_GETINFOTIPW, &tip.hdr);
    if (!Alive(hwnd, &lv)) return;
    // The parent has written to the buffer, so the terminator is forced before the text is read as
    // a string.
    buffer[kTipRoom - 1] = 0;
    if (!buffer[0]) return;
    POINT at = pt;
    ClientToScreen(hwnd, &at);
    lv.tip.Show(hwnd, buffer, POINT{at.x, at.y + 20});
    lv.tipItem = row;
}

}  // namespace kdx::ui::lv
