/*
 * Runs two RTP sources whose own thread only directs the work: Open builds the connection object,
 * receivers and helpers, and Run connects or joins, starts them and then sleeps on signals_ until
 * a stop or a loss wakes it. A loss takes everything down and goes round the loop after
 * ReconnectWait; a failed start goes through FailedAttempt, which decides whether another try
 * follows. The receivers and helpers hold plain pointers to rtsp_, so Close may run only once the
 * source thread has ended.
 */
#include "netclient/source/AVSourceRtspUdp.h"

#include "netclient/core/Library.h"
#include "netclient/core/Notify.h"
#include "netclient/media/AVDisplay.h"
#include "netclient/media/Conduit.h"
#include "netclient/source/RtpReceivers.h"
#include "netclient/source/RtspSession.h"
#include "netclient/source/SdpInfo.h"

using namespace netclient;

// ---- shared ---------------------------------------------------------------------------

CAVSourceRtpBase::CAVSourceRtpBase() = default;

// The flag and the signal must both come before Join, because Run may be sleeping in a wait
// without time-out. Close comes last since it frees what Run uses.
CAVSourceRtpBase::~CAVSourceRtpBase() {
    RequestStop();
    signals_.SetStop();
    Join();
    Close();
}

// rtsp_ is made first because the receivers and the RTCP object are given its address. Clear drops
// a stop left over from an earlier run, which would end the new one at its first wait.
int CAVSourceRtpBase::Open() {
    if (!session_) return 0;
    rtsp_ = std::make_unique<CRtspSession>(session_);
    signals_.Clear();
    video_ = std::make_unique<CRTPVideoReceiver>(rtsp_.get(), videoQueue_, &signals_, recorder_, session_);
    audio_ = std::make_unique<CRTPAudioReceiver>(rtsp_.get(), audioQueue_, recorder_, session_);
    rtcp_ = std::make_unique<CRTCPInstance>(rtsp_.get(), session_);
    events_ = std::make_unique<DeviceEvents>(session_, [this] { return std::string(rtsp_->SessionId()); });
    MakeDisplay();
    MakeReplaySound();
    return 1;
}

// Goes against the order of Open: whatever points to rtsp_ is destroyed before it, and the tracks
// are woken first so that no receiver stays blocked in a read. Without a preceding Open it finds
// null pointers and passes over them.
void CAVSourceRtpBase::Close() {
    rtcp_.reset();
    events_.reset();
    if (rtsp_) rtsp_->WakeTracks();
    video_.reset();
    audio_.reset();
    rtsp_.reset();
    ReleaseDisplay();
    ReleaseReplaySound();
}

int CAVSourceRtpBase::Stop() {
    RequestStop();
    signals_.SetStop();
    return StopSource();
}

void CAVSourceRtpBase::StopReceivers() {
    rtsp_->WakeTracks();
    video_->Stop();
    audio_->Stop();
}

// The wait is counted in steps of 100 ms, so 5 seconds become 50 steps.
bool CAVSourceRtpBase::ReconnectWait() { return WaitSteps(GetWaitTimes().reconnectWait * 10); }

bool CAVSourceRtpBase::FailedAttempt(AttemptCounter& attempts) {
    // A true result means the attempts are used up: no wait follows, and Run leaves its loop and
    // raises the closing state.
    if (attempts.Fail()) return false;
    // The wait shows the failure (as the RTSP/TCP source does), refused credentials their own state.
    if (session_->state.load() != kStateAuthRefused) NotifyStreamState(*session_, kStateConnectFailed);
    return ReconnectWait();
}

// ---- RTSP over UDP ---------------------------------------------------------------------------

CAVSource_RTSP_UDP::~CAVSource_RTSP_UDP() {
    // Joined here and not left to the base destructor, because the thread executes this class's
    // Run, and by then this part of the object would be gone.
    RequestStop();
    signals_.SetStop();
    Join();
}

int CAVSource_RTSP_UDP::SetSpeed(int step) {
    if (!rtsp_) return 0;
    rtsp_->Pause(true);
    rtsp_->SetScale(step);
    return 1;
}

