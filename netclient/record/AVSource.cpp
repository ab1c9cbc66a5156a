/*
 * Gives a stream source its recordings, display and replay sound, around a thread whose body the
 * subclass supplies. A normal recording is first armed, then gets its file and head, then takes
 * records and index entries until a stop or a failed write finishes it. An alarm recording opens
 * its file at the start and may be an AVI instead. The two keep separate state under separate
 * recursive locks, so a failed alarm write can call the stop while holding its lock. Flags that
 * are read without a lock are atomic, which makes the order in which they are set matter.
 */
#include "netclient/record/AVSource.h"

#include <algorithm>

#include "netclient/audio/AVSound.h"
#include "netclient/core/Notify.h"
#include "netclient/core/TextHelpers.h"
#include "netclient/media/AVDisplay.h"
#include "platform/base/kernel.h"

namespace {
// Details of the record notifications (class 0x101).
constexpr uint32_t kRecordStarted = 0;
constexpr uint32_t kRecordStopped = 1;
constexpr uint32_t kAlarmStarted = 2;
constexpr uint32_t kAlarmStopped = 3;
constexpr uint32_t kRecordFileNotMade = 10;
constexpr uint32_t kRecordWriteFailed = 11;
constexpr uint32_t kAlarmWriteFailed = 12;
// Thirty minutes, the upper limit for the stored alarm length including the wait for the first
// frame.
constexpr uint32_t kMaxAlarmMs = 1800000;
}  // namespace

using netclient::record::RecordFileWriter;

CAVSource::CAVSource() = default;

CAVSource::~CAVSource() {
    // The body uses the subclass's members: it has ended before any of them
    // goes (subclasses stop it in their own destructors); this is the last net.
    RequestStop();
    Join();
    if (sound_) sound_->StopPlayer();
}

// The queue pointers are copied once, so a session whose queues are replaced later has to be set
// again. Null clears all three.
void CAVSource::SetSession(ClientSession* session) {
    session_ = session;
    videoQueue_ = session ? session->videoQueue : nullptr;
    audioQueue_ = session ? session->audioQueue : nullptr;
}

int CAVSource::Thread() {
    ThreadStarted();
    return Run();
}

// ---- recordings ------------------------------------------------------------------------

namespace {
// A null session is skipped here, because the stop functions notify without checking for one.
void Notify(ClientSession* s, uint32_t detail) {
    if (s) netclient::NotifySession(*s, netclient::kNotifyRecord, detail);
}
}  // namespace

// Reads session_ unchecked; both callers test it first. Width and height keep their low 16 bits.
netclient::record::RecordStreamBlock CAVSource::StreamBlock() const {
    netclient::record::RecordStreamBlock b;
    b.videoCodec = session_->videoCodec.load();
    b.audioCodec = session_->audioCodec.load();
    b.width = uint16_t(session_->width.load());
    b.height = uint16_t(session_->height.load());
    b.serverType = uint8_t(session_->serverKind.load());
    b.frameRate = netclient::record::RecordFrameRate(session_->frameRate.load());
    return b;
}

// Only arms the recording: the directory is made, but no file is opened. Returns 1 without
// touching anything if already armed, and 0 without a session or directory.
int CAVSource::StartRecord() {
    std::lock_guard<std::recursive_mutex> lock(recordLock_);
    if (!session_) return 0;
    if (recording_.load()) return 1;
    if (!netclient::MakeDirectoryPath(session_->recordPath)) return 0;
    // Cleared before recording_ is set, so a receiver that polls the flags without the lock does
    // not see a running recording with an old head.
    recordHeader_ = 0;
    recording_ = 1;
    return 1;
}

void CAVSource::OpenRecordFile() {
    std::lock_guard<std::recursive_mutex> lock(recordLock_);
    if (!session_ || !recording_.load() || recordHeader_.load()) return;
    // Set before the file is open and cleared again on both failure paths; while it is set, a
    // repeated call returns at once.
    recordHeader_ = 1;
    const std::string path = netclient::record::RecordFilePath(netclient::FileSystemPath(session_->recordPath).c_str(),
                                                               session_->videoCodec.load());
    if (!recordFile_.Open(path)) {
        // Nothing can be recorded: the recording ends rather than staying
        // armed without a file.
        recording_ = 0;
        recordHeader_ = 0;
        Notify(session_, kRecordFileNotMade);
        Notify(session_, kRecordStopped);
        return;
    }
    if (!recordFile_.WriteHead(StreamBlock())) {
        RecordWriteFailed();
        return;
    }
    // Sent only after the head is written, so a file that fails at its head is reported as a
    // failure and never as started.
    Notify(session_, kRecordStarted);
}

