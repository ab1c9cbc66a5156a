// The relay services of the built KDXServer in plain mode: an operator logs
// in and adds the devices with command 0, and the server's listening port
// then relays a GStreamer RTSP server's stream to ffmpeg viewers (one pull
// shared by two viewers, the sub-stream, a new pull after the idle end) and
// talk between a plain client and a door-station simulator; requests
// without an operator's cookie are refused, streams and talk end once their
// operator's cookie no longer admits them, and without the setting the
// plain services are not there at all.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "common/json/ZBJson.h"
#include "egserver/relay/tests/RelayPeers.h"
#include "platform/base/tests/test_util.h"
#include "server/app/tests/server_process.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"
#include "tests/e2e/server_commands/TestOperator.h"
#include "tools/doorsim/DoorStation.h"

using namespace std::chrono_literals;
using e2e::TestOperator;
using relaytest::PlainClient;
using relaytest::SendPaced;
using relaytest::TalkAudio;

namespace {

// A port nothing listens on: the devices' web interface, which these tests leave alone.
int NoWebPort() {
    static const int port = FreePort();
    return port;
}

// Command 0 with one device whose stream port is port; its id. Each device
// needs an address of its own.
int AddDevice(TestOperator& admin, const char* name, int id, int port, const char* addr = "127.0.0.1") {
    ZBJson item(false);
    if (!item.parse(e2e::DeviceItem(name, addr, port, NoWebPort(), "1234").c_str())) return -1;
    item.addNumber("id", id);
    const std::string reply = admin.Command(0, "{\"list\":[" + std::string(item.writeBuffer()) + "]}");
    return TestOperator::Number(reply, "added") == 1 ? id : -1;
}

std::string TalkRequest(int id, const std::string& cookie) {
    return "CMD:TALK MCTP/1.0 CS\n@" + std::to_string(id) + "@2@\n" +
           (cookie.empty() ? "" : "cookie:" + cookie + "\n") + "END\n";
}

std::string KeyQuery(int channel, const std::string& cookie) {
    return "SYSTEM QUERY KEY\nchannel:" + std::to_string(channel) + "\n" +
           (cookie.empty() ? "" : "cookie:" + cookie + "\n") + "END\n";
}

class RelayProgram : public ::testing::Test {
protected:
    void StartServer(bool plain) {
        std::vector<std::string> settings{"VerifierIterations=4096"};
        if (plain) settings.push_back("PlainMode=1");
        ASSERT_TRUE(server_.Prepare(settings));
        ASSERT_TRUE(server_.Start()) << server_.Log();
        admin_ = std::make_unique<TestOperator>(server_.Port(), server_.CaFile());
        ASSERT_FALSE(admin_->Login("admin", "quorv").empty());
    }
    void TearDown() override { server_.keep = HasFailure(); }

    std::string Url(int id, const std::string& cookie) const {
        return "rtsp://127.0.0.1:" + std::to_string(server_.Port()) + "/" + std::to_string(id) +
               (cookie.empty() ? "" : "?cookie=" + cookie);
    }
    std::string Url(int id) const { return Url(id, admin_->Cookie()); }
    // Connects and plays device `id`'s stream through the relay with the
    // given cookie, up to the first interleaved packet's marker; `session`
    // gets the session id the SETUP answered.
    void PlayStream(PlainClient& viewer, int id, const std::string& cookie, std::string* session = nullptr) const {
        ASSERT_TRUE(viewer.Connect(server_.Port()));
        viewer.Send(relaytest::Request("DESCRIBE", Url(id, cookie), 1, "Accept: application/sdp\r\n"));
        ASSERT_TRUE(viewer.ReadUntil(relaytest::Answered, 10s)) << viewer.Buffer();
        viewer.Buffer().clear();
        viewer.Send(relaytest::Request("SETUP", Url(id, "") + "/trackID=0", 2,
                                       "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"));
        ASSERT_TRUE(viewer.ReadUntil(relaytest::Answered, 10s)) << viewer.Buffer();
        const size_t at = viewer.Buffer().find("Session: ");
        ASSERT_NE(at, std::string::npos) << viewer.Buffer();
        const std::string id8 = viewer.Buffer().substr(at + 9, 8);
        if (session) *session = id8;
        viewer.Buffer().clear();
        viewer.Send(relaytest::Request("PLAY", Url(id, ""), 3, "Session: " + id8 + "\r\n"));
        ASSERT_TRUE(
            viewer.ReadUntil([](const std::string& b) { return b.find("\r\n\r\n$") != std::string::npos; }, 10s));
    }
    // A plain request the server closes without a byte of answer.
    void ExpectClosedUnanswered(const std::string& request) const {
        PlainClient c;
        ASSERT_TRUE(c.Connect(server_.Port()));
        c.Send(request);
        EXPECT_TRUE(c.WaitClosed(10s)) << request;
        EXPECT_EQ(c.Buffer(), "") << request;
    }

