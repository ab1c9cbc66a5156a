// The RTP depacketiser on hand-made packets (sequence numbers, fragments,
// losses, aggregation, parameter sets, JPEG headers) and on the RTP packets
// the ffmpeg command line sends for H.264, H.265 and MJPEG clips: the frames
// it assembles decode to the pictures of the clip.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/source/RtpDepacketizer.h"
#include "netclient/source/SdpInfo.h"

using namespace netclient;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Rtp(uint16_t seq, const Bytes& payload, bool marker = false, uint32_t ts = 0) {
    Bytes p = {0x80,
               uint8_t(marker ? 0xE0 : 0x60),
               uint8_t(seq >> 8),
               uint8_t(seq),
               uint8_t(ts >> 24),
               uint8_t(ts >> 16),
               uint8_t(ts >> 8),
               uint8_t(ts),
               0x11,
               0x22,
               0x33,
               0x44};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

struct Depack {
    RtpDepacketizer d;
    RtpFrameState st;
    Bytes frame = Bytes(RtpDepacketizer::kMaxFrame + 64);
    bool In(const Bytes& packet, int codec = kVideoH264) {
        return d.Input(frame.data(), RtpDepacketizer::kMaxFrame, packet.data(), packet.size(), codec, st);
    }
    Bytes Frame() const { return Bytes(frame.begin(), frame.begin() + st.length); }
};

TEST(Depacketizer, SequenceNumbers) {
    struct Case {
        uint16_t first, second;
        bool accepted;  // the second packet
        bool loss;      // a fragment continuation there starts dropping
    };
    const Case cases[] = {
        {65535, 0, true, false},  {100, 101, true, false}, {100, 99, false, false}, {100, 100, false, false},
        {10, 40000, true, true},  {40000, 10, true, true}, {100, 103, true, true},  // a gap
        {1, 65535, false, false},  // two behind across the wrap: late, not a loss
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " -> " + std::to_string(c.second));
        Depack t;
        ASSERT_TRUE(t.In(Rtp(c.first, {0x7C, 0x85, 0xAA})));  // FU-A IDR start
        EXPECT_EQ(t.In(Rtp(c.second, {0x7C, 0x05, 0xBB})), c.accepted);
        if (!c.accepted) continue;
        // After a loss the continuation is dropped (the partial frame goes at
        // the next start).
        EXPECT_EQ(t.st.length, c.loss ? 6u : 7u);
    }
}

TEST(Depacketizer, FragmentsAndTheParameterSetPrefix) {
    Depack t;
    t.d.SetParameterSets("Z00AKA==", "aO48gA==");  // SPS 67 4D 00 28, PPS 68 EE 3C 80
    ASSERT_TRUE(t.In(Rtp(1, {0x7C, 0x85, 1, 2})));
    EXPECT_EQ(t.st.kind, 7);
    EXPECT_EQ(t.st.keySeen, 1);
    EXPECT_EQ(t.st.firstKeyNow, 1);
    ASSERT_TRUE(t.In(Rtp(2, {0x7C, 0x45, 3})));
    EXPECT_EQ(t.st.complete, 1);
    EXPECT_EQ(t.st.firstKeyNow, 0);
    EXPECT_EQ(t.Frame(), (Bytes{0,    0,    0,    1,    0x67, 0x4D, 0x00, 0x28, 0,    0, 0, 1,
                                0x68, 0xEE, 0x3C, 0x80, 0,    0,    0,    1,    0x65, 1, 2, 3}));

    // nal_ref_idc 2 (header 0x45): no prefix.
    ASSERT_TRUE(t.In(Rtp(3, {0x5C, 0xC5, 9})));
    EXPECT_EQ(t.Frame(), (Bytes{0, 0, 0, 1, 0x45, 9}));
    EXPECT_EQ(t.st.kind, 5);
}

TEST(Depacketizer, SingleUnitsMakeOneFrame) {
    Depack t;
    ASSERT_TRUE(t.In(Rtp(7, {0x67, 0x42})));
    EXPECT_EQ(t.st.firstKeyNow, 1);
    EXPECT_EQ(t.st.kind, 7);
    ASSERT_TRUE(t.In(Rtp(8, {0x68, 0xCE})));
    EXPECT_EQ(t.st.complete, 0);
    ASSERT_TRUE(t.In(Rtp(9, {0x65, 0x88})));
    EXPECT_EQ(t.st.complete, 1);
    EXPECT_EQ(t.st.kind, 5);
    EXPECT_EQ(t.st.keySeen, 1);
    EXPECT_EQ(t.Frame(), (Bytes{0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE, 0, 0, 0, 1, 0x65, 0x88}));
    // The next packet starts a new frame.
    ASSERT_TRUE(t.In(Rtp(10, {0x41, 0x9A})));
    EXPECT_EQ(t.Frame(), (Bytes{0, 0, 0, 1, 0x41, 0x9A}));
}

