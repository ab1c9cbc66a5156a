/*
 * Shows a tree of items as rows of equal height, with expand buttons, optional check boxes and
 * pictures, and its own scroll bars. Items own their children, and callers name an item by a
 * handle, which FindItem looks up in the tree. WalkVisible turns the tree into rows; counting, hit
 * testing, measuring and painting go through it and so agree on the order. UpdateLayout turns
 * client size, row count and widest row into scroll bars and itemArea_, on which painting and hit
 * testing rely. Clicks change the selection and are then sent to the parent.
 */
#include "ZBFC/ZBTreeCtrl.h"

#include <algorithm>

#include "ZBFC/src/console_log.h"
#include "ZBFC/src/draw_util.h"
#include "ZBFC/src/scroll_util.h"
#include "platform/ui/winuser_controls.h"

namespace {
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kSelectedFocus = 0xFF9933;
constexpr COLORREF kSelected = 0xDBCECC;
constexpr COLORREF kBorder = 0xC8C8C8;
using zbfc::kThumbTimer;
using zbfc::kWheelTimer;
constexpr int kBar = zbfc::kBarSize;

// The macros keep the sign: an x of -1 arrives as FFFF and has to come out as -1, not 65535.
ZBPoint PointOf(LPARAM l) { return ZBPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)); }

// Visits the visible items in row order (each expanded item's children right
// after it) with their level (0 at the top); stops when visit answers false.
template <typename F>
bool WalkVisible(const std::vector<ZBTreeCtrlItem*>& items, int level, F&& visit) {
    // An expanded A with child A1, followed by B, is visited as A at level 0, A1 at level 1, B at
    // level 0. The visitor must not add or remove items, as the lists are being iterated.
    for (ZBTreeCtrlItem* item : items) {
        if (!visit(item, level)) return false;
        // A false answer has to pass up through every level, or the walk would go on with the
        // parent's next sibling.
        if (item->expanded && !WalkVisible(item->children, level + 1, visit)) return false;
    }
    return true;
}
}  // namespace

ZBTreeCtrlItem::~ZBTreeCtrlItem() {
    // Deleting an item frees its whole subtree but does not remove it from its parent's list; the
    // caller erases that pointer.
    for (ZBTreeCtrlItem* c : children) delete c;
}

ZBTreeCtrl::ZBTreeCtrl()
    : vScroll_(nullptr),
      hScroll_(nullptr),
      rowHeight_(20),
      hoverTracking_(0),
      vShown_(0),
      hShown_(0),
      vBarWidth_(0),
      hBarHeight_(0),
      firstVisible_(0),
      rowsPerStep_(1),
      hOffset_(0),
      pixelsPerStep_(1),
      pressed_(0),
      selected_(0),
      hoverRow_(-1),
      focus_(0),
      itemArea_{},
      targetRow_(0),
      tickCount_(0),
      thumbTracking_(0),
      wheelDelta_(0),
      checkBoxes_(0),
      unchecked_(nullptr),
      checked_(nullptr),
      collapsedButton_(nullptr),
      expandedButton_(nullptr),
      hasButton_(1),
      buttonWidth_(12),
      buttonHeight_(12),
      imageWidth_(0),
      imageHeight_(0),
      checkWidth_(0),
      checkHeight_(0) {
    redraw_ = 1;
    borderWidth_ = 1;
}

ZBTreeCtrl::~ZBTreeCtrl() {
    delete unchecked_;
    delete checked_;
    delete collapsedButton_;
    delete expandedButton_;
    // After WM_NCDESTROY the list is already empty and the scroll bar pointers are null, so these
    // two calls find nothing to free.
    Clear(nullptr);
    ReleaseScrollBars();
}

void ZBTreeCtrl::ReleaseScrollBars() {
    delete vScroll_;
    vScroll_ = nullptr;
    delete hScroll_;
    hScroll_ = nullptr;
}

void ZBTreeCtrl::RelayoutIfRedraw() {
    // A layout walks every visible row, so a long run of insertions is cheaper with redraw_ off;
    // SetRedraw then does one layout for all.
    if (redraw_) UpdateLayout();
}

