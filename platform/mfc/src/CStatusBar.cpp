// Sections: CStatusBarCtrl / making / panes / layout / command-UI / messages
#include "platform/mfc/CStatusBar.h"

#include <algorithm>
#include <string>

#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/MessageMap.h"

// Keeps the status bar's panes in panes_ and copies them to the common control that draws them.
// SetIndicators builds the list; the pane setters and the command-UI pass change it and then go
// through UpdateAllPanes, which turns widths and styles into part edges and texts. Pane queries
// and the window-text messages answer from panes_ rather than from the control. The window has to
// exist before SetIndicators, because the widths are measured in the window's font.
IMPLEMENT_DYNAMIC(CStatusBarCtrl, CWnd)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

namespace {
constexpr int kPaneBorders = 4;   // the control's frame around a pane's text
// Already inside the stored width of a measured pane, unlike kPaneBorders, which UpdateAllPanes
// adds. A width given to SetPaneInfo gets no margin.
constexpr int kTextMargins = 10;  // the text's room inside that frame
}  // namespace

// ---- CStatusBarCtrl ---------------------------------------------------------------------------------------
CString CStatusBarCtrl::GetText(int part, int* type) const {
    const LRESULT info = ::SendMessageW(m_hWnd, SB_GETTEXTLENGTHW, static_cast<WPARAM>(part), 0);
    // One reply carries two numbers: the length in the low word and the drawing type in the high
    // word.
    const int length = LOWORD(static_cast<DWORD>(info));
    if (type) *type = HIWORD(static_cast<DWORD>(info));
    // SB_GETTEXTW is told no buffer size, so the buffer must hold the reported length and the
    // terminator.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    ::SendMessageW(m_hWnd, SB_GETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text.data()));
    // Drops the terminator's slot, so that the string's length counts only text.
    text.resize(std::wcslen(text.c_str()));
    return CString(std::move(text));
}

// ---- making ---------------------------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CStatusBar, CControlBar)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_SETTEXT, &CStatusBar::OnSetText)
ON_MESSAGE(WM_GETTEXT, &CStatusBar::OnGetText)
ON_MESSAGE(WM_GETTEXTLENGTH, &CStatusBar::OnGetTextLength)
END_MESSAGE_MAP()

CStatusBar::CStatusBar() { SetBorders(0, 0, 0, 0); }

// ctrl_ only borrows the bar's handle. It is cleared before ctrl_ is destroyed as a member, so the
// window is left to the bar's own base class.
CStatusBar::~CStatusBar() { ctrl_.m_hWnd = nullptr; }

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id) { return CreateEx(parent, 0, style, id); }

