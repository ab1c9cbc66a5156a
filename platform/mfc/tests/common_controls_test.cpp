// The common controls' classes over the window layer's controls: list and
// header, tree, date and time picker (with DDX), IP address, tab, tool tip,
// image list, a list view made from its run-time class, and a rebar band
// holding a tool bar in a frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfc/CDataExchange.h"
#include "platform/mfc/afxcmn.h"

namespace {

// Exercises the control classes against real windows, each test building a popup parent and the
// controls it needs inside it. The tests set values through the classes and read them back through
// the same controls, so both directions of a message are covered. Later tests create views from
// their run-time classes and check layout and scrolling. The one application object here is global
// and shared by them all.
CWinApp theApp(L"ControlsTest");

struct Parent : ::testing::Test {
    CWnd parent;
    // Runs before each test of the fixture, so no controls are left over from another one. The
    // fatal assertion stops a test whose parent was not made.
    void SetUp() override {
        ASSERT_TRUE(parent.CreateEx(0, L"parent", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr));
    }
};

// Answers 1 when the first row's data is smaller, which moves larger data to the front. It
// compares the values stored by SetItemData, not the texts.
int CALLBACK ByDataDescending(LPARAM a, LPARAM b, LPARAM) { return a < b ? 1 : 0; }

TEST_F(Parent, ListControlItemsColumnsChecksSelectionAndSorting) {
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 400, 300), &parent, 10));
    // Must come before SetCheck below, since the rows have check boxes only with this style.
    list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    EXPECT_EQ(list.GetExtendedStyle() & LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    EXPECT_EQ(list.InsertColumn(0, L"Name", LVCFMT_LEFT, 120), 0);
    EXPECT_EQ(list.InsertColumn(1, L"Card", LVCFMT_CENTER, 80), 1);
    EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), 2);
    const std::wstring longText(300, L'x');  // longer than the first read
    for (int i = 0; i < 3; ++i) {
        const int row = list.InsertItem(i, (L"Person " + std::to_wstring(i)).c_str());
        // Row 1 gets 300 characters, more than the 127 that fit the first buffer, so reading it
        // back makes GetItemText try again with 512.
        list.SetItemText(row, 1, i == 1 ? longText.c_str() : L"card");
        // Gives the rows 100, 101 and 102, which serve later as sort keys.
        list.SetItemData(row, static_cast<DWORD_PTR>(100 + i));
    }
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(1, 1).str(), longText);
    EXPECT_EQ(list.GetItemData(2), 102u);
    list.SetCheck(1, TRUE);
    EXPECT_TRUE(list.GetCheck(1));
    EXPECT_FALSE(list.GetCheck(0));
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    // Leaves row 1 unselected between two selected ones, so that the walk has to skip a row.
    list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    std::vector<int> selected;
    // The loop has no step of its own: GetNextSelectedItem moves pos and sets it to null after the
    // last row.
    for (POSITION pos = list.GetFirstSelectedItemPosition(); pos;) selected.push_back(list.GetNextSelectedItem(pos));
    EXPECT_EQ(selected, (std::vector<int>{0, 2}));
    EXPECT_TRUE(list.SortItems(&ByDataDescending, 0));
    // Data 102 is the largest, so its row "Person 2" now comes first.
    EXPECT_EQ(list.GetItemText(0, 0).str(), L"Person 2");
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(list.GetItemCount(), 2);
}