TEST(Depacketizer, SlicesOfOnePictureStayOneFrameOnceTheMarkerIsSet) {
    Depack t;
    // Before the stream has set the marker, every slice ends a frame.
    ASSERT_TRUE(t.In(Rtp(1, {0x65, 1})));
    EXPECT_EQ(t.st.complete, 1);
    ASSERT_TRUE(t.In(Rtp(2, {0x65, 2}, true)));
    EXPECT_EQ(t.st.complete, 1);
    // From then on the marker ends the frame: three slices, one as FU-A.
    ASSERT_TRUE(t.In(Rtp(3, {0x41, 3})));
    EXPECT_EQ(t.st.complete, 0);
    ASSERT_TRUE(t.In(Rtp(4, {0x5C, 0x81, 4})));
    ASSERT_TRUE(t.In(Rtp(5, {0x5C, 0x41, 5})));
    EXPECT_EQ(t.st.complete, 0);
    ASSERT_TRUE(t.In(Rtp(6, {0x18, 0, 2, 0x41, 6, 0, 2, 0x41, 7}, true)));  // STAP-A of two slices
    EXPECT_EQ(t.st.complete, 1);
    EXPECT_EQ(t.Frame(),
              (Bytes{0, 0, 0, 1, 0x41, 3, 0, 0, 0, 1, 0x41, 4, 5, 0, 0, 0, 1, 0x41, 6, 0, 0, 0, 1, 0x41, 7}));
}

TEST(Depacketizer, LossInsideAFragmentDropsUntilTheNextStart) {
    Depack t;
    ASSERT_TRUE(t.In(Rtp(100, {0x7C, 0x81, 1})));
    ASSERT_TRUE(t.In(Rtp(101, {0x7C, 0x01, 2})));
    ASSERT_TRUE(t.In(Rtp(103, {0x7C, 0x01, 3})));  // 102 lost
    ASSERT_TRUE(t.In(Rtp(104, {0x7C, 0x41, 4})));  // end of the broken unit
    EXPECT_EQ(t.st.complete, 0);
    ASSERT_TRUE(t.In(Rtp(105, {0x7C, 0xC1, 5})));
    EXPECT_EQ(t.st.complete, 1);
    EXPECT_EQ(t.Frame(), (Bytes{0, 0, 0, 1, 0x61, 5}));
}

TEST(Depacketizer, IncompleteUnitsNeverReachAFrame) {
    Depack t;
    // A continuation with no start before it.
    ASSERT_TRUE(t.In(Rtp(1, {0x7C, 0x41, 1})));
    EXPECT_EQ(t.st.complete, 0);
    EXPECT_EQ(t.st.length, 0u);
    // A start whose end never came, then a new start in sequence.
    ASSERT_TRUE(t.In(Rtp(2, {0x7C, 0x81, 2})));
    ASSERT_TRUE(t.In(Rtp(3, {0x7C, 0xC1, 3})));
    EXPECT_EQ(t.Frame(), (Bytes{0, 0, 0, 1, 0x61, 3}));
    // A single unit inside an open fragment.
    ASSERT_TRUE(t.In(Rtp(4, {0x7C, 0x81, 4})));
    ASSERT_TRUE(t.In(Rtp(5, {0x41, 5})));
    EXPECT_EQ(t.Frame(), (Bytes{0, 0, 0, 1, 0x41, 5}));
}

TEST(Depacketizer, FramesOverTheBoundAreDropped) {
    Depack t;
    Bytes chunk(60000, 0x11);
    chunk[0] = 0x7C;
    chunk[1] = 0x81;
    ASSERT_TRUE(t.In(Rtp(1, chunk)));
    chunk[1] = 0x01;
    uint16_t seq = 2;
    for (; seq < 19; ++seq) ASSERT_TRUE(t.In(Rtp(seq, chunk)));
    // 18 x 60 kB passed 1 MiB: the frame went and the rest of the unit is skipped.
    EXPECT_EQ(t.st.length, 0u);
    chunk[1] = 0x41;
    ASSERT_TRUE(t.In(Rtp(seq++, chunk)));
    EXPECT_EQ(t.st.complete, 0);
    ASSERT_TRUE(t.In(Rtp(seq++, {0x41, 1})));
    EXPECT_EQ(t.Frame(), (Bytes{0, 0, 0, 1, 0x41, 1}));
}

