// Lines, shapes, fills, pixels, bitmaps and the block transfers.
//
// GDI shapes are aliased and pixel-exact: a 1-pixel pen covers the pixels
// whose centres lie on the path, lines leave out their last point, and a
// rectangle's right and bottom edges are exclusive.
//
// Sections: pen and brush helpers / lines / shapes / fills and pixels /
// bitmaps / block transfers
#include "platform/gdi/src/internal.h"
#include "platform/gdi/surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace kdx::gdi {
namespace {

// ---- pen and brush helpers ---------------------------------------------------------------
bool HasPen(const DcState& st) { return st.pen && st.pen->style != PS_NULL; }
// A missing brush and a BS_NULL brush count the same: shapes skip their fill.
bool HasBrush(const DcState& st) { return st.brush && st.brush->style != BS_NULL; }

// Strokes the current path and, as cairo_stroke does, clears it; a caller that needs the path
// again has to rebuild it.
void StrokeWithPen(cairo_t* cr, const Pen& pen) {
    SetColor(cr, pen.color);
    cairo_set_line_width(cr, pen.width);
    // Wide pens get round ends and joins. For a 1-pixel pen the square cap adds half a pixel at
    // each end, so a path between pixel centres covers its end pixels whole, and the miter join
    // keeps rectangle corners filled.
    cairo_set_line_cap(cr, pen.width > 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_SQUARE);
    cairo_set_line_join(cr, pen.width > 1 ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr);
}

// ---- lines ------------------------------------------------------------------------------------
// One-pixel line without its end point, as horizontal runs of pixels.
void ThinLinePath(cairo_t* cr, int x0, int y0, int x1, int y1) {
    // A line of zero length lands here too: its rectangle has no width, so nothing is drawn.
    if (y0 == y1 || x0 == x1) {  // straight lines in one piece, however long
        int l = std::min(x0, x1), t = std::min(y0, y1);
        int w = std::abs(x1 - x0), h = std::abs(y1 - y0);
        // The start pixel is kept and the end pixel dropped, whichever way the line runs. From 2
        // to 5 the rectangle covers columns 2, 3 and 4; from 5 to 2 it starts at 2 + 1 and covers
        // 3, 4 and 5.
        if (y0 == y1)
            cairo_rectangle(cr, x0 < x1 ? x0 : x1 + 1, t, w, 1);
        else
            cairo_rectangle(cr, l, y0 < y1 ? y0 : y1 + 1, 1, h);
        return;
    }
    // Bresenham's algorithm in its all-octant form: dy is kept negative, and err holds the balance
    // between the two axes.
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int stepX = x0 < x1 ? 1 : -1, stepY = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    int runStart = x0, runY = y0, x = x0, y = y0;
    // Adds the finished run to the path as one rectangle, one pixel high. The bounds are sorted
    // because a line drawn leftwards ends its run at the smaller x.
    auto flush = [&](int lastX) {
        int lo = std::min(runStart, lastX), hi = std::max(runStart, lastX);
        cairo_rectangle(cr, lo, runY, hi - lo + 1, 1);
    };
    int prevX = x0;
    bool any = false;
    // The end point stops the loop before it is recorded, which is what leaves it out. From (0,0)
    // to (4,2) the runs are column 0 in row 0, columns 1 to 2 in row 1 and column 3 in row 2.
    while (!(x == x1 && y == y1)) {
        // The step has reached a new row, so the run up to the previous pixel is closed and
        // another begins here.
        if (any && y != runY) {
            flush(prevX);
            runStart = x;
            runY = y;
        }
        any = true;
        prevX = x;
        // Both tests use the same doubled error, taken before either update, so one pass may step
        // in x, in y or in both.
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += stepX;
        }
        if (e2 <= dx) {
            err += dx;
            y += stepY;
        }
    }
    // The last run has no row change after it to close it.
    if (any) flush(prevX);
}

// Longer diagonals than this are stroked by Cairo instead of stepped pixel by pixel.
constexpr int kMaxSteppedLine = 4096;

