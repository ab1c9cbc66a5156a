#pragma once
// The FFmpeg functions the library calls, from libavcodec, libavutil and
// libswresample loaded at their first use rather than with the library:
// those and the codecs they bring were most of a host program's loading
// before its main, and most starts decode nothing for a while.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
}

namespace netclient {

// Each call with the library it comes from.
#define KDX_FFMPEG_CALLS(X)            \
    X(codec, avcodec_find_decoder)     \
    X(codec, avcodec_find_encoder)     \
    X(codec, avcodec_alloc_context3)   \
    X(codec, avcodec_free_context)     \
    X(codec, avcodec_open2)            \
    X(codec, avcodec_flush_buffers)    \
    X(codec, avcodec_send_packet)      \
    X(codec, avcodec_receive_frame)    \
    X(codec, avcodec_send_frame)       \
    X(codec, avcodec_receive_packet)   \
    X(codec, av_packet_alloc)          \
    X(codec, av_packet_free)           \
    X(codec, av_packet_unref)          \
    X(util, av_frame_alloc)            \
    X(util, av_frame_free)             \
    X(util, av_frame_unref)            \
    X(util, av_get_pix_fmt_name)       \
    X(util, av_channel_layout_default) \
    X(util, av_channel_layout_copy)    \
    X(resample, swr_alloc_set_opts2)   \
    X(resample, swr_init)              \
    X(resample, swr_convert)           \
    X(resample, swr_free)

struct FfmpegCalls {
#define KDX_FFMPEG_FIELD(lib, name) decltype(&::name) name = nullptr;
    KDX_FFMPEG_CALLS(KDX_FFMPEG_FIELD)
#undef KDX_FFMPEG_FIELD
};

// The loaded calls (loaded once, by the first caller, from any thread), or
// null when a library or one of the calls is missing; the reason is logged.
const FfmpegCalls* Ffmpeg();

}  // namespace netclient
