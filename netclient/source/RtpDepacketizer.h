#pragma once
// Whole frames from the RTP packets of one video track, into a frame buffer
// the caller owns: H.264 (RFC 6184) and H.265 (RFC 7798) in Annex B form,
// JPEG (RFC 2435) in JFIF form.
//
// Packet forms taken: H.264 single NAL units (types 1-23), STAP-A (24) and
// FU-A (28); H.265 single units (1-47), AP (48) and FU (49); JPEG main
// headers of types 0-127 with in-band 8-bit quantisation tables (one table
// for both components, or two). Other H.264 forms
// (STAP-B, MTAP, FU-B) are refused; other H.265 types are ignored.
//
// What callers rely on:
// - Sequence numbers (16-bit, wrapping) detect loss and late packets: a late
//   or repeated packet is refused and changes nothing; after a loss the
//   partial frame is dropped and the rest of a fragmented unit is skipped
//   until the next start.
// - A fragment that starts while another is still open, a single unit that
//   arrives inside an open fragment, and a continuation without a start drop
//   the incomplete data: no frame ever carries a cut NAL unit.
// - An H.264 or H.265 frame ends with the packet that carries the RTP marker
//   bit (the end of an access unit, so a picture of several slices stays one
//   frame); until a stream has set the marker once, each picture slice (NAL
//   types 1 and 5, H.265 types 0-31) ends a frame.
// - A frame never grows past the buffer's capacity (at most 1 MiB for H.264
//   and H.265): a frame that would is dropped whole with one log line.
// - An IDR start fragment (header 0x65) or H.265 IRAP start in an empty
//   buffer gets the SDP's parameter sets in front, so decoding can begin there.
// - frameState.kind is 7 for a key frame: an SPS (H.264) or VPS (H.265) sent
//   as a single unit, an IDR start that received the parameter sets, or a
//   complete JPEG frame.
//
// One depacketiser serves one track on one thread.
#include <cstddef>
#include <cstdint>
#include <string>

namespace netclient {

struct RtpFrameState {
    uint8_t kind = 0;         // NAL type of the last unit added; 7 = key frame
    uint8_t keySeen = 0;      // set when a key frame begins; the caller may clear it
    uint8_t complete = 0;     // the frame in the buffer is whole
    uint8_t firstKeyNow = 0;  // keySeen turned from 0 to 1 during this call
    uint32_t length = 0;      // bytes of the frame in the buffer
};

// Where the payload of an RTP packet lies (CSRC list, header extension and
// padding taken into account). False for a packet that is not RTP version 2
// or whose header does not fit.
bool RtpPayloadBounds(const uint8_t* packet, size_t length, size_t* offset, size_t* payloadLength);

class RtpDepacketizer {
public:
    static constexpr uint32_t kMaxFrame = 1048576;
    static constexpr size_t kPrefixSize = 512;

    RtpDepacketizer() { Reset(); }
    void Reset();
    // Builds the parameter-set prefix from base64 texts (skipped when the
    // decoded sets with their start codes would not fit kPrefixSize bytes).
    void SetParameterSets(const std::string& sps, const std::string& pps);
    size_t PrefixLength() const { return prefixLength_; }
    const uint8_t* Prefix() const { return prefix_; }

    // Adds one packet (RTP header included). codec: 96 H.264, 98 H.265,
    // anything else JPEG. capacity bounds the frame buffer (H.264 and H.265 use
    // at most kMaxFrame of it). False: the packet was refused.
    bool Input(uint8_t* frame, size_t capacity, const uint8_t* packet, size_t length, int codec, RtpFrameState& st);

private:
    struct Fragment {
        bool start, end;
        int type;             // the fragmented unit's NAL type
        const uint8_t* head;  // start code and rebuilt NAL header
        size_t headLength;
        const uint8_t* data;  // the fragment
        size_t n;
        bool keyStart;                   // a key picture: the parameter sets go first
        bool slice;                      // a picture slice (may end the frame)
        int placeStart, placeContinued;  // log places of an oversized frame
    };
    bool SequenceCheck(const uint8_t* packet);
    void AddFragment(uint8_t* frame, size_t limit, const Fragment& f, RtpFrameState& st);
    template <typename Single>
    void Aggregate(const uint8_t* nal, size_t n, size_t first, size_t minSize, RtpFrameState& st, Single single);
    bool InputH264(uint8_t* frame, size_t cap, const uint8_t* nal, size_t n, RtpFrameState& st);
    bool InputH265(uint8_t* frame, size_t cap, const uint8_t* nal, size_t n, RtpFrameState& st);
    bool InputJpeg(uint8_t* frame, size_t cap, const uint8_t* packet, const uint8_t* payload, size_t n,
                   RtpFrameState& st);
    // One complete NAL unit of a single-unit or aggregation packet.
    void SingleH264(uint8_t* frame, size_t cap, const uint8_t* nal, size_t n, RtpFrameState& st);
    void SingleH265(uint8_t* frame, size_t cap, const uint8_t* nal, size_t n, RtpFrameState& st);
    // Appends bytes behind a start code (when withStartCode); false (frame
    // discarded, logged with place) when the frame would reach limit.
    bool Append(uint8_t* frame, size_t limit, const uint8_t* head, size_t headLength, const uint8_t* data, size_t n,
                RtpFrameState& st, int place);
    void KeyFrameBegins(RtpFrameState& st);
    // Whether a unit that ends here ends the frame.
    bool Ends(bool slice) const;
    void DropPartial(RtpFrameState& st);

    uint8_t prefix_[kPrefixSize] = {};
    size_t prefixLength_ = 0;
    bool firstPacket_ = true;
    uint16_t lastSeq_ = 0;
    uint16_t curSeq_ = 0;
    bool loss_ = false;
    bool dropping_ = false;
    bool inFragment_ = false;  // a fragmented unit was started and not ended
    bool marker_ = false;      // the current packet's marker bit
    bool markerSeen_ = false;  // the stream marks the ends of its access units
    bool lastUnit_ = true;     // the unit being added is the packet's last
    bool jpegOpen_ = false;    // a JPEG frame was started and not ended
};

}  // namespace netclient
