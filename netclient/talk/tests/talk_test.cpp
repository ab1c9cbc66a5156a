// Talk and broadcast: microphone frames from a WAV file through SDL's disk
// driver, encoded and sent to the door-station simulator (or a scripted
// recorder), or over the RTSP back channel to GStreamer's ONVIF server; the
// received payloads decoded with ffmpeg and compared with the original; the
// requests, the replies and the device frames' bounds.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "netclient/core/ClientSession.h"
#include "netclient/core/Library.h"
#include "netclient/core/Notify.h"
#include "netclient/api/SessionSource.h"
#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/talk/Talk2VS.h"
#include "netclient/talk/TalkWire.h"
#include "platform/media/wave_file.h"
#include "socket/tests/TestSupport.h"
#include "tools/doorsim/DoorStation.h"
#include "tests/support/TestPaths.h"

using namespace netclient;
using namespace netclient::talk;
using namespace nctest;
using namespace std::chrono_literals;

namespace {
const bool diskDriver = [] {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    return true;
}();

// The best signal-to-noise ratio (dB) of `decoded` (at `rate`) against
// `want` over the offsets of its first 2 s, after the capture's first 16 frames
// of 20 ms. Those are the capture's start: it runs from the talk's start,
// and a sender that began reading late (its thread held off the cores)
// finds the first frames kept and the newest overwritten, a gap after them
// (the capture's queue of 16 frames); the codecs' delay is in there too.
double BestSnr(const std::vector<int16_t>& want, const std::vector<int16_t>& decoded, int rate) {
    const size_t skip = size_t(rate) * 16 / 50;
    if (decoded.size() < skip) return 0;
    const std::vector<int16_t> got(decoded.begin() + std::ptrdiff_t(skip), decoded.end());
    const size_t window = std::min<size_t>(got.size(), 2000);
    if (window < 400) return 0;
    double best = -100;
    size_t bestOffset = 0;
    for (size_t off = 0; off <= size_t(rate) * 2 && off + window <= want.size(); ++off) {
        double sig = 0, noise = 0;
        for (size_t i = 0; i < window; ++i) {
            const double w = want[off + i], d = w - got[i];
            sig += w * w;
            noise += d * d;
        }
        const double snr = 10 * std::log10(sig / std::max(noise, 1.0));
        if (snr > best) best = snr, bestOffset = off;
    }
    // Over everything that overlaps at that offset.
    double sig = 0, noise = 0;
    for (size_t i = 0; i < got.size() && bestOffset + i < want.size(); ++i) {
        const double w = want[bestOffset + i], d = w - got[i];
        sig += w * w;
        noise += d * d;
    }
    return 10 * std::log10(sig / std::max(noise, 1.0));
}

// The payloads of the text protocol's media messages; with codecFrames, each
// message's codec frame header is checked and taken off.
::testing::AssertionResult MediaPayloads(const std::string& wire, bool codecFrames, std::vector<uint8_t>* out) {
    size_t at = 0, messages = 0;
    while (at + 8 <= wire.size()) {
        uint32_t length;
        std::memcpy(&length, wire.data() + at, 4);
        if (at + 8 + length > wire.size()) break;  // the last one cut by the stop
        const auto* frame = reinterpret_cast<const uint8_t*>(wire.data() + at + 8);
        if (codecFrames) {
            const size_t words = frame[2] | (frame[3] << 8);
            if (frame[0] != 0 || frame[1] != 1 || (words + 2) * 2 != length)
                return ::testing::AssertionFailure() << "codec frame header of message " << messages;
            out->insert(out->end(), frame + 4, frame + length);
        } else {
            out->insert(out->end(), frame, frame + length);
        }
        at += 8 + length;
        ++messages;
    }
    if (messages < 20) return ::testing::AssertionFailure() << "only " << messages << " messages";
    return ::testing::AssertionSuccess();
}

class Talk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        // A sweep: no two frames alike, so a lost or repeated frame shows.
        for (int rate : {8000, 16000}) {
            const std::string wav = Path("mic" + std::to_string(rate) + ".wav");
            ok_ = ok_ && Ffmpeg("-f lavfi -i \"aevalsrc=0.3*sin(2*PI*(200+500*t)*t):s=" + std::to_string(rate) +
                                ":d=4\" -ac 1 -c:a pcm_s16le " + wav);
            const auto image = ReadBytes(wav);
            kdx::media::WaveImage w;
            ok_ =
                ok_ && kdx::media::ParseWave(image.data(), image.size(), &w) && w.format.nSamplesPerSec == DWORD(rate);
            if (!ok_) return;
            WriteBytes(Path("mic" + std::to_string(rate) + ".raw"), w.samples, w.bytes);
            (rate == 8000 ? narrow_ : wide_) = Samples(std::vector<uint8_t>(w.samples, w.samples + w.bytes));
        }
    }
    static void TearDownTestSuite() { delete dir_; }
    static std::string Path(const std::string& name) { return (dir_->path / name).string(); }
    // The microphone of the next capture opened at that rate.
    static void Microphone(int rate) {
        setenv("SDL_DISKAUDIOFILEIN", Path("mic" + std::to_string(rate) + ".raw").c_str(), 1);
    }
    // Decodes coded bytes with ffmpeg; empty when it fails.
    static std::vector<int16_t> Decode(const std::vector<uint8_t>& coded, const std::string& format) {
        const std::string in = Path("coded.bin"), out = Path("decoded.pcm");
        if (!WriteBytes(in, coded.data(), coded.size())) return {};
        if (!Ffmpeg(format + " -i " + in + " -f s16le -ac 1 " + out)) return {};
        return Samples(ReadBytes(out));
    }
    static void Live(ClientSession& s, int port, int kind) {
        std::strcpy(s.host, "127.0.0.1");
        s.port = port;
        s.state = kStateStreaming;
        s.serverKind = kind;
    }

    static inline TempDir* dir_ = nullptr;
    static inline bool ok_ = true;
    static inline std::vector<int16_t> narrow_, wide_;
};