void ZBTreeCtrl::InvalidateItems() {
    // Repaints the rows only; the border and the scroll bars lie outside itemArea_.
    if (window_) ::InvalidateRect(window_, &itemArea_, FALSE);
}

BOOL ZBTreeCtrl::Create(DWORD exStyle, const wchar_t*, const wchar_t* title, DWORD style, ZBRect rect, HWND parent) {
    const BOOL ok = ZBWindow::Create(exStyle, L"ZBTreeCtrl", title, style | WS_CLIPCHILDREN, rect.left, rect.top,
                                     rect.right, rect.bottom, parent, nullptr, nullptr, nullptr);
    // The pictures are loaded once and kept if Create runs again. Their size replaces the default
    // of 12 by 12 and also sets the indent of each level.
    if (!collapsedButton_) {
        collapsedButton_ = new ZBPicture;
        collapsedButton_->Load(125, L"PNG", nullptr);
    }
    if (!expandedButton_) {
        expandedButton_ = new ZBPicture;
        expandedButton_->Load(124, L"PNG", nullptr);
    }
    buttonWidth_ = collapsedButton_->GetWidth();
    buttonHeight_ = collapsedButton_->GetHeight();
    return ok;
}

// ---- items ----------------------------------------------------------------------------------------
ZBTreeCtrlItem* ZBTreeCtrl::FindItem(ZBTreeCtrlItem* under, unsigned long item) {
    if (!item) return nullptr;
    // Searches depth first, collapsed branches included. The handle is only compared, never turned
    // back into a pointer, so an unknown one gives null instead of a bad access.
    for (ZBTreeCtrlItem* c : ChildrenOf(under)) {
        if (c->handle == item) return c;
        if (ZBTreeCtrlItem* found = FindItem(c, item)) return found;
    }
    return nullptr;
}

unsigned long ZBTreeCtrl::InsertItem(unsigned long parent, const wchar_t* text, int imageId, unsigned long data) {
    ZBTreeCtrlItem* parentItem = nullptr;
    // Parent 0 means the top level; an unknown parent answers 0 before anything is allocated.
    if (parent) {
        parentItem = FindItem(nullptr, parent);
        if (!parentItem) return 0;
    }
    auto* item = new ZBTreeCtrlItem;
    item->text = text ? text : L"";
    item->data = data;
    item->parent = parentItem;
    if (const ZBPicture* image = GetImage(imageId)) {
        // One picture size serves all rows, so the last inserted item with a picture decides it.
        imageWidth_ = image->GetWidth();
        imageHeight_ = image->GetHeight();
        item->imageId = imageId;
    }
    HDC dc = ::GetDC(window_);
    HGDIOBJ old = SelectObject(dc, font_->GetHandle());
    SIZE extent{};
    GetTextExtentPoint32W(dc, item->text, item->text.Length(), &extent);
    SelectObject(dc, old);
    ::ReleaseDC(window_, dc);
    // The width is measured once and kept, so that layouts need no device context. It belongs to
    // the text and font of this moment.
    item->textWidth = extent.cx;
    // The item's address serves as its handle. It stays the same while the item lives, because the
    // lists hold pointers and may grow without moving the items.
    item->handle = reinterpret_cast<unsigned long>(item);
    ChildrenOf(parentItem).push_back(item);
    RelayoutIfRedraw();
    return item->handle;
}

BOOL ZBTreeCtrl::DeleteItem(ZBTreeCtrlItem* under, unsigned long item) {
    auto& list = ChildrenOf(under);
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->handle == item) {
            // Takes the subtree along. The loop has to end here, since erase invalidates the
            // iterator.
            delete *it;
            list.erase(it);
            return TRUE;
        }
        if (DeleteItem(*it, item)) return TRUE;
    }
    return FALSE;
}

// The selection is looked up again after the deletion, so its handle is cleared whether it named
// this item or one of its descendants.
BOOL ZBTreeCtrl::DeleteItem(unsigned long item) {
    if (!item || !DeleteItem(nullptr, item)) return FALSE;
    // The selection goes with the item, and with any item below it.
    if (selected_ && !FindItem(nullptr, selected_)) selected_ = 0;
    RelayoutIfRedraw();
    return TRUE;
}

