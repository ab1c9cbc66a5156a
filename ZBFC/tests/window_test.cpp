// The window base (dispatch through WndProc, creation, subclassing, the
// destructor's detaching), the application object and the drawing wrappers
// and pictures, headless.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZBFC/ZBApp.h"
#include "ZBFC/ZBCaptionCtrl.h"
#include "ZBFC/ZBImageList.h"
#include "ZBFC/ZBShadowBorder.h"
#include "ZBFC/ZBWindow.h"
#include "ZBFC/tests/zbfc_test_support.h"
#include "platform/gdi/surface.h"

#include <cairo.h>
#include "tests/support/TestPaths.h"

namespace {
::testing::Environment* const kApp = ::testing::AddGlobalTestEnvironment(new zbtest::AppEnvironment);

// A window that answers every message with a value the test chooses and
// records what reached it.
class Probe : public ZBWindow {
public:
    Probe() {
        redraw_ = 1;
        borderWidth_ = 1;
    }
    ~Probe() override { ++destroyedObjects; }
    // Every message is logged before it is answered, so seen also holds the ones the object leaves
    // to others. Only WM_USER + 1 gets the test's answer; the rest return 0, which is not 1 and so
    // lets normal window handling go on.
    LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
        seen.push_back(message);
        if (message == WM_CREATE) return createAnswer;
        return message == WM_USER + 1 ? answer : 0;
    }
    int Sizable() const { return sizable_; }
    HWND Notify() const { return notifyWindow_; }
    std::vector<UINT> seen;
    LRESULT answer = 1;
    LRESULT createAnswer = 0;
    static inline int destroyedObjects = 0;
};

// A procedure replaced by SubClassWindow: counts and answers 77.
int g_replacedCalls = 0;
// Only WM_USER + 1 is counted. Other traffic, such as the messages of destruction, goes to
// DefWindowProcW, so g_replacedCalls changes only by what a test sends.
LRESULT CALLBACK Replaced(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER + 1) {
        ++g_replacedCalls;
        return 77;
    }
    return DefWindowProcW(h, m, w, l);
}

size_t Count(const std::vector<UINT>& v, UINT m) { return static_cast<size_t>(std::count(v.begin(), v.end(), m)); }
}  // namespace

TEST(ZBWindow, AnswerOfOneMeansHandledAndOthersGoOn) {
    HWND host = zbtest::MakeHost(10, 10, 400, 300);
    Probe p;
    ASSERT_TRUE(
        p.Create(0, L"ZBFCProbe", L"probe", WS_CHILD | WS_VISIBLE, 10, 20, 300, 200, host, nullptr, nullptr, nullptr));
    // Handled: the window procedure gives the system 0.
    p.answer = 1;
    // This 0 alone proves little, because DefWindowProcW also answers 0 to WM_USER + 1. The
    // subclassed window below tells the two paths apart, since its replaced procedure answers 77.
    EXPECT_EQ(SendMessageW(p.GetHwnd(), WM_USER + 1, 0, 0), 0);
    // Not handled (2 counts as not handled): on to DefWindowProcW (0 as well),
    // and, once subclassed, to the replaced procedure.
    HWND plain = CreateWindowExW(0, L"ZBFCProbe", L"", WS_CHILD, 0, 0, 10, 10, host, nullptr, nullptr, nullptr);
    // Replaced must be in place before SubClassWindow is called, because the procedure found at
    // that moment is the one that unhandled messages go on to.
    SetWindowLongPtrW(plain, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Replaced));
    Probe sub;
    ASSERT_TRUE(sub.SubClassWindow(plain));
    sub.answer = 2;
    // The counter is a global, so it is zeroed after the set-up and just before the message that
    // is to be counted.
    g_replacedCalls = 0;
    EXPECT_EQ(SendMessageW(plain, WM_USER + 1, 0, 0), 77);
    EXPECT_EQ(g_replacedCalls, 1);
    sub.answer = 1;
    // With answer 1 the message stops at the object: the sender gets 0 instead of 77, and the
    // count stays at 1 from the send before.
    EXPECT_EQ(SendMessageW(plain, WM_USER + 1, 0, 0), 0);
    EXPECT_EQ(g_replacedCalls, 1);
    // Destroying the host takes its child windows along while both Probe objects are still alive;
    // their destructors run afterwards, on handles that are already dead.
    DestroyWindow(host);
}