// ---- requests, replies and frames -------------------------------------------------------------

// The library's log in a folder of its own while the object lives: talk
// reports its failures nowhere else.
class CapturedLog {
public:
    CapturedLog() {
        CloseLibraryLog();
        setenv("KDX_HOME", dir_.str().c_str(), 1);
        ok_ = OpenLibraryLog();
    }
    ~CapturedLog() {
        CloseLibraryLog();
        unsetenv("KDX_HOME");
    }
    bool Has(const std::string& text) const {
        return ok_ && readAll(dir_.path / "log" / "net_client.log").find(text) != std::string::npos;
    }

private:
    TempDir dir_;
    bool ok_ = false;
};

TEST(TalkWire, RequestsAndTheRepliesTheyAccept) {
    EXPECT_EQ(TalkRequest(3, kKindBanner), "CMD:TALK MCTP/1.0 CS\n@3@2@\nEND\n");
    EXPECT_EQ(TalkRequest(3, 0), "CMD:TALK MCTP/1.0 CS\n@3@16@\nEND\n");
    EXPECT_EQ(BroadcastRequest(0, true), "CMD:BROADCAST MCTP/1.0 CS\n@0@2@1@\nEND\n");

    struct Case {
        const char* reply;
        bool accepted, receive;
        int codec;
    } talk[] = {
        {"CMD:TALK MCTP/1.0 SC\n@0@1@\n", true, false, -1},
        {"CMD:TALK MCTP/1.0 SC\n@1@1@4@\n", true, true, 4},
        {"CMD:TALK MCTP/1.0 SC\n@1@0@\n", false, false, -1},
        {"CMD:TALK MCTP/1.0 SC\n@0@1@\nEND\n", false, false, -1},  // three lines
        {"CMD:HELLO MCTP/1.0 SC\n@0@1@\n", false, false, -1},
        {"CMD:TALK MCTP/1.0 SC\n@1@\n", false, false, -1},
        {"CMD:TALK MCTP/1.0 SC\n", false, false, -1},
    };
    for (const Case& c : talk) {
        const TalkAnswer a = ReadTalkReply(c.reply);
        EXPECT_EQ(a.accepted, c.accepted) << c.reply;
        if (!c.accepted) continue;
        EXPECT_EQ(a.receive, c.receive) << c.reply;
        EXPECT_EQ(a.codec, c.codec) << c.reply;
    }
    EXPECT_FALSE(ReadTalkReply(nullptr).accepted);

    const std::pair<const char*, bool> broadcast[] = {
        {"CMD:BROADCAST MCTP/1.0 SC\n@0@1@0@\n", true},       {"CMD:TALK MCTP/1.0 SC\n@0@1@0@\n", true},
        {"CMD:BROADCAST MCTP/1.0 SC\n@0@1@\n", false},        {"CMD:BROADCAST MCTP/1.0 SC\n@0@2@0@\n", false},
        {"CMD:BROADCAST MCTP/1.0 SC\n@0@1@0@\nEND\n", false},
    };
    for (const auto& [reply, ok] : broadcast) EXPECT_EQ(ReadBroadcastReply(reply), ok) << reply;

    for (const auto& [answer, ok] : std::vector<std::pair<const char*, bool>>{
             {"0", true}, {"x", true}, {"00\n", true}, {"5", false}, {"-1", false}, {"12ok", false}})
        EXPECT_EQ(NqTalkAccepted(answer), ok) << answer;
    std::array<char, 200> block;
    ASSERT_TRUE(NqTalkLogin("admin", "pw", &block));
    const std::string text(block.data());
    EXPECT_EQ(text.rfind("nq_talk&", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 4), "&end");
    EXPECT_TRUE(std::all_of(block.begin() + long(text.size()), block.end(), [](char ch) { return ch == 0; }));
    EXPECT_FALSE(NqTalkLogin(std::string(150, 'u').c_str(), "pw", &block)) << "a login that does not fit";
}

