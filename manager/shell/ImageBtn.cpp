// Sections: image button / colour check box
#include "manager/shell/ImageBtn.h"

#include <algorithm>

#include "ZBFC/ZBApp.h"
#include "manager/shell/FrameMessages.h"

namespace {
// COLORREF keeps red in the low byte, so these literals read blue, green, red: 0xFFD4BA is red BA,
// green D4, blue FF, a light blue.
constexpr COLORREF kPressedFill = 0xFFD4BA;
constexpr COLORREF kActiveFrame = 0xEB8318;
constexpr COLORREF kDisabledText = 0x7F7F7F;
constexpr wchar_t kButtonFace[] = L"微软雅黑";

// RoundRect fills with the selected brush and outlines with the selected pen. Both old objects are
// selected back before the function ends, because the local brush and pen are deleted on return
// and GDI does not delete an object that is still selected into a DC.
void FrameRounded(CDC& dc, const CRect& rc, COLORREF fill, COLORREF frame) {
    CBrush brush;
    brush.CreateSolidBrush(fill);
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, frame);
    CBrush* oldBrush = dc.SelectObject(&brush);
    CPen* oldPen = dc.SelectObject(&pen);
    dc.RoundRect(rc.left, rc.top, rc.right, rc.bottom, 2, 2);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}
}  // namespace

// ---- image button --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CImageBtn, CButton)
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CImageBtn::CImageBtn() = default;
CImageBtn::~CImageBtn() = default;

// The first image that loads stays for the life of the button; after a failed load the picture is
// still empty, so a later call can try again. Nothing is redrawn here.
void CImageBtn::SetImage(const wchar_t* path) {
    if (!picture_) picture_ = std::make_unique<ZBPicture>();
    // A picture that holds an image keeps it.
    if (picture_->IsEmpty() && path) picture_->Load(path);
    cached_[0].DeleteObject();
    cached_[1].DeleteObject();
}

// Draws at once through a client DC instead of waiting for a paint message. The progress position
// goes back to 0 even when there is no window yet, in which case nothing is drawn.
void CImageBtn::Repaint() {
    m_progressPos = 0;
    if (!m_hWnd) return;
    CClientDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.hwndItem = m_hWnd;
    item.hDC = dc.GetSafeHdc();
    item.rcItem = rc;
    // Only the disabled state has to be passed: Draw takes hover and pressed from the members that
    // the mouse handlers keep.
    item.itemState = IsWindowEnabled() ? 0 : ODS_DISABLED;
    DrawItem(&item);
}

void CImageBtn::PreSubclassWindow() {
    // Without the owner-draw style the system would paint the button itself and DrawItem would not
    // be called for it.
    ModifyStyle(0, BS_OWNERDRAW);
    CButton::PreSubclassWindow();
}

// Places picture and text side by side. The button's height stands for the picture's width when
// centring the pair: width 100, height 30, picture 20 by 20 and text 40 give x = (100 - 30 - 40) /
// 2 = 15, y = 5 and textLeft = 15 + 5 + 20 = 40.
CImageBtn::Layout CImageBtn::ComputeLayout(int width, int height, int pw, int ph, int textWidth, bool showText) {
    Layout l;
    // Without a picture the defaults stand: an empty rectangle and centred text.
    if (pw <= 0 || ph <= 0) return l;
    int x = showText ? (width - height - textWidth) / 2 : (width - pw) / 2;
    const int drawnW = pw > width ? width - 2 : pw;
    // An oversized picture is cut to two pixels less than the button: with height 30, a picture 40
    // high is drawn 28 high at y = 1.
    const int drawnH = ph > height ? height - 2 : ph;
    // Centred on what is drawn, so a picture taller than the button is
    // shrunk into it rather than pushed above its top edge.
    const int y = (height - drawnH) / 2;
    l.picture = {x, y, x + drawnW, y + drawnH};
    l.textLeft = x + 5 + drawnW;
    l.centreText = false;
    return l;
}

