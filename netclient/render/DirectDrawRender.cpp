// The DirectDraw 7 renderer.
//
// Sections: objects / drawing / presenting
#include "netclient/render/DirectDrawRender.h"

#include <libyuv/convert_argb.h>

#include <cstring>

#include "log/ConsoleLog.h"
#include "netclient/core/ClientSession.h"
#include "platform/media/ddraw.h"
#include "platform/ui/winuser.h"

namespace {
// Shows I420 pictures in a window through DirectDraw. Draw copies or converts a picture into the
// video surface, and Present brings it to the primary surface, either directly or by way of a
// window-sized back surface when something must be drawn over it or only a part is shown. Init
// builds the objects, and ready_ holds its result; a changed window, picture size or window size
// leads back to it. Lost surfaces go through Restore. Draw and Refresh hold the recursive lock
// around Present, and Init takes it again.
constexpr uint32_t kGridPixel = 0xDEDEDEDE;

template <class T>
void ReleaseCom(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

CNQDirectDraw::Format FormatOf(const DDPIXELFORMAT& pf) {
    if (pf.dwFlags & DDPF_FOURCC)
        return pf.dwFourCC == MAKEFOURCC('Y', 'V', '1', '2') ? CNQDirectDraw::kYv12 : CNQDirectDraw::kUnknown;
    if (!(pf.dwFlags & DDPF_RGB)) return CNQDirectDraw::kUnknown;
    switch (pf.dwRGBBitCount) {
    case 32: return CNQDirectDraw::kRgb32;
    case 24: return CNQDirectDraw::kRgb24;
    // A red mask of 0xF800 is the top five bits, which leaves six for green (565). Other 16-bit
    // masks are taken as 555.
    case 16: return pf.dwRBitMask == 0xF800 ? CNQDirectDraw::kRgb565 : CNQDirectDraw::kRgb555;
    default: return CNQDirectDraw::kUnknown;
    }
}
}  // namespace

// ---- objects --------------------------------------------------------------------------

CNQDirectDraw::~CNQDirectDraw() {
    std::lock_guard<std::recursive_mutex> lk(lock_);
    ReleaseObjects(true);
}

// When full is false, video_ and dd_ are kept, so the last picture survives while the window-sized
// objects are rebuilt. Refresh depends on this.
void CNQDirectDraw::ReleaseObjects(bool full) {
    if (full) {
        ReleaseCom(video_);
        videoFormat_ = kUnknown;
    }
    ReleaseCom(back_);
    ReleaseCom(clipper_);
    ReleaseCom(primary_);
    // The video surface (and its picture) outlives its DirectDraw object only
    // as the original kept it: both are released together when not full.
    if (full) ReleaseCom(dd_);
}

int CNQDirectDraw::Init(HWND window, int width, int height, bool full) {
    std::lock_guard<std::recursive_mutex> lk(lock_);
    ReleaseObjects(full);
    if (!window || width <= 0 || height <= 0) return 0;
    window_ = window;
    width_ = width;
    height_ = height;
    source_ = RECT{0, 0, width, height};
    RECT wr{};
    GetWindowRect(window, &wr);
    // The size is that of the whole window, frame included, moved to the origin. Present compares
    // against the same measure to notice a resize.
    dest_ = RECT{0, 0, wr.right - wr.left, wr.bottom - wr.top};
    if (session_) {
        session_->windowWidth = dest_.right;
        session_->windowHeight = dest_.bottom;
    }
    if (dest_.right == 0 || dest_.bottom == 0) return 0;

    // After a partial release dd_ is still set and is used again, so the kept video surface stays
    // with the object that created it.
    if (!dd_ && FAILED(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd_), IID_IDirectDraw7, nullptr)) &&
        FAILED(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd_), IID_IDirectDraw4, nullptr)))
        return 0;
    if (FAILED(dd_->SetCooperativeLevel(window, DDSCL_NORMAL))) return 0;
    DDCAPS caps{};
    caps.dwSize = sizeof caps;
    if (FAILED(dd_->GetCaps(&caps, nullptr))) return 0;
    const bool canBltFourCC = caps.dwCaps & DDCAPS_BLTFOURCC;
    const bool canStretch = (caps.dwFXCaps & DDFXCAPS_BLTSTRETCHX) && (caps.dwFXCaps & DDFXCAPS_BLTSTRETCHY);

    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (FAILED(dd_->CreateSurface(&d, &primary_, nullptr))) return 0;
    // The primary surface is the whole desktop. The clipper confines blits to the visible parts of
    // this window, so windows lying over it are not painted on.
    if (FAILED(dd_->CreateClipper(0, &clipper_, nullptr)) || FAILED(clipper_->SetHWnd(0, window)) ||
        FAILED(primary_->SetClipper(clipper_)))
        return 0;
    DDPIXELFORMAT pf{};
    pf.dwSize = sizeof pf;
    primary_->GetPixelFormat(&pf);
    primaryFormat_ = FormatOf(pf);

    // The descriptor is cleared so that nothing from the primary surface's request carries over.
    // No pixel format is given, so the back surface takes the display's.
    d = DDSURFACEDESC2{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    d.dwWidth = DWORD(dest_.right);
    d.dwHeight = DWORD(dest_.bottom);
    if (FAILED(dd_->CreateSurface(&d, &back_, nullptr))) return 0;
    DDSCAPS2 backCaps{};
    back_->GetCaps(&backCaps);
    // The request names no memory type, so where the surface ended up has to be asked afterwards.
    // The answer decides whether YV12 may be used.
    const bool backInVideoMemory = backCaps.dwCaps & DDSCAPS_VIDEOMEMORY;
    if (full && !MakeVideoSurface(canBltFourCC, backInVideoMemory, canStretch)) return 0;
    return 1;
}

