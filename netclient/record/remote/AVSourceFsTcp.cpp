/*
 * Plays a remote recording on one thread: Run repeats the RTSP exchange until it starts or the
 * attempts end, then connects to the data port the exchange named. ReceiveLoop gathers records in
 * video_ and audio_, and each time more than kReadAheadMs of video is held, Drain moves them to
 * the display and sound queues as these have room. Open must come before Run, which uses its
 * rtsp_, and Close only after the thread has ended. A pause is noticed by polling the session's
 * playMode, and a stop reaches a blocked read through data_, shared under dataLock_.
 */
#include "netclient/record/remote/AVSourceFsTcp.h"

#include <sys/socket.h>

#include <cstring>
#include <new>

#include "netclient/core/Library.h"
#include "netclient/core/Notify.h"
#include "netclient/media/Conduit.h"
#include "netclient/record/RecordFile.h"
#include "netclient/source/RtspSession.h"
#include "netclient/source/SdpInfo.h"
#include "netclient/source/SourceRules.h"
#include "socket/NQSockwire.h"

using namespace netclient;

namespace {

constexpr uint32_t kFrameBuffer = 1048576;
constexpr uint32_t kMjpegFrameBuffer = 4194304;

}  // namespace

CAVSource_FS_TCP::CAVSource_FS_TCP() = default;

CAVSource_FS_TCP::~CAVSource_FS_TCP() {
    // The thread uses rtsp_ and the frame buffer, so it must be joined before Close frees them.
    RequestStop();
    Join();
    Close();
}

int CAVSource_FS_TCP::Open() {
    if (!session_) return 0;
    rtsp_ = std::make_unique<CRtspSession>(session_);
    MakeDisplay();
    MakeReplaySound();
    return 1;
}

void CAVSource_FS_TCP::Close() {
    rtsp_.reset();
    ReleaseDisplay();
    ReleaseReplaySound();
    frameBuffer_.reset();
    frameCapacity_ = 0;
}

int CAVSource_FS_TCP::Stop() {
    // Requested before data_ is looked at: if Run publishes its connection after this check, it
    // then sees the stop and never enters ReceiveLoop.
    RequestStop();
    {
        // Run clears data_ under the same lock before its local connection is destroyed, so the
        // pointer is valid for as long as the lock is held.
        std::lock_guard<std::mutex> lk(dataLock_);
        if (data_) ::shutdown(int(data_->getSocket()), SHUT_RDWR);
    }
    return StopSource();
}

int CAVSource_FS_TCP::SetSpeed(int step) {
    if (rtsp_) rtsp_->SetScale(step);
    return 1;
}

int CAVSource_FS_TCP::Run() {
    ClientSession& s = *session_;
    if (!video_.Alloc(kVideoReadAhead) || !audio_.Alloc(kAudioReadAhead)) {
        if (!Stopping()) NotifySession(s, kNotifyStream, kStateStopped);
        return 0;
    }
    AttemptCounter attempts(GetWaitTimes().reconnectCount);
    bool started = false;
    for (;;) {
        playing_ = 0;
        attempts.Begin();
        NotifyStreamState(s, kStateConnecting);
        // A failed Open is not retried: started stays false and the stopped state is raised at the
        // end, unless a stop was asked for.
        if (!rtsp_->Open()) break;
        const RtspResult result = rtsp_->Start();
        if (result == RtspResult::kOk) {
            started = true;
            break;
        }
        if (result == RtspResult::kUnauthorized) NotifyStreamState(s, kStateAuthRefused);
        if (result == RtspResult::kNotFound) NotifyStreamState(s, kStateNotFound);
        // The first attempt is not counted: with a reconnectCount of 2 the third failure ends the
        // loop, with 0 the first does.
        if (attempts.Fail()) {
            // Stored here because the notification at the end of Run only raises the state; a
            // replay that played to its end keeps kStateStreaming.
            s.state = kStateStopped;
            break;
        }
        if (!WaitSteps(GetWaitTimes().reconnectWait)) break;
        NotifyStreamState(s, kStateConnectFailed);
    }

    if (started && !Stopping()) {
        playing_ = 1;
        NotifyStreamState(s, kStateStreaming);
        bool ready = StartDisplay() && StartReplaySound();
        if (ready) {
            if (videoQueue_) videoQueue_->Reset();
            if (audioQueue_) audioQueue_->Reset();
            // Sized per replay, after the exchange, since the codec decides; frameCapacity_ is
            // also the limit ReceiveLoop checks lengths against.
            frameCapacity_ = s.videoCodec.load() == kVideoMjpeg ? kMjpegFrameBuffer : kFrameBuffer;
            frameBuffer_.reset(new (std::nothrow) uint8_t[frameCapacity_]);
            ready = frameBuffer_ != nullptr;
        }
        const uint16_t dataPort = rtsp_->ServerRtpPort();
        if (ready && dataPort != 0) {
            CNQSockwire data(false);
            if (data.Create(s.host, dataPort, kDataTimeoutMs, kDataTimeoutMs, kDataTimeoutMs) && data.Connect()) {
                {
                    std::lock_guard<std::mutex> lk(dataLock_);
                    data_ = &data;
                }
                if (!Stopping()) ReceiveLoop(data);
                std::lock_guard<std::mutex> lk(dataLock_);
                data_ = nullptr;
            }
        }
        StopDisplay();
        StopReplaySound();
    }

    // A replay that ended by itself reports it and sends no teardown. A stopped one sends the
    // teardown only if it had been playing.
    if (!Stopping()) {
        NotifySession(s, kNotifyStream, kStateStopped);
    } else if (playing_) {
        rtsp_->TearDown();
        rtsp_->Close();
    }
    video_.Reset();
    audio_.Reset();
    return 0;
}

