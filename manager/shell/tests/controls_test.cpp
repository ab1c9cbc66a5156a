// The image button and the colour check box on the headless display.
#include <gtest/gtest.h>

#include "common/CLanguage.h"
#include "manager/shell/FrameMessages.h"
#include "manager/shell/ManagerResource.h"
#include "manager/shell/TestCommands.h"
#include "manager/shell/ImageBtn.h"
#include "platform/base/codepage.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/tests/headless.h"
#include "platform/ui/winuser_menu.h"
#include "tests/support/TestPaths.h"

namespace {

const std::wstring kSmall = kdx::Utf8ToWide(kdx_test::SourceDir() + "/ZBFC/res/images/110.png");  // 16 x 16
const std::wstring kLarge = kdx::Utf8ToWide(kdx_test::SourceDir() + "/ZBFC/res/images/112.png");  // 142 x 142

// A framework window as the controls' parent (owner drawing reaches the
// button through it), recording the messages it gets.
struct Host : CWnd {
    struct Entry {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Entry> log;
    HWND parent = nullptr;
    Host() {
        CreateEx(0, L"ControlsHost", WS_POPUP | WS_VISIBLE, 0, 0, 300, 120, nullptr);
        parent = m_hWnd;
    }
    ~Host() override { DestroyWindow(); }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_COMMAND || msg == WM_COLORCHECK_CLICKED) log.push_back({msg, wParam, lParam});
        if (msg == WM_NOTIFY) log.push_back({msg, wParam, static_cast<LPARAM>(reinterpret_cast<NMHDR*>(lParam)->code)});
        return CWnd::WindowProc(msg, wParam, lParam);
    }
    std::vector<Entry> Of(UINT msg) const {
        std::vector<Entry> out;
        for (const Entry& e : log)
            if (e.msg == msg) out.push_back(e);
        return out;
    }
    std::vector<Entry> Commands() const { return Of(WM_COMMAND); }
};

// Pixels of the parent (as shown) with exactly this colour inside rect.
int CountColour(HWND top, const RECT& rect, COLORREF colour) {
    int n = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            if (uitest::ColorOf(uitest::PixelAt(top, x, y)) == colour) ++n;
    return n;
}

TEST(ImageBtn, DoubleClickCountsAsTwoClicks) {
    Host host;
    CImageBtn button;
    ASSERT_TRUE(button.Create(L"Query", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 110, 40), &host, 1234));
    EXPECT_TRUE(button.GetStyle() & BS_OWNERDRAW);
    const LPARAM at = MAKELPARAM(20, 10);
    button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    EXPECT_EQ(button.m_pressed, 1);
    button.SendMessage(WM_LBUTTONUP, 0, at);
    button.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    uitest::Pump();
    button.SendMessage(WM_LBUTTONUP, 0, at);
    uitest::Pump();
    int clicks = 0;
    for (const auto& e : host.Commands())
        if (LOWORD(e.wParam) == 1234 && HIWORD(e.wParam) == BN_CLICKED) ++clicks;
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(button.m_pressed, 0);
}

// The test hook's clicks on one spot, one verb after another, are single
// clicks: a tree that acts on a click would otherwise see the second as the
// second half of a double click and ignore it (the station's properties
// stayed hidden after a page was opened again and the station clicked).
TEST(TestHookClicks, TwoVerbsClickingOneSpotAreTwoClicksNotADoubleClick) {
    Host host;
    HWND tree = ::CreateWindowExW(0, WC_TREEVIEWW, L"", WS_CHILD | WS_VISIBLE, 10, 10, 200, 80, host.parent,
                                  reinterpret_cast<HMENU>(77), nullptr, nullptr);
    ASSERT_TRUE(tree);
    TVINSERTSTRUCTW ins{};
    ins.hParent = TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = const_cast<LPWSTR>(L"Gate");
    RECT row{};
    *reinterpret_cast<HTREEITEM*>(&row) =
        reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
    ASSERT_TRUE(::SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&row)));
    POINT at{(row.left + row.right) / 2, (row.top + row.bottom) / 2};
    ::ClientToScreen(tree, &at);
    const auto count = [&](UINT code) {
        int n = 0;
        for (const auto& e : host.Of(WM_NOTIFY)) n += static_cast<UINT>(e.lParam) == code;
        return n;
    };
    // What two raw clicks in quick succession are: a click and a double click.
    uitest::Click(at);
    uitest::Click(at);
    uitest::Pump();
    ASSERT_EQ(count(NM_DBLCLK), 1) << "the display no longer makes double clicks; this test shows nothing";
    host.log.clear();
    for (int i = 0; i < 3; ++i) {
        kdxtest::ClickAtScreen(at);
        uitest::Pump();
    }
    EXPECT_EQ(count(NM_CLICK), 3);
    EXPECT_EQ(count(NM_DBLCLK), 0);
    ::DestroyWindow(tree);
}