TEST(ZBWindow, CreateGivesOnlyWmCreateToTheObjectAndAlwaysAnswersZero) {
    HWND host = zbtest::MakeHost(10, 10, 400, 300);
    Probe p;
    p.createAnswer = -1;  // would fail creation if it reached the system
    ASSERT_TRUE(
        p.Create(0, L"ZBFCProbe", L"", WS_CHILD | WS_VISIBLE, 10, 20, 300, 200, host, nullptr, nullptr, nullptr));
    EXPECT_EQ(Count(p.seen, WM_CREATE), 1u);
    // Nothing between WM_CREATE and the return of CreateWindowExW reached it.
    EXPECT_EQ(Count(p.seen, WM_SIZE), 0u);
    // WM_NCCREATE comes before WM_CREATE, so this covers the messages ahead of it, as the WM_SIZE
    // check covers those behind it.
    EXPECT_EQ(Count(p.seen, WM_NCCREATE), 0u);
    // No separate notify window was passed in: the parent given to Create is the window the object
    // notifies.
    EXPECT_EQ(p.Notify(), host);
    // A control made with ZBRect (10, 20, 300, 200) is 300 x 200 at (10, 20).
    RECT rc{};
    GetWindowRect(p.GetHwnd(), &rc);
    POINT tl{rc.left, rc.top};
    // GetWindowRect answers in screen coordinates. The host stands at (10, 10), so the child's
    // corner is (20, 30) on the screen, and the conversion brings it back to the (10, 20) given to
    // Create.
    ScreenToClient(host, &tl);
    EXPECT_EQ(tl.x, 10);
    EXPECT_EQ(tl.y, 20);
    EXPECT_EQ(rc.right - rc.left, 300);
    EXPECT_EQ(rc.bottom - rc.top, 200);
    // A second Create of the same class succeeds too.
    Probe q;
    // The class name is registered by now, so Create must accept a class that already exists.
    EXPECT_TRUE(q.Create(0, L"ZBFCProbe", L"", WS_CHILD, 0, 0, 5, 5, host, nullptr, nullptr, nullptr));
    DestroyWindow(host);
}

TEST(ZBWindow, NcActivateNeverReachesTheDefaultProcedure) {
    Probe p;
    ASSERT_TRUE(
        p.Create(0, L"ZBFCProbe", L"top", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr));
    // While the window is not minimised the answer is the reverse of wParam: 0 gives 1, and 1
    // gives 0.
    EXPECT_EQ(SendMessageW(p.GetHwnd(), WM_NCACTIVATE, 0, 0), 1);
    EXPECT_EQ(SendMessageW(p.GetHwnd(), WM_NCACTIVATE, 1, 0), 0);
    ShowWindow(p.GetHwnd(), SW_MINIMIZE);
    // The same message that gave 1 above gives 0 once the window is minimised, so the state has to
    // change between the two sends.
    EXPECT_EQ(SendMessageW(p.GetHwnd(), WM_NCACTIVATE, 0, 0), 0);
}

TEST(ZBWindow, ModifyStyleTreatsTheThickFrameAsAFlag) {
    HWND host = zbtest::MakeHost(10, 10, 200, 200);
    Probe p;
    ASSERT_TRUE(p.Create(0, L"ZBFCProbe", L"", WS_CHILD | WS_BORDER, 0, 0, 50, 50, host, nullptr, nullptr, nullptr));
    // The style is read after creation, not taken from the Create arguments, because the system
    // may add bits of its own.
    const LONG before = GetWindowLongW(p.GetHwnd(), GWL_STYLE);
    p.ModifyStyle(0, WS_THICKFRAME);
    // Adding WS_THICKFRAME sets sizable_ and leaves the real window style as it was, which the
    // comparison with before shows.
    EXPECT_EQ(p.Sizable(), 1);
    EXPECT_EQ(GetWindowLongW(p.GetHwnd(), GWL_STYLE), before);
    // Both styles are removed in one call with different effects: WS_BORDER leaves the real style,
    // while sizable_ stays 1. Removing the thick frame through ModifyStyle does not clear the
    // flag.
    p.ModifyStyle(WS_THICKFRAME | WS_BORDER, 0);
    EXPECT_EQ(p.Sizable(), 1);
    EXPECT_EQ(GetWindowLongW(p.GetHwnd(), GWL_STYLE) & static_cast<LONG>(WS_BORDER), 0);
    DestroyWindow(host);
}

