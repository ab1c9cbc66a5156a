// The report list: rows, cells, columns, check boxes, paging and typed
// sorting (data), then a 10,000-row list on the headless display scrolled by
// the wheel and the thumb, sorted by a click on each column type, checked
// and selected by the mouse, compared with reference pictures; and the
// variants (buttons in rows, coloured cells) and the pager.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ZBFC/ZBButtonListCtrl.h"
#include "ZBFC/ZBColorListCtrl.h"
#include "ZBFC/tests/list_support.h"
#include "ZBFC/tests/zbfc_test_support.h"

using zbtest::TestList;

namespace {
::testing::Environment* const kApp = ::testing::AddGlobalTestEnvironment(new zbtest::AppEnvironment);

constexpr COLORREF kSelectedFocus = 0xFF9933, kSelected = 0xDBCECC, kAlternate = 0xFEF3ED, kGrid = 0xDEDEDE,
                   kBorder = 0xC8C8C8, kWhite = 0xFFFFFF;

// A host window with a list in it at (10, 10).
struct Scene {
    HWND host;
    std::unique_ptr<TestList> list = std::make_unique<TestList>();
    Scene(int w = 640, int h = 480) {
        host = zbtest::MakeHost(20, 20, w + 20, h + 20);
        EXPECT_TRUE(list->Create(0, nullptr, L"", WS_CHILD | WS_VISIBLE, ZBRect(10, 10, w, h), host));
        uitest::Pump();
    }
    ~Scene() {
        list.reset();
        DestroyWindow(host);
    }
    HWND hwnd() const { return list->GetHwnd(); }
    COLORREF At(int x, int y) const { return zbtest::ColorAt(host, x + 10, y + 10); }  // list coordinates
    std::vector<std::wstring> Column(int column, int rows) const {
        std::vector<std::wstring> out;
        for (int i = 0; i < rows; ++i) out.push_back(list->GetItemText(i, column));
        return out;
    }
};

}  // namespace

// ---- rows and cells ---------------------------------------------------------------------------------
TEST(ZBListCtrl, InsertReturnsTheRowCountOrMinusOne) {
    Scene s;
    s.list->InsertColumn(L"A", 80, 0, SORT_TEXT, 0);
    EXPECT_EQ(s.list->SetItem(0, L"x", 0), FALSE);  // no row inserted yet
    EXPECT_EQ(s.list->InsertItem(-1, L"r0", 0, 10), 1);
    EXPECT_EQ(s.list->InsertItem(L"r1", 0, 11), 2);
    EXPECT_EQ(s.list->InsertItem(L"r2", 0, 12), 3);
    EXPECT_EQ(s.list->InsertItem(5, L"bad", 0, 0), -1);
    EXPECT_EQ(s.list->InsertItem(3, L"r3", 0, 13), 4);
    EXPECT_EQ(s.list->InsertItem(0, L"first", 0, 9), 5);
    EXPECT_STREQ(s.list->GetItemText(0, 0), L"first");
    EXPECT_EQ(s.list->GetItemData(4), 13u);
    EXPECT_EQ(s.list->GetItemData(5), 0u);

    // A column added after the rows: the older rows have no cell for it.
    s.list->InsertColumn(L"B", 80, 0, SORT_TEXT, 0);
    EXPECT_EQ(s.list->SetItem(1, L"ignored", 0), TRUE);
    EXPECT_EQ(s.list->GetItemText(0, 1), nullptr);
    EXPECT_EQ(s.list->InsertItem(L"new", 0, 0), 6);
    EXPECT_EQ(s.list->SetItem(1, L"second cell", 42), TRUE);
    EXPECT_STREQ(s.list->GetItemText(5, 1), L"second cell");
    EXPECT_EQ(s.list->GetSubItemData(5, 1), 42u);
    EXPECT_EQ(s.list->SetItem(2, L"no such column", 0), FALSE);

    const int count = s.list->GetItemCount();
    EXPECT_EQ(s.list->GetCheck(count), 0);
    EXPECT_EQ(s.list->GetItemText(count, 0), nullptr);
    EXPECT_EQ(s.list->GetColumnText(s.list->GetColumnCount()), nullptr);
    EXPECT_EQ(s.list->SetItemHeight(25), 24);
    EXPECT_EQ(s.list->SetItemHeight(30), 26);

    int rows[] = {1, 3, 99};
    unsigned long data[3] = {};
    EXPECT_EQ(s.list->GetItemDatas(rows, 3, data), 2);
    EXPECT_EQ(data[0], 10u);
    EXPECT_EQ(data[1], 12u);
}

