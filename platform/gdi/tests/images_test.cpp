// Pictures: the decoders behind LoadImageW and GDI+, AlphaBlend of a
// semi-transparent PNG, GDI+ drawing on DCs and images, icons and cursors.
#include <gtest/gtest.h>

#include "platform/gdi/gdiplus.h"
#include "platform/gdi/tests/render_harness.h"

#include <jpeglib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "tests/support/TestPaths.h"

using kdx::gdi::test::Canvas;
using kdx::gdi::test::MatchesReference;
namespace fs = std::filesystem;

namespace {
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Each byte of the path becomes one wide character, so the test directory's path must be plain
// ASCII for the result to name the same file.
std::wstring Data(const char* name) {
    auto p = fs::path(kdx_test::TestDir()) / "data" / name;
    std::string s = p.string();
    return std::wstring(s.begin(), s.end());
}

// Reads the whole file unchanged, in binary mode so that no byte is translated. A file that cannot
// be opened gives an empty vector, yet callers index into the result, so the data files must be
// present.
std::vector<uint8_t> Bytes(const char* name) {
    std::ifstream in(fs::path(kdx_test::TestDir()) / "data" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A solid 8 x 8 JPEG of the given colour, written to a temporary file.
std::wstring MakeJpeg(const fs::path& dir, BYTE r, BYTE g, BYTE b) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager must be in place before jpeg_create_compress, which already reports its
    // failures through it. The standard manager ends the process on a fatal error, so no return
    // codes are checked below.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 the library allocates the output itself with malloc; the
    // caller then owns it and must free it.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = 8;
    c.image_height = 8;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. The quality comes after them,
    // because the defaults install their own quantisation tables.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    unsigned char row[8 * 3];
    for (int i = 0; i < 8; ++i) row[i * 3] = r, row[i * 3 + 1] = g, row[i * 3 + 2] = b;
    // jpeg_write_scanlines advances next_scanline, which ends the loop after eight passes. The
    // same row buffer serves each line because the picture is one solid colour.
    while (c.next_scanline < 8) {
        JSAMPROW p = row;
        jpeg_write_scanlines(&c, &p, 1);
    }
    // Only finishing flushes the last bytes and stores the final values of out and size, so the
    // file is written after it.
    jpeg_finish_compress(&c);
    auto path = dir / "solid.jpg";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size));
    free(out);
    jpeg_destroy_compress(&c);
    std::string s = path.string();
    return std::wstring(s.begin(), s.end());
}

// Compares all four channels, alpha included, with an inclusive tolerance: at tol 3, an expected
// 40 accepts 37 to 43.
bool Near(Gdiplus::Color c, int a, int r, int g, int b, int tol = 3) {
    return std::abs(c.GetA() - a) <= tol && std::abs(c.GetR() - r) <= tol && std::abs(c.GetG() - g) <= tol &&
           std::abs(c.GetB() - b) <= tol;
}

// Runs each test between a GDI+ startup and shutdown of its own, with a scratch directory that is
// removed afterwards. GDI+ objects made in a test must be gone before TearDown shuts the library
// down; locals are destroyed when the body returns, and heap images need an explicit delete.
class GdiImages : public ::testing::Test {
protected:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput in;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &in, nullptr), Gdiplus::Ok);
        // The process id keeps test processes running at the same time out of each other's
        // directory. Tests within one process reuse the name, which works because each removes the
        // directory at its end.
        tmp_ = fs::temp_directory_path() / ("kdx-gdi-" + std::to_string(::getpid()));
        fs::create_directories(tmp_);
    }
    void TearDown() override {
        Gdiplus::GdiplusShutdown(token_);
        fs::remove_all(tmp_);
    }
    // Filled by GdiplusStartup and handed back to GdiplusShutdown, which needs the same value.
    ULONG_PTR token_ = 0;
    fs::path tmp_;
};
}  // namespace

