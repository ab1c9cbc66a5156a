// The handle table, stock objects, pens, brushes, object queries and the
// system colours.
//
// Sections: handle table / object destructors / stock objects / pens and
// brushes / deletion and queries / system colours
#include "platform/gdi/src/internal.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace kdx::gdi {

// ---- handle table ---------------------------------------------------------------------
namespace {
// Keeps every GDI object behind an opaque handle in one mutex-guarded table, and supplies the
// surface and path helpers that drawing code builds on. Creators fill an object, pass it to
// Register and return the handle; later calls turn the handle back into a shared pointer with
// Lookup and choose by the object's kind. DeleteObject only removes the table's reference, so an
// object lives on while another holder has one. Stock objects and system brushes are registered on
// first use and carry the stock flag, which makes DeleteObject leave them in place.
struct Table {
    std::mutex mu;
    std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
    // Starting at 0x10000 keeps real handles clear of the small values 1 to 31 that
    // BrushFromHandle reads as system colour indexes plus one.
    uintptr_t next = 0x10000;
};
Table& table() {
    static Table* t = new Table;  // outlives every static destructor that may still delete objects
    return *t;
}
}  // namespace

// The table takes a share in the object and the handle is just a number, not an address. The first
// object gets 0x10000, the next 0x10010. A null object gives a null handle and uses up no number.
void* Register(std::shared_ptr<Object> obj) {
    if (!obj) return nullptr;
    auto& t = table();
    std::lock_guard lk(t.mu);
    uintptr_t h = t.next;
    t.next += 16;
    t.objects.emplace(h, std::move(obj));
    return reinterpret_cast<void*>(h);
}

// The shared pointer is copied while the lock is held, so the object stays valid for the caller
// even if another thread unregisters the handle right afterwards.
std::shared_ptr<Object> Lookup(const void* handle) {
    if (!handle) return nullptr;
    auto& t = table();
    std::lock_guard lk(t.mu);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool Unregister(const void* handle) {
    // Must stay declared above the lock guard: locals are destroyed in reverse order, so the mutex
    // is released first. The mutex is not recursive, and a destructor that came back to the table
    // under the lock would deadlock.
    std::shared_ptr<Object> doomed;  // destroyed outside the lock
    auto& t = table();
    std::lock_guard lk(t.mu);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end()) return false;
    doomed = std::move(it->second);
    t.objects.erase(it);
    return true;
}

// ---- object destructors ------------------------------------------------------------------
Bitmap::~Bitmap() {
    // The destructor body runs before the members are destroyed, so the surface goes before the
    // `memory` block that a bottom-up bitmap's surface reads from.
    if (surface) cairo_surface_destroy(surface);
}
Region::~Region() {
    if (rgn) cairo_region_destroy(rgn);
}
Icon::~Icon() {
    if (image) cairo_surface_destroy(image);
}

cairo_surface_t* NewArgbSurface(int w, int h) {
    // The product is taken in 64 bits. Both limits matter: 8192 x 8192 is exactly kMaxPixels and
    // passes, while 16384 x 16384 has legal sides but four times too many pixels.
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || static_cast<long long>(w) * h > kMaxPixels) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // Cairo reports failure through an error surface rather than a null pointer, so the status has
    // to be checked.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

cairo_surface_t* CopySurface(cairo_surface_t* src, int w, int h) {
    if (!src) return nullptr;
    cairo_surface_t* out = NewArgbSurface(w, h);
    if (!out) return nullptr;
    int sw = cairo_image_surface_get_width(src), sh = cairo_image_surface_get_height(src);
    cairo_t* cr = cairo_create(out);
    // SOURCE replaces the target pixels, alpha included, instead of blending the picture over
    // them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // The scale must be set before the source, because the pattern is fixed to the user space in
    // force at that moment. Going from 32 to 16 pixels wide scales by 0.5, so the picture exactly
    // fills the target.
    if (sw != w || sh != h) cairo_scale(cr, double(w) / sw, double(h) / sh);
    cairo_set_source_surface(cr, src, 0, 0);
    // Without padding, smoothing at the borders would mix in transparent pixels from outside the
    // picture and fade its edges.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), sw == w && sh == h ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    return out;
}

