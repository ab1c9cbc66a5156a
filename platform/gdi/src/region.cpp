// Regions (rectangle sets kept by cairo_region_t) and the clip of a DC.
//
// Sections: region objects / shaped regions / combination and queries /
// clipping of a DC
#include "platform/gdi/src/internal.h"
#include "platform/gdi/surface.h"

#include <algorithm>
#include <cmath>

namespace kdx::gdi {

// ---- region objects ---------------------------------------------------------------------
namespace {
// Builds region objects on cairo_region_t, answers questions about them, and uses them to fill and
// to clip. Creators shape a cairo region with Normalized or RoundedRows and hand it to NewRegion,
// whose Region object then owns it. Edits change the region behind an existing handle, so the
// handle itself stays the same. The clip calls work on a separate copy held in the DC's state, in
// DC coordinates, and call Invalidate after each change.
HRGN NewRegion(cairo_region_t* r) {
    auto obj = std::make_shared<Region>();
    obj->rgn = r;
    return static_cast<HRGN>(Register(obj));
}

// Limits the corners before subtracting, so the sizes cannot overflow, and accepts them in either
// order: (10, 5, 2, 20) becomes x 2, y 5, width 8, height 15.
cairo_rectangle_int_t Normalized(int l, int t, int r, int b) {
    l = Coord(l), t = Coord(t), r = Coord(r), b = Coord(b);
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    return {l, t, r - l, b - t};
}

// Turns the rectangle count into the GDI result code: none is NULLREGION, one is SIMPLEREGION,
// more is COMPLEXREGION.
int Complexity(const cairo_region_t* r) {
    int n = cairo_region_num_rectangles(r);
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Beyond this many rows a shaped region is taken as its bounding box.
constexpr int kMaxShapedRows = 2 * kMaxSide;

// A rectangle with elliptic corners of rx x ry, built row by row.
cairo_region_t* RoundedRows(int l, int t, int r, int b, double rx, double ry) {
    cairo_rectangle_int_t box = Normalized(l, t, r, b);
    // Each row costs a region union, so very tall shapes stay plain boxes. A zero radius has no
    // corner to cut and would divide by zero below.
    if (box.height > kMaxShapedRows || rx <= 0 || ry <= 0) return cairo_region_create_rectangle(&box);
    // Radii stop at half the box, so opposite corners meet at most in the middle and never cross.
    rx = std::min(rx, box.width / 2.0);
    ry = std::min(ry, box.height / 2.0);
    cairo_region_t* out = cairo_region_create();
    for (int y = box.y; y < box.y + box.height; ++y) {
        // Rows are measured at their centre. dy is the distance into a corner band and stays 0
        // between the bands, which gives a full-width row.
        double yc = y + 0.5, dy = 0;
        if (yc < box.y + ry)
            dy = box.y + ry - yc;
        else if (yc > box.y + box.height - ry)
            dy = yc - (box.y + box.height - ry);
        double k = dy / ry;
        if (k > 1) continue;
        // Ellipse equation solved for x. In a 10 x 10 box with radii 5, row 0 has dy 4.5 and k
        // 0.9, so the inset is about 2.82 and the row covers pixels 3 to 6.
        double inset = rx - rx * std::sqrt(1 - k * k);
        int x0 = static_cast<int>(std::lround(box.x + inset));
        int x1 = static_cast<int>(std::lround(box.x + box.width - inset));
        if (x1 <= x0) continue;
        cairo_rectangle_int_t row{x0, y, x1 - x0, 1};
        cairo_region_union_rectangle(out, &row);
    }
    return out;
}
}  // namespace

cairo_region_t* RegionOf(HRGN rgn) {
    auto r = LookupAs<Region>(rgn, Kind::Region);
    return r ? r->rgn : nullptr;  // the table keeps the object alive while the handle lives
}

std::vector<RECT> GetRegionRects(HRGN rgn) {
    std::vector<RECT> out;
    auto r = LookupAs<Region>(rgn, Kind::Region);
    if (!r) return out;
    int n = cairo_region_num_rectangles(r->rgn);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t c;
        cairo_region_get_rectangle(r->rgn, i, &c);
        // Right and bottom are exclusive, as in any RECT. An unknown handle and an empty region
        // both give an empty list.
        out.push_back({c.x, c.y, c.x + c.width, c.y + c.height});
    }
    return out;
}

}  // namespace kdx::gdi

