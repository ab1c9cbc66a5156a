// Painting: the order of frame, erase and paint messages, update regions,
// clipping of overlapped children, exposure after moves, DCs over the
// top-level surface, and the default frame against a reference image.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/ui/display_backend.h"
#include "platform/ui/tests/headless.h"

using namespace uitest;

namespace {

constexpr COLORREF kRed = RGB(220, 0, 0), kGreen = RGB(0, 160, 0), kBlue = RGB(0, 0, 200), kWhite = RGB(255, 255, 255);

class PaintTest : public ::testing::Test {
protected:
    void SetUp() override { Painted::Reset(); }
    void TearDown() override {
        Painted::Handler() = nullptr;  // it may refer to the test's locals
        for (HWND h : made_) DestroyWindow(h);
        Painted::Reset();
    }
    HWND Top(DWORD style, COLORREF color, int w = 200, int h = 150) {
        HWND t = Painted::Create(style | WS_VISIBLE, 50, 60, w, h, nullptr, color);
        made_.push_back(t);
        return t;
    }
    std::vector<HWND> made_;
};

TEST_F(PaintTest, BeginPaintSendsFrameThenEraseAndParentsPaintBeforeChildren) {
    HWND top = Top(WS_OVERLAPPEDWINDOW, kRed);
    HWND child = Painted::Create(WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 50, 40, top, kBlue);
    Painted::Log().clear();
    Pump();
    // WM_PAINT's BeginPaint sends the frame paint, then the erase.
    const std::vector<UINT> paintMessages{WM_PAINT, WM_NCPAINT, WM_ERASEBKGND};
    EXPECT_EQ(Painted::MessagesOf(top, paintMessages), paintMessages);
    EXPECT_EQ(Painted::MessagesOf(child, paintMessages), paintMessages);
    std::vector<HWND> paintOrder;
    for (const auto& e : Painted::Log())
        if (e.msg == WM_PAINT) paintOrder.push_back(e.hwnd);
    EXPECT_EQ(paintOrder, (std::vector<HWND>{top, child}));

    // Painted and validated: nothing more comes.
    Painted::Log().clear();
    EXPECT_EQ(Pump(), 0);
    RECT upd;
    EXPECT_FALSE(GetUpdateRect(top, &upd, FALSE));
}

// The null display that keeps what the painting told it.
class PresentedLog final : public kdx::ui::DisplayBackend {
public:
    static PresentedLog& Installed() {
        static PresentedLog* log = [] {
            auto made = std::make_unique<PresentedLog>();
            PresentedLog* raw = made.get();
            kdx::ui::SetDisplayBackend(std::move(made));
            return raw;
        }();
        return *log;
    }
    const char* Name() const override { return "null"; }
    SIZE ScreenSize() const override { return SIZE{1920, 1080}; }
    void TopLevelPainted(HWND h, const RECT& dirty) override {
        std::lock_guard lk(mu_);
        parts_.push_back({h, dirty});
    }
    std::vector<std::pair<HWND, RECT>> Take() {
        std::lock_guard lk(mu_);
        return std::exchange(parts_, {});
    }

private:
    std::mutex mu_;
    std::vector<std::pair<HWND, RECT>> parts_;
};

// Each child's paint goes to the display as it ends; under a hold nothing
// does until the outermost hold ends, and then once for the top-level
// window, the box of all that changed.
TEST_F(PaintTest, PaintsUnderAPresentHoldReachTheDisplayOnceWhenItEnds) {
    PresentedLog& display = PresentedLog::Installed();
    HWND top = Top(WS_POPUP, kWhite, 300, 200);
    HWND left = Painted::Create(WS_CHILD | WS_VISIBLE, 10, 20, 50, 40, top, kRed);
    HWND right = Painted::Create(WS_CHILD | WS_VISIBLE, 200, 100, 60, 30, top, kBlue);
    Pump();
    auto repaintChildren = [&] {
        InvalidateRect(left, nullptr, TRUE);
        InvalidateRect(right, nullptr, TRUE);
        UpdateWindow(top);
    };
    display.Take();
    repaintChildren();
    auto parts = display.Take();
    ASSERT_EQ(parts.size(), 2u);

    {
        kdx::ui::PresentHold outer;
        {
            kdx::ui::PresentHold inner;
            repaintChildren();
        }
        EXPECT_TRUE(display.Take().empty());
    }
    parts = display.Take();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].first, top);
    const RECT both{10, 20, 260, 130};
    EXPECT_TRUE(EqualRect(&parts[0].second, &both));
    // What the display reads then is what the children painted.
    EXPECT_EQ(ColorOf(PixelAt(top, 30, 40)), kRed);
    EXPECT_EQ(ColorOf(PixelAt(top, 230, 110)), kBlue);
}

