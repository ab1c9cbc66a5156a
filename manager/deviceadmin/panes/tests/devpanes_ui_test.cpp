// The device panes' windows on the null display, in-process, over a device
// map of their own: the configuration pane's tree, buttons and settings view,
// and the groups pane's tool bar and lists.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ZBFC/ZBApp.h"
#include "manager/devices/CEGDevice.h"
#include "manager/deviceadmin/panes/DevConfigPane.h"
#include "manager/deviceadmin/panes/DeviceGroupPane.h"
#include "ZBFC/ZBMessages.h"
#include "manager/controls/tests/controls_test_support.h"

namespace {

CWinApp theApp(L"DevicePanesTest");

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app.InitInstance(nullptr, nullptr, nullptr, SW_SHOW); }
    void TearDown() override { app.ExitInstance(); }
    ZBApp app;
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

CIDevice* MakeDevice(uint32_t id, uint32_t type, const wchar_t* name, const wchar_t* host) {
    auto* d = new CEGDevice();
    d->SetID(id);
    d->SetType(type);
    d->SetName(name);
    if (host) d->SetHost(host);
    return d;
}

// The holder's side: no server list to mirror, names always free.
struct QuietDeviceList : DeviceListHost {
    void RefreshDeviceList() override {}
    uint32_t HighestDeviceIdTenth() const override { return 0; }
    bool DeviceNameFree(const std::wstring&) const override { return true; }
};

// A settings page that is never made (the view shows name and address) and
// counts the stations it is asked to show.
struct CountingSettings : DeviceSettingsPage {
    CWnd* Make(CWnd*, CDevConfigPane&) override { return nullptr; }
    void Load(CIDevice*) override { ++loads; }
    void Save(CIDevice*) override {}
    int loads = 0;
};

struct PaneFixture : ::testing::Test {
    ctltest::Parent parent;
    DeviceMap map;
    QuietDeviceList devices;
    std::shared_ptr<CountingSettings> settings = std::make_shared<CountingSettings>();
    void SetUp() override { ASSERT_TRUE(parent.Make(760, 420)); }
    void TearDown() override {
        for (auto& [id, d] : map) delete d;
    }
    void Fill() {
        map[10] = MakeDevice(10, 0x603, L"Gate", L"192.0.2.10");
        map[20] = MakeDevice(20, 9, L"Lobby", nullptr);
        map[30] = MakeDevice(30, 0x103, L"Side door", L"192.0.2.30");
    }
    template <class Pane>
    Pane& Show(std::unique_ptr<Pane>& pane) {
        pane->m_deviceMap = &map;
        EXPECT_TRUE(pane->Create(Pane::kTemplateId, &parent));
        pane->MoveWindow(0, 0, 760, 420);
        pane->ShowWindow(SW_SHOW);
        ctltest::Pump();
        return *pane;
    }
};

