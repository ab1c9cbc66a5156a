// Video output headless: a known I420 picture through the Direct3D 9 and the
// DirectDraw 7 paths into a window of the window layer, scaled, compared
// with reference pictures (tests/ref, KDX_UPDATE_REFS=1 rewrites them) and
// with the colours the picture's YUV values stand for.
#include <gtest/gtest.h>
#include <libyuv/convert_argb.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/media/d3d9.h"
#include "platform/media/ddraw.h"
#include "platform/media/libloaderapi.h"
#include "platform/ui/display_backend.h"
#include "platform/ui/tests/headless.h"

namespace {

// A display whose screen size a test can change (a display-mode change).
class ModeDisplay : public kdx::ui::DisplayBackend {
public:
    // The width sits in a function-local static rather than in the display object, because
    // SetDisplayBackend is given the object itself; a test changes the mode by assigning to
    // Width() and needs no pointer to the display.
    static std::atomic<LONG>& Width() {
        static std::atomic<LONG> w{1920};
        return w;
    }
    // The height stays at 1080, so a mode change in these tests is a change of width alone.
    const char* Name() const override { return "mode-test"; }
    SIZE ScreenSize() const override { return SIZE{Width().load(), 1080}; }
};
// Initialising this constant installs the display as a side effect, before main runs the first
// test, so windows and devices made by the tests find a 1920 x 1080 screen. The value itself
// carries nothing.
const bool displayInstalled = [] {
    kdx::ui::SetDisplayBackend(std::make_unique<ModeDisplay>());
    return true;
}();

// Strides wider than the picture, and a width whose rows are no multiple of
// the surfaces' row alignment.
constexpr int kW = 328, kH = 240, kYStride = 352, kUvStride = 192, kBlockW = kW / 4;
// Smaller than the picture, with different ratios for the two axes (200 / 328 is about 0.61, 150 /
// 240 is 0.625), so showing the picture needs a real scaling in both directions.
constexpr int kWinW = 200, kWinH = 150;

// Twelve blocks of 82 x 80 in four columns and three rows, each one YUV
// colour, so that every block shows one known RGB colour.
struct Yuv {
    uint8_t y, u, v;
};
// Index is row * 4 + column. Entries with both chroma values at 128 are greys: 235 gives white, 16
// black and 126 a middle grey of 128.
constexpr Yuv kBlocks[12] = {{235, 128, 128}, {16, 128, 128}, {81, 90, 240},   {145, 54, 34},
                             {41, 240, 110},  {170, 166, 16}, {106, 202, 222}, {126, 128, 128},
                             {210, 16, 146},  {60, 200, 60},  {180, 100, 200}, {100, 60, 180}};

// An I420 picture in three separate planes, the chroma planes halved both ways. The vectors start
// zeroed and the padding to the right of the picture (Y bytes 328 to 351, chroma bytes 164 to 191
// of a row) stays 0, so a copy that takes the stride for the width shifts the blocks and brings
// wrong colours in.
struct Picture {
    std::vector<uint8_t> y = std::vector<uint8_t>(kYStride * kH), u = std::vector<uint8_t>(kUvStride * kH / 2),
                         v = std::vector<uint8_t>(kUvStride * kH / 2);
    Picture() {
        // Row 100, column 170 falls in block 100 / 80 * 4 + 170 / 82 = 4 + 2 = 6.
        for (int row = 0; row < kH; ++row)
            for (int col = 0; col < kW; ++col) y[row * kYStride + col] = kBlocks[row / 80 * 4 + col / kBlockW].y;
        // One chroma sample serves 2 x 2 luma pixels, so a block is 41 x 40 samples here. The
        // sample for luma row 100, column 170 is row 50, column 85, and 50 / 40 * 4 + 85 / 41
        // gives block 6 again. The block width of 82 is even, so no chroma sample is shared by two
        // blocks.
        for (int row = 0; row < kH / 2; ++row)
            for (int col = 0; col < kW / 2; ++col) {
                u[row * kUvStride + col] = kBlocks[row / 40 * 4 + col / (kBlockW / 2)].u;
                v[row * kUvStride + col] = kBlocks[row / 40 * 4 + col / (kBlockW / 2)].v;
            }
    }
};

// BT.601 studio range, as libyuv converts.
COLORREF Expected(const Yuv& c) {
    // For {81, 90, 240}: y is 75.66, u is -38 and v is 112. Red is 75.66 + 178.75 = 254.4, green
    // -0.5 and blue -1.0, which gives RGB(254, 0, 0) after clamping and rounding.
    const double y = 1.164 * (c.y - 16), u = c.u - 128, v = c.v - 128;
    // The limits are needed because saturated YUV values land slightly outside 0 to 255, and RGB()
    // would keep just the low byte of such a number.
    auto clamp = [](double x) { return static_cast<int>(std::lround(std::fmin(255, std::fmax(0, x)))); };
    return RGB(clamp(y + 1.596 * v), clamp(y - 0.391 * u - 0.813 * v), clamp(y + 2.018 * u));
}

::testing::AssertionResult BlocksShown(HWND top) {
    // Probes one pixel per block, far enough from the edges that the blending of neighbouring
    // colours by the scaler does not reach it. Block 6 is in column 2, row 1: x = (164 + 41) * 200
    // / 328 = 125 and yy = (80 + 40) * 150 / 240 = 75.
    for (int i = 0; i < 12; ++i) {
        // The middle of each block after scaling to the window.
        const int x = (i % 4 * kBlockW + kBlockW / 2) * kWinW / kW, yy = (i / 4 * 80 + 40) * kWinH / kH;
        // Both values are COLORREFs with red in the low byte, so the shifts 0, 8 and 16 compare
        // red, green and blue one by one. A difference of up to 4 per channel is accepted, for the
        // rounding in conversion and scaling.
        const COLORREF got = uitest::ColorOf(uitest::PixelAt(top, x, yy)), want = Expected(kBlocks[i]);
        for (int shift : {0, 8, 16})
            if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 4)
                return ::testing::AssertionFailure() << "block " << i << " at " << x << "," << yy << " shows "
                                                     << std::hex << got << " instead of " << want;
    }
    return ::testing::AssertionSuccess();
}

