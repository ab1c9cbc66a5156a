// DirectDraw 7 over PixelSurface: the object, its surfaces and clippers.
//
// Sections: display mode / clipper / surfaces / DirectDraw object / creation
#include "platform/media/ddraw.h"

#include <cairo.h>

#include <mutex>

#include "platform/gdi/surface.h"
#include "platform/media/src/com_object.h"
#include "platform/media/src/video/pixel_surface.h"
#include "platform/ui/winuser.h"

namespace kdx::media {
namespace {

// ---- display mode -------------------------------------------------------------------------
// The mode is the screen's size: surfaces made in another one are lost.
SIZE ModeNow() { return SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }
bool SameMode(const SIZE& a, const SIZE& b) { return a.cx == b.cx && a.cy == b.cy; }

constexpr DWORD kYv12 = MAKEFOURCC('Y', 'V', '1', '2');

// Describes 32-bit pixels laid out as 0x00RRGGBB, so 0x00FF8000 is red 255, green 128, blue 0.
// CreateSurface accepts an RGB request just when its masks equal these.
void Rgb32Format(DDPIXELFORMAT* pf) {
    *pf = DDPIXELFORMAT{};
    pf->dwSize = sizeof(DDPIXELFORMAT);
    pf->dwFlags = DDPF_RGB;
    pf->dwRGBBitCount = 32;
    pf->dwRBitMask = 0x00FF0000;
    pf->dwGBitMask = 0x0000FF00;
    pf->dwBBitMask = 0x000000FF;
}

// ---- clipper --------------------------------------------------------------------------------
class Clipper final : public ComObject<IDirectDrawClipper> {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override { return Answer(riid, object, {}); }
    HRESULT SetHWnd(DWORD flags, HWND window) override {
        if (flags) return DDERR_INVALIDPARAMS;
        std::lock_guard lk(mu_);
        window_ = window;
        return DD_OK;
    }
    HRESULT GetHWnd(HWND* window) override {
        if (!window) return DDERR_INVALIDPARAMS;
        std::lock_guard lk(mu_);
        *window = window_;
        return DD_OK;
    }
    HWND Window() {
        std::lock_guard lk(mu_);
        return window_;
    }

private:
    // A surface may read the window during a blit while another thread sets it. BltToWindow takes
    // this lock while holding the surface's, so code in this class must not call back into a
    // surface.
    std::mutex mu_;
    HWND window_ = nullptr;
};

// ---- surfaces ---------------------------------------------------------------------------------
// The primary has no pixels of its own: what is blitted to it goes to the
// clipper's window. The lock guards the lock, DC and clipper state; pixels
// are used by one caller at a time, as on the original.
class Surface7 final : public ComObject<IDirectDrawSurface7> {
public:
    // Null pixels make this the primary surface. The mode is the screen size at creation, and Lost
    // compares it with the current one on each call.
    Surface7(std::unique_ptr<PixelSurface> pixels, DWORD caps, SIZE mode)
        : pixels_(std::move(pixels)), caps_(caps), mode_(mode) {}
    // The destructor cleans up a DC the caller never released and drops the reference SetClipper
    // took.
    ~Surface7() override {
        if (dc_) DeleteDC(dc_);
        if (clipper_) clipper_->Release();
    }

    HRESULT QueryInterface(REFIID riid, void** object) override { return Answer(riid, object, {}); }

    bool Primary() const { return !pixels_; }
    PixelSurface* Pixels() { return pixels_.get(); }
    RECT Bounds() const { return pixels_ ? pixels_->Bounds() : RECT{0, 0, mode_.cx, mode_.cy}; }
    bool Lost() const { return !SameMode(mode_, ModeNow()); }
    // Takes mu_, which is not recursive, so it must not be called with the lock held. Lock and
    // GetDC test the two fields directly for that reason.
    bool Busy() {
        std::lock_guard lk(mu_);
        return locked_ || dc_;
    }

    // Copies and scales from another surface. The source must have pixels, so the primary cannot
    // be read, and a null source is refused as there is no colour fill. The flags and effects
    // arguments are ignored.
    HRESULT Blt(RECT* destRect, IDirectDrawSurface7* source, RECT* sourceRect, DWORD, DDBLTFX*) override {
        auto* src = dynamic_cast<Surface7*>(source);
        if (!src || src == this || src->Primary()) return src ? DDERR_UNSUPPORTED : DDERR_INVALIDPARAMS;
        if (Lost() || src->Lost()) return DDERR_SURFACELOST;
        if (Busy() || src->Busy()) return DDERR_SURFACEBUSY;
        const RECT from = sourceRect ? *sourceRect : src->Bounds();
        if (!RectInside(from, src->Bounds())) return DDERR_INVALIDRECT;
        // The primary branches off before the destination is checked against the bounds, so a
        // window that hangs over the screen edge can still be drawn to.
        if (Primary()) return BltToWindow(destRect, *src->Pixels(), from);
        // YV12 can be a source but not a destination: the scaled result is written as 32-bit RGB.
        if (pixels_->Format() != PixelFormat::Xrgb32) return DDERR_UNSUPPORTED;
        const RECT to = destRect ? *destRect : Bounds();
        if (!RectInside(to, Bounds())) return DDERR_INVALIDRECT;
        ScaleInto(*src->Pixels(), from, *pixels_, to, true);
        return DD_OK;
    }

