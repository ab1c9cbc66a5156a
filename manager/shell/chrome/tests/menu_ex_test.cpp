// The owner-drawn context menu: copying a menu resource (plain top level,
// owner-drawn popups keeping their check and gray states), item sizes,
// refreshing after a translation with the commands still working, the
// drawn look (selection box, check box, separators, grayed items), and
// leaving other owners' items alone.
//
// Sections: fixture / copying and sizes / translation / look
#include "manager/shell/chrome/MenuEx.h"

#include "manager/shell/chrome/tests/chrome_test_support.h"

namespace {

CWinApp theApp(L"ChromeMenuExTest");

using uitest::Painted;

// ---- fixture ----------------------------------------------------------------------------------------------
// 178 "Device": 0 &Connect\tCtrl+C (100)  1 &Record (101, checked)  2 separator
// 3 &Delete (102, grayed)  4 &Locked (103, checked, grayed)  5 &Stream > [&Main stream (110), &Sub stream (111)]
struct ChromeContextMenu : ::testing::Test {
    HWND owner = nullptr;

    void SetUp() override {
        Painted::Reset();
        owner = Painted::Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300);
        SetFocus(owner);
        uitest::Pump();
        // What a pane does with its context menu's owner messages.
        Painted::Handler() = [](HWND, UINT m, WPARAM, LPARAM l, LRESULT* r) {
            if (m == WM_MEASUREITEM) {
                CMenuEx::MeasureMenuItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(l));
                *r = TRUE;
                return true;
            }
            if (m == WM_DRAWITEM) {
                *r = CMenu::DispatchOwnerDraw(m, l);
                return true;
            }
            return false;
        };
    }
    void TearDown() override {
        DestroyWindow(owner);
        uitest::Pump();
        Painted::Reset();
    }
};

MENUITEMINFOW Info(HMENU menu, UINT pos) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_ID | MIIM_STATE;
    GetMenuItemInfoW(menu, pos, TRUE, &info);
    return info;
}

bool OwnerDrawn(HMENU menu, UINT pos) { return Info(menu, pos).fType & MFT_OWNERDRAW; }

