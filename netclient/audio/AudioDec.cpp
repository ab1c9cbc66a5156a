// Audio frames of the device codecs to 16-bit PCM.
#include "netclient/audio/AudioDec.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <algorithm>
#include <cstring>

// Turns one audio frame into 16-bit PCM with a decoder chosen by codec number. Init, or OpenAAC
// and OpenG722 for a given rate and channel count, prepares the state that Decode then uses, so it
// has to come first for any codec but PCM. That state lives on between frames, which makes the
// order of frames matter. The codec component behind voice_ is obtained from getInstance and is
// not deleted here.
CAudioDec::CAudioDec() : voice_(VoiceCodec::getInstance()) {}

int CAudioDec::Init(int codec) {
    switch (codec) {
    case kPcm: return 1;  // passed through
    case kAac: return OpenAAC(16000, 1);
    case kG722: return OpenG722(16000, 1);
    case kG711ALaw:
    // Both laws share g711_, and Decode does not look at the law again: changing between A-law and
    // u-law takes a new Init.
    case kG711ULaw: g711_.law = codec == kG711ULaw ? 'u' : 'a'; return Voice_DecInit(&g711_) == 0 ? 1 : 0;
    default: return voice_->DecReset(&codecState_, short(codec)) == 0 ? 1 : 0;
    }
}

int CAudioDec::OpenAAC(int sampleRate, int channels) {
    if (aac_.IsOpenFor(AV_CODEC_ID_AAC, sampleRate, channels)) return 1;
    return aac_.Open(AV_CODEC_ID_AAC, sampleRate, channels) ? 1 : 0;
}

int CAudioDec::OpenG722(int sampleRate, int channels) {
    if (g722_.IsOpenFor(AV_CODEC_ID_ADPCM_G722, sampleRate, channels)) return 1;
    return g722_.Open(AV_CODEC_ID_ADPCM_G722, sampleRate, channels) ? 1 : 0;
}

int CAudioDec::Decode(int codec, const uint8_t* data, int length, uint8_t* out, size_t capacity, uint16_t* outLength) {
    *outLength = 0;
    if (!data || length <= 0 || !out) return -1;
    capacity = std::min<size_t>(capacity, 0xFFFE);  // the length is a 16-bit count
    switch (codec) {
    case kG711ALaw:
    case kG711ULaw: {
        int samples = 0;
        // Capacity and result are counted in samples here, in bytes outside: 160 samples become a
        // length of 320.
        const int r = Voice_Dec(&g711_, data, length, reinterpret_cast<short*>(out), int(capacity / 2), &samples);
        *outLength = uint16_t(samples * 2);
        return r;
    }
    case kPcm: {
        // PCM longer than the output is cut, not refused.
        const size_t n = std::min(size_t(length), capacity);
        std::memcpy(out, data, n);
        *outLength = uint16_t(n);
        return 0;
    }
    case kAac:
    case kG722: {
        size_t n = 0;
        const int r = (codec == kAac ? aac_ : g722_).Decode(data, size_t(length), out, capacity, &n);
        if (r < 0) return r;
        *outLength = uint16_t(n);
        return 0;
    }
    default: {
        // The codec component takes whole codec frames.
        if (size_t(length) > kMaxCodecPayload) return -1;
        uint8_t frame[netclient::kCodecFrameHeader + kMaxCodecPayload];
        // An odd last byte is dropped, so 161 bytes are wrapped as 160.
        const size_t even = size_t(length) & ~size_t(1);
        const size_t bytes = netclient::WrapCodecFrame(data, even, frame, sizeof frame);
        if (bytes == 0) return -1;
        short samples = 0;
        const short r =
            voice_->DecodeFrame(&codecState_, frame, bytes, reinterpret_cast<short*>(out), int(capacity / 2), &samples);
        *outLength = uint16_t(samples * 2);
        return r;
    }
    }
}
