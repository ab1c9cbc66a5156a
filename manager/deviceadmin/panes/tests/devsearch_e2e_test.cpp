// The device search against real peers: the door-station simulator answers
// the LAN probe on UDP 6789 (on a loopback address of its own), and a
// KDXServer started here runs its own search, polled through the client's
// server proxy; the checked results are then added to the server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <mutex>
#include <set>

#include "common/json/ZBJson.h"
#include "manager/deviceadmin/panes/DeviceSearchRecords.h"
#include "manager/deviceadmin/panes/DeviceSearchResults.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/FrameMessages.h"
#include "netclient/NQNetClient.h"
#include "platform/mfc/afxwin.h"
#include "platform/ui/tests/headless.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

CWinApp theApp(L"DeviceSearchTest");

// Draws the two middle bytes from 2 to 250, so that runs side by side seldom share an address. The
// fixed last byte keeps the station (.2) and the search address (.4) apart even if both draws are
// equal.
std::string RandomLoopback(int last) {
    // A function-local static is built on first use, so the generator is ready while the two
    // constants below are being initialised.
    static std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> byte(2, 250);
    return "127." + std::to_string(byte(rng)) + "." + std::to_string(byte(rng)) + "." + std::to_string(last);
}
const std::string kAddrA = RandomLoopback(2);
const std::string kSearchAddr = RandomLoopback(4);

