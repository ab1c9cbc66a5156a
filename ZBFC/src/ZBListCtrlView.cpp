// The list's layout (header, scroll bars, pager), painting, scrolling with
// its short timer animations, and mouse input. Rows and columns are in
// ZBListCtrl.cpp.
#include <algorithm>

#include "ZBFC/ZBListCtrl.h"
#include "ZBFC/ZBPagePane.h"
#include "ZBFC/src/draw_util.h"
#include "ZBFC/src/scroll_util.h"
#include "platform/ui/winuser_controls.h"

namespace {
// COLORREF values are written blue, green, red. kSelectedFocus is therefore blue FF, green 99, red
// 33, which is a blue and not an orange.
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kGrid = 0xDEDEDE;
constexpr COLORREF kSelectedFocus = 0xFF9933;
constexpr COLORREF kSelected = 0xDBCECC;
constexpr COLORREF kAlternate = 0xFEF3ED;
constexpr COLORREF kBorder = 0xC8C8C8;
constexpr COLORREF kText = 0x000000;
using zbfc::kThumbTimer;
using zbfc::kWheelTimer;
// Timer ids share one window and are told apart in OnTimer, so this one must differ from
// kThumbTimer and kWheelTimer.
constexpr UINT kHScrollTimer = 3;
constexpr int kBar = zbfc::kBarSize;
constexpr int kPagerHeight = 24;

// The macros keep the sign. Mouse coordinates can be negative, and LOWORD would turn -1 into
// 65535.
ZBPoint PointOf(LPARAM l) { return ZBPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)); }
}  // namespace

void ZBListCtrl::InvalidateItems() {
    // Uses the item area of the last successful UpdateLayout. The header and the bars are left out
    // because they are windows of their own.
    if (window_) ::InvalidateRect(window_, &itemArea_, FALSE);
}

// Rows on the current page: 2500 rows, a page size of 1000 and pageStart_ 2000 give 500. The lower
// bound of 0 covers a start that lies past the end after rows were deleted.
int ZBListCtrl::PageRowCount() const { return std::max(0, std::min(GetItemCount() - pageStart_, pageSize_)); }

// With the area's top at 31, rows of 24, pageStart_ 1000 and firstVisible_ 5, y = 80 gives 49 / 24
// = 2 and so row 1007. The result may lie past the page or the list, so callers check it.
int ZBListCtrl::RowAt(int y) const { return (y - itemArea_.top) / rowHeight_ + pageStart_ + firstVisible_; }

void ZBListCtrl::ReleaseChildren() {
    // Destroying each child object destroys its window as well.
    delete vScroll_;
    // Each pointer is cleared after its delete, because both WM_NCDESTROY and the destructor call
    // this method.
    vScroll_ = nullptr;
    delete header_;
    header_ = nullptr;
    delete hScroll_;
    hScroll_ = nullptr;
    delete pager_;
    pager_ = nullptr;
}

