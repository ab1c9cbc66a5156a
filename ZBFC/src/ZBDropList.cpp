/*
 * Runs a popup list that opens downwards from a point, highlights the row under the mouse and
 * reports a click to its owner with ZBM_ITEMSELECT. Items are added first, TrackPopup then fixes
 * the size, row rectangles and scrolling, and Show makes the window visible and installs the mouse
 * hook. Row rectangles are stored unscrolled; painting and hit testing both shift them by
 * FirstShown and must go on using the same value. While a list is open, the hook hands it left
 * presses from the whole screen, and one outside its client area closes it.
 */
#include "ZBFC/ZBDropList.h"

#include <algorithm>

#include "ZBFC/ZBPicture.h"
#include "ZBFC/ZBWindowShadow.h"
#include "ZBFC/src/control_util.h"
#include "ZBFC/src/draw_util.h"
#include "ZBFC/src/scroll_util.h"
#include "platform/ui/winuser_controls.h"

namespace {
// A COLORREF holds 0x00BBGGRR, so kHot is a light blue, kDeletePressed pure blue and kCross pure
// red.
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kHot = 0xFF9933;
constexpr COLORREF kFrame = 0xC8C8C8;
constexpr COLORREF kDeletePressed = 0xFF0000;
constexpr COLORREF kCross = 0x0000FF;
constexpr int kBar = zbfc::kBarSize;

// The one open list and the process-wide hook that routes every left press
// to it. Both are touched only on the UI thread (the hook runs there too).
HHOOK g_hook = nullptr;
HWND g_openList = nullptr;

// A low-level hook gets the point in screen pixels, before the target window sees the press.
// SendMessageW returns after OnLButtonDown has finished, and by then the list may have hidden
// itself and RemoveHook may have run, so nothing after that call may rely on g_openList.
LRESULT CALLBACK MouseHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == WM_LBUTTONDOWN && g_openList && lParam) {
        const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
        POINT p = info->pt;
        ScreenToClient(g_openList, &p);
        // Packed as in a real mouse message, y in the high word and x in the low one. Left of the
        // list x is negative: -5 becomes 0xFFFB, and the mask keeps its upper bits out of y.
        SendMessageW(g_openList, WM_LBUTTONDOWN, WM_LBUTTONDOWN,
                     static_cast<LPARAM>((static_cast<unsigned>(p.y) << 16) | (static_cast<unsigned>(p.x) & 0xFFFF)));
        return 1;  // the press reaches no other window
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

void RemoveHook() {
    if (g_hook) UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
    g_openList = nullptr;
}

}  // namespace

ZBDropList::ZBDropList() : ZBDropList(nullptr) {}

ZBDropList::ZBDropList(ZBWindow* owner)
    : owner_(owner),
      shadow_(nullptr),
      scroll_(nullptr),
      itemHeight_(20),
      mouseTracking_(0),
      hotRow_(-1),
      selected_(0),
      maxHeight_(202),
      scrolling_(0),
      hiddenRows_(0),
      scrollBarWidth_(0),
      firstVisible_(0),
      itemArea_{0, 0, 0, 0},
      scrollRect_{0, 0, 0, 0},
      rowsPerStep_(1),
      deletePressed_(0),
      deleteHover_(0),
      deleteState_(0),
      deleteFlag_(0) {
    borderWidth_ = 1;
    redraw_ = 1;
}

// The hook goes first, or it would go on sending presses to a window that is being torn down.
// Items, shadow and scroll bar are owned here and freed; owner_ is borrowed and left alone.
ZBDropList::~ZBDropList() {
    if (window_ && g_openList == window_) RemoveHook();
    Clear();
    if (shadow_) {
        shadow_->DestroyWindow();
        delete shadow_;
        shadow_ = nullptr;
    }
    delete scroll_;  // destroys its window
    scroll_ = nullptr;
}

HWND ZBDropList::OpenList() { return g_openList; }

// WS_EX_TOOLWINDOW keeps the popup off the taskbar, and WS_CLIPCHILDREN keeps painting from
// running over the scroll bar child.
BOOL ZBDropList::Create(DWORD exStyle, const wchar_t*, const wchar_t* title, DWORD style, ZBRect rect, HWND parent) {
    return ZBWindow::Create(exStyle | WS_EX_TOOLWINDOW, L"ZBDropList", title, style | WS_CLIPCHILDREN, rect.left,
                            rect.top, rect.right, rect.bottom, parent, nullptr, nullptr, nullptr);
}