TEST(ZBListCtrl, DeleteRangesAndCheckedRows) {
    Scene s;
    s.list->InsertColumn(L"A", 80, 0, SORT_TEXT, 0);
    for (int i = 0; i < 4; ++i) s.list->InsertItem(std::to_wstring(i).c_str(), 0, 0);
    EXPECT_TRUE(s.list->DeleteItem(1, 1));
    EXPECT_EQ(s.list->GetItemCount(), 3);
    EXPECT_TRUE(s.list->DeleteItem(1, 10));
    EXPECT_EQ(s.list->GetItemCount(), 1);
    EXPECT_TRUE(s.list->DeleteItem(0, 0));  // nothing removed, still 1
    EXPECT_FALSE(s.list->DeleteItem(5));
    EXPECT_EQ(s.list->SetItem(0, L"x", 0), FALSE);  // the last inserted row went

    for (int i = 0; i < 5; ++i) s.list->InsertItem(L"r", 0, 0);
    s.list->SetCheck(1, TRUE);
    s.list->SetCheck(4, TRUE);
    s.list->SetCheck(TRUE);  // the last inserted row (5)
    EXPECT_EQ(s.list->GetCheckItems(nullptr), 3);
    int checked[3] = {};
    EXPECT_EQ(s.list->GetCheckItems(checked), 3);
    EXPECT_EQ(checked[0], 1);
    EXPECT_EQ(checked[1], 4);
    EXPECT_EQ(checked[2], 5);
    EXPECT_FALSE(s.list->IsCheckAll());
    s.list->SetCheckAll(TRUE);
    EXPECT_TRUE(s.list->IsCheckAll());
}

TEST(ZBListCtrl, RowLimitIsReported) {
    Scene s;
    s.list->InsertColumn(L"A", 80, 0, SORT_TEXT, 0);
    s.list->SetRedraw(FALSE);
    for (int i = 0; i < 100000; ++i) ASSERT_EQ(s.list->InsertItem(L"r", 0, 0), i + 1);
    EXPECT_EQ(s.list->InsertItem(L"r", 0, 0), 100001);
    SetLastError(0);
    EXPECT_EQ(s.list->InsertItem(L"r", 0, 0), -1);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    EXPECT_EQ(s.list->GetItemCount(), 100001);
}

// ---- sorting ----------------------------------------------------------------------------------------------
struct SortCase {
    enumSortType type;
    std::vector<std::wstring> texts, ascending, descending;
};

TEST(ZBListCtrl, SortsByEachTypeAndTogglesTheDirection) {
    const SortCase cases[] = {
        {SORT_INTEGER, {L"10", L"9", L"100"}, {L"9", L"10", L"100"}, {L"100", L"10", L"9"}},
        {SORT_REAL,
         {L"2.5", L"-1", L"10.25", L"2.49"},
         {L"-1", L"2.49", L"2.5", L"10.25"},
         {L"10.25", L"2.5", L"2.49", L"-1"}},
        {SORT_TEXT, {L"b", L"B", L"a", L"é"}, {L"B", L"a", L"b", L"é"}, {L"é", L"b", L"a", L"B"}},
        {SORT_DATE,
         {L"2024/1/5", L"2023-12-31", L"2024/01/04"},
         {L"2023-12-31", L"2024/01/04", L"2024/1/5"},
         {L"2024/1/5", L"2024/01/04", L"2023-12-31"}},
        {SORT_TIME,
         {L"9:05:00", L"23:59:59", L"09:04:59"},
         {L"09:04:59", L"9:05:00", L"23:59:59"},
         {L"23:59:59", L"9:05:00", L"09:04:59"}},
        // Texts without three numbers sort before the dates, in their order.
        {SORT_DATE,
         {L"2024-2-2", L"n/a", L"2020/1/1", L""},
         {L"n/a", L"", L"2020/1/1", L"2024-2-2"},
         {L"2024-2-2", L"2020/1/1", L"n/a", L""}},
    };
    for (const SortCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Scene s;
        s.list->InsertColumn(L"k", 80, 0, c.type, 0);
        for (const auto& t : c.texts) s.list->InsertItem(t.c_str(), 0, 0);
        const int n = static_cast<int>(c.texts.size());
        s.list->SortItems(0, 0);
        EXPECT_EQ(s.Column(0, n), c.ascending);
        EXPECT_EQ(s.list->GetHeaderCtrl()->GetItem(0)->sortDirection, 1);
        s.list->SortItems(0, 0);
        EXPECT_EQ(s.Column(0, n), c.descending);
        EXPECT_EQ(s.list->GetHeaderCtrl()->GetItem(0)->sortDirection, 0);
    }
}

