// The relay's parsers, texts and the frame ring, and the RTSP client towards
// the device against a scripted device.
#include <gtest/gtest.h>

#include <cstring>

#include "egserver/relay/ControlRelay.h"
#include "egserver/relay/FrameRing.h"
#include "egserver/relay/PlainRequest.h"
#include "egserver/relay/RtspDeviceClient.h"
#include "egserver/relay/RtspProtocol.h"
#include "egserver/relay/RtspText.h"
#include "egserver/relay/SourceRtspTcp.h"
#include "egserver/relay/TalkRelay.h"
#include "egserver/relay/tests/RelayPeers.h"

using namespace nqeg;

// ---- frame ring ---------------------------------------------------------------------------
namespace {
// The byte goes into the ring's own slot first; Commit then hands over its length of 1 and whether
// it is a key packet.
void Put(FrameRing& r, uint8_t value, bool key) {
    *r.NextSlot() = value;
    r.Commit(1, key);
}
// Reads one packet for the reader whose position is held in index and lap, and returns its byte,
// or -1 when Read gives null. A uint8_t is 0 to 255, so -1 can't be mistaken for a packet. The
// position lives with the caller, so several readers can share a ring; both at -1 means a reader
// that has read nothing yet.
int Next(FrameRing& r, int* index, int* lap) {
    uint32_t len;
    const uint8_t* p = r.Read(&len, index, lap);
    return p ? *p : -1;
}
}  // namespace

// The third constructor argument decides where a new reader begins. With true it gets nothing
// until there is a key packet; with false it starts at the newest packet and skips what came
// before.
TEST(FrameRing, NewReadersStartAtTheLastKeyPacketOrTheNewest) {
    FrameRing keyed(16, 8, true), plain(16, 8, false);
    int i = -1, l = -1;
    EXPECT_EQ(Next(keyed, &i, &l), -1);  // nothing, and no key yet
    Put(keyed, 1, false);
    EXPECT_EQ(Next(keyed, &i, &l), -1);
    Put(keyed, 2, true);
    Put(keyed, 3, false);
    // Packets 1, 2 and 3 are in the ring and 2 is the key, so the reader starts at 2, goes on in
    // order to 3 and then finds nothing more.
    EXPECT_EQ(Next(keyed, &i, &l), 2);
    EXPECT_EQ(Next(keyed, &i, &l), 3);
    EXPECT_EQ(Next(keyed, &i, &l), -1);
    // HasNews leaves the position alone: it is false once 3 has been read, true after 4 is put,
    // and the next read still returns 4.
    EXPECT_FALSE(keyed.HasNews(i, l));
    Put(keyed, 4, false);
    EXPECT_TRUE(keyed.HasNews(i, l));
    EXPECT_EQ(Next(keyed, &i, &l), 4);

    int pi = -1, pl = -1;
    Put(plain, 7, false);
    Put(plain, 8, false);
    EXPECT_EQ(Next(plain, &pi, &pl), 8);
}

// A reader more than half the ring behind is moved to the newest packet instead of reading on
// towards slots the writer will soon reuse. With 8 slots the limit is 4, and both sides of it are
// tried.
TEST(FrameRing, AReaderHalfARingBehindAdvancesOneMoreJumps) {
    FrameRing r(16, 8, false);
    int i = -1, l = -1;
    Put(r, 0, false);
    ASSERT_EQ(Next(r, &i, &l), 0);
    for (int v = 1; v <= 4; ++v) Put(r, uint8_t(v), false);  // 4 behind = slotCount / 2
    // 0 was read and 1 to 4 came after it, exactly at the limit, so reading goes on in order with
    // 1.
    EXPECT_EQ(Next(r, &i, &l), 1);
    // A fresh reader joins at 50, the newest, so its distance is counted from there and not from
    // the packets the first reader still has to read.
    int j = -1, m = -1;
    Put(r, 50, false);
    ASSERT_EQ(Next(r, &j, &m), 50);
    for (int v = 51; v <= 55; ++v) Put(r, uint8_t(v), false);  // 5 behind, and across the wrap
    // Five packets followed 50, one over the limit, so 51 to 54 are skipped.
    EXPECT_EQ(Next(r, &j, &m), 55);
}

