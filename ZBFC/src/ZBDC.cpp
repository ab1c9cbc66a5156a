/*
 * Wraps GDI drawing on a device context, most calls being passed straight on to dc_. Methods that
 * need a temporary brush or pen create it, draw, restore the old selection and delete it.
 * ZBPaintDC ties BeginPaint and EndPaint to its lifetime, and ZBMemDC does the same for an
 * off-screen bitmap whose pixels the user has to copy out before it is destroyed.
 */
#include "ZBFC/ZBDC.h"

#include <algorithm>
#include <cwchar>

#include "ZBFC/ZBWindow.h"

BOOL ZBDC::DeleteDC() {
    const BOOL ok = ::DeleteDC(dc_);
    // The handle is dropped even when the deletion failed, so the object cannot draw through it
    // afterwards.
    dc_ = nullptr;
    return ok;
}

// Keep the returned handle and select it back before deleting the object. Null means either a null
// object or a failed selection.
HGDIOBJ ZBDC::SelectObject(ZBGDIObject* object) { return object ? ::SelectObject(dc_, object->GetHandle()) : nullptr; }
HGDIOBJ ZBDC::SelectObject(void* object) { return ::SelectObject(dc_, object); }

BOOL ZBDC::Rectangle(int l, int t, int r, int b) { return ::Rectangle(dc_, l, t, r, b); }
BOOL ZBDC::Rectangle(const ZBRect& rc) { return Rectangle(rc.left, rc.top, rc.right, rc.bottom); }

BOOL ZBDC::Rectangle(int l, int t, int r, int b, HBRUSH brush) {
    // Only the brush is exchanged; the outline is drawn with the pen the caller has selected.
    HGDIOBJ old = ::SelectObject(dc_, brush);
    const BOOL ok = ::Rectangle(dc_, l, t, r, b);
    ::SelectObject(dc_, old);
    return ok;
}

BOOL ZBDC::Rectangle(const ZBRect& rc, HBRUSH brush) { return Rectangle(rc.left, rc.top, rc.right, rc.bottom, brush); }

BOOL ZBDC::Rectangle(const ZBRect& rc, COLORREF fill, COLORREF frame) {
    HBRUSH brush = ::CreateSolidBrush(fill);
    HPEN pen = ::CreatePen(PS_SOLID, 1, frame);
    HGDIOBJ oldBrush = ::SelectObject(dc_, brush);
    HGDIOBJ oldPen = ::SelectObject(dc_, pen);
    // The right and bottom edges are exclusive: a rectangle from 0 to 10 covers pixels 0 to 9, the
    // frame included. The old objects return before the deletes, as GDI objects must not be
    // deleted while selected.
    const BOOL ok = ::Rectangle(dc_, rc.left, rc.top, rc.right, rc.bottom);
    ::SelectObject(dc_, oldPen);
    ::SelectObject(dc_, oldBrush);
    ::DeleteObject(pen);
    ::DeleteObject(brush);
    return ok;
}

BOOL ZBDC::Ellipse(int l, int t, int r, int b) { return ::Ellipse(dc_, l, t, r, b); }
BOOL ZBDC::Ellipse(const ZBRect& rc) { return Ellipse(rc.left, rc.top, rc.right, rc.bottom); }
BOOL ZBDC::RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(dc_, l, t, r, b, w, h); }
BOOL ZBDC::RoundRect(const ZBRect& rc, int w, int h) { return RoundRect(rc.left, rc.top, rc.right, rc.bottom, w, h); }
BOOL ZBDC::RoundRect(const ZBRect& rc, ZBPoint corner) { return RoundRect(rc, corner.x, corner.y); }

int ZBDC::FillRect(const ZBRect& rc, ZBBrush& brush) { return ::FillRect(dc_, rc, brush); }
int ZBDC::FillRect(const ZBRect& rc, HBRUSH brush) { return ::FillRect(dc_, rc, brush); }
int ZBDC::FillRect(int l, int t, int r, int b, ZBBrush& brush) { return FillRect(ZBRect(l, t, r, b), brush); }

BOOL ZBDC::FillSolidRect(const ZBRect& rc, COLORREF color) {
    HBRUSH brush = ::CreateSolidBrush(color);
    const int ok = ::FillRect(dc_, rc, brush);
    ::DeleteObject(brush);
    return ok;
}

BOOL ZBDC::FillSolidRect(int l, int t, int r, int b, COLORREF color) {
    return FillSolidRect(ZBRect(l, t, r, b), color);
}

BOOL ZBDC::MoveToEx(int x, int y, ZBPoint* previous) {
    POINT p{};
    const BOOL ok = ::MoveToEx(dc_, x, y, &p);
    // The caller's point is written only on success.
    if (ok && previous) *previous = p;
    return ok;
}

BOOL ZBDC::LineTo(int x, int y) { return ::LineTo(dc_, x, y); }
UINT ZBDC::SetTextAlign(UINT align) { return ::SetTextAlign(dc_, align); }
COLORREF ZBDC::SetTextColor(COLORREF color) { return ::SetTextColor(dc_, color); }
int ZBDC::SetBkMode(int mode) { return ::SetBkMode(dc_, mode); }
BOOL ZBDC::GetTextMetricsW(TEXTMETRICW* tm) { return ::GetTextMetricsW(dc_, tm); }

