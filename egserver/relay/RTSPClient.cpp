// Sections: lifecycle / requests / streaming / keep-alive
#include "egserver/relay/RelayIo.h"
#include "egserver/relay/RTSPClient.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "egserver/HostBridge.h"
#include "egserver/ServerCore.h"
#include "egserver/SharedRoutines.h"
#include "egserver/relay/AVSource.h"
#include "egserver/relay/RelayCookie.h"
#include "egserver/relay/RtspText.h"
#include "egserver/relay/SourceManager.h"

namespace nqeg {
using relayio::NowMs;
namespace {
// Packets are gathered into sends of about this size.
constexpr size_t kBatchBytes = 64 * 1024;
}  // namespace

// ---- lifecycle -------------------------------------------------------------------------
CRTSPClient::CRTSPClient() : CClient(kProtocolRtsp) { dataFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

// The session must end here and not in a base destructor, since Serve uses members that are gone
// by then. dataFd_ is closed last because Stream polls it.
CRTSPClient::~CRTSPClient() {
    active_ = false;
    Poke();
    Stop();
    if (dataFd_ >= 0) ::close(dataFd_);
}

// Clears what the previous viewer left behind. Position -1 makes the ring treat the session as a
// new reader, an old tail_ would put stray bytes before the first reply, and an undrained dataFd_
// would wake the next stream for nothing.
void CRTSPClient::ResetForAttach() {
    ResetProtocol();
    in_.clear();
    waiting_ = 0;
    readIndex_ = -1;
    readLap_ = -1;
    sourceGone_ = false;
    tail_.clear();
    sentBytes_ = 0;
    if (dataFd_ >= 0) relayio::Drain(dataFd_);
}

void CRTSPClient::SignalData() { relayio::Signal(dataFd_); }

void CRTSPClient::CloseAndSignal() {
    // Set before the signals, so that a woken Stream finds it and leaves its loop.
    sourceGone_ = true;
    SignalData();
    Poke();
}

bool CRTSPClient::SendText(std::string_view text) {
    std::lock_guard<std::mutex> lk(sendLock_);
    // A reply while streaming goes between whole packets.
    return FlushTail() && conn_.WriteAll(text);
}

// Only the success of the call counts; the address itself is dropped.
bool CRTSPClient::PeerKnown() {
    sockaddr_storage a;
    socklen_t len = sizeof a;
    return ::getpeername(conn_.Fd(), reinterpret_cast<sockaddr*>(&a), &len) == 0;
}

// -5 means there is no server core or no source list; other results are those of GetSource. The
// source is held only during the call, and the caller keeps just info.
int CRTSPClient::LookUpSource(int id, SourceInfo* info) {
    ServerCore* core = Core();
    if (!core || !core->Sources()) return -5;
    std::shared_ptr<CAVSource> source;
    return core->Sources()->GetSource(id, &source, info);
}

// ---- requests ------------------------------------------------------------------------------
bool CRTSPClient::HandleBuffered() {
    for (;;) {
        // Negative ends the session, 0 means the message is still incomplete, and a positive value
        // is the length of the first message. One read may bring several requests, hence the loop.
        const long whole = rtsp::WholeMessageLength(in_);
        if (whole < 0) return false;
        if (whole == 0) return true;
        const std::string request = in_.substr(0, size_t(whole));
        in_.erase(0, size_t(whole));
        // Taken before the request is handled, because PLAY changes the state: the PLAY request
        // itself is still judged by the stricter rule.
        const bool playing = CRtspProtocol::State() == kRtspPlaying;
        const int r = HandleRequest(request);
        // Before PLAY a request not answered ends the session; while
        // streaming, only TEARDOWN does.
        if (CRtspProtocol::State() == kRtspTornDown) return false;
        if (!playing && r == 0) return false;
    }
}

bool CRTSPClient::ReadViewer() {
    char chunk[2048];
    const int n = conn_.Read(chunk, sizeof chunk, 0);
    // Having nothing to read yet is no failure; the caller goes back to waiting.
    if (n == kIoTimeout) return true;
    if (n <= 0) return false;
    in_.append(chunk, size_t(n));
    return true;
}

void CRTSPClient::Serve() {
    // Bytes that arrived before the session began are handled before the first wait, since the
    // viewer may send nothing more until it is answered.
    in_ = std::move(pending_);
    pending_.clear();
    bool ok = HandleBuffered();
    while (ok && active_.load() && CRtspProtocol::State() != kRtspPlaying) {
        const int r = conn_.WaitReadable(kRequestWaitMs, WakeFd());
        // A wake carries no data; it only makes the loop look at active_ again.
        if (r == kIoWoken) {
            DrainWake();
            continue;
        }
        ok = r == 1 && ReadViewer() && HandleBuffered();
    }
    if (ok && active_.load() && CRtspProtocol::State() == kRtspPlaying) Stream();
    // The host is told only when the session ended by itself, not when active_ was cleared from
    // elsewhere. orphaned_ records that the notice did not get through.
    if (active_.load() &&
        !NotifyHost(NQEG_WM_CLIENT_CLOSED, reinterpret_cast<WPARAM>(static_cast<CClient*>(this)), LPARAM(SourceId())))
        orphaned_ = true;
}

// ---- streaming --------------------------------------------------------------------------------
bool CRTSPClient::FlushTail() {
    if (tail_.empty()) return true;
    if (!conn_.WriteAll(tail_)) return false;
    tail_.clear();
    return true;
}

bool CRTSPClient::SendBatch(const uint8_t* bytes, size_t n, int fromIndex, int fromLap, int toIndex, int toLap) {
    // Only tries the lock, because waiting here would hold up the source's thread and with it the
    // other viewers.
    std::unique_lock<std::mutex> lk(sendLock_, std::try_to_lock);
    // Busy writing, or a rest of the last batch still to go: the session's
    // own thread carries on. A TLS connection is never written from two threads.
    if (!lk.owns_lock() || !tail_.empty() || conn_.Ssl() || !active_.load() || sourceGone_.load()) return false;
    // Checked under the lock: if the session has moved since the caller looked, this batch would
    // repeat or skip packets.
    if (readIndex_.load() != fromIndex || readLap_.load() != fromLap) return false;
    const int r = conn_.WriteNow(bytes, n);
    // A failed write is left for the session's own write to find.
    if (r <= 0) return false;
    // The position moves past the whole batch even when only part was written, because tail_ keeps
    // the rest. With n 60000 and r 45000, 15000 bytes go to tail_ and all 60000 are counted now,
    // so FlushTail does not count them again.
    readIndex_ = toIndex;
    readLap_ = toLap;
    sentBytes_ += n;
    if (size_t(r) == n) return true;
    tail_.assign(reinterpret_cast<const char*>(bytes) + r, n - size_t(r));
    // Released before the signal, so the woken session does not run into a lock still held here.
    lk.unlock();
    SignalData();
    return true;
}

bool CRTSPClient::SendPackets(CAVSource& source) {
    // Held from reading the position to the last write, so SendBatch cannot slip packets in
    // between.
    std::lock_guard<std::mutex> lk(sendLock_);
    if (!FlushTail()) return false;
    out_.clear();
    for (;;) {
        int index = readIndex_.load(), lap = readLap_.load();
        uint32_t length = 0;
        const uint8_t* p = source.ReadVideo(&length, &index, &lap);
        if (p) {
            out_.append(reinterpret_cast<const char*>(p), length);
            readIndex_ = index;
            readLap_ = lap;
        }
        // Writes when the batch is full or the ring has run dry. With packets of 1400 bytes, the
        // 47th brings out_ to 65800, past the 65536 limit.
        if ((!p || out_.size() >= kBatchBytes) && !out_.empty()) {
            if (!conn_.WriteAll(out_)) return false;
            sentBytes_ += out_.size();
            out_.clear();
            // A viewer slower than its stream never leaves its session without
            // packets to send: after each batch its requests and the cookie's
            // check get their turn.
            if (p) return true;
        }
        if (!p) return true;
        if (!active_.load() || sourceGone_.load()) return true;
    }
}

void CRTSPClient::Stream() {
    ServerCore* core = Core();
    // The shared pointer keeps the source alive until RemoveClient below has run. Without a source
    // the session returns to Serve, which reports it closed.
    std::shared_ptr<CAVSource> source =
        core && core->Sources() ? core->Sources()->AddClient(SourceId(), this) : nullptr;
    if (!source) {
        DebugTrace("relay session %s: no source %d\n", SessionName().c_str(), SourceId());
        return;
    }
    SetInfoSourceId(uint32_t(SourceId()));
    NotifyHost(NQEG_WM_CLIENT_READY, reinterpret_cast<WPARAM>(static_cast<CClient*>(this)), LPARAM(SourceId()));
    uint64_t since = NowMs(), checked = since;
    bool ok = true;
    while (ok && active_.load() && !sourceGone_.load()) {
        // Raised before HasNews is asked. A packet committed just after that check then finds
        // Waiting() true, and its signal stays in dataFd_ for poll to see.
        waiting_ = 1;
        pollfd p[3] = {{conn_.Fd(), POLLIN, 0}, {dataFd_, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
        // Packets stored while this session was busy sending are not signalled.
        const bool news = source->HasNews(readIndex_.load(), readLap_.load());
        // The time limit brings the cookie check round even when the source is silent.
        const int r = ::poll(p, 3, news ? 0 : kCookieRecheckMs);
        waiting_ = 0;
        if (r < 0 && errno != EINTR) break;
        if (p[2].revents & POLLIN) DrainWake();
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) ok = ReadViewer() && HandleBuffered();
        if (p[1].revents & POLLIN) {
            // One read sets the eventfd's counter back to zero, so several signals cost a single
            // round.
            uint64_t v;
            ssize_t n = ::read(dataFd_, &v, sizeof v);
            (void)n;
        }
        // Runs every round, signalled or not, since unsignalled packets or a tail_ may be waiting.
        if (ok) ok = SendPackets(*source);
        const uint64_t now = NowMs();
        // The operator may lose the right to watch while the stream runs.
        if (ok && now - checked >= uint64_t(kCookieRecheckMs)) {
            checked = now;
            if (!CookieOk(Cookie())) {
                DebugTrace("relay session %s: its operator's cookie no longer admits it; streaming ends\n",
                           SessionName().c_str());
                ok = false;
            }
        }
        if (now - since >= 1000) {
            // Bits per millisecond are kbit/s: 250000 bytes in 1000 ms give 2000. The exchange
            // reads and clears in one step, so bytes the source's thread adds meanwhile count for
            // the next second.
            SetBitRate(int(sentBytes_.exchange(0) * 8 / (now - since)));
            since = now;
        }
    }
    waiting_ = 0;
    source->RemoveClient(this);
}

// ---- keep-alive -----------------------------------------------------------------------------
int CRTSPClient::SendAlive(int fd) {
    char text[128];
    const int n =
        std::snprintf(text, sizeof text, "CMD ALIVE MCTP/1.0 SC\n@%u@%d@%d\nEND\n", SessionNumber(), SourceId(), 1);
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 100) <= 0) return -2;
    // A partial send counts as failed and is not continued.
    return ::send(fd, text, size_t(n), MSG_NOSIGNAL | MSG_DONTWAIT) == n ? 0 : -3;
}

}  // namespace nqeg
