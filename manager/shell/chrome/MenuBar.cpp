/*
 * Shows the top-level entries of a menu as a docked bar and opens their popups below it. InitItems
 * builds one entry with an owner-drawn child window for each menu position, and Layout spreads
 * them over rows. An idle entry is shown by its child window; a hot or pressed one is drawn on the
 * bar with that window hidden. UpdateBar switches this state, and at most one entry, current_,
 * carries it. Clicks and keys end in CMenuBar::TrackPopup, which loops while a message hook lets
 * mouse and arrow keys move from one popup to the next.
 */
#include "manager/shell/chrome/MenuBar.h"

#include <algorithm>
#include <cwctype>

#include "manager/shell/chrome/ChromeColors.h"
#include "platform/mfc/afxwin.h"

namespace {

// OnNcCalcSize takes this width off the client area and AvailableLength takes it off the row
// length; Layout adds it back to the bar's width.
constexpr int kGripper = 7;
// Used by the entry windows and by the bar alike; timer ids count per window, so the two don't
// clash.
constexpr UINT_PTR kTimer = 1;

// One per process: the menu font and its measures, the chrome style, and
// the bar that owns the menu-loop hook while a popup is open.
CFont* g_menuFont = nullptr;
// This and the margin stay 0 when the font can't be made; entries then come out 2 * 0 + 1 + 0 = 1
// pixel high.
int g_textHeight = 0;
int g_verticalMargin = 0;
DWORD g_chromeStyle = 0x8001;
// The hook procedure is static and gets no object, so it finds its bar through this pointer.
CMenuBar* g_hookOwner = nullptr;
HHOOK g_hook = nullptr;

// The font is made once and shared by all bars. After a failure the pointer stays null, so the
// next bar's creation tries again.
void MakeMenuFont() {
    if (g_menuFont != nullptr) return;
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = kNonClientMetricsOriginalSize;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0)) return;
    auto* font = new CFont;
    if (!font->CreateFontIndirect(&ncm.lfMenuFont)) {
        delete font;  // the bar draws with the default font
        return;
    }
    g_menuFont = font;
    // A negative lfHeight gives the character height, so -12 counts as 12. With a menu height of
    // 20 the margin becomes (20 - 12) / 2 = 4 above and below the text.
    g_textHeight = std::abs(ncm.lfMenuFont.lfHeight);
    const int menuHeight = std::max(ncm.iMenuHeight, GetSystemMetrics(SM_CYMENUSIZE));
    g_verticalMargin = (menuHeight - g_textHeight) / 2;
}

// Gates the hover effects: nothing lights up while another window is active or a modal dialog has
// disabled the top-level window.
bool ActiveAndEnabled(const CWnd* wnd) {
    CWnd* top = wnd->GetTopLevelParent();
    return top != nullptr && ::GetActiveWindow() == top->m_hWnd && ::IsWindowEnabled(top->m_hWnd);
}

}  // namespace

// ---- entry windows -----------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CGuiToolButton, CButton)
ON_WM_MOUSEMOVE()
ON_WM_TIMER()
ON_WM_LBUTTONUP()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CGuiToolButton::CGuiToolButton() {
    const COLORREF f = GetSysColor(COLOR_BTNFACE);
    // Lightens a colour channel: 0 becomes 61 and 240 becomes 241. The largest input, 255, gives
    // 252, so the mask never cuts anything off.
    const auto ch = [](int c) { return static_cast<BYTE>(((c + 80) * 3 / 4 + 1) & 0xFF); };
    face_ = RGB(ch(GetRValue(f)), ch(GetGValue(f)), ch(GetBValue(f)));
}

void CGuiToolButton::SetStyle(DWORD style, BOOL flag) {
    drawStyle_ = style;
    flag_ = flag;
    if (m_hWnd != nullptr) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
}

