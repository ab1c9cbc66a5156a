// GDI+ over Cairo: memory streams, start-up tokens, images and graphics.
//
// Sections: memory streams / start-up / images / bitmaps / graphics targets /
// drawing images / shapes
#include "platform/gdi/gdiplus.h"

#include "platform/gdi/src/image_decode.h"
#include "platform/gdi/src/internal.h"
#include "platform/gdi/surface.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

// ---- memory streams ------------------------------------------------------------------------
namespace {
// A read-only stream over its own copy of the bytes, so the caller's buffer may go away after
// construction. The private destructor leaves Release as the way to destroy it.
class MemStream final : public IStream {
public:
    MemStream(const BYTE* data, UINT size) : bytes_(data, data + size) {}
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The count is kept in a local variable because the members are gone after `delete this`.
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    HRESULT Read(void* out, ULONG size, ULONG* read) override {
        if (!out && size) return E_INVALIDARG;
        // pos_ never exceeds the size, so the subtraction cannot wrap. With 10 bytes and position
        // 8, a request for 5 returns 2; at the end a read succeeds with 0 bytes.
        size_t n = std::min<size_t>(size, bytes_.size() - pos_);
        if (n) std::memcpy(out, bytes_.data() + pos_, n);
        pos_ += n;
        if (read) *read = static_cast<ULONG>(n);
        return S_OK;
    }
    HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* position) override {
        // Origins 0, 1 and 2 count from the start, the current position and the end; other values
        // become -1 and are refused below.
        long long base = origin == 0   ? 0
                         : origin == 1 ? static_cast<long long>(pos_)
                         : origin == 2 ? static_cast<long long>(bytes_.size())
                                       : -1;
        if (base < 0 || base + move < 0) return E_INVALIDARG;
        // A target past the end stops at the end, which keeps the bound that Read relies on. In 10
        // bytes, moving 5 from the end gives 10, not 15.
        pos_ = std::min<size_t>(static_cast<size_t>(base + move), bytes_.size());
        if (position) *position = pos_;
        return S_OK;
    }
    ULONGLONG Size() const override { return bytes_.size(); }

private:
    ~MemStream() override = default;
    std::vector<BYTE> bytes_;
    size_t pos_ = 0;
    // Starts at 1 for the creator, who owes one Release.
    std::atomic<ULONG> refs_{1};
};
}  // namespace

IStream* SHCreateMemStream(const BYTE* data, UINT size) {
    // Null data is accepted with size 0 and gives an empty stream.
    if (!data && size) return nullptr;
    return new MemStream(data, size);
}

namespace Gdiplus {

// ---- start-up --------------------------------------------------------------------------------
namespace {
// Each start-up takes the next number. The counter is atomic, so threads starting at the same time
// get different tokens.
std::atomic<ULONG_PTR> g_nextToken{1};
}

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
    if (!token || !input) return InvalidParameter;
    if (input->GdiplusVersion != 1) return static_cast<Status>(17);  // UnsupportedGdiplusVersion
    // Without the background thread the caller needs the output structure, so leaving it out is an
    // error.
    if (input->SuppressBackgroundThread && !output) return InvalidParameter;
    if (output) *output = {};
    *token = g_nextToken++;
    return Ok;
}

// Images stay usable after shut-down; nothing global needs tearing down.
void GdiplusShutdown(ULONG_PTR) {}

