// "SysListView32" in report mode: the LVM_ messages, the notifications the
// rows and columns send, the header's notifications turned into the list's,
// and the window procedure. Painting and input live beside it
// (listview_paint.cpp, listview_input.cpp).
//
// Other views (LVS_ICON, LVS_SMALLICON, LVS_LIST) are shown as the report
// without its header; no program uses them.
//
// Sections: state and helpers / items / columns / sorting / messages /
//           header notifications / window procedure
#include <algorithm>
#include <cwchar>
#include <utility>

#include "platform/ui/src/controls/builtin_classes.h"
#include "platform/ui/src/controls/cc_util.h"
#include "platform/ui/src/controls/control_util.h"
#include "platform/ui/src/controls/listview_internal.h"

namespace kdx::ui::lv {

// ---- state and helpers --------------------------------------------------------------------------
ListView* Get(HWND hwnd) { return ctl::StateOf<ListView>(hwnd); }
// Reads the style from the window on each call and keeps no copy, so a style changed with
// SetWindowLongPtrW counts from the next question on.
DWORD StyleOf(const ListView& lv) { return static_cast<DWORD>(GetWindowLongPtrW(lv.hwnd, GWL_STYLE)); }
// Asked after a notification, because the parent's handler may destroy the list and free its
// state. lv is compared here and not dereferenced, so a stale pointer may be passed. The handle
// has to be saved in a local before the notification, since reading lv.hwnd afterwards would
// itself touch freed memory.
bool Alive(HWND hwnd, const ListView* lv) { return IsWindow(hwnd) && Get(hwnd) == lv; }

namespace {

// Counted in wide characters with the terminator included. It sizes the stack buffer offered to
// the parent and also caps how much of a text the parent points at is read.
constexpr int kDispTextRoom = 1024;
// Given to the header as its child window id when OnCreate creates it.
constexpr int kHeaderId = 0;

// Sends one NMLISTVIEW and returns the parent's answer, which means a veto for LVN_ITEMCHANGING
// and "skip the rows" for LVN_DELETEALLITEMS. A row outside the model, such as the -1 used for the
// whole list, goes out with lParam 0. The handler may delete rows or destroy the list, so callers
// test Alive and the row again before they go on.
LRESULT NotifyList(ListView& lv, UINT code, int row, int subItem, UINT changed, UINT newState, UINT oldState) {
    NMLISTVIEW nm{};
    nm.iItem = row;
    nm.iSubItem = subItem;
    nm.uChanged = changed;
    nm.uNewState = newState;
    nm.uOldState = oldState;
    nm.lParam = lv.model.Valid(row) ? lv.model.At(row).lParam : 0;
    return cc::Notify(lv.hwnd, code, &nm.hdr);
}

}  // namespace

// The variant for mouse and activation notifications, which carry a point and the modifier keys.
// GetKeyState returns a negative value while a key is down, and it reports the keys as they were
// for the message being handled, not as they are at this instant.
LRESULT NotifyItem(ListView& lv, UINT code, int row, int subItem, POINT at) {
    NMITEMACTIVATE nm{};
    nm.iItem = row;
    nm.iSubItem = subItem;
    nm.ptAction = at;
    nm.lParam = lv.model.Valid(row) ? lv.model.At(row).lParam : 0;
    if (GetKeyState(VK_SHIFT) < 0) nm.uKeyFlags |= LVKF_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0) nm.uKeyFlags |= LVKF_CONTROL;
    if (GetKeyState(VK_MENU) < 0) nm.uKeyFlags |= LVKF_ALT;
    return cc::Notify(lv.hwnd, code, &nm.hdr);
}

// A stored text is returned directly; a callback text is asked from the parent anew each time and
// is not kept. What the request needs is read from the row before the notification, and neither
// the row nor lv is touched after it, so this function itself copes with a handler that deletes
// the row. Callers that go on using lv or a row still have to look after themselves.
std::wstring ItemText(ListView& lv, int row, int subItem) {
    if (!lv.model.Valid(row)) return {};
    const Item& it = lv.model.At(row);
    if (!it.IsCallback(subItem)) return it.Text(subItem);
    wchar_t buffer[kDispTextRoom] = {};
    NMLVDISPINFOW di{};
    di.item.mask = LVIF_TEXT;
    di.item.iItem = row;
    di.item.iSubItem = subItem;
    di.item.pszText = buffer;
    di.item.cchTextMax = kDispTextRoom;
    di.item.lParam = it.lParam;
    cc::Notify(lv.hwnd, LVN_GETDISPINFOW, &di.hdr);
    // A parent that clears the pointer, or answers with the callback marker once more, gets an
    // empty text. The marker is not an address and must not be read as a string.
    if (!di.item.pszText || di.item.pszText == LPSTR_TEXTCALLBACKW) return {};
    // The parent may point at a text of its own; it is read to its end or
    // the room a display text has, never further.
    return std::wstring(di.item.pszText, wcsnlen(di.item.pszText, kDispTextRoom));
}

// The path by which selection, focus and check changes reach a row once it is in the list, with
// the parent asked before and told after. True means the row has the wanted state, even if nothing
// had to change. False means an unknown row, a refusal by the parent, or a list destroyed in a
// handler; a caller that must tell these apart asks Alive.
bool SetState(ListView& lv, int row, UINT state, UINT mask) {
    if (!lv.model.Valid(row)) return false;
    const HWND hwnd = lv.hwnd;
    const UINT old = lv.model.At(row).state;
    // Bits outside the mask keep their value. With old = LVIS_SELECTED (2), state = LVIS_FOCUSED
    // (1) and mask = 1, the result is (2 & ~1) | (1 & 1) = 3, so the row is focused and still
    // selected.
    const UINT next = (old & ~mask) | (state & mask);
    // No change means no notifications, which also spares the parent repeated messages when
    // SelectRange walks over rows that already fit.
    if (next == old) return true;
    // One focused row; with LVS_SINGLESEL one selected row.
    if ((next & LVIS_FOCUSED) && !(old & LVIS_FOCUSED) && lv.focus >= 0 && lv.focus != row)
        if (!SetState(lv, lv.focus, 0, LVIS_FOCUSED) || !Alive(hwnd, &lv)) return false;
    // The recursive calls here and above only clear a bit, so they cannot enter these two branches
    // again and the recursion ends after one level. The search goes on from the row just cleared,
    // so a row that was passed is not visited twice.
    if ((next & LVIS_SELECTED) && !(old & LVIS_SELECTED) && SingleSel(lv))
        for (int other = lv.model.NextWithState(-1, LVIS_SELECTED); other >= 0;
             other = lv.model.NextWithState(other, LVIS_SELECTED))
            if (other != row && (!SetState(lv, other, 0, LVIS_SELECTED) || !Alive(hwnd, &lv))) return false;
    // Clearing the other rows ran the parent's handlers, which may have deleted rows, so the index
    // has to be tested again before At uses it.
    if (!lv.model.Valid(row)) return false;
    const UINT before = lv.model.At(row).state;
    // A nonzero answer refuses the change. It must be asked before the state is written, so that a
    // refusal leaves this row as it was.
    if (NotifyList(lv, LVN_ITEMCHANGING, row, 0, LVIF_STATE, next, before)) return false;
    if (!Alive(hwnd, &lv) || !lv.model.Valid(row)) return false;
    lv.model.At(row).state = next;
    // lv.focus mirrors the one row that has LVIS_FOCUSED, with -1 for none. It is updated together
    // with the bit and before LVN_ITEMCHANGED, so a handler that asks for the focused row gets an
    // answer that agrees with the row states.
    if (next & LVIS_FOCUSED)
        lv.focus = row;
    else if (lv.focus == row)
        lv.focus = -1;
    InvalidateRow(lv, row);
    NotifyList(lv, LVN_ITEMCHANGED, row, 0, LVIF_STATE, next, before);
    return Alive(hwnd, &lv);
}

