// The library's scroll bar (ranges, arrows, track clicks, the thumb's looks)
// and the process-wide tool tip (placement, one show per popup, hiding).
#include <gtest/gtest.h>

#include <memory>

#include "ZBFC/ZBScrollCtrl.h"
#include "ZBFC/ZBToolTip.h"
#include "ZBFC/tests/zbfc_test_support.h"
#include "platform/ui/winuser_controls.h"

namespace {
::testing::Environment* const kApp = ::testing::AddGlobalTestEnvironment(new zbtest::AppEnvironment);

// Test fixture owning one host window and one scroll bar, placed at (20, 20) inside it. The
// constructor fixes the bar's direction before Create, and each test reads results back through
// the host, as pixels or as recorded scroll messages.
struct Bar {
    HWND host;
    std::unique_ptr<ZBScrollCtrl> bar = std::make_unique<ZBScrollCtrl>();
    Bar(int orientation, int w, int h) {
        host = zbtest::MakeHost(30, 30, 300, 300);
        bar->orientation = orientation;
        EXPECT_TRUE(
            bar->Create(0, L"ZBScrollCtrl", L"", WS_CHILD | WS_VISIBLE, 20, 20, w, h, host, nullptr, nullptr, nullptr));
        uitest::Pump();
    }
    // The bar object goes first, while its parent window still exists; DestroyWindow(host) would
    // otherwise take the bar's window down under a live object.
    ~Bar() {
        bar.reset();
        DestroyWindow(host);
    }
    COLORREF At(int x, int y) const { return zbtest::ColorAt(host, 20 + x, 20 + y); }  // bar coordinates
    // The last scroll message the host received: code and position.
    std::pair<int, int> Last(UINT msg) const {
        // The low word of wParam is the scroll code and the high word the position. With no
        // message recorded the pair is (-1, -1), which matches no real code.
        auto sent = zbtest::Sent(host, msg);
        if (sent.empty()) return {-1, -1};
        return {LOWORD(sent.back().wParam), HIWORD(sent.back().wParam)};
    }
};
}  // namespace

TEST(ZBScrollCtrl, RangesFitTheTrack) {
    Bar b(1, 16, 200);
    EXPECT_EQ(b.bar->GetTrackLength(), 158);  // 200 - 2 x 16, less the 10-pixel minimum thumb
    int count = 100;
    // SetRange takes the count by pointer because it may rewrite it to the number of positions.
    // 100 fits into 158 pixels, so it comes back unchanged.
    EXPECT_EQ(b.bar->SetRange(&count), 0);
    EXPECT_EQ(count, 100);
    b.bar->Layout();
    EXPECT_EQ(b.bar->step, 1);  // 158 < 100 x 2
    // The thumb takes what the positions leave of the track: 200 - 2 x 16 - 100 x 1 = 68.
    EXPECT_EQ(b.bar->thumbHeight, 68);
    count = 1000;
    // 1000 rows exceed 158 pixels, so several rows must share a position: 1000 / 158 rounds up to
    // 7, and 142 x 7 = 994 leaves 6. The remainder is the return value, and both the count and the
    // earlier maxPos of 100 stay as they were.
    EXPECT_EQ(b.bar->SetRange(&count), 6);  // 142 positions leave 6: refused
    EXPECT_EQ(count, 1000);
    EXPECT_EQ(b.bar->maxPos, 100);
    count = 1001;
    EXPECT_EQ(b.bar->SetRange(&count), 0);
    EXPECT_EQ(count, 143);  // seven rows a position
    count = 0;
    // Zero is accepted but does not clear the range: maxPos keeps the 143 set before.
    EXPECT_EQ(b.bar->SetRange(&count), 0);
    EXPECT_EQ(b.bar->maxPos, 143);

    Bar tiny(1, 16, 40);
    count = 5;
    // 40 - 2 x 16 - 10 is below zero, so there is no track at all and the result is -1, distinct
    // from a remainder.
    EXPECT_EQ(tiny.bar->SetRange(&count), -1);
}