// Null empties the whole tree; otherwise the item itself stays and only loses its children.
// selected_ is left to the caller, as DeleteAllItems shows.
void ZBTreeCtrl::Clear(ZBTreeCtrlItem* item) {
    for (ZBTreeCtrlItem* c : ChildrenOf(item)) delete c;
    ChildrenOf(item).clear();
}

int ZBTreeCtrl::DeleteAllItems() {
    Clear(nullptr);
    selected_ = 0;
    UpdateLayout();
    return 1;
}

BOOL ZBTreeCtrl::Expand(unsigned long item) {
    ZBTreeCtrlItem* found = FindItem(nullptr, item);
    // An item without children has nothing to open, so its flag stays as it is and the answer is
    // FALSE.
    if (!found || found->children.empty()) return FALSE;
    found->expanded = 1;
    InvalidateItems();
    return TRUE;
}

BOOL ZBTreeCtrl::Collapse(unsigned long item) {
    ZBTreeCtrlItem* found = FindItem(nullptr, item);
    if (!found || found->children.empty()) return FALSE;
    found->expanded = 0;
    InvalidateItems();
    return TRUE;
}

const wchar_t* ZBTreeCtrl::GetItemText(unsigned long item) {
    const ZBTreeCtrlItem* found = FindItem(nullptr, item);
    return found ? static_cast<const wchar_t*>(found->text) : L"";
}

ZBTreeCtrlItem* ZBTreeCtrl::GetParentItem(ZBTreeCtrlItem* item) { return item ? item->parent : nullptr; }

unsigned long ZBTreeCtrl::GetParentItem(unsigned long item) {
    const ZBTreeCtrlItem* parent = GetParentItem(FindItem(nullptr, item));
    return parent ? parent->handle : 0;
}

int ZBTreeCtrl::GetItemLevel(ZBTreeCtrlItem* item) {
    // Counts from 1: a top item is 1, its grandchild 3, and a null item also gives 1. Painting and
    // hit testing subtract 1 to get the indent.
    int level = 1;
    for (ZBTreeCtrlItem* p = item ? item->parent : nullptr; p; p = p->parent) ++level;
    return level;
}

int ZBTreeCtrl::GetItemLevel(unsigned long item) { return GetItemLevel(FindItem(nullptr, item)); }

int ZBTreeCtrl::GetChildItemCount(unsigned long item) {
    // Handle 0 stands for the top level. Only direct children count, expanded or not.
    if (!item) return static_cast<int>(items_.size());
    const ZBTreeCtrlItem* found = FindItem(nullptr, item);
    return found ? static_cast<int>(found->children.size()) : 0;
}

// Counts the rows below the item even if the item itself is collapsed; null counts the rows of the
// whole tree.
int ZBTreeCtrl::GetVisibleItemCount(ZBTreeCtrlItem* item) {
    int count = 0;
    WalkVisible(ChildrenOf(item), 0, [&](ZBTreeCtrlItem*, int) {
        ++count;
        return true;
    });
    return count;
}

BOOL ZBTreeCtrl::GetVisibleIndex(ZBTreeCtrlItem* under, unsigned long item, int& index) {
    bool found = false;
    int i = 0;
    WalkVisible(ChildrenOf(under), 0, [&](ZBTreeCtrlItem* it, int) {
        if (it->handle == item) {
            found = true;
            return false;
        }
        ++i;
        return true;
    });
    // An item inside a collapsed branch has no row and gives -1, just like an unknown one.
    index = found ? i : -1;
    return found;
}

int ZBTreeCtrl::GetVisibleIndex(unsigned long item) {
    int index = -1;
    GetVisibleIndex(nullptr, item, index);
    return index;
}

ZBTreeCtrlItem* ZBTreeCtrl::GetItemFromIndex(ZBTreeCtrlItem* under, int index, int& counter) {
    ZBTreeCtrlItem* found = nullptr;
    WalkVisible(ChildrenOf(under), 0, [&](ZBTreeCtrlItem* it, int) {
        // The counter belongs to the caller and has to start at 0 for index to mean a row number.
        if (counter++ == index) {
            found = it;
            return false;
        }
        return true;
    });
    return found;
}

