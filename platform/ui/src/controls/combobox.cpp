// The "ComboBox" class: a selection field (CBS_DROPDOWNLIST) or an edit box
// (CBS_DROPDOWN, the "Edit" child 1001) with a drop arrow button, over a
// "ComboLBox" drop list that holds the items. CB_ messages become LB_
// messages to the drop list; the box draws the field, opens and closes the
// list and reports to its parent in Windows' order.
//
// Sections: state / notifications / layout / field text / opening and closing /
//           painting / keyboard / edit box / CB_ messages / window procedure /
//           GetComboBoxInfo
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/ui/src/controls/builtin_classes.h"
#include "platform/ui/src/controls/control_util.h"
#include "platform/ui/src/controls/list_internal.h"
#include "platform/ui/src/controls/list_paint.h"
#include "platform/ui/winuser_controls.h"

namespace kdx::ui::lists {
namespace {

// ---- state ---------------------------------------------------------------------------------
constexpr int kEditId = 1001;
constexpr int kEdge = 2;  // the sunken 3-D border the box draws around itself

// Kept in the window's extra bytes: allocated at WM_NCCREATE, deleted at WM_NCDESTROY. A
// notification can end in that deletion, so code that needs the state after one looks it up again
// with Get.
struct Combo {
    HWND hwnd = nullptr;
    HWND parent = nullptr;
    HWND list = nullptr;
    HWND edit = nullptr;
    WNDPROC editProc = nullptr;
    DWORD style = 0;
    int dropHeight = 0;    // the whole height with the list open, as the template gives it
    int droppedWidth = 0;  // CB_SETDROPPEDWIDTH
    int fieldHeight = 15;  // the selection field (CB_GETITEMHEIGHT -1)
    HFONT font = nullptr;
    // Covers the box and its edit child together: focus moving between the two leaves it true.
    bool focused = false;
    bool dropped = false;
    // While set, EN_CHANGE and EN_UPDATE from the edit box are not passed on to the parent.
    bool settingText = false;
    // Set around FitHeight's own resize, so that WM_WINDOWPOSCHANGING does not take it for a new
    // dropHeight.
    bool sizing = false;
    // The selection a cancelled list goes back to, -1 for none. KeySelect and CB_SETCURSEL move it
    // while the list is open, so their choice survives a cancel.
    int selAtDrop = -1;
};

// Null before WM_NCCREATE has stored the pointer and after WM_NCDESTROY has cleared it.
Combo* Get(HWND hwnd) { return reinterpret_cast<Combo*>(GetWindowLongPtrW(hwnd, 0)); }

// The type is a number in the low two bits, not a set of flags: CBS_DROPDOWN is 2 and
// CBS_DROPDOWNLIST is 3, so it has to be compared whole.
DWORD Kind(const Combo& c) { return c.style & 0x3; }
bool IsDropList(const Combo& c) { return Kind(c) == CBS_DROPDOWNLIST; }
bool OwnerDrawn(const Combo& c) { return (c.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
// An owner-drawn box without CBS_HASSTRINGS keeps the caller's values instead of text, so asking
// its list for strings would not give characters.
bool HasStrings(const Combo& c) { return !OwnerDrawn(c) || (c.style & CBS_HASSTRINGS); }

// LB_ERR and CB_ERR are both -1, so answers can be returned to CB_ callers unchanged. With no list
// (before creation or once WM_DESTROY has cleared it) every request fails that way.
LRESULT ToList(const Combo& c, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return c.list ? SendMessageW(c.list, msg, wParam, lParam) : LB_ERR;
}

int CurSel(const Combo& c) { return static_cast<int>(ToList(c, LB_GETCURSEL)); }

// ---- notifications --------------------------------------------------------------------------
// A handler may destroy the box; every step after a notification checks.
bool Notify(HWND hwnd, HWND parent, int code) {
    // Takes handles rather than the Combo, because the state may already be deleted by an earlier
    // handler. False means the window is gone and the caller must not touch its state.
    if (!IsWindow(hwnd)) return false;
    if (parent)
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), static_cast<WORD>(code)),
                     reinterpret_cast<LPARAM>(hwnd));
    return IsWindow(hwnd) != FALSE;
}

// Stops at the first code whose handler destroys the box; the remaining ones are not sent.
bool NotifyAll(HWND hwnd, HWND parent, std::initializer_list<int> codes) {
    for (int code : codes)
        if (!Notify(hwnd, parent, code)) return false;
    return true;
}

// ---- layout ------------------------------------------------------------------------------------
int ButtonWidth() { return GetSystemMetrics(SM_CXVSCROLL); }

// With a client area 100 wide and a 17-pixel scroll bar width, the border leaves 2 to 98 and the
// button takes 81 to 98. In a box narrower than that, the button shrinks to what is inside the
// border.
RECT ButtonRect(const Combo& c) {
    RECT r;
    GetClientRect(c.hwnd, &r);
    InflateRect(&r, -kEdge, -kEdge);
    r.left = std::max(r.left, r.right - ButtonWidth());
    return r;
}

// Ends where the button begins, 2 to 81 in the same example; the max keeps the rectangle from
// turning inside out in a very narrow box.
RECT FieldRect(const Combo& c) {
    RECT r;
    GetClientRect(c.hwnd, &r);
    InflateRect(&r, -kEdge, -kEdge);
    r.right = std::max(r.left, ButtonRect(c).left);
    return r;
}

// The closed height: a field of 15 gives 15 + 4 + 2 = 21. The last 2 are the one-pixel margin
// above and below that PlaceEdit and PaintField take off again.
int BoxHeight(const Combo& c) { return c.fieldHeight + 2 * kEdge + 2; }

void PlaceEdit(const Combo& c) {
    if (!c.edit) return;
    RECT f = FieldRect(c);
    InflateRect(&f, -1, -1);
    MoveWindow(c.edit, f.left, f.top, std::max(0, static_cast<int>(f.right - f.left)),
               std::max(0, static_cast<int>(f.bottom - f.top)), TRUE);
}

// Keeps the width and gives the box its closed height. The edit box is placed directly as well,
// since a resize to the same size brings no WM_SIZE.
void FitHeight(Combo& c) {
    RECT w;
    GetWindowRect(c.hwnd, &w);
    c.sizing = true;
    SetWindowPos(c.hwnd, nullptr, 0, 0, w.right - w.left, BoxHeight(c), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    c.sizing = false;
    PlaceEdit(c);
}

// Works out fieldHeight and the list's row height from the font: a font height of 13 gives a field
// of 15 and rows of 13. FitHeight has to follow for the window to take the new field height.
void Measure(Combo& c) {
    const int itemHeight = FontHeight(c.font);
    c.fieldHeight = itemHeight + 2;
    if (!OwnerDrawn(c)) {
        ToList(c, LB_SETITEMHEIGHT, 0, itemHeight);
        return;
    }
    // The field first (item -1), then the list's rows.
    const UINT id = static_cast<UINT>(GetDlgCtrlID(c.hwnd));
    RECT r;
    GetClientRect(c.hwnd, &r);
    // The record goes out holding the default height, so a parent that ignores the message leaves
    // it in force.
    MEASUREITEMSTRUCT field{
        ODT_COMBOBOX, id, static_cast<UINT>(-1), static_cast<UINT>(r.right), static_cast<UINT>(c.fieldHeight), 0};
    if (c.parent) SendMessageW(c.parent, WM_MEASUREITEM, id, reinterpret_cast<LPARAM>(&field));
    // The same range, 1 to 255, that CB_SETITEMHEIGHT accepts for the field; an answer outside it
    // is dropped and the default stays.
    if (field.itemHeight > 0 && field.itemHeight <= 255) c.fieldHeight = static_cast<int>(field.itemHeight);
    // The rows are asked about once, as item 0, and the one answer is given to the list, also with
    // CBS_OWNERDRAWVARIABLE.
    MEASUREITEMSTRUCT rows{ODT_COMBOBOX, id, 0, static_cast<UINT>(r.right), static_cast<UINT>(itemHeight), 0};
    if (c.parent) SendMessageW(c.parent, WM_MEASUREITEM, id, reinterpret_cast<LPARAM>(&rows));
    ToList(c, LB_SETITEMHEIGHT, 0, (rows.itemHeight > 0 && rows.itemHeight <= 255) ? rows.itemHeight : itemHeight);
}

// ---- field text ------------------------------------------------------------------------------------
std::wstring ItemText(const Combo& c, int index) {
    if (!HasStrings(c)) return {};
    // A bad index, -1 included, gets a negative length here and ends as empty text.
    const LRESULT len = ToList(c, LB_GETTEXTLEN, static_cast<WPARAM>(index));
    if (len < 0) return {};
    // One character more than the length, because LB_GETTEXT also writes the terminator; the
    // resize afterwards cuts it off.
    std::wstring s(static_cast<size_t>(len) + 1, L'\0');
    ToList(c, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<size_t>(len));
    return s;
}

// The field follows the selection: the edit box takes its text, the
// selection field repaints.
void SelectionShown(Combo& c) {
    // SetWindowTextW makes the edit box report a change, which settingText keeps from reaching the
    // parent as CBN_EDITCHANGE. No selection empties the edit box.
    if (c.edit) {
        c.settingText = true;
        const int sel = CurSel(c);
        SetWindowTextW(c.edit, sel >= 0 ? ItemText(c, sel).c_str() : L"");
        // The range 0 to -1 selects the whole text, so that typing replaces it; without focus
        // there is no need for it.
        if (c.focused) SendMessageW(c.edit, EM_SETSEL, 0, -1);
        c.settingText = false;
    }
    InvalidateRect(c.hwnd, nullptr, FALSE);
}

// ---- opening and closing ------------------------------------------------------------------------------
void Drop(Combo& c, bool buttonDown) {
    // Opening an open list does nothing, so CBN_DROPDOWN is not sent twice for one opening.
    if (c.dropped || !c.list) return;
    const HWND hwnd = c.hwnd, parent = c.parent;
    if (!Notify(hwnd, parent, CBN_DROPDOWN)) return;  // the parent may fill the list now
    // Selection, item height and count are read after CBN_DROPDOWN, because the handler may have
    // changed them.
    c.selAtDrop = CurSel(c);
    RECT box;
    GetWindowRect(c.hwnd, &box);
    // The list is at least as wide as the box; CB_SETDROPPEDWIDTH can only widen it.
    const int width = std::max(static_cast<int>(box.right - box.left), c.droppedWidth);
    const int itemHeight = std::max(1, static_cast<int>(ToList(c, LB_GETITEMHEIGHT)));
    const int count = static_cast<int>(ToList(c, LB_GETCOUNT));
    const int border = 2 * GetSystemMetrics(SM_CYBORDER);
    // The rows that fit in the part of dropHeight below the box. With dropHeight 120, box 21,
    // border 2 and rows of 13, (120 - 21 - 2) / 13 gives 7. Three items then make a list of 3 * 13
    // + 2 = 41; an empty list still gets one row, 15 high.
    const int maxRows = std::max(1, (c.dropHeight - (box.bottom - box.top) - border) / itemHeight);
    const int height = std::clamp(count, 1, maxRows) * itemHeight + border;
    // Below the box, or above it when the screen ends first.
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    int y = box.bottom;
    // On a screen 768 high, a box from 740 to 761 with a list of 41 would end at 802, so the list
    // goes to 740 - 41 = 699. If there is no room above either, it stays below.
    if (y + height > screenH && box.top - height >= 0) y = box.top - height;
    // The inner max keeps the upper bound at 0 or more when the list is wider than the screen;
    // std::clamp needs its bounds in order.
    const int x = std::clamp(static_cast<int>(box.left), 0, std::max(0, screenW - width));
    // Shown without activation, so the keyboard focus stays with the box or its edit child, where
    // OnKey handles the keys.
    SetWindowPos(c.list, HWND_TOPMOST, x, y, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // Moving the caret scrolls the selected item into view; with no selection the list starts at
    // its first item.
    if (c.selAtDrop >= 0)
        ToList(c, LB_SETCARETINDEX, static_cast<WPARAM>(c.selAtDrop));
    else
        ToList(c, LB_SETTOPINDEX, 0);
    c.dropped = true;
    InvalidateRect(c.hwnd, nullptr, FALSE);
    // buttonDown is true when a mouse press on the box opened the list, and false when a key or a
    // message did.
    DropListBeginTracking(c.list, buttonDown);
}

void CloseUp(Combo& c, bool chosen) {
    // Makes closing harmless to repeat: focus loss, WM_CANCELMODE and WM_ENABLE call this without
    // looking whether the list is open.
    if (!c.dropped) return;
    // Cleared before anything else, so a call that arrives while the list is being put away
    // returns at once.
    c.dropped = false;
    DropListEndTracking(c.list);
    SetWindowPos(c.list, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Cancelling undoes a selection that moved while the list was open: opened at 2 and now at 5,
    // it goes back to 2. A selAtDrop of -1 clears the selection again.
    if (!chosen && CurSel(c) != c.selAtDrop) ToList(c, LB_SETCURSEL, static_cast<WPARAM>(c.selAtDrop));
    SelectionShown(c);
    // Everything that uses the state is done by now; the notifications may delete it, so they work
    // from copied handles. CBN_SELCHANGE goes out for a choice even if the same item was chosen
    // again.
    const HWND hwnd = c.hwnd, parent = c.parent;
    if (chosen)
        NotifyAll(hwnd, parent, {CBN_SELCHANGE, CBN_CLOSEUP, CBN_SELENDOK});
    else
        NotifyAll(hwnd, parent, {CBN_CLOSEUP, CBN_SELENDCANCEL});
}

// ---- painting ---------------------------------------------------------------------------------------------
void PaintField(const Combo& c, HDC dc, const RECT& field) {
    const bool enabled = IsWindowEnabled(c.hwnd) != FALSE;
    // A disabled box asks with WM_CTLCOLORSTATIC and an enabled one with WM_CTLCOLORLISTBOX, so
    // the parent can colour the two differently.
    HBRUSH bg = AskColors(c.parent, enabled ? WM_CTLCOLORLISTBOX : WM_CTLCOLORSTATIC, dc, c.hwnd, COLOR_WINDOW,
                          enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    FillRect(dc, &field, bg);
    if (!IsDropList(c)) return;  // the edit box paints itself
    const int sel = CurSel(c);
    // With the list open, the highlight is left to the list and the field is drawn plain.
    const bool highlight = c.focused && !c.dropped;
    RECT inner = field;
    InflateRect(&inner, -1, -1);
    if (OwnerDrawn(c)) {
        const UINT state = ODS_COMBOBOXEDIT | (highlight ? ODS_SELECTED | ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
        // With nothing selected the parent still gets a WM_DRAWITEM, with itemID -1 and data 0, so
        // it can draw an empty field.
        const ULONG_PTR data =
            sel >= 0 ? static_cast<ULONG_PTR>(ToList(c, LB_GETITEMDATA, static_cast<WPARAM>(sel))) : 0;
        DRAWITEMSTRUCT dis{ODT_COMBOBOX,
                           static_cast<UINT>(GetDlgCtrlID(c.hwnd)),
                           static_cast<UINT>(sel),
                           ODA_DRAWENTIRE,
                           state,
                           c.hwnd,
                           dc,
                           inner,
                           data};
        // The parent draws the whole field, focus mark included: ODS_FOCUS tells it when, and the
        // box adds nothing afterwards.
        if (c.parent) SendMessageW(c.parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    if (highlight) {
        FillRect(dc, &inner, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    if (sel >= 0) {
        const std::wstring text = ItemText(c, sel);
        RECT t = inner;
        t.left += 2;
        // DT_NOPREFIX shows an ampersand in an item as it is instead of underlining the next
        // letter.
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if (highlight) ctl::DrawFocusRectangle(dc, inner);
}

void Paint(const Combo& c) {
    // Declared first and so destroyed last: the finished picture is copied to the window after the
    // old font is back in the DC.
    ctl::BufferedPaint paint(c.hwnd);
    HDC dc = paint.dc();
    HGDIOBJ oldFont = SelectObject(dc, c.font ? static_cast<HGDIOBJ>(c.font) : GetStockObject(DEFAULT_GUI_FONT));
    RECT client = paint.client();
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &client, EDGE_SUNKEN, BF_RECT);
    PaintField(c, dc, FieldRect(c));
    DrawDropButton(dc, ButtonRect(c), c.dropped, IsWindowEnabled(c.hwnd) != FALSE);
    SelectObject(dc, oldFont);
}

// ---- keyboard ---------------------------------------------------------------------------------------------------
// A selection moved from the keyboard is reported at once, and stays even
// if the open list is then left with Escape.
void KeySelect(Combo& c, int index) {
    // A target below 0 or equal to the current selection changes nothing and sends nothing, so a
    // key pressed at the end of the list is not reported as a change.
    if (index < 0 || index == CurSel(c)) return;
    ToList(c, LB_SETCURSEL, static_cast<WPARAM>(index));
    // Moves the point of return along, so a later cancel finds nothing to undo.
    if (c.dropped) c.selAtDrop = index;
    SelectionShown(c);
    Notify(c.hwnd, c.parent, CBN_SELCHANGE);
}

// Closing by key accepts the current selection, whereas a click on the box with its list open
// cancels.
void Toggle(Combo& c) {
    if (c.dropped)
        CloseUp(c, true);
    else
        Drop(c, false);
}

// True when the key was the box's to handle.
bool OnKey(Combo& c, UINT msg, UINT vk) {
    // Alt+Down and Alt+Up both open a closed list and close an open one; other Alt keys go on to
    // the default handling, which menus depend on.
    if (msg == WM_SYSKEYDOWN) {
        if (vk != VK_DOWN && vk != VK_UP) return false;
        Toggle(c);
        return true;
    }
    switch (vk) {
    case VK_F4: Toggle(c); return true;
    case VK_RETURN:
        // With the list closed, Enter and Escape are not consumed and go on to the edit box or the
        // default procedure.
        if (!c.dropped) return false;
        CloseUp(c, true);
        return true;
    case VK_ESCAPE:
        if (!c.dropped) return false;
        CloseUp(c, false);
        return true;
    case VK_LEFT:
    case VK_RIGHT:
        if (!IsDropList(c)) return false;  // the edit box moves its caret
        [[fallthrough]];
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END: {
        // Home and End belong to the edit box's caret while the list is closed, and to the list
        // once it is open.
        if (!IsDropList(c) && (vk == VK_HOME || vk == VK_END) && !c.dropped) return false;
        // The handler of CBN_SELCHANGE may delete the state in here, so nothing after this line
        // uses it.
        KeySelect(c, ListKeyTarget(c.list, vk, ListVisibleRows(c.list)));
        return true;
    }
    default: return false;
    }
}

// `base` is the edit box's own answer, or 0 when the box itself is asked. lParam is null when the
// dialog asks in general and not about one message.
LRESULT DialogCode(const Combo& c, LPARAM lParam, LRESULT base) {
    LRESULT code = base | DLGC_WANTARROWS | DLGC_WANTCHARS;
    // With the list open, Enter and Escape choose and cancel instead of
    // pressing the dialog's buttons.
    if (const auto* m = reinterpret_cast<const MSG*>(lParam); m && c.dropped &&
                                                              (m->message == WM_KEYDOWN || m->message == WM_CHAR) &&
                                                              (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE))
        code |= DLGC_WANTMESSAGE;
    return code;
}

// ---- edit box ---------------------------------------------------------------------------------------------------
void LostFocus(Combo& box, HWND to) {
    // Focus going from the box to its edit child, or back, is not a loss and must neither close
    // the list nor be reported.
    if (to == box.hwnd || (to && to == box.edit)) return;
    const HWND hwnd = box.hwnd;
    // An open list is cancelled first, so the parent hears CBN_CLOSEUP and CBN_SELENDCANCEL before
    // CBN_KILLFOCUS.
    if (box.dropped) CloseUp(box, false);
    Combo* c = IsWindow(hwnd) ? Get(hwnd) : nullptr;  // the parent may have destroyed it
    // A handler of the closing notifications may itself have moved the focus; if that already
    // cleared the flag, CBN_KILLFOCUS is not sent a second time.
    if (!c || !c->focused) return;
    c->focused = false;
    InvalidateRect(hwnd, nullptr, FALSE);
    Notify(hwnd, c->parent, CBN_KILLFOCUS);
}

void GotFocus(Combo& c) {
    // The edit box getting the focus back from the box arrives here with the flag still set, and
    // sends no second CBN_SETFOCUS.
    if (c.focused) return;
    c.focused = true;
    InvalidateRect(c.hwnd, nullptr, FALSE);
    Notify(c.hwnd, c.parent, CBN_SETFOCUS);
}

LRESULT CALLBACK EditProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND box = GetParent(edit);
    Combo* c = box ? Get(box) : nullptr;
    // Without the box's state there is no stored procedure to call either, so the default one
    // answers.
    if (!c || c->edit != edit) return DefWindowProcW(edit, msg, wParam, lParam);
    const WNDPROC base = c->editProc;
    switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // Keys the box uses stop here; the rest reach the edit box's own procedure below.
        if (OnKey(*c, msg, static_cast<UINT>(wParam))) return 0;
        break;
    case WM_CHAR:
        if (c->dropped && (wParam == VK_RETURN || wParam == VK_ESCAPE)) return 0;
        break;
    // The edit box's own wishes are kept and the box's added to them.
    case WM_GETDLGCODE: return DialogCode(*c, lParam, CallWindowProcW(base, edit, msg, wParam, lParam));
    case WM_SETFOCUS: {
        // The edit box handles the focus change before the parent is told. The state is fetched
        // anew after the call; Get gives null if the box has gone meanwhile.
        const LRESULT r = CallWindowProcW(base, edit, msg, wParam, lParam);
        if (Combo* again = Get(box)) GotFocus(*again);
        return r;
    }
    case WM_KILLFOCUS: {
        const LRESULT r = CallWindowProcW(base, edit, msg, wParam, lParam);
        if (Combo* again = Get(box)) LostFocus(*again, reinterpret_cast<HWND>(wParam));
        return r;
    }
    default: break;
    }
    return CallWindowProcW(base, edit, msg, wParam, lParam);
}

// The edit box takes the same rectangle PlaceEdit gives it later and starts disabled if the box
// is. Its window procedure is replaced by EditProc, with the previous one kept in editProc for
// whatever EditProc does not consume.
void MakeEdit(Combo& c, HINSTANCE instance) {
    RECT f = FieldRect(c);
    InflateRect(&f, -1, -1);
    const DWORD style = WS_CHILD | WS_VISIBLE | ES_LEFT | ((c.style & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0) |
                        (IsWindowEnabled(c.hwnd) ? 0 : WS_DISABLED);
    c.edit = CreateWindowExW(0, WC_EDITW, L"", style, f.left, f.top, std::max(0, static_cast<int>(f.right - f.left)),
                             std::max(0, static_cast<int>(f.bottom - f.top)), c.hwnd,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(kEditId)), instance, nullptr);
    if (c.edit)
        c.editProc =
            reinterpret_cast<WNDPROC>(SetWindowLongPtrW(c.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc)));
}

// ---- CB_ messages ---------------------------------------------------------------------------------------------------
int IndexParam(WPARAM wParam) { return static_cast<int>(static_cast<INT_PTR>(wParam)); }

int BoxWidth(const Combo& c) {
    RECT r;
    GetWindowRect(c.hwnd, &r);
    return r.right - r.left;
}

// Messages with a direct LB_ counterpart pass through with their answer. Those that can change the
// selected item also refresh the field, since the list holds the selection and the box shows it.
LRESULT ComboMessage(Combo& c, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case CB_ADDSTRING: return ToList(c, LB_ADDSTRING, 0, lParam);
    case CB_INSERTSTRING: return ToList(c, LB_INSERTSTRING, wParam, lParam);
    case CB_DELETESTRING: {
        // Read before the deletion, while the indexes still match. With item 3 selected, deleting
        // 3 refreshes the field; deleting 1 leaves the selected text as it was and needs no
        // refresh.
        const int sel = CurSel(c);
        const LRESULT r = ToList(c, LB_DELETESTRING, wParam, 0);
        if (r >= 0 && sel == IndexParam(wParam)) SelectionShown(c);
        return r;
    }
    case CB_RESETCONTENT:
        ToList(c, LB_RESETCONTENT);
        SelectionShown(c);
        return CB_OKAY;
    case CB_GETCOUNT: return ToList(c, LB_GETCOUNT);
    case CB_GETCURSEL: return CurSel(c);
    case CB_SETCURSEL: {
        // An index out of range clears the selection (and the field).
        LRESULT r = ToList(c, LB_SETCURSEL, wParam);
        if (r < 0) ToList(c, LB_SETCURSEL, static_cast<WPARAM>(-1));
        // A selection set by the program while the list is open counts as the starting point, so
        // cancelling keeps it.
        if (c.dropped) c.selAtDrop = CurSel(c);
        SelectionShown(c);
        return r < 0 ? CB_ERR : r;
    }
    case CB_GETLBTEXT: return ToList(c, LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN: return ToList(c, LB_GETTEXTLEN, wParam);
    case CB_GETITEMDATA: return ToList(c, LB_GETITEMDATA, wParam);
    case CB_SETITEMDATA: return ToList(c, LB_SETITEMDATA, wParam, lParam);
    case CB_FINDSTRING: return ToList(c, LB_FINDSTRING, wParam, lParam);
    case CB_FINDSTRINGEXACT: return ToList(c, LB_FINDSTRINGEXACT, wParam, lParam);
    case CB_SELECTSTRING: {
        const LRESULT r = ToList(c, LB_SELECTSTRING, wParam, lParam);
        if (r >= 0) SelectionShown(c);
        return r;
    }
    case CB_GETTOPINDEX: return ToList(c, LB_GETTOPINDEX);
    case CB_SETTOPINDEX: return ToList(c, LB_SETTOPINDEX, wParam);
    // Hiding the list this way counts as a cancel: the selection goes back and CBN_SELENDCANCEL is
    // sent.
    case CB_SHOWDROPDOWN:
        if (wParam)
            Drop(c, false);
        else
            CloseUp(c, false);
        return TRUE;
    case CB_GETDROPPEDSTATE: return c.dropped ? TRUE : FALSE;
    // The answer is the width in effect, not the one stored: for a box 100 wide, setting 60
    // answers 100 and setting 150 answers 150.
    case CB_SETDROPPEDWIDTH:
        c.droppedWidth = std::max(0, IndexParam(wParam));
        return std::max(c.droppedWidth, BoxWidth(c));
    case CB_GETDROPPEDWIDTH: return std::max(c.droppedWidth, BoxWidth(c));
    // Index -1 means the selection field; any other index is a list row.
    case CB_GETITEMHEIGHT: return IndexParam(wParam) == -1 ? c.fieldHeight : ToList(c, LB_GETITEMHEIGHT, wParam);
    case CB_SETITEMHEIGHT: {
        const int h = static_cast<int>(LOWORD(static_cast<DWORD>(lParam)));
        if (IndexParam(wParam) != -1) return ToList(c, LB_SETITEMHEIGHT, wParam, lParam);
        if (h <= 0 || h > 255) return CB_ERR;
        // The box grows or shrinks with its field while dropHeight stays, so a taller field leaves
        // less height for the open list.
        c.fieldHeight = h;
        FitHeight(c);
        return CB_OKAY;
    }
    case CB_LIMITTEXT:
        if (c.edit) SendMessageW(c.edit, EM_LIMITTEXT, wParam, 0);
        return TRUE;
    case CB_GETEDITSEL: return c.edit ? SendMessageW(c.edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL:
        if (!c.edit) return CB_ERR;
        // The start is in the low word and the end in the high word, both signed. An lParam of
        // 0xFFFF0000 becomes 0 and -1, which selects everything; without the cast to short the end
        // would be 65535.
        SendMessageW(c.edit, EM_SETSEL, static_cast<WPARAM>(static_cast<short>(LOWORD(static_cast<DWORD>(lParam)))),
                     static_cast<short>(HIWORD(static_cast<DWORD>(lParam))));
        return TRUE;
    case CB_GETDROPPEDCONTROLRECT: {
        auto* out = reinterpret_cast<RECT*>(lParam);
        if (!out) return CB_ERR;
        // The rectangle runs from the top of the box down over the open list: a box 21 high with
        // dropHeight 120 answers a height of 120. It does not follow a list that opened above the
        // box or has few items.
        RECT r;
        GetWindowRect(c.hwnd, &r);
        *out = RECT{r.left, r.top, r.left + std::max(c.droppedWidth, static_cast<int>(r.right - r.left)),
                    r.top + std::max(c.dropHeight, static_cast<int>(r.bottom - r.top))};
        return TRUE;
    }
    case CB_GETCOMBOBOXINFO: {
        auto* info = reinterpret_cast<COMBOBOXINFO*>(lParam);
        if (!info) return FALSE;
        info->rcItem = FieldRect(c);
        info->rcButton = ButtonRect(c);
        info->stateButton = c.dropped ? STATE_SYSTEM_PRESSED : 0;
        info->hwndCombo = c.hwnd;
        // A box without an edit child is its own item window. cbSize is not looked at here;
        // GetComboBoxInfo checks it before sending.
        info->hwndItem = c.edit ? c.edit : c.hwnd;
        info->hwndList = c.list;
        return TRUE;
    }
    default: return CB_ERR;
    }
}

// ---- window procedure
// ---------------------------------------------------------------------------------------------------
void Create(Combo& c, const CREATESTRUCTW& cs) {
    // The creation height is meant for the open box, so it is saved before FitHeight shrinks the
    // window.
    c.dropHeight = cs.cy;
    c.font = DefaultFont(c.parent);
    // The list is made hidden and Drop sizes it to whole rows itself, hence LBS_NOINTEGRALHEIGHT.
    // Sorting, strings and owner drawing must match the box's styles, as the list holds the items.
    DWORD listStyle = WS_POPUP | WS_BORDER | LBS_COMBOBOX | LBS_NOINTEGRALHEIGHT | (c.style & WS_VSCROLL);
    if (c.style & CBS_SORT) listStyle |= LBS_SORT;
    if (c.style & CBS_HASSTRINGS) listStyle |= LBS_HASSTRINGS;
    if (c.style & CBS_OWNERDRAWFIXED) listStyle |= LBS_OWNERDRAWFIXED;
    if (c.style & CBS_OWNERDRAWVARIABLE) listStyle |= LBS_OWNERDRAWVARIABLE;
    if (c.style & CBS_DISABLENOSCROLL) listStyle |= LBS_DISABLENOSCROLL;
    // Tells the new list which box it serves. It lives on the stack, so the pointer is good only
    // during the CreateWindowExW call.
    DropListParams params{c.hwnd};
    c.list = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, WC_COMBOLBOXW, nullptr, listStyle, 0,
                             0, std::max(1, cs.cx), std::max(1, cs.cy), c.hwnd, nullptr, cs.hInstance, &params);
    if (c.list) SendMessageW(c.list, WM_SETFONT, reinterpret_cast<WPARAM>(c.font), FALSE);
    // The order matters: Measure needs the list to set its rows, FitHeight needs the measured
    // field, and the edit box is placed in the rectangle of the final size.
    Measure(c);
    FitHeight(c);
    if (!IsDropList(c)) MakeEdit(c, cs.hInstance);
    if (c.edit) SendMessageW(c.edit, WM_SETFONT, reinterpret_cast<WPARAM>(c.font), FALSE);
}

LRESULT Text(Combo& c, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (c.edit && msg == WM_SETTEXT) {
        // Text set by the program is not the user editing it.
        const HWND hwnd = c.hwnd;
        c.settingText = true;
        const LRESULT r = SendMessageW(c.edit, msg, wParam, lParam);
        if (Combo* again = IsWindow(hwnd) ? Get(hwnd) : nullptr) again->settingText = false;
        return r;
    }
    // With an edit box, its text is the box's text; without one, the text is that of the selected
    // item.
    if (c.edit) return SendMessageW(c.edit, msg, wParam, lParam);
    const int sel = CurSel(c);
    switch (msg) {
    case WM_GETTEXTLENGTH: return sel >= 0 ? static_cast<LRESULT>(ItemText(c, sel).size()) : 0;
    case WM_GETTEXT: {
        auto* buf = reinterpret_cast<wchar_t*>(lParam);
        if (!buf || wParam == 0) return 0;
        const std::wstring text = sel >= 0 ? ItemText(c, sel) : std::wstring();
        // wParam counts the terminator: for "Hello" and room for 4, "Hel" and the terminator are
        // written and 3 is returned. A room of 0 was turned away above, so the subtraction cannot
        // wrap.
        const size_t n = std::min<size_t>(text.size(), wParam - 1);
        std::wmemcpy(buf, text.data(), n);
        buf[n] = 0;
        return static_cast<LRESULT>(n);
    }
    default: {  // WM_SETTEXT selects the item of that text
        const LRESULT i = lParam ? ToList(c, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lParam) : LB_ERR;
        // Without an exact match the current selection stays. Starting the search at -1 covers the
        // whole list.
        if (i < 0) return CB_ERR;
        ToList(c, LB_SETCURSEL, static_cast<WPARAM>(i));
        SelectionShown(c);
        return TRUE;
    }
    }
}

void OnButtonDown(Combo& c, LPARAM lParam) {
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const HWND hwnd = c.hwnd;
    HWND focusTarget = c.edit ? c.edit : hwnd;
    // Changing the focus sends notifications, and a handler may destroy the box; that is why its
    // state is looked up again below.
    if (GetFocus() != focusTarget) SetFocus(focusTarget);
    Combo* again = IsWindow(hwnd) ? Get(hwnd) : nullptr;
    if (!again) return;
    const RECT button = ButtonRect(*again);
    // A drop-down list opens from a press anywhere in it, a box with an edit child only from its
    // button. A press while the list is open cancels it.
    if (IsDropList(*again) || PtInRect(&button, pt)) {
        if (again->dropped)
            CloseUp(*again, false);
        else
            Drop(*again, true);
    }
}

LRESULT CALLBACK ComboProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* c = new Combo;
        c->hwnd = hwnd;
        c->style = static_cast<DWORD>(cs->style);
        // CBS_SIMPLE is handled as CBS_DROPDOWN. The change is made in the stored copy; the
        // window's own style keeps its value.
        if ((c->style & 0x3) == CBS_SIMPLE) c->style = (c->style & ~DWORD{0x3}) | CBS_DROPDOWN;
        c->parent = cs->hwndParent;
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(c));
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    Combo* c = Get(hwnd);
    // Some messages arrive before WM_NCCREATE, and some may follow the deletion; they have no
    // state to work with.
    if (!c) return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (msg >= CB_GETEDITSEL && msg <= CB_GETCOMBOBOXINFO) return ComboMessage(*c, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE: Create(*c, *reinterpret_cast<const CREATESTRUCTW*>(lParam)); return 0;
    case WM_DESTROY:
        if (c->list) {
            HWND list = c->list;
            // Both fields are cleared before the list is destroyed: messages caused by the
            // destruction then find nothing open to close, send no notifications and reach no
            // dying list.
            c->dropped = false;
            c->list = nullptr;
            DropListEndTracking(list);
            DestroyWindow(list);
        }
        return 0;
    case WM_NCDESTROY:
        // Cleared before the delete, so Get answers null from here on instead of a dangling
        // pointer.
        SetWindowLongPtrW(hwnd, 0, 0);
        delete c;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_WINDOWPOSCHANGING: {
        // A new height is the height with the list open; the box keeps its own.
        auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
        // Resizing a box 21 high to 200 stores 200 as dropHeight and puts cy back to 21. A request
        // for exactly 21 leaves dropHeight as it was.
        if (wp && !(wp->flags & SWP_NOSIZE) && !c->sizing && wp->cy != BoxHeight(*c)) {
            c->dropHeight = wp->cy;
            wp->cy = BoxHeight(*c);
        }
        return 0;
    }
    case WM_SIZE:
        PlaceEdit(*c);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_SETFONT:
        c->font = reinterpret_cast<HFONT>(wParam);
        if (c->list) SendMessageW(c->list, WM_SETFONT, wParam, FALSE);
        if (c->edit) SendMessageW(c->edit, WM_SETFONT, wParam, lParam);
        // An owner-drawn box keeps the heights its parent gave through WM_MEASUREITEM or
        // CB_SETITEMHEIGHT; a new font does not measure it again.
        if (!OwnerDrawn(*c)) {
            Measure(*c);
            FitHeight(*c);
        }
        if (LOWORD(static_cast<DWORD>(lParam))) InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(c->font);
    // Reports the background as done: Paint covers the whole client area, and erasing first would
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(*c); return 0;
    case WM_ENABLE:
        if (c->edit) EnableWindow(c->edit, static_cast<BOOL>(wParam));
        if (!wParam) CloseUp(*c, false);
        // Closing the list notifies the parent, which may have destroyed the box.
        if (IsWindow(hwnd)) InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_STYLECHANGED:
        if (wParam == static_cast<WPARAM>(GWL_STYLE)) c->style = reinterpret_cast<const STYLESTRUCT*>(lParam)->styleNew;
        return 0;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case WM_SETTEXT: return Text(*c, msg, wParam, lParam);
    // The box hands the focus on to its edit child, and EditProc then calls GotFocus, so the
    // parent hears of it once.
    case WM_SETFOCUS:
        if (c->edit)
            SetFocus(c->edit);
        else
            GotFocus(*c);
        return 0;
    case WM_KILLFOCUS: LostFocus(*c, reinterpret_cast<HWND>(wParam)); return 0;
    case WM_CANCELMODE: CloseUp(*c, false); return 0;
    case WM_GETDLGCODE: return DialogCode(*c, lParam, 0);
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (OnKey(*c, msg, static_cast<UINT>(wParam))) return 0;
        break;
    case WM_CHAR:
        // Characters below the space, such as Enter, Tab and Escape, do not search the list.
        if (IsDropList(*c) && wParam >= L' ') KeySelect(*c, ListCharTarget(c->list, static_cast<wchar_t>(wParam)));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: OnButtonDown(*c, lParam); return 0;
    case WM_MOUSEWHEEL:
        if (!c->dropped) {
            const short delta = GET_WHEEL_DELTA_WPARAM(wParam);
            // A closed box moves one item for each wheel message, whatever the size of delta; an
            // open list gets the message itself.
            if (delta) KeySelect(*c, ListKeyTarget(c->list, delta > 0 ? VK_UP : VK_DOWN, 1));
        } else if (c->list) {
            SendMessageW(c->list, msg, wParam, lParam);
        }
        return 0;
    case WM_COMMAND:
        // Program-made changes are filtered by settingText, so CBN_EDITCHANGE and CBN_EDITUPDATE
        // report the user's typing.
        if (c->edit && reinterpret_cast<HWND>(lParam) == c->edit && !c->settingText) {
            const WORD code = HIWORD(static_cast<DWORD>(wParam));
            if (code == EN_CHANGE)
                Notify(hwnd, c->parent, CBN_EDITCHANGE);
            else if (code == EN_UPDATE)
                Notify(hwnd, c->parent, CBN_EDITUPDATE);
        }
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    // Colour questions from the child windows go up with their own DC and handle, so the parent
    // can colour the edit box and the list.
    case WM_CTLCOLORSTATIC: return c->parent ? SendMessageW(c->parent, msg, wParam, lParam) : 0;
    default: break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The extra bytes hold the one pointer Get reads. CS_DBLCLKS turns the second of two quick clicks
// into WM_LBUTTONDBLCLK, which the procedure treats like a plain press.
void RegisterComboBox() { RegisterBuiltinWindowClass(WC_COMBOBOXW, ComboProc, CS_DBLCLKS, sizeof(void*), nullptr); }

}  // namespace

KDX_BUILTIN_CLASS(ComboBox, WC_COMBOBOXW, RegisterComboBox);

// Closes the list and accepts its current selection. Nothing happens for a null window, one
// without state, or a closed list.
void ComboChoose(HWND combo) {
    if (Combo* c = combo ? Get(combo) : nullptr) CloseUp(*c, true);
}

void ComboCancel(HWND combo) {
    if (Combo* c = combo ? Get(combo) : nullptr) CloseUp(*c, false);
}

}  // namespace kdx::ui::lists

// ---- GetComboBoxInfo
// ---------------------------------------------------------------------------------------------------
BOOL GetComboBoxInfo(HWND combo, PCOMBOBOXINFO info) {
    // The caller has to fill in cbSize beforehand; any other size is refused before anything is
    // written.
    if (!info || info->cbSize != sizeof(COMBOBOXINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!IsWindow(combo)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The window fills the record itself. One that does not know the message answers 0, which is
    // reported as a wrong handle.
    if (!SendMessageW(combo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(info))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}
