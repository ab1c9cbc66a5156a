// Sections: the slide-out window / CAutoHideBar / CAutoHideFrame
#include "platform/mfc/docking/CAutoHideFrame.h"

#include <algorithm>

#include "platform/mfc/CDC.h"
#include "platform/mfc/MessageMap.h"
#include "platform/mfc/docking/src/docking_paint.h"

// Moves the pages of a docked bar between three parents: the bar itself, the frame (hidden, while
// only a tab stands for the page) and a slide-out window over the view. The frame maps an edge to
// its strip, the strip keeps the list of tabs, and the slide-out window, made on first use, runs
// the motion and the mouse watch from its own timers. The strip does not record which page is out
// but asks that window. At the end the frame destroys the strips, and each strip its slide-out
// window, before the base frame's handler runs.
IMPLEMENT_DYNAMIC(CAutoHideBar, CControlBar)
IMPLEMENT_DYNCREATE(CAutoHideFrame, CFrameWnd)

namespace {
constexpr int kStrip = 24;    // a strip's thickness while it holds pages
constexpr int kCaption = 20;  // the slid-out page's title strip
constexpr UINT_PTR kAnimate = 1;
constexpr UINT_PTR kWatch = 2;
constexpr UINT kAnimateMs = 15;
constexpr int kAnimateSteps = 6;
constexpr UINT kWatchMs = 100;
// Counted in kWatch ticks: 8 ticks of 100 ms are about 0.8 s.
constexpr int kAwayTicks = 8;  // mouse away and focus elsewhere this long: back in

// The index into CAutoHideFrame::strips_. Other style bits are masked off first; a style that
// names no single edge gives -1, which callers must check before indexing.
int EdgeIndex(DWORD align) {
    switch (align & CBRS_ALIGN_ANY) {
    case CBRS_ALIGN_TOP: return 0;
    case CBRS_ALIGN_BOTTOM: return 1;
    case CBRS_ALIGN_LEFT: return 2;
    case CBRS_ALIGN_RIGHT: return 3;
    default: return -1;
    }
}
}  // namespace

// ---- the slide-out window -----------------------------------------------------------------------------------
// A child of the frame above the view, beside its strip, holding the page
// that is out.
class CAutoHideSlideWnd : public CWnd {
public:
    explicit CAutoHideSlideWnd(CAutoHideBar* strip) : strip_(strip) {}