void SetMappedSource(cairo_t* cr, cairo_surface_t* src, double l, double t, double w, double h, double px, double py,
                     double x, double y, double kx, double ky, cairo_filter_t filter) {
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, l, t, w, h);
    cairo_clip(cr);
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(src);
    cairo_matrix_t m;
    // A pattern matrix maps user space to picture space, hence the inverse scale; kx and ky must
    // not be zero. With px = 10, x = 100 and kx = 2, user x 100 gives 50 + 10 - 50 = 10, and 104
    // gives 12.
    cairo_matrix_init(&m, 1.0 / kx, 0, 0, 1.0 / ky, px - x / kx, py - y / ky);
    cairo_pattern_set_matrix(pat, &m);
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pat, filter);
    cairo_set_source(cr, pat);
    cairo_pattern_destroy(pat);  // the context holds its own reference
}

HBITMAP AdoptBitmap(cairo_surface_t* surface, bool dib) {
    if (!surface) return nullptr;
    auto b = std::make_shared<Bitmap>();
    // From here the Bitmap's destructor frees the surface, so the caller must not destroy it as
    // well.
    b->surface = surface;
    b->dib = dib;
    return static_cast<HBITMAP>(Register(b));
}

void RegionPath(cairo_t* cr, const cairo_region_t* rgn) {
    cairo_new_path(cr);
    int n = cairo_region_num_rectangles(rgn);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(rgn, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
}

// Uses whatever source and clip the context has. Filling also clears the path, so nothing is left
// over for the next drawing call.
void FillRegion(cairo_t* cr, const cairo_region_t* rgn) {
    RegionPath(cr, rgn);
    cairo_fill(cr);
}

// ---- stock objects ----------------------------------------------------------------------
namespace {
LOGFONTW StockFontLf(int height, int weight, const wchar_t* face, BYTE pitch) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfPitchAndFamily = pitch;
    // Copies at most LF_FACESIZE - 1 characters into a zeroed structure, so the name stays
    // terminated even when it is cut short.
    std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

struct Stock {
    // Indexed by the stock object number; slots that the constructor does not fill stay null.
    HGDIOBJ handles[DEFAULT_GUI_FONT + 1] = {};
    Stock() {
        auto brush = [&](int i, UINT style, COLORREF c) {
            auto b = std::make_shared<Brush>();
            b->style = style;
            b->color = c;
            b->stock = true;
            handles[i] = Register(b);
        };
        auto pen = [&](int i, int style, COLORREF c) {
            auto p = std::make_shared<Pen>();
            p->style = style;
            p->color = c;
            p->stock = true;
            handles[i] = Register(p);
        };
        auto font = [&](int i, const LOGFONTW& lf) {
            auto f = MakeFont(lf);
            f->stock = true;
            handles[i] = Register(f);
        };
        brush(WHITE_BRUSH, BS_SOLID, RGB(255, 255, 255));
        brush(LTGRAY_BRUSH, BS_SOLID, RGB(192, 192, 192));
        brush(GRAY_BRUSH, BS_SOLID, RGB(128, 128, 128));
        brush(DKGRAY_BRUSH, BS_SOLID, RGB(64, 64, 64));
        brush(BLACK_BRUSH, BS_SOLID, RGB(0, 0, 0));
        brush(NULL_BRUSH, BS_NULL, 0);
        pen(WHITE_PEN, PS_SOLID, RGB(255, 255, 255));
        pen(BLACK_PEN, PS_SOLID, RGB(0, 0, 0));
        pen(NULL_PEN, PS_NULL, 0);
        font(OEM_FIXED_FONT, StockFontLf(12, FW_NORMAL, L"Terminal", FIXED_PITCH | FF_MODERN));
        font(ANSI_FIXED_FONT, StockFontLf(12, FW_NORMAL, L"Courier", FIXED_PITCH | FF_MODERN));
        font(ANSI_VAR_FONT, StockFontLf(12, FW_NORMAL, L"MS Sans Serif", VARIABLE_PITCH | FF_SWISS));
        font(SYSTEM_FONT, StockFontLf(16, FW_BOLD, L"System", VARIABLE_PITCH | FF_SWISS));
        font(DEVICE_DEFAULT_FONT, StockFontLf(16, FW_BOLD, L"System", VARIABLE_PITCH | FF_SWISS));
        font(SYSTEM_FIXED_FONT, StockFontLf(16, FW_NORMAL, L"Fixedsys", FIXED_PITCH | FF_MODERN));
        // By GDI convention a negative height asks for a character height, while the positive
        // heights above ask for a cell height.
        font(DEFAULT_GUI_FONT, StockFontLf(-11, FW_NORMAL, L"MS Shell Dlg", VARIABLE_PITCH | FF_SWISS));
    }
};
// Built once, on the first call, and never freed. MakeFont runs inside this initialisation, so it
// must not call GetStockObject, which would enter the same static again.
Stock& stock() {
    static Stock* s = new Stock;
    return *s;
}
}  // namespace

}  // namespace kdx::gdi

