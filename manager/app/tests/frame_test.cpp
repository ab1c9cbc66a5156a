// The main frame headless: its view, status bar and docking bar with the
// device page; the panes put into the tab window in their fixed order with
// their titles; the pages of WM_SHOW_PANE (refreshed or not, the own account
// for an operator without all rights, unknown pages ignored); the live-view
// pane taken into the pop-up pane window and returned, full screen entered
// twice; the minimum size.
//
// Sections: fixture / layout / pages / live-view pane
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/CLanguage.h"
#include "manager/devices/CEGDevice.h"
#include "manager/devices/DeviceMap.h"
#include "manager/devices/tree/DragDeviceTreeCtrl.h"
#include "manager/app/ClientPages.h"
#include "manager/shell/FrameMessages.h"
#include "manager/app/MainFrame.h"
#include "manager/shell/chrome/tests/chrome_test_support.h"
#include "manager/shell/panes/EntranceGuardClientView.h"
#include "manager/shell/panes/InsideDialog.h"
#include "manager/shell/panes/PopWndPane.h"
#include "platform/base/files.h"

namespace {

CWinApp theApp(L"MainFrameTest");
// The frames of these tests show the client's pages, as the program's.
const bool g_clientPages = (CMainFrame::UsePageTable(ClientPages()), true);
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new chrometest::AppEnvironment);

// ---- fixture ----------------------------------------------------------------------------------------------
class TestPane : public InsideDialog {
public:
    TestPane() : InsideDialog(300) {}
    int refreshed = 0;
    void Refresh() override { ++refreshed; }
};

struct Frame {
    CMainFrame* frame = new CMainFrame;  // deletes itself with its window
    Frame() {
        EXPECT_TRUE(frame->Create(nullptr, L"KDXManager", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1280, 760)));
        theApp.m_pMainWnd = frame;
    }
    ~Frame() {
        theApp.m_pMainWnd = nullptr;
        frame->DestroyWindow();
        uitest::Pump();
    }
    TestPane* Add(const char* row) {
        auto* pane = frame->Own(new TestPane);
        EXPECT_TRUE(pane->Create(300, frame));
        frame->SetPane(row, pane);
        return pane;
    }
    CGuiTabWnd& Tabs() { return frame->m_pView->Tabs(); }
    CString TabTitleOf(CWnd* pane) {
        for (int i = 0; i < Tabs().GetCount(); ++i)
            if (Tabs().GetTab(i).pane == pane) return Tabs().GetTab(i).title;
        return L"<none>";
    }
    int TabIndexOf(CWnd* pane) {
        for (int i = 0; i < Tabs().GetCount(); ++i)
            if (Tabs().GetTab(i).pane == pane) return i;
        return -1;
    }
    CWnd* ActivePane() { return Tabs().GetTab(Tabs().GetActiveIndex()).pane; }
};

// ---- layout -----------------------------------------------------------------------------------------------
TEST(MainFrame, ViewStatusBarAndDeviceTreePage) {
    Frame f;
    ASSERT_NE(f.frame->m_pView, nullptr);
    EXPECT_EQ(f.frame->GetActiveView(), f.frame->m_pView);
    ASSERT_NE(f.frame->m_treeWnd, nullptr);
    EXPECT_EQ(f.frame->m_treeWnd->GetDlgCtrlID(), static_cast<int>(CMainFrame::kDeviceTreeId));
    EXPECT_TRUE(f.frame->m_dockBar.HasPage(f.frame->m_treeWnd));
    EXPECT_EQ(f.frame->m_dockBar.GetActivePage(), f.frame->m_treeWnd);
    EXPECT_EQ(f.frame->m_dockBar.GetPageTitle(0), CString(L"设备浏览"));

    ASSERT_EQ(f.frame->m_statusBar.GetCount(), 3);
    EXPECT_EQ(f.frame->m_statusBar.GetItemID(1), CMainFrame::kStatusRoleId);
    EXPECT_EQ(f.frame->m_statusBar.GetItemID(2), CMainFrame::kStatusLoginTimeId);
    EXPECT_EQ(f.frame->m_statusBar.GetPaneText(1), CString(L"普通用户: "));
    EXPECT_EQ(f.frame->m_statusBar.GetPaneText(2).Left(5), CString(L"登录时间:"));

    // Hiding the device page drops it and hides the bar; showing adds it back.
    f.frame->ShowDockedPane(&f.frame->m_dockBar, f.frame->m_treeWnd, FALSE);
    uitest::Pump();
    EXPECT_FALSE(f.frame->m_dockBar.HasPage(f.frame->m_treeWnd));
    EXPECT_FALSE(f.frame->m_dockBar.IsWindowVisible());
    f.frame->ShowDockedPane(&f.frame->m_dockBar, f.frame->m_treeWnd, TRUE);
    uitest::Pump();
    EXPECT_TRUE(f.frame->m_dockBar.HasPage(f.frame->m_treeWnd));
    EXPECT_TRUE(f.frame->m_dockBar.IsWindowVisible());

    MINMAXINFO info{};
    f.frame->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 1280);
    EXPECT_EQ(info.ptMinTrackSize.y, 720);
}