// Each row gives a picture, its expected size, one pixel to probe and that pixel's alpha, red,
// green and blue. Pictures with two rows are probed in different places, so swapped rows or
// channels cannot pass unnoticed.
TEST_F(GdiImages, DecodersReadEachFormat) {
    struct Case {
        std::wstring path;
        UINT w, h;
        int x, y;
        int a, r, g, b;
    } cases[] = {
        {Data("semi.png"), 16, 16, 2, 2, 128, 255, 0, 0},
        {Data("semi.png"), 16, 16, 12, 2, 255, 0, 0, 255},
        {Data("pal8.bmp"), 4, 3, 0, 0, 255, 255, 0, 0},  // bottom-up rows come out top first
        {Data("pal8.bmp"), 4, 3, 3, 2, 255, 0, 0, 255},
        {Data("rgb24.bmp"), 3, 2, 2, 0, 255, 255, 0, 0},  // top-down
        {Data("rgb24.bmp"), 3, 2, 1, 1, 255, 0, 0, 255},
        {Data("icon.ico"), 32, 32, 5, 5, 255, 255, 255, 0},  // the largest entry
        {MakeJpeg(tmp_, 200, 40, 40), 8, 8, 4, 4, 255, 200, 40, 40},
    };
    for (const Case& k : cases) {
        // Puts the path into each failure message, since all cases share the same assertions.
        SCOPED_TRACE(std::string(k.path.begin(), k.path.end()));
        Gdiplus::Bitmap bmp(k.path.c_str());
        // A fatal check, because the size and pixels of a picture that failed to load would say
        // nothing. It ends the whole test, not just this case.
        ASSERT_EQ(bmp.GetLastStatus(), Gdiplus::Ok);
        EXPECT_EQ(bmp.GetWidth(), k.w);
        EXPECT_EQ(bmp.GetHeight(), k.h);
        Gdiplus::Color c;
        ASSERT_EQ(bmp.GetPixel(k.x, k.y, &c), Gdiplus::Ok);
        // The tolerance is widened to 6 for the lossy JPEG, so its red of 200 may come back as 194
        // to 206. The half-transparent red of semi.png must read as alpha 128 with red 255, that
        // is, not multiplied by its alpha.
        EXPECT_TRUE(Near(c, k.a, k.r, k.g, k.b, 6)) << std::hex << c.GetValue();
    }
}

// Each case fails at a different point: no file, no known signature, data that stops early, an
// impossible header, missing pixel bytes. All must end the same way, with an error status, a size
// of 0 x 0 and nothing drawn.
TEST_F(GdiImages, BadPicturesBecomeEmptyImages) {
    std::vector<uint8_t> png = Bytes("semi.png");
    auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
        std::ofstream(tmp_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        std::string s = (tmp_ / name).string();
        return std::wstring(s.begin(), s.end());
    };
    // The first half still begins with the PNG signature, so the format is recognised and the
    // failure has to come from the missing remainder.
    std::vector<uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
    std::vector<uint8_t> huge = png;
    // Offset 16 follows the 8-byte signature and the 4-byte length and 4-byte type of the first
    // chunk, so it is the high byte of the big-endian width. A width of 16 turns into 0x7F000010,
    // over two thousand million pixels.
    huge[16] = 0x7F;  // a width far beyond any limit in the header
    std::vector<uint8_t> bmp = Bytes("rgb24.bmp");
    // A row of three 24-bit pixels takes 9 bytes and is padded to 12. Dropping 3 bytes would lose
    // padding only; the fourth takes away part of a pixel.
    bmp.resize(bmp.size() - 4);  // pixel rows cut short
    struct Case {
        std::wstring path;
        Gdiplus::Status status;
    } cases[] = {
        {(tmp_ / "missing.png").wstring(), Gdiplus::FileNotFound},
        {write("text.png", {'h', 'e', 'l', 'l', 'o'}), Gdiplus::UnknownImageFormat},
        {write("truncated.png", truncated), Gdiplus::UnknownImageFormat},
        {write("huge.png", huge), Gdiplus::UnknownImageFormat},
        {write("short.bmp", bmp), Gdiplus::UnknownImageFormat},
    };
    Canvas c(8, 8);
    for (const Case& k : cases) {
        // The constructor reports failure through GetLastStatus, and the object can still be
        // queried and passed to DrawImage.
        Gdiplus::Image img(k.path.c_str());
        EXPECT_EQ(img.GetLastStatus(), k.status);
        EXPECT_EQ(img.GetWidth(), 0u);
        EXPECT_EQ(img.GetHeight(), 0u);
        Gdiplus::Graphics g(c.dc());
        EXPECT_EQ(g.DrawImage(&img, 0, 0), Gdiplus::InvalidParameter);
    }
    // Checked once after all cases: a single pixel touched by any of the failed draws would show
    // here.
    EXPECT_EQ(c.CountNot({0, 0, 8, 8}, kWhite), 0);
}

