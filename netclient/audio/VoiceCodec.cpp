// The audio codec component over FFmpeg's G.711, G.726 and G.722 codecs.
//
// Sections: codec frames / the shared object / G.711 / G.722
#include "netclient/audio/VoiceCodec.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <cstring>
#include <mutex>

namespace netclient {

// ---- codec frames ---------------------------------------------------------------------

size_t WrapCodecFrame(const uint8_t* payload, size_t length, uint8_t* out, size_t capacity) {
    // The length field counts 16-bit words in two bytes, so the payload must be even and at most
    // 65535 words (131070 bytes). Testing that first also keeps the sum with the header from
    // overflowing. An empty payload is accepted and gives a bare 4-byte header.
    if (length % 2 != 0 || length / 2 > 0xFFFF || kCodecFrameHeader + length > capacity) return 0;
    const size_t words = length / 2;
    out[0] = 0x00;
    out[1] = 0x01;
    // Low byte first: a 160-byte payload is 80 words, stored as 0x50 0x00.
    out[2] = uint8_t(words & 0xFF);
    out[3] = uint8_t(words >> 8);
    std::memcpy(out + kCodecFrameHeader, payload, length);
    return kCodecFrameHeader + length;
}

bool UnwrapCodecFrame(const uint8_t* frame, size_t frameBytes, const uint8_t** payload, size_t* length) {
    if (!frame || frameBytes < kCodecFrameHeader || frame[0] != 0x00 || frame[1] != 0x01) return false;
    // Reverses the word count: 0x50 0x00 is 80 words, or 160 bytes.
    const size_t bytes = (size_t(frame[2]) | size_t(frame[3]) << 8) * 2;
    // Only a frame shorter than its header claims is refused; bytes after the payload are ignored.
    // The payload returned is a pointer into frame, not a copy, so it lives only as long as the
    // caller's buffer.
    if (kCodecFrameHeader + bytes > frameBytes) return false;
    *payload = frame + kCodecFrameHeader;
    *length = bytes;
    return true;
}

}  // namespace netclient

using namespace netclient;

// ---- the shared object -------------------------------------------------------------------

namespace {
constexpr int kNarrowRate = 8000;
// Guards the creation and deletion of the shared object, not the calls made on it. Those keep
// their data in the state the caller passes.
std::mutex g_instanceLock;
VoiceCodec* g_instance = nullptr;

// The FFmpeg codec of a device codec number, with its ADPCM code size.
bool CodecOf(short codec, AVCodecID* id, int* codeBits) {
    *codeBits = 0;
    switch (codec) {
    case VoiceCodec::kG711ALaw: *id = AV_CODEC_ID_PCM_ALAW; return true;
    case VoiceCodec::kG711ULaw: *id = AV_CODEC_ID_PCM_MULAW; return true;
    // The four G.726 rates share one FFmpeg codec and differ only in bits per sample. At 8000
    // samples a second, 2, 3, 4 and 5 bits give 16, 24, 32 and 40 kbit/s.
    case VoiceCodec::kG726_16:
    case VoiceCodec::kG726_24:
    case VoiceCodec::kG726_32:
    case VoiceCodec::kG726_40:
        *id = AV_CODEC_ID_ADPCM_G726LE;
        *codeBits = codec == VoiceCodec::kG726_16   ? 2
                    : codec == VoiceCodec::kG726_24 ? 3
                    : codec == VoiceCodec::kG726_32 ? 4
                                                    : 5;
        return true;
    case VoiceCodec::kDvi4:
        // RTP's DVI4 is IMA ADPCM behind a 4-byte header in each payload
        // (predictor big-endian, step index, a spare byte) with the first
        // sample in the high nibble: FFmpeg's SMJPEG variant reads exactly
        // that. Decoding only: FFmpeg has no encoder of it.
        *id = AV_CODEC_ID_ADPCM_IMA_SMJPEG;
        return true;
    // The id stays unset here, so callers must test the result before they use it.
    default: return false;
    }
}
}  // namespace

VoiceCodec* VoiceCodec::getInstance() {
    std::lock_guard<std::mutex> lk(g_instanceLock);
    if (!g_instance) g_instance = new VoiceCodec();
    return g_instance;
}

// Pointers from earlier getInstance calls are invalid after this; the next getInstance makes a new
// object.
void VoiceCodec::deleteInstance() {
    std::lock_guard<std::mutex> lk(g_instanceLock);
    delete g_instance;
    g_instance = nullptr;
}

