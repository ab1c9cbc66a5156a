/*
 * Rebuilds whole H.264, H.265 and JPEG frames from RTP packets in a buffer the caller provides.
 * Input checks bounds and sequence number and passes the payload to the handler of the codec; the
 * H.264 and H.265 handlers share Append, DropPartial, AddFragment and Aggregate, while JPEG writes
 * its own header and scan data. The frame's progress is split between the caller's RtpFrameState
 * and the flags kept here, so the same pair must be used for one stream throughout. A complete
 * frame has to be taken before the next Input, which starts again at length 0.
 */
#include "netclient/source/RtpDepacketizer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "netclient/core/Library.h"
#include "netclient/source/JpegHeader.h"
#include "netclient/source/SdpInfo.h"

namespace netclient {
namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
// A packet this far behind the expected number is late; further behind, the
// sender has jumped (or restarted) and the packet starts afresh after a loss.
constexpr uint16_t kMisorderWindow = 3000;

// Data partitions (2 to 4) do not count as slices here, so they do not complete a frame.
bool H264Slice(int type) { return type == 1 || type == 5; }
// Every VCL unit (types 0-31) is a picture slice.
bool H265Slice(int type) { return type < 32; }
// IRAP pictures (BLA, IDR, CRA).
bool H265Irap(int type) { return type >= 16 && type <= 21; }

}  // namespace

// The results are written only on success, and the payload may still be empty. With first byte
// 0x92 (two CSRC entries and an extension) and an extension of one word, the payload starts at 12
// + 8 + 4 + 4 = 28.
bool RtpPayloadBounds(const uint8_t* packet, size_t length, size_t* offset, size_t* payloadLength) {
    if (length < 12 || (packet[0] >> 6) != 2) return false;
    size_t off = 12 + 4 * size_t(packet[0] & 0x0F);
    if (packet[0] & 0x10) {  // header extension
        if (off + 4 > length) return false;
        off += 4 + 4 * ((size_t(packet[off + 2]) << 8) | packet[off + 3]);
    }
    if (off > length) return false;
    size_t end = length;
    if (packet[0] & 0x20) {  // padding
        // The last byte counts itself, so 0 is invalid. A packet of 100 bytes with payload offset
        // 12 and padding 4 carries 84 bytes.
        const size_t pad = packet[length - 1];
        if (pad == 0 || pad > length - off) return false;
        end -= pad;
    }
    *offset = off;
    *payloadLength = end - off;
    return true;
}

// The parameter sets stay, as they come from SetParameterSets and not from the packets. The
// caller's RtpFrameState is not touched either.
void RtpDepacketizer::Reset() {
    firstPacket_ = true;
    lastSeq_ = curSeq_ = 0;
    loss_ = dropping_ = inFragment_ = jpegOpen_ = false;
    marker_ = markerSeen_ = false;
}

void RtpDepacketizer::SetParameterSets(const std::string& sps, const std::string& pps) {
    prefixLength_ = 0;
    const std::vector<uint8_t> s = Base64DecodeString(sps.data(), sps.size(), true);
    const std::vector<uint8_t> p = Base64DecodeString(pps.data(), pps.size(), true);
    // The 8 are the two start codes: sets of 20 and 4 bytes make a prefix of 32. Sets that do not
    // fit leave the length at 0, and key frames then get no prefix.
    if (8 + s.size() + p.size() > kPrefixSize) return;
    size_t n = 0;
    std::memcpy(prefix_ + n, kStartCode, 4);
    n += 4;
    if (!s.empty()) std::memcpy(prefix_ + n, s.data(), s.size());
    n += s.size();
    std::memcpy(prefix_ + n, kStartCode, 4);
    n += 4;
    if (!p.empty()) std::memcpy(prefix_ + n, p.data(), p.size());
    prefixLength_ = n + p.size();
}

