// "SysTabControl32": a row of tabs above a page area. Choosing a tab by
// click or arrow key asks the parent (TCN_SELCHANGING, TRUE keeps the
// current tab) and reports it (TCN_SELCHANGE); TCM_SETCURSEL reports
// nothing, as on the original. TCS_MULTILINE wraps the tabs into rows.
//
// Sections: state / geometry / painting / selection / window procedure
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/src/controls/builtin_classes.h"
#include "platform/ui/src/controls/cc_util.h"
#include "platform/ui/src/controls/control_util.h"
#include "platform/ui/src/controls/list_paint.h"

namespace kdx::ui {
namespace {

// ---- state --------------------------------------------------------------------------------------
constexpr int kMaxItems = 1024;

// Holds what TCITEMW carries for a single tab. The defaults are what a tab keeps when it is
// inserted without the matching mask bit: no image, zero data, no state bits.
struct TabItem {
    std::wstring text;
    int image = -1;
    LPARAM lParam = 0;
    DWORD state = 0;
};

// State behind a control window. sel and focus are indexes into items, with -1 for none; Choose
// and TCM_SETCURSEL set both together, while TCM_SETCURFOCUS under TCS_BUTTONS moves focus alone.
// The image list and tooltip window are kept as plain handles and nothing here destroys them, so
// they stay the caller's.
struct Tab {
    HWND hwnd = nullptr;
    std::vector<TabItem> items;
    int sel = -1;
    int focus = -1;
    bool focused = false;
    HFONT font = nullptr;
    HIMAGELIST images = nullptr;
    HWND tooltips = nullptr;
    SIZE fixed{0, 0};    // TCM_SETITEMSIZE
    SIZE padding{6, 3};  // TCM_SETPADDING
    int minWidth = -1;   // TCM_SETMINTABWIDTH (-1: the default)
};

Tab* Get(HWND h) { return ctl::StateOf<Tab>(h); }
// Reads the style from the window on each call, so a style changed with SetWindowLongPtrW takes
// effect without a cached copy to refresh.
DWORD Style(const Tab& t) { return static_cast<DWORD>(GetWindowLongPtrW(t.hwnd, GWL_STYLE)); }
// Tells whether the state is still attached to its window after a message went out. It compares
// the pointer and does not dereference it, so it can be asked even when the handler destroyed the
// control.
bool Alive(HWND h, const Tab* t) { return IsWindow(h) && Get(h) == t; }

// ---- geometry -------------------------------------------------------------------------------------
int TabHeight(const Tab& t) {
    // A height from TCM_SETITEMSIZE wins outright. Otherwise the taller of font and icon counts,
    // plus padding on both sides and 2 pixels: a 13 pixel font with 16 pixel icons and padding 3
    // gives 16 + 6 + 2 = 24.
    if (t.fixed.cy > 0) return t.fixed.cy;
    int cy = 0;
    if (t.images) {
        int cx = 0;
        ImageList_GetIconSize(t.images, &cx, &cy);
    }
    return std::max(lists::FontHeight(cc::FontFor(t.font, GetParent(t.hwnd))), cy) + 2 * t.padding.cy + 2;
}

// Width of a tab, measured with the font already selected into dc, which TabRects sees to. The
// fixed width needs both TCS_FIXEDWIDTH and a nonzero cx; TCM_SETITEMSIZE without the style leaves
// the tabs sized by their text.
int TabWidth(const Tab& t, HDC dc, const TabItem& it) {
    if ((Style(t) & TCS_FIXEDWIDTH) && t.fixed.cx > 0) return t.fixed.cx;
    int w = cc::TextWidth(dc, it.text) + 2 * t.padding.cx;
    if (t.images && it.image >= 0) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(t.images, &cx, &cy);
        w += cx + 3;
    }
    // The minimum applies after the icon is added. With padding 6, a 20 pixel text gives 32 and is
    // raised to 42; with a 16 pixel icon it gives 32 + 19 = 51 and stays.
    return std::max(w, t.minWidth >= 0 ? t.minWidth : 42);
}

// The tabs' rectangles (the selected one drawn 2 pixels larger) and the
// number of rows; rows wrap with TCS_MULTILINE.
std::vector<RECT> TabRects(const Tab& t, int* rows = nullptr) {
    std::vector<RECT> out;
    RECT c;
    GetClientRect(t.hwnd, &c);
    HDC dc = GetDC(t.hwnd);
    HGDIOBJ old = SelectObject(dc, cc::FontFor(t.font, GetParent(t.hwnd)));
    const int h = TabHeight(t);
    const bool multi = (Style(t) & TCS_MULTILINE) != 0;
    int x = 2, row = 0;
    for (const auto& it : t.items) {
        const int w = TabWidth(t, dc, it);
        // Wraps when the tab would pass the right margin of 2. In a client 200 wide with 80 pixel
        // tabs, the third would end at 242, beyond 198, and starts row 1. The x > 2 test keeps a
        // tab wider than the control from leaving an empty row before it.
        if (multi && x > 2 && x + w > c.right - 2) {
            x = 2;
            ++row;
        }
        out.push_back(RECT{x, 2 + row * h, x + w, 2 + (row + 1) * h});
        x += w;
    }
    SelectObject(dc, old);
    ReleaseDC(t.hwnd, dc);
    if (rows) *rows = t.items.empty() ? 0 : row + 1;
    // The row holding the selected tab sits next to the page, as on the original.
    if (multi && row > 0 && t.sel >= 0 && t.sel < static_cast<int>(out.size())) {
        // Recovers the row number from the rectangle, undoing the 2 + row * h used to build it.
        // The selected row then moves to the bottom and the rows that were below it move up by
        // one: of three rows with row 0 selected, 0 becomes 2, 1 becomes 0 and 2 becomes 1.
        const int selRow = (out[static_cast<size_t>(t.sel)].top - 2) / h;
        for (auto& r : out) {
            int rr = (r.top - 2) / h;
            if (rr == selRow)
                rr = row;
            else if (rr > selRow)
                rr -= 1;
            r.top = 2 + rr * h;
            r.bottom = r.top + h;
        }
    }
    return out;
}

// The page area below the tabs.
RECT PageRect(const Tab& t) {
    RECT c;
    GetClientRect(t.hwnd, &c);
    int rows = 0;
    TabRects(t, &rows);
    // Reserves the height of one row even with no tabs, so the page does not jump when the first
    // is inserted. With tabs 24 high, zero or one row puts the page at 26 and two rows put it at
    // 50.
    c.top = 2 + std::max(rows, 1) * TabHeight(t);
    return c;
}

// Tests the layout rectangles, not the enlarged shape PaintTab draws for the selected tab, so the
// extra pixels at its sides still belong to the neighbours. The point is in client coordinates; -1
// means no tab.
int HitTest(const Tab& t, POINT pt) {
    const auto rects = TabRects(t);
    for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], pt)) return static_cast<int>(i);
    return -1;
}

