/*
 * Hands out local RTP port numbers and lays out the RTCP packets the receivers send. Both report
 * forms start with the same 32-byte receiver report and append a BYE or an SDES packet behind it.
 * The port counter is shared by the process and changes under one lock.
 */
#include "netclient/source/RtpTrack.h"

#include <arpa/inet.h>

#include <cstring>
#include <mutex>

namespace netclient {
namespace {

std::mutex& PortLock() {
    static std::mutex lock;
    return lock;
}
// Two below the first port, because the allocator adds 2 before it returns.
int g_portCounter = 32767;

void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

size_t ReceiverReport(const RtcpReport& r, uint8_t* out) {
    out[0] = 0x81;
    out[1] = 201;
    // RTCP lengths count 32-bit words less one: 32 / 4 - 1 = 7.
    Put16(out + 2, 7);
    Put32(out + 4, r.receiverSsrc);
    std::memcpy(out + 8, &r.reportedSsrc, 4);
    out[12] = r.fractionLost;
    out[13] = uint8_t(r.cumulativeLost >> 16);
    out[14] = uint8_t(r.cumulativeLost >> 8);
    out[15] = uint8_t(r.cumulativeLost);
    Put16(out + 16, r.cycles);
    Put16(out + 18, r.highestSeq);
    Put32(out + 20, r.jitter);
    Put32(out + 24, r.lsr);
    Put32(out + 28, r.dlsr);
    return 32;
}

}  // namespace

int AllocateRtpPort() {
    std::lock_guard<std::mutex> lk(PortLock());
    // 65533 is the last port whose RTCP port exists.
    g_portCounter = g_portCounter < 65533 ? g_portCounter + 2 : 32769;
    return g_portCounter;
}

void ResetRtpPortAllocator() {
    std::lock_guard<std::mutex> lk(PortLock());
    g_portCounter = 32767;
}

bool IsMulticastAddress(uint32_t address) {
    const uint32_t h = ntohl(address);
    // The range starts above 224.0.0.x, so those link-local groups are not accepted.
    return h >= 0xE0000100u && h <= 0xEFFFFFFFu;
}

size_t SerializeReportBye(const RtcpReport& r, uint8_t* out) {
    size_t n = ReceiverReport(r, out);
    out[n] = 0x81;
    out[n + 1] = 203;
    Put16(out + n + 2, 1);
    Put32(out + n + 4, r.receiverSsrc);
    return n + 8;
}

size_t SerializeReportSdes(const RtcpReport& r, const std::string& name, uint8_t* out) {
    size_t n = ReceiverReport(r, out);
    const size_t nameLength = std::min<size_t>(name.size(), 255);
    // SSRC, CNAME type and length, the name, then 1 to 4 zero bytes to the
    // next 32-bit boundary (RFC 3550 6.5).
    const size_t chunk = 4 + 2 + nameLength;
    const size_t padded = (chunk / 4 + 1) * 4;
    out[n] = 0x81;
    out[n + 1] = 202;
    // The 4-byte packet header is the word left out of the count. A 5-byte name gives chunk 11 and
    // padded 12, so the length is 3 and the SDES packet takes 16 bytes.
    Put16(out + n + 2, uint32_t(padded / 4));
    Put32(out + n + 4, r.receiverSsrc);
    out[n + 8] = 1;
    out[n + 9] = uint8_t(nameLength);
    std::memcpy(out + n + 10, name.data(), nameLength);
    std::memset(out + n + 4 + chunk, 0, padded - chunk);
    return n + 4 + padded;
}

}  // namespace netclient
