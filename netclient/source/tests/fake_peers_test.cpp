// The recorder's live TCP source and the proprietary UDP source against small
// fakes written from their protocols: a recorder that logs in, sets up and
// streams the NAL units of an ffmpeg clip, and a device that sends the clip as
// datagrams (fragmented, out of order, from its own address or another).
// What the display decodes is what ffmpeg decodes from the clip.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "netclient/audio/AVSound.h"
#include "netclient/core/Library.h"
#include "netclient/core/TextHelpers.h"
#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/source/AVSourcePvqTcp.h"
#include "netclient/source/AVSourceUdp.h"
#include "netclient/source/SdpInfo.h"
#include "netclient/source/tests/FakeRecord.h"
#include "netclient/source/tests/SourceTestSupport.h"

using namespace netclient;
using namespace srctest;
using nctest::TcpPeer;
using Bytes = std::vector<uint8_t>;

namespace {

// An H.264 clip with its parameter sets before every key frame, cut into NAL
// units without start codes, and ffmpeg's pictures of it.
struct Clip {
    std::vector<Bytes> nals;
    std::vector<std::string> pictures;
    static const Clip& Get() {
        static const Clip clip = [] {
            Clip c;
            ::TempDir dir;
            const std::string file = (dir.path / "clip.h264").string();
            EXPECT_TRUE(
                nctest::Ffmpeg("-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 20 -pix_fmt yuv420p "
                               "-c:v libx264 -bf 0 -g 10 -x264-params repeat-headers=1 " +
                               file));
            const Bytes s = nctest::ReadBytes(file);
            const std::vector<size_t> starts = nctest::NalStarts(s);
            for (size_t k = 0; k < starts.size(); ++k) {
                size_t begin = starts[k] + 3;
                if (s[starts[k] + 2] == 0) ++begin;
                const size_t end = k + 1 < starts.size() ? starts[k + 1] : s.size();
                c.nals.emplace_back(s.begin() + long(begin), s.begin() + long(end));
            }
            c.pictures = nctest::FileFrameMd5(file);
            return c;
        }();
        return clip;
    }
};

class FakePeers : public ::testing::Test {
protected:
    void SetUp() override {
        CaptureRender::Clear();
        CAVDisplay::SetRendererFactory(&CaptureRender::Make);
        SetWaitTimes(5, -1, 1);
        ASSERT_EQ(Clip::Get().pictures.size(), 20u);
    }
    void TearDown() override {
        CAVDisplay::SetRendererFactory(nullptr);
        SetWaitTimes(5, -1, 10);
    }
};

// ---- recorder live TCP ----------------------------------------------------------------

std::string Message(int kind, const Bytes& payload, int32_t length = -1) {
    const uint32_t word = (uint32_t(length < 0 ? int32_t(payload.size()) : length) & 0xFFFFFF) | (uint32_t(kind) << 24);
    std::string m(16, '\0');
    for (int i = 0; i < 4; ++i) m[8 + i] = char(word >> (8 * i));
    return m + std::string(payload.begin(), payload.end());
}

// The recorder's side of a login; what the client sent, in order.
std::vector<std::string> RecorderLogin(int fd, const std::string& setupReply) {
    std::vector<std::string> got;
    got.push_back(TcpPeer::ReadUntil(fd, "&end"));
    TcpPeer::Send(fd, "login accepted");
    got.push_back(TcpPeer::ReadUntil(fd, std::string("&END\0", 5)));
    TcpPeer::Send(fd, setupReply);
    got.push_back(TcpPeer::ReadUntil(fd, std::string("START&END\0", 10)));
    return got;
}

TEST_F(FakePeers, RecorderStreamsTheClip) {
    std::vector<std::string> login;
    std::string stop;
    TcpPeer recorder([&](int fd) {
        login = RecorderLogin(fd, "OK&240&320&0&25&0&1&0&END");
        TcpPeer::Send(fd, Message(2, {1, 2, 3}));  // a kind the client does not know
        for (const Bytes& nal : Clip::Get().nals) TcpPeer::Send(fd, Message(0, nal));
        TcpPeer::Send(fd, Message(1, Bytes(160, 0xD5)));
        stop = TcpPeer::ReadUntil(fd, "STOP&END", 20000);
    });
    NotifyLog log;
    TestSession t(1, recorder.Port(), "", "admin", "pa55");
    t.s.param.deviceKind = 2;
    t.s.param.channel = 12;
    t.s.soundOn = 1;
    {
        CAVSource_PVQ_TCP src;
        src.SetSession(&t.s);
        ASSERT_EQ(src.Open(), 1);
        EXPECT_EQ(t.s.serverKind.load(), 2);
        ASSERT_EQ(src.Start(), 0);
        ASSERT_TRUE(CaptureRender::WaitCount(20, 30s)) << CaptureRender::Take().size();
        src.Stop();
        src.Close();
    }
    EXPECT_EQ(CaptureRender::Take(), Clip::Get().pictures);
    ASSERT_TRUE(recorder.WaitServed(1, 30s));
    ASSERT_EQ(login.size(), 3u);
    EXPECT_EQ(login[0], "nq_tcpview&" + EncodeCredentials("admin:pa55", 10) + "&end");
    EXPECT_EQ(login[1], std::string("INIT&1&2&END\0", 13));
    EXPECT_EQ(login[2], std::string("START&END\0", 10));
    EXPECT_EQ(stop, "STOP&END");
    EXPECT_EQ(t.s.height.load(), 240);
    EXPECT_EQ(t.s.width.load(), 320);
    EXPECT_EQ(t.s.frameRate.load(), 25);
    EXPECT_EQ(t.s.audioCodec.load(), 2);
    EXPECT_EQ(t.s.videoCodec.load(), kVideoH264);
    EXPECT_EQ(log.States(), (std::vector<uint32_t>{1, 0, 3}));
}

TEST_F(FakePeers, RecorderLossesAndEnds) {
    struct Case {
        const char* name;
        std::string bad;               // the message that follows the first key frame
        std::vector<uint32_t> states;  // before the stop
    };
    const Case cases[] = {
        // A negative kind or an empty payload: a loss, then at once a new login.
        {"negative kind", Message(0x80, {1}), {1, 0, 3, 1, 0}},
        {"empty payload", Message(0, {}, 0), {1, 0, 3, 1, 0}},
        // Too large for the frame buffer: the source ends.
        {"too large", Message(0, {}, 1048561), {1, 0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int connections = 0;
        TcpPeer recorder([&](int fd) {
            RecorderLogin(fd, "OK&240&320&0&25&0&1&0&END");
            if (connections++ == 0) {
                for (size_t i = 0; i < 3; ++i) TcpPeer::Send(fd, Message(0, Clip::Get().nals[i]));
                TcpPeer::Send(fd, c.bad);
            }
            TcpPeer::ReadUntil(fd, "STOP&END", 3000);
        });
        NotifyLog log;
        TestSession t(1, recorder.Port(), "");
        t.s.param.deviceKind = 2;
        CAVSource_PVQ_TCP src;
        src.SetSession(&t.s);
        ASSERT_EQ(src.Open(), 1);
        ASSERT_EQ(src.Start(), 0);
        EXPECT_TRUE(log.WaitStates(c.states, 20s)) << ::testing::PrintToString(log.States());
        src.Stop();
        src.Close();
        std::vector<uint32_t> want = c.states;
        want.push_back(3);
        EXPECT_EQ(log.States(), want);
    }
}

// A frame that fills the 1 MiB buffer behind its 16 leading bytes is taken;
// one byte more ends the source.
TEST_F(FakePeers, RecorderFrameThatFillsTheBuffer) {
    constexpr size_t kFits = CAVSource_PVQ_TCP::kFrameBuffer - 16;
    TcpPeer recorder([&](int fd) {
        RecorderLogin(fd, "OK&240&320&0&25&0&1&0&END");
        for (size_t i = 0; i < 3; ++i) TcpPeer::Send(fd, Message(0, Clip::Get().nals[i]));
        Bytes big(kFits, 0x41);
        big[0] = 0x41;  // a non-IDR slice's NAL header
        TcpPeer::Send(fd, Message(0, big));
        TcpPeer::Send(fd, Message(0, {}, int32_t(kFits + 1)));
        TcpPeer::ReadUntil(fd, "STOP&END", 3000);
    });
    NotifyLog log;
    TestSession t(1, recorder.Port(), "");
    t.s.param.deviceKind = 2;
    FakeRecord rec;
    CAVSource_PVQ_TCP src;
    src.SetSession(&t.s);
    src.SetRecorder(&rec);
    ASSERT_EQ(src.Open(), 1);
    ASSERT_EQ(src.Start(), 0);
    EXPECT_TRUE(log.WaitStates({1, 0, 5}, 20s)) << ::testing::PrintToString(log.States());
    src.Stop();
    src.Close();
    std::vector<uint32_t> lengths;
    for (const FakeRecord::Record& r : rec.Records()) lengths.push_back(r.Length());
    ASSERT_EQ(lengths.size(), 4u);
    EXPECT_EQ(lengths.back(), kFits + 4);  // with its start code
}

TEST_F(FakePeers, RecorderThatRefusesTheSetUp) {
    SetWaitTimes(5, 0, 1);
    TcpPeer recorder([&](int fd) { RecorderLogin(fd, "ERROR"); });
    NotifyLog log;
    TestSession t(1, recorder.Port(), "");
    {
        CAVSource_PVQ_TCP src;
        src.SetSession(&t.s);
        ASSERT_EQ(src.Open(), 1);
        ASSERT_EQ(src.Start(), 0);
        ASSERT_TRUE(log.WaitStates({1, 5}, 20s));
        src.Stop();
    }
    EXPECT_EQ(t.s.state.load(), kStateStopped);
    EXPECT_EQ(log.States(), (std::vector<uint32_t>{1, 5, 3}));
}

// ---- proprietary UDP ------------------------------------------------------------------

struct Datagram {
    uint32_t stream = 1, seq = 0;
    uint8_t media = 0, type = 1, position = 0, audioCode = 2;
    Bytes payload;
    Bytes Build() const {
        Bytes d(CAVSource_UDP::kHeader, 0);
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) d[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
        };
        put32(4, stream);
        put32(12, seq);
        d[16] = media;
        d[17] = kVideoH264;
        d[18] = type;
        d[19] = position;
        d[21] = 1;
        d[22] = audioCode;
        put32(24, uint32_t(payload.size()));
        put32(28, 320);
        put32(32, 240);
        put32(36, 25);
        put32(40, 512);
        d.insert(d.end(), payload.begin(), payload.end());
        return d;
    }
};

// A device on 127.0.0.1 (or another local address) that sends to the source's port.
class FakeDevice {
public:
    explicit FakeDevice(int port, const char* from = "127.0.0.1") : port_(port) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, from, &a.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~FakeDevice() { ::close(fd_); }
    void Send(const Datagram& d) {
        const Bytes b = d.Build();
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port_));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        std::this_thread::sleep_for(1ms);
    }

private:
    int fd_;
    int port_;
};

