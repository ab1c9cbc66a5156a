// The renderers on headless windows: a decoded frame shown through the
// display with each renderer against ffmpeg's own scaling of the same
// frame; overlays on both paths (against a reference picture); strides that
// are too small, resizing, the zoom rectangle and an early Refresh.
#include <gtest/gtest.h>
#include <cairo.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "netclient/core/ClientSession.h"
#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/media/AVDisplay.h"
#include "netclient/media/BufferConduit.h"
#include "netclient/media/DisplayOverlay.h"
#include "netclient/media/DisplayRules.h"
#include "netclient/render/D3DShow.h"
#include "netclient/render/DirectDrawRender.h"
#include "platform/ui/tests/headless.h"
#include "platform/ui/window_surface.h"

using namespace nctest;
using namespace std::chrono_literals;

namespace {
// Larger than most of the windows used here, so both renderers have to scale it down.
constexpr int kPicW = 352, kPicH = 288;
// The background that Window paints; a pixel still exactly this colour shows that no picture
// reached it.
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Both answers are constant, so what differs between the draws of a test comes from the session
// fields it sets.
struct FakeSource : ISourceStatus {
    bool OverlayRecording() const override { return true; }
    bool OverlayAlarmOut() const override { return true; }
};

// One I420 picture with its planes.
struct I420 {
    // Each plane is packed without padding, so the strides that fit are w for Y and w / 2 for U
    // and V. Sizes must be even because the halves round down: 352 x 288 gives 101376 luma bytes
    // and 25344 in each chroma plane.
    int w = 0, h = 0;
    std::vector<uint8_t> y, u, v;
    I420(int width, int height, uint8_t luma = 120) : w(width), h(height) {
        y.assign(size_t(w) * h, luma);
        // Chroma away from the neutral 128, with V high and U low, gives a reddish picture that
        // can't be mistaken for the blue background.
        u.assign(size_t(w / 2) * (h / 2), 90);
        v.assign(size_t(w / 2) * (h / 2), 200);
    }
};

// Per pixel, how many differ by more than tolerance in a channel.
double BadFraction(HWND win, const std::vector<uint8_t>& rgb, int w, int h, int tolerance) {
    // Counts the differing pixels of a snapshot of the window against packed RGB bytes, three per
    // pixel. The window must be at least w x h. Without a snapshot the result is 1.0, the worst
    // value, so that a caller checking for a small fraction fails instead of passing on nothing.
    cairo_surface_t* s = kdx::ui::SnapshotWindow(win);
    if (!s) return 1.0;
    cairo_surface_flush(s);
    const uint8_t* p = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    long bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Cairo's rows are stride bytes apart, and each pixel is one native 32-bit word with
            // red in bits 16-23, green in 8-15 and blue in 0-7.
            const uint32_t px = *reinterpret_cast<const uint32_t*>(p + y * stride + x * 4);
            const int got[3] = {int(px >> 16 & 0xFF), int(px >> 8 & 0xFF), int(px & 0xFF)};
            for (int c = 0; c < 3; ++c)
                if (std::abs(got[c] - rgb[(size_t(y) * w + x) * 3 + c]) > tolerance) {
                    // Leaving the channel loop counts a pixel once, even when all three channels
                    // are off.
                    ++bad;
                    break;
                }
        }
    cairo_surface_destroy(s);
    // For a 320 x 240 window there are 76800 pixels, so a limit of 0.03 allows fewer than 2304 bad
    // ones.
    return double(bad) / (double(w) * h);
}

