#pragma once
// A relay session: one viewer's RTSP connection. It answers the viewer's
// requests (RtspProtocol.h) until PLAY, then lists itself on its source and
// sends the source's interleaved packets, unchanged, as the source signals
// them. A session that stops reading is cut off by the send time-out; one
// that falls half the source's ring behind skips ahead.
//
// While it streams, the source's thread may write a batch of packets to the
// viewer itself (SendBatch). The send lock makes every write to the viewer
// whole and in turn: the session's packets, its replies and the source's
// batches; what the socket would not take of a batch is kept and goes
// first, from the session's own thread.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "egserver/Client.h"
#include "egserver/relay/RtspProtocol.h"

namespace nqeg {

class CAVSource;

class CRTSPClient : public CClient, public CRtspProtocol {
public:
    // A viewer that does not finish a request within this time is dropped.
    static constexpr int kRequestWaitMs = 5000;

    CRTSPClient();
    ~CRTSPClient() override;

    // The source has packets for this session.
    void SignalData();
    // True while the session waits for the source's signal.
    bool Waiting() const { return waiting_.load() != 0; }
    void ReadPosition(int* index, int* lap) const {
        *index = readIndex_.load();
        *lap = readLap_.load();
    }
    // From the source's thread: the packets after the ring position
    // (fromIndex, fromLap) up to (toIndex, toLap), n bytes, written now when
    // this session stands exactly at from and nobody else writes to it.
    // Never waits. False when nothing was taken; the session is then to be
    // signalled as before.
    bool SendBatch(const uint8_t* bytes, size_t n, int fromIndex, int fromLap, int toIndex, int toLap);
    // The source is going away: streaming ends (and the host is told).
    void CloseAndSignal();
    // Answers a viewer's keep-alive connection: 0 sent, -2 not writable
    // within 100 ms, -3 send failed.
    int SendAlive(int fd);
    std::string GetName() const { return SessionName(); }

protected:
    void Serve() override;
    void ResetForAttach() override;
    bool SendText(std::string_view text) override;
    bool Running() override { return active_.load(); }
    bool PeerKnown() override;
    int LookUpSource(int id, SourceInfo* info) override;

private:
    // Handles every whole request in in_; false when the session is to end.
    bool HandleBuffered();
    // Reads what the viewer sent; false when it closed or failed.
    bool ReadViewer();
    // Sends what the source has for this session; false when a send failed.
    bool SendPackets(CAVSource& source);
    // Writes what is left of a batch (under the send lock); false when the write failed.
    bool FlushTail();
    void Stream();

    int dataFd_ = -1;
    std::string in_;
    std::string out_;
    std::mutex sendLock_;  // held by whoever writes to the viewer
    std::string tail_;     // the part of a batch the socket did not take
    std::atomic<uint64_t> sentBytes_{0};
    std::atomic<int> waiting_{0};
    std::atomic<int> readIndex_{-1}, readLap_{-1};
    std::atomic<bool> sourceGone_{false};
};

}  // namespace nqeg
