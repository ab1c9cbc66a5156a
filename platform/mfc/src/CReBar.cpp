/*
 * Hosts a rebar control as a control bar of a frame window. The AddBar overloads describe a band's
 * looks, and AddBand completes the description with the child window, its size and id, moves the
 * child into the rebar and inserts the band. Height then flows back to the frame: CalcFixedLayout
 * reports the control's own height, and a height change notification asks the frame for a new
 * layout.
 */
#include "platform/mfc/CReBar.h"

#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/MessageMap.h"

IMPLEMENT_DYNAMIC(CReBarCtrl, CWnd)
IMPLEMENT_DYNAMIC(CReBar, CControlBar)

BEGIN_MESSAGE_MAP(CReBar, CControlBar)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_NOTIFY_REFLECT_EX(RBN_HEIGHTCHANGE, &CReBar::OnHeightChangeReflect)
END_MESSAGE_MAP()

CReBar::CReBar() { SetBorders(0, 0, 0, 0); }
// The control object only borrows the window handle, so it is emptied before that member is
// destroyed.
CReBar::~CReBar() { ctrl_.m_hWnd = nullptr; }

BOOL CReBar::Create(CWnd* parent, DWORD ctrlStyle, DWORD style, UINT id) {
    // These styles stop the control from placing and sizing itself along the parent's edge, which
    // is the frame layout's job.
    const DWORD control = ctrlStyle | CCS_NOPARENTALIGN | CCS_NODIVIDER | CCS_NORESIZE;
    return CreateBar(REBARCLASSNAMEW, style | control, parent, id);
}

CReBarCtrl& CReBar::GetReBarCtrl() const {
    ctrl_.m_hWnd = m_hWnd;  // the same window, not bound twice
    return ctrl_;
}

BOOL CReBar::AddBand(CWnd* bar, REBARBANDINFOW& band) {
    if (!bar || !bar->m_hWnd) return FALSE;
    CSize size;
    if (auto* controlBar = dynamic_cast<CControlBar*>(bar)) {
        // A bar inside a band is laid out by the rebar, not by the frame.
        size = controlBar->CalcFixedLayout(FALSE, TRUE);
        // All alignment bits are cleared first, so that top is the only one left.
        controlBar->m_dwStyle &= ~CBRS_ALIGN_ANY;
        controlBar->m_dwStyle |= CBRS_ALIGN_TOP;
    } else {
        CRect r;
        bar->GetWindowRect(&r);
        size = r.Size();
    }
    ::SetParent(bar->m_hWnd, m_hWnd);
    band.cbSize = sizeof band;
    // Bits are added to the mask, not assigned, to keep the text, colour or background the caller
    // has already asked for.
    band.fMask |= RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE | RBBIM_ID;
    band.hwndChild = bar->m_hWnd;
    band.cxMinChild = static_cast<UINT>(size.cx);
    band.cyMinChild = static_cast<UINT>(size.cy);
    band.cx = static_cast<UINT>(size.cx);
    band.wID = static_cast<UINT>(bar->GetDlgCtrlID());
    // Index -1 puts the band at the end.
    if (!GetReBarCtrl().InsertBand(static_cast<UINT>(-1), &band)) return FALSE;
    // A new band can change the rebar's height, so the frame lays out its children again.
    if (CFrameWnd* frame = GetDockingFrame()) frame->RecalcLayout();
    return TRUE;
}

BOOL CReBar::AddBar(CWnd* bar, LPCWSTR text, CBitmap* background, DWORD style) {
    REBARBANDINFOW band{};
    band.fStyle = style;
    if (text) {
        band.fMask |= RBBIM_TEXT;
        // The structure wants a writable pointer, but inserting a band only reads the text.
        band.lpText = const_cast<LPWSTR>(text);
    }
    if (background && background->m_hObject) {
        band.fMask |= RBBIM_BACKGROUND;
        band.hbmBack = *background;
    }
    return AddBand(bar, band);
}

BOOL CReBar::AddBar(CWnd* bar, COLORREF foreground, COLORREF background, LPCWSTR text, DWORD style) {
    REBARBANDINFOW band{};
    band.fStyle = style;
    band.fMask = RBBIM_COLORS;
    band.clrFore = foreground;
    band.clrBack = background;
    if (text) {
        band.fMask |= RBBIM_TEXT;
        band.lpText = const_cast<LPWSTR>(text);
    }
    return AddBand(bar, band);
}

CSize CReBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    const int height = static_cast<int>(GetReBarCtrl().GetBarHeight());
    // The control knows only its height; the other side is either as long as possible or 0. At
    // height 28, a stretched horizontal bar asks for 32767 by 28.
    return horz ? CSize(stretch ? 32767 : 0, height) : CSize(height, stretch ? 32767 : 0);
}

// The control paints itself, so painting and erasing go to its own window procedure.
void CReBar::OnPaint() { Default(); }
BOOL CReBar::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }

BOOL CReBar::OnHeightChangeReflect(NMHDR*, LRESULT* result) {
    // A new height of the bands is a new layout of the frame.
    if (CFrameWnd* frame = GetDockingFrame()) frame->DelayRecalcLayout();
    *result = 0;
    // FALSE lets the notification go on to the parent as well.
    return FALSE;
}
