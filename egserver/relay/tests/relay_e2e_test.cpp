// The relay services through the library's listener in the plain mode: a
// GStreamer RTSP server as the device and ffmpeg as the viewer; the door-
// station simulator for the talk relay; a scripted device for the device
// commands and the details of the RTSP exchange.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "egserver/relay/tests/RelayPeers.h"
#include "egserver/tests/Subprocess.h"
#include "egserver/tests/TestHost.h"
#include "tools/doorsim/DoorStation.h"

using namespace relaytest;
using testhost::Host;

namespace {

Host& PlainHost() {
    Host::EnablePlainMode();
    return Host::Instance();
}

std::string Url(int id, const std::string& cookie = "GOOD") {
    return "rtsp://127.0.0.1:" + std::to_string(PlainHost().Port()) + "/" + std::to_string(id) +
           (cookie.empty() ? "" : "?cookie=" + cookie);
}

// DESCRIBE, SETUP and PLAY of source id's video on c; the PLAY answer is
// left in the buffer, with whatever follows it.
bool Play(PlainClient& c, int id, int receiveBuffer = 0) {
    if (!c.Connect(PlainHost().Port(), receiveBuffer)) return false;
    c.Send(Request("DESCRIBE", Url(id), 1, "Accept: application/sdp\r\n"));
    if (!c.ReadUntil([](const std::string& s) { return s.find("a=control:trackID=0\r\n") != std::string::npos; }, 10s))
        return false;
    c.Buffer().clear();
    c.Send(Request("SETUP", Url(id, "") + "/trackID=0", 2, "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"));
    if (!c.ReadUntil(Answered, 5s)) return false;
    const size_t s = c.Buffer().find("Session: ");
    if (s == std::string::npos) return false;
    const std::string session = c.Buffer().substr(s + 9, 8);
    c.Buffer().clear();
    return c.Send(Request("PLAY", Url(id, ""), 3, "Session: " + session + "\r\n"));
}

// What a viewer of the scripted device received: whole packets, each as the
// device sent it, in order, and whole answers between them. A viewer that
// fell behind may skip ahead, to a key packet only.
struct Received {
    int packets = 0;
    int skips = 0;
    std::vector<int> answers;  // their CSeqs
    std::string fault;
};

Received Parse(const std::string& in, const ScriptedDevice::Options& o) {
    Received r;
    int last = -1;
    for (size_t pos = 0; pos < in.size() && r.fault.empty();) {
        if (in[pos] != '$') {
            const size_t end = in.find("\r\n\r\n", pos);
            if (end == std::string::npos) break;
            if (in.compare(pos, 9, "RTSP/1.0 ") != 0)
                r.fault = "bytes that are neither packet nor answer at " + std::to_string(pos);
            const size_t cseq = in.find("CSeq: ", pos);
            if (cseq < end) r.answers.push_back(std::atoi(in.c_str() + cseq + 6));
            pos = end + 4;
            continue;
        }
        if (in.size() - pos < 4 + 12) break;
        const size_t length = size_t(uint8_t(in[pos + 2])) << 8 | uint8_t(in[pos + 3]);
        if (in.size() - pos < 4 + length) break;
        const int seq = uint8_t(in[pos + 6]) << 8 | uint8_t(in[pos + 7]);
        const bool key = seq % o.keyEvery == 0;
        if (in.compare(pos, 4 + length, InterleavedPacket(0, key ? 7 : 1, uint16_t(seq), o.payload)) != 0)
            r.fault = "packet " + std::to_string(seq) + " is not as sent";
        else if (last < 0 && !key)
            r.fault = "the first packet " + std::to_string(seq) + " is no key packet";
        else if (last >= 0 && seq <= last)
            r.fault = "packet " + std::to_string(seq) + " after " + std::to_string(last);
        else if (last >= 0 && seq != last + 1 && !key)
            r.fault = "a skip from " + std::to_string(last) + " to " + std::to_string(seq) + ", no key packet";
        r.skips += last >= 0 && seq != last + 1;
        last = seq;
        ++r.packets;
        pos += 4 + length;
    }
    return r;
}

}  // namespace

