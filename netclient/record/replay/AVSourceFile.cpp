// The local file source: format detection and index at Open, then one reader
// loop per format on the source's thread.
//
// Sections: players / open / read-ahead and pacing / record loop / AVI loop /
//           WAVE loop
#include "netclient/record/replay/AVSourceFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <new>

#include "netclient/audio/AVSound.h"
#include "netclient/audio/DirectSoundPlayer.h"
#include "netclient/core/Notify.h"
#include "netclient/media/AVDisplay.h"
#include "netclient/media/Conduit.h"

using namespace netclient::replay;

namespace {
// Each read-ahead size is four times the frame size of its kind: 4194304 is 4 x 1048576 and
// 16777216 is 4 x 4194304.
constexpr uint32_t kFrameBytes = 1048576;
constexpr uint32_t kMjpegFrameBytes = 4194304;
constexpr uint32_t kVideoAheadBytes = 4194304;
constexpr uint32_t kMjpegAheadBytes = 16777216;
constexpr uint32_t kAudioAheadBytes = 1048576;
// Read-ahead is handed on once the buffered video spans more than this many milliseconds, or once
// reading has ended.
constexpr uint32_t kAheadSpanMs = 2000;
constexpr uint32_t kMaxQueuedFrames = 5;
// A longer audio record is skipped by its header, and reading goes on with the next record.
constexpr uint32_t kMaxRecordAudio = 1024;
constexpr uint32_t kAudioPiece = 2048;  // PCM handed to the replay audio queue at once
constexpr uint32_t kEndPollMs = 100;
constexpr uint32_t kWaveBlock = 204800;
constexpr uint8_t kVideoMjpeg = 26;
constexpr uint8_t kVideoH264 = 96;
constexpr uint8_t kNoAudio = 255;

// Atomic because WaveLoop loads it on the source's thread while another thread may set it. Null
// selects DirectSoundSink.
std::atomic<CAVSource_File::PcmSinkFactory> g_pcmSinkFactory{nullptr};

// The WAVE loop's default player.
class DirectSoundSink : public IPcmSink {
public:
    // Both player calls report success as 0, so the results are turned into a bool here, and Start
    // runs only after Init has succeeded.
    bool Start(HWND window, int channels, int sampleRate, int bitsPerSample) override {
        return player_.Init(window, channels, sampleRate, bitsPerSample) == 0 && player_.Start() == 0;
    }
    bool Write(const void* data, uint32_t length) override { return player_.Write(data, length); }

private:
    CDirectSound player_;
};

}  // namespace

// ---- players -----------------------------------------------------------------------------------------

CAVSource_File::CAVSource_File(const char* path, int kind) : path_(path ? path : ""), pathGiven_(true), kind_(kind) {}

CAVSource_File::~CAVSource_File() {
    // The thread reads the file and the buffers: it ends before they go.
    RequestStop();
    Join();
    Close();
}

// WaveLoop loads the factory once as it begins, so a change reaches the next loop started and not
// one already playing.
void CAVSource_File::SetPcmSinkFactory(PcmSinkFactory factory) { g_pcmSinkFactory = factory; }

// With ownConsumers_ set, no display or sound is made and only feedAudio_ is decided, from the
// codec. Otherwise the display comes first and the sound follows if there is an audio codec. On
// false, Open calls Close, which releases whatever was made.
bool CAVSource_File::StartPlayers() {
    if (ownConsumers_) {
        feedAudio_ = session_->audioCodec.load() != kNoAudio;
        return true;
    }
    MakeDisplay();
    if (!StartDisplay()) return false;
    if (session_->audioCodec.load() == kNoAudio) return true;
    MakeReplaySound();
    if (!StartReplaySound()) {
        ReleaseReplaySound();
        return false;
    }
    // Without a sound object there is nobody to empty the audio queue. Drain then discards audio
    // instead of waiting on a queue that stays full.
    feedAudio_ = sound_ != nullptr;
    return true;
}