TEST_F(PaintTest, UpdateRegionsAccumulateAndEraseOnlyWhenAsked) {
    HWND top = Top(WS_POPUP, kRed);
    Pump();
    BOOL fErase = -1;
    RECT paint{};
    Painted::Handler() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (h != top || m != WM_PAINT) return false;
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        fErase = ps.fErase;
        paint = ps.rcPaint;
        EndPaint(h, &ps);
        *r = 0;
        return true;
    };
    struct Case {
        const char* name;
        std::vector<RECT> rects;
        BOOL erase;
        RECT want;
        bool erased;
    };
    const Case cases[] = {
        {"one rectangle, no erase", {{10, 10, 20, 20}}, FALSE, {10, 10, 20, 20}, false},
        {"two rectangles join", {{10, 10, 20, 20}, {30, 5, 40, 15}}, FALSE, {10, 5, 40, 20}, false},
        {"clipped to the client area", {{190, 140, 400, 400}}, TRUE, {190, 140, 200, 150}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Painted::Log().clear();
        for (const RECT& r : c.rects) InvalidateRect(top, &r, c.erase);
        RECT upd;
        ASSERT_TRUE(GetUpdateRect(top, &upd, FALSE));
        EXPECT_TRUE(EqualRect(&upd, &c.want));
        Pump();
        EXPECT_TRUE(EqualRect(&paint, &c.want));
        const auto erases = Painted::MessagesOf(top, {WM_ERASEBKGND});
        EXPECT_EQ(!erases.empty(), c.erased);
        // The default erase fills with the class brush and reports it done.
        EXPECT_FALSE(fErase);
    }
    // A validated area is not painted; an empty rectangle changes nothing.
    const RECT r{0, 0, 50, 50};
    InvalidateRect(top, &r, FALSE);
    ValidateRect(top, nullptr);
    Painted::Log().clear();
    Pump();
    EXPECT_TRUE(Painted::MessagesOf(top, {WM_PAINT}).empty());
    const RECT empty{5, 5, 5, 9};
    InvalidateRect(top, &empty, TRUE);
    EXPECT_FALSE(GetUpdateRect(top, nullptr, FALSE));
}