using namespace kdx::gdi;

HGDIOBJ GetStockObject(int which) {
    if (which < 0 || which > DEFAULT_GUI_FONT) return nullptr;
    return stock().handles[which];
}

// ---- pens and brushes ---------------------------------------------------------------------
HPEN CreatePen(int style, int width, COLORREF color) {
    if (style != PS_SOLID && style != PS_NULL && style != PS_INSIDEFRAME) return nullptr;
    auto p = std::make_shared<Pen>();
    p->style = style;
    // Widths of zero or less become one pixel.
    p->width = width < 1 ? 1 : width;
    // Keeps the red, green and blue bytes and drops the top byte.
    p->color = color & 0xFFFFFF;
    return static_cast<HPEN>(Register(p));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto b = std::make_shared<Brush>();
    b->color = color & 0xFFFFFF;
    return static_cast<HBRUSH>(Register(b));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    if (!lb) return nullptr;
    // Hands out the shared stock handle instead of a new object. The caller may still pass it to
    // DeleteObject, which reports success and leaves it registered.
    if (lb->lbStyle == BS_NULL) return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    if (lb->lbStyle != BS_SOLID) return nullptr;
    return CreateSolidBrush(lb->lbColor);
}

// ---- deletion and queries ------------------------------------------------------------------------
BOOL DeleteObject(HGDIOBJ obj) {
    auto o = Lookup(obj);
    // DCs, icons and cursors are refused here and stay registered, as are unknown handles.
    if (!o || o->kind == Kind::Dc || o->kind == Kind::Icon || o->kind == Kind::Cursor) return FALSE;
    if (o->stock) return TRUE;
    // A DC that still has the object selected keeps it alive until it lets go.
    return Unregister(obj) ? TRUE : FALSE;
}

DWORD GetObjectType(HGDIOBJ obj) {
    auto o = Lookup(obj);
    if (!o) return 0;
    switch (o->kind) {
    case Kind::Pen: return OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Region: return OBJ_REGION;
    case Kind::Dc: return static_cast<Dc&>(*o).memory ? OBJ_MEMDC : OBJ_DC;
    default: return 0;
    }
}