// Shares one session, source and window between the steps of a test. A test that destroys its
// window itself must set win_ to null, or TearDown would destroy it a second time.
class Rendering : public ::testing::Test {
protected:
    void SetUp() override {
        session_.handle = &session_;
        session_.source = &source_;
    }
    void TearDown() override {
        if (win_) DestroyWindow(win_);
        netclient::ReleaseOverlayObjects();
    }
    HWND Window(int w, int h) {
        // The messages are pumped before the window is returned, so that its blue background is
        // there before a renderer draws.
        win_ = uitest::Painted::Create(WS_POPUP | WS_VISIBLE, 10, 10, w, h, nullptr, kBlue);
        uitest::Pump();
        session_.param.videoWindow = win_;
        return win_;
    }
    COLORREF At(int x, int y) { return uitest::ColorOf(uitest::PixelAt(win_, x, y)); }
    // Makes the renderer directly, past the display's own choice, so a test knows which of the two
    // it is using.
    std::unique_ptr<Render> Renderer(bool d3d) {
        std::unique_ptr<Render> r;
        if (d3d)
            r = std::make_unique<CNQD3DShow>();
        else
            r = std::make_unique<CNQDirectDraw>();
        r->SetSession(&session_);
        return r;
    }
    // Compares the three bytes of a COLORREF one at a time: with the default tolerance, reds of
    // 100 and 106 match, 100 and 107 don't.
    bool Near(COLORREF a, COLORREF b, int tol = 6) {
        for (int s : {0, 8, 16})
            if (std::abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)) > tol) return false;
        return true;
    }
    ClientSession session_;
    FakeSource source_;
    HWND win_ = nullptr;
};
}  // namespace

