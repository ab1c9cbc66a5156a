#include "platform/media/src/video/pixel_surface.h"

#include <cairo.h>
#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/gdi/surface.h"
#include "platform/ui/window_surface.h"
#include "platform/ui/winuser.h"

namespace kdx::media {
namespace {

constexpr int kMaxSide = 16384;
constexpr int kRowAlign = 64;
// From this size on a surface's pixels are pages of their own, mapped zeroed:
// a black XRGB32 surface then costs no memory until it is drawn on, so a
// surface kept for overlays or zooming that a picture never uses stays free.
constexpr size_t kMappedFrom = 65536;

int RectWidth(const RECT& r) { return r.right - r.left; }
int RectHeight(const RECT& r) { return r.bottom - r.top; }

// Scratch pictures of the calling thread, kept between frames so that a
// steady stream allocates nothing.
struct Scratch {
    std::unique_ptr<PixelSurface> rgb;
    std::vector<uint8_t> yuv;
    std::vector<uint8_t> row;
};
thread_local Scratch scratch;

// Whether `to` is within a quarter of `from`'s size on both axes: a picture
// drawn into a window of nearly its size.
bool NearlySameSize(int sw, int sh, int dw, int dh) {
    auto near = [](int s, int d) { return 4 * d >= 3 * s && 3 * d <= 4 * s; };
    return near(sw, dw) && near(sh, dh);
}

// YV12 into XRGB32 at nearly the same size, one row at a time: each target
// row is the nearest source row converted and then sampled at the nearest
// pixels. At such a ratio every target pixel is a source pixel and no detail
// falls between samples, and the work is about one conversion of the target.
void NearestYv12IntoXrgb(const uint8_t* y, int yPitch, const uint8_t* u, const uint8_t* v, int cPitch, int sw, int sh,
                         uint8_t* out, int outPitch, int dw, int dh) {
    // The target's columns as runs of consecutive source columns: at nearly
    // the same size a row is a few runs, copied whole.
    struct Run {
        int to, from, n;
    };
    std::vector<Run> runs;
    for (int x = 0; x < dw; ++x) {
        const int from = static_cast<int>((2 * static_cast<int64_t>(x) + 1) * sw / (2 * dw));
        if (!runs.empty() && runs.back().from + runs.back().n == from && runs.back().to + runs.back().n == x)
            ++runs.back().n;
        else
            runs.push_back(Run{x, from, 1});
    }
    auto& row = scratch.row;
    row.resize(static_cast<size_t>(sw) * 4);
    for (int r = 0; r < dh; ++r) {
        const int sr = static_cast<int>((2 * static_cast<int64_t>(r) + 1) * sh / (2 * dh));
        const size_t c = static_cast<size_t>(sr / 2) * cPitch;
        uint8_t* to = out + static_cast<size_t>(r) * outPitch;
        if (sw == dw) {
            libyuv::I420ToARGB(y + static_cast<size_t>(sr) * yPitch, yPitch, u + c, cPitch, v + c, cPitch, to, outPitch,
                               dw, 1);
            continue;
        }
        libyuv::I420ToARGB(y + static_cast<size_t>(sr) * yPitch, yPitch, u + c, cPitch, v + c, cPitch, row.data(),
                           sw * 4, sw, 1);
        for (const Run& run : runs)
            std::memcpy(to + run.to * 4, row.data() + run.from * 4, static_cast<size_t>(run.n) * 4);
    }
}

PixelSurface* ScratchRgb(int w, int h) {
    auto& s = scratch.rgb;
    if (!s || s->Width() != w || s->Height() != h) s = PixelSurface::Create(w, h, PixelFormat::Xrgb32);
    return s.get();
}

}  // namespace

std::unique_ptr<PixelSurface> PixelSurface::Create(int width, int height, PixelFormat format) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return nullptr;
    if (format == PixelFormat::Yv12 && (width % 2 || height % 2)) return nullptr;
    std::unique_ptr<PixelSurface> s(new (std::nothrow) PixelSurface);
    if (!s) return nullptr;
    const int rowBytes = format == PixelFormat::Xrgb32 ? width * 4 : width;
    s->pitch_ = (rowBytes + kRowAlign - 1) / kRowAlign * kRowAlign;
    size_t bytes = static_cast<size_t>(s->pitch_) * height;
    if (format == PixelFormat::Yv12) bytes += bytes / 2;
    if (bytes >= kMappedFrom) {
        // One page without access after the pixels, which end where it
        // begins: a write past the last row faults instead of landing in
        // whatever was mapped next.
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t span = (bytes + page - 1) / page * page + page;
        void* pages = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) return nullptr;
        s->map_ = static_cast<uint8_t*>(pages);
        s->mapped_ = span;
        if (mprotect(s->map_ + span - page, page, PROT_NONE) != 0) return nullptr;
        s->data_ = s->map_ + (span - page - bytes) / kRowAlign * kRowAlign;
    } else {
        s->data_ = static_cast<uint8_t*>(std::aligned_alloc(kRowAlign, bytes));
        if (!s->data_) return nullptr;
        if (format == PixelFormat::Xrgb32) std::memset(s->data_, 0, bytes);
    }
    // Video memory starts black: Y 0 and chroma 128 would be green.
    if (format == PixelFormat::Yv12) {
        std::memset(s->data_, 16, static_cast<size_t>(s->pitch_) * height);
        std::memset(s->data_ + static_cast<size_t>(s->pitch_) * height, 128,
                    bytes - static_cast<size_t>(s->pitch_) * height);
    }
    s->width_ = width;
    s->height_ = height;
    s->format_ = format;
    return s;
}

