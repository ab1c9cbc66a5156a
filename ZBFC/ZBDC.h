#pragma once
// Device-context holders. ZBDC holds a DC it does not own; ZBPaintDC
// brackets a paint (BeginPaint/EndPaint); ZBMemDC owns a memory DC with a
// bitmap of a rectangle's size, into which every control paints before one
// BitBlt to the window (its destructor copies nothing back).
#include "ZBFC/ZBGDIObject.h"
#include "ZBFC/ZBTypes.h"
#include "platform/ui/winuser.h"

class ZBWindow;

class ZBDC {
public:
    ZBDC() : dc_(nullptr) {}
    explicit ZBDC(HDC dc) : dc_(dc) {}
    ZBDC(const ZBDC&) = default;
    ZBDC& operator=(const ZBDC&) = default;
    virtual ~ZBDC() {}

    HDC GetDC() const { return dc_; }
    BOOL DeleteDC();

    HGDIOBJ SelectObject(ZBGDIObject* object);
    HGDIOBJ SelectObject(void* object);

    BOOL Rectangle(int l, int t, int r, int b);
    BOOL Rectangle(const ZBRect& rc);
    BOOL Rectangle(int l, int t, int r, int b, HBRUSH brush);
    BOOL Rectangle(const ZBRect& rc, HBRUSH brush);
    // A solid fill and a one-pixel frame of their own, deleted afterwards.
    BOOL Rectangle(const ZBRect& rc, COLORREF fill, COLORREF frame);
    BOOL Ellipse(int l, int t, int r, int b);
    BOOL Ellipse(const ZBRect& rc);
    BOOL RoundRect(int l, int t, int r, int b, int w, int h);
    BOOL RoundRect(const ZBRect& rc, int w, int h);
    BOOL RoundRect(const ZBRect& rc, ZBPoint corner);
    int FillRect(const ZBRect& rc, ZBBrush& brush);
    int FillRect(const ZBRect& rc, HBRUSH brush);
    int FillRect(int l, int t, int r, int b, ZBBrush& brush);
    BOOL FillSolidRect(const ZBRect& rc, COLORREF color);
    BOOL FillSolidRect(int l, int t, int r, int b, COLORREF color);

    BOOL MoveToEx(int x, int y, ZBPoint* previous);
    BOOL LineTo(int x, int y);
    UINT SetTextAlign(UINT align);
    COLORREF SetTextColor(COLORREF color);
    int SetBkMode(int mode);
    BOOL GetTextMetricsW(TEXTMETRICW* tm);
    BOOL TextOutW(int x, int y, const wchar_t* text);
    // The format always gets DT_NOPREFIX.
    int DrawTextW(const wchar_t* text, int count, ZBRect* rect, UINT format);
    BOOL BitBlt(int x, int y, int cx, int cy, ZBDC* source, int sx, int sy, DWORD rop);
    BOOL DrawIcon(int x, int y, HICON icon);
    BOOL DrawIconEx(int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH brush, UINT flags);
    ZBSize GetTextExtent(const wchar_t* text, int count);  // count -1: the whole text
    // Wrapped text: lines break where the next piece would overflow the
    // rectangle's width, and each line moves down by its height + lineSpacing.
    void DrawMultiText(const wchar_t* text, ZBRect& rect, int lineSpacing);

protected:
    HDC dc_;
};

class ZBPaintDC : public ZBDC {
public:
    explicit ZBPaintDC(ZBWindow* const window);
    ~ZBPaintDC() override;
    const PAINTSTRUCT& Paint() const { return paint_; }

private:
    PAINTSTRUCT paint_;
    HWND window_;
};

class ZBMemDC : public ZBDC {
public:
    ZBMemDC(ZBDC* dc, ZBRect rect);
    ZBMemDC(HDC dc, ZBRect rect);
    ~ZBMemDC() override;

private:
    void Make(HDC dc, const ZBRect& rect);

    HBITMAP bitmap_;
    HGDIOBJ replaced_;
};
