// The talk sender's codec choice, encoding and message framing.
#include "netclient/talk/TalkEncoder.h"

#include <cstring>

#include "netclient/talk/TalkWire.h"

namespace netclient::talk {

// codec_ is cleared first, so a refused or unknown codec leaves Ready() false. Server kinds
// outside the three named get G.726 whatever the talk codec says; for those three an unknown talk
// codec still returns true.
bool TalkEncoder::Reset(int serverKind, int talkCodec) {
    kind_ = serverKind;
    codec_ = 0;
    VoiceCodec& vc = *VoiceCodec::getInstance();
    if (serverKind != kKindBanner && serverKind != kKindRecorder && serverKind != kKindOwnPath) {
        if (vc.EncReset(&voice_, kCodecG726) != 0) return false;
        codec_ = kCodecG726;
    } else if (talkCodec == kCodecALaw || talkCodec == kCodecULaw) {
        if (vc.EncReset(&voice_, short(talkCodec)) != 0) return false;
        codec_ = talkCodec;
    } else if (talkCodec == kCodecG722) {
        if (g722_encode_init(&g722_, 64000, 2) != 0) return false;
        codec_ = kCodecG722;
    }
    return true;
}

void TalkEncoder::UseBackChannel(uint8_t channel, uint8_t payloadType, uint32_t ssrc) {
    channel_ = channel;
    payloadType_ = payloadType;
    ssrc_ = ssrc;
    sequence_ = 0;
}

size_t TalkEncoder::Encode(const int16_t* pcm, uint32_t stamp, uint8_t* out, size_t capacity) {
    if (!codec_) return 0;
    uint8_t frame[1024];
    size_t frameBytes = 0;
    if (codec_ == kCodecG722) {
        // The count is in samples, not bytes: 640 / 2 = 320 for G.722, which at 64 kbit/s makes
        // 160 bytes for 20 ms.
        const int n = g722_encode(&g722_, frame, sizeof frame, pcm, FrameBytes() / 2);
        if (n <= 0) return 0;
        frameBytes = size_t(n);
    } else if (VoiceCodec::getInstance()->EncodeFrame(&voice_, pcm, short(FrameBytes() / 2), frame, sizeof frame,
                                                      &frameBytes) != 0) {
        return 0;
    }
    // The recorder and the back channel take the payload without the codec frame's header.
    const size_t skip = codec_ == kCodecG722 ? 0 : kCodecFrameHeader;
    if (kind_ == kKindOwnPath) {
        const size_t n = BackChannelMessage(channel_, payloadType_, sequence_, ssrc_, frame + skip, frameBytes - skip,
                                            out, capacity);
        // Advances only for a message that was built, so a frame that did not fit leaves no gap
        // here; 65535 wraps to 0.
        if (n) ++sequence_;
        return n;
    }
    if (kind_ == kKindRecorder) {
        if (frameBytes - skip > capacity) return 0;
        std::memcpy(out, frame + skip, frameBytes - skip);
        return frameBytes - skip;
    }
    // The codec frame keeps its header here, and the length in front counts it. The two branches
    // above leave the stamp unused.
    return MediaMessage(frame, frameBytes, stamp, out, capacity);
}

}  // namespace netclient::talk