// The same limit holds for a new reader's start: the key is 6 behind with a limit of 4, so the
// reader gets the newest packet, 7, although that is no key packet.
TEST(FrameRing, AStaleKeyPacketIsNotAStartingPoint) {
    FrameRing r(16, 8, true);
    Put(r, 1, true);
    for (int v = 2; v <= 7; ++v) Put(r, uint8_t(v), false);  // the key is 6 behind
    int i = -1, l = -1;
    EXPECT_EQ(Next(r, &i, &l), 7);
}

// With payload type 96 a key packet must be on channel 0 and carry an SPS (NAL type 7), alone or
// inside a STAP-A (type 24). An IDR slice (type 5) by itself does not count, since a decoder needs
// the parameter sets first. The packet of type 26, JPEG, counts even on channel 2.
TEST(SourceRtspTcp, KeyPackets) {
    const auto pkt = [](int channel, int nal) { return relaytest::InterleavedPacket(channel, nal, 1, 20); };
    std::string stapWithSps = pkt(0, 24);
    // Offset 19 skips 4 bytes of interleaved header, 12 of RTP header, the STAP-A byte and the
    // 2-byte size of its first unit. The low five bits of 0x67 are 7, an SPS; without this byte
    // the type 24 packet is no key.
    stapWithSps[4 + 12 + 3] = 0x67;
    const struct {
        uint8_t pt;
        std::string packet;
        bool key;
    } cases[] = {{96, pkt(0, 7), true},   {96, pkt(0, 5), false},  {96, pkt(2, 7), false},
                 {96, stapWithSps, true}, {96, pkt(0, 24), false}, {26, pkt(2, 1), true}};
    for (auto& c : cases)
        EXPECT_EQ(SOURCE_RTSP_TCP::IsKeyPacket(c.pt, reinterpret_cast<const uint8_t*>(c.packet.data()),
                                               uint32_t(c.packet.size())),
                  c.key);
}

// ---- texts --------------------------------------------------------------------------------
TEST(RtspText, WholeMessages) {
    // The result is the length of the first whole message, 0 while more bytes are needed, and -1
    // for data that is given up.
    EXPECT_EQ(rtsp::WholeMessageLength("RTSP/1.0 200 OK\r\nCSeq: 1\r\n"), 0);
    // 17 bytes of status line, 9 of CSeq and 2 of the empty line make 28; "more" belongs to
    // whatever comes next.
    EXPECT_EQ(rtsp::WholeMessageLength("RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\nmore"), 28);
    EXPECT_EQ(rtsp::WholeMessageLength("RTSP/1.0 200 OK\r\ncontent-length: 4\r\n\r\nab"), 0);
    // 38 bytes up to and including the empty line plus 4 of body make 42, with X left over. The
    // lower-case field name is found too.
    EXPECT_EQ(rtsp::WholeMessageLength("RTSP/1.0 200 OK\r\ncontent-length: 4\r\n\r\nabcdX"), 42);
    // An unreadable or oversized length fails at once instead of waiting for a body, and so do
    // 5000 bytes without an empty line.
    EXPECT_EQ(rtsp::WholeMessageLength("RTSP/1.0 200 OK\r\nContent-Length: x\r\n\r\n"), -1);
    EXPECT_EQ(rtsp::WholeMessageLength("RTSP/1.0 200 OK\r\nContent-Length: 99999\r\n\r\n"), -1);
    EXPECT_EQ(rtsp::WholeMessageLength(std::string(5000, 'a')), -1);
    std::string_view v;
    // The name is matched without regard to case, and the blanks around the value are cut off
    // while the parameter after the semicolon stays.
    ASSERT_TRUE(rtsp::HeaderValue("RTSP/1.0 200 OK\r\nSession:  77;timeout=60 \r\n\r\n", "session", &v));
    EXPECT_EQ(v, "77;timeout=60");
    EXPECT_FALSE(rtsp::HeaderValue("Session: 1\r\nX: 2\r\n\r\n", "Session", &v));  // not on the first line
    const std::string sdp =
        "m=video 0 RTP/AVP 96\r\na=control:stream=0\r\nm=audio 0 RTP/AVP 8\r\na=control:stream=1\r\n";
    // Each media section has its own control line, so the search must keep to the section asked
    // for. A section that is not there gives an empty text.
    EXPECT_EQ(rtsp::MediaControl(sdp, "video"), "stream=0");
    EXPECT_EQ(rtsp::MediaControl(sdp, "audio"), "stream=1");
    EXPECT_EQ(rtsp::MediaControl("m=video 0 RTP/AVP 96\r\n", "audio"), "");
    // A relative control is appended to the base, while a full rtsp address replaces it.
    EXPECT_EQ(rtsp::TrackAddress("rtsp://h/a/", "trackID=0"), "rtsp://h/a/trackID=0");
    EXPECT_EQ(rtsp::TrackAddress("rtsp://h/a/", "rtsp://h/x/t0"), "rtsp://h/x/t0");
}