TEST(MainFrame, MenuBarWithoutRussianAndTheDeviceTreeCommandWithItsMark) {
    Frame f;
    HMENU menu = f.frame->m_mainMenu;
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(f.frame->m_menuBar.m_hMenu, menu);
    EXPECT_EQ(::GetMenuState(menu, 33012, MF_BYCOMMAND), static_cast<UINT>(-1)) << "Russian removed";
    // A language is offered only with its file beside the program.
    std::wstring english;
    ASSERT_TRUE(CLanguage::MakeLanguageFilePath(1033, english));
    EXPECT_EQ(::GetMenuState(menu, 32948, MF_BYCOMMAND) != static_cast<UINT>(-1),
              PathFileExistsW(english.c_str()) != FALSE);

    HMENU view = ::GetSubMenu(menu, 1);
    f.frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(view), 1);
    EXPECT_TRUE(::GetMenuState(view, 32806, MF_BYCOMMAND) & MF_CHECKED) << "the tree is shown";
    // The command hides the device page, and the mark follows.
    f.frame->SendMessage(WM_COMMAND, 32806);
    uitest::Pump();
    EXPECT_FALSE(f.frame->m_dockBar.HasPage(f.frame->m_treeWnd));
    f.frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(view), 1);
    EXPECT_FALSE(::GetMenuState(view, 32806, MF_BYCOMMAND) & MF_CHECKED);
    f.frame->SendMessage(WM_COMMAND, 32806);
    uitest::Pump();
    EXPECT_TRUE(f.frame->m_dockBar.HasPage(f.frame->m_treeWnd));
}

TEST(MainFrame, PanesGoIntoTheTabWindowInTheirOrderWithTheirTitles) {
    Frame f;
    // Filled out of order, and with gaps: the tab order is the slot order.
    TestPane* groups = f.Add("device-groups");
    TestPane* log = f.Add("operation-log");
    TestPane* personnel = f.Add("personnel");
    TestPane* live = f.Add("live-view");
    TestPane* smtp = f.Add("smtp-server");
    f.frame->AddPaneTabs();
    f.frame->AddPaneTabs();  // once only
    uitest::Pump();
    ASSERT_EQ(f.Tabs().GetCount(), 5);
    EXPECT_EQ(f.TabIndexOf(live), 0);
    EXPECT_EQ(f.TabIndexOf(personnel), 1);
    EXPECT_EQ(f.TabIndexOf(smtp), 2);
    EXPECT_EQ(f.TabIndexOf(log), 3);
    EXPECT_EQ(f.TabIndexOf(groups), 4);
    EXPECT_EQ(f.TabTitleOf(live), CString(L"视频监控"));
    EXPECT_EQ(f.TabTitleOf(personnel), CString(L"门禁管理"));
    EXPECT_EQ(f.TabTitleOf(smtp), CString(L"邮件服务端配置"));  // each pane its own title
    EXPECT_EQ(f.TabTitleOf(log), CString(L"操作日志"));
    EXPECT_EQ(f.TabTitleOf(groups), CString(L"设备分组"));
    EXPECT_EQ(f.ActivePane(), personnel);                                  // the personnel pane starts active
    f.frame->m_statusBar.SetPaneText(2, L"登录时间:2026-01-01 08:00:00");  // the picture does not follow the clock
    uitest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(*f.frame, "frame_tabs"));
}

