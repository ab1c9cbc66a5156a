// Sections: making / pages / layout / parts / drawing / mouse
#include "platform/mfc/docking/CSizingControlBar.h"

#include <algorithm>

#include "platform/mfc/CDC.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/MessageMap.h"
#include "platform/mfc/docking/CAutoHideFrame.h"
#include "platform/mfc/docking/src/docking_paint.h"

// Gives a docked tool window its splitter, caption buttons and page tabs, and lets the user resize
// it. PartRect is the one source of geometry: RecalcPages, HitTest and DoPaint all ask it, so what
// is drawn, clicked and filled by a page agrees. The pages share active_, the index of the shown
// one or -1. Dragging the splitter changes m_szVert or m_szHorz, which CalcDynamicLayout hands
// back when the frame lays out again, and OnSize then refits the pages. Create has to come before
// AddPage, since panes become children of the bar's window.
IMPLEMENT_DYNAMIC(CSizingControlBar, CControlBar)

namespace {
constexpr int kEdge = 5;      // the splitter at the inner side
constexpr int kCaption = 20;  // the title strip
constexpr int kTabs = 24;     // the page tabs (two or more pages)
constexpr int kMaxTab = 140;
}  // namespace

BEGIN_MESSAGE_MAP(CSizingControlBar, CControlBar)
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_SETCURSOR()
ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

// ---- making -------------------------------------------------------------------------------------------
CSizingControlBar::CSizingControlBar() { SetBorders(0, 0, 0, 0); }

CSizingControlBar::~CSizingControlBar() = default;

BOOL CSizingControlBar::Create(LPCWSTR title, CWnd* parent, CSize sizeDefault, BOOL hasGripper, UINT id, DWORD style) {
    m_szHorz = m_szVert = m_szFloat = sizeDefault;
    // The caption (with its buttons) stands in for the grip.
    caption_ = hasGripper != FALSE;
    style &= ~CBRS_GRIPPER;
    if (!CreateBar(nullptr, style | WS_CLIPCHILDREN, parent, id)) return FALSE;
    SetWindowText(title ? title : L"");
    return TRUE;
}

// ---- pages ------------------------------------------------------------------------------------------------
int CSizingControlBar::AddPage(CWnd* pane, LPCWSTR title, int image) {
    // Refuses a null pane, one without a window and one that is already a page.
    if (!pane || !pane->m_hWnd || FindPage(pane) >= 0) return -1;
    // Only the pointer is kept, so the pane object must outlive its page.
    pages_.push_back(Page{pane, CString(title), image});
    // The style changes before SetParent, because Windows expects a window to be WS_CHILD and not
    // WS_POPUP by the time it gets a parent.
    CWnd::ModifyStyle(pane->m_hWnd, WS_POPUP | WS_CAPTION | WS_THICKFRAME, WS_CHILD, 0);
    ::SetParent(pane->m_hWnd, m_hWnd);
    pane->ShowWindow(SW_HIDE);
    // With nothing active, page 0 is shown; a later page stays hidden until it is selected.
    if (active_ < 0) active_ = 0;
    RecalcPages();
    Invalidate();
    return GetPageCount() - 1;
}

BOOL CSizingControlBar::RemovePage(int index) {
    if (index < 0 || index >= GetPageCount()) return FALSE;
    CWnd* pane = pages_[static_cast<size_t>(index)].wnd;
    pages_.erase(pages_.begin() + index);
    if (pane->m_hWnd) {
        pane->ShowWindow(SW_HIDE);
        // The window outlives the page: it goes back to the frame.
        if (CFrameWnd* frame = GetDockingFrame(); frame && frame->m_hWnd) ::SetParent(pane->m_hWnd, frame->m_hWnd);
    }
    // Keeps the selection on the same page or its neighbour. With three pages and page 1 active,
    // removing 1 leaves the former page 2 active at index 1, and removing 0 moves active_ to 0.
    // With page 2 active, removing it gives min(2, 1) = 1.
    if (active_ == index) {
        active_ = pages_.empty() ? -1 : std::min(index, GetPageCount() - 1);
    } else if (active_ > index) {
        --active_;
    }
    RecalcPages();
    Invalidate();
    return TRUE;
}

BOOL CSizingControlBar::RemovePage(CWnd* pane) { return RemovePage(FindPage(pane)); }

// An index out of range clears the selection, and RecalcPages then hides every page.
void CSizingControlBar::SetActivePage(int index) {
    active_ = index >= 0 && index < GetPageCount() ? index : -1;
    RecalcPages();
    Invalidate();
}