using namespace kdx::gdi;

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    cairo_rectangle_int_t r = Normalized(left, top, right, bottom);
    return NewRegion(cairo_region_create_rectangle(&r));
}

HRGN CreateRectRgnIndirect(const RECT* rc) {
    return rc ? CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr;
}

// ---- shaped regions -------------------------------------------------------------------------
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
    return NewRegion(RoundedRows(left, top, right, bottom, std::abs(double(width)) / 2, std::abs(double(height)) / 2));
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    // An ellipse is a rounded rectangle whose radii are half its sides. The subtraction is done in
    // double because the difference of two ints may overflow.
    return NewRegion(
        RoundedRows(left, top, right, bottom, std::abs(double(right) - left) / 2, std::abs(double(bottom) - top) / 2));
}

HRGN CreateEllipticRgnIndirect(const RECT* rc) {
    return rc ? CreateEllipticRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr;
}

// ---- combination and queries ------------------------------------------------------------------
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
    cairo_region_t* d = RegionOf(dst);
    cairo_region_t* a = RegionOf(src1);
    cairo_region_t* b = mode == RGN_COPY ? nullptr : RegionOf(src2);
    // RGN_COPY ignores src2, so only the other modes need it to be valid. On any error dst keeps
    // its old content.
    if (!d || !a || (mode != RGN_COPY && !b)) return RGN_ERROR;
    cairo_region_t* result = cairo_region_copy(a);  // dst may be one of the sources
    switch (mode) {
    case RGN_AND: cairo_region_intersect(result, b); break;
    case RGN_OR: cairo_region_union(result, b); break;
    case RGN_XOR: cairo_region_xor(result, b); break;
    case RGN_DIFF: cairo_region_subtract(result, b); break;
    case RGN_COPY: break;
    default: cairo_region_destroy(result); return RGN_ERROR;
    }
    auto obj = LookupAs<Region>(dst, Kind::Region);
    // The old region may be only freed now, after the result is complete, since a or b can be this
    // very region.
    cairo_region_destroy(obj->rgn);
    obj->rgn = result;
    return Complexity(result);
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
    auto obj = LookupAs<Region>(rgn, Kind::Region);
    if (!obj) return FALSE;
    cairo_rectangle_int_t r = Normalized(left, top, right, bottom);
    cairo_region_destroy(obj->rgn);
    obj->rgn = cairo_region_create_rectangle(&r);
    return TRUE;
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
    cairo_region_t* r = RegionOf(rgn);
    if (!r) return RGN_ERROR;
    // Moves the region in place. A DC that selected it earlier is unaffected, because
    // SelectClipRgn took a copy.
    cairo_region_translate(r, Coord(dx), Coord(dy));
    return Complexity(r);
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
    cairo_region_t* r = RegionOf(rgn);
    return r && cairo_region_contains_point(r, x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN rgn, const RECT* rc) {
    cairo_region_t* r = RegionOf(rgn);
    if (!r || !rc) return FALSE;
    cairo_rectangle_int_t box = Normalized(rc->left, rc->top, rc->right, rc->bottom);
    // Partial overlap counts as a hit, not just full containment.
    return cairo_region_contains_rectangle(r, &box) != CAIRO_REGION_OVERLAP_OUT ? TRUE : FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
    cairo_region_t* ra = RegionOf(a);
    cairo_region_t* rb = RegionOf(b);
    return ra && rb && cairo_region_equal(ra, rb) ? TRUE : FALSE;
}

