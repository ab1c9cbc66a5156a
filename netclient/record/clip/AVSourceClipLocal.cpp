/*
 * Exports recorded media files on a worker thread. Thread takes one Job after another from
 * WaitForJob, and ExportFile reads that source record by record into an Output, which lives on the
 * worker's stack and carries the open file, AVI writer, decoder and collected PCM over from one
 * source to the next. OpenOutput and FinishOutput change the file underneath, between sources or
 * in the middle of one. The caller's thread hands over next_ and go_ under lock_ and sets the
 * atomic paused_; Output needs no lock because the worker alone uses it.
 */
#include "netclient/record/clip/AVSourceClipLocal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "netclient/audio/AudioDec.h"
#include "netclient/core/TextHelpers.h"
#include "netclient/record/avio/Avio.h"
#include "netclient/source/SdpInfo.h"

using namespace netclient::record;

namespace {

using netclient::kAudioAac;
using netclient::kAudioG722;
using netclient::kAudioNone;
using netclient::kVideoH264;
using netclient::kVideoH265;
using netclient::kVideoMjpeg;
// Must not be smaller than kAudioFlush: the copy loop in ExportFile would fill the collector
// without reaching the flush mark and then spin on zero-byte copies.
constexpr size_t kCollector = 4096;
constexpr size_t kPcmCapacity = 8192;

bool SameStream(const RecordStreamBlock& a, const RecordStreamBlock& b) {
    return a.videoCodec == b.videoCodec && a.audioCodec == b.audioCodec && a.width == b.width && a.height == b.height &&
           a.frameRate == b.frameRate;
}

int ClipFrameRate(int rate) { return rate == 0 || rate > 60 ? 30 : rate; }

}  // namespace

struct CAVSourceClip_Local::Output {
    std::FILE* file = nullptr;
    avi_tag avi;
    bool aviOpen = false;
    RecordStreamBlock block;
    std::unique_ptr<CAudioDec> decoder;
    int audioCodec = kAudioNone;
    uint8_t collector[kCollector];
    size_t collected = 0;
    uint32_t collectedTime = 0;
};

CAVSourceClip_Local::CAVSourceClip_Local(const char* source, const char* target, int startSecond, int endSecond,
                                         uintptr_t userValue, int mode)
    : CAVSourceClip(target, userValue, mode) {
    next_.source = source ? source : "";
    next_.startSecond = startSecond;
    next_.endSecond = endSecond;
}

CAVSourceClip_Local::~CAVSourceClip_Local() { Stop(); }

void CAVSourceClip_Local::Stop() {
    // The stop request comes before go_, or a worker woken by go_ could take next_ and export it
    // once more.
    RequestStop();
    paused_ = 0;
    {
        // Without the lock, the notify could fall between a worker's test of the condition and its
        // sleep, and Join would hang.
        std::lock_guard<std::mutex> lk(lock_);
        go_ = true;
    }
    wake_.notify_all();
    Join();
}

// Resuming touches just paused_; handing over a file leaves a pause in force. There is one slot,
// so a second file given before the worker takes the first replaces it.
void CAVSourceClip_Local::Continue(const char* file, int startSecond, int endSecond) {
    if (endSecond == 0) {
        paused_ = 0;
        return;
    }
    {
        std::lock_guard<std::mutex> lk(lock_);
        next_.source = std::string(file ? file : "").substr(0, kPathSize - 1);
        next_.startSecond = startSecond;
        next_.endSecond = endSecond;
        go_ = true;
    }
    wake_.notify_all();
}

std::vector<std::string> CAVSourceClip_Local::Outputs() {
    std::lock_guard<std::mutex> lk(lock_);
    return outputs_;
}

bool CAVSourceClip_Local::WaitForJob(Job* job) {
    std::unique_lock<std::mutex> lk(lock_);
    wake_.wait(lk, [&] { return go_ || StopRequested(); });
    if (StopRequested()) return false;
    // Taking the go-ahead here (rather than when the file ends) keeps a next
    // file handed over while this one was still being exported.
    go_ = false;
    *job = next_;
    return true;
}

// Polls because Continue clears paused_ without notifying wake_. The call sits between records, so
// a pause leaves no half-written frame.
void CAVSourceClip_Local::WaitWhilePaused() {
    while (paused_.load() && !StopRequested()) WaitForStop(100);
}

