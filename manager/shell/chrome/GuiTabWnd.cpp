/*
 * Shows one of several pane windows at a time below a strip of tabs. The list tabs_ holds the tabs
 * in display order, count_ mirrors its size, and active_ is the shown tab's index or -1.
 * RecalLayout gives each tab a rectangle or puts it on the overflow list, and must run after every
 * change of tabs_; painting then packs the rectangles, and hit-testing reads them. Clicks and
 * overflow commands both end in ShowActive, which swaps the panes and calls the hooks around the
 * swap.
 */
#include "manager/shell/chrome/GuiTabWnd.h"

#include "platform/mfc/afxwin.h"

#include <algorithm>

#include "ZBFC/ZBApp.h"
#include "manager/shell/FrameMessages.h"
#include "manager/shell/Skin.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CWinApp.h"

namespace {
// These are COLORREF values with blue in the high byte, so the accent is red 0x01, green 0x7A,
// blue 0xCC.
constexpr COLORREF kAccent = 0xCC7A01;
constexpr COLORREF kHover = 0xEA971C;
constexpr COLORREF kWhite = 0xFFFFFF;
// Pixels at the right end of the strip that DrawTabs clips off.
constexpr int kStripClipRight = 47;
// The number passed to GetSkinImagePath for the overflow button's picture.
constexpr int kOverflowSkinImage = 117;  // room of the overflow button, never painted over by tabs
}  // namespace

IMPLEMENT_DYNAMIC(CGuiTabWnd, CWnd)

BEGIN_MESSAGE_MAP(CGuiTabWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CGuiTabWnd::CGuiTabWnd() : tabHeight_(ZBApp::m_textMetric.tmHeight + 10) {
    // The text metrics are read once, at construction, so ZBApp::m_textMetric must be filled
    // before. The strip is 10 pixels higher than the text.
    font_.CreateFont(ZBApp::m_textMetric.tmHeight, 0, 0, 0, ZBApp::m_textMetric.tmWeight, 0, 0, 0, ANSI_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"微软雅黑");
}

CGuiTabWnd::~CGuiTabWnd() {
    tabs_.clear();
    menu_.DestroyMenu();
}

BOOL CGuiTabWnd::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // The clip styles keep this window's white fill from painting over the panes and the overflow
    // button.
    return CWnd::Create(nullptr, L"", style | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, rect, parent, id);
}

int CGuiTabWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    // Without the button the strip still overflows; the menu is then unreachable.
    if (button_.Create(L"", WS_CHILD | BS_OWNERDRAW, CRect(0, 0, 0, 0), this, kOverflowButtonId)) {
        button_.m_showText = 0;
        button_.m_backColor = kWhite;
        const std::wstring image = GetSkinImagePath(kOverflowSkinImage);
        // Without a picture, OverflowButton::DrawItem draws a mark instead.
        if (!image.empty()) button_.SetImage(image.c_str());
    }
    // Created empty; ShowOverflowMenu fills it each time it opens.
    menu_.CreatePopupMenu();
    return 0;
}

void CGuiTabWnd::OnDestroy() {
    tabs_.clear();
    // These are raw pointers to the tabs just deleted, so the list must be emptied with them.
    overflow_.clear();
    count_ = 0;
    active_ = -1;
    CWnd::OnDestroy();
}

// Throws for an index outside the list, -1 included, so callers test active_ before they pass it.
CGuiTabWnd::TabItem& CGuiTabWnd::Tab(int index) const {
    if (index < 0 || index >= static_cast<int>(tabs_.size())) AfxThrowInvalidArgException();
    return *tabs_[static_cast<size_t>(index)];
}

const CGuiTabWnd::TabItem& CGuiTabWnd::GetTab(int index) const { return Tab(index); }