    BOOL Make(CFrameWnd* frame) {
        return CreateEx(0, kdx::mfc::kControlBarClass, L"", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                        CRect(0, 0, 0, 0), frame, 0);
    }
    // Also serves a window that is already out. A different page is parked first, and extent_ is
    // kept, so the new page takes over at the current width instead of starting from nothing.
    // Clearing closing_ turns a page that is on its way back around where it stands.
    void Open(int index) {
        const CAutoHideBar::Item& item = strip_->GetItem(index);
        if (pane_ && pane_ != item.pane) Park();
        pane_ = item.pane;
        title_ = item.title;
        from_ = item.from;
        target_ = 200;
        // The page comes out as wide (left, right) or as high (top, bottom) as its bar was when
        // docked; 200 serves a page without a bar.
        if (from_) target_ = (strip_->Align() & CBRS_ORIENT_VERT) ? from_->m_szVert.cx : from_->m_szHorz.cy;
        // Leaves room for the caption and a little more: a bar size of 15 becomes 30.
        target_ = std::max(target_, kCaption + 10);
        closing_ = false;
        away_ = 0;
        ::SetParent(pane_->m_hWnd, m_hWnd);
        Place();
        SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        SetTimer(kAnimate, kAnimateMs);
        SetTimer(kWatch, kWatchMs);
    }
    // With animation this only turns the motion round; OnTimer calls Finish once nothing is left
    // to show. Without it, or when nothing has come out yet, the page is parked before the call
    // returns, which callers that remove the page or destroy the window rely on.
    void Close(bool animate) {
        if (!pane_) return;
        closing_ = true;
        if (animate && extent_ > 0) {
            SetTimer(kAnimate, kAnimateMs);
            return;
        }
        Finish();
    }
    // Null as soon as the page starts back, though pane_ is still set until Finish. A click on its
    // tab during that time therefore counts as a request to bring it out again.
    CWnd* Pane() const { return closing_ ? nullptr : pane_; }
    bool Moving() const { return pane_ && (closing_ || extent_ < target_); }
    // Beside the strip, across the room the view has.
    void Place() {
        CFrameWnd* frame = strip_->GetDockingFrame();
        if (!frame || !pane_) return;
        CRect rest;
        // reposQuery moves nothing; it only yields the rectangle the bars leave to the view, and
        // the strip itself is already taken off it.
        frame->RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST, reposQuery, &rest);
        const int e = std::max(extent_, 0);
        CRect r = rest;
        switch (strip_->Align()) {
        case CBRS_ALIGN_LEFT: r.right = r.left + e; break;
        case CBRS_ALIGN_RIGHT: r.left = r.right - e; break;
        case CBRS_ALIGN_TOP: r.bottom = r.top + e; break;
        default: r.top = r.bottom - e; break;
        }
        SetWindowPos(static_cast<HWND>(nullptr), r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        // The page keeps its full size; the window shows the part that is out.
        CRect inside(0, kCaption, 0, 0);
        const bool vert = (strip_->Align() & CBRS_ORIENT_VERT) != 0;
        inside.right = vert ? target_ : rest.Width();
        inside.bottom = vert ? rest.Height() : target_;
        // Right and bottom strips grow towards the left or top, so the page is shifted back by the
        // part still hidden. With target_ 200 and 66 pixels out the offset is -134: the page stays
        // put on the screen at its final place while the window uncovers it.
        if (strip_->Align() == CBRS_ALIGN_RIGHT) inside.OffsetRect(e - target_, 0);
        if (strip_->Align() == CBRS_ALIGN_BOTTOM) inside.OffsetRect(0, e - target_);
        pane_->SetWindowPos(static_cast<HWND>(nullptr), inside.left, inside.top, inside.Width(),
                            std::max<LONG>(inside.Height() - kCaption, 0),
                            SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        Invalidate();
    }

protected:
    // Used both to draw the pin and to test clicks, so the two agree. In a client area 200 wide it
    // spans 182 to 196 across and 3 to 17 down, inside the 20 pixel caption.
    CRect UnpinRect() const {
        CRect client;
        GetClientRect(&client);
        return CRect(client.right - 18, 3, client.right - 4, 17);
    }
    void OnTimer(UINT_PTR id) override {
        if (id == kAnimate) {
            // For target_ 200 the step is 33: six ticks reach 198 and the seventh is cut to 200,
            // about 105 ms in all. The lower bound of 1 keeps the motion from standing still on
            // tiny targets.
            const int step = std::max(target_ / kAnimateSteps, 1);
            extent_ = closing_ ? extent_ - step : std::min(target_, extent_ + step);
            if (closing_ && extent_ <= 0) {
                Finish();
                return;
            }
            Place();
            // Only the motion timer stops here; the watch timer runs on until Finish.
            if (!closing_ && extent_ >= target_) KillTimer(kAnimate);
        } else if (id == kWatch && !closing_) {
            // Away from the page and its strip, with the focus elsewhere: back in.
            CPoint p;
            ::GetCursorPos(&p);
            CRect mine, strip;
            GetWindowRect(&mine);
            strip_->GetWindowRect(&strip);
            const HWND focus = ::GetFocus();
            // Focus in the page or in one of its children counts as being inside, so a page being
            // typed in stays out wherever the mouse is. One tick inside starts the count again
            // from 0.
            const bool inside = mine.PtInRect(p) || strip.PtInRect(p) || (focus && ::IsChild(m_hWnd, focus));
            away_ = inside ? 0 : away_ + 1;
            if (away_ >= kAwayTicks) Close(true);
        }
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_PAINT: {
            CPaintDC dc(this);
            CRect client;
            GetClientRect(&client);
            CRect caption(client.left, client.top, client.right, client.top + kCaption);
            kdx::mfc::docking::DrawCaption(&dc, caption, title_, true);
            kdx::mfc::docking::DrawGlyph(&dc, UnpinRect(), kdx::mfc::docking::Glyph::Unpin, true);
            return 0;
        }
        // Answering 1 tells Windows the background is done, so nothing is erased ahead of
        // WM_PAINT.
        case WM_ERASEBKGND: return 1;
        case WM_COMMAND:
        case WM_NOTIFY: {
            // The page's notifications: the page itself (reflected), else the frame, as when docked.
            LRESULT result = 0;
            if (OnWndMsg(message, wParam, lParam, &result)) return result;
            CFrameWnd* frame = strip_->GetDockingFrame();
            return frame ? frame->SendMessage(message, wParam, lParam) : 0;
        }
        case WM_LBUTTONDOWN:
            // A page without a bar has nothing to dock to, so its click falls through to the
            // default handling. Restoring a page that is out runs Finish, which clears from_ and
            // hides this window but does not destroy it.
            if (UnpinRect().PtInRect(CPoint(lParam)) && from_) {
                // Docked again: the strip gives the bar its pages back.
                if (auto* frame = dynamic_cast<CAutoHideFrame*>(strip_->GetDockingFrame()))
                    frame->RestoreControlBar(from_);
                return 0;
            }
            break;
        default: break;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // The object owns itself and ends with its window. The strip's pointer is cleared only if it
    // points here: when Make fails the strip has not stored it yet.
    void PostNcDestroy() override {
        if (strip_ && strip_->slide_ == this) strip_->slide_ = nullptr;
        delete this;
    }

private:
    // The page out of the way: hidden, a child of the frame again.
    void Park() {
        if (!pane_ || !pane_->m_hWnd) return;
        pane_->ShowWindow(SW_HIDE);
        if (CFrameWnd* frame = strip_->GetDockingFrame()) ::SetParent(pane_->m_hWnd, frame->m_hWnd);
    }
    // Park needs pane_, so it runs before the fields are cleared. The window is only hidden, ready
    // for the next Open, and the strip is redrawn because its tab no longer shows as the active
    // one.
    void Finish() {
        KillTimer(kAnimate);
        KillTimer(kWatch);
        Park();
        pane_ = nullptr;
        from_ = nullptr;
        extent_ = 0;
        closing_ = false;
        ShowWindow(SW_HIDE);
        strip_->Invalidate();
    }

    // Not owned; it must outlive this window, which the strip ensures by destroying the window in
    // its OnDestroy.
    CAutoHideBar* strip_;
    CWnd* pane_ = nullptr;
    CSizingControlBar* from_ = nullptr;
    CString title_;
    // Pixels showing now, pixels when fully out, and watch ticks in a row spent away.
    int extent_ = 0, target_ = 0, away_ = 0;
    bool closing_ = false;
};

// ---- CAutoHideBar -------------------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CAutoHideBar, CControlBar)
ON_WM_LBUTTONDOWN()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CAutoHideBar::CAutoHideBar() { SetBorders(0, 0, 0, 0); }

CAutoHideBar::~CAutoHideBar() = default;

// The edge lives in the style bits alone; Align() reads it back from there.
BOOL CAutoHideBar::Create(CFrameWnd* frame, DWORD align, UINT id) {
    return CreateBar(nullptr, WS_CHILD | WS_VISIBLE | (align & CBRS_ALIGN_ANY), frame, id);
}

int CAutoHideBar::FindPane(CWnd* pane) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].pane == pane) return static_cast<int>(i);
    return -1;
}

