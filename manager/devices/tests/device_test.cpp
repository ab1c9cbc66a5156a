// The device object without a device: the setters' dirty bits, the type and
// name tables, the session start record of direct and relayed devices (what
// the media library would be given), the operations that find no session,
// and the notification callback posting to the main window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>
#include <functional>
#include <string>

#include "common/CLanguage.h"
#include "log/LogQueue.h"
#include "manager/devices/CEGDevice.h"
#include "manager/shell/EntranceGuardServer.h"
#include "platform/base/tests/test_util.h"
#include "platform/ui/tests/headless.h"

namespace {

// ---- dirty mask -------------------------------------------------------------------------

struct SetterCase {
    const char* name;
    // Runs twice on the same device, so it must give the same value each time.
    std::function<void(CEGDevice&)> set;  // changes the field from its default
    uint32_t bit;                         // the bit the change sets
    // True for setters that mark the field without comparing it with the stored value.
    bool always;                          // set again when the value stays
};

// Runs each table row on its own device: the first call has to set exactly the row's bit, the
// second, after the mask was cleared, shows whether an unchanged value marks the record again.
TEST(DeviceRecord, EachSetterSetsItsDirtyBit) {
    const std::wstring text = L"x";
    // Some setters share a bit: HostType marks the same one as Host, and ParentRegionID the same
    // one as ID. The mask therefore tells which part of the record changed, not which field.
    // Triggers differ by index: 0 and 5 have bits of their own, 3 has none.
    const SetterCase cases[] = {
        {"Type", [](CEGDevice& d) { d.SetType(0x703); }, kDirtyIdentity, true},
        {"ID", [](CEGDevice& d) { d.SetID(120); }, kDirtyIdentity, true},
        {"SpareWord", [](CEGDevice& d) { d.SetSpareWord(4); }, kDirtyIdentity, true},
        {"ParentRegionID", [](CEGDevice& d) { d.SetParentRegionID(3); }, kDirtyIdentity, false},
        {"ChannelCount", [](CEGDevice& d) { d.SetChannelCount(2); }, kDirtyIdentity, false},
        {"RecScheduleID", [](CEGDevice& d) { d.SetRecScheduleID(7); }, kDirtyIdentity, false},
        {"BackgroundRecord", [](CEGDevice& d) { d.SetBackgroundRecord(1); }, kDirtyIdentity, false},
        {"Describe2", [](CEGDevice& d) { d.SetDescribe2(L"d"); }, kDirtyIdentity, false},
        {"HostType", [](CEGDevice& d) { d.SetHostType(2); }, kDirtyHost, false},
        {"Host", [](CEGDevice& d) { d.SetHost(L"10.0.0.5"); }, kDirtyHost, false},
        {"Name", [](CEGDevice& d) { d.SetName(L"gate"); }, kDirtyName, false},
        {"RtspPort", [](CEGDevice& d) { d.SetRtspPort(8554); }, kDirtyRtspPort, false},
        {"Describe", [](CEGDevice& d) { d.SetDescribe(L"d"); }, kDirtyDescribe, false},
        {"User", [](CEGDevice& d) { d.SetUser(L"admin"); }, kDirtyUser, false},
        {"Password", [](CEGDevice& d) { d.SetPassword(L"pw"); }, kDirtyPassword, false},
        {"PlayStreamMode", [](CEGDevice& d) { d.SetPlayStreamMode(1); }, kDirtyPlayStreamMode, false},
        {"RecStreamMode", [](CEGDevice& d) { d.SetRecStreamMode(1); }, kDirtyRecStreamMode, false},
        {"Protocol", [](CEGDevice& d) { d.SetProtocol(0); }, kDirtyProtocol, false},
        {"ChannelNum", [](CEGDevice& d) { d.SetChannelNum(1); }, kDirtyChannelNum, false},
        {"Trigger0", [](CEGDevice& d) { d.SetTriggerID(0, 9); }, kDirtyTrigger0, false},
        {"Trigger5", [](CEGDevice& d) { d.SetTriggerID(5, 9); }, kDirtyTrigger5, false},
        {"TransSvrHost", [](CEGDevice& d) { d.SetTransSvrHost(L"srv"); }, kDirtyTransSvrHost, false},
        {"TransSvrHostType", [](CEGDevice& d) { d.SetTransSvrHostType(2); }, kDirtyTransSvrHost, false},
        {"TransSvrPort", [](CEGDevice& d) { d.SetTransSvrPort(5000); }, kDirtyTransSvrPort, false},
        {"TransType", [](CEGDevice& d) { d.SetTransType(1); }, kDirtyTransType, false},
        {"SpareWordA", [](CEGDevice& d) { d.SetSpareWordA(6); }, kDirtySpareWordA, false},
        {"ParentGroupID", [](CEGDevice& d) { d.SetParentGroupID(90); }, kDirtyParentGroup, false},
        {"GroupSeq", [](CEGDevice& d) { d.SetGroupSeq(2); }, kDirtyGroupSeq, false},
        {"Performance", [](CEGDevice& d) { d.SetPerformance(-1); }, kDirtyPerformance, false},
        {"WebUser", [](CEGDevice& d) { d.SetWebUser(L"web"); }, kDirtyWebUser, false},
        {"WebPassword", [](CEGDevice& d) { d.SetWebPassword(L"wp"); }, kDirtyWebPassword, false},
        {"Https", [](CEGDevice& d) { d.SetHttps(1); }, kDirtyHttps, true},
        // Set without a dirty bit.
        {"HttpPort", [](CEGDevice& d) { d.SetHttpPort(8080); }, 0, false},
        {"LinkStatus", [](CEGDevice& d) { d.SetLinkStatus(12); }, 0, false},
        {"Field36", [](CEGDevice& d) { d.SetField36(1); }, 0, false},
        {"PTZSpeed", [](CEGDevice& d) { d.SetPTZSpeed(3); }, 0, false},
        {"PTZPollInterval", [](CEGDevice& d) { d.SetPTZPollInterval(9); }, 0, false},
        {"PTZEnableAutoPoll", [](CEGDevice& d) { d.SetPTZEnableAutoPoll(1); }, 0, false},
        {"Trigger3", [](CEGDevice& d) { d.SetTriggerID(3, 9); }, 0, false},
        {"DoorPin", [](CEGDevice& d) { d.SetDoorPinPassword(1, L"1234"); }, 0, false},
        {"Presets",
         [](CEGDevice& d) {
             const std::vector<uint32_t> l{1, 2};
             d.SetPresetList(&l);
         },
         0, false},
    };
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device per row, so that the exact comparison below cannot pick up a bit from an
        // earlier setter.
        CEGDevice d;
        EXPECT_EQ(d.DirtyMask(), 0u);
        c.set(d);
        EXPECT_EQ(d.DirtyMask(), c.bit);
        d.ClearDirtyMask();
        c.set(d);  // the same value again
        // Rows with bit 0 expect an empty mask here too, whatever their last column says.
        EXPECT_EQ(d.DirtyMask(), c.always ? c.bit : 0u);
    }
}