TEST_F(Parent, TreeControlItemsWalkingChecksAndSelection) {
    CTreeCtrl tree;
    ASSERT_TRUE(
        tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_CHECKBOXES, CRect(0, 0, 300, 300), &parent, 11));
    HTREEITEM root = tree.InsertItem(L"Site");
    HTREEITEM a = tree.InsertItem(L"Door A", root);
    // The two numbers are the normal and the selected image; they differ so that a swap would show
    // in GetItemImage below.
    HTREEITEM b = tree.InsertItem(L"Door B", 1, 2, root);
    tree.SetItemData(b, 42);
    EXPECT_EQ(tree.GetCount(), 3u);
    EXPECT_EQ(tree.GetRootItem(), root);
    EXPECT_EQ(tree.GetChildItem(root), a);
    // Relies on insertion at the end: "Door B" was added second and must follow "Door A".
    EXPECT_EQ(tree.GetNextSiblingItem(a), b);
    EXPECT_EQ(tree.GetParentItem(b), root);
    EXPECT_TRUE(tree.ItemHasChildren(root));
    EXPECT_EQ(tree.GetItemText(b).str(), L"Door B");
    EXPECT_EQ(tree.GetItemData(b), 42u);
    int image = 0, selectedImage = 0;
    EXPECT_TRUE(tree.GetItemImage(b, image, selectedImage));
    EXPECT_EQ(image, 1);
    EXPECT_EQ(selectedImage, 2);
    tree.SetCheck(a, TRUE);
    EXPECT_TRUE(tree.GetCheck(a));
    EXPECT_FALSE(tree.GetCheck(b));
    tree.Expand(root, TVE_EXPAND);
    EXPECT_TRUE(tree.GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_TRUE(tree.SelectItem(b));
    EXPECT_EQ(tree.GetSelectedItem(), b);
    // The new text is read back through the growing buffer, so this checks the write and the read
    // together.
    EXPECT_TRUE(tree.SetItemText(a, L"Door A1"));
    EXPECT_EQ(tree.GetItemText(a).str(), L"Door A1");
    EXPECT_TRUE(tree.DeleteAllItems());
    EXPECT_EQ(tree.GetCount(), 0u);
}

// A parent whose exchange moves a picker's value.
class CPickerForm : public CWnd {
public:
    COleDateTime when;
    // One call serves both directions, and m_bSaveAndValidate chooses between them. The id 12 must
    // match the picker created in the test below.
    void DoDataExchange(CDataExchange* dx) override { DDX_DateTimeCtrl(dx, 12, when); }
};