void CGuiTabWnd::AddTab(CWnd* pane, CString title, int image, int position) {
    // The unsigned comparison turns a position of -1 into a huge number, so the tab goes to the
    // end; a position beyond the last tab does the same.
    const unsigned at = std::min(static_cast<unsigned>(count_), static_cast<unsigned>(position));
    auto item = std::make_unique<TabItem>();
    item->pane = pane;
    item->title = title;
    item->image = image;
    tabs_.insert(tabs_.begin() + at, std::move(item));
    // The panes already in place keep their size: only the new one is laid
    // out (moving every pane for each tab added made the start quadratic).
    const CRect r = PaneRect();
    pane->MoveWindow(&r, FALSE);
    // Only the very first pane is shown at once; later ones wait hidden until their tab is
    // activated.
    pane->ShowWindow(count_ == 0 ? SW_SHOW : SW_HIDE);
    // Unsigned: with no active tab (-1) the first tab added becomes active.
    if (static_cast<unsigned>(active_) >= at) ++active_;
    ++count_;
    RecalLayout();
    Invalidate();
}

// Swaps the window behind a tab, whose title and place stay as they are. The old pane is hidden
// but not destroyed, and if it belongs to no tab, the new one is left untouched.
BOOL CGuiTabWnd::ReplacePane(CWnd* old, CWnd* pane) {
    for (int i = 0; i < count_; ++i) {
        TabItem& t = Tab(i);
        if (t.pane != old) continue;
        const CRect r = PaneRect();
        pane->MoveWindow(&r, FALSE);
        t.pane = pane;
        pane->ShowWindow(i == active_ ? SW_SHOW : SW_HIDE);
        old->ShowWindow(SW_HIDE);
        return TRUE;
    }
    return FALSE;
}

// The client area below the strip: with a tab height of 26, the top moves down by 26.
CRect CGuiTabWnd::PaneRect() {
    CRect r;
    GetClientRect(&r);
    r.top += tabHeight_;
    return r;
}

BOOL CGuiTabWnd::HasPane(HWND pane) const {
    for (const auto& t : tabs_)
        if (t->pane->GetSafeHwnd() == pane) return TRUE;
    return FALSE;
}

// The order matters to the hooks: m_beforeShow runs while the old tab is still active, and
// m_afterShow once the new pane is visible and the strip repainted. Tab throws for a bad index.
void CGuiTabWnd::ShowActive(int index) {
    if (m_beforeShow) m_beforeShow(Tab(index).pane);
    if (active_ != -1) Tab(active_).pane->ShowWindow(SW_HIDE);
    Tab(index).pane->ShowWindow(SW_SHOW);
    active_ = index;
    RecalLayout();
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    if (m_afterShow) m_afterShow(Tab(index).pane);
}

// Does nothing if the pane is already active or has no tab.
void CGuiTabWnd::ActivatePane(CWnd* pane) {
    if (active_ != -1 && Tab(active_).pane == pane) return;
    for (int i = 0; i < count_; ++i)
        if (Tab(i).pane == pane) ShowActive(i);
}

void CGuiTabWnd::LayoutPanes(bool paintNow) {
    const CRect r = PaneRect();
    // Hidden panes are moved too, so they have the right size when their tab is activated.
    for (const auto& t : tabs_) t->pane->MoveWindow(&r, TRUE);
    RecalLayout();
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | (paintNow ? RDW_UPDATENOW : 0));
}

void CGuiTabWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // Sized in the middle of the frame's layout (shown maximised, a bar
    // moved): painted then, the pane painted again once the frame had
    // placed the rest.
    LayoutPanes(false);
    InvalidateRect(&strip_, TRUE);
}