TEST(TalkWire, MessagesAndTheBoundOnDeviceFrames) {
    const uint8_t frame[6] = {0, 1, 1, 0, 0xAA, 0xBB};
    uint8_t out[32];
    ASSERT_EQ(MediaMessage(frame, 6, 0x01020304, out, sizeof out), 14u);
    const uint8_t head[8] = {6, 0, 0, 0, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(out, head, 8), 0);
    EXPECT_EQ(std::memcmp(out + 8, frame, 6), 0);
    EXPECT_EQ(MediaMessage(frame, 6, 0, out, 13), 0u) << "no room";
    std::vector<uint8_t> big(1100);
    EXPECT_EQ(MediaMessage(big.data(), big.size(), 0, big.data(), big.size()), 0u) << "beyond the length field";

    struct Case {
        uint8_t header[4];
        int payload;
    } cases[] = {
        {{0, 1, 80, 0}, 160},       {{1, 1, 80, 0}, 160},
        {{0, 0, 80, 0}, 160},       {{1, 0, 80, 0}, 0},        // no payload follows this kind of header
        {{0, 1, 0, 0}, -1},                                    // announces nothing: the read that follows fails
        {{0, 1, 0xFF, 0xFF}, -1},                              // negative
        {{0, 1, 0xFE, 0x04}, 2556}, {{0, 1, 0xFF, 0x04}, -1},  // beyond the receive buffer
    };
    for (const Case& c : cases) EXPECT_EQ(DevicePayloadBytes(c.header), c.payload) << int(c.header[2]);
}

TEST(TalkWire, BackChannelRtp) {
    const uint8_t payload[3] = {0xD5, 0x55, 0x7F};
    uint8_t out[32];
    ASSERT_EQ(BackChannelMessage(2, 8, 0x0102, 0xA1B2C3D4, payload, 3, out, sizeof out), 19u);
    const uint8_t head[16] = {'$', 2, 0, 15, 0x80, 0x88, 1, 2, 0, 0, 0, 0, 0xA1, 0xB2, 0xC3, 0xD4};
    EXPECT_EQ(std::memcmp(out, head, 16), 0);
    EXPECT_EQ(std::memcmp(out + 16, payload, 3), 0);
    EXPECT_EQ(BackChannelMessage(2, 0, 0, 0, payload, 3, out, 18), 0u) << "no room";

    const std::pair<int, int> codecs[] = {{1, kCodecALaw}, {2, kCodecULaw}, {9, kCodecG722}, {8, 0}, {6, 0}, {0xFF, 0}};
    for (const auto& [session, talk] : codecs) EXPECT_EQ(BackChannelTalkCodec(session), talk) << session;
}

// ---- talk against the simulator --------------------------------------------------------------------

TEST_F(Talk, EveryCodecReachesTheStationAndDecodesToTheMicrophone) {
    ASSERT_TRUE(ok_);
    struct Case {
        int kind, stationCodec;
        const char* request;  // second line
        int rate;
        bool codecFrames;
        const char* ffmpegInput;
        double minSnr;
    } cases[] = {
        {kKindBanner, kCodecALaw, "@0@2@", 8000, true, "-f alaw -ar 8000 -ac 1", 30},
        {kKindBanner, 0, "@0@2@", 8000, true, "-f mulaw -ar 8000 -ac 1", 30},  // u-law unless told
        {0, 0, "@0@16@", 8000, true, "-f g726le -code_size 4 -sample_rate 8000", 18},
        {kKindBanner, kCodecG722, "@0@2@", 16000, false, "-f g722", 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ffmpegInput);
        doorsim::StationConfig config;
        config.talkCodec = c.stationCodec;
        doorsim::Station station(config);
        ASSERT_TRUE(station.Start());
        Microphone(c.rate);
        ClientSession s;
        Live(s, station.MctpPort(), c.kind);
        auto talk = FindTalkMaker()(s);
        ASSERT_TRUE(talk);
        ASSERT_EQ(talk->Start(), 1);
        ASSERT_TRUE(WaitUntil([&] { return station.TalkReceived().size() > 60 * 8 + 40 * 160; }));
        talk.reset();
        ASSERT_EQ(station.TalkCommands().size(), 1u);
        EXPECT_NE(station.TalkCommands()[0].find(std::string("\n") + c.request + "\nEND\n"), std::string::npos)
            << station.TalkCommands()[0];
        std::vector<uint8_t> coded;
        ASSERT_TRUE(MediaPayloads(station.TalkReceived(), c.codecFrames, &coded));
        const auto decoded = Decode(coded, c.ffmpegInput);
        ASSERT_GT(decoded.size(), 40u * 160);
        const auto& want = c.rate == 8000 ? narrow_ : wide_;
        EXPECT_GE(BestSnr(want, decoded, c.rate), c.minSnr);
    }
}