TEST(ZBListCtrl, UnsortableColumnsAndSingleRowsStayAsTheyAre) {
    Scene s;
    s.list->InsertColumn(L"k", 80, 0, SORT_NONE, 0);
    s.list->InsertItem(L"b", 0, 0);
    s.list->InsertItem(L"a", 0, 0);
    s.list->SortItems(0, 0);
    EXPECT_EQ(s.Column(0, 2), (std::vector<std::wstring>{L"b", L"a"}));
    EXPECT_EQ(s.list->GetHeaderCtrl()->GetItem(0)->sortDirection, 255);
    s.list->SetSortColmun(0, SORT_TEXT);
    s.list->DeleteItem(1);
    s.list->SortItems(0, 0);
    EXPECT_EQ(s.list->GetHeaderCtrl()->GetItem(0)->sortDirection, 255);
    EXPECT_EQ(s.list->Less(L"2024/1/1", L"bad", SORT_DATE), 0);  // a parsed date is not below a bad one
    EXPECT_EQ(s.list->Less(L"bad", L"2024/1/1", SORT_DATE), 1);
    EXPECT_EQ(s.list->Less(L"bad", L"worse", SORT_DATE), 0);
}

// ---- layout and paging ---------------------------------------------------------------------------------------
TEST(ZBListCtrl, LayoutDecidesTheBarsAndPages) {
    {
        // 10 rows of 24 in a client 200 high: (200 - 2 - 30 - 24) / 24 = 6 rows fit.
        Scene s(300, 200);
        s.list->InsertColumn(L"A", 80, 0, SORT_TEXT, 0);
        for (int i = 0; i < 10; ++i) s.list->InsertItem(L"r", 0, 0);
        EXPECT_TRUE(s.list->vShown_);
        EXPECT_TRUE(IsWindowVisible(s.list->GetVScrollCtrl()->GetHwnd()));
        EXPECT_EQ(s.list->itemArea_.right, 300 - 1 - 16);
    }
    {
        // Too short for a whole row plus one: not laid out, no bars.
        Scene s(300, 60);
        s.list->InsertColumn(L"A", 80, 0, SORT_TEXT, 0);
        for (int i = 0; i < 10; ++i) s.list->InsertItem(L"r", 0, 0);
        EXPECT_EQ(s.list->GetVScrollCtrl(), nullptr);
    }
    {
        Scene s;
        EXPECT_EQ(s.list->SetPageFlag(FALSE, 100), 1);  // the same flag: the page size stays
        s.list->InsertColumn(L"A", 80, 0, SORT_TEXT, 0);
        s.list->SetRedraw(FALSE);
        for (int i = 0; i < 2500; ++i) s.list->InsertItem(std::to_wstring(i).c_str(), 0, 0);
        s.list->SetRedraw(TRUE);
        ZBPagePane* pager = s.list->pager_;
        ASSERT_NE(pager, nullptr);
        EXPECT_EQ(pager->GetPageRange(), 3);
        EXPECT_EQ(pager->GetPage(), 1);
        // The pager's buttons: previous on page 1 stays, next goes on.
        const ZBRect prev = pager->ButtonRect(ZBPagePane::kPrev);
        uitest::Painted::Reset();
        zbtest::ClickAt(pager->GetHwnd(), prev.left + 5, prev.top + 5);
        EXPECT_EQ(pager->GetPage(), 1);
        const ZBRect next = pager->ButtonRect(ZBPagePane::kNext);
        zbtest::ClickAt(pager->GetHwnd(), next.left + 5, next.top + 5);
        EXPECT_EQ(pager->GetPage(), 2);
        const ZBRect last = pager->ButtonRect(ZBPagePane::kLast);
        zbtest::ClickAt(pager->GetHwnd(), last.left + 5, last.top + 5);
        EXPECT_EQ(pager->GetPage(), 3);
        EXPECT_EQ(s.list->pageStart_, 2000);
        uitest::Pump();
        // Page 3 shows rows 2000 to 2499: the first row drawn is 2000.
        ZBString box;
        pager->PageBox().GetWindowTextW(box, 16);
        EXPECT_TRUE(pager->PageBox().GetText() == L"3");
        EXPECT_EQ(pager->SetButtonText(0, L"x"), FALSE);
        EXPECT_EQ(pager->SetButtonText(3, L"Fin"), TRUE);
        // Rows deleted below the page: back to a single page, no pager.
        s.list->DeleteItem(0, 1600);
        EXPECT_FALSE(IsWindowVisible(pager->GetHwnd()));
        EXPECT_EQ(s.list->pageStart_, 0);
    }
}