int CAVSourceClip_Local::Thread() {
    ThreadStarted();
    if (mode_ == 2) return kThreadResult;
    if (!netclient::MakeDirectoryPath(target_.c_str())) {
        Report(-5, 0);
        return kThreadResult;
    }
    frame_.reset(new (std::nothrow) uint8_t[kFrameBuffer]);
    if (!frame_) return kThreadResult;
    Output out;
    Job job;
    while (WaitForJob(&job)) {
        const int code = ExportFile(job, out);
        // Tested before the code: a stopped export returns 0 for a half-copied file, which must
        // not be reported as finished.
        if (StopRequested()) break;
        if (code != 0) {
            Report(code, 0);
            break;
        }
        Report(1, 0);
    }
    // FinishOutput stands first so that the AVI is completed and the file closed after a stop too.
    if (!FinishOutput(out) && !StopRequested()) Report(-5, 0);
    frame_.reset();
    return kThreadResult;
}

std::string CAVSourceClip_Local::NextOutputName() {
    // The target's own extension gives way to "_<n>" and the format's.
    const size_t slash = target_.find_last_of("/\\");
    const size_t dot = target_.rfind('.');
    // A dot counts as an extension only behind the last slash: in mode 0 with outputCount_ 1,
    // "/a/clip.avi" gives "/a/clip_1.avi" and "/a.b/clip" gives "/a.b/clip_1.avi".
    const std::string stem =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? target_.substr(0, dot) : target_;
    return stem + "_" + std::to_string(outputCount_) + (mode_ == 0 ? ".avi" : ".h264");
}

bool CAVSourceClip_Local::FinishOutput(Output& out) {
    bool ok = true;
    if (out.aviOpen) {
        // PCM still collected belongs to this output.
        if (out.collected > 0) ok = AVI_write_audio(&out.avi, out.collector, long(out.collected), 0) == 0;
        // AVI_close is called before ok is looked at, so an earlier failure does not skip it. The
        // same holds for fclose below, which also brings out errors of data still buffered and has
        // to come second, as the writer works on out.file.
        ok = AVI_close(&out.avi) == 0 && ok;
    }
    out.aviOpen = false;
    out.collected = 0;
    if (out.file) ok = std::fclose(out.file) == 0 && ok;
    out.file = nullptr;
    return ok;
}

int CAVSourceClip_Local::OpenOutput(Output& out, const RecordStreamBlock& block) {
    if (!FinishOutput(out)) return -5;
    const std::string name = outputCount_ == 0 ? target_ : NextOutputName();
    ++outputCount_;
    out.file = std::fopen(name.c_str(), "wb");
    if (!out.file) return -5;
    {
        std::lock_guard<std::mutex> lk(lock_);
        outputs_.push_back(name);
    }
    out.block = block;
    if (mode_ != 0) return 0;

    // AAC material is not exported to AVI; the caller hears why.
    if (block.audioCodec == kAudioAac) return -4;
    out.decoder.reset();
    out.audioCodec = block.audioCodec;
    if (block.audioCodec != kAudioG722 && block.audioCodec != kAudioNone) {
        out.decoder = std::make_unique<CAudioDec>();
        if (out.decoder->Init(block.audioCodec) != 1) return -4;
    }
    out.avi.Reset(out.file);
    const char* code = block.videoCodec == kVideoH264 ? "H264" : block.videoCodec == kVideoH265 ? "HEVC" : "MJPG";
    if (AVI_set_video(&out.avi, block.width, block.height, double(ClipFrameRate(block.frameRate)), code) != 0 ||
        AVI_set_audio(&out.avi, 1, block.audioCodec == kAudioAac ? 16000 : 8000, 16, 1) != 0 || AVI_Init(&out.avi) != 0)
        return -5;
    // Set last, so FinishOutput calls AVI_close only on a writer that AVI_Init accepted.
    out.aviOpen = true;
    return 0;
}

