// The attendance management pane headless: its ten pages in tab order with
// the supplementary page first shown, a page shown by number (the reload
// command posted only to the pages that reload when shown, the report
// page's group list refreshed every time), tab clicks reloading nothing, the
// tab window filling the pane, and a page added by one more row.
#include <map>
#include <vector>

#include "ZBFC/tests/zbfc_test_support.h"
#include "manager/attendance/AttendanceManagePane.h"
#include "manager/shell/FrameMessages.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/afxwin.h"
#include "platform/ui/tests/headless.h"

namespace {

// Every test puts a pane built from kRows on a painted host window and watches what showing a page
// does to the counting pages. ShowPage makes the page active and posts the reload command, which
// CountingPage counts in OnCommand once uitest::Pump delivers it, so counts are read after a pump.
// Made() links the two sides: the page factories enter each page there and the tests read the
// counts from it. SetUp empties it before a new pane is created.
CWinApp theApp(L"AttendancePaneTest");
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new zbtest::AppEnvironment);

constexpr UINT kTestPageTemplate = 3900;

// A page that counts its reloads; its colour tells the pages apart on screen.
class CountingPage : public CDialog {
public:
    explicit CountingPage(int number) : CDialog(kTestPageTemplate), number(number) {}
    int number;
    int reloads = 0;

protected:
    // The command id is in the low word of wParam. TRUE marks the reload as handled and keeps it
    // from the base class, which gets all other commands.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LOWORD(wParam) == kAttendanceReloadCommand) {
            ++reloads;
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }
};

// Holds plain pointers without ownership. They are valid only while the pane that received the
// pages keeps them, so a test must not read them after its pane is gone.
std::map<int, CountingPage*>& Made() {
    static std::map<int, CountingPage*> made;
    return made;
}

// The number is a template argument because a row's make function is called without arguments. The
// pointer is noted before the page is returned, since ownership then passes to the caller.
template <int Number>
std::unique_ptr<CDialog> Counting() {
    auto page = std::make_unique<CountingPage>(Number);
    Made()[Number] = page.get();
    return page;
}

// The client's rows with counting pages; 26 and 27 stay unbuilt here, as in
// a build without them.
const SubPageRow kRows[] = {
    {.page = 21, .title = {449}, .templateId = 414, .make = &Counting<21>, .reloadsWhenShown = true, .madeAt = 1},
    {.page = 22, .title = {489}, .templateId = 428, .make = &Counting<22>, .reloadsWhenShown = true, .madeAt = 2},
    {.page = 23, .title = {496}, .templateId = 430, .make = &Counting<23>, .reloadsWhenShown = true, .madeAt = 3},
    {.page = 24, .title = {591}, .templateId = 448, .make = &Counting<24>, .reloadsWhenShown = true, .madeAt = 8},
    {.page = 25, .title = {559}, .templateId = 439, .make = &Counting<25>, .reloadsWhenShown = true, .madeAt = 6},
    {.page = 26, .title = {567}, .templateId = 441, .madeAt = 7},
    {.page = 27, .title = {607}, .templateId = 451, .madeAt = 9},
    {.page = 30, .title = {446}, .templateId = 412, .make = &Counting<30>, .madeAt = 0},
    {.page = 28, .title = {549}, .templateId = 436, .make = &Counting<28>, .madeAt = 5},
    {.page = 29, .title = {499}, .templateId = 432, .make = &Counting<29>, .madeAt = 4},
};
// Also serves as the next free madeAt: the ten rows use 0 to 9 in an order different from the
// tabs, so an added row takes 10.
constexpr int kPageCount = static_cast<int>(std::size(kRows));

struct AttendancePane : ::testing::Test {
    HWND host = nullptr;
    CAttendanceManagePane pane{kRows};
    // The map is emptied first because it may still point to the last test's pages. The host must
    // exist before the pane, which is created as its child.
    void SetUp() override {
        Made().clear();
        host = uitest::Painted::Create(WS_POPUP | WS_VISIBLE, 20, 20, 640, 400);
        ASSERT_TRUE(pane.Create(kAttendancePaneTemplate, CWnd::FromHandle(host)));
        pane.MoveWindow(0, 0, 640, 400);
        pane.ShowWindow(SW_SHOW);
        uitest::Pump();
    }
    // The child goes before its host, and the last pump handles what is still queued so that it
    // does not reach the next test.
    void TearDown() override {
        pane.DestroyWindow();
        DestroyWindow(host);
        uitest::Pump();
    }
    // Finds the page number by comparing the active tab's window with each row's page. 0 means no
    // active tab or no matching row; no row uses 0 as its number.
    int ActiveNumber() {
        const int index = pane.Tabs().GetActiveIndex();
        if (index < 0) return 0;
        for (const SubPageRow& row : kRows)
            if (pane.Tabs().GetTab(index).pane == pane.Page(row.page)) return row.page;
        return 0;
    }
    // Returns a copy of the counts, so a test can compare before and after. Pages 26 and 27 have
    // no factory here and never appear in it.
    std::map<int, int> Reloads() {
        std::map<int, int> out;
        for (auto [number, page] : Made()) out[number] = page->reloads;
        return out;
    }
};

