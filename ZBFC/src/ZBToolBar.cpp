/*
 * Draws a single row of equally wide buttons and reports clicks to the parent window as
 * ZBM_TOOLBARCLICK with the item's index. OnSize works out how many buttons fit and puts the rest
 * in overflow_, which a drop list offers when the overflow button is clicked. Painting and the
 * mouse handlers share hot_ and pressedItem_, where -1 means none and kOverflowButton means the
 * overflow button. SetItemSize has to give a width before a layout can show buttons.
 */
#include "ZBFC/ZBToolBar.h"

#include <algorithm>

#include "ZBFC/ZBToolTip.h"
#include "ZBFC/src/control_util.h"
#include "ZBFC/src/draw_util.h"

namespace {
constexpr COLORREF kBorder = 0xC8C8C8;
// A COLORREF keeps blue in its high byte, so 0xEA971C is red 1C, green 97, blue EA: a blue, not an
// orange.
constexpr COLORREF kActivePen = 0xEA971C;
constexpr COLORREF kPressedFill = 0xFFD4BA;
constexpr UINT kOverflowImage = 132;

// A hot button passes the bar's own background as the fill, so that only the frame marks it.
void FramedFill(HDC dc, const ZBRect& rc, COLORREF fill) { ZBDC(dc).Rectangle(rc, fill, kActivePen); }
}  // namespace

// Without an image (-1) the given style is dropped for 4, which DrawButton paints as centred text.
ZBToolBarItem::ZBToolBarItem(const wchar_t* t, int img, int st, const wchar_t* tp, unsigned long d)
    : style(static_cast<BYTE>(img == -1 ? 4 : st)), state(0), text(t), tip(tp), image(img), data(d) {}

ZBToolBar::ZBToolBar()
    : mouseTracking_(0),
      pressed_(0),
      hot_(-1),
      pressedItem_(-1),
      itemWidth_(0),
      itemHeight_(0),
      showText_(1),
      bkColor_(0xFFFFFF),
      overflowShown_(0),
      shownCount_(0),
      overflowWidth_(24),
      overflowHeight_(24),
      overflowPicture_(nullptr),
      overflowList_(nullptr),
      toolTips_(1) {
    borderWidth_ = 1;
    redraw_ = 1;
}

ZBToolBar::~ZBToolBar() {
    // WM_NCDESTROY may have freed all this already; the lists are then empty and the pointers
    // null, so nothing is deleted twice.
    Clear();
    delete overflowList_;  // its window too
    overflowList_ = nullptr;
    delete overflowPicture_;
    overflowPicture_ = nullptr;
}

void ZBToolBar::Clear() {
    // overflow_ borrows its pointers from items_, so it is only emptied; the items are deleted
    // once, through items_.
    overflow_.clear();
    zbfc::DeleteAll(items_);
}

BOOL ZBToolBar::Create(DWORD exStyle, const wchar_t*, const wchar_t* title, DWORD style, ZBRect rect, HWND parent) {
    if (!ZBWindow::Create(exStyle, L"ZBToolBar", title, style | WS_CLIPCHILDREN, rect.left, rect.top, rect.right,
                          rect.bottom, parent, nullptr, nullptr, nullptr))
        return FALSE;
    if (!overflowPicture_) {
        overflowPicture_ = new ZBPicture;
        overflowPicture_->Load(kOverflowImage, L"PNG", nullptr);
    }
    return TRUE;
}

// Index -1 adds nothing and just answers the count. With 3 items, index 1 inserts before the
// second one, while 3, 7 or -2 append; each of these answers 4.
int ZBToolBar::InsertItem(int index, const wchar_t* text, int image, const wchar_t* tip, int style,
                          unsigned long data) {
    const int count = GetItemCount();
    if (index == -1) return count;
    auto* item = new ZBToolBarItem(text, image, style, tip, data);
    if (index < 0 || index >= count)
        items_.push_back(item);
    else
        items_.insert(items_.begin() + index, item);
    if (redraw_) Invalidate(FALSE);
    // OnSize ignores its arguments and measures the client area itself, so it can be called to
    // renew shownCount_ and overflow_.
    OnSize(0, 0, 0);
    return GetItemCount();
}

int ZBToolBar::DeleteItem(int index) {
    if (index < 0 || index >= GetItemCount()) return 0;
    delete items_[index];
    items_.erase(items_.begin() + index);
    if (redraw_) Invalidate(FALSE);
    // The layout has to follow the erase, since overflow_ may still hold the deleted pointer.
    OnSize(0, 0, 0);
    return 1;
}

int ZBToolBar::DeleteAllItems() {
    Clear();
    hot_ = pressedItem_ = -1;
    overflowShown_ = 0;
    Invalidate(FALSE);
    return 1;
}

