#pragma once
// The AVI writer of the alarm recordings, the clip export and the clip
// download, with the calls those make (AVI_set_video, AVI_set_audio,
// AVI_Init, AVI_write_frame, AVI_write_audio, AVI_close, AVI_get_ts_count).
// The caller opens the file stream, puts it into an avi_tag and closes it
// after AVI_close.
//
// Layout (what local replay relies on, all numbers little-endian):
//   0    RIFF 'AVI '
//   12   LIST 'hdrl': avih (48 total frames of the first RIFF, 56 streams,
//        64 width, 68 height), at 88 the video strl (strh of 64 bytes, its
//        rate at 132 in frames per second with scale 1; strf
//        BITMAPINFOHEADER), at 220 the audio strl (strh of 64 bytes; strf
//        PCM WAVEFORMAT of 16 bytes), at 328 'strd' with one 32-bit time stamp
//        (ms) per video frame (at most 216,000 bytes; a JUNK chunk at 328
//        until the first frame is stored), then a JUNK chunk whose data begins
//        with the maker word "Velmoracine"; two reserved super indexes; an
//        'odml' list (JUNK while unused)
//   then a JUNK chunk, LIST 'movi' ('00dc' video, '01wb' audio chunks) and
//   'idx1' (absolute offsets of the chunk heads): exactly four chunks in the
//   first RIFF.
// Files that outgrow one RIFF of 1 GiB go on in 'AVIX' RIFFs (OpenDML): each
// RIFF's movi ends with standard indexes 'ix00' and 'ix01' that the super
// indexes ('indx', 64-bit offsets) list, and 'dmlh' holds the total frame
// count; idx1 covers the first RIFF.
//
// Results: 0 done, -1 a call out of order or bad arguments, -2 the file can
// take no more (54,000 video frames, the stamp table's limit, or 256 RIFFs)
// or a write failed (AVI_write_failed tells which). Once -2 was returned for
// a write error every further write returns -2.
//
// Threads: one avi_tag is used by one thread at a time (the recording calls
// it under the alarm lock).
#include <cstdint>
#include <cstdio>
#include <memory>

struct AviWriterState;

struct avi_tag {
    std::FILE* stream = nullptr;  // the caller's open file stream
    uint32_t startTime = 0;       // the caller's own (the alarm recording's start)
    std::unique_ptr<AviWriterState> state;

    avi_tag();
    ~avi_tag();
    avi_tag(const avi_tag&) = delete;
    avi_tag& operator=(const avi_tag&) = delete;
    // Zeroes the record and gives it the stream.
    void Reset(std::FILE* f);
};

inline constexpr long kAviMaxVideoFrames = 54000;
inline constexpr uint64_t kAviRiffSize = uint64_t(1) << 30;

int AVI_set_video(avi_tag* avi, int width, int height, double fps, const char* compressor);
// The video rate learnt while writing (a stream that named none): the
// header AVI_close writes carries it. -1 outside 1 to 1000 frames per second.
int AVI_set_frame_rate(avi_tag* avi, double fps);
int AVI_set_audio(avi_tag* avi, int channels, long rate, int bits, int format);
int AVI_Init(avi_tag* avi);
int AVI_write_frame(avi_tag* avi, const void* data, long bytes, uint32_t timestampMs);
int AVI_write_audio(avi_tag* avi, const void* data, long bytes, uint32_t timestampMs);
// Completes the file (indexes, header counts) and flushes the stream; the
// stream stays open. 0, or -2 when a write failed at any time.
int AVI_close(avi_tag* avi);
// Video frames stored so far.
long AVI_get_ts_count(const avi_tag* avi);
// Whether a write to the stream failed.
bool AVI_write_failed(const avi_tag* avi);
// The RIFF size at which the next RIFF begins (tests; kAviRiffSize by
// default). Call before AVI_Init.
void AVI_set_riff_size(avi_tag* avi, uint64_t bytes);