// Blends the picture twice side by side, first with its own alpha alone and then with a constant
// alpha on top. semi.png is half-transparent red on the left and opaque blue on the right.
TEST_F(GdiImages, AlphaBlendOfASemiTransparentPng) {
    Canvas c(40, 20);
    // Width and height 0 without LR_DEFAULTSIZE keep the picture's own size, here 16 x 16.
    HBITMAP bmp = static_cast<HBITMAP>(
        LoadImageW(nullptr, Data("semi.png").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    ASSERT_NE(bmp, nullptr);
    HDC mem = CreateCompatibleDC(c.dc());
    HGDIOBJ old = SelectObject(mem, bmp);
    // A constant alpha of 255 changes nothing, so the first blend shows the effect of the
    // per-pixel alpha alone.
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(AlphaBlend(c.dc(), 2, 2, 16, 16, mem, 0, 0, 16, 16, bf));
    EXPECT_EQ(c.At(1, 1), kWhite);
    // The blend starts at (2, 2), so this is source pixel (2, 6). Red at alpha 128 leaves 127 of
    // the white in green and blue, while red adds up to 128 + 127 = 255.
    COLORREF pink = c.At(4, 8);  // half red over white
    EXPECT_EQ(GetRValue(pink), 255);
    EXPECT_NEAR(GetGValue(pink), 127, 2);
    EXPECT_NEAR(GetBValue(pink), 127, 2);
    EXPECT_EQ(c.At(14, 8), RGB(0, 0, 255));
    bf.SourceConstantAlpha = 128;  // both alphas together
    ASSERT_TRUE(AlphaBlend(c.dc(), 22, 2, 16, 16, mem, 0, 0, 16, 16, bf));
    // The alphas multiply: 128/255 * 128/255 is about 0.25, so green keeps 255 * 0.75, about 191.
    // The opaque blue probed next has only the constant alpha, which leaves 127 of the white's
    // red.
    EXPECT_NEAR(GetGValue(c.At(24, 8)), 191, 2);
    EXPECT_NEAR(GetRValue(c.At(34, 8)), 127, 2);
    // The bitmap leaves the DC before either is deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bmp);
}

TEST_F(GdiImages, GraphicsDrawsImagesNaturalScaledAndFromASourceRect) {
    Canvas c(64, 40);
    Gdiplus::Image img(Data("semi.png").c_str());
    Gdiplus::Graphics g(c.dc());
    ASSERT_EQ(g.DrawImage(&img, 0, 0), Gdiplus::Ok);                         // natural size
    ASSERT_EQ(g.DrawImage(&img, Gdiplus::Rect(20, 0, 32, 8)), Gdiplus::Ok);  // scaled
    // Only the blue right half, scaled into 8 x 8.
    ASSERT_EQ(g.DrawImage(&img, Gdiplus::Rect(56, 0, 8, 8), 8, 0, 8, 16, Gdiplus::UnitPixel), Gdiplus::Ok);
    // The natural size covers 0 to 15 both ways, so (15, 15) is the last pixel drawn and (16, 16)
    // the first left alone.
    EXPECT_EQ(c.At(15, 15), RGB(0, 0, 255));
    EXPECT_EQ(c.At(16, 16), kWhite);
    // The scaled copy spans x 20 to 51 and y 0 to 7, and its blue half starts at x = 36.
    EXPECT_EQ(c.At(50, 4), RGB(0, 0, 255));
    EXPECT_EQ(c.At(20, 9), kWhite);
    // Every pixel must be pure blue. Scaling that sampled beyond the left edge of the source
    // rectangle would mix red into the first columns.
    EXPECT_EQ(c.CountNot({56, 0, 64, 8}, RGB(0, 0, 255)), 0);
    Gdiplus::SolidBrush green(Gdiplus::Color(255, 0, 128, 0));
    Gdiplus::Pen black(Gdiplus::Color(255, 0, 0, 0));
    g.FillRectangle(&green, 2, 20, 10, 10);
    g.DrawRectangle(&black, 20, 20, 10, 10);  // covers 11 columns, as GDI+ does
    // Switched on only after the two rectangles, whose edges are checked exactly. The ellipse is
    // probed at its centre (48, 28) and its soft edge is left to the reference picture.
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.FillEllipse(&green, 40, 20, 16, 16);
    EXPECT_EQ(c.CountNot({2, 20, 12, 30}, RGB(0, 128, 0)), 0);
    EXPECT_EQ(c.At(12, 25), kWhite);
    EXPECT_EQ(c.At(30, 30), RGB(0, 0, 0));
    EXPECT_EQ(c.At(31, 30), kWhite);
    EXPECT_EQ(c.At(48, 28), RGB(0, 128, 0));
    // The canvas has 64 * 40 = 2560 pixels, so a fraction of 0.005 lets at most 12 of them be off
    // by more than 16 in a channel.
    EXPECT_TRUE(MatchesReference(c, "gdiplus", 16, 0.005));
}

// Follows pixels through changes of owner: the image must outlive its stream, the clone its
// original, and the HBITMAP is a separate object that the caller deletes.
TEST_F(GdiImages, StreamsClonesAndDrawingIntoABitmap) {
    std::vector<uint8_t> png = Bytes("semi.png");
    IStream* s = SHCreateMemStream(png.data(), static_cast<UINT>(png.size()));
    Gdiplus::Image* img = Gdiplus::Image::FromStream(s);
    s->Release();  // the image holds its pixels, not the stream
    ASSERT_EQ(img->GetLastStatus(), Gdiplus::Ok);
    // The original is deleted before the clone is used, so a clone that merely pointed to it would
    // fail below.
    Gdiplus::Image* copy = img->Clone();
    delete img;
    EXPECT_EQ(copy->GetWidth(), 16u);

    Gdiplus::Bitmap canvas(20, 20);
    {
        // The inner scope destroys the Graphics before the bitmap's pixels are read, so all
        // drawing has ended by then.
        Gdiplus::Graphics g(&canvas);
        g.Clear(Gdiplus::Color(255, 255, 255, 255));
        g.DrawImage(copy, 2, 2);
    }
    Gdiplus::Color px;
    // The image was drawn at (2, 2), so this is its pixel (10, 3), in the blue half. Pixel (0, 0)
    // lies outside it and keeps the clear colour.
    canvas.GetPixel(12, 5, &px);
    EXPECT_TRUE(Near(px, 255, 0, 0, 255));
    canvas.GetPixel(0, 0, &px);
    EXPECT_TRUE(Near(px, 255, 255, 255, 255));
    HBITMAP hbm = nullptr;
    ASSERT_EQ(canvas.GetHBITMAP(Gdiplus::Color(0, 0, 0, 0), &hbm), Gdiplus::Ok);
    BITMAP bm{};
    GetObjectW(hbm, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 20);
    DeleteObject(hbm);
    delete copy;
}

TEST_F(GdiImages, IconsPickTheirSizeAndDrawWithAlpha) {
    Canvas c(64, 40);
    HICON small =
        static_cast<HICON>(LoadImageW(nullptr, Data("icon.ico").c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
    // Size 0 with LR_DEFAULTSIZE asks for the standard icon size. The probe at (31, 31) further
    // down relies on that being the 32-pixel entry.
    HICON large = static_cast<HICON>(
        LoadImageW(nullptr, Data("icon.ico").c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(small, &info));
    EXPECT_TRUE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 8u);  // icons: the centre, which callers use as half the size
    BITMAP bm{};
    // GetIconInfo hands out bitmaps that belong to the caller, hence the two deletions after the
    // size check.
    GetObjectW(info.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 16);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    // Width and height 0 without DI_DEFAULTSIZE draw the icon at its own 16 x 16.
    EXPECT_TRUE(DrawIconEx(c.dc(), 0, 0, small, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(c.At(0, 0), kWhite);  // the transparent border
    EXPECT_EQ(c.At(8, 8), RGB(0, 200, 0));
    // Drawn at twice its size from x = 20, so the centre (8, 8) lands on (20 + 16, 16).
    EXPECT_TRUE(DrawIconEx(c.dc(), 20, 0, small, 32, 32, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(c.At(36, 16), RGB(0, 200, 0));
    EXPECT_TRUE(DrawIcon(c.dc(), 0, 0, large));
    // The last pixel of a 32 x 32 icon, in a colour the small one was not seen to use, so the
    // large entry was loaded and drawn unscaled.
    EXPECT_EQ(c.At(31, 31), RGB(255, 255, 0));
    EXPECT_TRUE(DestroyIcon(small));
    EXPECT_TRUE(DestroyIcon(large));
    // The handle was destroyed above, so drawing with it must fail rather than reach the old icon.
    EXPECT_FALSE(DrawIconEx(c.dc(), 0, 0, small, 0, 0, 0, nullptr, DI_NORMAL));

    HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    // System cursors are shared: loading one again returns the same handle, and the test destroys
    // none of them.
    EXPECT_EQ(hand, LoadCursorW(nullptr, IDC_HAND));
    EXPECT_EQ(kdx::gdi::GetCursorShape(hand), 32649);
    EXPECT_NE(LoadCursorW(nullptr, IDC_SIZEWE), hand);
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(5)), nullptr);
    EXPECT_NE(LoadIconW(nullptr, IDI_APPLICATION), nullptr);
}

TEST_F(GdiImages, PicturesFromCompiledResources) {
    // As the window library loads its PNG resources: find, copy into a stream, decode.
    HMODULE self = kdx::res::ModuleHandle(L"gdi_render_tests.exe");
    ASSERT_NE(self, nullptr);
    HRSRC r = FindResourceExW(self, L"PNG", MAKEINTRESOURCEW(110), 2052);
    ASSERT_NE(r, nullptr);
    // The resource bytes belong to the module and are not freed. SizeofResource supplies the
    // length, as the locked pointer carries none.
    IStream* s =
        SHCreateMemStream(static_cast<const BYTE*>(LockResource(LoadResource(self, r))), SizeofResource(self, r));
    Gdiplus::Image png(s);
    s->Release();
    EXPECT_EQ(png.GetWidth(), 16u);

    // A null module stands for the running program. FromResource returns a heap object even when
    // the resource is missing, so the failed one is deleted too.
    Gdiplus::Bitmap* bmp = Gdiplus::Bitmap::FromResource(nullptr, MAKEINTRESOURCEW(200));
    EXPECT_EQ(bmp->GetWidth(), 3u);
    delete bmp;
    Gdiplus::Bitmap* none = Gdiplus::Bitmap::FromResource(nullptr, MAKEINTRESOURCEW(201));
    EXPECT_EQ(none->GetLastStatus(), Gdiplus::InvalidParameter);
    delete none;

    HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(128));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(128)), icon);  // shared, like the system's
    ICONINFO info{};
    GetIconInfo(icon, &info);
    BITMAP bm{};
    GetObjectW(info.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 32);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    // Without LR_SHARED the caller gets an icon of its own, so this one is destroyed while the
    // shared one above is not.
    HICON small = static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(128), IMAGE_ICON, 16, 16, 0));
    ASSERT_NE(small, nullptr);
    DestroyIcon(small);
    HBITMAP hb = LoadBitmapW(nullptr, MAKEINTRESOURCEW(200));
    ASSERT_NE(hb, nullptr);
    GetObjectW(hb, sizeof bm, &bm);
    EXPECT_EQ(bm.bmHeight, 2);
    DeleteObject(hb);
    EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(999)), nullptr);
}

