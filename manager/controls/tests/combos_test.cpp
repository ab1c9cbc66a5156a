// The combo boxes with delete marks and with full-width drop lists, and the
// centring container, on the null display.
#include "ZBFC/ZBApp.h"
#include "manager/controls/AlignCenterContainer.h"
#include "manager/controls/ControlMessages.h"
#include "manager/controls/DeletedComboBox.h"
#include "manager/controls/FullLBTextComboBox.h"
#include "manager/controls/tests/controls_test_support.h"

namespace {

CWinApp theApp(L"CombosTest");
using ctltest::Pump;

// Each test starts with fifteen entries, the drop list open, and a parent that records the delete
// messages and replies with `answer`.
struct DeleteMarks : ::testing::Test {
    ctltest::Parent parent;
    CDeletedComboBox combo;
    HWND list = nullptr;
    void SetUp() override {
        ASSERT_TRUE(parent.Make(400, 300));
        parent.watched = {WM_DELETE_COMBO_ITEM};
        ASSERT_TRUE(
            combo.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                         CRect(10, 10, 250, 130), &parent, 300));
        // Entry i is named after its index, so the text shows which entry was removed.
        for (int i = 0; i < 15; ++i) combo.AddString((L"user" + std::to_wstring(i) + L"@site.example").c_str());
        ASSERT_TRUE(combo.HookList());
        // The drop list is a window of its own; the tests send their mouse input to it and not to
        // the combo box.
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        ASSERT_TRUE(combo.GetComboBoxInfo(&info));
        list = info.hwndList;
        combo.ShowDropDown(TRUE);
        Pump();
        ASSERT_TRUE(::IsWindowVisible(list));
    }
    // The middle of the cross of the visible row `row` (from the list's top).
    POINT Cross(int row) {
        RECT rc;
        ::GetClientRect(list, &rc);
        // The cross is taken as a square at the right end of the row, as wide as the row is high.
        // With a height of 16, row 4 has its middle at y = 72, 8 pixels from the right edge.
        const int h = combo.GetItemHeight(0);
        return {rc.right - h / 2, row * h + h / 2};
    }
};

TEST_F(DeleteMarks, CrossOfAScrolledListOffersTheEntryAndTheAnswerDecides) {
    ::SendMessageW(list, LB_SETTOPINDEX, 5, 0);
    Pump();
    // The row-to-index sum rests on this: top index 5 plus visible row 4 is entry 9.
    ASSERT_EQ(::SendMessageW(list, LB_GETTOPINDEX, 0, 0), 5);
    // Hovering the cross column makes the mark hot; the highlighted entry shows it.
    const POINT p = Cross(4);  // the tenth address (index 9)
    ctltest::MoveTo(list, p.x, p.y);
    EXPECT_EQ(combo.m_markState, CDeletedComboBox::kHot);
    EXPECT_TRUE(uitest::MatchesReference(list, "combo_delete_mark_hot"));

    parent.answer = 0;  // the owner keeps it
    ctltest::Press(list, p.x, p.y, true);
    EXPECT_EQ(combo.m_markState, CDeletedComboBox::kPressed);
    ctltest::Press(list, p.x, p.y, false);
    // Press and release together make one message, with the entry's index in wParam.
    ASSERT_EQ(parent.Of(WM_DELETE_COMBO_ITEM).size(), 1u);
    EXPECT_EQ(parent.Of(WM_DELETE_COMBO_ITEM)[0].wParam, 9u);
    EXPECT_EQ(parent.Of(WM_DELETE_COMBO_ITEM)[0].lParam, 0);
    EXPECT_EQ(combo.GetCount(), 15);

    // Opened and scrolled again, so the same point meets entry 9 whatever the first click did to
    // the list.
    combo.ShowDropDown(TRUE);
    Pump();
    ::SendMessageW(list, LB_SETTOPINDEX, 5, 0);
    Pump();
    parent.answer = 1;  // deleted on the server: the entry leaves the list
    ctltest::MoveTo(list, p.x, p.y);
    ctltest::Press(list, p.x, p.y, true);
    ctltest::Press(list, p.x, p.y, false);
    // The record keeps growing, so the second message stands at index 1.
    ASSERT_EQ(parent.Of(WM_DELETE_COMBO_ITEM).size(), 2u);
    EXPECT_EQ(parent.Of(WM_DELETE_COMBO_ITEM)[1].wParam, 9u);
    EXPECT_EQ(combo.GetCount(), 14);
    CString text;
    // With entry 9 gone, the old entry 10 has moved into its place.
    combo.GetLBText(9, text);
    EXPECT_EQ(text.str(), L"user10@site.example");
}

