// The list view's geometry (header, rows, cells, hit testing, scrolling)
// and its painting: rows with check boxes, images, texts in their columns,
// selection, grid lines, owner-drawn rows and the custom-draw stages.
#include <algorithm>

#include "platform/ui/src/controls/cc_util.h"
#include "platform/ui/src/controls/control_util.h"
#include "platform/ui/src/controls/list_paint.h"
#include "platform/ui/src/controls/listview_internal.h"

namespace kdx::ui::lv {
namespace {

// Pixel gaps in column 0. With the cell at 0 and state and small images 16 wide, the state image
// spans 2..18, the icon 20..36 and the label starts at 38.
constexpr int kCheckLeft = 2;
constexpr int kFirstTextPad = 2;
constexpr int kTextPad = 6;

// The client origin is 0,0, so `right` and `bottom` serve as width and height. It is asked afresh
// each time because a scroll bar coming or going changes it.
RECT Client(const ListView& lv) {
    RECT c;
    GetClientRect(lv.hwnd, &c);
    return c;
}

int SmallImageWidth(const ListView& lv, int* cy = nullptr) {
    int cx = 0, h = 0;
    if (lv.smallImages) ImageList_GetIconSize(lv.smallImages, &cx, &h);
    if (cy) *cy = h;
    return cx;
}

// A state image list takes precedence over the built-in check box, and DrawIcons makes the same
// choice. The two must agree, or the box would be drawn at a size the layout and hit test do not
// expect.
int StateWidth(const ListView& lv, int* cy = nullptr) {
    int cx = 0, h = 0;
    if (lv.stateImages)
        ImageList_GetIconSize(lv.stateImages, &cx, &h);
    else if (Checkboxes(lv))
        cx = h = ctl::kCheckBoxSize;
    if (cy) *cy = h;
    return cx;
}

COLORREF Resolve(COLORREF c, int sys) { return c == CLR_DEFAULT || c == CLR_NONE ? GetSysColor(sys) : c; }

}  // namespace

// ---- geometry ----------------------------------------------------------------------------------
int HeaderHeight(const ListView& lv) {
    // The header's own style bit is tested because IsWindowVisible would also answer no while a
    // parent is hidden, which would shift the rows.
    if (!lv.header || !(GetWindowLongPtrW(lv.header, GWL_STYLE) & WS_VISIBLE)) return 0;
    RECT r;
    GetWindowRect(lv.header, &r);
    return r.bottom - r.top;
}

// Rounds down to whole rows: a client 210 high with a header of 20 and rows of 18 gives 190 / 18 =
// 10. The floor of 1 also holds when the window is too small for a single row, so paging and
// scrolling still have a step.
int RowsPerPage(const ListView& lv) {
    return std::max(1, (static_cast<int>(Client(lv).bottom) - HeaderHeight(lv)) / std::max(1, lv.rowHeight));
}

// Stops scrolling where the last page is full: 100 rows with 10 to a page give 90. It is 0 when
// all rows fit.
int MaxTop(const ListView& lv) { return std::max(0, lv.model.Count() - RowsPerPage(lv)); }

// `order` gives the display sequence and `widths` is indexed by column, so both must be current
// from SyncColumns before any of the horizontal geometry is used.
int TotalWidth(const ListView& lv) {
    int w = 0;
    for (int c : lv.order) w += lv.widths[static_cast<size_t>(c)];
    return w;
}

// Adds up the widths shown before the column. With order {2, 0, 1}, widths {50, 60, 70} and
// scrollX 10, column 0 starts at -10 + 70 = 60. A column that is not in `order` gets the right end
// of the last one.
int ColumnLeft(const ListView& lv, int column) {
    int x = -lv.scrollX;
    for (int c : lv.order) {
        if (c == column) return x;
        x += lv.widths[static_cast<size_t>(c)];
    }
    return x;
}

RECT RowRect(const ListView& lv, int row) {
    // The row is not checked: one above `top` simply gets a position higher up. With a header of
    // 20, `top` 5 and rows of 18, row 7 starts at 20 + 2 * 18 = 56.
    const int y = HeaderHeight(lv) + (row - lv.top) * lv.rowHeight;
    return RECT{-lv.scrollX, y, TotalWidth(lv) - lv.scrollX, y + lv.rowHeight};
}

RECT CellRect(const ListView& lv, int row, int column) {
    const RECT r = RowRect(lv, row);
    // An unknown column gives a rectangle of no width at the row's left edge, which keeps the
    // column 0 helpers usable in a list without columns.
    if (!lv.model.ValidColumn(column)) return RECT{r.left, r.top, r.left, r.bottom};
    const int x = ColumnLeft(lv, column);
    return RECT{x, r.top, x + lv.widths[static_cast<size_t>(column)], r.bottom};
}

RECT StateIconRect(const ListView& lv, int row) {
    const RECT cell = CellRect(lv, row, 0);
    int cy = 0;
    const int cx = StateWidth(lv, &cy);
    // Zero width means there is no state image. Callers test right > left for this, since the
    // height is still that of the cell.
    if (!cx) return RECT{cell.left, cell.top, cell.left, cell.bottom};
    const int y = cell.top + (cell.bottom - cell.top - cy) / 2;
    return RECT{cell.left + kCheckLeft, y, cell.left + kCheckLeft + cx, y + cy};
}

RECT IconRect(const ListView& lv, int row) {
    const RECT state = StateIconRect(lv, row), cell = CellRect(lv, row, 0);
    // The icon follows the state image when there is one, and otherwise starts at the small pad
    // from the cell's edge.
    const int left = state.right > state.left ? state.right + 2 : cell.left + kFirstTextPad;
    int cy = 0;
    const int cx = SmallImageWidth(lv, &cy);
    // An indent level is one image wide but at least 16 pixels, so levels still show without small
    // images: indent 2 moves the icon or label by 32.
    const int indent = lv.model.Valid(row) ? lv.model.At(row).indent * std::max(cx, 16) : 0;
    if (!cx) return RECT{left + indent, cell.top, left + indent, cell.bottom};
    const int y = cell.top + (cell.bottom - cell.top - cy) / 2;
    return RECT{left + indent, y, left + indent + cx, y + cy};
}

RECT LabelRect(const ListView& lv, int row) {
    const RECT icon = IconRect(lv, row), cell = CellRect(lv, row, 0);
    // The label runs to the end of the column, or to the icon's right edge when the column is
    // narrower than that.
    return RECT{icon.right > icon.left ? icon.right + 2 : icon.left, cell.top, std::max(cell.right, icon.right),
                cell.bottom};
}

int HitTest(const ListView& lv, POINT pt, UINT* flags, int* column) {
    const RECT c = Client(lv);
    *flags = 0;
    // `flags` must not be null, while `column` may be. The column starts as -1 and stays so for
    // points outside the client or on the header.
    if (column) *column = -1;
    if (pt.y < 0) *flags |= LVHT_ABOVE;
    if (pt.y >= c.bottom) *flags |= LVHT_BELOW;
    if (pt.x < 0) *flags |= LVHT_TOLEFT;
    if (pt.x >= c.right) *flags |= LVHT_TORIGHT;
    // Outside the client the flags may combine, such as LVHT_ABOVE with LVHT_TOLEFT, and no row is
    // looked up.
    if (*flags) return -1;
    const int header = HeaderHeight(lv);
    if (pt.y < header) {
        *flags = LVHT_NOWHERE;
        return -1;
    }
    // The inverse of RowRect: with a header of 20, `top` 5 and rows of 18, y = 56 gives 5 + 36 /
    // 18 = 7.
    const int row = lv.top + (pt.y - header) / std::max(1, lv.rowHeight);
    int col = -1;
    int x = -lv.scrollX;
    for (int cidx : lv.order) {
        const int w = lv.widths[static_cast<size_t>(cidx)];
        // The right edge is exclusive, so neighbouring columns never both claim a point and a
        // column of zero width cannot be hit.
        if (pt.x >= x && pt.x < x + w) col = cidx;
        x += w;
    }
    // The column is reported before the row is checked, so a point below the last row still names
    // its column.
    if (column) *column = col;
    if (!lv.model.Valid(row) || col < 0) {
        *flags = LVHT_NOWHERE;
        return -1;
    }
    if (col != 0) {
        // Other columns belong to the row only with full-row selection.
        *flags = FullRow(lv) ? LVHT_ONITEMLABEL : LVHT_NOWHERE;
        return FullRow(lv) ? row : -1;
    }
    const RECT state = StateIconRect(lv, row), icon = IconRect(lv, row);
    // Only x is compared, so the full height of the row counts as the state image or icon, not
    // just the centred picture. The gaps around them count as label.
    if (state.right > state.left && pt.x >= state.left && pt.x < state.right)
        *flags = LVHT_ONITEMSTATEICON;
    else if (icon.right > icon.left && pt.x >= icon.left && pt.x < icon.right)
        *flags = LVHT_ONITEMICON;
    else
        *flags = LVHT_ONITEMLABEL;
    return row;
}

void ComputeRowHeight(ListView& lv) {
    // An owner-drawn list takes the parent's height once there is one; until then it is sized like
    // any other.
    if (OwnerDrawn(lv) && lv.measuredHeight > 0) {
        lv.rowHeight = lv.measuredHeight;
        return;
    }
    int imageCy = 0, stateCy = 0;
    SmallImageWidth(lv, &imageCy);
    StateWidth(lv, &stateCy);
    const int text = lists::FontHeight(cc::FontFor(lv.font, GetParent(lv.hwnd))) + 3;
    // The tallest part decides. A font height of 15 gives 18, an icon of 16 gives 17 and a state
    // image of 16 gives 18, so the row is 18 high.
    lv.rowHeight = std::max({text, imageCy + 1, stateCy + 2});
}

void SyncColumns(ListView& lv) {
    const int n = lv.model.ColumnCount();
    // Widths of zero and the order 0..n-1 are set first, so both vectors match the model's columns
    // even without a header or when a query fails.
    lv.widths.assign(static_cast<size_t>(n), 0);
    lv.order.resize(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) lv.order[static_cast<size_t>(c)] = c;
    if (!lv.header) return;
    for (int c = 0; c < n; ++c) {
        HDITEMW item{};
        item.mask = HDI_WIDTH;
        if (SendMessageW(lv.header, HDM_GETITEMW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&item)))
            lv.widths[static_cast<size_t>(c)] = std::max(0, item.cxy);
    }
    // The header writes n ints straight into the vector, which is why it was resized beforehand.
    if (n > 0)
        SendMessageW(lv.header, HDM_GETORDERARRAY, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(lv.order.data()));
}