// Takes one JPEG through queue, decoder and renderer, then compares the window with ffmpeg's
// result. The limits leave room for the range stretch: a grey of 235 shown as video-range becomes
// 255, which is 20 off and within the 48 allowed.
TEST_F(Rendering, ADecodedFrameThroughTheDisplayMatchesFfmpegsScalingOnBothPaths) {
    TempDir dir;
    const std::string clip = dir.str() + "/frame.mjpeg";
    ASSERT_TRUE(
        Ffmpeg("-f lavfi -i testsrc=size=352x288:rate=25 -frames:v 1 -c:v mjpeg -pix_fmt yuvj420p -q:v 1 " + clip));
    constexpr int kWinW = 320, kWinH = 240;
    // ffmpeg's own decoding and bilinear scaling of the same frame, as the reference
    ASSERT_TRUE(Ffmpeg("-i " + clip + " -vf scale=" + std::to_string(kWinW) + ":" + std::to_string(kWinH) +
                       ":flags=bilinear -f rawvideo -pix_fmt rgb24 " + dir.str() + "/ref.rgb"));
    const auto ref = ReadBytes(dir.path / "ref.rgb");
    ASSERT_EQ(ref.size(), size_t(kWinW) * kWinH * 3);
    const auto jpeg = JpegImages(ReadBytes(clip));
    ASSERT_EQ(jpeg.size(), 1u);

    for (bool d3d : {true, false}) {
        SCOPED_TRACE(d3d ? "Direct3D" : "DirectDraw");
        ClientSession s;
        s.handle = &s;
        s.param.view = 1;
        s.param.tryRGBfirst = d3d;
        s.videoCodec = netclient::kCodecMJPEG;
        s.overlayMode = 0;
        CBufferConduit conduit;
        ASSERT_TRUE(conduit.Create(4194304, 0, 8192, 1));
        s.videoQueue = &conduit;
        HWND w = uitest::Painted::Create(WS_POPUP | WS_VISIBLE, 0, 0, kWinW, kWinH, nullptr, kBlue);
        uitest::Pump();
        s.param.videoWindow = w;
        CAVDisplay display;
        display.Attach(&s);
        display.SetWindow(w);
        ASSERT_TRUE(display.OpenDecoder());
        // DefaultRenderer clears this flag when no Direct3D device can be made, so a 1 that is
        // still there shows that the first pass didn't fall back to DirectDraw unnoticed.
        EXPECT_EQ(s.param.tryRGBfirst, d3d ? 1 : 0);
        ASSERT_EQ(display.Start(), 0);
        ASSERT_TRUE(conduit.Put(jpeg[0].data(), uint32_t(jpeg[0].size()), 1, 0, 0));
        // The picture is decoded and drawn on another thread, so the test polls, with a deadline
        // that turns a hang into a failure.
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (display.PicturesDrawn() < 1 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
        // Stopped before the count and the window are read, so that neither is looked at while the
        // display is still working.
        display.Stop();
        ASSERT_EQ(display.PicturesDrawn(), 1u);
        // Full-range JPEG shown as video-range, as the system's renderers
        // always did: the colours stretch a little, the picture is the same.
        EXPECT_LT(BadFraction(w, ref, kWinW, kWinH, 48), 0.03);
        display.CloseDecoder();
        DestroyWindow(w);
    }
}

TEST_F(Rendering, OverlaysAreDrawnOnBothPaths) {
    session_.overlayMode = kOverlayAlarmRegions;
    // Bit 2 of the mask goes with index 2 of the region arrays.
    session_.alarmMask = 1u << 2;
    session_.regions[2] = RegionRect{4, 4, 16, 12};
    session_.regionTicks[2] = GetTickCount();
    I420 pic(kPicW, kPicH, 16);  // a dark picture
    for (bool d3d : {true, false}) {
        SCOPED_TRACE(d3d ? "Direct3D" : "DirectDraw");
        Window(320, 240);
        auto r = Renderer(d3d);
        r->SetOverlay(&CAVDisplay::DrawOverlay, &session_, &CAVDisplay::OverlayShows);
        // Stamped and switched on again for each pass: the pass before left the mask at 0, and the
        // region should be equally fresh for both renderers.
        session_.regionTicks[2] = GetTickCount();
        session_.alarmMask = 1u << 2;
        r->Draw(win_, pic.y.data(), pic.u.data(), pic.v.data(), pic.w, pic.w / 2, pic.w, pic.h);
        EXPECT_EQ(At(40, 60), RGB(255, 0, 0));  // the region's frame: 4 x 320 / 32
        EXPECT_EQ(At(100, 100), At(200, 200));  // the picture itself, untouched
        EXPECT_TRUE(uitest::MatchesReference(win_, "overlay", 8, 0.002));
        // The region gone, nothing is drawn over the next picture: it is shown whole.
        session_.alarmMask = 0;
        // Goes through the same renderer with its overlay callback still set, so a frame left over
        // from the first draw would show at (40, 60).
        r->Draw(win_, pic.y.data(), pic.u.data(), pic.v.data(), pic.w, pic.w / 2, pic.w, pic.h);
        EXPECT_EQ(At(40, 60), At(100, 100));
        // The renderer goes before the window its device objects were made for.
        r.reset();
        DestroyWindow(win_);
        win_ = nullptr;
    }
}

TEST_F(Rendering, StridesTooSmallDrawNothing) {
    I420 pic(64, 48);
    for (bool d3d : {true, false}) {
        Window(160, 120);
        auto r = Renderer(d3d);
        // A Y stride of 63 can't hold a row of 64 pixels, so the whole picture is refused and the
        // background stays.
        r->Draw(win_, pic.y.data(), pic.u.data(), pic.v.data(), 63, 32, 64, 48);
        EXPECT_EQ(At(80, 60), kBlue) << d3d;
        r.reset();
        DestroyWindow(win_);
        win_ = nullptr;
    }
    // planes whose Y stride is below the chroma stride are refused (DirectDraw);
    // a portrait picture with the usual strides is shown
    I420 portrait(48, 64);
    Window(120, 160);
    CNQDirectDraw dd;
    dd.SetSession(&session_);
    // Here the Y stride of 48 does cover the width; it is the chroma stride of 64 above it that
    // has the picture refused.
    dd.Draw(win_, portrait.y.data(), portrait.u.data(), portrait.v.data(), 48, 64, 48, 64);
    EXPECT_EQ(At(60, 80), kBlue);
    // The same object is used again, which shows that a refused picture doesn't keep the next good
    // one from being drawn.
    dd.Draw(win_, portrait.y.data(), portrait.u.data(), portrait.v.data(), 48, 24, 48, 64);
    EXPECT_NE(At(60, 80), kBlue);
}

// The picture has a single colour, so after resizing any point inside the window should match the
// one sampled before.
TEST_F(Rendering, ResizingMakesTheObjectsAgainAtTheNewSize) {
    I420 pic(kPicW, kPicH);
    {
        Window(200, 150);
        CNQD3DShow d3d;
        d3d.SetSession(&session_);
        EXPECT_EQ(d3d.Refresh(), 0);  // nothing shown yet
        d3d.Draw(win_, pic.y.data(), pic.u.data(), pic.v.data(), pic.w, pic.w / 2, pic.w, pic.h);
        const COLORREF shown = At(100, 75);
        EXPECT_NE(shown, kBlue);
        SetWindowPos(win_, nullptr, 0, 0, 300, 220, SWP_NOMOVE | SWP_NOZORDER);
        uitest::Pump();
        d3d.Draw(win_, pic.y.data(), pic.u.data(), pic.v.data(), pic.w, pic.w / 2, pic.w, pic.h);
        // This point lies outside the old 200 x 150 area, so it has the picture's colour only if
        // the drawing covers the new size.
        EXPECT_TRUE(Near(At(290, 210), shown));
        EXPECT_EQ(d3d.Refresh(), 1);
        DestroyWindow(win_);
        win_ = nullptr;
    }
    Window(200, 150);
    CNQDirectDraw dd;
    dd.SetSession(&session_);
    EXPECT_EQ(dd.Refresh(), 0);
    dd.Draw(win_, pic.y.data(), pic.u.data(), pic.v.data(), pic.w, pic.w / 2, pic.w, pic.h);
    const COLORREF shown = At(100, 75);
    EXPECT_NE(shown, kBlue);
    SetWindowPos(win_, nullptr, 0, 0, 300, 220, SWP_NOMOVE | SWP_NOZORDER);
    uitest::Pump();
    // Unlike the Direct3D part above, no new Draw follows the resize: Refresh alone has to fill
    // the larger window from the last picture.
    EXPECT_EQ(dd.Refresh(), 1);
    EXPECT_TRUE(Near(At(290, 210), shown));
    // The renderer also reports the new window width to the session.
    EXPECT_EQ(session_.windowWidth.load(), 300);
}

TEST_F(Rendering, TheZoomRectangleFillsTheWindow) {
    // Left half dark, right half bright; the zoom rectangle sits on the bright part.
    I420 pic(320, 240, 30);
    for (int r = 0; r < 240; ++r)
        for (int c = 160; c < 320; ++c) pic.y[size_t(r) * 320 + c] = 220;
    // Window and picture have the same size, so the zoom rectangle's numbers mean the same pixels
    // in both.
    Window(320, 240);
    CNQDirectDraw dd;
    session_.overlayMode = 0;
    dd.SetSession(&session_);
    dd.Draw(win_, pic.y.data(), pic.u.data(), pic.v.data(), 320, 160, 320, 240);
    const COLORREF dark = At(20, 120), bright = At(300, 120);
    // Covers columns 170 to 269, all to the right of the edge at 160, so no dark pixel belongs to
    // the zoomed part.
    session_.zoomRect = ZoomRect{170, 50, 100, 100};
    session_.zoomRectShow = 1;
    dd.Draw(win_, pic.y.data(), pic.u.data(), pic.v.data(), 320, 160, 320, 240);
    // The left side was dark in the draw before; it turns bright only if the rectangle is
    // stretched over the whole window.
    EXPECT_TRUE(Near(At(20, 120), bright)) << std::hex << At(20, 120) << " " << dark;
    EXPECT_TRUE(Near(At(300, 230), bright));
}