TEST(ZBWindow, WindowTextLimits) {
    HWND host = zbtest::MakeHost(10, 10, 200, 200);
    Probe p;
    ASSERT_TRUE(p.Create(0, L"ZBFCProbe", L"ABCDEFGH", WS_CHILD, 0, 0, 50, 50, host, nullptr, nullptr, nullptr));
    ZBString text;
    // The count includes the terminating null, so 5 leaves room for four characters, and the
    // return value is the number copied without the null.
    EXPECT_EQ(p.GetWindowTextW(text, 5), 4);
    EXPECT_TRUE(text == L"ABCD");
    ZBString twelve(L"ABCDEFGHIJKL");
    p.SetWindowTextW(twelve);
    wchar_t buffer[32] = {};
    // The overload without a count gives back eight of the twelve characters. The buffer has room
    // for 32, so the limit does not come from its size.
    p.GetWindowTextW(buffer);
    EXPECT_EQ(std::wstring(buffer), L"ABCDEFGH");
    DestroyWindow(host);
}

TEST(ZBWindow, DestroyingTheObjectDetachesThenDestroysItsWindow) {
    HWND host = zbtest::MakeHost(10, 10, 200, 200);
    auto* p = new Probe;
    ASSERT_TRUE(p->Create(0, L"ZBFCProbe", L"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, host, nullptr, nullptr, nullptr));
    // The handle is copied first, since the object cannot be asked for it after the delete.
    HWND hwnd = p->GetHwnd();
    delete p;  // WM_DESTROY and WM_NCDESTROY must not reach the dead object
    EXPECT_FALSE(IsWindow(hwnd));
    // A window destroyed by its parent leaves an object that can still go.
    auto* q = new Probe;
    ASSERT_TRUE(q->Create(0, L"ZBFCProbe", L"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, host, nullptr, nullptr, nullptr));
    HWND qh = q->GetHwnd();
    DestroyWindow(host);
    EXPECT_FALSE(IsWindow(qh));
    // A handle in the object therefore does not prove that the window exists; only IsWindow tells.
    EXPECT_EQ(q->GetHwnd(), qh);  // the member keeps the old handle
    // Here the object was still attached when its window died, so it did get WM_NCDESTROY, unlike
    // the object deleted first above.
    EXPECT_EQ(Count(q->seen, WM_NCDESTROY), 1u);
    delete q;
}

TEST(ZBApp, SharedObjectsAfterInitInstance) {
    EXPECT_DOUBLE_EQ(ZBApp::_dpiScale, 1.0);  // the null display answers 96 dpi
    EXPECT_DOUBLE_EQ(ZBApp::ComputeDpiScale(120, 120), 1.25);
    // Unequal axes fit their mean: (144 + 96) / 2 = 120, and 120 / 96 = 1.25.
    EXPECT_DOUBLE_EQ(ZBApp::ComputeDpiScale(144, 96), 1.25);
    EXPECT_DOUBLE_EQ(ZBApp::ComputeDpiScale(192, 192), 2.0);
    // 72 / 96 would be 0.75, but the scale does not go below 1.0.
    EXPECT_DOUBLE_EQ(ZBApp::ComputeDpiScale(72, 72), 1.0);
    ASSERT_NE(ZBApp::m_pCaptionFont, nullptr);
    LOGFONTW lf{};
    GetObjectW(ZBApp::m_pCaptionFont->GetHandle(), sizeof lf, &lf);
    // A positive lfHeight is the height of the character cell; a negative one would mean the
    // character height without internal leading.
    EXPECT_EQ(lf.lfHeight, 17);
    EXPECT_EQ(lf.lfWeight, 400);
    EXPECT_NE(ZBApp::m_pDlgFont, nullptr);
    EXPECT_NE(ZBApp::m_pMsDefultFont, nullptr);
    EXPECT_NE(ZBApp::m_dlg_static_brush, nullptr);
    EXPECT_EQ(ZBApp::m_dlg_brush, nullptr);
    EXPECT_EQ(ZBApp::m_dlg_edit_normal_brush, nullptr);
    // A new window's font is the icon-title font.
    Probe p;
    // The handles themselves are equal, so the window uses the shared font and not a copy with the
    // same looks.
    EXPECT_EQ(p.GetFont()->GetHandle(), ZBApp::m_pMsDefultFont->GetHandle());
    TEXTMETRICW tm = *ZBApp::GetGlobleTextMetric();
    tm.tmHeight = 21;
    ZBApp::SetGlobalTextMetric(&tm);
    EXPECT_EQ(ZBApp::m_textMetric.tmHeight, 21);
    GetObjectW(ZBApp::m_pCaptionFont->GetHandle(), sizeof lf, &lf);
    EXPECT_EQ(lf.lfHeight, 17);  // the caption font is not rebuilt
    // The metric is static and outlives this test, so it is left with height 17 and not with the
    // 21 used for the check.
    tm.tmHeight = 17;
    ZBApp::SetGlobalTextMetric(&tm);
    const ZBString path = ZBApp::GetAppPath();
    // This has to be an ASSERT: with an empty path the next line would index position -1.
    ASSERT_GT(path.Length(), 0);
    EXPECT_EQ(static_cast<const wchar_t*>(path)[path.Length() - 1], L'\\');
}

// ---- drawing ------------------------------------------------------------------------------------------
namespace {
// A DC drawing on an in-memory cairo image. It is filled with white at the start, so a test can
// take each pixel that is not 0xFFFFFF for something drawn.
struct Surface {
    cairo_surface_t* surface;
    HDC dc;
    Surface(int w, int h) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {
        dc = kdx::gdi::CreateDCForSurface(surface, {0, 0}, nullptr);
        ZBDC(dc).FillSolidRect(ZBRect(0, 0, w, h), 0xFFFFFF);
    }
    ~Surface() {
        // The DC goes before the surface it draws on.
        DeleteDC(dc);
        cairo_surface_destroy(surface);
    }
    // A COLORREF holds red in its lowest byte, so 0x0000FF is red and 0x00FF00 is green in the
    // checks below.
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

std::string FixturePng(const char* name) { return kdx_test::SourceDir() + "/ZBFC/res/images/" + name; }
// Widens byte by byte without decoding, so the path has to be plain ASCII.
std::wstring WidePath(const std::string& s) { return std::wstring(s.begin(), s.end()); }
}  // namespace

TEST(ZBPicture, LoadsOnceAndDrawsAtNaturalSizeWhenASideIsZero) {
    ZBPicture pic;
    EXPECT_TRUE(pic.Load(111, L"PNG", nullptr));  // the library's checked box
    EXPECT_EQ(pic.GetWidth(), 16);
    EXPECT_EQ(pic.GetHeight(), 16);
    // Once an image is held, a further Load is refused whether it names a resource or a file.
    EXPECT_FALSE(pic.Load(110, L"PNG", nullptr));  // keeps the first image
    EXPECT_FALSE(pic.Load(WidePath(FixturePng("110.png")).c_str()));

    Surface s(64, 64);
    // With a width of 0 the height of 40 is ignored too. The 16 x 16 image covers 10 to 25 on both
    // axes, so (12, 12) is inside it and (30, 40) is outside.
    pic.Draw(s.dc, 10, 10, 0, 40);                   // natural size
    EXPECT_EQ(s.At(12, 12), RGB(0x18, 0x83, 0xEB));  // the box, blue
    EXPECT_EQ(s.At(30, 40), 0xFFFFFFu);

    ZBPicture broken;
    // TRUE from Load with a path does not mean that a picture was decoded; a width of 0 is what
    // shows it. A missing resource, by contrast, is refused at once.
    EXPECT_TRUE(broken.Load(L"/nonexistent/picture.png"));  // kept, measures 0
    EXPECT_EQ(broken.GetWidth(), 0);
    ZBPicture missing;
    EXPECT_FALSE(missing.Load(999, L"PNG", nullptr));
    unsigned char junk[4] = {1, 2, 3, 4};
    ZBPicture fromBytes;
    EXPECT_FALSE(fromBytes.Load(junk, 0));
    // Four undecodable bytes are accepted where a length of 0 was refused. That the second call
    // succeeds also shows that a refused Load leaves the object free for another.
    EXPECT_TRUE(fromBytes.Load(junk, 4));
    EXPECT_EQ(fromBytes.GetWidth(), 0);
}

TEST(ZBImageList, IdsAreTakenOnce) {
    ZBImageList list;
    const std::wstring path = WidePath(FixturePng("124.png"));
    EXPECT_EQ(list.AddImage(5, path.c_str()), 5);
    EXPECT_EQ(list.AddImage(5, path.c_str()), -1);
    EXPECT_EQ(list.GetImage(6), nullptr);
    // An image that cannot be loaded gives the same -1 as a taken id, and leaves no entry behind
    // under that id.
    EXPECT_EQ(list.AddImage(1, 999, nullptr), -1);
    EXPECT_EQ(list.GetImage(1), nullptr);
    EXPECT_EQ(list.AddImage(2, 125, nullptr), 2);
    EXPECT_EQ(list.GetImage(2)->GetWidth(), 12);
}

TEST(ZBDC, TextHelpers) {
    Surface s(300, 200);
    ZBDC dc(s.dc);
    HGDIOBJ old = dc.SelectObject(ZBApp::m_pMsDefultFont);
    const wchar_t* text = L"门禁 station";
    // A length of -1 means up to the terminating null, here 10 characters, two of them Chinese.
    EXPECT_EQ(dc.GetTextExtent(text, -1).cx, dc.GetTextExtent(text, static_cast<int>(wcslen(text))).cx);
    // Starts at (-1, -1) so that a MoveToEx that failed to write the old position would be
    // noticed.
    ZBPoint previous(-1, -1);
    dc.MoveToEx(5, 6, nullptr);
    dc.MoveToEx(7, 8, &previous);
    EXPECT_EQ(previous.x, 5);
    EXPECT_EQ(previous.y, 6);
    // A text that fits draws one line; a long one wraps below it.
    ZBRect box(0, 0, 300, 200);
    dc.DrawMultiText(const_cast<wchar_t*>(L"short"), box, 2);
    // The scan runs from top to bottom and so ends with the lowest row that has ink; -1 remains if
    // nothing was drawn.
    int lastInk = -1;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            if (s.At(x, y) != 0xFFFFFFu) lastInk = y;
    EXPECT_GT(lastInk, 0);
    EXPECT_LT(lastInk, 20);
    // Wipes the first text, whose ink would otherwise count in the second scan.
    dc.FillSolidRect(ZBRect(0, 0, 300, 200), 0xFFFFFF);
    ZBRect narrow(0, 0, 60, 200);
    // The first word alone has 26 letters without a space, more than fits in 60 pixels, so
    // wrapping at spaces would not be enough.
    dc.DrawMultiText(const_cast<wchar_t*>(L"abcdefghijklmnopqrstuvwxyz abcdefghijklmnop"), narrow, 2);
    lastInk = -1;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 60; ++x)
            if (s.At(x, y) != 0xFFFFFFu) lastInk = y;
    EXPECT_GT(lastInk, 30);  // three lines or more
    dc.SelectObject(old);
}

TEST(ZBCaptionCtrl, BarWidthFollowsTheText) {
    Surface s(600, 100);
    ZBDC dc(s.dc);
    // Measure the caption font's texts to find ones 20 and 140 pixels wide.
    ZBFont font(17, 0, FW_HEAVY, L"Terminal");
    HGDIOBJ old = dc.SelectObject(&font);
    // longText grows until its width plus 20 passes 150, so it ends at 131 pixels or more, just
    // beyond where the minimum bar width applies.
    std::wstring shortText = L"ab", longText;
    while (dc.GetTextExtent(longText.c_str(), -1).cx + 20 <= 150) longText += L'x';
    const int longWidth = dc.GetTextExtent(longText.c_str(), -1).cx;
    const int shortWidth = dc.GetTextExtent(shortText.c_str(), -1).cx;
    dc.SelectObject(old);
    font.DeleteObject();

    ZBRect r(10, 10, 500, 60);
    // The rectangle is input and output: it goes in 490 wide and 50 high and comes back as the bar
    // that was drawn, 150 by 3.
    ZBCaptionCtrl::Draw(s.dc, r, shortText.c_str(), 0x0000FF);
    EXPECT_EQ(r.Width(), 150);
    EXPECT_EQ(r.Height(), 3);
    EXPECT_EQ(s.At(r.left + 1, r.top + 1), 0x0000FFu);
    // Confirms that the short text is in the range of the minimum width, so the 150 above is not a
    // measured width.
    ASSERT_LE(shortWidth + 20, 150);
    ZBRect wide(10, 10, 500, 60);
    ZBCaptionCtrl::Draw(s.dc, wide, longText.c_str(), 0x00FF00);
    // Past the minimum the bar is the text plus 50, so a text of 131 pixels gives a bar of 181.
    EXPECT_EQ(wide.Width(), longWidth + 50);
}

TEST(ZBShadowBorder, CornersAtNaturalSizeAndEdgesStretched) {
    Surface s(200, 150);
    ZBShadowBorder border;
    border.Draw(s.dc, 0, 0, 200, 150);  // before Create: nothing
    EXPECT_EQ(s.At(0, 0), 0xFFFFFFu);
    EXPECT_EQ(border.Create(), 1);
    ZBRect r(0, 0, 200, 150);
    border.Draw(s.dc, r);
    // The pieces shade the edges and leave the middle alone.
    EXPECT_NE(s.At(100, 14), 0xFFFFFFu);   // top edge
    // Row 137 is 12 pixels in from the last row, 149, just as column 187 is from the last column,
    // 199.
    EXPECT_NE(s.At(100, 137), 0xFFFFFFu);  // bottom edge
    EXPECT_NE(s.At(12, 75), 0xFFFFFFu);    // left edge
    EXPECT_NE(s.At(187, 75), 0xFFFFFFu);   // right edge
    EXPECT_EQ(s.At(100, 75), 0xFFFFFFu);
    border.Release();
}