TEST(ZBScrollCtrl, ArrowsAndTrackReportTheirCodes) {
    Bar b(1, 16, 200);
    int count = 100;
    b.bar->SetRange(&count);
    b.bar->Layout();
    uitest::Pump();
    zbtest::ClickAt(b.bar->GetHwnd(), 8, 8);  // up arrow at position 0
    // The arrow reports its code even at the end of the range, with the position held at 0.
    EXPECT_EQ(b.Last(WM_VSCROLL), std::make_pair(static_cast<int>(SB_LINEUP), 0));
    zbtest::ClickAt(b.bar->GetHwnd(), 8, 192);
    EXPECT_EQ(b.Last(WM_VSCROLL), std::make_pair(static_cast<int>(SB_LINEDOWN), 1));
    // Below the thumb (68 high from 17): (150 - 68 - 16) / 1.
    zbtest::ClickAt(b.bar->GetHwnd(), 8, 150);
    EXPECT_EQ(b.Last(WM_VSCROLL), std::make_pair(static_cast<int>(SB_PAGEDOWN), 66));
    zbtest::ClickAt(b.bar->GetHwnd(), 8, 40);
    // A click above the thumb brings its top edge to the pointer: 40 - 16 = 24. A click below
    // brings the bottom edge there, hence the thumb height in the sum before.
    EXPECT_EQ(b.Last(WM_VSCROLL), std::make_pair(static_cast<int>(SB_PAGEUP), 24));
    // lParam carries the ZBScrollCtrl object's address, not a window handle as a system scroll bar
    // would send.
    EXPECT_EQ(zbtest::Sent(b.host, WM_VSCROLL).back().lParam, reinterpret_cast<LPARAM>(b.bar.get()));

    // A shorter range pulls the position back and says so (code 3).
    b.bar->pos = 100;
    count = 50;
    b.bar->SetRange(&count);
    b.bar->Layout();
    EXPECT_EQ(b.bar->pos, 50);
    EXPECT_EQ(b.Last(WM_VSCROLL), std::make_pair(static_cast<int>(SB_PAGEDOWN), 50));

    // Orientation 0 runs along the width, so the far arrow is hit by x = 192. It reuses the
    // line-down code and differs only in the message, WM_HSCROLL.
    Bar h(0, 200, 16);
    count = 30;
    h.bar->SetRange(&count);
    h.bar->Layout();
    uitest::Pump();
    zbtest::ClickAt(h.bar->GetHwnd(), 192, 8);
    EXPECT_EQ(h.Last(WM_HSCROLL), std::make_pair(static_cast<int>(SB_LINEDOWN), 1));
    EXPECT_TRUE(zbtest::Sent(h.host, WM_VSCROLL).empty());
}

TEST(ZBScrollCtrl, ThumbLooksAndDragEnd) {
    Bar b(1, 16, 200);
    int count = 100;
    b.bar->SetRange(&count);
    b.bar->Layout();
    uitest::Pump();
    // The middle of the thumb at position 0: 16 for the arrow plus half of its 68 pixels.
    const int mid = 16 + 34;
    EXPECT_EQ(b.At(8, mid), 0xE7DFDEu);
    EXPECT_EQ(b.At(1, mid), 0xFFFFFFu);  // the bar is inset by 2 across the width
    zbtest::MoveTo(b.bar->thumb->GetHwnd(), 8, 30);
    EXPECT_EQ(b.At(8, mid), 0x888888u);
    zbtest::Press(b.bar->thumb->GetHwnd(), 8, 30, true);
    EXPECT_EQ(b.At(8, mid), 0x6A6A6Au);
    // The press was at 30 in the thumb, which is 16 + 30 in the bar. Moving 40 pixels further at
    // one pixel a position gives position 40.
    zbtest::MoveTo(b.bar->GetHwnd(), 8, 16 + 30 + 40);
    EXPECT_EQ(b.Last(WM_VSCROLL), std::make_pair(static_cast<int>(SB_THUMBTRACK), 40));
    zbtest::Press(b.bar->GetHwnd(), 8, 16 + 30 + 40, false);
    EXPECT_EQ(b.Last(WM_VSCROLL), std::make_pair(static_cast<int>(SB_THUMBPOSITION), 40));
    EXPECT_EQ(b.bar->thumb->pressed, 0);
    // The arrows' chevrons are drawn in their grey.
    bool chevron = false;
    // One matching pixel anywhere in the first 16 x 16 arrow is enough, so the check does not
    // depend on the chevron's exact shape.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) chevron |= b.At(x, y) == 0x998986u;
    EXPECT_TRUE(chevron);
}