PixelSurface::~PixelSurface() {
    if (cairo_) cairo_surface_destroy(cairo_);
    if (mapped_)
        munmap(map_, mapped_);
    else
        std::free(data_);
}

cairo_surface_t* PixelSurface::Cairo() {
    if (format_ != PixelFormat::Xrgb32) return nullptr;
    if (!cairo_) cairo_ = cairo_image_surface_create_for_data(data_, CAIRO_FORMAT_RGB24, width_, height_, pitch_);
    return cairo_;
}

void PixelSurface::Fill(const RECT* area, uint32_t xrgb) {
    if (format_ != PixelFormat::Xrgb32) return;
    RECT r = area ? *area : Bounds();
    RECT bounds = Bounds();
    if (!IntersectRect(&r, &r, &bounds)) return;
    libyuv::ARGBRect(data_, pitch_, r.left, r.top, RectWidth(r), RectHeight(r), xrgb);
}

bool RectInside(const RECT& r, const RECT& bounds) {
    return r.left >= bounds.left && r.top >= bounds.top && r.right <= bounds.right && r.bottom <= bounds.bottom &&
           r.left < r.right && r.top < r.bottom;
}

void ScaleInto(const PixelSurface& src, const RECT& from, PixelSurface& dst, const RECT& to, bool linear) {
    uint8_t* out = dst.Data() + static_cast<size_t>(to.top) * dst.Pitch() + to.left * 4;
    ScaleInto(src, from, out, dst.Pitch(), RectWidth(to), RectHeight(to), linear);
}

