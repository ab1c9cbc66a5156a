// The load meter: the two load computations as tables, the readers of the
// system's counters, and the meter on its tool bar (colours at 70 and 71 %).
#include "common/CLanguage.h"
#include "manager/controls/LoadSampler.h"
#include "manager/controls/ToolbarEx.h"
#include "manager/controls/tests/controls_test_support.h"

namespace {

CWinApp theApp(L"MeterTest");
using namespace kdx::manager;

TEST(LoadSampler, ProcessorLoadFromTimesWhereKernelIncludesIdle) {
    CpuTimes prev;
    EXPECT_EQ(CpuLoad(prev, CpuTimes{50, 80, 20}), 50);  // total 100, idle 50
    EXPECT_EQ(prev.kernel, 80u);
    EXPECT_EQ(CpuLoad(prev, CpuTimes{50, 80, 20}), 0);     // no time passed
    EXPECT_EQ(CpuLoad(prev, CpuTimes{60, 95, 105}), 90);   // total 100, idle 10
    EXPECT_EQ(CpuLoad(prev, CpuTimes{160, 195, 105}), 0);  // all idle
}

TEST(LoadSampler, NetworkLoadPerInterfaceAgainstTheLastSpeed) {
    NetworkSums prev;
    // The first sample compares with zero sums: far above 100, shown as 0.
    EXPECT_EQ(NetworkLoad(prev, {{1000000, 5000000, 5000000}}), 0);
    EXPECT_EQ(prev.received, 5000000u);
    // 62,500 octets in a second on a 1 Mbit/s link: 50 %.
    EXPECT_EQ(NetworkLoad(prev, {{1000000, 5031250, 5031250}}), 50);
    // Two active interfaces: the average change (25,000) against the last
    // one's speed (1 Mbit/s): 20 %; an interface without speed is not counted.
    NetworkSums two{1000, 1000};
    EXPECT_EQ(NetworkLoad(two, {{100000000, 1000, 1000}, {0, 99999, 99999}, {1000000, 25000, 25000}}), 20);
    // No active interface: 0 and the sums start again.
    EXPECT_EQ(NetworkLoad(two, {{0, 1, 1}}), 0);
    EXPECT_EQ(two.received + two.sent, 0u);
    // Counters that went back (a reset) give a negative change: 0.
    NetworkSums back{900000, 900000};
    EXPECT_EQ(NetworkLoad(back, {{1000000, 10, 10}}), 0);
}

TEST(LoadSampler, ReadsTheSystemsCounters) {
    CpuTimes t;
    ASSERT_TRUE(ParseCpuTimes("cpu  10 2 30 400 5 6 7 8 0 0\ncpu0 1 1 1 1\n", &t));
    EXPECT_EQ(t.user, 12u);
    EXPECT_EQ(t.idle, 405u);
    EXPECT_EQ(t.kernel, 30u + 6 + 7 + 8 + 405);
    EXPECT_FALSE(ParseCpuTimes("intr 1 2 3", &t));

    std::vector<std::pair<std::string, InterfaceCounters>> ifs;
    ASSERT_TRUE(
        ParseNetDev("Inter-|   Receive |  Transmit\n face |bytes packets\n"
                    "    lo: 100 1 0 0 0 0 0 0 100 1 0 0 0 0 0 0\n"
                    "  eth0: 2000 20 0 0 0 0 0 0 3000 30 0 0 0 0 0 0\n",
                    &ifs));
    ASSERT_EQ(ifs.size(), 2u);
    EXPECT_EQ(ifs[1].first, "eth0");
    EXPECT_EQ(ifs[1].second.received, 2000u);
    EXPECT_EQ(ifs[1].second.sent, 3000u);

    int cpu = -1, net = -1;
    ASSERT_TRUE(GetCpuUsage(&cpu));
    EXPECT_GE(cpu, 0);
    EXPECT_LE(cpu, 100);
    ASSERT_TRUE(GetNetworkUsage(&net));
    EXPECT_GE(net, 0);
    EXPECT_LE(net, 100);
}

TEST(LoadMeter, SitsAtTheBarsRightEndRedAboveSeventy) {
    ctltest::Parent parent;
    ASSERT_TRUE(parent.Make(400, 40));
    CToolbarEx bar;
    ASSERT_TRUE(bar.Create(&parent));
    bar.MoveWindow(0, 0, 400, 40);
    ASSERT_TRUE(bar.m_meter.GetSafeHwnd());
    EXPECT_EQ(bar.m_meter.GetDlgCtrlID(), 0xFFFF);
    CRect rc;
    bar.m_meter.GetWindowRect(&rc);
    bar.ScreenToClient(&rc);
    CRect client;
    bar.GetClientRect(&client);
    EXPECT_EQ(rc.right, client.right);
    EXPECT_EQ(rc.Width(), 100);
    EXPECT_EQ(rc.Height(), client.Height());

    bar.m_meter.m_networkLabel = L"Network";
    bar.m_meter.m_cpu = 70;
    bar.m_meter.m_network = 71;
    bar.m_meter.Invalidate();
    ctltest::Pump();
    POINT upper{rc.left + 5, rc.top + rc.Height() / 4};
    POINT lower{rc.left + 5, rc.top + rc.Height() * 3 / 4};
    bar.ClientToScreen(&upper);
    bar.ClientToScreen(&lower);
    parent.ScreenToClient(&upper);
    parent.ScreenToClient(&lower);
    EXPECT_EQ(ctltest::ColorAt(parent.m_hWnd, upper.x, upper.y), CSysTable::kBar);
    EXPECT_EQ(ctltest::ColorAt(parent.m_hWnd, lower.x, lower.y), CSysTable::kHot);
    EXPECT_TRUE(uitest::MatchesReference(parent.m_hWnd, "load_meter"));

    // Button tips come from the program string of the button's command.
    static const ResourceString strings[] = {{32771, L"Open the door"}};
    CLanguage::instance()->SetResourceStrings(ResourceStringTable{strings, 1});
    NMTBGETINFOTIPW tip{};
    wchar_t own[8] = {};
    tip.hdr = NMHDR{bar.m_hWnd, static_cast<UINT_PTR>(bar.GetDlgCtrlID()), TBN_GETINFOTIPW};
    tip.pszText = own;
    tip.cchTextMax = 8;
    tip.iItem = 32771;
    parent.SendMessage(WM_NOTIFY, static_cast<WPARAM>(bar.GetDlgCtrlID()), reinterpret_cast<LPARAM>(&tip));
    ASSERT_NE(tip.pszText, own);  // the bar's own buffer, whole
    EXPECT_STREQ(tip.pszText, L"Open the door");
    CLanguage::DeleteInstance();

    // Sampling updates the meter only when a figure changed.
    bar.m_meter.m_cpu = -1;
    EXPECT_TRUE(bar.SampleLoads(false));
    EXPECT_GE(bar.m_meter.m_cpu, 0);
    EXPECT_FALSE(bar.SampleLoads(true));  // full screen: not sampled
}

}  // namespace