// Null panes and panes already on the strip are ignored. The strip is not laid out here: the first
// page changes its thickness from 0 to 24 only at the frame's next RecalcLayout, which
// AutoHideControlBar calls after adding its pages.
void CAutoHideBar::AddItem(const Item& item) {
    if (!item.pane || HasPane(item.pane)) return;
    items_.push_back(item);
    // Hidden in the frame until it slides out.
    item.pane->ShowWindow(SW_HIDE);
    if (CFrameWnd* frame = GetDockingFrame()) ::SetParent(item.pane->m_hWnd, frame->m_hWnd);
    Invalidate();
}

BOOL CAutoHideBar::RemoveItem(CWnd* pane) {
    const int index = FindPane(pane);
    if (index < 0) return FALSE;
    // A page that is out is parked at once, without animation, so that the caller can give it a
    // new parent straight away.
    if (slide_ && slide_->Pane() == pane) slide_->Close(false);
    items_.erase(items_.begin() + index);
    Invalidate();
    return TRUE;
}

BOOL CAutoHideBar::SlideOut(CWnd* pane) {
    const int index = FindPane(pane);
    if (index < 0) return FALSE;
    // One page out at a time in the whole frame.
    if (auto* frame = dynamic_cast<CAutoHideFrame*>(GetDockingFrame())) {
        for (DWORD align : {CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT}) {
            CAutoHideBar* other = frame->GetAutoHideBar(align);
            // Without animation, so the other page is gone before this one starts to move.
            if (other && other != this && other->IsSlidOut()) other->SlideIn(FALSE);
        }
    }
    if (!slide_) {
        auto* slide = new CAutoHideSlideWnd(this);
        if (!slide->Make(GetDockingFrame())) return FALSE;  // deleted itself
        // Stored only after the window exists, so a failed Make leaves slide_ null and the next
        // call tries again.
        slide_ = slide;
    }
    slide_->Open(index);
    return TRUE;
}