// Thin lines become pixel runs that are filled; wide pens and very long diagonals are stroked by
// Cairo.
void DrawLine(cairo_t* cr, const Pen& pen, int x0, int y0, int x1, int y1) {
    x0 = Coord(x0), y0 = Coord(y0), x1 = Coord(x1), y1 = Coord(y1);
    cairo_new_path(cr);
    // Straight lines cost one rectangle at any length, so the limit concerns diagonals: a longer
    // side of 4096 is still stepped, 4097 is not.
    bool stepped = x0 == x1 || y0 == y1 || std::max(std::abs(x1 - x0), std::abs(y1 - y0)) <= kMaxSteppedLine;
    if (pen.width <= 1 && stepped) {
        SetColor(cr, pen.color);
        ThinLinePath(cr, x0, y0, x1, y1);
        // The runs have whole-number edges, so the fill covers complete pixels and needs no pen
        // width.
        cairo_fill(cr);
        return;
    }
    // Half a pixel moves the ends onto pixel centres. On this route the caps cover the end point
    // as well, unlike the stepped one.
    cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
    cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
    StrokeWithPen(cr, pen);
}

// ---- shapes -----------------------------------------------------------------------------------------
// Path of a rectangle with elliptic corners of rx x ry (0: square corners).
void RoundedPath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
    // Starting a new path before the size test means that an empty box leaves an empty path, and
    // the caller's fill or stroke then draws nothing.
    cairo_new_path(cr);
    if (w <= 0 || h <= 0) return;
    // Each radius is held to half its side so that opposite corners meet at most. A width of 10
    // with rx 8 uses 5; with both radii at their limit the outline is a full ellipse.
    rx = std::min(rx, w / 2);
    ry = std::min(ry, h / 2);
    // One zero radius is enough for square corners, and it must not reach cairo_scale, where a
    // zero factor is an error.
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // A quarter of the unit circle, stretched to rx by ry. The restore takes back the scaling but
    // not the path, so a later stroke keeps an even pen width.
    auto corner = [&](double cx, double cy, double a0) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
        cairo_restore(cr);
    };
    // Corners run clockwise from the top right. cairo_arc joins each arc to the point before it
    // with a straight line, which supplies the sides; closing the path adds the top edge.
    corner(x + w - rx, y + ry, -M_PI / 2);
    corner(x + w - rx, y + h - ry, 0);
    corner(x + rx, y + h - ry, M_PI / 2);
    corner(x + rx, y + ry, M_PI);
    cairo_close_path(cr);
}

// Left and top are inclusive, right and bottom exclusive.
struct Box {
    int l, t, r, b;
};
// Sorts the edges, so callers may give the corners in either order and l <= r and t <= b hold
// afterwards.
Box Norm(int l, int t, int r, int b) {
    l = Coord(l), t = Coord(t), r = Coord(r), b = Coord(b);
    return {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

// Brush inside, pen along the edge; `rx`/`ry` round the corners.
BOOL Shape(HDC hdc, int left, int top, int right, int bottom, double rx, double ry) {
    auto dc = LookupDc(hdc);
    if (!dc) return FALSE;
    // Declared after dc, so it is released first, while the DC is still held.
    PixelsLock hold(dc->Target());
    cairo_t* cr = dc->Context();
    // A valid DC with no context to draw on still reports success.
    if (!cr) return TRUE;
    const DcState& st = dc->st;
    Box b = Norm(left, top, right, bottom);
    int inset = 0;
    // An inside-frame pen is moved inwards by half its width so that the stroke stays within the
    // box. For a box from 0 to 20 and width 5 the inset is 2: the path runs from 2.5 to 17.5 and
    // the stroke covers 0 to 20.
    if (HasPen(st) && st.pen->style == PS_INSIDEFRAME) inset = st.pen->width / 2;
    // The fill comes first so that the outline lies on top of its edge.
    if (HasBrush(st)) {
        // Without a pen the filled area loses its right and bottom row, as on Windows.
        int shrink = HasPen(st) ? 0 : 1;
        RoundedPath(cr, b.l, b.t, b.r - b.l - shrink, b.b - b.t - shrink, rx, ry);
        SetColor(cr, st.brush->color);
        cairo_fill(cr);
    }
    if (HasPen(st)) {
        // The path follows pixel centres and is one shorter than the box. For 0 to 10 it runs from
        // 0.5 to 9.5, so a 1-pixel pen covers columns 0 to 9 and the right edge stays exclusive.
        RoundedPath(cr, b.l + 0.5 + inset, b.t + 0.5 + inset, b.r - b.l - 1 - 2 * inset, b.b - b.t - 1 - 2 * inset, rx,
                    ry);
        StrokeWithPen(cr, *st.pen);
    }
    return TRUE;
}

}  // namespace
}  // namespace kdx::gdi

