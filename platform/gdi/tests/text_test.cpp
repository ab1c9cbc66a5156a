// Fonts, metrics and text output: DrawTextW's breaking, ellipsis, alignment
// and measuring with Latin and Chinese text.
#include <gtest/gtest.h>

#include "platform/gdi/tests/render_harness.h"

#include <cwchar>
#include <string>
#include <thread>
#include <vector>

using kdx::gdi::test::Canvas;
using kdx::gdi::test::MatchesReference;

namespace {
// The tests mostly count ink as pixels that differ from this colour, so they rely on a new Canvas
// starting out white.
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Holds a font selected into a DC for one scope. Declare it after the Canvas whose DC it uses, so
// that it is destroyed first, while the DC still exists. Two of them may nest on one DC: the inner
// one puts the outer one's font back.
struct ScopedFont {
    ScopedFont(HDC dc, int height, const wchar_t* face, int weight = FW_NORMAL) : dc_(dc) {
        // A positive height asks for the cell height, a negative one for the character height
        // without internal leading.
        font_ = CreateFontW(height, 0, 0, 0, weight, 0, 0, 0, 0, OUT_TT_PRECIS, 0, 0, VARIABLE_PITCH | FF_SWISS, face);
        old_ = SelectObject(dc, font_);
    }
    ~ScopedFont() {
        // The old font goes back first, because a font must not be deleted while it is still
        // selected into a DC.
        SelectObject(dc_, old_);
        DeleteObject(font_);
    }
    HDC dc_;
    HFONT font_;
    HGDIOBJ old_;
};

// Measures up to the terminating NUL. The size starts at zero, so a call that leaves it untouched
// reads as width 0.
int Width(HDC dc, const wchar_t* s) {
    SIZE sz{};
    GetTextExtentPoint32W(dc, s, static_cast<int>(std::wcslen(s)), &sz);
    return sz.cx;
}
}  // namespace

TEST(GdiText, MetricsAreConsistentForWindowsFaces) {
    Canvas c(10, 10);
    for (const wchar_t* face : {L"宋体", L"微软雅黑", L"MS Shell Dlg 2", L"Segoe UI", L"Arial", L"Tahoma", L""}) {
        // One character height and two cell heights, so both meanings of the sign are checked: 17
        // must give a tmHeight of exactly 17, while -12 must give at least 12, since the cell adds
        // internal leading.
        for (int h : {-12, 17, 24}) {
            SCOPED_TRACE(h);
            ScopedFont f(c.dc(), h, face);
            TEXTMETRICW tm{};
            ASSERT_TRUE(GetTextMetricsW(c.dc(), &tm));
            EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
            EXPECT_GT(tm.tmDescent, 0);
            EXPECT_GT(tm.tmAveCharWidth, 0);
            if (h > 0)
                EXPECT_EQ(tm.tmHeight, h);  // a positive height is the cell height
            else
                EXPECT_GE(tm.tmHeight, -h);
            SIZE sz{};
            // Faces such as Arial have no Chinese glyphs of their own, so this also measures
            // fallback glyphs. The extent's height must still be the selected font's tmHeight,
            // whichever face supplies the glyphs.
            ASSERT_TRUE(GetTextExtentPoint32W(c.dc(), L"中文", 2, &sz));
            EXPECT_GT(sz.cx, 0);
            EXPECT_EQ(sz.cy, tm.tmHeight);
        }
    }
}

