// The display's overlay drawn on a memory DC: the device's motion areas, the
// reported regions and their three seconds, the motion grid, the zoom
// rectangle and the "REC" / "ALARM" marks.
#include <gtest/gtest.h>

#include "netclient/core/ClientSession.h"
#include "netclient/media/AVDisplay.h"
#include "netclient/media/DisplayOverlay.h"
#include "platform/base/kernel.h"
#include "platform/gdi/wingdi.h"

namespace {
struct FakeSource : ISourceStatus {
    bool recording = false, alarm = false;
    bool OverlayRecording() const override { return recording; }
    bool OverlayAlarmOut() const override { return alarm; }
};

class Overlay : public ::testing::Test {
protected:
    void SetUp() override {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = kW;
        bi.bmiHeader.biHeight = -kH;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        s_.handle = &s_;
        s_.param.videoWindow = reinterpret_cast<HWND>(0x1000);
        s_.windowWidth = kW;
        s_.windowHeight = kH;
        s_.source = &source_;
    }
    void TearDown() override {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
        netclient::ReleaseOverlayObjects();
    }
    COLORREF At(int x, int y) { return GetPixel(dc_, x, y); }
    bool AnyInBox(int x0, int y0, int x1, int y1, COLORREF c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (At(x, y) == c) return true;
        return false;
    }
    static constexpr int kW = 320, kH = 240;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    ClientSession s_;
    FakeSource source_;
};

constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255), kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0),
                   kYellow = RGB(255, 255, 0);
}  // namespace

TEST_F(Overlay, EveryPartInItsPlaceAndColour) {
    s_.overlayMode = kOverlayMotionRegions | kOverlayAlarmRegions | kOverlayMotionGrid;
    s_.motionInfo.area[3][0] = 71;  // 704 x 576 space: (32, 23) - (160, 120)
    s_.motionInfo.area[3][1] = 57;
    s_.motionInfo.area[3][2] = 352;
    s_.motionInfo.area[3][3] = 288;
    const uint32_t now = GetTickCount();
    s_.alarmMask = (1u << 4) | (1u << 5);
    s_.regions[4] = RegionRect{20, 14, 28, 20};  // 32 x 24 space: (200, 140) - (280, 200)
    s_.regionTicks[4] = now;
    s_.regions[5] = RegionRect{2, 16, 6, 22};  // reported 3001 ms ago
    s_.regionTicks[5] = now - 3001;
    s_.gridAreas[0] = MotionGridArea{2, 2, 4, 4, 1};  // cells of 10 x 10
    s_.gridAreas[1] = MotionGridArea{6, 14, 8, 16, 0};
    s_.zoomRect = ZoomRect{150, 180, 40, 30};
    source_.recording = source_.alarm = true;

    EXPECT_EQ(CAVDisplay::DrawOverlay(0, dc_, &s_), 0);
    EXPECT_EQ(At(32, 100), kWhite);                        // left edge of the motion area
    EXPECT_EQ(At(200, 170), kRed);                         // the reported region
    EXPECT_EQ(At(20, 170), kBlack);                        // the old one is not drawn...
    EXPECT_EQ(s_.alarmMask, 1u << 4);                      // ...and its bit is gone
    EXPECT_EQ(At(25, 40), kYellow);                        // a grid line of the highlighted area
    EXPECT_EQ(At(75, 160), kRed);                          // a grid line of the other
    EXPECT_EQ(At(150, 195), kGreen);                       // zoom rectangle
    EXPECT_TRUE(AnyInBox(kW - 35, 0, kW, 20, kRed));       // "REC"
    EXPECT_TRUE(AnyInBox(kW - 95, 0, kW - 40, 20, kRed));  // "ALARM"
    EXPECT_EQ(At(100, 220), kBlack);
}

TEST_F(Overlay, NothingWithoutItsInputs) {
    s_.overlayMode = kOverlayMotionGrid;
    s_.gridRows = 0;  // no grid, no failure
    s_.gridAreas[0] = MotionGridArea{1, 1, 3, 3, 1};
    EXPECT_EQ(CAVDisplay::DrawOverlay(0, dc_, &s_), 0);
    EXPECT_FALSE(AnyInBox(0, 0, kW, kH, kYellow));
    EXPECT_FALSE(AnyInBox(0, 0, kW, kH, kRed));  // nothing records either

    source_.recording = true;
    s_.param.videoWindow = nullptr;
    EXPECT_EQ(CAVDisplay::DrawOverlay(0, dc_, &s_), 0);
    EXPECT_EQ(CAVDisplay::DrawOverlay(0, nullptr, &s_), 0);
    EXPECT_FALSE(AnyInBox(kW - 35, 0, kW, 20, kRed));
}