LRESULT ZBListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        // A header handed over earlier through SetHeaderCtrl is kept and just gets its window
        // here.
        if (!header_) header_ = new ZBHeaderCtrl;
        if (!header_->GetHwnd()) {
            ZBRect rc;
            GetClientRect(rc);
            header_->Create(0, L"ZBHeaderCtrl", L"", WS_CHILD | WS_VISIBLE,
                            ZBRect(borderWidth_, borderWidth_, rc.Width() - 2 * borderWidth_, headerHeight_), window_);
        }
        return 0;
    }
    case WM_SIZE: OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The selected row has different colours with and without focus, so either change needs a
        // repaint.
        focus_ = message == WM_SETFOCUS ? 1 : 0;
        Invalidate(FALSE);
        return 0;
    case WM_PAINT: return OnPaint();
    case WM_SETCURSOR: OnSetCursor(0, 0); return 0;
    case WM_NCDESTROY:
        // The window is going but the object may live on, so rows and children are released now
        // and the pointers are left null.
        Clear();
        ReleaseChildren();
        return 0;
    case WM_TIMER: OnTimer(static_cast<UINT>(wParam)); return 0;
    case WM_VSCROLL:
    case WM_HSCROLL: {
        // For scroll messages from a control, lParam holds the sender. The low word of wParam is
        // the scroll code and the high word the position.
        auto* control = reinterpret_cast<ZBScrollCtrl*>(lParam);
        if (message == WM_VSCROLL)
            OnVScroll(LOWORD(wParam), HIWORD(wParam), control);
        else
            OnHScroll(LOWORD(wParam), HIWORD(wParam), control);
        return 1;
    }
    case WM_MOUSEMOVE: OnMouseMove(static_cast<UINT>(wParam), PointOf(lParam)); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(static_cast<UINT>(wParam), PointOf(lParam)); return 0;
    case WM_LBUTTONUP: OnLButtonUp(static_cast<UINT>(wParam), PointOf(lParam)); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(static_cast<UINT>(wParam), PointOf(lParam)); return 0;
    case WM_RBUTTONUP: OnRButtonUp(static_cast<UINT>(wParam), PointOf(lParam)); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDBClick(static_cast<UINT>(wParam), PointOf(lParam)); return 0;
    case WM_MOUSEWHEEL: OnMouseWheel(LOWORD(wParam), GET_WHEEL_DELTA_WPARAM(wParam), PointOf(lParam)); return 0;
    case WM_MOUSELEAVE: OnMouseLeave(0, lParam); return 0;
    // The ZBM messages change the list's state on behalf of its children: check all, column width,
    // page and sort.
    case ZBM_CHECKALL: SetCheckAll(static_cast<BOOL>(wParam)); return 1;
    case ZBM_COLUMNWIDTH: OnColmunWidthChanged(static_cast<int>(wParam)); return 1;
    case ZBM_PAGEPREV:
    case ZBM_PAGENEXT:
    case ZBM_PAGEFIRST:
    case ZBM_PAGELAST: OnPage(message, static_cast<int>(wParam)); return 1;
    case ZBM_SORTCOLUMN: SortItems(static_cast<int>(wParam), static_cast<int>(lParam)); return 1;
    case WM_ERASEBKGND:
    // Reported as handled without drawing. OnPaint fills the background and draws the border
    // itself, so a separate erase would just add flicker.
    case WM_NCPAINT: return 1;
    default: return 0;
    }
}

LRESULT ZBListCtrl::OnSize(UINT, int, int) {
    UpdateLayout();
    return 1;
}

LRESULT ZBListCtrl::OnSetCursor(UINT, LPARAM) { return 0; }

void ZBListCtrl::OnColmunWidthChanged(int column) {
    const int columns = GetColumnCount();
    for (ZBListCtrlItem* r : rows_) {
        // Resizing a column moves all columns to its right, so the copying starts there and runs
        // to the end. Older rows may have fewer cells than there are columns and stop at their own
        // last one.
        for (int c = std::max(column, 0); c < columns && c < static_cast<int>(r->cells.size()); ++c) {
            const ZBHeaderCtrlItem* h = header_->GetItem(c);
            r->cells[c]->left = h->left;
            r->cells[c]->right = h->right;
        }
    }
    // The total width has changed, so the horizontal bar may be needed now or no longer.
    UpdateLayout();
}