// Checks the defaults of a new record first, because the later steps recognise a refused value by
// the default staying in place and the mask staying empty.
TEST(DeviceRecord, RangesAndRefusedValuesLeaveTheRecord) {
    CEGDevice d;
    const DEVICE_UNIT r = d.GetRecord();
    EXPECT_EQ(r.Type, 2u);
    EXPECT_EQ(r.HttpPort, 80u);
    EXPECT_EQ(r.RtspPort, 554u);
    EXPECT_EQ(r.TransSvrPort, 554u);
    EXPECT_EQ(r.GroupSeq, -1);
    EXPECT_EQ(r.LinkStatus, 10u);
    EXPECT_EQ(d.GetPTZSpeed(), 16u);
    EXPECT_EQ(d.GetPTZPollInterval(), 5u);

    // The low byte decides what is stored. With 2 there, the type becomes 0x203 whatever the high
    // byte is (2 and 0x702); with 3 or 9 it is kept as given (0x703, 0x609); 5 and 0x701 are
    // refused, so the default 2 remains.
    struct TypeCase {
        uint32_t set, stored;
    } types[] = {{2, 0x203}, {5, 2}, {0x609, 0x609}, {0x702, 0x203}, {0x703, 0x703}, {0x701, 2}};
    for (const TypeCase& t : types) {
        CEGDevice dev;
        dev.SetType(t.set);
        EXPECT_EQ(dev.GetType(), t.stored) << std::hex << t.set;
        // A stored 2 can only be the untouched default, since setting 2 gives 0x203; in that case
        // no bit may be set.
        EXPECT_EQ(dev.DirtyMask(), t.stored == 2 ? 0u : uint32_t(kDirtyIdentity)) << std::hex << t.set;
    }

    // SetID and SetSpareWord mark the record even for an unchanged value, so the empty mask after
    // these calls shows that 0 and 3 were turned away, not merely found equal. The null texts are
    // ignored in the same way.
    d.SetID(0);
    d.SetSpareWord(3);
    d.SetHostType(3);
    d.SetTransSvrHostType(0);
    d.SetName(nullptr);
    d.SetHost(nullptr);
    d.SetUser(nullptr);
    EXPECT_EQ(d.DirtyMask(), 0u);
    // Index 17 is out of range: the setter returns 0 and the getter reads 0. Index 3 is stored,
    // but has no dirty bit, so the mask is still empty afterwards.
    EXPECT_EQ(d.SetTriggerID(17, 4), 0);
    EXPECT_EQ(d.GetTriggerID(17), 0u);
    EXPECT_EQ(d.SetTriggerID(3, 4), 1);
    EXPECT_EQ(d.GetTriggerID(3), 4u);
    EXPECT_EQ(d.DirtyMask(), 0u);

    // Two PINs are kept, under index 0 and 1. Index 2 is dropped without an error and reads back
    // empty. The record's Field47 holds the one of index 0.
    d.SetDoorPinPassword(0, L"1111");
    d.SetDoorPinPassword(1, L"2222");
    d.SetDoorPinPassword(2, L"3333");
    EXPECT_EQ(d.GetDoorPinPassword(0), L"1111");
    EXPECT_EQ(d.GetDoorPinPassword(1), L"2222");
    EXPECT_EQ(d.GetDoorPinPassword(2), L"");
    EXPECT_EQ(d.GetRecord().Field47, L"1111");
}