CWnd* CSizingControlBar::GetActivePage() const {
    return active_ >= 0 ? pages_[static_cast<size_t>(active_)].wnd : nullptr;
}

CWnd* CSizingControlBar::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? pages_[static_cast<size_t>(index)].wnd : nullptr;
}

CString CSizingControlBar::GetPageTitle(int index) const {
    return index >= 0 && index < GetPageCount() ? pages_[static_cast<size_t>(index)].title : CString();
}

int CSizingControlBar::GetPageImage(int index) const {
    return index >= 0 && index < GetPageCount() ? pages_[static_cast<size_t>(index)].image : -1;
}

int CSizingControlBar::FindPage(CWnd* pane) const {
    for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i].wnd == pane) return static_cast<int>(i);
    return -1;
}

// ---- layout ------------------------------------------------------------------------------------------------
CSize CSizingControlBar::CalcDynamicLayout(int, DWORD mode) {
    // The thickness comes from the stored size; along the edge a stretched bar asks for 32767 and
    // the caller fits it to the room there is. Modes without a dock bit, such as those CDockBar
    // uses for floating bars, get m_szFloat.
    const bool stretch = (mode & LM_STRETCH) != 0;
    if (mode & LM_VERTDOCK) return CSize(m_szVert.cx, stretch ? 32767 : m_szVert.cy);
    if (mode & LM_HORZDOCK) return CSize(stretch ? 32767 : m_szHorz.cx, m_szHorz.cy);
    return m_szFloat;
}

CSize CSizingControlBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    return CalcDynamicLayout(-1, (stretch ? LM_STRETCH : 0) | (horz ? LM_HORZDOCK : LM_VERTDOCK));
}

void CSizingControlBar::OnUpdateCmdUI(CFrameWnd*, BOOL) {}

void CSizingControlBar::OnSize(UINT type, int cx, int cy) {
    CControlBar::OnSize(type, cx, cy);
    RecalcPages();
    Invalidate();
}

