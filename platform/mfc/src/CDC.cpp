// Sections: CDC / objects / drawing / window DCs
#include "platform/mfc/CDC.h"

#include "platform/mfc/CWnd.h"
#include "platform/mfc/src/temp_map.h"

// CDC gets the creatable form because it can be built without arguments; the three window DC
// classes need a CWnd in their constructors, so they carry type information only.
IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

// ---- CDC -----------------------------------------------------------------------------------------
namespace {
// One map per thread. The first function empties a wrapper, so ~CDC then finds no handle to
// delete; the second asks GDI whether a handle still names an object.
thread_local kdx::mfc::TempMap<HDC, CDC> t_temp([](CDC& dc) { dc.m_hDC = dc.m_hAttribDC = nullptr; },
                                                [](HDC h) { return ::GetObjectType(h) != 0; });
}  // namespace

// Only a DC taken through Attach is owned. FromHandle and the window DC constructors set m_hDC
// directly, without claiming ownership.
CDC::~CDC() {
    if (m_hDC && ownsDc_) ::DeleteDC(m_hDC);
}

// Looks in the temporary map only, so a CDC that holds this handle through Attach is not what
// comes back. The map owns the wrapper: callers must not delete it or keep it past DeleteTempMap.
CDC* CDC::FromHandle(HDC hdc) {
    if (!hdc) return nullptr;
    if (CDC* temp = t_temp.Find(hdc)) return temp;
    auto dc = std::make_unique<CDC>();
    dc->m_hDC = dc->m_hAttribDC = hdc;
    return t_temp.Add(hdc, std::move(dc));
}

void CDC::DeleteTempMap() { t_temp.Clear(); }

BOOL CDC::Attach(HDC hdc) {
    // Taking a second handle would lose the first one, so a CDC that is already in use refuses.
    if (!hdc || m_hDC) return FALSE;
    m_hDC = m_hAttribDC = hdc;
    ownsDc_ = true;
    return TRUE;
}

// Ownership goes to the caller along with the handle; the destructor will no longer delete it.
HDC CDC::Detach() {
    HDC hdc = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    ownsDc_ = false;
    return hdc;
}

// A null dc asks for a memory DC compatible with the screen. If creation fails, Attach receives
// null and returns FALSE.
BOOL CDC::CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }

BOOL CDC::DeleteDC() {
    if (!m_hDC) return FALSE;
    // Detach runs first, so the object is empty whether or not the deletion succeeds.
    return ::DeleteDC(Detach());
}

CWnd* CDC::GetWindow() const { return CWnd::FromHandle(::WindowFromDC(m_hDC)); }

// ---- objects ------------------------------------------------------------------------------------
namespace {
// Shared by the typed SelectObject overloads. A null or empty object leaves the selection as it
// was and returns null; otherwise the previous object comes back so that the caller can select it
// again later.
template <typename T>
T* SelectAs(HDC hdc, CGdiObject* object) {
    if (!object || !object->m_hObject) return nullptr;
    HGDIOBJ old = ::SelectObject(hdc, object->m_hObject);
    return old ? static_cast<T*>(CGdiObject::FromHandle(old)) : nullptr;
}
}  // namespace

CPen* CDC::SelectObject(CPen* pen) { return SelectAs<CPen>(m_hDC, pen); }
CBrush* CDC::SelectObject(CBrush* brush) { return SelectAs<CBrush>(m_hDC, brush); }
CFont* CDC::SelectObject(CFont* font) { return SelectAs<CFont>(m_hDC, font); }
CBitmap* CDC::SelectObject(CBitmap* bitmap) { return SelectAs<CBitmap>(m_hDC, bitmap); }

CGdiObject* CDC::SelectStockObject(int which) {
    HGDIOBJ stock = ::GetStockObject(which);
    if (!stock) return nullptr;
    HGDIOBJ old = ::SelectObject(m_hDC, stock);
    return old ? CGdiObject::FromHandle(old) : nullptr;
}