// NextPreset looks up the preset it returned last in the current list and moves on from there, so
// replacing the list between calls matters as much as reaching its end.
TEST(DeviceRecord, NextPresetWrapsOverTheList) {
    CEGDevice d;
    EXPECT_EQ(d.NextPreset(), -1);
    const std::vector<uint32_t> list{3, 7, 9};
    d.SetPresetList(&list);
    std::vector<int> seen;
    // One call more than the list has entries: the fourth wraps from 9 back to 3.
    for (int i = 0; i < 4; ++i) seen.push_back(d.NextPreset());
    EXPECT_EQ(seen, (std::vector<int>{3, 7, 9, 3}));
    // A current preset no longer listed starts again at the first.
    const std::vector<uint32_t> other{5, 8};
    // The last preset was 3, which is not in this list, so the next call gives its first entry, 5.
    // Back on the old list, 5 is unknown in turn and the answer is 3.
    d.SetPresetList(&other);
    d.NextPreset();  // 5
    d.SetPresetList(&list);
    EXPECT_EQ(d.NextPreset(), 3);
    // CopyPresetList appends: the 1 already in the vector stays in front.
    std::vector<uint32_t> copy{1};
    d.CopyPresetList(&copy);
    EXPECT_EQ(copy, (std::vector<uint32_t>{1, 3, 7, 9}));
    // A null list empties the presets, and NextPreset is back to -1 as on a new device.
    d.SetPresetList(nullptr);
    EXPECT_TRUE(d.GetPresetList().empty());
    EXPECT_EQ(d.NextPreset(), -1);
}

// ---- names ------------------------------------------------------------------------------