// ---- RTSP relay with real peers -----------------------------------------------------------
TEST(RelayE2e, FfmpegReceivesTheDeviceStreamThroughTheRelay) {
    GstDevice device({"--mount", "/cam1", "--audio"});
    ASSERT_GT(device.Port(), 0);
    PlainHost().SetDevice(120, Device(device.Port(), "cam1"));
    auto viewer = Viewer(Url(120), 30);
    EXPECT_EQ(viewer->Finish(30s), 0) << viewer->Output();
    EXPECT_GE(FramesRead(viewer->Output()), 30) << viewer->Output();
    EXPECT_NE(viewer->Output().find("Video: h264"), std::string::npos);
    EXPECT_NE(viewer->Output().find("Audio: pcm_alaw"), std::string::npos);
    EXPECT_TRUE(PlainHost().WaitNotice(NQEG_WM_SOURCE_STARTED, 1, 5s));
    EXPECT_EQ(NQEGStopSource(120), 0);
}

TEST(RelayE2e, TwoViewersShareOnePull) {
    GstDevice device({"--mount", "/cam2"});
    ASSERT_GT(device.Port(), 0);
    PlainHost().SetDevice(130, Device(device.Port(), "cam2"));
    auto first = Viewer(Url(130), 150);
    auto second = Viewer(Url(130), 150);
    int clients = 0;
    for (int i = 0; i < 100 && clients < 2; ++i) {
        std::this_thread::sleep_for(100ms);
        NQEGGetSourceClientCount(130, &clients);
    }
    EXPECT_EQ(clients, 2);
    EXPECT_EQ(device.Clients(), 1);  // one RTSP connection to the device
    EXPECT_EQ(first->Finish(30s), 0) << first->Output();
    EXPECT_EQ(second->Finish(30s), 0) << second->Output();
    EXPECT_GE(FramesRead(first->Output()), 150);
    EXPECT_GE(FramesRead(second->Output()), 150);
    EXPECT_EQ(device.Clients(), 1);
    EXPECT_EQ(NQEGStopSource(130), 0);
}

TEST(RelayE2e, ViewersWithoutAnOperatorCookieAreRefused) {
    GstDevice device({"--mount", "/cam3"});
    PlainHost().SetDevice(140, Device(device.Port(), "cam3"));
    for (const std::string cookie : {"", "WRONG"}) {
        auto viewer = Viewer(Url(140, cookie), 5);
        EXPECT_NE(viewer->Finish(20s), 0);
        EXPECT_NE(viewer->Output().find("401"), std::string::npos) << viewer->Output();
    }
    // SETUP and PLAY without an accepted DESCRIBE are refused as well.
    PlainClient c;
    ASSERT_TRUE(c.Connect(PlainHost().Port()));
    c.Send(Request("OPTIONS", Url(140, ""), 1));
    ASSERT_TRUE(c.ReadUntil(Answered, 5s));
    c.Buffer().clear();
    c.Send(Request("SETUP", Url(140, "") + "/trackID=0", 2, "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"));
    EXPECT_TRUE(c.ReadUntil(Answered, 5s));
    EXPECT_EQ(c.Buffer().rfind("RTSP/1.0 401 Unauthorized \r\nCSeq: 2\r\n", 0), 0u) << c.Buffer();
    EXPECT_EQ(device.Clients(), 0);
    int count = -1;
    EXPECT_EQ(NQEGGetSourceClientCount(140, &count), -1);  // no source was made
}