// The stop request goes first, because the reader loop and the waits inside Drain test it; the
// consumers and the source are stopped after that.
int CAVSource_File::Stop() {
    RequestStop();
    StopDisplay();
    StopReplaySound();
    return StopSource();
}

// Does not stop the thread. RecordLoop and AviLoop hold a raw pointer into frameBuffer_, so the
// thread must have ended or not yet begun when this runs.
void CAVSource_File::Close() {
    file_.Close();
    record_.Close();
    frameBuffer_.reset();
    frameCapacity_ = 0;
    ReleaseDisplay();
    ReleaseReplaySound();
}

// ---- open --------------------------------------------------------------------------------------------------

int CAVSource_File::Open() {
    if (!session_) return 0;
    // strnlen bounds the copy to the array, so a path that fills it without a terminating zero is
    // still read correctly.
    if (!pathGiven_)
        path_ = std::string(session_->localFilePath, strnlen(session_->localFilePath, sizeof session_->localFilePath));
    if (!file_.Open(path_)) return 0;
    session_->replayEnd = 0;
    // A WAVE file returns before the frame buffer and the players are made: WaveLoop allocates its
    // own block and opens its own sink.
    if (kind_ == kWave || LooksLikeWave(file_)) {
        kind_ = kWave;
        return OpenWave() ? 1 : 0;
    }
    switch (ReadAviLayout(file_, &avi_)) {
    case AviResult::kOk:
        kind_ = kAvi;
        session_->width = int32_t(avi_.width);
        session_->height = int32_t(avi_.height);
        session_->frameRate = int32_t(std::min<uint32_t>(avi_.framesPerSecond, 1000));
        session_->videoCodec = avi_.videoCodec;
        // Zero differs from kNoAudio, so StartPlayers goes on to set up sound for every AVI opened
        // here.
        session_->audioCodec = 0;  // PCM
        if (avi_.audioSampleRate) session_->audioSampleRate = int32_t(std::min<uint32_t>(avi_.audioSampleRate, 384000));
        SetAviLength();
        break;
    case AviResult::kForeign: kind_ = kForeignAvi; return 0;
    case AviResult::kDamaged: return 0;
    case AviResult::kNotRiff:
        // The record reader opens the path itself, so this handle is given up first.
        file_.Close();
        if (!OpenRecord()) return 0;
        break;
    }
    frameCapacity_ =
        (kind_ == kRecordMjpeg || session_->videoCodec.load() == kVideoMjpeg) ? kMjpegFrameBytes : kFrameBytes;
    frameBuffer_.reset(new (std::nothrow) uint8_t[frameCapacity_]);
    if (!frameBuffer_) return 0;
    if (!StartPlayers()) {
        Close();
        return 0;
    }
    return 1;
}

bool CAVSource_File::OpenWave() {
    if (!ReadWaveFormat(file_, &wave_)) return false;
    session_->audioChannels = wave_.channels;
    session_->audioSampleRate = wave_.sampleRate;
    session_->audioBits = wave_.bitsPerSample;
    return true;
}

bool CAVSource_File::OpenRecord() {
    using netclient::record::RecordFileReader;
    if (!record_.Open(path_)) return false;
    const auto& block = record_.Block();
    if (record_.GetFormat() == RecordFileReader::Format::kOld) {
        // The older format names no codec: its devices sent H.264.
        kind_ = kOlderRecord;
        session_->videoCodec = kVideoH264;
    } else {
        session_->videoCodec = block.videoCodec;
        session_->audioCodec = block.audioCodec;
        session_->width = block.width;
        session_->height = block.height;
        session_->serverKind = block.serverType;
        kind_ = block.videoCodec == kVideoMjpeg ? kRecordMjpeg : kRecord;
    }
    // A rate outside 1 to 30 is replaced by 30 and not clamped to the nearer limit: 0 becomes 30,
    // and so does 60.
    session_->frameRate = block.frameRate >= 1 && block.frameRate <= 30 ? block.frameRate : 30;
    // A file without a single indexed key frame has nothing to seek to nor
    // to start decoding from (a trailer counting none is refused the same way).
    const bool trailer = record_.LoadIndex(&index_);
    if (index_.empty()) return false;
    const uint32_t span = index_.back().timeMs - index_.front().timeMs;
    // Whole seconds between the first and last key frames, plus one when LoadIndex returned true.
    // A span of 12400 ms gives 13 in that case and 12 otherwise.
    session_->replayLength = int32_t(span / 1000 + (trailer ? 1 : 0));
    session_->replayStartStamp = index_.front().timeMs;
    session_->replayPosition = 0;
    return true;
}

