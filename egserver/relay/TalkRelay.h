#pragma once
// The talk relay: a client that cannot reach a device asks the server to hold
// a two-way audio (talk) conversation with it. The relay looks the device up
// through the host, connects, does the talk handshake on the client's behalf
// and then copies the bytes both ways until either side closes.
//
// Threading: Register runs on the dispatcher's thread; one relay thread
// serves every session with one poll. The list lock guards the list; what is
// inside a listed session belongs to the relay thread.
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

#include "egserver/NQEGServer.h"
#include "egserver/relay/RelayIo.h"

namespace nqeg {

// One unit of buffered talk data.
struct TalkBlock {
    uint32_t header = 0;  // bits 0-11: valid bytes in data
    char data[512];
    uint32_t Length() const { return header & 0xFFF; }
    void SetLength(uint32_t n) { header = (header & ~0xFFFu) | (n & 0xFFF); }
};

// Sends block's bytes when s takes them now: 1 all sent, 0 not writable (or
// only part sent: the rest stays in the block), -2 the test failed, -3 the
// send failed.
int SendBlock(int s, TalkBlock* block);

// The talk request's numbers: 0, or -2 no '@', -3 no line end after it,
// -4 not "@%u@%u@".
int ParseTalkRequest(std::string_view request, uint32_t* deviceId, uint32_t* audioFormat);

class TalkRelay {
public:
    static constexpr int kMaxSessions = 32;
    static constexpr int kRingBlocks = 800;
    static constexpr int kMaxBacklog = 789;
    // Each handshake state must be left within this time.
    static constexpr uint32_t kHandshakeMs = 10000;

    enum Result : int {
        kTaken = 0,
        kNoDelay = -1,
        kNoAt = -2,
        kNoLineEnd = -3,
        kBadNumbers = -4,
        kDuplicate = -5,
        kHostFailed = -6,
        kUnknownDevice = -7,
        kNoCookie = -9,
        kFull = -11,
        kNotRunning = -12,
    };

    TalkRelay();
    ~TalkRelay();
    // Starts the relay thread: false when its wake event or thread failed.
    bool Start();
    // Takes the client's connection (0) or leaves it to the caller to close.
    int Register(int clientFd, std::string_view request);
    // Ends the thread and every session.
    void Stop();
    int SessionCount() const { return active_.load(); }

    struct Session;

private:
    void Loop();
    // One round of reading and writing for s (its state may become ended).
    void Service(Session& s, const short* clientEvents, const short* deviceEvents);
    void Write(Session& s);

    std::mutex lock_;
    std::list<std::unique_ptr<Session>> sessions_;
    // Device ids between the duplicate check and the listing of their session.
    std::multiset<uint32_t> pending_;
    std::atomic<int> active_{0};
    relayio::WakeableThread worker_;
};

}  // namespace nqeg
