// FFmpeg audio decoders and encoders with 16-bit PCM on our side.
//
// Sections: decoder / encoder
#include "netclient/audio/FfAudioCodec.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "netclient/core/Ffmpeg.h"
#include "netclient/core/Library.h"

namespace netclient {
namespace {
// An opened audio context of the codec with its frame and packet; false (and
// nothing kept) when any of them cannot be made. setup fills in what the codec needs.
template <typename Setup>
bool OpenAudio(const FfmpegCalls& ff, const AVCodec* codec, int sampleRate, int channels, Setup&& setup,
               AVCodecContext** ctx, AVFrame** frame, AVPacket** packet) {
    // The checks run before the allocation, so an unknown codec (a null lookup result) or a rate
    // or channel count of zero or less leaves all three pointers as they were.
    if (!codec || sampleRate <= 0 || channels <= 0 || !(*ctx = ff.avcodec_alloc_context3(codec))) return false;
    (*ctx)->sample_rate = sampleRate;
    ff.av_channel_layout_default(&(*ctx)->ch_layout, channels);
    // setup runs after the rate and layout are set and before avcodec_open2, because the codec
    // reads fields such as the sample format and code size while it opens.
    setup(*ctx);
    bool opened;
    {
        // Only the open itself needs the codec lock; the frame and packet are allocated after it
        // is released.
        std::lock_guard<std::mutex> lk(CodecLock());
        opened = ff.avcodec_open2(*ctx, codec, nullptr) >= 0;
    }
    *frame = ff.av_frame_alloc();
    *packet = ff.av_packet_alloc();
    // On failure, whatever was made stays in the caller's pointers. Both Open methods then call
    // Close, which frees it.
    return opened && *frame && *packet;
}

// Only what was made is freed: nothing made, nothing loaded.
void CloseAudio(AVCodecContext** ctx, AVFrame** frame, AVPacket** packet) {
    if (!*ctx && !*frame && !*packet) return;
    // Dereferenced without a check: a non-null context, frame or packet can only have come from
    // these calls, so the library is loaded.
    const FfmpegCalls& ff = *Ffmpeg();
    if (*ctx) {
        std::lock_guard<std::mutex> lk(CodecLock());
        ff.avcodec_free_context(ctx);
    }
    // Both free functions accept a pointer to null and set the pointer to null, so a half-made set
    // can be passed and a second close finds nothing to do.
    ff.av_frame_free(frame);
    ff.av_packet_free(packet);
}
}  // namespace

// ---- decoder --------------------------------------------------------------------------

bool FfAudioDecoder::Open(int codecId, int sampleRate, int channels, int bitsPerCodedSample) {
    // Reopening starts from nothing: the old context and any converter go first, so a failed Open
    // also ends the earlier stream.
    Close();
    auto setup = [&](AVCodecContext* c) {
        if (bitsPerCodedSample) c->bits_per_coded_sample = bitsPerCodedSample;
    };
    const FfmpegCalls* ff = Ffmpeg();
    // The null test on ff comes first because the decoder lookup already calls through it.
    if (!ff || !OpenAudio(*ff, ff->avcodec_find_decoder(AVCodecID(codecId)), sampleRate, channels, setup, &ctx_,
                          &frame_, &packet_)) {
        Close();
        return false;
    }
    // Recorded only after success, so IsOpenFor matches just a decoder that really opened with
    // these values.
    codecId_ = codecId;
    rate_ = sampleRate;
    channels_ = channels;
    return true;
}

bool FfAudioDecoder::IsOpenFor(int codecId, int sampleRate, int channels) const {
    return ctx_ && codecId_ == codecId && rate_ == sampleRate && channels_ == channels;
}

void FfAudioDecoder::Close() {
    CloseAudio(&ctx_, &frame_, &packet_);
    // A converter can exist without the library call being checked here, since only Convert makes
    // one and it does so through the same calls.
    if (swr_) Ffmpeg()->swr_free(&swr_);
    codecId_ = rate_ = channels_ = 0;
}

void FfAudioDecoder::Flush() {
    if (ctx_) Ffmpeg()->avcodec_flush_buffers(ctx_);
}

// Writes the current frame_ to out as interleaved 16-bit samples and returns the bytes written, 0
// when nothing fits or conversion fails. Decode calls it once per received frame with the space
// that is left.
size_t FfAudioDecoder::Convert(uint8_t* out, size_t capacity) {
    const FfmpegCalls& ff = *Ffmpeg();  // a decoded frame: loaded
    const int channels = frame_->ch_layout.nb_channels;
    const size_t frameBytes = size_t(channels) * 2;
    // Must precede the division below, which would otherwise divide by zero for a frame without
    // channels.
    if (channels <= 0 || frameBytes == 0) return 0;
    // Room is counted in whole samples across all channels, so a sample is never split. With
    // stereo, frameBytes is 4, and a capacity of 1022 gives room for 255 samples, or 1020 bytes.
    const int room = int(capacity / frameBytes);
    const int samples = frame_->nb_samples < room ? frame_->nb_samples : room;
    if (samples <= 0) return 0;
    // AV_SAMPLE_FMT_S16 is the interleaved form, with all channels in data[0], so a plain copy is
    // enough. Planar 16-bit has a different format value and goes through the converter.
    if (frame_->format == AV_SAMPLE_FMT_S16) {
        std::memcpy(out, frame_->data[0], size_t(samples) * frameBytes);
        return size_t(samples) * frameBytes;
    }
    // Any other layout (AAC: planar float) becomes interleaved 16-bit.
    if (!swr_) {
        // Layout and rate are the same on both sides, so only the sample format changes and the
        // sample count out equals the count in.
        if (ff.swr_alloc_set_opts2(&swr_, &frame_->ch_layout, AV_SAMPLE_FMT_S16, frame_->sample_rate,
                                   &frame_->ch_layout, AVSampleFormat(frame_->format), frame_->sample_rate, 0,
                                   nullptr) < 0 ||
            ff.swr_init(swr_) < 0) {
            // This also sets swr_ back to null, so the next frame tries to build a converter again
            // instead of using one that never initialised.
            ff.swr_free(&swr_);
            return 0;
        }
        // Decode compares these three values with each new frame to decide whether the converter
        // still fits.
        swrChannels_ = channels;
        swrRate_ = frame_->sample_rate;
        swrFormat_ = frame_->format;
    }
    uint8_t* planes[1] = {out};
    // extended_data holds one pointer per plane even when there are more channels than data[] has
    // entries. Passing samples as the input count drops the excess of a frame that does not fit.
    const int got = ff.swr_convert(swr_, planes, samples, const_cast<const uint8_t**>(frame_->extended_data), samples);
    return got > 0 ? size_t(got) * frameBytes : 0;
}

int FfAudioDecoder::Decode(const uint8_t* data, size_t length, uint8_t* out, size_t capacity, size_t* outBytes) {
    *outBytes = 0;
    if (!ctx_) return AVERROR(EINVAL);
    const FfmpegCalls& ff = *Ffmpeg();
    // The packet only borrows the caller's bytes. It has no reference-counted buffer, so the
    // library makes its own copy if it has to keep them.
    packet_->data = const_cast<uint8_t*>(data);
    packet_->size = int(length);
    const int sent = ff.avcodec_send_packet(ctx_, packet_);
    if (sent < 0) return sent;
    // One packet may yield no frame, one or several. The loop runs until the decoder has no more
    // to give, even with out full, so that the next packet can be accepted.
    while (ff.avcodec_receive_frame(ctx_, frame_) == 0) {
        // A stream whose layout changes mid-way gets a new converter.
        if (swr_ && (frame_->ch_layout.nb_channels != swrChannels_ || frame_->sample_rate != swrRate_ ||
                     frame_->format != swrFormat_))
            ff.swr_free(&swr_);
        *outBytes += Convert(out + *outBytes, capacity - *outBytes);
        ff.av_frame_unref(frame_);
    }
    return 0;
}

// ---- encoder -------------------------------------------------------------------------------

bool FfAudioEncoder::Open(int codecId, int sampleRate, int channels, int bitRate) {
    Close();
    auto setup = [&](AVCodecContext* c) {
        // Encode hands over interleaved 16-bit samples, so an encoder that does not take this
        // format fails to open here rather than later.
        c->sample_fmt = AV_SAMPLE_FMT_S16;
        // A bit rate of 0 keeps the library's default, for codecs whose rate follows from the
        // sample rate.
        if (bitRate) c->bit_rate = bitRate;
    };
    const FfmpegCalls* ff = Ffmpeg();
    if (!ff || !OpenAudio(*ff, ff->avcodec_find_encoder(AVCodecID(codecId)), sampleRate, channels, setup, &ctx_,
                          &frame_, &packet_)) {
        Close();
        return false;
    }
    return true;
}

void FfAudioEncoder::Close() { CloseAudio(&ctx_, &frame_, &packet_); }

bool FfAudioEncoder::Encode(const int16_t* pcm, int samples, uint8_t* out, size_t capacity, size_t* outBytes) {
    *outBytes = 0;
    if (!ctx_ || samples <= 0) return false;
    const FfmpegCalls& ff = *Ffmpeg();
    // Clears the fields and the channel layout left by the previous call before they are filled
    // again.
    ff.av_frame_unref(frame_);
    frame_->format = AV_SAMPLE_FMT_S16;
    frame_->nb_samples = samples;
    frame_->sample_rate = ctx_->sample_rate;
    if (ff.av_channel_layout_copy(&frame_->ch_layout, &ctx_->ch_layout) < 0) return false;
    // The frame points straight at the caller's samples. As it owns no buffer, the encoder copies
    // them if it must keep them past the call.
    frame_->data[0] = reinterpret_cast<uint8_t*>(const_cast<int16_t*>(pcm));
    // Size of the single interleaved plane in bytes: 160 mono samples give 160 x 1 x 2 = 320.
    frame_->linesize[0] = samples * ctx_->ch_layout.nb_channels * 2;
    frame_->extended_data = frame_->data;
    const int sent = ff.avcodec_send_frame(ctx_, frame_);
    // Drops the borrowed pointer, on failure too, so the frame does not refer to the caller's
    // memory after the return.
    frame_->data[0] = nullptr;
    if (sent < 0) return false;
    while (ff.avcodec_receive_packet(ctx_, packet_) == 0) {
        // outBytes never exceeds capacity, so the subtraction cannot wrap. Once out is full, n is
        // 0 and the remaining packets are taken from the encoder and dropped.
        const size_t n = std::min(size_t(packet_->size), capacity - *outBytes);
        std::memcpy(out + *outBytes, packet_->data, n);
        *outBytes += n;
        ff.av_packet_unref(packet_);
    }
    return true;
}

}  // namespace netclient
