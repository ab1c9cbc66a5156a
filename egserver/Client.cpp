#include "egserver/Client.h"
#include "egserver/SharedRoutines.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

using nqeg::Connection;

CClient::CClient(int protocol) : createdProtocol_(protocol) {}

CClient::~CClient() {
    active_ = false;
    Poke();
    Stop();
    conn_.Close();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

namespace {
std::atomic<int> gOrphans{0};
}  // namespace

int CClient::TakeOrphanCount() { return gOrphans.exchange(0); }

int CClient::Open() {
    if (wakeFd_ < 0) wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) return -2;
    if (!OwnThread()) return 0;
    return Start() == 0 ? 0 : -2;
}

void CClient::Poke() {
    if (wakeFd_ >= 0) {
        uint64_t one = 1;
        ssize_t r = ::write(wakeFd_, &one, sizeof one);
        (void)r;
    }
}

void CClient::DrainWake() {
    uint64_t v;
    while (wakeFd_ >= 0 && ::read(wakeFd_, &v, sizeof v) > 0) {}
}

int CClient::Attach(Connection conn, std::string firstBytes, int protocol) {
    attachedProtocol_ = protocol;
    info_ = ClientInfo{};
    {
        std::lock_guard<std::mutex> lk(finishedLock_);
        finished_ = false;
    }
    orphaned_ = false;
    DrainWake();
    ResetForAttach();
    conn_ = std::move(conn);
    pending_ = std::move(firstBytes);
    // The send buffer and Nagle's algorithm off come from the listening
    // socket (ServerCore).
    int rc = 0;
    uint32_t address = 0;
    uint16_t port = 0;
    if (conn_.Peer(&address, &port)) {
        info_.peerAddress = address;
        info_.peerPort = port;
    } else if (rc == 0) {
        rc = -3;
    }
    active_ = true;
    return rc;
}

void CClient::RunOnce() {
    try {
        if (conn_.Valid()) Serve();
    } catch (const std::exception& e) {
        // Out of memory while serving one client ends that connection only.
        DebugTrace("session %p ended: %s\n", static_cast<void*>(this), e.what());
    }
    FinishConnection();
}

void CClient::FinishConnection() {
    // The connection is of no further use; let it go now rather than when the
    // host gets round to stopping the session.
    conn_.Close();
    pending_.clear();
    // Counted once finished, so that a manager that sees the count finds it so.
    const bool orphan = orphaned_.load();
    {
        std::lock_guard<std::mutex> lk(finishedLock_);
        finished_ = true;
        finishedCv_.notify_all();
    }
    if (orphan) ++gOrphans;
}

void CClient::Disconnect() {
    active_ = false;
    Poke();
}

void CClient::CloseConnection() {
    Disconnect();
    // A session whose thread has ended has nothing left to wait for.
    std::unique_lock<std::mutex> lk(finishedLock_);
    while (!finished_.load() && (IsRunning() || !OwnThread())) finishedCv_.wait_for(lk, std::chrono::milliseconds(100));
}

bool CClient::WaitFinished(int ms) {
    std::unique_lock<std::mutex> lk(finishedLock_);
    return finishedCv_.wait_for(lk, std::chrono::milliseconds(ms),
                                [this] { return finished_.load() || (OwnThread() && !IsRunning()); });
}
