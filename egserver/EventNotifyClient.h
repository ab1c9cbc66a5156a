#pragma once
// Event push to one operator client: checks the cookie of the subscribe
// request, then sends every posted text followed by a blank line, in order.
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "egserver/Client.h"

namespace nqeg {

// One posted event as it goes on the wire (its text and the blank line),
// made once and shared by every subscriber's queue.
using EncodedEvent = std::shared_ptr<const std::string>;
EncodedEvent EncodeEvent(const char* text);

class EventNotifyClient : public CClient {
public:
    // A client that lets this many texts (or bytes) pile up is not reading;
    // it is disconnected rather than let memory grow.
    static constexpr size_t kMaxQueuedTexts = 4096;
    static constexpr size_t kMaxQueuedBytes = 8u << 20;

    EventNotifyClient() : CClient(kProtocolEvent) {}

    // Appends the event to the queue; the session is woken only when the
    // queue was empty (a session with texts waiting sends them all anyway).
    void Enqueue(const EncodedEvent& event);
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
    std::deque<EncodedEvent> queue_;
    size_t queuedBytes_ = 0;  // of the texts, without their blank lines
    bool overflow_ = false;
    bool accepting_ = false;  // texts are only queued while subscribed
};

}  // namespace nqeg
