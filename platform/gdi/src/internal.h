#pragma once
// Private model of the drawing layer: GDI objects behind handles, the
// process-wide handle table, and the device context.
//
// Sections: objects / handle table / device context / helpers
#include "platform/gdi/wingdi.h"

#include <cairo.h>

#include <memory>
#include <utility>
#include <vector>

namespace kdx::gdi {

// ---- objects --------------------------------------------------------------------
enum class Kind { Pen, Brush, Font, Bitmap, Region, Icon, Cursor, Dc };

struct Dc;
struct FontFace;

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    const Kind kind;
    bool stock = false;  // never deleted, shared by every DC
};

struct Pen : Object {
    Pen() : Object(Kind::Pen) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

struct Brush : Object {
    Brush() : Object(Kind::Brush) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
};

struct Font : Object {
    Font() : Object(Kind::Font) {}
    LOGFONTW lf{};
    std::shared_ptr<FontFace> face;  // the Pango description and metrics, built once
};

struct Bitmap : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    ~Bitmap() override;
    cairo_surface_t* surface = nullptr;  // ARGB32, owned
    bool dib = false;
    // Bottom-up DIB sections: the caller's rows run bottom first in `memory`,
    // which the surface reads with a negative stride.
    bool bottomUp = false;
    std::unique_ptr<uint8_t[]> memory;
    Dc* selectedInto = nullptr;  // a bitmap lives in at most one DC at a time
};

struct Region : Object {
    Region() : Object(Kind::Region) {}
    ~Region() override;
    cairo_region_t* rgn = nullptr;
};

struct Icon : Object {
    Icon() : Object(Kind::Icon) {}
    ~Icon() override;
    cairo_surface_t* image = nullptr;  // ARGB32 premultiplied, owned
    bool isIcon = true;
    int hotX = 0, hotY = 0;
};

struct Cursor : Object {
    Cursor() : Object(Kind::Cursor) {}
    int shape = 32512;
};

// ---- handle table -------------------------------------------------------------------
// Handles are never reused while the process lives, so a stale handle finds
// nothing instead of someone else's object.
void* Register(std::shared_ptr<Object> obj);
std::shared_ptr<Object> Lookup(const void* handle);
bool Unregister(const void* handle);

template <class T>
std::shared_ptr<T> LookupAs(const void* handle, Kind k) {
    auto o = Lookup(handle);
    if (!o || o->kind != k) return nullptr;
    return std::static_pointer_cast<T>(o);
}

// ---- device context ------------------------------------------------------------------------
// An owned cairo region that copies by value.
class RegionRef {
public:
    RegionRef() = default;
    explicit RegionRef(cairo_region_t* adopt) : p_(adopt) {}
    RegionRef(const RegionRef& o) : p_(o.p_ ? cairo_region_copy(o.p_) : nullptr) {}
    RegionRef(RegionRef&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    RegionRef& operator=(RegionRef o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~RegionRef() {
        if (p_) cairo_region_destroy(p_);
    }
    cairo_region_t* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    cairo_region_t* p_ = nullptr;
};

struct DcState {
    std::shared_ptr<Pen> pen;
    HGDIOBJ hpen = nullptr;
    std::shared_ptr<Brush> brush;
    HGDIOBJ hbrush = nullptr;
    std::shared_ptr<Font> font;
    HGDIOBJ hfont = nullptr;
    std::shared_ptr<Bitmap> bitmap;  // memory DCs only
    HGDIOBJ hbitmap = nullptr;
    int bkMode = OPAQUE;
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    UINT textAlign = TA_LEFT | TA_TOP;
    int stretchMode = BLACKONWHITE;
    POINT pos{0, 0};
    POINT viewport{0, 0};  // where logical (0, 0) lands in DC coordinates
    RegionRef clip;        // DC coordinates; empty = no clip region
};

struct Dc : Object {
    Dc() : Object(Kind::Dc) {}
    ~Dc() override;

    bool memory = false;
    cairo_surface_t* window = nullptr;  // surface DCs: owned reference
    POINT origin{0, 0};
    RegionRef baseClip;  // surface pixels; empty = whole surface
    DcState st;
    std::vector<DcState> saved;

    // The surface drawn into now (null for a memory DC holding no real bitmap).
    cairo_surface_t* Target() const;
    // A context on the target with the origin and the clip applied; null when
    // there is nothing to draw into. Valid until the next change of the DC.
    cairo_t* Context();
    void Invalidate();  // the clip or the target changed
    // The clip in DC coordinates, intersected with the target's bounds.
    cairo_region_t* EffectiveClip();  // new reference, caller destroys
    // Where a box of the context's user space lies against the clip the
    // context holds (call after Context()).
    enum ClipFit { kNoClip, kInside, kOutside, kPartial };
    ClipFit FitClip(const cairo_rectangle_int_t& box) const;

private:
    cairo_t* cr_ = nullptr;
    cairo_surface_t* crTarget_ = nullptr;
    cairo_region_t* crClip_ = nullptr;  // the clip of cr_ in DC coordinates; null: none
    POINT crViewport_{0, 0};
};

std::shared_ptr<Dc> LookupDc(HDC hdc);
std::shared_ptr<Font> MakeFont(const LOGFONTW& lf);    // text.cpp
std::shared_ptr<Brush> BrushFromHandle(HBRUSH brush);  // also system-colour indexes + 1

// ---- helpers ---------------------------------------------------------------------------------
inline void SetColor(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}
cairo_region_t* RegionOf(HRGN rgn);                       // borrowed, null for an unknown handle
void RegionPath(cairo_t* cr, const cairo_region_t* rgn);  // a new path of the region's rectangles
void FillRegion(cairo_t* cr, const cairo_region_t* rgn);  // that path, filled

// Coordinates are limited (Windows keeps 27 bits, Cairo's fixed point about
// 23), so that sums and differences of them neither overflow nor leave the
// range Cairo rasterises; no surface comes near the limit.
constexpr int kMaxCoord = 1 << 22;
inline int Coord(long long v) { return static_cast<int>(v < -kMaxCoord ? -kMaxCoord : v > kMaxCoord ? kMaxCoord : v); }
inline RECT Coords(const RECT& r) { return {Coord(r.left), Coord(r.top), Coord(r.right), Coord(r.bottom)}; }

// Largest bitmap side we create or decode; keeps every allocation bounded.
constexpr int kMaxSide = 16384;
constexpr long long kMaxPixels = 64LL * 1024 * 1024;
cairo_surface_t* NewArgbSurface(int w, int h);  // null when too large or failing
// A new ARGB32 copy of `src`, scaled to w x h (bilinear) when they differ.
cairo_surface_t* CopySurface(cairo_surface_t* src, int w, int h);
// Clips to the destination rectangle and sets as source the picture `src`
// mapped so that its point (px, py) lands on (x, y), scaled by kx, ky (edge
// pixels repeat outward). The caller paints, then restores the context.
void SetMappedSource(cairo_t* cr, cairo_surface_t* src, double l, double t, double w, double h, double px, double py,
                     double x, double y, double kx, double ky, cairo_filter_t filter);
// A GDI bitmap that takes over `surface` (ARGB32); null (and the surface freed) on failure.
HBITMAP AdoptBitmap(cairo_surface_t* surface, bool dib);

}  // namespace kdx::gdi
