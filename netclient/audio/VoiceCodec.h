#pragma once
// The audio codec component of the client library (the "AudioCodec" the
// device protocols were built around): G.711 A-law and u-law, G.726 at
// 16, 24, 32 and 40 kbit/s, DVI4 (decoding only) and G.722 at 64 kbit/s,
// computed by FFmpeg's codecs.
//
// Codec frame, the unit devices send and receive as it stands:
//   bytes 0x00 0x01, the payload length in 16-bit words (u16 little-endian),
//   then the payload; (words + 2) x 2 bytes in all.
// A 160-sample G.711 frame is 4 + 160 bytes, a 160-sample G.726-32 frame
// 4 + 80 bytes. G.722 output has no such header. G.726 payloads pack the
// 2- to 5-bit codes from the low bits up (RFC 3551's order); a DVI4 payload
// is RTP's: its own 4-byte header, then 4-bit codes from the high bits.
//
// Every output is bounded by a capacity the caller gives; a state object
// belongs to one thread at a time.
#include <cstddef>
#include <cstdint>

#include "netclient/audio/FfAudioCodec.h"

namespace netclient {

// ---- codec frames ------------------------------------------------------------------
inline constexpr size_t kCodecFrameHeader = 4;
// Writes the header and the payload (an even number of bytes); the frame's
// size, or 0 when it does not fit capacity or the payload is odd.
size_t WrapCodecFrame(const uint8_t* payload, size_t length, uint8_t* out, size_t capacity);
// The payload of a whole codec frame; false for a malformed one.
bool UnwrapCodecFrame(const uint8_t* frame, size_t frameBytes, const uint8_t** payload, size_t* length);

}  // namespace netclient

// The per-direction state of one codec family.
struct VoiceCodecState {
    short codec = 0;
    netclient::FfAudioDecoder decoder;
    netclient::FfAudioEncoder encoder;
};

class VoiceCodec {
public:
    static constexpr short kG711ALaw = 1;
    static constexpr short kG711ULaw = 2;
    static constexpr short kDvi4 = 3;
    static constexpr short kG726_16 = 4;
    static constexpr short kG726_24 = 5;
    static constexpr short kG726_32 = 6;
    static constexpr short kG726_40 = 7;

    // The one shared codec object; deleteInstance frees it (clean-up).
    static VoiceCodec* getInstance();
    static void deleteInstance();

    // 0 when the state is ready for the codec, else non-zero.
    short EncReset(VoiceCodecState* state, short codec);
    short DecReset(VoiceCodecState* state, short codec);
    // One frame of 16-bit PCM at 8000 Hz into a codec frame; 0 on success.
    short EncodeFrame(VoiceCodecState* state, const short* pcm, short samples, uint8_t* frame, size_t capacity,
                      size_t* frameBytes);
    // One codec frame into 16-bit PCM (at most capacitySamples); 0 on success.
    short DecodeFrame(VoiceCodecState* state, const uint8_t* frame, size_t frameBytes, short* pcm, int capacitySamples,
                      short* samples);

private:
    VoiceCodec() = default;
};

// ---- G.711 without frame header (the stream players) --------------------------------
struct G711State {
    char law = 'a';  // 'a' or 'u'
    netclient::FfAudioDecoder decoder;
};
// Prepares decoding for the law in the state's first byte; 0 on success.
int Voice_DecInit(G711State* state);
// One buffer of G.711 bytes into 16-bit PCM (at most capacitySamples); 0 on
// success with the sample count out.
int Voice_Dec(G711State* state, const uint8_t* data, int length, short* pcm, int capacitySamples, int* samples);

// ---- G.722 encoding -------------------------------------------------------------------
struct G722EncodeState {
    netclient::FfAudioEncoder encoder;
};
// Prepares a 64 kbit/s encoder at 16000 Hz (mode 2 as the devices use it); 0 on success.
int g722_encode_init(G722EncodeState* state, int bitRate, int mode);
// Encoded bytes (320 samples give 160), or 0 and less on failure.
int g722_encode(G722EncodeState* state, uint8_t* out, size_t capacity, const short* pcm, int samples);