// Viewers get the device's answer with two fields exchanged: CSeq must match the viewer's own
// request, and Content-Base must lead its SETUP to the relay. Body and Content-Length stay as they
// were. The second argument is what follows the field name, colon included.
TEST(RtspProtocol, DescribeAnswerCarriesTheViewersCSeqAndTheRelaysBase) {
    const std::string device =
        "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Base: rtsp://10.0.0.5:554/cam/\r\nContent-Length: 4\r\n\r\nv=0\n";
    EXPECT_EQ(RelayDescribeAnswer(device, ": 9", "rtsp://relay:5000/120/"),
              "RTSP/1.0 200 OK\r\nCSeq: 9\r\nContent-Base: rtsp://relay:5000/120/\r\nContent-Length: 4\r\n\r\nv=0\n");
    // A device answer without Content-Base gets one added after CSeq.
    EXPECT_EQ(RelayDescribeAnswer("RTSP/1.0 200 OK\r\nCSeq: 2\r\n\r\n", ": 3", "rtsp://r/1/"),
              "RTSP/1.0 200 OK\r\nCSeq: 3\r\nContent-Base: rtsp://r/1/\r\n\r\n");
}

// field counts the numbers between the @ signs from 1: field 1 turns 120 into 4 in the first case,
// field 2 turns 1 into 4 in the second. Both number lines of the third are rewritten, and a text
// without such lines passes unchanged. Errors are -1 without a line end, -2 for a number not
// closed by @, and -3 without END.
TEST(ControlRelay, RewriteControlFields) {
    const struct {
        std::string in;
        int field, value, result;
        std::string out;
    } cases[] = {
        {"CMD:PTZ MCTP/1.0 CS\n@120@3@1@\nEND\n", 1, 4, 0, "CMD:PTZ MCTP/1.0 CS\n@4@3@1@\nEND\n"},
        {"CMD:ALARM MCTP/1.0 CS\n@120@1@0@\nEND\n", 2, 4, 0, "CMD:ALARM MCTP/1.0 CS\n@120@4@0@\nEND\n"},
        {"CMD:PTZ MCTP/1.0 SC\n@4@1@\n@4@2@\nEND\n", 1, 120, 0, "CMD:PTZ MCTP/1.0 SC\n@120@1@\n@120@2@\nEND\n"},
        {"CMD:PTZ MCTP/1.0 SC\nEND\n", 1, 120, 0, "CMD:PTZ MCTP/1.0 SC\nEND\n"},
        {"CMD:PTZ MCTP/1.0 CS\n@120@3@1@\n", 1, 4, -3, ""},  // two lines, no END
        {"CMD:PTZ MCTP/1.0 CS\n@120\nEND\n", 1, 4, -2, ""},
        {"no line end", 1, 4, -1, ""},
    };
    for (auto& c : cases) {
        std::string out;
        EXPECT_EQ(RewriteControlFields(&out, c.in, c.field, c.value), c.result) << c.in;
        // The failing rows hold no expected text, so out is compared on success only.
        if (c.result == 0) {
            EXPECT_EQ(out, c.out);
        }
    }
}