// ---- copying and sizes -----------------------------------------------------------------------------------------
TEST_F(ChromeContextMenu, TopLevelStaysPlainAndPopupsAreOwnerDrawnFromTheStart) {
    CMenuEx menu;
    EXPECT_FALSE(menu.LoadMenu(4711));
    ASSERT_TRUE(menu.LoadMenu(178));
    menu.m_popup = TRUE;  // set after loading: the top level stays plain
    ASSERT_EQ(menu.GetRecordCount(), 2);
    for (UINT pos : {0u, 1u}) {
        EXPECT_FALSE(OwnerDrawn(menu, pos));
        EXPECT_EQ(menu.GetRecord(static_cast<int>(pos))->id, 0xFFFFFFFFu);
        EXPECT_TRUE(menu.GetRecord(static_cast<int>(pos))->hasSubMenu);
    }

    CMenuEx* device = menu.GetSubMenuEx(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(GetSubMenu(menu, 0), device->m_hMenu);
    ASSERT_EQ(device->GetRecordCount(), 6);
    for (UINT pos = 0; pos < 6; ++pos) {
        SCOPED_TRACE(pos);
        const MENUITEMINFOW info = Info(*device, pos);
        EXPECT_TRUE(info.fType & MFT_OWNERDRAW);
        EXPECT_EQ(info.dwItemData, reinterpret_cast<ULONG_PTR>(device->GetRecord(static_cast<int>(pos))));
    }
    EXPECT_TRUE(GetMenuState(*device, 1, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(*device, 3, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_EQ(device->GetRecord(0)->text, L"&Connect\tCtrl+C");
    EXPECT_EQ(device->GetRecord(2)->id, 0u);
    EXPECT_EQ(GetMenuItemID(*device, 0), 100u);
    CMenuEx* stream = device->GetSubMenuEx(5);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(OwnerDrawn(*stream, 1));
    EXPECT_EQ(GetMenuItemID(*stream, 1), 111u);

    // Sizes: items get the 20-pixel icon box added, separators are 10 high.
    struct Case {
        int pos;
        UINT width, height;
    };
    const tagMENUITEM* connect = device->GetRecord(0);
    const tagMENUITEM* streamItem = device->GetRecord(5);
    EXPECT_GT(connect->width, 10);
    const Case cases[] = {{0, static_cast<UINT>(connect->width + 20), 22},
                          {2, 0, 10},  // (the window layer shows separators 9 high)
                          {5, static_cast<UINT>(streamItem->width + 20), 22}};
    for (const Case& c : cases) {
        MEASUREITEMSTRUCT mis{};
        mis.CtlType = ODT_MENU;
        mis.itemData = reinterpret_cast<ULONG_PTR>(device->GetRecord(c.pos));
        CMenuEx::MeasureMenuItem(&mis);
        EXPECT_EQ(mis.itemWidth, c.width) << c.pos;
        EXPECT_EQ(mis.itemHeight, c.height) << c.pos;
    }
    // Somebody else's item is not measured.
    MEASUREITEMSTRUCT foreign{};
    foreign.CtlType = ODT_MENU;
    foreign.itemData = 0xABC;
    foreign.itemHeight = 7;
    CMenuEx::MeasureMenuItem(&foreign);
    EXPECT_EQ(foreign.itemHeight, 7u);
    EXPECT_EQ(foreign.itemWidth, 0u);

    // Destroying frees the sub-menus with the menu.
    HMENU top = menu, sub = *device;
    menu.DestroyMenu();
    EXPECT_FALSE(IsMenu(top));
    EXPECT_FALSE(IsMenu(sub));
    EXPECT_EQ(menu.GetRecordCount(), 0);
}

// ---- translation -----------------------------------------------------------------------------------------------
TEST_F(ChromeContextMenu, InitPopupTakesTranslatedTextsAndCommandsStillWork) {
    CMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(178));
    menu.m_popup = TRUE;
    CMenuEx* device = menu.GetSubMenuEx(0);
    const int widthBefore = device->GetRecord(0)->width;
    // A translation sets texts only; an older one rewrites items as plain strings.
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    wchar_t longer[] = L"&Connect to the door station now\tCtrl+C";
    info.dwTypeData = longer;
    SetMenuItemInfoW(*device, 0, TRUE, &info);
    ModifyMenuW(*device, 1, MF_BYPOSITION | MF_STRING | MF_CHECKED, 101, L"Re&cord locally");
    EXPECT_FALSE(OwnerDrawn(*device, 1));

    CMenuEx::InitPopup(device);
    CMenuEx::InitPopup(nullptr);  // not a CMenuEx: nothing
    EXPECT_EQ(device->GetRecord(0)->text, longer);
    EXPECT_GT(device->GetRecord(0)->width, widthBefore);
    EXPECT_EQ(device->GetRecord(1)->text, L"Re&cord locally");
    EXPECT_EQ(device->GetRecordCount(), 6);
    for (UINT pos = 0; pos < 6; ++pos) EXPECT_TRUE(OwnerDrawn(*device, pos)) << pos;
    EXPECT_EQ(Info(*device, 1).dwItemData, reinterpret_cast<ULONG_PTR>(device->GetRecord(1)));

    // A pane deletes what does not apply; a refresh drops the surplus records.
    device->DeleteMenu(3, MF_BYPOSITION);
    CMenuEx::InitPopup(device);
    EXPECT_EQ(device->GetRecordCount(), 5);

    uitest::Type(VK_DOWN);
    uitest::Type(VK_DOWN);
    uitest::Type(VK_RETURN);
    EXPECT_EQ(TrackPopupMenu(*device, TPM_RETURNCMD | TPM_RIGHTBUTTON, 300, 200, 0, owner, nullptr), 101);
}

// ---- look --------------------------------------------------------------------------------------------------------
TEST_F(ChromeContextMenu, DrawsSelectionCheckBoxesAndGrayedItems) {
    CMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(178));
    CMenuEx* device = menu.GetSubMenuEx(0);
    ::testing::AssertionResult looks = ::testing::AssertionFailure() << "never drawn";
    COLORREF selectedFill = 0, recordBox = 0, lockedFill = 0, separator = 0;
    const auto pixel = [](HWND popup, POINT screen) {
        RECT wr;
        GetWindowRect(popup, &wr);
        return uitest::ColorOf(uitest::PixelAt(popup, screen.x - wr.left, screen.y - wr.top));
    };
    auto& base = Painted::Handler();
    const auto forward = base;
    base = [&](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT* r) {
        if (m == WM_MENUSELECT && LOWORD(w) == 100) {
            HWND popup = FindWindowW(L"#32768", nullptr);
            RECT rc;
            GetMenuItemRect(nullptr, *device, 0, &rc);
            selectedFill = pixel(popup, POINT{rc.right - 4, rc.bottom - 4});
            GetMenuItemRect(nullptr, *device, 1, &rc);
            recordBox = pixel(popup, POINT{rc.left + 3, rc.top + 3});
            GetMenuItemRect(nullptr, *device, 2, &rc);
            separator = pixel(popup, POINT{rc.left + 40, (rc.top + rc.bottom) / 2 - 1});
            looks = uitest::MatchesReference(popup, "menu_ex_popup");
        }
        if (m == WM_MENUSELECT && LOWORD(w) == 103) {
            HWND popup = FindWindowW(L"#32768", nullptr);
            RECT rc;
            GetMenuItemRect(nullptr, *device, 4, &rc);
            lockedFill = pixel(popup, POINT{rc.right - 4, rc.bottom - 4});
            uitest::Type(VK_ESCAPE);
        }
        return forward(h, m, w, l, r);
    };
    // Connect, Record, Delete (grayed, highlighted but not boxed), Locked.
    for (UINT vk : {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN}) uitest::Type(vk);
    TrackPopupMenu(*device, TPM_RETURNCMD, 300, 200, 0, owner, nullptr);
    base = forward;
    EXPECT_TRUE(looks);
    EXPECT_EQ(selectedFill, 0xFDDCC8u);
    EXPECT_EQ(recordBox, 0xFDDCC8u);
    EXPECT_EQ(separator, 0xB8C2C5u);
    EXPECT_EQ(lockedFill, 0xFBE7E7u) << "a selected grayed item gets no selection box";
}

}  // namespace
