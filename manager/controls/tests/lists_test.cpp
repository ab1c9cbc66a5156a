// The sortable lists: the typed keys and comparisons as a table, then lists
// on the null display sorted by clicks on their headers (orders and arrows,
// pictures against references), the check-all box, and the list view's
// process-wide direction, its rule and its row colours.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "manager/controls/ControlMessages.h"
#include "manager/controls/ListCtrlEx.h"
#include "manager/controls/ListViewEx.h"
#include "manager/controls/src/ListSort.h"
#include "manager/controls/tests/controls_test_support.h"

namespace {

// Builds real list windows under a recording parent, drives them with injected mouse input, and
// checks row order, header formats, check states and pixels. Rows carry heap objects in their item
// data, which the sorts need and the deletion calls release, so each test that fills a list also
// has to empty it or destroy its window. Input and painting go through the message queue, so a
// test pumps before it reads pixels. The sort direction and the check-all state carry over from
// one step to the next, which makes the order of the clicks part of each expectation.
CWinApp theApp(L"ListsTest");
using namespace kdx::manager;
using ctltest::Pump;

struct CompareCase {
    int type;
    const wchar_t* a;
    const wchar_t* b;
    bool ascending;
    // 1 means that a must come after b in the asked direction. The numeric kinds answer 0
    // otherwise, while text also answers -1.
    int expected;
};

// Each pair is compared on its keys, and the direction is already applied in the answer. For "
// -5x" against "3" descending, the leading -5 is read, 3 has to come first, and the result is 1.
TEST(ListSortKeys, TypedComparisonsFollowTheirTable) {
    const CompareCase cases[] = {
        {kSortDate, L"2024/5/1", L"2024-05-01", true, 1},  // equal dates: first follows second
        {kSortDate, L"2024/5/1", L"2024-05-01", false, 0},
        {kSortNumber, L"12", L"12", true, 0},  // equal numbers: equal
        {kSortNumber, L"12", L"12", false, 0},
        {kSortNumber, L" -5x", L"3", false, 1},
        {2, L"1", L"2", true, 0},  // unknown types never reorder
        {2, L"2", L"1", false, 0},
        {kSortDotted, L"10.0.0.2", L"9.255.255.255", true, 1},
        {kSortDotted, L"10.0.0.2", L"9.255.255.255", false, 0},
        {kSortDotted, L"192.168.1.300", L"192.168.1.43", true, 1},  // .300 packs as .44
        {kSortText, L"B", L"a", true, -1},                          // ordinal, case-sensitive
        {kSortText, L"B", L"a", false, 1},
        {kSortText, L"a", L"a", true, 0},
        {kSortDate, L"soon", L"2024/1/1", false, 1},  // text that does not parse
        {kSortDate, L"soon", L"2024/1/1", true, 0},
        {kSortTime, L"9:05:00", L"9:5:1", false, 1},
        {kSortTime, L"9:05", L"9:5:1", true, 0},  // two fields only
        {kSortDateTime, L"2024-02-31 10:00:00", L"2024-03-00 09:00:00", true, 1},
        {kSortDateTime, L"2024-02-31 10:00:00", L"2024-03-00 09:00:00", false, 0},
        {kSortDateTime, L"2024-02-31 10:00:00", L"2024-03-01", false, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareTyped(c.type, c.a, c.b, c.ascending), c.expected)
            << "case " << (&c - cases) << (c.ascending ? " ascending" : " descending");
    // 300 is 0x12C, one bit wider than its field, and that bit falls on the 1 of the third field.
    // The parts are merged bitwise, so 0x100 with 0x12C stays 0x12C, the same as .1.44; adding
    // them would give 0x22C.
    EXPECT_EQ(DottedKey(L"192.168.1.300"), 0xC0A8012Cu);
    // Days outside the calendar are accepted: day 31 of February and day 0 of March meet in one
    // key. That is why the hours decide between 10:00 and 09:00 in the table above.
    EXPECT_EQ(*DateTimeKey(L"2024-02-31 00:00:00"), *DateTimeKey(L"2024-03-00 00:00:00"));
    EXPECT_EQ(*DateTimeKey(L"1970-01-01 00:00:01"), 1u);
}

// Rows r0..r4 with one column of each sort type, a column of type 2 and the
// row's name (not sortable).
const wchar_t* const kRows[5][8] = {
    {L"10", L"beta", L"10.0.0.2", L"2024/5/1", L"12:00:00", L"2024-02-31 10:00:00", L"x", L"r0"},
    {L"9", L"Alpha", L"9.255.255.255", L"2023-12-31", L"9:05:00", L"2024-03-01 00:00:00", L"y", L"r1"},
    {L"-3", L"alpha", L"192.168.1.300", L"2024-05-02", L"23:59:59", L"2023-12-31 23:59:59", L"z", L"r2"},
    {L"100", L"Beta", L"192.168.1.43", L"2024/1/15", L"0:00:01", L"2024-03-00 09:00:00", L"w", L"r3"},
    {L"7", L"gamma", L"1.2.3.4", L"2022/7/7", L"9:5:1", L"2025-01-01 00:00:00", L"v", L"r4"},
};

// A report list filled from kRows, with one heap CString per row as its item data. The list is
// declared after the parent, so it is destroyed first.
struct ListWindow : ::testing::Test {
    ctltest::Parent parent;
    CListCtrlEx list;
    void SetUp() override {
        ASSERT_TRUE(parent.Make(720, 200));
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 720, 200), &parent, 100));
        // Indexed by column, in step with names, widths and the columns of kRows. The last two
        // entries are the unknown type 2 and 0 for no sort type.
        const int types[8] = {kSortNumber, kSortText, kSortDotted, kSortDate, kSortTime, kSortDateTime, 2, 0};
        const wchar_t* names[8] = {L"No.", L"Name", L"Address", L"Date", L"Time", L"Date and time", L"Two", L"Row"};
        const int widths[8] = {50, 70, 110, 90, 80, 160, 50, 50};
        for (int c = 0; c < 8; ++c) list.InsertColumn(c, names[c], widths[c], types[c], LVCFMT_LEFT);
        for (int r = 0; r < 5; ++r) {
            // The returned index is used from here on, so texts and item data go to the row that
            // was really inserted.
            const int row = list.InsertItem(r, kRows[r][0]);
            for (int c = 1; c < 8; ++c) list.SetItemText(row, c, kRows[r][c]);
            // The row owns this string, and a row without one is left out of comparisons.
            // DeleteAllItemsEx frees it.
            list.SetItemData(row, reinterpret_cast<DWORD_PTR>(new CString));
        }
        Pump();
    }
    // Runs before the fixture's members are destroyed, while the list can still hand back the
    // strings its rows own.
    void TearDown() override { list.DeleteAllItemsEx(); }
    // Reads the row names in column 7 from top to bottom and drops the "r", so rows r3, r0, r1,
    // r4, r2 give "30142". The name column has no sort type and serves only to identify rows.
    std::wstring Order() {
        std::wstring out;
        for (int i = 0; i < list.GetItemCount(); ++i) out += list.GetItemText(i, 7).str().substr(1);
        return out;
    }
    // Clicks the middle of a heading. The rectangle is in the header's own coordinates, so the
    // click is aimed at the header window and not at the list.
    void ClickHeader(int column) {
        CHeaderCtrl* header = list.GetHeaderCtrl();
        CRect rc;
        ASSERT_TRUE(header->GetItemRect(column, &rc));
        ctltest::ClickAt(header->m_hWnd, rc.CenterPoint().x, rc.CenterPoint().y);
    }
    // Returns HDF_SORTUP, HDF_SORTDOWN or 0. The item starts zeroed, so a column that cannot be
    // read also counts as having no arrow.
    int ArrowOf(int column) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        list.GetHeaderCtrl()->GetItem(column, &item);
        return item.fmt & (HDF_SORTUP | HDF_SORTDOWN);
    }
};