// After 100, number 101 is in order, 105 is accepted with loss_ set, and 98 is refused without
// moving lastSeq_. The 16-bit casts carry this over the wrap, so 0 properly follows 65535. A jump
// back of 3000 or more counts as a restart and is accepted as a loss.
bool RtpDepacketizer::SequenceCheck(const uint8_t* packet) {
    const uint16_t seq = uint16_t((packet[2] << 8) | packet[3]);
    curSeq_ = seq;
    if (firstPacket_) {
        // Pretends that the predecessor was received, so joining a running stream is not a loss.
        lastSeq_ = uint16_t(seq - 1);
        firstPacket_ = false;
    }
    const uint16_t expected = uint16_t(lastSeq_ + 1);
    loss_ = false;
    if (seq != expected) {
        // Distance behind the last accepted packet, across the wrap: 0 is a
        // repeat of it.
        if (uint16_t(lastSeq_ - seq) < kMisorderWindow) return false;
        loss_ = true;
    }
    lastSeq_ = seq;
    return true;
}

// Parameter sets and other non-slice units stay in the buffer ahead of their picture. Until a
// marker bit has been seen each finished slice ends a frame; from then on the marker decides, and
// within an aggregate only for its last unit.
bool RtpDepacketizer::Ends(bool slice) const { return slice && ((marker_ && lastUnit_) || !markerSeen_); }

void RtpDepacketizer::KeyFrameBegins(RtpFrameState& st) {
    // firstKeyNow is raised for a single Input call, since the next one clears it.
    if (!st.keySeen) {
        st.firstKeyNow = 1;
        st.keySeen = 1;
    }
}

void RtpDepacketizer::DropPartial(RtpFrameState& st) {
    st.length = 0;
    dropping_ = false;
    inFragment_ = false;
    // Cleared here as well, because the further units of the same aggregate would otherwise each
    // discard the one before.
    loss_ = false;
}

bool RtpDepacketizer::Append(uint8_t* frame, size_t limit, const uint8_t* head, size_t headLength, const uint8_t* data,
                             size_t n, RtpFrameState& st, int place) {
    // The limit itself is already too long. A unit that does not fit discards the whole frame
    // collected so far, not just itself.
    if (st.length + headLength + n >= limit) {
        NetLog("%d the frame length:%zu,is larger than 1 M", place, headLength + n);
        st.length = 0;
        st.complete = 0;
        return false;
    }
    if (headLength) std::memcpy(frame + st.length, head, headLength);
    std::memcpy(frame + st.length + headLength, data, n);
    st.length += uint32_t(headLength + n);
    return true;
}

// A true result says only that the packet was not refused; st.complete tells whether a frame is
// ready.
bool RtpDepacketizer::Input(uint8_t* frame, size_t capacity, const uint8_t* packet, size_t length, int codec,
                            RtpFrameState& st) {
    st.firstKeyNow = 0;
    if (st.complete) {
        st.length = 0;
        st.complete = 0;
    }
    size_t offset = 0, n = 0;
    if (!RtpPayloadBounds(packet, length, &offset, &n) || n == 0) return false;
    // Any codec other than the two is handled as JPEG, whose main header takes 8 bytes; InputJpeg
    // reads them without a further check.
    if (codec != kVideoH264 && codec != kVideoH265 && n < 8) return false;
    if (!SequenceCheck(packet)) return false;
    marker_ = (packet[1] & 0x80) != 0;
    if (marker_ && (codec == kVideoH264 || codec == kVideoH265)) markerSeen_ = true;
    if (codec == kVideoH264) return InputH264(frame, capacity, packet + offset, n, st);
    if (codec == kVideoH265) return InputH265(frame, capacity, packet + offset, n, st);
    return InputJpeg(frame, capacity, packet, packet + offset, n, st);
}

// ---- fragments and aggregates ---------------------------------------------------------------

void RtpDepacketizer::AddFragment(uint8_t* frame, size_t limit, const Fragment& f, RtpFrameState& st) {
    st.kind = uint8_t(f.type);
    if (f.start) {
        // Something is missing from the frame in progress, so its earlier units go too and this
        // fragment starts an empty one.
        if (loss_ || dropping_ || inFragment_) DropPartial(st);
        // If units already precede the key picture in this frame, such as parameter sets sent in
        // the stream, the stored prefix is left out.
        if (f.keyStart && st.length == 0) {
            std::memcpy(frame, prefix_, prefixLength_);
            st.length = uint32_t(prefixLength_);
            KeyFrameBegins(st);
            st.kind = 7;
        }
        if (!Append(frame, limit, f.head, f.headLength, f.data, f.n, st, f.placeStart)) return;
        inFragment_ = !f.end;
        if (f.end && Ends(f.slice)) st.complete = 1;
        return;
    }
    // A gap spoils the rest of the unit: its later fragments are skipped until a start fragment or
    // a single unit clears the flag. Continuations whose start was never received are skipped too.
    if (loss_) dropping_ = true;
    if (dropping_ || !inFragment_) return;
    if (!Append(frame, limit, nullptr, 0, f.data, f.n, st, f.placeContinued)) {
        inFragment_ = false;
        dropping_ = true;
        return;
    }
    if (f.end) {
        inFragment_ = false;
        if (Ends(f.slice)) st.complete = 1;
    }
}