// The order matters: the pager takes its height first, then the horizontal bar, and the rows that
// still fit decide on the vertical bar. FALSE means the layout stopped early, with itemArea_ left
// as it was.
BOOL ZBListCtrl::UpdateLayout() {
    if (!window_) return FALSE;
    ZBRect rc;
    GetClientRect(rc);
    // A minimized or not yet sized window has an empty client area, and there is nothing to place
    // in it.
    if (rc.Width() <= 0 || rc.Height() <= 0) return FALSE;
    const int b = borderWidth_;
    const int count = GetItemCount();

    // Paging: only the rows of the current page are shown and scrolled.
    if (count > pageSize_) {
        if (!pager_) {
            pager_ = new ZBPagePane;
            if (!pager_->Create(0, L"ZBPagePane", L"", WS_CHILD | WS_VISIBLE, ZBRect(0, 0, 0, 0), window_)) {
                delete pager_;
                pager_ = nullptr;
                return FALSE;
            }
        }
        // Paging that has just begun starts at page 1. Later layouts keep the page the user is on.
        if (!paging_ || pager_->GetPage() < 1) pager_->SetPage(1);
        paging_ = 1;
        // Rounds up, so a part page counts: (2500 + 999) / 1000 = 3.
        const int pages = (count + pageSize_ - 1) / pageSize_;
        pager_->SetPageRange(pages);
        // Deleting rows can remove the current page. Going from 2500 to 1800 rows leaves 2 pages,
        // so page 3 becomes page 2 and pageStart_ becomes 1000.
        if (pager_->GetPage() > pages) pager_->SetPage(pages);
        pageStart_ = (pager_->GetPage() - 1) * pageSize_;
        pagerHeight_ = kPagerHeight;
        pager_->MoveWindow(b, rc.bottom - b - kPagerHeight, rc.Width() - 2 * b, kPagerHeight, TRUE);
        ShowWindow(pager_->GetHwnd(), SW_SHOW);
    } else {
        if (pager_) ShowWindow(pager_->GetHwnd(), SW_HIDE);
        paging_ = 0;
        pageStart_ = 0;
        pagerHeight_ = 0;
    }

    // Horizontal bar: wanted when the columns are wider than the client.
    ZBRect last;
    if (header_) header_->GetLastItemRect(last);
    const int gap = header_ ? header_->columnGap : 1;
    // Columns ending at 400 in a client 400 wide, with border and gap of 1, give 400 < 402, so the
    // bar is wanted.
    const bool needH = rc.Width() < last.right + b + gap;
    if (!needH && hShown_) {
        zbfc::HideScrollBar(hScroll_);
        hShown_ = 0;
        hBarHeight_ = 0;
        // Without a bar the user could not scroll back, so the offset returns to 0. The header
        // gets the same offset, or its titles would no longer stand over their columns.
        hOffset_ = 0;
        pixelsPerStep_ = 0;
        if (header_) {
            header_->offset = 0;
            header_->Invalidate(FALSE);
        }
    }
    const int hHeight = needH ? kBar : 0;

    // Rows to show, and the rows that fit (one fewer than the whole rows).
    const int n = PageRowCount();
    // A height of 400 with border 1, header 30, rows of 24 and no bar or pager gives 344 / 24 =
    // 14, although 15 whole rows would go in.
    const int rowsFit = (rc.Height() - 2 * b - pagerHeight_ - headerHeight_ - hHeight - rowHeight_) / rowHeight_;
    // Too low for a row. Stopping here also keeps a count of 0 or less away from the vertical bar.
    if (rowsFit <= 0) return FALSE;
    const bool needV = rowsFit < n;
    if (!needV) {
        if (vShown_) {
            zbfc::HideScrollBar(vScroll_);
            vShown_ = 0;
            vBarWidth_ = 0;
            // All rows of the page fit, so the view goes back to the first one. Rows scrolled off
            // the top could not be reached again without a bar.
            firstVisible_ = 0;
            rowsPerStep_ = 0;
        }
        // Also when nothing changed here: a resized list widens its header.
        if (header_) header_->MoveWindow(b, b, rc.Width() - 2 * b, headerHeight_, TRUE);
    }
    const int vWidth = needV ? kBar : 0;

    if (needH) {
        // The part of the columns that does not fit: a right edge of 500, a gap of 1 and a width
        // of 400 leave 101 pixels to scroll.
        const int hidden = last.right + gap - rc.Width();
        const int top = rc.bottom - pagerHeight_ - b - kBar;
        // The returned step size is kept, because OnHScroll multiplies the bar's position by it to
        // get pixels.
        pixelsPerStep_ = zbfc::PlaceScrollBar(hScroll_, 0, window_, ZBRect(b, top, rc.right - vWidth - b, top + kBar),
                                              hidden, 0, hOffset_);
        hShown_ = 1;
        hBarHeight_ = kBar;
        // Compared first, so the header is not repainted on each layout when the offset is the
        // same.
        if (header_ && header_->offset != hOffset_) {
            header_->offset = hOffset_;
            header_->Invalidate(FALSE);
        }
    }

    if (needV) {
        // Rows out of view: 100 on the page with 14 fitting leaves 86 to scroll through.
        const int hidden = n - rowsFit;
        // A count that divides badly is refused: one more row is offered.
        rowsPerStep_ = zbfc::PlaceScrollBar(
            vScroll_, 1, window_, ZBRect(rc.right - b - kBar, b, rc.right - b, rc.bottom - pagerHeight_ - hHeight - b),
            hidden, rowsFit, firstVisible_);
        vShown_ = 1;
        vBarWidth_ = kBar;
        // The vertical bar starts at the top border, beside the header, so the header gives up the
        // bar's width.
        if (header_) header_->MoveWindow(b, b, rc.Width() - 2 * b - kBar, headerHeight_, TRUE);
    }

    // Done last, when the bar sizes are final. A 400 by 400 client with border 1, header 30 and no
    // bars or pager gives left 1, top 31, right 399, bottom 399. Painting, hit testing and
    // InvalidateItems all rely on it.
    itemArea_ = RECT{b, b + headerHeight_, rc.right - b - vBarWidth_, rc.bottom - b - pagerHeight_ - hBarHeight_};
    InvalidateItems();
    return TRUE;
}