TEST_F(Talk, RefusedNotStreamingAndDeviceAudioBack) {
    ASSERT_TRUE(ok_);
    Microphone(8000);
    {
        // Refused: asked once, nothing sent, asked again only after 10 s; the log says why.
        CapturedLog log;
        doorsim::StationConfig config;
        config.talkAccept = false;
        doorsim::Station station(config);
        ASSERT_TRUE(station.Start());
        ClientSession s;
        Live(s, station.MctpPort(), kKindBanner);
        auto talk = FindTalkMaker()(s);
        ASSERT_EQ(talk->Start(), 1);
        ASSERT_TRUE(WaitUntil([&] { return station.Counter("talk") == 1; }));
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(station.Counter("talk"), 1);
        EXPECT_TRUE(station.TalkReceived().empty());
        EXPECT_TRUE(log.Has(": the device refused (")) << "a refusal left unlogged";
    }
    {
        // The stream is not up: nobody is asked until it is.
        CapturedLog log;
        doorsim::Station station(doorsim::StationConfig{});
        ASSERT_TRUE(station.Start());
        ClientSession s;
        Live(s, station.MctpPort(), kKindBanner);
        s.state = kStateConnecting;
        CTalk2VS talk(s);
        EXPECT_EQ(talk.Handshake(), 0);
        ASSERT_EQ(talk.Start(), 1);
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(station.Counter("talk"), 0);
        EXPECT_TRUE(log.Has("the stream is not up (state 1); asked again in 10 s"));
    }
    {
        // A device that announces audio back: its frames are read and
        // dropped while the talk goes on; a frame header announcing nothing
        // ends that connection and the talk connects again.
        doorsim::StationConfig config;
        std::string frame("\x00\x01\x50\x00", 4);
        frame += std::string(160, '\x55');
        for (int i = 0; i < 5; ++i) config.talkAudio += frame;
        config.talkAudio += std::string("\x00\x01\x00\x00", 4);
        doorsim::Station station(config);
        ASSERT_TRUE(station.Start());
        ClientSession s;
        Live(s, station.MctpPort(), kKindBanner);
        s.param.channel = 1;  // the station answers with the channel: audio back
        CTalk2VS talk(s);
        ASSERT_EQ(talk.Handshake(), 1);
        EXPECT_TRUE(talk.Receives());
        ASSERT_EQ(talk.Start(), 1);
        EXPECT_TRUE(WaitUntil([&] { return station.Counter("talk") >= 3; }))
            << "the bad frame header did not end the connection";
    }
}

// A source that reports its stream up as soon as it starts.
class StreamingSource : public ISessionSource {
public:
    explicit StreamingSource(ClientSession& s) : s_(s) {}
    int Open() override { return 1; }
    int Start() override {
        s_.state = kStateStreaming;
        return 0;
    }
    int Stop() override { return 1; }
    void Close() override {}
    int IsRecording() override { return 0; }
    int StartRecord() override { return 0; }
    int StopRecord() override { return 0; }
    int IsAlarmRecording() override { return 0; }
    int StartAlarmRecord() override { return 0; }
    int StopAlarmRecord() override { return 0; }
    void SetRecordFlag(uint32_t) override {}
    bool OverlayRecording() const override { return false; }
    bool OverlayAlarmOut() const override { return false; }

private:
    ClientSession& s_;
};