bool CNQDirectDraw::MakeVideoSurface(bool canBltFourCC, bool backInVideoMemory, bool canStretch) {
    const bool yv12Allowed = canBltFourCC && backInVideoMemory;
    auto make = [&](bool yv12, DWORD memory) {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | (yv12 ? DDSD_PIXELFORMAT : 0);
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | memory;
        d.dwWidth = DWORD(width_);
        d.dwHeight = DWORD(height_);
        if (yv12) {
            d.ddpfPixelFormat.dwSize = sizeof d.ddpfPixelFormat;
            d.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
            d.ddpfPixelFormat.dwFourCC = MAKEFOURCC('Y', 'V', '1', '2');
        }
        if (FAILED(dd_->CreateSurface(&d, &video_, nullptr))) return false;
        DDPIXELFORMAT pf{};
        pf.dwSize = sizeof pf;
        // The format is read back, not assumed: an RGB surface is created without one and takes
        // the display's, for example kRgb32 on a 32-bit desktop.
        video_->GetPixelFormat(&pf);
        videoFormat_ = FormatOf(pf);
        return true;
    };
    // Normally YV12 is tried first and RGB second. With tryRGBfirst set to 1 the first attempt is
    // skipped, so RGB comes first and YV12 is the fallback. Without FourCC blits, or with the back
    // surface outside video memory, only RGB is tried.
    const bool tryRgbFirst = session_ && session_->param.tryRGBfirst == 1;
    if (!tryRgbFirst && yv12Allowed && make(true, DDSCAPS_VIDEOMEMORY)) return true;
    if (make(false, canStretch ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY)) return true;
    return yv12Allowed && make(true, DDSCAPS_VIDEOMEMORY);
}

int CNQDirectDraw::Create(HWND window, int width, int height) {
    std::lock_guard<std::recursive_mutex> lk(lock_);
    ready_ = Init(window, width, height, true);
    return ready_;
}

int CNQDirectDraw::SetWindow(HWND window) {
    std::lock_guard<std::recursive_mutex> lk(lock_);
    // The clipper is tied to the old window, so the next Draw must rebuild.
    if (window != window_) ready_ = 0;
    window_ = window;
    return 1;
}