// The clip as datagrams: NAL units of up to 1000 bytes whole, longer ones in
// fragments; parameter sets and IDR pictures marked as key frames.
std::vector<Datagram> ClipDatagrams(uint32_t firstSeq) {
    std::vector<Datagram> out;
    uint32_t seq = firstSeq;
    for (const Bytes& nal : Clip::Get().nals) {
        const int type = nal[0] & 31;
        const uint8_t frameType = (type == 7 || type == 8 || type == 5) ? 7 : 1;
        for (size_t at = 0; at < nal.size(); at += 1000) {
            Datagram d;
            d.seq = seq++;
            d.type = frameType;
            const bool first = at == 0, last = at + 1000 >= nal.size();
            d.position = first && last ? 0 : first ? 1 : last ? 3 : 2;
            d.payload.assign(nal.begin() + long(at), nal.begin() + long(std::min(nal.size(), at + 1000)));
            out.push_back(d);
        }
    }
    return out;
}

struct UdpRun {
    TestSession t;
    CAVSource_UDP src;
    FakeRecord rec;
    explicit UdpRun(int port, bool recorder = false) : t(2, port, "") {
        src.SetSession(&t.s);
        if (recorder) src.SetRecorder(&rec);
        EXPECT_EQ(src.Open(), 1);
        EXPECT_GE(src.Socket(), 0);
        EXPECT_EQ(src.Start(), 0);
    }
    ~UdpRun() {
        src.Stop();
        src.Close();
    }
};