// ---- read-ahead and pacing -----------------------------------------------------------------------------

bool CAVSource_File::ReadAhead::Alloc(uint32_t videoBytes, uint32_t audioBytes) {
    Reset();
    return video_.Alloc(videoBytes) && audio_.Alloc(audioBytes);
}

// The order entry is added only after the buffer has accepted the data, so order_ holds one entry
// per stored frame and Next pops from the right buffer.
bool CAVSource_File::ReadAhead::AddVideo(const uint8_t* data, uint32_t length, uint32_t stamp) {
    if (!video_.Append(data, length, stamp)) return false;
    order_.push_back(true);
    return true;
}

bool CAVSource_File::ReadAhead::AddAudio(const uint8_t* data, uint32_t length, uint32_t stamp) {
    if (!audio_.Append(data, length, stamp)) return false;
    order_.push_back(false);
    return true;
}

// Replays the order of arrival across the two buffers: entries true, false, true give video,
// audio, video. Entries stay in order_ behind next_ until Reset, so Drain must reset once it has
// emptied them.
bool CAVSource_File::ReadAhead::Next(bool* video, FrameDesc* desc) {
    if (next_ >= order_.size()) return false;
    *video = order_[next_++];
    return (*video ? video_ : audio_).Pop(desc);
}

void CAVSource_File::ReadAhead::Reset() {
    video_.Reset();
    audio_.Reset();
    order_.clear();
    next_ = 0;
}

void CAVSource_File::ReadAhead::Free() {
    Reset();
    video_.Alloc(0);
    audio_.Alloc(0);
}

// Checked inside the waits of Drain, so that a full queue cannot hold up a stop or a seek.
bool CAVSource_File::Interrupted() const { return Stopping() || session_->seekPending.load() != 0; }

// Moves everything read ahead into the consumers' queues, waiting while they are full. False means
// a stop or seek cut it short: the frame in hand is already popped and is not retried, while later
// ones stay in the read-ahead.
bool CAVSource_File::Drain() {
    const int rate = ahead_.FrameRate() > 0 ? ahead_.FrameRate() : session_->frameRate.load();
    bool video = false;
    FrameDesc d;
    while (ahead_.Next(&video, &d)) {
        if (video) {
            // At most five frames queued, so that a seek flushes little; a
            // frame the empty queue cannot take is dropped.
            for (;;) {
                if (Interrupted()) return false;
                const uint32_t queued = videoQueue_->GetFrameCount();
                if (queued <= kMaxQueuedFrames && videoQueue_->Put(d.start, d.length, 1, d.attr1, uint32_t(rate)))
                    break;
                if (queued == 0) break;
                WaitForStop(videoWaitMs_);
            }
        } else if (feedAudio_ && session_->speed.load() == 0) {
            // Large audio frames go over in pieces that share one stamp: 5000 bytes become 2048,
            // 2048 and 904. A refused piece is offered again until it is taken or the wait is
            // interrupted.
            for (uint32_t at = 0; at < d.length;) {
                const uint32_t n = std::min(kAudioPiece, d.length - at);
                while (!audioQueue_->Put(d.start + at, n, 1, d.attr1, 0)) {
                    if (Interrupted()) return false;
                    WaitForStop(audioWaitMs_);
                }
                at += n;
            }
        }
    }
    ahead_.Reset();
    return true;
}

