#pragma once
// Rules the live sources share: counting connection attempts, noticing that
// the stream changed between connections, the stop and loss signals of the
// UDP sources, and handing received frames to the recordings (the 12-byte
// record frame header, the audio prefix, time jumps and duration limits).
//
// Record frame header (little-endian): u32 media (bits 0-1: 0 video, 1 audio)
// | kind or audio codec & 15 (bits 2-5) | data length (bits 12-31); u16 width;
// u16 height; u32 time in ms. Audio data begins with the prefix u16 0x0100,
// u16 payload bytes / 2.
//
// Sections: attempts / stream change / device events / signals / recording
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct ClientSession;
class IRecord;
class CAudioDec;
class CEventReceiver;

namespace netclient {

// Milliseconds since an arbitrary start (the tick count of the recordings).
uint32_t TickMs();

// The kind a complete frame is queued and recorded with: 7 for a key frame
// (an H.264 IDR picture, an H.265 IRAP picture, or what the depacketiser
// already marked 7), else the NAL type.
int RecordKind(int videoCodec, int kind);

// ---- attempts -------------------------------------------------------------------------
// A source's copy of the library's reconnect count (-1 = without end): every
// attempt after a failed one uses up one; after the first connection the
// count no longer runs out. A count of N allows N + 1 attempts in a row.
class AttemptCounter {
public:
    explicit AttemptCounter(int count) : count_(count) {}
    // At the start of an attempt.
    void Begin() {
        if (failed_ && count_ != -1) --count_;
    }
    // After a failed attempt: true when no attempt is left.
    bool Fail() {
        failed_ = true;
        return count_ != -1 && count_ <= 0;
    }
    void Connected() { count_ = -1; }
    // The next attempt does not use up the count (it follows a loss).
    void ClearFailure() { failed_ = false; }
    int Count() const { return count_; }

private:
    int count_;
    bool failed_ = false;
};

// ---- stream change ------------------------------------------------------------------------
struct StreamSignature {
    int audioCodec = -1, frameRate = -1, height = -1, width = -1, videoCodec = -1;
    static StreamSignature Of(const ClientSession& s);
    bool operator==(const StreamSignature&) const = default;
};

// The stream description (codecs, frame rate, size) saved at each connection.
class StreamChange {
public:
    // True when one was saved at an earlier connection and this one differs;
    // saves this one.
    bool Changed(const ClientSession& s) {
        const StreamSignature now = StreamSignature::Of(s);
        const bool changed = saved_ && !(now == last_);
        last_ = now;
        saved_ = true;
        return changed;
    }

private:
    StreamSignature last_;
    bool saved_ = false;
};

// ---- device events --------------------------------------------------------------------------
// The device event receiver of a plain RTSP device, for one connection at a time.
class DeviceEvents {
public:
    DeviceEvents(ClientSession* session, std::function<std::string()> rtspSessionId);
    ~DeviceEvents();
    // Logs in and starts the receiver's thread: true also when the device
    // does not take the login (the stream runs without its events), false
    // when the thread cannot start.
    bool Start();
    void Stop();

private:
    std::unique_ptr<CEventReceiver> receiver_;
    bool started_ = false;
};

// ---- signals ------------------------------------------------------------------------------
// The stop and loss events of a source whose receivers run on threads of
// their own. Both reset when a wait returns them; a stop wins over a loss.
class SourceSignals {
public:
    enum Which { kTimeout, kStop, kLoss };
    void SetStop();
    void SetLoss();
    void Clear();
    void ClearLoss();
    // ms < 0: without limit.
    Which Wait(int ms);

private:
    std::mutex lock_;
    std::condition_variable cv_;
    bool stop_ = false, loss_ = false;
};

// ---- stream time -------------------------------------------------------------------------
// The RTP time stamp (a 90 kHz clock) as stream milliseconds. The 32-bit
// stamp wraps every 13 h 15 min and a sender may start it anywhere, so the
// stamps are followed across the wrap: a wrap is no jump of the stream's
// time (which would end its recordings). Until a wrap the value is the stamp
// / 90 itself; a new connection starts a new clock.
class RtpClockMs {
public:
    uint32_t Ms(uint32_t rtpTime);

private:
    int64_t ticks_ = 0;
    uint32_t last_ = 0;
    bool started_ = false;
};

// ---- recording ----------------------------------------------------------------------------
inline constexpr size_t kRecordHeader = 12;
void PackRecordFrameHeader(uint8_t* out, int media, int kind, uint32_t length, uint32_t width, uint32_t height,
                           uint32_t timeMs);
void PackAudioPrefix(uint8_t* out, uint32_t payloadLength);

// Recording of one source's received frames; one thread at a time per kind
// (video, audio).
class FrameRecorder {
public:
    // raiseAlarmStops: whether ending the alarm recording on a time jump or
    // by its duration is told to the application (0x101/5); timeJumps:
    // whether the frames' times are stream times that may jump.
    FrameRecorder(IRecord& recorder, ClientSession& session, bool raiseAlarmStops, bool timeJumps = true);
    ~FrameRecorder();
    // At a key frame: opens the record files whose header is not written.
    void KeyFrame();
    // One complete video frame at frame (the 12 bytes before it are free);
    // a time stamp more than 10 s after or before the previous frame's ends
    // the recordings and the frame is not recorded (smaller steps back are
    // B-frames' presentation times).
    static constexpr int32_t kTimeJumpMs = 10000;
    void Video(uint8_t* frame, uint32_t length, int kind, uint32_t timeMs, uint32_t alarmTick);
    // One audio payload (time: the newest video time).
    void Audio(const uint8_t* payload, uint32_t length, uint32_t timeMs);
    // Ends running recordings that have a duration set (at a loss).
    void StopTimed();
    // Ends every running recording (a stream change or a long outage).
    void StopAll();
    void ForgetTime() { previousTime_ = 0; }

private:
    IRecord& rec_;
    ClientSession& s_;
    bool raiseAlarm_;
    bool timeJumps_;
    uint32_t previousTime_ = 0;
    std::unique_ptr<CAudioDec> decoder_;  // PCM for AVI alarm recordings
    int decoderCodec_ = -1;
};

}  // namespace netclient