// ---- pages ------------------------------------------------------------------------------------------------
TEST(MainFrame, ShowPaneRefreshesAndActivatesThePageOfTheId) {
    Frame f;
    TestPane* live = f.Add("live-view");
    TestPane* personnel = f.Add("personnel");
    TestPane* accounts = f.Add("accounts");
    TestPane* own = f.Add("own-account");
    TestPane* attendance = f.Add("attendance");
    TestPane* log = f.Add("operation-log");
    int subPage = 0;
    f.frame->Pane("attendance").afterShow = [&](int page) { subPage = page; };
    f.frame->AddPaneTabs();

    struct Case {
        int page;
        TestPane* shown;  // null: nothing happens
        bool refreshed;
        LRESULT result;
    } const cases[] = {
        {kPagePersonnel, personnel, true, 0},
        {kPageOperationLog, log, true, 0},
        {kPagePersonnelKeep, personnel, false, 0},
        {kPageLiveView, live, false, 0},
        {kPageAccounts, own, true, 0},  // no proxy logged in with all rights
        {kPageAttendance, attendance, true, 0},
        {kPageLeaveCategories, attendance, true, 1},
        {kPageDetail, attendance, true, 1},
        {kPageDeviceSearch, nullptr, false, 0},  // no pane in the slot
        {8, nullptr, false, 0},
        {999, nullptr, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        f.Tabs().ActivatePane(log);
        if (c.shown != log) f.Tabs().ActivatePane(live);
        CWnd* before = f.ActivePane();
        int counts[] = {live->refreshed, personnel->refreshed,  accounts->refreshed,
                        own->refreshed,  attendance->refreshed, log->refreshed};
        const LRESULT r = f.frame->SendMessage(WM_SHOW_PANE, static_cast<WPARAM>(c.page), 0);
        EXPECT_EQ(r, c.result);
        int after[] = {live->refreshed, personnel->refreshed,  accounts->refreshed,
                       own->refreshed,  attendance->refreshed, log->refreshed};
        TestPane* all[] = {live, personnel, accounts, own, attendance, log};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(after[i] - counts[i], (all[i] == c.shown && c.refreshed) ? 1 : 0) << "pane " << i;
        EXPECT_EQ(f.ActivePane(), c.shown ? c.shown : before);
    }
    EXPECT_EQ(subPage, kPageDetail);
}

// ---- a page added by one row ---------------------------------------------------------------------------
// What a new page takes: its pane (TestPane here), a factory, one row.
constexpr int kPageDemo = 40;
MadePane MakeDemoPane(FrameHost& host) {
    MadePane made;
    auto* pane = host.Own(new TestPane);
    if (pane->Create(300, &host.Window())) made.tab = made.pane = pane;
    return made;
}
const PageRow kDemoRow{.name = "demo",
                       .pages = {kPageDemo},
                       .shownTo = PageFor::Everyone,
                       .title = {0, L"演示页"},
                       .make = &MakeDemoPane,
                       .tree = {{.section = TreeSection::Logs, .position = 3, .right = 0x8, .image = 12}}};

std::vector<std::pair<std::wstring, LPARAM>> TreeChildren(CTreeCtrl& tree, HTREEITEM parent) {
    std::vector<std::pair<std::wstring, LPARAM>> out;
    for (HTREEITEM item = tree.GetChildItem(parent); item; item = tree.GetNextSiblingItem(item))
        out.emplace_back(static_cast<const wchar_t*>(tree.GetItemText(item)),
                         static_cast<LPARAM>(tree.GetItemData(item)));
    return out;
}

// The function tree built for `rights`: the items of one section.
std::vector<std::pair<std::wstring, LPARAM>> SectionItems(CMainFrame& frame, TreeSection section, int32_t rights) {
    if (!frame.m_pDeviceTree) return {};
    CDragDeviceTreeCtrl& tree = *frame.m_pDeviceTree;
    static DeviceMap map;
    tree.DeleteAllItems();
    tree.BuildFunctionTree(&map, rights);
    HTREEITEM root = tree.SectionRoot(section);
    return root ? TreeChildren(tree, root) : std::vector<std::pair<std::wstring, LPARAM>>{};
}

TEST(MainFrame, APageAddedByOneRowHasItsTabItsTreeItemAndItsId) {
    std::vector<PageRow> rows(ClientPages().rows.begin(), ClientPages().rows.end());
    rows.push_back(kDemoRow);
    CMainFrame::UsePageTable({rows, ClientPages().headings});
    Frame f;
    CMainFrame::UsePageTable(ClientPages());
    auto* demo = dynamic_cast<TestPane*>(f.frame->PaneOfPage(kPageDemo));
    ASSERT_NE(demo, nullptr) << "the factory made the pane";
    TestPane* log = f.Add("operation-log");
    f.frame->AddPaneTabs();
    uitest::Pump();
    EXPECT_EQ(f.TabIndexOf(demo), f.Tabs().GetCount() - 1) << "the last row is the last tab";
    EXPECT_EQ(f.TabTitleOf(demo), CString(L"演示页"));

    f.Tabs().ActivatePane(log);
    const int before = demo->refreshed;
    EXPECT_EQ(f.frame->SendMessage(WM_SHOW_PANE, kPageDemo, 0), 0);
    EXPECT_EQ(demo->refreshed, before + 1);
    EXPECT_EQ(f.ActivePane(), demo);

    // The function tree lists it in its section at its position, for the rights of its item only.
    const auto logs = SectionItems(*f.frame, TreeSection::Logs, 0x8);
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[2], std::make_pair(std::wstring(L"演示页"), static_cast<LPARAM>(kPageDemo)));
    EXPECT_TRUE(SectionItems(*f.frame, TreeSection::Logs, 0x2).empty());
}