TEST_F(PaneFixture, ConfigPaneListsStationsAndShowsTheClickedOne) {
    auto pane = std::make_unique<CDevConfigPane>(devices, settings);
    CDevConfigPane& p = Show(pane);
    // Nothing to list: delete-all is off and the right side hidden.
    p.Refresh();
    EXPECT_FALSE(p.GetDlgItem(CDevConfigPane::kDeleteAll)->IsWindowEnabled());
    EXPECT_FALSE(p.ViewShown());

    Fill();
    p.Refresh();
    DeviceTreeCtrl& tree = p.Tree();
    std::vector<std::wstring> names;
    for (HTREEITEM i = tree.GetRootItem(); i; i = tree.GetNextSiblingItem(i))
        names.push_back(std::wstring(tree.GetItemText(i)));
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Gate", L"Side door"}));  // no groups
    EXPECT_TRUE(p.GetDlgItem(CDevConfigPane::kDeleteAll)->IsWindowEnabled());
    EXPECT_FALSE(p.GetDlgItem(CDevConfigPane::kDelete)->IsWindowEnabled());

    // A click on a station shows it; a click on the empty area changes nothing.
    RECT r{};
    ASSERT_TRUE(tree.GetItemRect(tree.GetNextSiblingItem(tree.GetRootItem()), &r, TRUE));
    ctltest::ClickAt(tree.m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ASSERT_EQ(p.CurrentDevice(), map[30]);
    EXPECT_TRUE(p.ViewShown());
    EXPECT_EQ(p.ViewText(), L"Side door\r\n192.0.2.30");
    EXPECT_TRUE(p.GetDlgItem(CDevConfigPane::kDelete)->IsWindowEnabled());
    ctltest::ClickAt(tree.m_hWnd, 100, 300);
    EXPECT_EQ(p.CurrentDevice(), map[30]);
    EXPECT_TRUE(uitest::MatchesReference(parent.m_hWnd, "devconfig_pane"));

    // The frame asks for a station: the reload selects and shows it.
    p.m_deviceToShow = map[10];
    p.FillDeviceTree();
    EXPECT_EQ(p.CurrentDevice(), map[10]);
    EXPECT_EQ(p.ViewText(), L"Gate\r\n192.0.2.10");
    p.DestroyWindow();
}

TEST_F(PaneFixture, ConfigPaneFollowsTheDeviceListWithoutReloadingTheShownStation) {
    Fill();
    auto pane = std::make_unique<CDevConfigPane>(devices, settings);
    const int& loads = settings->loads;
    CDevConfigPane& p = Show(pane);
    p.m_deviceToShow = map[10];
    p.FillDeviceTree();
    ASSERT_EQ(loads, 1);
    const auto names = [&] {
        std::vector<std::wstring> out;
        for (HTREEITEM i = p.Tree().GetRootItem(); i; i = p.Tree().GetNextSiblingItem(i))
            out.push_back(std::wstring(p.Tree().GetItemText(i)));
        return out;
    };
    // Unchanged: nothing happens. A new station, a renamed one: the tree
    // follows, the shown station stays without a reload.
    p.DeviceListChanged();
    map[40] = MakeDevice(40, 0x103, L"Garage", L"192.0.2.40");
    map[30]->SetName(L"Side gate");
    p.DeviceListChanged();
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"Gate", L"Side gate", L"Garage"}));
    EXPECT_EQ(p.CurrentDevice(), map[10]);
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(p.ViewShown());
    // The shown station leaves the map: the right side goes.
    delete map[10];
    map.erase(10);
    p.DeviceListChanged();
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"Side gate", L"Garage"}));
    EXPECT_EQ(p.CurrentDevice(), nullptr);
    EXPECT_FALSE(p.ViewShown());
    EXPECT_FALSE(p.GetDlgItem(CDevConfigPane::kDelete)->IsWindowEnabled());
    p.DestroyWindow();
}

TEST_F(PaneFixture, GroupPaneListsTheGroupsWithRunningNumbers) {
    Fill();
    map[40] = MakeDevice(40, 9, L"Garage", nullptr);
    auto pane = std::make_unique<CDeviceGroupPane>(devices);
    CDeviceGroupPane& p = Show(pane);
    p.Refresh();
    ctltest::Pump();
    ZBListCtrl& groups = p.Groups();
    ASSERT_EQ(groups.GetItemCount(), 2);
    EXPECT_STREQ(groups.GetItemText(0, 0), L"1");
    EXPECT_STREQ(groups.GetItemText(0, 1), L"Lobby");
    EXPECT_STREQ(groups.GetItemText(1, 1), L"Garage");
    EXPECT_EQ(groups.GetItemData(1), 40u);
    EXPECT_EQ(p.ToolBar().GetItemCount(), 4);
    EXPECT_EQ(p.Members().GetItemCount(), 0);
    // Without a server nobody may edit: add and delete do nothing.
    p.SendMessage(ZBM_TOOLBARCLICK, CDeviceGroupPane::kToolAdd, 0);
    p.SendMessage(ZBM_TOOLBARCLICK, CDeviceGroupPane::kToolDelete, 0);
    EXPECT_EQ(groups.GetItemCount(), 2);
    EXPECT_TRUE(uitest::MatchesReference(parent.m_hWnd, "devgroups_pane"));
    p.DestroyWindow();
}

}  // namespace