// ---- drawing ------------------------------------------------------------------------------

void CNQDirectDraw::Draw(HWND window, const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride, int uvStride,
                         int width, int height) {
    // A Y stride below the chroma stride means the planes are not I420. (A
    // portrait picture's chroma stride is below its Y stride like any other's:
    // it is drawn.)
    if (yStride < width || uvStride < width / 2 || yStride < uvStride) {
        g_consoleLog.Print("invalid yuv data: yStride:%d,uvStride %d\n", yStride, uvStride);
        return;
    }
    if (!window || !IsWindowVisible(window)) return;
    std::lock_guard<std::recursive_mutex> lk(lock_);
    if (!ready_ || window != window_) {
        ready_ = Init(window, width, height, true);
        if (!ready_) return;
    }
    if (width != width_ || height != height_ || !video_) {
        ready_ = Init(window, width, height, true);
        if (!ready_) return;
    }
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    HRESULT hr = video_->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_WRITEONLY | DDLOCK_NOSYSLOCK, nullptr);
    // This picture is dropped; the restored surface is filled by the next one.
    if (hr == DDERR_SURFACELOST) {
        Restore();
        return;
    }
    if (FAILED(hr)) return;
    auto* out = static_cast<uint8_t*>(d.lpSurface);
    const bool flip = session_ && session_->verticalFlip.load();
    if (videoFormat_ == kYv12) {
        // YV12 stores V before U, the reverse of I420, with chroma rows at half the pitch. With a
        // pitch of 704 and a height of 480, V starts at 337920 and U at 337920 + 352 * 240 =
        // 422400.
        const int pitch = d.lPitch, half = pitch / 2, ch = height / 2, cw = width / 2;
        uint8_t* vPlane = out + size_t(pitch) * height;
        uint8_t* uPlane = vPlane + size_t(half) * ch;
        // Rows are copied singly because the surface pitch may differ from the stride. When
        // flipped at height 480, row 0 takes source row 479.
        for (int r = 0; r < height; ++r)
            std::memcpy(out + size_t(r) * pitch, y + size_t(flip ? height - 1 - r : r) * yStride, size_t(width));
        for (int r = 0; r < ch; ++r) {
            const size_t from = size_t(flip ? ch - 1 - r : r) * uvStride;
            std::memcpy(uPlane + size_t(r) * half, u + from, size_t(cw));
            std::memcpy(vPlane + size_t(r) * half, v + from, size_t(cw));
        }
    } else if (videoFormat_ == kRgb32) {
        // A negative height makes libyuv turn the picture upside down.
        libyuv::I420ToARGB(y, yStride, u, uvStride, v, uvStride, out, d.lPitch, width, flip ? -height : height);
    }
    // The surface must be unlocked before Present can blit from it.
    video_->Unlock(nullptr);
    Present();
}

// ---- presenting -----------------------------------------------------------------------------

void CNQDirectDraw::DrawMotionGrid() {
    if (videoFormat_ == kYv12 || !session_ || !(session_->overlayMode.load() & kOverlayMotionGrid)) return;
    const int rows = session_->gridRows.load(), cols = session_->gridColumns.load();
    if (rows <= 0 || cols <= 0) return;
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    if (FAILED(back_->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_NOSYSLOCK, nullptr))) return;
    // Cells are whole pixels: 576 lines in 18 rows give 32 each. More rows than lines would give
    // 0, and the loops below then do not run, as a zero step would never end.
    const int w = dest_.right, h = dest_.bottom, cellH = h / rows, cellW = w / cols;
    auto pixel = [&](int x, int y) {
        if (x >= 0 && x < w && y >= 0 && y < h)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(d.lpSurface) + size_t(y) * d.lPitch)[x] = kGridPixel;
    };
    // Horizontal lines are dashed in steps of two pixels: 0 and 1 are left out, 2 to 5 drawn, 6
    // and 7 left out. At an odd width the second pixel of the last step can fall outside, where
    // the bounds check drops it.
    for (int y = 0; cellH > 0 && y < h; y += cellH)
        for (int x = 0; x < w; x += 2)
            if (x % 3 != 0) {
                pixel(x, y);
                pixel(x + 1, y);
            }
    // Vertical lines leave out one pixel in five.
    for (int x = 0; cellW > 0 && x < w; x += cellW)
        for (int y = 0; y < h; ++y)
            if (y % 5 != 0) pixel(x, y);
    back_->Unlock(nullptr);
}