void CSizingControlBar::RecalcPages() {
    if (!m_hWnd) return;
    const CRect area = PartRect(Part::Page);
    for (int i = 0; i < GetPageCount(); ++i) {
        CWnd* pane = pages_[static_cast<size_t>(i)].wnd;
        if (!pane->m_hWnd) continue;
        if (i == active_) {
            pane->SetWindowPos(static_cast<HWND>(nullptr), area.left, area.top, area.Width(), area.Height(),
                               SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        } else if (pane->GetStyle() & WS_VISIBLE) {
            pane->ShowWindow(SW_HIDE);
        }
    }
}

// Zero stands for floating as well as for no edge, and PartRect then gives neither splitter nor
// caption.
DWORD CSizingControlBar::DockedAlign() const { return IsFloating() ? 0 : (m_dwStyle & CBRS_ALIGN_ANY); }

// ---- parts ----------------------------------------------------------------------------------------------------
CRect CSizingControlBar::PartRect(Part part, int tab) const {
    // Carves the client area from the outside in: splitter, caption, tabs, and the rest for the
    // page. A bar 200 by 300 docked left with a caption and two pages has its edge at x 195 to
    // 200, caption at y 0 to 20, tabs at y 276 to 300 and the page from (0, 20) to (195, 276).
    CRect client;
    GetClientRect(&client);
    CRect inner = client;
    CRect edge(0, 0, 0, 0);
    switch (DockedAlign()) {
    case CBRS_ALIGN_LEFT: edge = CRect(client.right - kEdge, client.top, client.right, client.bottom); break;
    case CBRS_ALIGN_RIGHT: edge = CRect(client.left, client.top, client.left + kEdge, client.bottom); break;
    case CBRS_ALIGN_TOP: edge = CRect(client.left, client.bottom - kEdge, client.right, client.bottom); break;
    case CBRS_ALIGN_BOTTOM: edge = CRect(client.left, client.top, client.right, client.top + kEdge); break;
    default: break;
    }
    if (!edge.IsRectEmpty()) {
        if (edge.left > client.left) inner.right = edge.left;
        if (edge.right < client.right) inner.left = edge.right;
        if (edge.top > client.top) inner.bottom = edge.top;
        if (edge.bottom < client.bottom) inner.top = edge.bottom;
    }
    const bool docked = DockedAlign() != 0;
    CRect caption =
        docked && caption_ ? CRect(inner.left, inner.top, inner.right, inner.top + kCaption) : CRect(0, 0, 0, 0);
    // A 14 by 14 box, 4 short of the right end; the pin lies 16 further left, which leaves a gap
    // of 2. DrawCaption keeps 36 free for the pair.
    CRect close(caption.right - 18, caption.top + 3, caption.right - 4, caption.top + 17);
    CRect pin = close;
    pin.OffsetRect(-16, 0);
    const bool canPin = docked && dynamic_cast<CAutoHideFrame*>(GetDockingFrame()) != nullptr;
    // One page needs no tabs: the strip collapses to zero height at the bottom and the page area
    // reaches down to it.
    CRect tabs = GetPageCount() > 1 ? CRect(inner.left, inner.bottom - kTabs, inner.right, inner.bottom)
                                    : CRect(inner.left, inner.bottom, inner.right, inner.bottom);
    switch (part) {
    case Part::Edge: return edge;
    case Part::Caption: return caption;
    case Part::Close: return docked && caption_ ? close : CRect();
    case Part::Pin: return canPin && caption_ ? pin : CRect();
    case Part::Tab: {
        if (GetPageCount() < 2 || tab < 0 || tab >= GetPageCount()) return CRect();
        // Tabs share the width evenly up to kMaxTab: two in 195 get 97 each, two in 400 stop at
        // 140.
        const int w = std::min(kMaxTab, tabs.Width() / GetPageCount());
        return CRect(tabs.left + tab * w, tabs.top, tabs.left + (tab + 1) * w, tabs.bottom);
    }
    // A missing caption is all zeros, so its bottom cannot serve as the page's top; docked at the
    // bottom, the page then starts below the splitter at inner.top.
    case Part::Page: return CRect(inner.left, caption.IsRectNull() ? inner.top : caption.bottom, inner.right, tabs.top);
    default: return CRect();
    }
}

CSizingControlBar::Part CSizingControlBar::HitTest(CPoint p, int* tab) const {
    // Close and Pin lie inside the caption and must be tested before it.
    for (Part part : {Part::Edge, Part::Close, Part::Pin, Part::Caption, Part::Page})
        if (PartRect(part).PtInRect(p)) return part;
    for (int i = 0; i < GetPageCount(); ++i)
        if (PartRect(Part::Tab, i).PtInRect(p)) {
            if (tab) *tab = i;
            return Part::Tab;
        }
    return Part::None;
}

// ---- drawing -------------------------------------------------------------------------------------------------
void CSizingControlBar::DoPaint(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, afxData.clrBtnFace());
    if (CRect edge = PartRect(Part::Edge); !edge.IsRectEmpty()) dc->FillSolidRect(&edge, afxData.clrBtnShadow());
    if (CRect caption = PartRect(Part::Caption); !caption.IsRectEmpty()) {
        const bool focused = ::GetFocus() && (::GetFocus() == m_hWnd || ::IsChild(m_hWnd, ::GetFocus()));
        kdx::mfc::docking::DrawCaption(dc, caption, GetWindowText(), focused);
        if (CRect close = PartRect(Part::Close); !close.IsRectEmpty())
            kdx::mfc::docking::DrawGlyph(dc, close, kdx::mfc::docking::Glyph::Close, focused);
        if (CRect pin = PartRect(Part::Pin); !pin.IsRectEmpty())
            kdx::mfc::docking::DrawGlyph(dc, pin, kdx::mfc::docking::Glyph::Pin, focused);
    }
    // With a single page PartRect returns an empty tab and DrawTab leaves at once.
    for (int i = 0; i < GetPageCount(); ++i)
        kdx::mfc::docking::DrawTab(dc, PartRect(Part::Tab, i), GetPageTitle(i), images_, GetPageImage(i), i == active_,
                                   false);
}

// ---- mouse ---------------------------------------------------------------------------------------------------
void CSizingControlBar::OnLButtonDown(UINT flags, CPoint point) {
    int tab = -1;
    CFrameWnd* frame = GetDockingFrame();
    switch (HitTest(point, &tab)) {
    case Part::Edge:
        tracking_ = true;
        trackStart_ = point;
        // Kept in screen coordinates, because a bar docked right or bottom moves under the mouse
        // while it is resized and client coordinates would move with it.
        ClientToScreen(&trackStart_);
        // Both thicknesses are saved; DockedAlign decides in OnMouseMove which one the drag
        // changes.
        trackSize_ = CSize(m_szVert.cx, m_szHorz.cy);
        SetCapture();
        return;
    case Part::Close:
        if (frame) frame->ShowControlBar(this, FALSE, FALSE);
        return;
    case Part::Pin:
        if (auto* autoHide = dynamic_cast<CAutoHideFrame*>(frame)) autoHide->AutoHideControlBar(this);
        return;
    case Part::Tab: SetActivePage(tab); return;
    default: CControlBar::OnLButtonDown(flags, point);
    }
}

