/*
 * A tab strip that shows one page window at a time below it. OnSize measures the texts, stores a
 * rectangle in each tab and places the pages; OnPaint and TabAt then work from those stored
 * rectangles. A click moves selected_, informs the parent and swaps the visible page, while hot_
 * follows the pointer for highlighting. The control owns its tab records but not the page windows.
 */
#include "ZBFC/ZBTabCtrl.h"

#include <algorithm>

#include "ZBFC/src/control_util.h"
#include "ZBFC/src/draw_util.h"

namespace {
// A COLORREF runs blue, green, red from the high byte down: 0xCC7A01 is blue CC, green 7A, red 01.
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBorder = 0xC8C8C8;
constexpr COLORREF kSelected = 0xCC7A01;
constexpr COLORREF kHot = 0xEA971C;

}  // namespace

ZBTabCtrlItem::ZBTabCtrlItem(ZBWindow* p, const wchar_t* t, unsigned long d)
    : style(1), text(t), data(d), page(p), rect{0, 0, 0, 0} {}

ZBTabCtrl::ZBTabCtrl()
    : mouseTracking_(0), pressed_(0), hot_(-1), selected_(0), layoutMode_(1), tabHeight_(28), gap_(2) {
    borderWidth_ = 1;
    redraw_ = 1;
}

ZBTabCtrl::~ZBTabCtrl() { Clear(); }

void ZBTabCtrl::Clear() { zbfc::DeleteAll(items_); }  // never the pages

BOOL ZBTabCtrl::Create(DWORD exStyle, const wchar_t*, const wchar_t* title, DWORD style, ZBRect rect, HWND parent) {
    return ZBWindow::Create(exStyle, L"ZBTabCtrl", title, style | WS_CLIPCHILDREN, rect.left, rect.top, rect.right,
                            rect.bottom, parent, nullptr, nullptr, nullptr);
}

// Takes over the page as a child window and adds a tab for it. The tab's rectangle stays empty
// until OnSize next lays out the strip.
int ZBTabCtrl::InsertItem(int index, ZBWindow* page, const wchar_t* text, int, int style, unsigned long data) {
    auto* tab = new ZBTabCtrlItem(page, text, data);
    // The style is later added to the DrawTextW flags: 0 is left, 1 centred, 2 right. Values from
    // 255 up select centred.
    tab->style = static_cast<BYTE>(style >= 255 ? 1 : style);
    if (page) {
        page->SetParent(this);
        page->Show(index == selected_ ? SW_SHOW : SW_HIDE);
    }
    const int count = GetItemCount();
    // -1 adds no tab and answers the current count; any other index outside the list appends.
    if (index == -1) {
        delete tab;
        return count;
    }
    if (index < 0 || index >= count)
        items_.push_back(tab);
    else
        items_.insert(items_.begin() + index, tab);
    if (redraw_) Invalidate(FALSE);
    return GetItemCount();
}

int ZBTabCtrl::DeleteItem(int index) {
    if (index < 0 || index >= GetItemCount()) return 0;
    delete items_[index];
    items_.erase(items_.begin() + index);
    // Keeps hot_ from naming a position past the shortened list.
    if (hot_ >= GetItemCount()) hot_ = -1;
    if (redraw_) Invalidate(FALSE);
    return 1;
}

int ZBTabCtrl::DeleteAllItems() {
    Clear();
    hot_ = -1;
    Invalidate(FALSE);
    return 1;
}

int ZBTabCtrl::SetItemText(int index, const wchar_t* text) {
    if (index < 0 || index >= GetItemCount()) return 0;
    if (text) items_[index]->text = text;
    if (redraw_) Invalidate(FALSE);
    return 1;
}

int ZBTabCtrl::SetItemText(ZBWindow* page, const wchar_t* text) {
    auto it = std::find_if(items_.begin(), items_.end(), [&](const ZBTabCtrlItem* t) { return t->page == page; });
    if (it == items_.end()) return 0;
    if (text) (*it)->text = text;
    // A new text changes the tab's width and with it the position of every tab after it, so the
    // layout is redone.
    OnSize(0, 0, 0);
    if (redraw_) Invalidate(FALSE);
    return 1;
}

unsigned long ZBTabCtrl::GetItemData(int index) const {
    return index >= 0 && index < GetItemCount() ? items_[index]->data : 0;
}

ZBTabCtrlItem* ZBTabCtrl::GetItem(int index) const {
    return index >= 0 && index < GetItemCount() ? items_[index] : nullptr;
}

// Returns the old height. The stored rectangles take the new one at the next OnSize.
int ZBTabCtrl::SetItemHeight(int height) {
    const int previous = tabHeight_;
    tabHeight_ = height;
    if (redraw_) Invalidate(FALSE);
    return previous;
}

int ZBTabCtrl::GetLastItemRect(ZBRect& out) const {
    if (items_.empty()) return 0;
    out = items_.back()->rect;
    return 1;
}