int ZBToolBar::SetItemText(int index, const wchar_t* text) {
    if (index < 0 || index >= GetItemCount()) return 0;
    // A null text keeps the old one and still answers 1.
    if (text) items_[index]->text = text;
    if (redraw_) Invalidate(FALSE);
    return 1;
}

// 0 can mean a bad index as well as an item whose data is 0.
unsigned long ZBToolBar::GetItemData(int index) const { return GetItem(index) ? items_[index]->data : 0; }

ZBToolBarItem* ZBToolBar::GetItem(int index) const {
    return index >= 0 && index < GetItemCount() ? items_[index] : nullptr;
}

// When several items carry the same data, the lowest index wins.
int ZBToolBar::GetItemFromData(unsigned long data) const {
    for (int i = 0; i < GetItemCount(); ++i)
        if (items_[i]->data == data) return i;
    return -1;
}

int ZBToolBar::GetCheck(int index) const { return GetItem(index) && items_[index]->state == 1 ? 1 : 0; }

// Answers the state before the change, and 0 for a bad index.
int ZBToolBar::SetCheck(int index, BOOL check) {
    int before = 0;
    if (ZBToolBarItem* item = GetItem(index)) {
        before = item->state == 1 ? 1 : 0;
        item->state = check ? 1 : 0;
    }
    Invalidate(FALSE);
    return before;
}

// Only the width is taken, as OnSize derives the height from the client area. The new width
// reaches shownCount_ with the next layout.
int ZBToolBar::SetItemSize(ZBSize size) {
    itemWidth_ = size.cx;
    return 0;
}

int ZBToolBar::ShowText(BOOL show) {
    showText_ = show ? 1 : 0;
    return 1;
}

int ZBToolBar::SetBkColor(COLORREF color) {
    bkColor_ = color;
    return 1;
}

int ZBToolBar::UseToolTip(BOOL use) {
    toolTips_ = use ? 1 : 0;
    return 1;
}

// ---- layout -----------------------------------------------------------------------------------------
LRESULT ZBToolBar::OnSize(UINT, int, int) {
    ZBRect rc;
    GetClientRect(rc);
    // A zero width (SetItemSize not called yet) shows nothing instead of
    // dividing by it.
    if (rc.Width() <= 0 || rc.Height() <= 0 || itemWidth_ <= 0) return 1;
    // With a client width of 300, a border of 1, an overflow button of 24 and items of 60, (300 -
    // 2 - 24) / 60 gives 4 buttons. Of six items, those at 4 and 5 then go to overflow_. On a very
    // narrow bar the clamp to 0 keeps begin() + shownCount_ within the list.
    const int b = borderWidth_;
    itemHeight_ = rc.Height() - 2 * b;
    // Room for the overflow button is always kept.
    shownCount_ = std::max((rc.Width() - 2 * b - overflowWidth_) / itemWidth_, 0);
    overflow_.clear();
    if (shownCount_ >= GetItemCount()) {
        overflowShown_ = 0;
    } else {
        overflowShown_ = 1;
        overflow_.assign(items_.begin() + shownCount_, items_.end());
    }
    Invalidate(FALSE);
    return 1;
}

// Plain arithmetic with no check of the index: for index 2, width 60 and border 1 the button runs
// from 121 to 181. OnPaint has to stop before the overflow button by itself.
ZBRect ZBToolBar::ButtonRect(int index) const {
    ZBRect rc;
    GetClientRect(rc);
    const int left = borderWidth_ + index * itemWidth_;
    return ZBRect(left, borderWidth_, left + itemWidth_, rc.bottom - borderWidth_);
}

ZBRect ZBToolBar::OverflowRect() const {
    ZBRect rc;
    GetClientRect(rc);
    const int right = rc.right - borderWidth_, top = (rc.Height() - overflowHeight_) / 2;
    return ZBRect(right - overflowWidth_, top, right, top + overflowHeight_);
}

int ZBToolBar::ButtonAt(const ZBPoint& point) const {
    // Tested first, because the columns computed below run on underneath the overflow button.
    if (overflowShown_ && OverflowRect().PtInRect(point)) return kOverflowButton;
    // Division rounds toward zero, so without this test a point on the left border would count as
    // button 0.
    if (itemWidth_ <= 0 || point.x < borderWidth_) return -1;
    // The column may hold no item, or one that sits in overflow_, so callers compare it with the
    // item count and shownCount_.
    return (point.x - borderWidth_) / itemWidth_;
}

