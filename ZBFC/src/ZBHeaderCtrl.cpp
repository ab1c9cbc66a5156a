/*
 * Draws and runs a row of column titles that can be resized, clicked to sort and given a check-all
 * box in column 0. Column edges are stored unscrolled; HitColumn and OnPaint subtract offset to
 * get client positions. Mouse moves choose hover or resize mode, and a press on an edge starts
 * capture and a timer. Moves then only record targetWidth, which the timer applies through
 * SetItemWidth. The parent hears of width, check and sort events through synchronous messages.
 */
#include "ZBFC/ZBHeaderCtrl.h"

#include <algorithm>
#include <cwchar>

#include "ZBFC/src/draw_util.h"

namespace {
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBorder = 0xC8C8C8;
constexpr COLORREF kDivider = 0xDEDEDE;
// COLORREF keeps blue in the high byte: 0xF4DCBC is red 0xBC, green 0xDC, blue 0xF4, a light blue.
constexpr COLORREF kPressed = 0xF4DCBC;
constexpr COLORREF kHover = 0xF9EBD9;
constexpr COLORREF kArrow = 0x848484;
constexpr UINT kResizeTimer = 1;
// Width in pixels of the resize grip at a column edge: with a right edge at 100, x from 96 to 100
// hits it.
constexpr int kEdgeZone = 4;
}  // namespace

ZBHeaderCtrl::ZBHeaderCtrl()
    : hoverTracking(0),
      pressed(0),
      hoverColumn(-1),
      pressedColumn(-1),
      columnGap(1),
      lastInsert(0),
      offset(0),
      checkFlag(0),
      checkAll(0),
      unchecked(nullptr),
      checked(nullptr),
      resizeMode(0),
      cursor(nullptr),
      dragStartX(0),
      dragStartY(0),
      dragStartWidth(0),
      targetWidth(0) {
    redraw_ = 1;
    borderWidth_ = 0;
}

ZBHeaderCtrl::~ZBHeaderCtrl() {
    Clear();
    delete unchecked;
    delete checked;
}

// Leaves hoverColumn and pressedColumn alone; DeleteAllItems resets them as well. A repeated call
// finds an empty vector, so WM_NCDESTROY followed by the destructor frees no item twice.
void ZBHeaderCtrl::Clear() {
    for (ZBHeaderCtrlItem* c : columns) delete c;
    columns.clear();
}

BOOL ZBHeaderCtrl::Create(DWORD exStyle, const wchar_t*, const wchar_t* title, DWORD style, ZBRect rect, HWND parent) {
    return ZBWindow::Create(exStyle, L"ZBHeaderCtrl", title, style, rect.left, rect.top, rect.right, rect.bottom,
                            parent, nullptr, nullptr, nullptr);
}

// Returns the column count, while the new position goes to lastInsert. An index of -1 inserts
// nothing and only reports the count; other negative or too large indexes append.
int ZBHeaderCtrl::InsertItem(int index, const wchar_t* text, int width, int format, enumSortType sortType,
                             unsigned long data) {
    const int count = GetItemCount();
    if (index == -1) return count;
    if (!text) text = L"";

    auto* item = new ZBHeaderCtrlItem;
    item->format = static_cast<BYTE>(format == 255 ? 0 : format);
    item->sortType = static_cast<BYTE>(sortType);
    // 255 stands for unsorted: OnPaint draws no arrow for it.
    item->sortDirection = 255;
    item->text = text;
    item->data = data;
    const bool first = index == 0 || count == 0;
    // The requested width is only a minimum. With width 50 and a title 60 pixels wide the column
    // gets 70, plus the check box room if it becomes column 0.
    const int span = std::max(width, TextWidth(text) + 10 + (first ? CheckRoom() : 0));
    if (index < 0 || index >= count) {
        // With no border, a gap of 1 and the last column ending at 80, a column 60 wide runs from
        // 81 to 141.
        item->left = count == 0 ? borderWidth_ : columns.back()->right + columnGap + borderWidth_;
        item->right = item->left + span;
        columns.push_back(item);
        lastInsert = count;
    } else {
        // Inserted before a column: it takes that column's place and the
        // columns from there move right by its width and the gap.
        item->left = columns[index]->left;
        item->right = item->left + span;
        for (int i = index; i < count; ++i) {
            columns[i]->left += span + columnGap;
            columns[i]->right += span + columnGap;
        }
        columns.insert(columns.begin() + index, item);
        lastInsert = index;
    }
    Invalidate(FALSE);
    return GetItemCount();
}