short VoiceCodec::DecReset(VoiceCodecState* state, short codec) {
    AVCodecID id;
    int bits;
    if (!state || !CodecOf(codec, &id, &bits)) return -1;
    // Open closes the state's previous decoder first, so a reset in mid-stream is allowed. After a
    // failure the decoder is closed and codec keeps its old value.
    if (!state->decoder.Open(id, kNarrowRate, 1, bits)) return -1;
    state->codec = codec;
    return 0;
}

short VoiceCodec::EncReset(VoiceCodecState* state, short codec) {
    AVCodecID id;
    int bits;
    if (!state || !CodecOf(codec, &id, &bits)) return -1;
    // For G.726 the bit rate selects the code size: 4 bits x 8000 = 32000 bit/s. G.711 has no code
    // size here, so 0 is passed and the encoder's default stands.
    if (!state->encoder.Open(id, kNarrowRate, 1, bits ? kNarrowRate * bits : 0)) return -1;
    state->codec = codec;
    return 0;
}

short VoiceCodec::EncodeFrame(VoiceCodecState* state, const short* pcm, short samples, uint8_t* frame, size_t capacity,
                              size_t* frameBytes) {
    *frameBytes = 0;
    if (!state || !pcm || samples <= 0 || capacity < kCodecFrameHeader) return -1;
    // The coded bytes are gathered here first, because the header in front of them needs their
    // length.
    uint8_t payload[4096];
    size_t n = 0;
    if (!state->encoder.Encode(pcm, samples, payload, sizeof payload, &n)) return -1;
    *frameBytes = WrapCodecFrame(payload, n, frame, capacity);
    // WrapCodecFrame returns 0 for an odd payload or one that does not fit, which becomes a
    // failure here. When the encoder gives no bytes yet, the result is a success with a 4-byte
    // frame.
    return *frameBytes ? 0 : -1;
}

short VoiceCodec::DecodeFrame(VoiceCodecState* state, const uint8_t* frame, size_t frameBytes, short* pcm,
                              int capacitySamples, short* samples) {
    *samples = 0;
    const uint8_t* payload;
    size_t length;
    // The null test for frame is in UnwrapCodecFrame, which sets payload and length only when it
    // succeeds.
    if (!state || !pcm || capacitySamples <= 0 || !UnwrapCodecFrame(frame, frameBytes, &payload, &length)) return -1;
    size_t bytes = 0;
    // The decoder counts in bytes, so the sample capacity is doubled going in and the byte count
    // halved coming out. That is right because the decoder was opened with one channel.
    if (state->decoder.Decode(payload, length, reinterpret_cast<uint8_t*>(pcm), size_t(capacitySamples) * 2, &bytes) <
        0)
        return -1;
    *samples = short(bytes / 2);
    return 0;
}

// ---- G.711 -----------------------------------------------------------------------------------

int Voice_DecInit(G711State* state) {
    // The caller must set law before this call, as it alone picks the codec; any other letter is
    // refused and leaves an open decoder untouched.
    if (!state || (state->law != 'a' && state->law != 'u')) return -1;
    const AVCodecID id = state->law == 'u' ? AV_CODEC_ID_PCM_MULAW : AV_CODEC_ID_PCM_ALAW;
    return state->decoder.Open(id, kNarrowRate, 1) ? 0 : -1;
}

int Voice_Dec(G711State* state, const uint8_t* data, int length, short* pcm, int capacitySamples, int* samples) {
    *samples = 0;
    // Voice_DecInit must have succeeded first: without an open decoder, Decode returns an error
    // and this function -1.
    if (!state || !data || length <= 0 || capacitySamples <= 0) return -1;
    size_t bytes = 0;
    if (state->decoder.Decode(data, size_t(length), reinterpret_cast<uint8_t*>(pcm), size_t(capacitySamples) * 2,
                              &bytes) < 0)
        return -1;
    *samples = int(bytes / 2);
    return 0;
}

// ---- G.722 ------------------------------------------------------------------------------------

int g722_encode_init(G722EncodeState* state, int bitRate, int /*mode*/) {
    // 64000 is the only rate accepted, and the mode argument has no effect.
    if (!state || bitRate != 64000) return -1;
    return state->encoder.Open(AV_CODEC_ID_ADPCM_G722, 16000, 1, bitRate) ? 0 : -1;
}

int g722_encode(G722EncodeState* state, uint8_t* out, size_t capacity, const short* pcm, int samples) {
    size_t n = 0;
    // Encode also refuses a sample count of zero or less and an encoder that is not open, so both
    // give -1 here.
    if (!state || !out || !state->encoder.Encode(pcm, samples, out, capacity, &n)) return -1;
    // At 16000 Hz, 320 samples last 20 ms, and 64000 bit/s over 20 ms is 160 bytes.
    return int(n);
}