// The other rows are cleared first, and the first refusal stops the whole operation. Selection and
// focus of the new row go into one SetState call, so the parent sees one change and not two. The
// mark moves last and only on success, so a refused selection keeps the old anchor.
void SelectOnly(ListView& lv, int row, bool focusIt) {
    const HWND hwnd = lv.hwnd;
    for (int other = lv.model.NextWithState(-1, LVIS_SELECTED); other >= 0;
         other = lv.model.NextWithState(other, LVIS_SELECTED))
        if (other != row && (!SetState(lv, other, 0, LVIS_SELECTED) || !Alive(hwnd, &lv))) return;
    if (!lv.model.Valid(row)) return;
    const UINT bits = LVIS_SELECTED | (focusIt ? LVIS_FOCUSED : 0u);
    if (!SetState(lv, row, bits, bits)) return;
    lv.mark = row;
}

// Makes the selection exactly the rows between the two ends, in either order: from 5 to 2 selects
// rows 2 to 5, clears the rest and puts the focus on 2. lv.mark is left alone, so the next range
// can start from the same anchor.
void SelectRange(ListView& lv, int from, int to) {
    const HWND hwnd = lv.hwnd;
    const int lo = std::min(from, to), hi = std::max(from, to);
    // Count is read again on each pass because a handler may delete rows during the walk.
    for (int i = 0; i < lv.model.Count(); ++i) {
        const bool want = i >= lo && i <= hi;
        if (!SetState(lv, i, want ? LVIS_SELECTED : 0u, LVIS_SELECTED) || !Alive(hwnd, &lv)) return;
    }
    SetState(lv, to, LVIS_FOCUSED, LVIS_FOCUSED);
}

// The state image index sits in bits 12 to 15 of the state, where 1 is unchecked and 2 is checked.
// A state of 0x2000 gives 0x2000 >> 12 = 2 and turns into 0x1000; any other index, including 0 for
// no box yet, turns into 2. Going through SetState lets the parent refuse the click and hear of
// the change.
void ToggleCheck(ListView& lv, int row) {
    if (!lv.model.Valid(row)) return;
    const UINT index = (lv.model.At(row).state & LVIS_STATEIMAGEMASK) >> 12;
    SetState(lv, row, INDEXTOSTATEIMAGEMASK(index == 2 ? 1 : 2), LVIS_STATEIMAGEMASK);
}