TEST_F(Talk, TheSessionExportsStartAndEndATalk) {
    ASSERT_TRUE(ok_);
    Microphone(8000);
    const SourceMaker library = FindSourceMaker(SourceClass::kRtspTcp);
    RegisterSourceMaker(SourceClass::kRtspTcp, [](ClientSession& s, CIConduit*, CIConduit*) {
        return std::unique_ptr<ISessionSource>(std::make_unique<StreamingSource>(s));
    });
    ASSERT_EQ(NQNET_Startup(0, 0, nullptr, 0), 1);
    doorsim::Station station(doorsim::StationConfig{});
    ASSERT_TRUE(station.Start());
    ClientParam p{};
    p.transport = 1;
    p.channel = 0;
    std::snprintf(p.address, sizeof p.address, "127.0.0.1:%d", station.MctpPort());
    NQNET_HANDLE h = NQNET_ClientStart(&p);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(NQNET_ClientIsTalking(h), 0);
    ASSERT_EQ(NQNET_ClientStartTalk(h), 1);
    EXPECT_EQ(NQNET_ClientIsTalking(h), 1);
    ASSERT_TRUE(WaitUntil([&] { return station.TalkReceived().size() > 20 * (8 + 84); }));
    EXPECT_EQ(station.TalkCommands()[0], "CMD:TALK MCTP/1.0 CS\n@0@16@\nEND\n") << "G.726 for this device";
    std::vector<uint8_t> coded;
    EXPECT_TRUE(MediaPayloads(station.TalkReceived(), true, &coded));
    NQNET_ClientStopTalk(h);
    EXPECT_EQ(NQNET_ClientIsTalking(h), 0);
    ASSERT_EQ(NQNET_ClientStartTalk(h), 1);
    NQNET_ClientStop(h);  // ends the talk with the session
    NQNET_Cleanup();
    RegisterSourceMaker(SourceClass::kRtspTcp, library);
}

// ---- the recorder's nq_talk --------------------------------------------------------------------------

TEST_F(Talk, RecorderHandshakeAndBarePayloads) {
    ASSERT_TRUE(ok_);
    struct Case {
        const char *first, *second;
        int accepted;
    } cases[] = {{"ok", "0", 1}, {"no", "0", 0}, {"ok", "5", 0}, {"ok", "none", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " " + c.second);
        std::string login, channel;
        TcpPeer peer([&](int fd) {
            login = TcpPeer::ReadUntil(fd, "&end");
            TcpPeer::Send(fd, c.first);
            channel = TcpPeer::ReadUntil(fd, "3", 2000);
            TcpPeer::Send(fd, c.second);
        });
        ClientSession s;
        Live(s, peer.Port(), kKindRecorder);
        s.param.channel = 31;  // channel 3, stream 1
        std::strcpy(s.param.user, "admin");
        CTalk2VS talk(s);
        EXPECT_EQ(talk.Handshake(), c.accepted);
        if (std::string(c.first) == "ok") {
            EXPECT_EQ(channel, "3");
        }
        EXPECT_EQ(login.rfind("nq_talk&", 0), 0u);
    }

    // Accepted: u-law payloads without any framing.
    std::mutex mu;
    std::string wire;
    TcpPeer peer([&](int fd) {
        TcpPeer::ReadUntil(fd, "&end");
        TcpPeer::Send(fd, "ok");
        TcpPeer::ReadUntil(fd, "0", 2000);
        TcpPeer::Send(fd, "0");
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            char buf[4096];
            if (poll(&p, 1, 2000) <= 0) return;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            std::lock_guard lk(mu);
            wire.append(buf, size_t(n));
        }
    });
    Microphone(8000);
    ClientSession s;
    Live(s, peer.Port(), kKindRecorder);
    CTalk2VS talk(s);
    ASSERT_EQ(talk.Start(), 1);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lk(mu);
        return wire.size() >= 50 * 160;
    }));
    talk.Stop();
    std::lock_guard lk(mu);
    const auto decoded = Decode(std::vector<uint8_t>(wire.begin(), wire.end()), "-f mulaw -ar 8000 -ac 1");
    EXPECT_GE(BestSnr(narrow_, decoded, 8000), 30);
}

// ---- the RTSP back channel ------------------------------------------------------------------------

// GStreamer's ONVIF RTSP server (backchannel_server.py), ended when the object goes.
class BackChannelPeer {
public:
    BackChannelPeer(const std::string& codec, const std::string& out, int port = 0) {
        ok_ = proc_.Start({sockwire_test::Python(), kdx_test::TestDir() + "/tests/backchannel_server.py", "--port",
                           std::to_string(port), "--codec", codec, "--out", out});
        std::string line;
        ok_ = ok_ && proc_.WaitFor("READY ", 20000, &line);
        if (ok_) port_ = std::atoi(line.substr(line.find("READY ") + 6).c_str());
    }
    bool Ok() const { return ok_ && port_ > 0; }
    int Port() const { return port_; }
    // Connections it has taken.
    int Clients() {
        const std::string& out = proc_.Output();
        int n = 0;
        for (size_t at = out.find("CLIENT"); at != std::string::npos; at = out.find("CLIENT", at + 1)) ++n;
        return n;
    }

private:
    sockwire_test::Process proc_;
    bool ok_ = false;
    int port_ = 0;
};

size_t FileSize(const std::string& path) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(path, ec);
    return ec ? 0 : size_t(n);
}

