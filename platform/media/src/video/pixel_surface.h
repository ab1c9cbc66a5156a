#pragma once
// The pixels behind every video surface: rows 64-byte aligned, as display
// memory usually is, so that callers have to honour the pitch. XRGB32 is
// Cairo's RGB24 (blue first in memory), which is libyuv's "ARGB" and GDI's
// 32-bit DIB layout; YV12 is a Y plane followed by the V and U planes at half
// the pitch, each height / 2 rows.
//
// Not locked: the owner (a surface object) serialises its use.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/base/wintypes.h"

typedef struct _cairo_surface cairo_surface_t;

namespace kdx::media {

enum class PixelFormat { Xrgb32, Yv12 };

class PixelSurface {
public:
    // Null for sizes outside 1..16384 (YV12: even), or without memory.
    static std::unique_ptr<PixelSurface> Create(int width, int height, PixelFormat format);
    ~PixelSurface();
    PixelSurface(const PixelSurface&) = delete;
    PixelSurface& operator=(const PixelSurface&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Pitch() const { return pitch_; }
    PixelFormat Format() const { return format_; }
    RECT Bounds() const { return RECT{0, 0, width_, height_}; }
    uint8_t* Data() const { return data_; }
    uint8_t* V() const { return data_ + static_cast<size_t>(pitch_) * height_; }
    uint8_t* U() const { return V() + static_cast<size_t>(pitch_ / 2) * (height_ / 2); }

    // Cairo's view of the pixels (XRGB32 only; null for YV12). Call
    // cairo_surface_mark_dirty before drawing through it after the pixels
    // were written directly, and cairo_surface_flush afterwards.
    cairo_surface_t* Cairo();
    // Fills `area` (null: everything) of an XRGB32 surface.
    void Fill(const RECT* area, uint32_t xrgb);

private:
    PixelSurface() = default;
    int width_ = 0, height_ = 0, pitch_ = 0;
    PixelFormat format_ = PixelFormat::Xrgb32;
    uint8_t* data_ = nullptr;
    uint8_t* map_ = nullptr;  // a mapping of its own that holds data_ (else data_ is from aligned_alloc)
    size_t mapped_ = 0;       // its bytes
    cairo_surface_t* cairo_ = nullptr;
};

// True when `r` is a non-empty rectangle inside `bounds`.
bool RectInside(const RECT& r, const RECT& bounds);

// Copies `from` of `src` onto `to` of `dst` (XRGB32), converting YV12 and
// scaling, bilinear when `linear`, else nearest pixels; a YV12 picture going
// into a target within a quarter of its own size takes the nearest pixels
// either way. Both rectangles must be inside their surfaces; the surfaces
// must differ.
void ScaleInto(const PixelSurface& src, const RECT& from, PixelSurface& dst, const RECT& to, bool linear);
// The same into `out` (XRGB32, `outPitch` bytes a row), `dw` x `dh` pixels.
void ScaleInto(const PixelSurface& src, const RECT& from, uint8_t* out, int outPitch, int dw, int dh, bool linear);

// Draws `from` of `src` into `window`'s client area at `to` (client
// coordinates): straight into the window's pixels where all of `to` can be
// seen, else through a DC of the window layer: only the part of the window
// that can be seen changes, and the display learns what did.
// False when the window is not one of ours.
bool PresentToWindow(HWND window, PixelSurface& src, const RECT& from, const RECT& to);

}  // namespace kdx::media