TEST(GdiText, ExtentsAddUpAndBoldIsWider) {
    Canvas c(10, 10);
    ScopedFont f(c.dc(), -14, L"Arial");
    int ab = Width(c.dc(), L"abcabc");
    // One pixel of slack allows for rounding of the total width.
    EXPECT_NEAR(ab, 2 * Width(c.dc(), L"abc"), 1);
    // Prefix widths grow by each character's own width: no kerning pairs, no ligatures.
    EXPECT_EQ(Width(c.dc(), L"AV"), Width(c.dc(), L"A") + Width(c.dc(), L"V"));
    EXPECT_EQ(Width(c.dc(), L"fi"), Width(c.dc(), L"f") + Width(c.dc(), L"i"));
    EXPECT_EQ(Width(c.dc(), L""), 0);
    int chinese = Width(c.dc(), L"宋体字");
    // A full-width glyph is about one em wide, so three of them at 14 pixels come to about 42. The
    // limit of 30 leaves room for a narrower substitute but fails if the glyphs are missing or
    // half width.
    EXPECT_GT(chinese, 3 * 10);  // full-width glyphs from the CJK fallback
    // Created while f is still alive: this selects bold over the regular face, and the destructors
    // undo the two in reverse order.
    ScopedFont bold(c.dc(), -14, L"Arial", FW_BOLD);
    EXPECT_GT(Width(c.dc(), L"abcabc"), ab);
}

TEST(GdiText, CalcRectMeasuresWrappedText) {
    Canvas c(10, 10);
    ScopedFont f(c.dc(), -12, L"Tahoma");
    TEXTMETRICW tm;
    GetTextMetricsW(c.dc(), &tm);
    // A nonzero line count is checked exactly against the height. Zero only asks for more than one
    // line within the width, because the number of lines depends on the glyph widths of the
    // installed font.
    struct Case {
        const wchar_t* text;
        UINT fmt;
        int width;
        int lines;  // 0: wrapped into several lines, none wider than the box
    } cases[] = {
        {L"one two three four five six", DT_WORDBREAK, 60, 0},
        {L"one two three four five six", DT_SINGLELINE, 60, 1},
        {L"line1\r\nline2\nline3", 0, 500, 3},
        {L"line1\r\nline2", DT_SINGLELINE, 500, 1},
        {L"中文文字的自动换行测试中文文字的自动换行测试", DT_WORDBREAK, 80, 0},
        {L"averyveryverylongwordwithoutspaces", DT_WORDBREAK | DT_EDITCONTROL, 40, 0},
        // Without DT_EDITCONTROL a word is never split: the box widens instead.
        {L"averyveryverylongwordwithoutspaces", DT_WORDBREAK, 40, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.fmt << " " << k.width);
        RECT r{0, 0, k.width, 0};
        // DT_CALCRECT measures without drawing, so a 10 by 10 canvas is enough. It also rewrites
        // r, which is why each case builds a fresh one.
        int h = DrawTextW(c.dc(), k.text, -1, &r, k.fmt | DT_CALCRECT | DT_NOPREFIX);
        // Lines are stacked at exactly tmHeight, with no external leading between them, so the
        // total is a whole multiple.
        EXPECT_EQ(h % tm.tmHeight, 0);
        EXPECT_EQ(r.bottom, h);
        if (k.lines) {
            // The three-line case mixes \r\n and \n and must give 3 * tmHeight, so \r\n counts as
            // one break. Under DT_SINGLELINE the same kind of break adds no line.
            EXPECT_EQ(h, k.lines * tm.tmHeight);
            // Only the unbreakable word without DT_EDITCONTROL gets here: it stays on one line,
            // and the right edge must move out beyond 40.
            if (k.fmt & DT_WORDBREAK) {
                EXPECT_GT(r.right, k.width);
            }
        } else {
            EXPECT_GT(h, tm.tmHeight);    // it wrapped
            EXPECT_LE(r.right, k.width);  // and no line is wider than the box
        }
    }
}