unsigned long ZBTreeCtrl::GetItemFromPoint(ZBPoint point) {
    if (rowHeight_ <= 0) return 0;
    // With the area starting at 1, rows of 20 and row 5 on top, y 47 gives 46 / 20 + 5 = 7.
    const int row = (point.y - itemArea_.top) / rowHeight_ + firstVisible_;
    // The first test is needed because division rounds toward zero: a y just above the area would
    // otherwise hit the first row.
    if (point.y < itemArea_.top || row < 0) return 0;
    int counter = 0;
    const ZBTreeCtrlItem* item = GetItemFromIndex(nullptr, row, counter);
    return item ? item->handle : 0;
}

BOOL ZBTreeCtrl::GetItemRect(unsigned long item, ZBRect& out) {
    // FALSE means that the item has no row. An item that is merely scrolled away still gets a
    // rectangle, above or below the view.
    const int row = GetVisibleIndex(item);
    if (row < 0) return FALSE;
    out.left = itemArea_.left;
    out.right = itemArea_.right;
    // Row 7 with row 5 on top, rows of 20 and an area starting at 1 runs from 41 to 61.
    out.top = itemArea_.top + (row - firstVisible_) * rowHeight_;
    out.bottom = out.top + rowHeight_;
    return TRUE;
}

void ZBTreeCtrl::GetMaxVisibleItemWidth(int& width, ZBTreeCtrlItem* under) {
    WalkVisible(ChildrenOf(under), 0, [&](ZBTreeCtrlItem* it, int level) {
        // At level 2, with a button of 12, text of 80, a border of 1 and neither box nor picture,
        // this is 12 + 34 + 80 + 1 + 18 = 145.
        const int w =
            buttonWidth_ + level * (buttonWidth_ + 5) + it->textWidth + borderWidth_ + checkWidth_ + imageWidth_ + 18;
        // Only ever raises the value, so the caller has to start from 0.
        width = std::max(width, w);
        return true;
    });
}

BOOL ZBTreeCtrl::SetCheckFlag(BOOL show) {
    const BOOL previous = checkBoxes_;
    checkBoxes_ = show ? 1 : 0;
    // With boxes off, the zero sizes drop out of the row width.
    checkWidth_ = checkHeight_ = 0;
    zbfc::SetCheckPictures(show, unchecked_, checked_);
    // Both pictures are read at once, so SetCheckPictures has to have supplied them when show is
    // set.
    if (show) {
        checkWidth_ = unchecked_->GetWidth();
        checkHeight_ = checked_->GetHeight();
    }
    InvalidateItems();
    return previous;
}

BOOL ZBTreeCtrl::SetHasButton(BOOL has) {
    const BOOL previous = hasButton_;
    hasButton_ = has ? 1 : 0;
    InvalidateItems();
    return previous;
}

int ZBTreeCtrl::SetCheckAll(BOOL) {
    InvalidateItems();
    return 1;
}

int ZBTreeCtrl::SetItemHeight(int height) {
    const int previous = rowHeight_;
    // Odd heights are rounded up to even ones: 21 becomes 22, 20 stays.
    rowHeight_ = height + (height & 1);
    return previous;
}

BOOL ZBTreeCtrl::SetRedraw(BOOL redraw) {
    const BOOL previous = redraw_;
    redraw_ = redraw ? 1 : 0;
    // Runs for both values; switching on also needs the full repaint below, because OnPaint draws
    // nothing while redraw_ is off.
    UpdateLayout();
    if (redraw_ && window_) Invalidate(FALSE);
    return previous;
}