namespace {

// ---- items -------------------------------------------------------------------------------------------
void ApplyText(Item& it, const LVITEMW& in) {
    if (in.mask & LVIF_TEXT) it.SetText(in.iSubItem, in.pszText);
}

// The caller's index counts unless the list has a sort style and a real text is given; a callback
// text is not known yet and so cannot be compared. In a sorted list iItem is ignored, and callers
// must use the index that is returned.
int InsertPosition(ListView& lv, const LVITEMW& in) {
    const DWORD style = StyleOf(lv);
    if (!(style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) || !(in.mask & LVIF_TEXT) ||
        in.pszText == LPSTR_TEXTCALLBACKW)
        return in.iItem;
    const std::wstring text = cc::TextFrom(in.pszText);
    const bool down = (style & LVS_SORTDESCENDING) != 0;
    // After its equals, as a sorted list box places a new item.
    int lo = 0, hi = lv.model.Count();
    // Binary search, which relies on the rows being in order already. Inserting "b" into a, b, b,
    // d: mid 2 is equal, so lo becomes 3; mid 3 is "d", so hi becomes 3; the result is 3, behind
    // both equals. Descending order flips the comparison and still moves past equals.
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const int c = CompareNoCase(lv.model.At(mid).Text(0), text);
        if (down ? c >= 0 : c <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Returns the index where the row landed, or -1. Only whole rows are inserted; the texts of
// sub-items follow through SetItem.
LRESULT InsertItem(ListView& lv, const LVITEMW* in) {
    if (!in || in->iSubItem != 0 || in->iItem < 0) return -1;
    Item it;
    it.SetText(0, (in->mask & LVIF_TEXT) ? in->pszText : nullptr);
    if (in->mask & LVIF_PARAM) it.lParam = in->lParam;
    if (in->mask & LVIF_IMAGE) it.image = in->iImage;
    if (in->mask & LVIF_INDENT) it.indent = std::max(0, in->iIndent);
    // Focus and selection are held back from the new row and applied through SetState at the end.
    // Written here directly, they would bypass the rule of one focused row, the single selection
    // and the parent's say in the change.
    const UINT given = (in->mask & LVIF_STATE) ? (in->state & in->stateMask) : 0;
    it.state = given & ~(LVIS_FOCUSED | LVIS_SELECTED);
    // With checkboxes, a row that brings no state image starts unchecked (index 1, state 0x1000),
    // since index 0 stands for no box at all.
    if (Checkboxes(lv) && !(it.state & LVIS_STATEIMAGEMASK)) it.state |= INDEXTOSTATEIMAGEMASK(1);
    const int at = lv.model.Insert(InsertPosition(lv, *in), std::move(it));
    if (at < 0) return -1;
    // Indexes at or behind the insertion point move with their rows: with the focus on row 3, an
    // insertion at 1 makes it 4, while an insertion at 4 leaves it. The -1 for none stays, because
    // at is never negative here.
    if (lv.focus >= at) ++lv.focus;
    if (lv.mark >= at) ++lv.mark;
    if (lv.hot >= at) ++lv.hot;
    Layout(lv);
    InvalidateAll(lv);
    const HWND hwnd = lv.hwnd;
    NotifyList(lv, LVN_INSERTITEM, at, 0, 0, 0, 0);
    // The LVN_INSERTITEM handler may have destroyed the list or removed the row, so both are
    // tested before the held-back bits are set.
    if (Alive(hwnd, &lv) && (given & (LVIS_FOCUSED | LVIS_SELECTED)) && lv.model.Valid(at))
        SetState(lv, at, given, LVIS_FOCUSED | LVIS_SELECTED);
    return at;
}

// Brings the remembered indexes in line after the row has left the model. After erasing row 2, an
// index of 2 becomes -1, 5 becomes 4, and 1 stays.
void Removed(ListView& lv, int row) {
    auto shift = [row](int& i) {
        if (i == row)
            i = -1;
        else if (i > row)
            --i;
    };
    shift(lv.focus);
    shift(lv.mark);
    shift(lv.hot);
    if (lv.pressItem >= 0) shift(lv.pressItem);
    // Any removal can put another row under the tip, so an open tip is hidden whichever row was
    // erased.
    if (lv.tipItem >= 0) HideTip(lv);
}

bool DeleteItem(ListView& lv, int row) {
    if (!lv.model.Valid(row)) return false;
    const HWND hwnd = lv.hwnd;
    // Sent while the row is still in the model, so the handler gets its lParam and can free what
    // hangs on it. The handler may itself change the list, hence the tests that follow before
    // anything is erased.
    NotifyList(lv, LVN_DELETEITEM, row, 0, 0, 0, 0);
    if (!Alive(hwnd, &lv) || !lv.model.Valid(row)) return false;
    lv.model.Erase(row);
    Removed(lv, row);
    Layout(lv);
    InvalidateAll(lv);
    return true;
}

// Clears the model only after the announcements, so handlers can still read the rows. An empty
// list succeeds without a notification. The only failure is a list destroyed by one of the
// handlers.
bool DeleteAll(ListView& lv) {
    const HWND hwnd = lv.hwnd;
    if (lv.model.Count() == 0) return true;
    // TRUE from the parent spares it one LVN_DELETEITEM per row.
    const bool quiet = NotifyList(lv, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0) != 0;
    if (!Alive(hwnd, &lv)) return false;
    if (!quiet)
        for (int row = 0; row < lv.model.Count(); ++row) {
            // The rows stay in place while they are announced, so each one is reported under its
            // own index and not as row 0 again and again.
            NotifyList(lv, LVN_DELETEITEM, row, 0, 0, 0, 0);
            if (!Alive(hwnd, &lv)) return false;
        }
    lv.model.Clear();
    // No row is left for these indexes to name. They and the scroll position are reset before
    // Layout runs on the empty list.
    lv.focus = lv.mark = lv.hot = lv.pressItem = -1;
    HideTip(lv);
    lv.top = 0;
    Layout(lv);
    InvalidateAll(lv);
    return true;
}

// LVM_SETITEM: texts of any sub-item; data, image, indent and state of row items.
bool SetItem(ListView& lv, const LVITEMW* in) {
    if (!in || !lv.model.Valid(in->iItem) || in->iSubItem < 0 || in->iSubItem >= Model::kMaxColumns) return false;
    const HWND hwnd = lv.hwnd;
    const int row = in->iItem;
    // These fields share one LVN_ITEMCHANGING and LVN_ITEMCHANGED pair. State is left out because
    // SetState sends a pair of its own, so a call that sets both text and state is announced
    // twice.
    UINT changed = in->mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_INDENT);
    if (in->iSubItem > 0) changed &= LVIF_TEXT | LVIF_IMAGE;
    if (changed) {
        // A refusal ends the whole call: the state part further down is not tried either.
        if (NotifyList(lv, LVN_ITEMCHANGING, row, in->iSubItem, changed, 0, 0)) return false;
        if (!Alive(hwnd, &lv) || !lv.model.Valid(row)) return false;
        // The reference is fetched only after the notification, since a handler that inserts or
        // deletes rows could leave an earlier one pointing at the wrong place.
        Item& it = lv.model.At(row);
        ApplyText(it, *in);
        if (in->iSubItem == 0) {
            if (changed & LVIF_IMAGE) it.image = in->iImage;
            if (changed & LVIF_PARAM) it.lParam = in->lParam;
            if (changed & LVIF_INDENT) it.indent = std::max(0, in->iIndent);
        }
        InvalidateRow(lv, row);
        NotifyList(lv, LVN_ITEMCHANGED, row, in->iSubItem, changed, 0, 0);
        if (!Alive(hwnd, &lv)) return false;
    }
    // State belongs to the row, so it is ignored for sub-items. The result is that of SetState,
    // which means a text already stored stays even if the parent refuses the state.
    if ((in->mask & LVIF_STATE) && in->iSubItem == 0) return SetState(lv, row, in->state, in->stateMask);
    return true;
}

bool GetItem(ListView& lv, LVITEMW* out) {
    if (!out || !lv.model.Valid(out->iItem)) return false;
    const Item& it = lv.model.At(out->iItem);
    if (out->mask & LVIF_TEXT) cc::CopyText(ItemText(lv, out->iItem, out->iSubItem), out->pszText, out->cchTextMax);
    if (!lv.model.Valid(out->iItem)) return false;
    if (out->mask & LVIF_STATE) out->state = it.state & out->stateMask;
    if (out->mask & LVIF_PARAM) out->lParam = it.lParam;
    if (out->mask & LVIF_IMAGE) out->iImage = it.image;
    if (out->mask & LVIF_INDENT) out->iIndent = it.indent;
    return true;
}

// Searches for a row that has every requested state, beginning next to start and not at it. Start
// -1 therefore begins at row 0, and without state flags the direct neighbour matches. With
// LVNI_ABOVE the search runs upwards, and a start beyond the end is pulled back: start 100 in a
// list of 10 begins at row 9. The result is -1 when nothing matches.
int NextItem(ListView& lv, int start, UINT flags) {
    UINT state = 0;
    if (flags & LVNI_SELECTED) state |= LVIS_SELECTED;
    if (flags & LVNI_FOCUSED) state |= LVIS_FOCUSED;
    if (flags & LVNI_CUT) state |= LVIS_CUT;
    if (flags & LVNI_DROPHILITED) state |= LVIS_DROPHILITED;
    const int n = lv.model.Count();
    auto matches = [&](int i) { return (lv.model.At(i).state & state) == state; };
    if (flags & LVNI_ABOVE) {
        for (int i = std::min(start, n) - 1; i >= 0; --i)
            if (matches(i)) return i;
        return -1;
    }
    for (int i = std::max(start + 1, 0); i < n; ++i)
        if (matches(i)) return i;
    return -1;
}

// ---- columns -----------------------------------------------------------------------------------------
HDITEMW HeaderItemFrom(const LVCOLUMNW& in, int index) {
    // Carries over just the fields the caller's mask names, so SetColumn leaves the rest of the
    // header item as it is. The text pointer is borrowed from the caller, so the result is meant
    // for sending at once and not for keeping.
    HDITEMW hd{};
    if (in.mask & LVCF_TEXT) {
        hd.mask |= HDI_TEXT;
        hd.pszText = in.pszText;
    }
    if (in.mask & LVCF_WIDTH) {
        hd.mask |= HDI_WIDTH;
        hd.cxy = std::max(0, in.cx);
    }
    if (in.mask & LVCF_FMT) {
        hd.mask |= HDI_FORMAT;
        // The first column's text is always left-aligned, as on the original.
        const int align = index == 0 ? LVCFMT_LEFT : (in.fmt & LVCFMT_JUSTIFYMASK);
        // The alignment bits can be passed on unchanged because LVCFMT_ and HDF_ use the same
        // values: left 0, right 1, center 2.
        hd.fmt = HDF_STRING | align | ((in.fmt & LVCFMT_IMAGE) ? HDF_IMAGE : 0);
    }
    if (in.mask & LVCF_IMAGE) {
        hd.mask |= HDI_IMAGE;
        hd.iImage = in.iImage;
    }
    return hd;
}

// A column lives twice: text, format and sub-item in the model, and as an item of the header,
// which gets the width. Both must receive the same index, so the one returned by the model is used
// from here on and not the one asked for.
LRESULT InsertColumn(ListView& lv, int at, const LVCOLUMNW* in) {
    if (!in || at < 0) return -1;
    Column col;
    col.text = (in->mask & LVCF_TEXT) ? cc::TextFrom(in->pszText) : L"";
    col.fmt = (in->mask & LVCF_FMT) ? in->fmt : LVCFMT_LEFT;
    col.image = (in->mask & LVCF_IMAGE) ? in->iImage : -1;
    const int index = lv.model.InsertColumn(at, col);
    if (index < 0) return -1;
    // Without an explicit sub-item, the column shows the one with its own index. Column and
    // sub-item are otherwise independent numbers, which is why other code looks the sub-item up
    // and does not assume they are equal.
    lv.model.ColumnAt(index).subItem = (in->mask & LVCF_SUBITEM) ? in->iSubItem : index;
    if (index == 0) lv.model.ColumnAt(index).fmt &= ~LVCFMT_JUSTIFYMASK;
    HDITEMW hd = HeaderItemFrom(*in, index);
    // A new header item needs a width and a format even if the caller named neither; the defaults
    // are 60 pixels and left-aligned text. SetColumn does not do this, since there a missing field
    // means "leave it".
    hd.mask |= HDI_WIDTH | HDI_FORMAT;
    if (!(in->mask & LVCF_WIDTH)) hd.cxy = 60;
    if (!(in->mask & LVCF_FMT)) hd.fmt = HDF_STRING | HDF_LEFT;
    if (lv.header) SendMessageW(lv.header, HDM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&hd));
    // The order matters after any change to the header: first the list's own column data, then the
    // layout built on it, then the repaint.
    SyncColumns(lv);
    Layout(lv);
    InvalidateAll(lv);
    return index;
}

bool SetColumn(ListView& lv, int index, const LVCOLUMNW* in) {
    if (!in || !lv.model.ValidColumn(index)) return false;
    Column& col = lv.model.ColumnAt(index);
    if (in->mask & LVCF_TEXT) col.text = cc::TextFrom(in->pszText);
    // Column 0 loses its alignment bits here too, so that the format GetColumn reports agrees with
    // what HeaderItemFrom gives the header.
    if (in->mask & LVCF_FMT) col.fmt = index == 0 ? (in->fmt & ~LVCFMT_JUSTIFYMASK) : in->fmt;
    if (in->mask & LVCF_IMAGE) col.image = in->iImage;
    if (in->mask & LVCF_SUBITEM) col.subItem = in->iSubItem;
    HDITEMW hd = HeaderItemFrom(*in, index);
    // The mask is empty when, for example, only the sub-item changes. The header has no such field
    // and is left alone.
    if (hd.mask && lv.header)
        SendMessageW(lv.header, HDM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&hd));
    SyncColumns(lv);
    Layout(lv);
    InvalidateAll(lv);
    return true;
}