TEST(PickersAndSmallControls, DatesAddressesTabsTipsAndImages) {
    CPickerForm form;
    ASSERT_TRUE(form.CreateEx(0, L"form", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr));
    CDateTimeCtrl picker;
    // DTS_SHOWNONE gives the picker its check box, without which it could not hold the null value
    // tested further down.
    ASSERT_TRUE(
        picker.Create(WS_CHILD | WS_VISIBLE | DTS_SHORTDATEFORMAT | DTS_SHOWNONE, CRect(0, 0, 150, 24), &form, 12));
    // A leap day shows that the date passes through SYSTEMTIME unchanged.
    EXPECT_TRUE(picker.SetTime(COleDateTime(2024, 2, 29, 13, 4, 5)));
    COleDateTime read;
    EXPECT_TRUE(picker.GetTime(read));
    EXPECT_EQ(read.GetYear(), 2024);
    EXPECT_EQ(read.GetDay(), 29);
    EXPECT_EQ(read.GetMinute(), 4);
    // Round trip through data exchange.
    form.when = COleDateTime(2000, 1, 1, 8, 30, 0);
    EXPECT_TRUE(form.UpdateData(FALSE));
    // Wipes the member between writing and reading, so the values checked next can only have come
    // from the picker.
    form.when = COleDateTime();
    EXPECT_TRUE(form.UpdateData(TRUE));
    EXPECT_EQ(form.when.GetHour(), 8);
    EXPECT_EQ(form.when.GetYear(), 2000);
    // Unchecked (DTS_SHOWNONE): a null value.
    COleDateTime none;
    none.SetStatus(COleDateTime::null);
    EXPECT_TRUE(picker.SetTime(none));
    // The call succeeds although there is no date; the status of the value says so.
    EXPECT_TRUE(picker.GetTime(read));
    EXPECT_EQ(read.GetStatus(), COleDateTime::null);

    CIPAddressCtrl address;
    ASSERT_TRUE(address.Create(WS_CHILD | WS_VISIBLE, CRect(0, 30, 150, 54), &form, 13));
    EXPECT_TRUE(address.IsBlank());
    address.SetAddress(192, 168, 1, 20);
    BYTE b0 = 0, b1 = 0, b2 = 0, b3 = 0;
    // All four fields are filled, so the count is 4. The first and last bytes are checked to catch
    // a reversed order.
    EXPECT_EQ(address.GetAddress(b0, b1, b2, b3), 4);
    EXPECT_EQ(b0, 192);
    EXPECT_EQ(b3, 20);

    CTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(WS_CHILD | WS_VISIBLE, CRect(0, 60, 300, 160), &form, 14));
    EXPECT_EQ(tabs.InsertItem(0, L"First door"), 0);
    EXPECT_EQ(tabs.InsertItem(1, L"Second door"), 1);
    EXPECT_EQ(tabs.GetItemCount(), 2);
    tabs.SetCurSel(1);
    EXPECT_EQ(tabs.GetCurSel(), 1);

    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&form, TTS_ALWAYSTIP));
    // With no rectangle or id the whole tab window is the tool. The update and removal below name
    // it by the window alone and so find the same one.
    EXPECT_TRUE(tips.AddTool(&tabs, L"Doors"));
    EXPECT_EQ(tips.GetToolCount(), 1);
    tips.UpdateTipText(L"The doors", &tabs);
    tips.Activate(TRUE);
    tips.DelTool(&tabs);
    EXPECT_EQ(tips.GetToolCount(), 0);

    CImageList images;
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 4));
    CBitmap strip;
    // The strip is 48 pixels wide and an image is 16, so one Add puts in three images. It answers
    // the index of the first, 0.
    ASSERT_TRUE(strip.CreateBitmap32(48, 16));
    EXPECT_EQ(images.Add(&strip, RGB(255, 0, 255)), 0);
    EXPECT_EQ(images.GetImageCount(), 3);
    int cx = 0, cy = 0;
    EXPECT_TRUE(images.GetIconSize(&cx, &cy));
    EXPECT_EQ(cx, 16);
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_CHILD, CRect(0, 0, 10, 10), &form, 15));
    tree.SetImageList(&images, TVSIL_NORMAL);
    // Compares the handles, since the object returned for the list need not be the one passed in.
    EXPECT_EQ(tree.GetImageList(TVSIL_NORMAL)->GetSafeHandle(), images.m_hImageList);
}

TEST(Views, AListViewMadeFromItsClassIsItsListControl) {
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr));
    // The view is made on the heap, as a framework would do it from the class alone, and is not
    // deleted here.
    auto* view = static_cast<CListView*>(RUNTIME_CLASS(CListView)->CreateObject());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT, CRect(0, 0, 300, 200),
                             &host, 20008));
    wchar_t cls[32] = {};
    GetClassNameW(view->m_hWnd, cls, 32);
    // No class name was passed to Create, so the view itself must have chosen the list control's
    // window class.
    EXPECT_EQ(std::wstring(cls), L"SysListView32");
    // The list control and the view stand for the same window, so rows inserted here are the
    // view's own.
    CListCtrl& list = view->GetListCtrl();
    list.InsertColumn(0, L"Name", LVCFMT_LEFT, 100);
    list.InsertItem(0, L"Ann");
    EXPECT_EQ(list.GetItemText(0, 0).str(), L"Ann");
    host.DestroyWindow();  // the view deletes itself with its window
}

