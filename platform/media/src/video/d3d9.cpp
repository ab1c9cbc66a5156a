// Direct3D 9 over PixelSurface: the object, the windowed device and its
// surfaces.
//
// Sections: surfaces / device / Direct3D object / creation
#include "platform/media/d3d9.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/media/src/com_object.h"
#include "platform/media/src/video/media_settings.h"
#include "platform/media/src/video/pixel_surface.h"
#include "platform/ui/winuser.h"

namespace kdx::media {
namespace {

// ---- surfaces -----------------------------------------------------------------------------
class Surface9 final : public ComObject<IDirect3DSurface9> {
public:
    // Takes ownership of the pixels, which must not be null because the methods use them
    // unchecked. The format and pool are kept just to be reported by GetDesc.
    Surface9(std::unique_ptr<PixelSurface> pixels, D3DFORMAT format, D3DPOOL pool)
        : pixels_(std::move(pixels)), format_(format), pool_(pool) {}

    HRESULT QueryInterface(REFIID riid, void** object) override { return Answer(riid, object, {}); }

    HRESULT GetDesc(D3DSURFACE_DESC* desc) override {
        if (!desc) return D3DERR_INVALIDCALL;
        *desc = D3DSURFACE_DESC{};
        desc->Format = format_;
        desc->Type = D3DRTYPE_SURFACE;
        desc->Pool = pool_;
        desc->Width = static_cast<UINT>(pixels_->Width());
        desc->Height = static_cast<UINT>(pixels_->Height());
        return D3D_OK;
    }

    // Gives direct access to the pixels from the rectangle's top left corner. The rectangle is
    // checked before the flag is taken, so a rejected call does not leave the surface locked. The
    // lock covers the whole surface whatever the rectangle: a second LockRect fails until
    // UnlockRect.
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override {
        if (!locked) return D3DERR_INVALIDCALL;
        const RECT r = rect ? *rect : pixels_->Bounds();
        if (!RectInside(r, pixels_->Bounds())) return D3DERR_INVALIDCALL;
        if (locked_.exchange(true)) return D3DERR_INVALIDCALL;
        locked->Pitch = pixels_->Pitch();
        // Pixels are 4 bytes wide. With a pitch of 2560, a rectangle starting at left 10, top 2
        // begins at byte 2 * 2560 + 10 * 4 = 5160.
        locked->pBits = pixels_->Data() + static_cast<size_t>(r.top) * pixels_->Pitch() + r.left * 4;
        return D3D_OK;
    }

    // The exchange returns the earlier state, so unlocking a surface that is not locked is
    // reported as an error.
    HRESULT UnlockRect() override { return locked_.exchange(false) ? D3D_OK : D3DERR_INVALIDCALL; }

    PixelSurface& Pixels() { return *pixels_; }
    bool Locked() const { return locked_; }

private:
    std::unique_ptr<PixelSurface> pixels_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    std::atomic<bool> locked_{false};
};

// Returns a surface holding one reference, which belongs to the caller, or null if either the
// pixels or the object cannot be made. The storage is Xrgb32 for both formats that Rgb32 accepts.
Surface9* NewSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool) {
    auto pixels = PixelSurface::Create(static_cast<int>(width), static_cast<int>(height), PixelFormat::Xrgb32);
    if (!pixels) return nullptr;
    return new (std::nothrow) Surface9(std::move(pixels), format, pool);
}

bool Rgb32(D3DFORMAT f) { return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8; }

// The rectangle `r` points at, or the whole of `bounds`; false when it is
// empty or reaches outside.
bool PickRect(const RECT* r, const RECT& bounds, RECT* out) {
    *out = r ? *r : bounds;
    return RectInside(*out, bounds);
}

// ---- device -------------------------------------------------------------------------------
class Device9 final : public ComObject<IDirect3DDevice9> {
public:
    // Adopts the reference the back buffer was created with, so there is no AddRef here; the
    // destructor gives it back. A caller that still holds the surface from GetBackBuffer keeps it
    // alive past the device.
    Device9(HWND window, Surface9* backBuffer) : window_(window), back_(backBuffer) {}
    ~Device9() override { back_->Release(); }