// Returns the new count, so the added item's index is the result minus 1. Null text gives an item
// with empty text. The item has no usable rectangle until the next TrackPopup.
int ZBDropList::AddItem(const wchar_t* text, unsigned long data) {
    auto* item = new ZBDropListItem;
    if (text) item->text = text;
    item->data = data;
    items_.push_back(item);
    return GetItemCount();
}

void ZBDropList::Clear() {
    zbfc::DeleteAll(items_);
    // A row index kept from before would point past the emptied list.
    hotRow_ = -1;
}

int ZBDropList::DeleteAllItems() {
    Clear();
    return 1;
}

// An index out of range returns 0 and keeps the old selection. Nothing is repainted and the owner
// is not told.
int ZBDropList::SetCurSel(int index) {
    if (index < 0 || index >= GetItemCount()) return 0;
    selected_ = index;
    return 1;
}

// Looks an item up by its text and does not consult selected_. With duplicates the lowest index
// wins; null or unknown text gives -1.
int ZBDropList::GetCurSel(const wchar_t* text) const {
    if (!text) return -1;
    for (int i = 0; i < GetItemCount(); ++i)
        if (items_[i]->text == text) return i;
    return -1;
}

ZBString ZBDropList::GetCuselString(int index) const {
    if (index < 0 || index >= GetItemCount()) return ZBString();
    return items_[index]->text;
}

// A bad index gives 0, which a caller can't tell from an item whose data is 0.
unsigned long ZBDropList::GetItemData(int index) const {
    if (index < 0 || index >= GetItemCount()) return 0;
    return items_[index]->data;
}

// At least 1, because TrackPopup and FirstShown divide by the row height.
void ZBDropList::SetItemHeight(int height) { itemHeight_ = std::max(height, 1); }

// One hook serves all lists: showing a second list just redirects g_openList to it. Hiding a list
// while another one is open must leave the hook in place, hence the test before RemoveHook.
int ZBDropList::Show(int nCmdShow) {
    if (nCmdShow != SW_HIDE) {
        g_openList = window_;
        if (!g_hook) g_hook = SetWindowsHookExW(WH_MOUSE_LL, &MouseHook, ZBPicture::LibraryModule(), 0);
    } else if (g_openList == window_ || !g_openList) {
        RemoveHook();
    }
    if (shadow_) shadow_->Show(nCmdShow);
    ShowWindow(window_, nCmdShow);
    UpdateWindow(window_);
    return 1;
}

// ---- layout -----------------------------------------------------------------------------------------
void ZBDropList::TrackPopup(ZBPoint pt, int width, int, ZBWindow* owner) {
    // TrackPopup lays the list out but does not show it; Show has to follow. The point is in
    // screen coordinates.
    if (!owner) return;
    owner_ = owner;
    firstVisible_ = 0;
    hotRow_ = -1;
    const int b = borderWidth_, ih = itemHeight_, count = GetItemCount();
    // The list always opens downwards; with little room below it gets short.
    const int space = GetSystemMetrics(SM_CYSCREEN) - ih - pt.y;
    // Rounds the room down to whole rows and adds both borders. On a 1080 pixel screen with pt.y =
    // 905, rows of 20 and a border of 1, space is 155, which leaves 140 + 2 = 142, or 7 rows.
    maxHeight_ = space - space % ih + 2 * b;
    const int needed = count * ih + 2 * b;
    int height;
    if (maxHeight_ < needed) {
        scrolling_ = 1;
        // With 12 items in that example, needed is 242, so (242 - 142) / 20 = 5 rows are hidden.
        hiddenRows_ = (needed - maxHeight_) / ih;
        scrollBarWidth_ = kBar;
        height = maxHeight_;
    } else {
        scrolling_ = 0;
        hiddenRows_ = 0;
        scrollBarWidth_ = 0;
        height = needed;
    }

    int widest = 0;
    if (HDC dc = ::GetDC(window_)) {
        // Text is measured in the list's own font, since the window DC starts out with the system
        // default one.
        HGDIOBJ old = SelectObject(dc, font_->GetHandle());
        for (const ZBDropListItem* item : items_) {
            SIZE s{};
            GetTextExtentPoint32W(dc, item->text, item->text.Length(), &s);
            widest = std::max(widest, static_cast<int>(s.cx));
        }
        SelectObject(dc, old);
        ::ReleaseDC(window_, dc);
    }
    width = std::max(width, widest + 10);
    // Rectangles are in client coordinates as if nothing were scrolled: with a border of 1 and
    // rows of 20, item 2 spans 41 to 61. They stop short of the scroll bar, so a point on the bar
    // hits no row.
    for (int i = 0; i < count; ++i) {
        ZBDropListItem* item = items_[i];
        item->left = b;
        item->right = width - b - scrollBarWidth_;
        item->top = i * ih + b;
        item->bottom = (i + 1) * ih + b;
    }
    SetWindowPos(HWND_TOPMOST, pt.x, pt.y, width, height, SWP_FRAMECHANGED);
    if (shadow_) {
        ZBRect rc;
        GetWindowRect(rc, nullptr);
        shadow_->OnMove(rc);
    }
    // Needed although resizing also gets here through WM_SIZE: an unchanged size sends no such
    // message, yet the scroll bar width may have changed.
    UpdateRects();

    if (!scrolling_) {
        if (scroll_ && scroll_->GetHwnd()) ShowWindow(scroll_->GetHwnd(), SW_HIDE);
        rowsPerStep_ = 1;
        return;
    }
    scrollRect_ = RECT{width - b - kBar, b, width - b, height - b};
    zbfc::EnsureScrollBar(scroll_, 1, window_);
    if (!scroll_->GetHwnd()) return;
    scroll_->MoveWindow(scrollRect_.left, scrollRect_.top, kBar, scrollRect_.bottom - scrollRect_.top, TRUE);
    // Keeps the true number of hidden rows, because hiddenRows_ is about to become the range the
    // bar accepted.
    const int hidden = hiddenRows_;
    if (hidden > 0 && scroll_->GetTrackLength() > 0) {
        // A count that divides badly is refused: one more row is offered,
        // so that the range always fits this list (not an earlier one).
        zbfc::OfferRange(scroll_, hidden, (height - 2 * b) / ih);
        hiddenRows_ = scroll_->maxPos;
    }
    // One bar position may stand for several rows. With 100 hidden rows and a range of 33, a step
    // is 100 / 33 = 3 rows; the row lost to rounding is made up in FirstShown.
    rowsPerStep_ = hiddenRows_ > 0 ? std::max(hidden / hiddenRows_, 1) : 1;
    scroll_->pos = 0;
    scroll_->Layout();
    ShowWindow(scroll_->GetHwnd(), SW_SHOW);
}

