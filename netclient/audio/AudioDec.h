#pragma once
// One audio frame of any device codec to 16-bit PCM.
//
// Codec numbers (the session's audio codec byte): 0 PCM (passed through),
// 1 G.711 A-law, 2 G.711 u-law, 8 AAC, 9 G.722; any other number is a G.726
// variant handed to the codec component as its decoder type.
//
// AAC comes out of FFmpeg as planar float and is converted to 16-bit PCM;
// every output is bounded by the capacity the caller gives.
#include <cstddef>
#include <cstdint>

#include "netclient/audio/FfAudioCodec.h"
#include "netclient/audio/VoiceCodec.h"

class CAudioDec {
public:
    static constexpr int kPcm = 0;
    static constexpr int kG711ALaw = 1;
    static constexpr int kG711ULaw = 2;
    static constexpr int kAac = 8;
    static constexpr int kG722 = 9;
    // The largest frame handed to the codec component (its payload).
    static constexpr size_t kMaxCodecPayload = 1024;

    CAudioDec();
    virtual ~CAudioDec() = default;
    CAudioDec(const CAudioDec&) = delete;
    CAudioDec& operator=(const CAudioDec&) = delete;

    // Prepares the decoder of a codec (AAC and G.722 at 16000 Hz mono); 1/0.
    int Init(int codec);
    // Keeps an open decoder of the same rate and channels; 1/0.
    int OpenAAC(int sampleRate, int channels);
    int OpenG722(int sampleRate, int channels);
    // 0 on success with outLength bytes of PCM in out (at most capacity);
    // non-zero on failure (outLength 0).
    int Decode(int codec, const uint8_t* data, int length, uint8_t* out, size_t capacity, uint16_t* outLength);

protected:
    G711State g711_;
    VoiceCodecState codecState_;
    netclient::FfAudioDecoder g722_;
    netclient::FfAudioDecoder aac_;
    VoiceCodec* voice_;
};