BOOL ZBHeaderCtrl::SetItemText(int column, const wchar_t* text) {
    ZBHeaderCtrlItem* item = GetItem(column);
    if (!item) return FALSE;
    if (text) item->text = text;
    Invalidate(FALSE);
    return TRUE;
}

int ZBHeaderCtrl::SetItemWidth(int column, int width) {
    ZBHeaderCtrlItem* item = GetItem(column);
    if (!item) return 0;
    // Must be computed before right is overwritten. A column from 0 to 100 set to width 120 gives
    // 20, and the columns after it move by 20, so the gaps stay the same.
    const int change = item->left + width - item->right;
    item->right = item->left + width;
    for (int i = column + 1; i < GetItemCount(); ++i) {
        columns[i]->left += change;
        columns[i]->right += change;
    }
    Invalidate(FALSE);
    ::SendMessageW(GetParent(window_), ZBM_COLUMNWIDTH, static_cast<WPARAM>(column), 0);
    return 1;
}

ZBHeaderCtrlItem* ZBHeaderCtrl::GetItem(int column) const {
    return column >= 0 && column < GetItemCount() ? columns[column] : nullptr;
}

BOOL ZBHeaderCtrl::DeleteItem(int column) {
    if (!GetItem(column)) return FALSE;
    delete columns[column];
    columns.erase(columns.begin() + column);
    if (hoverColumn >= GetItemCount()) hoverColumn = -1;
    if (pressedColumn >= GetItemCount()) pressedColumn = -1;
    Invalidate(FALSE);
    return TRUE;
}

int ZBHeaderCtrl::DeleteAllItems() {
    Clear();
    hoverColumn = pressedColumn = -1;
    Invalidate(FALSE);
    return 1;
}

void ZBHeaderCtrl::SetCheckFlag(BOOL show) {
    checkFlag = show ? 1 : 0;
    zbfc::SetCheckPictures(show, unchecked, checked);
    // A title that fitted without the box must still fit beside it.
    if (ZBHeaderCtrlItem* first = GetItem(0)) {
        const int needed = TextWidth(first->text.Tchar()) + 10 + CheckRoom();
        if (first->right - first->left < needed) SetItemWidth(0, needed);
    }
    Invalidate(FALSE);
}

int ZBHeaderCtrl::TextWidth(const wchar_t* text) const {
    if (!text) return 0;
    HDC dc = ::GetDC(window_);
    // Text is measured in the DC's current font, so the control's font has to be selected first.
    // The old one goes back before the DC is released.
    HGDIOBJ old = SelectObject(dc, font_->GetHandle());
    SIZE extent{};
    GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &extent);
    SelectObject(dc, old);
    ::ReleaseDC(window_, dc);
    return static_cast<int>(extent.cx);
}

int ZBHeaderCtrl::CheckRoom() const {
    if (!checkFlag || !unchecked) return 0;
    RECT rc{};
    ::GetClientRect(window_, &rc);
    // Matches the layout in OnPaint, which centres the box vertically and uses the same margin on
    // its left. A client height of 24 and a 16 by 16 picture give an inset of 4 and a room of 4 +
    // 16 + 7 = 27.
    const int inset = std::max(static_cast<int>(rc.bottom - rc.top) - unchecked->GetHeight(), 0) / 2;
    return inset + unchecked->GetWidth() + 7;
}

void ZBHeaderCtrl::SetCheckAll(BOOL state) {
    checkAll = state ? 1 : 0;
    Invalidate(FALSE);
}

BOOL ZBHeaderCtrl::GetLastItemRect(ZBRect& out) const {
    out = ZBRect();
    if (columns.empty()) return FALSE;
    // Only the horizontal edges are filled in, and they do not take offset into account.
    out.left = columns.back()->left;
    out.right = columns.back()->right;
    return TRUE;
}