void ZBListCtrl::DrawCellText(HDC dc, const ZBListCtrlSubItem* cell, const ZBRect& row, bool firstCell,
                              const ZBListCtrlItem* item) {
    // Cell edges are kept unscrolled, so the horizontal offset comes off here. 5 pixels stay free
    // on each side.
    ZBRect text(cell->left + 5 - hOffset_, row.top, cell->right - 5 - hOffset_, row.bottom);
    if (firstCell && checkBoxes_ && unchecked_ && checked_) {
        const ZBPicture* pic = item->checked ? checked_ : unchecked_;
        // The margin that centres the box in the row's height is used on its left as well: a 14
        // pixel picture in a row of 24 starts 5 pixels further in.
        const int x = cell->left + 5 + (rowHeight_ - pic->GetHeight()) / 2 - hOffset_;
        pic->Draw(dc, x, row.top + (row.Height() - pic->GetHeight()) / 2, 0, 0);
        // The text begins 7 pixels after the width of the box and is centred in what remains of
        // the cell.
        text.left = cell->left + 5 + pic->GetWidth() + 7 - hOffset_;
    }
    ::DrawTextW(dc, cell->text, -1, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_WORD_ELLIPSIS | DT_NOPREFIX);
}

void ZBListCtrl::PaintItemArea(HDC dc, const ZBRect& client) {
    ZBDC out(dc);
    const ZBRect items(itemArea_);
    if (items.Width() > 0 && items.Height() > 0) {
        out.FillSolidRect(items, kWhite);
        // Where both bars are shown, a square is left over between their ends that belongs to
        // neither, so it is filled here.
        if (vShown_ && hShown_)
            out.FillSolidRect(ZBRect(items.right, items.bottom, items.right + kBar, items.bottom + kBar), kWhite);
    } else {
        // No usable item area, for instance before a layout has succeeded. Everything below the
        // header is cleared instead.
        out.FillSolidRect(ZBRect(client.left, client.top + borderWidth_ + headerHeight_, client.right, client.bottom),
                          kWhite);
    }
}

void ZBListCtrl::VisitRows(const ZBRect& client,
                           const std::function<void(int index, ZBListCtrlItem* item, const ZBRect& row)>& visit) {
    const int n = PageRowCount();
    // Rows span the client between its borders, not just itemArea_.
    const int rowLeft = client.left + borderWidth_, rowRight = client.right - borderWidth_;
    for (int i = pageStart_; i < pageStart_ + n; ++i) {
        // The reverse of RowAt: with pageStart_ 1000, firstVisible_ 5 and the area's top at 31,
        // row 1007 starts at 31 + 2 * 24 = 79. A change to one needs the same change in the other.
        const int top = itemArea_.top + (i - firstVisible_ - pageStart_) * rowHeight_;
        // Rows scrolled off the top are passed over, while the test below can end the loop because
        // later rows lie lower still.
        if (top + rowHeight_ <= itemArea_.top) continue;
        // A row that would show less than half is left out.
        if (top >= itemArea_.bottom - rowHeight_ / 2) break;
        visit(i, rows_[i], ZBRect(rowLeft, top, rowRight, top + rowHeight_));
    }
}

void ZBListCtrl::DrawGridLine(HDC dc, const ZBRect& row) {
    HPEN grid = CreatePen(PS_SOLID, gridWidth_, kGrid);
    HGDIOBJ old = SelectObject(dc, grid);
    MoveToEx(dc, row.left, row.bottom - 1, nullptr);
    LineTo(dc, row.right, row.bottom - 1);
    // The pen must be out of the device context before DeleteObject, which fails for a pen that is
    // still selected.
    SelectObject(dc, old);
    DeleteObject(grid);
}

void ZBListCtrl::PaintBorder(HDC dc, const ZBRect& client) { zbfc::DrawBorder(dc, client, borderWidth_, kBorder); }