// A sub-page takes one row in its host's list: the host's pane is asked to
// show it, and the tree lists it after the host's other sub-pages.
TEST(MainFrame, ASubPageAddedByOneRowIsShownByItsHostAndListedInItsSection) {
    constexpr int kPageDemoSub = 41;
    std::vector<PageRow> rows(ClientPages().rows.begin(), ClientPages().rows.end());
    auto host =
        std::find_if(rows.begin(), rows.end(), [](const PageRow& r) { return r.name == std::string("attendance"); });
    ASSERT_NE(host, rows.end());
    std::vector<SubPageRow> subPages(host->subPages.begin(), host->subPages.end());
    subPages.push_back({.page = kPageDemoSub, .title = {0, L"演示子页"}, .templateId = 300});
    host->subPages = subPages;
    CMainFrame::UsePageTable({rows, ClientPages().headings});
    Frame f;
    CMainFrame::UsePageTable(ClientPages());
    TestPane* attendance = f.Add("attendance");
    TestPane* log = f.Add("operation-log");
    int shown = 0;
    f.frame->Pane("attendance").afterShow = [&](int page) { shown = page; };
    f.frame->AddPaneTabs();
    EXPECT_EQ(f.frame->SubPagesOf(kPageAttendance).size(), subPages.size());

    f.Tabs().ActivatePane(log);
    EXPECT_EQ(f.frame->SendMessage(WM_SHOW_PANE, kPageDemoSub, 0), 1);
    EXPECT_EQ(shown, kPageDemoSub);
    EXPECT_EQ(f.ActivePane(), attendance);

    const auto items = SectionItems(*f.frame, TreeSection::Attendance, 0x10);
    ASSERT_EQ(items.size(), subPages.size());
    EXPECT_EQ(items.front().second, static_cast<LPARAM>(kPageTimeFrames));
    EXPECT_EQ(items.back(), std::make_pair(std::wstring(L"演示子页"), static_cast<LPARAM>(kPageDemoSub)));
}

// A page not needed for the first paint: its tab is there at once, in its
// place; the pane is made when its tab is chosen, or by the frame's own
// message after the first paint, and then sits in the same tab.
TEST(MainFrame, APageMadeAfterTheFirstPaintKeepsItsTab) {
    std::vector<PageRow> rows(ClientPages().rows.begin(), ClientPages().rows.end());
    rows.push_back(kDemoRow);
    CMainFrame::UsePageTable({rows, ClientPages().headings});
    for (bool byClick : {true, false}) {
        SCOPED_TRACE(byClick ? "tab chosen" : "made by the posted message");
        Frame f;
        TestPane* log = f.Add("operation-log");
        f.frame->AddPaneTabs();
        f.Tabs().ActivatePane(log);
        // The last row's tab is the last; rows whose panes cannot be made
        // here (no templates in this test) lose theirs when they are made.
        auto demoTab = [&f] {
            const int last = f.Tabs().GetCount() - 1;
            return last >= 0 && f.Tabs().GetTab(last).title == CString(L"演示页") ? f.Tabs().GetTab(last).pane
                                                                                  : nullptr;
        };
        CWnd* holder = demoTab();
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(dynamic_cast<TestPane*>(holder), nullptr) << "not made before the first paint";
        if (byClick)
            f.Tabs().ActivatePane(holder);
        else
            uitest::Pump();
        auto* demo = dynamic_cast<TestPane*>(demoTab());
        ASSERT_NE(demo, nullptr);
        EXPECT_EQ(f.frame->PaneOfPage(kPageDemo), demo);
        EXPECT_EQ(f.ActivePane(), byClick ? static_cast<CWnd*>(demo) : log);
        EXPECT_EQ(demo->IsWindowVisible() != FALSE, byClick);
        EXPECT_EQ(demo->GetParent(), &f.Tabs());
        CRect r, tabs;
        demo->GetWindowRect(&r);
        f.Tabs().GetClientRect(&tabs);
        EXPECT_EQ(r.Width(), tabs.Width()) << "laid out in the tab window";
    }
    CMainFrame::UsePageTable(ClientPages());
}