void CAVSource_File::AddVideo(const uint8_t* data, uint32_t length, uint32_t stamp) {
    // A frame that does not fit goes after the frames before it have been
    // handed on, rather than being lost (the pictures after it need it).
    if (ahead_.AddVideo(data, length, stamp)) return;
    // A completed Drain has reset the read-ahead, so the second attempt has the whole buffer. If
    // Drain was interrupted, this frame is given up.
    if (Drain()) ahead_.AddVideo(data, length, stamp);
}

// The queues and the read-ahead are cleared together after a successful seek; leaving any of them
// filled would play pictures or sound from the old position.
void CAVSource_File::ResetQueues() {
    videoQueue_->Reset();
    audioQueue_->Reset();
    ahead_.Reset();
}

void CAVSource_File::ReachedEnd() { netclient::NotifyClient(session_->handle, netclient::kNotifyLocalReplayEnd, 0, 0); }

// ---- record loop -----------------------------------------------------------------------------------------

int CAVSource_File::ReaderLoop(uint32_t videoAheadBytes, const std::function<bool()>& readNext,
                               const std::function<bool()>& seek) {
    // The pacing shared by records and AVI. readNext adds one step of data and returns false when
    // there is no more; seek moves the reading position and returns false if it could not.
    if (!ahead_.Alloc(videoAheadBytes, kAudioAheadBytes)) {
        session_->replayEnd = 1;
        return 0;
    }
    bool end = false;
    while (!Stopping()) {
        if (!session_->seekPending.load() && !end) {
            session_->replayEnd = 0;
            end = !readNext();
            // Sent once per run to the end, since end stays true until a seek succeeds. The last
            // read-ahead has not been drained yet, and replayEnd is set only afterwards.
            if (end) ReachedEnd();
        }
        // Drain may return early because a seek arrived, which is why seekPending is tested again
        // right below.
        if (!session_->seekPending.load() && (ahead_.VideoSpan() > kAheadSpanMs || (end && !ahead_.Empty()))) Drain();
        if (session_->seekPending.load()) {
            session_->replayPosition = session_->seekTargetSeconds.load();
            // A failed seek leaves the queues, the read-ahead and the end state alone, so playing
            // continues from where it was.
            if (seek()) {
                ResetQueues();
                end = false;
                session_->replayEnd = 0;
            }
            session_->seekPending = 0;
            continue;
        }
        if (end) {
            session_->replayEnd = 1;
            // The thread stays alive at the end of the file, so a later seek can resume reading
            // without a restart.
            WaitForStop(kEndPollMs);
        }
    }
    session_->replayEnd = 1;
    ahead_.Free();
    return 0;
}

int CAVSource_File::RecordLoop() {
    using namespace netclient::record;
    videoWaitMs_ = 10;
    audioWaitMs_ = 5;
    const bool mjpeg = kind_ == kRecordMjpeg || session_->videoCodec.load() == kVideoMjpeg;
    // Starts at the first key frame in the index, as decoding cannot begin on anything before it.
    record_.Seek(index_.front().offset);
    uint8_t* frame = frameBuffer_.get();
    // One record; false at the end of the file (no header, or a video record
    // without its whole payload).
    auto readNext = [&] {
        RecordFrameHeader h;
        if (!record_.ReadHeader(&h)) return false;
        if (h.media == kMediaVideo) {
            if (h.length == 0 || !record_.ReadPayload(h, frame, frameCapacity_)) return false;
            AddVideo(frame, h.length, h.timeMs);
        } else if (h.media == kMediaAudio && h.length <= kMaxRecordAudio) {
            if (!record_.ReadPayload(h, frame, frameCapacity_)) return false;
            // The first four bytes of an audio payload are not passed on: a record of 324 bytes
            // yields 320. One of four bytes or fewer adds nothing, but reading continues.
            if (h.length > 4) ahead_.AddAudio(frame + 4, h.length - 4, h.timeMs);
        } else if (!record_.SkipPayload(h)) {
            return false;
        }
        return true;
    };
    // The key frame at or before the target (the first one for a target before it).
    auto seek = [&] {
        // The target counts from the first key frame. With key frames at 5000, 7000 and 9000,
        // seeking to second 3 gives 8000 and picks the one at 7000.
        const uint32_t target = index_.front().timeMs + uint32_t(session_->seekTargetSeconds.load()) * 1000u;
        const long pick = LastEntryAtOrBefore(index_, target);
        return record_.Seek(index_[size_t(std::max(pick, 0L))].offset);
    };
    return ReaderLoop(mjpeg ? kMjpegAheadBytes : kVideoAheadBytes, readNext, seek);
}

