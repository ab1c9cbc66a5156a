// End-to-end tests of the HTTP door-station calls against the simulator:
// login, cards and groups, doors and door settings, import, schedules and
// holidays, the websocket event subscription, the HTTP log pull, and the
// certificate pin of HTTPS stations.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "egserver/device/DeviceHost.h"
#include "egserver/device/NQEGDeviceApi.h"
#include "egserver/device/RecordFile.h"
#include "egserver/device/StationSecrets.h"
#include "egserver/device/WebsocketEventNotify.h"
#include <algorithm>
#include "tools/doorsim/tests/device_fixture.h"

using namespace devtest;

namespace {
// Holds one string that the library returns through a char** argument: the test passes &t.p and
// the destructor releases it with free. An instance takes one successful result, since a second
// would overwrite the pointer to the first. It must not be copied, because both copies would free
// the same memory.
struct Text {
    char* p = nullptr;
    ~Text() { std::free(p); }
    // Null reads as an empty string, so a test that has to tell "no reply" from "empty reply"
    // looks at p itself.
    std::string str() const { return p ? p : ""; }
};

// Builds a predicate for Host::WaitFor. It searches the whole message history and not just the
// newest entry, so messages that come in between do no harm. The text has to be unique within the
// test, or an earlier event would already satisfy the wait.
std::function<bool(const std::vector<Message>&)> HasEvent(std::string text) {
    return [text](const std::vector<Message>& m) {
        for (auto& x : m)
            if (x.message == 63 && x.text == text) return true;
        return false;
    };
}

class HttpStation : public DeviceTest {
protected:
    // Leaves a running station but no session, because the tests differ in what they do before the
    // first login. The port can be read only after StartStation has run.
    void SetUp() override {
        DeviceTest::SetUp();
        StartStation();
        port_ = station_->HttpPort();
    }
    // Logs in and keeps the session text and id.
    void Login() {
        Text cookie, sid;
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on with
        // the old cookie_ and sid_. The https_ member picks the protocol, so a test that wants TLS
        // sets it before calling Login.
        ASSERT_EQ(NQNET_KDXLogin("127.0.0.1", port_, https_, "admin", "webpass", &cookie.p, &sid.p), 0);
        cookie_ = cookie.str();
        sid_ = sid.str();
    }
    int port_ = 0;
    int https_ = 0;
    std::string cookie_, sid_;
};
}  // namespace