// ---- the 10,000-row list on the display ---------------------------------------------------------------------
class BigList : public ::testing::Test {
protected:
    static void SetUpTestSuite() {}
    void SetUp() override {
        scene = std::make_unique<Scene>();
        scene->list->SetCheckFlag(TRUE);
        zbtest::FillDevices(*scene->list, 10000);
        uitest::Pump();
    }
    void TearDown() override { scene.reset(); }
    TestList& list() { return *scene->list; }
    // Clicks the middle of a header column.
    void ClickColumn(int column) {
        const ZBHeaderCtrlItem* c = list().GetHeaderCtrl()->GetItem(column);
        zbtest::ClickAt(list().GetHeaderCtrl()->GetHwnd(), (c->left + c->right) / 2, 15);
    }
    std::unique_ptr<Scene> scene;
};

TEST_F(BigList, PaintsTheFirstPageWithTheGivenColoursAndSizes) {
    EXPECT_EQ(list().pager_->GetPageRange(), 10);
    EXPECT_TRUE(list().vShown_);
    EXPECT_EQ(list().rowsPerStep_, 3);  // 984 hidden rows on a track of 412 usable pixels
    EXPECT_EQ(list().itemArea_.top, 31);
    EXPECT_EQ(list().itemArea_.bottom, 480 - 1 - 24);
    // Border, white and alternate rows, grid lines.
    EXPECT_EQ(scene->At(0, 200), kBorder);
    EXPECT_EQ(scene->At(639, 200), kBorder);
    const int row1 = list().RowTop(1);
    EXPECT_EQ(scene->At(300, list().RowTop(0) + 2), kWhite);
    EXPECT_EQ(scene->At(300, row1 + 2), kAlternate);
    EXPECT_EQ(scene->At(300, row1 + 23), kGrid);
    EXPECT_TRUE(uitest::MatchesReference(scene->host, "list_first_page"));
}

TEST_F(BigList, WheelScrollsTenStepsAndCtrlWheelNothing) {
    SetFocus(list().GetHwnd());
    const POINT inside = zbtest::ScreenPoint(list().GetHwnd(), 200, 200);
    kdx::ui::InjectMouseMove(inside);
    uitest::Key(VK_CONTROL, true);
    kdx::ui::InjectMouseWheel(-120, inside);
    uitest::Key(VK_CONTROL, false);
    zbtest::Wait(300);
    EXPECT_EQ(list().firstVisible_, 0);

    kdx::ui::InjectMouseWheel(-120, inside);
    ASSERT_TRUE(uitest::PumpUntil([&] { return list().firstVisible_ == 30; }, 5000));
    zbtest::Wait(150);
    EXPECT_EQ(list().firstVisible_, 30);  // ten steps of three rows, then the timer stops
    EXPECT_EQ(list().GetVScrollCtrl()->pos, 10);
    uitest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(scene->host, "list_wheel_scrolled"));

    kdx::ui::InjectMouseWheel(120, inside);
    ASSERT_TRUE(uitest::PumpUntil([&] { return list().firstVisible_ == 0; }, 5000));
}