// ---- images -------------------------------------------------------------------------------------
namespace {
cairo_surface_t* DecodeStream(IStream* stream) {
    if (!stream) return nullptr;
    ULONGLONG size = stream->Size();
    // The size is checked before the buffer is allocated, so an oversized stream costs no memory.
    if (size == 0 || size > kdx::gdi::kMaxImageFile) return nullptr;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    ULONG read = 0;
    // Rewinds first, so the whole stream is decoded wherever its position was; afterwards it
    // stands at the end.
    if (stream->Seek(0, 0, nullptr) != S_OK || stream->Read(bytes.data(), static_cast<ULONG>(size), &read) != S_OK)
        return nullptr;
    // Passes the count actually read, which may be less than the size asked for.
    return kdx::gdi::DecodeImage(bytes.data(), read);
}

// `failure` gives the reason should the result be null. It is filled in before decoding, so it has
// no meaning when a surface comes back; Adopt then ignores it.
cairo_surface_t* DecodeFile(const WCHAR* filename, Status* failure) {
    std::vector<uint8_t> bytes;
    if (!kdx::gdi::ReadPictureFile(filename, bytes)) {
        *failure = FileNotFound;
        return nullptr;
    }
    *failure = UnknownImageFormat;
    return kdx::gdi::DecodeImage(bytes.data(), bytes.size());
}

// These answer 0 for a missing surface, so an image that failed to load has size 0 x 0.
int W(cairo_surface_t* s) { return s ? cairo_image_surface_get_width(s) : 0; }
int H(cairo_surface_t* s) { return s ? cairo_image_surface_get_height(s) : 0; }
}  // namespace

// Takes over the surface, which ~Image destroys, and derives the status from it. An earlier
// surface is not released, so this is meant to run once on a new object.
void Image::Adopt(cairo_surface_t* surface, Status failure) {
    surface_ = surface;
    status_ = surface ? Ok : failure;
}

Image::Image(const WCHAR* filename, BOOL) {
    Status failure;
    cairo_surface_t* s = DecodeFile(filename, &failure);
    Adopt(s, failure);
}

// A null stream is the caller's error; a stream without a readable picture is a format error.
Image::Image(IStream* stream, BOOL) { Adopt(DecodeStream(stream), stream ? UnknownImageFormat : InvalidParameter); }

Image::~Image() {
    if (surface_) cairo_surface_destroy(surface_);
}

// The factories return an object even when loading fails. The caller finds that out from the
// status and has to delete the object either way.
Image* Image::FromFile(const WCHAR* filename, BOOL icm) { return new Image(filename, icm); }
Image* Image::FromStream(IStream* stream, BOOL icm) { return new Image(stream, icm); }

UINT Image::GetWidth() { return static_cast<UINT>(W(surface_)); }
UINT Image::GetHeight() { return static_cast<UINT>(H(surface_)); }
// Reports one format whatever the file contained; 0 means there is no picture.
PixelFormat Image::GetPixelFormat() { return surface_ ? PixelFormat32bppARGB : 0; }

Image* Image::Clone() {
    auto* copy = new Image();
    // The clone has its own pixels, so changes to one do not show in the other. If a good image
    // cannot be copied, memory ran out; a clone of a failed image carries on its status.
    copy->Adopt(kdx::gdi::CopySurface(surface_, W(surface_), H(surface_)), status_ == Ok ? OutOfMemory : status_);
    return copy;
}

// ---- bitmaps ------------------------------------------------------------------------------------------
Bitmap::Bitmap(const WCHAR* filename, BOOL) {
    Status failure;
    cairo_surface_t* s = DecodeFile(filename, &failure);
    Adopt(s, failure);
}

Bitmap::Bitmap(IStream* stream, BOOL) { Adopt(DecodeStream(stream), stream ? UnknownImageFormat : InvalidParameter); }

Bitmap::Bitmap(INT width, INT height, PixelFormat) {
    // A failure with both sides positive is reported as lack of memory, otherwise as a bad size.
    // The requested pixel format is not used.
    Adopt(kdx::gdi::NewArgbSurface(width, height), width > 0 && height > 0 ? OutOfMemory : InvalidParameter);
}

Bitmap::Bitmap(HBITMAP bitmap, HPALETTE) {
    cairo_surface_t* s = kdx::gdi::GetBitmapSurface(bitmap);
    // Finishes pending drawing so that the copy sees it. The new object does not share pixels with
    // the HBITMAP.
    if (s) cairo_surface_flush(s);
    Adopt(kdx::gdi::CopySurface(s, W(s), H(s)), InvalidParameter);
}

Bitmap* Bitmap::FromFile(const WCHAR* filename, BOOL icm) { return new Bitmap(filename, icm); }
Bitmap* Bitmap::FromStream(IStream* stream, BOOL icm) { return new Bitmap(stream, icm); }
Bitmap* Bitmap::FromHBITMAP(HBITMAP bitmap, HPALETTE palette) { return new Bitmap(bitmap, palette); }