// ---- layout -------------------------------------------------------------------------------------
BOOL ZBTreeCtrl::UpdateLayout() {
    if (!window_) return FALSE;
    ZBRect rc;
    GetClientRect(rc);
    // A window without area keeps its last layout.
    if (rc.Width() <= 0 || rc.Height() <= 0) return FALSE;
    const int b = borderWidth_;

    int widest = 0;
    GetMaxVisibleItemWidth(widest, nullptr);
    // Decided before the rows are counted, because a horizontal bar takes height from them.
    const bool needH = rc.Width() < b + widest;
    if (!needH && hShown_) {
        zbfc::HideScrollBar(hScroll_);
        hShown_ = 0;
        hBarHeight_ = 0;
        // Without a bar the view could not be moved back, so the offset goes to 0 with it.
        hOffset_ = 0;
        pixelsPerStep_ = 0;
    }
    const int hHeight = needH ? kBar : 0;

    const int visible = GetVisibleItemCount(nullptr);
    ZBConsoleLog.Print("visibleItems:%d\n", visible);
    // A height of 202 with a border of 1, rows of 20 and no horizontal bar fits 10 rows; with 11
    // visible, a vertical bar is needed and 1 row is hidden.
    const int rowsFit = rowHeight_ > 0 ? (rc.Height() - 2 * b - hHeight) / rowHeight_ : 0;
    const bool needV = rowsFit < visible;
    if (!needV && vShown_) {
        zbfc::HideScrollBar(vScroll_);
        vShown_ = 0;
        vBarWidth_ = 0;
        firstVisible_ = 0;
        rowsPerStep_ = 0;
    }
    const int vWidth = needV ? kBar : 0;

    // The bars are placed only after both decisions, so that each can stop short of the other in
    // the corner.
    if (needH) {
        const int hidden = widest - rc.Width();
        // The result is how many pixels one bar position stands for; OnHScroll and OnMouseWheel
        // multiply by it.
        pixelsPerStep_ = zbfc::PlaceScrollBar(hScroll_, 0, window_,
                                              ZBRect(b, rc.bottom - b - kBar, rc.right - vWidth - b, rc.bottom - b),
                                              hidden, 0, hOffset_);
        hShown_ = 1;
        hBarHeight_ = kBar;
    }

    if (needV) {
        const int hidden = visible - rowsFit;
        rowsPerStep_ = zbfc::PlaceScrollBar(vScroll_, 1, window_,
                                            ZBRect(rc.right - b - kBar, b, rc.right - b, rc.bottom - hHeight - b),
                                            hidden, rowsFit, firstVisible_);
        vShown_ = 1;
        vBarWidth_ = kBar;
    }

    // What remains inside the border and the bars. This has to come after both bars have set their
    // widths.
    itemArea_ = RECT{b, b, rc.right - b - vBarWidth_, rc.bottom - b - hBarHeight_};
    InvalidateItems();
    return TRUE;
}

