/*
 * Wraps pens, brushes, fonts, bitmaps and regions around one untyped handle kept in the base
 * class. The creation calls written out here make a handle with the global GDI function and pass
 * it to Attach, whose BOOL becomes their result. Typed conversion operators then let the objects
 * stand wherever GDI expects a handle, which is how the region calls pass themselves on. Reading a
 * pen, brush, font or bitmap back goes through GetObject with the size of the matching structure.
 * The derived classes add no data and no destructor, so clean-up rests with the base.
 */
#pragma once
// The GDI object classes: each owns at most one handle of platform/gdi and
// deletes it with the object (Detach first to keep it). FromHandle answers
// a temporary object for a handle nobody attached; temporary objects own
// nothing and live on this thread until the next idle time of the message
// loop (or DeleteTempMap), so never keep one across messages.
//
// Sections: CGdiObject / CPen / CBrush / CFont / CBitmap / CRgn
#include "platform/gdi/wingdi.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CRect.h"
#include "platform/mfc/CString.h"

// The forward declaration is enough because only pointers to CDC appear here; the device context
// header need not be included.
class CDC;

// ---- CGdiObject ---------------------------------------------------------------------------------
class CGdiObject : public CObject {
    DECLARE_DYNCREATE(CGdiObject)
public:
    CGdiObject() = default;
    // Derived classes need no destructor of their own, since the handle lives in this base. An
    // object without a handle takes the same path and the FALSE is ignored.
    ~CGdiObject() override { DeleteObject(); }
    // A copy would hold the same handle, and both destructors would then delete it. Pass objects
    // by pointer or reference.
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    // Null means nothing is attached. The field is untyped, so the derived conversion operators
    // cast it without checking what kind of object it is.
    HGDIOBJ m_hObject = nullptr;
    HGDIOBJ GetSafeHandle() const { return this ? m_hObject : nullptr; }
    operator HGDIOBJ() const { return m_hObject; }

    static CGdiObject* FromHandle(HGDIOBJ object);
    static void DeleteTempMap();
    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach();
    // Deletes the handle (FALSE without one).
    BOOL DeleteObject();
    int GetObject(int size, LPVOID out) const { return ::GetObjectW(m_hObject, size, out); }
    UINT GetObjectType() const { return static_cast<UINT>(::GetObjectType(m_hObject)); }
    BOOL CreateStockObject(int which) { return Attach(::GetStockObject(which)); }
    BOOL UnrealizeObject() { return m_hObject != nullptr; }
};

// ---- CPen -------------------------------------------------------------------------------------
class CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)
public:
    CPen() = default;
    // A constructor has no result to give, so a caller that must know whether the pen was made
    // tests the handle afterwards.
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    // The cast checks nothing: the caller must pass a handle that really is a pen. The same holds
    // for FromHandle in the other derived classes.
    static CPen* FromHandle(HPEN pen) { return static_cast<CPen*>(CGdiObject::FromHandle(pen)); }
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
    // The leading :: is needed, as the member has the same name as the GDI function and would hide
    // it. The other creators follow the same pattern.
    BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
    BOOL CreatePenIndirect(const LOGPEN* lp) {
        // LOGPEN stores the width as a POINT, of which only x counts: a width of {3, 7} gives a
        // pen 3 wide.
        return CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
    }
    int GetLogPen(LOGPEN* lp) const { return GetObject(sizeof(LOGPEN), lp); }
};

// ---- CBrush ------------------------------------------------------------------------------------
class CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    static CBrush* FromHandle(HBRUSH brush) { return static_cast<CBrush*>(CGdiObject::FromHandle(brush)); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
    BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
    BOOL CreateBrushIndirect(const LOGBRUSH* lb) { return Attach(::CreateBrushIndirect(lb)); }
    // A solid brush of the system colour as it is now.
    BOOL CreateSysColorBrush(int index) { return CreateSolidBrush(::GetSysColor(index)); }
    int GetLogBrush(LOGBRUSH* lb) const { return GetObject(sizeof(LOGBRUSH), lb); }
};