int CAVSourceClip_Local::ExportFile(const Job& job, Output& out) {
    // The probe tells a file that cannot be opened (-6) from one that opens but is no usable
    // record file (-4).
    if (std::FILE* probe = std::fopen(job.source.c_str(), "rb"))
        std::fclose(probe);
    else
        return -6;
    RecordFileReader reader;
    if (!reader.Open(job.source) || reader.GetFormat() != RecordFileReader::Format::kRecord) return -4;
    const bool avi = mode_ == 0;
    const RecordStreamBlock block = reader.Block();
    if (!out.file || !SameStream(block, out.block)) {
        if (const int code = OpenOutput(out, block)) return code;
    }

    std::vector<RecordIndexEntry> index;
    if (!reader.ReadTrailer(&index)) {
        if (!avi) return -4;
        reader.ScanIndex(&index);
    }
    // One percent of the data in bytes: 5,000,000 gives 50,000. It is the divisor for the
    // progress, so data under 100 bytes is refused here.
    int64_t unit = reader.DataEnd() / 100;
    if (unit == 0) return -4;
    const uint32_t first = index.empty() ? 0 : index.front().timeMs;
    int64_t start = kFirstRecord;
    // Negative seconds mean no limit on their side, as 0 and -1 do.
    if (job.startSecond > 0) {
        // Seconds count from the first index stamp: with first 50000 and start 10, the search is
        // for an entry after 60000, so a key frame at exactly 60000 is left out.
        const long i = FirstEntryAfter(index, uint32_t(job.startSecond) * 1000 + first);
        if (i < 0) return 0;  // nothing of the file lies in the span
        start = index[size_t(i)].offset;
    }
    if (job.endSecond >= 0) {
        const long i = FirstEntryAtOrAfter(index, uint32_t(job.endSecond) * 1000 + first);
        // The end is kept as a smaller unit: for an entry at offset 3,000,000 unit becomes 30,000,
        // and the loop's test for 100 ends the copy there. It is at least 1 because the progress
        // is divided by it.
        if (i >= 0) unit = std::max<int64_t>(1, index[size_t(i)].offset / 100);
    }
    if (!reader.Seek(start)) return -4;

    uint8_t* frame = frame_.get();
    int16_t pcm[kPcmCapacity / 2];
    int reported = 0;
    RecordFrameHeader h;
    while (!StopRequested() && reader.ReadHeader(&h)) {
        bool other = false;
        if (h.media == kMediaVideo) {
            if (!reader.ReadPayload(h, frame, kFrameBuffer)) break;
            if (avi) {
                if (block.videoCodec == kVideoH264 || block.videoCodec == kVideoH265 || block.videoCodec == kVideoMjpeg)
                    if (AVI_write_frame(&out.avi, frame, long(h.length), h.timeMs) != 0) return -5;
            } else if (block.videoCodec == kVideoH264) {
                if (std::fwrite(frame, 1, h.length, out.file) != h.length) return -5;
            }
        } else if (h.media == kMediaAudio && !avi) {
            if (!reader.SkipPayload(h)) break;
        } else if (h.media == kMediaAudio && h.length <= kMaxAudioPayload) {
            if (!reader.ReadPayload(h, frame, kFrameBuffer)) break;
            uint16_t bytes = 0;
            // The first 4 payload bytes are the record's audio prefix.
            if (out.decoder && h.length > 4 &&
                out.decoder->Decode(out.audioCodec, frame + 4, int(h.length - 4), reinterpret_cast<uint8_t*>(pcm),
                                    sizeof pcm, &bytes) == 0) {
                size_t at = 0;
                // Decoded audio can exceed the free room, so it goes in pieces. After each flush
                // test fewer than 1280 bytes remain, which keeps n above 0. At 640 bytes a record,
                // every second record flushes.
                while (at < bytes) {
                    const size_t n = std::min<size_t>(bytes - at, kCollector - out.collected);
                    std::memcpy(out.collector + out.collected, reinterpret_cast<uint8_t*>(pcm) + at, n);
                    out.collected += n;
                    at += n;
                    if (out.collected >= kAudioFlush) {
                        if (AVI_write_audio(&out.avi, out.collector, long(out.collected), h.timeMs) != 0) return -5;
                        out.collected = 0;
                    }
                }
            }
        } else {
            other = true;
        }
        if (other) {
            // Something this export does not take: go on at the next key frame.
            if (reader.Tell() / 100 >= unit) break;
            const long i = FirstEntryBeyond(index, reader.Tell());
            if (i < 0 || !reader.Seek(index[size_t(i)].offset)) break;
        }
        // Measured from the file's beginning, not from start: a span of bytes 2,000,000 to
        // 4,000,000 has unit 40,000 and begins at 50.
        const int64_t progress = reader.Tell() / unit;
        if (progress >= 100) break;
        if (progress >= reported + kProgressStep) {
            reported = int(progress);
            Report(0, reported);
        }
        // Comes after the test for 100, so a source ending on the frame that fills the AVI opens
        // no empty successor.
        if (avi && AVI_get_ts_count(&out.avi) >= kAviMaxVideoFrames) {
            if (const int code = OpenOutput(out, block)) return code;
        }
        WaitWhilePaused();
    }
    return 0;
}