TEST_F(PaintTest, OverlappedChildrenClipEachOtherAndTheirParent) {
    HWND top = Top(WS_POPUP | WS_CLIPCHILDREN, kRed);
    HWND below = Painted::Create(WS_CHILD | WS_VISIBLE, 20, 20, 100, 60, top, kGreen);
    HWND above = Painted::Create(WS_CHILD | WS_VISIBLE, 70, 50, 100, 60, top, kBlue);
    // A new child goes below its older siblings; this one is raised.
    SetWindowPos(above, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Pump();
    EXPECT_TRUE(MatchesReference(top, "overlapped_children"));
    // The lower child repaints alone: the upper one stays on top.
    InvalidateRect(below, nullptr, TRUE);
    Pump();
    EXPECT_EQ(ColorOf(PixelAt(top, 90, 60)), kBlue);   // overlap
    EXPECT_EQ(ColorOf(PixelAt(top, 30, 30)), kGreen);  // below only
    // The parent repaints: it clips its children out.
    InvalidateRect(top, nullptr, TRUE);
    Painted::Log().clear();
    Pump();
    EXPECT_TRUE(Painted::MessagesOf(below, {WM_PAINT}).empty());
    EXPECT_EQ(ColorOf(PixelAt(top, 5, 5)), kRed);
    EXPECT_EQ(ColorOf(PixelAt(top, 30, 30)), kGreen);
    EXPECT_EQ(ColorOf(PixelAt(top, 150, 100)), kBlue);
    EXPECT_TRUE(MatchesReference(top, "overlapped_children"));
}

TEST_F(PaintTest, ParentWithoutClipChildrenRepaintsItsChildrenOverIt) {
    HWND top = Top(WS_POPUP, kRed);
    HWND child = Painted::Create(WS_CHILD | WS_VISIBLE, 20, 20, 60, 40, top, kGreen);
    Pump();
    InvalidateRect(top, nullptr, TRUE);
    Painted::Log().clear();
    Pump();
    EXPECT_EQ(Painted::MessagesOf(child, {WM_PAINT}).size(), 1u);
    EXPECT_EQ(ColorOf(PixelAt(top, 30, 30)), kGreen);
}

// A page that clips its children inside a frame that does not (the client's
// main window, its tab window and a page): the frame paints over the page's
// controls too, so they paint again after it, also when they painted first.
TEST_F(PaintTest, GrandchildrenUnderAClippingChildPaintAgainWhenTheirTopPaintsOverThem) {
    HWND top = Top(WS_POPUP, kRed, 300, 200);
    HWND page = Painted::Create(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 20, 20, 200, 150, top, kGreen);
    HWND control = Painted::Create(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 30, 30, 80, 40, page, kBlue);
    HWND inner = Painted::Create(WS_CHILD | WS_VISIBLE, 10, 10, 20, 10, control, kWhite);
    Pump();
    ASSERT_EQ(ColorOf(PixelAt(top, 55, 55)), kBlue);
    ASSERT_EQ(ColorOf(PixelAt(top, 65, 65)), kWhite);
    const RECT part{40, 40, 70, 70};
    struct Case {
        const char* name;
        const RECT* area;
        bool controlFirst;  // the control painted by UpdateWindow before the frame
    };
    for (const Case& c : {Case{"whole", nullptr, false}, Case{"an area over the control", &part, false},
                          Case{"the control painted first", nullptr, true}}) {
        SCOPED_TRACE(c.name);
        InvalidateRect(top, c.area, TRUE);
        Painted::Log().clear();
        if (c.controlFirst) {
            InvalidateRect(control, nullptr, TRUE);
            UpdateWindow(control);
            ASSERT_EQ(Painted::MessagesOf(control, {WM_PAINT}).size(), 1u);
            Painted::Log().clear();
        }
        Pump();
        EXPECT_EQ(Painted::MessagesOf(control, {WM_PAINT}).size(), 1u);
        EXPECT_EQ(Painted::MessagesOf(inner, {WM_PAINT}).size(), 1u);
        EXPECT_EQ(ColorOf(PixelAt(top, 55, 55)), kBlue);
        EXPECT_EQ(ColorOf(PixelAt(top, 65, 65)), kWhite);
        EXPECT_EQ(ColorOf(PixelAt(top, 30, 30)), kGreen);
    }
    // An area beside the control leaves it alone.
    const RECT beside{200, 150, 220, 170};
    InvalidateRect(top, &beside, TRUE);
    Painted::Log().clear();
    Pump();
    EXPECT_TRUE(Painted::MessagesOf(control, {WM_PAINT}).empty());
    EXPECT_FALSE(Painted::MessagesOf(page, {WM_PAINT}).empty());
}

TEST_F(PaintTest, MovingOrHidingAChildUncoversItsParent) {
    HWND top = Top(WS_POPUP | WS_CLIPCHILDREN, kRed);
    HWND child = Painted::Create(WS_CHILD | WS_VISIBLE, 20, 20, 60, 40, top, kGreen);
    Pump();
    MoveWindow(child, 100, 80, 60, 40, TRUE);
    Pump();
    EXPECT_EQ(ColorOf(PixelAt(top, 30, 30)), kRed);
    EXPECT_EQ(ColorOf(PixelAt(top, 110, 90)), kGreen);
    ShowWindow(child, SW_HIDE);
    Pump();
    EXPECT_EQ(ColorOf(PixelAt(top, 110, 90)), kRed);
    // A hidden window gets no WM_PAINT.
    InvalidateRect(child, nullptr, TRUE);
    Painted::Log().clear();
    Pump();
    EXPECT_TRUE(Painted::MessagesOf(child, {WM_PAINT}).empty());
}

TEST_F(PaintTest, ClientAndWindowDcsDrawOnlyWhereTheWindowShows) {
    HWND top = Top(WS_POPUP | WS_CLIPCHILDREN, kWhite);
    HWND child = Painted::Create(WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 20, 60, 40, top, kWhite);
    HWND cover = Painted::Create(WS_CHILD | WS_VISIBLE, 60, 20, 60, 40, top, kBlue);
    SetWindowPos(cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Pump();
    HDC dc = GetDC(child);
    ASSERT_TRUE(dc);
    EXPECT_EQ(WindowFromDC(dc), child);
    const RECT all{-50, -50, 500, 500};
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(dc, &all, red);
    EXPECT_EQ(ReleaseDC(child, dc), 1);
    EXPECT_EQ(ColorOf(PixelAt(top, 30, 30)), kRed);                            // the child's client area
    EXPECT_EQ(ColorOf(PixelAt(top, 20, 20)), GetSysColor(COLOR_WINDOWFRAME));  // its border stays
    EXPECT_EQ(ColorOf(PixelAt(top, 70, 30)), kBlue);                           // under the sibling above
    EXPECT_EQ(ColorOf(PixelAt(top, 10, 10)), kWhite);                          // the parent
    dc = GetWindowDC(child);
    FillRect(dc, &all, red);
    ReleaseDC(child, dc);
    EXPECT_EQ(ColorOf(PixelAt(top, 20, 20)), kRed);  // the frame is the window DC's
    EXPECT_EQ(ColorOf(PixelAt(top, 10, 10)), kWhite);
    DeleteObject(red);
    // A DC for measuring exists without a window.
    HDC screen = GetDC(nullptr);
    ASSERT_TRUE(screen);
    SIZE ext{};
    EXPECT_TRUE(GetTextExtentPoint32W(screen, L"abc", 3, &ext));
    EXPECT_GT(ext.cx, 0);
    ReleaseDC(nullptr, screen);
}

// The window's pixels are written by its DCs on one thread and by video
// straight into them on another while the display composes them on a third:
// each drawing call is seen whole or not at all, never half of one over the
// other.
TEST_F(PaintTest, TheDisplayNeverComposesHalfOfADrawingCall) {
    static constexpr int W = 800, H = 600;
    HWND top = Top(WS_POPUP, kWhite, W, H);
    Pump();
    std::atomic<int> writers{2};
    std::thread dcs([&] {
        HBRUSH brushes[2] = {CreateSolidBrush(kRed), CreateSolidBrush(kBlue)};
        const RECT all{0, 0, W, H};
        for (int i = 0; i < 300; ++i) {
            HDC dc = GetDC(top);
            FillRect(dc, &all, brushes[i % 2]);
            ReleaseDC(top, dc);
        }
        for (HBRUSH b : brushes) DeleteObject(b);
        --writers;
    });
    std::thread video([&] {
        for (int i = 0; i < 300; ++i)
            kdx::ui::PaintWindowPixels(
                top, RECT{0, 0, W, H},
                [](void*, uint32_t* px, int stride) {
                    for (int y = 0; y < H; ++y)
                        std::fill_n(reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(px) + y * stride), W,
                                    0xFF00A000u);
                },
                nullptr);
        --writers;
    });
    std::vector<uint32_t> shot(static_cast<size_t>(W) * H);
    int composed = 0, mixed = 0;
    while (writers > 0 || composed == 0) {
        ASSERT_TRUE(kdx::ui::ComposeWindowPixels(top, RECT{0, 0, W, H}, shot.data(), W * 4));
        ++composed;
        if (std::any_of(shot.begin(), shot.end(), [&](uint32_t p) { return p != shot[0]; })) ++mixed;
    }
    dcs.join();
    video.join();
    EXPECT_EQ(mixed, 0) << "of " << composed << " pictures composed";
}

TEST_F(PaintTest, DefaultFrameWithCaptionMatchesReference) {
    HWND top = Top(WS_OVERLAPPEDWINDOW, kWhite, 240, 120);
    SetWindowTextW(top, L"Frame");
    Pump();
    RECT wr, cr;
    GetWindowRect(top, &wr);
    GetClientRect(top, &cr);
    EXPECT_EQ(wr.right - wr.left - cr.right, 8);
    EXPECT_EQ(wr.bottom - wr.top - cr.bottom, 8 + 23);
    // The active caption has the active colour; a deactivated one the other.
    EXPECT_EQ(ColorOf(PixelAt(top, 60, 10)), GetSysColor(COLOR_ACTIVECAPTION));
    EXPECT_TRUE(MatchesReference(top, "default_frame"));
    SendMessageW(top, WM_NCACTIVATE, FALSE, 0);
    EXPECT_EQ(ColorOf(PixelAt(top, 60, 10)), GetSysColor(COLOR_INACTIVECAPTION));
}

TEST_F(PaintTest, ScrollingRepaintsTheAreaAndMovesChildrenWithoutARectangle) {
    HWND top = Top(WS_POPUP | WS_CLIPCHILDREN, kRed);
    HWND child = Painted::Create(WS_CHILD | WS_VISIBLE, 20, 20, 40, 30, top, kGreen);
    Pump();
    const RECT part{0, 0, 100, 50};
    ScrollWindow(top, 0, -10, &part, nullptr);
    RECT upd;
    ASSERT_TRUE(GetUpdateRect(top, &upd, FALSE));
    EXPECT_TRUE(EqualRect(&upd, &part));
    RECT r;
    GetWindowRect(child, &r);
    EXPECT_EQ(r.top, 60 + 20);  // a scroll rectangle leaves the children alone
    Pump();
    ScrollWindow(top, 5, -10, nullptr, nullptr);
    Pump();
    GetWindowRect(child, &r);
    EXPECT_EQ(r.left, 50 + 25);
    EXPECT_EQ(r.top, 60 + 10);
    EXPECT_EQ(ColorOf(PixelAt(top, 30, 45)), kRed);  // where the child was
    EXPECT_EQ(ColorOf(PixelAt(top, 30, 12)), kGreen);
}

TEST_F(PaintTest, UpdateWindowPaintsAtOnceAndResizingRepaints) {
    HWND top = Top(WS_POPUP, kRed);
    Pump();
    Painted::SetColor(top, kGreen);
    InvalidateRect(top, nullptr, FALSE);
    UpdateWindow(top);
    EXPECT_EQ(ColorOf(PixelAt(top, 5, 5)), kGreen);
    SetWindowPos(top, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    EXPECT_EQ(ColorOf(PixelAt(top, 290, 190)), kGreen);
}

}  // namespace
