// The device list refresh without a server: the reply read into items (a
// short array, groups first, defaults, texts cut to their fields), the host
// type of an address, the map brought in line (new, updated, vanished, items
// skipped for want of a name or an address), the worker's pause, the wait
// thread that holds it while the configuration window is open, and the
// worker's lists handed to the user-interface thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "manager/devices/CIDevice.h"
#include "manager/devices/DeviceMap.h"
#include "manager/devices/DeviceListRefresh.h"

namespace {

// A reply envelope whose payload (itself JSON) is carried as a string.
std::string Envelope(const std::string& payload) {
    std::string escaped;
    for (char c : payload) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return R"({"cmd":5,"data":")" + escaped + R"("})";
}

std::vector<DEVICE_LIST_ITEM> Parse(const std::string& payload) {
    const std::string reply = Envelope(payload);
    return ParseDeviceList(reply.c_str(), reply.size());
}

TEST(DeviceList, ReplyIsReadIntoItemsGroupsFirst) {
    const auto items = Parse(R"({"total":3,"list":[
        {"id":11,"type":1,"name":"Gate","addr":"127.0.0.5","rtspport":8554,"webport":80,"trans":1},
        {"id":20,"type":9,"name":"Block A"}]})");
    ASSERT_EQ(items.size(), 2u);  // "total" 3, two items
    EXPECT_EQ(items[0].id, 20u);  // the group comes first
    EXPECT_EQ(items[1].id, 11u);
    EXPECT_EQ(items[1].name, "Gate");
    EXPECT_EQ(items[1].rtspPort, 8554);
    EXPECT_EQ(items[1].webPort, 80);
    EXPECT_EQ(items[1].trans, 1);
    // Defaults of the missing keys.
    EXPECT_EQ(items[0].rtspPort, 554);
    EXPECT_EQ(items[0].webPort, 443);
    EXPECT_EQ(items[0].protocol, 1);
    EXPECT_EQ(items[0].linkStatus, 10);

    const auto cut = Parse(R"({"total":1,"list":[{"id":1,"type":1,"name":")" + std::string(300, 'n') +
                           R"(","addr":"h","doorpinpassword":"1234567890123"}]})");
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].name.size(), 127u);
    EXPECT_EQ(cut[0].doorPin1, "12345678");
    EXPECT_EQ(cut[0].id, 1u);
    EXPECT_EQ(Parse(R"({"total":1,"list":[{"type":1}]})")[0].id, 0xFFFFFFFFu);
}

TEST(DeviceList, UnreadableRepliesGiveNoItems) {
    for (const std::string& reply : {std::string("not json"), std::string(R"({"cmd":5})"),
                                     std::string(R"({"cmd":5,"data":"{broken"})"), Envelope(R"({"total":2})")}) {
        SCOPED_TRACE(reply);
        EXPECT_TRUE(ParseDeviceList(reply.c_str(), reply.size()).empty());
    }
    EXPECT_TRUE(ParseDeviceList(nullptr, 0).empty());
}

TEST(DeviceList, HostTypeOfAnAddress) {
    struct Case {
        const char* addr;
        uint32_t type;
    } const cases[] = {{"192.168.1.20", 1}, {"255.255.255.255", 1}, {"10.0.300.1", 2},
                       {"door.example", 2}, {"1.2.3", 2},           {"", 2}};
    for (const Case& c : cases) EXPECT_EQ(HostTypeOf(c.addr), c.type) << c.addr;
}

TEST(DeviceList, MapFollowsTheList) {
    ClearDeviceMap();
    std::vector<CIDevice*> inserted, updated;
    std::vector<uint32_t> vanished;
    DeviceListHooks hooks;
    hooks.inserted = [&](CIDevice* d) { inserted.push_back(d); };
    hooks.updated = [&](CIDevice* d) {
        updated.push_back(d);
        EXPECT_NE(d->DirtyMask(), 0u);
    };
    hooks.transServerPort = 9100;
    uint32_t highest = 0;

    ApplyDeviceList(Parse(R"({"total":4,"list":[
        {"id":11,"type":1,"name":"Gate","addr":"127.0.0.5","device_group":"20;7;"},
        {"id":12,"type":1,"name":"No address"},
        {"id":13,"type":1,"name":"","addr":"127.0.0.6"},
        {"id":20,"type":9,"name":"Block A"}]})"),
                    hooks, &highest);
    {
        std::lock_guard lock(DeviceMapLock());
        ASSERT_EQ(TheDeviceMap().size(), 2u);  // the group and the gate
        CIDevice* gate = TheDeviceMap().at(11);
        EXPECT_EQ(gate->GetName(), L"Gate");
        EXPECT_EQ(gate->GetHost(), L"127.0.0.5");
        EXPECT_EQ(gate->GetHostType(), 1u);
        EXPECT_EQ(gate->GetTransSvrPort(), 9100u);
        EXPECT_EQ(gate->GetChannelNum(), 1u);
        EXPECT_EQ(gate->DirtyMask(), 0u);
        // Its device groups, as a ticked group in the synchronisation finds its stations.
        EXPECT_EQ(gate->GetGroupList(), (std::vector<uint32_t>{20, 7}));
        EXPECT_TRUE(gate->InGroup(20));
        EXPECT_FALSE(gate->InGroup(2));
        EXPECT_EQ(TheDeviceMap().at(20)->GetType(), 9u);
    }
    ASSERT_EQ(inserted.size(), 1u);  // groups are not tree devices
    EXPECT_EQ(highest, 2u);

    // Renamed, and the group gone: updated once, removed once.
    hooks.vanished = [&](uint32_t id) { vanished.push_back(id); };
    ApplyDeviceList(Parse(R"({"total":1,"list":[{"id":11,"type":1,"name":"Main gate","addr":"gate.lan"}]})"), hooks);
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated[0]->GetName(), L"Main gate");
    EXPECT_EQ(updated[0]->GetHostType(), 2u);
    EXPECT_TRUE(updated[0]->GetGroupList().empty());  // left every group
    EXPECT_EQ(vanished, std::vector<uint32_t>{20});

    // Without a hook a vanished device is removed at once; an empty list empties the map.
    hooks.vanished = nullptr;
    ApplyDeviceList({}, hooks);
    std::lock_guard lock(DeviceMapLock());
    EXPECT_TRUE(TheDeviceMap().empty());
}

