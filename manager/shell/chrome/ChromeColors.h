#pragma once
// The client chrome's shared colours and gradient painter. The colours are
// derived from the system colours at every call, so the menu bar and the
// frame's popups follow a change of the colour scheme at their next paint.
//
// All values are COLORREF (0x00BBGGRR); channel arithmetic wraps modulo 256.
#include "platform/mfc/CDC.h"

class GuiDrawLayer {
public:
    virtual ~GuiDrawLayer() = default;

    // The chrome's background: white.
    static COLORREF GetBackgroundColor();
    // Frame colour of hot entries: COLOR_HIGHLIGHT with 10 added to each channel.
    static COLORREF GetHighlightFrameColor();
    static COLORREF HighlightFrameColorOf(COLORREF highlight);
    // Fill of hot entries, derived from COLOR_HIGHLIGHT.
    static COLORREF GetHoverColor();
    static COLORREF HoverColorOf(COLORREF highlight);
};

// Fills a memory bitmap with 256 colour bands; the caller copies it from
// MemDC() with BitBlt (SRCCOPY). Each preparation replaces the memory DC.
class CGradient {
public:
    CGradient() = default;
    CGradient(const CGradient&) = delete;
    CGradient& operator=(const CGradient&) = delete;
    virtual ~CGradient();

    // Horizontal bands from (r1, g1, b1) at the top to (r2, g2, b2) at the bottom.
    virtual void PrepareVertical(CDC* dc, int r1, int g1, int b1, int r2, int g2, int b2);
    virtual void PrepareTabs(CDC* dc, DWORD style, COLORREF color);
    // Vertical bands from c + 10 (left) to c + 10 - 30 (right), and the reverse.
    virtual void PrepareHorizontal(CDC* dc, DWORD style, COLORREF color);
    virtual void PrepareReverseHorizontal(CDC* dc, DWORD style, COLORREF color);

    int m_width = 0;
    int m_height = 0;
    CDC* MemDC() const { return mem_; }

private:
    void Prepare(CDC* dc, bool vertical, int r1, int g1, int b1, int r2, int g2, int b2);
    void Release();

    CDC* mem_ = nullptr;
    CBitmap* bitmap_ = nullptr;
    CBitmap* replaced_ = nullptr;
};