// Composes the whole button in a memory DC and copies it out in one step, so no half-drawn state
// is seen. The flat look wins over pressed, and pressed over hover; the progress bar belongs to
// the flat look alone.
void CImageBtn::Draw(CDC* target, const CRect& rect, bool disabled) {
    const int w = rect.Width(), h = rect.Height();
    CMemDC2 mem(target, w, h);
    const CRect local(0, 0, w, h);

    if (m_flatLook) {
        mem.FillSolidRect(&local, m_backColor);
        if (m_progressLook && m_progressRange > 0) {
            // The division is done in double so that the fraction survives until the final cast:
            // width 200 with position 25 of 100 ends the bar at 50.
            const int right = static_cast<int>(static_cast<double>(w) * m_progressPos / m_progressRange);
            const CRect bar(local.left + 1, local.top + 1, right, local.bottom - 1);
            mem.FillSolidRect(&bar, m_progressColor);
        }
    } else if (m_pressed) {
        // Moving the shape one pixel right and down makes the button look pushed in.
        CRect moved = local;
        moved.OffsetRect(1, 1);
        FrameRounded(mem, moved, kPressedFill, kActiveFrame);
    } else if (m_hover) {
        FrameRounded(mem, local, m_backColor, kActiveFrame);
    } else {
        mem.FillSolidRect(&local, m_backColor);
    }

    CFont font;
    const TEXTMETRICW& tm = ZBApp::m_textMetric;
    // The font must be selected before GetTextExtent below, or the layout would be computed from
    // another font's text width.
    font.CreateFont(static_cast<int>(tm.tmHeight * ZBApp::_dpiScale), 0, 0, 0, tm.tmWeight, FALSE, FALSE, FALSE,
                    DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS,
                    kButtonFace);
    CFont* oldFont = mem.SelectObject(&font);

    const CString text = GetWindowText();
    const bool picture = HasPicture() && !m_imageHidden;
    CRect textRect = local;
    bool centre = true;
    if (picture) {
        const int textWidth = m_showText ? mem.GetTextExtent(text).cx : 0;
        const Layout l = ComputeLayout(w, h, picture_->GetWidth(), picture_->GetHeight(), textWidth, m_showText != 0);
        picture_->Draw(mem.GetSafeHdc(), l.picture.left, l.picture.top, l.picture.right - l.picture.left,
                       l.picture.bottom - l.picture.top);
        // Beside a picture the text is left-aligned from textLeft; otherwise it is centred over
        // the whole button.
        textRect.left = l.textLeft;
        centre = l.centreText;
    }
    if (m_showText) {
        mem.SetBkMode(TRANSPARENT);
        mem.SetTextColor(disabled ? kDisabledText : m_textColor);
        mem.DrawText(text, &textRect, DT_SINGLELINE | DT_VCENTER | (centre ? DT_CENTER : 0));
    }
    // The font is a local object, so it has to leave the DC before it is destroyed.
    mem.SelectObject(oldFont);
    target->BitBlt(rect.left, rect.top, w, h, &mem, 0, 0, SRCCOPY);
}

void CImageBtn::DrawItem(LPDRAWITEMSTRUCT item) {
    if (!item) return;
    Draw(CDC::FromHandle(item->hDC), CRect(item->rcItem), (item->itemState & ODS_DISABLED) != 0);
}

// Leave tracking lasts for one leave only, so it is requested on the first move after each entry;
// m_hover keeps further moves from asking again and from repainting.
void CImageBtn::OnMouseMove(UINT, CPoint) {
    if (!m_hover) {
        m_hover = 1;
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, m_hWnd, 100};
        ::TrackMouseEvent(&track);
        Invalidate();
    }
    Default();
}

void CImageBtn::OnMouseLeave() {
    // Clearing the flag also lets the next move start tracking again.
    m_hover = 0;
    Invalidate();
    Default();
}