    e2e::ServerProgram server_;
    std::unique_ptr<TestOperator> admin_;
};

// ---- RTSP relay ------------------------------------------------------------------------------
TEST_F(RelayProgram, ViewersGetTheDeviceStreamThroughTheServer) {
    // The device's own stream at /0, its sub-stream at /4: what the server
    // tells the relay for a device's id and the id after it.
    relaytest::GstDevice device({"--mount", "/0", "--mount", "/4", "--audio"});
    ASSERT_GT(device.Port(), 0);
    ASSERT_NO_FATAL_FAILURE(StartServer(true));
    ASSERT_EQ(AddDevice(*admin_, "Lobby camera", 10, device.Port()), 10);

    // Two viewers at once share one pull from the device.
    auto first = relaytest::Viewer(Url(10), 150);
    auto second = relaytest::Viewer(Url(10), 150);
    EXPECT_EQ(first->Finish(60s), 0) << first->Output() << server_.Log();
    EXPECT_EQ(second->Finish(60s), 0) << second->Output();
    for (const auto* v : {first.get(), second.get()}) {
        EXPECT_GE(relaytest::FramesRead(v->Output()), 150) << v->Output();
        EXPECT_NE(v->Output().find("Video: h264"), std::string::npos);
        EXPECT_NE(v->Output().find("Audio: pcm_alaw"), std::string::npos);
    }
    EXPECT_EQ(device.Plays(), 1);

    auto sub = relaytest::Viewer(Url(11), 20);
    EXPECT_EQ(sub->Finish(60s), 0) << sub->Output();
    EXPECT_GE(relaytest::FramesRead(sub->Output()), 20);
    EXPECT_EQ(device.Plays(), 2);

    // Nobody has watched the main stream for 5 s: the library ends its
    // source and the server stops it, so the next viewer makes a new pull
    // rather than finding a dead one.
    std::this_thread::sleep_for(10s);
    auto later = relaytest::Viewer(Url(10), 20);
    EXPECT_EQ(later->Finish(60s), 0) << later->Output() << server_.Log();
    EXPECT_GE(relaytest::FramesRead(later->Output()), 20);
    EXPECT_EQ(device.Plays(), 3);
}

// A viewer's keep-alive connection gets its session's answer and is then
// closed by the server; one without the operator's cookie gets nothing.
TEST_F(RelayProgram, KeepAliveIsAnsweredAndItsConnectionClosed) {
    relaytest::ScriptedDevice device({});
    ASSERT_NO_FATAL_FAILURE(StartServer(true));
    ASSERT_EQ(AddDevice(*admin_, "Dome", 10, device.Port()), 10);
    PlainClient viewer;
    std::string session;
    ASSERT_NO_FATAL_FAILURE(PlayStream(viewer, 10, admin_->Cookie(), &session));

    PlainClient alive;
    ASSERT_TRUE(alive.Connect(server_.Port()));
    alive.Send("CMD ALIVE MCTP/1.0 CS\n@" + session + "@0\ncookie:" + admin_->Cookie() + "\nEND\n");
    ASSERT_TRUE(alive.WaitClosed(10s)) << alive.Buffer();
    EXPECT_EQ(alive.Buffer(), "CMD ALIVE MCTP/1.0 SC\n@" + std::to_string(std::stoul(session)) + "@10@1\nEND\n");
    ExpectClosedUnanswered("CMD ALIVE MCTP/1.0 CS\n@" + session + "@0\nEND\n");
    EXPECT_FALSE(viewer.WaitClosed(1s)) << "the stream goes on";
}

// ---- talk relay ------------------------------------------------------------------------------
TEST_F(RelayProgram, TalkIsRelayedBetweenAClientAndTheStation) {
    doorsim::StationConfig cfg;
    const std::string stationAudio = TalkAudio(40000, 7, 3);
    cfg.talkAudio = stationAudio;
    doorsim::Station station(cfg);
    ASSERT_TRUE(station.Start());
    ASSERT_NO_FATAL_FAILURE(StartServer(true));
    ASSERT_EQ(AddDevice(*admin_, "Gate", 10, station.MctpPort()), 10);

    PlainClient c;
    ASSERT_TRUE(c.Connect(server_.Port()));
    c.Send(TalkRequest(10, admin_->Cookie()));
    const std::string answer = "CMD:TALK MCTP/1.0 SC\n@0@1@\n";
    ASSERT_TRUE(c.ReadUntil([&](const std::string& b) { return b.size() >= answer.size() + stationAudio.size(); }, 20s))
        << c.Buffer().size() << server_.Log();
    EXPECT_EQ(c.Buffer().substr(0, answer.size()), answer);
    EXPECT_TRUE(c.Buffer().substr(answer.size()) == stationAudio);
    // The station hears the device's own stream channel, and no cookie.
    ASSERT_EQ(station.TalkCommands().size(), 1u);
    EXPECT_EQ(station.TalkCommands()[0], "CMD:TALK MCTP/1.0 CS\n@0@2@0@\nEND\n");

    const std::string clientAudio = TalkAudio(30000, 13, 1);
    SendPaced(c, clientAudio);
    EXPECT_TRUE(servertest::WaitFor([&] { return station.TalkReceived().size() >= clientAudio.size(); }, 10s));
    EXPECT_TRUE(station.TalkReceived() == clientAudio) << station.TalkReceived().size();
}

// ---- refusals --------------------------------------------------------------------------------
TEST_F(RelayProgram, RequestsWithoutAnOperatorsCookieAreRefused) {
    relaytest::GstDevice device({"--mount", "/0"});
    ASSERT_GT(device.Port(), 0);
    doorsim::StationConfig cfg;
    cfg.bindAddress = "127.0.0.2";
    doorsim::Station station(cfg);
    ASSERT_TRUE(station.Start());
    ASSERT_NO_FATAL_FAILURE(StartServer(true));
    ASSERT_EQ(AddDevice(*admin_, "Lobby camera", 10, device.Port()), 10);
    ASSERT_EQ(AddDevice(*admin_, "Gate", 20, station.MctpPort(), "127.0.0.2"), 20);

    // A new login ends the operator's session: its earlier cookie no longer counts.
    const std::string goneCookie = admin_->Cookie();
    ASSERT_FALSE(admin_->Login("admin", "quorv").empty());
    ASSERT_NE(admin_->Cookie(), goneCookie);

    for (const std::string& cookie : {std::string(), std::string("WRONG"), goneCookie}) {
        auto viewer = relaytest::Viewer(Url(10, cookie), 5);
        EXPECT_NE(viewer->Finish(30s), 0) << cookie;
        EXPECT_NE(viewer->Output().find("401"), std::string::npos) << viewer->Output();

        for (const std::string& request : {TalkRequest(20, cookie), KeyQuery(10, cookie)})
            ExpectClosedUnanswered(request);
    }
    // The operator's cookie followed by a NUL and junk is no cookie: the
    // host would read it cut short.
    auto cut = relaytest::Viewer(Url(10, admin_->Cookie() + "%00junk"), 5);
    EXPECT_NE(cut->Finish(30s), 0);
    EXPECT_NE(cut->Output().find("401"), std::string::npos) << cut->Output();
    const std::string nulCookie = admin_->Cookie() + std::string(1, '\0') + "junk";
    for (const std::string& request : {TalkRequest(20, nulCookie), KeyQuery(10, nulCookie)})
        ExpectClosedUnanswered(request);
    EXPECT_EQ(device.Plays(), 0);
    EXPECT_EQ(station.Counter("talk"), 0);

    // The same requests with the logged-in operator's cookie get through.
    auto viewer = relaytest::Viewer(Url(10), 5);
    EXPECT_EQ(viewer->Finish(60s), 0) << viewer->Output();
    EXPECT_EQ(device.Plays(), 1);
    PlainClient talk;
    ASSERT_TRUE(talk.Connect(server_.Port()));
    talk.Send(TalkRequest(20, admin_->Cookie()));
    EXPECT_TRUE(talk.ReadUntil([](const std::string& b) { return b.rfind("CMD:TALK MCTP/1.0 SC\n", 0) == 0; }, 20s))
        << talk.Buffer();
    EXPECT_EQ(station.Counter("talk"), 1);
    // The key query knows the server's devices only.
    PlainClient key;
    ASSERT_TRUE(key.Connect(server_.Port()));
    key.Send(KeyQuery(10, admin_->Cookie()));
    EXPECT_TRUE(key.ReadUntil([](const std::string& b) { return b.find("END\n") != std::string::npos; }, 10s));
    EXPECT_EQ(key.Buffer(), "SYSTEM OK\nchannel:10\nEND\n");
    ExpectClosedUnanswered(KeyQuery(990, admin_->Cookie()));
}

// The relay holds each cookie to the right its service needs: video, its key
// and talk the video right (0x20); device commands that or the device right.
TEST_F(RelayProgram, CookiesWithoutTheRightsOfTheServiceAreRefused) {
    relaytest::GstDevice device({"--mount", "/0"});
    ASSERT_GT(device.Port(), 0);
    doorsim::StationConfig cfg;
    cfg.bindAddress = "127.0.0.3";
    doorsim::Station station(cfg);
    ASSERT_TRUE(station.Start());
    ASSERT_NO_FATAL_FAILURE(StartServer(true));
    ASSERT_EQ(AddDevice(*admin_, "Lobby camera", 10, device.Port()), 10);
    ASSERT_EQ(AddDevice(*admin_, "Gate", 20, station.MctpPort(), "127.0.0.3"), 20);
    auto login = [&](const char* name, int rights) {
        const std::string add = R"({"oper":"add","user_name":")" + std::string(name) + R"(","password":"pw","right":)" +
                                std::to_string(rights) + "}";
        EXPECT_EQ(TestOperator::Member(admin_->Command(35, add), "res"), "ok");
        TestOperator op(server_.Port(), server_.CaFile());
        return op.Login(name, "pw");
    };
    const std::string attendance = login("clerk", 0x10), watcher = login("watcher", 0x20);
    ASSERT_FALSE(attendance.empty());
    ASSERT_FALSE(watcher.empty());

    auto viewer = relaytest::Viewer(Url(10, attendance), 5);
    EXPECT_NE(viewer->Finish(30s), 0);
    EXPECT_NE(viewer->Output().find("401"), std::string::npos) << viewer->Output();
    for (const std::string& request : {TalkRequest(20, attendance), KeyQuery(10, attendance),
                                       "CMD:PTZ MCTP/1.0 CS\n@10@3@1@\ncookie:" + attendance + "\nEND\n"})
        ExpectClosedUnanswered(request);
    EXPECT_EQ(device.Plays(), 0);
    EXPECT_EQ(station.Counter("talk"), 0);

    // The video operator watches, asks the key (in the form without an "END"
    // line too) and talks.
    auto watching = relaytest::Viewer(Url(10, watcher), 5);
    EXPECT_EQ(watching->Finish(60s), 0) << watching->Output();
    for (const std::string& query : {KeyQuery(10, watcher), "SYSTEM QUERY KEY\ncookie:" + watcher + "\nchannel:10\n"}) {
        PlainClient key;
        ASSERT_TRUE(key.Connect(server_.Port()));
        key.Send(query);
        EXPECT_TRUE(key.ReadUntil([](const std::string& b) { return b.find("END\n") != std::string::npos; }, 5s))
            << query;
        EXPECT_EQ(key.Buffer(), "SYSTEM OK\nchannel:10\nEND\n");
    }
    PlainClient talk;
    ASSERT_TRUE(talk.Connect(server_.Port()));
    talk.Send(TalkRequest(20, watcher));
    EXPECT_TRUE(talk.ReadUntil([](const std::string& b) { return b.rfind("CMD:TALK MCTP/1.0 SC\n", 0) == 0; }, 20s))
        << talk.Buffer();
}

// ---- rights that go while a stream runs --------------------------------------------------------
// A live stream and a talk end within seconds when their operator's cookie
// stops admitting them, whatever took it away: the right taken by command
// 35, a new password, the account deleted, or (the suite's own case) a new
// login of the account, which ends its older session.
TEST_F(RelayProgram, StreamsAndTalkEndWhenTheOperatorMayNoLonger) {
    relaytest::ScriptedDevice device({});
    doorsim::StationConfig cfg;
    cfg.bindAddress = "127.0.0.4";
    cfg.talkAudio = TalkAudio(2000, 7, 3);
    doorsim::Station station(cfg);
    ASSERT_TRUE(station.Start());
    ASSERT_NO_FATAL_FAILURE(StartServer(true));
    ASSERT_EQ(AddDevice(*admin_, "Dome", 10, device.Port()), 10);
    ASSERT_EQ(AddDevice(*admin_, "Gate", 20, station.MctpPort(), "127.0.0.4"), 20);

    struct Variant {
        const char* what;
        std::string change;  // command 35's data for the account ("ID" replaced), or empty: a new login
    };
    const Variant variants[] = {
        {"the right taken", R"({"oper":"modify","id":ID,"user_name":"NAME","password":"","right":16})"},
        {"a new password", R"({"oper":"modify","id":ID,"user_name":"NAME","password":"pw new","right":32})"},
        {"the account deleted", R"({"oper":"delete","id":ID})"},
        {"a new login of the account", ""},
    };
    int n = 0;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.what);
        const std::string name = "watcher" + std::to_string(n++);
        ASSERT_EQ(TestOperator::Member(
                      admin_->Command(35, R"({"oper":"add","user_name":")" + name + R"(","password":"pw","right":32})"),
                      "res"),
                  "ok");
        TestOperator watcher(server_.Port(), server_.CaFile());
        const std::string cookie = watcher.Login(name, "pw");
        ASSERT_FALSE(cookie.empty());