Bitmap* Bitmap::FromResource(HINSTANCE module, const WCHAR* name) {
    auto* b = new Bitmap();
    HRSRC res = FindResourceW(module, name, RT_BITMAP);
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, res)));
    // A resource that is not found gives InvalidParameter; one that is found but cannot be decoded
    // gives UnknownImageFormat.
    b->Adopt(data ? kdx::gdi::DecodeImage(data, SizeofResource(module, res)) : nullptr,
             res ? UnknownImageFormat : InvalidParameter);
    return b;
}

// Same as Image::Clone, but the copy is a Bitmap, so GetPixel and SetPixel remain available on it.
Image* Bitmap::Clone() {
    auto* copy = new Bitmap();
    copy->Adopt(kdx::gdi::CopySurface(surface_, W(surface_), H(surface_)), status_ == Ok ? OutOfMemory : status_);
    return copy;
}

Status Bitmap::GetPixel(INT x, INT y, Color* color) {
    // The bounds are checked here because the pixel address below is computed without further
    // tests.
    if (!surface_ || !color || x < 0 || y < 0 || x >= W(surface_) || y >= H(surface_)) return InvalidParameter;
    cairo_surface_flush(surface_);
    uint32_t v;
    std::memcpy(&v, cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_) + x * 4, 4);
    uint32_t a = v >> 24;
    // Divides the alpha out of the stored colour, with rounding: 50 at alpha 100 becomes (50 * 255
    // + 50) / 100 = 128. The minimum holds the result within a byte.
    auto un = [&](int shift) -> BYTE {
        uint32_t c = (v >> shift) & 0xFF;
        return static_cast<BYTE>(a == 0 ? 0 : std::min<uint32_t>(255, (c * 255 + a / 2) / a));
    };
    *color = Color(static_cast<BYTE>(a), un(16), un(8), un(0));
    return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color) {
    if (!surface_ || x < 0 || y < 0 || x >= W(surface_) || y >= H(surface_)) return InvalidParameter;
    cairo_surface_flush(surface_);
    uint32_t a = color.GetA();
    // The reverse of GetPixel: colours are multiplied by alpha before storing, so 200 at alpha 128
    // is stored as 100. At low alpha several colours share one stored value, so reading back may
    // not give the exact colour.
    auto pre = [&](uint32_t c) { return (c * a + 127) / 255; };
    uint32_t v = (a << 24) | (pre(color.GetR()) << 16) | (pre(color.GetG()) << 8) | pre(color.GetB());
    std::memcpy(cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_) + x * 4, &v, 4);
    // Tells Cairo that this one pixel changed outside its own drawing.
    cairo_surface_mark_dirty_rectangle(surface_, x, y, 1, 1);
    return Ok;
}

Status Bitmap::GetHBITMAP(const Color& background, HBITMAP* out) {
    if (!out) return InvalidParameter;
    *out = nullptr;
    if (!surface_) return InvalidParameter;
    cairo_surface_t* s = kdx::gdi::NewArgbSurface(W(surface_), H(surface_));
    if (!s) return OutOfMemory;
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, background.GetR() / 255.0, background.GetG() / 255.0, background.GetB() / 255.0,
                          background.GetA() / 255.0);
    // SOURCE stores the background with its own alpha; the picture is then laid over it. With a
    // transparent background the picture's transparency survives in the bitmap.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(cr, surface_, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    *out = kdx::gdi::AdoptBitmap(s, true);
    return *out ? Ok : OutOfMemory;
}

// ---- graphics targets ------------------------------------------------------------------------------------
// Drawing on a DC goes through the DC's context (its origin and clip);
// drawing on an image through a context of our own.
struct Graphics::Target {
    // A working target has either `dc` or `own`. Sharing the DC keeps it alive for as long as the
    // Graphics exists.
    std::shared_ptr<kdx::gdi::Dc> dc;
    cairo_t* own = nullptr;
    // Saves the context state, so a caller that gets a context owes one cairo_restore. A null
    // answer has saved nothing and owes nothing.
    cairo_t* Begin() {
        cairo_t* cr = dc ? dc->Context() : own;
        if (cr) cairo_save(cr);
        return cr;
    }
};