// Two clicks per column bring the direction back to where it began, so each step starts with a
// descending sort. Adding or removing a click would turn round the expectations of the steps after
// it.
TEST_F(ListWindow, HeaderClicksSortEachTypeDescendingThenAscending) {
    struct Step {
        int column;
        const wchar_t* descending;
        const wchar_t* ascending;
    };
    // Column 0 holds 10, 9, -3, 100, 7 for r0 to r4, so descending is 100, 10, 9, 7, -3, or
    // "30142". Column 1 ascending is "13204" because capitals come first: Alpha, Beta, alpha,
    // beta, gamma. In column 2, .300 counts as .44 and so lands just above .43.
    const Step steps[] = {
        {0, L"30142", L"24103"}, {1, L"40231", L"13204"}, {2, L"23014", L"41032"},
        {3, L"20314", L"41302"}, {4, L"20413", L"31402"}, {5, L"41032", L"23014"},
    };
    for (const auto& s : steps) {
        const std::string name = "list_sort_" + std::to_string(s.column);
        ClickHeader(s.column);
        EXPECT_EQ(Order(), s.descending) << "column " << s.column << " descending";
        EXPECT_EQ(ArrowOf(s.column), HDF_SORTDOWN);
        EXPECT_TRUE(uitest::MatchesReference(parent.m_hWnd, name + "_descending"));
        ClickHeader(s.column);
        EXPECT_EQ(Order(), s.ascending) << "column " << s.column << " ascending";
        EXPECT_EQ(ArrowOf(s.column), HDF_SORTUP);
        EXPECT_TRUE(uitest::MatchesReference(parent.m_hWnd, name + "_ascending"));
        // The arrow has to leave the column sorted before; a leftover one would show up here.
        for (int other = 0; other < 8; ++other) {
            if (other != s.column) {
                EXPECT_EQ(ArrowOf(other), 0) << other;
            }
        }
    }

    // A column of type 2 and a column without a type leave the rows alone.
    const std::wstring before = Order();
    // The rows still stand as "23014" from column 5. Sorting column 6 as text would give "43012"
    // or "21034", so an unwanted sort would be noticed.
    ClickHeader(6);
    EXPECT_EQ(Order(), before);
    ClickHeader(7);
    EXPECT_EQ(Order(), before);
    EXPECT_EQ(ArrowOf(7), 0);
}