        // The stream, up to its packets.
        PlainClient viewer;
        ASSERT_NO_FATAL_FAILURE(PlayStream(viewer, 10, cookie));
        // The talk, up to the station's audio.
        PlainClient talk;
        ASSERT_TRUE(talk.Connect(server_.Port()));
        talk.Send(TalkRequest(20, cookie));
        ASSERT_TRUE(talk.ReadUntil([](const std::string& b) { return b.size() > 1000; }, 20s)) << talk.Buffer();

        // Before the change both go on.
        EXPECT_FALSE(viewer.WaitClosed(2s));
        EXPECT_FALSE(talk.WaitClosed(0s));
        if (v.change.empty()) {
            ASSERT_FALSE(watcher.Login(name, "pw").empty());
        } else {
            const std::string list = TestOperator::Inner(admin_->Command(34, "{}"));
            const size_t named = list.find("\"" + name + "\"");
            ASSERT_NE(named, std::string::npos) << list;
            const size_t idAt = list.rfind("\"id\":", named);
            const std::string id = std::to_string(std::stoi(list.substr(idAt + 5)));
            std::string change = v.change;
            change.replace(change.find("ID"), 2, id);
            if (const size_t p = change.find("NAME"); p != std::string::npos) change.replace(p, 4, name);
            ASSERT_EQ(TestOperator::Member(admin_->Command(35, change), "res"), "ok") << change;
        }
        EXPECT_TRUE(viewer.WaitClosed(15s)) << "the stream goes on";
        EXPECT_TRUE(talk.WaitClosed(15s)) << "the talk goes on";
    }
}