TEST(ControlRelay, ParseControlRequest) {
    ControlRequest r;
    ASSERT_TRUE(ParseControlRequest("CMD:PTZ MCTP/1.0 CS\n@120@3@1@\ncookie:abc\nEND\n", &r));
    EXPECT_EQ(r.kind, kControlPtz);
    EXPECT_EQ(r.sourceId, 120);
    EXPECT_EQ(r.cookie, "abc");
    // The cookie line is taken out of the text, which otherwise keeps the request as it came.
    EXPECT_EQ(r.text, "CMD:PTZ MCTP/1.0 CS\n@120@3@1@\nEND\n");
    // An MD request has the source number second, after the 1, where PTZ has it first.
    ASSERT_TRUE(ParseControlRequest("CMD:MD MCTP/1.0 CS\n@1@130@0@0@0@0@0@0\nEND\n", &r));
    EXPECT_EQ(r.sourceId, 130);
    EXPECT_FALSE(ParseControlRequest("CMD:MD MCTP/1.0 CS\n@1@130@0\nEND\n", &r));  // too few numbers
    EXPECT_FALSE(ParseControlRequest("CMD:ZOOM MCTP/1.0 CS\n@120@3@1@\nEND\n", &r));
    EXPECT_FALSE(ParseControlRequest("CMD:PTZ MCTP/1.0 CS\n@120@3@1@", &r));  // no second line end
    EXPECT_FALSE(ParseControlRequest(std::string(1024, 'C'), &r));
}

// The first number is the id, the second the format, and both must be closed by @: "@12@2" fails
// with kBadNumbers just as a missing second number does. A text without any @ and one without a
// line end after the numbers have codes of their own.
TEST(TalkRelay, ParseTalkRequest) {
    uint32_t id = 0, format = 0;
    EXPECT_EQ(ParseTalkRequest("CMD:TALK MCTP/1.0 CS\n@12@2@\nEND\n", &id, &format), 0);
    EXPECT_EQ(id, 12u);
    EXPECT_EQ(format, 2u);
    EXPECT_EQ(ParseTalkRequest("CMD:TALK MCTP/1.0 CS\nEND\n", &id, &format), TalkRelay::kNoAt);
    EXPECT_EQ(ParseTalkRequest("CMD:TALK MCTP/1.0 CS\n@12@2@", &id, &format), TalkRelay::kNoLineEnd);
    EXPECT_EQ(ParseTalkRequest("CMD:TALK MCTP/1.0 CS\n@12@\n", &id, &format), TalkRelay::kBadNumbers);
    EXPECT_EQ(ParseTalkRequest("CMD:TALK MCTP/1.0 CS\n@12@2\n", &id, &format), TalkRelay::kBadNumbers);
}

