// The device message callback: client events from link states, alarms and
// station reports, and the answers to the library's log pulls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/tests/test_util.h"
#include "server/devices/DeviceEvents.h"
#include "server/devices/DeviceSettings.h"
#include "server/devices/RecordFiles.h"
#include "server/devices/tests/FakeDevice.h"

namespace fs = std::filesystem;

namespace {

// A device whose session-valid flag the test sets.
class SessionDevice : public FakeDevice {
public:
    // A null note makes Tell do nothing, so this device reports neither its calls nor its own
    // deletion.
    explicit SessionDevice(uint32_t id) : FakeDevice(id, nullptr) {}
    void Valid(bool v) { SetSessionValid(v); }
};

// Both outputs of the callback are collected here: JSON events in events_, window messages in
// posted_. KDX_HOME points at a temporary folder, so record paths resolve inside it.
class MessageCallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetClientEventSink([this](const std::string& json) {
            std::lock_guard<std::mutex> g(m_);
            events_.push_back(json);
        });
        SetDeviceWindowPoster([this](UINT msg, WPARAM w, LPARAM) { posted_.push_back({msg, w}); });
        setenv("KDX_HOME", home_.str().c_str(), 1);
    }
    // Both hooks hold the fixture's this pointer and are set outside the fixture, so they must be
    // cleared before its members go. The variable is unset so that later tests in the process do
    // not inherit this folder.
    void TearDown() override {
        SetClientEventSink(nullptr);
        SetDeviceWindowPoster(nullptr);
        unsetenv("KDX_HOME");
    }
    // Hands over what came since the previous call and leaves the list empty, so each check in a
    // test sees only the events of its own step.
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> g(m_);
        std::vector<std::string> out;
        out.swap(events_);
        return out;
    }
    TempDir home_;
    // Declared ahead of the mutex and the vectors, so it is destroyed after them. That works
    // because TearDown has already cleared the hooks that use them.
    SessionDevice device_{40};
    std::mutex m_;
    std::vector<std::string> events_;
    std::vector<std::pair<UINT, WPARAM>> posted_;
};

TEST_F(MessageCallbackTest, LinkAlarmAndTickBecomeEvents) {
    OnMessageCallback(kMsgLinkState, 12, nullptr, &device_);
    EXPECT_TRUE(Events().empty()) << "no session: no link event";
    // The same status 12 must go out now: the call dropped for want of a session may not count as
    // an already reported state.
    device_.Valid(true);
    OnMessageCallback(kMsgLinkState, 12, nullptr, &device_);
    int value = 1;
    OnMessageCallback(kMsgAlarm, 5, &value, &device_);
    EXPECT_EQ(Events(), (std::vector<std::string>{R"({"device":40,"type":"link","status":12})",
                                                  R"({"device":40,"type":"alarm","alarm_type":5,"alarm_value":1})"}));
    // A tick gives no JSON event but a window message, 1227 with the device's ID as WPARAM. The
    // empty list checked at the end covers this call too.
    OnMessageCallback(kMsgTick, 0, nullptr, &device_);
    ASSERT_EQ(posted_.size(), 1u);
    EXPECT_EQ(posted_[0], (std::pair<UINT, WPARAM>{1227, 40}));
    // Without a device there is no ID to report, so the call returns 0 and sends nothing, even for
    // an alarm.
    EXPECT_EQ(OnMessageCallback(kMsgAlarm, 5, &value, nullptr), 0);
    EXPECT_TRUE(Events().empty());
}

// A station's link reports itself alive with every read, alarms included:
// the operators get one link event per change, not one per alarm.
TEST_F(MessageCallbackTest, LinkEventOncePerChangeNotPerAlarmRead) {
    // An ID of its own, so that link states reported for device 40 in other tests cannot change
    // the count here.
    SessionDevice device(41);
    device.Valid(true);
    int value = 0;
    // Three rounds of the same state give one link event but three alarms: repeats are held back
    // for links, not for alarms.
    for (int i = 0; i < 3; ++i) {
        OnMessageCallback(kMsgLinkState, 12, nullptr, &device);
        OnMessageCallback(kMsgAlarm, 6, &value, &device);
    }
    // Each state is compared with the last one reported, not with all seen before: 12 goes out
    // again because 10 came between.
    OnMessageCallback(kMsgLinkState, 10, nullptr, &device);
    OnMessageCallback(kMsgLinkState, 12, nullptr, &device);
    const auto link = [](int status) {
        return R"({"device":41,"type":"link","status":)" + std::to_string(status) + "}";
    };
    const std::string alarm = R"({"device":41,"type":"alarm","alarm_type":6,"alarm_value":0})";
    EXPECT_EQ(Events(), (std::vector<std::string>{link(12), alarm, alarm, alarm, link(10), link(12)}));

    // The unchanged state again once a keep-alive period has passed, so that
    // a client subscribed meanwhile learns it.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(LinkEventDue(42, 12, t0));
    // A refused call must not restart the period. If it did, only one second would have passed at
    // the next line and that call would be refused as well.
    EXPECT_FALSE(LinkEventDue(42, 12, t0 + kLinkEventRepeat - std::chrono::seconds(1)));
    EXPECT_TRUE(LinkEventDue(42, 12, t0 + kLinkEventRepeat));
    // A different state is due at once, though the previous report was made at this very moment.
    EXPECT_TRUE(LinkEventDue(42, 11, t0 + kLinkEventRepeat));
}