// ---- a station slow to answer ---------------------------------------------------------------
// A door command waits for its station with the device map free: the look-up
// of another device (here the key query of a viewer) is answered while the
// station still keeps the command waiting.
TEST_F(RelayProgram, AStationSlowToAnswerHoldsUpNoLookUpOfAnotherDevice) {
    doorsim::StationConfig cfg;
    cfg.bindAddress = "127.0.0.5";
    doorsim::Station station(cfg);
    ASSERT_TRUE(station.Start());
    ASSERT_NO_FATAL_FAILURE(StartServer(true));
    ASSERT_EQ(AddDevice(*admin_, "Dome", 10, FreePort()), 10);
    ZBJson item(false);
    ASSERT_TRUE(
        item.parse(e2e::DeviceItem("Gate", "127.0.0.5", station.MctpPort(), station.HttpPort(), "1234").c_str()));
    item.addNumber("id", 20);
    ASSERT_EQ(TestOperator::Number(admin_->Command(0, "{\"list\":[" + std::string(item.writeBuffer()) + "]}"), "added"),
              1);

    // Every answer of the station now comes 4 s late (inside the 5 s a
    // request may take): the door opening asks for a challenge and, only
    // once that is answered, sends its confirmation.
    station.Fault().slowMs = 4000;
    const std::string cookie = admin_->Cookie();
    std::string doorReply;
    std::thread door([&] { doorReply = admin_->Command(16, R"({"id":20,"door_index":0})"); });
    auto asked = [&](const char* what) {
        for (const std::string& r : station.HttpRequests())
            if (r.find(what) != std::string::npos) return true;
        return false;
    };
    const bool challenged = servertest::WaitFor([&] { return asked("apicmd?cmd=0"); }, 60s);
    PlainClient key;
    bool confirmedBeforeTheAnswer = true;
    if (challenged) {
        EXPECT_TRUE(key.Connect(server_.Port()));
        key.Send(KeyQuery(10, cookie));
        EXPECT_TRUE(key.ReadUntil([](const std::string& b) { return b.find("END\n") != std::string::npos; }, 30s));
        confirmedBeforeTheAnswer = asked("apicmd?cmd=1");
    }
    station.Fault().slowMs = 0;
    door.join();
    ASSERT_TRUE(challenged) << "the door opening never reached the station";
    EXPECT_EQ(key.Buffer(), "SYSTEM OK\nchannel:10\nEND\n");
    EXPECT_FALSE(confirmedBeforeTheAnswer) << "the key query waited for the station's answer";
    EXPECT_EQ(TestOperator::Member(doorReply, "res"), "ok") << doorReply;
}