// Returns 0 both when no file is open and when the write fails. Only the failure ends the
// recording and sends notifications.
int CAVSource::WriteRecord(const void* data, uint32_t length) {
    std::lock_guard<std::recursive_mutex> lock(recordLock_);
    if (!recordFile_.IsOpen()) return 0;
    if (recordFile_.Write(data, length)) return 1;
    RecordWriteFailed();
    return 0;
}

// The lock also here: a stop from the application's thread may be
// completing the index while a receiver adds to it.
int CAVSource::AddRecordIndex(uint32_t timeMs) {
    std::lock_guard<std::recursive_mutex> lock(recordLock_);
    if (!recordFile_.IsOpen()) return 0;
    recordFile_.AddIndex(timeMs);
    return 1;
}

// Called with recordLock_ held. The result of Finish is not needed, since the failure is reported
// in any case.
void CAVSource::RecordWriteFailed() {
    recordFile_.Finish();
    recording_ = 0;
    recordHeader_ = 0;
    Notify(session_, kRecordWriteFailed);
    Notify(session_, kRecordStopped);
}

// Sends the stopped notification even if no file was opened yet, so a recording that was only
// armed also gets its end. A failure while finishing is told first.
int CAVSource::StopRecord() {
    std::lock_guard<std::recursive_mutex> lock(recordLock_);
    recording_ = 0;
    if (recordFile_.IsOpen() && recordFile_.Finish() == RecordFileWriter::End::kFailed)
        Notify(session_, kRecordWriteFailed);
    recordHeader_ = 0;
    Notify(session_, kRecordStopped);
    return 1;
}

int CAVSource::StartAlarmRecord() {
    std::lock_guard<std::recursive_mutex> lock(alarmLock_);
    if (!session_) return 0;
    if (alarmRecording_.load()) return 1;
    if (!netclient::MakeDirectoryPath(session_->alarmRecordPath)) return 0;
    // Decided once here; OpenAlarmRecordFile goes by this flag, so the kind of file cannot change
    // during a recording.
    alarmIsAvi_ = session_->param.deviceKind == 4;
    if (alarmIsAvi_) {
        // The AVI goes to the path exactly as given, replacing an existing file, while a record
        // file gets its name from RecordFilePath.
        std::FILE* f = std::fopen(netclient::FileSystemPath(session_->alarmRecordPath).c_str(), "wb");
        if (!f) return 0;
        aviFile_ = f;
        avi_.Reset(f);
    } else if (!alarmFile_.Open(netclient::record::RecordFilePath(
                   netclient::FileSystemPath(session_->alarmRecordPath).c_str(), session_->videoCodec.load()))) {
        return 0;
    }
    // StopAlarmRecord leaves this flag as it was, so it has to be cleared before the new recording
    // counts as running.
    alarmHeader_ = 0;
    alarmRecording_ = 1;
    return 1;
}

