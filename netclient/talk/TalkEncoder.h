#pragma once
// One talk sender's encoder: chooses the codec from the session's server kind
// and the talk codec the device asked for, encodes one 20 ms frame of the
// microphone and puts it into the transport's message.
//
//   server kind           codec                             message
//   2 (recorder)          the talk codec (G.711)            the payload alone
//   1                     talk codec 1, 2 (G.711) or 4      length, time stamp, codec frame
//                         (G.722, 16 kHz)                   (G.722: its bytes as they come)
//   others                G.726 at 32 kbit/s                length, time stamp, codec frame
//   -1 (back channel)     the back channel's codec:         interleaved RTP of the payload
//                         G.711 or G.722 (16 kHz)
//
// A talk codec that names no encoder (kinds 1 and 2) leaves the encoder
// unprepared: Ready() is false and the sender sends nothing.
#include <cstddef>
#include <cstdint>

#include "netclient/audio/VoiceCodec.h"

namespace netclient::talk {

class TalkEncoder {
public:
    // Prepares the encoder; false when the codec library refuses it.
    bool Reset(int serverKind, int talkCodec);
    // The back channel's interleaved channel, payload type and SSRC; the
    // sequence numbers start again at 0.
    void UseBackChannel(uint8_t channel, uint8_t payloadType, uint32_t ssrc);
    bool Ready() const { return codec_ != 0; }
    // G.722: 16 kHz capture, 640-byte frames; else 8 kHz, 320-byte frames.
    bool Wideband() const { return codec_ == 4; }
    int SampleRate() const { return Wideband() ? 16000 : 8000; }
    int FrameBytes() const { return Wideband() ? 640 : 320; }
    // One frame of FrameBytes() of PCM into the message; its size, or 0 when
    // the frame is dropped (the encoder refused it, or it did not fit).
    size_t Encode(const int16_t* pcm, uint32_t stamp, uint8_t* out, size_t capacity);

private:
    int kind_ = 0;
    int codec_ = 0;
    uint8_t channel_ = 0, payloadType_ = 0;
    uint16_t sequence_ = 0;
    uint32_t ssrc_ = 0;
    VoiceCodecState voice_;
    G722EncodeState g722_;
};

}  // namespace netclient::talk