using namespace kdx::gdi;

// Draws nothing; it sets the point from which the next LineTo starts. The old position is stored
// in `previous` before it is overwritten.
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous) {
    auto dc = LookupDc(hdc);
    if (!dc) return FALSE;
    if (previous) *previous = dc->st.pos;
    dc->st.pos = {x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    auto dc = LookupDc(hdc);
    if (!dc) return FALSE;
    POINT from = dc->st.pos;
    // The position moves before the drawing tests, so it advances even when there is no pen or no
    // surface.
    dc->st.pos = {x, y};
    PixelsLock hold(dc->Target());
    cairo_t* cr = dc->Context();
    if (cr && HasPen(dc->st)) DrawLine(cr, *dc->st.pen, from.x, from.y, x, y);
    return TRUE;
}

// Joins the points without reading or changing the current position. With a thin pen each segment
// leaves out its end, which the next one covers as its start; the last point stays unpainted.
BOOL Polyline(HDC hdc, const POINT* points, int count) {
    auto dc = LookupDc(hdc);
    if (!dc || !points || count < 2) return FALSE;
    PixelsLock hold(dc->Target());
    cairo_t* cr = dc->Context();
    if (!cr || !HasPen(dc->st)) return TRUE;
    for (int i = 1; i < count; ++i)
        DrawLine(cr, *dc->st.pen, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
    auto dc = LookupDc(hdc);
    if (!dc || !points || count < 2) return FALSE;
    PixelsLock hold(dc->Target());
    cairo_t* cr = dc->Context();
    if (!cr) return TRUE;
    // The path is built separately for fill and stroke, because cairo_fill clears it. The first
    // cairo_line_to after cairo_new_path acts as a move.
    auto path = [&] {
        cairo_new_path(cr);
        for (int i = 0; i < count; ++i) cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
        cairo_close_path(cr);
    };
    if (HasBrush(dc->st)) {
        path();
        // Areas enclosed an even number of times stay empty, so a self-crossing outline such as a
        // five-pointed star keeps a hole in its middle.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        SetColor(cr, dc->st.brush->color);
        cairo_fill(cr);
        // Winding is put back because the rule is context state and would otherwise apply to later
        // fills, such as the thin outline just below.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    }
    if (HasPen(dc->st)) {
        // Thin outlines are drawn edge by edge to get the same exact pixels as LineTo. The modulo
        // joins the last point to the first, and each vertex left out by one edge is the start of
        // the next.
        if (dc->st.pen->width <= 1) {
            for (int i = 0; i < count; ++i) {
                const POINT& a = points[i];
                const POINT& b = points[(i + 1) % count];
                DrawLine(cr, *dc->st.pen, a.x, a.y, b.x, b.y);
            }
        } else {
            // A wide outline has to be one closed path, so that Cairo joins the edges at the
            // corners.
            path();
            StrokeWithPen(cr, *dc->st.pen);
        }
    }
    return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) { return Shape(hdc, left, top, right, bottom, 0, 0); }

// `width` and `height` are the full axes of the corner ellipse, hence the halving. Converting to
// double before std::abs keeps INT_MIN from overflowing.
BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
    return Shape(hdc, left, top, right, bottom, std::abs(double(width)) / 2, std::abs(double(height)) / 2);
}

// An ellipse is a rounded rectangle whose corners take up half of each side. For 0 to 10 the
// radius is 5 for the fill, and 4.5 for the pen path, which is one pixel shorter.
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    // The radii may exceed the clamped box; the corners are limited to it.
    return Shape(hdc, left, top, right, bottom, std::abs(double(right) - left) / 2, std::abs(double(bottom) - top) / 2);
}

// ---- fills and pixels --------------------------------------------------------------------------------
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    auto dc = LookupDc(hdc);
    auto b = BrushFromHandle(brush);
    if (!dc || !rect || !b) return 0;
    const RECT rc = Coords(*rect);
    PixelsLock hold(dc->Target());
    cairo_t* cr = dc->Context();
    // Nothing to paint still counts as success; 0 is kept for a bad DC, brush or pointer. Edges
    // are not sorted here, so a reversed rectangle is empty.
    if (!cr || b->style == BS_NULL || rc.right <= rc.left || rc.bottom <= rc.top) return 1;
    SetColor(cr, b->color);
    cairo_new_path(cr);
    cairo_rectangle(cr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    cairo_fill(cr);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    auto dc = LookupDc(hdc);
    auto b = BrushFromHandle(brush);
    if (!dc || !rect || !b) return 0;
    const RECT rc = Coords(*rect);
    PixelsLock hold(dc->Target());
    cairo_t* cr = dc->Context();
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (!cr || b->style == BS_NULL || w <= 0 || h <= 0) return 1;
    SetColor(cr, b->color);
    cairo_new_path(cr);
    // The frame is split into pieces that do not overlap: full-width top and bottom rows, then the
    // sides between them. A 5 x 4 frame gives 5 + 5 + 2 + 2 = 14 pixels.
    cairo_rectangle(cr, rc.left, rc.top, w, 1);
    // A frame one row high already has its only row, and one of two rows has no sides left to
    // draw.
    if (h > 1) cairo_rectangle(cr, rc.left, rc.bottom - 1, w, 1);
    if (h > 2) {
        cairo_rectangle(cr, rc.left, rc.top + 1, 1, h - 2);
        // With a width of 1 the right side would be the left one again.
        if (w > 1) cairo_rectangle(cr, rc.right - 1, rc.top + 1, 1, h - 2);
    }
    cairo_fill(cr);
    return 1;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    auto dc = LookupDc(hdc);
    if (!dc) return CLR_INVALID;
    PixelsLock hold(dc->Target());
    cairo_t* cr = dc->Context();
    if (!cr) return CLR_INVALID;
    // Painting through the context, not into the memory, leaves the coordinate mapping and
    // clipping to Cairo.
    SetColor(cr, color);
    cairo_new_path(cr);
    cairo_rectangle(cr, x, y, 1, 1);
    cairo_fill(cr);
    // The high byte of a COLORREF is not part of the colour and is dropped from the answer.
    return color & 0xFFFFFF;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    auto dc = LookupDc(hdc);
    if (!dc) return CLR_INVALID;
    cairo_surface_t* s = dc->Target();
    if (!s) return CLR_INVALID;
    PixelsLock hold(s);
    // This reads the pixel memory directly, so the offsets and the clip that the context would
    // apply are worked out by hand. The clip is tested after adding the viewport but before adding
    // the origin.
    x += dc->st.viewport.x;
    y += dc->st.viewport.y;
    cairo_region_t* clip = dc->EffectiveClip();
    bool inside = cairo_region_contains_point(clip, x, y);
    // The region returned by EffectiveClip is released here, before either way out.
    cairo_region_destroy(clip);
    if (!inside) return CLR_INVALID;
    // Pending Cairo drawing must reach the memory before it is read.
    cairo_surface_flush(s);
    // Signed offsets: the rows of a bottom-up DIB section run backwards.
    const unsigned char* row =
        cairo_image_surface_get_data(s) + static_cast<ptrdiff_t>(y + dc->origin.y) * cairo_image_surface_get_stride(s);
    uint32_t px;
    std::memcpy(&px, row + static_cast<size_t>(x + dc->origin.x) * 4, 4);
    // Without an alpha channel the top byte has no meaning, so the pixel counts as opaque.
    unsigned a = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32 ? px >> 24 : 255;
    // Cairo stores colours multiplied by alpha; this divides it out again with rounding. Stored 64
    // at alpha 128 gives (64 * 255 + 64) / 128 = 128. Alpha 0 has no colour to recover and must
    // not reach the division.
    auto ch = [&](int shift) -> BYTE {
        unsigned v = (px >> shift) & 0xFF;
        return static_cast<BYTE>(a == 0 ? 0 : a == 255 ? v : std::min(255u, (v * 255 + a / 2) / a));
    };
    return RGB(ch(16), ch(8), ch(0));
}

COLORREF GetNearestColor(HDC hdc, COLORREF color) {
    return LookupDc(hdc) ? (color & 0xFFFFFF) : CLR_INVALID;  // every surface is true colour
}

// ---- bitmaps -------------------------------------------------------------------------------------------
HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    // The DC is checked for validity and not used further.
    if (!LookupDc(hdc) || cx < 0 || cy < 0) return nullptr;
    // One zero side is enough to make both 1, so 5 x 0 also gives 1 x 1.
    if (cx == 0 || cy == 0) cx = cy = 1;  // Windows answers a 1 x 1 bitmap
    cairo_surface_t* s = NewArgbSurface(cx, cy);
    if (!s) return nullptr;
    // Screen-compatible bitmaps start opaque black.
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return AdoptBitmap(s, false);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    // Cleared ahead of the checks, so a failed call leaves the caller with a null pointer.
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // 32 bits per pixel, so that the caller's pixels are the surface's own
    // memory; either row order.
    if (h.biBitCount != 32 || h.biCompression != BI_RGB || h.biHeight == 0 || h.biHeight == INT32_MIN || h.biWidth <= 0)
        return nullptr;
    // A negative height means the top row comes first, which is Cairo's own order, so an ordinary
    // surface will do. INT32_MIN was refused above because it cannot be negated.
    if (h.biHeight < 0) {
        cairo_surface_t* s = NewArgbSurface(h.biWidth, -h.biHeight);
        if (!s) return nullptr;
        cairo_surface_flush(s);
        if (bits) *bits = cairo_image_surface_get_data(s);
        return AdoptBitmap(s, true);
    }
    const int w = h.biWidth, rows = h.biHeight;
    // The product is formed in long long, so that two large sides cannot overflow before the
    // comparison.
    if (w > kMaxSide || rows > kMaxSide || static_cast<long long>(w) * rows > kMaxPixels) return nullptr;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
    auto bmp = std::make_shared<Bitmap>();
    // The trailing parentheses zero the memory, so the bitmap starts with all bytes clear.
    bmp->memory.reset(new (std::nothrow) uint8_t[static_cast<size_t>(stride) * rows]());
    if (!bmp->memory) return nullptr;
    // Cairo is given the last row in memory as its first, with a negative stride. With 3 rows of 8
    // bytes, row 0 is at offset 16, row 1 at 8 and row 2 at 0.
    bmp->surface = cairo_image_surface_create_for_data(bmp->memory.get() + static_cast<size_t>(stride) * (rows - 1),
                                                       CAIRO_FORMAT_ARGB32, w, rows, -stride);
    if (cairo_surface_status(bmp->surface) != CAIRO_STATUS_SUCCESS) return nullptr;
    bmp->dib = true;
    bmp->bottomUp = true;
    // The caller gets the start of the block, which is the bottom row of the picture. The block
    // belongs to the Bitmap, so the pointer lasts no longer than that object.
    if (bits) *bits = bmp->memory.get();
    return static_cast<HBITMAP>(Register(bmp));
}