TEST(Bars, ARebarBandHoldsAToolBarAndTheFrameGivesItsHeight) {
    // A frame window deletes itself when its window is destroyed, so it must be on the heap and
    // needs no delete.
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, L"Bars", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 600, 400)));
    CReBar rebar;
    CToolBar tools;
    ASSERT_TRUE(rebar.Create(frame));
    ASSERT_TRUE(tools.CreateEx(frame, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP));
    // The separator counts as a button: there are three, and ID_APP_ABOUT has index 2, not 1.
    static const UINT ids[] = {ID_FILE_NEW, ID_SEPARATOR, ID_APP_ABOUT};
    ASSERT_TRUE(tools.SetButtons(ids, 3));
    EXPECT_EQ(tools.GetCount(), 3);
    EXPECT_EQ(tools.GetItemID(1), ID_SEPARATOR);
    EXPECT_EQ(tools.CommandToIndex(ID_APP_ABOUT), 2);
    ASSERT_TRUE(rebar.AddBar(&tools));
    EXPECT_EQ(rebar.GetReBarCtrl().GetBandCount(), 1u);
    // The bars get their size from the frame's layout, so this has to run before the height is
    // read.
    frame->RecalcLayout();
    CRect rr;
    rebar.GetWindowRect(&rr);
    EXPECT_GT(rr.Height(), 0);
    EXPECT_EQ(static_cast<UINT>(rr.Height()), rebar.GetReBarCtrl().GetBarHeight());
    // Without handlers the buttons are disabled at idle time.
    tools.OnUpdateCmdUI(frame, TRUE);
    EXPECT_FALSE(tools.GetToolBarCtrl().IsButtonEnabled(ID_APP_ABOUT));
    frame->DestroyWindow();
}

}  // namespace

namespace {

// A scroll view made from its class that makes its page (a child dialog) on
// its first update and scrolls it, as a configuration pane does.
class CPageView : public CScrollView {
    // Gives the class the CreateObject that the test calls through RUNTIME_CLASS; it needs the
    // matching IMPLEMENT_DYNCREATE below.
    DECLARE_DYNCREATE(CPageView)
public:
    CDialog page;
    // CView leaves OnDraw pure virtual, so it must be defined even though the child page does the
    // drawing.
    void OnDraw(CDC*) override {}
    void OnInitialUpdate() override {
        // The page must exist before it can be measured, and the scroll sizes must be known before
        // the base class's update runs.
        page.Create(300, this);
        page.ShowWindow(SW_SHOW);
        CRect r;
        page.GetWindowRect(&r);
        // Only the size is used, as the rectangle itself is in screen coordinates.
        SetScrollSizes(MM_TEXT, r.Size());
        CScrollView::OnInitialUpdate();
    }
};
IMPLEMENT_DYNCREATE(CPageView, CScrollView)

TEST(Views, AScrollViewScrollsTheChildPageItMade) {
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr));
    auto* view = static_cast<CPageView*>(RUNTIME_CLASS(CPageView)->CreateObject());
    ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &host, 1));
    // Sent by hand because the host is a plain window; a frame would send it to its views.
    view->SendMessage(WM_INITIALUPDATE);
    ASSERT_NE(view->page.m_hWnd, nullptr);
    CRect page;
    view->page.GetWindowRect(&page);
    EXPECT_EQ(view->GetTotalSize(), page.Size());
    // The view is 300 wide, so a wider page is needed for horizontal scrolling to have any effect.
    EXPECT_GT(page.Width(), 300);
    // The bars span the page, a client area a page; scrolling moves the page.
    SCROLLINFO info{};
    ASSERT_TRUE(view->GetScrollInfo(SB_HORZ, &info));
    // The range runs from 0 and includes its end, so a page of n pixels ends at n - 1.
    EXPECT_EQ(info.nMax, page.Width() - 1);
    CRect client;
    view->GetClientRect(&client);
    EXPECT_EQ(info.nPage, static_cast<UINT>(client.Width()));
    view->ScrollToPosition(CPoint(50, 40));
    EXPECT_EQ(view->GetScrollPosition(), CPoint(50, 40));
    CRect moved;
    view->page.GetWindowRect(&moved);
    // Window rectangles are in screen coordinates and must be converted before they are compared
    // with the scroll position.
    view->ScreenToClient(&moved);
    // Scrolling right by 50 and down by 40 moves the page the opposite way, to a negative corner.
    EXPECT_EQ(moved.TopLeft(), CPoint(-50, -40));
    // SB_LINEDOWN has the same value as SB_LINERIGHT, so on the horizontal bar it moves one line
    // to the right.
    view->SendMessage(WM_HSCROLL, SB_LINEDOWN);
    EXPECT_GT(view->GetScrollPosition().x, 50);
    host.DestroyWindow();
}

}  // namespace