BOOL ZBDC::TextOutW(int x, int y, const wchar_t* text) {
    return text ? ::TextOutW(dc_, x, y, text, static_cast<int>(wcslen(text))) : FALSE;
}

int ZBDC::DrawTextW(const wchar_t* text, int count, ZBRect* rect, UINT format) {
    if (!text || !rect) return 0;
    // DT_NOPREFIX is forced, so an ampersand is drawn as such and does not underline the next
    // character.
    return ::DrawTextW(dc_, text, count, *rect, format | DT_NOPREFIX);
}

BOOL ZBDC::BitBlt(int x, int y, int cx, int cy, ZBDC* source, int sx, int sy, DWORD rop) {
    // A null source is meant for raster operations that read no source, such as PATBLT.
    return ::BitBlt(dc_, x, y, cx, cy, source ? source->dc_ : nullptr, sx, sy, rop);
}

BOOL ZBDC::DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(dc_, x, y, icon); }

BOOL ZBDC::DrawIconEx(int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH brush, UINT flags) {
    return ::DrawIconEx(dc_, x, y, icon, cx, cy, step, brush, flags);
}

ZBSize ZBDC::GetTextExtent(const wchar_t* text, int count) {
    if (!text) return ZBSize();
    // A negative count means the text up to its terminator.
    if (count < 0) count = static_cast<int>(wcslen(text));
    SIZE s{};
    ::GetTextExtentPoint32W(dc_, text, count, &s);
    return ZBSize(s);
}

// Breaks text by width between characters, without regard to words. Text that fits on one line
// goes to DrawText whole.
void ZBDC::DrawMultiText(const wchar_t* text, ZBRect& rect, int lineSpacing) {
    if (!text) return;
    constexpr int kMaxLine = 1023;  // the original's work buffer held 1,024
    const int length = static_cast<int>(wcslen(text));
    const int width = rect.Width();
    if (GetTextExtent(text, length).cx <= width) {
        ::DrawTextW(dc_, text, length, rect, DT_NOPREFIX);
        return;
    }
    ZBRect line = rect;
    auto drawLine = [&](int from, int to) {
        const int n = std::min(to - from, kMaxLine);
        if (n > 0) ::DrawTextW(dc_, text + from, n, line, DT_NOPREFIX);
    };
    int start = 0;
    for (int i = 0; i < length; ++i) {
        // The piece ends before character i. If five equal characters fit, the overflow shows at i
        // = 6, the line takes characters 0 to 3 and the next one starts at 4.
        const ZBSize piece = GetTextExtent(text + start, i - start);
        if (piece.cx <= width) continue;
        // The line ends two characters before the piece that overflowed;
        // a character wider than the rectangle still makes progress.
        int end = i - 2;
        // Where a single character is too wide, start 0 and i 1 give end 1, so one character is
        // drawn and the loop moves on.
        if (end <= start) end = std::max(start + 1, i - 1);
        drawLine(start, end);
        // The copy moves as a whole, bottom edge included, so the lines can run below the caller's
        // rectangle.
        line.OffsetRect(0, piece.cy + lineSpacing);
        start = end;
    }
    drawLine(start, length);
}

// ---- ZBPaintDC ------------------------------------------------------------------------------------
ZBPaintDC::ZBPaintDC(ZBWindow* const window) : paint_{}, window_(window ? window->GetHwnd() : nullptr) {
    // Belongs in WM_PAINT handling. The handle is stored so that EndPaint gets the same window as
    // BeginPaint.
    dc_ = ::BeginPaint(window_, &paint_);
}

ZBPaintDC::~ZBPaintDC() { ::EndPaint(window_, &paint_); }

// ---- ZBMemDC ----------------------------------------------------------------------------------------
ZBMemDC::ZBMemDC(ZBDC* dc, ZBRect rect) : bitmap_(nullptr), replaced_(nullptr) {
    Make(dc ? dc->GetDC() : nullptr, rect);
}
ZBMemDC::ZBMemDC(HDC dc, ZBRect rect) : bitmap_(nullptr), replaced_(nullptr) { Make(dc, rect); }

void ZBMemDC::Make(HDC dc, const ZBRect& rect) {
    dc_ = ::CreateCompatibleDC(dc);
    // Made to match the source DC and not dc_, because a new memory DC holds a monochrome bitmap
    // and would yield another. Sizes below 1 are raised to 1. The rectangle's left and top are not
    // used, so drawing starts at 0,0.
    bitmap_ = ::CreateCompatibleBitmap(dc, std::max(rect.Width(), 1), std::max(rect.Height(), 1));
    replaced_ = ::SelectObject(dc_, bitmap_);
}

// The bitmap has to leave the DC before it can be deleted, hence the order.
ZBMemDC::~ZBMemDC() {
    ::SelectObject(dc_, replaced_);
    ::DeleteObject(bitmap_);
    ::DeleteDC(dc_);
}
