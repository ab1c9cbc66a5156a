#pragma once
// Event push to one operator client: checks the cookie of the subscribe
// request, then sends every posted text followed by a blank line, in order.
#include <deque>
#include <mutex>
#include <string>

#include "egserver/Client.h"

namespace nqeg {

class EventNotifyClient : public CClient {
public:
    // A client that lets this many texts (or bytes) pile up is not reading;
    // it is disconnected rather than let memory grow.
    static constexpr size_t kMaxQueuedTexts = 4096;
    static constexpr size_t kMaxQueuedBytes = 8u << 20;

    EventNotifyClient() : CClient(kProtocolEvent) {}

    // Appends a copy of text to the queue and wakes the session.
    void Enqueue(const char* text);
    // The cookie of the current subscription (the host reads it after 513/514).
    const char* Cookie() const { return cookie_.c_str(); }

protected:
    void Serve() override;
    void ResetForAttach() override;

private:
    // Answers one request; true while the subscription holds.
    bool HandleEventRequest(const std::string& request);
    bool SendQueued();
    void ClearQueue();

    std::string cookie_;
    std::mutex queueLock_;
    std::deque<std::string> queue_;
    size_t queuedBytes_ = 0;
    bool overflow_ = false;
    bool accepting_ = false;  // texts are only queued while subscribed
};

}  // namespace nqeg
