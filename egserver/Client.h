#pragma once
// A session: serves one connection at a time and is pooled for reuse
// afterwards. The event push and the relay sessions have a worker thread of
// their own that serves one connection per wake-up; the action API's
// sessions have none and are served by the listener's request threads (see
// HTTPClient.h). The session pointer is the handle the host sees in the
// notifications and passes back to NQEGStopClient.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <list>
#include <string>

#include "common/thread/CNQThread.h"
#include "egserver/Connection.h"
#include "egserver/NQEGServer.h"

namespace nqeg {
enum Protocol : int { kProtocolHttp = 0, kProtocolRtsp = 1, kProtocolEvent = 2 };
}  // namespace nqeg

// The session base; its pointer is the handle of the exported interface.
class CClient : public CNQThread {
public:
    explicit CClient(int protocol);
    ~CClient() override;

    // Makes the wake descriptor and starts the thread (sessions that have
    // one): 0, or -2.
    int Open();
    // Starts serving the attached connection.
    virtual void Kick() { Wake(); }
    // Takes a connection and what the dispatcher already read of it.
    int Attach(nqeg::Connection conn, std::string firstBytes, int protocol);
    // Clears the active flag, wakes any wait and waits until the served
    // connection has been let go; the socket is then closed.
    void CloseConnection();
    virtual void Disconnect();
    // Waits up to ms until the served connection has been let go.
    bool WaitFinished(int ms);
    int GetBitRate() const { return bitRate_.load(); }
    const ClientInfo* GetInfo() const { return &info_; }
    int AttachedProtocol() const { return attachedProtocol_; }
    int CreatedProtocol() const { return createdProtocol_; }
    bool Active() const { return active_.load(); }
    // Its connection ended and the host could not be told (no window, or the
    // post failed): the manager stops it itself once it has finished.
    bool Orphaned() const { return orphaned_.load() && finished_.load(); }
    // How many sessions have become orphans since the count was last taken
    // (the manager looks for them only when there are some).
    static int TakeOrphanCount();

    // The manager's bookkeeping: this session's node in the active list.
    std::list<CClient*>::iterator activeNode;
    bool inActiveList = false;

protected:
    void RunOnce() final;
    // False for sessions served by the listener's request threads.
    virtual bool OwnThread() const { return true; }
    // The served connection is done with: it is closed and the finished
    // flag raised (the last act on the session; it may be freed after it).
    void FinishConnection();
    // Serves the attached connection until it ends.
    virtual void Serve() = 0;
    // A fresh connection: drop what the last one left.
    virtual void ResetForAttach() {}
    // Wakes a wait on the connection (stop, or new work for the session).
    void Poke();
    int WakeFd() const { return wakeFd_; }
    void DrainWake();
    void SetBitRate(int bitsPerMs) { bitRate_ = bitsPerMs; }
    void SetInfoSourceId(uint32_t id) { info_.sourceId = id; }

    nqeg::Connection conn_;
    std::string pending_;  // bytes read but not yet handled
    std::atomic<bool> active_{false};
    std::atomic<bool> orphaned_{false};

private:
    ClientInfo info_{};
    std::atomic<int> bitRate_{0};
    std::atomic<bool> finished_{true};
    std::mutex finishedLock_;
    std::condition_variable finishedCv_;
    int attachedProtocol_ = -1;
    const int createdProtocol_;
    int wakeFd_ = -1;
};

namespace nqeg {
using ::CClient;
}  // namespace nqeg