TEST_F(BigList, ThumbDragScrollsThePage) {
    ZBScrollCtrl* bar = list().GetVScrollCtrl();
    ASSERT_NE(bar, nullptr);
    RECT thumb{};
    GetWindowRect(bar->thumb->GetHwnd(), &thumb);
    const POINT start{thumb.left + 8, thumb.top + 5};
    kdx::ui::InjectMouseMove(start);
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, true, start);
    uitest::Pump();
    EXPECT_EQ(bar->thumb->pressed, 1);
    for (int dy = 20; dy <= 100; dy += 20) {
        kdx::ui::InjectMouseMove(POINT{start.x, start.y + dy});
        uitest::Pump();
    }
    ASSERT_TRUE(uitest::PumpUntil([&] { return list().firstVisible_ == 300; }, 5000));
    EXPECT_EQ(bar->pos, 100);  // 100 pixels at one pixel a position
    uitest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(scene->host, "list_thumb_dragged"));
    // Past the end of the track the position stays at the maximum.
    kdx::ui::InjectMouseMove(POINT{start.x, start.y + 2000});
    uitest::Pump();
    EXPECT_EQ(bar->pos, bar->maxPos);
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, false, POINT{start.x, start.y + 2000});
    uitest::Pump();
    EXPECT_EQ(bar->thumb->pressed, 0);
    ASSERT_TRUE(uitest::PumpUntil([&] { return list().firstVisible_ == 3 * bar->maxPos; }, 5000));
}

TEST_F(BigList, SortsByAClickOnEachColumnType) {
    const char* refs[] = {"list_sorted_integer", "list_sorted_text", "list_sorted_real", "list_sorted_date",
                          "list_sorted_time"};
    for (int column = 0; column < 5; ++column) {
        SCOPED_TRACE(column);
        ClickColumn(column);
        uitest::Pump();
        EXPECT_EQ(list().GetHeaderCtrl()->GetItem(column)->sortDirection, 1);
        EXPECT_TRUE(uitest::MatchesReference(scene->host, refs[column]));
    }
    // Integers ascending after the first click on column 0 were checked by
    // the picture; a second click turns them around.
    ClickColumn(0);
    EXPECT_STREQ(list().GetItemText(0, 0), L"10006");
    EXPECT_STREQ(list().GetItemText(9999, 0), L"0");
}

TEST_F(BigList, ChecksAndSelectsWithTheMouse) {
    HWND lh = list().GetHwnd();
    // Row 2's check box (7 + the 16-pixel box, centred in the row).
    zbtest::ClickAt(lh, 12, list().RowTop(2) + 12);
    EXPECT_EQ(list().GetCheck(2), 1);
    EXPECT_EQ(list().GetSelectItem(), 2);
    auto clicks = zbtest::Sent(scene->host, ZBM_LISTCLICK);
    ASSERT_FALSE(clicks.empty());
    EXPECT_EQ(clicks.back().wParam, reinterpret_cast<WPARAM>(lh));
    EXPECT_EQ(clicks.back().lParam, 2);

    // The header's box checks every row; a row's box then clears it.
    zbtest::ClickAt(list().GetHeaderCtrl()->GetHwnd(), 8, 8);
    EXPECT_TRUE(list().IsCheckAll());
    EXPECT_EQ(list().GetHeaderCtrl()->checkAll, 1);
    zbtest::ClickAt(lh, 12, list().RowTop(5) + 12);
    EXPECT_EQ(list().GetCheck(5), 0);
    EXPECT_EQ(list().GetHeaderCtrl()->checkAll, 0);

    // Select row 4 (not on its box): focused selection colour, white text.
    zbtest::ClickAt(lh, 300, list().RowTop(4) + 12);
    EXPECT_EQ(list().GetSelectItem(), 4);
    uitest::Pump();
    EXPECT_EQ(scene->At(600, list().RowTop(4) + 3), kSelectedFocus);
    EXPECT_TRUE(uitest::MatchesReference(scene->host, "list_checked_selected"));

    // A double click tells the row selected before it, then selects.
    uitest::Painted::Reset();
    const POINT row6 = zbtest::ScreenPoint(lh, 300, list().RowTop(6) + 12);
    uitest::Click(row6);
    uitest::Click(row6);
    uitest::Pump();
    auto doubles = zbtest::Sent(scene->host, ZBM_LISTDBLCLK);
    ASSERT_EQ(doubles.size(), 1u);
    EXPECT_EQ(doubles[0].wParam, 6u);  // the first click of the pair selected 6

    // Without the focus the selection is grey-blue.
    SetFocus(scene->host);
    uitest::Pump();
    EXPECT_EQ(scene->At(600, list().RowTop(6) + 3), kSelected);

    // Right click below the header on a row; a click in the header band and
    // below the last row select nothing.
    uitest::Painted::Reset();
    zbtest::ClickAt(lh, 300, list().RowTop(3) + 12, kdx::ui::MouseButton::Right);
    auto rclicks = zbtest::Sent(scene->host, ZBM_LISTRCLICK);
    ASSERT_EQ(rclicks.size(), 1u);
    EXPECT_EQ(rclicks[0].lParam, 3);
}