// Lays the tabs out from left to right and decides which ones overflow. If iconAllowance_ were 20,
// a title 50 wide would take the first tab from 5 to 80 and the next would start at 81.
void CGuiTabWnd::RecalLayout() {
    cursor_ = 4;
    GetClientRect(&client_);
    // Measured on a memory DC: releasing the window's DC would put the
    // whole main window on the screen again for each layout.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = dc.SelectObject(&font_);
    // The list points into tabs_, so it is rebuilt from nothing each time.
    overflow_.clear();
    bool overflowing = false;
    for (const auto& t : tabs_) {
        const int cx = dc.GetTextExtent(t->title).cx;
        const int left = cursor_ + 1;
        cursor_ = cursor_ + iconAllowance_ + cx + 6;
        // The tab height is the room kept for the overflow button.
        const bool fits = cursor_ + tabHeight_ <= client_.right;
        // After the first tab that does not fit, all later ones overflow as well, so the list is
        // the tail of the tabs in their order.
        if (fits && !overflowing) {
            t->rect = CRect(left, client_.top - 1, cursor_, client_.top + tabHeight_ - 2);
            continue;
        }
        if (!overflowing) {
            overflowing = true;
            if (button_.GetSafeHwnd() != nullptr) {
                button_.MoveWindow(client_.right - tabHeight_, 0, tabHeight_ - 2, tabHeight_ - 2);
                button_.ShowWindow(SW_SHOW);
            }
        }
        // The empty rectangle makes DrawTabs skip the tab and TabAt never hit it.
        t->rect = CRect(0, 0, 0, 0);
        overflow_.push_back(t.get());
    }
    if (!overflowing && button_.GetSafeHwnd() != nullptr && button_.IsWindowVisible()) button_.ShowWindow(SW_HIDE);
    dc.SelectObject(old);
}

void CGuiTabWnd::OnPaint() {
    CPaintDC paint(this);
    GetClientRect(&client_);
    strip_ = client_;
    strip_.bottom = client_.top + tabHeight_;
    // Below the strip the active pane covers the window; white where none does.
    // Only the strip is drawn in memory: a bitmap of the whole window (most
    // of the screen, new and zeroed every paint) for a white fill was a
    // quarter of the client's first paint.
    paint.FillSolidRect(0, strip_.bottom, client_.Width(), client_.Height() - strip_.Height(), kWhite);
    CDC mem;
    mem.CreateCompatibleDC(&paint);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&paint, client_.Width(), strip_.Height());
    CBitmap* old = mem.SelectObject(&bitmap);
    DrawTabs(&mem);
    paint.BitBlt(0, 0, client_.Width(), strip_.Height(), &mem, 0, 0, SRCCOPY);
    // The bitmap is destroyed before the memory DC, as it was declared later, so it must be
    // deselected here.
    mem.SelectObject(old);
    // Mouse moves compare against the hover state last drawn to know which tab needs repainting.
    paintedHover_ = hover_;
}