void CAutoHideBar::SlideIn(BOOL animate) {
    if (slide_) slide_->Close(animate != FALSE);
}

void CAutoHideBar::RecalcSlide() {
    // A page on its way back is left out; its next timer tick places it by the new layout anyway.
    if (slide_ && slide_->Pane()) slide_->Place();
}

BOOL CAutoHideBar::IsSlidOut() const { return slide_ && slide_->Pane() != nullptr; }
BOOL CAutoHideBar::IsSliding() const { return slide_ && slide_->Moving(); }
CWnd* CAutoHideBar::GetSlidPane() const { return slide_ ? slide_->Pane() : nullptr; }

CSize CAutoHideBar::CalcFixedLayout(BOOL, BOOL horz) {
    const int t = items_.empty() ? 0 : kStrip;
    // The large length asks for the whole edge; only the thickness depends on the pages.
    return horz ? CSize(32767, t) : CSize(t, 32767);
}

// Each tab starts where the one before ends, so the walk begins at tab 0 every time. Painting and
// clicks both use this result and so agree. An index out of range gives an empty rectangle, which
// contains no point.
CRect CAutoHideBar::TabRect(int index) const {
    if (index < 0 || index >= GetItemCount()) return CRect();
    CRect client;
    GetClientRect(&client);
    const bool vert = (Align() & CBRS_ORIENT_VERT) != 0;
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm{};
    ::GetTextMetricsW(dc, &tm);
    int at = 2;
    CRect tab;
    for (int i = 0; i <= index; ++i) {
        const CString& title = items_[static_cast<size_t>(i)].title;
        SIZE extent{0, 0};
        ::GetTextExtentPoint32W(dc, title, title.GetLength(), &extent);
        // A tab on a vertical strip gets one text line of height per character: four characters at
        // a line height of 13 make 4 * 13 + 10 = 62, so the first tab spans 2 to 64 and the next
        // starts at 66. An empty title counts as one character and can still be clicked.
        const int length = vert ? tm.tmHeight * std::max(title.GetLength(), 1) + 10 : extent.cx + 16;
        tab = vert ? CRect(client.left, at, client.right, at + length)
                   : CRect(at, client.top, at + length, client.bottom);
        at += length + 2;
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    return tab;
}

void CAutoHideBar::DoPaint(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, afxData.clrBtnFace());
    const bool vert = (Align() & CBRS_ORIENT_VERT) != 0;
    CWnd* out = GetSlidPane();
    for (int i = 0; i < GetItemCount(); ++i) {
        const Item& item = items_[static_cast<size_t>(i)];
        // The picture list belongs to the bar the page came from, so that bar must live as long as
        // its tabs do. When nothing is out, `out` is null and matches no tab, since AddItem
        // refuses null panes.
        kdx::mfc::docking::DrawTab(dc, TabRect(i), item.title, item.from ? item.from->GetImageList() : nullptr,
                                   item.image, item.pane == out, vert);
    }
}

void CAutoHideBar::OnLButtonDown(UINT flags, CPoint point) {
    for (int i = 0; i < GetItemCount(); ++i) {
        if (!TabRect(i).PtInRect(point)) continue;
        CWnd* pane = items_[static_cast<size_t>(i)].pane;
        // The page that is out goes back in; another one comes out.
        if (GetSlidPane() == pane) {
            SlideIn();
        } else {
            SlideOut(pane);
        }
        return;
    }
    CControlBar::OnLButtonDown(flags, point);
}

void CAutoHideBar::OnDestroy() {
    if (slide_) {
        // Parks the page first; otherwise it would be destroyed as a child of the slide-out
        // window.
        slide_->Close(false);
        slide_->DestroyWindow();
        slide_ = nullptr;
    }
    items_.clear();
    CControlBar::OnDestroy();
}