// ---- block transfers --------------------------------------------------------------------------------------
namespace kdx::gdi {
namespace {

enum class Op { Copy, Blend };

// Copies (or blends) the source rectangle of `src` onto the destination
// rectangle of `dst`, scaling and mirroring as the extents say. Only the part
// of the source inside its surface is used.
BOOL Transfer(Dc& dst, int x, int y, int cx, int cy, Dc& src, int sx, int sy, int scx, int scy, Op op, double alpha,
              bool srcAlpha) {
    cairo_surface_t* ss = src.Target();
    PixelsLock hold(dst.Target(), ss);
    cairo_t* cr = dst.Context();
    if (!ss || !cr) return TRUE;
    // Zero source extents must leave here, since the scale factors below divide by them.
    if (cx == 0 || cy == 0 || scx == 0 || scy == 0) return TRUE;
    cairo_surface_flush(ss);
    const int sw = cairo_image_surface_get_width(ss), sh = cairo_image_surface_get_height(ss);
    // The source rectangle in surface pixels.
    double px = sx + src.origin.x + src.st.viewport.x, py = sy + src.origin.y + src.st.viewport.y;

    // The valid part of the source rectangle, mapped back to destination space.
    double kx = static_cast<double>(cx) / scx, ky = static_cast<double>(cy) / scy;
    // A negative extent makes the rectangle run backwards from its start, so the ends are sorted
    // before being clamped to the surface.
    double vx0 = std::clamp(std::min(px, px + scx), 0.0, static_cast<double>(sw));
    double vx1 = std::clamp(std::max(px, px + scx), 0.0, static_cast<double>(sw));
    double vy0 = std::clamp(std::min(py, py + scy), 0.0, static_cast<double>(sh));
    double vy1 = std::clamp(std::max(py, py + scy), 0.0, static_cast<double>(sh));
    if (vx1 <= vx0 || vy1 <= vy0) return TRUE;
    // Cutting the source cuts the destination in proportion. With x 10, cx 20, scx 10 and px -3
    // the scale is 2; the valid source is 0 to 7 and lands on 16 to 30. A mirrored copy has a
    // negative scale, hence the sorting that follows.
    double dx0 = x + (vx0 - px) * kx, dx1 = x + (vx1 - px) * kx;
    double dy0 = y + (vy0 - py) * ky, dy1 = y + (vy1 - py) * ky;
    double l = std::round(std::min(dx0, dx1)), r = std::round(std::max(dx0, dx1));
    double t = std::round(std::min(dy0, dy1)), b = std::round(std::max(dy0, dy1));

    // Copying within one surface reads from a snapshot of the source area.
    cairo_surface_t* source = ss;
    bool temp = false;
    // The copy has a second use: a blend that ignores source alpha goes through an RGB24 surface,
    // which drops the alpha and makes the source opaque.
    if (ss == dst.Target() || (op == Op::Blend && !srcAlpha)) {
        int ix = static_cast<int>(std::floor(vx0)), iy = static_cast<int>(std::floor(vy0));
        int iw = static_cast<int>(std::ceil(vx1)) - ix, ih = static_cast<int>(std::ceil(vy1)) - iy;
        source = cairo_image_surface_create(srcAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, iw, ih);
        cairo_t* c = cairo_create(source);
        cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(c, ss, -ix, -iy);
        cairo_paint(c);
        cairo_destroy(c);
        // The source start is now counted from the corner of the snapshot, so the mapping to x and
        // y stays the same.
        px -= ix;
        py -= iy;
        temp = true;
    }

    // Mirroring alone does not count as scaling, so it keeps the nearest filter and exact pixels.
    bool scaled = std::abs(cx) != std::abs(scx) || std::abs(cy) != std::abs(scy);
    SetMappedSource(cr, source, l, t, r - l, b - t, px, py, x, y, kx, ky,
                    scaled && dst.st.stretchMode == HALFTONE ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
    if (op == Op::Copy) {
        // SOURCE replaces the destination, alpha included; OVER, used for blending, mixes with
        // what is there.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
    } else {
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_paint_with_alpha(cr, alpha);
    }
    // Pairs with the state saved by SetMappedSource and also undoes the operator set above.
    cairo_restore(cr);
    if (temp) cairo_surface_destroy(source);
    return TRUE;
}

BOOL SolidRop(HDC hdc, int x, int y, int cx, int cy, COLORREF c) {
    // Negative extents reach back from the start: x 10 with cx -4 fills columns 6 to 9.
    RECT rc{std::min(x, x + cx), std::min(y, y + cy), std::max(x, x + cx), std::max(y, y + cy)};
    auto dc = LookupDc(hdc);
    if (!dc) return FALSE;
    PixelsLock hold(dc->Target());
    cairo_t* cr = dc->Context();
    if (!cr) return TRUE;
    SetColor(cr, c);
    cairo_new_path(cr);
    cairo_rectangle(cr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    cairo_fill(cr);
    return TRUE;
}

}  // namespace
}  // namespace kdx::gdi

// Equal extents on both sides make the scale 1, so this is a StretchBlt without stretching.
BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, DWORD rop) {
    return StretchBlt(dst, x, y, cx, cy, src, sx, sy, cx, cy, rop);
}

BOOL StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, int scx, int scy, DWORD rop) {
    x = Coord(x), y = Coord(y), cx = Coord(cx), cy = Coord(cy);
    sx = Coord(sx), sy = Coord(sy), scx = Coord(scx), scy = Coord(scy);
    // The two solid fills come before the source lookup, so they work without a source DC.
    if (rop == BLACKNESS) return SolidRop(dst, x, y, cx, cy, RGB(0, 0, 0));
    if (rop == WHITENESS) return SolidRop(dst, x, y, cx, cy, RGB(255, 255, 255));
    if (rop != SRCCOPY) return FALSE;  // the only raster operation with a source that callers use
    auto d = LookupDc(dst);
    auto s = LookupDc(src);
    if (!d || !s) return FALSE;
    return Transfer(*d, x, y, cx, cy, *s, sx, sy, scx, scy, Op::Copy, 1.0, true);
}

