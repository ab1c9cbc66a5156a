// The RTSP session against scripted peers: the requests exactly as sent
// (sequence numbers, URLs, Digest and Basic lines), the answers of Start to
// refusals, what it learns from the SDP and the banner, the back channel, the
// UDP ports it binds and announces, and interleaved data right behind PLAY.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netclient/core/ClientSession.h"
#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/source/RtspSession.h"
#include "netclient/source/RtspText.h"
#include "netclient/source/SdpInfo.h"

using namespace netclient;
using nctest::TcpPeer;

namespace {

// An RTSP peer that answers each request with what the script returns (an
// empty answer sends nothing) and keeps every request.
class ScriptedRtsp {
public:
    using Script = std::function<std::string(const std::string& request, int index)>;
    // The handler given to TcpPeer plays the server side of one conversation: cut one request off
    // the incoming bytes, store it, ask the script, send the answer. The loop ends when a read
    // comes back empty or the script answers "close".
    explicit ScriptedRtsp(Script script)
        : script_(std::move(script)), peer_([this](int fd) {
              // Bytes read past the current request stay here for the next pass, so two requests
              // that arrive in one read are still answered one after the other.
              std::string pending;
              // The index handed to the script counts from 0 in each run of this handler.
              for (int i = 0;; ++i) {
                  // One request (requests sent back to back may arrive together).
                  size_t end;
                  while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
                      const std::string more = TcpPeer::ReadUntil(fd, "\r\n\r\n", 3000);
                      if (more.empty()) return;
                      pending += more;
                  }
                  // find gives the start of the blank line; adding its four bytes puts end just
                  // behind the header block.
                  end += 4;
                  const size_t length = pending.find("Content-Length: ");
                  // A Content-Length found beyond end belongs to a later request waiting in
                  // pending and must not lengthen this one. The 16 skips "Content-Length: "
                  // itself, so a keep-alive with length 7 also takes its "alive\r\n".
                  if (length != std::string::npos && length < end)
                      end += size_t(std::atoi(pending.c_str() + length + 16));
                  const std::string request = pending.substr(0, end);
                  pending.erase(0, end);
                  {
                      // The request is stored before its answer goes out. A client that has read
                      // the reply can therefore count on finding the request in Requests(), which
                      // is why several tests read the list right after Start without waiting. The
                      // lock is let go before the script runs.
                      std::lock_guard<std::mutex> lk(lock_);
                      requests_.push_back(request);
                  }
                  const std::string answer = script_(request, i);
                  if (answer == "close") return;
                  if (!answer.empty()) TcpPeer::Send(fd, answer);
              }
          }) {}
    int Port() const { return peer_.Port(); }
    // Hands out a copy made under the lock, because the handler may append while a test still
    // looks at its list.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lk(lock_);
        return requests_;
    }
    // The requests once at least n have arrived (or 3 s have passed).
    std::vector<std::string> Requests(size_t n) {
        // Takes a fresh locked copy every 10 ms, 300 times at the most. After that it returns the
        // list as it stands, possibly shorter than n. Tests use it after calls that may return
        // before the peer has stored their request.
        for (int i = 0; i < 300 && Requests().size() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Requests();
    }

private:
    Script script_;
    // Guards requests_, which the handler fills and the test reads.
    std::mutex lock_;
    std::vector<std::string> requests_;
    // Must stay the last member: the handler uses script_, lock_ and requests_, so these have to
    // be constructed before the peer and destroyed after it.
    TcpPeer peer_;
};

