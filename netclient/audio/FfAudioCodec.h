#pragma once
// One FFmpeg audio decoder or encoder with 16-bit interleaved PCM on our side:
// decoders whose native output is another sample format (AAC's planar float)
// are converted with libswresample. Opening and closing take the library's
// codec lock. One thread uses an object at a time.
#include <cstddef>
#include <cstdint>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace netclient {

class FfAudioDecoder {
public:
    FfAudioDecoder() = default;
    ~FfAudioDecoder() { Close(); }
    FfAudioDecoder(const FfAudioDecoder&) = delete;
    FfAudioDecoder& operator=(const FfAudioDecoder&) = delete;

    // codecId is an AVCodecID; bitsPerCodedSample for the ADPCM codecs.
    bool Open(int codecId, int sampleRate, int channels, int bitsPerCodedSample = 0);
    bool IsOpenFor(int codecId, int sampleRate, int channels) const;
    void Close();
    // Drops the decoder's state (a new stream starts).
    void Flush();
    // One packet to 16-bit PCM: 0 on success (outBytes may be 0: the decoder
    // wants more input); a negative FFmpeg error when the packet was refused.
    // Never writes more than capacity bytes; samples beyond it are dropped.
    int Decode(const uint8_t* data, size_t length, uint8_t* out, size_t capacity, size_t* outBytes);

private:
    size_t Convert(uint8_t* out, size_t capacity);

    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwrContext* swr_ = nullptr;
    int codecId_ = 0, rate_ = 0, channels_ = 0;
    int swrChannels_ = 0, swrRate_ = 0, swrFormat_ = -1;
};

class FfAudioEncoder {
public:
    FfAudioEncoder() = default;
    ~FfAudioEncoder() { Close(); }
    FfAudioEncoder(const FfAudioEncoder&) = delete;
    FfAudioEncoder& operator=(const FfAudioEncoder&) = delete;

    bool Open(int codecId, int sampleRate, int channels, int bitRate);
    bool IsOpen() const { return ctx_ != nullptr; }
    void Close();
    // Encodes samples of 16-bit mono or interleaved PCM; the coded bytes (at
    // most capacity) go to out. False when the encoder refuses them.
    bool Encode(const int16_t* pcm, int samples, uint8_t* out, size_t capacity, size_t* outBytes);

private:
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
};

}  // namespace netclient