int GetObjectW(HGDIOBJ obj, int size, LPVOID out) {
    auto o = Lookup(obj);
    if (!o || size < 0) return 0;
    // Shared answer for each kind: a null buffer asks for the size needed, a buffer that is too
    // small gets 0 and no partial data, and otherwise the structure is copied and its size
    // returned.
    auto give = [&](const void* data, int n) {
        if (!out) return n;
        if (size < n) return 0;
        std::memcpy(out, data, n);
        return n;
    };
    switch (o->kind) {
    case Kind::Pen: {
        auto& p = static_cast<Pen&>(*o);
        LOGPEN lp{static_cast<UINT>(p.style), {p.width, 0}, p.color};
        return give(&lp, sizeof lp);
    }
    case Kind::Brush: {
        auto& b = static_cast<Brush&>(*o);
        LOGBRUSH lb{b.style, b.color, 0};
        return give(&lb, sizeof lb);
    }
    case Kind::Font: return give(&static_cast<Font&>(*o).lf, sizeof(LOGFONTW));
    case Kind::Bitmap: {
        auto& b = static_cast<Bitmap&>(*o);
        // Finishes pending Cairo drawing before the pixel pointer is handed out below.
        cairo_surface_flush(b.surface);
        BITMAP bm{};
        bm.bmWidth = cairo_image_surface_get_width(b.surface);
        bm.bmHeight = cairo_image_surface_get_height(b.surface);
        // A bottom-up section has a negative stride, but callers expect the plain row size: 400
        // bytes for 100 pixels.
        bm.bmWidthBytes = std::abs(cairo_image_surface_get_stride(b.surface));
        bm.bmPlanes = 1;
        bm.bmBitsPixel = 32;
        // For a bottom-up section the surface's data pointer is the top row, which lies last in
        // memory, so the start of the block is given instead. Bitmaps that are not DIBs expose no
        // pixels.
        bm.bmBits = b.bottomUp ? b.memory.get() : b.dib ? cairo_image_surface_get_data(b.surface) : nullptr;
        // A DIB section gives the longer structure when it fits or when only the size is asked
        // for; with a smaller buffer it falls through to the plain BITMAP.
        if (b.dib && (size >= static_cast<int>(sizeof(DIBSECTION)) || !out)) {
            DIBSECTION ds{};
            ds.dsBm = bm;
            ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
            ds.dsBmih.biWidth = bm.bmWidth;
            // The sign carries the row order: positive means bottom row first, negative means top
            // row first.
            ds.dsBmih.biHeight = b.bottomUp ? bm.bmHeight : -bm.bmHeight;
            ds.dsBmih.biPlanes = 1;
            ds.dsBmih.biBitCount = 32;
            ds.dsBmih.biCompression = BI_RGB;
            ds.dsBmih.biSizeImage = static_cast<DWORD>(bm.bmWidthBytes * bm.bmHeight);
            if (!out) return sizeof ds;
            return give(&ds, sizeof ds);
        }
        return give(&bm, sizeof bm);
    }
    default: return 0;
    }
}

// ---- system colours ----------------------------------------------------------------------------------
namespace {
// The Windows defaults the callers' derived colours were designed against
// (the highlight is the blue 0x00D77800).
constexpr COLORREF kSysColors[] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000, 0xB4B4B4,
    0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969,
    0xE3E3E3, 0x000000, 0xE1FFFF, 0xB5B5B5, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xD77800, 0xF0F0F0,
};
constexpr int kSysColorCount = sizeof kSysColors / sizeof kSysColors[0];

struct SysBrushes {
    HBRUSH brushes[kSysColorCount];
    SysBrushes() {
        for (int i = 0; i < kSysColorCount; ++i) {
            auto b = std::make_shared<Brush>();
            b->color = kSysColors[i];
            // These handles are shared by all callers, so DeleteObject must not remove them.
            b->stock = true;
            brushes[i] = static_cast<HBRUSH>(Register(b));
        }
    }
};
}  // namespace

// An index out of range gives 0, which cannot be told from black; GetSysColorBrush gives null for
// the same index.
DWORD GetSysColor(int index) { return index >= 0 && index < kSysColorCount ? kSysColors[index] : 0; }

HBRUSH GetSysColorBrush(int index) {
    static SysBrushes* b = new SysBrushes;
    return index >= 0 && index < kSysColorCount ? b->brushes[index] : nullptr;
}

namespace kdx::gdi {
std::shared_ptr<Brush> BrushFromHandle(HBRUSH brush) {
    // FillRect also takes a system colour index + 1 in place of a brush.
    auto v = reinterpret_cast<uintptr_t>(brush);
    // For example, 6 means index 5, the white entry 0xFFFFFF. Zero is not an index and falls
    // through to the lookup, which gives null.
    if (v >= 1 && v <= static_cast<uintptr_t>(kSysColorCount))
        return LookupAs<Brush>(GetSysColorBrush(static_cast<int>(v - 1)), Kind::Brush);
    return LookupAs<Brush>(brush, Kind::Brush);
}
}  // namespace kdx::gdi
