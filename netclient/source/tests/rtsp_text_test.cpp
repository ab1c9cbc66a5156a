// The text side of the RTSP client: whole replies across reads, interleaved
// frames among text and garbage, the searches made in replies, the
// presentation URL, Digest responses, RTCP reports and the RTP port allocator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "netclient/core/ClientSession.h"
#include "netclient/media/DisplayRules.h"
#include "netclient/source/RtpTrack.h"
#include "netclient/source/RtspText.h"
#include "netclient/source/fuzz/PieceFeed.h"

using namespace netclient;

namespace {

// A stream that hands out the given text in pieces of at most chunk bytes,
// then fails (a closed or silent connection).
struct Feed {
    // Declared before stream and kept as a member, so the bytes exist before the constructor body
    // passes them on. The body reads data, since d has been moved from by then.
    std::string data;
    ByteStream stream{65536};
    Feed(std::string d, size_t chunk) : data(std::move(d)) {
        FeedInPieces(stream, reinterpret_cast<const uint8_t*>(data.data()), data.size(), chunk);
    }
};

// An interleaved frame: "$", the channel, the payload length as two bytes with the high one first,
// then the payload. Frame(2, "audio") is 24 02 00 05 in hex and the five letters.
std::string Frame(int channel, const std::string& payload) {
    std::string f = {'$', char(channel), char(payload.size() >> 8), char(payload.size() & 0xFF)};
    return f + payload;
}

// ReadReply has to skip the frame before the reply, collect header and body however they are
// split, and take nothing beyond the 10 body bytes.
TEST(RtspReply, ReadWholeAcrossReads) {
    const std::string reply =
        "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Type: application/sdp\r\nContent-Length: 10\r\n\r\nv=0\r\nm=x\r\n";
    // Single bytes split every token, 7 cuts at odd places, and 4096 delivers everything at once.
    for (size_t chunk : {1, 7, 4096}) {
        Feed f(Frame(0, "rtp") + reply + Frame(2, "audio"), chunk);
        char out[256];
        ASSERT_EQ(ReadReply(f.stream, out, sizeof out), int(reply.size())) << chunk;
        // Building the string from out relies on ReadReply closing the text with a zero byte.
        EXPECT_EQ(std::string(out), reply);
        // What follows the reply stays for the frame reader.
        InterleavedReader r;
        uint8_t packet[64];
        size_t n = 0;
        EXPECT_EQ(r.Next(f.stream, packet, sizeof packet, &n), 2);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(packet), n), "audio");
    }
    // No Content-Length: the header alone.
    Feed plain("RTSP/1.0 401 Unauthorized\r\nCSeq: 2\r\n\r\n", 3);
    char out[128];
    // 27 bytes of status line, 9 of CSeq and 2 for the blank line.
    EXPECT_EQ(ReadReply(plain.stream, out, sizeof out), 38);
}

TEST(RtspReply, BoundedAndFailing) {
    char out[64];
    // The header takes 40 bytes and the body 100, together far more than the 64 of out. The result
    // is -1, not a shortened reply.
    Feed big("RTSP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(100, 'x'), 4096);
    EXPECT_EQ(ReadReply(big.stream, out, sizeof out), -1);
    // No blank line ever comes, so the size of the buffer has to end the search.
    Feed endless(std::string(500, 'a'), 4096);
    EXPECT_EQ(ReadReply(endless.stream, out, sizeof out), -1);
    // Nine bytes are announced and three arrive before the stream fails; a partial body is not
    // handed out.
    Feed cut("RTSP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nv=0", 4096);
    EXPECT_EQ(ReadReply(cut.stream, out, sizeof out), -1);
    // A negative length must be refused before it enters a size calculation.
    Feed badLength("RTSP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n", 4096);
    EXPECT_EQ(ReadReply(badLength.stream, out, sizeof out), -1);
}

// One reader goes through frames, a reply, long text and broken headers, and has to deliver the
// four real payloads in order.
TEST(Interleaved, TextBetweenFramesAndResynchronisation) {
    const std::string reply = "RTSP/1.0 200 OK\r\nCSeq: 9\r\n\r\n";
    const std::string longText(1500, 't');
    std::string data = Frame(0, "v1") + reply + Frame(1, "rtcp") + longText + Frame(2, "a1");
    // Garbage: a '$' with channel 4, one with length 0, one longer than the buffer.
    data += std::string("$\x04\x00\x02zz", 6) + std::string("$\x00\x00\x00", 4) + std::string("$\x00\xFF\xFF", 4);
    // A valid frame behind the garbage shows that the reader finds its way back instead of
    // trusting a false length such as 65535, which exceeds the 128 bytes of packet.
    data += Frame(3, "end");
    Feed f(data, 5);
    InterleavedReader r;
    uint8_t packet[128];
    size_t n = 0;
    std::vector<int> seen;
    std::vector<std::string> payloads;
    for (;;) {
        const int c = r.Next(f.stream, packet, sizeof packet, &n);
        seen.push_back(c);
        if (c < 0) break;
        // Skipped text arrives as a result of its own and carries no payload to collect.
        if (c != kInterleavedText) payloads.emplace_back(reinterpret_cast<char*>(packet), n);
    }
    EXPECT_EQ(payloads, (std::vector<std::string>{"v1", "rtcp", "a1", "end"}));
    // The reply is skipped in one run, the 1500 bytes in two runs of 1024.
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 6), (std::vector<int>{0, 255, 1, 255, 255, 2}));
    EXPECT_EQ(seen.back(), kInterleavedLoss);  // the connection ended
}