// Entering is noticed here, leaving only by the timer started here. The mouseOver_ test keeps
// further moves from restarting the timer and repainting.
void CGuiToolButton::OnMouseMove(UINT flags, CPoint point) {
    CRect client;
    GetClientRect(&client);
    if (!mouseOver_ && ActiveAndEnabled(this) && client.PtInRect(point)) {
        mouseOver_ = true;
        SetTimer(kTimer, 50);
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    CButton::OnMouseMove(flags, point);
}

// Repaints the parent's area under the button first and the button after it, both at once instead
// of with the next paint message.
void CGuiToolButton::RepaintArea() {
    CRect r;
    GetWindowRect(&r);
    CWnd* parent = GetParent();
    if (parent != nullptr) {
        parent->ScreenToClient(&r);
        parent->InvalidateRect(&r, TRUE);
        parent->UpdateWindow();
    }
    Invalidate();
    UpdateWindow();
}

void CGuiToolButton::OnTimer(UINT_PTR id) {
    if (id != kTimer || !mouseOver_) return;
    const DWORD pos = GetMessagePos();
    // The casts to short keep the sign: coordinates are negative on a monitor left of or above the
    // primary one.
    CPoint p(static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos)));
    ScreenToClient(&p);
    CRect client;
    GetClientRect(&client);
    if (client.PtInRect(p)) return;
    mouseOver_ = false;
    KillTimer(kTimer);
    RepaintArea();
}

void CGuiToolButton::OnLButtonUp(UINT flags, CPoint point) {
    RepaintArea();
    CButton::OnLButtonUp(flags, point);
}

BEGIN_MESSAGE_MAP(CGuiMenuButton, CGuiToolButton)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void CGuiMenuButton::DrawItem(LPDRAWITEMSTRUCT dis) {
    CDC* dc = CDC::FromHandle(dis->hDC);
    CRect r = dis->rcItem;
    // Only hover is told apart here. The pressed look comes from CMenuButton::Update, which draws
    // on the bar while this window is hidden.
    if (mouseOver_) {
        CBrush frame;
        frame.CreateSolidBrush(GuiDrawLayer::GetHighlightFrameColor());
        dc->FillSolidRect(&r, GuiDrawLayer::GetHoverColor());
        dc->FrameRect(&r, &frame);
    } else {
        dc->FillSolidRect(&r, RGB(255, 255, 255));
    }
    CFont* old = CMenuBar::MenuFont() != nullptr ? dc->SelectObject(CMenuBar::MenuFont()) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    dc->DrawText(title_, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (old != nullptr) dc->SelectObject(old);
}

// Hides itself so that the bar's own drawing of the open entry can be seen, then passes the click
// on in screen coordinates, as CMenuBar::HitTest expects them. SendMessage returns only after the
// popup has closed. The window reappears when the entry is next drawn idle.
void CGuiMenuButton::OnLButtonDown(UINT, CPoint point) {
    ShowWindow(SW_HIDE);
    ClientToScreen(&point);
    CWnd* bar = GetParent();
    if (bar != nullptr)
        bar->SendMessage(WM_LBUTTONDOWN, static_cast<WPARAM>(GetDlgCtrlID() + 100), MAKELPARAM(point.x, point.y));
}

// ---- entries -------------------------------------------------------------------------------------------
void CMenuItem::Layout(int x, int y, BOOL horizontal) {
    // The empty rectangle keeps a hidden entry out of reach of HitTest.
    if (m_state & kHidden) {
        m_rect.SetRectEmpty();
        return;
    }
    m_rect = CRect(x, y, x + m_size.cx, y + m_size.cy);
    if (horizontal)
        m_state |= kHorizontal;
    else
        m_state &= static_cast<BYTE>(~kHorizontal);
}

// The title must be read before the last two calls, which derive the size and the access key from
// it. The menu position doubles as the child window's control id.
CMenuButton::CMenuButton(HMENU menu, int position, CMenuBar* bar)
    : bar_(bar), background_(GuiDrawLayer::GetBackgroundColor()) {
    g_chromeStyle = 0x8002;
    m_style = kStyleHit | kStyleWrapable;
    wchar_t text[513] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE | MIIM_ID;
    info.dwTypeData = text;
    // The count includes the terminating null, so at most 512 characters of a title are kept.
    info.cch = 513;
    ::GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info);
    title_ = text;
    popup_ = ::GetSubMenu(menu, position);
    // An entry with a popup has no command of its own; TrackPopup tests popup_ first, so the -1 is
    // never sent.
    command_ = popup_ != nullptr ? static_cast<UINT>(-1) : ::GetMenuItemID(menu, position);
    window_.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 0, 0), bar, static_cast<UINT>(position));
    if (CMenuBar::MenuFont() != nullptr) window_.SetFont(*CMenuBar::MenuFont(), TRUE);
    window_.SetStyle(g_chromeStyle, 1);
    window_.SetTitle(title_);
    InitButtonSize();
    InitAccessKey();
}