BOOL AlphaBlend(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, int scx, int scy, BLENDFUNCTION blend) {
    auto d = LookupDc(dst);
    auto s = LookupDc(src);
    if (!d || !s || blend.BlendOp != AC_SRC_OVER) return FALSE;
    x = Coord(x), y = Coord(y), cx = Coord(cx), cy = Coord(cy);
    sx = Coord(sx), sy = Coord(sy), scx = Coord(scx), scy = Coord(scy);
    // Unlike StretchBlt, negative extents are an error here, so a blend is never mirrored.
    if (cx < 0 || cy < 0 || scx < 0 || scy < 0) return FALSE;
    // Like Windows, a source rectangle reaching outside the source fails.
    if (cairo_surface_t* ss = s->Target()) {
        // The test uses surface pixels, after the origin and viewport are added. In a source 16
        // wide, a start at 10 allows a width of 6 but not 7.
        int sw = cairo_image_surface_get_width(ss), sh = cairo_image_surface_get_height(ss);
        int px = sx + s->origin.x + s->st.viewport.x, py = sy + s->origin.y + s->st.viewport.y;
        if (px < 0 || py < 0 || px + scx > sw || py + scy > sh) return FALSE;
    }
    // The constant alpha goes from 0..255 to 0..1 and multiplies any alpha in the pixels. Without
    // AC_SRC_ALPHA the pixels count as opaque.
    return Transfer(*d, x, y, cx, cy, *s, sx, sy, scx, scy, Op::Blend, blend.SourceConstantAlpha / 255.0,
                    (blend.AlphaFormat & AC_SRC_ALPHA) != 0);
}