// Starts a talk (start) until the peer has written bytes to file. GStreamer's
// ONVIF server, on a loaded machine, now and then takes nothing at all from a
// back channel it has just set up and played (our sender runs on, the server
// writes nothing and never recovers): such a talk is stopped and started once
// more. A talk whose bytes begin and then stop is not retried.
bool TalkReaches(const std::string& file, size_t bytes, const std::function<bool()>& start,
                 const std::function<void()>& stop) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!start()) return false;
        if (WaitUntil([&] { return FileSize(file) >= bytes; }, 15s)) return true;
        if (FileSize(file) > 0) return false;
        stop();
    }
    return false;
}

void LiveWithPath(ClientSession& s, int port) {
    std::strcpy(s.host, "127.0.0.1");
    std::strcpy(s.path, "/talk");
    s.port = port;
    s.param.transport = 1;
    s.state = kStateStreaming;
    s.serverKind = kKindOwnPath;
}

TEST_F(Talk, EveryBackChannelCodecReachesGStreamerAndDecodesToTheMicrophone) {
    ASSERT_TRUE(ok_);
    struct Case {
        const char* codec;
        int talkCodec, rate;
        const char* ffmpegInput;
        double minSnr;
    } cases[] = {
        {"pcmu", kCodecULaw, 8000, "-f mulaw -ar 8000 -ac 1", 30},
        {"pcma", kCodecALaw, 8000, "-f alaw -ar 8000 -ac 1", 30},
        {"g722", kCodecG722, 16000, "-f g722", 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        const std::string received = Path(std::string("back-") + c.codec + ".bin");
        BackChannelPeer peer(c.codec, received);
        ASSERT_TRUE(peer.Ok());
        Microphone(c.rate);
        ClientSession s;
        LiveWithPath(s, peer.Port());
        EXPECT_EQ(CTalk2VS(s).Handshake(), 1) << "no talk connection to make";
        std::unique_ptr<CTalk2VS> talk;
        // 50 frames of 20 ms: 8,000 payload bytes for each codec.
        ASSERT_TRUE(TalkReaches(
            received, 50 * 160,
            [&] {
                talk = std::make_unique<CTalk2VS>(s);
                return talk->Start() == 1;
            },
            [&] { talk.reset(); }))
            << peer.Clients() << " connections, " << FileSize(received) << " bytes";
        const int connections = peer.Clients();
        talk->Stop();
        EXPECT_EQ(talk->TalkCodec(), c.talkCodec);
        EXPECT_EQ(peer.Clients(), connections) << "one connection for each talk, none for the handshake";
        const auto bytes = ReadBytes(received);
        const auto decoded = Decode(bytes, c.ffmpegInput);
        ASSERT_GT(decoded.size(), 40u * 160);
        EXPECT_GE(BestSnr(c.rate == 8000 ? narrow_ : wide_, decoded, c.rate), c.minSnr);
    }
}

TEST_F(Talk, BackChannelRefusedAndTheDeviceGoneAreAskedAgain) {
    ASSERT_TRUE(ok_);
    Microphone(8000);
    {
        // No back channel (the ONVIF answer 551): refused, asked again after 10 s.
        CapturedLog log;
        BackChannelPeer peer("none", "/dev/null");
        ASSERT_TRUE(peer.Ok());
        ClientSession s;
        LiveWithPath(s, peer.Port());
        CTalk2VS talk(s);
        ASSERT_EQ(talk.Start(), 1);
        ASSERT_TRUE(WaitUntil([&] { return peer.Clients() == 1; }));
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(peer.Clients(), 1) << "a refusal waits before asking again";
        EXPECT_TRUE(log.Has("RTSP back channel: DESCRIBE of rtsp://127.0.0.1:")) << "a refusal left unlogged";
        EXPECT_TRUE(WaitUntil([&] { return peer.Clients() == 2; }, 15s));
    }
    {
        // The device goes away mid-talk: the talk sets the back channel up
        // again once a device listens there again.
        const std::string first = Path("gone-1.bin"), second = Path("gone-2.bin");
        auto peer = std::make_unique<BackChannelPeer>("pcmu", first);
        ASSERT_TRUE(peer->Ok());
        const int port = peer->Port();
        ClientSession s;
        LiveWithPath(s, port);
        std::unique_ptr<CTalk2VS> talk;
        ASSERT_TRUE(TalkReaches(
            first, 20 * 160,
            [&] {
                talk = std::make_unique<CTalk2VS>(s);
                return talk->Start() == 1;
            },
            [&] { talk.reset(); }));
        peer.reset();
        peer = std::make_unique<BackChannelPeer>("pcmu", second, port);
        ASSERT_TRUE(peer->Ok());
        // The talk asks the new server: the talk thread is still there.
        EXPECT_TRUE(WaitUntil([&] { return peer->Clients() >= 1; }, 20s));
    }
}

TEST_F(Talk, ALiveSessionsTalkReachesItsBackChannelThroughTheExports) {
    // The library's own RTSP source plays the station's live sound (u-law);
    // the talk goes to its A-law back channel on a connection of its own.
    ASSERT_TRUE(ok_);
    Microphone(8000);
    const std::string received = Path("exports.bin");
    BackChannelPeer peer("pcma", received);
    ASSERT_TRUE(peer.Ok());
    ASSERT_EQ(NQNET_Startup(0, 0, nullptr, 0), 1);
    ClientParam p{};
    p.transport = 1;
    std::snprintf(p.address, sizeof p.address, "127.0.0.1:%d/talk", peer.Port());
    NQNET_HANDLE h = NQNET_ClientStart(&p);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return NQNET_GetClientState(h) == 0; })) << "the live stream did not start";
    ASSERT_TRUE(TalkReaches(
        received, 50 * 160, [&] { return NQNET_ClientStartTalk(h) == 1; }, [&] { NQNET_ClientStopTalk(h); }))
        << peer.Clients() << " connections, " << FileSize(received) << " bytes";
    ClientStreamInfo info{};
    EXPECT_EQ(NQNET_GetClientParam(h, &info), 1);
    EXPECT_EQ(info.audioCodec, 2) << "the live sound keeps its codec while the talk sends A-law";
    NQNET_ClientStopTalk(h);
    NQNET_ClientStop(h);
    NQNET_Cleanup();
    EXPECT_GE(BestSnr(narrow_, Decode(ReadBytes(received), "-f alaw -ar 8000 -ac 1"), 8000), 30);
}