// ---- painting ---------------------------------------------------------------------------------------
void ZBToolBar::DrawButton(HDC dc, int index, const ZBRect& rc) {
    const ZBToolBarItem* item = items_[index];
    // Pressed and checked buttons look alike, and both win over hot.
    if (index == pressedItem_ || item->state == 1)
        FramedFill(dc, rc, kPressedFill);
    else if (index == hot_)
        FramedFill(dc, rc, bkColor_);
    SetTextColor(dc, 0x000000);
    const UINT base = DT_SINGLELINE | DT_NOPREFIX | DT_WORD_ELLIPSIS;
    // Only style 1 shows a picture; if GetImage finds none, the item falls through to centred text
    // below.
    const ZBPicture* pic = item->style == 1 ? GetImage(item->image) : nullptr;
    ZBRect text = rc;
    if (pic) {
        const int w0 = pic->GetWidth(), h0 = pic->GetHeight();
        int x = rc.left + (itemWidth_ - w0) / 2;
        if (showText_) {
            SIZE s{};
            GetTextExtentPoint32W(dc, item->text, item->text.Length(), &s);
            // Centres picture and text together, taking itemHeight_ as the picture's width. An
            // item 100 wide with text of 40 and a height of 30 starts its picture 15 in; text too
            // long for the item pushes it no further left than the border.
            x = std::max(rc.left + borderWidth_, rc.left + (itemWidth_ - static_cast<int>(s.cx) - itemHeight_) / 2);
        }
        // A picture larger than the button shrinks to leave 2 pixels; for a tiny button this goes
        // negative, hence the test in the Draw call.
        const int dw = itemWidth_ < w0 ? itemWidth_ - 2 : w0;
        const int dh = itemHeight_ < h0 ? itemHeight_ - 2 : h0;
        const int y = rc.top + (itemHeight_ - h0) / 2;
        pic->Draw(dc, x, y, dw > 0 ? dw : 0, dh > 0 ? dh : 0);
        text.left = x + dw + 5;
        ::DrawTextW(dc, item->text, -1, text, base | DT_VCENTER);
        return;
    }
    UINT align = 0;  // top left
    if (item->style == 3)
        align = DT_BOTTOM | DT_CENTER;
    else if (item->style == 4 || item->style == 1)
        align = DT_CENTER | DT_VCENTER;
    ::DrawTextW(dc, item->text, -1, text, base | align);
}

LRESULT ZBToolBar::OnPaint() {
    zbfc::BufferedPaint paint(window_, *font_);
    HDC dc = paint.dc();
    const ZBRect& rc = paint.client();
    const int b = borderWidth_;
    // WM_ERASEBKGND paints nothing, so the whole client area has to be filled here.
    paint.out().FillSolidRect(rc, bkColor_);
    zbfc::DrawBorder(dc, rc, b, kBorder);
    // This is the same room OnSize divides up. At width 300 the limit is 275: button 3 ends at 241
    // and is drawn, button 4 would end at 301 and stops the loop.
    const int limit = rc.right - overflowWidth_ - b;
    for (int i = 0; i < GetItemCount() && itemWidth_ > 0; ++i) {
        const ZBRect button = ButtonRect(i);
        if (button.right > limit) break;
        DrawButton(dc, i, button);
    }
    if (overflowShown_) {
        const ZBRect o = OverflowRect();
        if (pressedItem_ == kOverflowButton)
            FramedFill(dc, o, kPressedFill);
        else if (hot_ == kOverflowButton)
            FramedFill(dc, o, bkColor_);
        if (overflowPicture_ && !overflowPicture_->IsEmpty()) {
            // A picture wider than the button is drawn at 22 by 22, which leaves one pixel around
            // it in a button of 24.
            const bool large = overflowPicture_->GetWidth() > overflowWidth_;
            const int dw = large ? 22 : overflowPicture_->GetWidth(), dh = large ? 22 : overflowPicture_->GetHeight();
            overflowPicture_->Draw(dc, o.left + (o.Width() - dw) / 2, o.top + (o.Height() - dh) / 2, dw, dh);
        }
    }
    return 1;
}

// ---- mouse ------------------------------------------------------------------------------------------
LRESULT ZBToolBar::OnMouseMove(UINT, ZBPoint point) {
    // The flag makes TrackLeave run once per visit of the mouse; OnMouseLeave clears it for the
    // next entry.
    if (!mouseTracking_) {
        TrackLeave(HOVER_DEFAULT);
        mouseTracking_ = 1;
        Invalidate(FALSE);
    }
    const int at = ButtonAt(point);
    const bool exists = at == kOverflowButton || (at >= 0 && at < GetItemCount());
    if (!exists) {
        if (hot_ != -1) {
            hot_ = -1;
            Invalidate(FALSE);
            if (toolTips_) ZBToolTip::getInstance()->Show(SW_HIDE);
        }
        return 1;
    }
    // Moving within one button must not restart the tip's delay.
    if (at == hot_) return 1;
    hot_ = at;
    Invalidate(FALSE);
    if (toolTips_ && at != kOverflowButton && at < shownCount_) {
        ZBToolTip* tip = ZBToolTip::getInstance();
        // Hiding also stops a popup still waiting from the previous button.
        tip->Show(SW_HIDE);
        const ZBToolBarItem* item = items_[at];
        tip->SetText(item->tip.Length() ? item->tip : item->text);
        tip->TrackPopup(this, 500);
    }
    return 1;
}