bool GetColumn(ListView& lv, int index, LVCOLUMNW* out) {
    if (!out || !lv.model.ValidColumn(index)) return false;
    const Column& col = lv.model.ColumnAt(index);
    if (out->mask & LVCF_TEXT) cc::CopyText(col.text, out->pszText, out->cchTextMax);
    if (out->mask & LVCF_FMT) out->fmt = col.fmt;
    if (out->mask & LVCF_WIDTH) out->cx = lv.widths[static_cast<size_t>(index)];
    if (out->mask & LVCF_SUBITEM) out->iSubItem = col.subItem;
    if (out->mask & LVCF_IMAGE) out->iImage = col.image;
    // Turns a column index into its place on screen: with the order 2, 0, 1, column 0 is found at
    // place 1.
    if (out->mask & LVCF_ORDER)
        out->iOrder = static_cast<int>(std::find(lv.order.begin(), lv.order.end(), index) - lv.order.begin());
    return true;
}

// Measures every row, so a column of callback texts costs one LVN_GETDISPINFO for each row. To the
// widest text come 12 pixels of margin, and the column title counts with 14: texts up to 80 and a
// title of 90 give max(92, 104) = 104.
int AutoWidth(ListView& lv, int column, bool withHeader) {
    HDC dc = GetDC(lv.hwnd);
    HGDIOBJ old = SelectObject(dc, cc::FontFor(lv.font, GetParent(lv.hwnd)));
    const int sub = lv.model.ColumnAt(column).subItem;
    int w = 0;
    for (int row = 0; row < lv.model.Count(); ++row) w = std::max(w, cc::TextWidth(dc, ItemText(lv, row, sub)));
    w += 12;
    // The column of sub-item 0 also holds what stands before the label, such as a check box or an
    // icon. That space is taken from row 0 as the distance from the cell's left edge to the
    // label's, and it is added only if there are rows.
    if (sub == 0) {
        const RECT label = LabelRect(lv, 0), cell = CellRect(lv, 0, column);
        w += lv.model.Count() ? static_cast<int>(label.left - cell.left) : 0;
    }
    if (withHeader) w = std::max(w, cc::TextWidth(dc, lv.model.ColumnAt(column).text) + 14);
    // The old font goes back before the DC is released, because the DC must not keep a font
    // selected that it does not own.
    SelectObject(dc, old);
    ReleaseDC(lv.hwnd, dc);
    return w;
}

// Takes a width in pixels or one of the two LVSCW_ values, which are negative and are replaced by
// a measured width first. The width is sent to the header, so the header must exist; SyncColumns
// follows to bring the list in line.
bool SetColumnWidth(ListView& lv, int index, int width) {
    if (!lv.model.ValidColumn(index) || !lv.header) return false;
    if (width == LVSCW_AUTOSIZE) width = AutoWidth(lv, index, false);
    if (width == LVSCW_AUTOSIZE_USEHEADER) {
        width = AutoWidth(lv, index, true);
        // The last column fills what is left of the list.
        if (!lv.order.empty() && lv.order.back() == index) {
            RECT c;
            GetClientRect(lv.hwnd, &c);
            // Adding scrollX makes the left edge independent of the scroll position. In a client
            // area 400 wide, a last column that starts at 250 gets at least 150 pixels.
            width = std::max(width, static_cast<int>(c.right) - (ColumnLeft(lv, index) + lv.scrollX));
        }
    }
    HDITEMW hd{};
    hd.mask = HDI_WIDTH;
    // Any other negative width ends up as 0, a hidden column.
    hd.cxy = std::max(0, width);
    SendMessageW(lv.header, HDM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&hd));
    SyncColumns(lv);
    Layout(lv);
    InvalidateAll(lv);
    return true;
}

// ---- sorting ----------------------------------------------------------------------------------------------
bool SortItems(ListView& lv, PFNLVCOMPARE compare, LPARAM sortParam, bool byIndex) {
    if (!compare) return false;
    const HWND hwnd = lv.hwnd;
    // The rows' data as they stand before the sort: the callback may look at
    // the list (by index) while it runs, and sees it unchanged.
    std::vector<LPARAM> data(static_cast<size_t>(lv.model.Count()));
    for (int i = 0; i < lv.model.Count(); ++i) data[static_cast<size_t>(i)] = lv.model.At(i).lParam;
    const int count = lv.model.Count();
    bool gone = false;
    // The predicate is true if the caller's function places a behind b. Once the list is destroyed
    // or its row count changes inside that function, gone makes the remaining comparisons answer
    // false without calling it again. Alive is tested first, so the count of a freed list is not
    // read.
    lv.model.Sort([&](int a, int b) {
        if (gone) return false;
        const int r = byIndex ? compare(a, b, sortParam)
                              : compare(data[static_cast<size_t>(a)], data[static_cast<size_t>(b)], sortParam);
        gone = !Alive(hwnd, &lv) || lv.model.Count() != count;
        return r > 0;
    });
    if (!Alive(hwnd, &lv)) return false;
    // The rows have moved but the stored index has not, so the focus is found again by its state
    // bit. The mark cannot be traced that way and is put on the focused row, or on -1 if there is
    // none.
    lv.focus = lv.model.NextWithState(-1, LVIS_FOCUSED);
    lv.mark = lv.focus;
    InvalidateAll(lv);
    return true;
}

