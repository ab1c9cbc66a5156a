#pragma once
// CAVSource_PVQ_TCP: live view of a recorder channel over the recorder's own
// live protocol (nq_tcpview) on one TCP connection: a text login with the
// recorders' encoded credentials, a set-up that names the channel and answers
// the stream's size, frame rate and audio codec, then messages of a 16-byte
// header (bytes 8-11: u32 little-endian, bits 0-23 the signed payload length,
// bits 24-31 the signed media kind: 0 video, 1 audio) and the payload. Each
// video message is one H.264 NAL unit without start code and becomes one
// frame.
//
// Stream states (class 0x100): 1 stored at every attempt; 0 stored after the
// login; 3 stored at a loss (the next attempt follows at once) and raised by
// Stop; 4 stored after a failed attempt and its wait (the reconnect wait in
// seconds); 5 stored when the attempts ran out and raised (not stored) at
// every other end the stop did not cause.
//
// Threads: Run and every link operation on the source's thread; Open, Close
// and Stop on the caller's.
#include <cstdint>
#include <memory>
#include <mutex>

#include "netclient/record/AVSource.h"

namespace netclient {
class FrameRecorder;
}

class CTcpViewLink {
public:
    // Sets the session's server kind to 2 (a recorder).
    explicit CTcpViewLink(ClientSession* session);
    ~CTcpViewLink();
    CTcpViewLink(const CTcpViewLink&) = delete;
    CTcpViewLink& operator=(const CTcpViewLink&) = delete;

    // 0 ready, -2 the host cannot be looked up, -1 no socket.
    int CreateSocket();
    // Connects and runs the protocol up to "START&END".
    bool Login();
    // Exactly n bytes; false on a failure, a time-out or a close.
    bool ReadFull(uint8_t* out, size_t n);
    bool SendAll(const void* data, size_t n);
    void CloseSocket();

private:
    bool ReceiveSome(char* buffer, size_t size, size_t* got);

    ClientSession* session_;
    int socket_ = -1;
    std::mutex lock_;
};

class CAVSource_PVQ_TCP : public CAVSource {
public:
    CAVSource_PVQ_TCP();
    ~CAVSource_PVQ_TCP() override;

    int Open() override;
    void Close() override;
    int Run() override;
    int Stop() override;
    int SetSpeed(int) override { return 1; }

    static constexpr uint32_t kFrameBuffer = 1048576;

private:
    enum class End { kStop, kLoss, kTooLarge };
    End MessageLoop(netclient::FrameRecorder& recording);

    std::unique_ptr<CTcpViewLink> link_;
    int connected_ = 0;
    uint32_t frameLength_ = 0;
};