int StretchDIBits(HDC hdc, int x, int y, int cx, int cy, int sx, int sy, int scx, int scy, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop) {
    auto d = LookupDc(hdc);
    if (!d || !bits || !info || usage != DIB_RGB_COLORS || rop != SRCCOPY) return 0;
    x = Coord(x), y = Coord(y), cx = Coord(cx), cy = Coord(cy);
    sx = Coord(sx), sy = Coord(sy), scx = Coord(scx), scy = Coord(scy);
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biCompression != BI_RGB ||
        (h.biBitCount != 24 && h.biBitCount != 32) || h.biHeight == INT32_MIN)
        return 0;
    const int w = h.biWidth, rows = std::abs(h.biHeight);
    cairo_surface_t* s = NewArgbSurface(w, rows);
    if (!s) return 0;
    // The caller's pixels, as an opaque top-down copy.
    const size_t stride = ((static_cast<size_t>(w) * h.biBitCount + 31) / 32) * 4;
    // Rows in the caller's memory are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, rounded
    // up to 4 words or 16 bytes.
    const int bpp = h.biBitCount / 8;
    auto* out = cairo_image_surface_get_data(s);
    for (int row = 0; row < rows; ++row) {
        // A positive height stores the bottom row first, so the source row is counted from the
        // end.
        const auto* src = static_cast<const uint8_t*>(bits) + stride * (h.biHeight > 0 ? rows - 1 - row : row);
        // The surface has a stride of its own, which need not equal that of the caller's rows.
        auto* dst = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(row) * cairo_image_surface_get_stride(s));
        for (int col = 0; col < w; ++col)
            dst[col] = 0xFF000000u | (src[col * bpp + 2] << 16) | (src[col * bpp + 1] << 8) | src[col * bpp];
    }
    // Cairo has to be told that the pixels were written without it.
    cairo_surface_mark_dirty(s);
    // A temporary DC around the copy lets Transfer do the clipping, scaling and mirroring.
    Dc source;
    source.memory = true;
    source.st.bitmap = std::make_shared<Bitmap>();
    source.st.bitmap->surface = s;
    // Bottom-up pictures count their source rows from the bottom.
    int top = h.biHeight > 0 ? rows - sy - scy : sy;
    // In a bottom-up picture of 100 rows, sy 10 and scy 20 give a top of 70.
    Transfer(*d, x, y, cx, cy, source, sx, top, scx, scy, Op::Copy, 1.0, true);
    // The answer is the number of source rows asked for, even if clipping left fewer to draw.
    return std::abs(scy);
}