// ---- AVI loop ------------------------------------------------------------------------------------------------

void CAVSource_File::SetAviLength() {
    const size_t frames =
        size_t(std::count_if(avi_.chunks.begin(), avi_.chunks.end(), [](auto& c) { return c.video; }));
    session_->replayPosition = 0;
    if (avi_.stamps.empty() || frames == 0) {
        session_->replayStartStamp = 0;
        session_->replayLength = int32_t(avi_.totalFrames / avi_.framesPerSecond);
        return;
    }
    // The counts of stamps and of video chunks may differ, so the smaller one decides which frame
    // is last.
    const size_t last = std::min(frames, avi_.stamps.size()) - 1;
    session_->replayStartStamp = avi_.stamps.front();
    session_->replayLength = int32_t((AviStamp(last) - avi_.stamps.front()) / 1000);
}

uint32_t CAVSource_File::AviStamp(size_t frame) const {
    // A stored stamp of zero counts as missing, and the time is then worked out from the frame
    // rate: frame 50 at 25 frames per second gives 2000 ms.
    if (frame < avi_.stamps.size() && avi_.stamps[frame] != 0) return avi_.stamps[frame];
    return uint32_t(float(frame) / float(avi_.framesPerSecond) * 1000.0f);
}

int64_t CAVSource_File::AviSeekFrame(const std::vector<size_t>& frames) {
    // Finds the first frame whose whole second reaches the target, then walks back to a key frame.
    // At 25 frames per second without stamps, second 3 starts the walk at frame 75. The result is
    // a position in frames, not in the chunk index; -1 means the target lies past the end or no
    // key frame was found.
    const uint32_t target = uint32_t(session_->seekTargetSeconds.load());
    const uint32_t start = session_->replayStartStamp.load();
    size_t i = 0;
    for (; i < frames.size(); ++i) {
        const uint32_t at =
            avi_.stamps.empty() ? uint32_t(i / avi_.framesPerSecond) : uint32_t(AviStamp(i) - start) / 1000;
        if (at >= target) break;
    }
    if (i == frames.size()) return -1;
    uint8_t head[512];
    for (int64_t k = int64_t(i); k >= 0; --k) {
        const AviChunk& c = avi_.chunks[frames[size_t(k)]];
        const uint32_t n = std::min<uint32_t>(c.length, sizeof head);
        // The chunk's eight-byte RIFF header is stepped over. A frame that cannot be read counts
        // as no key frame, and the walk goes on to the one before.
        if (file_.ReadAt(c.head + 8, head, n) && AviKeyFrame(avi_.videoCodec, head, n)) return k;
    }
    return -1;
}

