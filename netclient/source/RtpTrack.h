#pragma once
// The UDP side of one RTSP media track: its RTP and RTCP sockets, the
// process-wide allocator of local RTP ports, and the RTCP receiver report
// that the receivers fill and the session puts on the wire.
//
// Ports: the allocator hands out odd RTP ports from 32769 upwards in steps of
// two (the RTCP port is the even number above), wraps to 32769 after 65533,
// and is shared by every session of the process under its own lock.
//
// RTCP report on the wire (network order): receiver report with one block
// (32 bytes), then either a BYE header (8 bytes, 40 in all) or an SDES chunk
// with the CNAME item, padded to a 32-bit boundary.
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace netclient {

struct RtpTrack {
    int rtpSocket = -1;
    int rtcpSocket = -1;
    uint16_t rtpPort = 0;
    uint16_t rtcpPort = 0;
    sockaddr_in serverRtp{};     // the device's address with the first "port=" of the SETUP reply
    bool multicast = false;      // the track receives a multicast group
    uint32_t group = 0;          // IPv4 group (network order)
    uint32_t multicastPort = 0;  // low 16 bits used
};

// Under the allocator lock: the next RTP port (32769, 32771, ... 65533, then
// 32769 again: the RTCP port of a track always exists).
int AllocateRtpPort();
// Starts the allocator afresh (tests).
void ResetRtpPortAllocator();
// 224.0.1.0 - 239.255.255.255 (network order).
bool IsMulticastAddress(uint32_t address);

// Host-order values of a receiver report (reportedSsrc stays as received).
struct RtcpReport {
    uint32_t receiverSsrc = 0;
    uint32_t reportedSsrc = 0;  // network order, copied unchanged
    uint8_t fractionLost = 0;
    uint32_t cumulativeLost = 0;  // 24 bits
    uint16_t cycles = 0;
    uint16_t highestSeq = 0;
    uint32_t jitter = 0;
    uint32_t lsr = 0;
    uint32_t dlsr = 0;
};

// Receiver report and BYE: 40 bytes into out (at least 40).
size_t SerializeReportBye(const RtcpReport& r, uint8_t* out);
// Receiver report and SDES with CNAME = name (cut to 255 bytes); out holds at
// least 32 + 8 + 2 + 255 + 4 bytes.
size_t SerializeReportSdes(const RtcpReport& r, const std::string& name, uint8_t* out);
inline constexpr size_t kRtcpReportMax = 32 + 8 + 2 + 255 + 4;

}  // namespace netclient