// ---- messages ---------------------------------------------------------------------------------------------
bool ItemRect(ListView& lv, int row, RECT* r) {
    if (!r || !lv.model.Valid(row)) return false;
    // The rectangle is input and output at once: the caller puts the wanted part (LVIR_) into
    // left, and the whole rectangle is then overwritten. Any value not listed gives the full row.
    switch (r->left) {
    case LVIR_ICON: *r = IconRect(lv, row); break;
    case LVIR_LABEL: *r = LabelRect(lv, row); break;
    case LVIR_SELECTBOUNDS: {
        const RECT icon = IconRect(lv, row);
        *r = FullRow(lv) ? RowRect(lv, row)
                         : RECT{icon.left, icon.top, LabelRect(lv, row).right, RowRect(lv, row).bottom};
        break;
    }
    default: *r = RowRect(lv, row); break;
    }
    return true;
}

LRESULT ItemMessage(ListView& lv, UINT m, WPARAM w, LPARAM l) {
    // Many item messages carry the row in wParam. The cast through the signed type keeps -1
    // intact, which LVM_SETITEMSTATE reads as all rows and LVM_GETNEXTITEM as the start.
    const int row = static_cast<int>(static_cast<INT_PTR>(w));
    switch (m) {
    case LVM_GETITEMCOUNT: return lv.model.Count();
    case LVM_INSERTITEMW: return InsertItem(lv, reinterpret_cast<const LVITEMW*>(l));
    case LVM_DELETEITEM: return DeleteItem(lv, row) ? TRUE : FALSE;
    case LVM_DELETEALLITEMS: return DeleteAll(lv) ? TRUE : FALSE;
    case LVM_SETITEMW: return SetItem(lv, reinterpret_cast<const LVITEMW*>(l)) ? TRUE : FALSE;
    case LVM_GETITEMW: return GetItem(lv, reinterpret_cast<LVITEMW*>(l)) ? TRUE : FALSE;
    case LVM_SETITEMTEXTW: {
        auto* in = reinterpret_cast<LVITEMW*>(l);
        if (!in) return FALSE;
        // This message names the row in wParam and implies the text, so iItem and mask of the
        // caller's structure are not used. A copy is filled in because the caller's structure is
        // not ours to change.
        LVITEMW copy = *in;
        copy.iItem = row;
        copy.mask = LVIF_TEXT;
        return SetItem(lv, &copy) ? TRUE : FALSE;
    }
    case LVM_GETITEMTEXTW: {
        auto* out = reinterpret_cast<LVITEMW*>(l);
        if (!out || !lv.model.Valid(row) || !out->pszText || out->cchTextMax <= 0) return 0;
        const std::wstring text = ItemText(lv, row, out->iSubItem);
        cc::CopyText(text, out->pszText, out->cchTextMax);
        // The length without the terminator, limited to what fits: a text of 10 characters with
        // cchTextMax 5 returns 4. The test above for cchTextMax > 0 keeps the subtraction from
        // going below zero.
        return static_cast<LRESULT>(std::min<size_t>(text.size(), static_cast<size_t>(out->cchTextMax - 1)));
    }
    case LVM_SETITEMSTATE: {
        const auto* in = reinterpret_cast<const LVITEMW*>(l);
        if (!in) return FALSE;
        if (row != -1) return SetState(lv, row, in->state, in->stateMask) ? TRUE : FALSE;
        const HWND hwnd = lv.hwnd;
        // For all rows, a refusal by the parent skips just that row; only the destruction of the
        // list ends the walk.
        for (int i = 0; i < lv.model.Count(); ++i)
            if (!SetState(lv, i, in->state, in->stateMask) && !Alive(hwnd, &lv)) return FALSE;
        return TRUE;
    }
    case LVM_GETITEMSTATE: return lv.model.Valid(row) ? (lv.model.At(row).state & static_cast<UINT>(l)) : 0;
    case LVM_GETNEXTITEM: return NextItem(lv, row, LOWORD(static_cast<DWORD>(l)));
    case LVM_GETSELECTEDCOUNT: return lv.model.CountWithState(LVIS_SELECTED);
    // The hint is limited to 0 through kMaxItems, so a negative or huge count from the caller does
    // not reach the model.
    case LVM_SETITEMCOUNT: lv.model.Reserve(std::clamp(row, 0, Model::kMaxItems)); return TRUE;
    case LVM_FINDITEMW: {
        const auto* info = reinterpret_cast<const LVFINDINFOW*>(l);
        return info ? lv.model.Find(*info, row) : -1;
    }
    case LVM_SORTITEMS:
        return SortItems(lv, reinterpret_cast<PFNLVCOMPARE>(l), static_cast<LPARAM>(w), false) ? TRUE : FALSE;
    case LVM_SORTITEMSEX:
        return SortItems(lv, reinterpret_cast<PFNLVCOMPARE>(l), static_cast<LPARAM>(w), true) ? TRUE : FALSE;
    case LVM_GETITEMRECT: return ItemRect(lv, row, reinterpret_cast<RECT*>(l)) ? TRUE : FALSE;
    case LVM_GETSUBITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(l);
        if (!r || !lv.model.Valid(row)) return FALSE;
        // Here top carries the sub-item and left the LVIR_ part, so top must be read before the
        // rectangle is overwritten. Sub-item 0 honours the part through ItemRect; the others give
        // their whole cell in the first column that shows them.
        const int sub = r->top;
        if (sub == 0) return ItemRect(lv, row, r) ? TRUE : FALSE;
        for (int c = 0; c < lv.model.ColumnCount(); ++c)
            if (lv.model.ColumnAt(c).subItem == sub) {
                *r = CellRect(lv, row, c);
                return TRUE;
            }
        return FALSE;
    }
    case LVM_GETITEMPOSITION: {
        auto* p = reinterpret_cast<POINT*>(l);
        if (!p || !lv.model.Valid(row)) return FALSE;
        const RECT r = RowRect(lv, row);
        *p = POINT{r.left, r.top};
        return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
        auto* info = reinterpret_cast<LVHITTESTINFO*>(l);
        if (!info) return -1;
        int column = -1;
        info->iItem = HitTest(lv, info->pt, &info->flags, &column);
        // HitTest delivers a column index, while the caller expects a sub-item; the two differ as
        // soon as a column was given its own iSubItem.
        info->iSubItem = column >= 0 ? lv.model.ColumnAt(column).subItem : -1;
        if (m == LVM_SUBITEMHITTEST && info->iItem < 0 && column >= 0) {
            // A sub-item hit counts on any column of a row.
            RECT c;
            GetClientRect(lv.hwnd, &c);
            // With a header of 20, rows of 17 and top row 5, y = 60 gives 5 + 40 / 17 = 7. At y =
            // 10 the division rounds -10 / 17 to 0 and would name row 5, which is why the line
            // below also requires a point beneath the header.
            const int r = lv.top + (info->pt.y - HeaderHeight(lv)) / std::max(1, lv.rowHeight);
            if (info->pt.y >= HeaderHeight(lv) && lv.model.Valid(r)) {
                info->iItem = r;
                info->flags = LVHT_ONITEMLABEL;
            }
        }
        return info->iItem;
    }
    case LVM_ENSUREVISIBLE: EnsureVisible(lv, row); return lv.model.Valid(row) ? TRUE : FALSE;
    case LVM_GETTOPINDEX: return lv.top;
    case LVM_GETCOUNTPERPAGE: return RowsPerPage(lv);
    case LVM_SCROLL: {
        // The amounts are pixels, but vertically the list moves by whole rows, so dy is rounded
        // away from zero and even a small amount moves one row. With rows of 17, dy = 20 gives 36
        // / 17 = 2 rows down and dy = -20 gives 2 rows up.
        const int dx = static_cast<int>(w), dy = static_cast<int>(l);
        if (dx) ScrollXTo(lv, lv.scrollX + dx);
        if (dy)
            ScrollTo(lv,
                     lv.top + (dy > 0 ? (dy + lv.rowHeight - 1) : (dy - lv.rowHeight + 1)) / std::max(1, lv.rowHeight));
        return TRUE;
    }
    case LVM_REDRAWITEMS:
        // Both ends are inclusive and are cut to the existing rows, so a caller may pass a very
        // large last index without a long loop.
        for (int i = std::max(0, row); i <= std::min(static_cast<int>(l), lv.model.Count() - 1); ++i)
            InvalidateRow(lv, i);
        return TRUE;
    case LVM_UPDATE: InvalidateRow(lv, row); return TRUE;
    case LVM_GETSELECTIONMARK: return lv.mark;
    case LVM_SETSELECTIONMARK: {
        const int old = lv.mark;
        lv.mark = static_cast<int>(l);
        return old;
    }
    case LVM_GETHOTITEM: return lv.hot;
    case LVM_SETHOTITEM: {
        const int old = lv.hot;
        lv.hot = row;
        return old;
    }
    default: return 0;
    }
}