// SortColumn sorts ascending by itself and leaves the direction set for the next header click,
// which then descends. A column without a sort type changes neither the rows nor the arrow.
TEST_F(ListWindow, SortColumnIsAscendingAndTheNextClickDescends) {
    list.SortColumn(0);
    EXPECT_EQ(Order(), L"24103");
    EXPECT_EQ(ArrowOf(0), HDF_SORTUP);
    EXPECT_FALSE(list.m_nextAscending);
    ClickHeader(0);
    EXPECT_EQ(Order(), L"30142");
    list.SortColumn(7);  // no sort type: nothing happens
    EXPECT_EQ(Order(), L"30142");
    EXPECT_EQ(ArrowOf(0), HDF_SORTDOWN);
}

TEST_F(ListWindow, RowsWithoutStringsCompareEqual) {
    // The string is freed before the item data is cleared, because afterwards nothing points to it
    // and DeleteAllItemsEx could not release it.
    delete reinterpret_cast<CString*>(list.GetItemData(0));
    list.SetItemData(0, 0);  // r0 never compares
    list.SortColumn(0);
    // A row that equals every other row gives no consistent order among different numbers, so only
    // the survival of all five rows is checked, not their places.
    EXPECT_EQ(Order().size(), 5u);
    EXPECT_EQ(list.GetItemCount(), 5);
}

