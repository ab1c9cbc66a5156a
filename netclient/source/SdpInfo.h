#pragma once
// What the live sources read from a DESCRIBE reply's SDP: the codecs of the
// stream (fixed tables, searched in order over the whole reply), each track's
// control value, the port and connection address of its m= section, and the
// H.264 parameter sets with the picture size from the sequence parameter set.
//
// Codec numbers are the session's: video 96 H.264, 98 H.265, 26 MJPEG, 97 a
// stream announced as payload 99; audio 0 PCM, 1 G.711 A-law, 2 G.711 u-law,
// 3 DVI4, 4-7 G.726 (16/24/32/40), 8 AAC, 9 G.722, 0xFF none.
//
// Every reading is bounded: texts are cut to their fields, the bit reader
// stops at the end of the decoded bytes (and reads zeros past it).
//
// Sections: codec numbers / tracks / parameter sets and picture size
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace netclient {

// ---- codec numbers ------------------------------------------------------------------
inline constexpr uint8_t kVideoH264 = 96;
inline constexpr uint8_t kVideoH265 = 98;
inline constexpr uint8_t kVideoMjpeg = 26;
inline constexpr uint8_t kVideoOther = 97;
inline constexpr uint8_t kAudioPcm = 0;
inline constexpr uint8_t kAudioAlaw = 1;
inline constexpr uint8_t kAudioUlaw = 2;
inline constexpr uint8_t kAudioAac = 8;
inline constexpr uint8_t kAudioG722 = 9;
inline constexpr uint8_t kAudioNone = 0xFF;

// ---- tracks -------------------------------------------------------------------------
inline constexpr size_t kControlSize = 100;  // 99 characters and a terminator

struct SdpTrack {
    bool present = false;
    char control[kControlSize] = {};  // empty when the SDP names none
    int port = 0;                     // the m= line's port
    char address[64] = {};            // "c=IN IP4" address from the m= line on, without "/ttl"
};

struct SdpInfo {
    uint8_t videoCodec = kVideoH264;
    uint8_t audioCodec = kAudioNone;
    bool audioKnown = false;  // an audio table row matched (rate and channels are set)
    int audioRate = 0;
    int audioChannels = 0;
    SdpTrack video;
    SdpTrack audio;
};

// Reads the reply text (headers and SDP body, zero-terminated). Codec
// encoding names are compared without regard to case, as RFC 4566 has them.
void ReadSdp(const char* reply, SdpInfo& out);

// Whether an IPv4 address text names a routable multicast group
// (224.0.1.0 - 239.255.255.255).
bool IsMulticastAddressText(const char* address);

// ---- parameter sets and picture size ------------------------------------------------
// Standard base64 (RFC 4648) into bytes, zero bytes kept. Decoding stops at the
// first '='; any other character outside the alphabet ends it too, or is
// skipped when skipForeign is set. A last group of two or three characters
// yields one or two bytes.
std::vector<uint8_t> Base64DecodeString(const char* text, size_t length, bool skipForeign = false);

// MSB-first bit reader over bytes; reads past the end give 0 bits and set
// Exhausted().
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), bits_(size * 8) {}
    uint32_t ReadBit();
    uint32_t ReadBits(int n);  // 0 for n below 1; at most 32
    uint32_t ReadUe();         // Exp-Golomb ue(v)
    int32_t ReadSe();          // Exp-Golomb se(v)
    bool Exhausted() const { return over_; }

private:
    const uint8_t* data_;
    size_t bits_;
    size_t pos_ = 0;
    bool over_ = false;
};

// The parameter-set texts of the SDP's fmtp line and the coded picture size of
// an H.264 sequence parameter set ("sprop-parameter-sets=" for 96,
// "sprop-sps=" / "sprop-pps=" for 98). Width and height are the coded sizes
// in macroblocks times 16 (cropping is not applied); 0 for H.265 and when no
// usable SPS was found.
class SpsInfo {
public:
    SpsInfo(uint8_t videoCodec, const char* reply);
    const std::string& SpsText() const { return spsText_; }
    const std::string& PpsText() const { return ppsText_; }
    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    // Parses an SPS NAL unit (header byte included); false when the data ended
    // before the size fields.
    bool ParseSps(const uint8_t* sps, size_t size);

    uint32_t profileIdc = 0;
    uint32_t chromaFormatIdc = 1;
    uint32_t picWidthInMbsMinus1 = 0;
    uint32_t picHeightInMapUnitsMinus1 = 0;
    uint32_t frameMbsOnlyFlag = 0;
    uint32_t vuiParametersPresentFlag = 0;

private:
    static void SkipScalingList(BitReader& r, int size);

    uint8_t codec_;
    std::string spsText_;
    std::string ppsText_;
    bool parsed_ = false;
};

}  // namespace netclient
