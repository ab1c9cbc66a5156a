// Requests, replies and media framing of talk and broadcast.
#include "netclient/talk/TalkWire.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "egserver/device/MctpProtocol.h"
#include "netclient/core/TextHelpers.h"
#include "netclient/source/SdpInfo.h"

namespace netclient::talk {
namespace {
// The second line's numbers of a two-line reply whose first line holds one of
// the names; the count read, or -1 when the reply has another shape.
int SecondLineNumbers(const char* reply, const char* name, const char* otherName, int32_t* values, int count) {
    if (!reply) return -1;
    kdx::mctp::LineReader reader(reply);
    if (reader.CountLines() != 2) return -1;
    char line[kReplyBytes + 1];
    if (!reader.ReadLine(line, sizeof line)) return -1;
    if (!std::strstr(line, name) && !(otherName && std::strstr(line, otherName))) return -1;
    if (!reader.ReadLine(line, sizeof line)) return -1;
    return kdx::mctp::ParseAtNumbers(line, values, count);
}
}  // namespace

// Channel 3 gives the second line @3@2@ for kKindBanner and @3@16@ for other kinds.
std::string TalkRequest(int channel, int serverKind) {
    char out[96];
    std::snprintf(out, sizeof out, "CMD:TALK MCTP/1.0 CS\n@%d@%d@\nEND\n", channel, serverKind == kKindBanner ? 2 : 16);
    return out;
}

std::string BroadcastRequest(uint32_t first, bool flag) {
    char out[96];
    std::snprintf(out, sizeof out, "CMD:BROADCAST MCTP/1.0 CS\n@%d@%d@%d@\nEND\n", int(first), kCodecULaw,
                  flag ? 1 : 0);
    return out;
}

TalkAnswer ReadTalkReply(const char* reply) {
    TalkAnswer a;
    int32_t v[3] = {};
    const int n = SecondLineNumbers(reply, "CMD:TALK", nullptr, v, 3);
    // @1@1@4@ is accepted, with device audio and codec 4; @0@1@ is accepted without audio and
    // leaves the codec at its default. A reply of another shape gives n = -1 and the untouched
    // answer.
    if (n < 2 || v[1] != 1) return a;
    a.accepted = true;
    a.receive = v[0] != 0;
    if (n == 3) a.codec = v[2];
    return a;
}

bool ReadBroadcastReply(const char* reply) {
    int32_t v[3] = {};
    // Stricter than the talk reply: all three numbers must be there. The first line may also name
    // CMD:TALK.
    return SecondLineNumbers(reply, "CMD:BROADCAST", "CMD:TALK", v, 3) == 3 && v[1] == 1;
}

bool NqTalkLogin(const char* user, const char* password, std::array<char, 200>* block) {
    const std::string pair = std::string(user ? user : "") + ":" + (password ? password : "");
    const std::string text = "nq_talk&" + EncodeCredentials(pair.c_str(), pair.size()) + "&end";
    block->fill(0);
    // At most 199 characters pass, so the block ends in a zero. It was cleared first and holds no
    // old bytes even when the login does not fit.
    if (text.size() >= block->size()) return false;
    std::memcpy(block->data(), text.data(), text.size());
    return true;
}

bool NqTalkAccepted(const char* answer) { return answer && std::atol(answer) == 0; }

size_t MediaMessage(const uint8_t* frame, size_t frameBytes, uint32_t stamp, uint8_t* out, size_t capacity) {
    // The length is limited to 10 bits: 1023 bytes pass, while 1024 masks to 0, differs from
    // frameBytes and is refused rather than cut.
    const uint32_t length = uint32_t(frameBytes) & 0x3FF;
    if (!frame || frameBytes != length || capacity < kMediaHeader + length) return 0;
    for (int i = 0; i < 4; ++i) {
        // Both numbers go out low byte first: a length of 300 (0x12C) becomes 2C 01 00 00.
        out[i] = uint8_t(length >> (8 * i));
        out[4 + i] = uint8_t(stamp >> (8 * i));
    }
    std::memcpy(out + kMediaHeader, frame, length);
    return kMediaHeader + length;
}

size_t BackChannelMessage(uint8_t channel, uint8_t payloadType, uint16_t sequence, uint32_t ssrc,
                          const uint8_t* payload, size_t bytes, uint8_t* out, size_t capacity) {
    // The interleaved length counts the 12-byte RTP header but not the 4 bytes before it: 160
    // bytes of payload give 172, sent as 00 AC, in a message of 176. The field has 16 bits, hence
    // the limit.
    const size_t rtp = 12 + bytes;
    if (!payload || rtp > 0xFFFF || capacity < 4 + rtp) return 0;
    // High byte first, unlike MediaMessage. 0x80 is RTP version 2 without padding, extension or
    // CSRC; the byte after it sets the marker bit over a 7-bit payload type.
    const uint8_t head[kBackChannelHeader] = {'$',
                                              channel,
                                              uint8_t(rtp >> 8),
                                              uint8_t(rtp),
                                              0x80,
                                              uint8_t(0x80 | (payloadType & 0x7F)),
                                              uint8_t(sequence >> 8),
                                              uint8_t(sequence),
                                              0,
                                              0,
                                              0,
                                              0,
                                              uint8_t(ssrc >> 24),
                                              uint8_t(ssrc >> 16),
                                              uint8_t(ssrc >> 8),
                                              uint8_t(ssrc)};
    std::memcpy(out, head, sizeof head);
    std::memcpy(out + sizeof head, payload, bytes);
    return sizeof head + bytes;
}

int BackChannelTalkCodec(int sessionAudioCodec) {
    switch (sessionAudioCodec) {
    case netclient::kAudioAlaw: return kCodecALaw;
    case netclient::kAudioUlaw: return kCodecULaw;
    case netclient::kAudioG722: return kCodecG722;
    // With 0, Reset selects no encoder and Prepare fails for the back channel.
    default: return 0;
    }
}

int DevicePayloadBytes(const uint8_t header[4]) {
    if (header[0] != 0 && header[1] != 1) return 0;
    // The size is in 16-bit words, low byte first: 0x50 0x00 is 80 words, so 160 bytes. Values
    // from 0x8000 turn negative and are refused, as is more than ReadDeviceFrame's buffer holds.
    const int words = int16_t(uint16_t(header[2] | (header[3] << 8)));
    if (words <= 0 || words * 2 > kMaxDevicePayload) return -1;
    return words * 2;
}

// Cut to 32 bits, the count wraps after about 49.7 days, so compare stamps by difference.
uint32_t TickCount() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace netclient::talk