CMenuButton::~CMenuButton() {
    if (window_.GetSafeHwnd() != nullptr) window_.DestroyWindow();
}

// Measures the title on the screen's DC, as the entry may not have been placed yet. A title 30
// wide with text height 12 and margin 4 gives 48 by 21.
void CMenuButton::InitButtonSize() {
    CWindowDC dc(nullptr);
    CFont* old = CMenuBar::MenuFont() != nullptr ? dc.SelectObject(CMenuBar::MenuFont()) : nullptr;
    CRect r(0, 0, 0, 0);
    dc.DrawText(title_, &r, DT_CALCRECT | DT_SINGLELINE);
    if (old != nullptr) dc.SelectObject(old);
    m_size = CSize(r.Width() + 18, 2 * CMenuBar::VerticalMargin() + 1 + CMenuBar::TextHeight());
}

// Takes the character after the first '&': "&File" gives 'F'. A title without '&', or with it only
// at the end, gives 0, which no key matches.
void CMenuButton::InitAccessKey() {
    const int amp = title_.Find(L'&');
    m_mnemonic = (amp >= 0 && amp + 1 < title_.GetLength()) ? title_[amp + 1] : 0;
}

void CMenuButton::SyncWindow() {
    if (window_.GetSafeHwnd() == nullptr) return;
    window_.MoveWindow(&m_rect, TRUE);
    window_.ShowWindow(SW_SHOW);
}

void CMenuButton::UpdateColors() { background_ = GuiDrawLayer::GetBackgroundColor(); }