TEST(GdiText, EllipsisAndAlignmentStayInsideTheRectangle) {
    Canvas c(200, 60);
    ScopedFont f(c.dc(), -12, L"微软雅黑");
    SetBkMode(c.dc(), TRANSPARENT);
    const wchar_t* longText = L"This text is far too long for its cell 这段文字太长了";
    for (UINT ellipsis : {DT_END_ELLIPSIS, DT_WORD_ELLIPSIS}) {
        // The whole canvas is wiped on each pass, or ink from the first ellipsis style would be
        // counted for the second.
        RECT all{0, 0, 200, 60};
        FillRect(c.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        RECT cell{10, 10, 90, 30};
        // DT_NOCLIP gives the check its meaning: with clipping on, the pixels right of 90 would
        // stay white even if the text were never shortened.
        DrawTextW(c.dc(), longText, -1, &cell, DT_SINGLELINE | DT_VCENTER | ellipsis | DT_NOPREFIX | DT_NOCLIP);
        // Even unclipped, the shortened text ends inside the cell.
        EXPECT_EQ(c.CountNot({90, 0, 200, 60}, kWhite), 0);
        // Guards against passing with nothing drawn.
        EXPECT_GT(c.CountNot({10, 10, 90, 30}, kWhite), 20);
    }
    RECT cell{0, 0, 200, 20};
    int h = DrawTextW(c.dc(), L"右", 1, &cell, DT_SINGLELINE | DT_RIGHT | DT_VCENTER);
    TEXTMETRICW tm;
    GetTextMetricsW(c.dc(), &tm);
    // With a tmHeight of 16, for example, the text starts at (20 - 16) / 2 = 2 and the call
    // returns 2 + 16 = 18, not 16.
    EXPECT_EQ(h, (20 - tm.tmHeight) / 2 + tm.tmHeight);  // vcentre answers the text's bottom offset
    EXPECT_GT(c.CountNot({180, 0, 200, 20}, kWhite), 0);
}

TEST(GdiText, EditControlLeavesOutAPartialLastLine) {
    Canvas c(60, 40);
    ScopedFont f(c.dc(), 16, L"Arial");  // 16-pixel lines
    RECT r{0, 0, 60, 40};                // room for two lines and half a third
    // Two of these words do not fit side by side in 60 pixels, so each takes its own line, at 0,
    // 16 and 32. The third would end at 48, below the bottom at 40, and DT_EDITCONTROL drops it
    // whole.
    DrawTextW(c.dc(), L"AAAA BBBB CCCC", -1, &r, DT_WORDBREAK | DT_EDITCONTROL);
    EXPECT_GT(c.CountNot({0, 16, 60, 32}, kWhite), 0);
    EXPECT_EQ(c.CountNot({0, 32, 60, 40}, kWhite), 0);
    RECT all{0, 0, 60, 40};
    FillRect(c.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // r can be reused because DrawTextW changes the rectangle only when it measures.
    DrawTextW(c.dc(), L"AAAA BBBB CCCC", -1, &r, DT_WORDBREAK);
    EXPECT_GT(c.CountNot({0, 32, 60, 40}, kWhite), 0);  // plain word breaking shows what fits
}

TEST(GdiText, ClippedUnlessNoClip) {
    Canvas c(100, 40);
    ScopedFont f(c.dc(), -20, L"Arial");
    // Ten pixels wide, less than a single W at this size, so the text is sure to run over the
    // right edge.
    RECT r{10, 10, 20, 30};
    DrawTextW(c.dc(), L"WWWWW", -1, &r, DT_SINGLELINE);
    // Both clipped checks must come before the DT_NOCLIP call, which draws over the same canvas
    // without clearing it.
    EXPECT_EQ(c.CountNot({20, 0, 100, 40}, kWhite), 0);
    EXPECT_GT(c.CountNot({10, 10, 20, 30}, kWhite), 0);
    DrawTextW(c.dc(), L"WWWWW", -1, &r, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_GT(c.CountNot({20, 0, 100, 40}, kWhite), 0);
}

// A window's clip with a hole (a child) in it: text wholly inside, across
// the hole's edge and wholly in the hole, transparent and opaque, shows
// exactly the unclipped pixels inside the clip and nothing outside it.
TEST(GdiText, ClipWithHolesShowsTheSamePixelsInsideAndNoneOutside) {
    HRGN clip = CreateRectRgn(0, 0, 200, 60);
    HRGN hole = CreateRectRgn(60, 10, 120, 40);
    // Leaves the full canvas minus a 60 by 30 hole, a region that no single rectangle can
    // describe.
    CombineRgn(clip, clip, hole, RGN_DIFF);
    Canvas clipped(200, 60, {0, 0}, clip);
    Canvas plain(200, 60);
    // Both canvases get identical calls, so the plain one serves as the expected picture for the
    // clipped one.
    for (const Canvas* c : {&clipped, &plain}) {
        ScopedFont f(c->dc(), -16, L"Arial");
        SetBkColor(c->dc(), RGB(0, 0, 255));
        struct Line {
            RECT cell;
            const wchar_t* text;
            int bkMode;
        };
        // The cells lie left of the hole, across both its sides, wholly inside it, directly below
        // it, and across its top edge.
        for (const Line& l :
             {Line{{4, 12, 56, 36}, L"Door", TRANSPARENT}, Line{{40, 14, 140, 38}, L"WWWWWWW", TRANSPARENT},
              Line{{64, 14, 116, 36}, L"in", TRANSPARENT}, Line{{4, 40, 196, 58}, L"opaque", OPAQUE},
              Line{{50, 0, 150, 20}, L"\u95e8\u53e3\u673a", OPAQUE}}) {
            SetBkMode(c->dc(), l.bkMode);
            RECT r = l.cell;
            DrawTextW(c->dc(), l.text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        }
        SetBkMode(c->dc(), OPAQUE);
        TextOutW(c->dc(), 100, 42, L"TextOut", 7);
    }
    int inside = 0, changed = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) {
            // The region and the canvas share one coordinate system here, so the clip can be asked
            // pixel by pixel which rule applies.
            if (PtInRegion(clip, x, y)) {
                ++inside;
                // Stops at the first difference rather than reporting thousands of pixels.
                ASSERT_EQ(clipped.At(x, y), plain.At(x, y)) << x << "," << y;
                changed += plain.At(x, y) != kWhite;
            } else {
                ASSERT_EQ(clipped.At(x, y), kWhite) << x << "," << y;
            }
        }
    // Two blank canvases would match perfectly, so a minimum of changed pixels is required.
    EXPECT_GT(changed, 200);
    // The hole takes 60 * 30 = 1800 pixels, which leaves 10200 of the 12000 inside the clip.
    EXPECT_LT(inside, 200 * 60);
    // Something was drawn in the hole on the plain canvas: the hole mattered.
    EXPECT_GT(plain.CountNot({60, 10, 120, 40}, kWhite), 0);
    DeleteObject(hole);
    DeleteObject(clip);
}

TEST(GdiText, ExtTextOutFillsAndClipsToItsRectangle) {
    Canvas c(60, 30);
    ScopedFont f(c.dc(), -20, L"Arial");
    SetBkColor(c.dc(), RGB(0, 128, 0));
    RECT solid{2, 2, 10, 10};
    // With a count of 0 there are no glyphs, so the fill can only come from the rectangle and the
    // background colour.
    ASSERT_TRUE(ExtTextOutW(c.dc(), 0, 0, ETO_OPAQUE, &solid, L"", 0, nullptr));  // a solid fill
    EXPECT_EQ(c.CountNot({2, 2, 10, 10}, RGB(0, 128, 0)), 0);
    // The right and bottom edges are exclusive: the fill ends at pixel 9, and (10, 10) stays
    // white.
    EXPECT_EQ(c.At(10, 10), kWhite);
    RECT box{20, 0, 30, 30};
    ASSERT_TRUE(ExtTextOutW(c.dc(), 20, 2, ETO_CLIPPED, &box, L"WWWW", 4, nullptr));
    EXPECT_GT(c.CountNot({20, 0, 30, 30}, kWhite), 0);
    EXPECT_EQ(c.CountNot({30, 0, 60, 30}, kWhite), 0);
}

TEST(GdiText, OpaqueBackgroundAndTextOutAlignment) {
    Canvas c(120, 40);
    ScopedFont f(c.dc(), -14, L"Segoe UI");
    SetBkColor(c.dc(), RGB(0, 0, 255));
    SetTextColor(c.dc(), RGB(255, 255, 255));
    TextOutW(c.dc(), 10, 5, L"Hi", 2);
    // The top left corner of the text cell, which the glyphs do not reach, so it shows the
    // background and not the text colour.
    EXPECT_EQ(c.At(10, 5), RGB(0, 0, 255));  // the cell is filled behind the glyphs
    // x now names the right edge of the text, so "End" must finish at 110 and grow leftwards.
    // Transparent mode leaves only the glyphs themselves to be counted.
    SetTextAlign(c.dc(), TA_RIGHT | TA_TOP);
    SetBkMode(c.dc(), TRANSPARENT);
    SetTextColor(c.dc(), RGB(0, 0, 0));
    TextOutW(c.dc(), 110, 20, L"End", 3);
    EXPECT_EQ(c.CountNot({110, 0, 120, 40}, kWhite), 0);
    EXPECT_GT(c.CountNot({80, 20, 110, 40}, kWhite), 0);
}

TEST(GdiText, WrappingAndEllipsisMatchReference) {
    Canvas c(240, 140);
    HDC dc = c.dc();
    SetBkMode(dc, TRANSPARENT);
    HPEN grey = CreatePen(PS_SOLID, 1, RGB(200, 200, 200));
    SelectObject(dc, grey);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    // The cells cover Latin and Chinese wrapping, both ellipsis styles, and prefixes with a tab.
    // The last one omits DT_NOPREFIX, so "&F" underlines the F and "&&" shows one ampersand.
    struct Cell {
        RECT r;
        const wchar_t* face;
        const wchar_t* text;
        UINT fmt;
    } cells[] = {
        {{4, 4, 116, 70}, L"Tahoma", L"The quick brown fox jumps over the lazy dog again and again", DT_WORDBREAK},
        {{124, 4, 236, 70}, L"宋体", L"门禁管理系统的人员、卡片和考勤记录都保存在服务器上", DT_WORDBREAK | DT_CENTER},
        {{4, 76, 116, 96},
         L"Arial",
         L"Ellipsis at the end of a long line",
         DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS},
        {{124, 76, 236, 96},
         L"微软雅黑",
         L"设备名称：正门入口单元门口机",
         DT_SINGLELINE | DT_VCENTER | DT_WORD_ELLIPSIS | DT_CENTER},
        {{4, 102, 236, 136},
         L"MS Shell Dlg 2",
         L"&File && Edit\tTab",
         DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_EXPANDTABS},
    };
    for (const Cell& k : cells) {
        // The frame lies just outside the cell, so it never covers text. For a cell from 4 to 116
        // the lines fall on columns 3 and 116, because Rectangle leaves out its right and bottom
        // edges.
        Rectangle(dc, k.r.left - 1, k.r.top - 1, k.r.right + 1, k.r.bottom + 1);
        ScopedFont f(dc, -12, k.face);
        RECT r = k.r;
        DrawTextW(dc, k.text, -1, &r, k.fmt);
    }
    // Takes the grey pen out of the DC so that it can be deleted.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(grey);
    EXPECT_TRUE(MatchesReference(c, "text_layout", 64, 0.02));
}

TEST(GdiText, ThreadsDrawTextAtTheSameTime) {
    // Video overlays draw text on their decoding threads while the UI paints.
    auto work = [](int seed, int* inked) {
        // Each thread has its own canvas and DC, so what they share is the font and text machinery
        // beneath.
        Canvas c(120, 30);
        for (int i = 0; i < 50; ++i) {
            // Heights run from -12 to -16 and the faces alternate, so the threads keep creating
            // different fonts at once. Seed 1 with i = 3, for instance, asks for -12 - 4 = -16.
            ScopedFont f(c.dc(), -12 - (seed + i) % 5, (i % 2) ? L"宋体" : L"Arial");
            std::wstring t = L"通道 " + std::to_wstring(seed * 100 + i);
            RECT r{0, 0, 120, 30};
            DrawTextW(c.dc(), t.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        }
        *inked = c.CountNot({0, 0, 120, 30}, kWhite);
    };
    // One slot per thread, so the writes need no lock. The slots may be read only after the joins
    // below.
    int inked[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back(work, i, &inked[i]);
    for (auto& t : threads) t.join();
    for (int n : inked) EXPECT_GT(n, 0);
}
