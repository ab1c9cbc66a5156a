/*
 * Turns received stream frames into recording data and keeps the small state the live sources
 * share between connections. A frame's RTP stamp becomes milliseconds and its type a record kind.
 * KeyFrame opens files that are wanted but have no header yet, and Video and Audio write to a
 * recording only once that header exists. So KeyFrame has to run before Video for the same key
 * frame, or that frame is left out. Video also ends recordings on a time jump or an expired
 * duration, while the signals let receiver threads wake the thread that waits for a stop or loss.
 */
#include "netclient/source/SourceRules.h"

#include <chrono>
#include <cstring>

#include "netclient/audio/AudioDec.h"
#include "netclient/core/ClientSession.h"
#include "netclient/core/Notify.h"
#include "netclient/events/EventReceivers.h"
#include "netclient/record/AVSource.h"
#include "netclient/source/SdpInfo.h"

namespace netclient {

uint32_t TickMs() {
    // The count is cut to 32 bits and wraps after about 49.7 days, so only the difference of two
    // ticks has a meaning.
    return uint32_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

int RecordKind(int videoCodec, int kind) {
    if (videoCodec == kVideoH264 && kind == 5) return 7;
    // For example, an H.265 type 19 becomes 7 and gets an index entry in Video, while type 1 stays
    // 1 and gets none.
    if (videoCodec == kVideoH265 && kind >= 16 && kind <= 21) return 7;
    return kind;
}

// ---- stream change -----------------------------------------------------------------------

StreamSignature StreamSignature::Of(const ClientSession& s) {
    StreamSignature sig;
    sig.audioCodec = s.audioCodec.load();
    sig.frameRate = s.frameRate.load();
    sig.height = s.height.load();
    sig.width = s.width.load();
    sig.videoCodec = s.videoCodec.load();
    return sig;
}

// ---- device events -------------------------------------------------------------------------

DeviceEvents::DeviceEvents(ClientSession* session, std::function<std::string()> rtspSessionId)
    : receiver_(std::make_unique<CEventReceiver>(session, std::move(rtspSessionId))) {}

DeviceEvents::~DeviceEvents() { Stop(); }

bool DeviceEvents::Start() {
    // A refused login leaves started_ false, so a later Stop has nothing to undo.
    if (!receiver_->Login()) return true;
    if (receiver_->Start() != 0) return false;
    started_ = true;
    return true;
}

void DeviceEvents::Stop() {
    if (!started_) return;
    receiver_->Stop();
    receiver_->CloseSocket();
    // Clearing the flag makes the destructor's Stop harmless after an explicit one.
    started_ = false;
}

// ---- signals -------------------------------------------------------------------------------

void SourceSignals::SetStop() {
    {
        // The flag changes under the lock so that a waiter between testing it and falling asleep
        // cannot miss the notification.
        std::lock_guard<std::mutex> lk(lock_);
        stop_ = true;
    }
    cv_.notify_all();
}

void SourceSignals::SetLoss() {
    {
        std::lock_guard<std::mutex> lk(lock_);
        loss_ = true;
    }
    cv_.notify_all();
}

void SourceSignals::Clear() {
    std::lock_guard<std::mutex> lk(lock_);
    stop_ = loss_ = false;
}

void SourceSignals::ClearLoss() {
    std::lock_guard<std::mutex> lk(lock_);
    loss_ = false;
}

// A wait of 0 ms only polls. A signal that is set by the deadline still counts, because wait_for
// returns the predicate's last value.
SourceSignals::Which SourceSignals::Wait(int ms) {
    std::unique_lock<std::mutex> lk(lock_);
    auto ready = [&] { return stop_ || loss_; };
    if (ms < 0)
        cv_.wait(lk, ready);
    else if (!cv_.wait_for(lk, std::chrono::milliseconds(ms), ready))
        return kTimeout;
    // Only the returned flag is reset. With both set, this call gives kStop and the next gives
    // kLoss at once, unless Clear or ClearLoss comes between.
    if (stop_) {
        stop_ = false;
        return kStop;
    }
    loss_ = false;
    return kLoss;
}

// ---- recording ---------------------------------------------------------------------------

void PackRecordFrameHeader(uint8_t* out, int media, int kind, uint32_t length, uint32_t width, uint32_t height,
                           uint32_t timeMs) {
    // A video frame of kind 7 and 1000 bytes gives 0 | 28 | 4096000 = 0x3E801C, stored as 1C 80 3E
    // 00. Lengths of 2^20 and above would lose their top bits, so Video turns them away first.
    const uint32_t word = uint32_t(media & 3) | (uint32_t(kind & 15) << 2) | (length << 12);
    const uint8_t bytes[12] = {uint8_t(word),   uint8_t(word >> 8),   uint8_t(word >> 16),   uint8_t(word >> 24),
                               uint8_t(width),  uint8_t(width >> 8),  uint8_t(height),       uint8_t(height >> 8),
                               uint8_t(timeMs), uint8_t(timeMs >> 8), uint8_t(timeMs >> 16), uint8_t(timeMs >> 24)};
    std::memcpy(out, bytes, sizeof bytes);
}

void PackAudioPrefix(uint8_t* out, uint32_t payloadLength) {
    // 160 payload bytes give 80 words, stored as 50 00; an odd last byte is not counted.
    const uint32_t words = payloadLength >> 1;
    out[0] = 0x00;
    out[1] = 0x01;
    out[2] = uint8_t(words);
    out[3] = uint8_t(words >> 8);
}

uint32_t RtpClockMs::Ms(uint32_t rtpTime) {
    // The signed step keeps stamps that go back a little (B-frames) going back.
    ticks_ = started_ ? ticks_ + int32_t(rtpTime - last_) : int64_t(rtpTime);
    started_ = true;
    last_ = rtpTime;
    // A step back soon after a start near 0 could go negative, which the unsigned cast would turn
    // into a huge time. Across a wrap, 0xFFFFFF00 followed by 0x00000100 is a step of +512, so the
    // result goes from 47721856 to 47721861 ms.
    if (ticks_ < 0) ticks_ = 0;
    return uint32_t(uint64_t(ticks_) / 90);
}

FrameRecorder::FrameRecorder(IRecord& recorder, ClientSession& session, bool raiseAlarmStops, bool timeJumps)
    : rec_(recorder), s_(session), raiseAlarm_(raiseAlarmStops), timeJumps_(timeJumps) {}

// Defined here because the header only forward-declares CAudioDec, and unique_ptr needs the
// complete type to delete it.
FrameRecorder::~FrameRecorder() = default;

void FrameRecorder::KeyFrame() {
    if (rec_.IsRecording() && !rec_.IsRecordHeaderWritten()) rec_.OpenRecordFile();
    if (rec_.IsAlarmRecording() && !rec_.IsAlarmHeaderWritten()) rec_.OpenAlarmRecordFile(TickMs());
}

void FrameRecorder::StopAll() {
    if (rec_.IsRecording()) {
        rec_.StopRecord();
        NotifySession(s_, kNotifyRecord, 4);
    }
    if (rec_.IsAlarmRecording()) rec_.StopAlarmRecord();
}

void FrameRecorder::StopTimed() {
    // A duration of 0 means no limit, and such a recording carries on over the loss.
    if (rec_.IsRecording() && s_.recordDurationMs.load() > 0) {
        rec_.StopRecord();
        NotifySession(s_, kNotifyRecord, 4);
    }
    if (rec_.IsAlarmRecording() && s_.alarmDurationMs.load() > 0) rec_.StopAlarmRecord();
}

void FrameRecorder::Video(uint8_t* frame, uint32_t length, int kind, uint32_t timeMs, uint32_t alarmTick) {
    // Stream times go back by a few frames wherever B-frames are sent in
    // decoding order: only a step of more than 10 s either way is a jump.
    const int32_t step = int32_t(timeMs - previousTime_);
    // A previous time of 0 stands for no earlier frame, as after ForgetTime. From 5000, a frame at
    // 4900 is a step of -100 and passes; one at 16000 is +11000 and a jump.
    const bool jump = timeJumps_ && previousTime_ != 0 && (step > kTimeJumpMs || step < -kTimeJumpMs);
    // Saved before the early returns, so the frame after a jump is compared with the new time line
    // and not taken for another jump.
    previousTime_ = timeMs;
    const bool recording = rec_.IsRecording() && rec_.IsRecordHeaderWritten();
    const bool alarm = rec_.IsAlarmRecording() && rec_.IsAlarmHeaderWritten();
    if (jump) {
        if (recording) {
            rec_.StopRecord();
            NotifySession(s_, kNotifyRecord, 4);
        }
        if (alarm) {
            rec_.StopAlarmRecord();
            if (raiseAlarm_) NotifySession(s_, kNotifyRecord, 5);
        }
        return;
    }
    // A record frame header holds 20 bits of length.
    if (length >= (1u << 20)) return;
    // The header goes into the free bytes just before the frame, so both are written in one call
    // without copying the frame.
    uint8_t* head = frame - kRecordHeader;
    const uint32_t now = TickMs();
    if (recording) {
        PackRecordFrameHeader(head, 0, kind, length, uint32_t(s_.width.load()), uint32_t(s_.height.load()), timeMs);
        {
            RecordLock hold(rec_, false);
            if (kind == 0 || kind == 7) rec_.AddRecordIndex(timeMs);
            rec_.WriteRecord(head, length + kRecordHeader);
        }
        const uint32_t limit = s_.recordDurationMs.load();
        const uint32_t start = s_.recordStartTick.load();
        // The start tick may be set after now was read; taking the difference the positive way
        // round keeps that from looking like a huge elapsed time. The frame that reaches the limit
        // is already written.
        if (limit > 0 && (now >= start ? now - start : start - now) >= limit) {
            rec_.StopRecord();
            NotifySession(s_, kNotifyRecord, 4);
        }
    }
    if (alarm) {
        if (s_.param.deviceKind == 4) {
            rec_.LockAlarmRecord();
            const int r = rec_.WriteAlarmVideo(frame, length, alarmTick, timeMs);
            rec_.UnlockAlarmRecord();
            if (r == -2) rec_.StopAlarmRecord();
        } else {
            // Packed again because the normal recording may not be running.
            PackRecordFrameHeader(head, 0, kind, length, uint32_t(s_.width.load()), uint32_t(s_.height.load()), timeMs);
            RecordLock hold(rec_, true);
            if (kind == 0 || kind == 7) rec_.AddAlarmRecordIndex(timeMs);
            rec_.WriteAlarmRecord(head, length + kRecordHeader);
        }
        const uint32_t limit = s_.alarmDurationMs.load();
        if (limit > 0 && now - s_.alarmStartTick.load() > limit) {
            rec_.StopAlarmRecord();
            if (raiseAlarm_) NotifySession(s_, kNotifyRecord, 5);
        }
    }
}

// No duration is checked here; limits run out only when a video frame arrives.
void FrameRecorder::Audio(const uint8_t* payload, uint32_t length, uint32_t timeMs) {
    const bool recording = rec_.IsRecording() && rec_.IsRecordHeaderWritten();
    const bool alarm = rec_.IsAlarmRecording() && rec_.IsAlarmHeaderWritten();
    // An audio record frame holds at most 2,044 payload bytes.
    if ((!recording && !alarm) || length > 2044) return;
    uint8_t frame[kRecordHeader + 4 + 2044];
    // The stored length includes the 4-byte prefix: 160 payload bytes give a length of 164 and a
    // write of 176.
    PackRecordFrameHeader(frame, 1, s_.audioCodec.load(), length + 4, 0, 0, timeMs);
    PackAudioPrefix(frame + kRecordHeader, length);
    std::memcpy(frame + kRecordHeader + 4, payload, length);
    if (recording) rec_.WriteRecord(frame, kRecordHeader + 4 + length);
    if (!alarm) return;
    rec_.LockAlarmRecord();
    if (s_.param.deviceKind == 4) {
        // The decoder is prepared for the stream's codec before its first use.
        const int codec = s_.audioCodec.load();
        if (!decoder_ || decoderCodec_ != codec) {
            decoder_ = std::make_unique<CAudioDec>();
            // After a failed Init the saved codec is -1, so the next payload builds a new decoder
            // and tries again.
            decoderCodec_ = decoder_->Init(codec) ? codec : -1;
        }
        uint8_t pcm[4096];
        uint16_t pcmLength = 0;
        if (decoder_->Decode(s_.audioCodec.load(), payload, int(length), pcm, sizeof pcm, &pcmLength) == 0)
            rec_.WriteAlarmAudio(pcm, pcmLength, timeMs);
    } else {
        rec_.WriteAlarmRecord(frame, kRecordHeader + 4 + length);
    }
    rec_.UnlockAlarmRecord();
}

}  // namespace netclient