// The pressed look follows this flag, not the item state. Default() still hands the message to the
// button control, which produces the click notification.
void CImageBtn::OnLButtonDown(UINT, CPoint) {
    if (!m_pressed) {
        m_pressed = 1;
        Invalidate();
    }
    Default();
}

void CImageBtn::OnLButtonUp(UINT, CPoint) {
    if (m_pressed) {
        m_pressed = 0;
        Invalidate();
    }
    Default();
}

// The second press of a double click arrives as this message instead of WM_LBUTTONDOWN. Posting a
// normal press sends it through OnLButtonDown, so the pressed look and the control's own handling
// both happen.
void CImageBtn::OnLButtonDblClk(UINT flags, CPoint point) {
    // A double click counts as two clicks.
    PostMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}

// Claims the background is erased, which avoids a flash before Draw copies its finished picture
// over the whole rectangle.
BOOL CImageBtn::OnEraseBkgnd(CDC*) { return TRUE; }

// ---- colour check box -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CColorCheckBox, CStatic)
ON_WM_LBUTTONDOWN()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CColorCheckBox::~CColorCheckBox() {
    FreeImageSlot(unchecked_);
    FreeImageSlot(checked_);
}

// A slot whose file does not load stays empty, and OnPaint then draws the standard box for that
// state.
void CColorCheckBox::SetImages(const wchar_t* checkedPath, const wchar_t* uncheckedPath) {
    LoadImageSlot(checked_, checkedPath);
    LoadImageSlot(unchecked_, uncheckedPath);
}

void CColorCheckBox::PreSubclassWindow() {
    // A static control without SS_NOTIFY lets mouse clicks fall through to its parent, so
    // OnLButtonDown would not run.
    ModifyStyle(0, SS_NOTIFY);
    CStatic::PreSubclassWindow();
}

// Flips the state and posts it, with the control id in wParam and the new state in lParam. The
// parent handles the message after this handler has returned; SetCheck changes the state without
// telling the parent.
void CColorCheckBox::OnLButtonDown(UINT, CPoint) {
    m_check = m_check ? 0 : 1;
    Invalidate();
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_COLORCHECK_CLICKED, static_cast<WPARAM>(GetDlgCtrlID()), m_check);
    Default();
}

BOOL CColorCheckBox::OnEraseBkgnd(CDC*) { return TRUE; }

void CColorCheckBox::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    // Half the spare height serves as the top and the left margin: height 24 with box 16 gives 4.
    // A box taller than the control gets 0 rather than a negative offset.
    const int inset = std::max(0, (rc.Height() - m_boxSize) / 2);
    if (ImageSlot picture = m_check ? checked_ : unchecked_) {
        // Source and destination sizes are equal, so the picture's top-left square of m_boxSize is
        // drawn unscaled.
        DrawImageSlot(picture, dc.GetSafeHdc(), rc.left + inset, rc.top + inset, m_boxSize, m_boxSize, m_boxSize,
                      m_boxSize);
    } else {
        // Without the skin's pictures the standard box shows the state.
        const int top = std::max(0, (rc.Height() - 13) / 2);
        RECT box{rc.left + inset, rc.top + top, rc.left + inset + 13, rc.top + top + 13};
        ::DrawFrameControl(dc.GetSafeHdc(), &box, DFC_BUTTON,
                           DFCS_BUTTONCHECK | (m_check ? DFCS_CHECKED : 0) | (IsWindowEnabled() ? 0 : DFCS_INACTIVE));
    }
    CFont font;
    // The size is in tenths of a point, so 90 is 9 points.
    font.CreatePointFont(90, kButtonFace, &dc);
    CFont* oldFont = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_textColor);
    CRect textRect = rc;
    // The text offset is fixed and does not follow m_boxSize; a 16 pixel box with an inset of 4
    // ends exactly at 20.
    textRect.left += 20;
    dc.DrawText(GetWindowText(), &textRect, DT_SINGLELINE | DT_VCENTER);
    dc.SelectObject(oldFont);
}
