#pragma once
// The receiver threads of a stream whose RTP arrives over UDP (RTSP with RTP
// over UDP, or a multicast group): the video receiver turns track 0's packets
// into frames for the video conduit and the recordings, the audio receiver
// queues track 1's payloads, and the RTCP thread keeps the device's last
// sender report of each track for the receiver reports.
//
// The video receiver signals a loss (the source's loss event) when a receive
// on its socket fails or 5 s pass without a packet; stopping it never does.
// The audio receiver ends quietly when its socket fails or stays silent.
// Every 5 s, while the session's RTCP flag is set, each receiver sends a
// receiver report with SDES; at its end a report with BYE when the device has
// sent a sender report.
//
// Threads: each receiver reads one socket on its own thread; Stop sets the
// stop flag and joins (the source makes a blocked receive return first with
// CRtspSession::WakeTracks). Frames and time stamps cross threads only
// through the conduits and the session's atomic words.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/thread/JThread.h"

struct ClientSession;
class CIConduit;
class CRtspSession;
class IRecord;

namespace netclient {
class SourceSignals;
struct RtcpReport;
}  // namespace netclient

// A 32-bit identifier unique among the receivers of the process (their RTCP SSRC).
uint32_t NextReceiverSsrc();

class CRTPVideoReceiver : public JThread {
public:
    CRTPVideoReceiver(CRtspSession* rtsp, CIConduit* video, netclient::SourceSignals* loss, IRecord* recorder,
                      ClientSession* session);
    ~CRTPVideoReceiver() override;
    // Returns 0.
    int Stop();
    uint32_t Ssrc() const { return ssrc_; }

protected:
    int Thread() override;

private:
    void Report(bool bye);

    CRtspSession* rtsp_;
    CIConduit* video_;
    netclient::SourceSignals* loss_;
    IRecord* recorder_;
    ClientSession* session_;
    std::unique_ptr<uint8_t[]> frame_;
    std::vector<uint8_t> packet_;
    const uint32_t ssrc_;
    uint32_t lastPacketSsrc_ = 0;  // network order
    uint16_t lastSeq_ = 0;
    uint32_t interval_ = 0;
};

class CRTPAudioReceiver : public JThread {
public:
    CRTPAudioReceiver(CRtspSession* rtsp, CIConduit* audio, IRecord* recorder, ClientSession* session);
    ~CRTPAudioReceiver() override;
    int Stop();
    uint32_t Ssrc() const { return ssrc_; }

protected:
    int Thread() override;

private:
    void Report(bool bye);

    CRtspSession* rtsp_;
    CIConduit* audio_;
    IRecord* recorder_;
    ClientSession* session_;
    const uint32_t ssrc_;
    uint16_t lastSeq_ = 0;
};

class CRTCPInstance : public JThread {
public:
    CRTCPInstance(CRtspSession* rtsp, ClientSession* session);
    ~CRTCPInstance() override;
    int Stop();

protected:
    int Thread() override;

private:
    CRtspSession* rtsp_;
    ClientSession* session_;
};

// The report of a receiver: the reported source, the last sequence number,
// the jitter value and the track's last sender report (LSR, DLSR).
netclient::RtcpReport MakeReceiverReport(const ClientSession& s, int track, uint32_t receiverSsrc,
                                         uint32_t fallbackSsrc, uint16_t lastSeq, uint32_t jitter, uint32_t nowMs);
