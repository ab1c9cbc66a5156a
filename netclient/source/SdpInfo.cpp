/*
 * Reads the stream description in an RTSP reply: the codecs, the video and audio tracks, and the
 * picture size of H.264 video. ReadSdp searches the text for fixed codec lines and fills an
 * SdpInfo. SpsInfo separately takes a codec and the reply, cuts out the parameter sets and, for
 * H.264, decodes the first one from base64 and runs ParseSps over a BitReader. The reader
 * remembers running past the data, and ParseSps judges that once at the end, so its fields count
 * only when it returns true.
 */
#include "netclient/source/SdpInfo.h"

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/crypto/codec.h"

namespace netclient {
namespace {

// strcasestr over the reply; null when absent.
const char* FindNoCase(const char* text, const char* what) { return strcasestr(text, what); }

// One codec line to look for and what it means. The text is matched anywhere in the reply without
// regard to case, and the first matching row of a table wins.
struct CodecRow {
    const char* text;
    uint8_t codec;
    int rate;
    int channels;
};

// rate and channels are 0 here because ReadSdp takes only the codec from a video row. Payload type
// 26 is JPEG by standard and may come without an rtpmap line, hence the row for the media line.
constexpr CodecRow kVideoRows[] = {
    {"a=rtpmap:26 JPEG/90000", kVideoMjpeg, 0, 0},
    {"m=video 0 RTP/AVP 26", kVideoMjpeg, 0, 0},
    {"a=rtpmap:96 H264/90000", kVideoH264, 0, 0},
    {"a=rtpmap:96 H265/90000", kVideoH265, 0, 0},
    {"a=rtpmap:99", kVideoOther, 0, 0},
};

// Both G722 rows give 16000: the codec samples at 16 kHz, although its RTP clock is by standard
// written as 8000.
constexpr CodecRow kAudioRows[] = {
    {"a=rtpmap:8 PCM/8000", kAudioPcm, 8000, 1},
    {"a=rtpmap:8 PCMA/8000", kAudioAlaw, 8000, 1},
    {"a=rtpmap:0 PCMU/8000", kAudioUlaw, 8000, 1},
    {"a=rtpmap:3 DVI4/16000", 3, 16000, 1},
    {"a=rtpmap:97 G726-16/8000", 4, 8000, 1},
    {"a=rtpmap:97 G726-24/8000", 5, 8000, 1},
    {"a=rtpmap:97 G726-32/8000", 6, 8000, 1},
    {"a=rtpmap:97 G726-40/8000", 7, 8000, 1},
    {"a=rtpmap:108 mpeg4-generic/16000", kAudioAac, 16000, 1},
    {"a=rtpmap:98 mpeg4-generic/8000/1", kAudioAac, 8000, 1},
    {"a=rtpmap:9 G722/16000", kAudioG722, 16000, 1},
    {"a=rtpmap:9 G722/8000", kAudioG722, 16000, 1},
};

// Copies the text from p up to the end of its line (CR or LF) into out,
// cut to size - 1 characters.
void CopyLine(const char* p, char* out, size_t size) {
    size_t n = 0;
    // The n + 1 keeps the last place free for the terminator, so a longer line is cut.
    while (p[n] && p[n] != '\r' && p[n] != '\n' && n + 1 < size) {
        out[n] = p[n];
        ++n;
    }
    out[n] = 0;
}

void ReadTrack(const char* reply, const char* mline, const char* kind, SdpTrack& t) {
    const char* m = std::strstr(reply, mline);
    if (!m) return;
    t.present = true;
    char pattern[32];
    std::snprintf(pattern, sizeof pattern, "%s %%d", kind);
    // Starts behind "m=", so "m=video 5004 RTP/AVP 96" is read with the pattern "video %d" and
    // gives 5004. Without a number the port is 0.
    if (std::sscanf(m + 2, pattern, &t.port) != 1) t.port = 0;
    if (const char* c = std::strstr(m, "a=control:")) CopyLine(c + 10, t.control, sizeof t.control);
    if (const char* c = std::strstr(m, "c=")) {
        if (std::sscanf(c, "c=IN IP4 %63[^/\r\n]", t.address) != 1) t.address[0] = 0;
    }
}

// The value of an fmtp parameter: from after key to the next ';', blank or
// line end. RFC 6184 and 7798 separate parameters with ';', so whatever
// follows the parameter sets on the line is not part of them.
std::string ParamValue(const char* text, const char* key) {
    // The '=' of base64 padding does not end the value, so padded parameter sets come out whole.
    const char* p = std::strstr(text, key);
    if (!p) return {};
    p += std::strlen(key);
    size_t n = 0;
    while (p[n] && p[n] != ';' && p[n] != '\r' && p[n] != '\n' && p[n] != ' ' && n < 65534) ++n;
    return std::string(p, n);
}

}  // namespace

void ReadSdp(const char* reply, SdpInfo& out) {
    // Starts from the defaults, so nothing of an earlier reply remains.
    out = SdpInfo{};
    for (const CodecRow& row : kVideoRows) {
        if (FindNoCase(reply, row.text)) {
            out.videoCodec = row.codec;
            break;
        }
    }
    if (std::strstr(reply, "m=audio")) {
        // Audio that matches no row is taken as u-law. audioKnown is set only on a match, which
        // lets a caller tell this fallback from a codec the server stated.
        out.audioCodec = kAudioUlaw;
        for (const CodecRow& row : kAudioRows) {
            if (FindNoCase(reply, row.text)) {
                out.audioCodec = row.codec;
                out.audioRate = row.rate;
                out.audioChannels = row.channels;
                out.audioKnown = true;
                break;
            }
        }
    }
    ReadTrack(reply, "m=video", "video", out.video);
    ReadTrack(reply, "m=audio", "audio", out.audio);
}

bool IsMulticastAddressText(const char* address) {
    in_addr a{};
    if (!address || inet_pton(AF_INET, address, &a) != 1) return false;
    // Host byte order makes the range comparison below follow the order of the addresses.
    const uint32_t h = ntohl(a.s_addr);
    return h >= 0xE0000100u && h <= 0xEFFFFFFFu;
}

// ---- base64 ------------------------------------------------------------------------

std::vector<uint8_t> Base64DecodeString(const char* text, size_t length, bool skipForeign) {
    std::string_view in(text, length);
    // Without skipForeign the text ends at its first character outside the
    // alphabet; '=' ends it either way.
    if (!skipForeign) in = in.substr(0, std::min(in.size(), in.find_first_not_of(kdx::crypto::kBase64Alphabet)));
    std::vector<uint8_t> out;
    kdx::crypto::Base64LooseGroups(in, kdx::crypto::kBase64Alphabet, true, [&](const uint8_t bytes[3], int chars) {
        // Each character carries 6 bits and only whole bytes are kept: 4 characters give 3 bytes,
        // 3 give 2, and 2 give 1.
        out.insert(out.end(), bytes, bytes + chars * 6 / 8);
        return true;
    });
    return out;
}

// ---- bit reader -----------------------------------------------------------------------

uint32_t BitReader::ReadBit() {
    // Past the end each bit reads as 0 and over_ is set, so callers can read on and check once
    // afterwards.
    if (pos_ >= bits_) {
        over_ = true;
        return 0;
    }
    // Bits are taken from the highest down: position 10 is in byte 1, shifted right by 5.
    const uint32_t bit = (data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u;
    ++pos_;
    return bit;
}

uint32_t BitReader::ReadBits(int n) {
    if (n < 1) return 0;
    // More than 32 bits would not fit the result; the surplus is not consumed either.
    if (n > 32) n = 32;
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | ReadBit();
    return v;
}

// Exp-Golomb code: count the zeros before the first 1, then read as many bits again. 00101 has two
// zeros, so it gives 3 + 1 = 4. With at most 31 zeros the largest value is 2^32 - 2, which still
// fits.
uint32_t BitReader::ReadUe() {
    int zeros = 0;
    while (ReadBit() == 0) {
        // A run longer than any 32-bit code, or the end of the data, ends it.
        if (over_ || ++zeros > 31) return 0;
    }
    if (zeros == 0) return 0;
    return ((1u << zeros) - 1u) + ReadBits(zeros);
}

// Maps the unsigned codes 0, 1, 2, 3, 4 to 0, 1, -1, 2, -2.
int32_t BitReader::ReadSe() {
    const uint32_t k = ReadUe();
    return (k & 1) ? int32_t((k + 1) / 2) : -int32_t(k / 2);
}

// ---- SPS ---------------------------------------------------------------------------------

SpsInfo::SpsInfo(uint8_t videoCodec, const char* reply) : codec_(videoCodec) {
    if (!reply) return;
    if (codec_ == kVideoH264) {
        const std::string value = ParamValue(reply, "sprop-parameter-sets=");
        if (value.empty()) return;
        // H.264 sends both sets in one parameter, the SPS before the first comma and the PPS
        // behind it. Only the SPS is decoded; both are kept as base64 text.
        const size_t comma = value.find(',');
        spsText_ = comma == std::string::npos ? value : value.substr(0, comma);
        ppsText_ = comma == std::string::npos ? value : value.substr(comma + 1);
        const std::vector<uint8_t> sps = Base64DecodeString(spsText_.data(), spsText_.size());
        ParseSps(sps.data(), sps.size());
    } else if (codec_ == kVideoH265) {
        // H.265 sets come in separate parameters and are kept as text only. Nothing is parsed, so
        // GetWidth and GetHeight give 0.
        spsText_ = ParamValue(reply, "sprop-sps=");
        if (spsText_.empty()) return;
        ppsText_ = ParamValue(reply, "sprop-pps=");
    }
}

// The scaling values are not stored; the deltas are read only to bring the reader to the field
// behind the list.
void SpsInfo::SkipScalingList(BitReader& r, int size) {
    int lastScale = 8, nextScale = 8;
    for (int j = 0; j < size && !r.Exhausted(); ++j) {
        // Once nextScale is 0, the rest of the list has no deltas in the stream. A first delta of
        // -8 gives 8 - 8 = 0, and the other entries read nothing.
        if (nextScale != 0) {
            // A damaged parameter set may carry any delta; reduced in 64 bits
            // so that no value overflows the sum.
            nextScale = static_cast<int>(((int64_t{lastScale} + r.ReadSe()) % 256 + 256) % 256);
            if (nextScale != 0) lastScale = nextScale;
        }
    }
}

// Most fields have a variable length, so even unwanted ones must be read, in this order; dropping
// one read would shift all that follow.
bool SpsInfo::ParseSps(const uint8_t* sps, size_t size) {
    BitReader r(sps, size);
    r.ReadBits(8);  // NAL unit header
    profileIdc = r.ReadBits(8);
    r.ReadBits(4);  // constraint_set0..3
    r.ReadBits(4);  // reserved_zero_4bits
    r.ReadBits(8);  // level_idc
    r.ReadUe();     // seq_parameter_set_id
    // These profiles carry extra chroma and scaling fields at this point. For others
    // chromaFormatIdc keeps its initial value.
    if (profileIdc == 100 || profileIdc == 110 || profileIdc == 122 || profileIdc == 144) {
        chromaFormatIdc = r.ReadUe();
        if (chromaFormatIdc == 3) r.ReadBit();  // separate_colour_plane_flag
        r.ReadUe();                             // bit_depth_luma_minus8
        r.ReadUe();                             // bit_depth_chroma_minus8
        r.ReadBit();                            // qpprime_y_zero_transform_bypass_flag
        if (r.ReadBit()) {                      // seq_scaling_matrix_present_flag
            for (int i = 0; i < 8 && !r.Exhausted(); ++i) {
                // The first six lists have 16 entries (4x4 blocks), the other two 64 (8x8 blocks).
                if (r.ReadBit()) SkipScalingList(r, i < 6 ? 16 : 64);
            }
        }
    }
    r.ReadUe();  // log2_max_frame_num_minus4
    const uint32_t pocType = r.ReadUe();
    if (pocType == 0) {
        r.ReadUe();  // log2_max_pic_order_cnt_lsb_minus4
    } else if (pocType == 1) {
        r.ReadBit();  // delta_pic_order_always_zero_flag
        r.ReadSe();   // offset_for_non_ref_pic
        r.ReadSe();   // offset_for_top_to_bottom_field
        const uint32_t cycle = r.ReadUe();
        // cycle comes from the stream and may be huge; the test for the end of the data bounds the
        // loop.
        for (uint32_t i = 0; i < cycle && !r.Exhausted(); ++i) r.ReadSe();
    }
    r.ReadUe();   // max_num_ref_frames
    r.ReadBit();  // gaps_in_frame_num_value_allowed_flag
    picWidthInMbsMinus1 = r.ReadUe();
    picHeightInMapUnitsMinus1 = r.ReadUe();
    frameMbsOnlyFlag = r.ReadBit();
    if (!frameMbsOnlyFlag) r.ReadBit();  // mb_adaptive_frame_field_flag
    r.ReadBit();                         // direct_8x8_inference_flag
    if (r.ReadBit()) {                   // frame_cropping_flag
        for (int i = 0; i < 4; ++i) r.ReadUe();
    }
    vuiParametersPresentFlag = r.ReadBit();
    // A read past the end has supplied zeros for missing bits, so the whole set is refused and the
    // size fields are cleared.
    parsed_ = !r.Exhausted();
    if (!parsed_) picWidthInMbsMinus1 = picHeightInMapUnitsMinus1 = 0;
    return parsed_;
}

// The size is counted in macroblocks of 16 pixels, less one: 119 gives 120 * 16 = 1920.
uint32_t SpsInfo::GetWidth() const { return codec_ == kVideoH264 && parsed_ ? (picWidthInMbsMinus1 + 1) * 16 : 0; }

// 67 gives 68 * 16 = 1088; the cropping offsets that ParseSps reads past do not enter the result.
uint32_t SpsInfo::GetHeight() const {
    return codec_ == kVideoH264 && parsed_ ? (picHeightInMapUnitsMinus1 + 1) * 16 : 0;
}

}  // namespace netclient
