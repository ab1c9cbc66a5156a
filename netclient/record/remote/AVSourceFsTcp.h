#pragma once
// CAVSource_FS_TCP: remote replay from the recording file server (device
// kind 5 over transport 1). An RTSP exchange opens the replay (the start time
// travels in the presentation URL, the data port in the SETUP reply's
// "server_port="); the media then arrive on a second TCP connection as frame
// records of the media record file (12-byte header, payload). About two
// seconds of video are read ahead and paced into the session's conduits;
// pause and speed go to the server over RTSP. It never records.
//
// Stream states (class 0x100; stored unless said): 1 at every attempt, 6 on
// a refused login, 9 when the replay is not found, 4 after a failed attempt
// and its wait, 0 once playing; 5 stored when the attempts ran out, raised at
// every other end the stop did not cause (end of the data, a broken record).
// A replay that ended is not opened again. Stopping raises 3 and sends the
// teardown when the replay was playing.
//
// Bounds: a video payload is at most the frame buffer (1 MiB, 4 MiB for
// MJPEG; the header's 20-bit length cannot say more), audio at most 1024
// bytes; anything else ends the replay.
//
// Threads: Run on the source's thread; Open, Close, Stop and SetSpeed on the
// caller's. Stop shuts the data connection down so that a blocked read ends
// at once.
#include <cstdint>
#include <memory>
#include <mutex>

#include "netclient/media/LinearFrameBuffer.h"
#include "netclient/record/AVSource.h"

class CRtspSession;
class CNQSockwire;

class CAVSource_FS_TCP : public CAVSource {
public:
    static constexpr uint32_t kVideoReadAhead = 4194304;
    static constexpr uint32_t kAudioReadAhead = 1048576;
    static constexpr uint32_t kReadAheadMs = 2000;
    static constexpr uint32_t kMaxAudioPayload = 1024;
    static constexpr uint32_t kMaxQueuedFrames = 5;
    static constexpr int kDataTimeoutMs = 5000;

    CAVSource_FS_TCP();
    ~CAVSource_FS_TCP() override;

    int Open() override;
    void Close() override;
    int Run() override;
    int Stop() override;
    int SetSpeed(int step) override;

    int Playing() const { return playing_; }

private:
    // The replay's receive loop; returns when the data ended or broke, or
    // at the stop.
    void ReceiveLoop(CNQSockwire& data);
    // While the session is paused: PAUSE, wait, then PLAY when play resumed.
    void FollowPause();
    // Hands the read-ahead to the conduits and empties it; false at the stop.
    bool Drain();
    bool ReadExact(CNQSockwire& data, void* out, uint32_t length);

    std::unique_ptr<CRtspSession> rtsp_;
    std::mutex dataLock_;
    CNQSockwire* data_ = nullptr;  // the open data connection, for Stop
    LinearFrameBuffer video_;
    LinearFrameBuffer audio_;
    int playing_ = 0;
};