// Builds a reply with the sequence number echoed. Extra headers must bring their own line ends.
// The two content headers appear only with a body, so Reply("404 Not Found", 2) gives a status
// line, "CSeq: 2" and the blank line.
std::string Reply(const std::string& status, int cseq, const std::string& headers = "", const std::string& body = "") {
    std::string r = "RTSP/1.0 " + status + "\r\nCSeq: " + std::to_string(cseq) + "\r\n" + headers;
    if (!body.empty()) r += "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

// The number behind "CSeq: " (six characters); atoi stops at the line end. A request without the
// header gives -1.
int CSeqOf(const std::string& request) {
    const size_t at = request.find("CSeq: ");
    return at == std::string::npos ? -1 : std::atoi(request.c_str() + at + 6);
}

// Two sections, H.264 as payload 96 and A-law as payload 8, with relative control values. The
// Digest test gets no Server header, so the 640 by 480 it expects has to come out of the
// sprop-parameter-sets here.
const std::string kSdp =
    "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
    "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0IAHpWoKA9puAgICBA=,aM48gA==\r\na=control:trackID=1\r\n"
    "m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\na=control:trackID=2\r\n";

// A plain exchange: DESCRIBE (optionally behind a challenge), two SETUPs, PLAY.
std::string Answer(const std::string& req, const std::string& challenge, const std::string& sdp = kSdp,
                   const std::string& extra = "") {
    const int cseq = CSeqOf(req);
    if (req.rfind("DESCRIBE", 0) == 0) {
        // The presence of an Authorization line is enough to pass; its value is not compared here.
        // Tests that care about the credentials look at the stored requests instead.
        if (!challenge.empty() && req.find("Authorization:") == std::string::npos)
            return Reply("401 Unauthorized", cseq, "WWW-Authenticate: " + challenge + "\r\n");
        return Reply("200 OK", cseq, extra, sdp);
    }
    // Both SETUPs get the same reply. The Session value carries a timeout, which the client has to
    // cut off before sending the id back, and server_port is present although the transport is
    // TCP.
    if (req.rfind("SETUP", 0) == 0)
        return Reply("200 OK", cseq,
                     "Transport: RTP/AVP/TCP;unicast;interleaved=0-1;server_port=6970-6971\r\n"
                     "Session: 3F2A01;timeout=60\r\n");
    if (req.rfind("PLAY", 0) == 0 || req.rfind("TEARDOWN", 0) == 0) return Reply("200 OK", cseq);
    // Other methods, PAUSE and GET_PARAMETER among them, get silence. Pause and KeepAlive are
    // still expected to return true, so they may not depend on a reply.
    return "";
}

// A ClientSession aimed at the local peer. Transport 1 asks for interleaved TCP and 0 for UDP;
// channel 1 becomes the "/1" at the end of the URL. The password holds a colon, the character
// Basic and Digest also use as separator. CRtspSession gets a pointer to s, so the fixture is
// declared first and outlives it.
struct Fixture {
    ClientSession s;
    explicit Fixture(int port, uint16_t transport = 1, const char* user = "viewer", const char* password = "pa:ss") {
        std::strcpy(s.host, "127.0.0.1");
        s.port = port;
        s.param.transport = transport;
        s.param.channel = 1;
        std::strcpy(s.param.user, user);
        std::strcpy(s.param.password, password);
    }
};

// Returns the text from start up to the end of its line, without the line break, or an empty
// string when it does not occur. Tests compare with "" to show that a header is absent.
std::string Line(const std::string& request, const std::string& start) {
    const size_t at = request.find(start);
    if (at == std::string::npos) return "";
    return request.substr(at, request.find("\r\n", at) - at);
}

// Walks one session from DESCRIBE to TEARDOWN. The challenge costs one extra DESCRIBE, so Start
// sends five requests: two DESCRIBEs, two SETUPs and PLAY, numbered 2 to 6.
TEST(RtspSession, DigestExchangeAsSent) {
    ScriptedRtsp peer([](const std::string& r, int) { return Answer(r, "Digest realm=\"Cams\", nonce=\"abc123\""); });
    Fixture f(peer.Port());
    CRtspSession rtsp(&f.s);
    ASSERT_TRUE(rtsp.Open());
    ASSERT_EQ(rtsp.Start(), RtspResult::kOk);
    const std::vector<std::string> r = peer.Requests();
    // An ASSERT, since the lines below index into the list.
    ASSERT_EQ(r.size(), 5u);
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(peer.Port());
    EXPECT_EQ(r[0], "DESCRIBE " + url + "/1 RTSP/1.0\r\nCSeq: 2\r\nAccept: application/sdp\r\n" +
                        "User-Agent: Velmoracine Client\r\n\r\n");
    // The expected hash comes from the same function the client code offers; its value is pinned
    // to a literal in the RtspAuth test of rtsp_text_test.cpp. What is checked here is which
    // method and URL go into it.
    const std::string response =
        BuildDigestResponse("viewer", "Cams", "pa:ss", "abc123", "DESCRIBE", (url + "/1").c_str());
    EXPECT_EQ(r[1], "DESCRIBE " + url + "/1 RTSP/1.0\r\nCSeq: 3\r\nAccept: application/sdp\r\n" +
                        "Authorization: Digest username=\"viewer\", realm=\"Cams\", nonce=\"abc123\", uri=\"" + url +
                        "/1\", response=\"" + response + "\"\r\nUser-Agent: Velmoracine Client\r\n\r\n");
    // Without Content-Base: the presentation URL, "/", the control value.
    EXPECT_EQ(Line(r[2], "SETUP"), "SETUP " + url + "/1/trackID=1 RTSP/1.0");
    EXPECT_EQ(CSeqOf(r[2]), 4);
    // The doubled line break shows that Transport is the last header of the first SETUP.
    EXPECT_NE(r[2].find("Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n"), std::string::npos);
    EXPECT_EQ(Line(r[3], "SETUP"), "SETUP " + url + "/1/trackID=2 RTSP/1.0");
    // From the second SETUP on the id of the first reply is sent, cut at the semicolon:
    // "3F2A01;timeout=60" becomes "3F2A01".
    EXPECT_EQ(Line(r[3], "Session:"), "Session: 3F2A01");
    // PLAY addresses the whole presentation, the base URL with its closing slash, rather than a
    // track.
    EXPECT_EQ(Line(r[4], "PLAY"), "PLAY " + url + "/1/ RTSP/1.0");
    EXPECT_EQ(CSeqOf(r[4]), 6);
    EXPECT_EQ(Line(r[4], "Scale:"), "Scale: 1.000000");
    EXPECT_STREQ(rtsp.SessionId(), "3F2A01");
    // The first number of server_port=6970-6971.
    EXPECT_EQ(rtsp.ServerRtpPort(), 6970);
    EXPECT_EQ(f.s.videoCodec.load(), kVideoH264);
    EXPECT_EQ(f.s.audioCodec.load(), kAudioAlaw);
    EXPECT_EQ(f.s.width.load(), 640);
    EXPECT_EQ(f.s.height.load(), 480);
    EXPECT_EQ(rtsp.SpsText(), "Z0IAHpWoKA9puAgICBA=");

    // Later requests carry the Digest line of their own method and the base URL.
    ASSERT_TRUE(rtsp.Pause(true));
    // The PAUSE before this was not answered, and TEARDOWN has to go out all the same.
    ASSERT_TRUE(rtsp.TearDown());
    // Seven are the five of Start plus PAUSE and TEARDOWN. The wait covers requests that are still
    // on their way to the peer.
    const std::vector<std::string> later = peer.Requests(7);
    const std::string base = url + "/1/";
    EXPECT_NE(later[5].find("response=\"" +
                            BuildDigestResponse("viewer", "Cams", "pa:ss", "abc123", "PAUSE", base.c_str()) + "\""),
              std::string::npos);
    EXPECT_TRUE(later[5].ends_with("User-Agent: Velmoracine Client\r\n\r\n"));
    EXPECT_EQ(Line(later[6], "TEARDOWN"), "TEARDOWN " + base + " RTSP/1.0");
    EXPECT_NE(later[6].find(BuildDigestResponse("viewer", "Cams", "pa:ss", "abc123", "TEARDOWN", base.c_str())),
              std::string::npos);
}

// Basic credentials have to end up inside the header block of each request that carries them,
// whatever other headers it has. Behind the blank line they would count as body.
TEST(RtspSession, BasicLinesSitBeforeTheBlankLine) {
    ScriptedRtsp peer([](const std::string& r, int) { return Answer(r, "Basic realm=\"Cams\""); });
    Fixture f(peer.Port());
    CRtspSession rtsp(&f.s);
    ASSERT_TRUE(rtsp.Open());
    ASSERT_EQ(rtsp.Start(), RtspResult::kOk);
    // The argument is a step, not a factor: -2 goes out as 0.250000, which is 2 to the power -2.
    ASSERT_TRUE(rtsp.SetScale(-2));
    ASSERT_TRUE(rtsp.KeepAlive());
    ASSERT_TRUE(rtsp.TearDown());
    // Five requests from Start, then one each for SetScale, KeepAlive and TearDown.
    const std::vector<std::string> r = peer.Requests(8);
    ASSERT_EQ(r.size(), 8u);
    EXPECT_NE(r[1].find("Authorization: Basic dmlld2VyOnBhOnNz\r\nUser-Agent"), std::string::npos);
    EXPECT_TRUE(r[5].ends_with("Scale: 0.250000\r\nRange: npt=0.000-\r\nAuthorization: Basic dmlld2VyOnBhOnNz\r\n\r\n"))
        << r[5];
    EXPECT_EQ(r[6].find("Authorization"), std::string::npos);  // GET_PARAMETER never carries it
    // The announced length covers "alive" and its line break, 5 + 2 = 7 bytes.
    EXPECT_TRUE(r[6].ends_with("Content-Length: 7\r\n\r\nalive\r\n"));
    EXPECT_TRUE(r[7].ends_with("Authorization: Basic dmlld2VyOnBhOnNz\r\n\r\n"));
}

// Shows how the answer to DESCRIBE turns into a RtspResult. A 401 or 404 has its own result only
// when it answers the request with credentials; a 404 to the first DESCRIBE is plain kFailed.
TEST(RtspSession, StartResults) {
    // Each case: the answer to the first DESCRIBE, and to the authorised one
    // when the first was a challenge. Only the status line decides.
    const std::string challenge = "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n";
    struct Case {
        const char* name;
        std::string first, second;
        RtspResult result;
    };
    // The replies are written out in advance with CSeq 2 and 3, the numbers Start gives its first
    // and second DESCRIBE.
    const Case cases[] = {
        {"401 again", Reply("401 Unauthorized", 2, challenge), Reply("401 Unauthorized", 3), RtspResult::kUnauthorized},
        {"401 with another reason", Reply("401 Unauthorised", 2, challenge), Reply("401 Denied", 3),
         RtspResult::kUnauthorized},
        {"404 to the credentials", Reply("401 Unauthorized", 2, challenge), Reply("404 Not Found", 3),
         RtspResult::kNotFound},
        {"503 naming 404 and 401", Reply("401 Unauthorized", 2, challenge),
         Reply("503 Service Unavailable", 3, "X-Reason: 404 Not Found, 401 Unauthorized\r\n"), RtspResult::kFailed},
        {"404 at once", Reply("404 Not Found", 2), "", RtspResult::kFailed},  // an ordinary failure
        {"200 whose headers say 401", Reply("200 OK", 2, "X-Note: 401 Unauthorized\r\nServer: Cam 401\r\n", kSdp), "",
         RtspResult::kOk},
        {"200 whose body says 401", Reply("200 OK", 2, "", kSdp + "i=401 Unauthorized 404\r\n"), "", RtspResult::kOk},
        {"no status line", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", "", RtspResult::kFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only DESCRIBE is scripted by the case. SETUP and PLAY get the usual answers, so the 200
        // cases run through to kOk. Capturing c by reference works because the peer is gone before
        // the loop moves on.
        ScriptedRtsp peer([&](const std::string& r, int i) {
            if (r.rfind("DESCRIBE", 0) != 0) return Answer(r, "");
            return i == 0 ? c.first : c.second;
        });
        Fixture f(peer.Port());
        CRtspSession rtsp(&f.s);
        ASSERT_TRUE(rtsp.Open());
        EXPECT_EQ(rtsp.Start(), c.result);
    }
    // Nobody listening: a failure to connect.
    Fixture f(nctest::TcpPeer([](int) {}).Port());
    // The TcpPeer above was a temporary, destroyed at the end of that statement, so its port
    // number is left without a listener.
    CRtspSession rtsp(&f.s);
    // Open succeeds even though nobody listens; the failed connection shows up in Start.
    ASSERT_TRUE(rtsp.Open());
    EXPECT_EQ(rtsp.Start(), RtspResult::kFailed);
}

TEST(RtspSession, HostPathStaysAcrossReconnections) {
    // A host text with a path is not cut: the second connection asks for the
    // same presentation as the first.
    ScriptedRtsp peer([](const std::string& r, int) { return Answer(r, ""); });
    Fixture f(peer.Port());
    // Replaces the host set by the fixture. The port has to go between address and path, and the
    // path takes the place of the channel.
    std::strcpy(f.s.host, "127.0.0.1/live/ch1");
    CRtspSession rtsp(&f.s);
    // The same CRtspSession is opened twice with no Close between, as in a reconnection. Whatever
    // the first round changed in the ClientSession would show in the second URL.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_TRUE(rtsp.Open());
        ASSERT_EQ(rtsp.Start(), RtspResult::kOk);
    }
    EXPECT_STREQ(f.s.host, "127.0.0.1/live/ch1");
    const std::string describe = "DESCRIBE rtsp://127.0.0.1:" + std::to_string(peer.Port()) + "/live/ch1 RTSP/1.0";
    int describes = 0;
    // No challenge here, so an attempt makes four requests (DESCRIBE, two SETUPs, PLAY) and two
    // attempts make eight.
    for (const std::string& r : peer.Requests(8)) {
        if (r.rfind("DESCRIBE", 0) != 0) continue;
        ++describes;
        EXPECT_EQ(r.rfind(describe, 0), 0u) << r;
    }
    // Without this count the loop above would also pass if no DESCRIBE had been seen.
    EXPECT_EQ(describes, 2);
}

TEST(RtspSession, LiveStreamsAreJoinedWhereTheyAreReplaysFromTheirStart) {
    // A start position would make a server rewind a stream that other viewers
    // share; a replay asks for the recording from its beginning.
    for (const bool replay : {false, true}) {
        SCOPED_TRACE(replay ? "replay" : "live");
        ScriptedRtsp peer([](const std::string& r, int) { return Answer(r, ""); });
        Fixture f(peer.Port());
        f.s.remoteReplay = replay ? 1 : 0;
        // Set in both rounds, so that the remoteReplay flag alone, and not the presence of a start
        // time, decides about the Range line.
        std::strcpy(f.s.replayStartTime, "2026-01-02 03:04:05");
        CRtspSession rtsp(&f.s);
        ASSERT_TRUE(rtsp.Open());
        ASSERT_EQ(rtsp.Start(), RtspResult::kOk);
        const std::vector<std::string> r = peer.Requests();
        ASSERT_EQ(r.size(), 4u);
        ASSERT_EQ(r[3].rfind("PLAY ", 0), 0u);
        // Even with a start time of 03:04:05 the replay asks for 0.000: the range counts from the
        // beginning of the recording.
        EXPECT_EQ(Line(r[3], "Range:"), replay ? "Range: npt=0.000-" : "") << r[3];
        EXPECT_TRUE(r[3].ends_with("User-Agent: Velmoracine Client\r\n\r\n")) << r[3];
    }
}

TEST(RtspSession, SectionsBannerAndDelay) {
    // An audio section alone, with a relative control value and no video.
    const std::string sdp = "v=0\r\nm=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=control:a\r\n";
    ScriptedRtsp peer([&](const std::string& r, int) {
        return Answer(
            r, "", sdp,
            "Content-Base: rtsp://cam/base/\r\nServer: Velmoracine Rtsp Server V200R001 1920*1080*25*4096\r\n");
    });
    Fixture f(peer.Port());
    // Starts at -1 to let the session work out the delay from the banner; 750 is expected below.
    f.s.displayDelayMs = -1;
    CRtspSession rtsp(&f.s);
    ASSERT_TRUE(rtsp.Open());
    ASSERT_EQ(rtsp.Start(), RtspResult::kOk);
    const std::vector<std::string> r = peer.Requests();
    ASSERT_EQ(r.size(), 3u);  // no video SETUP
    // Content-Base already ends in a slash, so "a" is appended directly, and the address the
    // client connected to plays no part.
    EXPECT_EQ(Line(r[1], "SETUP"), "SETUP rtsp://cam/base/a RTSP/1.0");
    EXPECT_EQ(f.s.serverKind.load(), 1);
    EXPECT_EQ(f.s.width.load(), 1920);
    EXPECT_EQ(f.s.frameRate.load(), 25);
    // The last banner number counts units of 1024: 4096 * 1024 = 4194304.
    EXPECT_EQ(f.s.bitRate.load(), 4194304);
    EXPECT_EQ(f.s.displayDelayMs.load(), 750);
    // At 25 frames a second one frame lasts 40 ms, and 750 / 40 is 18 in whole numbers.
    EXPECT_EQ(f.s.delayFrames.load(), 18);

    // Without an audio section: codec 0xFF and no audio SETUP.
    const std::string videoOnly = "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H265/90000\r\na=control:v\r\n";
    ScriptedRtsp second([&](const std::string& req, int) { return Answer(req, "", videoOnly); });
    Fixture g(second.Port());
    CRtspSession other(&g.s);
    ASSERT_TRUE(other.Open());
    ASSERT_EQ(other.Start(), RtspResult::kOk);
    // DESCRIBE, one SETUP for the video and PLAY.
    EXPECT_EQ(second.Requests().size(), 3u);
    EXPECT_EQ(g.s.audioCodec.load(), kAudioNone);
    EXPECT_EQ(g.s.videoCodec.load(), kVideoH265);
}

// StartBackChannel runs its own DESCRIBE, SETUP and PLAY without a preceding Start. It has to pick
// the sendonly audio section, although another audio section comes first, and leave the codec of
// the live sound alone.
TEST(RtspSession, BackChannel) {
    // The device's live audio first, then the back channel it receives on.
    const std::string sdp =
        "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:v\r\n"
        "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 mpeg4-generic/16000\r\na=control:live\r\na=recvonly\r\n"
        "m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\na=control:back\r\na=sendonly\r\n";
    // The reply assigns channels 4-5 although the SETUP asks for 2-3, so a client that kept its
    // own proposal would be caught.
    ScriptedRtsp peer([&](const std::string& r, int) {
        if (r.rfind("SETUP", 0) == 0)
            return Reply("200 OK", CSeqOf(r),
                         "Transport: RTP/AVP/TCP;unicast;interleaved=4-5\r\nSession: 3F2A01;timeout=60\r\n");
        return Answer(r, "", sdp);
    });
    Fixture f(peer.Port());
    f.s.audioCodec = kAudioAac;  // the live sound's, which its decoder goes on reading
    CRtspSession rtsp(&f.s);
    ASSERT_TRUE(rtsp.Open());
    // -1 stands for no back channel, before the setup and after a refused one.
    EXPECT_EQ(rtsp.BackChannelInterleave(), -1);
    ASSERT_TRUE(rtsp.StartBackChannel());
    EXPECT_EQ(rtsp.BackChannelInterleave(), 4) << "the channel the device's reply names";
    EXPECT_EQ(rtsp.BackChannelCodec(), kAudioAlaw);
    EXPECT_EQ(rtsp.BackChannelPayloadType(), 8);
    // The back channel's A-law is reported by BackChannelCodec and must not overwrite the AAC set
    // above.
    EXPECT_EQ(f.s.audioCodec.load(), kAudioAac);
    ASSERT_TRUE(rtsp.TearDownBackChannel());
    const std::vector<std::string> r = peer.Requests();
    // Three requests from StartBackChannel and one from TearDownBackChannel, numbered 2 to 5.
    ASSERT_EQ(r.size(), 4u);
    const std::string require = "Require: www.onvif.org/ver20/backchannel\r\n";
    EXPECT_NE(r[0].find("Accept: application/sdp\r\n" + require + "User-Agent"), std::string::npos);
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(peer.Port()) + "/1";
    // No session yet: the SETUP carries no Session line.
    EXPECT_EQ(r[1], "SETUP " + url + "/back RTSP/1.0\r\nCSeq: 3\r\n" + require +
                        "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n"
                        "User-Agent: Velmoracine Client\r\n\r\n");
    // Here the URL has no closing slash, unlike the PLAY that Start sends.
    EXPECT_EQ(Line(r[2], "PLAY"), "PLAY " + url + " RTSP/1.0");
    EXPECT_EQ(Line(r[2], "Session:"), "Session: 3F2A01");
    EXPECT_EQ(Line(r[2], "Range:"), "") << "a live stream is joined where it is";
    EXPECT_NE(r[3].find(require + "CSeq: 5"), std::string::npos);

    // Refusals: the ONVIF answer 551, and an SDP without any audio section.
    const std::pair<std::string, std::string> refusals[] = {
        {"551 Option not supported", "v=0\r\n"},
        {"200 OK", "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:v\r\n"},
    };
    // Either refusal must end the attempt after DESCRIBE: one by its status, the other because a
    // 200 offers no audio section to send to.
    for (const auto& [status, body] : refusals) {
        ScriptedRtsp refusing(
            [&](const std::string& req, int) { return Reply(status.c_str(), CSeqOf(req), "", body); });
        Fixture g(refusing.Port());
        CRtspSession other(&g.s);
        ASSERT_TRUE(other.Open());
        EXPECT_FALSE(other.StartBackChannel()) << status << " " << body;
        EXPECT_EQ(other.BackChannelInterleave(), -1);
        EXPECT_EQ(refusing.Requests().size(), 1u) << "nothing set up";
    }
}

TEST(RtspSession, InterleavedDataRightBehindPlay) {
    ScriptedRtsp peer([](const std::string& r, int) {
        // The frames below are built with explicit lengths, 4 + 3 = 7 and 4 + 2 = 6, because their
        // zero bytes would otherwise end the string. The literals are split since "\x03abc" would
        // read the letters as further hex digits.
        std::string answer = Answer(r, "");
        // The first frames travel in the same segment as the PLAY reply.
        if (r.rfind("PLAY", 0) == 0)
            answer += std::string(
                          "$\x00\x00\x03"
                          "abc",
                          7) +
                      "RTSP/1.0 200 OK\r\n\r\n" +
                      std::string(
                          "$\x02\x00\x02"
                          "xy",
                          6);
        return answer;
    });
    Fixture f(peer.Port());
    CRtspSession rtsp(&f.s);
    ASSERT_TRUE(rtsp.Open());
    ASSERT_EQ(rtsp.Start(), RtspResult::kOk);
    uint8_t packet[64];
    size_t n = 0;
    // The bytes that came in together with the PLAY reply must still be there for the frame
    // reader. The result is the channel, 0, and n the payload length without the four header
    // bytes.
    EXPECT_EQ(rtsp.ReadInterleaved(packet, sizeof packet, &n), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(packet), n), "abc");
    // The RTSP reply between the frames is reported as text, and the next call goes on with the
    // frame behind it.
    EXPECT_EQ(rtsp.ReadInterleaved(packet, sizeof packet, &n), kInterleavedText);
    EXPECT_EQ(rtsp.ReadInterleaved(packet, sizeof packet, &n), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(packet), n), "xy");
}