void CMenuButton::DrawHorzText(CDC* dc) {
    CRect r = m_rect;
    // Together with the shift this moves only the left edge: 0 to 48 becomes 1 to 48.
    r.right -= 1;
    r.OffsetRect(1, 0);
    CFont* old = CMenuBar::MenuFont() != nullptr ? dc->SelectObject(CMenuBar::MenuFont()) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(GetSysColor(COLOR_MENUTEXT));
    dc->DrawText(title_, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (old != nullptr) dc->SelectObject(old);
}

void CMenuButton::Update(CDC* dc) {
    if (m_state & kHidden) return;
    // Idle entry: the child window draws the text, so the bar only fills the background and puts
    // the window in place.
    if (!(m_state & (kHot | kPressed))) {
        dc->FillSolidRect(&m_rect, background_);
        SyncWindow();
        return;
    }
    // Has to go before the drawing below, which the child window would otherwise cover.
    window_.ShowWindow(SW_HIDE);
    CRect R = m_rect;
    // Leaves four columns free at the right, which the pressed look fills with its shadow.
    R.right -= 4;
    if (m_state & kPressed) {
        CBrush shadow;
        shadow.CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
        // One row taller than the entry, so the frame's lower edge falls on row R.bottom, where
        // the white line below wipes it out.
        CRect frame(R.left, R.top, R.right, R.bottom + 1);
        dc->FrameRect(&frame, &shadow);
        dc->FillSolidRect(R.left + 1, R.top + 1, R.Width() - 2, R.Height(), RGB(255, 255, 255));
        // Open towards the popup below.
        dc->FillSolidRect(R.left, R.bottom, R.Width(), 1, RGB(255, 255, 255));
        // Draws the shadow column by column, from the outermost (i = 1) inwards. Four white rows
        // come first, then four that darken: for i = 4 from 243 at k = 4 to 207 at k = 7. Below
        // them the grey is constant per column, 240 at the outside and 195 next to the entry.
        for (int i = 1; i <= 4; ++i) {
            const int x = R.right + 4 - i;
            for (int y = R.top; y < R.top + 4; ++y) dc->SetPixel(x, y, RGB(255, 255, 255));
            for (int k = 4; k <= 7; ++k) {
                const int g = ((3 - k) * i + 85) * 3;
                dc->SetPixel(x, R.top + k, RGB(g, g, g));
            }
            const int g = (17 - i) * 15;
            for (int y = R.top + 8; y < R.top + R.Height(); ++y) dc->SetPixel(x, y, RGB(g, g, g));
        }
    } else {
        CBrush frame;
        frame.CreateSolidBrush(GuiDrawLayer::GetHighlightFrameColor());
        dc->FillSolidRect(&R, GuiDrawLayer::GetHoverColor());
        dc->FrameRect(&R, &frame);
    }
    // Centred over the whole m_rect, not the narrowed R, so the text hardly moves when the child
    // window gives way to this drawing.
    DrawHorzText(dc);
}

// An entry without a popup acts as a button and sends its command to the owner at once. Otherwise
// the call runs the menu's own message loop and returns when the popup is closed.
void CMenuButton::TrackPopup(CWnd* bar, CWnd* owner) {
    if (popup_ == nullptr) {
        owner->SendMessage(WM_COMMAND, command_, reinterpret_cast<LPARAM>(bar->m_hWnd));
        return;
    }
    CRect r = m_rect;
    bar->ClientToScreen(&r);
    RECT desktop;
    ::GetWindowRect(::GetDesktopWindow(), &desktop);
    TPMPARAMS params{sizeof(TPMPARAMS), RECT{desktop.left, desktop.top, desktop.right, r.bottom + 1}};
    // The exclusion spans the desktop's width: the popup can only go below the entry.
    ::TrackPopupMenuEx(popup_, TPM_VERTICAL, std::max<int>(r.left, 0), r.bottom - 2, owner->m_hWnd, &params);
}

// ---- the bar ----------------------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CMenuBar, CControlBar)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_NCPAINT()
ON_WM_NCCALCSIZE()
ON_WM_NCHITTEST()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_TIMER()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CMenuBar::~CMenuBar() {
    items_.clear();
    if (g_hookOwner == this) g_hookOwner = nullptr;
}

UINT CMenuBar::SetMenuNullMessage() {
    static const UINT message = RegisterWindowMessageW(L"CMenuBar::MB_SET_MENU_NULL");
    return message;
}

CFont* CMenuBar::MenuFont() { return g_menuFont; }
int CMenuBar::TextHeight() { return g_textHeight; }
int CMenuBar::VerticalMargin() { return g_verticalMargin; }
DWORD CMenuBar::ChromeStyle() { return g_chromeStyle; }

// The unnamed style and id arguments are ignored; the bar takes its own fixed values. Only a
// CFrameWnd parent gets the bar registered for docking.
BOOL CMenuBar::Create(CWnd* parent, DWORD, int left, int top, int right, int bottom, UINT) {
    SetBorders(left, top, right, bottom);
    barStyle_ = 0x50402804;
    m_dwStyle = 0x402804;
    LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW));
    if (!CreateEx(0, cls, L"MenuBar", 0x5200000E, CRect(0, 0, 0, 0), parent, kBarId)) return FALSE;
    if (auto* frame = dynamic_cast<CFrameWnd*>(parent)) {
        m_pDockSite = frame;
        frame->AddControlBar(this);
    }
    SetOwner(parent);
    // The result is dropped: the call only has the message registered from here on.
    SetMenuNullMessage();
    return TRUE;
}

int CMenuBar::OnCreate(LPCREATESTRUCT cs) {
    if (CControlBar::OnCreate(cs) == -1) return -1;
    // Must come before InitItems builds entries, since each entry measures its title with this
    // font as it is constructed.
    MakeMenuFont();
    return 0;
}

void CMenuBar::OnDestroy() {
    CControlBar::OnDestroy();
    // WM_DESTROY reaches a parent before its children are destroyed, so the entries can still
    // destroy their own windows here.
    items_.clear();
    if (hotTimer_ != 0) KillTimer(kTimer);
    hotTimer_ = 0;
}

// Call again whenever m_hMenu changes: entries hold copies of the titles and don't follow the
// menu. An invalid menu gives a count of -1 and so an empty bar.
BOOL CMenuBar::InitItems() {
    items_.clear();
    current_ = -1;
    const int count = ::GetMenuItemCount(m_hMenu);
    for (int i = 0; i < count; ++i) items_.push_back(std::make_unique<CMenuButton>(m_hMenu, i, this));
    if (m_hWnd != nullptr) {
        Layout();
        Invalidate();
        // The new entries may need another number of rows, and only the frame can change the bar's
        // height.
        if (CFrameWnd* frame = GetParentFrame()) frame->RecalcLayout();
    }
    return TRUE;
}