TEST(DeviceNames, ModelAndKindNames) {
    // The high byte picks the model name; the low byte is 3 in every row. High bytes 0, 9 and 0xFF
    // lie outside the named models and give an empty text, not a null pointer.
    const struct {
        uint32_t type;
        const wchar_t* model;
    } models[] = {{0x103, L"KDX5100"}, {0x203, L"KDX5200"}, {0x303, L"DOORDEV"}, {0x403, L"KDX5220"},
                  {0x503, L"KDX5120"}, {0x603, L"KDX5370"}, {0x703, L"KDX5350"}, {0x803, L"KDX5360"},
                  {0x003, L""},        {0x903, L""},        {0xFF03, L""}};
    for (const auto& m : models) EXPECT_STREQ(GetModelName(m.type), m.model) << std::hex << m.type;
    EXPECT_TRUE(IsModelWithoutVideo(0x103));
    EXPECT_TRUE(IsModelWithoutVideo(0x503));
    EXPECT_FALSE(IsModelWithoutVideo(0x703));

    // The kind texts are the client's language strings (no language file:
    // the client's own string table).
    TempDir home;
    // Points at an empty folder before the language is initialised, so that no language file of
    // the machine running the test can change the expected texts.
    setenv("KDX_HOME", home.str().c_str(), 1);
    CLanguage::instance()->InitLanguage(CLanguage::kClientProgram, nullptr);
    const struct {
        uint8_t kind;
        std::wstring name;
    } kinds[] = {{2, L"通道 "}, {1, L"DVS "}, {3, L"IP Camera"}, {5, L"...NVR"}, {9, L""}, {4, L""}};
    for (const auto& k : kinds) {
        // Writes the type straight into the record, because SetType would not let these kinds
        // through: 2 would become 0x203, and 5 would leave the default 2.
        struct Kind : CEGDevice {
            explicit Kind(uint32_t type) { unit_.Type = type; }
        } d(k.kind);
        EXPECT_EQ(d.GetKindName(), k.name) << int(k.kind);
    }
    // Drops the shared instance, so the strings loaded for this test do not carry over to tests
    // that run later in the same process.
    CLanguage::DeleteInstance();
    unsetenv("KDX_HOME");
}

// ---- session start record ---------------------------------------------------------------

CEGDevice* Station(uint32_t type, const wchar_t* host = L"10.0.0.5") {
    auto* d = new CEGDevice;
    d->SetType(type);
    d->SetID(120);
    d->SetHost(host);
    d->SetUser(L"admin");
    d->SetPassword(L"door-pass");
    d->SetPerformance(300);
    return d;
}

// Covers devices reached without the server. Types 0x603, 0x703 and 0x803 get a stream path after
// host and port, while 0x203 and 0x303 get the bare address. The expected channel is 4 * stream +
// ChannelNum - 1 in unsigned arithmetic: with ChannelNum 0, stream 0 wraps to 0xFFFFFFFF, stream 1
// gives 3 and stream 2 gives 7.
TEST(DeviceConnect, DirectSessionsGoToTheStationWithItsPath) {
    const struct {
        uint32_t type;
        int stream;
        const char* address;
        uint32_t channel;
    } cases[] = {
        {0x703, 0, "10.0.0.5:554/velmoracine/main_stream", 0xFFFFFFFF},
        {0x703, 1, "10.0.0.5:554/velmoracine/sub_stream", 3},
        {0x603, 2, "10.0.0.5:554/velmoracine/sub_stream", 7},
        {0x803, 1, "10.0.0.5:554/velmoracine/sub_stream", 3},
        {0x203, 1, "10.0.0.5:554", 3},
        {0x303, 0, "10.0.0.5:554", 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " stream " + std::to_string(c.stream));
        std::unique_ptr<CEGDevice> d(Station(c.type));
        ClientParam p;
        // Starts at a value no case expects, so the check for 0 below proves that BuildStartParam
        // writes it for direct sessions as well.
        uint32_t relay = 99;
        ASSERT_TRUE(d->BuildStartParam(c.stream, false, &p, &relay));
        EXPECT_STREQ(p.address, c.address);
        EXPECT_EQ(p.channel, c.channel);
        EXPECT_EQ(relay, 0u);
        EXPECT_EQ(p.transport, 1);  // the record's protocol
        EXPECT_EQ(p.view, 0);
        EXPECT_EQ(p.videoWindow, nullptr);
        EXPECT_EQ(p.deviceKind, 4);
        EXPECT_EQ(p.displayDelay, 300);
        // The library hands this value back with each notification, and OnDeviceStatus takes it as
        // the session's address. It must therefore point at the entry of this very stream.
        EXPECT_EQ(p.userValue, uintptr_t(&d->Session(c.stream)));
        EXPECT_STREQ(p.user, "admin");
        EXPECT_STREQ(p.password, "door-pass");
    }
    // The channel follows ChannelNum; the transport the record's protocol.
    std::unique_ptr<CEGDevice> d(Station(0x203));
    // With ChannelNum 2 and stream 2 the channel is 4 * 2 + 2 - 1 = 9.
    d->SetChannelNum(2);
    d->SetProtocol(0);
    ClientParam p;
    uint32_t relay = 0;
    ASSERT_TRUE(d->BuildStartParam(2, false, &p, &relay));
    EXPECT_EQ(p.channel, 9u);
    EXPECT_EQ(p.transport, 0);
    // The alarm session: the main stream's path and ChannelNum - 1.
    ASSERT_TRUE(d->BuildStartParam(0, true, &p, &relay));
    EXPECT_EQ(p.channel, 1u);
    // Streams are numbered 0 to 2, so 3 is refused; an alarm session is refused for stream 1.
    EXPECT_FALSE(d->BuildStartParam(3, false, &p, &relay));
    EXPECT_FALSE(d->BuildStartParam(1, true, &p, &relay));
    std::unique_ptr<CEGDevice> m(Station(0x703));
    ASSERT_TRUE(m->BuildStartParam(0, true, &p, &relay));
    EXPECT_STREQ(p.address, "10.0.0.5:554/velmoracine/main_stream");
    EXPECT_NE(p.userValue, uintptr_t(&m->Session(0)));  // the alarm session's own entry
}

