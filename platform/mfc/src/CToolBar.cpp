// Sections: making / buttons / layout / command-UI / frame, tips and fly-by
#include "platform/mfc/CToolBar.h"

#include <algorithm>
#include <cwchar>
#include <string>

#include "platform/mfc/CDC.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/MessageMap.h"

// Puts a common toolbar control into a bar that the frame places. The buttons live in the control,
// and the setters and queries reach it through GetToolBarCtrl. Borders and gripper lie outside the
// client area: CalcFixedLayout adds room for them, OnNcCalcSize takes that room from the client
// area and OnNcPaint draws there. Command-UI updates go to the buttons by command id, and mouse
// moves send the frame the command whose help it should show.
IMPLEMENT_DYNAMIC(CToolBarCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

// ---- making ------------------------------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CToolBar, CControlBar)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_NCCALCSIZE()
ON_WM_NCPAINT()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_NOTIFY_REFLECT_EX(TBN_GETINFOTIPW, &CToolBar::OnGetInfoTip)
END_MESSAGE_MAP()

CToolBar::CToolBar() { SetBorders(1, 1, 1, 1); }

// ctrl_ borrows the bar's handle; clearing it first keeps the member's destructor away from a
// window that the base class still has to deal with.
CToolBar::~CToolBar() { ctrl_.m_hWnd = nullptr; }

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id) {
    return CreateEx(parent, TBSTYLE_FLAT, style, CRect(1, 1, 1, 1), id);
}

