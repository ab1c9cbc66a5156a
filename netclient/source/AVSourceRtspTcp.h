#pragma once
// CAVSource_RTSP_TCP: live view and remote replay over RTSP with RTP
// interleaved in the RTSP connection. Its thread connects (with the relay
// query of sessions started through the server), reads the interleaved
// stream itself, assembles video frames into the video conduit, queues
// audio, feeds the recordings, and reconnects on its own.
//
// Stream states it reports (class 0x100; "stored" also in the session):
// 1 stored at every attempt; 0 stored when PLAY succeeded; 3 stored at a
// loss; 4 stored after a failed attempt and its wait; 5 stored when the
// attempt count ran out, raised (not stored) at every other end the stop did
// not cause; 6 stored on a refused login; 7 and 8 raised when the relay query
// failed or gave channel 0; 9 stored when the stream was not found.
// Stopping raises 3 (not stored) and never 5.
//
// Waits between attempts are the library's reconnect wait in 100 ms steps;
// after a loss the source waits the same before the next attempt.
//
// Threads: Run on the source's thread; Open, Close, Stop and SetSpeed on the
// caller's. Stop is noticed within one wait step or after the current read
// (at most the 5 s receive time-out of the connection).
#include <cstdint>
#include <memory>
#include <vector>

#include "netclient/record/AVSource.h"
#include "netclient/source/RtpDepacketizer.h"
#include "netclient/source/SourceRules.h"

class CRtspSession;
namespace netclient {
class DeviceEvents;
class FrameRecorder;
}  // namespace netclient

class CAVSource_RTSP_TCP : public CAVSource {
public:
    CAVSource_RTSP_TCP();
    ~CAVSource_RTSP_TCP() override;

    int Open() override;
    void Close() override;
    int Run() override;
    int Stop() override;
    int SetSpeed(int step) override;

    CRtspSession* Rtsp() { return rtsp_.get(); }
    int Connected() const { return connected_; }

private:
    // Reads until the stop (true) or a loss (false).
    bool ReadStream();
    void VideoPacket(const uint8_t* packet, size_t length);
    void AudioPacket(const uint8_t* packet, size_t length);
    // The relay query before an attempt: true when the attempt may go on.
    bool RelayChannel();
    // Device events and the electronic zoom read of a plain RTSP device.
    bool TalksToTheDevice() const;

    std::unique_ptr<CRtspSession> rtsp_;
    std::unique_ptr<netclient::DeviceEvents> events_;  // not for recorders (2) and door stations (4)
    netclient::FrameRecorder* recording_ = nullptr;    // the thread's, while it reads
    netclient::RtpDepacketizer depacketizer_;
    netclient::RtpFrameState frameState_;
    netclient::RtpClockMs clock_;  // the connection's stream time
    std::vector<uint8_t> packet_;
    int connected_ = 0;
    uint32_t rateStart_ = 0;
    uint64_t rateBytes_ = 0;
    uint32_t keepAliveStart_ = 0;
    uint32_t lastVideoTime_ = 0;
};
