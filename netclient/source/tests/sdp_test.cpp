// SDP readings (codec tables, controls, ports, group addresses, parameter
// sets) and the SPS picture size, on SDPs as GStreamer and ffmpeg write them
// and on parameter sets made by the ffmpeg command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/source/SdpInfo.h"

using namespace netclient;

namespace {

std::string Sdp(const std::string& body) { return "RTSP/1.0 200 OK\r\nCSeq: 2\r\n\r\nv=0\r\n" + body; }

struct CodecCase {
    const char* sdp;
    uint8_t video;
    uint8_t audio;
    int rate;
};

TEST(Sdp, CodecTables) {
    const CodecCase cases[] = {
        {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 H265/90000\r\n", kVideoH265, kAudioNone, 0},
        {"m=video 0 RTP/AVP 26\r\na=rtpmap:26 JPEG/90000\r\n", kVideoMjpeg, kAudioNone, 0},
        {"m=video 0 RTP/AVP 26\r\n", kVideoMjpeg, kAudioNone, 0},
        // Both announced: taken as JPEG (the first row).
        {"a=rtpmap:96 H264/90000\r\na=rtpmap:26 JPEG/90000\r\n", kVideoMjpeg, kAudioNone, 0},
        {"m=video 0 RTP/AVP 99\r\na=rtpmap:99 MP4V-ES/90000\r\n", kVideoOther, kAudioNone, 0},
        {"m=video 0 RTP/AVP 100\r\na=rtpmap:100 VP8/90000\r\n", kVideoH264, kAudioNone, 0},
        {"m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\n", kVideoH264, kAudioAlaw, 8000},
        {"m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n", kVideoH264, kAudioUlaw, 8000},
        {"m=audio 0 RTP/AVP 9\r\na=rtpmap:9 G722/8000\r\n", kVideoH264, kAudioG722, 16000},
        {"m=audio 0 RTP/AVP 97\r\na=rtpmap:97 G726-32/8000\r\n", kVideoH264, 6, 8000},
        // GStreamer writes encoding names in capitals.
        {"m=audio 0 RTP/AVP 108\r\na=rtpmap:108 MPEG4-GENERIC/16000/1\r\n", kVideoH264, kAudioAac, 16000},
        {"m=audio 0 RTP/AVP 96\r\na=rtpmap:96 opus/48000/2\r\n", kVideoH264, kAudioUlaw, 0},
    };
    for (const CodecCase& c : cases) {
        SCOPED_TRACE(c.sdp);
        SdpInfo sdp;
        ReadSdp(Sdp(c.sdp).c_str(), sdp);
        EXPECT_EQ(sdp.videoCodec, c.video);
        EXPECT_EQ(sdp.audioCodec, c.audio);
        EXPECT_EQ(sdp.audioRate, c.rate);
        EXPECT_EQ(sdp.audioKnown, c.rate != 0);
    }
}

TEST(Sdp, TracksControlsPortsAndGroups) {
    // As GStreamer's RTSP server describes a multicast stream with audio.
    const std::string reply =
        Sdp("a=control:*\r\nm=video 5002 RTP/AVP 96\r\nc=IN IP4 224.3.0.1/16\r\na=rtpmap:96 H264/90000\r\n"
            "a=control:stream=0\r\nm=audio 5000 RTP/AVP 8\r\nc=IN IP4 0.0.0.0\r\na=control:rtsp://h/x/trackID=2\r\n");
    SdpInfo sdp;
    ReadSdp(reply.c_str(), sdp);
    EXPECT_TRUE(sdp.video.present);
    EXPECT_STREQ(sdp.video.control, "stream=0");
    EXPECT_EQ(sdp.video.port, 5002);
    EXPECT_STREQ(sdp.video.address, "224.3.0.1");
    EXPECT_TRUE(sdp.audio.present);
    EXPECT_STREQ(sdp.audio.control, "rtsp://h/x/trackID=2");
    EXPECT_EQ(sdp.audio.port, 5000);
    EXPECT_STREQ(sdp.audio.address, "0.0.0.0");

    // A track without a control of its own takes the next one (as searched);
    // a control longer than its field is cut.
    SdpInfo second;
    ReadSdp(Sdp("m=video 0 RTP/AVP 96\r\nm=audio 0 RTP/AVP 0\r\na=control:" + std::string(150, 'c') + "\r\n").c_str(),
            second);
    EXPECT_EQ(std::string(second.video.control), std::string(99, 'c'));
    EXPECT_FALSE(second.audio.control[0] == 0);

    SdpInfo none;
    ReadSdp(Sdp("m=application 0 RTP/AVP 107\r\n").c_str(), none);
    EXPECT_FALSE(none.video.present);
    EXPECT_FALSE(none.audio.present);
    EXPECT_EQ(none.audioCodec, kAudioNone);
}

TEST(Sdp, MulticastAddresses) {
    EXPECT_TRUE(IsMulticastAddressText("224.0.1.0"));
    EXPECT_TRUE(IsMulticastAddressText("239.255.255.255"));
    EXPECT_FALSE(IsMulticastAddressText("224.0.0.251"));  // link-local groups are not taken as multicast
    EXPECT_FALSE(IsMulticastAddressText("10.0.0.1"));
    EXPECT_FALSE(IsMulticastAddressText("garbage"));
}

TEST(Sdp, Base64KeepsZeroBytesAndStops) {
    EXPECT_EQ(Base64DecodeString("Z0IAHg==", 8), (std::vector<uint8_t>{0x67, 0x42, 0x00, 0x1E}));
    EXPECT_EQ(Base64DecodeString("Z0I*AHg", 7), (std::vector<uint8_t>{0x67, 0x42}));
    EXPECT_EQ(Base64DecodeString("Z0I*AHg", 7, true), (std::vector<uint8_t>{0x67, 0x42, 0x00, 0x1E}));
    EXPECT_EQ(Base64DecodeString("Z", 1), std::vector<uint8_t>{});
}

TEST(Sdp, ExpGolomb) {
    struct Case {
        uint8_t byte;
        uint32_t ue;
    };
    for (const Case c : {Case{0x80, 0}, Case{0x40, 1}, Case{0x60, 2}, Case{0x20, 3}}) {
        BitReader r(&c.byte, 1);
        EXPECT_EQ(r.ReadUe(), c.ue) << int(c.byte);
    }
    const uint8_t plusOne = 0x40, minusOne = 0x60;
    BitReader a(&plusOne, 1), b(&minusOne, 1);
    EXPECT_EQ(a.ReadSe(), 1);
    EXPECT_EQ(b.ReadSe(), -1);
    // A run of zeros that never ends stops at the end of the data.
    const uint8_t zeros[2] = {};
    BitReader z(zeros, 2);
    EXPECT_EQ(z.ReadUe(), 0u);
    EXPECT_TRUE(z.Exhausted());
}

// The SPS of an H.264 stream made by ffmpeg, as SDP base64.
std::string SpsOf(const std::string& ffmpegArgs, ::TempDir& dir) {
    const std::string clip = (dir.path / "sps.h264").string();
    EXPECT_TRUE(
        nctest::Ffmpeg("-f lavfi -i testsrc=rate=25 -frames:v 1 -pix_fmt yuv420p " + ffmpegArgs + " -f h264 " + clip));
    const std::vector<uint8_t> s = nctest::ReadBytes(clip);
    for (size_t at : nctest::NalStarts(s)) {
        const size_t header = at + (s[at + 2] == 1 ? 3 : 4);
        if ((s[header] & 0x1F) != 7) continue;
        size_t end = header;
        while (end + 3 < s.size() && !(s[end] == 0 && s[end + 1] == 0 && (s[end + 2] == 1 || s[end + 2] == 0))) ++end;
        static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        for (size_t i = header; i < end; i += 3) {
            const uint32_t v = (uint32_t(s[i]) << 16) | (i + 1 < end ? uint32_t(s[i + 1]) << 8 : 0) |
                               (i + 2 < end ? uint32_t(s[i + 2]) : 0);
            out += kAlphabet[v >> 18];
            out += kAlphabet[(v >> 12) & 63];
            out += i + 1 < end ? kAlphabet[(v >> 6) & 63] : '=';
            out += i + 2 < end ? kAlphabet[v & 63] : '=';
        }
        return out;
    }
    return {};
}

TEST(Sdp, PictureSizeFromTheSps) {
    ::TempDir dir;
    struct Case {
        const char* args;
        uint32_t width, height;
    };
    const Case cases[] = {
        {"-s 640x480 -c:v libx264 -profile:v baseline", 640, 480},
        // High profile with scaling matrices in the SPS.
        {"-s 1280x720 -c:v libx264 -profile:v high -x264-params cqm=jvt", 1280, 720},
        // Coded size: 68 macroblock rows.
        {"-s 1920x1080 -c:v libx264", 1920, 1088},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string sps = SpsOf(c.args, dir);
        ASSERT_FALSE(sps.empty());
        // GStreamer's form: sets, then further parameters after ';'.
        const std::string reply =
            Sdp("m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 "
                "packetization-mode=1;sprop-parameter-sets=" +
                sps + ",aMuMsg==;profile-level-id=42c015\r\n");
        const SpsInfo info(kVideoH264, reply.c_str());
        EXPECT_EQ(info.SpsText(), sps);
        EXPECT_EQ(info.PpsText(), "aMuMsg==");
        EXPECT_EQ(info.GetWidth(), c.width);
        EXPECT_EQ(info.GetHeight(), c.height);
    }
}

TEST(Sdp, ProfileWithoutTheChromaBlock) {
    // profile_idc 244 is not one of the four that carry the chroma fields:
    // the size fields follow seq_parameter_set_id directly.
    // 67 | F4 | 00 | 1E | 1 (sps id) 1 (frame num) 1 (poc 0) 1 (lsb) 1 (refs) 0 (gaps)
    // width-1 = 19: 000010100; height-1 = 14: 0001111; then 1 1 0 0
    const uint8_t sps[] = {0x67, 0xF4, 0x00, 0x1E, 0xF8, 0x28, 0x3F, 0x00};
    SpsInfo info(kVideoH264, nullptr);
    EXPECT_TRUE(info.ParseSps(sps, sizeof sps));
    EXPECT_EQ(info.profileIdc, 244u);
    EXPECT_EQ(info.GetWidth(), 320u);
    EXPECT_EQ(info.GetHeight(), 240u);
}

TEST(Sdp, H265ParameterSetsAndNoSize) {
    const std::string reply =
        Sdp("m=video 0 RTP/AVP 96\r\na=rtpmap:96 H265/90000\r\na=fmtp:96 sprop-vps=QAEMAf//;sprop-sps=QgEBBAgAAAMA;"
            "sprop-pps=RAHBcoYMRiQ=\r\n");
    const SpsInfo info(kVideoH265, reply.c_str());
    EXPECT_EQ(info.SpsText(), "QgEBBAgAAAMA");
    EXPECT_EQ(info.PpsText(), "RAHBcoYMRiQ=");
    EXPECT_EQ(info.GetWidth(), 0u);

    const SpsInfo missing(kVideoH264, Sdp("m=video 0 RTP/AVP 96\r\n").c_str());
    EXPECT_TRUE(missing.SpsText().empty());
    EXPECT_EQ(missing.GetWidth(), 0u);
}

}  // namespace