// ---- painting -----------------------------------------------------------------------------------------
void ZBTreeCtrl::DrawItem(ZBDC* dc, ZBRect client, ZBRect& row, ZBTreeCtrlItem* item) {
    HDC hdc = dc->GetDC();
    const bool selected = item->handle == selected_;
    // The fill starts at the client edge, not at the indent, so the selection spans the row
    // whatever the level or offset.
    dc->FillSolidRect(ZBRect(client.left, row.top, client.right - vBarWidth_ - borderWidth_, row.bottom),
                      selected ? (focus_ ? kSelectedFocus : kSelected) : kWhite);
    SetTextColor(hdc, selected && focus_ ? kWhite : 0x000000);

    const int level = GetItemLevel(item) - 1;
    // At level 2 with a button of 12, an area starting at 1 and no offset, this is 1 + 2 + 34 =
    // 37. OnLButtonDown repeats the sum for its hit test, so the two have to change together.
    const int buttonX = itemArea_.left - hOffset_ + 2 + level * (buttonWidth_ + 5);
    if (!item->children.empty()) {
        const ZBPicture* button = item->expanded ? expandedButton_ : collapsedButton_;
        if (button) button->Draw(hdc, buttonX, row.top + (row.Height() - button->GetHeight()) / 2, 0, 0);
    }
    // Boxes and pictures start at x and text at textX, 3 pixels further; each part drawn moves
    // both along or, for the last one, just the text.
    int x = buttonX + buttonWidth_ + 2;
    int textX = buttonX + buttonWidth_ + 5;
    if (checkBoxes_ && unchecked_ && checked_) {
        const ZBPicture* box = item->checked ? checked_ : unchecked_;
        box->Draw(hdc, x, row.top + (row.Height() - box->GetHeight()) / 2, 0, 0);
        x += checkWidth_ + 2;
        textX += checkWidth_ + 2;
    }
    if (item->imageId != -1) {
        if (const ZBPicture* image = GetImage(item->imageId))
            image->Draw(hdc, x, row.top + (row.Height() - imageHeight_) / 2, imageWidth_, imageHeight_);
        // The room is used even if GetImage finds no picture, so the text does not shift.
        textX += imageWidth_ + 2;
    }
    ZBRect text(textX, row.top, row.right, row.bottom);
    dc->DrawTextW(item->text, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

LRESULT ZBTreeCtrl::OnPaint() {
    if (!redraw_) {
        // SetRedraw(1) repaints.
        zbfc::SkipPaint(window_);
        return 1;
    }
    zbfc::BufferedPaint paint(window_, *font_);
    const ZBRect& client = paint.client();
    const ZBRect items(itemArea_);
    const int b = borderWidth_;
    // The area is empty until a layout has succeeded; the client area inside the border is then
    // cleared instead.
    if (items.Width() > 0 && items.Height() > 0) {
        paint.out().FillSolidRect(items, kWhite);
        // The square where the two bars meet belongs to neither of them, so it is filled here.
        if (vShown_ && hShown_)
            paint.out().FillSolidRect(ZBRect(items.right, items.bottom, items.right + kBar, items.bottom + kBar),
                                      kWhite);
    } else {
        paint.out().FillSolidRect(ZBRect(client.left, client.top + b, client.right - vBarWidth_ - b, client.bottom - b),
                                  kWhite);
    }

    // At the end of the scroll range the rows end at the bottom of the view
    // (the whole rows of the last step would otherwise be cut off).
    int first = firstVisible_;
    if (vShown_ && vScroll_ && vScroll_->pos >= vScroll_->maxPos && rowHeight_ > 0) {
        const int rowsFit = (client.Height() - 2 * b - hBarHeight_) / rowHeight_;
        // With 25 rows of which 10 fit, the first row becomes at least 15, which puts row 24 at
        // the bottom.
        first = std::max(first, GetVisibleItemCount(nullptr) - rowsFit);
    }
    // This is where row 0 would lie, often far above the view: with first 15, rows of 20 and an
    // area starting at 1 it is -299.
    int top = items.top - first * rowHeight_;
    WalkVisible(items_, 0, [&](ZBTreeCtrlItem* item, int) {
        const int rowTop = top;
        top += rowHeight_;
        // Rows above the view are passed over, but the walk has to go on to reach the visible
        // ones.
        if (rowTop + rowHeight_ <= items.top) return true;
        // A last row is drawn only if more than half of it shows. With the area ending at 201 and
        // rows of 20, a row starting at 191 or lower ends the walk.
        if (rowTop >= items.bottom - rowHeight_ / 2) return false;
        ZBRect row(items.left, rowTop, items.right, rowTop + rowHeight_);
        DrawItem(&paint.out(), client, row, item);
        return true;
    });
    // Drawn last, because a partly visible bottom row can run over the border.
    zbfc::DrawBorder(paint.dc(), client, b, kBorder);
    return 1;
}

// ---- input ------------------------------------------------------------------------------------------
LRESULT ZBTreeCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE: OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Focus changes the colour of the selected row, hence the repaint.
        focus_ = message == WM_SETFOCUS ? 1 : 0;
        Invalidate(FALSE);
        return 0;
    case WM_PAINT: return OnPaint();
    case WM_SETCURSOR: OnSetCursor(0, 0); return 0;
    case WM_NCDESTROY:
        // Items and scroll bars go with the window; the button and check pictures stay until the
        // destructor.
        Clear(nullptr);
        ReleaseScrollBars();
        return 0;
    case WM_TIMER: OnTimer(static_cast<UINT>(wParam)); return 0;
    case WM_HSCROLL: OnHScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<ZBScrollCtrl*>(lParam)); return 1;
    case WM_VSCROLL: OnVScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<ZBScrollCtrl*>(lParam)); return 1;
    case WM_ERASEBKGND:
    case WM_NCPAINT: return 1;
    case WM_LBUTTONDOWN: OnLButtonDown(static_cast<UINT>(wParam), PointOf(lParam)); return 0;
    case WM_LBUTTONUP: OnLButtonUp(static_cast<UINT>(wParam), PointOf(lParam)); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(static_cast<UINT>(wParam), PointOf(lParam)); return 0;
    case WM_RBUTTONUP: OnRButtonUp(static_cast<UINT>(wParam), PointOf(lParam)); return 0;
    case WM_MOUSEMOVE: OnMouseMove(static_cast<UINT>(wParam), PointOf(lParam)); return 0;
    case WM_MOUSELEAVE: OnMouseLeave(0, lParam); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDBClick(static_cast<UINT>(wParam), PointOf(lParam)); return 0;
    case WM_MOUSEWHEEL: OnMouseWheel(LOWORD(wParam), GET_WHEEL_DELTA_WPARAM(wParam), PointOf(lParam)); return 0;
    case ZBM_TREEREDRAW: InvalidateItems(); return 0;
    default: return 0;
    }
}