void ZBDropList::UpdateRects() {
    ZBRect rc;
    GetClientRect(rc);
    itemArea_ = RECT{rc.left + borderWidth_, rc.top + borderWidth_, rc.right - borderWidth_ - scrollBarWidth_,
                     rc.bottom - borderWidth_};
}

LRESULT ZBDropList::OnSize(UINT, int, int) {
    UpdateRects();
    return OnMove(0, 0);
}

LRESULT ZBDropList::OnMove(int, int) {
    if (shadow_) {
        ZBRect rc;
        GetWindowRect(rc, nullptr);
        shadow_->OnMove(rc);
    }
    return 0;
}

// Turns firstVisible_ into the row that is really drawn at the top. At the last bar position it
// returns lastFirst instead: with 100 hidden rows, steps of 3 and a range of 33, firstVisible_
// stops at 99 but row 100 is shown first. A list that has since become shorter gives 0, not a
// negative row.
int ZBDropList::FirstShown() const {
    int f = firstVisible_;
    if (scrolling_ && scroll_ && f >= scroll_->maxPos * rowsPerStep_) {
        // At the end the last row is always whole.
        const int lastFirst = (itemHeight_ * GetItemCount() + 2 * borderWidth_ - maxHeight_) / itemHeight_;
        f = std::max(f, lastFirst);
        f = std::min(f, std::max(lastFirst, 0));
    }
    return f;
}

void ZBDropList::InvalidateItems() {
    if (window_) ::InvalidateRect(window_, &itemArea_, FALSE);
}

// Returns the item index, not the position on screen, or -1 on the border or below the last row.
int ZBDropList::HitRow(const ZBPoint& point) const {
    const int shift = FirstShown() * itemHeight_;
    for (int i = 0; i < GetItemCount(); ++i) {
        const ZBDropListItem* it = items_[i];
        if (ZBRect(it->left, it->top - shift, it->right, it->bottom - shift).PtInRect(point)) return i;
    }
    return -1;
}

// A square as wide as the row is high, at the row's right end, already shifted for scrolling. A
// bad row gives an empty rectangle, which contains no point.
ZBRect ZBDropList::DeleteSquare(int row) const {
    if (row < 0 || row >= GetItemCount()) return ZBRect();
    const ZBDropListItem* it = items_[row];
    const int shift = FirstShown() * itemHeight_;
    return ZBRect(it->right - itemHeight_, it->top - shift, it->right, it->bottom - shift);
}

