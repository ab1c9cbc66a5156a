/*
 * Plays a stream that arrives over RTSP with the media interleaved in the same TCP connection. Run
 * repeats open, start, read and wait until a stop, an exhausted attempt count or a failed set-up
 * ends it. ReadStream sorts packets by channel into VideoPacket and AudioPacket, which feed the
 * display and sound queues and the recorder. These handlers use state that Run prepares anew for
 * each connection, such as the frame buffer, the clock and recording_, so they may run only inside
 * ReadStream.
 */
#include "netclient/source/AVSourceRtspTcp.h"

#include "netclient/core/Library.h"
#include "netclient/core/Notify.h"
#include "netclient/device/DeviceCommands.h"
#include "netclient/media/AVDisplay.h"
#include "netclient/media/Conduit.h"
#include "netclient/source/RtspSession.h"
#include "netclient/source/SdpInfo.h"
#include "netclient/source/SourceRules.h"

using namespace netclient;

namespace {

constexpr size_t kPacketBuffer = 32768;
constexpr uint32_t kOutageMs = 300000;
constexpr uint32_t kKeepAliveMs = 20000;

// Reads a big-endian number, so the bytes 0, 0, 1, 0 give 256. The caller must have checked that
// four bytes are there.
uint32_t Be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

CAVSource_RTSP_TCP::CAVSource_RTSP_TCP() : packet_(kPacketBuffer) {}

CAVSource_RTSP_TCP::~CAVSource_RTSP_TCP() {
    // Run uses the objects that Close frees, so the thread is stopped and joined first.
    RequestStop();
    Join();
    Close();
}

int CAVSource_RTSP_TCP::Open() {
    if (!session_) return 0;
    rtsp_ = std::make_unique<CRtspSession>(session_);
    const uint8_t kind = session_->param.deviceKind;
    // The session id is fetched through rtsp_ whenever it is asked for, not stored here.
    if (kind != 2 && kind != 4)
        events_ = std::make_unique<DeviceEvents>(session_, [this] { return std::string(rtsp_->SessionId()); });
    MakeDisplay();
    MakeReplaySound();
    return 1;
}

void CAVSource_RTSP_TCP::Close() {
    // The events go first, because their callback reaches into rtsp_.
    events_.reset();
    rtsp_.reset();
    ReleaseDisplay();
    ReleaseReplaySound();
    frameBuffer_.reset();
    frameCapacity_ = 0;
}

int CAVSource_RTSP_TCP::Stop() { return StopSource(); }

int CAVSource_RTSP_TCP::SetSpeed(int step) {
    if (!rtsp_) return 0;
    rtsp_->Pause(true);
    rtsp_->SetScale(step);
    return 1;
}

bool CAVSource_RTSP_TCP::TalksToTheDevice() const {
    const uint8_t kind = session_->param.deviceKind;
    return kind != 2 && kind != 4 && session_->serverKind.load() != 2;
}

// A positive answer becomes the session's channel. Zero and negative answers are raised as two
// different states, and false then sends Run down its path for failed attempts.
bool CAVSource_RTSP_TCP::RelayChannel() {
    const int channel = rtsp_->QueryRelayChannel();
    if (channel > 0) {
        session_->param.channel = uint32_t(channel);
        return true;
    }
    NotifySession(*session_, kNotifyStream, channel == 0 ? kStateRelayNoChannel : kStateRelayQueryFailed);
    return false;
}

int CAVSource_RTSP_TCP::Run() {
    ClientSession& s = *session_;
    AttemptCounter attempts(GetWaitTimes().reconnectCount);
    FrameRecorder recording(*recorder_, s, false);
    bool failedOnce = false;
    std::string lastFailure;  // logged already
    StreamChange stream;
    uint32_t outageStart = TickMs();

    for (;;) {
        connected_ = 0;
        attempts.Begin();
        NotifyStreamState(s, kStateConnecting);
        if (!rtsp_->Open()) break;

        RtspResult started = RtspResult::kFailed;
        // Without the relay flag the query is skipped. If the query fails, started keeps its
        // initial kFailed and Start isn't called.
        if (s.relayFlag.load() != 1 || RelayChannel()) {
            started = rtsp_->Start();
            if (started == RtspResult::kUnauthorized) NotifyStreamState(s, kStateAuthRefused);
            if (started == RtspResult::kNotFound) NotifyStreamState(s, kStateNotFound);
        }
        if (started != RtspResult::kOk) {
            // Once per reason: the attempts repeat every reconnect wait.
            if (const std::string why = rtsp_->FailureText(); why != lastFailure) {
                NetLog("RTSP start failed: %s", why.c_str());
                lastFailure = why;
            }
            if (attempts.Fail()) {
                s.state = kStateStopped;
                break;
            }
            // The wait shows that the attempt failed (refused credentials keep
            // their own state); entered only after it, the state would be back
            // at "connecting" at once and a stream that never starts would look
            // as if it were still starting.
            if (started != RtspResult::kUnauthorized) NotifyStreamState(s, kStateConnectFailed);
            if (!WaitSteps(GetWaitTimes().reconnectWait)) break;
            failedOnce = true;
            // The outage clock starts again after each StopAll, so during a long failure the
            // recording is stopped once per five minutes, not at every attempt.
            if (TickMs() - outageStart >= kOutageMs) {
                recording.StopAll();
                outageStart = TickMs();
            }
            continue;
        }

        if (stream.Changed(s) && failedOnce) recording.StopAll();
        if (TalksToTheDevice()) {
            int step = -1;
            // The zoom level is taken over only when the device answered; otherwise the session
            // keeps the old one.
            if (PTZ(s, 22, 0, &step) == 1) s.zoomLevel = step;
        }
        connected_ = 1;
        NotifyStreamState(s, kStateStreaming);
        attempts.Connected();
        if (TalksToTheDevice()) {
            s.rtcpActive = 0;
            if (events_ && !events_->Start()) break;
        }

        if (!StartDisplay() || !StartReplaySound()) break;
        if (videoQueue_) videoQueue_->Reset();
        if (audioQueue_) audioQueue_->Reset();
        // Rate, depacketizer and frame state start from zero, so that half a frame from the lost
        // connection can't run into the new stream.
        rateStart_ = TickMs();
        rateBytes_ = 0;
        depacketizer_.Reset();
        frameState_ = RtpFrameState{};
        // The room for the frame alone; the record header is added in the allocation, and
        // VideoPacket writes behind it.
        frameCapacity_ = s.videoCodec.load() == kVideoMjpeg ? 4194304 : 1048576;
        frameBuffer_.reset(new (std::nothrow) uint8_t[kRecordHeader + frameCapacity_]);
        if (!frameBuffer_) break;
        depacketizer_.SetParameterSets(rtsp_->SpsText(), rtsp_->PpsText());
        keepAliveStart_ = TickMs();
        recording.ForgetTime();
        clock_ = netclient::RtpClockMs{};
        // Points to a local of Run, so it is set only while ReadStream is running.
        recording_ = &recording;
        const bool stopped = ReadStream();
        recording_ = nullptr;
        if (stopped) break;

        // The connection was lost.
        NotifyStreamState(s, kStateLost);
        if (events_) events_->Stop();
        StopDisplay();
        StopReplaySound();
        // A lost connection also waits before the next attempt, and the outage clock below starts
        // only after that wait.
        if (!WaitSteps(GetWaitTimes().reconnectWait)) break;
        recording.StopTimed();
        outageStart = TickMs();
    }

    if (events_) events_->Stop();
    StopDisplay();
    StopReplaySound();
    if (!Stopping()) {
        NotifySession(s, kNotifyStream, kStateStopped);
    } else if (connected_) {
        // Only a stop during a running connection says goodbye to the server.
        rtsp_->TearDown();
        rtsp_->Close();
    }
    return 0;
}

bool CAVSource_RTSP_TCP::ReadStream() {
    while (!Stopping()) {
        size_t length = 0;
        const int channel = rtsp_->ReadInterleaved(packet_.data(), packet_.size() - 1, &length);
        // A loss during a stop is reported as the stop, so Run doesn't reconnect. Channels other
        // than 0 and 2 are read and dropped.
        if (channel == kInterleavedLoss) return Stopping();
        if (channel == 0)
            VideoPacket(packet_.data(), length);
        else if (channel == 2)
            AudioPacket(packet_.data(), length);
    }
    return true;
}

void CAVSource_RTSP_TCP::VideoPacket(const uint8_t* packet, size_t length) {
    ClientSession& s = *session_;
    const uint32_t now = TickMs();
    // Leaves out the 12 bytes of the fixed RTP header, so the rate counts what follows it.
    if (length > 12) rateBytes_ += length - 12;
    if (now - rateStart_ > 1000) {
        // Bytes over milliseconds to units of 1024 bits per second: 131072 bytes in 1024 ms give
        // 1000.
        s.receiveRate.exchange(int32_t(rateBytes_ * 8000 / (now - rateStart_) / 1024));
        rateBytes_ = 0;
        rateStart_ = now;
    }
    if (length < 12) return;
    // Bytes 4-7 of the RTP header are the timestamp. The clock is given every packet, not only
    // those that finish a frame.
    const uint32_t time = clock_.Ms(Be32(packet + 4));
    const uint8_t codec = s.videoCodec.load();
    uint8_t* frame = frameBuffer_.get() + kRecordHeader;
    RtpFrameState& st = frameState_;
    if (!depacketizer_.Input(frame, frameCapacity_, packet, length, codec, st)) return;
    if (st.kind == 7) recording_->KeyFrame();
    // At the first key frame the waiting pictures are dropped, so that the display starts from one
    // it can decode.
    if (st.firstKeyNow && videoQueue_) videoQueue_->Reset();
    if (!st.complete) return;
    const int kind = RecordKind(codec, st.kind);
    // A refusal by the queue clears keySeen, which holds back the following frames from the
    // display; the recorder below still gets them.
    if (st.keySeen && videoQueue_) st.keySeen = videoQueue_->Put(frame, st.length, 1, time, 0) ? 1 : 0;
    recording_->Video(frame, st.length, kind, time, now);
    lastVideoTime_ = time;
    // Sent only for server kind 2, and only when a frame has just been completed.
    if (s.serverKind.load() == 2 && now - keepAliveStart_ >= kKeepAliveMs) {
        rtsp_->KeepAlive();
        keepAliveStart_ = now;
    }
}

void CAVSource_RTSP_TCP::AudioPacket(const uint8_t* packet, size_t length) {
    size_t offset = 0, n = 0;
    if (!RtpPayloadBounds(packet, length, &offset, &n) || n == 0) return;
    if (session_->soundOn.load() && audioQueue_) {
        if (audioQueue_->GetUsed() > 3072) audioQueue_->Reset();
        audioQueue_->Put(packet + offset, uint32_t(n), 1, 0, 0);
    }
    // Sound is recorded with the time of the last complete video frame, not with its own RTP
    // timestamp.
    recording_->Audio(packet + offset, uint32_t(n), lastVideoTime_);
}