TEST_F(HttpStation, LoginOutcomes) {
    Text cookie, sid;
    ASSERT_EQ(NQNET_KDXLogin("127.0.0.1", port_, 0, "admin", "webpass", &cookie.p, &sid.p), 0);
    // rfind with position 0 can match only at the very start, which makes this a prefix check.
    EXPECT_EQ(cookie.str().rfind("SESSIONID=", 0), 0u);
    EXPECT_NE(cookie.str().find("; path=/;lang=en;sid=" + sid.str()), std::string::npos);
    EXPECT_EQ(sid.str().size(), 24u);
    Text c2;
    // Without a place for the session id, the session text stops at a semicolon and has no sid
    // part.
    ASSERT_EQ(NQNET_KDXLogin("127.0.0.1", port_, 0, "admin", "webpass", &c2.p, nullptr), 0);
    EXPECT_EQ(c2.str().back(), ';');
    EXPECT_EQ(c2.str().find("sid="), std::string::npos);

    Text none;
    // The failures keep apart by code: -401 when the station refuses the login, -2 for the
    // dataFollows fault, -1 when nothing can be reached on the port. The output pointer stays
    // null, so the caller has nothing to free.
    EXPECT_EQ(NQNET_KDXLogin("127.0.0.1", port_, 0, "admin", "wrong", &none.p, nullptr), -401);
    EXPECT_EQ(none.p, nullptr);
    station_->Fault().dataFollows = true;
    EXPECT_EQ(NQNET_KDXLogin("127.0.0.1", port_, 0, "admin", "webpass", &none.p, nullptr), -2);
    // A fault stays in force until it is reset, and would otherwise hide the result expected from
    // the next call.
    station_->Fault().dataFollows = false;
    EXPECT_EQ(NQNET_KDXLogin("127.0.0.1", 1, 0, "admin", "webpass", &none.p, nullptr), -1);
    // Text from outside stays inside its URL parameter.
    EXPECT_EQ(NQNET_KDXLogin("127.0.0.1", port_, 0, "ad min&type=9#", "webpass", &none.p, nullptr), -401);
    // The raw user name would break the URL: its & would begin a second type parameter and its #
    // would end the query. Encoded, the space becomes %20, & becomes %26, = becomes %3D and #
    // becomes %23.
    EXPECT_NE(station_->HttpRequests().back().find("user=ad%20min%26type%3D9%23&authcode="), std::string::npos);
    // The address gets the same care: one that carries a path and a question mark gives -1.
    EXPECT_EQ(NQNET_KDXLogin("127.0.0.1/evil?", port_, 0, "admin", "webpass", &none.p, nullptr), -1);

    // The login constant is a setting; a station with another one refuses us.
    EXPECT_EQ(NQNET_KDXSetStationSetting("login_constant", "KDX7100xxxxxxxxxx"), 0);
    EXPECT_EQ(NQNET_KDXLogin("127.0.0.1", port_, 0, "admin", "webpass", &none.p, nullptr), -401);
    // The setter takes no address or handle, so the changed constant would also apply to later
    // logins. It goes back to the default as soon as the refusal has been seen.
    EXPECT_EQ(NQNET_KDXSetStationSetting("login_constant", kdx::station::kDefaultLoginConstant), 0);
    EXPECT_EQ(NQNET_KDXSetStationSetting("no_such_setting", "x"), -1);
    EXPECT_EQ(NQNET_KDXSetStationPin("127.0.0.1", port_, "not-a-fingerprint"), -1);
}

TEST_F(HttpStation, CardsAndGroups) {
    Login();
    // Points into cookie_, so it holds only until the next Login assigns that string.
    const char* c = cookie_.c_str();
    EXPECT_EQ(NQNET_KDXAddCard("127.0.0.1", port_, 0, c, "card_num=1001&name=Alice"), 0);
    // A second add with the same number fails and does not act as an update; changing the name
    // takes NQNET_KDXModifyCard.
    EXPECT_EQ(NQNET_KDXAddCard("127.0.0.1", port_, 0, c, "card_num=1001&name=Again"), -1);
    EXPECT_EQ(NQNET_KDXModifyCard("127.0.0.1", port_, 0, c, "card_num=1001&name=Alicia"), 0);
    Text xml;
    ASSERT_EQ(NQNET_KDXGetCards("127.0.0.1", port_, 0, c, 1, 20, &xml.p, nullptr), 0);
    EXPECT_NE(xml.str().find("<name>Alicia</name>"), std::string::npos);
    // The arguments 1 and 20 appear in the request as page and page_size.
    EXPECT_NE(station_->HttpRequests().back().find("type=user_list&page=1&page_size=20"), std::string::npos);
    EXPECT_EQ(NQNET_KDXDeleteCard("127.0.0.1", port_, 0, c, "card_num=1001"), 0);
    // The first delete removed the card, so the second finds nothing and gives -5 instead of
    // passing as done.
    EXPECT_EQ(NQNET_KDXDeleteCard("127.0.0.1", port_, 0, c, "card_num=1001"), -5);
    EXPECT_TRUE(station_->HttpCards().empty());

    EXPECT_EQ(NQNET_KDXAddCardGroup("127.0.0.1", port_, 0, c, "group_id=4&name=Staff"), 0);
    EXPECT_EQ(NQNET_KDXSetCardGroup("127.0.0.1", port_, 0, c, "group_id=4&name=Night"), 0);
    EXPECT_EQ(NQNET_KDXSetCardGroup("127.0.0.1", port_, 0, c, "group_id=9&name=X"), -4);
    // Parameters go into the request line, where a line break would end it and let the rest pass
    // as a header. Such text gives -1, unlike the -4 for a group that does not exist.
    EXPECT_EQ(NQNET_KDXSetCardGroup("127.0.0.1", port_, 0, c, "group_id=4 HTTP/1.1\r\nX: y"), -1);
    Text groups;
    ASSERT_EQ(NQNET_KDXGetCardGroups("127.0.0.1", port_, 0, c, 1, 10, &groups.p, nullptr), 0);
    EXPECT_NE(groups.str().find("<name>Night</name>"), std::string::npos);
    EXPECT_EQ(NQNET_KDXDeleteCardGroup("127.0.0.1", port_, 0, c, "group_id=4"), 0);
    EXPECT_TRUE(station_->HttpGroups().empty());

    // The same station code comes back differently: the card list turns 5 into a plain -1, the
    // group list passes it on negated as -5. Callers cannot treat the two alike.
    station_->Fault().resCode = 5;
    Text none;
    EXPECT_EQ(NQNET_KDXGetCards("127.0.0.1", port_, 0, c, 1, 20, &none.p, nullptr), -1);
    EXPECT_EQ(NQNET_KDXGetCardGroups("127.0.0.1", port_, 0, c, 1, 20, &none.p, nullptr), -5);
    station_->Fault().resCode = 0;
    // The result code is cleared first, so that -401 can come only from the expired session.
    station_->ExpireSessions();
    EXPECT_EQ(NQNET_KDXGetCards("127.0.0.1", port_, 0, c, 1, 20, &none.p, nullptr), -401);
    EXPECT_EQ(none.p, nullptr);
}