TEST(Depacketizer, AggregationAndRefusedForms) {
    Depack t;
    // STAP-A of SPS and PPS, then the IDR.
    ASSERT_TRUE(t.In(Rtp(1, {0x18, 0, 2, 0x67, 0x42, 0, 2, 0x68, 0xCE})));
    EXPECT_EQ(t.st.keySeen, 1);
    ASSERT_TRUE(t.In(Rtp(2, {0x65, 0x88})));
    EXPECT_EQ(t.Frame(), (Bytes{0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE, 0, 0, 0, 1, 0x65, 0x88}));
    EXPECT_FALSE(t.In(Rtp(3, {0x1A, 1, 2})));  // MTAP16
    EXPECT_FALSE(t.In(Rtp(4, {0x00, 1})));
    EXPECT_FALSE(t.In(Rtp(5, {0x1D, 0x85, 1})));  // FU-B

    // H.265: an AP of VPS, SPS and PPS; unknown types are passed over.
    Depack h;
    ASSERT_TRUE(
        h.In(Rtp(1, {0x60, 0x01, 0, 3, 0x40, 0x01, 0xAA, 0, 3, 0x42, 0x01, 0xBB, 0, 3, 0x44, 0x01, 0xCC}), kVideoH265));
    EXPECT_EQ(h.st.keySeen, 1);
    EXPECT_EQ(h.st.length, 3u * 7u);
    EXPECT_TRUE(h.In(Rtp(2, {0x64, 0x01, 1}), kVideoH265));  // type 50 (PACI)
    // IDR as FU: start and end.
    ASSERT_TRUE(h.In(Rtp(3, {0x62, 0x01, 0x93, 7}), kVideoH265));
    ASSERT_TRUE(h.In(Rtp(4, {0x62, 0x01, 0x53, 8}), kVideoH265));
    EXPECT_EQ(h.st.complete, 1);
    EXPECT_EQ(h.st.length, 21u + 4 + 2 + 2);

    // A packet that is not RTP version 2, or whose header runs past it.
    Depack v;
    Bytes bad = Rtp(1, {0x41, 1});
    bad[0] = 0x40;
    EXPECT_FALSE(v.In(bad));
    Bytes ext = Rtp(1, {0x41, 1});
    ext[0] = 0x90;  // extension announced, none there
    EXPECT_FALSE(v.In(ext));
}

TEST(Depacketizer, JpegHeaders) {
    // First packet: type, Q 255, width byte, height byte, then both tables.
    auto first = [](int type, int width, int height, int restart) {
        Bytes p = {0, 0, 0, 0, uint8_t(type), 255, uint8_t(width), uint8_t(height)};
        if (type >= 64) p.insert(p.end(), {uint8_t(restart >> 8), uint8_t(restart), 0xFF, 0xFF});
        p.insert(p.end(), {0, 0, 0, 128});
        for (int i = 0; i < 128; ++i) p.push_back(uint8_t(i + 1));
        p.insert(p.end(), {0xAB, 0xCD});
        return p;
    };
    auto sof = [](const Bytes& f) {
        for (size_t i = 0; i + 1 < f.size(); ++i)
            if (f[i] == 0xFF && f[i + 1] == 0xC0) return i;
        return size_t(0);
    };
    Depack t;
    ASSERT_TRUE(t.In(Rtp(1, first(1, 64, 180, 0), true), kVideoMjpeg));
    EXPECT_EQ(t.st.complete, 1);
    EXPECT_EQ(t.st.kind, 7);
    Bytes f = t.Frame();
    size_t at = sof(f);
    ASSERT_NE(at, 0u);
    EXPECT_EQ((f[at + 5] << 8) | f[at + 6], 1440);  // height
    EXPECT_EQ((f[at + 7] << 8) | f[at + 8], 2560);  // width
    EXPECT_EQ(f[at + 11], 0x22);
    EXPECT_EQ(Bytes(f.end() - 2, f.end()), (Bytes{0xAB, 0xCD}));

    ASSERT_TRUE(t.In(Rtp(2, first(65, 40, 30, 300), false), kVideoMjpeg));
    EXPECT_EQ(t.st.complete, 0);
    ASSERT_TRUE(t.In(Rtp(3, {0, 0, 0, 2, 65, 255, 40, 30, 0, 0, 0, 0, 0xEF}, true), kVideoMjpeg));
    f = t.Frame();
    const Bytes dri = {0xFF, 0xDD, 0x00, 0x04, 0x01, 0x2C};
    EXPECT_NE(std::search(f.begin(), f.end(), dri.begin(), dri.end()), f.end());
    EXPECT_EQ(f[sof(f) + 11], 0x22);
    EXPECT_EQ(Bytes(f.end() - 3, f.end()), (Bytes{0xAB, 0xCD, 0xEF}));

    // Types 0 and 64 sample luma 2x1 (4:2:2).
    for (int type : {0, 64}) {
        Depack j;
        ASSERT_TRUE(j.In(Rtp(1, first(type, 40, 30, 16), true), kVideoMjpeg));
        const Bytes g = j.Frame();
        EXPECT_EQ(g[sof(g) + 11], 0x21) << type;
    }
    Depack s;
    EXPECT_FALSE(s.In(Rtp(1, {0, 0, 0, 0, 1, 255, 40}), kVideoMjpeg));  // shorter than a main header
    Bytes noTables = first(1, 40, 30, 0);
    noTables[5] = 50;  // Q below 128: the tables are not in band
    EXPECT_FALSE(s.In(Rtp(2, noTables, true), kVideoMjpeg));
    Bytes oneTable = first(1, 40, 30, 0);
    oneTable[11] = 64;
    ASSERT_TRUE(s.In(Rtp(3, oneTable, true), kVideoMjpeg));
    const Bytes g = s.Frame();
    // Both DQT segments carry the one table.
    EXPECT_EQ(Bytes(g.begin() + 7, g.begin() + 71), Bytes(g.begin() + 76, g.begin() + 140));
}