// ---- live-view pane ---------------------------------------------------------------------------------------
TEST(MainFrame, LiveViewPaneTakenAndReturnedOnce) {
    Frame f;
    TestPane* live = f.Add("live-view");
    TestPane* personnel = f.Add("personnel");
    f.Add("operation-log");
    f.frame->AddPaneTabs();
    CPopWndPane& pop = *f.frame->m_pPopWndPane;

    // Another pane is not taken.
    f.frame->SendMessage(WM_POPWND_TAKE_PANE, reinterpret_cast<WPARAM>(personnel), 0);
    EXPECT_EQ(pop.m_pane, nullptr);

    // Full screen: the tab goes, the pop-up window holds the pane over the screen.
    f.frame->EnterFullScreen(live->GetSafeHwnd());
    uitest::Pump();
    EXPECT_EQ(f.TabIndexOf(live), -1);
    EXPECT_EQ(f.Tabs().GetCount(), 2);
    EXPECT_EQ(pop.m_pane, live);
    EXPECT_EQ(live->GetParent(), &pop);
    EXPECT_TRUE(pop.IsWindowVisible());
    EXPECT_EQ(pop.m_fullScreen, 1);
    EXPECT_FALSE(pop.GetStyle() & WS_CAPTION);
    const WINDOWPLACEMENT saved = pop.m_savedPlacement;
    CRect r;
    pop.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)));

    // A second full screen leaves the style and the saved placement.
    pop.ModifyStyle(0, WS_THICKFRAME);
    f.frame->EnterFullScreen(live->GetSafeHwnd());
    EXPECT_TRUE(pop.GetStyle() & WS_THICKFRAME);
    EXPECT_EQ(std::memcmp(&saved, &pop.m_savedPlacement, sizeof saved), 0);

    // A second take while held: no give-back of the same pane follows, so it
    // stays in the pop-up window, not as a tab.
    f.frame->SendMessage(WM_POPWND_TAKE_PANE, reinterpret_cast<WPARAM>(live), 0);
    uitest::Pump();
    EXPECT_EQ(pop.m_pane, live);
    EXPECT_EQ(f.TabIndexOf(live), -1);

    // Returned: the first tab, active, titled as the live view.
    f.frame->SendMessage(WM_POPWND_RETURN_PANE, reinterpret_cast<WPARAM>(live), 0);
    uitest::Pump();
    EXPECT_EQ(f.TabIndexOf(live), 0);
    EXPECT_EQ(f.ActivePane(), live);
    EXPECT_EQ(f.TabTitleOf(live), CString(L"视频监控"));
    EXPECT_EQ(pop.m_pane, nullptr);

    // With two live-view panes the returned tab is numbered.
    f.frame->EnterFullScreen(live->GetSafeHwnd());
    f.frame->m_VideoPaneList.count = 2;
    f.frame->SendMessage(WM_POPWND_RETURN_PANE, reinterpret_cast<WPARAM>(live), 0);
    EXPECT_EQ(f.TabTitleOf(live), CString(L"视频监控-1"));
    f.frame->m_VideoPaneList.count = 0;
}

// ---- devices ----------------------------------------------------------------------------------------------
TEST(MainFrame, DeviceNamesAndTheLoginFailureNotice) {
    Frame f;
    ClearDeviceMap();
    EXPECT_TRUE(f.frame->IsDeviceNameFree(L"Gate"));  // an empty map
    EXPECT_EQ(f.frame->LoginFailureText(), L"");
    struct {
        uint32_t id, type, link;
        const wchar_t* name;
    } const devices[] = {{10, 3, 10, L"Gate"}, {11, 3, 12, L"Lobby"}, {12, 3, 0, L"Yard"}, {13, 9, 10, L"Cam"}};
    {
        std::lock_guard lock(DeviceMapLock());
        for (const auto& d : devices) {
            auto* device = new CEGDevice();
            device->SetID(d.id);
            device->SetType(d.type);
            device->SetLinkStatus(d.link);
            device->SetName(d.name);
            TheDeviceMap()[d.id] = device;
        }
    }
    EXPECT_FALSE(f.frame->IsDeviceNameFree(L"Gate"));
    EXPECT_TRUE(f.frame->IsDeviceNameFree(L"gate"));  // letter case counts
    EXPECT_FALSE(f.frame->IsDeviceNameFree(L"Cam"));  // a group's name is taken too
    // Connected (12) and not yet tried (0) are left out, in id order.
    EXPECT_EQ(f.frame->LoginFailureText(),
              L"Gate login failed\r\nCam login failed\r\n"
              L"Please confirm if the web IP, web port, web access mode, and password are correct");
    ClearDeviceMap();
}

}  // namespace