    HRESULT QueryInterface(REFIID riid, void** object) override { return Answer(riid, object, {}); }
    HRESULT TestCooperativeLevel() override { return D3D_OK; }

    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) override {
        if (!out) return D3DERR_INVALIDCALL;
        *out = nullptr;
        if (swapChain != 0 || index != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
        // The caller gets a reference of its own and must release it; the device keeps the one it
        // has.
        back_->AddRef();
        *out = back_;
        return D3D_OK;
    }

    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** out, HANDLE* shared) override {
        if (!out) return D3DERR_INVALIDCALL;
        *out = nullptr;
        if (shared || !Rgb32(format) || width == 0 || height == 0) return D3DERR_INVALIDCALL;
        // The new surface's first reference passes straight to the caller.
        Surface9* s = NewSurface(width, height, format, pool);
        if (!s) return D3DERR_OUTOFVIDEOMEMORY;
        *out = s;
        return D3D_OK;
    }

    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float, DWORD) override {
        if (count && !rects) return D3DERR_INVALIDCALL;
        // A clear that names just depth or stencil succeeds without doing anything, as the device
        // keeps a colour buffer and nothing else.
        if (!(flags & D3DCLEAR_TARGET)) return D3D_OK;
        if (back_->Locked()) return D3DERR_INVALIDCALL;
        if (!count) {
            back_->Pixels().Fill(nullptr, color);
            return D3D_OK;
        }
        for (DWORD i = 0; i < count; ++i) {
            const RECT r{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2};
            back_->Pixels().Fill(&r, color);
        }
        return D3D_OK;
    }

    // The flag enforces pairing: a second BeginScene fails but leaves the open scene open, and an
    // EndScene without a scene fails. Drawing and Present do not consult it.
    HRESULT BeginScene() override { return inScene_.exchange(true) ? D3DERR_INVALIDCALL : D3D_OK; }
    HRESULT EndScene() override { return inScene_.exchange(false) ? D3D_OK : D3DERR_INVALIDCALL; }

    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override {
        // The cast yields null for a null pointer as well as for a surface of another class, so
        // one test below rejects both. Copying a surface onto itself is refused too.
        auto* src = dynamic_cast<Surface9*>(source);
        auto* dst = dynamic_cast<Surface9*>(dest);
        if (!src || !dst || src == dst || src->Locked() || dst->Locked()) return D3DERR_INVALIDCALL;
        RECT from, to;
        if (!PickRect(sourceRect, src->Pixels().Bounds(), &from) || !PickRect(destRect, dst->Pixels().Bounds(), &to))
            return D3DERR_INVALIDCALL;
        ScaleInto(src->Pixels(), from, dst->Pixels(), to, filter == D3DTEXF_LINEAR);
        return D3D_OK;
    }

    // Shows the back buffer in the given window, or in the device's own when none is given. The
    // source must lie inside the back buffer, while the destination is not checked against the
    // client area.
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND window, const RGNDATA*) override {
        HWND target = window ? window : window_;
        if (back_->Locked()) return D3DERR_INVALIDCALL;
        RECT from, client;
        if (!PickRect(sourceRect, back_->Pixels().Bounds(), &from)) return D3DERR_INVALIDCALL;
        if (!GetClientRect(target, &client)) return D3DERR_INVALIDCALL;
        const RECT to = destRect ? *destRect : client;
        // An empty destination, such as the 0 by 0 client area of a minimised window, counts as
        // success with nothing to show.
        if (to.right <= to.left || to.bottom <= to.top) return D3D_OK;
        return PresentToWindow(target, back_->Pixels(), from, to) ? D3D_OK : D3DERR_INVALIDCALL;
    }

private:
    HWND window_;
    Surface9* back_;
    std::atomic<bool> inScene_{false};
};

// ---- Direct3D object ------------------------------------------------------------------------
class Direct3D9 final : public ComObject<IDirect3D9> {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override { return Answer(riid, object, {}); }
    UINT GetAdapterCount() override { return 1; }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        if (adapter != D3DADAPTER_DEFAULT || !mode) return D3DERR_INVALIDCALL;
        mode->Width = static_cast<UINT>(GetSystemMetrics(SM_CXSCREEN));
        mode->Height = static_cast<UINT>(GetSystemMetrics(SM_CYSCREEN));
        mode->RefreshRate = 60;
        mode->Format = D3DFMT_X8R8G8B8;
        return D3D_OK;
    }

    // Creates a windowed device on the one adapter. Defaults are written back into params, so the
    // caller can read the size and format chosen; they stay written even if a later step fails.
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE, HWND focus, DWORD, D3DPRESENT_PARAMETERS* params,
                         IDirect3DDevice9** out) override {
        if (!out) return D3DERR_INVALIDCALL;
        *out = nullptr;
        if (adapter != D3DADAPTER_DEFAULT || !params) return D3DERR_INVALIDCALL;
        if (!params->Windowed) return D3DERR_NOTAVAILABLE;
        HWND window = params->hDeviceWindow ? params->hDeviceWindow : focus;
        RECT client;
        if (!window || !GetClientRect(window, &client)) return D3DERR_INVALIDCALL;
        if (params->BackBufferFormat == D3DFMT_UNKNOWN) params->BackBufferFormat = D3DFMT_X8R8G8B8;
        if (!Rgb32(params->BackBufferFormat)) return D3DERR_NOTAVAILABLE;
        // A client rectangle starts at 0, so right is its width: a 640 wide client gives 640. A
        // client of width 0 gives 1, since a surface needs at least one pixel.
        if (params->BackBufferWidth == 0) params->BackBufferWidth = static_cast<UINT>(std::max<LONG>(client.right, 1));
        if (params->BackBufferHeight == 0)
            params->BackBufferHeight = static_cast<UINT>(std::max<LONG>(client.bottom, 1));
        // The count is reported as at least 1, but a single back buffer is made whatever the
        // caller asked for.
        if (params->BackBufferCount == 0) params->BackBufferCount = 1;
        Surface9* back =
            NewSurface(params->BackBufferWidth, params->BackBufferHeight, params->BackBufferFormat, D3DPOOL_DEFAULT);
        if (!back) return D3DERR_OUTOFVIDEOMEMORY;
        auto* device = new (std::nothrow) Device9(window, back);
        if (!device) {
            // No device took over the back buffer's reference, so it has to be dropped here.
            back->Release();
            return E_OUTOFMEMORY;
        }
        *out = device;
        return D3D_OK;
    }
};

}  // namespace
}  // namespace kdx::media

// ---- creation -------------------------------------------------------------------------------
IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    // Null is the one failure signal here: it covers a mismatched SDK version, Direct3D reported
    // as not present, and a failed allocation.
    if (sdkVersion != D3D_SDK_VERSION || !kdx::media::Direct3DPresent()) return nullptr;
    return new (std::nothrow) kdx::media::Direct3D9;
}