Graphics::Graphics(HDC hdc) : target_(new Target) {
    target_->dc = kdx::gdi::LookupDc(hdc);
    // An unknown DC leaves both members of the target empty; later drawing calls then find no
    // context and do nothing.
    if (!target_->dc) status_ = InvalidParameter;
}

Graphics::Graphics(Image* image) : target_(new Target) {
    // cairo_create takes its own reference to the surface, so the pixels outlive the Image if that
    // is deleted first.
    if (image && image->Surface())
        target_->own = cairo_create(image->Surface());
    else
        status_ = InvalidParameter;
}

Graphics::~Graphics() {
    // Only the context made here is destroyed; one that belongs to a DC is left to the DC.
    if (target_->own) cairo_destroy(target_->own);
    delete target_;
}

Status Graphics::SetSmoothingMode(SmoothingMode mode) {
    // A value out of range leaves the current mode unchanged.
    if (mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias) return InvalidParameter;
    smoothing_ = mode;
    return Ok;
}

Status Graphics::SetInterpolationMode(InterpolationMode mode) {
    if (mode < InterpolationModeDefault || mode > InterpolationModeHighQualityBicubic) return InvalidParameter;
    interpolation_ = mode;
    return Ok;
}

namespace {
// Runs `draw` on the target's context with the smoothing mode applied.
template <class F>
Status WithContext(Graphics::Target* t, SmoothingMode smoothing, F&& draw) {
    // Image targets have no DC, so there is no surface to name here.
    kdx::gdi::PixelsLock hold(t->dc ? t->dc->Target() : nullptr);
    cairo_t* cr = t->Begin();
    if (!cr) return Ok;  // a memory DC without a bitmap: nothing to draw on
    bool aa = smoothing == SmoothingModeAntiAlias || smoothing == SmoothingModeHighQuality;
    // Without smoothing, edges are hard: a pixel is either painted or left alone.
    cairo_set_antialias(cr, aa ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // Runs between the save in Begin and the restore below, so its settings do not leak into a
    // context shared with GDI drawing. The path is not part of the saved state, which is why the
    // shapes begin with cairo_new_path.
    draw(cr);
    cairo_restore(cr);
    return Ok;
}

// Takes plain colour values; Cairo does the multiplying by alpha itself.
void SetArgb(cairo_t* cr, const Color& c) {
    cairo_set_source_rgba(cr, c.GetR() / 255.0, c.GetG() / 255.0, c.GetB() / 255.0, c.GetA() / 255.0);
}
}  // namespace

// ---- drawing images -------------------------------------------------------------------------------------------
namespace {
Status DrawImageRect(Graphics::Target* t, SmoothingMode smoothing, InterpolationMode interp, Image* image, double dx,
                     double dy, double dw, double dh, double sx, double sy, double sw, double sh) {
    if (!image) return InvalidParameter;
    cairo_surface_t* s = image->Surface();
    if (!s) return InvalidParameter;  // a picture that failed to decode draws nothing
    // Negative destination extents pass and mirror the picture. A source extent that is zero or
    // negative draws nothing and never reaches the division below.
    if (dw == 0 || dh == 0 || sw <= 0 || sh <= 0) return Ok;
    // Only the part of the source inside the picture is drawn.
    double vx0 = std::max(sx, 0.0), vy0 = std::max(sy, 0.0);
    double vx1 = std::min(sx + sw, double(W(s))), vy1 = std::min(sy + sh, double(H(s)));
    if (vx1 <= vx0 || vy1 <= vy0) return Ok;
    double kx = dw / sw, ky = dh / sh;
    // The destination shrinks along with the cut source. With sx -2, sw 10, dx 0 and dw 20 the
    // scale is 2, and drawing starts at 4, not 0.
    double cx0 = dx + (vx0 - sx) * kx, cx1 = dx + (vx1 - sx) * kx;
    double cy0 = dy + (vy0 - sy) * ky, cy1 = dy + (vy1 - sy) * ky;
    // The small tolerance absorbs rounding from the division. A mirrored picture has a scale of -1
    // and so counts as scaled.
    bool scaled = std::abs(kx - 1) > 1e-9 || std::abs(ky - 1) > 1e-9;
    cairo_filter_t filter = CAIRO_FILTER_BILINEAR;
    // At original size the nearest filter copies pixels unchanged, whatever mode is set. Otherwise
    // the bicubic and high-quality modes use Cairo's better filter, and the rest are bilinear.
    if (!scaled || interp == InterpolationModeNearestNeighbor)
        filter = CAIRO_FILTER_NEAREST;
    else if (interp == InterpolationModeHighQualityBicubic || interp == InterpolationModeHighQuality ||
             interp == InterpolationModeBicubic)
        filter = CAIRO_FILTER_GOOD;
    cairo_surface_flush(s);
    return WithContext(t, smoothing, [&](cairo_t* cr) {
        kdx::gdi::SetMappedSource(cr, s, std::min(cx0, cx1), std::min(cy0, cy1), std::abs(cx1 - cx0),
                                  std::abs(cy1 - cy0), sx, sy, dx, dy, kx, ky, filter);
        cairo_paint(cr);
        // Ends the state saved by SetMappedSource; WithContext restores its own afterwards.
        cairo_restore(cr);
    });
}
}  // namespace

Status Graphics::DrawImage(Image* image, INT x, INT y) {
    if (!image) return InvalidParameter;
    // Uses the picture's size in pixels for both rectangles, so it is drawn unscaled.
    double w = image->GetWidth(), h = image->GetHeight();
    return DrawImageRect(target_, smoothing_, interpolation_, image, x, y, w, h, 0, 0, w, h);
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
    return DrawImage(image, REAL(x), REAL(y), REAL(width), REAL(height));
}

Status Graphics::DrawImage(Image* image, const Rect& d) { return DrawImage(image, d.X, d.Y, d.Width, d.Height); }

Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height) {
    if (!image) return InvalidParameter;
    return DrawImageRect(target_, smoothing_, interpolation_, image, x, y, width, height, 0, 0, image->GetWidth(),
                         image->GetHeight());
}