LRESULT ZBListCtrl::OnPaint() {
    if (!redraw_) {
        // SetRedraw(1) repaints.
        zbfc::SkipPaint(window_);
        return 1;
    }
    zbfc::BufferedPaint paint(window_, *font_);
    HDC dc = paint.dc();
    const ZBRect& client = paint.client();
    // Painting goes from back to front: white ground, rows, then the border, which covers whatever
    // a row drew at the edge.
    PaintItemArea(dc, client);
    const int columns = GetColumnCount();
    VisitRows(client, [&](int i, ZBListCtrlItem* item, const ZBRect& row) {
        COLORREF fill = kWhite, text = kText;
        if (i == selected_) {
            fill = focus_ ? kSelectedFocus : kSelected;
            // White text goes with the strong blue of the focused state. The pale unfocused colour
            // keeps black text.
            if (focus_) text = kWhite;
        } else if (alternate_ && (i & 1)) {
            fill = kAlternate;
        }
        HBRUSH brush = CreateSolidBrush(fill);
        // Stops short by the grid line's width, which leaves the bottom of the row to
        // DrawGridLine.
        RECT back{row.left, row.top, row.right, row.bottom - gridWidth_};
        FillRect(dc, &back, brush);
        DeleteObject(brush);
        DrawGridLine(dc, row);
        SetTextColor(dc, text);
        // A row can have fewer cells than there are columns, or more after a column was deleted,
        // so the smaller number is used.
        const int cells = std::min(static_cast<int>(item->cells.size()), columns);
        for (int c = 0; c < cells; ++c) DrawCellText(dc, item->cells[c], row, c == 0, item);
    });
    PaintBorder(dc, client);
    return 1;
}

// ---- mouse ----------------------------------------------------------------------------------------------
LRESULT ZBListCtrl::OnLButtonDown(UINT, ZBPoint point) {
    // Set before the position is checked, so the matching button release is reported to the parent
    // even when no row was hit.
    pressed_ = 1;
    SetFocus();
    // Clicks above the rows keep the present selection.
    if (point.y <= itemArea_.top) return 1;
    selected_ = RowAt(point.y);
    InvalidateItems();
    ZBListCtrlItem* item = RowPtr(selected_);
    // With paging, a point below the page's last row can give an index that exists on the next
    // page. RowPtr would accept it, so the end of the page is tested as well.
    if (!item || selected_ >= pageStart_ + PageRowCount()) {
        selected_ = -1;
        return 1;
    }
    const ZBHeaderCtrlItem* first = header_ ? header_->GetItem(0) : nullptr;
    if (!checkBoxes_ || !unchecked_ || !first) return 1;
    // Adds back what painting took off, so that x can be compared with the column's unscrolled
    // edges.
    const int x = point.x + hOffset_;
    const int rowTop = itemArea_.top + (selected_ - firstVisible_ - pageStart_) * rowHeight_;
    const int within = point.y - rowTop;
    // Same vertical centring as in DrawCellText. The two must stay in step, or clicks would miss
    // the drawn box.
    const int boxTop = (rowHeight_ - unchecked_->GetHeight()) / 2;
    if (x >= first->left + 7 && x <= first->left + 7 + unchecked_->GetWidth() && within >= boxTop &&
        within <= boxTop + unchecked_->GetHeight()) {
        item->checked = item->checked ? 0 : 1;
        // One click can complete or break the "all checked" state, so the header's box is worked
        // out again from all rows.
        if (header_) header_->SetCheckAll(IsCheckAll());
    }
    return 1;
}

LRESULT ZBListCtrl::OnLButtonUp(UINT, ZBPoint) {
    // A release without a press in this list, such as a drag that began elsewhere, is not a click.
    if (!pressed_) return 1;
    pressed_ = 0;
    InvalidateItems();
    ::SendMessageW(GetParent(window_), ZBM_LISTCLICK, reinterpret_cast<WPARAM>(window_), selected_);
    return 1;
}

// Selects like the left button but leaves the check boxes alone.
LRESULT ZBListCtrl::OnRButtonDown(UINT, ZBPoint point) {
    pressed_ = 1;
    SetFocus();
    if (point.y > itemArea_.top) {
        selected_ = RowAt(point.y);
        // A row that does not exist is no selection (the parent would be
        // told of a row it cannot read).
        if (!RowPtr(selected_) || selected_ >= pageStart_ + PageRowCount()) selected_ = -1;
    }
    InvalidateItems();
    return 1;
}

LRESULT ZBListCtrl::OnRButtonUp(UINT, ZBPoint) {
    if (!pressed_) return 1;
    pressed_ = 0;
    InvalidateItems();
    ::SendMessageW(GetParent(window_), ZBM_LISTRCLICK, reinterpret_cast<WPARAM>(window_), selected_);
    return 1;
}

