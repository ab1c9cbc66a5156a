#pragma once
// The one kind of media source: RTSP over TCP with RTP interleaved on the
// connection. Its thread connects (up to seven attempts, 5 s apart), then
// stores every interleaved packet in the video ring. Once the device pauses
// (a millisecond without bytes) or 4 ms after the round's first packet, and
// at most once per 4 ms, it hands what it stored since the last time to the
// sessions: one buffer of those packets, written by this thread straight to
// each session that had read everything before them
// (CRTSPClient::SendBatch), and a wake-up for each other session that
// waits, which then reads the ring itself. So a viewer that keeps up costs
// one send a round and no thread switch, and a frame sent as one burst
// leaves in one round.
//
// Locks: the session lock guards the session list; the ring has its own lock
// (FrameRing.h); the control list its own (ControlRelay.h). The source
// manager's lock is held around every call the manager or the exports make.
#include <atomic>
#include <list>
#include <memory>
#include <mutex>

#include "egserver/relay/AVSource.h"
#include "egserver/relay/ControlRelay.h"
#include "egserver/relay/FrameRing.h"
#include "egserver/relay/RtspDeviceClient.h"

namespace nqeg {

// Last error of a source that ended because nobody watched it.
constexpr int kSourceIdle = -100;

class SOURCE_RTSP_TCP : public CAVSource {
public:
    static constexpr int kSlotSize = 2048;
    static constexpr int kSlots = 3096;
    static constexpr uint32_t kIdleLimitMs = 5000;
    static constexpr int kAttempts = 7;
    static constexpr int kAttemptGapMs = 5000;
    static constexpr int kMaxIdleWaits = 200;
    static constexpr uint64_t kRoundMs = 4;
    // A round's packets beyond either bound are left to the sessions'
    // threads: well under half the ring, so that a session reading them from
    // the ring would read every one of them in turn as well.
    static constexpr int kBatchPackets = kSlots / 4;
    static constexpr size_t kBatchBytes = 256 * 1024;

    explicit SOURCE_RTSP_TCP(int id);
    ~SOURCE_RTSP_TCP() override;

    int Open(const DEVICE_ADDRESS* address) override;
    void Close(int stopSessions) override;
    void AddClient(CRTSPClient* session) override;
    int RemoveClient(CRTSPClient* session) override;
    const uint8_t* ReadVideo(uint32_t* length, int* index, int* lap) override;
    bool HasNews(int index, int lap) override { return video_.HasNews(index, lap); }
    const uint8_t* ReadAudio(uint32_t* length, int* index, int* lap) override;
    int GetId() const override { return id_; }
    int SendControl(int clientFd, int kind, const char* text, int length) override;
    void GetSourceInfo(SourceInfo* out) override;
    int GetSourceBitRate() override { return 0; }
    int GetClientCount() override;
    int GetClients(std::vector<CRTSPClient*>* out) override;
    int IsStreaming() override;
    void SetLimitedConn(int limit) override;
    int GetLimitedConn() override { return limit_.load(); }
    int IsFull() override;
    int GetLastStatus() override { return device_ ? device_->Status() : kDeviceOk; }

    // A packet starts a key frame (H.264: a sequence parameter set, alone or
    // first in an aggregation packet; JPEG: every packet).
    static bool IsKeyPacket(uint8_t payloadType, const uint8_t* packet, uint32_t length);

protected:
    int Run() override;

private:
    // Connects and starts the stream; false when it never started.
    bool Connect();
    // Stores the whole packets of the first have bytes of buf_ in the ring
    // (*used: the bytes they took); false on a malformed one.
    bool StorePackets(size_t have, size_t* used);
    // Adds a packet about to be committed to the round's batch.
    void Gather(const uint8_t* packet, uint32_t length);
    // Ends a round: writes its batch to the sessions that stand at its start
    // and wakes the other sessions that wait and have something to read;
    // false when nobody has been listed for longer than the idle limit.
    bool WakeSessions(uint64_t now);

    const int id_;
    std::mutex sessionsLock_;
    std::list<CRTSPClient*> sessions_;
    std::atomic<bool> running_{false};
    FrameRing video_;
    std::mutex infoLock_;
    SourceInfo info_;  // written by the thread while it connects
    SourceInfo work_;  // the device client's copy
    std::unique_ptr<RtspDeviceClient> device_;
    ControlRelays controls_;
    std::atomic<int> limit_{0};
    std::atomic<int> streamState_{0};  // 0 starting, 1 streaming, 2 ended
    std::atomic<uint64_t> endMs_{0};
    std::atomic<int> lastError_{0};
    std::vector<uint8_t> buf_;  // bytes of the stream not yet stored
    // The packets stored since the last round, whole and in order, and the
    // ring position of a reader that had read everything before them. Only
    // the thread uses them. Not whole: the round went past its bounds.
    std::vector<uint8_t> batch_;
    int batchIndex_ = -1, batchLap_ = -1;
    int batchPackets_ = 0;
    bool batchWhole_ = true;
    uint64_t lastSeenMs_ = 0;
};

}  // namespace nqeg