int CAVSource_RTSP_UDP::Run() {
    ClientSession& s = *session_;
    AttemptCounter attempts(GetWaitTimes().reconnectCount);
    FrameRecorder recording(*recorder_, s, true);
    std::string lastFailure;  // logged already

    for (;;) {
        attempts.Begin();
        // A loss left from the previous connection would make the wait below return at once on a
        // working stream.
        signals_.ClearLoss();
        NotifyStreamState(s, kStateConnecting);
        RtspResult started = RtspResult::kFailed;
        if (rtsp_->Open()) started = rtsp_->Start();
        // Has to be stored before FailedAttempt, which reads the state back to decide whether to
        // overwrite it.
        if (started == RtspResult::kUnauthorized) NotifyStreamState(s, kStateAuthRefused);
        if (started != RtspResult::kOk) {
            // Once per reason: the attempts repeat every reconnect wait.
            if (const std::string why = rtsp_->FailureText(); why != lastFailure) {
                NetLog("RTSP start failed: %s", why.c_str());
                lastFailure = why;
            }
            if (!FailedAttempt(attempts)) break;
            continue;
        }
        if (!StartDisplay() || !StartReplaySound()) break;
        if (stream_.Changed(s)) recording.StopAll();
        NotifyStreamState(s, kStateStreaming);
        if (video_->Start() != 0) break;
        if (audio_->Start() != 0) {
            StopReceivers();
            break;
        }
        const int kind = s.serverKind.load();
        // Servers of these two kinds get the RTCP thread, the others the device events; one
        // connection never starts both.
        if (kind == 2 || kind == -1) {
            s.rtcpActive = 1;
            if (rtcp_->Start() != 0) {
                StopReceivers();
                break;
            }
            rtcpStarted_ = true;
        } else {
            s.rtcpActive = 0;
            if (!events_->Start()) {
                StopReceivers();
                break;
            }
        }

        if (signals_.Wait(-1) == SourceSignals::kStop) {
            StopReceivers();
            break;
        }
        // The stream was lost.
        NotifyStreamState(s, kStateLost);
        // The receivers read through rtsp_, so they are joined before the connection is torn down.
        StopReceivers();
        rtsp_->TearDown();
        if (rtcpStarted_) {
            rtcp_->Stop();
            rtcpStarted_ = false;
        }
        events_->Stop();
        StopDisplay();
        StopReplaySound();
        attempts.Connected();
        attempts.ClearFailure();
        if (!ReconnectWait()) break;
    }

    // Every break lands here, also one before anything was started; rtcpStarted_ keeps the RTCP
    // thread from being stopped twice.
    rtsp_->TearDown();
    if (rtcpStarted_) {
        rtcp_->Stop();
        rtcpStarted_ = false;
    }
    rtsp_->Close();
    events_->Stop();
    StopDisplay();
    StopReplaySound();
    if (!Stopping()) NotifySession(s, kNotifyStream, kStateStopped);
    return 0;
}

// ---- multicast ---------------------------------------------------------------------------------

CAVSourceMulticast::~CAVSourceMulticast() {
    RequestStop();
    signals_.SetStop();
    Join();
}

int CAVSourceMulticast::Run() {
    ClientSession& s = *session_;
    AttemptCounter attempts(GetWaitTimes().reconnectCount);
    FrameRecorder recording(*recorder_, s, true);

    for (;;) {
        attempts.Begin();
        signals_.ClearLoss();
        NotifyStreamState(s, kStateConnecting);
        // Also clears up after an attempt in which only one of the two groups could be joined.
        rtsp_->Close();
        const int port = s.port;
        // With session port 5000 the video is expected on 5002 and the audio on 5000.
        const bool video = rtsp_->JoinMulticast(0, s.host, uint16_t(port + 2));
        const bool audio = rtsp_->JoinMulticast(1, s.host, port);
        if (!video || !audio) {
            if (!FailedAttempt(attempts)) break;
            continue;
        }
        // A multicast stream carries no description: H.264 with u-law audio.
        s.videoCodec = kVideoH264;
        s.audioCodec = kAudioUlaw;
        if (!StartDisplay()) {
            rtsp_->Close();
            break;
        }
        if (stream_.Changed(s)) recording.StopAll();
        NotifyStreamState(s, kStateStreaming);
        if (video_->Start() != 0) {
            rtsp_->Close();
            break;
        }
        if (audio_->Start() != 0) {
            StopReceivers();
            rtsp_->Close();
            break;
        }

        if (signals_.Wait(-1) == SourceSignals::kStop) {
            StopReceivers();
            rtsp_->Close();
            break;
        }
        // There is no control connection to tear down; the joined sockets stay until the next
        // attempt closes them.
        NotifyStreamState(s, kStateLost);
        StopReceivers();
        StopDisplay();
        attempts.Connected();
        attempts.ClearFailure();
        if (!ReconnectWait()) break;
    }

    StopDisplay();
    if (!Stopping()) NotifySession(s, kNotifyStream, kStateStopped);
    return 0;
}