// ---- scrolling -----------------------------------------------------------------------------------------
void Layout(ListView& lv) {
    // Moving the header or changing a scroll bar can send size messages before the call returns.
    // The flag turns a nested call into nothing, and the loop below picks up the new size instead.
    if (lv.inLayout) return;
    lv.inLayout = true;
    const bool bars = !(StyleOf(lv) & LVS_NOSCROLL);
    // Showing one bar can narrow the client enough to need the other.
    for (int pass = 0; pass < 3; ++pass) {
        const RECT c = Client(lv);
        if (lv.header) {
            const bool show = !(StyleOf(lv) & LVS_NOCOLUMNHEADER);
            RECT area{-lv.scrollX, 0, c.right, c.bottom};
            WINDOWPOS wp{};
            HDLAYOUT layout{&area, &wp};
            SendMessageW(lv.header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
            // The header is made at least as wide as the columns plus 2 pixels, so it can be
            // shifted left by `scrollX` and still cover them.
            const RECT want{wp.x, wp.y, wp.x + std::max(wp.cx, TotalWidth(lv) + 2), wp.y + wp.cy};
            RECT now;
            GetWindowRect(lv.header, &now);
            POINT corners[2] = {{now.left, now.top}, {now.right, now.bottom}};
            // GetWindowRect answers in screen coordinates; they are converted so that they compare
            // with `want`, which is relative to the list.
            ScreenToClient(lv.hwnd, &corners[0]);
            ScreenToClient(lv.hwnd, &corners[1]);
            now = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
            const bool shown = (GetWindowLongPtrW(lv.header, GWL_STYLE) & WS_VISIBLE) != 0;
            // The header is touched only when its place or visibility really changes, which spares
            // needless messages and repainting.
            if (!EqualRect(&want, &now) || shown != show)
                SetWindowPos(lv.header, nullptr, want.left, want.top, want.right - want.left, want.bottom - want.top,
                             SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
        }
        // Deleting rows or enlarging the window can leave the old position past the end, so it is
        // clamped even when the scroll bars are not updated below.
        lv.top = std::clamp(lv.top, 0, MaxTop(lv));
        lv.scrollX = std::clamp(lv.scrollX, 0, std::max(0, TotalWidth(lv) - static_cast<int>(c.right)));
        if (!bars || !lv.redraw) break;
        // The range is inclusive: 100 rows give 0..99, and with a page of 10 the bar stops at 90,
        // the same as MaxTop. When the page covers the whole range, Windows hides the bar.
        SCROLLINFO v{sizeof v,
                     SIF_RANGE | SIF_PAGE | SIF_POS,
                     0,
                     std::max(0, lv.model.Count() - 1),
                     static_cast<UINT>(RowsPerPage(lv)),
                     lv.top,
                     0};
        SetScrollInfo(lv.hwnd, SB_VERT, &v, TRUE);
        SCROLLINFO h{sizeof h,
                     SIF_RANGE | SIF_PAGE | SIF_POS,
                     0,
                     std::max(0, TotalWidth(lv) - 1),
                     static_cast<UINT>(std::max<LONG>(c.right, 0)),
                     lv.scrollX,
                     0};
        SetScrollInfo(lv.hwnd, SB_HORZ, &h, TRUE);
        const RECT after = Client(lv);
        // An unchanged client means that no bar came or went, so the geometry just used still
        // holds. The pass limit ends the loop if the bars keep changing it.
        if (after.right == c.right && after.bottom == c.bottom) break;
    }
    lv.inLayout = false;
}

void InvalidateRow(const ListView& lv, int row) {
    if (!lv.redraw || !lv.model.Valid(row)) return;
    const RECT c = Client(lv);
    RECT r = RowRect(lv, row);
    // The whole client width is repainted, including the strip right of the last column, where
    // grid lines may run.
    r.left = 0;
    r.right = c.right;
    // Rows wholly behind the header or below the client have nothing to repaint.
    if (r.bottom <= HeaderHeight(lv) || r.top >= c.bottom) return;
    InvalidateRect(lv.hwnd, &r, FALSE);
}

void InvalidateAll(const ListView& lv) {
    if (lv.redraw) InvalidateRect(lv.hwnd, nullptr, FALSE);
}

void ScrollTo(ListView& lv, int top) {
    top = std::clamp(top, 0, MaxTop(lv));
    if (top == lv.top) return;
    lv.top = top;
    // With redraw off only `top` changes; the bar is brought up to date by the next Layout that
    // runs with redraw on.
    if (lv.redraw && !(StyleOf(lv) & LVS_NOSCROLL)) SetScrollPos(lv.hwnd, SB_VERT, lv.top, TRUE);
    InvalidateAll(lv);
}

void ScrollXTo(ListView& lv, int x) {
    x = std::clamp(x, 0, std::max(0, TotalWidth(lv) - static_cast<int>(Client(lv).right)));
    if (x == lv.scrollX) return;
    lv.scrollX = x;
    // Unlike vertical scrolling, this moves the header too, so it goes through Layout, which also
    // sets the horizontal bar.
    Layout(lv);
    InvalidateAll(lv);
}

void EnsureVisible(ListView& lv, int row) {
    if (!lv.model.Valid(row)) return;
    // Scrolls as little as needed: a row above becomes the top one, and a row below becomes the
    // last full one. With 10 rows to a page, row 25 gives `top` 16, showing 16..25.
    if (row < lv.top)
        ScrollTo(lv, row);
    else if (row >= lv.top + RowsPerPage(lv))
        ScrollTo(lv, row - RowsPerPage(lv) + 1);
}

// ---- painting ------------------------------------------------------------------------------------------
namespace {

struct RowColors {
    COLORREF text, back;
    bool fillBack;  // false: the list's background shows
};

void DrawCellText(HDC dc, const std::wstring& text, RECT r, int fmt, bool first, COLORREF color) {
    // A leading cell gets no left pad, and it stays left-aligned whatever the column's format
    // says.
    r.left += first ? 0 : kTextPad;
    r.right -= first ? kFirstTextPad : kTextPad;
    UINT align = DT_LEFT;
    if (!first && (fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER) align = DT_CENTER;
    if (!first && (fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT) align = DT_RIGHT;
    SetTextColor(dc, color);
    // DT_NOPREFIX shows an ampersand as it is instead of turning it into an underline.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void DrawOwnerRow(ListView& lv, HDC dc, int row) {
    const lv::Item& it = lv.model.At(row);
    UINT state = 0;
    if (it.state & LVIS_SELECTED) state |= ODS_SELECTED;
    if (lv.focused && row == lv.focus) state |= ODS_FOCUS;
    if (!IsWindowEnabled(lv.hwnd)) state |= ODS_DISABLED;
    DRAWITEMSTRUCT dis{ODT_LISTVIEW,
                       static_cast<UINT>(GetDlgCtrlID(lv.hwnd)),
                       static_cast<UINT>(row),
                       ODA_DRAWENTIRE,
                       state,
                       lv.hwnd,
                       dc,
                       RowRect(lv, row),
                       static_cast<ULONG_PTR>(it.lParam)};
    // The parent may select its own fonts, pens or colours into the DC; restoring the saved state
    // keeps them out of the next row.
    const int saved = SaveDC(dc);
    SendMessageW(GetParent(lv.hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    RestoreDC(dc, saved);
}

// Column 0's check box and small image.
void DrawIcons(ListView& lv, HDC dc, int row, bool selectedLook) {
    const lv::Item& it = lv.model.At(row);
    const RECT state = StateIconRect(lv, row);
    // The state image number sits in bits 12 to 15 and counts from 1, with 0 meaning none. For the
    // built-in box 0x1000 gives 1, unchecked, and 0x2000 gives 2, checked; an image list is
    // indexed with one less.
    const int stateIndex = static_cast<int>((it.state & LVIS_STATEIMAGEMASK) >> 12);
    if (state.right > state.left && stateIndex > 0) {
        if (lv.stateImages)
            ImageList_Draw(lv.stateImages, stateIndex - 1, dc, state.left, state.top, ILD_TRANSPARENT);
        else
            ctl::DrawCheckBox(dc, state, stateIndex == 2 ? BST_CHECKED : BST_UNCHECKED, false,
                              IsWindowEnabled(lv.hwnd) != FALSE);
    }
    const RECT icon = IconRect(lv, row);
    if (lv.smallImages && icon.right > icon.left && it.image >= 0)
        ImageList_Draw(lv.smallImages, it.image, dc, icon.left, icon.top,
                       selectedLook ? ILD_SELECTED : ILD_TRANSPARENT);
}

void DrawRow(ListView& lv, HDC dc, int row, LRESULT prepaint, const RECT& client) {
    const HWND hwnd = lv.hwnd;
    const lv::Item& item = lv.model.At(row);
    // Copied now because `item` may dangle once a notification handler has inserted or deleted
    // rows; after the first notification the model is asked afresh.
    const LPARAM param = item.lParam;
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    const bool selected = (item.state & LVIS_SELECTED) != 0;
    const bool focusRow = lv.focused && row == lv.focus;
    const COLORREF listText = enabled ? Resolve(lv.text, COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT);
    const COLORREF listBack = Resolve(lv.textBack == CLR_DEFAULT ? lv.back : lv.textBack, COLOR_WINDOW);

    NMLVCUSTOMDRAW cd{};
    cd.clrText = listText;
    cd.clrTextBk = listBack;
    cd.nmcd.uItemState = (selected ? CDIS_SELECTED : 0u) | (focusRow ? CDIS_FOCUS : 0u);
    LRESULT item_r = CDRF_DODEFAULT;
    const RECT rowRect = RowRect(lv, row);
    if (prepaint & CDRF_NOTIFYITEMDRAW) {
        // The parent may change the colours and item state in `cd`, and the code below reads them
        // back. Its handler may also delete the row or the list, hence the check that follows.
        item_r = cc::CustomDraw(hwnd, &cd.nmcd, CDDS_ITEMPREPAINT, dc, rowRect, static_cast<DWORD_PTR>(row),
                                cd.nmcd.uItemState, param);
        if (!Alive(hwnd, &lv) || !lv.model.Valid(row)) return;
        if (item_r & CDRF_SKIPDEFAULT) return;
    }
    // A background the parent chose wins over the selection colour; so does
    // taking CDIS_SELECTED away.
    const bool parentBack = cd.clrTextBk != listBack;
    const bool showSel = selected && (cd.nmcd.uItemState & CDIS_SELECTED) && !parentBack &&
                         (lv.focused || (StyleOf(lv) & LVS_SHOWSELALWAYS));
    // A list without the keyboard focus shows its selection in button colours, and only with
    // LVS_SHOWSELALWAYS.
    const COLORREF selBack = GetSysColor(lv.focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
    const COLORREF selText = GetSysColor(lv.focused ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
    const COLORREF itemText = cd.clrText, itemBack = cd.clrTextBk;

    for (int column : lv.order) {
        RECT cell = CellRect(lv, row, column);
        // Columns scrolled out of view or of zero width are skipped before the parent is asked
        // anything about them.
        if (cell.right <= 0 || cell.left >= client.right || cell.right <= cell.left) continue;
        const int sub = lv.model.ColumnAt(column).subItem;
        // The item's colours are put back for each cell, so what the parent sets for one sub-item
        // does not carry over to the next.
        cd.clrText = itemText;
        cd.clrTextBk = itemBack;
        cd.iSubItem = sub;
        if ((item_r & CDRF_NOTIFYSUBITEMDRAW) && (prepaint & CDRF_NOTIFYITEMDRAW)) {
            const LRESULT sr = cc::CustomDraw(hwnd, &cd.nmcd, CDDS_ITEMPREPAINT | CDDS_SUBITEM, dc, cell,
                                              static_cast<DWORD_PTR>(row), cd.nmcd.uItemState, param);
            if (!Alive(hwnd, &lv) || !lv.model.Valid(row)) return;
            if (sr & CDRF_SKIPDEFAULT) continue;
        }
        const bool first = column == lv.order.front() || sub == 0;
        RECT textRect = cell;
        if (sub == 0) {
            const RECT label = LabelRect(lv, row);
            textRect.left = label.left;
        }
        // Without full-row selection only the label of the first column shows it.
        const bool selCell = showSel && (FullRow(lv) || sub == 0);
        RECT fill = cell;
        if (selCell && !FullRow(lv)) fill.left = textRect.left;
        // The painting order matters: cell background, then selection, then icons, then text, each
        // over the one before.
        if (cd.clrTextBk != CLR_NONE) ctl::FillColor(dc, cell, cd.clrTextBk == CLR_DEFAULT ? listBack : cd.clrTextBk);
        if (selCell) ctl::FillColor(dc, fill, selBack);
        if (sub == 0) DrawIcons(lv, dc, row, selCell);
        const std::wstring text = ItemText(lv, row, sub);
        // Fetching the text may have run a handler of the parent, so the list and row are checked
        // before the column's format is read.
        if (!Alive(hwnd, &lv) || !lv.model.Valid(row)) return;
        // On a selected cell the selection's text colour wins over one set by the parent.
        DrawCellText(dc, text, textRect, lv.model.ColumnAt(column).fmt, sub == 0 || first,
                     selCell ? selText : (cd.clrText == CLR_DEFAULT ? listText : cd.clrText));
    }
    // Drawn after all the cells, since their background fills would cover it. Without full-row
    // selection it surrounds only the label of column 0.
    if (focusRow) {
        RECT f = rowRect;
        if (!FullRow(lv)) {
            const RECT label = LabelRect(lv, row), cell0 = CellRect(lv, row, 0);
            f = RECT{label.left, rowRect.top, cell0.right, rowRect.bottom};
        }
        ctl::DrawFocusRectangle(dc, f);
    }
    if (item_r & CDRF_NOTIFYPOSTPAINT)
        cc::CustomDraw(hwnd, &cd.nmcd, CDDS_ITEMPOSTPAINT, dc, rowRect, static_cast<DWORD_PTR>(row), cd.nmcd.uItemState,
                       param);
}

void DrawGrid(const ListView& lv, HDC dc, const RECT& client) {
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
    HGDIOBJ old = SelectObject(dc, pen);
    const int header = HeaderHeight(lv);
    // Each line takes the last pixel of its row: with a header of 20 and rows of 18 they fall at
    // 37, 55 and so on, past the last row down to the client's bottom. The loop needs a positive
    // row height, which ComputeRowHeight provides.
    for (int y = header + lv.rowHeight - 1; y < client.bottom; y += lv.rowHeight) {
        MoveToEx(dc, 0, y, nullptr);
        LineTo(dc, client.right, y);
    }
    int x = -lv.scrollX;
    for (int c : lv.order) {
        x += lv.widths[static_cast<size_t>(c)];
        MoveToEx(dc, x - 1, header, nullptr);
        LineTo(dc, x - 1, client.bottom);
    }
    // A pen must not be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(pen);
}

}  // namespace

void Paint(ListView& lv) {
    const HWND hwnd = lv.hwnd;
    ctl::BufferedPaint p(hwnd);
    HDC dc = p.dc();
    const RECT& client = p.client();
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    // With CLR_NONE no list background is filled at all.
    if (lv.back != CLR_NONE)
        ctl::FillColor(dc, client, enabled ? Resolve(lv.back, COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE));
    HGDIOBJ oldFont = SelectObject(dc, cc::FontFor(lv.font, GetParent(hwnd)));
    SetBkMode(dc, TRANSPARENT);
    const bool owner = OwnerDrawn(lv);
    NMLVCUSTOMDRAW cd{};
    LRESULT prepaint = CDRF_DODEFAULT;
    // Owner-drawn lists send no custom-draw notifications; their rows go to the parent through
    // DrawOwnerRow.
    if (!owner) {
        prepaint = cc::CustomDraw(hwnd, &cd.nmcd, CDDS_PREPAINT, dc, client, 0, 0, 0);
        if (!Alive(hwnd, &lv)) return;
    }
    if (!(prepaint & CDRF_SKIPDEFAULT)) {
        const int header = HeaderHeight(lv);
        // Rounds up, unlike RowsPerPage, so that a partly visible last row is painted too: 190
        // pixels with rows of 18 give 11 rows here, not 10.
        const int shown = (client.bottom - header + lv.rowHeight - 1) / std::max(1, lv.rowHeight);
        // The count is read again on each turn because handlers called while drawing may delete
        // rows.
        for (int row = lv.top; row < std::min(lv.model.Count(), lv.top + shown); ++row) {
            if (owner)
                DrawOwnerRow(lv, dc, row);
            else
                DrawRow(lv, dc, row, prepaint, client);
            if (!Alive(hwnd, &lv)) return;
        }
        if (lv.exStyle & LVS_EX_GRIDLINES) DrawGrid(lv, dc, client);
        // An empty list with the keyboard focus shows the focus rectangle where its first row
        // would be.
        if (lv.focused && lv.model.Count() == 0) {
            RECT f{0, header, client.right, header + lv.rowHeight};
            ctl::DrawFocusRectangle(dc, f);
        }
    }
    // Sent only when the parent asked for it at the first stage, even if it skipped the default
    // drawing.
    if (prepaint & CDRF_NOTIFYPOSTPAINT) cc::CustomDraw(hwnd, &cd.nmcd, CDDS_POSTPAINT, dc, client, 0, 0, 0);
    SelectObject(dc, oldFont);
}

}  // namespace kdx::ui::lv