TEST_F(FakePeers, UdpDeviceStreamsTheClipOutOfOrder) {
    const int port = nctest::FreeUdpPort();
    NotifyLog log;
    UdpRun run(port);
    run.t.s.soundOn = 1;
    FakeDevice device(port);
    std::vector<Datagram> d = ClipDatagrams(1);
    // 1, 3, 4, 2 in every group of four.
    for (size_t i = 0; i + 3 < d.size(); i += 4) {
        std::swap(d[i + 1], d[i + 2]);
        std::swap(d[i + 2], d[i + 3]);
    }
    for (const Datagram& g : d) device.Send(g);
    ASSERT_TRUE(CaptureRender::WaitCount(20, 30s)) << CaptureRender::Take().size();
    EXPECT_EQ(CaptureRender::Take(), Clip::Get().pictures);
    EXPECT_EQ(run.t.s.width.load(), 320);
    EXPECT_EQ(run.t.s.serverKind.load(), 1);

    // A G.711 A-law datagram: its 160 bytes are queued as they came, for the
    // live player to decode with the session's codec (the device's).
    Datagram audio;
    audio.seq = d.back().seq + 1;
    audio.media = 1;
    audio.audioCode = 1;
    audio.payload.assign(160, 0xD5);
    run.t.audio.Reset();
    device.Send(audio);
    std::vector<uint8_t> queued(4096);
    uint32_t left = 0;
    FrameDesc desc;
    queued.resize(run.t.audio.WaitFrame(queued.data(), uint32_t(queued.size()), &left, &desc, 3000));
    EXPECT_EQ(queued, audio.payload);
    EXPECT_EQ(run.t.s.audioCodec.load(), 2);  // the stream's start named u-law
    EXPECT_EQ(log.States(), (std::vector<uint32_t>{0}));
}