void CAVSource::OpenAlarmRecordFile(uint32_t startTick) {
    std::lock_guard<std::recursive_mutex> lock(alarmLock_);
    if (!session_ || !alarmRecording_.load() || alarmHeader_.load()) return;
    if (alarmIsAvi_) {
        const int codec = session_->videoCodec.load();
        const int audio = session_->audioCodec.load();
        // "HEVC" for H.265: the code replay and ffmpeg both know.
        const char* code = codec == 26 ? "MJPG" : codec == 98 ? "HEVC" : "H264";
        AVI_set_video(&avi_, session_->width.load() & 0xFFFF, session_->height.load() & 0xFFFF,
                      double(netclient::record::RecordFrameRate(session_->frameRate.load())), code);
        // The rate set above is then only provisional, and StopAlarmRecord replaces it if the
        // frame times allow.
        aviRateFromStream_ = !session_->frameRateKnown.load();
        aviFrames_ = 0;
        AVI_set_audio(&avi_, 1, audio == 8 || audio == 9 ? 16000 : 8000, 16, 1);
        avi_.startTime = startTick;
        if (AVI_Init(&avi_) != 0) {
            AlarmWriteFailed();
            return;
        }
    } else if (!alarmFile_.WriteHead(StreamBlock())) {
        AlarmWriteFailed();
        return;
    }
    // Set only once the head is out, unlike in OpenRecordFile: StopAlarmRecord calls AVI_close
    // only when this is set, so a failed AVI_Init skips it.
    alarmHeader_ = 1;
    // The requested length counts from the moment the file really begins; a
    // recording without a length stays without one.
    if (const uint32_t requested = session_->alarmDurationMs.load(); requested > 0) {
        // Whole seconds of the request plus the wait since the alarm: 30500 ms asked and 1200 ms
        // waited give 30000 + 1200 = 31200. The unsigned tick difference stays right when the tick
        // counter wraps, and the 64-bit sum cannot overflow before it is capped.
        const uint64_t duration =
            uint64_t(requested / 1000 * 1000) + uint32_t(startTick - session_->alarmStartTick.load());
        session_->alarmDurationMs = uint32_t(duration < kMaxAlarmMs ? duration : kMaxAlarmMs);
    }
    Notify(session_, kAlarmStarted);
}

// Serves record files only. During an AVI recording alarmFile_ is not open, so this returns 0 and
// the data has to come through WriteAlarmVideo and WriteAlarmAudio.
int CAVSource::WriteAlarmRecord(const void* data, uint32_t length) {
    std::lock_guard<std::recursive_mutex> lock(alarmLock_);
    if (!alarmFile_.IsOpen()) return 0;
    if (alarmFile_.Write(data, length)) return 1;
    AlarmWriteFailed();
    return 0;
}

int CAVSource::AddAlarmRecordIndex(uint32_t timeMs) {
    std::lock_guard<std::recursive_mutex> lock(alarmLock_);
    if (!alarmFile_.IsOpen()) return 0;
    alarmFile_.AddIndex(timeMs);
    return 1;
}

// 0 means written, unlike in WriteAlarmRecord, but it is also the answer while there is no file or
// head yet.
int CAVSource::WriteAlarmVideo(const void* data, uint32_t length, uint32_t tick, uint32_t streamMs) {
    std::lock_guard<std::recursive_mutex> lock(alarmLock_);
    if (!aviFile_ || !alarmHeader_.load()) return 0;
    // -2 (full or failed) makes the caller end the recording.
    const int r = AVI_write_frame(&avi_, data, long(length), tick);
    if (r == 0) {
        // Times may step back a little where B-frames come in decoding order.
        if (aviFrames_ == 0) aviFirstMs_ = streamMs, aviLowMs_ = aviHighMs_ = 0;
        // The signed difference lets a frame lie before the first one: first 1000, now 960 gives
        // -40 instead of a huge unsigned value.
        const int64_t at = int32_t(streamMs - aviFirstMs_);
        // Both extremes are kept, because with reordered frames the last one written need not be
        // the latest.
        aviLowMs_ = std::min(aviLowMs_, at);
        aviHighMs_ = std::max(aviHighMs_, at);
        ++aviFrames_;
    }
    return r;
}

int CAVSource::WriteAlarmAudio(const void* pcm, uint32_t length, uint32_t timeMs) {
    std::lock_guard<std::recursive_mutex> lock(alarmLock_);
    if (!aviFile_ || !alarmHeader_.load()) return 0;
    const int r = AVI_write_audio(&avi_, pcm, long(length), timeMs);
    // Ends the recording itself, whereas WriteAlarmVideo leaves that to its caller. The lock is
    // already held here and is taken again inside.
    if (r == -2) StopAlarmRecord();
    return r;
}

void CAVSource::AlarmWriteFailed() {
    StopAlarmRecord();  // tells the write failure itself
}

