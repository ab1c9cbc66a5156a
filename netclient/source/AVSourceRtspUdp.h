#pragma once
// The two sources whose RTP is read by receiver threads rather than by the
// source thread: CAVSource_RTSP_UDP (RTSP control over TCP, RTP and RTCP over
// UDP per track, unicast or a group the server names) and CAVSourceMulticast
// (RTP from a multicast group without RTSP: video on the session's port + 2,
// audio on its port, the group being the session's host).
//
// Their threads only orchestrate: connect or join, open the display, start
// the receivers (and the RTCP thread for servers of kind 2 and -1), wait for
// the stop or for the video receiver's loss signal, and reconnect after the
// library's reconnect wait in seconds.
//
// Stream states (class 0x100): 1 stored at every attempt; 0 stored when the
// stream runs; 3 stored at a loss and raised (not stored) by Stop; 4 stored
// after a failed attempt and its wait; 5 raised (not stored) at every end the
// stop did not cause; 6 stored when the RTSP login was refused (UDP only).
//
// Threads: Run on the source's thread, which alone starts and stops the
// receivers; Open, Close, Stop and SetSpeed on the caller's.
#include <memory>

#include "netclient/record/AVSource.h"
#include "netclient/source/SourceRules.h"

class CRtspSession;
class CRTPVideoReceiver;
class CRTPAudioReceiver;
class CRTCPInstance;

// What both sources hold and how they start and stop what they hold.
class CAVSourceRtpBase : public CAVSource {
public:
    CAVSourceRtpBase();
    ~CAVSourceRtpBase() override;
    int Open() override;
    void Close() override;
    int Stop() override;
    CRtspSession* Rtsp() { return rtsp_.get(); }

protected:
    // Makes blocked receives return, then stops and joins both receivers.
    void StopReceivers();
    // The failed-attempt path: false when the source is to end.
    bool FailedAttempt(netclient::AttemptCounter& attempts);
    // Waits the reconnect wait in seconds; false on a stop.
    bool ReconnectWait();

    std::unique_ptr<CRtspSession> rtsp_;
    std::unique_ptr<CRTPVideoReceiver> video_;
    std::unique_ptr<CRTPAudioReceiver> audio_;
    std::unique_ptr<CRTCPInstance> rtcp_;
    std::unique_ptr<netclient::DeviceEvents> events_;
    netclient::StreamChange stream_;
    netclient::SourceSignals signals_;
    bool rtcpStarted_ = false;
};

class CAVSource_RTSP_UDP : public CAVSourceRtpBase {
public:
    ~CAVSource_RTSP_UDP() override;
    int Run() override;
    int SetSpeed(int step) override;
};

class CAVSourceMulticast : public CAVSourceRtpBase {
public:
    ~CAVSourceMulticast() override;
    int Run() override;
    int SetSpeed(int) override { return 0; }
};
