// The tree: items by handle, levels, visibility, expansion and check boxes by
// the mouse, the click messages, and wheel scrolling with its animation, on
// the headless display against reference pictures.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ZBFC/ZBTreeCtrl.h"
#include "ZBFC/tests/zbfc_test_support.h"
#include "platform/ui/winuser_controls.h"
#include "tests/support/TestPaths.h"

namespace {
::testing::Environment* const kApp = ::testing::AddGlobalTestEnvironment(new zbtest::AppEnvironment);

// The client derives its navigation tree: so do the tests.
class NavTree : public ZBTreeCtrl {
public:
    // With override this compiles only while the base destructor is virtual, which deleting a
    // derived tree through a base pointer relies on.
    ~NavTree() override {}
    using ZBTreeCtrl::firstVisible_;
    using ZBTreeCtrl::itemArea_;
    using ZBTreeCtrl::rowsPerStep_;
    using ZBTreeCtrl::vShown_;
    // Client y of a row's top edge. With firstVisible_ at 10, row 12 starts 40 pixels below the
    // top of the item area. The 20 is the row height the tests rely on, so a test that changes the
    // height has to restore it before clicking.
    int RowTop(int visibleRow) const { return itemArea_.top + (visibleRow - firstVisible_) * 20; }
};

// Owns the host window and the tree inside it. The tree sits 10 pixels in from each side, so a
// pixel of the tree is found in the host at its coordinates plus 10.
struct Scene {
    HWND host;
    std::unique_ptr<NavTree> tree = std::make_unique<NavTree>();
    Scene(int w = 260, int h = 300) {
        host = zbtest::MakeHost(40, 40, w + 20, h + 20);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return from the function with a
        // value and cannot be used in a constructor.
        EXPECT_TRUE(tree->Create(0, nullptr, L"", WS_CHILD | WS_VISIBLE, ZBRect(10, 10, w, h), host));
        uitest::Pump();
    }
    ~Scene() {
        // The tree goes first, while its parent window still exists. Left to the member's own
        // destructor, it would be deleted only after DestroyWindow had taken the child window
        // away.
        tree.reset();
        DestroyWindow(host);
    }
    HWND hwnd() const { return tree->GetHwnd(); }
    // Clicks at x of the row of a visible item.
    void Click(unsigned long item, int x) {
        // The item must be visible: a hidden one has index -1 and the click would land above row
        // 0. Adding 10 aims at the middle of a 20-pixel row.
        zbtest::ClickAt(hwnd(), x, tree->RowTop(tree->GetVisibleIndex(item)) + 10);
    }
};

std::wstring ImagePath(int id) {
    const std::string p = kdx_test::SourceDir() + "/ZBFC/res/images/" + std::to_string(id) + ".png";
    return std::wstring(p.begin(), p.end());
}
}  // namespace