TEST(ZBToolTip, OneInstanceAndToolsOnce) {
    ZBToolTip* tip = ZBToolTip::getInstance();
    EXPECT_EQ(tip, ZBToolTip::getInstance());
    ZBToolTip* again = ZBToolTip::_instance;
    EXPECT_EQ(again, tip);
    HWND host = zbtest::MakeHost(100, 100, 200, 100);
    struct Plain : ZBWindow {
        LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }
    } w;
    w.Create(0, L"ZBFCPlain", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, host, nullptr, nullptr, nullptr);
    EXPECT_EQ(tip->AddTool(&w, L"a"), TRUE);
    // A window is registered once, whatever the text; it must be deleted before it can be added
    // again.
    EXPECT_EQ(tip->AddTool(&w, L"b"), FALSE);
    EXPECT_EQ(tip->DeleteTool(&w), TRUE);
    EXPECT_EQ(tip->AddTool(&w, L"c"), TRUE);
    // The tip is shared by the whole process while w is local, so the tool is taken out before w
    // goes.
    tip->DeleteTool(&w);
    DestroyWindow(host);
}

TEST(ZBToolTip, ShowsOnceBelowTheHoveredWindowAndHides) {
    ZBToolTip* tip = ZBToolTip::getInstance();
    HWND host = zbtest::MakeHost(100, 100, 300, 120);
    struct Plain : ZBWindow {
        LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }
    } target;
    target.Create(0, L"ZBFCPlain", L"", WS_CHILD | WS_VISIBLE, 50, 40, 120, 30, host, nullptr, nullptr, nullptr);
    tip->SetText(L"Open the door");

    // Not over the window when the delay ends: nothing shows.
    zbtest::MoveTo(host, 5, 5);
    tip->TrackPopup(&target, 50);
    // The wait is three times the delay, so the popup's time has surely passed when visibility is
    // checked.
    zbtest::Wait(150);
    EXPECT_FALSE(IsWindowVisible(tip->GetHwnd()));

    zbtest::MoveTo(target.GetHwnd(), 30, 10);
    tip->TrackPopup(&target, 50);
    ASSERT_TRUE(uitest::PumpUntil([&] { return IsWindowVisible(tip->GetHwnd()) != FALSE; }, 5000));
    RECT t{}, w{};
    GetWindowRect(tip->GetHwnd(), &t);
    GetWindowRect(target.GetHwnd(), &w);
    EXPECT_EQ(t.top, w.bottom + 5);
    EXPECT_EQ(t.left, w.left + 30);  // at the cursor's x
    EXPECT_TRUE(GetWindowLongW(tip->GetHwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    uitest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(tip->GetHwnd(), "tool_tip"));
    EXPECT_EQ(zbtest::ColorAt(tip->GetHwnd(), 0, 0), 0xEB8318u);
    EXPECT_EQ(zbtest::ColorAt(tip->GetHwnd(), 2, 2), 0xF0F0F0u);

    // Hiding cancels a pending popup too.
    tip->Show(SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(tip->GetHwnd()));
    tip->TrackPopup(&target, 50);
    // The hide comes before the 50 ms delay ends, so a timer left running would show the tip
    // during the wait.
    tip->Show(SW_HIDE);
    zbtest::Wait(150);
    EXPECT_FALSE(IsWindowVisible(tip->GetHwnd()));

    // A window at the bottom of the screen gets its tip above it.
    const int screenH = GetSystemMetrics(SM_CYSCREEN);
    // Below the target only 10 pixels remain, and the gap of 5 leaves 5 for the tip, so it has to
    // go above.
    MoveWindow(host, 100, screenH - 80, 300, 80, TRUE);  // the target ends 10 pixels above the bottom
    zbtest::MoveTo(target.GetHwnd(), 10, 10);
    tip->TrackPopup(&target, 20);
    ASSERT_TRUE(uitest::PumpUntil([&] { return IsWindowVisible(tip->GetHwnd()) != FALSE; }, 5000));
    GetWindowRect(tip->GetHwnd(), &t);
    GetWindowRect(target.GetHwnd(), &w);
    EXPECT_EQ(t.bottom, w.top - 5);
    tip->Show(SW_HIDE);
    DestroyWindow(host);
}