TEST(ListCheckAll, HeaderBoxChecksEveryRowAndFollowsTheRows) {
    ctltest::Parent parent;
    ASSERT_TRUE(parent.Make(400, 200));
    CListCtrlEx list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 400, 200), &parent, 100));
    // Asking for check boxes is what makes the list create its header box; no separate call is
    // needed here, unlike in the list view.
    list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    ASSERT_TRUE(list.m_headerCheck.GetSafeHwnd());
    EXPECT_EQ(list.m_headerCheck.GetDlgCtrlID(), static_cast<int>(IDC_LIST_HEADER_CHECK));
    EXPECT_EQ(::GetParent(list.m_headerCheck.m_hWnd), list.GetHeaderCtrl()->m_hWnd);
    EXPECT_TRUE(list.GetExtendedStyle() & LVS_EX_CHECKBOXES);
    CRect box;
    list.m_headerCheck.GetWindowRect(&box);
    list.GetHeaderCtrl()->ScreenToClient(&box);
    // An 18 by 18 box at (4, 2) in header coordinates: 4 + 18 = 22 and 2 + 18 = 20.
    EXPECT_EQ(box, CRect(4, 2, 22, 20));

    // The first heading makes room for the box.
    list.InsertColumn(0, L"Name", 120, kSortText, LVCFMT_LEFT);
    EXPECT_EQ(list.InsertColumn(1, L"Card", 120, kSortNumber, LVCFMT_LEFT), 1);
    LVCOLUMNW col{};
    wchar_t text[32] = {};
    col.mask = LVCF_TEXT;
    col.pszText = text;
    col.cchTextMax = 32;
    list.GetColumn(0, &col);
    // Leading blanks are skipped because the list may pad the first heading to move its text clear
    // of the box.
    EXPECT_EQ(std::wstring(text).substr(std::wstring(text).find_first_not_of(L' ')), L"Name");

    // With no rows, a click in the list checks the box.
    ctltest::ClickAt(list.m_hWnd, 200, 150);
    EXPECT_EQ(list.m_headerCheck.GetCheck(), BST_CHECKED);
    EXPECT_EQ(list.m_checkAllState, 1);

    // The rows arrive unchecked while the state is still 1, left by the click in the empty list.
    // The first click on the box therefore goes from 1 to 0 and only the second checks the rows.
    for (int i = 0; i < 3; ++i) {
        list.InsertItem(i, L"row");
        list.SetItemData(i, reinterpret_cast<DWORD_PTR>(new CString));
    }
    // The box's state was 1: a click on it unchecks all, the next checks all.
    ctltest::ClickAt(list.m_headerCheck.m_hWnd, 9, 9);
    EXPECT_EQ(list.m_checkAllState, 0);
    ctltest::ClickAt(list.m_headerCheck.m_hWnd, 9, 9);
    EXPECT_EQ(list.m_checkAllState, 1);
    EXPECT_EQ(list.m_headerCheck.GetCheck(), BST_CHECKED);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(list.GetCheck(i)) << i;

    // Unchecking one row by a click in the list unchecks the box.
    list.SetCheck(1, FALSE);
    CRect row;
    // The label rectangle begins right of the row's own check box, so the click lands on row 2
    // without toggling it.
    list.GetItemRect(2, &row, LVIR_LABEL);
    ctltest::ClickAt(list.m_hWnd, row.left + 40, row.CenterPoint().y);
    EXPECT_EQ(list.m_headerCheck.GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(list.m_checkAllState, 0);

    // Checked by hand so that the clearing done by DeleteAllItemsEx can be seen; the box was
    // already unchecked at this point.
    list.m_headerCheck.SetCheck(BST_CHECKED);
    list.DeleteAllItemsEx();  // frees the strings (the leak checker sees any left)
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.m_headerCheck.GetCheck(), BST_UNCHECKED);
}

