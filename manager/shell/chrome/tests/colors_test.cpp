// The chrome's derived colours and the gradient painter's bands.
#include "manager/shell/chrome/ChromeColors.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/mfc/afxwin.h"

namespace {

TEST(ChromeColors, HoverAndFrameColoursFollowTheHighlight) {
    struct Case {
        COLORREF highlight, hover, frame;
    };
    const Case cases[] = {
        {0x00D77800, 0x00E3CCAE, 0x00E1820A},  // the usual blue highlight
        {0x00000000, 0x00DCDCDC, 0x000A0A0A},  // black: a light grey (d = 220)
        {0x00FFFFFF, 0x00E5E5E5, 0x00090909},  // white: the frame's channels wrap past 255
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GuiDrawLayer::HoverColorOf(c.highlight), c.hover) << std::hex << c.highlight;
        EXPECT_EQ(GuiDrawLayer::HighlightFrameColorOf(c.highlight), c.frame) << std::hex << c.highlight;
    }
    EXPECT_EQ(GuiDrawLayer::GetBackgroundColor(), 0xFFFFFFu);
    EXPECT_EQ(GuiDrawLayer::GetHoverColor(), GuiDrawLayer::HoverColorOf(GetSysColor(COLOR_HIGHLIGHT)));
}

COLORREF Pixel(CGradient& g, int x, int y) { return g.MemDC()->GetPixel(x, y); }

TEST(ChromeColors, VerticalGradientCoversEveryRowOnceWithFewRows) {
    CDC screen;
    screen.Attach(GetDC(nullptr));
    CGradient g;
    g.m_width = 4;
    g.m_height = 100;  // fewer rows than bands: some bands are empty
    g.PrepareVertical(&screen, 0, 0, 0, 255, 0, 0);
    std::set<COLORREF> seen;
    for (int y = 0; y < 100; ++y) {
        const COLORREF c = Pixel(g, 1, y);
        // Row y belongs to the one band k with trunc(k * 100 / 256) <= y < trunc((k + 1) * 100 / 256).
        int k = 0;
        while (!(k * 100 / 256 <= y && y < (k + 1) * 100 / 256)) ++k;
        EXPECT_EQ(GetRValue(c), static_cast<int>(k * 255 / 256.0)) << y;
        seen.insert(c);
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_EQ(Pixel(g, 0, 0), RGB(1, 0, 0));  // bands 0 and 1 are empty

    // Equal ends: a plain fill.
    g.PrepareTabs(&screen, 0, 0);
    EXPECT_EQ(Pixel(g, 3, 99), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(g, 0, 0), RGB(255, 255, 255));
    screen.Detach();
}

TEST(ChromeColors, HorizontalGradientsRunBetweenBrighterAndDarkerEnds) {
    CDC screen;
    screen.Attach(GetDC(nullptr));
    CGradient g;
    g.m_width = 256;
    g.m_height = 2;
    g.PrepareHorizontal(&screen, 0, RGB(100, 150, 200));
    EXPECT_EQ(Pixel(g, 0, 0), RGB(110, 160, 210));
    // The last band: brighter + 255 * (-30) / 256, truncated towards zero.
    EXPECT_EQ(Pixel(g, 255, 1), RGB(80, 130, 180));
    g.PrepareReverseHorizontal(&screen, 0, RGB(100, 150, 200));
    EXPECT_EQ(Pixel(g, 0, 0), RGB(80, 130, 180));
    EXPECT_EQ(Pixel(g, 255, 0), RGB(109, 159, 209));
    screen.Detach();
}

}  // namespace