TEST(ZBListCtrl, ClicksBelowTheLastRowSelectNothing) {
    Scene s(300, 300);
    s.list->InsertColumn(L"A", 80, 0, SORT_TEXT, 0);
    for (int i = 0; i < 3; ++i) s.list->InsertItem(L"r", 0, 0);
    uitest::Pump();
    zbtest::ClickAt(s.hwnd(), 50, s.list->RowTop(1) + 5);
    EXPECT_EQ(s.list->GetSelectItem(), 1);
    zbtest::ClickAt(s.hwnd(), 50, 250);
    EXPECT_EQ(s.list->GetSelectItem(), -1);
    auto clicks = zbtest::Sent(s.host, ZBM_LISTCLICK);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[1].lParam, -1);
    // A right click there selects nothing either (no row the parent cannot read).
    zbtest::ClickAt(s.hwnd(), 50, 250, kdx::ui::MouseButton::Right);
    auto rclicks = zbtest::Sent(s.host, ZBM_LISTRCLICK);
    ASSERT_EQ(rclicks.size(), 1u);
    EXPECT_EQ(rclicks[0].lParam, -1);
}

TEST(ZBHeaderCtrl, DraggingAnEdgeResizesWithoutSortingAndAClickSorts) {
    Scene s;
    s.list->InsertColumn(L"A", 100, 0, SORT_TEXT, 0);
    s.list->InsertColumn(L"B", 100, 0, SORT_TEXT, 0);
    s.list->InsertItem(L"b", 0, 0);
    s.list->InsertItem(L"a", 0, 0);
    HWND header = s.list->GetHeaderCtrl()->GetHwnd();
    const int edge = s.list->GetHeaderCtrl()->GetItem(0)->right;
    zbtest::MoveTo(header, edge - 2, 15);
    EXPECT_EQ(s.list->GetHeaderCtrl()->resizeMode, 1);
    zbtest::Press(header, edge - 2, 15, true);
    zbtest::MoveTo(header, edge + 58, 15);
    ASSERT_TRUE(uitest::PumpUntil([&] { return s.list->GetHeaderCtrl()->GetItem(0)->right == edge + 60; }, 5000));
    // The next column moved by the change; the rows' cells followed.
    EXPECT_EQ(s.list->GetHeaderCtrl()->GetItem(1)->left, edge + 61);
    uitest::Painted::Reset();
    zbtest::Press(header, edge + 58, 15, false);
    EXPECT_STREQ(s.list->GetItemText(0, 0), L"b");  // no sort
    // A plain click in the column sorts.
    zbtest::MoveTo(header, 40, 15);
    zbtest::ClickAt(header, 40, 15);
    EXPECT_STREQ(s.list->GetItemText(0, 0), L"a");
}

// A first-column title beside the check-all box keeps room for the whole
// title, whether the boxes come before the columns or after them.
TEST(ZBHeaderCtrl, TheFirstTitleFitsBesideTheCheckAllBox) {
    for (const bool boxesFirst : {true, false}) {
        Scene s;
        if (boxesFirst) s.list->SetCheckFlag(TRUE);
        const wchar_t* title = L"person number";
        s.list->InsertColumn(title, 60, 0, SORT_INTEGER, 0);
        s.list->InsertColumn(L"name", 100, 0, SORT_TEXT, 0);
        if (!boxesFirst) s.list->SetCheckFlag(TRUE);
        uitest::Pump();
        ZBHeaderCtrl* header = s.list->GetHeaderCtrl();
        HDC dc = ::GetDC(header->GetHwnd());
        HGDIOBJ old = SelectObject(dc, header->GetFont()->GetHandle());
        SIZE extent{};
        GetTextExtentPoint32W(dc, title, static_cast<int>(wcslen(title)), &extent);
        SelectObject(dc, old);
        ::ReleaseDC(header->GetHwnd(), dc);
        // The painted text box: right of the box, the picture and its 7-pixel gap, less the 5-pixel indent.
        RECT client{};
        ::GetClientRect(header->GetHwnd(), &client);
        const ZBHeaderCtrlItem* first = header->GetItem(0);
        const int box = header->unchecked->GetWidth();
        const int textLeft = first->left + (client.bottom - header->unchecked->GetHeight()) / 2 + box + 7 + 5;
        EXPECT_GE(first->right - textLeft, extent.cx) << (boxesFirst ? "boxes first" : "boxes after");
        EXPECT_EQ(header->GetItem(1)->left, first->right + 1);
    }
}