TEST(Interleaved, EndlessGarbageIsALoss) {
    // There is no "$" in the text, and it is 2048 bytes longer than the limit. The loss must
    // therefore come from the limit, before the data runs out.
    Feed f(std::string(InterleavedReader::kGarbageLimit + 2048, 'g'), 4096);
    InterleavedReader r;
    uint8_t packet[16];
    size_t n = 0;
    int c = 0, passes = 0;
    while ((c = r.Next(f.stream, packet, sizeof packet, &n)) == kInterleavedText) ++passes;
    EXPECT_EQ(c, kInterleavedLoss);
    // Each pass skips one full kTextRun, so the limit divided by the run gives the passes before
    // the loss.
    EXPECT_EQ(passes, int(InterleavedReader::kGarbageLimit / InterleavedReader::kTextRun));
}

// The status needs a version after "RTSP/", exactly three digits, and a place at the very start of
// the text. Codes in later headers or in the body must not be picked up, and whatever does not fit
// gives -1.
TEST(RtspSearches, StatusLine) {
    const struct {
        const char* reply;
        int status;
    } cases[] = {
        {"RTSP/1.0 200 OK\r\nCSeq: 2\r\n\r\n", 200},
        {"RTSP/1.0 401 Unauthorized\r\n\r\n", 401},
        {"RTSP/2.0 404\r\n\r\n", 404},  // no reason phrase
        {"RTSP/1.0 200 OK\r\nX-Note: 401 Unauthorized\r\n\r\n", 200},
        {"RTSP/1.0 503 Busy\r\nContent-Length: 3\r\n\r\n401", 503},
        {"HTTP/1.0 200 OK\r\n\r\n", -1},
        {"RTSP/1.0 20 OK\r\n", -1},
        {"RTSP/1.0 2000 OK\r\n", -1},
        {"RTSP/ 200 OK\r\n", -1},
        {"\r\nRTSP/1.0 200 OK\r\n", -1},
        {"", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplyStatus(c.reply), c.status) << c.reply;
    EXPECT_EQ(ReplyStatus(nullptr), -1);
}

// Scheme 0 is Digest and 1 is Basic. The same AuthChallenge is used again and again, so a parse
// has to replace the scheme left by the one before.
TEST(RtspSearches, Authenticate) {
    AuthChallenge a;
    ASSERT_TRUE(ParseAuthenticate(
        "RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"Cams\", nonce=\"abc123\"\r\n\r\n", a));
    EXPECT_EQ(a.scheme, 0);
    EXPECT_EQ(a.realm, "Cams");
    EXPECT_EQ(a.nonce, "abc123");
    ASSERT_TRUE(ParseAuthenticate("WWW-Authenticate: Basic realm=\"Cams\"\r\n", a));
    EXPECT_EQ(a.scheme, 1);
    // Both offered: Digest, whatever the order.
    ASSERT_TRUE(ParseAuthenticate(
        "WWW-Authenticate: Basic realm=\"x\"\r\nWWW-Authenticate: Digest realm=\"y\", nonce=\"n\"\r\n", a));
    EXPECT_EQ(a.scheme, 0);
    // A Digest response cannot be computed without the nonce, so the challenge is refused as a
    // whole.
    EXPECT_FALSE(ParseAuthenticate("WWW-Authenticate: Digest realm=\"y\"\r\n", a));  // no nonce
    EXPECT_FALSE(ParseAuthenticate("WWW-Authenticate: Bearer x\r\n", a));
    EXPECT_FALSE(ParseAuthenticate("RTSP/1.0 401 Unauthorized\r\n\r\n", a));
}

TEST(RtspSearches, HeadersOfReplies) {
    char out[32];
    EXPECT_TRUE(ParseSessionId("Session: 12345678;timeout=60\r\n", out, sizeof out));
    EXPECT_STREQ(out, "12345678");
    EXPECT_FALSE(ParseSessionId("Session: \r\n", out, sizeof out));
    // An id that is too long is cut to 31 characters plus the closing zero and still counts as
    // found.
    EXPECT_TRUE(ParseSessionId(("Session: " + std::string(40, 's') + "\r\n").c_str(), out, sizeof out));
    EXPECT_EQ(std::strlen(out), 31u);

    char base[32];
    EXPECT_EQ(ParseContentBase("Content-Base: rtsp://h/x/\r\n", base, sizeof base), 1);
    EXPECT_STREQ(base, "rtsp://h/x/");
    EXPECT_EQ(ParseContentBase("CSeq: 1\r\n", base, sizeof base), 0);
    // Unlike the session id, a base URL that does not fit gives -1, since a cut URL would name
    // something else. 0 means the header is absent.
    EXPECT_EQ(ParseContentBase(("Content-Base: " + std::string(40, 'u') + "\r\n").c_str(), base, sizeof base), -1);

    const char* unicast = "Transport: RTP/AVP;unicast;client_port=32769-32770;server_port=6970-6971;ssrc=1\r\n";
    EXPECT_EQ(ParseTransportPort(unicast, "server_port="), 6970);
    // "port=" also occurs at the end of client_port= and server_port=; it has to match as a
    // parameter of its own, as in the multicast line below.
    EXPECT_EQ(ParseTransportPort(unicast, "port="), -1);  // not inside client_port=
    const char* multicast = "Transport: RTP/AVP;multicast;destination=224.3.0.1;ttl=1;port=5002-5003\r\n";
    EXPECT_EQ(ParseTransportPort(multicast, "port="), 5002);
    EXPECT_EQ(ParseTransportDestination(multicast), "224.3.0.1");

    int w = 0, h = 0, fps = 0, rate = 0;
    EXPECT_EQ(ParseBanner("RTSP/1.0 200 OK\r\nServer: Velmoracine Rtsp Server V200R001 1920*1080*25*4096\r\n", &w, &h,
                          &fps, &rate),
              1);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    EXPECT_EQ(fps, 25);
    EXPECT_EQ(rate, 4194304);
    // The banner without the version text gives 2 instead of 1, while the four numbers are read
    // the same way. A foreign server gives 0.
    EXPECT_EQ(ParseBanner("\r\nServer: Velmoracine Rtsp Server 704*576*12*512\r\n", &w, &h, &fps, &rate), 2);
    EXPECT_EQ(w, 704);
    EXPECT_EQ(ParseBanner("\r\nServer: GStreamer RTSP server\r\n", &w, &h, &fps, &rate), 0);

    EXPECT_EQ(ParseRelayReply("SYSTEM OK\nchannel:12\nEND\n"), 12);
    // A blank after the colon is accepted, and 0 is a real channel.
    EXPECT_EQ(ParseRelayReply("SYSTEM OK\nchannel: 0\nEND\n"), 0);
    EXPECT_EQ(ParseRelayReply("SYSTEM OK\nchannel:12"), -1);  // no line feed after it
    EXPECT_EQ(ParseRelayReply("SYSTEM FAIL\nchannel:12\n"), -1);
}

TEST(RtspSearches, LiveViewDelay) {
    EXPECT_EQ(DelayForBitRate(4194304), 750);
    EXPECT_EQ(DelayFrames(750, 25), 18);
    EXPECT_EQ(DelayFrames(750, 0), 0);
    // 1000 / 2000 is 0 in whole numbers; the frame time is then taken as 1 ms, and 300 / 1 gives
    // 300.
    EXPECT_EQ(DelayFrames(300, 2000), 300);  // more than 1000 frames/s: no division by zero
}

TEST(RtspUrl, PresentationUrlRules) {
    struct Case {
        int remote, recordId, serverKind, deviceKind;
        unsigned channel;
        const char* hostCopy;
        const char* url;
        int kindAfter;
    };
    // Replay pads the channel to two digits and adds rid only for a record id other than 0; device
    // kind 2 pads to three digits under monitor. A path in hostCopy replaces the channel and
    // leaves serverKind at -1, and a session that comes in with -1 gets neither path nor channel.
    const Case cases[] = {
        {1, 7, 0, 4, 3, "", "rtsp://10.0.0.5:554/replay/03?stime=2024-05-01 08:00:00?rid=7", 2},
        {1, 0, 0, 4, 3, "", "rtsp://10.0.0.5:554/replay/03?stime=2024-05-01 08:00:00", 2},
        {0, 0, 0, 4, 1, "10.0.0.5/a/b", "rtsp://10.0.0.5:554/a/b", -1},
        {0, 0, -1, 4, 1, "10.0.0.5", "rtsp://10.0.0.5:554", -1},
        {0, 0, 0, 2, 12, "10.0.0.5", "rtsp://10.0.0.5:554/monitor/012", 2},
        {0, 0, 0, 4, 12, "10.0.0.5", "rtsp://10.0.0.5:554/12", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ClientSession s;
        std::strcpy(s.host, "10.0.0.5");
        std::strcpy(s.hostCopy, c.hostCopy);
        std::strcpy(s.replayStartTime, "2024-05-01 08:00:00");
        s.remoteReplay = c.remote;
        s.recordId = c.recordId;
        s.serverKind = c.serverKind;
        s.param.deviceKind = uint8_t(c.deviceKind);
        s.param.channel = c.channel;
        EXPECT_EQ(MakePresentationUrl(s), c.url);
        // Building the URL also writes serverKind, so this is read after the call above.
        EXPECT_EQ(s.serverKind.load(), c.kindAfter);
    }
}

TEST(RtspAuth, DigestResponse) {
    // A fixed value, computed for these six inputs. The session tests build their expected lines
    // with this function and rely on it being right.
    EXPECT_EQ(BuildDigestResponse("viewer", "Cams", "pa:ss", "abc123", "DESCRIBE", "rtsp://10.0.0.5:554"),
              "9f1a2a8bf5700a3102eb4354a9d6f012");
    // A missing user gives an empty response instead of a hash over nothing.
    EXPECT_EQ(BuildDigestResponse(nullptr, "Cams", "pa:ss", "abc123", "DESCRIBE", "x"), "");
}

TEST(Rtcp, ReportLayouts) {
    RtcpReport r;
    // Given as a number and written high byte first, as 1, 2, 3, 4.
    r.receiverSsrc = 0x01020304;
    const uint8_t source[4] = {0xAA, 0xBB, 0xCC, 0xDD};
    // Copied as raw bytes, because reportedSsrc is written out in the order in which it lies in
    // memory.
    std::memcpy(&r.reportedSsrc, source, 4);
    r.cumulativeLost = 0xFFFFFF;
    // The cycles form the upper half of the extended sequence number: 00 01 12 34.
    r.cycles = 1;
    r.highestSeq = 0x1234;
    r.jitter = 40;
    r.lsr = 0x11223344;
    // The delay counts in 1/65536 of a second, so this is 3 seconds, 00 03 00 00 on the wire.
    r.dlsr = 3 * 65536;
    uint8_t out[kRtcpReportMax];
    // A receiver report of 32 bytes and a BYE of 8. RTCP length fields count 32-bit words less
    // one: 32 / 4 - 1 = 7 and 8 / 4 - 1 = 1.
    ASSERT_EQ(SerializeReportBye(r, out), 40u);
    const std::vector<uint8_t> bye(out, out + 40);
    EXPECT_EQ(bye, (std::vector<uint8_t>{0x81, 201,  0, 7, 1,    2,    3, 4, 0xAA, 0xBB, 0xCC, 0xDD, 0,    0xFF,
                                         0xFF, 0xFF, 0, 1, 0x12, 0x34, 0, 0, 0,    40,   0x11, 0x22, 0x33, 0x44,
                                         0,    3,    0, 0, 0x81, 203,  0, 1, 1,    2,    3,    4}));
    // SDES: CNAME "PC" -> 4 + 2 + 2 = 8 bytes, padded to 12 (1 to 4 zeros).
    ASSERT_EQ(SerializeReportSdes(r, "PC", out), 32u + 4 + 12);
    EXPECT_EQ(std::vector<uint8_t>(out + 32, out + 48),
              (std::vector<uint8_t>{0x81, 202, 0, 3, 1, 2, 3, 4, 1, 2, 'P', 'C', 0, 0, 0, 0}));
    // "PC1" makes 4 + 2 + 3 = 9 bytes and needs three zeros to reach 12. "PC" got four although 8
    // was already aligned, because at least one zero must end the list.
    ASSERT_EQ(SerializeReportSdes(r, "PC1", out), 32u + 4 + 12);
    EXPECT_EQ(out[32 + 3], 3);
}

TEST(RtpPorts, AllocatorHandsOutOddPortsAndWraps) {
    ResetRtpPortAllocator();
    EXPECT_EQ(AllocateRtpPort(), 32769);
    EXPECT_EQ(AllocateRtpPort(), 32771);
    int last = 0;
    // The odd ports from 32769 to 65533 number 16383, and two are already taken, which leaves
    // 16381.
    for (int i = 0; i < 16381; ++i) last = AllocateRtpPort();
    EXPECT_EQ(last, 65533);
    // After 65533 the next odd port would be 65535, whose RTCP neighbour 65536 does not exist, so
    // the count starts over.
    EXPECT_EQ(AllocateRtpPort(), 32769);
    ResetRtpPortAllocator();
    EXPECT_TRUE(IsMulticastAddress(htonl(0xE0000100)));
    EXPECT_FALSE(IsMulticastAddress(htonl(0xE00000FF)));
}

}  // namespace