TEST_F(GdiImages, GraphicsOnAWindowDcKeepsItsOriginAndClip) {
    // An RGB24 window surface, the DC of a child at (20, 10) whose visible part ends at x = 30.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 30);
    HRGN visible = CreateRectRgn(20, 10, 30, 30);
    HDC dc = kdx::gdi::CreateDCForSurface(surface, {20, 10}, visible);
    DeleteObject(visible);
    {
        Gdiplus::Graphics g(dc);
        Gdiplus::SolidBrush red(Gdiplus::Color(255, 255, 0, 0));
        // Logical x -5 to 25 and y 0 to 5 become surface x 15 to 45 and y 10 to 15. The clip then
        // leaves x 20 to 29.
        g.FillRectangle(&red, -5, 0, 30, 5);
    }
    // Cairo must finish pending drawing before the pixel memory is read directly.
    cairo_surface_flush(surface);
    // Reads one 32-bit pixel and masks off the top byte, which RGB24 leaves undefined.
    auto px = [&](int x, int y) {
        return *reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                            y * cairo_image_surface_get_stride(surface) + x * 4) &
               0xFFFFFF;
    };
    // Columns 19 and 30 are inside the requested rectangle, so only the clip can have kept them
    // black. Row 15 is the first one below the fill.
    EXPECT_EQ(px(19, 10), 0u);
    EXPECT_EQ(px(20, 10), 0xFF0000u);
    EXPECT_EQ(px(29, 14), 0xFF0000u);
    EXPECT_EQ(px(30, 10), 0u);
    EXPECT_EQ(px(25, 15), 0u);
    // The DC draws on the surface, so it goes first.
    DeleteDC(dc);
    cairo_surface_destroy(surface);
}