BOOL CToolBar::CreateEx(CWnd* parent, DWORD ctrlStyle, DWORD style, CRect borders, UINT id) {
    // Comes before CreateBar, so that no frame calculation during creation works with the old
    // borders.
    SetBorders(borders.left, borders.top, borders.right, borders.bottom);
    // The frame places the bar; tips when the bar asks for them.
    DWORD control = ctrlStyle | CCS_NOPARENTALIGN | CCS_NOMOVEY | CCS_NODIVIDER | CCS_NORESIZE;
    // OnGetInfoTip tests the same bit again in m_dwStyle before it supplies a text.
    if (style & CBRS_TOOLTIPS) control |= TBSTYLE_TOOLTIPS;
    if (!CreateBar(TOOLBARCLASSNAMEW, style | control, parent, id)) return FALSE;
    SetFont(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    // The frame around the client area holds borders and gripper.
    SetWindowPos(static_cast<HWND>(nullptr), 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

CToolBarCtrl& CToolBar::GetToolBarCtrl() const {
    ctrl_.m_hWnd = m_hWnd;  // the same window, not bound twice
    return ctrl_;
}

// ---- buttons
// ----------------------------------------------------------------------------------------------------------
void CToolBar::SetSizes(SIZE button, SIZE image) {
    // Call this before SetBitmap, which works out the number of pictures from the button width.
    CToolBarCtrl& ctrl = GetToolBarCtrl();
    ctrl.SetBitmapSize(image);
    ctrl.SetButtonSize(button);
}

void CToolBar::SetHeight(int height) {
    CSize size = GetToolBarCtrl().GetButtonSize();
    GetToolBarCtrl().SetButtonSize(CSize(size.cx, height));
}

BOOL CToolBar::LoadBitmap(UINT id) {
    CBitmap bitmap;
    if (!bitmap.LoadBitmap(id)) return FALSE;
    // Detach gives the handle up, so the local CBitmap does not delete it on return; SetBitmap
    // deletes it once the pictures have been added.
    return SetBitmap(static_cast<HBITMAP>(bitmap.Detach()));
}

BOOL CToolBar::SetBitmap(HBITMAP bitmap) {
    BITMAP bm{};
    // A bitmap refused here is not deleted. Past this point it is, even when adding the pictures
    // fails.
    if (!bitmap || !::GetObjectW(bitmap, sizeof bm, &bm)) return FALSE;
    const CSize button = GetToolBarCtrl().GetButtonSize();
    // As many pictures as the strip holds at the picture width the bar was given.
    const int pictureWidth = std::max<int>(button.cx - 7, 1);
    // A button width of 23 gives pictures of 16, so a strip 160 wide holds 10. Both values are
    // kept at 1 or more, which also avoids a division by zero.
    const int count = std::max<int>(bm.bmWidth / pictureWidth, 1);
    const int first = GetToolBarCtrl().AddBitmap(count, bitmap);
    ::DeleteObject(bitmap);  // the control keeps its own copy of the pictures
    if (first < 0) return FALSE;
    imagesAdded_ += count;
    return TRUE;
}

BOOL CToolBar::SetButtons(const UINT* ids, int count) {
    // The old buttons go first, so the new set replaces them instead of being added behind them.
    CToolBarCtrl& ctrl = GetToolBarCtrl();
    while (ctrl.GetButtonCount() > 0) ctrl.DeleteButton(0);
    std::vector<TBBUTTON> buttons;
    // Moves on only for real buttons: a button, a separator and a button take pictures 0 and 1, so
    // the strip needs no picture for the gap.
    int image = 0;
    for (int i = 0; i < count; ++i) {
        TBBUTTON b{};
        b.fsState = TBSTATE_ENABLED;
        if (!ids || ids[i] == ID_SEPARATOR) {
            b.fsStyle = BTNS_SEP;
            b.iBitmap = 8;  // the gap's width
        } else {
            b.idCommand = static_cast<int>(ids[i]);
            b.fsStyle = BTNS_BUTTON;
            b.iBitmap = image++;
        }
        b.iString = -1;
        buttons.push_back(b);
    }
    // An empty list counts as success without asking the control.
    const BOOL ok = buttons.empty() || ctrl.AddButtons(static_cast<int>(buttons.size()), buttons.data());
    // The bar's length has probably changed, so the frame is asked for a later layout; a bar
    // without a docking frame skips this.
    if (CFrameWnd* frame = GetDockingFrame()) frame->DelayRecalcLayout();
    return ok;
}

int CToolBar::GetCount() const { return GetToolBarCtrl().GetButtonCount(); }

int CToolBar::CommandToIndex(UINT id) const { return GetToolBarCtrl().CommandToIndex(id); }

UINT CToolBar::GetItemID(int index) const {
    TBBUTTON b{};
    if (!GetToolBarCtrl().GetButton(index, &b)) return 0;
    return (b.fsStyle & BTNS_SEP) ? ID_SEPARATOR : static_cast<UINT>(b.idCommand);
}

void CToolBar::GetItemRect(int index, LPRECT rect) const { GetToolBarCtrl().GetItemRect(index, rect); }

// Packs the style into the low word and the state into the high word. With the enabled bit
// flipped, a plain enabled button has 0 in the high word and a disabled one has TBSTATE_ENABLED
// set there.
UINT CToolBar::GetButtonStyle(int index) const {
    TBBUTTON b{};
    if (!GetToolBarCtrl().GetButton(index, &b)) return 0;
    // The enabled bit reads as "disabled" here.
    return MAKELONG(b.fsStyle, (b.fsState ^ TBSTATE_ENABLED));
}

void CToolBar::SetButtonStyle(int index, UINT style) {
    TBBUTTON b{};
    CToolBarCtrl& ctrl = GetToolBarCtrl();
    if (!ctrl.GetButton(index, &b)) return;
    TBBUTTONINFOW info{};
    info.cbSize = sizeof info;
    // TBIF_BYINDEX makes the control read the first argument as a position; without it the number
    // would be taken for a command id.
    info.dwMask = TBIF_STYLE | TBIF_STATE | TBIF_BYINDEX;
    info.fsStyle = static_cast<BYTE>(LOWORD(style));
    // Flips the enabled bit back, so a value from GetButtonStyle can be passed in unchanged.
    info.fsState = static_cast<BYTE>(HIWORD(style) ^ TBSTATE_ENABLED);
    ctrl.SetButtonInfo(index, &info);
}

// The outputs stay untouched if there is no such button.
void CToolBar::GetButtonInfo(int index, UINT& id, UINT& style, int& image) const {
    TBBUTTON b{};
    if (!GetToolBarCtrl().GetButton(index, &b)) return;
    id = static_cast<UINT>(b.idCommand);
    style = GetButtonStyle(index);
    image = b.iBitmap;
}

void CToolBar::SetButtonInfo(int index, UINT id, UINT style, int image) {
    TBBUTTONINFOW info{};
    info.cbSize = sizeof info;
    // The mask leaves out TBIF_TEXT, so the button keeps its caption.
    info.dwMask = TBIF_COMMAND | TBIF_STYLE | TBIF_STATE | TBIF_IMAGE | TBIF_BYINDEX;
    info.idCommand = static_cast<int>(id);
    info.fsStyle = static_cast<BYTE>(LOWORD(style));
    info.fsState = static_cast<BYTE>(HIWORD(style) ^ TBSTATE_ENABLED);
    info.iImage = image;
    GetToolBarCtrl().SetButtonInfo(index, &info);
}

BOOL CToolBar::SetButtonText(int index, LPCWSTR text) {
    TBBUTTONINFOW info{};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_TEXT | TBIF_BYINDEX;
    // The structure serves reading and writing alike, hence the non-const pointer; setting a text
    // only reads through it.
    info.pszText = const_cast<LPWSTR>(text);
    return GetToolBarCtrl().SetButtonInfo(index, &info);
}

CString CToolBar::GetButtonText(int index) const {
    // Starts out zeroed, so a failed query gives an empty string. At most 255 characters come
    // back.
    wchar_t text[256] = {};
    TBBUTTONINFOW info{};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_TEXT | TBIF_BYINDEX;
    info.pszText = text;
    info.cchText = 256;
    GetToolBarCtrl().GetButtonInfo(index, &info);
    return CString(text);
}

// ---- layout
// --------------------------------------------------------------------------------------------------------------
CSize CToolBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    CToolBarCtrl& ctrl = GetToolBarCtrl();
    const CSize button = ctrl.GetButtonSize();
    int length = 0;
    if (const int n = ctrl.GetButtonCount(); n > 0) {
        CRect last;
        // The last button's right edge is the length of the whole row; without buttons the length
        // stays 0.
        ctrl.GetItemRect(n - 1, &last);
        length = last.right;
    }
    // The client area's buttons and the frame's borders and gripper.
    CRect inside(0, 0, 0, 0);
    // Starting from an empty rectangle, the result is a set of insets with negative right and
    // bottom. An inset of 1 on each side gives a Height of -2, so subtracting it makes a 22-pixel
    // button need 24.
    CalcInsideRect(inside, horz);
    const int across = button.cy - inside.Height();
    const int along = length - inside.Width();
    if (horz) return CSize(stretch ? 32767 : along, across);
    return CSize(across, stretch ? 32767 : along);
}

CSize CToolBar::CalcDynamicLayout(int, DWORD mode) {
    // Lays the bar out horizontally unless LM_VERTDOCK is given without either of the horizontal
    // flags. The requested length is not used.
    return CalcFixedLayout((mode & LM_STRETCH) != 0, (mode & (LM_HORZ | LM_HORZDOCK)) != 0 || !(mode & LM_VERTDOCK));
}

void CToolBar::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS* params) {
    // The first rectangle is the window's in both forms of the message.
    CRect& r = *reinterpret_cast<CRect*>(&params->rgrc[0]);
    CRect inside(0, 0, 0, 0);
    // Uses the same insets as CalcFixedLayout, so the client area comes out at the size the
    // buttons need.
    CalcInsideRect(inside, IsHorz());
    r.left += inside.left;
    r.top += inside.top;
    r.right += inside.right;
    r.bottom += inside.bottom;
    // A window smaller than its own frame gets an empty client area instead of an inverted one.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
}

void CToolBar::OnNcPaint() {
    CWindowDC dc(this);
    CRect window;
    GetWindowRect(&window);
    // A window DC has its origin at the window's corner, so the screen rectangle is moved to start
    // at 0, 0.
    window.OffsetRect(-window.left, -window.top);
    // Only the frame: the client area is the control's.
    CRect client;
    GetClientRect(&client);
    CPoint origin(0, 0);
    ClientToScreen(&origin);
    CRect outer;
    GetWindowRect(&outer);
    // Moves the client rectangle into the same coordinates: with the window at 100 and the client
    // origin at 103 on the screen, it shifts by 3.
    client.OffsetRect(origin.x - outer.left, origin.y - outer.top);
    // Has to come before the fill, which would otherwise paint over the buttons.
    dc.ExcludeClipRect(&client);
    dc.FillSolidRect(&window, afxData.clrBtnFace());
    CRect rect = window;
    DrawBorders(&dc, rect);
    DrawGripper(&dc, rect);
}

void CToolBar::OnPaint() { Default(); }
BOOL CToolBar::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }

// ---- command-UI
// ----------------------------------------------------------------------------------------------------------
namespace {
// Passes a handler's calls on to the control. The button is addressed by m_nID, not by its
// position.
class CToolCmdUI : public CCmdUI {
public:
    CToolBar* bar = nullptr;
    void Enable(BOOL on) override {
        m_bEnableChanged = TRUE;
        bar->GetToolBarCtrl().EnableButton(static_cast<int>(m_nID), on);
    }
    void SetCheck(int check) override {
        CToolBarCtrl& ctrl = bar->GetToolBarCtrl();
        // Both states are written each time, so going from 2 to 1 clears the indeterminate look
        // and sets the check.
        ctrl.CheckButton(static_cast<int>(m_nID), check == 1);
        ctrl.Indeterminate(static_cast<int>(m_nID), check == 2);
    }
    void SetRadio(BOOL on) override { SetCheck(on ? 1 : 0); }
    // Text from a handler is ignored, so the captions stay as they are.
    void SetText(LPCWSTR) override {}
};
}  // namespace

void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
    CToolCmdUI state;
    state.bar = this;
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(GetCount());
    for (int i = 0; i < GetCount(); ++i) {
        const UINT id = GetItemID(i);
        // Separators have no command to ask a handler about.
        if (id == ID_SEPARATOR) continue;
        state.m_nIndex = static_cast<UINT>(i);
        state.m_nID = id;
        // The caller's choice is passed on, so a button without a handler can be greyed.
        state.DoUpdate(target, disableIfNoHandler);
    }
}