TEST_F(HttpStation, DoorsOpenAndSettingsChange) {
    Login();
    const char* c = cookie_.c_str();
    EXPECT_EQ(NQNET_KDXOpenDoorByChallengeCode("127.0.0.1", port_, 0, c, "1234", "webpass"), 0);
    // A wrong password gives -14 from both openers, while 9999 in place of 1234 gives -8. None of
    // the three refusals counts as an opening, which leaves 2 from the two accepted calls.
    EXPECT_EQ(NQNET_KDXOpenDoorByChallengeCode("127.0.0.1", port_, 0, c, "1234", "wrong"), -14);
    EXPECT_EQ(NQNET_KDXOpenDoorByBase("127.0.0.1", port_, 0, c, "1234", "webpass"), 0);
    EXPECT_EQ(NQNET_KDXOpenDoorByBase("127.0.0.1", port_, 0, c, "9999", "webpass"), -8);
    EXPECT_EQ(NQNET_KDXOpenDoorByBase("127.0.0.1", port_, 0, c, "1234", "wrong"), -14);
    EXPECT_EQ(station_->DoorsOpened(), 2);

    station_->Config().openDoorEnabled = false;
    // Taken before the call to show that -19 costs exactly one request: the opener gives up after
    // the first answer of a station whose function is off.
    size_t before = station_->HttpRequests().size();
    EXPECT_EQ(NQNET_KDXOpenDoorByChallengeCode("127.0.0.1", port_, 0, c, "1234", "webpass"), -19);
    EXPECT_EQ(station_->HttpRequests().size(), before + 1);
    // The generic opener switches the function on and opens.
    EXPECT_EQ(NQNET_KDXOpenDoor("127.0.0.1", port_, 0, c, "1234", "webpass", 0, 1), 0);
    EXPECT_TRUE(station_->Config().openDoorEnabled);
    EXPECT_EQ(station_->DoorsOpened(), 3);
    // A copy of the request list as it stands now. The setting write is third from the end, so two
    // more requests followed it before the door opened.
    auto req = station_->HttpRequests();
    EXPECT_NE(req[req.size() - 3].find("P15424=1"), std::string::npos);
    // Asked for https, a plain-http station is not reached without TLS.
    EXPECT_EQ(NQNET_KDXOpenDoor("127.0.0.1", port_, 1, c, "1234", "webpass", 0, 1), -8);
    // Still 3, so the https call did not quietly open the door over http.
    EXPECT_EQ(station_->DoorsOpened(), 3);

    EXPECT_EQ(NQNET_KDXSetKeepDoorOpen("127.0.0.1", port_, 0, c, "enable=1&time=08:00-09:00"), 0);
    Text keep;
    ASSERT_EQ(NQNET_KDXGetKeepDoorOpen("127.0.0.1", port_, 0, c, &keep.p), 0);
    // The stored text comes back inside XML, so its & arrives as &amp; and the caller has to
    // unescape it.
    EXPECT_NE(keep.str().find("enable=1&amp;time=08:00-09:00"), std::string::npos);
    EXPECT_EQ(NQNET_KDXNvRamSet("127.0.0.1", port_, 0, c, "P100=5&P101=abc"), 0);
    // One call can carry several settings; each name=value pair is stored under its own name.
    EXPECT_EQ(station_->Settings().at("P101"), "abc");
    // A conflict has its own code, -20, while an ordinary station result is passed on negated: 3
    // becomes -3 below.
    EXPECT_EQ(NQNET_KDXNvRamSet("127.0.0.1", port_, 0, c, "conflict=1"), -20);
    station_->Fault().resCode = 3;
    EXPECT_EQ(NQNET_KDXNvRamSet("127.0.0.1", port_, 0, c, "P100=6"), -3);
}