// Two limits apply one after the other. A text too long for the conversion becomes empty and the
// session still starts; one that converts but overflows its field stops the start. So a user name
// of 64 characters passes as an empty text, while the shorter one of 33 is refused.
TEST(DeviceConnect, TextsThatDoNotFitAreSentEmptyOrRefused) {
    std::unique_ptr<CEGDevice> d(Station(0x703));
    ClientParam p;
    uint32_t relay = 0;
    const std::wstring u32(32, L'u'), u33(33, L'u'), u63(63, L'u'), u64(64, L'u');
    d->SetUser(u32.c_str());
    ASSERT_TRUE(d->BuildStartParam(0, false, &p, &relay));
    EXPECT_EQ(std::string(p.user), std::string(32, 'u'));
    // Too long for the conversion: sent empty.
    d->SetUser(u64.c_str());
    ASSERT_TRUE(d->BuildStartParam(0, false, &p, &relay));
    EXPECT_STREQ(p.user, "");
    // The alarm session converts one character less.
    d->SetUser(u63.c_str());
    ASSERT_TRUE(d->BuildStartParam(0, true, &p, &relay));
    EXPECT_STREQ(p.user, "");
    // Converted, but longer than the record's field: the session cannot start.
    d->SetUser(u33.c_str());
    EXPECT_FALSE(d->BuildStartParam(0, false, &p, &relay));
    // Connect builds the same record, so it fails as well and leaves the stream without a handle.
    EXPECT_EQ(d->Connect(0), 0);
    EXPECT_EQ(d->Session(0).handle, nullptr);
    // Puts a fitting user name back, so that the following results depend on the password alone.
    d->SetUser(L"admin");
    d->SetPassword(u64.c_str());
    ASSERT_TRUE(d->BuildStartParam(0, false, &p, &relay));
    EXPECT_STREQ(p.password, "");
    // Unlike the user field, the password field holds all 63 characters that the conversion lets
    // through.
    d->SetPassword(u63.c_str());
    ASSERT_TRUE(d->BuildStartParam(0, false, &p, &relay));
    EXPECT_EQ(std::string(p.password), std::string(63, 'u'));

    // The address: 127 characters fit a plain device, not one with a path.
    const std::wstring host123(123, L'h');  // + ":554"
    // Host and port alone come to 123 + 4 = 127 characters, so a device whose address also carries
    // a stream path is over the limit, while the plain one below just fits.
    d->SetHost(host123.c_str());
    EXPECT_FALSE(d->BuildStartParam(0, false, &p, &relay));
    std::unique_ptr<CEGDevice> plain(Station(0x203, host123.c_str()));
    ASSERT_TRUE(plain->BuildStartParam(0, false, &p, &relay));
    EXPECT_EQ(std::strlen(p.address), 127u);
    EXPECT_FALSE(plain->BuildStartParam(0, true, &p, &relay));  // the alarm session has 126
    // One character more makes 128, too long even without a path.
    const std::wstring host124(124, L'h');
    plain->SetHost(host124.c_str());
    EXPECT_FALSE(plain->BuildStartParam(0, false, &p, &relay));
    // Fits with the sub stream's path, not with the main stream's longer one.
    const std::wstring host100(100, L'h');
    // The sub stream's path has 23 characters and the main stream's 24: 100 + 4 + 23 = 127 still
    // fits, 100 + 4 + 24 = 128 does not.
    d->SetHost(host100.c_str());
    EXPECT_TRUE(d->BuildStartParam(1, false, &p, &relay));
    EXPECT_FALSE(d->BuildStartParam(0, false, &p, &relay));
}

