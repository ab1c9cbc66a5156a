#pragma once
// A relay session: one viewer's RTSP connection. It answers the viewer's
// requests (RtspProtocol.h) until PLAY, then lists itself on its source and
// sends the source's interleaved packets, unchanged, as the source signals
// them. A session that stops reading is cut off by the send time-out; one
// that falls half the source's ring behind skips ahead.
#include <atomic>
#include <memory>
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
    bool SendPackets(CAVSource& source, uint64_t* sent);
    void Stream();

    int dataFd_ = -1;
    std::string in_;
    std::string out_;
    std::atomic<int> waiting_{0};
    std::atomic<int> readIndex_{-1}, readLap_{-1};
    std::atomic<bool> sourceGone_{false};
};

}  // namespace nqeg