// ---- CAutoHideFrame ---------------------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CAutoHideFrame, CFrameWnd)
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CAutoHideFrame::CreateAutoHideBars() {
    // The rows must stay in the order of EdgeIndex (top, bottom, left, right), because strips_ is
    // filled by row and read by EdgeIndex.
    static const struct {
        DWORD align;
        UINT id;
    } kStrips[4] = {{CBRS_ALIGN_TOP, AFX_IDW_AUTOHIDE_TOP},
                    {CBRS_ALIGN_BOTTOM, AFX_IDW_AUTOHIDE_BOTTOM},
                    {CBRS_ALIGN_LEFT, AFX_IDW_AUTOHIDE_LEFT},
                    {CBRS_ALIGN_RIGHT, AFX_IDW_AUTOHIDE_RIGHT}};
    for (int i = 0; i < 4; ++i) {
        // A repeated call makes only the strips that are not there yet.
        if (strips_[i]) continue;
        auto* strip = new CAutoHideBar;
        // The strip deletes itself with its window, so strips_ must not be used once the window is
        // gone; OnDestroy nulls each entry for that reason.
        strip->m_bAutoDelete = TRUE;
        if (!strip->Create(this, kStrips[i].align, kStrips[i].id)) {
            delete strip;
            return FALSE;
        }
        strips_[i] = strip;
    }
    RecalcLayout();
    return TRUE;
}

CAutoHideBar* CAutoHideFrame::GetAutoHideBar(DWORD align) const {
    const int i = EdgeIndex(align);
    return i < 0 ? nullptr : strips_[i];
}

CAutoHideBar* CAutoHideFrame::FindAutoHideBar(CWnd* pane) const {
    for (CAutoHideBar* strip : strips_)
        if (strip && strip->HasPane(pane)) return strip;
    return nullptr;
}

BOOL CAutoHideFrame::AutoHideControlBar(CSizingControlBar* bar) {
    // Only a docked bar has an edge, and so a strip to go to.
    if (!bar || !bar->m_hWnd || bar->IsFloating() || !bar->m_pDockBar) return FALSE;
    CAutoHideBar* strip = GetAutoHideBar(bar->m_dwStyle & CBRS_ALIGN_ANY);
    if (!strip) return FALSE;
    // Noted while the bar is still docked, as RestoreControlBar may need it to dock the bar again.
    bar->m_lastDockId = static_cast<UINT>(bar->m_pDockBar->GetDlgCtrlID());
    while (bar->GetPageCount() > 0) {
        // Page 0 is taken each time because the rest move up, which keeps their order on the
        // strip. Title and image are copied before RemovePage drops them.
        CAutoHideBar::Item item{bar->GetPage(0), bar->GetPageTitle(0), bar->GetPageImage(0), bar};
        bar->RemovePage(0);
        strip->AddItem(item);
    }
    ShowControlBar(bar, FALSE, FALSE);
    RecalcLayout();
    return TRUE;
}

// Looks through every strip for items that name this bar, and answers FALSE when there are none.
// The pages return in tab order and the first becomes the active one, whichever was active before.
BOOL CAutoHideFrame::RestoreControlBar(CSizingControlBar* bar) {
    if (!bar || !bar->m_hWnd) return FALSE;
    bool any = false;
    for (CAutoHideBar* strip : strips_) {
        if (!strip) continue;
        for (int i = 0; i < strip->GetItemCount();) {
            // A copy, because RemoveItem erases the entry. The index stays after a removal, as the
            // next item moves into its place: of A and B from this bar and C from another, A and B
            // both go at index 0, and only C advances it.
            const CAutoHideBar::Item item = strip->GetItem(i);
            if (item.from != bar) {
                ++i;
                continue;
            }
            strip->RemoveItem(item.pane);
            bar->AddPage(item.pane, item.title, item.image);
            any = true;
        }
    }
    if (!any) return FALSE;
    bar->SetActivePage(0);
    if (!bar->m_pDockBar) DockControlBar(bar, bar->m_lastDockId);
    ShowControlBar(bar, TRUE, FALSE);
    return TRUE;
}

void CAutoHideFrame::RecalcLayout(BOOL notify) {
    // The base class places the bars first, since Place measures the room they leave.
    CFrameWnd::RecalcLayout(notify);
    for (CAutoHideBar* strip : strips_)
        if (strip && strip->m_hWnd) strip->RecalcSlide();
}

BOOL CAutoHideFrame::SlideOut(CWnd* pane) {
    CAutoHideBar* strip = FindAutoHideBar(pane);
    return strip ? strip->SlideOut(pane) : FALSE;
}

void CAutoHideFrame::OnDestroy() {
    // WM_DESTROY reaches the frame before its child windows go, so the strips can still hand their
    // pages back to it.
    for (CAutoHideBar*& strip : strips_) {
        if (strip && strip->m_hWnd) strip->DestroyWindow();  // deletes itself
        strip = nullptr;
    }
    CFrameWnd::OnDestroy();
}