// ---- device commands -------------------------------------------------------------------------
// MD, PTZ, VCTRL and ALARM reach the device on a connection of its own,
// without the cookie; the device's answer comes back with the server's id.
TEST_F(RelayProgram, DeviceCommandsReachTheDevice) {
    relaytest::ScriptedDevice device({});
    ASSERT_NO_FATAL_FAILURE(StartServer(true));
    ASSERT_EQ(AddDevice(*admin_, "Dome", 10, device.Port()), 10);
    auto viewer = relaytest::Viewer(Url(10), 100000);  // the source streams while commands pass
    ASSERT_TRUE(servertest::WaitFor([&] { return device.PacketsSent() > 0; }, 30s)) << server_.Log();
    const std::string cookie = "cookie:" + admin_->Cookie() + "\n";
    for (const std::string& fields :
         {std::string("MD MCTP/1.0 CS\n@1@10@0@0@0@0@0@0@\n"), std::string("PTZ MCTP/1.0 CS\n@10@3@1@\n"),
          std::string("VCTRL MCTP/1.0 CS\n@1@10@0@0@0@\n"), std::string("ALARM MCTP/1.0 CS\n@10@1@0@\n")}) {
        const std::string kind = fields.substr(0, fields.find(' '));
        PlainClient c;
        ASSERT_TRUE(c.Connect(server_.Port()));
        c.Send("CMD:" + fields + cookie + "END\n");
        ASSERT_TRUE(c.ReadUntil([](const std::string& b) { return b.find("END\n") != std::string::npos; }, 10s))
            << kind << server_.Log();
        EXPECT_EQ(c.Buffer().rfind("CMD:" + kind + " MCTP/1.0 SC\n@", 0), 0u) << c.Buffer();
        EXPECT_NE(c.Buffer().find("@10@"), std::string::npos) << c.Buffer();
        // The server's event link logs in on the same port ("ALARMCENTER")
        // and retries on its own clock, so it may come after the command.
        auto requests = device.Requests();
        std::erase_if(requests, [](const std::string& r) { return r.rfind("CMD:ALARMCENTER ", 0) == 0; });
        ASSERT_FALSE(requests.empty());
        const std::string& sent = requests.back();
        EXPECT_EQ(sent.rfind("CMD:" + kind + " MCTP/1.0 CS\n@", 0), 0u) << sent;
        EXPECT_EQ(sent.find("cookie"), std::string::npos) << sent;
    }
    viewer->Finish(10s);
}

TEST_F(RelayProgram, WithoutTheSettingThePlainServicesAreNotOffered) {
    relaytest::GstDevice device({"--mount", "/0"});
    ASSERT_GT(device.Port(), 0);
    ASSERT_NO_FATAL_FAILURE(StartServer(false));
    ASSERT_EQ(AddDevice(*admin_, "Lobby camera", 10, device.Port()), 10);
    const std::string requests[] = {
        relaytest::Request("DESCRIBE", Url(10), 1, "Accept: application/sdp\r\n"),
        TalkRequest(10, admin_->Cookie()),
        "CMD:PTZ MCTP/1.0 CS\n@10@3@1@\ncookie:" + admin_->Cookie() + "\nEND\n",
        KeyQuery(10, admin_->Cookie()),
    };
    for (const std::string& request : requests) ExpectClosedUnanswered(request);
    EXPECT_EQ(device.Plays(), 0);
    // The actions over TLS are served as always.
    EXPECT_NE(admin_->Action("getmaxpersonnum").body.find("maxpersonnum="), std::string::npos);
}

}  // namespace
