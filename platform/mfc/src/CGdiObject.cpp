// Sections: CGdiObject / CFont / CBitmap
#include "platform/mfc/CGdiObject.h"

#include <cmath>
#include <cwchar>

#include "platform/mfc/CDC.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/src/temp_map.h"

// Wraps GDI handles in objects and creates fonts and bitmaps for them. An object takes a handle
// through Attach and gives it up through Detach or DeleteObject, while FromHandle lends out
// temporary wrappers from a per-thread map until DeleteTempMap clears it. The bitmap functions
// pass their results straight to Attach, so a null handle from GDI comes back as FALSE.
IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)

// ---- CGdiObject ---------------------------------------------------------------------------------
namespace {
// The first function empties a wrapper's handle, so that dropping a temporary does not take the
// borrowed GDI object with it. The second tells whether GDI still knows the handle.
thread_local kdx::mfc::TempMap<HGDIOBJ, CGdiObject> t_temp([](CGdiObject& o) { o.m_hObject = nullptr; },
                                                           [](HGDIOBJ h) { return ::GetObjectType(h) != 0; });

// A temporary object of the handle's own class, so that CPen::FromHandle
// and the others answer an object of their type.
std::unique_ptr<CGdiObject> MakeFor(HGDIOBJ object) {
    switch (::GetObjectType(object)) {
    case OBJ_PEN: return std::make_unique<CPen>();
    case OBJ_BRUSH: return std::make_unique<CBrush>();
    case OBJ_FONT: return std::make_unique<CFont>();
    case OBJ_BITMAP: return std::make_unique<CBitmap>();
    case OBJ_REGION: return std::make_unique<CRgn>();
    default: return std::make_unique<CGdiObject>();
    }
}
}  // namespace

CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) {
    if (!object) return nullptr;
    // A handle already in the map yields its existing wrapper. The map owns it, so callers must
    // not delete it or keep it past DeleteTempMap.
    if (CGdiObject* temp = t_temp.Find(object)) return temp;
    auto made = MakeFor(object);
    made->m_hObject = object;
    return t_temp.Add(object, std::move(made));
}

void CGdiObject::DeleteTempMap() { t_temp.Clear(); }

BOOL CGdiObject::Attach(HGDIOBJ object) {
    // An object holds one handle at a time: the old one must be detached or deleted before another
    // is accepted.
    if (!object || m_hObject) return FALSE;
    m_hObject = object;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ object = m_hObject;
    m_hObject = nullptr;
    return object;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    // Detach clears the member first, so the object is empty even if GDI refuses the deletion.
    return ::DeleteObject(Detach());
}

// ---- CFont --------------------------------------------------------------------------------------
BOOL CFont::CreatePointFont(int tenthsOfPoint, LPCWSTR face, CDC* dc) {
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    // Still tenths of a point here; CreatePointFontIndirect turns it into pixels.
    lf.lfHeight = tenthsOfPoint;
    if (face) std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreatePointFontIndirect(&lf, dc);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONTW* lf, CDC* dc) {
    LOGFONTW copy = *lf;
    // Without a usable device context 96 dpi is assumed. A 12 point font comes in as 120, and 120
    // * 96 / 720 gives 16, stored as -16.
    const int dpi = dc && dc->m_hDC ? dc->GetDeviceCaps(LOGPIXELSY) : 96;
    // Tenths of a point to pixels of character height (negative: without leading).
    copy.lfHeight = -static_cast<LONG>(std::lround(std::abs(lf->lfHeight) * dpi / 720.0));
    return CreateFontIndirect(&copy);
}

// ---- CBitmap ------------------------------------------------------------------------------------
BOOL CBitmap::LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCEW(id)); }

BOOL CBitmap::LoadBitmap(LPCWSTR name) { return Attach(::LoadBitmapW(AfxGetResourceHandle(), name)); }

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

BOOL CBitmap::CreateBitmap32(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run from top to bottom.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    return Attach(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
}

CSize CBitmap::GetBitmapDimension() const {
    BITMAP bm{};
    return GetBitmap(&bm) ? CSize(bm.bmWidth, bm.bmHeight) : CSize();
}
