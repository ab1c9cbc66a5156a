#pragma once
// CAVSource_UDP: the device's own UDP media stream (transport 2). The device
// sends datagrams of a 68-byte big-endian header and a payload to the
// client's port equal to its own; the source accepts only datagrams from the
// device's address, puts them back in order with a 256-slot reorder buffer,
// queues video fragments (with start codes) and the audio payloads (decoded
// by the live player with the session's audio codec, the device's), and
// feeds the recordings.
//
// Header fields used: stream id [4], sequence [12], media [16] (0 video,
// 1 audio), video codec [17], frame type [18] (7: a key frame that starts a
// stream), fragment position [19] (0 whole, 1 first, 2 middle, 3 last),
// server kind [21], audio codec [22], payload length [24] (must equal the
// datagram length - 68), width [28], height [32], frame rate [36], bit rate
// [40].
//
// Synchronisation: a stream starts at a datagram of frame type 7 (display and
// decoder restarted, state 0 reported); a new stream id, 128 datagrams held
// behind a gap, or the sequence number reaching 0 make the source wait for the
// next one.
//
// Threads: Run on the source's thread; Stop (caller's thread) sets the stop
// flag and shuts the socket down, which ends the thread's wait at once.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <sys/socket.h>

#include "netclient/record/AVSource.h"

class CAVSource_UDP : public CAVSource {
public:
    static constexpr int kSlotSize = 3072;
    static constexpr int kSlotCount = 256;
    static constexpr size_t kHeader = 68;

    CAVSource_UDP();
    ~CAVSource_UDP() override;

    int Open() override;
    void Close() override;
    int Run() override;
    int Stop() override;
    int SetSpeed(int) override { return 1; }

    // 0, or -1 look-up, -2 socket, -3 bind, -5/-6 options.
    int SetupSocket();
    int Socket() const { return socket_.load(); }

private:
    struct Slot {
        int inUse = 0;
        int length = 0;
        uint8_t* data = nullptr;
    };
    void StartStream(const uint8_t* d, uint32_t streamId);
    // Handles datagram d (sequence seq), then every held one that follows.
    void Process(const uint8_t* d, int length, uint32_t seq);
    void Media(const uint8_t* d, int length);
    void Hold(const uint8_t* d, int length, uint32_t seq);
    void EmptyReorder();
    void CloseSocket();

    std::map<uint32_t, int> reorder_;
    std::unique_ptr<uint8_t[]> pool_;
    std::vector<Slot> slots_;
    std::atomic<int> socket_{-1};  // shut down by Stop from the caller's thread
    sockaddr_storage device_{};
    uint16_t port_ = 0;
    uint32_t last_ = 0;  // last processed sequence number; 0 = not synchronised
};