LRESULT ZBTreeCtrl::OnSize(UINT, int, int) {
    UpdateLayout();
    return 1;
}

LRESULT ZBTreeCtrl::OnLButtonDown(UINT, ZBPoint point) {
    pressed_ = 1;
    SetFocus();
    if (point.y <= itemArea_.top || point.y >= itemArea_.bottom) return 1;
    // A click below the last row finds no item and clears the selection to 0.
    selected_ = GetItemFromPoint(point);
    InvalidateItems();
    ZBTreeCtrlItem* item = FindItem(nullptr, selected_);
    ZBRect row;
    if (!item || !GetItemRect(selected_, row) || !row.PtInRect(point)) return 1;
    const int level = GetItemLevel(item) - 1;
    if (checkBoxes_) {
        // The 4 is the button's inset of 2 plus the gap of 2 after it in DrawItem, so this matches
        // the place where the box is drawn.
        const int left = itemArea_.left + buttonWidth_ + level * (buttonWidth_ + 5) - hOffset_ + 4;
        const int top = row.top + (row.Height() - checkHeight_) / 2;
        if (point.x >= left && point.x < left + checkWidth_ && point.y >= top && point.y < top + checkHeight_) {
            item->checked = item->checked ? 0 : 1;
            InvalidateItems();
            // A click on the box ends here, so it cannot also open or close the item.
            return 1;
        }
    }
    if (!item->children.empty()) {
        const int left = itemArea_.left + level * (buttonWidth_ + 5) - hOffset_ + 2;
        const int top = row.top + (row.Height() - buttonHeight_) / 2;
        if (point.x >= left && point.x < left + buttonWidth_ && point.y >= top && point.y < top + buttonHeight_) {
            item->expanded = item->expanded ? 0 : 1;
            // Opening or closing changes the number of rows and the widest one, so a repaint alone
            // would leave the scroll bars out of date.
            UpdateLayout();
        }
    }
    return 1;
}

LRESULT ZBTreeCtrl::OnRButtonDown(UINT, ZBPoint point) {
    pressed_ = 1;
    SetFocus();
    // Outside the rows a right click keeps the selection, while below the last row it clears it.
    if (point.y > itemArea_.top && point.y < itemArea_.bottom) selected_ = GetItemFromPoint(point);
    InvalidateItems();
    return 1;
}

LRESULT ZBTreeCtrl::OnLButtonUp(UINT, ZBPoint) {
    // A release without a press in this window is no click. The message to the parent comes last,
    // as its handler may change the tree.
    if (!pressed_) return 1;
    pressed_ = 0;
    InvalidateItems();
    ::SendMessageW(GetParent(window_), ZBM_TREECLICK, reinterpret_cast<WPARAM>(window_),
                   static_cast<LPARAM>(selected_));
    return 1;
}

LRESULT ZBTreeCtrl::OnRButtonUp(UINT, ZBPoint) {
    if (!pressed_) return 1;
    pressed_ = 0;
    InvalidateItems();
    ::SendMessageW(GetParent(window_), ZBM_TREERCLICK, reinterpret_cast<WPARAM>(window_),
                   static_cast<LPARAM>(selected_));
    return 1;
}

