/*
 * Derives the highlight frame and hover colours from the system highlight colour and paints
 * two-colour gradients into a memory bitmap. The public gradient methods only choose the direction
 * and the end colours; Prepare then builds the DC and the bitmap at the size in m_width and
 * m_height, so both must be set before the call. The caller copies from MemDC(), whose DC lives
 * until the next preparation or the destructor.
 */
#include "manager/shell/chrome/ChromeColors.h"

#include <algorithm>

namespace {

// Keeps the low eight bits, so 260 becomes 4 and -20 becomes 236.
BYTE Wrap(int v) { return static_cast<BYTE>(v & 0xFF); }

COLORREF AddToChannels(COLORREF c, int add) {
    return RGB(Wrap(GetRValue(c) + add), Wrap(GetGValue(c) + add), Wrap(GetBValue(c) + add));
}

}  // namespace

COLORREF GuiDrawLayer::GetBackgroundColor() { return RGB(255, 255, 255); }

COLORREF GuiDrawLayer::HighlightFrameColorOf(COLORREF highlight) { return AddToChannels(highlight, 10); }

COLORREF GuiDrawLayer::GetHighlightFrameColor() { return HighlightFrameColorOf(GetSysColor(COLOR_HIGHLIGHT)); }

// Quarters the channels, then raises all three by the same d. RGB(0, 120, 215) gives 0, 30 and 53,
// so d is 202 - 28 = 174 and the result RGB(174, 204, 227). The sum stays below 256, since d is at
// most 255 - m.
COLORREF GuiDrawLayer::HoverColorOf(COLORREF highlight) {
    const int r = GetRValue(highlight) / 4, g = GetGValue(highlight) / 4, b = GetBValue(highlight) / 4;
    const int m = std::max({r, g, b});
    const int d = (255 - m) - static_cast<int>((255 - m) * 0.14);
    return RGB(Wrap(r + d), Wrap(g + d), Wrap(b + d));
}

COLORREF GuiDrawLayer::GetHoverColor() { return HoverColorOf(GetSysColor(COLOR_HIGHLIGHT)); }

CGradient::~CGradient() { Release(); }

void CGradient::Release() {
    // GDI cannot delete a bitmap while it is selected into a DC, so the DC gets its first bitmap
    // back before both are deleted.
    if (mem_ != nullptr && replaced_ != nullptr) mem_->SelectObject(replaced_);
    delete mem_;
    delete bitmap_;
    mem_ = nullptr;
    bitmap_ = nullptr;
    replaced_ = nullptr;
}

void CGradient::Prepare(CDC* dc, bool vertical, int r1, int g1, int b1, int r2, int g2, int b2) {
    Release();
    mem_ = new CDC;
    bitmap_ = new CBitmap;
    mem_->CreateCompatibleDC(dc);
    bitmap_->CreateCompatibleBitmap(dc, m_width, m_height);
    replaced_ = mem_->SelectObject(bitmap_);
    const int extent = vertical ? m_height : m_width;
    for (int k = 0; k < 256; ++k) {
        // Each band starts where the previous one ended, so the bands cover the extent without
        // gaps. With an extent of 100, bands 0 and 1 are empty and band 2 fills row 0.
        const int from = k * extent / 256, to = (k + 1) * extent / 256;
        if (from == to) continue;  // fewer rows than bands: this band is empty
        const auto channel = [k](int c1, int c2) { return static_cast<int>(c1 + k * (c2 - c1) / 256.0); };
        const COLORREF c = RGB(Wrap(channel(r1, r2)), Wrap(channel(g1, g2)), Wrap(channel(b1, b2)));
        if (vertical)
            mem_->FillSolidRect(0, from, m_width, to - from, c);
        else
            mem_->FillSolidRect(from, 0, to - from, m_height, c);
    }
}

void CGradient::PrepareVertical(CDC* dc, int r1, int g1, int b1, int r2, int g2, int b2) {
    Prepare(dc, true, r1, g1, b1, r2, g2, b2);
}

void CGradient::PrepareTabs(CDC* dc, DWORD, COLORREF) { PrepareVertical(dc, 255, 255, 255, 255, 255, 255); }

void CGradient::PrepareHorizontal(CDC* dc, DWORD, COLORREF color) {
    const COLORREF bright = AddToChannels(color, 10), dark = AddToChannels(bright, -30);
    Prepare(dc, false, GetRValue(bright), GetGValue(bright), GetBValue(bright), GetRValue(dark), GetGValue(dark),
            GetBValue(dark));
}

void CGradient::PrepareReverseHorizontal(CDC* dc, DWORD, COLORREF color) {
    const COLORREF bright = AddToChannels(color, 10), dark = AddToChannels(bright, -30);
    Prepare(dc, false, GetRValue(dark), GetGValue(dark), GetBValue(dark), GetRValue(bright), GetGValue(bright),
            GetBValue(bright));
}