bool CAVSource_FS_TCP::ReadExact(CNQSockwire& data, void* out, uint32_t length) {
    // A length of 0 succeeds without touching the connection; a short read counts as failure.
    return length == 0 || data.RecvFull(static_cast<char*>(out), int(length)) == long(length);
}

void CAVSource_FS_TCP::FollowPause() {
    ClientSession& s = *session_;
    if (s.playMode.load() != 1) return;
    rtsp_->Pause(true);
    while (s.playMode.load() == 1 && !Stopping()) WaitForStop(30);
    // A stop during the pause leaves playMode at 1, so no PLAY is sent ahead of the teardown.
    if (s.playMode.load() == 0) rtsp_->Pause(false);
}

void CAVSource_FS_TCP::ReceiveLoop(CNQSockwire& data) {
    uint8_t header[kRecordHeader];
    uint8_t audio[kMaxAudioPayload];
    bool ended = false;
    while (!Stopping() && !ended) {
        FollowPause();
        if (!ReadExact(data, header, sizeof header)) break;
        const netclient::record::RecordFrameHeader h = netclient::record::RecordFrameHeader::Unpack(header);
        const uint32_t media = uint32_t(h.media), length = h.length, time = h.timeMs;
        if (media == 0) {
            if (length == 0 || length > frameCapacity_ || !ReadExact(data, frameBuffer_.get(), length)) break;
            video_.Append(frameBuffer_.get(), length, time);
        } else if (media == 1) {
            if (length > kMaxAudioPayload || !ReadExact(data, audio, length)) break;
            // The first four payload bytes are a prefix and are not played: 164 bytes yield 160 of
            // sound. A payload of four or fewer is read, to stay in step with the records, and
            // dropped.
            if (length > 4) audio_.Append(audio + 4, length - 4, time);
        } else {
            ended = true;
        }
        // Drain fails only at a stop, so the final drain is skipped too.
        if (!ended && video_.Duration() > kReadAheadMs && !Drain()) return;
    }
    // What was read ahead before the data ended is still shown.
    if (!Stopping()) Drain();
    // The display gets to the last frame before the replay reports its end.
    for (int i = 0; i < 500 && !Stopping() && videoQueue_ && videoQueue_->GetFrameCount() > 0; ++i) WaitForStop(10);
}

bool CAVSource_FS_TCP::Drain() {
    ClientSession& s = *session_;
    const uint32_t rate = uint32_t(video_.FrameRate());
    FrameDesc f;
    while (video_.Pop(&f)) {
        // A pending seek ends the wait, and the frame is dropped instead of queued.
        while (!Stopping() && !s.seekPending.load()) {
            FollowPause();
            // The check comes before the Put, so with a limit of 5 this loop fills the queue to
            // six frames at most.
            if (!videoQueue_ || videoQueue_->GetFrameCount() <= kMaxQueuedFrames) {
                if (videoQueue_) videoQueue_->Put(f.start, f.length, 1, f.attr1, rate);
                break;
            }
            WaitForStop(10);
        }
        if (Stopping()) return false;
    }
    // Audio waits for room only while a player takes it: a stream that
    // announced no audio has none, and its queue would never drain.
    const bool played = sound_ && audioQueue_ && s.audioCodec.load() != kAudioNone;
    while (audio_.Pop(&f)) {
        // At any speed step other than 0 the audio is discarded, as it is when nothing plays it.
        if (s.speed.load() != 0 || !played) continue;
        while (!Stopping()) {
            FollowPause();
            if (audioQueue_->Put(f.start, f.length, 1, f.attr1, 0)) break;
            WaitForStop(5);
        }
        if (Stopping()) return false;
    }
    // Emptied together so that the next read-ahead is measured afresh; after a stop Run does this
    // instead.
    video_.Reset();
    audio_.Reset();
    return true;
}