// ---- RTSP relay in detail (scripted device) ------------------------------------------------
TEST(RelayE2e, RequestsAfterPlayAndTheKeepAlive) {
    ScriptedDevice device({});
    PlainHost().SetDevice(150, Device(device.Port(), "cam"));
    PlainClient c;
    ASSERT_TRUE(c.Connect(PlainHost().Port()));
    c.Send(Request("DESCRIBE", Url(150), 3, "Accept: application/sdp\r\n"));
    ASSERT_TRUE(
        c.ReadUntil([](const std::string& s) { return s.find("a=control:trackID=0\r\n") != std::string::npos; }, 10s))
        << c.Buffer();
    // The viewer's CSeq and the relay's own address, not the device's.
    EXPECT_NE(c.Buffer().find("CSeq: 3\r\n"), std::string::npos);
    EXPECT_NE(c.Buffer().find("Content-Base: rtsp://127.0.0.1:" + std::to_string(PlainHost().Port()) + "/150/\r\n"),
              std::string::npos)
        << c.Buffer();
    c.Buffer().clear();
    c.Send(Request("SETUP", Url(150, "") + "/trackID=1", 4, "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n"));
    ASSERT_TRUE(c.ReadUntil(Answered, 5s));
    EXPECT_NE(c.Buffer().find("interleaved=2-3"), std::string::npos);
    const size_t s = c.Buffer().find("Session: ");
    ASSERT_NE(s, std::string::npos);
    const std::string session = c.Buffer().substr(s + 9, 8);
    c.Buffer().clear();
    c.Send(Request("SETUP", Url(150, "") + "/trackID=0", 5, "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"));
    ASSERT_TRUE(c.ReadUntil(Answered, 5s));
    EXPECT_NE(c.Buffer().find("Session: " + session + ";timeout=5"), std::string::npos) << c.Buffer();
    c.Buffer().clear();
    c.Send(Request("PLAY", Url(150, ""), 6, "Session: " + session + "\r\n"));
    ASSERT_TRUE(c.ReadUntil([](const std::string& b) { return b.find("\r\n\r\n$") != std::string::npos; }, 10s));
    // The first packet a new viewer gets starts a key frame.
    const size_t first = c.Buffer().find("\r\n\r\n$") + 4;
    EXPECT_EQ(c.Buffer()[first + 4 + 12] & 0x1F, 7);

    // OPTIONS is answered and streaming goes on; GET_PARAMETER gets 404.
    c.Buffer().clear();
    c.Send(Request("OPTIONS", Url(150, ""), 7));
    c.Send(Request("GET_PARAMETER", Url(150, ""), 8));
    ASSERT_TRUE(
        c.ReadUntil([](const std::string& b) { return b.find("404 Not Found \r\nCSeq: 8") != std::string::npos; }, 5s));
    EXPECT_NE(c.Buffer().find("RTSP/1.0 200 OK\r\nCSeq: 7\r\n"), std::string::npos);
    const size_t after = c.Buffer().size();
    ASSERT_TRUE(c.ReadUntil([&](const std::string& b) { return b.size() > after + 2000; }, 5s));

    // A keep-alive naming the session is answered on its own connection.
    PlainClient alive;
    ASSERT_TRUE(alive.Connect(PlainHost().Port()));
    alive.Send("CMD ALIVE MCTP/1.0 CS\n@" + session + "@0\ncookie:GOOD\nEND\n");
    ASSERT_TRUE(alive.WaitClosed(5s));
    EXPECT_EQ(alive.Buffer(), "CMD ALIVE MCTP/1.0 SC\n@" + std::to_string(std::stoul(session)) + "@150@1\nEND\n");
    PlainClient stranger;
    ASSERT_TRUE(stranger.Connect(PlainHost().Port()));
    stranger.Send("CMD ALIVE MCTP/1.0 CS\n@" + session + "@0\nEND\n");
    ASSERT_TRUE(stranger.WaitClosed(5s));
    EXPECT_EQ(stranger.Buffer(), "");

    // TEARDOWN ends the session; the host hears of it and stops it.
    c.Send(Request("TEARDOWN", Url(150, ""), 9, "Session: " + session + "\r\n"));
    EXPECT_TRUE(c.WaitClosed(5s));
    EXPECT_NE(c.Buffer().find("CSeq: 9\r\n"), std::string::npos);
    EXPECT_EQ(NQEGStopSource(150), 0);
}