    HRESULT GetCaps(DDSCAPS2* caps) override {
        if (!caps) return DDERR_INVALIDPARAMS;
        *caps = DDSCAPS2{caps_, 0, 0, 0};
        return DD_OK;
    }

    // Hands out a GDI context that draws straight into the pixels. There is one at a time, and
    // until ReleaseDC the surface counts as busy, so Lock and Blt refuse it.
    HRESULT GetDC(HDC* dc) override {
        if (!dc) return DDERR_INVALIDPARAMS;
        *dc = nullptr;
        if (Primary() || pixels_->Format() != PixelFormat::Xrgb32) return DDERR_CANTCREATEDC;
        if (Lost()) return DDERR_SURFACELOST;
        std::lock_guard lk(mu_);
        if (dc_) return DDERR_DCALREADYCREATED;
        if (locked_) return DDERR_SURFACEBUSY;
        cairo_surface_t* pixels = pixels_->Cairo();
        if (!pixels) return DDERR_CANTCREATEDC;
        // Callers write to the memory through Lock without cairo knowing, so cairo is told to drop
        // anything it has cached about the pixels before it draws on them.
        cairo_surface_mark_dirty(pixels);
        dc_ = gdi::CreateDCForSurface(pixels, POINT{0, 0}, nullptr);
        if (!dc_) return DDERR_CANTCREATEDC;
        *dc = dc_;
        return DD_OK;
    }

    // Accepts just the DC that GetDC gave out. There is no check for a lost surface, so a caller
    // can still clean up after a mode change; Unlock behaves the same way.
    HRESULT ReleaseDC(HDC dc) override {
        std::lock_guard lk(mu_);
        if (!dc || dc != dc_) return DDERR_INVALIDPARAMS;
        DeleteDC(dc_);
        dc_ = nullptr;
        // Finishes any drawing cairo still holds back, so that a following Lock or Blt reads the
        // complete picture.
        cairo_surface_flush(pixels_->Cairo());
        return DD_OK;
    }

    // Must not take mu_, because Lock reaches it through Describe with the lock already held. The
    // primary has no pixels and reports the 32-bit RGB format.
    HRESULT GetPixelFormat(DDPIXELFORMAT* format) override {
        if (!format) return DDERR_INVALIDPARAMS;
        if (pixels_ && pixels_->Format() == PixelFormat::Yv12) {
            *format = DDPIXELFORMAT{};
            format->dwSize = sizeof(DDPIXELFORMAT);
            format->dwFlags = DDPF_FOURCC;
            format->dwFourCC = kYv12;
            // YV12 averages 12 bits per pixel: 8 for luma and 2 for each of the two chroma planes,
            // which are halved in both directions.
            format->dwYUVBitCount = 12;
        } else {
            Rgb32Format(format);
        }
        return DD_OK;
    }

    HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) override {
        if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
        Describe(desc);
        return DD_OK;
    }

    HRESULT IsLost() override { return Lost() ? DDERR_SURFACELOST : DD_OK; }

    // Locks the whole surface; a rectangle is refused. The state tests and the setting of locked_
    // share one hold of mu_, so two callers cannot both succeed, nor can a Lock and a GetDC.
    HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD, HANDLE) override {
        if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2) || rect) return DDERR_INVALIDPARAMS;
        if (Primary()) return DDERR_UNSUPPORTED;
        if (Lost()) return DDERR_SURFACELOST;
        std::lock_guard lk(mu_);
        if (locked_ || dc_) return DDERR_SURFACEBUSY;
        locked_ = true;
        Describe(desc);
        // This has to follow Describe, which overwrites the entire descriptor, flags included.
        desc->dwFlags |= DDSD_LPSURFACE;
        desc->lpSurface = pixels_->Data();
        return DD_OK;
    }

    HRESULT Unlock(RECT*) override {
        std::lock_guard lk(mu_);
        if (!locked_) return DDERR_NOTLOCKED;
        locked_ = false;
        return DD_OK;
    }

    // Nothing is rebuilt here. The pixels stay in memory, and the surface is usable again once the
    // screen returns to the size it was made in; until then the caller gets DDERR_WRONGMODE and
    // has to create a new surface.
    HRESULT Restore() override { return Lost() ? DDERR_WRONGMODE : DD_OK; }

    HRESULT SetClipper(IDirectDrawClipper* clipper) override {
        auto* c = clipper ? dynamic_cast<Clipper*>(clipper) : nullptr;
        if (clipper && !c) return DDERR_INVALIDPARAMS;
        // The new reference is taken before the old one is dropped, so setting the same clipper
        // twice cannot destroy it. Passing null detaches the current clipper.
        if (c) c->AddRef();
        Clipper* old;
        {
            std::lock_guard lk(mu_);
            old = clipper_;
            clipper_ = c;
        }
        // Releasing may delete the clipper, so it waits until the surface's lock is free.
        if (old) old->Release();
        return DD_OK;
    }