// Reads the client area itself and ignores its arguments, which is why SetItemText can call it
// with zeros.
LRESULT ZBTabCtrl::OnSize(UINT, int, int) {
    if (layoutMode_ != 1) return 0;
    ZBRect rc;
    GetClientRect(rc);
    const int b = borderWidth_;
    HDC dc = ::GetDC(window_);
    // The text must be measured in the font OnPaint draws with, or the widths would not match.
    HGDIOBJ old = SelectObject(dc, font_->GetHandle());
    int x = rc.left + b;
    for (ZBTabCtrlItem* t : items_) {
        SIZE s{};
        GetTextExtentPoint32W(dc, t->text, t->text.Length(), &s);
        // Each tab is its text plus 10 pixels wide and touches the next one. With border 1 and
        // height 28, a text 40 wide gives x 1 to 51 and y 1 to 29, and with gap 2 the page starts
        // at y 31.
        t->rect = RECT{x, rc.top + b, x + static_cast<int>(s.cx) + 10, rc.top + b + tabHeight_};
        x = t->rect.right;
        if (t->page && t->page->GetHwnd()) {
            const int top = t->rect.bottom + gap_;
            // Hidden pages are placed as well, so changing tabs needs only Show.
            t->page->MoveWindow(rc.left + b, top, rc.Width() - 2 * b, rc.bottom - b - top, TRUE);
        }
    }
    SelectObject(dc, old);
    ::ReleaseDC(window_, dc);
    Invalidate(FALSE);
    return 1;
}

LRESULT ZBTabCtrl::OnPaint() {
    zbfc::BufferedPaint paint(window_, *font_);
    HDC dc = paint.dc();
    const ZBRect& rc = paint.client();
    const int b = borderWidth_;
    paint.out().FillSolidRect(rc, kWhite);
    zbfc::DrawBorder(dc, rc, b, kBorder);
    for (int i = 0; i < GetItemCount(); ++i) {
        const ZBTabCtrlItem* t = items_[i];
        ZBRect tab(t->rect);
        COLORREF fill = kWhite, text = 0x000000;
        if (i == selected_) {
            fill = kSelected;
            text = kWhite;
            // Fills the gap between the strip and the page across the full width, joining the
            // selected tab to its page.
            paint.out().FillSolidRect(ZBRect(rc.left + b, tab.bottom, rc.right - b, tab.bottom + gap_), kSelected);
        } else if (i == hot_) {
            fill = kHot;
            text = kWhite;
        }
        paint.out().FillSolidRect(tab, fill);
        SetTextColor(dc, text);
        // Keeps left- or right-aligned text 5 pixels off the edge. tab is a local copy, so the
        // area that TabAt tests is unaffected.
        if (t->style == 0) tab.left += 5;
        if (t->style == 2) tab.right -= 5;
        ::DrawTextW(dc, t->text, -1, tab, DT_NOPREFIX | DT_SINGLELINE | DT_WORDBREAK | DT_VCENTER | t->style);
    }
    return 1;
}

int ZBTabCtrl::TabAt(const ZBPoint& point) const {
    for (int i = 0; i < GetItemCount(); ++i)
        if (ZBRect(items_[i]->rect).PtInRect(point)) return i;
    return -1;
}

LRESULT ZBTabCtrl::OnLButtonDown(UINT, ZBPoint point) {
    // A second press is ignored until OnLButtonUp clears the flag.
    if (pressed_) return 1;
    pressed_ = 1;
    const int tab = TabAt(point);
    if (tab < 0 || tab == selected_) return 1;
    const int previous = selected_;
    selected_ = tab;
    Invalidate(FALSE);
    ::SendMessageW(GetParent(window_), ZBM_TABCHANGE, reinterpret_cast<WPARAM>(window_), tab);
    // The parent may have changed the tabs meanwhile.
    ZBTabCtrlItem* now = GetItem(selected_);
    // Both tabs are looked up again by index and may be gone. The new page is shown before the old
    // one is hidden, and a page shared by both tabs stays visible.
    if (now && now->page) now->page->Show(SW_SHOW);
    if (ZBTabCtrlItem* before = GetItem(previous); before && before->page && (!now || before->page != now->page))
        before->page->Show(SW_HIDE);
    return 1;
}

LRESULT ZBTabCtrl::OnLButtonUp(UINT, ZBPoint) {
    pressed_ = 0;
    Invalidate(FALSE);
    return 1;
}

LRESULT ZBTabCtrl::OnMouseMove(UINT, ZBPoint point) {
    if (!mouseTracking_) {
        TrackLeave(HOVER_DEFAULT);
        // A leave request is good for one WM_MOUSELEAVE, so OnMouseLeave clears the flag and the
        // next move asks again.
        mouseTracking_ = 1;
        Invalidate(FALSE);
    }
    const int tab = TabAt(point);
    if (tab != hot_) {
        hot_ = tab;
        Invalidate(FALSE);
    }
    return 1;
}

LRESULT ZBTabCtrl::OnMouseLeave(UINT, LPARAM) {
    mouseTracking_ = 0;
    hot_ = -1;
    Invalidate(FALSE);
    return 1;
}

LRESULT ZBTabCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Mouse messages go first to RouteMouse; the switch sees only what it did not take.
    if (LRESULT r = 0; zbfc::RouteMouse(*this, message, wParam, lParam, &r)) return r;
    switch (message) {
    case WM_SIZE: OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_SETFOCUS:
    // Answering 1 stops the default background erase, which would flicker: OnPaint fills the
    // entire client area through its buffer.
    case WM_ERASEBKGND:
    case WM_NCPAINT: return 1;
    case WM_PAINT: return OnPaint();
    case WM_NCDESTROY: Clear(); return 0;
    default: return 0;
    }
}
