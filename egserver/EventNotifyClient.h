#pragma once
// Event push to one operator client: checks the cookie of the subscribe
// request, then sends every posted text followed by a blank line, in order.
//
// An event reaches an idle subscriber straight from the posting thread: one
// write that never waits, made while the session's thread sleeps. Only what
// cannot go at once (the session is reading or writing, the socket is full,
// texts are already waiting) is queued for the session's thread, which is
// woken for it. The connection's TLS object is used by one thread at a time
// (ioLock_).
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

    // Writes the event now when nothing is waiting and the socket takes it;
    // else appends it to the queue, waking the session only when the queue
    // was empty (a session with texts waiting sends them all anyway).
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
    int WaitForRequest(int timeoutMs);
    void ClearQueue();
    // Queues (the rest of) an event; queueLock_ held.
    void QueueLocked(EncodedEvent event, bool front, bool* wake);

    std::string cookie_;
    std::mutex ioLock_;  // reads and writes of conn_; taken before queueLock_
    std::mutex queueLock_;
    std::deque<EncodedEvent> queue_;
    size_t queuedBytes_ = 0;  // of the texts, without their blank lines
    bool overflow_ = false;
    bool accepting_ = false;  // texts are only queued while subscribed
    bool sending_ = false;    // a write of queued or direct texts is under way
    bool failed_ = false;     // a direct write failed: the session ends
};

}  // namespace nqeg