TEST(ImageBtn, FirstPictureStaysAndDisabledTextIsGrey) {
    Host host;
    CImageBtn button;
    ASSERT_TRUE(button.Create(L"Export", WS_CHILD | WS_VISIBLE, CRect(10, 10, 150, 50), &host, 7));
    // The second picture is not taken: with the 142-pixel one the text would
    // start beyond the button's right edge and no red would show.
    button.SetImage(kSmall.c_str());
    button.SetImage(kLarge.c_str());
    ASSERT_TRUE(button.HasPicture());
    button.m_backColor = 0xFFFFFF;
    button.m_textColor = 0x0000FF;  // red
    const RECT inside{10, 10, 150, 50};

    button.Repaint();
    uitest::Pump();
    EXPECT_GT(CountColour(host.parent, inside, RGB(255, 0, 0)), 0);
    EXPECT_EQ(CountColour(host.parent, inside, 0x7F7F7F), 0);

    button.EnableWindow(FALSE);
    button.Repaint();
    uitest::Pump();
    EXPECT_EQ(CountColour(host.parent, inside, RGB(255, 0, 0)), 0);
    EXPECT_GT(CountColour(host.parent, inside, 0x7F7F7F), 0);
}

TEST(ImageBtn, PictureLayout) {
    // A 16 x 16 picture beside 40 pixels of text in a 140 x 40 button.
    CImageBtn::Layout l = CImageBtn::ComputeLayout(140, 40, 16, 16, 40, true);
    EXPECT_EQ(l.picture.left, (140 - 40 - 40) / 2);
    EXPECT_EQ(l.picture.top, 12);
    EXPECT_EQ(l.textLeft, l.picture.left + 5 + 16);
    EXPECT_FALSE(l.centreText);
    // Without text the picture is centred.
    l = CImageBtn::ComputeLayout(140, 40, 16, 16, 0, false);
    EXPECT_EQ(l.picture.left, 62);
    // Taller and wider than the button: drawn 2 pixels smaller, inside it.
    l = CImageBtn::ComputeLayout(100, 30, 120, 344, 0, false);
    EXPECT_EQ(l.picture.bottom - l.picture.top, 28);
    EXPECT_EQ(l.picture.right - l.picture.left, 98);
    EXPECT_EQ(l.picture.top, 1);
    // No picture: nothing to place, the text is centred.
    EXPECT_TRUE(CImageBtn::ComputeLayout(100, 30, 0, 0, 10, true).centreText);
}

TEST(ColorCheckBox, ClicksToggleAndTellTheParent) {
    Host host;
    CColorCheckBox box;
    ASSERT_TRUE(box.Create(L"Remember", WS_CHILD | WS_VISIBLE, CRect(10, 60, 150, 80), &host, 1413));
    EXPECT_TRUE(box.GetStyle() & SS_NOTIFY);
    box.SetImages(kLarge.c_str(), kSmall.c_str());
    for (int i = 0; i < 2; ++i) box.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    uitest::Pump();
    const auto posted = host.Of(WM_COLORCHECK_CLICKED);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].wParam, 1413u);
    EXPECT_EQ(posted[0].lParam, 1);
    EXPECT_EQ(posted[1].lParam, 0);
    EXPECT_EQ(box.GetCheck(), 0);
}

// A skin without the two pictures (the tree ships none): the standard box
// is drawn, white inside, with its tick only when checked.
TEST(ColorCheckBox, WithoutPicturesTheStandardBoxShowsTheState) {
    Host host;
    CColorCheckBox box;
    ASSERT_TRUE(box.Create(L"Remember", WS_CHILD | WS_VISIBLE, CRect(10, 60, 150, 80), &host, 1414));
    box.SetImages(L"/nonexistent/on.png", L"/nonexistent/off.png");
    const RECT boxArea{10, 60, 28, 80};
    const COLORREF inside = GetSysColor(COLOR_WINDOW), tick = GetSysColor(COLOR_WINDOWTEXT);
    box.SetCheck(0);
    uitest::Pump();
    EXPECT_GE(CountColour(host.parent, boxArea, inside), 60) << "the box's inside";
    const int tickOff = CountColour(host.parent, boxArea, tick);
    box.SetCheck(1);
    uitest::Pump();
    EXPECT_GE(CountColour(host.parent, boxArea, tick), tickOff + 15) << "the tick";
}

}  // namespace

namespace {

TEST(ClientMenus, WithoutALanguageFileTheMenuResourceGivesTheTexts) {
    CLanguage* lang = CLanguage::instance();
    ASSERT_FALSE(lang->IsLanguageLoaded());
    HMENU bar = CreateMenu();
    HMENU system = CreatePopupMenu();
    AppendMenuW(system, MF_STRING, ID_RELOGIN_CMD, L"relogin");
    AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(system, MF_STRING, ID_APP_EXIT_KDX, L"exit");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(system), L"system");
    HMENU help = CreatePopupMenu();
    AppendMenuW(help, MF_STRING, ID_ABOUT_CMD, L"about");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), L"help");

    lang->TranslateMenu(bar, IDR_MAINFRAME);
    auto text = [](HMENU m, UINT item, UINT flags) {
        wchar_t buf[64] = {};
        GetMenuStringW(m, item, buf, 64, flags);
        return std::wstring(buf);
    };
    EXPECT_EQ(text(bar, 0, MF_BYPOSITION), L"系统(&S)");
    EXPECT_EQ(text(bar, 1, MF_BYPOSITION), L"视图(&V)") << "the resource's second menu";
    EXPECT_EQ(text(bar, ID_RELOGIN_CMD, MF_BYCOMMAND), L"重新登录(&L)");
    EXPECT_EQ(text(bar, ID_APP_EXIT_KDX, MF_BYCOMMAND), L"退出");
    EXPECT_EQ(text(bar, ID_ABOUT_CMD, MF_BYCOMMAND), L"关于");
    DestroyMenu(bar);
}

}  // namespace