// ---- CFont -------------------------------------------------------------------------------------
class CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
public:
    static CFont* FromHandle(HFONT font) { return static_cast<CFont*>(CGdiObject::FromHandle(font)); }
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    BOOL CreateFontIndirect(const LOGFONTW* lf) { return Attach(::CreateFontIndirectW(lf)); }
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                    BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                    BYTE pitchAndFamily, LPCWSTR face) {
        return Attach(::CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                                    charSet, outPrecision, clipPrecision, quality, pitchAndFamily, face));
    }
    // `tenthsOfPoint` at the screen's 96 dots per inch (dc: its LOGPIXELSY).
    BOOL CreatePointFont(int tenthsOfPoint, LPCWSTR face, CDC* dc = nullptr);
    BOOL CreatePointFontIndirect(const LOGFONTW* lf, CDC* dc = nullptr);
    int GetLogFont(LOGFONTW* lf) const { return GetObject(sizeof(LOGFONTW), lf); }
};

// ---- CBitmap --------------------------------------------------------------------------------------
class CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
public:
    static CBitmap* FromHandle(HBITMAP bitmap) { return static_cast<CBitmap*>(CGdiObject::FromHandle(bitmap)); }
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    // From the resources of AfxGetResourceHandle().
    BOOL LoadBitmap(UINT id);
    BOOL LoadBitmap(LPCWSTR name);
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    // A 32-bit top-down bitmap of the given size, cleared to transparent black.
    BOOL CreateBitmap32(int width, int height);
    int GetBitmap(BITMAP* bm) const { return GetObject(sizeof(BITMAP), bm); }
    CSize GetBitmapDimension() const;
};

// ---- CRgn -----------------------------------------------------------------------------------------
class CRgn : public CGdiObject {
    DECLARE_DYNAMIC(CRgn)
public:
    static CRgn* FromHandle(HRGN rgn) { return static_cast<CRgn*>(CGdiObject::FromHandle(rgn)); }
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
    BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
    BOOL CreateRectRgnIndirect(LPCRECT rc) { return Attach(::CreateRectRgnIndirect(rc)); }
    BOOL CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
        return Attach(::CreateRoundRectRgn(l, t, r, b, w, h));
    }
    BOOL CreateEllipticRgn(int l, int t, int r, int b) { return Attach(::CreateEllipticRgn(l, t, r, b)); }
    BOOL CreateEllipticRgnIndirect(LPCRECT rc) { return Attach(::CreateEllipticRgnIndirect(rc)); }
    // This region becomes a combination of the two (RGN_AND, RGN_OR, ...).
    int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
        // Writes into the region this object already holds, so create one first, for example an
        // empty CreateRectRgn(0, 0, 0, 0). A null operand is passed on as a null handle, which
        // suits RGN_COPY, where the second source is unused. The casts give both branches of the
        // conditional the type HRGN.
        return ::CombineRgn(*this, a ? static_cast<HRGN>(*a) : nullptr, b ? static_cast<HRGN>(*b) : nullptr, mode);
    }
    // As with CombineRgn, this object must already hold a region, whose old shape is replaced. The
    // source must not be null; it keeps its own handle, so the two stay independent.
    int CopyRgn(const CRgn* src) { return ::CombineRgn(*this, *src, nullptr, RGN_COPY); }
    BOOL EqualRgn(const CRgn* other) const { return ::EqualRgn(*this, *other); }
    // Moves relative to the present place, so calls add up: a box from 0 to 10 across, shifted
    // twice by dx = 5, ends at 10 to 20.
    int OffsetRgn(int dx, int dy) { return ::OffsetRgn(*this, dx, dy); }
    int OffsetRgn(POINT p) { return OffsetRgn(p.x, p.y); }
    // Reshapes the existing region and keeps its handle, unlike CreateRectRgn, which attaches a
    // new one.
    void SetRectRgn(int l, int t, int r, int b) { ::SetRectRgn(*this, l, t, r, b); }
    void SetRectRgn(LPCRECT rc) { SetRectRgn(rc->left, rc->top, rc->right, rc->bottom); }
    int GetRgnBox(LPRECT box) const { return ::GetRgnBox(*this, box); }
    // Right and bottom edges lie outside: a region made from (0, 0, 10, 10) contains (9, 9) but
    // not (10, 10).
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
    BOOL PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
    // True as soon as part of the rectangle overlaps the region; it need not lie wholly inside.
    BOOL RectInRegion(LPCRECT rc) const { return ::RectInRegion(*this, rc); }
};
