// The snapshot JPEG encoder over FFmpeg's MJPEG encoder.
#include "netclient/media/SnapshotJpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <memory>
#include <mutex>

#include "netclient/core/Library.h"

namespace netclient {
namespace {
constexpr int kQuality = 3;  // FFmpeg's quantiser scale: 2 (best) .. 31

struct ContextFree {
    void operator()(AVCodecContext* c) const {
        std::lock_guard<std::mutex> lk(CodecLock());
        avcodec_free_context(&c);
    }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
}  // namespace

bool EncodeJpeg(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height, int uvStride, int yStride,
                std::vector<uint8_t>* out) {
    if (!y || !u || !v || !out || width <= 0 || height <= 0) return false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec) return false;
    std::unique_ptr<AVCodecContext, ContextFree> ctx(avcodec_alloc_context3(codec));
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!ctx || !frame || !packet) return false;
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
    ctx->time_base = AVRational{1, 25};
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = FF_QP2LAMBDA * kQuality;
    {
        std::lock_guard<std::mutex> lk(CodecLock());
        if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return false;
    }
    frame->format = AV_PIX_FMT_YUVJ420P;
    frame->width = width;
    frame->height = height;
    frame->data[0] = const_cast<uint8_t*>(y);
    frame->data[1] = const_cast<uint8_t*>(u);
    frame->data[2] = const_cast<uint8_t*>(v);
    frame->linesize[0] = yStride;
    frame->linesize[1] = frame->linesize[2] = uvStride;
    frame->quality = ctx->global_quality;
    frame->pts = 0;
    if (avcodec_send_frame(ctx.get(), frame.get()) < 0 || avcodec_send_frame(ctx.get(), nullptr) < 0) return false;
    if (avcodec_receive_packet(ctx.get(), packet.get()) < 0) return false;
    out->assign(packet->data, packet->data + packet->size);
    return true;
}

}  // namespace netclient