// A resize is reported by returning 0 with ready_ cleared. Refresh then rebuilds and presents
// again at once, while Draw ignores the result and leaves the rebuild to the next call.
int CNQDirectDraw::Present() {
    RECT wr{};
    GetWindowRect(window_, &wr);
    if (wr.right - wr.left != dest_.right || wr.bottom - wr.top != dest_.bottom) {
        ready_ = 0;
        return 0;
    }
    // Nothing drawn over the picture and all of it shown: the picture goes
    // to the window in one step, scaled on its way, without the back surface.
    const bool grid = videoFormat_ != kYv12 && session_ && (session_->overlayMode.load() & kOverlayMotionGrid);
    const bool zoomed = session_ && session_->zoomRectShow.load();
    if (!grid && !zoomed && !(session_ && OverlayDraws())) {
        const HRESULT direct = primary_->Blt(&wr, video_, &source_, DDBLT_WAIT, nullptr);
        if (direct == DDERR_SURFACELOST) {
            Restore();
            return 0;
        }
        return 1;
    }
    HRESULT hr = back_->Blt(&dest_, video_, &source_, DDBLT_WAIT, nullptr);
    if (hr == DDERR_SURFACELOST) {
        Restore();
        return 0;
    }
    if (FAILED(hr)) return 0;
    DrawMotionGrid();
    HDC dc = nullptr;
    if (overlay_ && session_ && SUCCEEDED(back_->GetDC(&dc))) {
        // The callback runs with lock_ held, so a slow one holds up Draw and Refresh on other
        // threads. The DC must be released before the back surface can be blitted.
        overlay_(reinterpret_cast<uintptr_t>(session_->handle), dc, overlayData_);
        back_->ReleaseDC(dc);
    }
    RECT from = dest_;
    if (session_ && session_->zoomRectShow.load()) {
        std::lock_guard<std::mutex> lk(session_->overlayLock);
        const ZoomRect z = session_->zoomRect;
        // The source is drawn in by one pixel on each side: x 100, y 50, width 200, height 100
        // gives 101, 51, 299, 149. An empty rectangle leaves the whole back surface as the source.
        if (z.width > 0 && z.height > 0) from = RECT{z.x + 1, z.y + 1, z.x + z.width - 1, z.y + z.height - 1};
    }
    hr = primary_->Blt(&wr, back_, &from, DDBLT_WAIT, nullptr);
    if (hr == DDERR_SURFACELOST) {
        Restore();
        return 0;
    }
    return 1;
}

void CNQDirectDraw::Restore() {
    // DDERR_WRONGMODE means the display mode has changed, so the surfaces cannot be restored and
    // all are made again. Otherwise restoring gives back their memory but not their contents.
    if (primary_ && primary_->Restore() == DDERR_WRONGMODE) {
        ready_ = Init(window_, width_, height_, true);
        return;
    }
    if (back_) back_->Restore();
    if (video_) video_->Restore();
}

int CNQDirectDraw::Refresh() {
    std::lock_guard<std::recursive_mutex> lk(lock_);
    if (!primary_ || !back_ || !video_) return 0;
    // When a window grows from 640x480 to 800x600, the first Present returns 0 and clears ready_.
    // The partial Init makes an 800x600 back surface but keeps video_, so the second Present shows
    // the same picture at the new size.
    if (Present() == 0 && ready_ == 0) {
        ready_ = Init(window_, width_, height_, false);
        if (ready_) Present();
    }
    return 1;
}