// The routing works on the bytes received so far, so kWait stands for a request that may still be
// arriving: "DESC" can grow into DESCRIBE, and a talk request waits for its END. "HELLO" is closed
// at once, and so is a key query that has reached 617 bytes without its second line end.
TEST(PlainRequest, Routes) {
    const struct {
        std::string bytes;
        PlainRoute route;
    } cases[] = {
        {"OPTIONS rtsp://h/1 RTSP/1.0\r\n", PlainRoute::kRtsp},
        {"DESCRIBE rtsp://h/1 RTSP/1.0\r\n", PlainRoute::kRtsp},
        {"DESC", PlainRoute::kWait},
        {"CMD:TALK MCTP/1.0 CS\n@1@2@\n", PlainRoute::kWait},
        {"CMD:TALK MCTP/1.0 CS\n@1@2@\nEND\n", PlainRoute::kTalk},
        {"CMD ALIVE MCTP/1.0 CS\n@12345678@0\nEND\n", PlainRoute::kAlive},
        {"CMD:PTZ MCTP/1.0 CS\n@1@2@3@\nEND\n", PlainRoute::kControl},
        {"SYSTEM QUERY KEY\nchannel:1\nEND\n", PlainRoute::kKeyQuery},
        {"SYSTEM QUERY KEY\nchannel:1\n", PlainRoute::kKeyQuery},  // whole without "END" too
        {"SYSTEM QUERY KEY\nchannel:1", PlainRoute::kWait},
        {"SYSTEM OK\nchannel:1\n", PlainRoute::kWait},
        {"SYSTEM QUERY KEY\n" + std::string(600, 'x'), PlainRoute::kClose},
        {"GET /manager?action=x HTTP/1.1\r\n\r\n", PlainRoute::kClose},
        {"event_notify_subscribe?cookie=x\r\n\r\n", PlainRoute::kClose},
        {"HELLO", PlainRoute::kClose},
    };
    for (auto& c : cases) EXPECT_EQ(ClassifyPlainRequest(c.bytes), c.route) << c.bytes;
    // The name stays text, so its leading zero survives. Without the @ that closes it the result
    // is empty.
    EXPECT_EQ(AliveSessionName("CMD ALIVE MCTP/1.0 CS\n@01234567@0\nEND\n"), "01234567");
    EXPECT_EQ(AliveSessionName("CMD ALIVE MCTP/1.0 CS\n@01234567\nEND\n"), "");
}

// ---- the viewer's side of a relay session ---------------------------------------------------
namespace {
// Stands in for the connection, the source lookup, the cookie check and the waiting, so a test can
// pass requests straight to HandleRequest and read the replies from sent.
class FakeSession : public CRtspProtocol {
public:
    std::string sent;
    int lookups = 0;
    // One answer per lookup, in order, and the last one repeats: {1, 1, 0} gives 0 from the third
    // lookup on. It must not be empty, because size() - 1 would wrap around.
    std::vector<int> answers = {0};
    SourceInfo info;
    bool cookieOk = true;

protected:
    bool SendText(std::string_view text) override {
        sent.append(text);
        return true;
    }
    bool Running() override { return true; }
    bool PeerKnown() override { return true; }
    int LookUpSource(int, SourceInfo* out) override {
        const int a = answers[std::min<size_t>(size_t(lookups++), answers.size() - 1)];
        if (a == 0) *out = info;
        return a;
    }
    bool CookieOk(const std::string& cookie) override { return cookieOk && cookie == "c1"; }
    // Returns at once, so the cases with 21 lookups take no real time.
    void Sleep(int) override {}
};

const std::string kDescribe =
    "DESCRIBE rtsp://s:554/120?cookie=c1 RTSP/1.0\r\nCSeq: 2\r\nAccept: application/sdp\r\n\r\n";
}  // namespace

