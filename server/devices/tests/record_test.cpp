// The device record's defaults, the accessors' change mask, the class choice
// and the device map's references.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/db/tables/Devices.h"
#include "server/devices/DeviceMap.h"
#include "server/devices/EGDevice.h"
#include "server/devices/HTTPEGDevice.h"
#include "server/devices/tests/FakeDevice.h"

namespace {

TEST(DeviceRecord, NewRecordHasTheSharedDefaults) {
    DEVICE_UNIT r;
    EXPECT_EQ(r.Type, 2u);
    EXPECT_EQ(r.HostType, 1u);
    EXPECT_EQ(r.Protocol, 1u);
    EXPECT_EQ(r.HttpPort, 80u);
    EXPECT_EQ(r.RtspPort, 554u);
    EXPECT_EQ(r.TransSvrHostType, 1u);
    EXPECT_EQ(r.TransSvrPort, 554u);
    EXPECT_EQ(r.GroupSeq, -1);
    EXPECT_EQ(r.LinkStatus, 10u);
    // The array is copied into a vector so that one comparison covers the four values and a
    // failure prints them.
    EXPECT_EQ(std::vector<uint32_t>(r.SpareValues, r.SpareValues + 4), (std::vector<uint32_t>{16, 5, 0, 0}));
    // The OR is 0 only if each of the five fields is 0.
    EXPECT_EQ(r.ID | r.ParentID | r.ChannelNum | r.Field37 | r.SpareValue, 0u);
    EXPECT_TRUE(r.Host.empty() && r.Name.empty() && r.Field49.empty());
}

TEST(DeviceRecord, SettersMarkWhatChanged) {
    FakeDevice d(10, nullptr);
    d.SetName(L"");  // the name it has
    EXPECT_EQ(d.ChangeMask(), 0u);
    d.SetType(0x0603);
    EXPECT_EQ(d.ChangeMask(), uint32_t(kChangeIdentity));
    d.ClearChangeMask();
    d.SetType(0x0603);  // accepted values are always stored and marked
    EXPECT_EQ(d.ChangeMask(), uint32_t(kChangeIdentity));
    d.ClearChangeMask();

    // The four calls pass values that are refused. One check of the mask covers them, and the
    // getters below show that the old type and id stayed.
    d.SetType(0x0602);  // kind 2 is not a door station
    d.SetID(0);
    d.SetHostType(3);
    d.SetTransSvrHostType(0);
    EXPECT_EQ(d.ChangeMask(), 0u);
    EXPECT_EQ(d.GetType(), 0x0603u);
    EXPECT_EQ(d.GetID(), 10u);

    // Slot 0 has a change bit of its own, while slot 5 is marked by the common kChangeTriggers.
    // The mask isn't cleared in between, so the second check expects both bits. Slot 17 is out of
    // range: the setter returns 0 and the getter reads 0.
    EXPECT_EQ(d.SetTriggerID(0, 7), 1);
    EXPECT_EQ(d.ChangeMask(), uint32_t(kChangeTrigger0));
    EXPECT_EQ(d.SetTriggerID(5, 7), 1);
    EXPECT_EQ(d.ChangeMask(), uint32_t(kChangeTrigger0 | kChangeTriggers));
    EXPECT_EQ(d.SetTriggerID(17, 7), 0);
    EXPECT_EQ(d.GetTriggerID(17), 0u);
    d.ClearChangeMask();

    // Each setter with the exact mask it must leave. An expected 0 means that the value is
    // accepted without marking a change.
    struct {
        std::function<void()> set;
        uint32_t bit;
    } const cases[] = {
        {[&] { d.SetHost(L"10.0.0.9"); }, kChangeHost},
        {[&] { d.SetHttpPort(8080); }, kChangeHttpPort},
        {[&] { d.SetWebUser(L"op"); }, kChangeWebUser},
        {[&] { d.SetWebPassword(L"secret"); }, kChangeWebPassword},
        {[&] { d.SetHttps(1); }, kChangeHttps},
        {[&] { d.SetDescribe(L"hall"); }, kChangeDescribe},
        {[&] { d.SetDescribe2(L"hall 2"); }, kChangeIdentity},
        {[&] { d.SetDoorPinPassword(1, L"4321"); }, 0u},
        {[&] { d.SetLinkStatus(0); }, 0u},
        {[&] {
             d.SetDeviceGroups({20, 30});
         },
         0u},
    };
    for (const auto& c : cases) {
        // Cleared before each case, as marks add up and the comparison is for the whole mask.
        d.ClearChangeMask();
        c.set();
        EXPECT_EQ(d.ChangeMask(), c.bit);
    }
    // The password was stored although its setter marked nothing, and only for the door it was
    // given for.
    EXPECT_EQ(d.GetDoorPinPassword(1), L"4321");
    EXPECT_EQ(d.GetDoorPinPassword(2), L"");
}

TEST(DeviceRecord, RowsAndRecordsCarryTheSameDevice) {
    DEVICE_UNIT u;
    u.ID = 30;
    u.Type = 0x0503;
    u.Host = L"door.example";
    u.Field50 = L"web";
    u.Field51 = L"pw'1";
    u.Field47 = L"1111";
    u.Field48 = L"2222";
    u.Field37 = 1;
    u.Field49 = {10, 20};
    u.TriggerID[0] = 4;
    // Goes to the database row and back, so a field left out of either conversion comes back with
    // its default. The test values differ from the defaults for that reason, and the quote in the
    // password must survive as it is.
    const DEVICE_UNIT back = RecordFromRow(RowFromRecord(u));
    EXPECT_EQ(back.Host, u.Host);
    EXPECT_EQ(back.Field51, u.Field51);
    EXPECT_EQ(back.Field48, u.Field48);
    EXPECT_EQ(back.Field37, 1u);
    EXPECT_EQ(back.Field49, u.Field49);
    EXPECT_EQ(back.TriggerID[0], 4u);
    EXPECT_EQ(RowFromRecord(u).Groups, (std::vector<int>{10, 20}));
}

TEST(DeviceMap, ChoosesTheClassByModelAndKeepsObjectsAliveByReference) {
    EXPECT_TRUE(IsHttpStationModel(0x0703));
    EXPECT_FALSE(IsHttpStationModel(0x0503));
    EXPECT_FALSE(IsHttpStationModel(0x0009));

    std::vector<std::string> notes;
    std::mutex m;
    // The callback that the fake devices report to. It takes the mutex for each note, and the
    // comparisons below take the same one before they read the list.
    auto note = [&](const std::string& s) {
        std::lock_guard<std::mutex> g(m);
        notes.push_back(s);
    };
    bool httpMade = false;
    // The factory replaces the class that MakeDevice would choose for an HTTP station. It holds
    // references to locals of this test, so it is taken out again before they go.
    SetHttpDeviceFactory([&](const DEVICE_UNIT& r) {
        httpMade = true;
        return std::make_shared<FakeDevice>(r.ID, note, r.Type);
    });
    DEVICE_UNIT http;
    http.ID = 70;
    http.Type = 0x0703;
    http.Host = L"127.0.0.1";
    EXPECT_NE(dynamic_cast<FakeDevice*>(MakeDevice(http).get()), nullptr);
    EXPECT_TRUE(httpMade);
    SetHttpDeviceFactory(nullptr);
    // Without a factory the same record gives the real class.
    EXPECT_NE(dynamic_cast<HTTPEGDevice*>(MakeDevice(http).get()), nullptr);
    // The devices made so far were temporaries, and the notes they left don't belong to the
    // sequence checked below.
    notes.clear();

    DeviceMap map;
    ASSERT_TRUE(map.Insert(std::make_shared<FakeDevice>(20, note)));
    ASSERT_TRUE(map.Insert(std::make_shared<FakeDevice>(10, note)));
    // The refused duplicate is destroyed with its temporary pointer, which is where the first
    // note, "delete 10", comes from.
    EXPECT_FALSE(map.Insert(std::make_shared<FakeDevice>(10, note)));
    // Device 20 was inserted first, so the order comes from the ids and not from the insertion.
    EXPECT_EQ(map.Snapshot().front()->GetID(), 10u) << "ascending ids";

    // A command holds its device; deleting it from the map meanwhile
    // destroys it only when the command lets go.
    DeviceMap::Ptr held = map.Find(20);
    std::wstring name;
    // Deleting takes the device out of the map and stops its log pull at once. The second call
    // finds nothing and returns false.
    EXPECT_TRUE(DeleteDeviceObject(map, 20, &name));
    EXPECT_FALSE(DeleteDeviceObject(map, 20));
    EXPECT_EQ(map.Find(20), nullptr);
    {
        std::lock_guard<std::mutex> g(m);
        EXPECT_EQ(notes, (std::vector<std::string>{"delete 10", "stop pull 20"}));
    }
    // Drops the last reference, so "delete 20" is noted here, before the remaining device is
    // stopped.
    held.reset();
    StopAllDevices(map);
    EXPECT_EQ(map.Size(), 0u);
    std::lock_guard<std::mutex> g(m);
    EXPECT_EQ(notes, (std::vector<std::string>{"delete 10", "stop pull 20", "delete 20", "stop pull 10", "delete 10"}));
}

}  // namespace