TEST_F(DeleteMarks, PressBelowTheLastEntryOrBesideTheCrossSendsNothing) {
    while (combo.GetCount() > 2) combo.DeleteString(2);
    combo.ShowDropDown(FALSE);
    Pump();
    combo.ShowDropDown(TRUE);
    Pump();
    RECT rc;
    ::GetClientRect(list, &rc);
    // Only rows 0 and 1 hold entries, so row 3 is empty space. The test below skips the click when
    // the list is too short to contain that point.
    const POINT below = Cross(3);
    if (below.y < rc.bottom) {
        ctltest::Press(list, below.x, below.y, true);
        ctltest::Press(list, below.x, below.y, false);
    }
    EXPECT_TRUE(parent.Of(WM_DELETE_COMBO_ITEM).empty());
    combo.ShowDropDown(TRUE);
    Pump();
    // The text part of an entry selects it as usual.
    ctltest::Press(list, 20, Cross(1).y, true);
    ctltest::Press(list, 20, Cross(1).y, false);
    EXPECT_TRUE(parent.Of(WM_DELETE_COMBO_ITEM).empty());
    EXPECT_EQ(combo.GetCount(), 2);
}

TEST(FullWidthList, DropDownWidensToTheWidestEntry) {
    ctltest::Parent parent;
    ASSERT_TRUE(parent.Make(400, 300));
    CFullLBTextComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(10, 10, 110, 200), &parent, 301));
    combo.ShowDropDown(TRUE);
    Pump();
    // No entries: 10 + 10 is set; the list is never narrower than the box.
    EXPECT_EQ(combo.WidestEntry(), 20);
    // The box runs from x 10 to 110, and its 100 pixels win over the 20 asked for.
    EXPECT_EQ(combo.GetDroppedWidth(), 100);
    combo.ShowDropDown(FALSE);
    combo.AddString(L"A");
    combo.AddString(L"A much longer device name, wider than the box");
    CClientDC dc(&combo);
    ::SelectObject(dc.m_hDC, combo.GetFont());
    // Measured in the combo box's own font, selected just above; in another font the expected
    // width would differ.
    const int wide = dc.GetTextExtent(CString(L"A much longer device name, wider than the box")).cx;
    combo.ShowDropDown(TRUE);
    Pump();
    EXPECT_EQ(combo.GetDroppedWidth(), wide + 10);
    EXPECT_GT(combo.GetDroppedWidth(), 100);
}

// The parameter is the pane's width: one value narrower than the 600-pixel container and one
// wider.
struct Centring : ::testing::TestWithParam<int> {};

TEST_P(Centring, PaneIsCentredBelowItsTitle) {
    const int paneWidth = GetParam();
    ctltest::Parent parent;
    ASSERT_TRUE(parent.Make(600, 400));
    CAlignCenterContainer container(&parent);
    ASSERT_TRUE(container.Create(CAlignCenterContainer::kTemplateId, &parent));
    CWnd pane;
    ASSERT_TRUE(pane.CreateEx(0, AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH))),
                              L"Mail server", WS_CHILD | WS_VISIBLE, 0, 0, paneWidth, 100, container.m_hWnd, nullptr));
    container.m_pane = &pane;
    container.MoveWindow(0, 0, 600, 400);
    Pump();
    CRect rc;
    pane.GetWindowRect(&rc);
    container.ScreenToClient(&rc);
    // A pane 200 wide starts at 200; one 800 wide starts at -100, overhanging both sides equally
    // instead of being shrunk or pushed to 0.
    EXPECT_EQ(rc.left, (600 - paneWidth) / 2);
    EXPECT_EQ(rc.top, 150);
    EXPECT_EQ(rc.Width(), paneWidth);
    EXPECT_EQ(container.m_paneX, (600 - paneWidth) / 2);
    // The picture shows the narrow pane, so the wide case is checked by numbers alone.
    if (paneWidth < 600) {
        container.Invalidate();
        Pump();
        EXPECT_TRUE(uitest::MatchesReference(parent.m_hWnd, "container_centred"));
    }
    // Destroys the pane's window along with its parent while both C++ objects still exist.
    container.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Widths, Centring, ::testing::Values(200, 800));

}  // namespace