// One session takes all the requests in order, and sent is cleared in between so that each check
// sees a single reply. HandleRequest returns 1 for a request that was served and 0 for one that
// was refused or not known.
TEST(RtspProtocol, Replies) {
    FakeSession s;
    s.info.describeAnswer = "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n";
    EXPECT_EQ(s.HandleRequest("OPTIONS rtsp://s/1 RTSP/1.0\r\nCSeq: 7\r\n\r\n"), 1);
    EXPECT_EQ(s.sent,
              "RTSP/1.0 200 OK\r\nCSeq: 7\r\nServer: Velmoracine Rtsp Server\r\nPublic: DESCRIBE, SETUP, TEARDOWN, "
              "PLAY\r\n\r\n");
    s.sent.clear();
    EXPECT_EQ(s.HandleRequest(kDescribe), 1);
    // The stored answer had CSeq 1 and no Content-Base. The viewer sees its own CSeq and the
    // address it asked for, without the cookie and with a slash at the end, so that track names
    // can be appended.
    EXPECT_EQ(s.sent, "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Base: rtsp://s:554/120/\r\n\r\n");
    EXPECT_EQ(s.SourceId(), 120);
    s.sent.clear();
    // The audio track first: it numbers the session, the video SETUP keeps the number.
    EXPECT_EQ(s.HandleRequest(
                  "SETUP rtsp://s/120/trackID=1 RTSP/1.0\r\nCSeq: 3\r\nTransport: RTP/AVP/TCP;interleaved=2-3\r\n\r\n"),
              1);
    const uint32_t number = s.SessionNumber();
    ASSERT_NE(number, 0u);
    EXPECT_NE(s.sent.find("interleaved=2-3"), std::string::npos);
    s.sent.clear();
    EXPECT_EQ(s.HandleRequest(
                  "SETUP rtsp://s/120/trackID=0 RTSP/1.0\r\nCSeq: 4\r\nTransport: RTP/AVP/TCP;interleaved=0-1\r\n\r\n"),
              1);
    EXPECT_EQ(s.SessionNumber(), number);
    char name[16];
    // The session name is the number padded with zeros to eight digits, so 4711 would be 00004711.
    std::snprintf(name, sizeof name, "%08u", number);
    EXPECT_EQ(s.SessionName(), name);
    s.sent.clear();
    // RTP over UDP, with client ports, is refused; the SETUPs above asked for interleaved channels
    // on the RTSP connection.
    EXPECT_EQ(s.HandleRequest("SETUP rtsp://s/120/trackID=0 RTSP/1.0\r\nCSeq: 5\r\nTransport: "
                              "RTP/AVP;unicast;client_port=5000-5001\r\n\r\n"),
              0);
    EXPECT_EQ(s.sent, "RTSP/1.0 400 Bad Request \r\nCSeq: 5\r\nServer: Velmoracine Rtsp Server\r\n\r\n");
    s.sent.clear();
    EXPECT_EQ(s.HandleRequest("PAUSE rtsp://s/120 RTSP/1.0\r\nCSeq: 6\r\n\r\n"), 0);
    // rfind from position 0 can match only at the very start, so a result of 0 means that sent
    // begins with this text.
    EXPECT_EQ(s.sent.rfind("RTSP/1.0 404 Not Found \r\n", 0), 0u);
    s.sent.clear();
    EXPECT_EQ(s.HandleRequest("HELLO rtsp://s/120 RTSP/1.0\r\n\r\n"), 0);
    EXPECT_EQ(s.sent, "");
}