LRESULT ZBHeaderCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: return OnPaint();
    case WM_SETCURSOR: return OnSetCursor(0, 0);
    case WM_SETFOCUS:
    // OnPaint fills the whole client area itself, so a separate erase would only add flicker.
    case WM_ERASEBKGND:
    case WM_NCPAINT: return 1;
    case WM_NCDESTROY: Clear(); return 0;
    case WM_TIMER: OnTimer(static_cast<UINT>(wParam)); return 0;
    case WM_MOUSEMOVE: OnMouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_LBUTTONDOWN:
    // Windows sends this in place of the second button-down of a double click; handling both alike
    // makes fast clicks count as presses.
    case WM_LBUTTONDBLCLK: OnLButtonDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_LBUTTONUP: OnLButtonUp(); return 0;
    case WM_MOUSELEAVE: OnMouseLeave(0, 0); return 0;
    default: return 0;
    }
}

LRESULT ZBHeaderCtrl::OnSetCursor(UINT, LPARAM) {
    SetCursor(cursor ? cursor : LoadCursorW(nullptr, IDC_ARROW));
    return 1;
}

void ZBHeaderCtrl::OnTimer(UINT id) {
    // The pressedColumn test also covers a timer message that was already queued when OnLButtonUp
    // killed the timer.
    if (id == kResizeTimer && pressedColumn >= 0) SetItemWidth(pressedColumn, targetWidth);
}

LRESULT ZBHeaderCtrl::OnMouseLeave(UINT, LPARAM) {
    hoverTracking = 0;
    hoverColumn = -1;
    Invalidate(FALSE);
    return 1;
}

// Returns the column under the point, or -1. When onEdge is set, the result is the column to
// resize, which may be the left neighbour of the one hit. Both ends of a column count as inside
// it.
int ZBHeaderCtrl::HitColumn(int x, int y, bool* onEdge) const {
    *onEdge = false;
    ZBRect rc;
    GetClientRect(rc);
    if (y < 0 || y >= rc.Height()) return -1;
    for (int i = 0; i < GetItemCount(); ++i) {
        const int l = columns[i]->left - offset, r = columns[i]->right - offset;
        if (x < l || x > r) continue;
        if (r - x <= kEdgeZone) {
            *onEdge = true;
            return i;
        }
        // Just right of a border the user means the column that ends there, so the previous one is
        // returned. Column 0 has no left neighbour and its left edge is no grip.
        if (x - l <= kEdgeZone && i > 0) {
            *onEdge = true;
            return i - 1;
        }
        return i;
    }
    return -1;
}

LRESULT ZBHeaderCtrl::OnMouseMove(int x, int y) {
    if (!hoverTracking) {
        // Armed once per visit: OnMouseLeave clears hoverTracking, so the next move asks for the
        // leave message again.
        TrackLeave(10);
        hoverTracking = 1;
        Invalidate(FALSE);
    }
    if (pressed) {
        if (resizeMode) {
            // Measured from the start of the drag, not from the last move, so errors do not add
            // up: a width of 80 grabbed at x 80 and dragged to 95 becomes 95.
            const int width = dragStartWidth + x - dragStartX;
            int minimum = 2;
            if (pressedColumn == 0 && checkFlag && unchecked) minimum = unchecked->GetWidth() + 10;
            // A width at or below the minimum is ignored and the last accepted one stays. With a
            // check picture 16 wide, column 0 stops at 27.
            if (width > minimum) targetWidth = width;
        }
        return 1;
    }
    bool edge = false;
    const int column = HitColumn(x, y, &edge);
    resizeMode = edge ? 1 : 0;
    cursor = LoadCursorW(nullptr, edge ? IDC_SIZEWE : IDC_ARROW);
    SetCursor(cursor);
    if (column != hoverColumn) {
        hoverColumn = column;
        Invalidate(FALSE);
    }
    return 1;
}