private:
    // Fills the whole descriptor, clearing what was there, and needs no lock of its own. Callers
    // check dwSize first, as a smaller structure would be written past its end.
    void Describe(DDSURFACEDESC2* desc) {
        *desc = DDSURFACEDESC2{};
        desc->dwSize = sizeof(DDSURFACEDESC2);
        desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
        const RECT b = Bounds();
        desc->dwWidth = static_cast<DWORD>(b.right);
        desc->dwHeight = static_cast<DWORD>(b.bottom);
        // The primary has no memory to measure, so its pitch is worked out as 4 bytes per pixel: a
        // 1920 wide screen gives 7680.
        desc->lPitch = pixels_ ? pixels_->Pitch() : b.right * 4;
        desc->ddsCaps.dwCaps = caps_;
        GetPixelFormat(&desc->ddpfPixelFormat);
    }

    // `destRect` is in screen coordinates; the clipper's window shows it.
    HRESULT BltToWindow(const RECT* destRect, PixelSurface& src, const RECT& from) {
        HWND window = nullptr;
        {
            std::lock_guard lk(mu_);
            // mu_ is held while the clipper is asked, since SetClipper on another thread could
            // otherwise release it in the middle of the call.
            if (clipper_) window = clipper_->Window();
        }
        if (!window) return DD_OK;  // the bare screen is nobody's to draw on
        POINT origin{0, 0};
        if (!ClientToScreen(window, &origin)) return DD_OK;
        RECT to = destRect ? *destRect : Bounds();
        // Moves the rectangle from screen to client coordinates. With the client area at (100,
        // 50), a destination of (110, 60)-(210, 160) becomes (10, 10)-(110, 110).
        OffsetRect(&to, -origin.x, -origin.y);
        if (to.right <= to.left || to.bottom <= to.top) return DDERR_INVALIDRECT;
        PresentToWindow(window, src, from, to);
        return DD_OK;
    }

    std::mutex mu_;
    std::unique_ptr<PixelSurface> pixels_;
    DWORD caps_;
    SIZE mode_;
    bool locked_ = false;
    HDC dc_ = nullptr;
    Clipper* clipper_ = nullptr;
};

// ---- DirectDraw object ---------------------------------------------------------------------------
class DirectDraw7 final : public ComObject<IDirectDraw7> {
public:
    // The object also answers to its own interface identifier, while surfaces and clippers answer
    // to IUnknown alone.
    HRESULT QueryInterface(REFIID riid, void** object) override { return Answer(riid, object, {&IID_IDirectDraw7}); }