// Draws the strip into the given DC and stores each tab's final position. With a tab height of 26,
// the tab fill covers rows 1 to 23 and the accent line rows 24 and 25.
void CGuiTabWnd::DrawTabs(CDC* dc) {
    dc->FillSolidRect(0, 0, strip_.right, strip_.bottom - 2, kWhite);
    dc->FillSolidRect(0, strip_.bottom - 2, strip_.right, 2, kAccent);
    // RestoreDC at the end removes the clip region again, so the caller can copy the whole strip.
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(strip_.left, strip_.top, strip_.right - kStripClipRight, strip_.bottom);
    CFont* old = dc->SelectObject(&font_);
    dc->SetBkMode(TRANSPARENT);
    int x = 0;
    for (int i = 0; i < count_; ++i) {
        TabItem& t = Tab(i);
        // Only the width from RecalLayout is used: the tabs are packed from 0 without gaps, so one
        // laid out from 5 to 80 is drawn from 0 to 75.
        const int width = t.rect.Width();
        if (width == 0) continue;  // in the overflow list
        // Hit-testing uses the drawn position.
        t.rect = CRect(x, t.rect.top, x + width, t.rect.bottom);
        x += width;
        const bool active = i == active_, hot = !active && i == hover_;
        dc->FillSolidRect(t.rect.left, t.rect.top + 2, width, t.rect.bottom - t.rect.top - 2,
                          active ? kAccent
                          : hot  ? kHover
                                 : kWhite);
        CRect text = t.rect;
        text.left += 4;
        text.top += 4;
        dc->SetTextColor(active || hot ? kWhite : RGB(0, 0, 0));
        dc->DrawText(t.title, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    dc->SelectObject(old);
    dc->RestoreDC(saved);
}

// PtInRect leaves out the right edge, so a point on the border of two drawn tabs belongs to the
// right one only.
int CGuiTabWnd::TabAt(CPoint point) const {
    for (int i = 0; i < count_; ++i)
        if (Tab(i).rect.PtInRect(point)) return i;
    return -1;
}

void CGuiTabWnd::OnMouseMove(UINT flags, CPoint point) {
    // A leave request serves once, so it is made at the first move and again after each
    // WM_MOUSELEAVE. If it fails, tracking_ stays 0 and the next move tries again.
    if (!tracking_) {
        TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 100};
        tracking_ = TrackMouseEvent(&tme) ? 1 : 0;
    }
    const int at = TabAt(point);
    if (at == -1) {
        hover_ = -1;
        // The active tab has no hover look and needs no repaint. The comparison with count_ covers
        // tabs removed since the last paint.
        if (paintedHover_ != -1 && paintedHover_ != active_ && paintedHover_ < count_)
            InvalidateRect(&Tab(paintedHover_).rect, FALSE);
        CWnd::OnMouseMove(flags, point);
        return;
    }
    // Moves within the same tab cause no repaint.
    if (at == hover_) return;
    hover_ = at;
    if (paintedHover_ != -1 && paintedHover_ != active_ && paintedHover_ < count_)
        InvalidateRect(&Tab(paintedHover_).rect, FALSE);
    if (at != active_) InvalidateRect(&Tab(at).rect, FALSE);
}

void CGuiTabWnd::OnMouseLeave() {
    tracking_ = 0;
    hover_ = -1;
    Invalidate(FALSE);
}

// Shared by both mouse buttons; returns whether the point hit a tab.
bool CGuiTabWnd::ClickTab(CPoint point) {
    const int at = TabAt(point);
    if (at == -1) return false;
    CWnd* parent = GetParent();
    // Sent synchronously before the switch, so the parent still finds the old tab active. A click
    // on the active tab sends it too, with both indices equal.
    if (parent != nullptr) parent->SendMessage(WM_TAB_CHANGED, static_cast<WPARAM>(active_), at);
    if (at != active_ && active_ != -1) ShowActive(at);
    if (m_captionFollowsTab == 1 && parent != nullptr) parent->SetWindowText(Tab(at).title);
    clickedOnTab_ = 1;
    return true;
}

void CGuiTabWnd::OnLButtonDown(UINT, CPoint point) { ClickTab(point); }

void CGuiTabWnd::OnRButtonDown(UINT, CPoint point) {
    // Cleared first, so that it is 1 afterwards only if this press hit a tab.
    clickedOnTab_ = 0;
    const bool hit = ClickTab(point);
    // ClickTab has already activated the tab, so the menu is that of the tab under the mouse. An
    // id of 0 means no menu.
    if (!hit || active_ == -1 || Tab(active_).contextMenuId == 0) return;
    CMenu menu;
    if (!menu.LoadMenu(static_cast<UINT>(Tab(active_).contextMenuId))) return;
    CMenu* popup = menu.GetSubMenu(0);
    if (popup == nullptr) return;
    // The tab's rectangle is excluded, so that the menu opens beside the tab and not over it.
    TPMPARAMS params{sizeof(TPMPARAMS), Tab(active_).rect};
    ClientToScreen(&params.rcExclude);
    CPoint at = point;
    ClientToScreen(&at);
    // The main window is the owner and gets the commands; this window's WindowProc would swallow
    // them.
    popup->TrackPopupMenuEx(TPM_VERTICAL, at.x, at.y, AfxGetMainWnd(), &params);
}

void CGuiTabWnd::ShowOverflowMenu() {
    while (menu_.GetMenuItemCount() > 0) menu_.DeleteMenu(0, MF_BYPOSITION);
    // A command id is the first overflow id plus the index in overflow_, which WindowProc
    // reverses. An active tab on the list gets a check mark.
    for (size_t i = 0; i < overflow_.size(); ++i) {
        const bool active = active_ != -1 && overflow_[i] == &Tab(active_);
        menu_.AppendMenu(MF_STRING | (active ? MF_CHECKED : 0), kFirstOverflowCommand + i, overflow_[i]->title);
    }
    CRect r;
    button_.GetWindowRect(&r);
    // Right-aligned at the button's lower-left corner: the menu opens to its left, below it.
    menu_.TrackPopupMenu(TPM_RIGHTALIGN, r.left, r.bottom, this);
}

LRESULT CGuiTabWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        const UINT id = LOWORD(wParam);
        if (id == kOverflowButtonId) {
            ShowOverflowMenu();
        } else if (id >= kFirstOverflowCommand && id < kFirstOverflowCommand + overflow_.size()) {
            ActivatePane(overflow_[id - kFirstOverflowCommand]->pane);
        }
        return 1;  // every command stops here
    }
    if (message == WM_NOTIFY) {
        // The base class handles the notification first, then the parent gets the same one; both
        // results are dropped.
        CWnd::WindowProc(message, wParam, lParam);
        CWnd* parent = GetParent();
        if (parent != nullptr) parent->SendMessage(WM_NOTIFY, wParam, lParam);
        return TRUE;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// Hands the active pane to the main frame and removes its tab. It acts only with exactly three
// tabs, and not on the last of them.
void CGuiTabWnd::DeleteActiveTab() {
    if (count_ != 3 || active_ == 2) return;
    // Saved before the erase, which deletes the TabItem that holds it.
    CWnd* pane = Tab(active_).pane;
    CWnd* frame = AfxGetMainWnd();
    if (frame != nullptr) frame->SendMessage(WM_POPWND_TAKE_PANE, reinterpret_cast<WPARAM>(pane), 0);
    tabs_.erase(tabs_.begin() + active_);
    --count_;
    // The left neighbour takes over: 1 becomes 0. At 0 the index stays, and the tab that moved up
    // is shown.
    active_ = active_ == 0 ? 0 : active_ - 1;
    Tab(active_).pane->ShowWindow(SW_SHOW);
    LayoutPanes(true);
    Invalidate();
}

// Removes the pane's tab without hiding or destroying the pane itself. FALSE means that no tab
// holds it.
BOOL CGuiTabWnd::RemovePane(CWnd* pane) {
    for (int i = 0; i < count_; ++i) {
        if (Tab(i).pane != pane) continue;
        tabs_.erase(tabs_.begin() + i);
        --count_;
        // Worked out before active_ changes, since the test compares with the old index.
        const bool another = count_ > 0 && i == active_;
        if (count_ == 0) {
            active_ = -1;
        } else if (i == active_) {
            // Removing active tab 2 activates 1; removing active tab 0 activates the one that
            // moves into its place.
            active_ = std::max(0, active_ - 1);
            Tab(active_).pane->ShowWindow(SW_SHOW);
        } else if (i < active_) {
            // The active tab moved one place left: with 2 active, removing 0 makes it 1, and the
            // shown pane stays the same.
            --active_;
        }
        RecalLayout();
        Invalidate();
        if (another && m_afterShow) m_afterShow(Tab(active_).pane);
        return TRUE;
    }
    return FALSE;
}

void CGuiTabWnd::OverflowButton::DrawItem(LPDRAWITEMSTRUCT dis) {
    if (HasPicture()) {
        CImageBtn::DrawItem(dis);
        return;
    }
    CDC* dc = CDC::FromHandle(dis->hDC);
    const CRect r = dis->rcItem;
    dc->FillSolidRect(&r, kWhite);
    // A down-pointing mark in the accent colour.
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // Four rows, 9, 7, 5 and 3 pixels wide, each starting one pixel further right, form the
    // triangle.
    for (int row = 0; row < 4; ++row) dc->FillSolidRect(cx - 4 + row, cy - 2 + row, 9 - 2 * row, 1, kAccent);
}