// ---- frame, tips and fly-by
// -----------------------------------------------------------------------------------------------
CString CToolBar::CommandString(UINT id, int part) {
    // The resource text holds two parts around a newline: "Open a file\nOpen" gives "Open a file"
    // for part 0 and "Open" for part 1. Without a newline it is all part 0 and the other part is
    // empty.
    CString text = AfxLoadString(id);
    const int cut = text.Find(L'\n');
    if (cut < 0) return part == 0 ? text : CString();
    return part == 0 ? text.Left(cut) : text.Mid(cut + 1);
}

BOOL CToolBar::OnGetInfoTip(NMHDR* nm, LRESULT* result) {
    auto* tip = reinterpret_cast<NMTBGETINFOTIPW*>(nm);
    // FALSE reports the notification as not handled. The check on cchTextMax also keeps the
    // subtraction below from going under 0.
    if (!(m_dwStyle & CBRS_TOOLTIPS) || !tip->pszText || tip->cchTextMax <= 0) return FALSE;
    const CString text = CommandString(static_cast<UINT>(tip->iItem), 1);
    // Leaves one place for the terminator: a buffer of 4 gets "Ope" from "Open".
    const size_t n = std::min<size_t>(static_cast<size_t>(text.GetLength()), static_cast<size_t>(tip->cchTextMax) - 1);
    std::wmemcpy(tip->pszText, text.GetString(), n);
    tip->pszText[n] = L'\0';
    *result = 0;
    return TRUE;
}

void CToolBar::OnMouseMove(UINT flags, CPoint point) {
    Default();
    (void)flags;
    if (!(m_dwStyle & CBRS_FLYBY)) return;
    // A leave request is good for one WM_MOUSELEAVE, so it is made once per visit and again after
    // OnMouseLeave clears tracking_. If the request fails, the next move tries again.
    if (!tracking_) {
        TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, m_hWnd, 0};
        tracking_ = ::TrackMouseEvent(&tme) != FALSE;
    }
    POINT p = point;
    const int index = GetToolBarCtrl().HitTest(&p);
    // Gaps, separators and points outside all become -1, which stands for the idle message.
    const int shown = index >= 0 && GetItemID(index) != ID_SEPARATOR ? index : -1;
    // Mouse moves come in numbers; the frame hears only about a change of button.
    if (shown == flyBy_) return;
    flyBy_ = shown;
    if (CFrameWnd* frame = GetDockingFrame())
        frame->SendMessage(WM_SETMESSAGESTRING, shown >= 0 ? GetItemID(shown) : AFX_IDS_IDLEMESSAGE);
}

void CToolBar::OnMouseLeave() {
    tracking_ = false;
    Default();
    if (flyBy_ < 0) return;
    // Forgetting the button makes its message appear again when the mouse comes back to it.
    flyBy_ = -1;
    if (CFrameWnd* frame = GetDockingFrame()) frame->SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
}