// The CSeq of a request.
int CSeqOf(const std::string& request) {
    const size_t at = request.find("CSeq: ");
    return at == std::string::npos ? 0 : std::atoi(request.c_str() + at + 6);
}

TEST_F(Talk, BackChannelStopBreaksABlockedStepAndTearsDown) {
    ASSERT_TRUE(ok_);
    Microphone(8000);
    const std::string sdp = "v=0\r\nm=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=control:back\r\na=sendonly\r\n";
    for (const bool answerSetup : {false, true}) {
        SCOPED_TRACE(answerSetup ? "silent after PLAY" : "silent from DESCRIBE on");
        std::mutex mu;
        std::string wire;
        std::atomic<bool> waiting{false};
        TcpPeer peer([&](int fd) {
            auto reply = [&](const std::string& request, const std::string& headers, const std::string& body) {
                TcpPeer::Send(fd, "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(CSeqOf(request)) + "\r\n" + headers +
                                      "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
            };
            std::string request = TcpPeer::ReadUntil(fd, "\r\n\r\n");
            if (answerSetup) {
                reply(request, "Content-Type: application/sdp\r\n", sdp);
                request = TcpPeer::ReadUntil(fd, "\r\n\r\n");
                reply(request, "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\nSession: 77;timeout=60\r\n", "");
                request = TcpPeer::ReadUntil(fd, "\r\n\r\n");
                reply(request, "Session: 77\r\n", "");
            }
            waiting = true;
            // Everything that follows, unanswered, until the talk lets go.
            const std::string rest = TcpPeer::ReadUntil(fd, "\x01never", 10000);
            std::lock_guard lk(mu);
            wire = rest;
        });
        ClientSession s;
        LiveWithPath(s, peer.Port());
        CTalk2VS talk(s);
        ASSERT_EQ(talk.Start(), 1);
        ASSERT_TRUE(WaitUntil([&] { return waiting.load(); }));
        if (answerSetup) std::this_thread::sleep_for(500ms);
        const auto stopAt = std::chrono::steady_clock::now();
        talk.Stop();
        EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 2s);
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard lk(mu);
            return !wire.empty() || !answerSetup;
        }));
        if (!answerSetup) continue;
        std::lock_guard lk(mu);
        // RTP of 20 ms of u-law on the channel the set-up named, counted from 0, then the TEARDOWN.
        ASSERT_GT(wire.size(), 2u * (4 + 12 + 160));
        for (uint16_t seq = 0; seq < 2; ++seq) {
            const auto* p = reinterpret_cast<const uint8_t*>(wire.data()) + seq * (4 + 12 + 160);
            const uint8_t head[12] = {'$', 2, 0, 172, 0x80, 0x80, 0, uint8_t(seq), 0, 0, 0, 0};
            EXPECT_EQ(std::memcmp(p, head, 12), 0) << "packet " << seq;
        }
        EXPECT_NE(wire.find("TEARDOWN "), std::string::npos);
    }
}

// ---- broadcast -----------------------------------------------------------------------------------------