// The first heading beside the check-all box starts right of the box and
// shows whole, in both list kinds, whether the box or the columns come first.
TEST(ListCheckAll, TheFirstTitleFitsBesideTheBox) {
    const std::wstring title = L"Person number";
    for (const bool view : {false, true}) {
        for (const bool boxFirst : {true, false}) {
            SCOPED_TRACE(std::string(view ? "view" : "dialog list") + (boxFirst ? ", box first" : ", columns first"));
            ctltest::Parent parent;
            ASSERT_TRUE(parent.Make(400, 200));
            CListCtrlEx dialogList;
            CListViewEx* listView = nullptr;
            // Both list kinds are reached through these two pointers, so the measuring code below
            // is shared. In the view runs dialogList stays without a window.
            CListCtrl* list = &dialogList;
            CButton* box = &dialogList.m_headerCheck;
            if (view) {
                // The view's present extended styles are kept and check boxes added, then the box
                // is created by an explicit call.
                listView = new CListViewEx;
                ASSERT_TRUE(
                    listView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 200), &parent, 7));
                list = &listView->GetListCtrl();
                box = &listView->m_headerCheck;
            } else {
                ASSERT_TRUE(dialogList.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 400, 200), &parent, 7));
            }
            // A failed ASSERT inside the lambda leaves only the lambda, so the box handle is
            // tested again after both orders have run.
            auto makeBox = [&] {
                if (view) {
                    list->SetExtendedStyle(list->GetExtendedStyle() | LVS_EX_CHECKBOXES);
                    ASSERT_TRUE(listView->CreateHeaderCheck());
                } else {
                    dialogList.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
                }
            };
            if (boxFirst) makeBox();
            // Narrower than the title: the list widens the column.
            if (view) {
                list->InsertColumn(0, title.c_str(), LVCFMT_CENTER, 60);
                list->InsertColumn(1, L"Name", LVCFMT_CENTER, 80);
            } else {
                // This overload takes width, sort type and format, whereas the plain one above
                // takes format and then width. Swapped arguments would still compile.
                dialogList.InsertColumn(0, title.c_str(), 60, kSortNumber, LVCFMT_CENTER);
                dialogList.InsertColumn(1, L"Name", 80, kSortText, LVCFMT_CENTER);
            }
            if (!boxFirst) makeBox();
            ASSERT_TRUE(box->GetSafeHwnd());
            Pump();

            CHeaderCtrl* header = list->GetHeaderCtrl();
            CRect first, second, boxRect;
            header->GetItemRect(0, &first);
            header->GetItemRect(1, &second);
            // Widening the first column must push the second along, leaving neither gap nor
            // overlap.
            EXPECT_EQ(second.left, first.right);
            box->GetWindowRect(&boxRect);
            header->ScreenToClient(&boxRect);
            // With the box hidden, the header's dark pixels show where the title lies.
            box->ShowWindow(SW_HIDE);
            header->Invalidate();
            Pump();
            // Start values for an empty search: if no dark pixel is found, inkRight stays -1 and
            // the assertion below reports it before the width is used.
            int inkLeft = INT_MAX, inkRight = -1;
            // The scan leaves out one pixel at each edge, so that the heading's border is not
            // taken for text.
            for (int y = first.top + 1; y < first.bottom - 1; ++y)
                for (int x = first.left + 1; x < first.right - 1; ++x) {
                    // Pixels are read from the top-level window, so header points go through
                    // screen coordinates first.
                    POINT p{x, y};
                    ::ClientToScreen(header->m_hWnd, &p);
                    ::ScreenToClient(parent.m_hWnd, &p);
                    const COLORREF c = ctltest::ColorAt(parent.m_hWnd, p.x, p.y);
                    // Dark means the three channels sum to less than 300: black gives 0 and
                    // counts, a mid grey of 128 gives 384 and does not.
                    if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 100) {
                        inkLeft = std::min(inkLeft, x);
                        inkRight = std::max(inkRight, x);
                    }
                }
            HDC dc = ::GetDC(header->m_hWnd);
            auto font = reinterpret_cast<HFONT>(header->SendMessage(WM_GETFONT));
            // The title must be measured in the font it is drawn with: the header's own, else the
            // list's, else the default GUI font.
            if (!font) font = reinterpret_cast<HFONT>(list->SendMessage(WM_GETFONT));
            if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
            HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
            SIZE extent{};
            GetTextExtentPoint32W(dc, title.c_str(), static_cast<int>(title.size()), &extent);
            // The earlier font goes back before the device context is released, so the context
            // does not keep a font it does not own.
            if (old) SelectObject(dc, old);
            ::ReleaseDC(header->m_hWnd, dc);
            ASSERT_GE(inkRight, 0) << "no title drawn";
            EXPECT_GE(inkLeft, boxRect.right) << "the title starts under the box";
            // A shortened title ("Person n...") would be narrower than the whole one.
            EXPECT_GE(inkRight - inkLeft + 1, extent.cx - 3);
        }
    }
}