LRESULT ZBHeaderCtrl::OnLButtonDown(int x, int y) {
    if (pressed) return 1;
    KillTimer(kResizeTimer);
    pressed = 1;
    // Tested before HitColumn, so a click on the box toggles it and returns without starting a
    // resize.
    if (checkFlag && unchecked && !columns.empty()) {
        const int l = columns[0]->left - offset;
        if (x >= l + 2 && x < l + 2 + unchecked->GetWidth() && y >= 2 && y < 2 + unchecked->GetHeight()) {
            checkAll = checkAll ? 0 : 1;
            Invalidate(FALSE);
            ::SendMessageW(GetParent(window_), ZBM_CHECKALL, static_cast<WPARAM>(checkAll), 0);
            return 1;
        }
    }
    bool edge = false;
    const int column = HitColumn(x, y, &edge);
    resizeMode = edge ? 1 : 0;
    pressedColumn = column;
    if (edge && column >= 0) {
        dragStartX = x;
        dragStartY = y;
        dragStartWidth = columns[column]->right - columns[column]->left;
        // Starts at the present width, so a timer tick before the first move changes nothing.
        targetWidth = dragStartWidth;
        // Capture keeps moves and the button release coming here when the pointer leaves the
        // narrow header during a drag.
        SetCapture();
        SetTimer(kResizeTimer, 20, nullptr);
    }
    Invalidate(FALSE);
    return 1;
}

LRESULT ZBHeaderCtrl::OnLButtonUp() {
    ReleaseCapture();
    KillTimer(kResizeTimer);
    if (!pressed) return 1;
    // Copied first because the fields are reset before the parent is told.
    const int column = pressedColumn;
    const int wasResizing = resizeMode;
    pressed = 0;
    pressedColumn = -1;
    Invalidate(FALSE);
    // The parent may rebuild the header while it sorts: nothing of this
    // object is touched after the message.
    if (!wasResizing) ::SendMessageW(GetParent(window_), ZBM_SORTCOLUMN, static_cast<WPARAM>(column), 0);
    return 1;
}

LRESULT ZBHeaderCtrl::OnPaint() {
    zbfc::BufferedPaint paint(window_, *font_);
    HDC dc = paint.dc();
    const ZBRect& rc = paint.client();
    paint.out().FillSolidRect(rc, kWhite);
    zbfc::DrawBorder(dc, rc, borderWidth_, kBorder);
    HPEN divider = CreatePen(PS_SOLID, 1, kDivider);
    for (int i = 0; i < GetItemCount(); ++i) {
        const ZBHeaderCtrlItem* c = columns[i];
        ZBRect cell(c->left - offset, rc.top, c->right - offset, rc.bottom);
        const bool isPressed = pressed && i == pressedColumn;
        if (isPressed)
            paint.out().FillSolidRect(cell, kPressed);
        else if (i == hoverColumn)
            paint.out().FillSolidRect(cell, kHover);
        HGDIOBJ old = SelectObject(dc, divider);
        MoveToEx(dc, cell.right, rc.top, nullptr);
        LineTo(dc, cell.right, rc.bottom);
        // A pen must not be deleted while selected into a DC, so it is taken out here, well before
        // DeleteObject after the loop.
        SelectObject(dc, old);

        ZBRect text = cell;
        // Moving the title one pixel right and down makes the column look pushed in.
        if (isPressed) text.OffsetRect(1, 1);
        if (c->sortDirection != 255) {
            const ZBRect box(cell.left, 2, cell.right, 10);
            const int size = zbfc::HalfEven(std::min(box.Width(), box.Height()));
            zbfc::DrawChevron(dc, box, size, c->sortDirection == 1 ? zbfc::Direction::Up : zbfc::Direction::Down,
                              kArrow);
        }
        if (i == 0 && checkFlag && unchecked && checked) {
            const ZBPicture* pic = checkAll ? checked : unchecked;
            const int top = (rc.Height() - pic->GetHeight()) / 2;
            // The vertical margin is reused as the left margin, the same sum CheckRoom reserves
            // space for.
            const int x = cell.left + top;
            pic->Draw(dc, x, top, 0, 0);
            text.left = x + pic->GetWidth() + 7;
        }
        if (c->format == 0) text.left += 5;
        if (c->format == 2) text.right -= 5;
        SetTextColor(dc, 0x000000);
        paint.out().DrawTextW(c->text, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_WORD_ELLIPSIS);
    }
    DeleteObject(divider);
    return 1;
}