int GetRgnBox(HRGN rgn, LPRECT box) {
    cairo_region_t* r = RegionOf(rgn);
    if (!r || !box) return RGN_ERROR;
    cairo_rectangle_int_t e;
    cairo_region_get_extents(r, &e);
    *box = {e.x, e.y, e.x + e.width, e.y + e.height};
    // An empty region reports an all-zero box, wherever its extents lie.
    if (cairo_region_is_empty(r)) *box = {0, 0, 0, 0};
    return Complexity(r);
}

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
    auto dc = LookupDc(hdc);
    cairo_region_t* r = RegionOf(rgn);
    auto b = BrushFromHandle(brush);
    if (!dc || !r || !b) return FALSE;
    // Held until the function returns, so it covers both getting the context and the fill.
    PixelsLock hold(dc->Target());
    cairo_t* cr = dc->Context();
    // A null brush, or a DC with nothing to draw into, counts as success without drawing.
    if (!cr || b->style == BS_NULL) return TRUE;
    SetColor(cr, b->color);
    FillRegion(cr, r);
    return TRUE;
}

// ---- clipping of a DC ---------------------------------------------------------------------------------
namespace {
// Stands for "no clip region": larger than any surface.
constexpr cairo_rectangle_int_t kEverything{-(1 << 28), -(1 << 28), 1 << 29, 1 << 29};

int ChangeClip(HDC hdc, void (*op)(cairo_region_t*, const cairo_rectangle_int_t*), const RECT& rc) {
    auto dc = LookupDc(hdc);
    if (!dc) return RGN_ERROR;
    // An absent clip means no limit, so it becomes a huge rectangle first and op has something to
    // cut from. Excluding a box from it leaves several rectangles around the hole, hence
    // COMPLEXREGION.
    if (!dc->st.clip) dc->st.clip = RegionRef(cairo_region_create_rectangle(&kEverything));
    // Logical coordinates, like every drawing call.
    const POINT v = dc->st.viewport;
    // The clip is stored in DC coordinates: with the viewport at x 10, a logical span of 0 to 20
    // becomes 10 to 30.
    cairo_rectangle_int_t r = Normalized(rc.left + v.x, rc.top + v.y, rc.right + v.x, rc.bottom + v.y);
    op(dc->st.clip.get(), &r);
    dc->Invalidate();
    return Complexity(dc->st.clip.get());
}
}  // namespace

int SelectClipRgn(HDC hdc, HRGN rgn) {
    auto dc = LookupDc(hdc);
    if (!dc) return RGN_ERROR;
    if (!rgn) {
        // No region at all means unclipped, unlike a region without rectangles, which lets nothing
        // through.
        dc->st.clip = RegionRef();
        dc->Invalidate();
        return SIMPLEREGION;
    }
    cairo_region_t* r = RegionOf(rgn);
    if (!r) return RGN_ERROR;
    // The region is taken as DC coordinates, so the viewport is not added here as it is in
    // ChangeClip.
    dc->st.clip = RegionRef(cairo_region_copy(r));  // the DC keeps its own copy
    dc->Invalidate();
    return Complexity(r);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    return ChangeClip(
        hdc, [](cairo_region_t* c, const cairo_rectangle_int_t* r) { cairo_region_intersect_rectangle(c, r); },
        RECT{left, top, right, bottom});
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
    return ChangeClip(
        hdc, [](cairo_region_t* c, const cairo_rectangle_int_t* r) { cairo_region_subtract_rectangle(c, r); },
        RECT{left, top, right, bottom});
}

int GetClipBox(HDC hdc, LPRECT box) {
    auto dc = LookupDc(hdc);
    if (!dc || !box) return RGN_ERROR;
    cairo_region_t* c = dc->EffectiveClip();
    cairo_rectangle_int_t e;
    cairo_region_get_extents(c, &e);
    // Subtracting the viewport undoes the shift made in ChangeClip and gives the box in logical
    // coordinates.
    const POINT v = dc->st.viewport;
    *box = {e.x - v.x, e.y - v.y, e.x + e.width - v.x, e.y + e.height - v.y};
    // Must be read before the region is destroyed; EffectiveClip returned a reference that this
    // function has to release.
    int k = Complexity(c);
    cairo_region_destroy(c);
    return k;
}