// Every kind of report list shows its headings whole whatever width its
// columns were given (a longer word of another language); a column of no
// width stays hidden and a wide one keeps its width.
TEST(ListHeadings, ColumnsWidenToTheirHeadings) {
    // Kind 0 widens in CListCtrlEx::InsertColumn, kind 1 in the view although the plain insert is
    // called, and kind 2 through InsertFittedColumn on an ordinary list.
    for (const int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind == 0 ? "dialog list" : kind == 1 ? "view" : "plain list, fitted insert");
        ctltest::Parent parent;
        ASSERT_TRUE(parent.Make(400, 200));
        CListCtrlEx dialogList;
        CListCtrl plain;
        CListViewEx* view = nullptr;
        CListCtrl* list = kind == 2 ? &plain : &dialogList;
        if (kind == 1) {
            view = new CListViewEx;
            ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 200), &parent, 7));
            list = &view->GetListCtrl();
        } else {
            ASSERT_TRUE(list->Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 400, 200), &parent, 7));
        }
        // One width too small for its title, one of zero, and one with room to spare.
        const struct {
            const wchar_t* title;
            int width;
        } columns[] = {{L"Room number", 30}, {L"Hidden", 0}, {L"No", 90}};
        for (int i = 0; i < 3; ++i) {
            if (kind == 0)
                dialogList.InsertColumn(i, columns[i].title, columns[i].width, kSortText, LVCFMT_LEFT);
            else if (kind == 1)
                list->InsertColumn(i, columns[i].title, LVCFMT_LEFT, columns[i].width);
            else
                InsertFittedColumn(plain, i, columns[i].title, LVCFMT_LEFT, columns[i].width);
        }
        const int needed = HeadingWidth(list->m_hWnd, 0);
        // Shows that 30 really was too narrow; without this the equality below could hold with no
        // widening at all.
        EXPECT_GT(needed, 30);
        EXPECT_EQ(list->GetColumnWidth(0), needed);
        EXPECT_EQ(list->GetColumnWidth(1), 0);
        EXPECT_EQ(list->GetColumnWidth(2), 90);
    }
}

TEST(ListRowHeight, OwnerDrawnListMeasuresItsRowsAgain) {
    ctltest::Parent parent;
    ASSERT_TRUE(parent.Make(300, 200));
    CListCtrlEx list;
    ASSERT_TRUE(
        list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED, CRect(0, 0, 300, 200), &parent, 7));
    list.InsertColumn(0, L"A", 100, 0, LVCFMT_LEFT);
    list.InsertItem(0, L"a");
    list.InsertItem(1, L"b");
    // A wrong height is planted so that SetRowHeight has something to replace. The distance
    // between two row tops then shows that the control took up 24, and not only the field.
    list.m_rowHeight = 40;
    list.SetRowHeight();
    EXPECT_EQ(list.m_rowHeight, 24);
    CRect r0, r1;
    list.GetItemRect(0, &r0, LVIR_BOUNDS);
    list.GetItemRect(1, &r1, LVIR_BOUNDS);
    EXPECT_EQ(r1.top - r0.top, 24);
}

// The list views are made on the heap: a view deletes itself with its window.
CListViewEx* MakeView(CWnd& parent, int x) {
    auto* view = new CListViewEx;
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns a pointer. The id depends on x, so the two views get 200 and 510.
    EXPECT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(x, 0, x + 300, 200), &parent, 200 + x));
    CListCtrl& list = view->GetListCtrl();
    list.InsertColumn(0, L"Value", LVCFMT_LEFT, 120);
    list.InsertColumn(1, L"Row", LVCFMT_LEFT, 80);
    // Empty, digits only and mixed texts: ascending gives "", 3, 20, B10, b2, with numbers ahead
    // of text.
    const wchar_t* values[] = {L"20", L"3", L"", L"b2", L"B10"};
    for (int i = 0; i < 5; ++i) {
        list.InsertItem(i, values[i]);
        list.SetItemText(i, 1, std::to_wstring(i).c_str());
        // The row owns this item, and it is released when the row is deleted.
        list.SetItemData(i, reinterpret_cast<DWORD_PTR>(new CListViewEx::CSortItem));
    }
    return view;
}

// Column 1 holds each row's insertion index, so the result spells the current order of the
// original rows.
std::wstring ViewOrder(CListViewEx* view) {
    std::wstring out;
    for (int i = 0; i < view->GetListCtrl().GetItemCount(); ++i) out += view->GetListCtrl().GetItemText(i, 1).str();
    return out;
}