LRESULT CMenuBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A registered message gets its number at run time, so it can't be a case label or a message
    // map constant. wParam carries the window whose native menu is removed.
    if (message == SetMenuNullMessage()) {
        ::SetMenu(reinterpret_cast<HWND>(wParam), nullptr);
        return 0;
    }
    if (message == WM_SYSCOLORCHANGE)
        for (auto& item : items_) item->UpdateColors();
    return CControlBar::WindowProc(message, wParam, lParam);
}

// Measured from the top-level window, not from the bar, whose own width is a result of the layout.
// A window 800 wide with 4-pixel frames and no bar borders leaves 800 - 8 - 7 = 785.
int CMenuBar::AvailableLength() const {
    CWnd* top = GetTopLevelParent();
    CRect r;
    if (top != nullptr) top->GetWindowRect(&r);
    return r.Width() - 2 * GetSystemMetrics(SM_CXFRAME) - m_cxLeftBorder - m_cxRightBorder - kGripper;
}

// Marks the row ends first, then places the entries. With length 100 and widths 40, 40 and 30, the
// second entry gets the wrap mark because 40 + 40 + 30 exceeds 100, and the third starts row two.
// The last entry isn't checked, as no entry follows it.
CSize CMenuBar::Layout() {
    const int length = AvailableLength();
    const int n = static_cast<int>(items_.size());
    // Row breaks: an entry that does not fit, or whose next does not, ends its row.
    int x = 0;
    for (int i = 0; i + 1 < n; ++i) {
        CMenuItem& item = *items_[static_cast<size_t>(i)];
        const int w = (item.m_state & CMenuItem::kHidden) ? 0 : item.m_size.cx;
        const CMenuItem& next = *items_[static_cast<size_t>(i + 1)];
        const int nw = (next.m_state & CMenuItem::kHidden) ? 0 : next.m_size.cx;
        if (x + w > length || x + w + nw > length) {
            item.m_state |= CMenuItem::kWrap;
            x = 0;
        } else {
            item.m_state &= static_cast<BYTE>(~CMenuItem::kWrap);
            x += w;
        }
    }
    int y = 0, right = 0, bottom = 0;
    x = 0;
    for (auto& item : items_) {
        item->Layout(x, y, TRUE);
        // Placed now rather than when the bar paints: otherwise the frame's
        // first paint shows the bar without its entries, and they follow a
        // paint later.
        if (m_hWnd != nullptr && !(item->m_state & (CMenuItem::kHidden | CMenuItem::kHot | CMenuItem::kPressed)))
            item->SyncWindow();
        right = std::max<int>(right, item->m_rect.right);
        bottom = std::max<int>(bottom, item->m_rect.bottom);
        x += (item->m_state & CMenuItem::kHidden) ? 0 : item->m_size.cx;
        if (item->m_state & CMenuItem::kWrap) {
            x = 0;
            y += item->m_size.cy;
        }
    }
    // With entries down to 21 and a border of 1 this gives 28. OnNcCalcSize takes off 4 and 2,
    // leaving 22 client rows: one spare for the line a pressed entry draws at its bottom.
    return CSize(length + kGripper, bottom + 2 * GetSystemMetrics(SM_CYBORDER) + 5);
}

// Asking for the size isn't free of effects: each call also moves the entries and their child
// windows.
CSize CMenuBar::CalcFixedLayout(BOOL, BOOL) { return Layout(); }

CSize CMenuBar::CalcDynamicLayout(int, DWORD) { return Layout(); }

// Makes room for the gripper at the left, so points over it have a negative client x, which
// OnSetCursor relies on. The clamps keep a very small window from getting an inverted rectangle.
void CMenuBar::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS* params) {
    RECT& r = params->rgrc[0];
    r.left += kGripper + 4;
    r.top += 4;
    r.bottom -= 2 * GetSystemMetrics(SM_CYBORDER);
    if (r.bottom < r.top) r.bottom = r.top;
    if (r.right < r.left) r.right = r.left;
}