TEST(DeviceList, PauseWaitsForTheRunningRefreshAndHoldsTheWorker) {
    std::atomic<int> refreshes{0};
    std::atomic<bool> inside{false};
    DeviceListRefresher worker([&] {
        inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ++refreshes;
        inside = false;
    });
    worker.Start(1);  // a refresh about every 600 ms
    while (refreshes == 0 && !inside) std::this_thread::yield();
    worker.Pause();
    EXPECT_FALSE(inside);
    const int held = refreshes;
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(refreshes, held);
    worker.Resume();
    while (refreshes == held) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    worker.Stop();
    EXPECT_FALSE(worker.Running());
}

// The wait thread opens the configuration window (through its callback, as
// the frame posts it to the UI thread) only once the refresh is paused, and
// the refresh stays paused until the window is closed, or the wait thread ends.
TEST(DeviceList, TheWaitThreadHoldsTheRefreshPausedWhileTheWindowIsOpen) {
    std::atomic<int> refreshes{0};
    DeviceListRefresher worker([&] { ++refreshes; });
    worker.Start(1);  // a refresh about every 600 ms
    while (refreshes == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::mutex m;
    std::condition_variable cv;
    int opened = 0, atOpen = -1;
    DevCfgWaiter waiter(&worker, [&](int mode) {
        std::lock_guard lock(m);
        opened = mode;
        atOpen = refreshes;
        cv.notify_all();
    });
    waiter.Start();
    for (const bool closeIt : {true, false}) {
        SCOPED_TRACE(closeIt ? "closed" : "the wait thread ends with the window open");
        waiter.Request(closeIt ? 3 : 1);
        {
            std::unique_lock lock(m);
            ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return opened != 0; }));
        }
        EXPECT_EQ(waiter.Mode(), closeIt ? 3 : 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));  // more than a refresh period
        EXPECT_EQ(refreshes, atOpen) << "a refresh while the window is open";
        if (closeIt)
            waiter.Closed();
        else
            waiter.Stop();
        while (refreshes == atOpen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard lock(m);
        opened = 0;
    }
    worker.Stop();
}

// The worker's fetched lists reach the device objects only where the
// user-interface thread takes them: a save that sets a device's name and
// then sends its record keeps the name whatever the worker fetches
// meanwhile. A list fetched before the user-interface thread fetched one
// itself (after changing the device on the server) is dropped, and of two
// waiting lists the later one is applied.
TEST(DeviceList, TheWorkersListsWaitForTheUserInterfaceThread) {
    ClearDeviceMap();
    const auto Named = [](const char* name) {
        return Parse(std::string(R"({"total":1,"list":[{"id":11,"type":3,"name":")") + name +
                     R"(","addr":"127.0.0.5"}]})");
    };
    FetchedDeviceList fetched;
    ApplyDeviceList(Named("Gate"), DeviceListHooks{});
    CIDevice* gate = nullptr;
    {
        std::lock_guard lock(DeviceMapLock());
        gate = TheDeviceMap().at(11);
    }

    std::atomic<int> refreshes{0};
    DeviceListRefresher worker([&] {
        const uint64_t ticket = fetched.Ticket();
        fetched.Offer(ticket, Named("Gate"));  // the server's list, fetched before the save reached it
        ++refreshes;
    });
    worker.Start(1);
    gate->SetName(L"Gate 2");  // the save: the name set, then the record sent
    const int before = refreshes;
    while (refreshes < before + 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(gate->GetRecord().Name, L"Gate 2") << "the worker wrote into the device";
    worker.Stop();

    // The save's own fetch supersedes what the worker fetched before it.
    const uint64_t stale = fetched.Ticket();
    fetched.Supersede();
    ApplyDeviceList(Named("Gate 2"), DeviceListHooks{});
    fetched.Offer(stale, Named("Gate"));
    EXPECT_FALSE(fetched.Take()) << "a list fetched before the save was applied";
    fetched.Offer(fetched.Ticket(), Named("Gate"));
    fetched.Supersede();
    EXPECT_FALSE(fetched.Take()) << "a waiting list outlived a fetch of the user-interface thread";
    EXPECT_EQ(gate->GetName(), L"Gate 2");

    fetched.Offer(fetched.Ticket(), Named("Gate 3"));
    fetched.Offer(fetched.Ticket(), Named("Gate 4"));
    const auto taken = fetched.Take();
    ASSERT_TRUE(taken);
    ApplyDeviceList(*taken, DeviceListHooks{});
    EXPECT_EQ(gate->GetName(), L"Gate 4");
    EXPECT_FALSE(fetched.Take()) << "a list taken twice";
    ClearDeviceMap();
}

}  // namespace
