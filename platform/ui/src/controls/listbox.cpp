// The "ListBox" class and the combo box's drop list "ComboLBox": one window
// procedure for both, single selection, strings and item data, owner-drawn
// rows, the keyboard, the mouse and wheel, and a vertical scroll bar drawn in
// the non-client area.
//
// Sections: state / geometry and selection / painting / scroll bar /
//           mouse / keyboard / LB_ messages / window procedure / classes /
//           shared with the combo box
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/ui/src/controls/builtin_classes.h"
#include "platform/ui/src/controls/control_util.h"
#include "platform/ui/src/controls/list_internal.h"
#include "platform/ui/src/controls/list_items.h"
#include "platform/ui/src/controls/list_paint.h"
#include "platform/ui/winuser_controls.h"

namespace kdx::ui::lists {
namespace {

// ---- state -------------------------------------------------------------------------------
constexpr UINT_PTR kRepeatTimer = 1;
// The wait between the first step of a held arrow or track press and the second; later steps
// follow at kRepeatRateMs.
constexpr UINT kRepeatDelayMs = 400;
constexpr UINT kRepeatRateMs = 50;
constexpr int kWheelLines = 3;
constexpr int kTextIndent = 2;

// State of one list window. It is allocated in WM_NCCREATE, reached through the window's extra
// bytes and freed in WM_NCDESTROY, so a reference to it is dead once the window is destroyed.
struct ListBox {
    HWND hwnd = nullptr;
    HWND parent = nullptr;
    HWND combo = nullptr;  // the drop list's combo box
    DWORD style = 0;
    ListItems items;
    // -1 means no selection.
    int sel = -1;
    // The row that carries the focus rectangle. It can differ from sel, and it is 0 for an empty
    // list.
    int caret = 0;
    // Kept within 0..MaxTop by ScrollTo and UpdateScrollBar.
    int top = 0;
    int itemHeight = 13;
    HFONT font = nullptr;
    bool focused = false;
    // Whether WM_NCCALCSIZE takes the bar's strip off the client area; changing it needs a frame
    // recalculation.
    bool scrollShown = false;
    // Set while FitIntegralHeight resizes the window, so the size message that causes does not
    // start another fit.
    bool resizing = false;
    // Mouse: a press held in the rows (plain list), a press on the scroll bar.
    bool selecting = false;
    ScrollBarLayout::Part scrollPart = ScrollBarLayout::None;
    // Distance in pixels from the thumb's top edge to the point where it was pressed.
    int thumbGrab = 0;
    // Wheel movement not yet worth a whole notch, carried to the next wheel message.
    int wheelRest = 0;
    // Drop list: it holds the capture while shown.
    bool tracking = false;
    // A press that can end in a choice; without it the rows merely follow the mouse.
    bool buttonHeld = false;
    // Set around the list's own ReleaseCapture, so WM_CAPTURECHANGED can tell it from losing the
    // capture to another window.
    bool releasing = false;
};

// Null before WM_NCCREATE has stored the state and after WM_NCDESTROY has cleared it.
ListBox* Get(HWND hwnd) { return reinterpret_cast<ListBox*>(GetWindowLongPtrW(hwnd, 0)); }

bool OwnerDrawn(const ListBox& lb) { return (lb.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
// An owner-drawn list without LBS_HASSTRINGS keeps the caller's lParam as item data in place of
// text.
bool HasStrings(const ListBox& lb) { return !OwnerDrawn(lb) || (lb.style & LBS_HASSTRINGS); }

void Notify(const ListBox& lb, int code) {
    // The drop list stays silent here and reports through the Combo functions instead. The send is
    // synchronous and the parent may destroy the list in it, so callers notify as their last step.
    if (lb.combo || !(lb.style & LBS_NOTIFY) || !lb.parent) return;
    SendMessageW(lb.parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(lb.hwnd)), static_cast<WORD>(code)),
                 reinterpret_cast<LPARAM>(lb.hwnd));
}

// Owner drawing and colours of the drop list go to the combo box's parent,
// naming the combo box, as callers that subclass combo boxes expect.
HWND OwnerOf(const ListBox& lb) { return lb.combo ? GetParent(lb.combo) : lb.parent; }
UINT OwnerDrawType(const ListBox& lb) { return lb.combo ? ODT_COMBOBOX : ODT_LISTBOX; }
HWND OwnerDrawItem(const ListBox& lb) { return lb.combo ? lb.combo : lb.hwnd; }

// ---- geometry and selection --------------------------------------------------------------
int ClientHeight(const ListBox& lb) {
    RECT c;
    GetClientRect(lb.hwnd, &c);
    return c.bottom;
}

// Whole rows only, and at least 1 so that paging and scrolling have a usable step. A client height
// of 70 with rows of 13 gives 5.
int Rows(const ListBox& lb) { return std::max(1, ClientHeight(lb) / std::max(1, lb.itemHeight)); }
// With 20 items and 5 whole rows the largest top row is 15, which puts the last item on the last
// whole row.
int MaxTop(const ListBox& lb) { return std::max(0, lb.items.Count() - Rows(lb)); }

RECT ItemRect(const ListBox& lb, int index) {
    RECT c;
    GetClientRect(lb.hwnd, &c);
    // Rows above the top get a negative y, so the rectangle may lie outside the client area.
    const int y = (index - lb.top) * lb.itemHeight;
    return RECT{0, y, c.right, y + lb.itemHeight};
}

// The row under a client point, clamped to the list; -1 for an empty list.
int ItemAt(const ListBox& lb, POINT pt) {
    if (lb.items.Count() == 0) return -1;
    // Division truncates towards zero, so -5 / 13 would name the top row; a point above the client
    // area is mapped to row -1 explicitly.
    const int row = pt.y < 0 ? -1 : pt.y / std::max(1, lb.itemHeight);
    return std::clamp(lb.top + row, 0, lb.items.Count() - 1);
}

// RDW_FRAME is needed because the scroll bar lies in the non-client area and must follow the rows.
void Redraw(const ListBox& lb) { RedrawWindow(lb.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME); }

void UpdateScrollBar(ListBox& lb) {
    // LBS_DISABLENOSCROLL keeps the bar even when everything fits.
    const bool need = (lb.style & WS_VSCROLL) && (lb.items.Count() > Rows(lb) || (lb.style & LBS_DISABLENOSCROLL));
    if (need != lb.scrollShown) {
        // The flag changes before SetWindowPos, because SWP_FRAMECHANGED triggers WM_NCCALCSIZE,
        // which reads it to size the client area. A size message arriving meanwhile also finds the
        // flag up to date and does not recurse.
        lb.scrollShown = need;
        SetWindowPos(lb.hwnd, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Fewer items or taller windows lower the limit: with 5 rows, going from 20 items to 19 moves
    // a top of 15 to 14.
    lb.top = std::clamp(lb.top, 0, MaxTop(lb));
}

void ScrollTo(ListBox& lb, int top) {
    // Clamping here lets callers pass a plain offset such as top - 1 without checking the ends.
    top = std::clamp(top, 0, MaxTop(lb));
    if (top == lb.top) return;
    lb.top = top;
    Redraw(lb);
}

void EnsureVisible(ListBox& lb, int index) {
    if (!lb.items.Valid(index)) return;
    // Scrolls no further than needed: a row above becomes the top row, a row below becomes the
    // last whole one. With 5 rows, index 12 gives a top of 8.
    if (index < lb.top)
        ScrollTo(lb, index);
    else if (index >= lb.top + Rows(lb))
        ScrollTo(lb, index - Rows(lb) + 1);
}

void InvalidateItem(const ListBox& lb, int index) {
    // Index 0 of an empty list is let through because the focus rectangle is drawn there.
    if (!lb.items.Valid(index) && !(index == 0 && lb.items.Count() == 0)) return;
    const RECT r = ItemRect(lb, index);
    InvalidateRect(lb.hwnd, &r, FALSE);
}

// Selects `index` (-1: nothing) and shows it; no notification.
void Select(ListBox& lb, int index) {
    // An index outside the list counts as clearing the selection.
    if (!lb.items.Valid(index)) index = -1;
    if (index == lb.sel) return;
    InvalidateItem(lb, lb.sel);
    // The caret's old row is repainted too, since the caret may sit apart from the selection and
    // leave a focus rectangle behind.
    InvalidateItem(lb, lb.caret);
    lb.sel = index;
    // Clearing the selection leaves the caret where it was, so the focus rectangle keeps a place.
    if (index >= 0) lb.caret = index;
    InvalidateItem(lb, lb.sel);
    EnsureVisible(lb, index);
}

// The selection moved by the user: shown and reported.
void UserSelect(ListBox& lb, int index) {
    // KeyTarget and CharTarget answer -1 for "no move", which ends here without touching the
    // selection.
    if (!lb.items.Valid(index)) return;
    // Compared before Select, which overwrites lb.sel.
    const bool changed = index != lb.sel;
    Select(lb, index);
    if (changed) Notify(lb, LBN_SELCHANGE);
}

// Shrinks the window so that no part row shows at the bottom. A client height of 70 with rows of
// 13 leaves 5 over, so the window becomes 5 pixels shorter.
void FitIntegralHeight(ListBox& lb) {
    if (lb.combo || (lb.style & LBS_NOINTEGRALHEIGHT) || lb.resizing) return;
    const int h = ClientHeight(lb);
    const int extra = h % std::max(1, lb.itemHeight);
    // A list no taller than one row keeps its height rather than shrinking to nothing.
    if (h <= lb.itemHeight || extra == 0) return;
    RECT w;
    // The surplus is taken off the whole window's height; borders stay the same, so the client
    // area loses exactly that much.
    GetWindowRect(lb.hwnd, &w);
    lb.resizing = true;
    SetWindowPos(lb.hwnd, nullptr, 0, 0, w.right - w.left, w.bottom - w.top - extra,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    lb.resizing = false;
}

// Asks the owner for a row height once, for item 0. The variable style is handled the same way, so
// rows share a single height.
void MeasureFixedItems(ListBox& lb) {
    if (lb.combo || !(lb.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))) return;
    RECT c;
    GetClientRect(lb.hwnd, &c);
    // The font's height is filled in beforehand, so an owner that leaves the struct alone keeps
    // it.
    MEASUREITEMSTRUCT mis{ODT_LISTBOX,
                          static_cast<UINT>(GetDlgCtrlID(lb.hwnd)),
                          0,
                          static_cast<UINT>(c.right),
                          static_cast<UINT>(lb.itemHeight),
                          0};
    if (HWND owner = OwnerOf(lb)) SendMessageW(owner, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    // Heights outside 1..255 are ignored, the same limits as in LB_SETITEMHEIGHT.
    if (mis.itemHeight > 0 && mis.itemHeight <= 255) lb.itemHeight = static_cast<int>(mis.itemHeight);
}

// ---- painting ------------------------------------------------------------------------------
void PaintItem(const ListBox& lb, HDC dc, int index, const RECT& rc, HBRUSH background, COLORREF textColor) {
    const bool selected = index == lb.sel;
    const bool focus = lb.focused && !lb.combo && index == lb.caret;
    // The drop list looks enabled or disabled according to its combo box, not its own window.
    const bool enabled = IsWindowEnabled(lb.combo ? lb.combo : lb.hwnd);
    if (OwnerDrawn(lb)) {
        UINT state = (selected ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
        DRAWITEMSTRUCT dis{OwnerDrawType(lb),
                           static_cast<UINT>(GetDlgCtrlID(OwnerDrawItem(lb))),
                           static_cast<UINT>(index),
                           ODA_DRAWENTIRE,
                           state,
                           OwnerDrawItem(lb),
                           dc,
                           rc,
                           lb.items.At(index).data};
        // The background is filled before the owner draws, so an owner that paints text alone
        // still gets a clean row.
        FillRect(dc, &rc, background);
        if (HWND owner = OwnerOf(lb)) SendMessageW(owner, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    // Grey applies to unselected rows; the highlight colour below replaces it for the selected
    // one.
    COLORREF fore = enabled ? textColor : GetSysColor(COLOR_GRAYTEXT);
    if (selected) {
        FillRect(dc, &rc, GetSysColorBrush(COLOR_HIGHLIGHT));
        fore = GetSysColor(COLOR_HIGHLIGHTTEXT);
    } else {
        FillRect(dc, &rc, background);
    }
    SetTextColor(dc, fore);
    RECT text = rc;
    // Only the text is indented; the highlight and the focus rectangle cover the full row.
    text.left += kTextIndent;
    const std::wstring& s = lb.items.At(index).text;
    DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | ((lb.style & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0));
    if (focus) ctl::DrawFocusRectangle(dc, rc);
}

void Paint(ListBox& lb) {
    ctl::BufferedPaint paint(lb.hwnd);
    HDC dc = paint.dc();
    // Selected before the colours are requested and the rows drawn, so owners draw with the list's
    // font unless they choose another.
    HGDIOBJ oldFont = SelectObject(dc, lb.font ? static_cast<HGDIOBJ>(lb.font) : GetStockObject(DEFAULT_GUI_FONT));
    const bool enabled = IsWindowEnabled(lb.combo ? lb.combo : lb.hwnd);
    // A disabled list asks with WM_CTLCOLORSTATIC, so the parent can colour it like its static
    // text.
    HBRUSH bg = AskColors(lb.combo ? lb.combo : lb.parent, enabled ? WM_CTLCOLORLISTBOX : WM_CTLCOLORSTATIC, dc,
                          lb.hwnd, COLOR_WINDOW, COLOR_WINDOWTEXT);
    // Read back because the window that answered may have set its own colour. It is handed to
    // every row, since drawing one row changes the DC's text colour.
    const COLORREF textColor = GetTextColor(dc);
    const RECT& client = paint.client();
    FillRect(dc, &client, bg);
    // Rounds up: a height of 70 with rows of 13 gives 82 / 13 = 6, five whole rows and a part one.
    const int shown = (client.bottom + lb.itemHeight - 1) / std::max(1, lb.itemHeight);  // a part row included
    const int last = std::min(lb.items.Count(), lb.top + shown);
    for (int i = lb.top; i < last; ++i) PaintItem(lb, dc, i, ItemRect(lb, i), bg, textColor);
    // An empty list has no row to carry the focus rectangle, so it goes where row 0 would be.
    if (lb.focused && !lb.combo && lb.items.Count() == 0 && !OwnerDrawn(lb))
        ctl::DrawFocusRectangle(dc, ItemRect(lb, 0));
    SelectObject(dc, oldFont);
}

// ---- scroll bar -------------------------------------------------------------------------------
// The bar's rectangle in screen coordinates (right of the client area).
RECT BarOnScreen(const ListBox& lb) {
    RECT c;
    GetClientRect(lb.hwnd, &c);
    POINT o{0, 0};
    ClientToScreen(lb.hwnd, &o);
    // The width is the same system metric that WM_NCCALCSIZE takes off the client area; the two
    // must match for painting and hit tests to fit the reserved strip.
    return RECT{o.x + c.right, o.y, o.x + c.right + GetSystemMetrics(SM_CXVSCROLL), o.y + c.bottom};
}

ScrollBarLayout BarLayout(const ListBox& lb) {
    // Screen coordinates, so points tested against this layout must be screen points too.
    return LayoutScrollBar(BarOnScreen(lb), lb.top, Rows(lb), lb.items.Count());
}

void PaintScrollBar(const ListBox& lb) {
    if (!lb.scrollShown) return;
    RECT wr;
    GetWindowRect(lb.hwnd, &wr);
    RECT bar = BarOnScreen(lb);
    // A window DC has its origin at the window's top left corner, borders included, so the screen
    // rectangle is shifted by that corner.
    OffsetRect(&bar, -wr.left, -wr.top);
    HDC dc = GetWindowDC(lb.hwnd);
    if (!dc) return;
    const ScrollBarLayout sb = LayoutScrollBar(bar, lb.top, Rows(lb), lb.items.Count());
    DrawScrollBar(dc, sb, lb.scrollPart, IsWindowEnabled(lb.hwnd) != FALSE);
    ReleaseDC(lb.hwnd, dc);
}

void ScrollStep(ListBox& lb, ScrollBarLayout::Part part) {
    switch (part) {
    case ScrollBarLayout::Up: ScrollTo(lb, lb.top - 1); break;
    case ScrollBarLayout::Down: ScrollTo(lb, lb.top + 1); break;
    // A page keeps one row in common with the last view: 5 visible rows move by 4. The lower limit
    // of 1 keeps a one-row list moving.
    case ScrollBarLayout::PageUp: ScrollTo(lb, lb.top - std::max(1, Rows(lb) - 1)); break;
    case ScrollBarLayout::PageDown: ScrollTo(lb, lb.top + std::max(1, Rows(lb) - 1)); break;
    default: break;
    }
}

// Serves WM_VSCROLL messages sent to the list. Presses on the list's own bar go through
// BeginScrollPress and do not pass here.
void OnVScroll(ListBox& lb, WORD code, int pos) {
    switch (code) {
    case SB_LINEUP: ScrollTo(lb, lb.top - 1); break;
    case SB_LINEDOWN: ScrollTo(lb, lb.top + 1); break;
    case SB_PAGEUP: ScrollTo(lb, lb.top - std::max(1, Rows(lb) - 1)); break;
    case SB_PAGEDOWN: ScrollTo(lb, lb.top + std::max(1, Rows(lb) - 1)); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: ScrollTo(lb, pos); break;
    case SB_TOP: ScrollTo(lb, 0); break;
    case SB_BOTTOM: ScrollTo(lb, MaxTop(lb)); break;
    default: break;
    }
}

void CaptureFor(ListBox& lb) {
    // A tracking drop list already holds the capture.
    if (!lb.tracking) SetCapture(lb.hwnd);
}

void Uncapture(ListBox& lb) {
    // While tracking, the capture outlives a press on the bar and is given up in
    // DropListEndTracking.
    if (lb.tracking || GetCapture() != lb.hwnd) return;
    // ReleaseCapture sends WM_CAPTURECHANGED before it returns, so the flag has to be up around
    // the call.
    lb.releasing = true;
    ReleaseCapture();
    lb.releasing = false;
}

// A press on the bar at a screen point: arrows and the track repeat while
// held, the thumb follows the mouse.
bool BeginScrollPress(ListBox& lb, POINT screen) {
    if (!lb.scrollShown) return false;
    const ScrollBarLayout sb = BarLayout(lb);
    const auto part = sb.HitTest(screen);
    // True means the press is used up. A point on the bar that hits no part is still swallowed, so
    // the caller does not take it for a press on a row.
    if (part == ScrollBarLayout::None) return PtInRect(&sb.bar, screen) != FALSE;
    lb.scrollPart = part;
    if (part == ScrollBarLayout::Thumb) {
        // A press at y 130 on a thumb whose top is 120 stores 10; moving the mouse to 150 then
        // asks for a thumb top of 140, and the thumb does not jump.
        lb.thumbGrab = screen.y - sb.thumb.top;
    } else {
        // The first step comes at once, the timer supplies the rest.
        ScrollStep(lb, part);
        SetTimer(lb.hwnd, kRepeatTimer, kRepeatDelayMs, nullptr);
    }
    CaptureFor(lb);
    Redraw(lb);
    return true;
}

void EndScrollPress(ListBox& lb) {
    KillTimer(lb.hwnd, kRepeatTimer);
    // Cleared before the redraw, so the part is drawn unpressed.
    lb.scrollPart = ScrollBarLayout::None;
    Uncapture(lb);
    Redraw(lb);
}

void OnRepeatTimer(ListBox& lb) {
    if (lb.scrollPart == ScrollBarLayout::None || lb.scrollPart == ScrollBarLayout::Thumb) {
        KillTimer(lb.hwnd, kRepeatTimer);
        return;
    }
    POINT pt;
    GetCursorPos(&pt);
    // Steps only while the cursor is over the pressed part. Paging therefore pauses when the thumb
    // arrives under the mouse, and resumes if the mouse moves back onto that part of the track.
    if (BarLayout(lb).HitTest(pt) == lb.scrollPart) ScrollStep(lb, lb.scrollPart);
    // Setting the same timer id again replaces the longer first delay with the repeat rate.
    SetTimer(lb.hwnd, kRepeatTimer, kRepeatRateMs, nullptr);
}

// ---- mouse ----------------------------------------------------------------------------------------
POINT ScreenPoint(HWND hwnd, LPARAM lParam) {
    // The signed macros matter: with the capture held, points left of or above the window have
    // negative coordinates.
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(hwnd, &pt);
    return pt;
}

bool InClient(const ListBox& lb, POINT client) {
    RECT c;
    GetClientRect(lb.hwnd, &c);
    return PtInRect(&c, client) != FALSE;
}

void OnMouseMove(ListBox& lb, LPARAM lParam) {
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (lb.scrollPart == ScrollBarLayout::Thumb) {
        const POINT screen = ScreenPoint(lb.hwnd, lParam);
        // The thumb's wanted top edge is the mouse position less the grab distance; ScrollTo
        // clamps the row that comes out.
        ScrollTo(lb, BarLayout(lb).TopForThumbAt(screen.y - lb.thumbGrab));
        return;
    }
    // While an arrow or the track is held, moving the mouse must not select rows.
    if (lb.scrollPart != ScrollBarLayout::None) return;
    // A plain list follows the mouse during a press only; a tracking drop list also follows it
    // with no button down, but just inside the client area.
    const bool dragging = lb.selecting || (lb.tracking && lb.buttonHeld);
    if (!dragging && !(lb.tracking && InClient(lb, pt))) return;
    // Dragging past the top or bottom edge scrolls a row at a time.
    if (dragging && pt.y < 0)
        ScrollTo(lb, lb.top - 1);
    else if (dragging && pt.y >= ClientHeight(lb))
        ScrollTo(lb, lb.top + 1);
    const int index = ItemAt(lb, pt);
    // Select does not notify, so a drag over many rows is reported once, on release.
    if (index >= 0 && (InClient(lb, pt) || dragging)) Select(lb, index);
}

void OnButtonDown(ListBox& lb, LPARAM lParam, bool dbl) {
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (lb.tracking) {
        // With the capture held, presses on the scroll bar and outside the window arrive as client
        // messages, so the window rectangle and the bar are tested here in screen coordinates.
        const POINT screen = ScreenPoint(lb.hwnd, lParam);
        RECT wr;
        GetWindowRect(lb.hwnd, &wr);
        if (!PtInRect(&wr, screen)) {
            ComboCancel(lb.combo);  // a press elsewhere closes the list and is eaten
            return;
        }
        if (BeginScrollPress(lb, screen)) return;
        if (!InClient(lb, pt)) return;
        lb.buttonHeld = true;
        // The row is just highlighted; the choice is made when the button goes up.
        Select(lb, ItemAt(lb, pt));
        return;
    }
    // Copied because lb may be freed during SetFocus, and the checks afterwards need the handle.
    const HWND hwnd = lb.hwnd;
    if (GetFocus() != hwnd) {
        SetFocus(hwnd);  // LBN_SETFOCUS: the parent may destroy the list
        // The second test covers a handle that is still valid but no longer belongs to this state.
        if (!IsWindow(hwnd) || Get(hwnd) != &lb) return;
    }
    const int index = ItemAt(lb, pt);
    if (index < 0 || !InClient(lb, pt)) return;
    Select(lb, index);
    // No capture and no selecting flag here, so the button-up that ends a double click sends no
    // further LBN_SELCHANGE.
    if (dbl) {
        Notify(lb, LBN_DBLCLK);
        return;
    }
    lb.selecting = true;
    SetCapture(lb.hwnd);
}

void OnButtonUp(ListBox& lb, LPARAM lParam) {
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (lb.scrollPart != ScrollBarLayout::None) {
        EndScrollPress(lb);
        return;
    }
    if (lb.tracking) {
        const bool held = lb.buttonHeld;
        // Cleared before ComboChoose, so no press is left pending if that call closes the list.
        lb.buttonHeld = false;
        // Without a press that counts, or with a release outside the rows, the list stays open and
        // nothing is chosen.
        if (held && InClient(lb, pt) && ItemAt(lb, pt) >= 0) {
            Select(lb, ItemAt(lb, pt));
            ComboChoose(lb.combo);
        }
        return;
    }
    if (!lb.selecting) return;
    lb.selecting = false;
    Uncapture(lb);
    // Sent for every finished press, even when the same row was already selected. State and
    // capture are settled first, as the parent may act on the list.
    Notify(lb, LBN_SELCHANGE);
}

void OnWheel(ListBox& lb, WPARAM wParam) {
    // Fine-grained wheels send parts of a notch: three messages of 50 add up to 150, which gives
    // one step and leaves 30.
    lb.wheelRest += GET_WHEEL_DELTA_WPARAM(wParam);
    const int steps = lb.wheelRest / WHEEL_DELTA;
    lb.wheelRest -= steps * WHEEL_DELTA;
    // A positive delta turns the wheel away from the user and moves the list up, hence the minus;
    // one notch is three rows.
    if (steps) ScrollTo(lb, lb.top - steps * kWheelLines);
}

// ---- keyboard ----------------------------------------------------------------------------------------
int KeyTarget(const ListBox& lb, UINT vk, int rows) {
    const int n = lb.items.Count();
    // The row count is a parameter, so the combo box can page through the list by a number of its
    // own.
    const int page = std::max(1, rows - 1);
    // Movement starts from the selection, not the caret. With nothing selected, the arrow and page
    // keys pick row 0.
    const int cur = lb.sel;
    switch (vk) {
    case VK_UP:
    case VK_LEFT: return n == 0 ? -1 : cur < 0 ? 0 : std::max(0, cur - 1);
    case VK_DOWN:
    case VK_RIGHT: return n == 0 ? -1 : cur < 0 ? 0 : std::min(n - 1, cur + 1);
    case VK_PRIOR: return n == 0 ? -1 : cur < 0 ? 0 : std::max(0, cur - page);
    case VK_NEXT: return n == 0 ? -1 : cur < 0 ? 0 : std::min(n - 1, cur + page);
    case VK_HOME: return n == 0 ? -1 : 0;
    // Gives -1 for an empty list without a separate test.
    case VK_END: return n - 1;
    default: return -1;
    }
}

int CharTarget(const ListBox& lb, wchar_t ch) {
    // Control characters such as Enter or Backspace, and lists without text, have no search.
    if (ch < L' ' || !HasStrings(lb)) return -1;
    // Searches for the one character typed; earlier keys are not collected into a longer prefix.
    return lb.items.FindPrefix(lb.sel, std::wstring_view(&ch, 1));
}

void OnKeyDown(ListBox& lb, UINT vk) {
    if ((lb.style & LBS_WANTKEYBOARDINPUT) && lb.parent) {
        const LRESULT r =
            SendMessageW(lb.parent, WM_VKEYTOITEM, MAKEWPARAM(static_cast<WORD>(vk), static_cast<WORD>(lb.caret)),
                         reinterpret_cast<LPARAM>(lb.hwnd));
        // The parent's answer decides: -2 means it dealt with the key itself, 0 or more names the
        // row to select, and -1 falls through to the default move.
        if (r == -2) return;
        if (r >= 0) {
            UserSelect(lb, static_cast<int>(r));
            return;
        }
    }
    UserSelect(lb, KeyTarget(lb, vk, Rows(lb)));
}

// ---- LB_ messages ---------------------------------------------------------------------------------
int IndexParam(WPARAM wParam) { return static_cast<int>(static_cast<INT_PTR>(wParam)); }

std::wstring TextParam(const ListBox& lb, LPARAM lParam) {
    // Without strings lParam is a data value, not a pointer, and must not be read as text.
    if (!HasStrings(lb) || !lParam) return {};
    return std::wstring(reinterpret_cast<LPCWSTR>(lParam));
}

void ItemsChanged(ListBox& lb) {
    // Comes before the redraw because it also brings the top row back into range.
    UpdateScrollBar(lb);
    Redraw(lb);
}

// Finishes an insertion: turns the container's failure codes into LB_ errors, or moves the
// selection and caret along with their items.
int Added(ListBox& lb, int index) {
    if (index < 0) return index == ListItems::kNoSpace ? LB_ERRSPACE : LB_ERR;
    // Inserting at 1 with row 3 selected makes it row 4, the same item as before.
    if (lb.sel >= index) ++lb.sel;
    // The count already includes the new item, so the first item of an empty list leaves the caret
    // at 0.
    if (lb.caret >= index && lb.items.Count() > 1) ++lb.caret;
    ItemsChanged(lb);
    return index;
}

int Find(const ListBox& lb, WPARAM wParam, LPARAM lParam, bool exact) {
    const int after = IndexParam(wParam);
    if (!HasStrings(lb)) {
        for (int k = 0, n = lb.items.Count(); k < n; ++k) {
            // Starts behind `after`, wraps round and tests `after` itself last: with 4 items and
            // after = 2 the order is 3, 0, 1, 2. An invalid `after` starts at row 0.
            const int i = ((lb.items.Valid(after) ? after + 1 : 0) + k) % n;
            if (lb.items.At(i).data == static_cast<ULONG_PTR>(lParam)) return i;
        }
        return LB_ERR;
    }
    if (!lParam) return LB_ERR;
    const std::wstring_view text(reinterpret_cast<LPCWSTR>(lParam));
    const int i = exact ? lb.items.FindExact(after, text) : lb.items.FindPrefix(after, text);
    return i < 0 ? LB_ERR : i;
}

LRESULT ListMessage(ListBox& lb, UINT msg, WPARAM wParam, LPARAM lParam) {
    const int index = IndexParam(wParam);
    switch (msg) {
    case LB_ADDSTRING: {
        // Sorting needs text to compare, so a list without strings ignores LBS_SORT.
        const bool sorted = (lb.style & LBS_SORT) && HasStrings(lb);
        return Added(lb,
                     lb.items.Add(TextParam(lb, lParam), HasStrings(lb) ? 0 : static_cast<ULONG_PTR>(lParam), sorted));
    }
    case LB_INSERTSTRING:
        return Added(
            lb, lb.items.Insert(index, TextParam(lb, lParam), HasStrings(lb) ? 0 : static_cast<ULONG_PTR>(lParam)));
    case LB_DELETESTRING: {
        const int left = lb.items.Delete(index);
        if (left < 0) return LB_ERR;
        // Deleting the selected row clears the selection without a notification; rows behind the
        // deleted one move up by one.
        if (lb.sel == index)
            lb.sel = -1;
        else if (lb.sel > index)
            --lb.sel;
        // The second test covers the end of the list: with 5 items and the caret on row 4,
        // deleting row 4 leaves 4 items and the caret moves to 3.
        if (lb.caret > index || lb.caret >= left) lb.caret = std::max(0, lb.caret - 1);
        ItemsChanged(lb);
        return left;
    }
    case LB_RESETCONTENT:
        lb.items.Reset();
        lb.sel = -1;
        lb.caret = 0;
        lb.top = 0;
        ItemsChanged(lb);
        return 0;
    case LB_GETCOUNT: return lb.items.Count();
    case LB_GETCURSEL: return lb.sel;
    case LB_SETCURSEL:
        if (!lb.items.Valid(index)) {
            // Index -1 clears the selection and still answers LB_ERR, as the Win32 message does.
            if (index == -1) Select(lb, -1);
            return LB_ERR;
        }
        Select(lb, index);
        return index;
    case LB_GETSEL: return lb.items.Valid(index) ? (index == lb.sel ? 1 : 0) : LB_ERR;
    case LB_SETSEL:
    case LB_GETSELCOUNT:
    case LB_GETSELITEMS: return LB_ERR;  // single selection only
    case LB_GETCARETINDEX: return lb.caret;
    case LB_SETCARETINDEX:
        if (!lb.items.Valid(index)) return LB_ERR;
        InvalidateItem(lb, lb.caret);
        lb.caret = index;
        InvalidateItem(lb, index);
        EnsureVisible(lb, index);
        return 0;
    case LB_GETTEXT: {
        if (!lb.items.Valid(index) || !lParam) return LB_ERR;
        const ListItem& item = lb.items.At(index);
        if (!HasStrings(lb)) {
            // Without strings the buffer receives the data value itself, so it must hold a
            // ULONG_PTR.
            std::memcpy(reinterpret_cast<void*>(lParam), &item.data, sizeof item.data);
            return sizeof item.data;
        }
        auto* out = reinterpret_cast<wchar_t*>(lParam);
        // Copies the terminating zero as well; the caller's buffer needs room for LB_GETTEXTLEN
        // characters plus one.
        std::wmemcpy(out, item.text.c_str(), item.text.size() + 1);
        return static_cast<LRESULT>(item.text.size());
    }
    case LB_GETTEXTLEN:
        if (!lb.items.Valid(index)) return LB_ERR;
        // Counted in characters for text and in bytes for a data value.
        return HasStrings(lb) ? static_cast<LRESULT>(lb.items.At(index).text.size()) : sizeof(ULONG_PTR);
    case LB_GETITEMDATA: return lb.items.Valid(index) ? static_cast<LRESULT>(lb.items.At(index).data) : LB_ERR;
    case LB_SETITEMDATA:
        if (!lb.items.Valid(index)) return LB_ERR;
        lb.items.At(index).data = static_cast<ULONG_PTR>(lParam);
        // Item data is what an owner draws from when there are no strings, so the row is repainted
        // just in that case.
        if (!HasStrings(lb)) InvalidateItem(lb, index);
        return TRUE;
    case LB_FINDSTRING: return Find(lb, wParam, lParam, false);
    case LB_FINDSTRINGEXACT: return Find(lb, wParam, lParam, true);
    case LB_SELECTSTRING: {
        const int found = Find(lb, wParam, lParam, false);
        // A failed search keeps the current selection.
        if (found >= 0) Select(lb, found);
        return found;
    }
    case LB_GETTOPINDEX: return lb.top;
    case LB_SETTOPINDEX:
        if (!lb.items.Valid(index) && !(index == 0 && lb.items.Count() == 0)) return LB_ERR;
        ScrollTo(lb, index);
        return 0;
    case LB_GETITEMHEIGHT: return lb.itemHeight;
    case LB_SETITEMHEIGHT: {
        // The index in wParam is not used, since rows share one height.
        const int h = static_cast<int>(LOWORD(static_cast<DWORD>(lParam)));
        if (h <= 0 || h > 255) return LB_ERR;
        lb.itemHeight = h;
        ItemsChanged(lb);
        return 0;
    }
    case LB_GETITEMRECT: {
        auto* out = reinterpret_cast<RECT*>(lParam);
        if (!out || !(lb.items.Valid(index) || (index == 0 && lb.items.Count() == 0))) return LB_ERR;
        *out = ItemRect(lb, index);
        return 1;
    }
    case LB_ITEMFROMPOINT: {
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const int i = ItemAt(lb, pt);
        // ItemAt clamps, so a point below the last item needs its own test. With 3 rows of 13 and
        // top 0, y = 50 gives item 2, but 50 >= 39 marks it as outside.
        const bool outside = !InClient(lb, pt) || i < 0 || pt.y >= (i - lb.top + 1) * lb.itemHeight;
        return MAKELONG(static_cast<WORD>(std::max(i, 0)), outside ? 1 : 0);
    }
    default: return LB_ERR;
    }
}

// ---- window procedure ---------------------------------------------------------------------------
LRESULT NonClient(ListBox& lb, UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) {
    *handled = true;
    // Zero can be a genuine answer to these messages, so `handled` tells the caller whether to
    // stop; cases that break out leave it false.
    switch (msg) {
    case WM_NCCALCSIZE: {
        const LRESULT r = DefWindowProcW(lb.hwnd, msg, wParam, lParam);
        auto* rc = reinterpret_cast<RECT*>(lParam);
        // The default handling has already removed the borders, so the strip comes off the
        // remaining client area. Both forms of lParam begin with this rectangle, which is why one
        // cast serves; max stops a narrow window from getting a negative width.
        if (rc && lb.scrollShown) rc->right = std::max(rc->left, rc->right - GetSystemMetrics(SM_CXVSCROLL));
        return r;
    }
    case WM_NCPAINT: {
        const LRESULT r = DefWindowProcW(lb.hwnd, msg, wParam, lParam);
        // Painted after the default handling, so the frame it draws cannot cover the bar.
        PaintScrollBar(lb);
        return r;
    }
    case WM_NCHITTEST: {
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (lb.scrollShown) {
            const RECT bar = BarOnScreen(lb);
            // This answer makes presses on the bar arrive as WM_NCLBUTTONDOWN with HTVSCROLL.
            if (PtInRect(&bar, pt)) return HTVSCROLL;
        }
        break;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        if (wParam == static_cast<WPARAM>(HTVSCROLL)) {
            // Non-client mouse messages carry screen coordinates, which is what BeginScrollPress
            // expects.
            BeginScrollPress(lb, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        }
        break;
    default: break;
    }
    *handled = false;
    return 0;
}

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* lb = new ListBox;
        lb->hwnd = hwnd;
        // The multiple selection styles are dropped here and in WM_STYLECHANGED, so the rest of
        // the code can rely on a single sel.
        lb->style = static_cast<DWORD>(cs->style) & ~(LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
        lb->parent = cs->hwndParent;
        // With LBS_COMBOBOX set, a non-null creation parameter must point to a DropListParams.
        if ((cs->style & LBS_COMBOBOX) && cs->lpCreateParams)
            lb->combo = static_cast<const DropListParams*>(cs->lpCreateParams)->combo;
        // Stored before the default handling, so messages sent from there on find their state.
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(lb));
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    ListBox* lb = Get(hwnd);
    if (!lb) return DefWindowProcW(hwnd, msg, wParam, lParam);
    // Relies on the LB_ numbers forming one block; an unhandled number inside it gets LB_ERR
    // rather than the default handling.
    if (msg >= LB_ADDSTRING && msg <= LB_ITEMFROMPOINT) return ListMessage(*lb, msg, wParam, lParam);
    bool handled = false;
    if (LRESULT r = NonClient(*lb, msg, wParam, lParam, &handled); handled) return r;
    switch (msg) {
    case WM_CREATE:
        // The order matters: the font gives the default row height, the owner may replace it, the
        // window is fitted to it, and the bar is decided from the final height.
        lb->font = DefaultFont(lb->combo ? lb->combo : lb->parent);
        lb->itemHeight = FontHeight(lb->font);
        MeasureFixedItems(*lb);
        FitIntegralHeight(*lb);
        UpdateScrollBar(*lb);
        return 0;
    case WM_NCDESTROY:
        // Cleared before the delete, so a later message gets null from Get instead of a freed
        // pointer.
        SetWindowLongPtrW(hwnd, 0, 0);
        delete lb;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_SIZE:
        FitIntegralHeight(*lb);
        UpdateScrollBar(*lb);
        Redraw(*lb);
        return 0;
    case WM_SETFONT:
        lb->font = reinterpret_cast<HFONT>(wParam);
        // Owner-drawn rows keep the height their owner gave or set.
        if (!OwnerDrawn(*lb)) lb->itemHeight = FontHeight(lb->font);
        FitIntegralHeight(*lb);
        UpdateScrollBar(*lb);
        if (LOWORD(static_cast<DWORD>(lParam))) Redraw(*lb);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(lb->font);
    // Claims the erasing as done; Paint fills the whole client area from its buffer, and a
    // separate erase would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(*lb); return 0;
    case WM_ENABLE: Redraw(*lb); return 0;
    case WM_STYLECHANGED:
        if (wParam == static_cast<WPARAM>(GWL_STYLE))
            lb->style = reinterpret_cast<const STYLESTRUCT*>(lParam)->styleNew & ~(LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
        return 0;
    case WM_SETFOCUS:
        lb->focused = true;
        InvalidateItem(*lb, lb->caret);
        Notify(*lb, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        lb->focused = false;
        InvalidateItem(*lb, lb->caret);
        Notify(*lb, LBN_KILLFOCUS);
        return 0;
    // Inside a dialog this brings arrow keys and characters to the list instead of the dialog's
    // navigation.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN: OnKeyDown(*lb, static_cast<UINT>(wParam)); return 0;
    case WM_CHAR:
        if ((lb->style & LBS_WANTKEYBOARDINPUT) && !HasStrings(*lb) && lb->parent) {
            const LRESULT r = SendMessageW(lb->parent, WM_CHARTOITEM,
                                           MAKEWPARAM(static_cast<WORD>(wParam), static_cast<WORD>(lb->caret)),
                                           reinterpret_cast<LPARAM>(hwnd));
            // A negative answer from the parent selects nothing; there is no text to search as a
            // fallback.
            if (r >= 0) UserSelect(*lb, static_cast<int>(r));
            return 0;
        }
        UserSelect(*lb, CharTarget(*lb, static_cast<wchar_t>(wParam)));
        return 0;
    case WM_MOUSEACTIVATE:
        // A click on the drop list must not take the activation away from the window that holds
        // the combo box.
        if (lb->combo) return MA_NOACTIVATE;
        break;
    case WM_LBUTTONDOWN: OnButtonDown(*lb, lParam, false); return 0;
    // The class asks for double clicks, so a quick second press arrives here; a tracking drop list
    // treats it as an ordinary press.
    case WM_LBUTTONDBLCLK: OnButtonDown(*lb, lParam, !lb->tracking); return 0;
    case WM_MOUSEMOVE: OnMouseMove(*lb, lParam); return 0;
    case WM_LBUTTONUP: OnButtonUp(*lb, lParam); return 0;
    case WM_MOUSEWHEEL: OnWheel(*lb, wParam); return 0;
    case WM_VSCROLL: OnVScroll(*lb, LOWORD(static_cast<DWORD>(wParam)), HIWORD(static_cast<DWORD>(wParam))); return 0;
    case WM_TIMER:
        if (wParam == kRepeatTimer) OnRepeatTimer(*lb);
        return 0;
    case WM_CAPTURECHANGED:
        if (lb->releasing) return 0;
        // The capture went elsewhere in the middle of a press: selecting and scrolling end without
        // a notification, and a tracking drop list is cancelled.
        lb->selecting = false;
        if (lb->scrollPart != ScrollBarLayout::None) {
            KillTimer(hwnd, kRepeatTimer);
            lb->scrollPart = ScrollBarLayout::None;
            Redraw(*lb);
        }
        if (lb->tracking) ComboCancel(lb->combo);
        return 0;
    default: break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- classes -------------------------------------------------------------------------------------
void RegisterListBox() { RegisterBuiltinWindowClass(WC_LISTBOXW, ListBoxProc, CS_DBLCLKS, sizeof(void*), nullptr); }
void RegisterComboLBox() {
    // The extra bytes hold the ListBox pointer that Get reads at offset 0. CS_SAVEBITS suits a
    // short-lived popup, whose covered background can be restored without a repaint.
    RegisterBuiltinWindowClass(WC_COMBOLBOXW, ListBoxProc, CS_DBLCLKS | CS_SAVEBITS, sizeof(void*), nullptr);
}

}  // namespace

KDX_BUILTIN_CLASS(ListBox, WC_LISTBOXW, RegisterListBox);
KDX_BUILTIN_CLASS(ComboLBox, WC_COMBOLBOXW, RegisterComboLBox);

// ---- shared with the combo box ----------------------------------------------------------------------
int ListKeyTarget(HWND list, UINT vk, int rows) {
    ListBox* lb = Get(list);
    // -1 stands both for a window without list state and for a key that moves nothing.
    return lb ? KeyTarget(*lb, vk, rows) : -1;
}

int ListCharTarget(HWND list, wchar_t ch) {
    ListBox* lb = Get(list);
    return lb ? CharTarget(*lb, ch) : -1;
}

int ListVisibleRows(HWND list) {
    ListBox* lb = Get(list);
    // 1 matches the smallest count Rows returns.
    return lb ? Rows(*lb) : 1;
}

void DropListBeginTracking(HWND list, bool buttonDown) {
    ListBox* lb = Get(list);
    if (!lb) return;
    lb->tracking = true;
    // True when the button is already down as tracking starts, so that releasing it over a row
    // chooses that row.
    lb->buttonHeld = buttonDown;
    SetCapture(list);
}

void DropListEndTracking(HWND list) {
    ListBox* lb = Get(list);
    if (!lb) return;
    // State is reset before the capture is released, so no timer, pressed part or held button
    // outlives the tracking.
    KillTimer(list, kRepeatTimer);
    lb->scrollPart = ScrollBarLayout::None;
    lb->buttonHeld = false;
    lb->tracking = false;
    // The capture may already belong to another window, which must keep it.
    if (GetCapture() == list) {
        // Without the flag, this release would be handled like a capture lost to another window.
        lb->releasing = true;
        ReleaseCapture();
        lb->releasing = false;
    }
}

}  // namespace kdx::ui::lists