// The Accept field, the address and the cookie are settled before the source is looked up, which
// is why those failures expect 0 lookups.
TEST(RtspProtocol, DescribeOutcomes) {
    const struct {
        std::string request;
        std::vector<int> answers;
        bool cookieOk;
        std::string reply;  // start of it; empty: no reply
        // Answers 1 and 105 are asked for again, 21 lookups at most; after that 1 ends in 404 and
        // 105 in 401. A 0 ends the wait with the description, and -5 gives 404 after a single
        // lookup.
        int lookups;
    } cases[] = {
        {"DESCRIBE rtsp://s/120?cookie=c1 RTSP/1.0\r\nCSeq: 2\r\n\r\n", {0}, true, "", 0},  // no Accept
        {"DESCRIBE rtsp://s/120?cookie=c1 RTSP/1.0\r\nCSeq: 2\r\nAccept: text/plain\r\n\r\n",
         {0},
         true,
         "RTSP/1.0 551 Option not support \r\n",
         0},
        {kDescribe, {0}, false, "RTSP/1.0 401 Unauthorized \r\n", 0},
        {"DESCRIBE rtsp://s/120 RTSP/1.0\r\nCSeq: 2\r\nAccept: application/sdp\r\n\r\n",
         {0},
         true,
         "RTSP/1.0 401 Unauthorized \r\n",
         0},
        {kDescribe, {1, 1, 0}, true, "RTSP/1.0 200 OK", 3},  // starting, then streaming
        {kDescribe, {105}, true, "RTSP/1.0 401 Unauthorized \r\n", 21},
        {kDescribe, {-5}, true, "RTSP/1.0 404 Not Found \r\n", 1},
        {kDescribe, {1}, true, "RTSP/1.0 404 Not Found \r\n", 21},
        {"DESCRIBE rtsp:/ RTSP/1.0\r\nAccept: application/sdp\r\n\r\n", {0}, true, "RTSP/1.0 400 Bad Request", 0},
    };
    for (auto& c : cases) {
        FakeSession s;
        s.answers = c.answers;
        s.cookieOk = c.cookieOk;
        s.info.describeAnswer = "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n";
        s.HandleRequest(c.request);
        if (c.reply.empty())
            EXPECT_EQ(s.sent, "") << c.request;
        else
            EXPECT_EQ(s.sent.rfind(c.reply, 0), 0u) << c.request << " -> " << s.sent;
        EXPECT_EQ(s.lookups, c.lookups) << c.request;
    }
}

// ---- the client towards the device ----------------------------------------------------------
TEST(RtspDeviceClient, DigestResponse) {
    // 32 hex digits of MD5 and the closing null.
    char out[33];
    ASSERT_NE(BuildDigestResponse(out, "Mufasa", "testrealm@host.com", "Circle Of Life",
                                  "dcd98b7102dd2f0e8b11d0f600bfb0c093", "GET", "/dir/index.html"),
              nullptr);
    EXPECT_STREQ(out, "670fd8c2df070c60b045671b8b24ff02");
    EXPECT_EQ(BuildDigestResponse(out, nullptr, "r", "p", "n", "GET", "/"), nullptr);
}

namespace {
struct Started {
    int result;
    std::vector<std::string> requests;
    SourceInfo info;
    int status;
};
// Runs one client against a scripted device and copies out what the tests look at while both still
// exist. The client is declared last, so it is destroyed before the device and before the info it
// points to.
Started StartAgainst(relaytest::ScriptedDevice::Options o, const std::string& path, int channel = 0) {
    relaytest::ScriptedDevice device(o);
    Started s;
    s.info.address = relaytest::Device(device.Port(), path, channel, "admin", "secret");
    RtspDeviceClient client(&s.info);
    EXPECT_EQ(client.Open(), 0);
    s.result = client.Start();
    s.status = client.Status();
    s.requests = device.Requests();
    return s;
}
}  // namespace

// The client first asks without credentials and repeats DESCRIBE once the device has sent its
// challenge. SETUP and PLAY then carry a digest from the start, which makes four requests and
// gives SETUP CSeq 3.
TEST(RtspDeviceClient, DigestChallengeIsAnsweredForEveryRequest) {
    relaytest::ScriptedDevice::Options o;
    o.digest = true;
    o.splitAnswers = true;  // answers arrive in pieces and are still read whole
    Started s = StartAgainst(o, "cam");
    ASSERT_EQ(s.result, 0);
    ASSERT_EQ(s.requests.size(), 4u);  // DESCRIBE, DESCRIBE with Digest, SETUP, PLAY
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(s.info.address.port) + "/cam";
    EXPECT_EQ(s.requests[0].rfind("DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 1\r\n", 0), 0u) << s.requests[0];
    char response[33];
    BuildDigestResponse(response, "admin", "cam", "secret", "abc123", "DESCRIBE", url.c_str());
    EXPECT_NE(s.requests[1].find("Authorization: Digest username=\"admin\", realm=\"cam\", nonce=\"abc123\", uri=\"" +
                                 url + "\", response=\"" + response + "\"\r\n"),
              std::string::npos)
        << s.requests[1];
    const std::string base = "rtsp://127.0.0.1:" + std::to_string(s.info.address.port) + "/cam/";
    EXPECT_EQ(s.requests[2].rfind("SETUP " + base + "trackID=0 RTSP/1.0\r\nCSeq: 3\r\n", 0), 0u) << s.requests[2];
    // The method is part of the hash, so each request needs its own response. For SETUP and PLAY
    // it is taken over the base address, although the SETUP line itself names the track below that
    // base.
    BuildDigestResponse(response, "admin", "cam", "secret", "abc123", "SETUP", base.c_str());
    EXPECT_NE(s.requests[2].find(std::string("response=\"") + response), std::string::npos);
    BuildDigestResponse(response, "admin", "cam", "secret", "abc123", "PLAY", base.c_str());
    EXPECT_NE(s.requests[3].find("Session: 4711\r\n"), std::string::npos);
    EXPECT_NE(s.requests[3].find(std::string("response=\"") + response), std::string::npos);
    EXPECT_NE(s.requests[3].find("Range: npt=0.000-\r\n"), std::string::npos);
    EXPECT_EQ(s.info.parameterSets, "Z0IAKeKQ,aM4xUg==");
    EXPECT_EQ(s.info.payloadType, 96);
}