// ---- packets from ffmpeg ----------------------------------------------------------

// The RTP packets ffmpeg sends for a clip, received on a UDP port of 127.0.0.1.
std::vector<Bytes> FfmpegRtp(const std::string& clip, const std::string& options) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    int big = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    timeval tv{0, 200000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);
    std::atomic<bool> done{false};
    std::thread sender([&] {
        // Paced at the clip's own rate so that no datagram is lost.
        nctest::Ffmpeg("-re -i " + clip + " -c copy -an " + options +
                       " -f rtp rtp://127.0.0.1:" + std::to_string(port) + "?pkt_size=1200");
        done = true;
    });
    std::vector<Bytes> packets;
    Bytes buf(65536);
    for (;;) {
        const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        if (n <= 0) {
            if (done) break;  // the sender has ended and nothing is left
            continue;
        }
        if (n >= 2 && (buf[1] & 0x7F) >= 72 && (buf[1] & 0x7F) <= 76) continue;  // RTCP
        packets.emplace_back(buf.begin(), buf.begin() + n);
    }
    sender.join();
    ::close(fd);
    return packets;
}

std::vector<std::string> Pictures(const std::string& file, const std::string& format) {
    const std::string out = file + ".md5";
    EXPECT_TRUE(nctest::Ffmpeg("-f " + format + " -i " + file + " -f framemd5 " + out));
    std::vector<std::string> sums;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') sums.push_back(line.substr(line.rfind(' ') + 1));
    return sums;
}

struct ClipCase {
    const char* name;
    const char* encode;   // ffmpeg output options of the clip
    const char* format;   // the clip's (and the frames') raw format
    const char* rtpOpts;  // options of the RTP output
    int codec;
};

class FfmpegPackets : public ::testing::TestWithParam<ClipCase> {};

TEST_P(FfmpegPackets, FramesDecodeToTheClipsPictures) {
    const ClipCase c = GetParam();
    ::TempDir dir;
    const std::string clip = (dir.path / ("clip." + std::string(c.format))).string();
    ASSERT_TRUE(nctest::Ffmpeg("-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 30 " + std::string(c.encode) +
                               " -f " + c.format + " " + clip));
    const std::vector<Bytes> packets = FfmpegRtp(clip, c.rtpOpts);
    ASSERT_GT(packets.size(), 30u);

    Depack t;
    Bytes stream;
    int frames = 0;
    for (const Bytes& p : packets) {
        t.In(p, c.codec);
        if (!t.st.complete) continue;
        ++frames;
        if (t.st.keySeen) stream.insert(stream.end(), t.frame.begin(), t.frame.begin() + t.st.length);
    }
    EXPECT_GE(frames, 30);
    const std::string out = (dir.path / ("frames." + std::string(c.format))).string();
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), long(stream.size()));
    const std::vector<std::string> want = Pictures(clip, c.format);
    ASSERT_EQ(want.size(), 30u);
    EXPECT_EQ(Pictures(out, c.format), want);
}

INSTANTIATE_TEST_SUITE_P(Clips, FfmpegPackets,
                         ::testing::Values(
                             // Sequence numbers that wrap inside the clip.
                             ClipCase{"h264", "-c:v libx264 -bf 0 -g 10", "h264", "-seq 65500", kVideoH264},
                             ClipCase{"h265", "-c:v libx265 -x265-params bframes=0:keyint=10:log-level=error", "hevc",
                                      "-seq 65520", kVideoH265},
                             // One quantisation table for both components.
                             ClipCase{"mjpeg", "-c:v mjpeg -pix_fmt yuvj420p -huffman default -q:v 3", "mjpeg", "",
                                      kVideoMjpeg}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
