// CMenu: loading from the program's resources, the permanent and temporary
// handle maps, ownership of the handle, and an owner-drawn menu class that
// gets its measuring and drawing through the handle map while it is tracked.
#include <gtest/gtest.h>

#include <vector>

#include "platform/mfc/CMenu.h"
#include "platform/mfc/CWnd.h"
#include "platform/ui/input_injection.h"

namespace {

void Pump() {
    MSG m;
    for (int n = 0; n < 100000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++n) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

TEST(CMenu, LoadsTheTrayMenuAndMapsHandles) {
    HMENU kept = nullptr;
    {
        CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(129));
        kept = menu.m_hMenu;
        EXPECT_EQ(CMenu::FromHandlePermanent(kept), &menu);
        EXPECT_EQ(CMenu::FromHandle(kept), &menu);

        CMenu* popup = menu.GetSubMenu(0);
        ASSERT_NE(popup, nullptr);
        // Nobody attached the pop-up: a temporary object, the same on each call.
        EXPECT_EQ(CMenu::FromHandlePermanent(popup->m_hMenu), nullptr);
        EXPECT_EQ(menu.GetSubMenu(0), popup);
        EXPECT_EQ(popup->GetMenuItemCount(), 5u);
        EXPECT_EQ(popup->GetMenuItemID(4), 32772u);
        CString text;
        EXPECT_EQ(popup->GetMenuString(32777, text, MF_BYCOMMAND), 16);
        EXPECT_EQ(text, L"&Storage service");
        EXPECT_EQ(popup->CheckMenuItem(32775, MF_CHECKED), static_cast<UINT>(MF_UNCHECKED));
        EXPECT_EQ(popup->GetMenuState(32775, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
        EXPECT_TRUE(popup->DeleteMenu(1, MF_BYPOSITION));
        EXPECT_EQ(popup->GetMenuItemCount(), 4u);
        CMenu::DeleteTempMap();  // the menu itself stays
        EXPECT_TRUE(IsMenu(GetSubMenu(kept, 0)));
        EXPECT_EQ(menu.GetSubMenu(5), nullptr);
    }
    // The destructor destroyed the attached menu with its pop-up.
    EXPECT_FALSE(IsMenu(kept));
    EXPECT_EQ(CMenu::FromHandlePermanent(kept), nullptr);

    CMenu other;
    EXPECT_FALSE(other.LoadMenu(4711));
    ASSERT_TRUE(other.CreatePopupMenu());
    EXPECT_FALSE(other.Attach(CreateMenu())) << "one handle per object";
    HMENU h = other.Detach();
    EXPECT_EQ(CMenu::FromHandlePermanent(h), nullptr);
    EXPECT_TRUE(IsMenu(h));  // detached: the caller's again
    DestroyMenu(h);
}

// The operator client's kind of menu: owner-drawn items, drawn by the object.
struct DrawnMenu : CMenu {
    std::vector<UINT> drawn, measured;
    void DrawItem(LPDRAWITEMSTRUCT dis) override {
        drawn.push_back(dis->itemID);
        FillRect(dis->hDC, &dis->rcItem,
                 GetSysColorBrush((dis->itemState & ODS_SELECTED) ? COLOR_HIGHLIGHT : COLOR_MENU));
    }
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override {
        measured.push_back(mis->itemID);
        mis->itemWidth = 120;
        mis->itemHeight = 24;
    }
};

struct Owner : CWnd {
    std::vector<WPARAM> commands;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if ((message == WM_DRAWITEM || message == WM_MEASUREITEM) && CMenu::DispatchOwnerDraw(message, lParam))
            return TRUE;
        return CWnd::WindowProc(message, wParam, lParam);
    }
    BOOL OnCommand(WPARAM wParam, LPARAM) override {
        commands.push_back(wParam);
        return TRUE;
    }
};

TEST(CMenu, OwnerDrawnItemsReachTheAttachedObject) {
    Owner owner;
    ASSERT_TRUE(owner.CreateEx(0, L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200, nullptr));
    SetFocus(owner.m_hWnd);
    Pump();
    DrawnMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_OWNERDRAW, 501, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(1)));
    menu.AppendMenu(MF_OWNERDRAW, 502, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(2)));
    for (UINT vk : {VK_DOWN, VK_DOWN}) {
        kdx::ui::InjectKey(vk, true);
        kdx::ui::InjectKey(vk, false);
    }
    kdx::ui::InjectKey(VK_RETURN, true);
    kdx::ui::InjectKey(VK_RETURN, false);
    EXPECT_TRUE(menu.TrackPopupMenu(TPM_RIGHTBUTTON, 200, 150, &owner));
    Pump();
    EXPECT_EQ(menu.measured, (std::vector<UINT>{501, 502}));
    ASSERT_FALSE(menu.drawn.empty());
    EXPECT_EQ(menu.drawn.front(), 501u);
    EXPECT_EQ(owner.commands, (std::vector<WPARAM>{502}));
    owner.DestroyWindow();
}

}  // namespace