// The pane's window: reads each posted record back through the table.
class PaneWindow : public CWnd {
public:
    // Set after the window exists, because the table is built from the window's handle. A result
    // message handled before that counts as stale.
    DeviceSearchResults* results = nullptr;
    std::vector<NetParam> rows;
    int stale = 0;
    BOOL Make() { return CreateEx(0, AfxRegisterWndClass(0), L"search", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_SEARCH_RESULT) {
            NetParam r;
            // The row comes from the table and not from the message: once Clear has dropped the
            // record, CopyPosted fails and the message only raises the stale count.
            if (results && results->CopyPosted(lParam, &r))
                rows.push_back(r);
            else
                ++stale;
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

bool HasMac(const std::vector<NetParam>& rows, const std::string& mac) {
    for (const auto& r : rows)
        if (MacText(r) == mac) return true;
    return false;
}

class DeviceSearchE2E : public ::testing::Test {
protected:
    // Starts one simulator for both tests, since each only needs station A to answer a probe sent
    // to kSearchAddr. The MAC given here is the one both tests wait for.
    static void SetUpTestSuite() {
        sim_ = new e2e::DoorSim;
        ASSERT_TRUE(sim_->Start({"--station",
                                 std::string("name=A,mctp=0,http=0,fixed=1,addr=") + kAddrA +
                                     ",user=admin,password=pass,webuser=admin,webpassword=webpass,"
                                     "model=KDX5200,mac=02:00:00:00:16:02",
                                 "--search", kSearchAddr}));
    }
    static void TearDownTestSuite() {
        sim_->Stop();
        delete sim_;
    }
    static e2e::DoorSim* sim_;
};
e2e::DoorSim* DeviceSearchE2E::sim_ = nullptr;

TEST_F(DeviceSearchE2E, LanSearchListsTheStationOnce) {
    PaneWindow pane;
    ASSERT_TRUE(pane.Make());
    // Declared after the pane, so it is destroyed first, while the window it was given still
    // exists.
    DeviceSearchResults results(pane.m_hWnd);
    pane.results = &results;
    ASSERT_TRUE(results.StartLan(NQBroadcast::DefaultOptions(kSearchAddr)));
    // The wait has to pump messages, because rows only grow when WindowProc runs. It ends at the
    // first match; 20 seconds is the upper limit.
    EXPECT_TRUE(uitest::PumpUntil([&] { return HasMac(pane.rows, "02:00:00:00:16:02"); }, 20000));
    // Stop first and pump afterwards, so that messages still queued are handled before the counts
    // below are read.
    results.StopLan();
    uitest::Pump();
    // Probes go out again and again; the table keeps one record per MAC.
    EXPECT_EQ(results.Size(), 1u);
    ASSERT_FALSE(pane.rows.empty());
    // A station of model KDX5200 is listed with model tag 32 (code 2).
    const SearchRowKind kind = ClassifySearchRecord(pane.rows[0]);
    EXPECT_TRUE(kind.listed);
    EXPECT_EQ(kind.modelTag, 32u);

    // A new search start forgets the records: what is still queued reads nothing.
    NetParam copy = pane.rows[0];
    // Accept queues one message, and Clear runs before that message is pumped. Its record is then
    // gone, so the row count stays and stale becomes exactly 1.
    ASSERT_TRUE(results.Accept(copy));
    results.Clear();
    const size_t before = pane.rows.size();
    uitest::Pump();
    EXPECT_EQ(pane.rows.size(), before);
    EXPECT_EQ(pane.stale, 1);

    // A reply of another maker is dropped.
    std::memcpy(copy.message, "VELMORACINE", 12);
    // Only the message field differs from the record accepted above, and the table was cleared
    // since, so the refusal comes from that field and not from a duplicate.
    EXPECT_FALSE(results.Accept(copy));
}

TEST_F(DeviceSearchE2E, ServerSearchPolledAndCheckedRowsAdded) {
    e2e::ServerProgram server;
    // Points the server's own search at the loopback address where the simulator listens.
    ASSERT_TRUE(server.Prepare({"VerifierIterations=4096", std::string("SearchProbeAddress=") + kSearchAddr}));
    ASSERT_TRUE(server.Start()) << server.Log();
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/kdx-devsearch-XXXXXX";
    const fs::path home = mkdtemp(tmpl);
    fs::create_directories(home / "Data");
    setenv("KDX_HOME", home.c_str(), 1);
    ASSERT_EQ(NQNET_Startup(0, 0, nullptr, 0), 1);
    {
        // The inner block makes the results table, the window and the proxy go, in that order,
        // before NQNET_Cleanup runs.
        CEntranceGuardServer proxy;
        proxy.Server().Host = L"127.0.0.1";
        proxy.Server().TransSvrPort = static_cast<uint32_t>(server.Port());
        std::string res;
        ASSERT_EQ(proxy.Login("admin", "quorv", res), 1) << res;

        PaneWindow pane;
        ASSERT_TRUE(pane.Make());
        DeviceSearchResults results(pane.m_hWnd);
        pane.results = &results;
        struct {
            // The callback stores the last reply while the test may be reading it for the failure
            // text, hence the lock.
            std::mutex lock;
            std::string text;
        } last;
        ASSERT_GE(proxy.SendCommand(3, "", nullptr, nullptr), 0);
        results.StartPolling(
            [&proxy, &last](int cmd, const char* data, std::string* reply) {
                char* text = nullptr;
                int length = 0;
                const int r = proxy.SendCommand(cmd, data, &text, &length);
                // The length is passed on, so the copy does not rely on a terminator. The buffer
                // belongs to the caller and is released with delete[] below.
                if (text) reply->assign(text, static_cast<size_t>(length));
                std::lock_guard<std::mutex> g(last.lock);
                last.text = *reply;
                delete[] text;
                return r;
            },
            200ms);
        // GoogleTest evaluates the streamed part only on failure, so the lambda reads the last
        // reply at that moment.
        EXPECT_TRUE(uitest::PumpUntil([&] { return HasMac(pane.rows, "02:00:00:00:16:02"); }, 30000)) << [&] {
            std::lock_guard<std::mutex> g(last.lock);
            return last.text;
        }();
        // Hidden: no more polls reach the server.
        results.SetVisible(false);
        ASSERT_FALSE(pane.rows.empty());

        // The checked row, added to the server and read back in its device list.
        const NetParam row = pane.rows[0];
        const SearchRowKind kind = ClassifySearchRecord(row);
        // strnlen stops at the field's size, so a field filled to its last byte without a
        // terminator is still read within bounds.
        const std::wstring ip(row.ip, row.ip + strnlen(row.ip, sizeof row.ip));
        const std::wstring name(row.name, row.name + strnlen(row.name, sizeof row.name));
        const std::wstring mac = [&] {
            const std::string m = MacText(row);
            return std::wstring(m.begin(), m.end());
        }();
        const SearchAddEntry entry = MakeSearchAddEntry(SearchRowFlags(row, kind), name, ip,
                                                        std::to_wstring(row.webPort), mac, L"admin", L"pass");
        const std::string request = BuildAddDevicesRequest({entry});
        ASSERT_EQ(proxy.SendCommand(0, request.c_str(), nullptr, nullptr), 0) << request;
        char* list = nullptr;
        int length = 0;
        ASSERT_EQ(proxy.SendCommand(5, "", &list, &length), 0);
        const std::string devices(list ? list : "");
        delete[] list;
        // Looks for the name in the entry that was sent, because MakeSearchAddEntry settles that
        // name and it may differ from the one found.
        const std::string expected(entry.name.begin(), entry.name.end());
        EXPECT_NE(devices.find(expected), std::string::npos) << devices;
        EXPECT_NE(devices.find(std::string(ip.begin(), ip.end())), std::string::npos);
    }
    NQNET_Cleanup();
    EXPECT_EQ(server.Stop(), 0);
    fs::remove_all(home);
}

}  // namespace