Status Graphics::DrawImage(Image* image, const RectF& d) { return DrawImage(image, d.X, d.Y, d.Width, d.Height); }

Status Graphics::DrawImage(Image* image, const Rect& d, INT sx, INT sy, INT sw, INT sh, Unit unit,
                           const ImageAttributes*, void*, void*) {
    // Source rectangles are taken in pixels, and other units are refused. The attributes and the
    // callback are not used.
    if (unit != UnitPixel) return NotImplemented;
    return DrawImageRect(target_, smoothing_, interpolation_, image, d.X, d.Y, d.Width, d.Height, sx, sy, sw, sh);
}

Status Graphics::DrawImage(Image* image, const RectF& d, REAL sx, REAL sy, REAL sw, REAL sh, Unit unit,
                           const ImageAttributes*, void*, void*) {
    if (unit != UnitPixel) return NotImplemented;
    return DrawImageRect(target_, smoothing_, interpolation_, image, d.X, d.Y, d.Width, d.Height, sx, sy, sw, sh);
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT sx, INT sy, INT sw, INT sh, Unit unit) {
    if (unit != UnitPixel) return NotImplemented;
    // The source size is also the destination size, so this form cuts out a part without scaling
    // it.
    return DrawImageRect(target_, smoothing_, interpolation_, image, x, y, sw, sh, sx, sy, sw, sh);
}

// ---- shapes -----------------------------------------------------------------------------------------------------
Status Graphics::FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
    // A negative size is an error, while a zero size passes and fills nothing.
    if (!brush || width < 0 || height < 0) return InvalidParameter;
    return WithContext(target_, smoothing_, [&](cairo_t* cr) {
        SetArgb(cr, brush->GetPaintColor());
        cairo_new_path(cr);
        // No half-pixel shift, as a fill is bounded by pixel edges: x 2 with width 3 covers
        // columns 2 to 4.
        cairo_rectangle(cr, x, y, width, height);
        cairo_fill(cr);
    });
}

Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height) {
    return FillRectangle(brush, REAL(x), REAL(y), REAL(width), REAL(height));
}