// A line break in the user name would end its header line and start another one. Start has to give
// up with kFailed after the challenge.
TEST(RtspSession, CredentialsWithLineBreaksAreNotSent) {
    ScriptedRtsp peer([](const std::string& r, int) { return Answer(r, "Basic realm=\"x\""); });
    Fixture f(peer.Port(), 1, "viewer\r\nX-Evil: 1");
    CRtspSession rtsp(&f.s);
    ASSERT_TRUE(rtsp.Open());
    EXPECT_EQ(rtsp.Start(), RtspResult::kFailed);
    for (const std::string& r : peer.Requests()) EXPECT_EQ(r.find("X-Evil"), std::string::npos);
}

TEST(RtspSession, UdpTracksBindAndAnnounceTheirPorts) {
    // Puts the allocator back to 32769, so the first port it tries is the one occupied below.
    ResetRtpPortAllocator();
    // 32769 is busy: the track takes the next pair. Another test process
    // may hold it already, which makes it just as busy.
    const int busy = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(32769);
    if (::bind(busy, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ASSERT_EQ(errno, EADDRINUSE);
    }
    ScriptedRtsp peer([](const std::string& r, int) {
        const int cseq = CSeqOf(r);
        // The reply names client ports 1-2, which the client did not ask for; the track must keep
        // the ports it has bound. Leaving out interleaved= is right for UDP.
        if (r.rfind("SETUP", 0) == 0)
            return Reply("200 OK", cseq,
                         "Transport: RTP/AVP;unicast;client_port=1-2;server_port=7000-7001\r\n" +
                             std::string("Session: S1\r\n"));
        return Answer(r, "");
    });
    Fixture f(peer.Port(), 0);
    CRtspSession rtsp(&f.s);
    ASSERT_TRUE(rtsp.Open());
    ASSERT_EQ(rtsp.Start(), RtspResult::kOk);
    // Other test processes take ports of their own: the pairs are the next free ones.
    const int video = rtsp.Track(0).rtpPort, audio = rtsp.Track(1).rtpPort;
    // RTP takes the odd port and RTCP the even one after it. With 32769 occupied the first
    // possible pair is 32771-32772.
    EXPECT_TRUE(video > 32769 && video % 2 == 1) << video;
    EXPECT_GT(audio, video);
    EXPECT_EQ(rtsp.Track(0).rtcpPort, video + 1);
    const std::vector<std::string> r = peer.Requests();
    EXPECT_NE(r[1].find("Transport: RTP/AVP;unicast;client_port=" + std::to_string(video) + "-" +
                        std::to_string(video + 1) + "\r\n\r\n"),
              std::string::npos);
    EXPECT_NE(r[2].find("client_port=" + std::to_string(audio) + "-" + std::to_string(audio + 1) + "\r\n"),
              std::string::npos);
    // The server address is kept in network byte order, ready for the socket calls, hence ntohs.
    EXPECT_EQ(ntohs(rtsp.Track(0).serverRtp.sin_port), 7000);
    EXPECT_FALSE(rtsp.Track(0).multicast);
    ::close(busy);
    // Close must release the track sockets and mark them with -1.
    rtsp.Close();
    EXPECT_EQ(rtsp.Track(0).rtpSocket, -1);
    // The allocator's position outlives the session, so it is put back for later tests in the same
    // process.
    ResetRtpPortAllocator();
}

TEST(RtspSession, RelayQuery) {
    struct Case {
        const char* reply;
        int channel;
    };
    // A channel number counts only once its line feed has arrived: "channel:12" at the end of the
    // data may be the start of a longer number and gives -1. Channel 0 is a valid answer, so
    // failure needs a negative value.
    for (const Case c : {Case{"SYSTEM OK\nchannel:12\nEND\n", 12}, Case{"SYSTEM OK\nchannel:0\n", 0},
                         Case{"SYSTEM OK\nchannel:12", -1}, Case{"", -1}}) {
        std::string got;
        TcpPeer relay([&](int fd) {
            // Filled before the relay answers, so the text is complete when the query returns.
            got = TcpPeer::ReadUntil(fd, "END\n", 3000);
            TcpPeer::Send(fd, c.reply);
        });
        Fixture f(relay.Port());
        f.s.relayChannel = 7;
        CRtspSession rtsp(&f.s);
        // No Open is needed first. The query asks for relayChannel 7 and returns the number from
        // the reply.
        EXPECT_EQ(rtsp.QueryRelayChannel(), c.channel) << c.reply;
        EXPECT_EQ(got, "SYSTEM QUERY KEY\nchannel:7\nEND\n");
    }
}

}  // namespace