LRESULT ListMessage(ListView& lv, UINT m, WPARAM w, LPARAM l) {
    const int index = static_cast<int>(static_cast<INT_PTR>(w));
    switch (m) {
    case LVM_INSERTCOLUMNW: return InsertColumn(lv, index, reinterpret_cast<const LVCOLUMNW*>(l));
    case LVM_DELETECOLUMN:
        // The model decides whether the index is valid. Only if it agrees is the header item
        // deleted, so the two keep the same number of columns.
        if (!lv.model.EraseColumn(index)) return FALSE;
        if (lv.header) SendMessageW(lv.header, HDM_DELETEITEM, w, 0);
        SyncColumns(lv);
        Layout(lv);
        InvalidateAll(lv);
        return TRUE;
    case LVM_GETCOLUMNW: return GetColumn(lv, index, reinterpret_cast<LVCOLUMNW*>(l)) ? TRUE : FALSE;
    case LVM_SETCOLUMNW: return SetColumn(lv, index, reinterpret_cast<const LVCOLUMNW*>(l)) ? TRUE : FALSE;
    case LVM_GETCOLUMNWIDTH: return lv.model.ValidColumn(index) ? lv.widths[static_cast<size_t>(index)] : 0;
    case LVM_SETCOLUMNWIDTH:
        // The width is the low word read as a signed short, so that the automatic widths survive:
        // 0xFFFF becomes -1 (LVSCW_AUTOSIZE) and 0xFFFE becomes -2 (LVSCW_AUTOSIZE_USEHEADER).
        return SetColumnWidth(lv, index, static_cast<short>(LOWORD(static_cast<DWORD>(l)))) ? TRUE : FALSE;
    case LVM_GETCOLUMNORDERARRAY:
    case LVM_SETCOLUMNORDERARRAY: {
        if (!lv.header) return FALSE;
        const LRESULT r =
            SendMessageW(lv.header, m == LVM_GETCOLUMNORDERARRAY ? HDM_GETORDERARRAY : HDM_SETORDERARRAY, w, l);
        SyncColumns(lv);
        InvalidateAll(lv);
        return r;
    }
    case LVM_GETHEADER: return reinterpret_cast<LRESULT>(lv.header);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        // A mask of 0 means all bits, so the whole style is replaced. Otherwise bits outside the
        // mask stay: old 0x20 with mask 4 and value 4 gives 0x24.
        const DWORD mask = w ? static_cast<DWORD>(w) : 0xFFFFFFFF;
        const DWORD old = lv.exStyle;
        lv.exStyle = (old & ~mask) | (static_cast<DWORD>(l) & mask);
        // When checkboxes are switched on, rows without a state image become unchecked, while rows
        // that have one keep it. The bits are written directly, without SetState, so the parent
        // gets no notifications and cannot refuse.
        if ((lv.exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
            for (int i = 0; i < lv.model.Count(); ++i)
                if (!(lv.model.At(i).state & LVIS_STATEIMAGEMASK)) lv.model.At(i).state |= INDEXTOSTATEIMAGEMASK(1);
        if (lv.header) {
            // Without sorting headers there are no header clicks.
            LONG_PTR hs = GetWindowLongPtrW(lv.header, GWL_STYLE);
            SetWindowLongPtrW(lv.header, GWL_STYLE,
                              (StyleOf(lv) & LVS_NOSORTHEADER) ? hs & ~HDS_BUTTONS : hs | HDS_BUTTONS);
        }
        if (!(lv.exStyle & LVS_EX_INFOTIP)) HideTip(lv);
        // The row height comes first because the layout depends on it; the other messages that may
        // change the height keep the same order.
        ComputeRowHeight(lv);
        Layout(lv);
        InvalidateAll(lv);
        return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return lv.exStyle;
    case LVM_SETIMAGELIST: {
        // The previous image list is handed back and not destroyed here, so the caller gets the
        // chance to free it.
        HIMAGELIST next = reinterpret_cast<HIMAGELIST>(l), old = nullptr;
        if (w == LVSIL_SMALL)
            old = std::exchange(lv.smallImages, next);
        else if (w == LVSIL_STATE)
            old = std::exchange(lv.stateImages, next);
        else
            old = std::exchange(lv.normalImages, next);
        ComputeRowHeight(lv);
        Layout(lv);
        InvalidateAll(lv);
        return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(w == LVSIL_SMALL   ? lv.smallImages
                                         : w == LVSIL_STATE ? lv.stateImages
                                                            : lv.normalImages);
    case LVM_SETBKCOLOR:
        lv.back = static_cast<COLORREF>(l);
        InvalidateAll(lv);
        return TRUE;
    // CLR_DEFAULT is stored as such and resolved when asked, so the list follows a change of the
    // system colours.
    case LVM_GETBKCOLOR: return lv.back == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : lv.back;
    case LVM_SETTEXTCOLOR:
        lv.text = static_cast<COLORREF>(l);
        InvalidateAll(lv);
        return TRUE;
    case LVM_GETTEXTCOLOR: return lv.text == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : lv.text;
    case LVM_SETTEXTBKCOLOR:
        lv.textBack = static_cast<COLORREF>(l);
        InvalidateAll(lv);
        return TRUE;
    case LVM_GETTEXTBKCOLOR: return lv.textBack == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : lv.textBack;
    case LVM_GETCALLBACKMASK: return lv.callbackMask;
    case LVM_SETCALLBACKMASK: lv.callbackMask = static_cast<UINT>(w); return TRUE;
    case LVM_GETSTRINGWIDTHW: {
        HDC dc = GetDC(lv.hwnd);
        HGDIOBJ old = SelectObject(dc, cc::FontFor(lv.font, GetParent(lv.hwnd)));
        const int width = cc::TextWidth(dc, cc::TextFrom(reinterpret_cast<LPCWSTR>(l)));
        SelectObject(dc, old);
        ReleaseDC(lv.hwnd, dc);
        return width;
    }
    case LVM_GETVIEWRECT: {
        auto* r = reinterpret_cast<RECT*>(l);
        // The rectangle of all rows in client coordinates, partly above the window once scrolled.
        // With a header of 20, rows of 17, top row 3 and 10 rows, it runs from 20 - 51 = -31 to 20
        // + 7 * 17 = 139, which is 170 high, or 10 rows.
        if (!r) return FALSE;
        *r = RECT{-lv.scrollX, HeaderHeight(lv) - lv.top * lv.rowHeight, TotalWidth(lv) - lv.scrollX,
                  HeaderHeight(lv) + (lv.model.Count() - lv.top) * lv.rowHeight};
        return TRUE;
    }
    case LVM_GETORIGIN: {
        auto* p = reinterpret_cast<POINT*>(l);
        if (p) *p = POINT{lv.scrollX, lv.top * lv.rowHeight};
        return TRUE;
    }
    case LVM_GETTOOLTIPS: return reinterpret_cast<LRESULT>(lv.tip.Window());
    case LVM_SETTOOLTIPS: return reinterpret_cast<LRESULT>(lv.tip.Adopt(reinterpret_cast<HWND>(w)));
    case LVM_GETVIEW: return StyleOf(lv) & LVS_TYPEMASK;
    case LVM_SETVIEW: return 1;
    case LVM_SETSELECTEDCOLUMN:
    case LVM_SETINFOTIP: return TRUE;
    // Whatever is not about columns, styles, colours or images goes on to ItemMessage, which
    // answers 0 to messages it does not know. No list message gets from here to DefWindowProcW.
    default: return ItemMessage(lv, m, w, l);
    }
}

// ---- header notifications --------------------------------------------------------------------------------
// The header's notifications travel on to the list's parent (so its
// handlers see HDN_*); a click becomes LVN_COLUMNCLICK.
LRESULT FromHeader(ListView& lv, NMHDR* hdr) {
    const HWND hwnd = lv.hwnd;
    const auto* nm = reinterpret_cast<const NMHEADERW*>(hdr);
    switch (hdr->code) {
    // The click is translated and not passed on as HDN_ITEMCLICK. iItem is -1 because no row is
    // meant, and iSubItem carries the header item's index, not the sub-item stored in the column.
    case HDN_ITEMCLICKW: {
        NMLISTVIEW col{};
        col.iItem = -1;
        col.iSubItem = nm->iItem;
        cc::Notify(hwnd, LVN_COLUMNCLICK, &col.hdr);
        return 0;
    }
    case HDN_ITEMCHANGEDW:
    case HDN_ENDTRACKW: {
        HWND parent = GetParent(hwnd);
        // The parent hears of it first and its answer is what the header gets back. The list
        // adapts its columns afterwards, provided the handler has not destroyed it.
        const LRESULT r = parent ? SendMessageW(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr)) : 0;
        if (!Alive(hwnd, &lv)) return r;
        SyncColumns(lv);
        Layout(lv);
        InvalidateAll(lv);
        return r;
    }
    default: {
        HWND parent = GetParent(hwnd);
        return parent ? SendMessageW(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr)) : 0;
    }
    }
}

// Owner-drawn rows: their height from the parent (WM_MEASUREITEM).
void Measure(ListView& lv) {
    if (!OwnerDrawn(lv)) return;
    // The current row height is filled in beforehand, so a parent that does not answer leaves a
    // usable value.
    MEASUREITEMSTRUCT mis{
        ODT_LISTVIEW, static_cast<UINT>(GetDlgCtrlID(lv.hwnd)), 0, 0, static_cast<UINT>(lv.rowHeight), 0};
    SendMessageW(GetParent(lv.hwnd), WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    // Only heights from 1 to 1023 are taken over; anything else keeps the previous measurement.
    if (mis.itemHeight > 0 && mis.itemHeight < 1024) lv.measuredHeight = static_cast<int>(mis.itemHeight);
    const int before = lv.rowHeight;
    ComputeRowHeight(lv);
    // Measure runs on each WM_WINDOWPOSCHANGED, so layout and repaint are limited to a height that
    // really changed.
    if (lv.rowHeight != before) {
        Layout(lv);
        InvalidateAll(lv);
    }
}

// ---- window procedure ----------------------------------------------------------------------------------
void OnCreate(ListView& lv) {
    const DWORD style = StyleOf(lv);
    DWORD hs = WS_CHILD | HDS_HORZ | HDS_FULLDRAG;
    if (!(style & LVS_NOSORTHEADER)) hs |= HDS_BUTTONS;
    // The header is created in any view, and only its visibility depends on the style. It can thus
    // hold the columns of a list that does not show it, and WM_STYLECHANGED merely has to show or
    // hide it.
    if ((style & LVS_TYPEMASK) == LVS_REPORT && !(style & LVS_NOCOLUMNHEADER)) hs |= WS_VISIBLE;
    lv.header = CreateWindowExW(0, WC_HEADERW, L"", hs, 0, 0, 0, 0, lv.hwnd,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(kHeaderId)), nullptr, nullptr);
    if (lv.header && lv.font) SendMessageW(lv.header, WM_SETFONT, reinterpret_cast<WPARAM>(lv.font), FALSE);
    // Measure offers the computed height to the parent as the default, so the computation must
    // come before it, and the layout after both.
    ComputeRowHeight(lv);
    Measure(lv);
    Layout(lv);
}

LRESULT CALLBACK ListViewProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
        // The state must exist before the other messages can be handled. A message that arrives
        // earlier finds no state and goes to DefWindowProcW below.
        ctl::MakeState<ListView>(h)->hwnd = h;
        return DefWindowProcW(h, m, w, l);
    }
    ListView* lv = Get(h);
    if (!lv) return DefWindowProcW(h, m, w, l);
    // The 256 numbers from LVM_FIRST on belong to the list's messages and do not reach the switch
    // below.
    if (m >= LVM_FIRST && m < LVM_FIRST + 0x100) return ListMessage(*lv, m, w, l);
    // Worked out for every message but meaningful only for the mouse messages that carry client
    // coordinates in lParam.
    const POINT pt{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    switch (m) {
    case WM_CREATE: OnCreate(*lv); return 0;
    case WM_NCDESTROY:
        // The tip goes before the state that holds it. After FreeState lv is dangling, so the last
        // call uses the handle alone.
        lv->tip.Destroy();
        ctl::FreeState<ListView>(h);
        return DefWindowProcW(h, m, w, l);
    case WM_DESTROY: {
        // Rows go with their LVN_DELETEITEM, so owners free what they hung on them.
        const bool quiet = lv->model.Count() && NotifyList(*lv, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0);
        if (!Alive(h, lv)) return 0;
        if (!quiet)
            for (int i = 0; i < lv->model.Count(); ++i) {
                NotifyList(*lv, LVN_DELETEITEM, i, 0, 0, 0, 0);
                if (!Alive(h, lv)) return 0;
            }
        lv->model.Clear();
        return 0;
    }
    case WM_SIZE:
        Layout(*lv);
        InvalidateAll(*lv);
        return 0;
    // Measure comes before DefWindowProcW, because that call sends WM_SIZE, whose layout then
    // already uses the new row height.
    case WM_WINDOWPOSCHANGED: Measure(*lv); return DefWindowProcW(h, m, w, l);
    case WM_STYLECHANGED:
        if (lv->header && w == static_cast<WPARAM>(GWL_STYLE)) {
            const DWORD style = reinterpret_cast<const STYLESTRUCT*>(l)->styleNew;
            // SW_SHOWNA shows the header without activating it. The new style is taken from the
            // message and must name both the report view and a wanted header.
            ShowWindow(lv->header,
                       (style & LVS_TYPEMASK) == LVS_REPORT && !(style & LVS_NOCOLUMNHEADER) ? SW_SHOWNA : SW_HIDE);
        }
        ComputeRowHeight(*lv);
        Layout(*lv);
        InvalidateAll(*lv);
        return 0;
    case WM_SETFONT:
        // The font is kept as a handle and not copied, so it has to outlive its use by the list.
        // The header gets the same one, so that titles and rows match.
        lv->font = reinterpret_cast<HFONT>(w);
        if (lv->header) SendMessageW(lv->header, WM_SETFONT, w, l);
        ComputeRowHeight(*lv);
        Measure(*lv);
        Layout(*lv);
        if (LOWORD(static_cast<DWORD>(l))) InvalidateAll(*lv);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(lv->font);
    case WM_SETREDRAW:
        // Kept as a flag of the list and not passed to DefWindowProcW, which would change the
        // window's visible style. Switching it on again runs the layout and repaints, to catch up
        // with what changed meanwhile.
        lv->redraw = w != 0;
        if (lv->redraw) {
            Layout(*lv);
            InvalidateAll(*lv);
        }
        return 0;
    // Claims the background as erased, which avoids flicker but leaves it to Paint to cover the
    // whole area.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(*lv); return 0;
    case WM_ENABLE: InvalidateAll(*lv); return 0;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(l);
        // Only notifications from the list's own header are translated or passed on; those of
        // other children end here with 0.
        if (hdr && hdr->hwndFrom == lv->header && lv->header) return FromHeader(*lv, hdr);
        return 0;
    }
    case WM_SETFOCUS:
        lv->focused = true;
        InvalidateAll(*lv);
        cc::NotifyCode(h, NM_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        lv->focused = false;
        InvalidateAll(*lv);
        cc::NotifyCode(h, NM_KILLFOCUS);
        return 0;
    // Asks a dialog for arrow keys and characters. Tab, Enter and Escape are not claimed and stay
    // with the dialog's own handling.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN: OnKeyDown(*lv, static_cast<UINT>(w)); return 0;
    case WM_CHAR: OnChar(*lv, static_cast<wchar_t>(w)); return 0;
    // The two flags tell the right button and the double click, so all four button messages share
    // one path.
    case WM_LBUTTONDOWN: OnButtonDown(*lv, pt, w, false, false); return 0;
    case WM_LBUTTONDBLCLK: OnButtonDown(*lv, pt, w, false, true); return 0;
    case WM_RBUTTONDOWN: OnButtonDown(*lv, pt, w, true, false); return 0;
    case WM_RBUTTONDBLCLK: OnButtonDown(*lv, pt, w, true, true); return 0;
    case WM_MOUSEMOVE: OnMouseMove(*lv, pt, w); return 0;
    case WM_LBUTTONUP: OnButtonUp(*lv, pt, false); return 0;
    case WM_RBUTTONUP: OnButtonUp(*lv, pt, true); return 0;
    case WM_MOUSEHOVER: OnHover(*lv, pt); return 0;
    case WM_MOUSELEAVE:
        lv->tracking = false;
        HideTip(*lv);
        return 0;
    case WM_CAPTURECHANGED: OnCaptureLost(*lv); return 0;
    case WM_MOUSEWHEEL: {
        // A turn away from the user is positive and moves towards the first row: one notch at top
        // row 10 leads to 7, and two notches back from there lead to 13.
        const int notches = GET_WHEEL_DELTA_WPARAM(w) / WHEEL_DELTA;
        ScrollTo(*lv, lv->top - notches * 3);
        return 0;
    }
    case WM_VSCROLL: {
        // The thumb position is fetched from the scroll bar because the message itself carries
        // only 16 bits, too few for a long list.
        SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        GetScrollInfo(h, SB_VERT, &si);
        // At least one row, so that paging still moves in a window lower than a single row.
        const int page = std::max(1, RowsPerPage(*lv));
        switch (LOWORD(static_cast<DWORD>(w))) {
        case SB_LINEUP: ScrollTo(*lv, lv->top - 1); break;
        case SB_LINEDOWN: ScrollTo(*lv, lv->top + 1); break;
        case SB_PAGEUP: ScrollTo(*lv, lv->top - page); break;
        case SB_PAGEDOWN: ScrollTo(*lv, lv->top + page); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: ScrollTo(*lv, si.nTrackPos); break;
        case SB_TOP: ScrollTo(*lv, 0); break;
        case SB_BOTTOM: ScrollTo(*lv, MaxTop(*lv)); break;
        default: break;
        }
        return 0;
    }
    case WM_HSCROLL: {
        // Works in pixels, unlike the vertical bar, which counts rows: a line is 10 pixels and a
        // page is the client width.
        SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        GetScrollInfo(h, SB_HORZ, &si);
        RECT c;
        GetClientRect(h, &c);
        switch (LOWORD(static_cast<DWORD>(w))) {
        case SB_LINELEFT: ScrollXTo(*lv, lv->scrollX - 10); break;
        case SB_LINERIGHT: ScrollXTo(*lv, lv->scrollX + 10); break;
        case SB_PAGELEFT: ScrollXTo(*lv, lv->scrollX - c.right); break;
        case SB_PAGERIGHT: ScrollXTo(*lv, lv->scrollX + c.right); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: ScrollXTo(*lv, si.nTrackPos); break;
        case SB_LEFT: ScrollXTo(*lv, 0); break;
        case SB_RIGHT: ScrollXTo(*lv, TotalWidth(*lv)); break;
        default: break;
        }
        return 0;
    }
    default: return DefWindowProcW(h, m, w, l);
    }
}

void RegisterListView() {
    // CS_DBLCLKS is required for the double-click cases of the window procedure; without it
    // Windows sends a second plain button-down message instead.
    RegisterBuiltinWindowClass(WC_LISTVIEWW, ListViewProc, CS_DBLCLKS, ctl::kStateExtra, nullptr);
}

}  // namespace
}  // namespace kdx::ui::lv

// Must stay in this file: RegisterListView lies in an unnamed namespace, so the qualified name can
// be found only here.
KDX_BUILTIN_CLASS(ListView, WC_LISTVIEWW, kdx::ui::lv::RegisterListView);
