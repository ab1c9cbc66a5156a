#pragma once
// What talk and broadcast put on the wire and read from it: the text-protocol
// requests and the checks of their replies, the recorder's nq_talk login, the
// framing of the media messages and the bound on frames a device sends back.
// Small pure functions; the threads are in Talk2VS and Broadcast.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace netclient::talk {

// Server kinds of a session (ClientSession::serverKind) as talk uses them.
inline constexpr int kKindOwnPath = -1;  // RTSP back channel, no talk connection
inline constexpr int kKindBanner = 1;    // "CMD:TALK" asking for G.711 u-law
inline constexpr int kKindRecorder = 2;  // the nq_talk handshake, bare payloads

// Device codec numbers of the talk codec (the codec library's, and 4 for G.722).
inline constexpr int kCodecALaw = 1;
inline constexpr int kCodecULaw = 2;
inline constexpr int kCodecG722 = 4;
inline constexpr int kCodecG726 = 6;

// Replies are read once into 1,024 bytes with their terminating NUL.
inline constexpr int kReplyBytes = 1023;

// "CMD:TALK MCTP/1.0 CS\n@<channel>@<2 for kind 1, else 16>@\nEND\n"
std::string TalkRequest(int channel, int serverKind);
// "CMD:BROADCAST MCTP/1.0 CS\n@<first>@2@<flag ? 1 : 0>@\nEND\n"
std::string BroadcastRequest(uint32_t first, bool flag);

struct TalkAnswer {
    bool accepted = false;
    bool receive = false;  // the device sends its own audio back on the connection
    int codec = -1;        // the codec the device asks for; -1 keeps the current one
};
// A reply of exactly two lines: "CMD:TALK" in the first, "@A@B@[C@]" in the
// second with B 1; A nonzero announces audio back, C sets the codec.
TalkAnswer ReadTalkReply(const char* reply);
// Two lines, "CMD:BROADCAST" or "CMD:TALK" in the first, three values in the
// second of which the second is 1.
bool ReadBroadcastReply(const char* reply);

// The 200-byte login block "nq_talk&<credentials>&end" (zero-filled), the
// credentials "user:password" in the recorders' alphabet. False when it does
// not fit.
bool NqTalkLogin(const char* user, const char* password, std::array<char, 200>* block);
// The recorder's last answer: accepted when its leading digits read as 0
// (an answer without digits reads as 0).
bool NqTalkAccepted(const char* answer);

// The text protocol's media message: u32 LE length (the low 10 bits of the
// frame's size), u32 LE milliseconds since start, the frame. Its size, or 0
// when it does not fit capacity.
inline constexpr size_t kMediaHeader = 8;
size_t MediaMessage(const uint8_t* frame, size_t frameBytes, uint32_t stamp, uint8_t* out, size_t capacity);

// The RTSP back channel's message: "$", the interleaved channel, u16 BE
// length, an RTP header (version 2, marker set, the payload type, u16 BE
// sequence number, time stamp 0, the SSRC), the payload. Its size, or 0 when
// it does not fit capacity.
inline constexpr size_t kBackChannelHeader = 4 + 12;
size_t BackChannelMessage(uint8_t channel, uint8_t payloadType, uint16_t sequence, uint32_t ssrc,
                          const uint8_t* payload, size_t bytes, uint8_t* out, size_t capacity);
// The talk codec for a back channel's codec (the session's numbers: 1 A-law,
// 2 u-law, 9 G.722); 0 for one the talk has no encoder for.
int BackChannelTalkCodec(int sessionAudioCodec);

// A device's audio frame on the talk connection: a 4-byte header, then, when
// byte 0 is 0 or byte 1 is 1, (s16 LE of bytes 2-3) x 2 payload bytes.
// The payload size to read (0: none follows), or -1 when the header announces
// no payload or more than kMaxDevicePayload: the connection cannot be followed.
inline constexpr int kMaxDevicePayload = 2556;
int DevicePayloadBytes(const uint8_t header[4]);

// Milliseconds since an arbitrary start, low 32 bits (the media time stamp).
uint32_t TickCount();

}  // namespace netclient::talk
