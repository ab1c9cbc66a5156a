/*
 * Receives RTP over UDP on one thread per track and keeps RTCP going beside them. The video loop
 * feeds packets through a depacketizer and hands complete frames to the conduit and the recorder;
 * the audio loop strips the RTP header and passes the payload on, stamped with the stream time the
 * video loop last stored. The RTCP loop writes the device's sender reports into the session, from
 * which both receivers build their own reports. The RTSP session must be started first, because
 * codec and parameter sets are read once when the video thread begins.
 */
#include "netclient/source/RtpReceivers.h"

#include <arpa/inet.h>

#include <cstring>
#include <random>

#include "netclient/core/ClientSession.h"
#include "netclient/media/Conduit.h"
#include "netclient/record/AVSource.h"
#include "netclient/source/RtpDepacketizer.h"
#include "netclient/source/RtspSession.h"
#include "netclient/source/SdpInfo.h"
#include "netclient/source/SourceRules.h"

using namespace netclient;

namespace {

constexpr uint32_t kReportIntervalMs = 5000;

uint32_t Be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

uint32_t NextReceiverSsrc() {
    // The count starts at a random value, so two processes are unlikely to pick the same
    // identifiers; the atomic increment keeps threads apart.
    static std::atomic<uint32_t> next{std::random_device{}()};
    return next.fetch_add(1);
}

RtcpReport MakeReceiverReport(const ClientSession& s, int track, uint32_t receiverSsrc, uint32_t fallbackSsrc,
                              uint16_t lastSeq, uint32_t jitter, uint32_t nowMs) {
    const ClientSession::SenderReport& sr = s.senderReports[track];
    RtcpReport r;
    r.receiverSsrc = receiverSsrc;
    // An SSRC of 0 stands for no sender report yet. The fallback is then used, and LSR and DLSR
    // keep their 0.
    r.reportedSsrc = sr.ssrc.load() ? sr.ssrc.load() : fallbackSsrc;
    r.fractionLost = 0;
    r.cumulativeLost = 0xFFFFFF;
    r.cycles = 1;
    r.highestSeq = lastSeq;
    r.jitter = jitter;
    if (sr.ssrc.load()) {
        r.lsr = sr.lsr.load();
        // DLSR counts in units of 1/65536 s. Dividing first keeps the product within 32 bits and
        // counts whole seconds: 2500 ms gives 2 * 65536 = 131072.
        r.dlsr = (nowMs - sr.tick.load()) / 1000 * 65536;
    }
    return r;
}

// ---- video -----------------------------------------------------------------------------

CRTPVideoReceiver::CRTPVideoReceiver(CRtspSession* rtsp, CIConduit* video, SourceSignals* loss, IRecord* recorder,
                                     ClientSession* session)
    : rtsp_(rtsp),
      video_(video),
      loss_(loss),
      recorder_(recorder),
      session_(session),
      packet_(32768),
      ssrc_(NextReceiverSsrc()) {}

// The thread uses this object's members, so it has to be joined before they are destroyed.
CRTPVideoReceiver::~CRTPVideoReceiver() { Stop(); }

int CRTPVideoReceiver::Stop() {
    RequestStop();
    Join();
    return 0;
}

// With bye the report carries a BYE and ends the receiver's part; without it an SDES names the
// receiver.
void CRTPVideoReceiver::Report(bool bye) {
    const RtcpReport r = MakeReceiverReport(*session_, 0, ssrc_, lastPacketSsrc_, lastSeq_, interval_, TickMs());
    if (bye)
        rtsp_->SendReport(0, r);
    else
        rtsp_->SendReportWithName(0, r);
}

int CRTPVideoReceiver::Thread() {
    ThreadStarted();
    ClientSession& s = *session_;
    const uint8_t codec = s.videoCodec.load();
    // JPEG frames get 4 MiB. The other codecs get 1 MiB, which equals RtpDepacketizer::kMaxFrame.
    const size_t capacity = codec == kVideoMjpeg ? 4194304 : 1048576;
    frame_.reset(new (std::nothrow) uint8_t[kRecordHeader + capacity]);
    if (!frame_) {
        loss_->SetLoss();
        return -10;
    }
    // The frame starts kRecordHeader bytes into the allocation, so capacity counts just the bytes
    // behind that gap.
    uint8_t* frame = frame_.get() + kRecordHeader;
    RtpDepacketizer depacketizer;
    depacketizer.SetParameterSets(rtsp_->SpsText(), rtsp_->PpsText());
    RtpFrameState st;
    FrameRecorder recording(*recorder_, s, true);
    RtpClockMs clock;
    bool received = false;
    uint32_t lastArrival = 0, lastReport = TickMs();

    while (!StopRequested()) {
        if (s.remoteReplay.load() && s.playMode.load() == 1) {
            // While a replay is paused nothing is received. PLAY is sent on a return to mode 0 but
            // not when another mode ended the wait.
            rtsp_->Pause(true);
            while (s.playMode.load() == 1 && !StopRequested()) WaitForStop(30);
            if (s.playMode.load() == 0) rtsp_->Pause(false);
        }
        const int n = rtsp_->ReceiveRtp(0, packet_.data(), packet_.size());
        if (n < 0) {
            // A failed receive counts as a loss unless a stop was requested, since stopping also
            // makes the receive return.
            if (!StopRequested()) loss_->SetLoss();
            break;
        }
        // Twelve bytes are the fixed RTP header. Shorter packets, including the 0 that a shut-down
        // socket returns, go back to the stop check.
        if (n < 14) continue;
        const uint8_t* p = packet_.data();
        const uint32_t now = TickMs();
        interval_ = received ? now - lastArrival : 0;
        lastArrival = now;
        received = true;
        const uint32_t time = clock.Ms(Be32(p + 4));
        s.streamTimeMs = time;
        lastSeq_ = uint16_t((p[2] << 8) | p[3]);
        // The SSRC is copied without swapping because RtcpReport carries reportedSsrc in network
        // order.
        std::memcpy(&lastPacketSsrc_, p + 8, 4);

        if (!depacketizer.Input(frame, capacity, p, size_t(n), codec, st)) continue;
        if (st.kind == 7) recording.KeyFrame();
        if (st.firstKeyNow) video_->Reset();
        if (!st.complete) continue;
        const int kind = RecordKind(codec, st.kind);
        // The conduit gets nothing before a key frame. When Put refuses a frame, keySeen falls to
        // 0 and the conduit waits for the next key frame, while the recording below still gets the
        // frames between.
        if (st.keySeen) {
            if (s.remoteReplay.load() && s.playMode.load() == 2)
                video_->DumpWrite(frame, st.length, 0);
            else
                st.keySeen = video_->Put(frame, st.length, 1, time, 0) ? 1 : 0;
        }
        recording.Video(frame, st.length, kind, time, now);
        // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFF00 to 0x1400 it
        // gives 0x1500, or 5376 ms, and a report is due.
        if (now - lastReport > kReportIntervalMs && s.rtcpActive.load()) {
            Report(false);
            lastReport = now;
        }
    }
    if (s.senderReports[0].ssrc.load() && received && s.rtcpActive.load()) Report(true);
    return 11;
}

// ---- audio -----------------------------------------------------------------------------

CRTPAudioReceiver::CRTPAudioReceiver(CRtspSession* rtsp, CIConduit* audio, IRecord* recorder, ClientSession* session)
    : rtsp_(rtsp), audio_(audio), recorder_(recorder), session_(session), ssrc_(NextReceiverSsrc()) {}

CRTPAudioReceiver::~CRTPAudioReceiver() { Stop(); }

int CRTPAudioReceiver::Stop() {
    RequestStop();
    Join();
    return 0;
}

void CRTPAudioReceiver::Report(bool bye) {
    const RtcpReport r = MakeReceiverReport(*session_, 1, ssrc_, 0, lastSeq_, 0, TickMs());
    if (bye)
        rtsp_->SendReport(1, r);
    else
        rtsp_->SendReportWithName(1, r);
}

int CRTPAudioReceiver::Thread() {
    ThreadStarted();
    ClientSession& s = *session_;
    FrameRecorder recording(*recorder_, s, true);
    uint8_t packet[2048];
    bool received = false;
    uint32_t lastReport = TickMs();
    while (!StopRequested()) {
        const int n = rtsp_->ReceiveRtp(1, packet, sizeof packet);
        if (n <= 0) break;
        size_t offset = 0, length = 0;
        // The bounds check comes before the sequence number is read, as it refuses packets whose
        // header does not fit.
        if (!RtpPayloadBounds(packet, size_t(n), &offset, &length) || length == 0) continue;
        received = true;
        lastSeq_ = uint16_t((packet[2] << 8) | packet[3]);
        const uint32_t time = s.streamTimeMs.load();
        if (s.soundOn.load() && audio_) {
            // More than 3072 waiting bytes are thrown away, so that playback does not fall ever
            // further behind.
            if (audio_->GetUsed() > 3072) audio_->Reset();
            audio_->Put(packet + offset, uint32_t(length), 1, 0, 0);
        }
        recording.Audio(packet + offset, uint32_t(length), time);
        const uint32_t now = TickMs();
        if (now - lastReport > kReportIntervalMs && s.rtcpActive.load()) {
            Report(false);
            lastReport = now;
        }
    }
    if (s.senderReports[1].ssrc.load() && received && s.rtcpActive.load()) Report(true);
    return 12;
}

// ---- RTCP -------------------------------------------------------------------------------

CRTCPInstance::CRTCPInstance(CRtspSession* rtsp, ClientSession* session) : rtsp_(rtsp), session_(session) {}

CRTCPInstance::~CRTCPInstance() { Stop(); }

int CRTCPInstance::Stop() {
    RequestStop();
    Join();
    return 0;
}

int CRTCPInstance::Thread() {
    ThreadStarted();
    uint8_t report[168];
    while (!StopRequested()) {
        for (int track = 0; track < 2 && !StopRequested(); ++track) {
            if (rtsp_->WaitRtcp(track) <= 0) continue;
            // A sender report has 8 bytes of header and SSRC and 20 of sender information. With
            // fewer than 28, the fields read below would not all be there.
            if (rtsp_->ReceiveSenderReport(track, report) < 28) continue;
            ClientSession::SenderReport& sr = session_->senderReports[track];
            uint32_t ssrc;
            std::memcpy(&ssrc, report + 4, 4);
            sr.ssrc.exchange(ssrc);
            // LSR is the middle 32 bits of the 64-bit NTP time: words 0x11223344 and 0x55667788
            // give 0x33445566.
            sr.lsr.exchange((Be32(report + 8) << 16) + (Be32(report + 12) >> 16));
            sr.tick.exchange(TickMs());
        }
        WaitForStop(50);
    }
    return 12;
}