// ---- painting ---------------------------------------------------------------------------------------
void ZBDropList::DrawDeleteRect(HDC dc, const ZBRect& sq) {
    // deleteState_ picks the look: 0 is a bare red cross, 1 adds a black frame for hover, 2 is a
    // white cross on a filled square while pressed.
    ZBDC out(dc);
    if (deleteState_ == 2) out.FillSolidRect(sq, kDeletePressed);
    if (deleteState_ == 1) zbfc::DrawBorder(dc, sq, 1, 0x000000);
    HPEN pen = CreatePen(PS_SOLID, 2, deleteState_ == 2 ? kWhite : kCross);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, sq.left + 5, sq.top + 5, nullptr);
    LineTo(dc, sq.right - 5, sq.bottom - 5);
    MoveToEx(dc, sq.right - 5, sq.top + 5, nullptr);
    LineTo(dc, sq.left + 5, sq.bottom - 5);
    // The pen must be out of the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
}

LRESULT ZBDropList::OnPaint() {
    zbfc::BufferedPaint paint(window_, *font_);
    HDC dc = paint.dc();
    const ZBRect& client = paint.client();
    paint.out().FillSolidRect(client, kWhite);
    const int shift = FirstShown() * itemHeight_;
    for (int i = 0; i < GetItemCount(); ++i) {
        const ZBDropListItem* it = items_[i];
        const ZBRect row(it->left, it->top - shift, it->right, it->bottom - shift);
        if (row.top < itemArea_.top) continue;  // straddles the top edge
        // Rows run from top to bottom, so the first one that crosses the lower edge ends the loop.
        if (row.bottom > itemArea_.bottom) break;
        const bool hot = i == hotRow_;
        paint.out().FillSolidRect(row, hot ? kHot : kWhite);
        SetTextColor(dc, hot ? kWhite : 0x000000);
        ZBRect text(row.left + 5, row.top, row.right, row.bottom);
        ::DrawTextW(dc, it->text, -1, text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        if (hot && deleteFlag_) DrawDeleteRect(dc, ZBRect(row.right - itemHeight_, row.top, row.right, row.bottom));
    }
    // Drawn last so that the row fills can't cover it.
    zbfc::DrawBorder(dc, client, borderWidth_, kFrame);
    return 1;
}

// ---- mouse ------------------------------------------------------------------------------------------
LRESULT ZBDropList::OnMouseMove(UINT, ZBPoint point) {
    SetFocus();  // so that the wheel reaches the list
    // A leave request is good for one WM_MOUSELEAVE, so it is made once per visit; OnMouseLeave
    // clears the flag for the next.
    if (!mouseTracking_) {
        TrackLeave(HOVER_DEFAULT);
        mouseTracking_ = 1;
        InvalidateItems();
    }
    const int row = HitRow(point);
    if (row != hotRow_) {
        hotRow_ = row;
        deleteHover_ = 0;
        // While the button is held on a delete square, the pressed look stays until OnLButtonUp,
        // wherever the mouse goes.
        if (!deletePressed_) deleteState_ = 0;
        InvalidateItems();
    }
    if (deleteFlag_ && row >= 0) {
        const int over = DeleteSquare(row).PtInRect(point) ? 1 : 0;
        if (over != deleteHover_) {
            deleteHover_ = over;
            if (!deletePressed_) deleteState_ = over;
            InvalidateItems();
        }
    }
    return 1;
}

LRESULT ZBDropList::OnMouseLeave(UINT, LPARAM) {
    mouseTracking_ = 0;
    hotRow_ = -1;
    deleteHover_ = 0;
    if (!deletePressed_) deleteState_ = 0;
    InvalidateItems();
    return 1;
}

LRESULT ZBDropList::OnLButtonDown(UINT flags, ZBPoint point) {
    ZBRect client;
    GetClientRect(client);
    // Points outside the client area come from the hook. They close the list without selecting
    // anything.
    if (!client.PtInRect(point)) {
        ReleaseCapture();
        Show(SW_HIDE);
        return 1;
    }
    // The hook has swallowed the press, so the scroll bar child would not get it by itself. It is
    // passed on in the bar's own coordinates.
    if (point.x >= client.right - scrollBarWidth_) {
        if (scrolling_ && scroll_ && scroll_->GetHwnd()) {
            const POINT p = zbfc::MapPoint(window_, scroll_->GetHwnd(), POINT{point.x, point.y});
            ::SendMessageW(scroll_->GetHwnd(), WM_LBUTTONDOWN, flags, zbfc::PointParam(p));
        }
        return 1;
    }
    // A press that comes through the hook may have had no move before it.
    if (hotRow_ < 0) hotRow_ = HitRow(point);
    if (hotRow_ < 0) return 1;
    if (deleteFlag_ && DeleteSquare(hotRow_).PtInRect(point)) {
        // The list stays open here; the owner is told on release, so moving off the square first
        // cancels the deletion.
        if (!deletePressed_) {
            deletePressed_ = 1;
            deleteState_ = 2;
            InvalidateItems();
        }
        return 1;
    }
    // The list is hidden and the hook removed before the owner is told, so its handler can open
    // another window or list. The message is sent, not posted, and members are written after it
    // returns: the handler must not delete this object.
    ReleaseCapture();
    Show(SW_HIDE);
    selected_ = hotRow_;
    deletePressed_ = deleteHover_ = deleteState_ = 0;
    if (owner_ && owner_->GetHwnd())
        ::SendMessageW(owner_->GetHwnd(), ZBM_ITEMSELECT, static_cast<WPARAM>(selected_), 0);
    hotRow_ = -1;
    return 1;
}

LRESULT ZBDropList::OnLButtonUp(UINT, ZBPoint point) {
    if (!deleteFlag_) return 1;
    if (deletePressed_) {
        deletePressed_ = 0;
        deleteState_ = 1;
    }
    ZBRect client;
    GetClientRect(client);
    // The list does not remove the item itself. Posting lets this handler finish before the owner
    // changes the items, and the row travels in wParam because hotRow_ may have moved on by then.
    if (client.PtInRect(point) && hotRow_ >= 0 && DeleteSquare(hotRow_).PtInRect(point)) {
        // The lists the library opens are children of the desktop: their
        // owner hears of the deletion instead.
        HWND to = owner_ && owner_->GetHwnd() ? owner_->GetHwnd() : GetParent(window_);
        ::PostMessageW(to, ZBM_DROPDELETE, static_cast<WPARAM>(hotRow_), 0);
    }
    InvalidateItems();
    return 1;
}

LRESULT ZBDropList::OnMouseWheel(UINT keys, short delta, ZBPoint) {
    // A wheel turn with Ctrl, Shift or a mouse button held is ignored.
    if (!scrolling_ || keys != 0 || !scroll_) return 1;
    const int end = scroll_->maxPos * rowsPerStep_;
    // Each message moves one bar position, whatever the size of delta. firstVisible_ and the bar's
    // pos must change together, or the thumb and the rows drift apart.
    if (delta <= 0) {
        if (firstVisible_ >= end) return 1;
        firstVisible_ += rowsPerStep_;
        ++scroll_->pos;
    } else {
        if (firstVisible_ <= 0) return 1;
        firstVisible_ = std::max(firstVisible_ - rowsPerStep_, 0);
        scroll_->pos = std::max(scroll_->pos - 1, 0);
    }
    scroll_->Layout();
    InvalidateItems();
    return 1;
}

void ZBDropList::OnVScroll(UINT code, UINT position, ZBScrollCtrl*) {
    // Lets through line, page and thumb-track codes. The position is used for each of them, so the
    // bar has to send its current position with line and page codes too.
    if (code > SB_THUMBTRACK || code == SB_THUMBPOSITION) return;
    firstVisible_ = static_cast<int>(position) * rowsPerStep_;
    InvalidateItems();
}

LRESULT ZBDropList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: return OnPaint();
    // OnPaint fills the whole client area and draws the border inside it, so erasing first would
    // just add flicker.
    case WM_ERASEBKGND:
    case WM_NCPAINT: return 1;
    case WM_SIZE: return OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
    case WM_MOVE: return OnMove(0, 0);
    case WM_MOUSEMOVE: return OnMouseMove(static_cast<UINT>(wParam), zbfc::PointOf(lParam));
    case WM_MOUSELEAVE: return OnMouseLeave(0, lParam);
    case WM_LBUTTONDOWN: return OnLButtonDown(static_cast<UINT>(wParam), zbfc::PointOf(lParam));
    case WM_LBUTTONUP: return OnLButtonUp(static_cast<UINT>(wParam), zbfc::PointOf(lParam));
    case WM_MOUSEWHEEL: return OnMouseWheel(LOWORD(wParam), GET_WHEEL_DELTA_WPARAM(wParam), zbfc::PointOf(lParam));
    case WM_VSCROLL: OnVScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<ZBScrollCtrl*>(lParam)); return 1;
    // The window can go before the object does. A hook left behind would go on swallowing left
    // presses for a window that no longer exists.
    case WM_NCDESTROY:
        if (g_openList == window_) RemoveHook();
        return 0;
    default: return 0;
    }
}