// Ends either kind of file, and sends the stopped notification even when none was open. A failure
// is told before the stop.
int CAVSource::StopAlarmRecord() {
    std::lock_guard<std::recursive_mutex> lock(alarmLock_);
    alarmRecording_ = 0;
    bool failed = false;
    if (aviFile_) {
        // The rate is intervals over time: 5 frames spread over 160 ms give 4 * 1000 / 160 = 25.
        // It needs two frames and a span above zero to avoid dividing by zero, and must be set
        // before AVI_close.
        if (aviRateFromStream_ && aviFrames_ >= 2 && aviHighMs_ > aviLowMs_)
            AVI_set_frame_rate(&avi_, double(aviFrames_ - 1) * 1000.0 / double(aviHighMs_ - aviLowMs_));
        // An AVI file is never removed: its head may already be out.
        failed = (alarmHeader_.load() && AVI_close(&avi_) == -2) || AVI_write_failed(&avi_);
        // Buffered data may reach the disk only now, so an error here counts as a failed write.
        if (std::fclose(aviFile_) != 0) failed = true;
        // The null pointer is what makes later AVI writes return 0, as alarmHeader_ stays set.
        aviFile_ = nullptr;
        avi_.Reset(nullptr);
    } else if (alarmFile_.IsOpen()) {
        failed = alarmFile_.Finish() == RecordFileWriter::End::kFailed;
    }
    if (failed) Notify(session_, kAlarmWriteFailed);
    Notify(session_, kAlarmStopped);
    return 1;
}

bool CAVSource::OverlayRecording() const {
    // The cast is needed because IRecord::IsRecording is not const. The recorder may be another
    // object than this source.
    return recordFlag_.load() != 0 || const_cast<CAVSource*>(this)->recorder_->IsRecording() != 0;
}

// The stop is requested first so that Run can wind down while the recordings are closed under
// their locks. The stream notification waits until the thread has been joined.
int CAVSource::StopSource() {
    RequestStop();
    if (recorder_->IsRecording()) recorder_->StopRecord();
    if (recorder_->IsAlarmRecording()) recorder_->StopAlarmRecord();
    Join();
    if (session_) netclient::NotifySession(*session_, netclient::kNotifyStream, netclient::kStateLost);
    return 0;
}

bool CAVSource::WaitSteps(int steps) {
    for (int i = 0; i < steps; ++i) {
        if (WaitForStop(100)) return false;
    }
    // Catches a stop that arrives after the last wait, and is the only check when steps is 0.
    return !Stopping();
}

bool CAVSource::IsReplay() const { return session_ && (session_->localReplay.load() || session_->remoteReplay.load()); }

// Outside a replay sound_ stays empty, which the other sound functions take as nothing to do;
// starting then counts as success.
void CAVSource::MakeReplaySound() {
    if (!IsReplay()) return;
    sound_ = std::make_unique<CAVSound>();
    sound_->SetSession(session_);
    sound_->SetConduit(audioQueue_);
}

bool CAVSource::StartReplaySound() { return !sound_ || sound_->Start() == 0; }

void CAVSource::StopReplaySound() {
    if (sound_) sound_->StopPlayer();
}

void CAVSource::ReleaseReplaySound() {
    StopReplaySound();
    sound_.reset();
}

void CAVSource::MakeDisplay() {
    display_ = std::make_unique<CAVDisplay>();
    display_->Attach(session_);
    // The session only borrows this pointer; ReleaseDisplay has to take it back before the display
    // is destroyed.
    session_->display = display_.get();
}

// The decoder is opened before the display's thread starts, and closed again if that start fails,
// so a false result leaves nothing to undo.
bool CAVSource::StartDisplay() {
    if (!display_->OpenDecoder()) return false;
    if (display_->Start() != 0) {
        display_->CloseDecoder();
        return false;
    }
    displayStarted_ = true;
    return true;
}

void CAVSource::StopDisplay() {
    if (!displayStarted_) return;
    // The thread is stopped before the decoder it may be using is closed.
    display_->Stop();
    display_->CloseDecoder();
    displayStarted_ = false;
}

void CAVSource::ReleaseDisplay() {
    if (!display_) return;
    display_->Stop();
    display_->CloseDecoder();
    displayStarted_ = false;
    // Cleared only if it still points to this display, so that one attached by another source in
    // the meantime is kept.
    if (session_ && session_->display == display_.get()) session_->display = nullptr;
    display_.reset();
}