// With TransType 1 the address comes from the server proxy instead of the device's own host, so a
// session cannot be prepared before g_pEntranceGuardServer is set.
TEST(DeviceConnect, RelayedSessionsGoToTheServer) {
    CEntranceGuardServer server;
    server.Server().Host = L"192.168.1.2";
    server.Server().TransSvrPort = 5000;
    std::unique_ptr<CEGDevice> d(Station(0x703));
    d->SetTransType(1);
    ClientParam p;
    uint32_t relay = 0;
    EXPECT_FALSE(d->BuildStartParam(0, false, &p, &relay)) << "no server proxy yet";
    g_pEntranceGuardServer = &server;
    // The relay number is the device ID plus 4 per stream: 120, 124 and 128 for ID 120. The alarm
    // session uses the plain ID and, unlike a direct one, carries no stream path.
    const struct {
        uint32_t type;
        int stream;
        bool alarm;
        const char* address;
        uint32_t relay;
    } cases[] = {
        {0x703, 0, false, "192.168.1.2:5000/velmoracine/main_stream", 120},
        {0x703, 1, false, "192.168.1.2:5000/velmoracine/sub_stream", 124},
        {0x703, 2, false, "192.168.1.2:5000/velmoracine/sub_stream", 128},
        {0x203, 0, false, "192.168.1.2:5000", 120},
        {0x703, 0, true, "192.168.1.2:5000", 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        std::unique_ptr<CEGDevice> dev(Station(c.type));
        dev->SetTransType(1);
        ASSERT_TRUE(dev->BuildStartParam(c.stream, c.alarm, &p, &relay));
        EXPECT_STREQ(p.address, c.address);
        EXPECT_EQ(relay, c.relay);
        EXPECT_EQ(p.transport, 1);
        // Fixed for relayed sessions: the relay number, not the channel, tells the streams apart.
        EXPECT_EQ(p.channel, 1u);
        EXPECT_STREQ(p.user, "") << "the server's relay holds the station's account";
        EXPECT_STREQ(p.password, "");
        EXPECT_EQ(p.deviceKind, 4);
    }
    // The global points at this test's local server, so it is cleared before that object goes
    // away.
    g_pEntranceGuardServer = nullptr;
}

// ---- without sessions --------------------------------------------------------------------

TEST(DeviceSessions, OperationsWithoutASessionRefuse) {
    {
        // Earlier tests in this process may have left entries, and the list at the end is compared
        // as a whole.
        std::lock_guard<std::mutex> g(g_logQueue.lock);
        g_logQueue.queue.clear();
    }
    CEGDevice d;
    // Includes -1 and 3, just outside the valid streams, which answer 0 like a stream that is not
    // connected.
    for (int s = -1; s <= 3; ++s) EXPECT_EQ(d.GetClientState(s), 0) << s;
    // This is not simply the record's default: setting 1 on a new device marks the field as
    // changed, so the stored value differs from the 1 reported here.
    EXPECT_EQ(d.GetPlayStreamMode(), 1);
    // The results are not uniform. Stopping a view that is not there counts as done and returns 1,
    // while stopping a recording or alarm recording that is not there returns 0. MoveView, the
    // alarm output calls and StopAll also report 1 on an idle device.
    EXPECT_EQ(d.StopView(), 1);
    EXPECT_EQ(d.StopRecord(), 0);
    EXPECT_EQ(d.StopAlarmRecord(), 0);
    EXPECT_EQ(d.Snapshot(L"/tmp/x.jpg", 0), 0);
    EXPECT_EQ(d.SetAudio(1), 0);
    EXPECT_EQ(d.SetTalk(1), 0);
    EXPECT_EQ(d.PTZControl(18, 3), 0);
    EXPECT_EQ(d.NVRPTZControl(1, 2, L"x", 0), 0);
    uint8_t a, b, c;
    EXPECT_EQ(d.GetVideoParam(&a, &b, &c), 0);
    EXPECT_EQ(d.SetVideoParam(1, 2, 3, 0), 0);
    EXPECT_EQ(d.RefreshWindow(), 0);
    EXPECT_EQ(d.MoveView(nullptr), 1);
    EXPECT_EQ(d.MoveRecordView(nullptr), 0);
    EXPECT_EQ(d.StartAlarmOut(), 1);
    EXPECT_EQ(d.StopAlarmOut(), 1);
    EXPECT_EQ(d.SetLocalRect(0, 0, 10, 10), 0);
    ClientStreamInfo info{};
    EXPECT_EQ(d.GetClientParam(&info), 0);
    // Joined with a bitwise or, so a single flag that is not 0 fails the check.
    EXPECT_EQ(d.IsViewing() | d.IsRecording() | d.IsAudioOn() | d.IsTalkOn() | d.IsAutoPan(), 0);
    // A path too long is refused before anything connects.
    const std::wstring longPath(1023, L'p');
    EXPECT_EQ(d.StartRecord(longPath.c_str(), 0), 0);
    EXPECT_EQ(d.Session(0).handle, nullptr);
    EXPECT_EQ(d.StopAll(), 1);

    // Each refusal that has a log line left it in the client log's queue
    // (no writer runs here, so the entries wait in it).
    std::vector<std::string> logged;
    {
        // Copies the texts under the queue's lock and compares them after it is released.
        std::lock_guard<std::mutex> g(g_logQueue.lock);
        for (const LogEntry& e : g_logQueue.queue) logged.push_back(e.text);
    }
    // The lines stand in the order of the calls above, and the comparison covers their number too.
    // An additional line from a call that refuses silently, such as StopRecord, would fail it.
    const std::vector<std::string> want = {
        "why Snapshot with null???????????\n",     "why OpenAudio with null?\n",
        "why OpenAudio with null???????????\n",    "why PTZCommand with null???????????\n",
        "why GetShowParam with null???????????\n", "why SetShowParam with null???????????\n",
    };
    EXPECT_EQ(logged, want);
}

// ---- notifications ----------------------------------------------------------------------

TEST(DeviceNotify, OnDeviceStatusPostsToTheMainWindow) {
    HWND main = uitest::Painted::Create(WS_POPUP, 0, 0, 10, 10);
    uitest::Painted::Reset();
    CEGDevice d;
    // The ID becomes part of the message number: this device's notifications arrive as
    // WM_DEVICE_EVENT + 120.
    d.SetID(120);
    // Without a main window nothing is posted.
    CIDevice::OnDeviceStatus(nullptr, 0x100, 0, uintptr_t(&d.Session(1)));
    g_hMainFrameWnd = main;
    // Same arguments as the call made before the window was set; only this one may arrive, which
    // the count below checks.
    CIDevice::OnDeviceStatus(nullptr, 0x100, 0, uintptr_t(&d.Session(1)));
    CIDevice::OnDeviceStatus(nullptr, 0x101, 4, uintptr_t(&d.Session(2)));
    CIDevice::OnDeviceStatus(nullptr, 0x100, 3, 0);  // no session: nothing
    DeviceSession orphan;
    CIDevice::OnDeviceStatus(nullptr, 0x100, 3, uintptr_t(&orphan));  // no owner: nothing
    // The notifications are posted, not sent, so the window has them only after the queue has been
    // pumped.
    uitest::Pump();
    const UINT msg = WM_DEVICE_EVENT + 120;
    const auto events = uitest::Painted::EntriesOf(main, msg);
    // Five calls were made and two may arrive: the one without a main window, the one without a
    // session and the one without an owner are dropped. A wrong count ends the test before the
    // entries are indexed.
    ASSERT_EQ(events.size(), 2u);
    // wParam packs the class into the high word and the detail into the low one: 0x100 and 0 give
    // 0x1000000, 0x101 and 4 give 0x1010004. lParam is the stream number taken from the session
    // entry.
    EXPECT_EQ(events[0].wParam, WPARAM(0x1000000));
    EXPECT_EQ(events[0].lParam, 1);
    EXPECT_EQ(events[1].wParam, WPARAM(0x1010004));
    EXPECT_EQ(events[1].lParam, 2);
    // Cleared before the window is destroyed, so that no later notification is posted to a dead
    // handle.
    g_hMainFrameWnd = nullptr;
    DestroyWindow(main);
}

}  // namespace