TEST_F(HttpStation, ImportSchedulesAndHolidays) {
    Login();
    const char* c = cookie_.c_str();
    Text reply;
    ASSERT_EQ(NQNET_KDXImportCard("127.0.0.1", port_, 0, "goform/upload", c, 1, 2, 0, nullptr,
                                  "card_num,name\n1001,Alice\n", &reply.p),
              0);
    EXPECT_NE(reply.str().find("<ResCode>0</ResCode>"), std::string::npos);
    // The upload has to arrive byte for byte, with both line breaks. The name user_data.csv is in
    // none of the arguments of the call.
    EXPECT_EQ(station_->LastUpload(), "filename=\"user_data.csv\"\ncard_num,name\n1001,Alice\n");
    // The three numbers 1, 2 and 0 of the call end up, in this order, as type, data_type and
    // dupopt.
    EXPECT_NE(station_->HttpRequests().back().find("goform/upload?cmd=upload&type=1&data_type=2&dupopt=0"),
              std::string::npos);
    // The upload path is an argument too, and one that climbs out with .. gives -1.
    EXPECT_EQ(NQNET_KDXImportCard("127.0.0.1", port_, 0, "../etc", c, 1, 2, 0, nullptr, "x", &reply.p), -1);
    // A station still busy after the time limit has the whole upload: done,
    // without a reply text. One that never got it has failed.
    station_->Fault().slowMs = 6500;
    // A fresh holder, because reply still has the text of the first import and could not show that
    // this call returned none.
    Text late;
    EXPECT_EQ(NQNET_KDXImportCard("127.0.0.1", port_, 0, "goform/upload", c, 1, 2, 0, nullptr, "a,b\n", &late.p), 0);
    EXPECT_EQ(late.p, nullptr);
    // Reset at once, or each later request of this test would be delayed as well.
    station_->Fault().slowMs = 0;
    EXPECT_EQ(NQNET_KDXImportCard("127.0.0.1", 1, 0, "goform/upload", c, 1, 2, 0, nullptr, "a,b\n", &late.p), -1);

    station_->SetSchedulesXml("<schedule><id>1</id></schedule>", "<holiday><date>20241225</date></holiday>");
    Text s, h;
    ASSERT_EQ(NQNET_KDXGetCardSchedules("127.0.0.1", port_, 0, c, &s.p, nullptr), 0);
    EXPECT_NE(s.str().find("<schedule><id>1</id></schedule>"), std::string::npos);
    ASSERT_EQ(NQNET_KDXGetCardHolidays("127.0.0.1", port_, 0, c, &h.p, nullptr), 0);
    EXPECT_NE(h.str().find("20241225"), std::string::npos);
    station_->Fault().resCode = 2;
    Text none;
    // The station's 2 arrives as -2, and no XML is handed out along with an error.
    EXPECT_EQ(NQNET_KDXGetCardSchedules("127.0.0.1", port_, 0, c, &none.p, nullptr), -2);
    EXPECT_EQ(none.p, nullptr);
    station_->Fault().resCode = 0;
    EXPECT_EQ(NQNET_KDXPing("127.0.0.1", port_, 0, c, "a=1"), 0);
    station_->ExpireSessions();
    // An expired session shows as -401 here, but the ping below reports it only as -1, so a ping
    // cannot tell a lost session from other failures.
    EXPECT_EQ(NQNET_KDXGetCardHolidays("127.0.0.1", port_, 0, c, &none.p, nullptr), -401);
    EXPECT_EQ(NQNET_KDXPing("127.0.0.1", port_, 0, c, "a=1"), -1);
}

