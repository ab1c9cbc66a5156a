/*
 * Draws the caption strip, its button glyphs and the tabs of docking windows with GDI. Callers
 * supply a ready rectangle and the active or selected state, and the colours are read from the
 * system at each call. The functions keep no state and put back the font or pen they selected; the
 * background mode and text colour stay changed in the device context.
 */
#include "platform/mfc/docking/src/docking_paint.h"

namespace kdx::mfc::docking {

namespace {
HFONT GuiFont() { return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)); }
}  // namespace

void DrawCaption(CDC* dc, const CRect& rect, const CString& title, bool active) {
    dc->FillSolidRect(&rect, ::GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    HGDIOBJ old = ::SelectObject(dc->m_hDC, GuiFont());
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(::GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    CRect text = rect;
    // The 36 on the right keep the title clear of the two buttons, the farther of which begins 34
    // from the end in CSizingControlBar::PartRect.
    text.DeflateRect(4, 0, 36, 0);
    dc->DrawText(title, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
    ::SelectObject(dc->m_hDC, old);
}

void DrawGlyph(CDC* dc, const CRect& rect, Glyph glyph, bool active) {
    const COLORREF ink = ::GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT);
    CPen pen(PS_SOLID, 1, ink);
    CPen* old = dc->SelectObject(&pen);
    const int l = rect.left + 3, t = rect.top + 3, r = rect.right - 3, b = rect.bottom - 3;
    switch (glyph) {
    case Glyph::Close:
        // Each diagonal is drawn twice, one pixel apart, for a stroke two pixels wide.
        for (int k = 0; k < 2; ++k) {
            dc->MoveTo(l + k, t);
            dc->LineTo(r + k, b);
            dc->MoveTo(r - 1 + k, t);
            dc->LineTo(l - 1 + k, b);
        }
        break;
    case Glyph::Pin: {
        // Upright: the head, its needle, the plate.
        const int cx = (l + r) / 2;
        dc->FillSolidRect(cx - 2, t, 5, (b - t) / 2, ink);
        dc->FillSolidRect(l, t + (b - t) / 2, r - l, 1, ink);
        dc->MoveTo(cx, t + (b - t) / 2);
        // LineTo leaves out its end point, so b + 1 makes the needle reach row b.
        dc->LineTo(cx, b + 1);
        break;
    }
    case Glyph::Unpin: {
        // Lying down: the pin out of the way.
        const int cy = (t + b) / 2;
        dc->FillSolidRect(l + (r - l) / 2, cy - 2, (r - l) / 2, 5, ink);
        dc->FillSolidRect(l + (r - l) / 2, t, 1, b - t, ink);
        dc->MoveTo(l, cy);
        dc->LineTo(l + (r - l) / 2, cy);
        break;
    }
    }
    // The old pen goes back before the local CPen is destroyed, as GDI must not delete a pen that
    // is still selected.
    dc->SelectObject(old);
}

void DrawTab(CDC* dc, const CRect& rect, const CString& title, HIMAGELIST images, int image, bool selected,
             bool vertical) {
    // CSizingControlBar passes an empty rectangle when it has a single page.
    if (rect.IsRectEmpty()) return;
    CRect r = rect;
    r.DeflateRect(1, 1);
    dc->FillSolidRect(&r, ::GetSysColor(selected ? COLOR_WINDOW : COLOR_BTNFACE));
    dc->Draw3dRect(&r, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ old = ::SelectObject(dc->m_hDC, GuiFont());
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(::GetSysColor(COLOR_BTNTEXT));
    (void)images;
    (void)image;
    if (!vertical) {
        CRect text = r;
        text.DeflateRect(4, 0);
        dc->DrawText(title, &text, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    } else {
        // One character a line, top down: reads well for the names the programs give.
        TEXTMETRICW tm{};
        dc->GetTextMetrics(&tm);
        int y = r.top + 3;
        for (int i = 0; i < title.GetLength() && y + tm.tmHeight <= r.bottom; ++i, y += tm.tmHeight) {
            CRect cell(r.left, y, r.right, y + tm.tmHeight);
            const CString ch = title.Mid(i, 1);
            dc->DrawText(ch, &cell, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX);
        }
    }
    ::SelectObject(dc->m_hDC, old);
}

}  // namespace kdx::mfc::docking