void CMenuBar::OnNcPaint() {
    CWindowDC dc(this);
    CRect window, client;
    GetWindowRect(&window);
    GetClientRect(&client);
    ClientToScreen(&client);
    // In window coordinates: white around the client area.
    client.OffsetRect(-window.left, -window.top);
    window.OffsetRect(-window.left, -window.top);
    // Keeps the fill below from wiping out the entries.
    dc.ExcludeClipRect(&client);
    dc.FillSolidRect(&window, RGB(255, 255, 255));
    // The gripper: a shadow line every second row.
    CRect R = window;
    R.bottom += 3;
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    // For a window 28 high, R is 31 high, so lines go from row -4 + 15 = 11 up to row 23, seven in
    // all.
    for (int y = R.top - 4 + R.Height() / 2; y < R.bottom - 6; y += 2) dc.FillSolidRect(R.left + 7, y, 3, 1, shadow);
}

void CMenuBar::OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, RGB(255, 255, 255));
    for (auto& item : items_) item->Update(&dc);
}

// Draws straight away, without a paint message, so a state change shows at once.
void CMenuBar::RedrawItem(CMenuItem* item) {
    CClientDC dc(this);
    item->Update(&dc);
}

void CMenuBar::OnSize(UINT type, int cx, int cy) {
    CControlBar::OnSize(type, cx, cy);
    Invalidate();
    // The width decides the row breaks, so the frame has to lay out again; that is put off rather
    // than done inside the size handler.
    if (CFrameWnd* frame = GetParentFrame()) frame->DelayRecalcLayout();
}

// Takes screen coordinates and returns the entry's index, or -1 for none.
int CMenuBar::HitTest(CPoint screen) const {
    CPoint p = screen;
    ScreenToClient(&p);
    for (size_t i = 0; i < items_.size(); ++i) {
        const CMenuItem& item = *items_[i];
        if (!(item.m_style & CMenuItem::kStyleHit)) continue;
        CPoint q = p;
        // PtInRect leaves the bottom row out: for an entry from 0 to 21, y = 21 is tested as 20.
        // Where two rows touch there, the upper one wins because its entries come first.
        if (q.y == item.m_rect.bottom) --q.y;  // the bottom edge belongs to the entry
        if (item.m_rect.PtInRect(q)) return static_cast<int>(i);
    }
    return -1;
}

// Takes the highlight off the current entry before giving it to the new one. Every call resets
// current_ to -1 first, so callers that still need the old index must save it. Any state but kNone
// needs a valid index, else it throws, with the old highlight already gone.
void CMenuBar::UpdateBar(int state, int index) {
    if (tracking_ == kHotUnderMouse) altInMenu_ = 0;
    if (current_ != -1 && current_ < static_cast<int>(items_.size())) {
        CMenuItem* item = items_[static_cast<size_t>(current_)].get();
        item->m_state &= static_cast<BYTE>(~(CMenuItem::kHot | CMenuItem::kPressed));
        RedrawItem(item);
    }
    current_ = -1;
    tracking_ = state;
    if (state == kNone) return;
    if (index < 0 || index >= static_cast<int>(items_.size())) AfxThrowInvalidArgException();
    CMenuItem* item = items_[static_cast<size_t>(index)].get();
    if (state == kOpen) {
        item->m_state = static_cast<BYTE>((item->m_state | CMenuItem::kPressed) & ~CMenuItem::kHot);
    } else {
        item->m_state = static_cast<BYTE>((item->m_state | CMenuItem::kHot) & ~CMenuItem::kPressed);
    }
    current_ = index;
    RedrawItem(item);
}

// Goes round at the ends: with three entries, the one after 2 is 0 and the one before 0 is 2.
// Hidden entries are skipped. If no other entry qualifies, the given index comes back; an empty
// bar gives -1.
int CMenuBar::GetNextOrPrevButton(int index, bool previous) const {
    const int n = static_cast<int>(items_.size());
    if (n == 0) return -1;
    int i = index;
    for (int step = 0; step < n; ++step) {
        i = previous ? (i <= 0 ? n - 1 : i - 1) : (i + 1 >= n ? 0 : i + 1);
        const CMenuItem& item = *items_[static_cast<size_t>(i)];
        if ((item.m_style & CMenuItem::kStyleHit) && !(item.m_state & CMenuItem::kHidden)) return i;
    }
    return index;
}