CPen* CDC::GetCurrentPen() const { return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN))); }
CBrush* CDC::GetCurrentBrush() const {
    return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
}
CFont* CDC::GetCurrentFont() const {
    return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT)));
}
CBitmap* CDC::GetCurrentBitmap() const {
    return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
}

CPoint CDC::SetViewportOrg(int x, int y) {
    // Stays (0, 0) if the call fails, so the result is never uninitialised.
    POINT old{0, 0};
    ::SetViewportOrgEx(m_hDC, x, y, &old);
    return old;
}

CPoint CDC::OffsetViewportOrg(int dx, int dy) {
    POINT old{0, 0};
    ::OffsetViewportOrgEx(m_hDC, dx, dy, &old);
    return old;
}

CPoint CDC::GetViewportOrg() const {
    POINT p{0, 0};
    ::GetViewportOrgEx(m_hDC, &p);
    return p;
}

// ---- drawing ---------------------------------------------------------------------------------------
CPoint CDC::MoveTo(int x, int y) {
    POINT old{0, 0};
    ::MoveToEx(m_hDC, x, y, &old);
    return old;
}

void CDC::FillSolidRect(LPCRECT rc, COLORREF color) {
    // An opaque text call with no characters paints just its rectangle in the background colour,
    // so no brush has to be made. The old background colour is put back afterwards for later text
    // output.
    const COLORREF old = ::SetBkColor(m_hDC, color);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, rc, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, old);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    // Right and bottom are exclusive: x = 10 with cx = 5 gives right = 15 and fills columns 10 to
    // 14.
    const RECT rc{x, y, x + cx, y + cy};
    FillSolidRect(&rc, color);
}

void CDC::Draw3dRect(LPCRECT rc, COLORREF topLeft, COLORREF bottomRight) {
    Draw3dRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
    // The top and left strips stop one pixel short, leaving the shared corners to bottomRight.
    // With x = y = 0, cx = 10, cy = 6, the top covers columns 0 to 8 and the left rows 0 to 4,
    // while the right column is 9 and the bottom row is 5, both at full length.
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

void CDC::DrawFocusRect(LPCRECT rc) {
    // Dots are set in the text colour, not inverted, so drawing the same rectangle twice does not
    // erase it.
    const COLORREF color = ::GetTextColor(m_hDC);
    // Every second pixel, on both horizontal edges at once: left = 0 and right = 5 give dots at 0,
    // 2 and 4. The far edges are exclusive, hence the -1 on bottom and right.
    for (int x = rc->left; x < rc->right; x += 2) {
        ::SetPixel(m_hDC, x, rc->top, color);
        ::SetPixel(m_hDC, x, rc->bottom - 1, color);
    }
    for (int y = rc->top; y < rc->bottom; y += 2) {
        ::SetPixel(m_hDC, rc->left, y, color);
        ::SetPixel(m_hDC, rc->right - 1, y, color);
    }
}

CSize CDC::GetTextExtent(LPCWSTR text, int count) const {
    SIZE size{0, 0};
    ::GetTextExtentPoint32W(m_hDC, text, count, &size);
    return size;
}

// ---- window DCs ---------------------------------------------------------------------------------------
CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd) { m_hDC = m_hAttribDC = ::BeginPaint(m_hWnd, &m_ps); }
CPaintDC::~CPaintDC() {
    ::EndPaint(m_hWnd, &m_ps);
    // EndPaint has already given the DC back; emptying the object keeps ~CDC from touching it.
    Detach();
}

// A null window means the DC of the whole screen. m_hWnd is kept because ReleaseDC needs the same
// window again.
CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { m_hDC = m_hAttribDC = ::GetDC(m_hWnd); }
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

// Unlike CClientDC, this covers the window's frame and caption too, with the origin at the
// window's corner.
CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { m_hDC = m_hAttribDC = ::GetWindowDC(m_hWnd); }
CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }
