#pragma once
// What the window manager and the video output need of the drawing layer
// beyond the Windows names: DCs over a window's surface, the pixels behind a
// bitmap or DC, region rectangles, and cursor shapes.
#include "platform/gdi/wingdi.h"

#include <mutex>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace kdx::gdi {

// A DC that draws into `surface` (CAIRO_FORMAT_ARGB32 or RGB24). Logical
// (0, 0) lands on surface pixel `origin`; nothing is drawn outside `clip`,
// given in surface pixels (null: the whole surface). The DC holds its own
// reference to the surface and its own copy of the clip; DeleteDC ends it.
HDC CreateDCForSurface(cairo_surface_t* surface, POINT origin, HRGN clip);

// The surface a DC draws into (for a memory DC, that of its bitmap) and its
// origin; null for an unknown DC. The reference stays the DC's.
cairo_surface_t* GetDCSurface(HDC hdc, POINT* origin);

// The surface holding a bitmap's pixels; null for an unknown bitmap. After
// writing into it directly call cairo_surface_mark_dirty. The stride of a
// bottom-up DIB section's surface is negative.
cairo_surface_t* GetBitmapSurface(HBITMAP bitmap);

// Pixels that other threads use beside the DCs drawing into them (a
// window's: a display composes them and video writes straight into them).
// Once shared, every call of a DC that reads or writes `surface` holds the
// surface's own lock meanwhile, and a PixelsLock on it keeps those calls out.
// Share a surface before any DC draws into it.
void SharePixels(cairo_surface_t* surface);

// Holds the locks of shared surfaces (nothing for others); two surfaces'
// locks are taken together, so that copies between them in both directions
// on two threads cannot deadlock.
class PixelsLock {
public:
    explicit PixelsLock(cairo_surface_t* surface, cairo_surface_t* other = nullptr);
    ~PixelsLock();
    PixelsLock(const PixelsLock&) = delete;
    PixelsLock& operator=(const PixelsLock&) = delete;

private:
    std::mutex* a_ = nullptr;
    std::mutex* b_ = nullptr;
};

// A region as its rectangles, sorted in bands from top to bottom.
std::vector<RECT> GetRegionRects(HRGN rgn);

// The system cursor a cursor handle stands for: its IDC_ number (32512 for
// the arrow), or 0 for a handle that is not a cursor.
int GetCursorShape(HCURSOR cursor);

}  // namespace kdx::gdi