int CAVSource_File::AviLoop() {
    videoWaitMs_ = 20;
    audioWaitMs_ = 10;
    std::vector<size_t> frames;  // positions of the video chunks in the index
    for (size_t i = 0; i < avi_.chunks.size(); ++i)
        if (avi_.chunks[i].video) frames.push_back(i);
    size_t current = 0;
    uint8_t* buffer = frameBuffer_.get();
    // One frame and the audio blocks behind it; false once the index ends.
    auto readNext = [&] {
        if (current >= frames.size()) return false;
        const int64_t n = ReadAviChunk(file_, avi_.chunks[frames[current]], buffer, uint32_t(frameCapacity_));
        if (n > 0) AddVideo(buffer, uint32_t(n), AviStamp(current));
        size_t j = frames[current] + 1;
        for (; j < avi_.chunks.size() && !avi_.chunks[j].video; ++j) {
            const int64_t a = ReadAviChunk(file_, avi_.chunks[j], buffer, uint32_t(frameCapacity_));
            if (a > 0) ahead_.AddAudio(buffer, uint32_t(a), 0);
        }
        // Advances even when the chunk could not be read, so that current still matches the frame
        // numbers AviStamp expects.
        ++current;
        // Ends together with the last frame, not one call later. For video, audio, audio, video,
        // audio the first call stops at j = 3 and returns true; the second reaches 5 and returns
        // false.
        return j < avi_.chunks.size();
    };
    auto seek = [&] {
        const int64_t k = AviSeekFrame(frames);
        if (k >= 0) current = size_t(k);
        return k >= 0;
    };
    return ReaderLoop(kVideoAheadBytes, readNext, seek);
}

// ---- WAVE loop -------------------------------------------------------------------------------------------------

int CAVSource_File::WaveLoop() {
    const PcmSinkFactory factory = g_pcmSinkFactory.load();
    std::unique_ptr<IPcmSink> sink = factory ? factory() : std::make_unique<DirectSoundSink>();
    if (!sink || !sink->Start(SessionVideoWindow(*session_), wave_.channels, wave_.sampleRate, wave_.bitsPerSample)) {
        session_->replayEnd = 1;
        return 0;
    }
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kWaveBlock]);
    if (!block) {
        session_->replayEnd = 1;
        return 0;
    }
    // The whole file, again and again, in whole sample frames.
    const uint32_t frameBytes = uint32_t(wave_.channels * (wave_.bitsPerSample / 8));
    // The largest multiple of a sample frame within 4096 bytes: 16-bit stereo has 4-byte frames
    // and gives 4096, 24-bit stereo has 6-byte frames and gives 4092. The division needs at least
    // one channel and 8 bits per sample.
    const uint32_t piece = 4096 - 4096 % frameBytes;
    const uint64_t first = wave_.dataOffset, last = wave_.dataOffset + wave_.dataLength;
    uint64_t pos = first;
    while (!Stopping()) {
        session_->replayEnd = 0;
        const uint32_t n = uint32_t(std::min<uint64_t>(kWaveBlock, last - pos));
        // Empty data or a failed read waits before starting over, which keeps the loop from
        // spinning.
        if (n == 0 || !file_.ReadAt(pos, block.get(), n)) {
            if (WaitForStop(kEndPollMs)) break;
            pos = first;
            continue;
        }
        for (uint32_t at = 0; at < n && !Stopping();) {
            const uint32_t k = std::min(piece, n - at);
            // The offset moves only when the sink accepts the piece, so a refused one is offered
            // again after the wait.
            if (sink->Write(block.get() + at, k))
                at += k;
            else
                WaitForStop(10);
        }
        pos += n;
        if (pos >= last) pos = first;
    }
    session_->replayEnd = 1;
    return 3;
}

// kind_ must be settled by Open before the thread gets here, as it alone selects the loop; a kind
// without a loop returns -5.
int CAVSource_File::Run() {
    switch (kind_) {
    case kOlderRecord:
    case kRecord:
    case kRecordMjpeg: return RecordLoop();
    case kAvi:
    case kForeignAvi: return AviLoop();
    case kWave: return WaveLoop();
    default: return -5;
    }
}
