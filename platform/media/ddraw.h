#pragma once
// DirectDraw 7 as video output uses it: a primary surface that stands for
// the screen and draws into the window its clipper names (on the window
// layer's surface, platform/ui), off-screen plain surfaces in the display's
// 32-bit format or in YV12, Lock/Unlock at the surface's own pitch, Blt with
// scaling and colour conversion (libyuv), GetDC/ReleaseDC so that GDI draws
// on a surface, and IsLost/Restore.
//
// The display mode is the window layer's screen size in 32 bits. Surfaces
// are lost when it changes after they were made; Restore then answers
// DDERR_WRONGMODE and the surfaces have to be made again.
//
// Sections: constants / records / interfaces / creation
#include "platform/media/unknwn.h"

// ---- constants ----------------------------------------------------------------------
#define MAKEFOURCC(a, b, c, d) \
    ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | ((DWORD)(BYTE)(d) << 24))

#define MAKE_DDHRESULT(code) ((HRESULT)(0x88760000u | (code)))
constexpr HRESULT DD_OK = S_OK;
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DDERR_INVALIDOBJECT = MAKE_DDHRESULT(130);
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = MAKE_DDHRESULT(145);
constexpr HRESULT DDERR_INVALIDRECT = MAKE_DDHRESULT(150);
constexpr HRESULT DDERR_NOCOOPERATIVELEVELSET = MAKE_DDHRESULT(212);
constexpr HRESULT DDERR_SURFACEBUSY = MAKE_DDHRESULT(430);
constexpr HRESULT DDERR_SURFACELOST = MAKE_DDHRESULT(450);
constexpr HRESULT DDERR_CANTCREATEDC = MAKE_DDHRESULT(581);
constexpr HRESULT DDERR_NOTLOCKED = MAKE_DDHRESULT(584);
constexpr HRESULT DDERR_WRONGMODE = MAKE_DDHRESULT(587);
constexpr HRESULT DDERR_DCALREADYCREATED = MAKE_DDHRESULT(620);

constexpr DWORD DDSCL_FULLSCREEN = 0x1;
constexpr DWORD DDSCL_NORMAL = 0x8;
constexpr DWORD DDSCL_EXCLUSIVE = 0x10;
constexpr DWORD DDSCL_MULTITHREADED = 0x400;
constexpr DWORD DDSCL_FPUPRESERVE = 0x1000;

constexpr DWORD DDSD_CAPS = 0x1;
constexpr DWORD DDSD_HEIGHT = 0x2;
constexpr DWORD DDSD_WIDTH = 0x4;
constexpr DWORD DDSD_PITCH = 0x8;
constexpr DWORD DDSD_LPSURFACE = 0x800;
constexpr DWORD DDSD_PIXELFORMAT = 0x1000;

constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x800;
constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x4000;
constexpr DWORD DDSCAPS_LOCALVIDMEM = 0x10000000;

constexpr DWORD DDPF_ALPHAPIXELS = 0x1;
constexpr DWORD DDPF_FOURCC = 0x4;
constexpr DWORD DDPF_RGB = 0x40;

constexpr DWORD DDLOCK_SURFACEMEMORYPTR = 0x0;
constexpr DWORD DDLOCK_WAIT = 0x1;
constexpr DWORD DDLOCK_READONLY = 0x10;
constexpr DWORD DDLOCK_WRITEONLY = 0x20;
constexpr DWORD DDLOCK_NOSYSLOCK = 0x800;
constexpr DWORD DDLOCK_DONOTWAIT = 0x4000;

constexpr DWORD DDBLT_ASYNC = 0x200;
constexpr DWORD DDBLT_WAIT = 0x01000000;
constexpr DWORD DDBLT_DONOTWAIT = 0x08000000;

constexpr DWORD DDCAPS_BLT = 0x40;
constexpr DWORD DDCAPS_BLTFOURCC = 0x100;
constexpr DWORD DDCAPS_BLTSTRETCH = 0x200;
constexpr DWORD DDFXCAPS_BLTSHRINKX = 0x400;
constexpr DWORD DDFXCAPS_BLTSHRINKY = 0x1000;
constexpr DWORD DDFXCAPS_BLTSTRETCHX = 0x4000;
constexpr DWORD DDFXCAPS_BLTSTRETCHY = 0x10000;

// ---- records ------------------------------------------------------------------------------
struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};

struct DDSCAPS2 {
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCaps3;
    DWORD dwCaps4;
};

struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;  // DDPF_RGB with the bit count and masks, or DDPF_FOURCC
    DWORD dwFourCC;
    union {
        DWORD dwRGBBitCount;
        DWORD dwYUVBitCount;
    };
    union {
        DWORD dwRBitMask;
        DWORD dwYBitMask;
    };
    union {
        DWORD dwGBitMask;
        DWORD dwUBitMask;
    };
    union {
        DWORD dwBBitMask;
        DWORD dwVBitMask;
    };
    union {
        DWORD dwRGBAlphaBitMask;
        DWORD dwYUVAlphaBitMask;
    };
};