template <typename Single>
void RtpDepacketizer::Aggregate(const uint8_t* nal, size_t n, size_t first, size_t minSize, RtpFrameState& st,
                                Single single) {
    // 16-bit sizes, each followed by one unit.
    size_t at = first;
    while (at + 2 <= n && !st.complete) {
        const size_t size = (size_t(nal[at]) << 8) | nal[at + 1];
        at += 2;
        // A size that is too small or runs past the packet ends the loop; the units before it are
        // kept.
        if (size < minSize || size > n - at) break;
        // In a packet of 20 bytes with units of 5 and 10, the first gives 3 + 5 + 2 = 10, leaving
        // room for another, and the second 10 + 10 + 2 = 22, so it is the last.
        lastUnit_ = at + size + 2 > n;  // the marker belongs to the packet's last unit
        single(nal + at, size);
        at += size;
    }
    // Single units and fragments fill their packet alone, so the marker must count for them again.
    lastUnit_ = true;
}

// ---- H.264 -----------------------------------------------------------------------------

void RtpDepacketizer::SingleH264(uint8_t* frame, size_t cap, const uint8_t* nal, size_t n, RtpFrameState& st) {
    const int type = nal[0] & 0x1F;
    if (loss_ || dropping_ || inFragment_) DropPartial(st);
    st.kind = uint8_t(type);
    if (type == 7) KeyFrameBegins(st);
    if (Append(frame, std::min<size_t>(cap, kMaxFrame), kStartCode, 4, nal, n, st, 136) && Ends(H264Slice(type)))
        st.complete = 1;
}

bool RtpDepacketizer::InputH264(uint8_t* frame, size_t cap, const uint8_t* nal, size_t n, RtpFrameState& st) {
    const int type = nal[0] & 0x1F;
    const size_t limit = std::min<size_t>(cap, kMaxFrame);
    if (type >= 1 && type <= 23) {
        SingleH264(frame, cap, nal, n, st);
        return true;
    }
    if (type == 24) {  // STAP-A
        Aggregate(nal, n, 1, 1, st, [&](const uint8_t* unit, size_t size) {
            const int unitType = unit[0] & 0x1F;
            if (unitType >= 1 && unitType <= 23) SingleH264(frame, cap, unit, size, st);
        });
        return true;
    }
    // Of the remaining packet types only FU-A is taken; the others are refused.
    if (type != 28 || n < 2) return false;

    const uint8_t fu = nal[1];
    const int fragType = fu & 0x1F;
    // The sender splits the unit's header byte over two bytes: 0x7C and 0x85 give 0x60 | 5 = 0x65,
    // an IDR slice, with the start bit of the second byte set.
    const uint8_t header = uint8_t((nal[0] & 0xE0) | fragType);
    const uint8_t head[5] = {0, 0, 0, 1, header};
    AddFragment(frame, limit,
                Fragment{(fu & 0x80) != 0, (fu & 0x40) != 0, fragType, head, 5, nal + 2, n - 2, header == 0x65,
                         H264Slice(fragType), 196, 226},
                st);
    return true;
}

// ---- H.265 -----------------------------------------------------------------------------

void RtpDepacketizer::SingleH265(uint8_t* frame, size_t cap, const uint8_t* nal, size_t n, RtpFrameState& st) {
    const int type = (nal[0] >> 1) & 0x3F;
    if (loss_ || dropping_ || inFragment_) DropPartial(st);
    st.kind = uint8_t(type);
    // The VPS opens a key frame, and the kind is reported as 7, the same value an H.264 key frame
    // carries.
    if (type == 32) {
        KeyFrameBegins(st);
        st.kind = 7;
    }
    if (Append(frame, std::min<size_t>(cap, kMaxFrame), kStartCode, 4, nal, n, st, 298) && Ends(H265Slice(type)))
        st.complete = 1;
}