// ---- painting ------------------------------------------------------------------------------------
void PaintTab(const Tab& t, HDC dc, int i, RECT r) {
    const bool sel = i == t.sel;
    if (sel) {
        // The selected tab grows over its neighbours, and its extra bottom pixel covers the top
        // edge line of the page when its row is next to it, so tab and page look joined. This
        // relies on Paint having drawn the page and the other tabs first.
        InflateRect(&r, 2, 0);
        r.top -= 2;
        r.bottom += 1;
    }
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW),
                   dark = GetSysColor(COLOR_3DDKSHADOW);
    // The face leaves out the left column, the top row and the right column, which are drawn pixel
    // by pixel below. The corner pixels skipped there let the background show and give the rounded
    // look.
    RECT face{r.left + 1, r.top + 1, r.right - 1, r.bottom};
    ctl::FillColor(dc, face, GetSysColor(COLOR_BTNFACE));
    // Left and top in the light colour with rounded corners, right in shadow.
    for (int y = r.top + 2; y < r.bottom; ++y) SetPixel(dc, r.left, y, light);
    for (int x = r.left + 2; x < r.right - 2; ++x) SetPixel(dc, x, r.top, light);
    SetPixel(dc, r.left + 1, r.top + 1, light);
    for (int y = r.top + 2; y < r.bottom; ++y) {
        SetPixel(dc, r.right - 1, y, dark);
        SetPixel(dc, r.right - 2, y, shadow);
    }
    SetPixel(dc, r.right - 2, r.top + 1, dark);
    const TabItem& it = t.items[static_cast<size_t>(i)];
    RECT text{r.left + t.padding.cx, r.top, r.right - t.padding.cx, r.bottom};
    if (t.images && it.image >= 0) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(t.images, &cx, &cy);
        ImageList_Draw(t.images, it.image, dc, text.left, (r.top + r.bottom - cy) / 2, ILD_TRANSPARENT);
        // Text starts past the icon and its 3 pixel gap, the same amount TabWidth added, so the
        // label keeps its full measured width.
        text.left += cx + 3;
    }
    SetTextColor(dc, GetSysColor(IsWindowEnabled(t.hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    // DT_NOPREFIX shows an ampersand as it is, and the ellipsis takes over where a fixed width is
    // too narrow for the text.
    DrawTextW(dc, it.text.c_str(), static_cast<int>(it.text.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (sel && t.focused && !(Style(t) & TCS_FOCUSNEVER)) {
        RECT f{r.left + 3, r.top + 3, r.right - 3, r.bottom - 2};
        ctl::DrawFocusRectangle(dc, f);
    }
}

// Controls placed on the page are siblings below the tab control: their
// rectangles are left alone, so they show whichever paints first.
void ExcludeSiblingsBelow(HWND h, HDC dc) {
    for (HWND s = GetWindow(h, GW_HWNDNEXT); s; s = GetWindow(s, GW_HWNDNEXT)) {
        // Hidden siblings are skipped, so the page behind them is painted as usual. This matters
        // when a program keeps a set of controls for each tab and shows one set at a time.
        if (!IsWindowVisible(s)) continue;
        RECT r;
        GetWindowRect(s, &r);
        POINT a{r.left, r.top}, b{r.right, r.bottom};
        // GetWindowRect gives screen coordinates, while the clip region of dc works in this
        // control's client coordinates, so both corners are converted.
        ScreenToClient(h, &a);
        ScreenToClient(h, &b);
        ExcludeClipRect(dc, a.x, a.y, b.x, b.y);
    }
}

void Paint(Tab& t) {
    ctl::BufferedPaint p(t.hwnd);
    HDC dc = p.dc();
    // Has to come before the first drawing call, because clipping affects only what is drawn
    // afterwards.
    ExcludeSiblingsBelow(t.hwnd, dc);
    bool transparent = false;
    HBRUSH bg = ctl::ControlBrush(t.hwnd, dc, WM_CTLCOLORSTATIC, &transparent);
    if (!transparent) FillRect(dc, &p.client(), bg);
    HGDIOBJ old = SelectObject(dc, cc::FontFor(t.font, GetParent(t.hwnd)));
    SetBkMode(dc, TRANSPARENT);
    RECT page = PageRect(t);
    ctl::FillColor(dc, page, GetSysColor(COLOR_BTNFACE));
    DrawEdge(dc, &page, EDGE_RAISED, BF_RECT);
    const auto rects = TabRects(t);
    // Drawn in two passes: the unselected tabs first, then the selected one on top, because its
    // enlarged rectangle overlaps them.
    for (size_t i = 0; i < rects.size(); ++i)
        if (static_cast<int>(i) != t.sel) PaintTab(t, dc, static_cast<int>(i), rects[i]);
    if (t.sel >= 0 && t.sel < static_cast<int>(rects.size())) PaintTab(t, dc, t.sel, rects[static_cast<size_t>(t.sel)]);
    SelectObject(dc, old);
}

// ---- selection --------------------------------------------------------------------------------------
// A choice by the user: asked first, reported after.
void Choose(Tab& t, int index) {
    // Choosing the current tab again sends no notification. The index is checked here, so callers
    // can pass a computed one without testing it.
    if (index < 0 || index >= static_cast<int>(t.items.size()) || index == t.sel) return;
    const HWND h = t.hwnd;
    // The handle was copied first because the parent may destroy the control while it handles
    // TCN_SELCHANGING, after which t must not be touched. A nonzero answer leaves sel and focus as
    // they were.
    if (cc::NotifyCode(h, TCN_SELCHANGING) || !Alive(h, &t)) return;
    t.sel = t.focus = index;
    InvalidateRect(h, nullptr, FALSE);
    // Sent after sel is stored, so a handler that asks TCM_GETCURSEL gets the new tab. It is the
    // last step, since the handler may destroy the control.
    cc::NotifyCode(h, TCN_SELCHANGE);
}

// Copies just the fields named in the mask, which lets insertion and TCM_SETITEMW share it: a new
// item keeps its defaults and an existing one keeps its other values.
void ToItem(const TCITEMW& in, TabItem& it) {
    if (in.mask & TCIF_TEXT) it.text = cc::TextFrom(in.pszText);
    if (in.mask & TCIF_IMAGE) it.image = in.iImage;
    if (in.mask & TCIF_PARAM) it.lParam = in.lParam;
    // Replaces the bits chosen by dwStateMask and leaves the rest. With state 3, mask 2 and new
    // state 0 the result is 1.
    if (in.mask & TCIF_STATE) it.state = (it.state & ~in.dwStateMask) | (in.dwState & in.dwStateMask);
}

// ---- window procedure ----------------------------------------------------------------------------
LRESULT TabMessage(Tab& t, UINT m, WPARAM w, LPARAM l) {
    const HWND h = t.hwnd;
    // wParam is an item index for many of these messages, and valid is worked out once for them.
    // Messages that use wParam otherwise, such as TCM_ADJUSTRECT, ignore both.
    const int index = static_cast<int>(static_cast<INT_PTR>(w));
    const bool valid = index >= 0 && index < static_cast<int>(t.items.size());
    switch (m) {
    case TCM_GETITEMCOUNT: return static_cast<LRESULT>(t.items.size());
    case TCM_INSERTITEMW: {
        const auto* in = reinterpret_cast<const TCITEMW*>(l);
        if (!in || index < 0 || t.items.size() >= static_cast<size_t>(kMaxItems)) return -1;
        // An index past the end appends: 9 in a control with 4 tabs inserts at 4, and that real
        // position is returned.
        const int at = std::min(index, static_cast<int>(t.items.size()));
        TabItem it;
        ToItem(*in, it);
        t.items.insert(t.items.begin() + at, std::move(it));
        // Keeps the selection on the same tab when one is inserted at or before it: with sel 2, an
        // insertion at 1 makes it 3. A sel of -1 is below any position and is not moved here.
        if (t.sel >= at) ++t.sel;
        if (t.focus >= at) ++t.focus;
        if (t.sel < 0) t.sel = t.focus = 0;  // the first tab is chosen, as on the original
        InvalidateRect(h, nullptr, FALSE);
        return at;
    }
    case TCM_DELETEITEM:
        if (!valid) return FALSE;
        t.items.erase(t.items.begin() + index);
        // Deleting the selected tab leaves no selection and sends no notification; picking another
        // is up to the caller. Deleting an earlier one shifts the index, so sel 3 becomes 2 when
        // tab 1 goes.
        if (t.sel == index)
            t.sel = -1;
        else if (t.sel > index)
            --t.sel;
        if (t.focus >= static_cast<int>(t.items.size()) || t.focus == index) t.focus = t.sel;
        InvalidateRect(h, nullptr, FALSE);
        return TRUE;
    case TCM_DELETEALLITEMS:
        t.items.clear();
        t.sel = t.focus = -1;
        InvalidateRect(h, nullptr, FALSE);
        return TRUE;
    case TCM_GETITEMW: {
        auto* out = reinterpret_cast<TCITEMW*>(l);
        if (!out || !valid) return FALSE;
        const TabItem& it = t.items[static_cast<size_t>(index)];
        // Text goes to the caller's buffer, limited by cchTextMax; pszText must therefore point to
        // room for it when TCIF_TEXT is set.
        if (out->mask & TCIF_TEXT) cc::CopyText(it.text, out->pszText, out->cchTextMax);
        if (out->mask & TCIF_IMAGE) out->iImage = it.image;
        if (out->mask & TCIF_PARAM) out->lParam = it.lParam;
        if (out->mask & TCIF_STATE) out->dwState = it.state & out->dwStateMask;
        return TRUE;
    }
    case TCM_SETITEMW: {
        const auto* in = reinterpret_cast<const TCITEMW*>(l);
        if (!in || !valid) return FALSE;
        ToItem(*in, t.items[static_cast<size_t>(index)]);
        InvalidateRect(h, nullptr, FALSE);
        return TRUE;
    }
    case TCM_GETCURSEL: return t.sel;
    case TCM_SETCURSEL: {
        const int old = t.sel;
        // An invalid index changes nothing, so -1 cannot be used to clear the selection. The same
        // -1 is also the answer when the call succeeds but no tab was selected before.
        if (!valid) return -1;
        t.sel = t.focus = index;
        InvalidateRect(h, nullptr, FALSE);
        return old;
    }
    case TCM_GETCURFOCUS: return t.focus;
    case TCM_SETCURFOCUS:
        if (valid) {
            // Button style tabs can hold the focus without being chosen. For ordinary tabs moving
            // the focus is a choice, so it goes through Choose and the parent is asked and told.
            if (Style(t) & TCS_BUTTONS) {
                t.focus = index;
                InvalidateRect(h, nullptr, FALSE);
            } else {
                Choose(t, index);
            }
        }
        return 0;
    case TCM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(l);
        if (!r || !valid) return FALSE;
        *r = TabRects(t)[static_cast<size_t>(index)];
        return TRUE;
    }
    case TCM_HITTEST: {
        auto* info = reinterpret_cast<TCHITTESTINFO*>(l);
        if (!info) return -1;
        const int i = HitTest(t, info->pt);
        info->flags = i >= 0 ? TCHT_ONITEMLABEL : TCHT_NOWHERE;
        return i;
    }
    case TCM_ADJUSTRECT: {
        auto* r = reinterpret_cast<RECT*>(l);
        if (!r) return 0;
        RECT c;
        GetClientRect(h, &c);
        const RECT page = PageRect(t);
        // Insets for the two directions, which undo each other. With one row of tabs 24 high,
        // page.top is 26 and top is 28, so a window rectangle of 0, 0, 200, 100 gives a display
        // area of 4, 28, 196, 96.
        const int top = page.top + 2, side = 4;
        if (w) {  // a display rectangle to the window rectangle that holds it
            r->left -= side;
            r->right += side;
            r->top -= top;
            r->bottom += side;
        } else {
            r->left += side;
            r->right -= side;
            r->top += top;
            r->bottom -= side;
        }
        return 0;
    }
    case TCM_SETITEMSIZE: {
        // Taken before fixed is overwritten, since TabHeight reads it. The height reported is the
        // one in effect, even if it came from the font.
        const SIZE old{t.fixed.cx, TabHeight(t)};
        // Width is in the low word and height in the high word. A zero height returns to the
        // height computed from font and icons.
        t.fixed = SIZE{LOWORD(static_cast<DWORD>(l)), HIWORD(static_cast<DWORD>(l))};
        InvalidateRect(h, nullptr, FALSE);
        return MAKELRESULT(static_cast<WORD>(old.cx), static_cast<WORD>(old.cy));
    }
    case TCM_SETPADDING:
        t.padding = SIZE{LOWORD(static_cast<DWORD>(l)), HIWORD(static_cast<DWORD>(l))};
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    case TCM_SETMINTABWIDTH: {
        // Reports the effective default of 42 instead of the internal -1; it must match the number
        // in TabWidth.
        const int old = t.minWidth < 0 ? 42 : t.minWidth;
        t.minWidth = static_cast<int>(l);
        InvalidateRect(h, nullptr, FALSE);
        return old;
    }
    case TCM_GETROWCOUNT: {
        int rows = 0;
        TabRects(t, &rows);
        return rows;
    }
    case TCM_SETIMAGELIST: {
        HIMAGELIST old = t.images;
        t.images = reinterpret_cast<HIMAGELIST>(l);
        InvalidateRect(h, nullptr, FALSE);
        return reinterpret_cast<LRESULT>(old);
    }
    case TCM_GETIMAGELIST: return reinterpret_cast<LRESULT>(t.images);
    case TCM_GETTOOLTIPS: return reinterpret_cast<LRESULT>(t.tooltips);
    case TCM_SETTOOLTIPS: t.tooltips = reinterpret_cast<HWND>(w); return 0;
    case TCM_DESELECTALL:
    case TCM_SETITEMEXTRA: return TRUE;
    case TCM_HIGHLIGHTITEM:
        if (!valid) return FALSE;
        t.items[static_cast<size_t>(index)].state =
            LOWORD(static_cast<DWORD>(l)) ? (t.items[static_cast<size_t>(index)].state | TCIS_HIGHLIGHTED)
                                          : (t.items[static_cast<size_t>(index)].state & ~TCIS_HIGHLIGHTED);
        InvalidateRect(h, nullptr, FALSE);
        return TRUE;
    default: return 0;
    }
}

LRESULT CALLBACK TabProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
        // State is created with the first message handled here and hwnd is set at once, because
        // the helpers above reach the window through it.
        ctl::MakeState<Tab>(h)->hwnd = h;
        // The page's controls are its siblings below it: they show through
        // (painting) and take the mouse (WM_NCHITTEST) there.
        SetWindowLongPtrW(h, GWL_EXSTYLE, GetWindowLongPtrW(h, GWL_EXSTYLE) | WS_EX_TRANSPARENT);
        return DefWindowProcW(h, m, w, l);
    }
    Tab* t = Get(h);
    // Messages that arrive before the state exists or after it is freed get the default handling.
    if (!t) return DefWindowProcW(h, m, w, l);
    if (m >= TCM_FIRST && m < TCM_FIRST + 0x100) return TabMessage(*t, m, w, l);
    if (LRESULT r = 0; ctl::CommonMessage(h, m, w, l, &t->font, &r)) return r;
    switch (m) {
    // FreeState ends the life of t, so what follows uses only h.
    case WM_NCDESTROY: ctl::FreeState<Tab>(h); return DefWindowProcW(h, m, w, l);
    case WM_PAINT: Paint(*t); return 0;
    case WM_SIZE:
    case WM_ENABLE: InvalidateRect(h, nullptr, FALSE); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        t->focused = m == WM_SETFOCUS;
        InvalidateRect(h, nullptr, FALSE);
        cc::NotifyCode(h, m == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
        return 0;
    // Asks the dialog manager to leave the arrow keys to the control, since WM_KEYDOWN uses them
    // to change tabs.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_NCHITTEST: {
        // The point arrives in screen coordinates here, unlike in WM_LBUTTONDOWN, so it is
        // converted before HitTest.
        POINT pt{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        ScreenToClient(h, &pt);
        return HitTest(*t, pt) >= 0 ? HTCLIENT : HTTRANSPARENT;
    }
    case WM_LBUTTONDOWN: {
        const int i = HitTest(*t, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
        if (i < 0) return 0;
        if (!(GetWindowLongPtrW(h, GWL_STYLE) & TCS_FOCUSNEVER) && GetFocus() != h) {
            // SetFocus runs the focus handlers before it returns, and with them the parent's
            // NM_SETFOCUS handler, which may destroy the control.
            SetFocus(h);
            if (!Alive(h, t)) return 0;
        }
        Choose(*t, i);
        if (Alive(h, t)) cc::NotifyCode(h, NM_CLICK);
        return 0;
    }
    case WM_RBUTTONUP: cc::NotifyCode(h, NM_RCLICK); return 0;
    case WM_KEYDOWN: {
        NMTCKEYDOWN kd{};
        kd.wVKey = static_cast<WORD>(w);
        cc::Notify(h, TCN_KEYDOWN, &kd.hdr);
        // The parent sees the key before it acts and may delete tabs or the control itself, so the
        // item count is read after this check.
        if (!Alive(h, t) || t->items.empty()) return 0;
        const int n = static_cast<int>(t->items.size());
        // The ends stop instead of wrapping round: at the first tab the result is the current
        // index and Choose ignores it. With sel at -1, left and right both arrive at tab 0. w
        // matches one key, so at most one of these Choose calls runs and none follows a destroyed
        // control.
        if (w == VK_LEFT || w == VK_UP) Choose(*t, std::max(0, t->sel - 1));
        if (w == VK_RIGHT || w == VK_DOWN) Choose(*t, std::min(n - 1, t->sel + 1));
        if (w == VK_HOME) Choose(*t, 0);
        if (w == VK_END) Choose(*t, n - 1);
        return 0;
    }
    default: return DefWindowProcW(h, m, w, l);
    }
}

void RegisterTab() {
    // The redraw styles repaint the whole control on a size change, as the page border and the row
    // wrapping both depend on the width.
    RegisterBuiltinWindowClass(WC_TABCONTROLW, TabProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ctl::kStateExtra,
                               nullptr);
}

}  // namespace
}  // namespace kdx::ui

KDX_BUILTIN_CLASS(TabControl, WC_TABCONTROLW, kdx::ui::RegisterTab);