// ---- variants --------------------------------------------------------------------------------------------------
TEST(ZBButtonListCtrl, AButtonClickSendsItsCommandAndClearsTheSelection) {
    HWND host = zbtest::MakeHost(20, 20, 520, 320);
    auto list = std::make_unique<ZBButtonListCtrl>();
    ASSERT_TRUE(list->Create(0, nullptr, L"", WS_CHILD | WS_VISIBLE, ZBRect(10, 10, 500, 300), host));
    list->InsertColumn(L"Name", 120, 0, SORT_TEXT, 0);
    list->InsertColumn(L"State", 100, 0, SORT_TEXT, 0);
    list->InsertColumn(L"Edit", 100, 0, SORT_NONE, 0);
    list->AddItemButton(-1, 99, L"nowhere", nullptr);
    list->AddItemButton(2, 100, L"Edit", nullptr);
    for (int i = 0; i < 8; ++i) {
        list->InsertItem((L"door " + std::to_wstring(i)).c_str(), 0, 0);
        list->SetItem(1, L"online", 0);
    }
    uitest::Pump();
    const ZBHeaderCtrlItem* col = list->GetHeaderCtrl()->GetItem(2);
    const int rowY = 31 + 5 * 24 + 12;
    uitest::Painted::Reset();
    zbtest::MoveTo(list->GetHwnd(), (col->left + col->right) / 2, rowY);
    zbtest::MoveTo(list->GetHwnd(), (col->left + col->right) / 2 + 1, rowY);
    zbtest::MoveTo(list->GetHwnd(), (col->left + col->right) / 2 + 2, rowY);
    EXPECT_TRUE(uitest::MatchesReference(host, "button_list_hover"));
    zbtest::ClickAt(list->GetHwnd(), (col->left + col->right) / 2, rowY);
    auto commands = zbtest::Sent(host, WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, 100u);
    EXPECT_EQ(commands[0].lParam, 5);
    EXPECT_EQ(list->GetSelectItem(), -1);
    EXPECT_TRUE(zbtest::Sent(host, ZBM_LISTCLICK).empty());
    // Outside the button: no message at all.
    uitest::Painted::Reset();
    zbtest::ClickAt(list->GetHwnd(), 40, rowY);
    EXPECT_TRUE(zbtest::Sent(host, WM_COMMAND).empty());
    EXPECT_TRUE(zbtest::Sent(host, ZBM_LISTCLICK).empty());
    list.reset();
    DestroyWindow(host);
}

TEST(ZBColorListCtrl, CellsCarryTheirBackgroundAndRowsHaveNoLimit) {
    HWND host = zbtest::MakeHost(20, 20, 340, 220);
    auto list = std::make_unique<ZBColorListCtrl>();
    ASSERT_TRUE(list->Create(0, nullptr, L"", WS_CHILD | WS_VISIBLE, ZBRect(10, 10, 320, 200), host));
    list->InsertColumn(L"A", 100, 0, SORT_TEXT, 0);
    list->InsertColumn(L"B", 100, 0, SORT_TEXT, 0);
    list->InsertItem(L"red", 0, 0);
    EXPECT_TRUE(list->SetItem(0, L"red", 0x0000FF, 0));
    list->InsertItem(L"plain", 0, 0);
    EXPECT_TRUE(list->SetItem(0, L"plain", static_cast<COLORREF>(-1), 0));
    EXPECT_FALSE(list->SetItem(5, L"x", 0, 0));
    EXPECT_FALSE(list->SetItemBkColor(9, 0, 0));
    EXPECT_TRUE(list->SetItemBkColor(1, 1, 0x00FF00));
    uitest::Pump();
    EXPECT_EQ(zbtest::ColorAt(host, 10 + 3, 10 + 31 + 3), 0x0000FFu);
    EXPECT_EQ(zbtest::ColorAt(host, 10 + 3, 10 + 31 + 24 + 3), 0xFFFFFFu);
    EXPECT_TRUE(uitest::MatchesReference(host, "color_list"));

    list->SetRedraw(FALSE);
    for (int i = 2; i < 100003; ++i) list->InsertItem(L"r", 0, 0);
    EXPECT_EQ(list->GetItemCount(), 100003);
    list.reset();
    DestroyWindow(host);
}
