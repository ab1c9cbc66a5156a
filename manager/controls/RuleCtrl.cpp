/*
 * Draws a horizontal scale with ticks, labels and a triangular pointer, and turns mouse presses
 * and drags into position notices. Track finds the tick near the mouse and posts its index to the
 * parent, but does not move the pointer; that happens when SetPos is called. TickX supplies the
 * tick places for drawing, pointer and mouse alike. Positions are tick indexes counted from zero.
 */
#include "manager/controls/RuleCtrl.h"

#include <cstdlib>

#include "manager/controls/ControlMessages.h"

IMPLEMENT_DYNAMIC(CRuleCtrl, CStatic)

namespace {
constexpr COLORREF kGrey = 0x7F7F7F;
constexpr COLORREF kLight = 0xDEDEDE;
// Used by Paint, while SetPos and Track pass m_pointerWidth; the tick places agree as long as both
// margins give the same step.
constexpr int kPaintMargin = 16;
}  // namespace

CRuleCtrl::CRuleCtrl() : m_background(::GetSysColor(COLOR_BTNFACE)) {}

// A scale of one tick (maximum not above minimum) puts it in the middle.
int CRuleCtrl::Step(int width, int margin) const { return Range() > 0 ? (width - margin) / Range() : 0; }

int CRuleCtrl::TickX(int i, int width, int margin) const {
    const int step = Step(width, margin);
    const int range = Range() > 0 ? Range() : 0;
    // Pixels lost to the whole-number step are split between both ends. Width 220, margin 16 and
    // range 10 give step 20, a left edge of (220 - 200) / 2 = 10 and tick 3 at 70.
    return (width - step * range) / 2 + i * step;
}

CString CRuleCtrl::Label(int n) const {
    CString text;
    if (m_labelStyle == 0) {
        text.Format(L"%d", n);
    } else if (m_labelStyle == 1) {
        // Powers of two around the middle tick: with range 6 the middle is 3, so index 1 gives
        // 1/4, 3 gives 1 and 5 gives 4. Other label styles leave the text empty.
        const int half = Range() / 2;
        if (n < half)
            text.Format(L"1/%d", 1 << (half - n));
        else if (n > half)
            text.Format(L"%d", 1 << (n - half));
        else
            text = L"1";
    }
    return text;
}

void CRuleCtrl::SetPos(int position) {
    m_position = position;
    CRect client;
    GetClientRect(&client);
    const int h = client.Height();
    const int x = TickX(position, client.Width(), m_pointerWidth);
    // The box is worked out from the present client size and stored, so a resize does not move it
    // until the next SetPos.
    m_pointerBox.SetRect(x - m_pointerWidth / 2, h / 2 + 2, x - m_pointerWidth / 2 + m_pointerWidth, h - h / 4);
    Invalidate();
}

void CRuleCtrl::Track(int x) {
    CRect client;
    GetClientRect(&client);
    const int half = Step(client.Width(), m_pointerWidth) / 2;
    const int range = Range() > 0 ? Range() : 0;
    CWnd* parent = GetParent();
    for (int i = 0; i <= range; ++i) {
        // A tick claims the pixels up to half a step on either side: with step 20, tick 3 at 70
        // takes 60 to 80. The current position is left out, so resting on it posts nothing.
        if (i == m_position || std::abs(x - TickX(i, client.Width(), m_pointerWidth)) > half) continue;
        if (parent) parent->PostMessage(WM_RULE_POS_CHANGED, static_cast<WPARAM>(i), 0);
    }
}

void CRuleCtrl::Paint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height(), centre = h / 2;
    CDC dc;
    dc.CreateCompatibleDC(&paint);
    CBitmap bitmap;
    // Made from the paint DC, because a new memory DC holds a monochrome bitmap and would give a
    // bitmap without colours.
    bitmap.CreateCompatibleBitmap(&paint, w, h);
    CBitmap* oldBitmap = dc.SelectObject(&bitmap);

    dc.FillSolidRect(&client, m_background);
    CFont font;
    font.CreatePointFont(m_fontSize, L"MS Shell Dlg");
    CFont* oldFont = dc.SelectObject(&font);
    CPen pen(PS_SOLID, 1, kGrey);
    CPen* oldPen = dc.SelectObject(&pen);
    dc.SetTextColor(kGrey);
    dc.SetBkMode(TRANSPARENT);

    const int range = Range() > 0 ? Range() : 0;
    const int step = Step(w, kPaintMargin);
    const int x0 = TickX(0, w, kPaintMargin);
    // The groove reaches one pixel beyond the first and the last tick.
    dc.Draw3dRect(x0 - 1, centre + 2, step * range + 3, m_grooveHeight, kGrey, kLight);

    for (int i = 0; i <= range; ++i) {
        const int x = x0 + i * step;
        // With half steps the odd ticks are shorter and unlabelled, and the even ones show half
        // their index: tick 6 shows the label for 3.
        const bool labelled = !m_halfSteps || i % 2 == 0;
        dc.MoveTo(x, labelled ? h / 4 : h * 3 / 8);
        dc.LineTo(x, centre);
        if (!labelled) continue;
        // Two steps wide, so that the text is centred on its tick.
        CRect label(x - step, centre, x + step, h);
        dc.DrawText(Label(m_halfSteps ? i / 2 : i), &label, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
    }

    // The pointer: a black upward triangle, a grey one inside it.
    auto triangle = [&](const CRect& box, int rows, COLORREF colour) {
        CPen p(PS_SOLID, 1, colour);
        CPen* old = dc.SelectObject(&p);
        const int cx = box.left + box.Width() / 2;
        for (int k = 0; k < rows; ++k) {
            // LineTo leaves out its end point, so row k covers 2k + 1 pixels centred on cx.
            dc.MoveTo(cx - k, box.top + k);
            dc.LineTo(cx + k + 1, box.top + k);
        }
        dc.SelectObject(old);
    };
    // The box is empty until the first SetPos, and no pointer is drawn before that.
    if (!m_pointerBox.IsRectEmpty()) {
        triangle(m_pointerBox, m_grooveHeight, RGB(0, 0, 0));
        CRect inner = m_pointerBox;
        inner.DeflateRect(1, 1);
        triangle(inner, m_grooveHeight - 2, kGrey);
    }

    paint.BitBlt(0, 0, w, h, &dc, 0, 0, SRCCOPY);
    // The old objects go back before the pen, font and bitmap are destroyed, since GDI cannot
    // delete an object that is still selected.
    dc.SelectObject(oldPen);
    dc.SelectObject(oldFont);
    dc.SelectObject(oldBitmap);
}

LRESULT CRuleCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: Paint(); return 0;
    case WM_ERASEBKGND: return 0;        // the paint covers every pixel
    case WM_NCHITTEST: return HTCLIENT;  // a static would let the mouse through
    case WM_LBUTTONDOWN:
        m_dragging = 1;
        // Capture keeps moves and the release coming here when the mouse leaves the control during
        // a drag.
        SetCapture();
        Track(GET_X_LPARAM(lParam));
        return 0;
    case WM_MOUSEMOVE:
        if (m_dragging) Track(GET_X_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP:
        if (m_dragging) {
            m_dragging = 0;
            ::ReleaseCapture();
        }
        return 0;
    // The second press of a quick pair arrives as a double click; posting it as a plain press lets
    // it start a drag too.
    case WM_LBUTTONDBLCLK: PostMessage(WM_LBUTTONDOWN, wParam, lParam); return 0;
    default: return CStatic::WindowProc(message, wParam, lParam);
    }
}