// The device's A-law tone through the live player to the sound device (SDL's
// disk driver writes what is played to a file): a 440 Hz tone is heard at
// 440 Hz (decoded once, not a second time as if the PCM were A-law).
TEST_F(FakePeers, UdpDeviceSoundPlaysItsTone) {
    ::TempDir dir;
    const std::string tone = (dir.path / "tone.alaw").string(), played = (dir.path / "played.raw").string();
    ASSERT_TRUE(nctest::Ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=8000:d=3 -ac 1 -f alaw " + tone));
    const Bytes coded = nctest::ReadBytes(tone);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
    CSound_Static live;
    ASSERT_TRUE(live.Init());
    ASSERT_EQ(live.Start(), 0);

    const int port = nctest::FreeUdpPort();
    TestSession t(2, port, "");
    t.s.audioQueue = live.LiveConduit();
    t.s.soundOn = 1;
    CAVSource_UDP src;
    src.SetSession(&t.s);
    ASSERT_EQ(src.Open(), 1);
    ASSERT_EQ(src.Start(), 0);
    FakeDevice device(port);
    // The first datagram starts the stream (frame type 7, whatever its
    // media); one 20 ms payload every 20 ms.
    auto next = std::chrono::steady_clock::now();
    for (size_t at = 0, seq = 1; at + 160 <= coded.size(); at += 160, ++seq) {
        Datagram d;
        d.seq = uint32_t(seq);
        d.media = 1;
        d.type = seq == 1 ? 7 : 1;
        d.audioCode = 1;
        d.payload.assign(coded.begin() + long(at), coded.begin() + long(at + 160));
        if (seq == 2) live.Play(&t.s);
        device.Send(d);
        next += 20ms;
        std::this_thread::sleep_until(next);
    }
    // What was queued last has been played.
    const auto sent = std::filesystem::exists(played) ? std::filesystem::file_size(played) : 0;
    EXPECT_TRUE(nctest::WaitUntil([&] { return std::filesystem::file_size(played) >= sent + 8000; }, 30s));
    src.Stop();
    src.Close();
    live.StopPlayer();
    live.Cleanup();
    unsetenv("SDL_DISKAUDIOFILE");

    const nctest::PlayedTone heard = nctest::ToneOf(nctest::Samples(nctest::ReadBytes(played)));
    EXPECT_GE(heard.samples, 8000u);  // of the 3 s sent
    EXPECT_NEAR(heard.frequency, 440, 25);
}

TEST_F(FakePeers, UdpOrderingAndSynchronisation) {
    // Payload byte 0 names the datagram; the recordings see the order.
    auto datagram = [](uint32_t seq, uint8_t type, uint32_t stream = 1) {
        Datagram d;
        d.seq = seq;
        d.type = type;
        d.stream = stream;
        d.payload = {uint8_t(seq), 0x41};
        return d;
    };
    struct Case {
        const char* name;
        std::vector<Datagram> sent;
        std::vector<uint8_t> recorded;
    };
    std::vector<Datagram> many = {datagram(1, 7)};
    for (uint32_t s = 3; s < 3 + 128; ++s) many.push_back(datagram(s, 1));
    many.push_back(datagram(2, 1));  // too late: 128 held ended the synchronisation
    const Case cases[] = {
        {"reordered",
         {datagram(1, 7), datagram(3, 1), datagram(4, 1), datagram(2, 1), datagram(5, 1)},
         {1, 2, 3, 4, 5}},
        // 0 is the number that means "not synchronised".
        {"starts at 0", {datagram(0, 7), datagram(1, 1), datagram(2, 7), datagram(3, 1)}, {0, 2, 3}},
        {"wraps", {datagram(0xFFFFFFFF, 7), datagram(0, 1), datagram(1, 1), datagram(2, 7)}, {0xFF, 0, 2}},
        {"new stream", {datagram(1, 7), datagram(2, 1, 9), datagram(3, 7, 9), datagram(4, 1, 9)}, {1, 3, 4}},
        {"too many held", many, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int port = nctest::FreeUdpPort();
        UdpRun run(port, true);
        FakeDevice device(port);
        for (const Datagram& g : c.sent) device.Send(g);
        // A foreign sender is never heard.
        FakeDevice other(port, "127.0.0.2");
        other.Send(datagram(c.sent.back().seq + 1, 1));
        std::vector<uint8_t> recorded;
        for (int i = 0; i < 200 && recorded.size() < c.recorded.size(); ++i) {
            std::this_thread::sleep_for(10ms);
            recorded.clear();
            for (const FakeRecord::Record& r : run.rec.Records()) recorded.push_back(r.data[4]);
        }
        std::this_thread::sleep_for(100ms);
        recorded.clear();
        for (const FakeRecord::Record& r : run.rec.Records()) recorded.push_back(r.data[4]);
        EXPECT_EQ(recorded, c.recorded);
    }
}

}  // namespace