bool RtpDepacketizer::InputH265(uint8_t* frame, size_t cap, const uint8_t* nal, size_t n, RtpFrameState& st) {
    if (n < 2) return true;
    const int type = (nal[0] >> 1) & 0x3F;
    const size_t limit = std::min<size_t>(cap, kMaxFrame);
    if (type <= 47) {
        SingleH265(frame, cap, nal, n, st);
        return true;
    }
    if (type == 48) {  // AP
        Aggregate(nal, n, 2, 2, st, [&](const uint8_t* unit, size_t size) {
            if (((unit[0] >> 1) & 0x3F) <= 47) SingleH265(frame, cap, unit, size, st);
        });
        return true;
    }
    if (type != 49 || n < 3) return true;

    const uint8_t fu = nal[2];
    const int fragType = fu & 0x3F;
    // The type sits in bits 1 to 6 here: first byte 0x62 with fragment byte 0x93 (start, type 19)
    // gives 19 << 1 = 0x26. The second header byte is taken over unchanged.
    const uint8_t head[6] = {0, 0, 0, 1, uint8_t((nal[0] & 0x81) | (fragType << 1)), nal[1]};
    AddFragment(frame, limit,
                Fragment{(fu & 0x80) != 0, (fu & 0x40) != 0, fragType, head, 6, nal + 3, n - 3, H265Irap(fragType),
                         H265Slice(fragType), 358, 388},
                st);
    return true;
}

// ---- JPEG --------------------------------------------------------------------------------

bool RtpDepacketizer::InputJpeg(uint8_t* frame, size_t cap, const uint8_t* packet, const uint8_t* p, size_t n,
                                RtpFrameState& st) {
    // The three bytes are the fragment offset; 0 marks the first packet of a picture, the only one
    // with quantisation tables.
    const bool first = p[1] == 0 && p[2] == 0 && p[3] == 0;
    const int type = p[4];
    // These types put a 4-byte restart header after the main one, so everything behind it starts
    // at 12 and not at 8.
    const bool restart = type >= 64;
    if (first) {
        // The quantisation table header (RFC 2435 3.1.8): MBZ, precision,
        // length; one 64-byte table (used for both components) or two.
        const size_t header = restart ? 12 : 8;
        if (n < header + 4 || p[5] < 128) return false;  // tables not in band
        const size_t tables = (size_t(p[header + 2]) << 8) | p[header + 3];
        if (p[header + 1] != 0 || (tables != 64 && tables != 128)) return false;
        const size_t luma = header + 4;
        const size_t scan = luma + tables;
        if (n < scan) return false;
        // The width counts 8-pixel units in one byte. Two values are replaced: 64 becomes 320
        // units (2560 pixels) and 0 becomes 256 (2048 pixels).
        int width = p[6];
        if (width == 64) width = 320;
        if (width == 0) width = 256;
        if (cap < kJpegHeaderMax) return true;
        // The chroma table is always the last 64 bytes: with 128 bytes of tables that is the
        // second table, with 64 the same one as luma.
        st.length = uint32_t(BuildJpegHeader(frame, type, width, p[7], p + luma, p + luma + tables - 64,
                                             restart ? (p[8] << 8) | p[9] : 0));
        jpegOpen_ = true;
        p += scan;
        n -= scan;
    } else {
        const size_t scan = restart ? 12 : 8;
        if (!jpegOpen_ || n < scan) return true;  // no frame was started: nothing to add to
        p += scan;
        n -= scan;
    }
    if (st.length + n > cap) {
        NetLog("%d the frame length:%zu,is larger than the frame buffer", 0, size_t(st.length) + n);
        st.length = 0;
        // Closes the picture, so its remaining packets are ignored until the next one begins.
        jpegOpen_ = false;
        return true;
    }
    std::memcpy(frame + st.length, p, n);
    st.length += uint32_t(n);
    // The marker bit ends the picture. Each JPEG stands alone, so a finished one is reported as a
    // key frame.
    if (packet[1] & 0x80) {
        st.kind = 7;
        st.keySeen = 1;
        st.complete = 1;
        jpegOpen_ = false;
    } else {
        st.keySeen = 0;
        st.complete = 0;
    }
    return true;
}

}  // namespace netclient
