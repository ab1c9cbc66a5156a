#pragma once
// A session of the HTTP action API: serves the requests of one connection,
// one whole request at a time and in order, until the client closes or the
// host stops it.
//
// It has no thread of its own. A request thread of the listener (WorkerPool)
// takes what has arrived on the connection without waiting for more and
// serves every request that is whole; when none is, the connection waits in
// the parking lot (ParkingLot) for its next bytes, and the thread goes on to
// other connections. So a request is read whole before it is handled, and a
// slow sender holds no thread while its head or body trickles in; a head
// must be whole within kHeaderWaitMs of its first byte and a body keep the
// rate of RateDeadlineMs (else 408), and the bodies still arriving are
// bounded per source address and per session (InFlightTable; else 503). A
// reply is written at the connection's write pace (Connection::WriteAll: a
// client that reads below the minimum rate is given up on), and the replies
// waiting for their clients to read are bounded per source address and per
// session (WaitingWriter; the connection of one more ends). A
// connection that has not yet shown an operator's cookie is closed when it
// stays idle longer than the listener's idle limit, and may not announce a
// body above kMaxAnonymousBodyBytes (413, before any of it is read); one
// that has stays as long as its client keeps it.
//
// Locking: parkLock_ guards the parking token; it is held while the
// connection is parked or unparked (the lot's own lock is taken inside it),
// never while a request is served.
#include <cstdint>
#include <mutex>

#include "egserver/ActionContext.h"
#include "egserver/InFlightTable.h"
#include "egserver/Client.h"
#include "egserver/HostBridge.h"
#include "egserver/HttpRequest.h"
#include "egserver/ParkingLot.h"
#include "egserver/WorkerPool.h"

namespace nqeg {

// What the action API's sessions share: the request threads, the parking
// lot and the idle limit of connections without an accepted cookie.
struct HttpServing {
    HttpServing(size_t maxThreads, size_t reserved, int idleMs) : pool(maxThreads, reserved), idleMs(idleMs) {}
    ~HttpServing() { lot.Stop(); }
    WorkerPool pool;
    ParkingLot lot;
    InFlightTable bodies;   // request bodies still arriving
    InFlightTable writers;  // replies waiting for their client to read
    const int idleMs;
};

class CHTTPClient : public CClient {
public:
    explicit CHTTPClient(HttpServing* serving) : CClient(kProtocolHttp), serving_(serving) {}
    ~CHTTPClient() override;

    void Kick() override;
    void Disconnect() override;

protected:
    bool OwnThread() const override { return false; }
    // Never called: the session has no thread.
    void Serve() override {}
    void ResetForAttach() override;

private:
    // Serves what has arrived, then parks the connection or ends it.
    void RunSlice(bool expired);
    // True when the connection is to wait for its next bytes. A request
    // that ends the connection engages ending before the host hears of it.
    bool ServeAvailable(NoticeWakeHold& ending);
    // Takes what has arrived (never waiting) and frames the request at the
    // start of pending_: kOk with a whole one in req; kIdle when more bytes
    // are to come (deadline_ says by when, 0 between requests); kClosed,
    // kStopped, or the refusal that ends the connection.
    ReadStatus NextRequest(HttpRequest& req);
    // Answers a request that ends the connection (framing errors, 408,
    // 503) and lets the connection linger; true when it is to wait in the
    // lot meanwhile.
    bool Refuse(ReadStatus st);
    bool Park();
    void Resume(bool expired);

    HttpServing* const serving_;
    std::mutex parkLock_;
    uint64_t token_ = 0;
    ConnectionLogin login_;   // what the connection showed of its operator
    bool readySent_ = false;  // the host has heard of the session
    // The request under way (bytes of it in pending_): how far its head was
    // read, when its body began (0 before), its place among the bodies in
    // flight while the body arrives, and when its next bytes are due (0 no
    // request under way).
    HeadScan scan_;
    uint64_t bodyStartMs_ = 0;
    InFlightTable::Slot bodySlot_;
    uint64_t deadline_ = 0;
    // After a refusal: what the client still sends is read and dropped
    // until the deadline.
    bool lingering_ = false;
    size_t lingered_ = 0;
};

}  // namespace nqeg
