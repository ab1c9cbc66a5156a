#pragma once
// A session of the HTTP action API: serves the requests of one connection,
// one whole request at a time and in order, until the client closes or the
// host stops it.
//
// It has no thread of its own. A request thread of the listener (WorkerPool)
// serves every request that has arrived; when none is left, the connection
// waits in the parking lot (ParkingLot) until its next request begins, and
// the thread goes on to other connections. A connection that has not yet
// shown an operator's cookie is closed when it stays idle longer than the
// listener's idle limit; one that has stays as long as its client keeps it.
//
// Locking: parkLock_ guards the parking token; it is held while the
// connection is parked or unparked (the lot's own lock is taken inside it),
// never while a request is served.
#include <cstdint>
#include <mutex>

#include "egserver/Client.h"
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
    // True when the connection is to wait for its next request.
    bool ServeAvailable();
    bool Park();
    void Resume(bool expired);

    HttpServing* const serving_;
    std::mutex parkLock_;
    uint64_t token_ = 0;
    bool loggedIn_ = false;   // a request of the connection showed an accepted cookie
    bool readySent_ = false;  // the host has heard of the session
};

}  // namespace nqeg