// Each round opens one popup and waits until it closes. While it is open, OnMenuInput may set
// current_ to another entry and loopAgain_ to 1: pressing Right on entry 0 closes its popup, and
// the next round opens entry 1. The index must be valid.
void CMenuBar::TrackPopup(int index) {
    current_ = index;
    loopAgain_ = 1;
    while (loopAgain_ == 1) {
        UpdateWindow();
        UpdateBar(kOpen, current_);
        g_hookOwner = this;
        // Cleared before the popup opens, so only input during this popup can ask for another
        // round.
        loopAgain_ = 0;
        g_hook = SetWindowsHookExW(WH_MSGFILTER, &CMenuBar::MenuInputFilter, nullptr, GetCurrentThreadId());
        popupOwner_ = GetTopLevelParent();
        items_[static_cast<size_t>(current_)]->TrackPopup(this, popupOwner_);
        UnhookWindowsHookEx(g_hook);
        g_hook = nullptr;
        g_hookOwner = nullptr;
    }
    UpdateBar(kNone, -1);
}

// Sees each message of the menu loop before the menu does; returning 1 keeps it from the menu.
LRESULT CALLBACK CMenuBar::MenuInputFilter(int code, WPARAM wParam, LPARAM lParam) {
    if (code == MSGF_MENU && g_hookOwner != nullptr && g_hookOwner->OnMenuInput(*reinterpret_cast<MSG*>(lParam)))
        return 1;
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

// Ends the open popup; the frame that owns it is the application's main window.
void CMenuBar::CancelMenu() {
    CWnd* owner = popupOwner_ != nullptr ? popupOwner_ : AfxGetMainWnd();
    // Posted, not sent, so OnMenuInput can finish setting current_ and loopAgain_ before the popup
    // closes and TrackPopup reads them.
    if (owner != nullptr) owner->PostMessage(WM_CANCELMODE);
}

BOOL CMenuBar::OnMenuInput(const MSG& msg) {
    const CPoint pt(static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam)));
    switch (msg.message) {
    case WM_MOUSEMOVE: {
        // A repeated move at the same point is ignored; otherwise a resting mouse would undo a
        // switch just made with the arrow keys.
        if (pt == lastMenuPoint_) return FALSE;
        const int at = HitTest(pt);
        if (at >= 0 && at != current_) {
            CancelMenu();
            UpdateBar(kSelected, at);
            UpdateBar(kNone, -1);
            // Set only now, because UpdateBar(kNone) has just reset it to -1.
            current_ = at;
            loopAgain_ = 1;
        }
        lastMenuPoint_ = pt;
        return FALSE;
    }
    case WM_KEYDOWN:
        if (msg.wParam == VK_LEFT || msg.wParam == VK_RIGHT) {
            // Worked out before UpdateBar(kNone) clears current_, from which it counts.
            const int next = GetNextOrPrevButton(current_, msg.wParam == VK_LEFT);
            CancelMenu();
            UpdateBar(kNone, -1);
            current_ = next;
            loopAgain_ = 1;
            return TRUE;
        }
        return FALSE;
    // Remembers an Alt press inside the popup, so that its release, which may reach
    // TranslateFrameMessage after the popup has closed, doesn't select the first entry.
    case WM_SYSKEYDOWN: altInMenu_ = 1; return FALSE;
    case WM_LBUTTONDOWN:
        // A click on the open entry closes its popup for good: loopAgain_ stays 0, and the click
        // is swallowed so that it can't open the popup again.
        if (HitTest(pt) == current_ && current_ != -1) {
            CancelMenu();
            UpdateBar(kSelected, current_);
            loopAgain_ = 0;
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

// Looks at the frame's messages before they are dispatched; TRUE means the message is used up. A
// mouse press outside the bar's own window ends the tracking but still goes on to its target.
BOOL CMenuBar::TranslateFrameMessage(MSG* msg) {
    if (msg->message >= WM_LBUTTONDOWN && msg->message <= WM_MBUTTONDBLCLK && msg->hwnd != m_hWnd &&
        tracking_ != kNone) {
        UpdateBar(kNone, -1);
        return FALSE;
    }
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN && msg->message != WM_SYSKEYUP) return FALSE;
    const UINT key = static_cast<UINT>(msg->wParam);
    // Bit 29 of lParam, which is set while Alt is held down.
    const bool altHeld = (HIWORD(msg->lParam) & 0x2000) != 0;
    const bool keyDown = msg->message != WM_SYSKEYUP;
    const bool shiftOrControl = (GetKeyState(VK_SHIFT) & 0x8000) || (GetKeyState(VK_CONTROL) & 0x8000);
    if (key == VK_MENU || (key == VK_F10 && !shiftOrControl && !altHeld)) {
        // Alt and F10 act on release; the press is only swallowed, so Alt can still become part of
        // a key combination.
        if (keyDown) return TRUE;
        if (tracking_ == kNone) {
            if (altInMenu_)
                altInMenu_ = 0;
            else
                UpdateBar(kSelected, 0);
        } else if (tracking_ == kSelected) {
            UpdateBar(kNone, -1);
        }
        return TRUE;
    }
    if (tracking_ == kSelected && keyDown) {
        switch (key) {
        case VK_ESCAPE: UpdateBar(kNone, -1); return TRUE;
        case VK_SPACE:
        case VK_UP:
        case VK_DOWN: TrackPopup(current_); return TRUE;
        case VK_LEFT:
        case VK_RIGHT: UpdateBar(kSelected, GetNextOrPrevButton(current_, key == VK_LEFT)); return TRUE;
        default: break;
        }
    }
    const bool letterOrDigit = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
    if (keyDown && (altHeld || tracking_ == kSelected) && letterOrDigit) {
        for (size_t i = 0; i < items_.size(); ++i) {
            // Virtual key codes of letters and digits equal their upper-case characters, so 'f' in
            // a title matches the F key.
            if (static_cast<UINT>(std::towupper(static_cast<wint_t>(items_[i]->m_mnemonic))) != key) continue;
            // The pair leaves no highlight, but the second call finds tracking_ at kHotUnderMouse
            // and so clears altInMenu_ before the popup opens.
            UpdateBar(kHotUnderMouse, static_cast<int>(i));
            UpdateBar(kNone, -1);
            TrackPopup(static_cast<int>(i));
            return TRUE;
        }
        // A letter without a match is swallowed while the bar is selected. With Alt held, the
        // selection ends and the key goes on to others.
        if (tracking_ == kSelected && !altHeld) return TRUE;
        if (tracking_ == kSelected && altHeld) {
            UpdateBar(kNone, -1);
            return FALSE;
        }
    }
    if (tracking_ == kSelected || tracking_ == kOpen) UpdateBar(kNone, -1);
    return FALSE;
}

void CMenuBar::OnLButtonDown(UINT flags, CPoint point) {
    ::SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
    // The entry windows forward their clicks in screen coordinates.
    const int at = HitTest(point);
    if (at >= 0) {
        UpdateBar(kSelected, at);
        TrackPopup(at);
        return;
    }
    CControlBar::OnLButtonDown(flags, point);
}

void CMenuBar::OnLButtonDblClk(UINT flags, CPoint point) {
    // With CS_DBLCLKS the second press of a quick pair arrives as a double click; this turns it
    // back into a plain press.
    PostMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}

void CMenuBar::OnMouseMove(UINT flags, CPoint point) {
    if (ActiveAndEnabled(this)) {
        CPoint screen = point;
        ClientToScreen(&screen);
        const int at = HitTest(screen);
        // Skipping the current entry avoids a redraw on every move. The timer is started once and
        // notices when the cursor leaves the bar.
        if (at >= 0 && at != current_) {
            UpdateBar(kHotUnderMouse, at);
            if (hotTimer_ == 0) hotTimer_ = SetTimer(kTimer, 100);
        } else if (at < 0 && tracking_ != kNone) {
            UpdateBar(kNone, -1);
        }
    }
    CControlBar::OnMouseMove(flags, point);
}

void CMenuBar::OnTimer(UINT_PTR id) {
    if (tracking_ == kHotUnderMouse) {
        CPoint cursor;
        GetCursorPos(&cursor);
        CRect r;
        GetWindowRect(&r);
        // Tests the whole window, gripper included, so the highlight ends and the timer stops only
        // once the cursor is off the bar.
        if (!r.PtInRect(cursor)) {
            UpdateBar(kNone, -1);
            KillTimer(kTimer);
            hotTimer_ = 0;
        }
    }
    CControlBar::OnTimer(id);
}

BOOL CMenuBar::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
    CPoint p;
    GetCursorPos(&p);
    ScreenToClient(&p);
    if (p.x < 0) {  // over the gripper
        ::SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
        return TRUE;
    }
    return CControlBar::OnSetCursor(wnd, hit, message);
}