TEST_F(MessageCallbackTest, StationReportsMapToAlarmTypes) {
    // Type 7 becomes alarm 1 with the temperature as its value, or -1 without one; 50 keeps its
    // number and 100 becomes 200. A report with no type gives alarm 100, so it stays distinct from
    // a station's own "100". Types 101 and -1 give no event.
    struct {
        const char* json;
        const char* event;  // null: none
    } const cases[] = {
        {R"({"avsRsp":"kdxEventReport","avs_data":{"type":"7","temperature":"37"}})",
         R"({"device":40,"type":"alarm","alarm_type":1,"alarm_value":37})"},
        {R"({"avsRsp":"kdxEventReport","avs_data":{"type":"7"}})",
         R"({"device":40,"type":"alarm","alarm_type":1,"alarm_value":-1})"},
        {R"({"avsRsp":"kdxEventReport","avs_data":{"type":"50"}})",
         R"({"device":40,"type":"alarm","alarm_type":50,"alarm_value":0})"},
        {R"({"avsRsp":"kdxEventReport","avs_data":{"type":"100"}})",
         R"({"device":40,"type":"alarm","alarm_type":200,"alarm_value":0})"},
        {R"({"avsRsp":"kdxEventReport","avs_data":{}})",
         R"({"device":40,"type":"alarm","alarm_type":100,"alarm_value":0})"},
        {R"({"avsRsp":"kdxEventReport","avs_data":{"type":"101"}})", nullptr},
        {R"({"avsRsp":"kdxEventReport","avs_data":{"type":"-1"}})", nullptr},
        {R"({"avsRsp":"kdxAccessCardImport","avs_data":{"code":"0"}})",
         R"({"device":40,"type":"access_card_import","res":0})"},
        {R"({"avsRsp":"other"})", nullptr},
        {"not json", nullptr},
    };
    for (const auto& c : cases) {
        // The cast hands over a string literal, so the callback may only read this text; writing
        // to it would be undefined.
        OnMessageCallback(kMsgStationJson, 0, const_cast<char*>(c.json), &device_);
        std::vector<std::string> got = Events();
        if (c.event)
            EXPECT_EQ(got, std::vector<std::string>{c.event}) << c.json;
        else
            EXPECT_TRUE(got.empty()) << c.json;
    }
}

TEST_F(MessageCallbackTest, AnswersTheLogPullsQuestions) {
    char folder[256];
    // Filled with 'x' so that the answer must bring its own terminating zero; otherwise the
    // comparison would run into the filler.
    std::memset(folder, 'x', sizeof folder);
    OnMessageCallback(kMsgRecordFolder, 0, folder, &device_);
    EXPECT_EQ(std::string(folder), home_.str() + "/KDXLog/40");

    fs::create_directories(RecordFolder(40));
    // One record's worth of bytes: the end-to-end test counts 704 for each log.
    std::ofstream(RecordFolder(40) + "20240101_1.log2") << std::string(704, 'r');
    // The buffer works both ways: the bare file name goes in, the full path comes out, and its
    // size travels as the number argument.
    char buf[260] = "20240101_1.log2";
    OnMessageCallback(kMsgFindRecordFile, sizeof buf, buf, &device_);
    EXPECT_EQ(std::string(buf), RecordFolder(40) + "20240101_1.log2");
    char missing[260] = "20240101_9.log2";
    OnMessageCallback(kMsgFindRecordFile, sizeof missing, missing, &device_);
    // Compared over the full 260 bytes, since a plain C string would end at the first zero and
    // hide leftovers of the name.
    EXPECT_EQ(std::string(missing, sizeof missing), std::string(sizeof missing, '\0'));
    // Room for 7 characters and the zero, while the newest name, "20240101_1.log2", needs 16
    // bytes. The old content has to survive untouched.
    char small[8] = "2024010";
    OnMessageCallback(kMsgNewestRecordFile, sizeof small, small, &device_);
    EXPECT_STREQ(small, "2024010") << "a name that does not fit is not written";
    char newest[64] = {};
    OnMessageCallback(kMsgNewestRecordFile, sizeof newest, newest, &device_);
    // This answer is the bare name, unlike the search above, which returns the path.
    EXPECT_STREQ(newest, "20240101_1.log2");

    // A folder that does not fit is not cut (a cut path names another folder).
    setenv("KDX_HOME", (home_.str() + "/" + std::string(240, 'p')).c_str(), 1);
    std::memset(folder, 'x', sizeof folder);
    OnMessageCallback(kMsgRecordFolder, 0, folder, &device_);
    EXPECT_EQ(folder[0], 0);
}

}  // namespace