LRESULT ZBListCtrl::OnLButtonDBClick(UINT flags, ZBPoint point) {
    ::SendMessageW(GetParent(window_), ZBM_LISTDBLCLK, static_cast<WPARAM>(selected_), 0);
    // Windows sends a double click in place of the second button press. Passing it on keeps two
    // quick clicks on a box counting as two, and sets pressed_ for the release that follows. The
    // parent hears first, with the row chosen by the first click.
    return OnLButtonDown(flags, point);
}

LRESULT ZBListCtrl::OnMouseMove(UINT, ZBPoint) {
    if (TrackLeaveOnEntry(hoverTracking_, 10)) InvalidateItems();
    return 1;
}

LRESULT ZBListCtrl::OnMouseLeave(UINT, LPARAM) {
    // Cleared so that the next mouse move counts as a new entry and asks for leave tracking again.
    hoverTracking_ = 0;
    hoverRow_ = -1;
    InvalidateItems();
    return 1;
}

// ---- scrolling ------------------------------------------------------------------------------------------
void ZBListCtrl::OnVScroll(UINT code, UINT position, ZBScrollCtrl*) {
    // Works on the list's own scroll state, which is passed in. A true result asks for a repaint,
    // and a drag is completed in OnTimer under kThumbTimer.
    if (zbfc::FollowVScroll(window_, code, position, rowsPerStep_, firstVisible_, targetRow_, thumbTracking_))
        InvalidateItems();
}

void ZBListCtrl::OnHScroll(UINT code, UINT position, ZBScrollCtrl*) {
    // Drops the codes above SB_THUMBTRACK: top, bottom and end of scroll.
    if (code > SB_THUMBTRACK) return;
    if (code == SB_THUMBPOSITION) {
        KillTimer(kHScrollTimer);
        // The drag is over. With the flag cleared, the next line or page step can start its own
        // single tick.
        thumbTracking_ = 0;
        return;
    }
    // The bar counts in steps: position 12 with 3 pixels per step means an offset of 36.
    targetOffset_ = static_cast<int>(position) * pixelsPerStep_;
    if (code == SB_THUMBTRACK) {
        // The timer is started once per drag. Further thumb messages just move targetOffset_, so
        // many of them become one repaint per tick.
        if (!thumbTracking_) {
            thumbTracking_ = 1;
            SetTimer(kHScrollTimer, 10, nullptr);
        }
    } else if (!thumbTracking_) {
        SetTimer(kHScrollTimer, 10, nullptr);  // one tick copies the offset (below)
    }
}

LRESULT ZBListCtrl::OnMouseWheel(UINT keys, short delta, ZBPoint) {
    // Nothing to scroll without a vertical bar. A nonzero keys value means Ctrl, Shift or a mouse
    // button is held, and the wheel is then ignored.
    if (!vShown_ || keys != 0) return 1;
    KillTimer(kHScrollTimer);
    zbfc::StartWheel(window_, delta, wheelDelta_, tickCount_);
    return 1;
}

void ZBListCtrl::OnTimer(UINT id) {
    // The count before this tick, so the first tick after a reset sees 0. All three timers add to
    // the same counter.
    const int ticksBefore = tickCount_++;
    switch (id) {
    case kWheelTimer:
        // One wheel notch: at most ten steps, one every 20 ms.
        if (ticksBefore >= zbfc::kWheelSteps)
            KillTimer(kWheelTimer);
        else if (zbfc::WheelStep(wheelDelta_, rowsPerStep_, firstVisible_, vScroll_))
            InvalidateItems();
        break;
    case kThumbTimer:
        // Takes over the row set during the drag. Ticks with no movement cost no repaint.
        if (targetRow_ != firstVisible_) {
            firstVisible_ = targetRow_;
            InvalidateItems();
        }
        break;
    case kHScrollTimer:
        // Outside a drag the timer serves for one tick, so it is stopped before the offset is
        // copied.
        if (!thumbTracking_) KillTimer(kHScrollTimer);
        if (targetOffset_ != hOffset_) {
            hOffset_ = targetOffset_;
            InvalidateItems();
            if (header_) {
                // The header scrolls by the same offset in the same tick, which keeps the titles
                // over their columns.
                header_->offset = hOffset_;
                header_->Invalidate(FALSE);
            }
        }
        break;
    default: break;
    }
}