// With an empty path the channel number becomes the path, here /4. Without a Content-Base the
// tracks are addressed below the DESCRIBE address, with a slash put in between.
TEST(RtspDeviceClient, TracksFollowTheDescription) {
    relaytest::ScriptedDevice::Options o;
    o.contentBase = false;
    o.audio = true;
    Started s = StartAgainst(o, "", 4);
    ASSERT_EQ(s.result, 0);
    ASSERT_EQ(s.requests.size(), 4u);  // DESCRIBE, SETUP video, SETUP audio, PLAY
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(s.info.address.port) + "/4";
    EXPECT_EQ(s.requests[0].rfind("DESCRIBE " + url + " ", 0), 0u);
    EXPECT_EQ(s.requests[1].rfind("SETUP " + url + "/trackID=0 ", 0), 0u) << s.requests[1];
    EXPECT_NE(s.requests[1].find("interleaved=0-1"), std::string::npos);
    EXPECT_EQ(s.requests[2].rfind("SETUP " + url + "/trackID=1 ", 0), 0u);
    // The second SETUP must name the session from the first answer, or the device would open
    // another one for the audio.
    EXPECT_NE(s.requests[2].find("Session: 4711\r\n"), std::string::npos);
    EXPECT_NE(s.requests[2].find("interleaved=2-3"), std::string::npos);
    // The address holds a user and password, but without a challenge they are not used.
    EXPECT_EQ(s.requests[1].find("Authorization"), std::string::npos);
}

// Start returns -1 for each failure, and only Status tells them apart. Open succeeds even with a
// closed port or an unknown name, as these errors show up in Start.
TEST(RtspDeviceClient, FailuresLeaveTheirStatus) {
    relaytest::ScriptedDevice::Options refused;
    refused.describeStatus = "403 Forbidden";
    Started s = StartAgainst(refused, "cam");
    EXPECT_EQ(s.result, -1);
    EXPECT_EQ(s.status, kDeviceRefused);

    SourceInfo info;
    info.address = relaytest::Device(1, "cam");  // nothing listens on port 1
    RtspDeviceClient closed(&info);
    ASSERT_EQ(closed.Open(), 0);
    EXPECT_EQ(closed.Start(), -1);
    EXPECT_EQ(closed.Status(), kDeviceUnreachable);

    // The .invalid domain is reserved and never resolves, so the failure comes from the name
    // lookup before the port matters.
    std::strcpy(info.address.host, "no-such-host.invalid");
    RtspDeviceClient nameless(&info);
    ASSERT_EQ(nameless.Open(), 0);
    EXPECT_EQ(nameless.Start(), -1);
    EXPECT_EQ(nameless.Status(), kDeviceNoName);
}