LRESULT ZBTreeCtrl::OnLButtonDBClick(UINT, ZBPoint) {
    // In a double click Windows sends this in place of the second button-down. pressed_ therefore
    // stays 0, and the second button-up sends no further ZBM_TREECLICK.
    if (!selected_) return 1;
    if (ZBTreeCtrlItem* item = FindItem(nullptr, selected_); item && !item->children.empty()) {
        // On the expand button the first press has already toggled the item, so a double click
        // there ends in the state it started from.
        item->expanded = item->expanded ? 0 : 1;
        UpdateLayout();
    }
    ::SendMessageW(GetParent(window_), ZBM_TREEDBLCLK, reinterpret_cast<WPARAM>(window_),
                   static_cast<LPARAM>(selected_));
    return 1;
}

LRESULT ZBTreeCtrl::OnMouseMove(UINT, ZBPoint) {
    // Repaints only when the mouse enters; OnMouseLeave clears the flag so that the next entry
    // counts again.
    if (TrackLeaveOnEntry(hoverTracking_, 10)) InvalidateItems();
    return 1;
}

LRESULT ZBTreeCtrl::OnMouseLeave(UINT, LPARAM) {
    hoverTracking_ = 0;
    hoverRow_ = -1;
    InvalidateItems();
    return 1;
}

// ---- scrolling ----------------------------------------------------------------------------------------
void ZBTreeCtrl::OnVScroll(UINT code, UINT position, ZBScrollCtrl*) {
    // targetRow_ is the row a thumb drag should reach; OnTimer moves firstVisible_ there on the
    // next kThumbTimer tick.
    if (zbfc::FollowVScroll(window_, code, position, rowsPerStep_, firstVisible_, targetRow_, thumbTracking_))
        InvalidateItems();
}

void ZBTreeCtrl::OnHScroll(UINT code, UINT position, ZBScrollCtrl*) {
    // Lets line, page and thumb-track codes through; the final thumb position and the codes above
    // SB_THUMBTRACK, such as SB_ENDSCROLL, are dropped.
    if (code > SB_THUMBTRACK || code == SB_THUMBPOSITION) return;
    // Position 3 at 10 pixels per step shifts the rows 30 pixels to the left.
    hOffset_ = static_cast<int>(position) * pixelsPerStep_;
    InvalidateItems();
}

LRESULT ZBTreeCtrl::OnMouseWheel(UINT keys, short delta, ZBPoint) {
    // The wheel is ignored while a key such as Ctrl or Shift, or a mouse button, is held.
    if (keys != 0) return 1;
    // The vertical bar has priority; the wheel moves the view sideways only when there is none.
    if (vShown_) {
        zbfc::StartWheel(window_, delta, wheelDelta_, tickCount_);
        return 1;
    }
    if (hShown_ && hScroll_) {
        if (delta < 1) {
            // Turning the wheel toward the user moves right until the end: with 10 pixels per step
            // and maxPos 4, offset 30 goes to 40 and then stays.
            if (hOffset_ < pixelsPerStep_ * hScroll_->maxPos) ++hScroll_->pos;
        } else if (hOffset_ >= 1) {
            hScroll_->pos = std::max(hScroll_->pos - 1, 0);
        }
        // Derived from the bar's position, so that bar and rows cannot drift apart.
        hOffset_ = pixelsPerStep_ * hScroll_->pos;
        hScroll_->Layout();
        InvalidateItems();
    }
    return 1;
}

void ZBTreeCtrl::OnTimer(UINT id) {
    // The count before the increment is tested below, so wheel ticks 0 to kWheelSteps - 1 scroll
    // and the next one stops the timer.
    const int ticksBefore = tickCount_++;
    if (id == kThumbTimer) {
        // The rows jump straight to the latest target, so several drag positions between two ticks
        // cost one repaint.
        if (targetRow_ != firstVisible_) {
            firstVisible_ = targetRow_;
            InvalidateItems();
        }
        return;
    }
    if (ticksBefore < zbfc::kWheelSteps && id == kWheelTimer) {
        if (zbfc::WheelStep(wheelDelta_, rowsPerStep_, firstVisible_, vScroll_)) InvalidateItems();
    } else {
        KillTimer(kWheelTimer);
    }
}