struct DDSURFACEDESC2 {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    union {
        LONG lPitch;
        DWORD dwLinearSize;
    };
    DWORD dwBackBufferCount;
    DWORD dwRefreshRate;
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    void* lpSurface;
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS2 ddsCaps;
    DWORD dwTextureStage;
};
using LPDDSURFACEDESC2 = DDSURFACEDESC2*;

// The capabilities video output asks about (dwSize is sizeof(DDCAPS)).
struct DDCAPS {
    DWORD dwSize;
    DWORD dwCaps;  // DDCAPS_*
    DWORD dwCaps2;
    DWORD dwCKeyCaps;
    DWORD dwFXCaps;  // DDFXCAPS_*
    DWORD dwFXAlphaCaps;
    DWORD dwPalCaps;
    DWORD dwSVCaps;
    DWORD dwVidMemTotal;
    DWORD dwVidMemFree;
    DWORD dwNumFourCCCodes;
    DDSCAPS2 ddsCaps;
};
using LPDDCAPS = DDCAPS*;

// Blt effects: none is supported; callers pass null.
struct DDBLTFX {
    DWORD dwSize;
    DWORD dwDDFX;
    DWORD dwROP;
    DWORD dwFillColor;
};

// ---- interfaces -----------------------------------------------------------------------------
struct IDirectDrawClipper : IUnknown {
    // Blts to a primary surface holding this clipper land in `window`'s
    // client area, cut to what of it can be seen. flags must be 0.
    virtual HRESULT SetHWnd(DWORD flags, HWND window) = 0;
    virtual HRESULT GetHWnd(HWND* window) = 0;

protected:
    ~IDirectDrawClipper() = default;
};

struct IDirectDrawSurface7 : IUnknown {
    // Copies `source` (or sourceRect of it) onto destRect (null: the whole
    // surface), scaled with bilinear filtering and converted to this
    // surface's format. On the primary, destRect is in screen coordinates
    // and the picture goes to the clipper's window.
    virtual HRESULT Blt(RECT* destRect, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags, DDBLTFX* fx) = 0;
    virtual HRESULT GetCaps(DDSCAPS2* caps) = 0;
    // A GDI DC (platform/gdi) that draws into the surface's pixels, until
    // ReleaseDC; 32-bit RGB surfaces only.
    virtual HRESULT GetDC(HDC* dc) = 0;
    virtual HRESULT GetPixelFormat(DDPIXELFORMAT* format) = 0;
    virtual HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) = 0;
    virtual HRESULT IsLost() = 0;
    // The whole surface only (rect null). YV12: Y rows at lPitch, then the V
    // plane (rows at lPitch / 2, height / 2 of them), then the U plane.
    virtual HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) = 0;
    virtual HRESULT ReleaseDC(HDC dc) = 0;
    virtual HRESULT Restore() = 0;
    virtual HRESULT SetClipper(IDirectDrawClipper* clipper) = 0;
    virtual HRESULT Unlock(RECT* rect) = 0;

protected:
    ~IDirectDrawSurface7() = default;
};

struct IDirectDraw7 : IUnknown {
    // Every level is accepted; full screen is not offered (DDERR_UNSUPPORTED).
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) = 0;
    // DDSCAPS_PRIMARYSURFACE (one per object), or DDSCAPS_OFFSCREENPLAIN with
    // width and height and, optionally, a pixel format: 32-bit RGB or FOURCC
    // "YV12" (even sizes). Off-screen surfaces lie in "video memory" unless
    // DDSCAPS_SYSTEMMEMORY is asked for; both behave the same.
    virtual HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown* outer) = 0;
    virtual HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) = 0;
    virtual HRESULT GetDisplayMode(DDSURFACEDESC2* desc) = 0;

protected:
    ~IDirectDraw7() = default;
};

using LPDIRECTDRAW7 = IDirectDraw7*;
using LPDIRECTDRAWSURFACE7 = IDirectDrawSurface7*;
using LPDIRECTDRAWCLIPPER = IDirectDrawClipper*;

inline constexpr IID IID_IDirectDraw7{0x15e65ec0, 0x3b9c, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};
inline constexpr IID IID_IDirectDraw4{0x9c59509a, 0x39bd, 0x11d1, {0x8c, 0x4a, 0x00, 0xc0, 0x4f, 0xd9, 0x30, 0xc5}};

// ---- creation -------------------------------------------------------------------------------
// The display driver (guid null), for IID_IDirectDraw7 only (as on the
// original, any other identifier gives DDERR_INVALIDPARAMS).
HRESULT DirectDrawCreateEx(GUID* guid, void** directDraw, REFIID iid, IUnknown* outer);