// Two viewers of a fast device (up to 7 MB/s): one reads all along and asks
// OPTIONS while it streams, the other stops reading until the device has
// sent far more than the sockets and half the ring hold, then reads on.
TEST(RelayE2e, ViewersGetWholePacketsInOrderWhetherTheyKeepUpOrNot) {
    ScriptedDevice::Options o;
    o.burst = 50;
    o.payload = 1400;
    ScriptedDevice device(o);
    PlainHost().SetDevice(155, Device(device.Port(), "cam"));
    PlainClient steady, stalled;
    ASSERT_TRUE(Play(steady, 155));
    ASSERT_TRUE(Play(stalled, 155, 64 * 1024));
    // The steady viewer's count is the relay's progress: what the device sent
    // may still wait in the sockets before the relay.
    std::atomic<size_t> steadyBytes{0};
    bool steadyRead = true;
    std::thread reader([&] {
        for (int i = 1; i <= 8 && steadyRead; ++i) {
            steadyRead = steady.ReadUntil(
                [&](const std::string& b) {
                    steadyBytes = b.size();
                    return b.size() > size_t(i) * 1000000;
                },
                20s);
            if (i <= 5) steady.Send(Request("OPTIONS", Url(155, ""), 10 + i));
        }
        // The last answer follows whatever the relay had sent before it.
        size_t scanned = 0;
        steadyRead = steadyRead && steady.ReadUntil(
                                       [&](const std::string& b) {
                                           const bool found = b.find("CSeq: 15\r\n", scanned) != std::string::npos;
                                           scanned = b.size() > 16 ? b.size() - 16 : 0;
                                           return found;
                                       },
                                       20s);
    });
    for (int i = 0; i < 1000 && steadyBytes < 100000; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(stalled.ReadUntil([](const std::string& b) { return b.size() > 100000; }, 10s));
    // 5 MB (3,500 packets) through the relay while it does not read: its
    // socket and the relay's hold under 1 MB, half the ring 1,548 packets.
    // Well within the 5 s for which the relay waits for a viewer to take bytes.
    const size_t from = steadyBytes;
    for (int i = 0; i < 1000 && steadyBytes < from + 5000000; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_GE(steadyBytes, from + 5000000);
    const size_t held = stalled.Buffer().size();
    EXPECT_TRUE(stalled.ReadUntil([&](const std::string& b) { return b.size() > held + 3000000; }, 20s));
    reader.join();
    EXPECT_TRUE(steadyRead);

    const Received s = Parse(steady.Buffer(), o);
    EXPECT_EQ(s.fault, "");
    EXPECT_GT(s.packets, 5000);
    // The PLAY answer, then the OPTIONS answers asked while streaming, each whole between packets.
    EXPECT_EQ(s.answers, (std::vector<int>{3, 11, 12, 13, 14, 15})) << s.fault;
    const Received t = Parse(stalled.Buffer(), o);
    EXPECT_EQ(t.fault, "");
    EXPECT_GT(t.packets, 2000);
    EXPECT_GE(t.skips, 1);  // it fell half a ring behind and skipped ahead
    // Viewers that went away end their sessions at once; one that only stops
    // reading would hold the stop for the relay's write time-out.
    steady.Close();
    stalled.Close();
    EXPECT_EQ(NQEGStopSource(155), 0);
}

// A viewer that reads slower than the device sends: its session is always
// behind (a skip lands on a key packet up to 1,000 packets old), and still
// answers its requests between its writes.
TEST(RelayE2e, AViewerSlowerThanTheStreamHasItsRequestsAnswered) {
    ScriptedDevice::Options o;
    o.burst = 50;
    o.payload = 2000;
    o.keyEvery = 1000;
    ScriptedDevice device(o);
    PlainHost().SetDevice(156, Device(device.Port(), "cam"));
    PlainClient slow;
    ASSERT_TRUE(Play(slow, 156, 16 * 1024));
    // At most what its small socket holds every 20 ms: about 1.6 MB/s, where
    // the device sends up to 10 MB/s.
    const auto readSome = [&] {
        const size_t had = slow.Buffer().size();
        const bool more = slow.ReadUntil([&](const std::string& b) { return b.size() > had; }, 5s);
        std::this_thread::sleep_for(20ms);
        return more;
    };
    while (slow.Buffer().size() < 500000 && readSome()) {}
    ASSERT_GE(slow.Buffer().size(), 500000u);
    slow.Send(Request("OPTIONS", Url(156, ""), 7));
    // The answer follows what the relay's socket held (under 800 KB) and at
    // most one batch of packets.
    const size_t asked = slow.Buffer().size();
    bool answered = false;
    while (!answered && slow.Buffer().size() < asked + 1500000 && readSome())
        answered = slow.Buffer().find("CSeq: 7\r\n", asked > 16 ? asked - 16 : 0) != std::string::npos;
    EXPECT_TRUE(answered) << slow.Buffer().size() - asked << " bytes read since the question";
    const Received r = Parse(slow.Buffer(), o);
    EXPECT_EQ(r.fault, "");
    slow.Close();
    EXPECT_EQ(NQEGStopSource(156), 0);
}

TEST(RelayE2e, StoppingASourceClosesItsViewers) {
    ScriptedDevice device({});
    PlainHost().SetDevice(160, Device(device.Port(), "cam"));
    auto viewer = Viewer(Url(160), 100000);
    int clients = 0;
    for (int i = 0; i < 100 && clients < 1; ++i) {
        std::this_thread::sleep_for(100ms);
        NQEGGetSourceClientCount(160, &clients);
    }
    ASSERT_EQ(clients, 1);
    const size_t closedBefore = [] {
        size_t n = 0;
        for (auto& x : PlainHost().Notices()) n += x.message == NQEG_WM_CLIENT_CLOSED;
        return n;
    }();
    EXPECT_EQ(NQEGStopSource(160), 0);
    EXPECT_EQ(NQEGStopSource(160), -2);
    // The viewer's connection closes, and the host is told to stop its session.
    EXPECT_NE(viewer->Finish(10s), -1);
    EXPECT_TRUE(PlainHost().WaitNotice(NQEG_WM_CLIENT_CLOSED, closedBefore + 1, 5s));
}

TEST(RelayE2e, ADeviceThatFallsSilentEndsItsSource) {
    relaytest::ScriptedDevice::Options o;
    o.silentAfterPlay = true;
    ScriptedDevice device(o);
    PlainHost().SetDevice(190, Device(device.Port(), "cam"));
    const auto ended = [] {
        size_t n = 0;
        for (auto& x : PlainHost().Notices()) n += x.message == NQEG_WM_SOURCE_ENDED && x.wParam == 190;
        return n;
    };
    PlainClient c;
    ASSERT_TRUE(c.Connect(PlainHost().Port()));
    c.Send(Request("DESCRIBE", Url(190), 1, "Accept: application/sdp\r\n"));
    ASSERT_TRUE(c.ReadUntil(Answered, 10s));
    EXPECT_EQ(c.Buffer().rfind("RTSP/1.0 200 OK", 0), 0u) << c.Buffer();
    // About 200 empty waits of 30 ms, then the host hears that it ended.
    for (int i = 0; i < 150 && ended() == 0; ++i) std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ended(), 1u);
    // A new viewer is told the stream is not there; the source stays until stopped.
    PlainClient late;
    ASSERT_TRUE(late.Connect(PlainHost().Port()));
    late.Send(Request("DESCRIBE", Url(190), 1, "Accept: application/sdp\r\n"));
    ASSERT_TRUE(late.ReadUntil(Answered, 10s));
    EXPECT_EQ(late.Buffer().rfind("RTSP/1.0 404 Not Found \r\n", 0), 0u) << late.Buffer();
    EXPECT_EQ(NQEGStopSource(190), 0);
}

// ---- device commands -------------------------------------------------------------------------
TEST(RelayE2e, DeviceCommandsReachTheDeviceWithItsChannel) {
    ScriptedDevice device({});
    PlainHost().SetDevice(170, Device(device.Port(), "cam", 4));
    auto viewer = Viewer(Url(170), 100000);  // the source streams while commands pass
    int clients = 0;
    for (int i = 0; i < 100 && clients < 1; ++i) {
        std::this_thread::sleep_for(100ms);
        NQEGGetSourceClientCount(170, &clients);
    }
    ASSERT_EQ(clients, 1);
    struct Case {
        std::string command, toDevice, toViewer;
    };
    const Case cases[] = {
        {"CMD:PTZ MCTP/1.0 CS\n@170@3@1@\ncookie:GOOD\nEND\n", "CMD:PTZ MCTP/1.0 CS\n@4@3@1@\nEND\n",
         "CMD:PTZ MCTP/1.0 SC\n@170@3@1@\nEND\n"},
        {"CMD:ALARM MCTP/1.0 CS\n@170@1@0@\ncookie:GOOD\nEND\n", "CMD:ALARM MCTP/1.0 CS\n@170@4@0@\nEND\n",
         "CMD:ALARM MCTP/1.0 SC\n@170@170@0@\nEND\n"},
    };
    for (const Case& k : cases) {
        PlainClient c;
        ASSERT_TRUE(c.Connect(PlainHost().Port()));
        c.Send(k.command);
        ASSERT_TRUE(c.ReadUntil([](const std::string& b) { return b.find("END\n") != std::string::npos; }, 5s))
            << k.command;
        EXPECT_EQ(c.Buffer(), k.toViewer);
        const auto requests = device.Requests();
        EXPECT_EQ(requests.back(), k.toDevice);
    }
    // Refused at once: no cookie, an unknown source, an unknown command.
    for (const std::string bad :
         {"CMD:PTZ MCTP/1.0 CS\n@170@3@1@\nEND\n", "CMD:PTZ MCTP/1.0 CS\n@999@3@1@\ncookie:GOOD\nEND\n",
          "CMD:ZOOM MCTP/1.0 CS\n@170@3@1@\ncookie:GOOD\nEND\n"}) {
        PlainClient c;
        ASSERT_TRUE(c.Connect(PlainHost().Port()));
        c.Send(bad);
        EXPECT_TRUE(c.WaitClosed(3s)) << bad;
        EXPECT_EQ(c.Buffer(), "");
    }
    EXPECT_EQ(NQEGStopSource(170), 0);
    viewer->Finish(10s);
}

// ---- talk relay --------------------------------------------------------------------------------
TEST(RelayE2e, TalkIsRelayedBetweenClientAndStation) {
    doorsim::StationConfig cfg;
    const std::string stationAudio = TalkAudio(40000, 7, 3);
    cfg.talkAudio = stationAudio;
    doorsim::Station station(cfg);
    ASSERT_TRUE(station.Start());
    PlainHost().SetDevice(500, Device(station.MctpPort(), "", 3));

    PlainClient c;
    ASSERT_TRUE(c.Connect(PlainHost().Port()));
    c.Send("CMD:TALK MCTP/1.0 CS\n@500@2@\ncookie:GOOD\nEND\n");
    const std::string answer = "CMD:TALK MCTP/1.0 SC\n@3@1@\n";
    ASSERT_TRUE(c.ReadUntil([&](const std::string& b) { return b.size() >= answer.size() + stationAudio.size(); }, 10s))
        << c.Buffer().size();
    EXPECT_EQ(c.Buffer().substr(0, answer.size()), answer);
    EXPECT_TRUE(c.Buffer().substr(answer.size()) == stationAudio);
    ASSERT_EQ(station.TalkCommands().size(), 1u);
    EXPECT_EQ(station.TalkCommands()[0], "CMD:TALK MCTP/1.0 CS\n@3@2@0@\nEND\n");

    const std::string clientAudio = TalkAudio(30000, 13, 1);
    SendPaced(c, clientAudio);
    for (int i = 0; i < 100 && station.TalkReceived().size() < clientAudio.size(); ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(station.TalkReceived() == clientAudio) << station.TalkReceived().size();

    // A second talk with the same device waits for the first to end.
    PlainClient twice;
    ASSERT_TRUE(twice.Connect(PlainHost().Port()));
    twice.Send("CMD:TALK MCTP/1.0 CS\n@500@2@\ncookie:GOOD\nEND\n");
    EXPECT_TRUE(twice.WaitClosed(3s));
    EXPECT_EQ(twice.Buffer(), "");
    c.Close();
    std::this_thread::sleep_for(300ms);
    PlainClient again;
    ASSERT_TRUE(again.Connect(PlainHost().Port()));
    again.Send("CMD:TALK MCTP/1.0 CS\n@500@2@\ncookie:GOOD\nEND\n");
    EXPECT_TRUE(again.ReadUntil([&](const std::string& b) { return b.rfind(answer, 0) == 0; }, 5s));
}

TEST(RelayE2e, TalkIsRefusedWithoutCookieOrByTheStation) {
    doorsim::StationConfig cfg;
    cfg.talkAccept = false;
    doorsim::Station station(cfg);
    ASSERT_TRUE(station.Start());
    PlainHost().SetDevice(510, Device(station.MctpPort(), "", 1));
    for (const std::string req :
         {"CMD:TALK MCTP/1.0 CS\n@510@2@\nEND\n", "CMD:TALK MCTP/1.0 CS\n@510@2@\ncookie:BAD\nEND\n",
          "CMD:TALK MCTP/1.0 CS\n@510@2@\ncookie:GOOD\nEND\n", "CMD:TALK MCTP/1.0 CS\n@511@2@\ncookie:GOOD\nEND\n"}) {
        PlainClient c;
        ASSERT_TRUE(c.Connect(PlainHost().Port()));
        c.Send(req);
        EXPECT_TRUE(c.WaitClosed(5s)) << req;
        EXPECT_EQ(c.Buffer(), "") << req;
    }
    // Only the request with a cookie for a known device reached the station.
    EXPECT_EQ(station.Counter("talk"), 1);
}

// ---- key query and the TLS side ---------------------------------------------------------------
TEST(RelayE2e, KeyQueryAnswersKnownChannelsForOperators) {
    PlainHost().SetDevice(180, Device(1, "cam"));
    PlainClient c;
    ASSERT_TRUE(c.Connect(PlainHost().Port()));
    c.Send("SYSTEM QUERY KEY\nchannel:180\ncookie:GOOD\nEND\n");
    EXPECT_TRUE(c.ReadUntil([](const std::string& b) { return b.find("END\n") != std::string::npos; }, 5s));
    EXPECT_EQ(c.Buffer(), "SYSTEM OK\nchannel:180\nEND\n");
    for (const std::string bad : {"SYSTEM QUERY KEY\nchannel:181\ncookie:GOOD\nEND\n",
                                  "SYSTEM QUERY KEY\nchannel:180\nEND\n", "SYSTEM QUERY KEY\ncookie:GOOD\nEND\n"}) {
        PlainClient k;
        ASSERT_TRUE(k.Connect(PlainHost().Port()));
        k.Send(bad);
        EXPECT_TRUE(k.WaitClosed(5s)) << bad;
        EXPECT_EQ(k.Buffer(), "") << bad;
    }
}

TEST(RelayE2e, TlsStillServesTheActionsAndPlainActionsAreRefused) {
    testhost::TlsClient tls;
    ASSERT_TRUE(tls.Connect(PlainHost().Port()));
    ASSERT_TRUE(tls.Send(testhost::ActionRequest("getuserlist")));
    std::string reply;
    EXPECT_TRUE(tls.ReadUntil(reply, testhost::ReplyComplete, 5s));
    EXPECT_EQ(reply.rfind("HTTP/1.", 0), 0u) << reply;
    PlainClient plain;
    ASSERT_TRUE(plain.Connect(PlainHost().Port()));
    plain.Send(testhost::ActionRequest("getuserlist"));
    EXPECT_TRUE(plain.WaitClosed(5s));
    EXPECT_EQ(plain.Buffer(), "");
}