struct Heard {
    NQNET_HANDLE handle;
    uint32_t notifyClass;
    uint32_t detail;
    uintptr_t user;
};
std::mutex g_heardLock;
std::vector<Heard> g_heard;
void OnNotify(NQNET_HANDLE h, uint32_t notifyClass, uint32_t detail, uintptr_t user) {
    std::lock_guard lk(g_heardLock);
    g_heard.push_back({h, notifyClass, detail, user});
}
// The talk outcomes notified with this user value, in order.
std::vector<uint32_t> TalkOutcomes(uintptr_t user) {
    std::lock_guard lk(g_heardLock);
    std::vector<uint32_t> out;
    for (const Heard& x : g_heard)
        if (x.user == user && x.notifyClass == kNotifyTalk) out.push_back(x.detail);
    return out;
}

// What became of a talk reaches the host, once for each change: the
// device's refusal, nothing while the stream is not up (that is waited for),
// sending once the device took it.
TEST_F(Talk, OutcomesReachTheHost) {
    ASSERT_TRUE(ok_);
    Microphone(8000);
    ResetClientNotifyCallback();
    SetClientNotifyCallback(&OnNotify);
    const struct {
        const char* what;
        bool accept;
        int state;
        std::vector<uint32_t> outcomes;
    } kCases[] = {
        {"refused", false, kStateStreaming, {kTalkRefused}},
        {"stream not up", true, kStateConnecting, {}},
        {"accepted", true, kStateStreaming, {kTalkSending}},
    };
    uintptr_t user = 0x7A1C0;
    for (const auto& c : kCases) {
        doorsim::StationConfig config;
        config.talkAccept = c.accept;
        doorsim::Station station(config);
        ASSERT_TRUE(station.Start());
        ClientSession s;
        Live(s, station.MctpPort(), kKindBanner);
        s.state = c.state;
        s.param.userValue = ++user;
        CTalk2VS talk(s);
        ASSERT_EQ(talk.Start(), 1);
        if (c.outcomes.empty()) {
            std::this_thread::sleep_for(300ms);
        } else {
            EXPECT_TRUE(WaitUntil([&] { return !TalkOutcomes(user).empty(); })) << c.what;
        }
        EXPECT_EQ(TalkOutcomes(user), c.outcomes) << c.what;
    }
    ResetClientNotifyCallback();
    std::lock_guard lk(g_heardLock);
    g_heard.clear();  // the next test reads every notification heard
}
int HeardCount(NQNET_HANDLE h, uint32_t notifyClass) {
    std::lock_guard lk(g_heardLock);
    return int(std::count_if(g_heard.begin(), g_heard.end(),
                             [&](const Heard& x) { return x.handle == h && x.notifyClass == notifyClass; }));
}

TEST_F(Talk, BroadcastSendsULawReportsItsStateAndReconnects) {
    ASSERT_TRUE(ok_);
    ResetClientNotifyCallback();
    SetClientNotifyCallback(&OnNotify);
    EXPECT_EQ(NQClient2S_Start(nullptr, 1, 0, 0), nullptr);
    NQClient2S_Stop(reinterpret_cast<NQNET_HANDLE>(uintptr_t(0x5EED)));  // unknown: ignored

    Microphone(8000);
    doorsim::Station station(doorsim::StationConfig{});
    ASSERT_TRUE(station.Start());
    NQNET_HANDLE h = NQClient2S_Start("127.0.0.1", uint16_t(station.MctpPort()), 77, 1);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return HeardCount(h, kNotifyBroadcastRuns) == 1; })) << "class 40 after a second";
    ASSERT_TRUE(WaitUntil([&] { return station.TalkReceived().size() > 50 * 172; }));
    ASSERT_EQ(station.TalkCommands().size(), 1u);
    EXPECT_EQ(station.TalkCommands()[0], "CMD:BROADCAST MCTP/1.0 CS\n@0@2@1@\nEND\n");
    std::vector<uint8_t> coded;
    ASSERT_TRUE(MediaPayloads(station.TalkReceived(), true, &coded));
    EXPECT_GE(BestSnr(narrow_, Decode(coded, "-f mulaw -ar 8000 -ac 1"), 8000), 30);

    // The station goes away: the sender's failed send is class 41.
    station.Stop();
    EXPECT_TRUE(WaitUntil([&] { return HeardCount(h, kNotifyBroadcastEnded) >= 1; }));
    const auto stopAt = std::chrono::steady_clock::now();
    NQClient2S_Stop(h);  // in its 10-second wait before asking again
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 3s);
    {
        std::lock_guard lk(g_heardLock);
        for (const Heard& x : g_heard) EXPECT_EQ(x.user, 77u);
    }
    ResetClientNotifyCallback();
}

}  // namespace