    // Windowed use is the one level supported. The window may be null and is not stored; a
    // successful call just opens the way for CreateSurface.
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        if (flags & (DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE)) return DDERR_UNSUPPORTED;
        if (!(flags & DDSCL_NORMAL)) return DDERR_INVALIDPARAMS;
        if (window && !IsWindow(window)) return DDERR_INVALIDPARAMS;
        level_ = true;
        return DD_OK;
    }

    HRESULT GetCaps(DDCAPS* driver, DDCAPS* emulation) override {
        if (!driver && !emulation) return DDERR_INVALIDPARAMS;
        // Both structures get identical values, and either may be null. Each size is checked right
        // before that structure is written, so a bad second one fails after the first has been
        // filled.
        for (DDCAPS* c : {driver, emulation}) {
            if (!c) continue;
            if (c->dwSize != sizeof(DDCAPS)) return DDERR_INVALIDPARAMS;
            *c = DDCAPS{};
            c->dwSize = sizeof(DDCAPS);
            c->dwCaps = DDCAPS_BLT | DDCAPS_BLTFOURCC | DDCAPS_BLTSTRETCH;
            c->dwFXCaps = DDFXCAPS_BLTSHRINKX | DDFXCAPS_BLTSHRINKY | DDFXCAPS_BLTSTRETCHX | DDFXCAPS_BLTSTRETCHY;
            c->dwNumFourCCCodes = 1;
            // A fixed figure rather than a measurement: 256 << 20 is 268435456 bytes, all reported
            // as free.
            c->dwVidMemTotal = c->dwVidMemFree = 256u << 20;
            c->ddsCaps.dwCaps =
                DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PRIMARYSURFACE | DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY;
        }
        return DD_OK;
    }

    HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** out, IUnknown* outer) override {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2) || outer) return DDERR_INVALIDPARAMS;
        if (!level_) return DDERR_NOCOOPERATIVELEVELSET;
        // Without DDSD_CAPS the request is taken as an ordinary offscreen surface.
        const DWORD caps = (desc->dwFlags & DDSD_CAPS) ? desc->ddsCaps.dwCaps : DDSCAPS_OFFSCREENPLAIN;
        // A primary surface takes its size from the screen, so width, height and pixel format in
        // the request are not looked at.
        if (caps & DDSCAPS_PRIMARYSURFACE) {
            auto* s = new (std::nothrow) Surface7(nullptr, DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY, ModeNow());
            if (!s) return DDERR_OUTOFMEMORY;
            *out = s;
            return DD_OK;
        }
        if ((desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
        PixelFormat format = PixelFormat::Xrgb32;
        if (desc->dwFlags & DDSD_PIXELFORMAT) {
            const DDPIXELFORMAT& pf = desc->ddpfPixelFormat;
            if ((pf.dwFlags & DDPF_FOURCC) && pf.dwFourCC == kYv12)
                format = PixelFormat::Yv12;
            else if (!((pf.dwFlags & DDPF_RGB) && pf.dwRGBBitCount == 32 && pf.dwRBitMask == 0x00FF0000 &&
                       pf.dwGBitMask == 0x0000FF00 && pf.dwBBitMask == 0x000000FF))
                return DDERR_INVALIDPIXELFORMAT;
        }
        // The limits are checked before the casts to int below, which therefore cannot overflow.
        if (desc->dwWidth < 1 || desc->dwHeight < 1 || desc->dwWidth > 16384 || desc->dwHeight > 16384)
            return DDERR_INVALIDPARAMS;
        // Each YV12 chroma sample covers a 2 by 2 block of pixels, so an odd width or height would
        // leave part of a block over.
        if (format == PixelFormat::Yv12 && (desc->dwWidth % 2 || desc->dwHeight % 2)) return DDERR_INVALIDPARAMS;
        auto pixels = PixelSurface::Create(static_cast<int>(desc->dwWidth), static_cast<int>(desc->dwHeight), format);
        if (!pixels) return DDERR_OUTOFMEMORY;
        // The memory kind affects just the caps reported later; the pixels are created the same
        // way in either case.
        const DWORD where =
            (caps & DDSCAPS_SYSTEMMEMORY) ? DDSCAPS_SYSTEMMEMORY : (DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM);
        auto* s = new (std::nothrow) Surface7(std::move(pixels), DDSCAPS_OFFSCREENPLAIN | where, ModeNow());
        if (!s) return DDERR_OUTOFMEMORY;
        *out = s;
        return DD_OK;
    }

    // Works without a cooperative level, unlike CreateSurface. The new clipper has no window, and
    // blits to a primary using it draw nothing until SetHWnd is called.
    HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** out, IUnknown* outer) override {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        if (flags || outer) return DDERR_INVALIDPARAMS;
        auto* c = new (std::nothrow) Clipper;
        if (!c) return DDERR_OUTOFMEMORY;
        *out = c;
        return DD_OK;
    }

    HRESULT GetDisplayMode(DDSURFACEDESC2* desc) override {
        if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
        const SIZE mode = ModeNow();
        *desc = DDSURFACEDESC2{};
        desc->dwSize = sizeof(DDSURFACEDESC2);
        desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
        desc->dwWidth = static_cast<DWORD>(mode.cx);
        desc->dwHeight = static_cast<DWORD>(mode.cy);
        desc->lPitch = mode.cx * 4;
        desc->dwRefreshRate = 60;
        Rgb32Format(&desc->ddpfPixelFormat);
        return DD_OK;
    }

private:
    // Atomic, because the level may be set on one thread and tested in CreateSurface on another
    // without a lock.
    std::atomic<bool> level_{false};
};

}  // namespace
}  // namespace kdx::media

// ---- creation -------------------------------------------------------------------------------------
HRESULT DirectDrawCreateEx(GUID* guid, void** directDraw, REFIID iid, IUnknown* outer) {
    if (!directDraw) return DDERR_INVALIDPARAMS;
    *directDraw = nullptr;
    // Just the default device is offered, so a device GUID is refused, as are aggregation and
    // interfaces other than IDirectDraw7. The result pointer is already null by this point.
    if (guid || outer || !IsEqualGUID(iid, IID_IDirectDraw7)) return DDERR_INVALIDPARAMS;
    auto* dd = new (std::nothrow) kdx::media::DirectDraw7;
    if (!dd) return DDERR_OUTOFMEMORY;
    *directDraw = static_cast<IDirectDraw7*>(dd);
    return DD_OK;
}