void ScaleInto(const PixelSurface& src, const RECT& from, uint8_t* out, int outPitch, int dw, int dh, bool linear) {
    const int sw = RectWidth(from), sh = RectHeight(from);
    const auto filter = linear ? libyuv::kFilterBilinear : libyuv::kFilterNone;
    if (src.Format() == PixelFormat::Xrgb32) {
        const uint8_t* in = src.Data() + static_cast<size_t>(from.top) * src.Pitch() + from.left * 4;
        if (sw == dw && sh == dh)
            libyuv::ARGBCopy(in, src.Pitch(), out, outPitch, dw, dh);
        else
            libyuv::ARGBScale(in, src.Pitch(), sw, sh, out, outPitch, dw, dh, filter);
        return;
    }
    // YV12 into a much smaller or larger target: filtered in its own planes,
    // then converted once at the target size (as overlay hardware does), which
    // needs no picture-sized scratch.
    const int cp = src.Pitch() / 2;
    const uint8_t* y = src.Data() + static_cast<size_t>(from.top) * src.Pitch() + from.left;
    const size_t chroma = static_cast<size_t>(from.top / 2) * cp + from.left / 2;
    const uint8_t* u = src.U() + chroma;
    const uint8_t* v = src.V() + chroma;
    if (sw == dw && sh == dh) {
        libyuv::I420ToARGB(y, src.Pitch(), u, cp, v, cp, out, outPitch, dw, dh);
        return;
    }
    if (NearlySameSize(sw, sh, dw, dh)) {
        NearestYv12IntoXrgb(y, src.Pitch(), u, v, cp, sw, sh, out, outPitch, dw, dh);
        return;
    }
    const int cw = (dw + 1) / 2, ch = (dh + 1) / 2;
    auto& buf = scratch.yuv;
    buf.resize(static_cast<size_t>(dw) * dh + 2 * static_cast<size_t>(cw) * ch);
    uint8_t* sy = buf.data();
    uint8_t* su = sy + static_cast<size_t>(dw) * dh;
    uint8_t* sv = su + static_cast<size_t>(cw) * ch;
    libyuv::I420Scale(y, src.Pitch(), u, cp, v, cp, sw, sh, sy, dw, su, cw, sv, cw, dw, dh, filter);
    libyuv::I420ToARGB(sy, dw, su, cw, sv, cw, out, outPitch, dw, dh);
}

namespace {
// A picture drawn straight into the window's pixels: what a blit through a
// DC gives, opaque, without a DC, a scratch picture or Cairo's copy.
struct StraightDraw {
    const PixelSurface* src;
    RECT from;
    int width, height;
    static void Paint(void* context, uint32_t* pixels, int stride) {
        const auto& d = *static_cast<const StraightDraw*>(context);
        auto* out = reinterpret_cast<uint8_t*>(pixels);
        if (d.src->Format() == PixelFormat::Yv12) {
            ScaleInto(*d.src, d.from, out, stride, d.width, d.height, true);
            return;
        }
        // An XRGB picture's fourth byte is no alpha: the window's pixels are opaque.
        const int w = d.width, h = d.height, pitch = d.src->Pitch();
        const uint8_t* in = d.src->Data() + static_cast<size_t>(d.from.top) * pitch + d.from.left * 4;
        for (int y = 0; y < h; ++y)
            Opaque(reinterpret_cast<const uint32_t*>(in + static_cast<size_t>(y) * pitch),
                   reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * stride), w);
    }
    static void Opaque(const uint32_t* __restrict from, uint32_t* __restrict to, int n) {
        for (int x = 0; x < n; ++x) to[x] = from[x] | 0xFF000000u;
    }
};
}  // namespace

bool PresentToWindow(HWND window, PixelSurface& src, const RECT& from, const RECT& to) {
    if (!IsWindow(window)) return false;
    const int dw = RectWidth(to), dh = RectHeight(to);
    // YV12 converts (and scales) into any size; an XRGB picture goes straight
    // in at its own size only.
    if (src.Format() == PixelFormat::Yv12 || (RectWidth(from) == dw && RectHeight(from) == dh)) {
        StraightDraw d{&src, from, dw, dh};
        if (ui::PaintWindowPixels(window, to, &StraightDraw::Paint, &d)) return true;
    }
    PixelSurface* shown = &src;
    RECT part = from;
    if (src.Format() != PixelFormat::Xrgb32 || RectWidth(from) != dw || RectHeight(from) != dh) {
        shown = ScratchRgb(dw, dh);
        if (!shown) return true;  // nothing of that size can be shown
        ScaleInto(src, from, *shown, shown->Bounds(), true);
        part = shown->Bounds();
    }
    cairo_surface_t* pixels = shown->Cairo();
    if (!pixels) return true;
    cairo_surface_mark_dirty(pixels);
    HDC target = GetDC(window);
    if (!target) return false;
    HDC source = gdi::CreateDCForSurface(pixels, POINT{0, 0}, nullptr);
    if (source) {
        BitBlt(target, to.left, to.top, dw, dh, source, part.left, part.top, SRCCOPY);
        DeleteDC(source);
    }
    ReleaseDC(window, target);
    return true;
}

}  // namespace kdx::media
