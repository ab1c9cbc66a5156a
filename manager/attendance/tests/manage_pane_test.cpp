// The attendance management pane headless: its ten pages in tab order with
// the supplementary page first shown, a page shown by number (the reload
// command posted only to the pages that reload when shown, the report
// page's group list refreshed every time), tab clicks reloading nothing and
// the tab window filling the pane.
#include <map>

#include "ZBFC/tests/zbfc_test_support.h"
#include "manager/attendance/AttendanceManagePane.h"
#include "manager/shell/FrameMessages.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/afxwin.h"
#include "platform/ui/tests/headless.h"

namespace {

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
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LOWORD(wParam) == kAttendanceReloadCommand) {
            ++reloads;
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }
};

std::map<int, CountingPage*>& Made() {
    static std::map<int, CountingPage*> made;
    return made;
}

// Pages 26 and 27 stay unbuilt here, as in a build without them.
std::unique_ptr<CDialog> TestPages(int number) {
    if (number == kPageLeaveRecords || number == kPageOvertimeRecords) return nullptr;
    auto page = std::make_unique<CountingPage>(number);
    Made()[number] = page.get();
    return page;
}

struct AttendancePane : ::testing::Test {
    HWND host = nullptr;
    CAttendanceManagePane pane{&TestPages};
    void SetUp() override {
        Made().clear();
        host = uitest::Painted::Create(WS_POPUP | WS_VISIBLE, 20, 20, 640, 400);
        ASSERT_TRUE(pane.Create(kAttendancePaneTemplate, CWnd::FromHandle(host)));
        pane.MoveWindow(0, 0, 640, 400);
        pane.ShowWindow(SW_SHOW);
        uitest::Pump();
    }
    void TearDown() override {
        pane.DestroyWindow();
        DestroyWindow(host);
        uitest::Pump();
    }
    int ActiveNumber() {
        const int index = pane.Tabs().GetActiveIndex();
        if (index < 0) return 0;
        for (int number = kFirstAttendancePage; number <= kLastAttendancePage; ++number)
            if (pane.Tabs().GetTab(index).pane == pane.Page(number)) return number;
        return 0;
    }
    std::map<int, int> Reloads() {
        std::map<int, int> out;
        for (auto [number, page] : Made()) out[number] = page->reloads;
        return out;
    }
};

TEST_F(AttendancePane, HoldsTenPagesInTabOrderAndShowsTheSupplementaryPageFirst) {
    EXPECT_EQ(pane.Tabs().GetDlgCtrlID(), static_cast<int>(kAttendanceTabsId));
    EXPECT_EQ(pane.Tabs().GetCount(), kAttendancePageCount);
    EXPECT_TRUE(pane.GetStyle() & WS_CLIPCHILDREN);
    for (int number = kFirstAttendancePage; number <= kLastAttendancePage; ++number) {
        SCOPED_TRACE(number);
        CWnd* page = pane.Page(number);
        ASSERT_NE(page, nullptr);  // unbuilt pages have a stand-in
        EXPECT_EQ(page->GetParent(), &pane.Tabs());
    }
    for (int i = 0; i < kAttendancePageCount; ++i)
        EXPECT_EQ(pane.Tabs().GetTab(i).pane, pane.Page(kAttendanceTabs[size_t(i)].pageNumber)) << "tab " << i;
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
    pane.MoveWindow(0, 0, 500, 300);
    pane.Tabs().GetWindowRect(&tabs);
    EXPECT_EQ(tabs.Size(), CSize(500, 300));
}

TEST_F(AttendancePane, ShowingAPageReloadsOnlyTheFirstFivePages) {
    struct Case {
        int number;
        bool reloads;
    };
    const Case cases[] = {{21, true},  {21, true},  {22, true},  {23, true},  {24, true}, {25, true},
                          {26, false}, {28, false}, {29, false}, {30, false}, {30, false}};
    int refreshes = pane.RefreshCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        std::map<int, int> before = Reloads();
        ASSERT_TRUE(pane.ShowPage(c.number));
        EXPECT_EQ(pane.RefreshCount(), ++refreshes);
        // Active before the posted reload runs.
        EXPECT_EQ(ActiveNumber(), c.number);
        uitest::Pump();
        std::map<int, int> after = Reloads();
        for (auto [number, count] : after)
            EXPECT_EQ(count - before[number], number == c.number && c.reloads ? 1 : 0) << "page " << number;
    }
    EXPECT_FALSE(pane.ShowPage(20));
    EXPECT_FALSE(pane.ShowPage(31));
    EXPECT_EQ(pane.RefreshCount(), refreshes);
}

TEST_F(AttendancePane, ClickingATabChangesThePageWithoutReloadOrRefresh) {
    const int refreshes = pane.RefreshCount();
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

TEST_F(AttendancePane, EnterAndEscapeLeaveThePaneOpen) {
    pane.SetFocus();
    for (UINT key : {VK_RETURN, VK_ESCAPE}) {
        uitest::Type(key);
        uitest::Pump();
        EXPECT_TRUE(pane.IsWindowVisible());
    }
}

}  // namespace