LRESULT ZBToolBar::OnMouseLeave(UINT, LPARAM) {
    // WM_KILLFOCUS comes here too and changes nothing unless the mouse is being tracked.
    if (!mouseTracking_) return 1;
    mouseTracking_ = 0;
    // Leaving the bar cancels a press, so a later button-up sends no click.
    pressed_ = 0;
    hot_ = pressedItem_ = -1;
    Invalidate(FALSE);
    if (toolTips_) ZBToolTip::getInstance()->Show(SW_HIDE);
    return 1;
}

LRESULT ZBToolBar::OnLButtonDown(UINT, ZBPoint point) {
    if (pressed_) return 1;
    pressed_ = 1;
    pressedItem_ = ButtonAt(point);
    if (pressedItem_ == kOverflowButton || (pressedItem_ >= 0 && pressedItem_ < GetItemCount())) Invalidate(FALSE);
    return 1;
}

LRESULT ZBToolBar::OnLButtonUp(UINT, ZBPoint) {
    if (!pressed_) return 1;
    pressed_ = 0;
    // The click belongs to the button under the mouse at button-down; the point of release is not
    // looked at.
    const int item = pressedItem_;
    if (item == kOverflowButton) {
        ZBRect rc;
        GetClientRect(rc);
        if (!overflowList_) overflowList_ = new ZBDropList(nullptr);
        if (!overflowList_->GetHwnd()) {
            // As a child of the desktop the list can reach outside the bar, which would clip a
            // child of its own.
            overflowList_->Create(WS_EX_TOOLWINDOW, L"ZBDropList", nullptr, WS_CHILD | WS_CLIPCHILDREN,
                                  ZBRect(0, 0, 0, 0), GetDesktopWindow());
            overflowList_->SetItemHeight(rc.Height() - 2 * borderWidth_);
        }
        // A click while the list is open closes it.
        if (overflowList_->IsWindowVisible()) {
            overflowList_->Show(SW_HIDE);
        } else if (overflowList_->GetHwnd()) {
            overflowList_->Clear();
            for (ZBToolBarItem* b : overflow_) overflowList_->AddItem(b->text, reinterpret_cast<unsigned long>(b));
            ZBRect wr;
            GetWindowRect(wr, nullptr);
            // The list hangs under the bar's right end: with that edge at 800 and items 60 wide it
            // starts at 740.
            overflowList_->TrackPopup(ZBPoint(wr.right - itemWidth_, wr.bottom), itemWidth_, 0, this);
            overflowList_->Show(SW_SHOW);
            ZBToolTip::getInstance()->Show(SW_HIDE);
        }
    } else if (item >= 0 && item < GetItemCount() && item < shownCount_) {
        ZBToolTip::getInstance()->Show(SW_HIDE);
        // The click may run a modal dialog in which the program ends and the
        // bar is destroyed with its window: nothing of it is touched then.
        const HWND self = window_;
        ::SendMessageW(GetParent(window_), ZBM_TOOLBARCLICK, static_cast<WPARAM>(item), 0);
        if (!::IsWindow(self)) return 1;
    }
    // Reset only after the parent has answered, so the button can look pressed while the click is
    // handled.
    pressedItem_ = -1;
    Invalidate(FALSE);
    return 1;
}

LRESULT ZBToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (LRESULT r = 0; zbfc::RouteMouse(*this, message, wParam, lParam, &r)) return r;
    switch (message) {
    case WM_SIZE: OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_SETFOCUS:
    case WM_ERASEBKGND:
    case WM_NCPAINT: return 1;
    case WM_PAINT: return OnPaint();
    case WM_KILLFOCUS: return OnMouseLeave(0, lParam);
    // The list counts from its own first entry. With 4 buttons shown, its entry 1 is item 5 for
    // the parent.
    case ZBM_ITEMSELECT:
        ::SendMessageW(GetParent(window_), ZBM_TOOLBARCLICK, wParam + static_cast<WPARAM>(shownCount_), 0);
        return 1;
    // The window is going away before the object, so the pointers are set to null for the
    // destructor.
    case WM_NCDESTROY:
        delete overflowList_;
        overflowList_ = nullptr;
        delete overflowPicture_;
        overflowPicture_ = nullptr;
        Clear();
        return 0;
    default: return 0;
    }
}