Status Graphics::FillRectangle(const Brush* brush, const Rect& r) {
    return FillRectangle(brush, r.X, r.Y, r.Width, r.Height);
}

namespace {
// Strokes centred on pixel centres, so a 1-pixel outline of (x, y, w, h)
// covers columns x .. x + w, as GDI+ draws it.
void StrokePen(cairo_t* cr, const Pen* pen) {
    SetArgb(cr, pen->GetColor());
    // Pens thinner than one pixel are drawn one pixel wide.
    cairo_set_line_width(cr, std::max<REAL>(pen->GetWidth(), 1));
    cairo_stroke(cr);
}
}  // namespace

Status Graphics::DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height) {
    if (!pen || width < 0 || height < 0) return InvalidParameter;
    return WithContext(target_, smoothing_, [&](cairo_t* cr) {
        cairo_new_path(cr);
        // With x 2 and width 3 the sides lie at 2.5 and 5.5, so a 1-pixel pen covers columns 2 to
        // 5, one more than the fill of the same rectangle.
        cairo_rectangle(cr, x + 0.5, y + 0.5, width, height);
        StrokePen(cr, pen);
    });
}

Status Graphics::DrawRectangle(const Pen* pen, const Rect& r) {
    return DrawRectangle(pen, r.X, r.Y, r.Width, r.Height);
}

namespace {
// A unit circle stretched to the box. The restore before stroking keeps the pen from being
// stretched too. Both sides must be positive, since a zero scale puts the context into an error
// state; the callers see to that.
void EllipsePath(cairo_t* cr, double x, double y, double w, double h) {
    cairo_new_path(cr);
    cairo_save(cr);
    cairo_translate(cr, x + w / 2, y + h / 2);
    cairo_scale(cr, w / 2, h / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}
}  // namespace

Status Graphics::FillEllipse(const Brush* brush, INT x, INT y, INT width, INT height) {
    // A missing brush is an error, but an empty or negative size succeeds without drawing, unlike
    // FillRectangle, which refuses negative sizes.
    if (!brush || width <= 0 || height <= 0) return brush ? Ok : InvalidParameter;
    return WithContext(target_, smoothing_, [&](cairo_t* cr) {
        EllipsePath(cr, x, y, width, height);
        SetArgb(cr, brush->GetPaintColor());
        cairo_fill(cr);
    });
}

Status Graphics::FillEllipse(const Brush* brush, const Rect& r) {
    return FillEllipse(brush, r.X, r.Y, r.Width, r.Height);
}

Status Graphics::DrawEllipse(const Pen* pen, INT x, INT y, INT width, INT height) {
    if (!pen || width <= 0 || height <= 0) return pen ? Ok : InvalidParameter;
    return WithContext(target_, smoothing_, [&](cairo_t* cr) {
        // Shifted to pixel centres like DrawRectangle, so the outline reaches column x + width.
        EllipsePath(cr, x + 0.5, y + 0.5, width, height);
        StrokePen(cr, pen);
    });
}

Status Graphics::DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2) {
    if (!pen) return InvalidParameter;
    return WithContext(target_, smoothing_, [&](cairo_t* cr) {
        cairo_new_path(cr);
        // Without the half pixel, a thin horizontal line would lie across two rows instead of
        // filling one.
        cairo_move_to(cr, x1 + 0.5, y1 + 0.5);
        cairo_line_to(cr, x2 + 0.5, y2 + 0.5);
        StrokePen(cr, pen);
    });
}

Status Graphics::Clear(const Color& color) {
    return WithContext(target_, smoothing_, [&](cairo_t* cr) {
        // SOURCE overwrites instead of blending, so clearing with a transparent colour really
        // erases. WithContext puts the operator back afterwards.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        SetArgb(cr, color);
        cairo_paint(cr);
    });
}

}  // namespace Gdiplus