BOOL CStatusBar::CreateEx(CWnd* parent, DWORD ctrlStyle, DWORD style, UINT id) {
    // The frame places the bar: the control neither moves nor sizes itself.
    const DWORD control = ctrlStyle | CCS_NOPARENTALIGN | CCS_NOMOVEY | CCS_NODIVIDER | CCS_NORESIZE;
    if (!CreateBar(STATUSCLASSNAMEW, style | control, parent, id)) return FALSE;
    // Outermost on its edge: the frame lays bars out top of z-order first.
    SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Needed before any measuring: SetIndicators and CalcFixedLayout both ask for this font with
    // WM_GETFONT.
    SetFont(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return TRUE;
}

// The handle is copied again at each call, so the wrapper follows the bar's current window and is
// null while there is none.
CStatusBarCtrl& CStatusBar::GetStatusBarCtrl() const {
    ctrl_.m_hWnd = m_hWnd;  // the same window, not bound twice
    return ctrl_;
}

// ---- panes ---------------------------------------------------------------------------------------------------------
BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
    // Replaces the whole list, so widths and styles set through SetPaneInfo are lost. With a count
    // of 0 the list stays empty and the window-text messages go back to the control.
    panes_.clear();
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
    for (int i = 0; i < count; ++i) {
        // A null ids array makes each pane a separator, to be filled in later through SetPaneInfo.
        Pane pane{ids ? ids[i] : ID_SEPARATOR, SBPS_NORMAL, 0, CString()};
        if (pane.id != ID_SEPARATOR) {
            CString text = AfxLoadString(pane.id);
            // Only the part before the first newline is shown and measured: "CAP\nCaps Lock" gives
            // "CAP".
            if (const int cut = text.Find(L'\n'); cut >= 0) text = text.Left(cut);
            SIZE extent{0, 0};
            ::GetTextExtentPoint32W(dc, text, text.GetLength(), &extent);
            // A text 22 pixels wide is stored as 32; UpdateAllPanes later adds 4 for the frame, so
            // the part takes 36.
            pane.width = extent.cx + kTextMargins;
            pane.text = text;
        } else if (i == 0) {
            // A leading separator becomes the message pane and takes the spare width. A later
            // separator keeps width 0 and the normal style.
            pane.style = SBPS_NOBORDERS | SBPS_STRETCH;
        }
        panes_.push_back(pane);
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    UpdateAllPanes(TRUE, TRUE);
    return TRUE;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
    if (index < 0 || index >= GetCount()) return;
    Pane& pane = panes_[static_cast<size_t>(index)];
    // Compared before the pane is overwritten. Edges depend only on the width and the stretch bit,
    // so other changes resend the texts alone.
    const bool edges = pane.width != width || (pane.style & SBPS_STRETCH) != (style & SBPS_STRETCH);
    pane.id = id;
    pane.style = style;
    pane.width = width;
    UpdateAllPanes(edges, TRUE);
}

// An index out of range leaves the three outputs as they were.
void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const {
    if (index < 0 || index >= GetCount()) return;
    const Pane& pane = panes_[static_cast<size_t>(index)];
    id = pane.id;
    style = pane.style;
    width = pane.width;
}

UINT CStatusBar::GetPaneStyle(int index) const {
    return index >= 0 && index < GetCount() ? panes_[static_cast<size_t>(index)].style : 0;
}

void CStatusBar::SetPaneStyle(int index, UINT style) {
    // The command-UI pass sets the same styles again and again; returning here spares the control
    // a resend each time.
    if (index < 0 || index >= GetCount() || panes_[static_cast<size_t>(index)].style == style) return;
    const bool edges = (panes_[static_cast<size_t>(index)].style ^ style) & SBPS_STRETCH;
    panes_[static_cast<size_t>(index)].style = style;
    UpdateAllPanes(edges, TRUE);
}

BOOL CStatusBar::SetPaneText(int index, LPCWSTR text, BOOL update) {
    if (index < 0 || index >= GetCount()) return FALSE;
    Pane& pane = panes_[static_cast<size_t>(index)];
    if (pane.text == CString(text)) return TRUE;
    pane.text = text;
    // Without update the text waits in panes_ until a later call sends the texts.
    if (update) UpdateAllPanes(FALSE, TRUE);
    return TRUE;
}

CString CStatusBar::GetPaneText(int index) const {
    return index >= 0 && index < GetCount() ? panes_[static_cast<size_t>(index)].text : CString();
}

// The first match wins, so with several separators this finds the leftmost one.
int CStatusBar::CommandToIndex(UINT id) const {
    for (size_t i = 0; i < panes_.size(); ++i)
        if (panes_[i].id == id) return static_cast<int>(i);
    return -1;
}

UINT CStatusBar::GetItemID(int index) const {
    return index >= 0 && index < GetCount() ? panes_[static_cast<size_t>(index)].id : 0;
}

void CStatusBar::GetItemRect(int index, LPRECT rect) const { GetStatusBarCtrl().GetRect(index, rect); }

// ---- layout -------------------------------------------------------------------------------------------------------
CSize CStatusBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    // The control's own height: its font's cell and its frame. Measured on a
    // memory DC: releasing a window's DC puts the window on the screen again,
    // and the frame asks this for every layout.
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
    TEXTMETRICW tm{};
    ::GetTextMetricsW(dc, &tm);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    // A font cell 13 pixels high gives a bar of 21.
    const int height = tm.tmHeight + 8;
    return horz ? CSize(stretch ? 32767 : 0, height) : CSize(height, stretch ? 32767 : 0);
}

void CStatusBar::OnSize(UINT type, int cx, int cy) {
    Default();
    (void)type;
    (void)cx;
    (void)cy;
    // Stretching panes depend on the client width, so the edges are worked out again. The texts
    // stay, as the number of parts is the same.
    UpdateAllPanes(TRUE, FALSE);
}