// The window paints itself blue, so a picture that never arrives fails the block check. Block 4 is
// the exception: its YUV value also comes out as pure blue. Messages are pumped before returning
// so that the window's own painting is not left to run over the picture later. The position 40, 30
// is off the origin, which makes a mix-up of screen and client coordinates visible.
HWND VideoWindow() {
    HWND w = uitest::Painted::Create(WS_POPUP | WS_VISIBLE, 40, 30, kWinW, kWinH, nullptr, RGB(0, 0, 255));
    uitest::Pump();
    return w;
}

// Takes the pointer by reference and clears it, so a second call does nothing; null is accepted
// for objects that were never created.
template <class T>
void Release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

TEST(Direct3D9, PictureConvertedIntoPitchedSurfaceStretchedAndPresented) {
    HWND win = VideoWindow();
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
    // The width comes from ModeDisplay, so this holds as long as a test that changes the mode puts
    // 1920 back.
    EXPECT_EQ(mode.Width, 1920u);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, win,
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &pp, &dev),
              D3D_OK);
    // Size and format were left zero in pp; CreateDevice has to fill them in from the window's
    // client area and the display format.
    EXPECT_EQ(pp.BackBufferWidth, UINT(kWinW));
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    IDirect3DSurface9 *back = nullptr, *off = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // The default pool is what Direct3D 9 asks of an offscreen plain surface that is the source of
    // a StretchRect.
    ASSERT_EQ(dev->CreateOffscreenPlainSurface(kW, kH, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &off, nullptr), D3D_OK);

    Picture pic;
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(off->LockRect(&lr, nullptr, D3DLOCK_NOSYSLOCK), D3D_OK);
    EXPECT_GT(lr.Pitch, kW * 4);  // the surface's own pitch, which the writer must honour
    // The refused second lock is handed the same lr, and the conversion below still writes through
    // lr.pBits and lr.Pitch, so a failing LockRect must leave a usable rectangle behind.
    EXPECT_EQ(off->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);
    // A locked surface cannot be a source either; the stretch succeeds further down, once the lock
    // is gone.
    EXPECT_EQ(dev->StretchRect(off, nullptr, back, nullptr, D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
    // The ARGB of libyuv is B, G, R, A in memory, which is the byte order of D3DFMT_X8R8G8B8 on a
    // little-endian machine, so no swapping is needed.
    libyuv::I420ToARGB(pic.y.data(), kYStride, pic.u.data(), kUvStride, pic.v.data(), kUvStride,
                       static_cast<uint8_t*>(lr.pBits), lr.Pitch, kW, kH);
    ASSERT_EQ(off->UnlockRect(), D3D_OK);
    EXPECT_EQ(off->UnlockRect(), D3DERR_INVALIDCALL);

    RECT client{0, 0, kWinW, kWinH};
    // The back buffer is made black first, so a place that the stretch fails to cover shows as
    // black and not as old content.
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    // The refusal must not end the scene that is already open, since the EndScene below is
    // expected to succeed.
    EXPECT_EQ(dev->BeginScene(), D3DERR_INVALIDCALL);
    ASSERT_EQ(dev->StretchRect(off, nullptr, back, &client, D3DTEXF_LINEAR), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    // The block check looks at twelve points against computed colours; the reference picture also
    // takes in what lies between them, such as the scaled edges.
    EXPECT_TRUE(BlocksShown(win));
    EXPECT_TRUE(uitest::MatchesReference(win, "d3d9_present", 6, 0.002));

    // Surfaces go before the device that made them, and the window goes last because the device
    // presents into it.
    Release(off);
    Release(back);
    Release(dev);
    Release(d3d);
    DestroyWindow(win);
}

TEST(Direct3D9, MisuseIsRefused) {
    HWND win = VideoWindow();
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // Any version other than the header's D3D_SDK_VERSION must give no object at all.
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    // Zeroed parameters mean Windowed is FALSE, which the first CreateDevice call below depends
    // on.
    D3DPRESENT_PARAMETERS pp{};
    IDirect3DDevice9* dev = nullptr;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, win, 0, &pp, &dev), D3DERR_NOTAVAILABLE);  // full screen
    pp.Windowed = TRUE;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &dev), D3DERR_INVALIDCALL);
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, win, 0, &pp, &dev), D3D_OK);
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(dev->CreateOffscreenPlainSurface(0, 10, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &s, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->CreateOffscreenPlainSurface(10, 10, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, &s, nullptr),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(dev->CreateOffscreenPlainSurface(10, 10, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &s, nullptr), D3D_OK);
    // Right and bottom are exclusive, so 10 would still fit the 10 x 10 surface and 11 is one
    // column too far.
    RECT outside{0, 0, 11, 10};
    EXPECT_EQ(dev->StretchRect(s, &outside, s, nullptr, D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
    // Without a source rectangle the reason left for the refusal is that source and target are the
    // same surface.
    EXPECT_EQ(dev->StretchRect(s, nullptr, s, nullptr, D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
    // No BeginScene has been called on this device, so there is no scene to end.
    EXPECT_EQ(dev->EndScene(), D3DERR_INVALIDCALL);
    Release(s);
    Release(dev);
    Release(d3d);
    DestroyWindow(win);
}

// The presence test of the library start-up, and the setting that forces
// the DirectDraw path.
TEST(LibraryPresence, Direct3DAnswersUnlessSwitchedOff) {
    HMODULE m = LoadLibraryW(L"d3d9.dll");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(FreeLibrary(m));
    // Names match whatever their case and with a folder in front; the last check of this test adds
    // a name without its extension.
    EXPECT_NE(LoadLibraryW(L"C:\\Windows\\System32\\DSOUND.DLL"), nullptr);
    EXPECT_EQ(LoadLibraryW(L"nvcuda.dll"), nullptr);
    // Has to follow the failed load directly, since a later call may set another error.
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // The setting is read at the time of the call and not once at start-up: it takes effect right
    // after setenv and is gone right after unsetenv. It hides both the library and
    // Direct3DCreate9.
    setenv("KDX_D3D9", "0", 1);
    EXPECT_EQ(LoadLibraryW(L"d3d9.dll"), nullptr);
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
    // The environment belongs to the whole process, so a value left behind would also take
    // Direct3D away from tests that run later.
    unsetenv("KDX_D3D9");
    EXPECT_NE(LoadLibraryW(L"d3d9"), nullptr);
}

// What the DirectDraw renderer makes: primary with a clipper on the window,
// a window-sized back surface, a picture-sized YV12 video surface.
struct DirectDrawSet {
    // Null from the start, so the destructor can run after a constructor that gave up early.
    IDirectDraw7* dd = nullptr;
    IDirectDrawSurface7 *primary = nullptr, *back = nullptr, *video = nullptr;
    IDirectDrawClipper* clipper = nullptr;

    // The checks are EXPECTs because the ASSERT macros return from the function and cannot be used
    // in a constructor. A test therefore asserts on the surface it needs before using the set;
    // video is made last.
    explicit DirectDrawSet(HWND win) {
        EXPECT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
        if (!dd) return;
        // Must come before the first CreateSurface, which otherwise fails with
        // DDERR_NOCOOPERATIVELEVELSET.
        EXPECT_EQ(dd->SetCooperativeLevel(win, DDSCL_NORMAL), DD_OK);
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        // A primary surface is described by its caps alone, as its size is that of the display.
        d.dwFlags = DDSD_CAPS;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        EXPECT_EQ(dd->CreateSurface(&d, &primary, nullptr), DD_OK);
        EXPECT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
        // The clipper ties drawing on the primary, which stands for the whole screen, to the
        // visible part of this window.
        EXPECT_EQ(clipper->SetHWnd(0, win), DD_OK);
        EXPECT_EQ(primary->SetClipper(clipper), DD_OK);
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
        d.dwWidth = kWinW;
        d.dwHeight = kWinH;
        EXPECT_EQ(dd->CreateSurface(&d, &back, nullptr), DD_OK);
        // The same descriptor is used again: the flags say which fields count, so the back surface
        // above got the display's format and this one gets the format filled in below.
        d.dwFlags |= DDSD_PIXELFORMAT;
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
        d.dwWidth = kW;
        d.dwHeight = kH;
        d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        d.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
        d.ddpfPixelFormat.dwFourCC = MAKEFOURCC('Y', 'V', '1', '2');
        EXPECT_EQ(dd->CreateSurface(&d, &video, nullptr), DD_OK);
    }
    // Surfaces are released before the clipper attached to the primary and before the DirectDraw
    // object. Several tests destroy the window while their set is still alive, so releasing has to
    // work without it.
    ~DirectDrawSet() {
        Release(video);
        Release(back);
        Release(primary);
        Release(clipper);
        Release(dd);
    }
};

TEST(DirectDraw7, Yv12PictureScaledWithGdiOverlayOnTheBackSurface) {
    HWND win = VideoWindow();
    DirectDrawSet s(win);
    ASSERT_TRUE(s.video);
    DDCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(s.dd->GetCaps(&caps, nullptr), DD_OK);
    // A blit may take a FOURCC source, which is what lets one Blt convert YV12 to RGB and scale
    // it.
    EXPECT_TRUE(caps.dwCaps & DDCAPS_BLTFOURCC);
    EXPECT_EQ(caps.dwFXCaps & (DDFXCAPS_BLTSTRETCHX | DDFXCAPS_BLTSTRETCHY),
              DDFXCAPS_BLTSTRETCHX | DDFXCAPS_BLTSTRETCHY);
    DDSCAPS2 backCaps{};
    ASSERT_EQ(s.back->GetCaps(&backCaps), DD_OK);
    // Video memory was not asked for when the back surface was made; it has to be reported all the
    // same.
    EXPECT_TRUE(backCaps.dwCaps & DDSCAPS_VIDEOMEMORY);

    // The renderer's YV12 fill: Y rows at the pitch, V after Y, U a quarter
    // of pitch x height after V, chroma rows at half the pitch.
    Picture pic;
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    ASSERT_EQ(s.video->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_WRITEONLY | DDLOCK_NOSYSLOCK, nullptr), DD_OK);
    // The same descriptor goes into the refused call, and the pitch and pointer in it are used
    // right after, so the failure must leave them usable.
    EXPECT_EQ(s.video->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    ASSERT_GE(d.lPitch, kW);
    auto* base = static_cast<uint8_t*>(d.lpSurface);
    // With a pitch of 352, for example, V would begin at 352 * 240 = 84480 and U at 84480 + 352 *
    // 60 = 105600. V comes first in YV12, the reverse of I420.
    uint8_t* vPlane = base + d.lPitch * kH;
    uint8_t* uPlane = vPlane + d.lPitch * kH / 4;
    // Copied row by row because the picture's strides (352 and 192) need not agree with the
    // surface's pitch.
    for (int row = 0; row < kH; ++row) std::memcpy(base + row * d.lPitch, &pic.y[row * kYStride], kW);
    for (int row = 0; row < kH / 2; ++row) {
        std::memcpy(uPlane + row * d.lPitch / 2, &pic.u[row * kUvStride], kW / 2);
        std::memcpy(vPlane + row * d.lPitch / 2, &pic.v[row * kUvStride], kW / 2);
    }
    ASSERT_EQ(s.video->Unlock(nullptr), DD_OK);
    EXPECT_EQ(s.video->Unlock(nullptr), DDERR_NOTLOCKED);

    RECT src{0, 0, kW, kH}, dst{0, 0, kWinW, kWinH};
    ASSERT_EQ(s.back->Blt(&dst, s.video, &src, DDBLT_WAIT, nullptr), DD_OK);
    HDC dc = nullptr;
    // GDI cannot draw on a YUV surface, which is why the text goes on the RGB back surface after
    // the conversion.
    EXPECT_EQ(s.video->GetDC(&dc), DDERR_CANTCREATEDC);
    ASSERT_EQ(s.back->GetDC(&dc), DD_OK);
    // While a DC is out, the surface belongs to GDI and a blit onto it is refused.
    EXPECT_EQ(s.back->Blt(&dst, s.video, &src, DDBLT_WAIT, nullptr), DDERR_SURFACEBUSY);
    HFONT font = CreateFontW(20, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, L"Arial");
    HGDIOBJ oldFont = SelectObject(dc, font);
    // Transparent, so the picture remains between the letters instead of a filled text box.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 0, 0));
    // The text starts at x = 165 in the top right block, whose middle is probed at 175, 25. The
    // checks on the text look at rows 0 to 19, and a font 20 high ends above the probe, so
    // BlocksShown still finds the plain block colour.
    TextOutW(dc, kWinW - 35, 0, L"REC", 3);
    // The old font goes back in first, because a font must not be deleted while it is selected
    // into a DC.
    SelectObject(dc, oldFont);
    DeleteObject(font);
    ASSERT_EQ(s.back->ReleaseDC(dc), DD_OK);

    // The primary is addressed in screen coordinates, so the target is the window's rectangle on
    // the screen and not its client rectangle.
    RECT screen;
    GetWindowRect(win, &screen);
    ASSERT_EQ(s.primary->Blt(&screen, s.back, nullptr, DDBLT_WAIT, nullptr), DD_OK);

    EXPECT_TRUE(BlocksShown(win));
    // The block beneath the text is green, so strongly red pixels can come from the letters alone.
    // Blended letter edges may miss the limits, hence a modest count out of 700 pixels.
    int red = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = kWinW - 35; x < kWinW; ++x) {
            const COLORREF c = uitest::ColorOf(uitest::PixelAt(win, x, y));
            if (GetRValue(c) > 200 && GetGValue(c) < 60 && GetBValue(c) < 60) ++red;
        }
    EXPECT_GT(red, 20) << "the overlay text is missing";
    EXPECT_TRUE(uitest::MatchesReference(win, "ddraw7_overlay", 6, 0.01));
    DestroyWindow(win);
}

// Digital zoom: a part of the back surface fills the window.
TEST(DirectDraw7, PartOfTheBackSurfaceFillsTheWindow) {
    HWND win = VideoWindow();
    DirectDrawSet s(win);
    ASSERT_TRUE(s.back);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    ASSERT_EQ(s.back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    // Orange fills the part from 100, 50 to the lower right corner; the rest is black.
    for (int y = 0; y < kWinH; ++y)
        for (int x = 0; x < kWinW; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch)[x] =
                x >= 100 && y >= 50 ? 0x00FF8000 : 0x00000000;
    ASSERT_EQ(s.back->Unlock(nullptr), DD_OK);
    // One pixel inside the orange part on each side, so that filtering at the border has no black
    // to mix in. If the rectangle were ignored, the window's pixel 0, 0 would be black.
    RECT zoom{101, 51, 199, 149}, screen;
    GetWindowRect(win, &screen);
    ASSERT_EQ(s.primary->Blt(&screen, s.back, &zoom, DDBLT_WAIT, nullptr), DD_OK);
    for (POINT p : {POINT{0, 0}, POINT{kWinW - 1, kWinH - 1}, POINT{kWinW / 2, kWinH / 2}}) {
        const COLORREF c = uitest::ColorOf(uitest::PixelAt(win, p.x, p.y));
        EXPECT_NEAR(GetRValue(c), 255, 3);
        EXPECT_NEAR(GetGValue(c), 128, 3);
        EXPECT_NEAR(GetBValue(c), 0, 3);
    }
    // Column 201 is one past the 200 wide surface; a source rectangle that sticks out is refused
    // and not cut to fit.
    RECT outside{150, 100, 201, 150};
    EXPECT_EQ(s.primary->Blt(&screen, s.back, &outside, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    DestroyWindow(win);
}

// A picture goes straight into the window's pixels only where all of its
// window can be seen: a window above part of it keeps its own pixels.
TEST(DirectDraw7, AWindowAbovePartOfThePictureKeepsItsPixels) {
    HWND top = uitest::Painted::Create(WS_POPUP | WS_VISIBLE, 40, 30, kWinW, kWinH, nullptr, RGB(0, 0, 255));
    HWND win =
        uitest::Painted::Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, kWinW, kWinH, top, RGB(0, 0, 255));
    HWND cover = uitest::Painted::Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 50, 40, top, RGB(0, 255, 0));
    // Puts the cover above the picture's window explicitly, so the test does not rest on the order
    // of creation.
    SetWindowPos(cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    uitest::Pump();
    DirectDrawSet s(win);
    ASSERT_TRUE(s.back);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    ASSERT_EQ(s.back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    for (int y = 0; y < kWinH; ++y)
        for (int x = 0; x < kWinW; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch)[x] = 0x00FF8000;
    ASSERT_EQ(s.back->Unlock(nullptr), DD_OK);
    RECT screen;
    GetWindowRect(win, &screen);
    // The cover takes 50 x 40 pixels. 10, 10 lies under it, 100, 100 is well clear, and 10, 60 is
    // in its columns but below it, which shows that just the covered rectangle is left out and not
    // whole columns.
    const COLORREF orange = RGB(255, 128, 0), green = RGB(0, 255, 0);
    ASSERT_EQ(s.primary->Blt(&screen, s.back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(uitest::ColorOf(uitest::PixelAt(top, 10, 10)), green);
    EXPECT_EQ(uitest::ColorOf(uitest::PixelAt(top, 100, 100)), orange);
    EXPECT_EQ(uitest::ColorOf(uitest::PixelAt(top, 10, 60)), orange);
    // Uncovered, all of it shows the picture.
    DestroyWindow(cover);
    // Set and clipper are the same as before, so the visible area must be found anew for this
    // blit.
    ASSERT_EQ(s.primary->Blt(&screen, s.back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(uitest::ColorOf(uitest::PixelAt(top, 10, 10)), orange);
    DestroyWindow(top);
}

TEST(DirectDraw7, DisplayModeChangeLosesSurfacesForGood) {
    HWND win = VideoWindow();
    {
        // The inner scope releases the lost surfaces before a new set is made on the same window.
        DirectDrawSet s(win);
        ASSERT_TRUE(s.video);
        EXPECT_EQ(s.primary->IsLost(), DD_OK);
        // No message announces the change; the surfaces have to notice the new screen size at the
        // next call.
        ModeDisplay::Width() = 1280;
        EXPECT_EQ(s.primary->IsLost(), DDERR_SURFACELOST);
        EXPECT_EQ(s.back->Blt(nullptr, s.video, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        EXPECT_EQ(s.video->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
        // Restore cannot bring back a surface made for another mode, so the way out is a new set,
        // as below.
        EXPECT_EQ(s.primary->Restore(), DDERR_WRONGMODE);
    }
    DirectDrawSet again(win);  // made in the new mode
    ASSERT_TRUE(again.video);
    EXPECT_EQ(again.primary->IsLost(), DD_OK);
    EXPECT_EQ(again.back->Blt(nullptr, again.video, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // The width is shared by the whole program, and the Direct3D test expects 1920.
    ModeDisplay::Width() = 1920;
    DestroyWindow(win);
}

// A surface nothing was drawn on shows black, small or large, RGB or YV12
// (Y 16 and chroma 128: zeroed chroma would show green).
TEST(DirectDraw7, NewSurfacesAreBlack) {
    IDirectDraw7* dd = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    const struct {
        int w, h;
        bool yv12;
    } cases[] = {{16, 10, false}, {16, 10, true}, {640, 360, false}, {640, 360, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.yv12 ? " YV12" : " RGB"));
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        // The pixel format is filled in for both kinds but flagged for YV12 alone; without the
        // flag it is ignored and the surface gets the display's 32-bit RGB format.
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | (c.yv12 ? DDSD_PIXELFORMAT : 0);
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
        d.dwWidth = DWORD(c.w);
        d.dwHeight = DWORD(c.h);
        d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        d.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
        d.ddpfPixelFormat.dwFourCC = MAKEFOURCC('Y', 'V', '1', '2');
        IDirectDrawSurface7* s = nullptr;
        ASSERT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
        ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        const auto* p = static_cast<const uint8_t*>(d.lpSurface);
        // Wrong pixels are counted and checked once after the loops, which gives one message per
        // case instead of thousands.
        size_t wrong = 0;
        if (c.yv12) {
            // V and U are checked in one run: for 16 x 10 they are 5 rows each at half the pitch,
            // 10 rows together, which is why the loop goes to c.h.
            const uint8_t* chroma = p + size_t(d.lPitch) * c.h;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) wrong += p[size_t(y) * d.lPitch + x] != 16;
            for (int y = 0; y < c.h; ++y)  // the V then the U plane, each h / 2 rows at half the pitch
                for (int x = 0; x < c.w / 2; ++x) wrong += chroma[size_t(y) * (d.lPitch / 2) + x] != 128;
        } else {
            // The top byte of a pixel is masked off because it carries no colour.
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                    wrong += (reinterpret_cast<const uint32_t*>(p + size_t(y) * d.lPitch)[x] & 0xFFFFFF) != 0;
        }
        EXPECT_EQ(wrong, 0u);
        s->Unlock(nullptr);
        s->Release();
    }
    dd->Release();
}

TEST(DirectDraw7, MisuseIsRefused) {
    IDirectDraw7* dd = nullptr;
    EXPECT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw4, nullptr),
              DDERR_INVALIDPARAMS);
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = 15;
    d.dwHeight = 10;
    d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    d.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
    d.ddpfPixelFormat.dwFourCC = MAKEFOURCC('Y', 'V', '1', '2');
    IDirectDrawSurface7* s = nullptr;
    // The width of 15 is already wrong here, but the missing cooperative level is reported first.
    EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DDERR_NOCOOPERATIVELEVELSET);
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DDERR_INVALIDPARAMS);  // odd YV12 width
    d.ddpfPixelFormat.dwFlags = DDPF_RGB;
    d.ddpfPixelFormat.dwRGBBitCount = 16;
    d.ddpfPixelFormat.dwRBitMask = 0xF800;
    EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DDERR_INVALIDPIXELFORMAT);
    // The 16-bit format is still in the descriptor; taking away DDSD_PIXELFORMAT makes it count
    // for nothing, and the surface comes out with 32 bits.
    d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT;
    ASSERT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
    DDPIXELFORMAT pf{};
    ASSERT_EQ(s->GetPixelFormat(&pf), DD_OK);
    EXPECT_EQ(pf.dwRGBBitCount, 32u);
    EXPECT_EQ(pf.dwRBitMask, 0x00FF0000u);
    HDC dc = nullptr, second = nullptr;
    // One DC at a time: until it is released, a second GetDC and a Lock are both refused, each
    // with its own error. After the release the same handle is no longer accepted.
    ASSERT_EQ(s->GetDC(&dc), DD_OK);
    EXPECT_EQ(s->GetDC(&second), DDERR_DCALREADYCREATED);
    EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(s->ReleaseDC(dc), DD_OK);
    EXPECT_EQ(s->ReleaseDC(dc), DDERR_INVALIDPARAMS);
    s->Release();
    dd->Release();
}

}  // namespace