TEST(ListView, ViewsShareOneDirectionDigitsCompareAsNumbersAndRowsAreStriped) {
    ctltest::Parent parent;
    ASSERT_TRUE(parent.Make(620, 200));
    CListViewEx* a = MakeView(parent, 0);
    CListViewEx* b = MakeView(parent, 310);
    EXPECT_TRUE(a->GetStyle() & LVS_REPORT);
    EXPECT_EQ(a->GetListCtrl().GetExtendedStyle(), 0x421u);
    Pump();

    // The direction belongs to the process, and sorts in other tests may have flipped it, so it is
    // set before the first sort. Sorting a turns it to descending, and sorting b turns it back.
    CListViewEx::NextAscending() = true;
    a->SortByColumn(0);                 // ascending; "" counts as digits (0)
    EXPECT_EQ(ViewOrder(a), L"21043");  // "" < "20"? no: "" and "20" are both digits: 0 < 20; "3" < "20"
    b->SortByColumn(0);                 // the other view now sorts descending
    EXPECT_EQ(ViewOrder(b), L"34012");

    // A header click on an excluded column does nothing.
    a->m_excludedColumns = {1};
    CRect rc;
    a->GetListCtrl().GetHeaderCtrl()->GetItemRect(1, &rc);
    ctltest::ClickAt(a->GetListCtrl().GetHeaderCtrl()->m_hWnd, rc.CenterPoint().x, rc.CenterPoint().y);
    EXPECT_EQ(ViewOrder(a), L"21043");
    // Still ascending as b's sort left it: an excluded column must not use up a change of
    // direction either.
    EXPECT_TRUE(CListViewEx::NextAscending());

    // Stripes: even rows 0xFEF3ED, odd white, the selected row 0xFFE6C6.
    a->GetListCtrl().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    a->Invalidate();
    Pump();
    CRect r0, r1, r2;
    a->GetListCtrl().GetItemRect(0, &r0, LVIR_BOUNDS);
    a->GetListCtrl().GetItemRect(1, &r1, LVIR_BOUNDS);
    a->GetListCtrl().GetItemRect(2, &r2, LVIR_BOUNDS);
    // Samples the row's middle, 100 pixels in: still inside the 120 pixel first column and beyond
    // its short texts.
    auto at = [&](const CRect& r) {
        POINT p{r.left + 100, r.CenterPoint().y};
        ::ClientToScreen(a->m_hWnd, &p);
        ::ScreenToClient(parent.m_hWnd, &p);
        return ctltest::ColorAt(parent.m_hWnd, p.x, p.y);
    };
    // A COLORREF keeps red in the lowest byte, so 0xFEF3ED is red 0xED, green 0xF3, blue 0xFE, a
    // pale blue.
    EXPECT_EQ(at(r0), static_cast<COLORREF>(0xFEF3ED));
    EXPECT_EQ(at(r2), static_cast<COLORREF>(0xFEF3ED));
    EXPECT_EQ(at(r1), static_cast<COLORREF>(0xFFE6C6));
    EXPECT_TRUE(uitest::MatchesReference(parent.m_hWnd, "listview_striped"));

    // The header box sits in the first heading, stays there when the view is
    // sized, and checks every row; deleting rows frees their items.
    a->GetListCtrl().SetExtendedStyle(a->GetListCtrl().GetExtendedStyle() | LVS_EX_CHECKBOXES);
    ASSERT_TRUE(a->CreateHeaderCheck());
    // Narrows the view from 300 to 280, so the box position below is the one left after a resize.
    a->MoveWindow(0, 0, 280, 200);
    Pump();
    CHeaderCtrl* header = a->GetListCtrl().GetHeaderCtrl();
    CRect first, box;
    header->GetItemRect(0, &first);
    a->m_headerCheck.GetWindowRect(&box);
    header->ScreenToClient(&box);
    // The box starts 4 pixels into the heading and is centred in its height: a heading 24 high
    // would put it from 3 to 21.
    EXPECT_EQ(box, CRect(first.left + 4, first.top + (first.Height() - 18) / 2, first.left + 22,
                         first.top + (first.Height() - 18) / 2 + 18));
    ctltest::ClickAt(a->m_headerCheck.m_hWnd, 9, 9);
    EXPECT_EQ(a->m_checkAllState, 1);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(a->GetListCtrl().GetCheck(i)) << i;
    // One row is removed singly and the rest together, so both ways of deleting have to release
    // the items.
    a->GetListCtrl().DeleteItem(0);
    a->GetListCtrl().DeleteAllItems();
    // Destroying the parent takes both views' windows with it, and the views delete themselves
    // then. The pointers a, b and header must not be used after this.
    parent.DestroyWindow();
}

}  // namespace