void CSizingControlBar::OnMouseMove(UINT flags, CPoint point) {
    if (!tracking_) {
        CControlBar::OnMouseMove(flags, point);
        return;
    }
    CPoint now = point;
    ClientToScreen(&now);
    const int dx = now.x - trackStart_.x, dy = now.y - trackStart_.y;
    CFrameWnd* frame = GetDockingFrame();
    CRect area(0, 0, 2000, 2000);
    if (frame) frame->GetClientRect(&area);
    // Counts from the size at the start of the drag, so passing a limit and coming back loses
    // nothing. From 200, a move of 30 to the right gives 230 docked left and 170 docked right. The
    // upper limit is half the frame, raised to m_szMin in a small frame, since std::clamp needs
    // its low bound not above its high one.
    switch (DockedAlign()) {
    case CBRS_ALIGN_LEFT:
        m_szVert.cx = std::clamp<LONG>(trackSize_.cx + dx, m_szMin.cx, std::max<LONG>(m_szMin.cx, area.Width() / 2));
        break;
    case CBRS_ALIGN_RIGHT:
        m_szVert.cx = std::clamp<LONG>(trackSize_.cx - dx, m_szMin.cx, std::max<LONG>(m_szMin.cx, area.Width() / 2));
        break;
    case CBRS_ALIGN_TOP:
        m_szHorz.cy = std::clamp<LONG>(trackSize_.cy + dy, m_szMin.cy, std::max<LONG>(m_szMin.cy, area.Height() / 2));
        break;
    case CBRS_ALIGN_BOTTOM:
        m_szHorz.cy = std::clamp<LONG>(trackSize_.cy - dy, m_szMin.cy, std::max<LONG>(m_szMin.cy, area.Height() / 2));
        break;
    default: break;
    }
    if (frame) frame->RecalcLayout();
}

void CSizingControlBar::OnLButtonUp(UINT flags, CPoint point) {
    if (tracking_) {
        // Cleared first, as ReleaseCapture sends WM_CAPTURECHANGED, which comes back through
        // OnCaptureChanged.
        tracking_ = false;
        ::ReleaseCapture();
        return;
    }
    CControlBar::OnLButtonUp(flags, point);
}

void CSizingControlBar::OnCaptureChanged(CWnd* wnd) {
    // Losing the capture for whatever reason ends the drag; the size reached so far stays.
    tracking_ = false;
    CControlBar::OnCaptureChanged(wnd);
}

void CSizingControlBar::OnLButtonDblClk(UINT flags, CPoint point) {
    // The caption exists only while docked, so a double click here floats the bar.
    if (HitTest(point) == Part::Caption) {
        ToggleFloating();
        return;
    }
    CControlBar::OnLButtonDblClk(flags, point);
}

void CSizingControlBar::ToggleFloating() {
    CFrameWnd* frame = GetDockingFrame();
    if (!frame) return;
    if (IsFloating()) {
        frame->DockControlBar(this, m_lastDockId);
        return;
    }
    // Remembered before floating, while m_pDockBar still names the edge; docking again goes to
    // this id.
    if (m_pDockBar) m_lastDockId = static_cast<UINT>(m_pDockBar->GetDlgCtrlID());
    CRect r;
    GetWindowRect(&r);
    frame->FloatControlBar(this, r.TopLeft(), CBRS_ALIGN_TOP);
}

BOOL CSizingControlBar::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    CPoint p;
    ::GetCursorPos(&p);
    ScreenToClient(&p);
    if (hitTest == HTCLIENT && HitTest(p) == Part::Edge) {
        // Splitters of left and right bars move sideways, those of top and bottom bars up and
        // down.
        const bool across = (DockedAlign() & CBRS_ORIENT_VERT) != 0;
        ::SetCursor(::LoadCursorW(nullptr, across ? IDC_SIZEWE : IDC_SIZENS));
        return TRUE;
    }
    return CControlBar::OnSetCursor(wnd, hitTest, message);
}