TEST(ZBTreeCtrl, HandlesLevelsAndVisibility) {
    Scene s;
    // Parent 0 stands for the root. InsertItem returns the new item's handle, which is not 0; an
    // unknown parent, as in the next insertion, gives 0 and adds nothing.
    const unsigned long site = s.tree->InsertItem(0, L"Site", -1, 7);
    ASSERT_NE(site, 0u);
    EXPECT_EQ(s.tree->InsertItem(12345, L"orphan", -1, 0), 0u);
    const unsigned long door = s.tree->InsertItem(site, L"Door", -1, 8);
    const unsigned long lock = s.tree->InsertItem(door, L"Lock", -1, 9);
    EXPECT_EQ(s.tree->GetItemData(door), 0u);  // the data is not read back
    EXPECT_EQ(s.tree->SetItemData(door, 5), 0);
    // Levels count from 1 at the top, so the third generation is 3. An unknown handle also answers
    // 1, which therefore does not prove that an item exists.
    EXPECT_EQ(s.tree->GetItemLevel(door), 2);
    EXPECT_EQ(s.tree->GetItemLevel(lock), 3);
    EXPECT_EQ(s.tree->GetItemLevel(999), 1);
    EXPECT_EQ(s.tree->GetParentItem(lock), door);
    EXPECT_EQ(s.tree->GetParentItem(site), 0u);
    EXPECT_STREQ(s.tree->GetItemText(door), L"Door");
    EXPECT_STREQ(s.tree->GetItemText(999), L"");
    EXPECT_EQ(s.tree->GetChildItemCount(0), 1);
    // Only direct children count: the lock below the door is not included.
    EXPECT_EQ(s.tree->GetChildItemCount(site), 1);

    EXPECT_EQ(s.tree->GetVisibleIndex(door), -1);  // under a collapsed parent
    ZBRect r;
    EXPECT_FALSE(s.tree->GetItemRect(door, r));
    EXPECT_FALSE(s.tree->Expand(lock));  // no children
    EXPECT_TRUE(s.tree->Expand(site));
    EXPECT_EQ(s.tree->GetVisibleIndex(door), 1);
    // The site and the door. The door is still folded, so the lock stays hidden.
    EXPECT_EQ(s.tree->GetVisibleItemCount(nullptr), 2);
    EXPECT_TRUE(s.tree->GetItemRect(door, r));
    EXPECT_EQ(r.top, s.tree->itemArea_.top + 20);
    EXPECT_EQ(s.tree->GetItemFromPoint(ZBPoint(5, r.top + 3)), door);
    EXPECT_EQ(s.tree->SetItemHeight(21), 20);
    // The setter returns the former height. It answers 22 here, so the 21 asked for before was
    // rounded up to an even height. Going back to 20 also keeps RowTop right for the click below.
    EXPECT_EQ(s.tree->SetItemHeight(20), 22);

    // Deleting a branch takes the selection with it, also from below.
    s.tree->Expand(door);
    uitest::Pump();
    // The door had to be expanded first to give the lock a row that can be clicked.
    s.Click(lock, 120);
    EXPECT_EQ(s.tree->GetSelectItem(), lock);
    // The selected item is the door's child, not the door, so the deletion has to clear a
    // selection anywhere in the branch. The child's handle is then unknown too.
    EXPECT_TRUE(s.tree->DeleteItem(door));
    EXPECT_EQ(s.tree->GetSelectItem(), 0u);
    EXPECT_EQ(s.tree->FindItem(nullptr, lock), nullptr);
    EXPECT_FALSE(s.tree->DeleteItem(door));
}

TEST(ZBTreeCtrl, MouseTogglesBranchesAndBoxesAndTellsTheParent) {
    Scene s;
    s.tree->SetCheckFlag(TRUE);
    const unsigned long site = s.tree->InsertItem(0, L"Site", -1, 0);
    const unsigned long door = s.tree->InsertItem(site, L"Door", -1, 0);
    s.tree->InsertItem(site, L"Gate", -1, 0);
    uitest::Pump();
    // The expand button of a top-level item: from x = 1 + 2, 12 wide.
    uitest::Painted::Reset();
    s.Click(site, 8);
    // Site, Door and Gate: the click unfolded the branch. It is reported to the parent as an
    // ordinary click as well.
    EXPECT_EQ(s.tree->GetVisibleItemCount(nullptr), 3);
    auto clicks = zbtest::Sent(s.host, ZBM_TREECLICK);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].wParam, reinterpret_cast<WPARAM>(s.hwnd()));
    EXPECT_EQ(static_cast<unsigned long>(clicks[0].lParam), site);
    // The child's box (level 1: 1 + 12 + 17 + 4): only that item.
    s.Click(door, 1 + 12 + 17 + 4 + 5);
    EXPECT_EQ(s.tree->FindItem(nullptr, door)->checked, 1);
    EXPECT_EQ(s.tree->FindItem(nullptr, site)->checked, 0);
    EXPECT_EQ(s.tree->GetVisibleItemCount(nullptr), 3);

    // Row 2 is Gate. The message is compared with a hit test at x = 0, which shows that the whole
    // width of a row belongs to its item.
    zbtest::ClickAt(s.hwnd(), 150, s.tree->RowTop(2) + 10, kdx::ui::MouseButton::Right);
    auto rclicks = zbtest::Sent(s.host, ZBM_TREERCLICK);
    ASSERT_EQ(rclicks.size(), 1u);
    EXPECT_EQ(static_cast<unsigned long>(rclicks[0].lParam),
              s.tree->GetItemFromPoint(ZBPoint(0, s.tree->RowTop(2) + 10)));

    // A double click on the top item folds it and tells the parent.
    uitest::Painted::Reset();
    // The point is worked out once and used for both clicks, since a double click needs both
    // presses on the same spot.
    const POINT p = zbtest::ScreenPoint(s.hwnd(), 150, s.tree->RowTop(0) + 10);
    uitest::Click(p);
    uitest::Click(p);
    uitest::Pump();
    auto doubles = zbtest::Sent(s.host, ZBM_TREEDBLCLK);
    ASSERT_EQ(doubles.size(), 1u);
    EXPECT_EQ(static_cast<unsigned long>(doubles[0].lParam), site);
    EXPECT_EQ(s.tree->GetVisibleItemCount(nullptr), 1);
}