TEST_F(AttendancePane, HoldsTenPagesInTabOrderAndShowsTheSupplementaryPageFirst) {
    EXPECT_EQ(pane.Tabs().GetDlgCtrlID(), static_cast<int>(kAttendanceTabsId));
    EXPECT_EQ(pane.Tabs().GetCount(), kPageCount);
    EXPECT_TRUE(pane.GetStyle() & WS_CLIPCHILDREN);
    for (const SubPageRow& row : kRows) {
        SCOPED_TRACE(row.page);
        CWnd* page = pane.Page(row.page);
        ASSERT_NE(page, nullptr);  // unbuilt pages have a stand-in
        EXPECT_EQ(page->GetParent(), &pane.Tabs());
    }
    for (int i = 0; i < kPageCount; ++i) EXPECT_EQ(pane.Tabs().GetTab(i).pane, pane.Page(kRows[i].page)) << "tab " << i;
    // 20 and 31 lie just outside the numbers in use, 21 to 30, and must give null.
    EXPECT_EQ(pane.Page(20), nullptr);
    EXPECT_EQ(pane.Page(31), nullptr);
    EXPECT_EQ(ActiveNumber(), kPageSupplementary);
    EXPECT_TRUE(pane.Page(kPageSupplementary)->IsWindowVisible());
    EXPECT_FALSE(pane.Page(kPageTimeFrames)->IsWindowVisible());
    EXPECT_TRUE(uitest::MatchesReference(host, "attendance_pane"));

    CRect client, tabs;
    pane.GetClientRect(&client);
    pane.Tabs().GetWindowRect(&tabs);
    EXPECT_EQ(tabs.Size(), client.Size());
    // The tab window must follow a later resize too, not just take its size at creation.
    pane.MoveWindow(0, 0, 500, 300);
    pane.Tabs().GetWindowRect(&tabs);
    EXPECT_EQ(tabs.Size(), CSize(500, 300));
}

TEST_F(AttendancePane, ShowingAPageReloadsOnlyTheFirstFivePages) {
    struct Case {
        int number;
        bool reloads;
    };
    // 21 and 30 come twice in a row: showing the page that is already active must reload 21 again
    // and still refresh for 30.
    const Case cases[] = {{21, true},  {21, true},  {22, true},  {23, true},  {24, true}, {25, true},
                          {26, false}, {28, false}, {29, false}, {30, false}, {30, false}};
    int refreshes = pane.RefreshCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        std::map<int, int> before = Reloads();
        ASSERT_TRUE(pane.ShowPage(c.number));
        // The expected count rises by one with each shown page, whether or not the page reloads.
        EXPECT_EQ(pane.RefreshCount(), ++refreshes);
        // Active before the posted reload runs.
        EXPECT_EQ(ActiveNumber(), c.number);
        uitest::Pump();
        std::map<int, int> after = Reloads();
        // Checks every counting page, so a reload sent to the wrong page fails as well. At the
        // second 21 its count goes from 1 to 2, a difference of 1, while all others stay at 0.
        for (auto [number, count] : after)
            EXPECT_EQ(count - before[number], number == c.number && c.reloads ? 1 : 0) << "page " << number;
    }
    EXPECT_FALSE(pane.ShowPage(20));
    EXPECT_FALSE(pane.ShowPage(31));
    EXPECT_EQ(pane.RefreshCount(), refreshes);
}

TEST_F(AttendancePane, ClickingATabChangesThePageWithoutReloadOrRefresh) {
    const int refreshes = pane.RefreshCount();
    // Tab 0 is page 21, which does reload when shown by number, so a count of 0 after the click
    // proves that the two ways differ.
    const CRect first = pane.Tabs().GetTab(0).rect;  // time frames
    ASSERT_FALSE(first.IsRectEmpty());
    zbtest::ClickAt(pane.Tabs().GetSafeHwnd(), first.CenterPoint().x, first.CenterPoint().y);
    uitest::Pump();
    EXPECT_EQ(ActiveNumber(), kPageTimeFrames);
    for (auto [number, count] : Reloads()) EXPECT_EQ(count, 0) << "page " << number;
    EXPECT_EQ(pane.RefreshCount(), refreshes);
    // The tab window's change notice is the pane's to consume.
    EXPECT_EQ(pane.SendMessage(WM_TAB_CHANGED, 0, 0), 0);
}

// A dialog by default takes Enter as OK and Escape as Cancel and closes; the pane must do neither,
// as it is a child that stays in place.
TEST_F(AttendancePane, EnterAndEscapeLeaveThePaneOpen) {
    pane.SetFocus();
    for (UINT key : {VK_RETURN, VK_ESCAPE}) {
        uitest::Type(key);
        uitest::Pump();
        EXPECT_TRUE(pane.IsWindowVisible());
    }
}

// What a new sub-page takes besides its page's files: one row.
TEST_F(AttendancePane, APageAddedByOneRowHasItsTabAndReloadsAsItsRowSays) {
    std::vector<SubPageRow> rows(std::begin(kRows), std::end(kRows));
    constexpr int kDemo = 41;
    rows.push_back({.page = kDemo,
                    .title = {0, L"Demo"},
                    .templateId = kTestPageTemplate,
                    .make = &Counting<kDemo>,
                    .reloadsWhenShown = true,
                    .madeAt = kPageCount});
    // A second pane on the same host. Creating it runs the factories again, so Made() now points
    // to this pane's pages and no longer to those of the fixture's pane.
    CAttendanceManagePane grown(rows);
    ASSERT_TRUE(grown.Create(kAttendancePaneTemplate, CWnd::FromHandle(host)));
    ASSERT_EQ(grown.Tabs().GetCount(), kPageCount + 1);
    CWnd* demo = grown.Page(kDemo);
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(grown.Tabs().GetTab(kPageCount).pane, demo);
    // Creating the page must not reload it; the one reload below comes from ShowPage.
    EXPECT_EQ(Made()[kDemo]->reloads, 0);
    ASSERT_TRUE(grown.ShowPage(kDemo));
    uitest::Pump();
    EXPECT_EQ(Made()[kDemo]->reloads, 1);
    EXPECT_EQ(grown.Tabs().GetTab(grown.Tabs().GetActiveIndex()).pane, demo);
    grown.DestroyWindow();
}

}  // namespace
