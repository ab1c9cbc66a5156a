// The Direct3D 9 renderer.
#include "netclient/render/D3DShow.h"

#include <cairo.h>
#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

#include <algorithm>

#include "netclient/core/ClientSession.h"
#include "platform/gdi/surface.h"
#include "platform/media/d3d9.h"
#include "platform/ui/winuser.h"

namespace {
// Shows I420 pictures in a window through Direct3D 9. Draw rebuilds the device objects when the
// window, the picture size or the client size has changed, shrinks the planes if the window is
// smaller, converts them into the off-screen surface and hands over to Present, which stretches
// that surface onto the back buffer. Refresh presents the same surface again without a new
// picture. ready_ tells whether the objects can be used, and clearing it is what lets Create build
// new ones. The lock is recursive because Draw calls Create while holding it.
template <class T>
void ReleaseCom(T*& p) {
    if (p) p->Release();
    p = nullptr;
}
}  // namespace

CNQD3DShow::~CNQD3DShow() {
    std::lock_guard<std::recursive_mutex> lk(lock_);
    ReleaseObjects();
}

void CNQD3DShow::ReleaseObjects() {
    // The surfaces go before the device that made them, and the device before the Direct3D object.
    ReleaseCom(surface_);
    ReleaseCom(back_);
    ReleaseCom(device_);
    ReleaseCom(d3d_);
    ready_ = 0;
}

int CNQD3DShow::Create(HWND window, int width, int height) {
    std::lock_guard<std::recursive_mutex> lk(lock_);
    // A ready renderer keeps its objects whatever the arguments are, so a caller that wants new
    // ones clears ready_ first. The release below also drops what an earlier attempt left when it
    // failed halfway.
    if (ready_) return 1;
    ReleaseObjects();
    window_ = window;
    width_ = width;
    height_ = height;
    if (!window || width <= 0 || height <= 0) return 0;
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d_) return 0;
    D3DDISPLAYMODE mode{};
    if (FAILED(d3d_->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) return 0;
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = D3DFMT_UNKNOWN;
    GetClientRect(window, &client_);
    if (session_) {
        // The overlay scales to the window.
        session_->windowWidth = client_.right - client_.left;
        session_->windowHeight = client_.bottom - client_.top;
    }
    // D3DCREATE_FPU_PRESERVE keeps Direct3D from changing the floating-point precision of the
    // calling thread.
    if (FAILED(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                  D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &pp, &device_)))
        return 0;
    if (FAILED(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back_))) return 0;
    // Each side is limited separately: a 1920x1080 picture gets a 480x270 surface in a 480x270
    // client area, but stays 1920x1080 in a 2560x1440 one, where Present enlarges it. The lower
    // bound of 1 covers an empty client area.
    surfaceW_ = std::clamp<int>(client_.right - client_.left, 1, width);
    surfaceH_ = std::clamp<int>(client_.bottom - client_.top, 1, height);
    if (FAILED(device_->CreateOffscreenPlainSurface(UINT(surfaceW_), UINT(surfaceH_), D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                                    &surface_, nullptr)))
        return 0;
    ready_ = 1;
    return 1;
}

bool CNQD3DShow::ClientSizeUnchanged() {
    RECT now{};
    GetClientRect(window_, &now);
    return now.right - now.left == client_.right - client_.left && now.bottom - now.top == client_.bottom - client_.top;
}

void CNQD3DShow::Draw(HWND window, const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride, int uvStride,
                      int width, int height) {
    std::lock_guard<std::recursive_mutex> lk(lock_);
    // A resized window gets new objects before the picture goes in, so that
    // this picture is the one shown at the new size.
    if (!ready_ || window != window_ || width != width_ || height != height_ || !ClientSizeUnchanged()) {
        ready_ = 0;
        Create(window, width, height);
    }
    if (!ready_) return;
    if (yStride < width || uvStride < width / 2) return;
    if (surfaceW_ != width || surfaceH_ != height) {
        // Chroma sides round up, so a width of 5 has 3 chroma samples. At 480x270 the buffer holds
        // 129600 luma bytes and two chroma planes of 32400.
        const int w = surfaceW_, h = surfaceH_, cw = (w + 1) / 2, ch = (h + 1) / 2;
        scaled_.resize(size_t(w) * h + 2 * size_t(cw) * ch);
        uint8_t* sy = scaled_.data();
        uint8_t* su = sy + size_t(w) * h;
        uint8_t* sv = su + size_t(cw) * ch;
        if (libyuv::I420Scale(y, yStride, u, uvStride, v, uvStride, width, height, sy, w, su, cw, sv, cw, w, h,
                              libyuv::kFilterBilinear) != 0)
            return;
        y = sy;
        u = su;
        v = sv;
        yStride = w;
        uvStride = cw;
    }
    D3DLOCKED_RECT locked{};
    if (FAILED(surface_->LockRect(&locked, nullptr, D3DLOCK_NOSYSLOCK))) return;
    libyuv::I420ToARGB(y, yStride, u, uvStride, v, uvStride, static_cast<uint8_t*>(locked.pBits), locked.Pitch,
                       surfaceW_, surfaceH_);
    surface_->UnlockRect();
    Present();
}

void CNQD3DShow::OverlayOnBackBuffer() {
    if (!overlay_ || !session_) return;
    D3DLOCKED_RECT locked{};
    if (FAILED(back_->LockRect(&locked, nullptr, 0))) return;
    const int w = client_.right - client_.left, h = client_.bottom - client_.top;
    cairo_surface_t* cs = cairo_image_surface_create_for_data(static_cast<unsigned char*>(locked.pBits),
                                                              CAIRO_FORMAT_RGB24, w, h, locked.Pitch);
    if (cairo_surface_status(cs) == CAIRO_STATUS_SUCCESS) {
        if (HDC dc = kdx::gdi::CreateDCForSurface(cs, POINT{0, 0}, nullptr)) {
            overlay_(reinterpret_cast<uintptr_t>(session_->handle), dc, overlayData_);
            DeleteDC(dc);
        }
        cairo_surface_flush(cs);
    }
    cairo_surface_destroy(cs);
    back_->UnlockRect();
}

void CNQD3DShow::Present() {
    if (!ClientSizeUnchanged()) {
        // With ready_ still set, Create would return at once and keep the objects of the old size.
        ready_ = 0;
        Create(window_, width_, height_);
        if (!ready_) return;
    }
    RECT target{0, 0, client_.right - client_.left, client_.bottom - client_.top};
    // The discard swap effect leaves the back buffer undefined after a present, so the frame is
    // built anew each time.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device_->BeginScene();
    device_->StretchRect(surface_, nullptr, back_, &target, D3DTEXF_LINEAR);
    device_->EndScene();
    OverlayOnBackBuffer();
    if (SUCCEEDED(device_->Present(nullptr, nullptr, nullptr, nullptr))) nothingShown_ = false;
}

int CNQD3DShow::Refresh() {
    std::lock_guard<std::recursive_mutex> lk(lock_);
    if (nothingShown_ || !window_ || !ready_) return 0;
    Present();
    return 1;
}

int CNQD3DShow::SetWindow(HWND window) {
    std::lock_guard<std::recursive_mutex> lk(lock_);
    // The old objects stay allocated until the next Draw finds ready_ cleared and calls Create,
    // which releases them.
    if (window != window_) ready_ = 0;
    window_ = window;
    return 1;
}