TEST(ZBTreeCtrl, ExpandedCheckedTreeWithImages) {
    Scene s;
    ASSERT_EQ(s.tree->AddImage(1, ImagePath(126).c_str()), 1);
    ASSERT_EQ(s.tree->AddImage(2, ImagePath(127).c_str()), 2);
    s.tree->SetCheckFlag(TRUE);
    s.tree->SetFocus();
    for (int g = 0; g < 3; ++g) {
        const unsigned long group = s.tree->InsertItem(0, (L"区域 " + std::to_wstring(g)).c_str(), 1, 0);
        for (int d = 0; d < 3; ++d)
            s.tree->InsertItem(group, (L"Door station " + std::to_wstring(g * 3 + d)).c_str(), 2, 0);
        if (g != 1) s.tree->Expand(group);
    }
    uitest::Pump();
    // Row 0 is the first group and rows 1 to 3 are its stations. This click ticks the box of
    // station 1, and the next one, on the text, selects station 2. The middle group stays folded.
    s.Click(s.tree->GetItemFromPoint(ZBPoint(0, s.tree->RowTop(2) + 5)), 1 + 12 + 17 + 4 + 5);
    s.Click(s.tree->GetItemFromPoint(ZBPoint(0, s.tree->RowTop(3) + 5)), 150);
    uitest::Pump();
    // A pixel near the top of row 3, clear of the text, shows the selection's fill; the one after
    // it is the tree's left border.
    EXPECT_EQ(zbtest::ColorAt(s.host, 10 + 200, 10 + s.tree->RowTop(3) + 3), 0xFF9933u);
    EXPECT_EQ(zbtest::ColorAt(s.host, 10 + 0, 10 + 100), 0xC8C8C8u);
    EXPECT_TRUE(uitest::MatchesReference(s.host, "tree_expanded_checked"));
}

TEST(ZBTreeCtrl, WheelScrollsWithItsAnimation) {
    Scene s(260, 200);
    s.tree->SetRedraw(FALSE);
    // 40 groups with 4 devices each make 200 rows of 20 pixels, far more than a 200-pixel view
    // holds, so the scroll bar must appear.
    for (int g = 0; g < 40; ++g) {
        const unsigned long group = s.tree->InsertItem(0, (L"Group " + std::to_wstring(g)).c_str(), -1, 0);
        for (int d = 0; d < 4; ++d) s.tree->InsertItem(group, (L"Device " + std::to_wstring(d)).c_str(), -1, 0);
        s.tree->Expand(group);
    }
    s.tree->SetRedraw(TRUE);
    uitest::Pump();
    ASSERT_TRUE(s.tree->vShown_);
    // Windows traditionally sends the wheel to the window with the focus, so the tree gets it
    // before the wheel is turned. The pointer is also moved over it.
    SetFocus(s.hwnd());
    const POINT inside = zbtest::ScreenPoint(s.hwnd(), 100, 100);
    kdx::ui::InjectMouseMove(inside);
    // -120 is one notch of the wheel towards the user, which scrolls down.
    kdx::ui::InjectMouseWheel(-120, inside);
    const int target = 10 * s.tree->rowsPerStep_;
    ASSERT_TRUE(uitest::PumpUntil([&] { return s.tree->firstVisible_ == target; }, 5000));
    // Reaching the target once is not enough: after a further wait the first row must be
    // unchanged, which shows that the animation stopped and did not run past it.
    zbtest::Wait(120);
    EXPECT_EQ(s.tree->firstVisible_, target);
    uitest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(s.host, "tree_wheel_scrolled"));

    // To the end: the last rows end at the bottom of the view.
    ZBScrollCtrl* bar = s.tree->GetVScrollCtrl();
    bar->pos = bar->maxPos;
    // Writing pos directly notifies nobody, so the scroll message is sent by hand, with the
    // position in the high word and the bar in lParam.
    SendMessageW(s.hwnd(), WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, static_cast<WORD>(bar->maxPos)),
                 reinterpret_cast<LPARAM>(bar));
    bar->Layout();
    uitest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(s.host, "tree_scrolled_to_end"));
}