namespace {
// Log entries with the ids from..to, both included, all at 09:30:00 on the given day. The date
// must have eight digits, since 20240301 and 093000 are joined to the time 20240301093000. Text
// and name carry the id, as in sip7 and P7, so a stored record can be traced to its entry.
std::vector<doorsim::HttpLogItem> Items(uint32_t from, uint32_t to, const char* date) {
    std::vector<doorsim::HttpLogItem> out;
    for (uint32_t id = from; id <= to; ++id) {
        doorsim::HttpLogItem i;
        i.id = id;
        i.time = std::string(date) + "093000";
        i.type = 100;
        i.door = 1;
        i.sip = "sip" + std::to_string(id);
        i.name = "P" + std::to_string(id);
        out.push_back(i);
    }
    return out;
}

// Collects the ids from all record files in the folder, whatever day they belong to. Sorting makes
// the order of the files irrelevant, but duplicates stay in: 1, 2, 2, 3 does not equal Range(1,
// 3), so one comparison finds both lost and doubled records.
std::vector<uint32_t> AllIds(const std::string& folder) {
    std::vector<uint32_t> ids;
    for (const auto& name : kdx::records::ListRecordFileNames(folder)) {
        std::vector<DEVICE_LOG_UNIT> u;
        kdx::records::ReadRecordUnits(kdx::records::JoinPath(folder, name), &u);
        for (auto& x : u) ids.push_back(x.id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Both ends belong to the range. The upper end must stay below the largest uint32_t, or the
// counter would wrap and the loop would not end.
std::vector<uint32_t> Range(uint32_t from, uint32_t to) {
    std::vector<uint32_t> v;
    for (uint32_t i = from; i <= to; ++i) v.push_back(i);
    return v;
}
}  // namespace

TEST_F(HttpStation, LogPullResumesAfterRestartWithoutDuplicates) {
    Login();
    station_->AddHttpLogs(Items(1, 60, "20240301"));
    station_->AddHttpLogs(Items(61, 130, "20240302"));
    // Runs one pull from start to stop. The request count is read before the start, so a quick
    // first request is not missed, and the wait ensures the stop does not come before the pull has
    // asked for anything. One run brings at most a page, here 100 of the 130 entries.
    auto pullOnce = [&] {
        size_t before = station_->HttpRequests().size();
        void* h = NQNET_KDXStartHTTPLogRecord(false, "127.0.0.1", port_, 0, cookie_.c_str(), host_.get());
        EXPECT_NE(h, nullptr);
        EXPECT_TRUE(WaitUntil([&] { return station_->HttpRequests().size() > before; }));
        NQNET_KDXStopHTTPLogRecord(h);  // the stop waits for the pull in flight
    };
    pullOnce();
    EXPECT_EQ(AllIds(host_->Folder()), Range(1, 100));
    // With an empty folder there is no id to go on from, and the request says -1.
    EXPECT_NE(station_->HttpRequests().back().find("id_begin=-1"), std::string::npos);
    // Entries are filed by their own date: of the 100 fetched, 1 to 60 belong to this day and 61
    // to 100 to the next.
    auto day1 = Units("20240301_0.log2");
    ASSERT_EQ(day1.size(), 60u);
    EXPECT_EQ(day1[0].date, 20240301u);
    // The time is stored as a number, so 093000 loses its leading zero.
    EXPECT_EQ(day1[0].time, 93000u);
    EXPECT_EQ(day1[0].type, 100u);
    EXPECT_STREQ(day1[0].text, "sip1");
    EXPECT_STREQ(day1[0].name, "P1");

    pullOnce();  // a restart goes on behind the last id stored
    EXPECT_NE(station_->HttpRequests().back().find("id_begin=100"), std::string::npos);
    EXPECT_EQ(AllIds(host_->Folder()), Range(1, 130));

    // A lost cursor deletes nothing and fetches nothing twice.
    std::filesystem::remove(std::filesystem::path(host_->Folder()) / "endid");
    station_->AddHttpLogs(Items(131, 135, "20240302"));
    pullOnce();
    // The cursor file is gone, so 130 has to come from the records already stored. Only 131 to 135
    // are then new.
    EXPECT_NE(station_->HttpRequests().back().find("id_begin=130"), std::string::npos);
    EXPECT_EQ(AllIds(host_->Folder()), Range(1, 135));
}

TEST_F(HttpStation, WebsocketEventsReachTheHostInOrder) {
    Login();
    void* h = NQNET_KDXStartWebSocketEventNotify("127.0.0.1", port_, 0, cookie_.c_str(), sid_.c_str(), host_.get());
    ASSERT_NE(h, nullptr);
    // The link is made in the background. Both messages must be there before they are indexed:
    // first the session id as JSON, then a bare line break.
    ASSERT_TRUE(WaitUntil([&] { return station_->WsReceived().size() >= 2; }));
    EXPECT_EQ(station_->WsReceived()[0], "{\"sid\":\"" + sid_ + "\"}");
    EXPECT_EQ(station_->WsReceived()[1], "\r\n");
    // Message 61 reports the link state, with 12 for an open link and 11 for a lost one. It has to
    // be the newest message, so this wait comes before the first push.
    EXPECT_TRUE(host_->WaitFor([](auto& m) { return !m.empty() && m.back().message == 61 && m.back().param == 12; }));
    station_->PushWsText("{\"event\":1}");
    station_->PushWsText("ab\r\n\r\n");
    station_->PushWsText("x");
    // The leading byte 2 does not reach the host, which gets just the JSON text.
    station_->PushWsText(std::string("\x02") + "{\"bin\":2}");
    // Only 63 is counted, since link messages share the list. Comparing the full list afterwards
    // also catches a wrong order or a surplus event.
    ASSERT_TRUE(host_->WaitFor([](auto& m) {
        int n = 0;
        for (auto& x : m) n += x.message == 63;
        return n >= 4;
    }));
    std::vector<std::string> texts;
    for (auto& m : host_->Messages(63)) texts.push_back(m.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"{\"event\":1}", "ab\r\n\r\n", "x", "{\"bin\":2}"}));

    // The station goes away and comes back: link lost, then a new link.
    station_->Stop();
    // Looks through the whole history, because later reconnect attempts may already have added
    // messages behind the 11.
    EXPECT_TRUE(host_->WaitFor([](auto& m) {
        for (auto& x : m)
            if (x.message == 61 && x.param == 11) return true;
        return false;
    }));
    StartStation();
    Login();  // sessions do not outlive the station; the subscription keeps its own cookie
    // Stopped before h is overwritten, as the handle is the only way to end the old subscription.
    NQNET_KDXStopEventNotify(h);
    h = NQNET_KDXStartWebSocketEventNotify("127.0.0.1", port_, 0, cookie_.c_str(), sid_.c_str(), host_.get());
    // An event pushed before the subscription is in place would have no receiver.
    ASSERT_TRUE(WaitUntil([&] { return station_->WsSubscribers() == 1; }));
    station_->PushWsText("{\"again\":true}");
    EXPECT_TRUE(host_->WaitFor(HasEvent("{\"again\":true}")));
    NQNET_KDXStopEventNotify(h);
    EXPECT_EQ(kdx::device::WebsocketEventNotify::SubscribeText("a\"b\\"), "{\"sid\":\"a\\\"b\\\\\"}");
}

namespace {
// Records pin events in the order they come. The callback is a plain function pointer, so it is
// static and finds its object through ctx. The object must therefore live until the callback is
// unset.
struct PinLog {
    std::vector<std::pair<int, std::string>> events;
    static void Callback(const char*, int, const char* hex, int event, void* ctx) {
        static_cast<PinLog*>(ctx)->events.emplace_back(event, hex);
    }
};
}  // namespace

TEST_F(HttpStation, HttpsStationIsPinnedOnFirstContact) {
    config_.https = true;
    // The old plain-http station goes first; the new one takes https from config_ when it starts,
    // so the flag is set before that.
    station_.reset();
    StartStation();
    port_ = station_->HttpPort();
    https_ = 1;
    PinLog pins;
    // Registered ahead of the login, because the first contact is the one that reports the new
    // pin.
    NQNET_KDXSetPinCallback(&PinLog::Callback, &pins);
    Login();
    // Event 1 reports a certificate pinned for the first time, together with its fingerprint.
    ASSERT_EQ(pins.events.size(), 1u);
    EXPECT_EQ(pins.events[0], std::make_pair(1, station_->CertificateSha256()));

    void* ws = NQNET_KDXStartWebSocketEventNotify("127.0.0.1", port_, 1, cookie_.c_str(), sid_.c_str(), host_.get());
    ASSERT_TRUE(WaitUntil([&] { return station_->WsSubscribers() == 1; }));
    station_->PushWsText("{\"tls\":1}");
    EXPECT_TRUE(host_->WaitFor(HasEvent("{\"tls\":1}")));
    NQNET_KDXStopEventNotify(ws);

    // Another certificate is refused and reported; nothing falls back to http.
    station_->Fault().otherCertificate = true;
    Text none;
    EXPECT_EQ(NQNET_KDXLogin("127.0.0.1", port_, 1, "admin", "webpass", &none.p, nullptr), -1);
    // Exactly one more event since the first login, so the websocket above matched the pin without
    // a report. Event 2 stands for a certificate that differs, and the fingerprint is asked for
    // again because the station now shows another one.
    ASSERT_EQ(pins.events.size(), 2u);
    EXPECT_EQ(pins.events[1], std::make_pair(2, station_->CertificateSha256()));
    EXPECT_EQ(NQNET_KDXOpenDoorByBase("127.0.0.1", port_, 1, cookie_.c_str(), "1234", "webpass"), -8);
    // A fallback to plain http would show up here as an opened door.
    EXPECT_EQ(station_->DoorsOpened(), 0);
    // A host of its own keeps the messages of the earlier, working subscription out of the check
    // that this one sees nothing but 61 with 10.
    Host wsHost(host_->Folder());
    ws = NQNET_KDXStartWebSocketEventNotify("127.0.0.1", port_, 1, cookie_.c_str(), sid_.c_str(), &wsHost);
    // Without at least one message the loop below would pass with nothing checked.
    EXPECT_TRUE(wsHost.WaitFor([](auto& m) { return !m.empty(); }));
    for (auto& m : wsHost.Messages()) EXPECT_EQ(std::make_pair(m.message, m.param), std::make_pair(61, 10));
    // Must come before wsHost goes out of scope, since the subscription delivers to it.
    NQNET_KDXStopEventNotify(ws);
    EXPECT_EQ(station_->WsSubscribers(), 0);
    // The host may accept the new certificate by setting its pin.
    NQNET_KDXSetStationPin("127.0.0.1", port_, station_->CertificateSha256().c_str());
    EXPECT_EQ(NQNET_KDXLogin("127.0.0.1", port_, 1, "admin", "webpass", &none.p, nullptr), 0);
    // The callback points at the local pins, so it has to be unset before the test returns.
    NQNET_KDXSetPinCallback(nullptr, nullptr);
    NQNET_KDXSetStationPin("127.0.0.1", port_, nullptr);
}