void CStatusBar::UpdateAllPanes(BOOL edges, BOOL texts) {
    if (!m_hWnd || panes_.empty()) return;
    CStatusBarCtrl& ctrl = GetStatusBarCtrl();
    if (edges) {
        CRect client;
        GetClientRect(&client);
        int fixed = 0, stretchy = 0;
        for (const Pane& p : panes_) {
            if (p.style & SBPS_STRETCH) {
                ++stretchy;
            } else {
                fixed += p.width + kPaneBorders;
            }
        }
        // With a client width of 500, one stretching pane and fixed panes of 50 and 40, fixed is
        // 54 + 44 = 98 and extra is 500 - 98 - 4 = 398. The right edges become 402, 456 and 500.
        // In a narrow window extra stops at 0 instead of going negative.
        const int extra =
            stretchy ? std::max(0, static_cast<int>(client.Width()) - fixed - kPaneBorders * stretchy) / stretchy : 0;
        std::vector<int> rights;
        int x = 0;
        for (const Pane& p : panes_) {
            x += ((p.style & SBPS_STRETCH) ? extra : p.width) + kPaneBorders;
            rights.push_back(x);
        }
        ctrl.SetParts(static_cast<int>(rights.size()), rights.data());
    }
    if (texts) {
        for (size_t i = 0; i < panes_.size(); ++i) {
            const Pane& p = panes_[i];
            int type = 0;
            if (p.style & SBPS_NOBORDERS) type |= static_cast<int>(SBT_NOBORDERS);
            if (p.style & SBPS_POPOUT) type |= static_cast<int>(SBT_POPOUT);
            // A disabled pane is sent as blank while its text stays in panes_, so enabling it
            // brings the text back.
            ctrl.SetText((p.style & SBPS_DISABLED) ? L"" : p.text.GetString(), static_cast<int>(i), type);
        }
    }
}

// ---- command-UI
// -------------------------------------------------------------------------------------------------------
namespace {
// Turns a handler's calls into changes of the pane at m_nIndex. The bar pointer must be set before
// DoUpdate runs.
class CStatusCmdUI : public CCmdUI {
public:
    CStatusBar* bar = nullptr;
    void Enable(BOOL on) override {
        m_bEnableChanged = TRUE;
        const UINT style = bar->GetPaneStyle(static_cast<int>(m_nIndex));
        bar->SetPaneStyle(static_cast<int>(m_nIndex), on ? style & ~SBPS_DISABLED : style | SBPS_DISABLED);
    }
    void SetCheck(int check) override {
        const UINT style = bar->GetPaneStyle(static_cast<int>(m_nIndex));
        // A checked pane is drawn popped out; any nonzero check counts, so 2 looks the same as 1.
        bar->SetPaneStyle(static_cast<int>(m_nIndex), check ? style | SBPS_POPOUT : style & ~SBPS_POPOUT);
    }
    void SetRadio(BOOL on) override { SetCheck(on ? 1 : 0); }
    void SetText(LPCWSTR text) override { bar->SetPaneText(static_cast<int>(m_nIndex), text); }
};
}  // namespace

void CStatusBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
    CStatusCmdUI state;
    state.bar = this;
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(GetCount());
    for (int i = 0; i < GetCount(); ++i) {
        state.m_nIndex = static_cast<UINT>(i);
        state.m_nID = panes_[static_cast<size_t>(i)].id;
        // Panes are never disabled for want of a handler: their text stays.
        state.DoUpdate(target, FALSE);
    }
    (void)disableIfNoHandler;
}

// ---- messages
// ----------------------------------------------------------------------------------------------------------- The
// control paints itself (not the bar's own drawing).
void CStatusBar::OnPaint() { Default(); }
BOOL CStatusBar::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }

LRESULT CStatusBar::OnSetText(WPARAM, LPARAM text) {
    // The window text is that of the first separator pane, or of pane 0 if there is no separator.
    // The control handles the message itself only while there are no panes.
    const int index = CommandToIndex(ID_SEPARATOR);
    if (index < 0 && panes_.empty()) return Default();
    SetPaneText(index < 0 ? 0 : index, reinterpret_cast<LPCWSTR>(text));
    return TRUE;
}

LRESULT CStatusBar::OnGetText(WPARAM size, LPARAM buffer) {
    if (panes_.empty()) return Default();
    // Picks the same pane as OnSetText: a result of -1 becomes 0.
    const int index = std::max(CommandToIndex(ID_SEPARATOR), 0);
    const CString text = GetPaneText(index);
    auto* out = reinterpret_cast<LPWSTR>(buffer);
    // Size 0 has to leave here, because size - 1 is unsigned and would wrap round.
    if (!out || size == 0) return 0;
    // The size includes the terminator: a buffer of 5 receives "Read" from "Ready" and the result
    // is 4.
    const size_t n = std::min<size_t>(static_cast<size_t>(text.GetLength()), size - 1);
    std::wmemcpy(out, text.GetString(), n);
    out[n] = L'\0';
    return static_cast<LRESULT>(n);
}

LRESULT CStatusBar::OnGetTextLength(WPARAM, LPARAM) {
    if (panes_.empty()) return Default();
    // Leaves out the terminator, so a caller needs one character more for WM_GETTEXT.
    return GetPaneText(std::max(CommandToIndex(ID_SEPARATOR), 0)).GetLength();
}
