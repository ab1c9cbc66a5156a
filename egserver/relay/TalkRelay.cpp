// Sections: blocks and requests / registration / the relay thread / stop
#include "egserver/relay/RelayIo.h"
#include "egserver/relay/TalkRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "egserver/HostBridge.h"
#include "egserver/SharedRoutines.h"
#include "egserver/relay/RelayCookie.h"

namespace nqeg {
using relayio::NowMs;
namespace {
// Reads "@a@b@" numbers from the start of text; how many (up to want).
int AtNumbers(std::string_view text, long long* out, int want, bool requireClose) {
    // The '@' that closes one number also opens the next, so pos is left standing on it: "@12@3@"
    // yields 12 and then 3.
    int got = 0;
    size_t pos = 0;
    while (got < want && pos < text.size() && text[pos] == '@') {
        ++pos;
        long long v = 0;
        auto r = std::from_chars(text.data() + pos, text.data() + text.size(), v);
        // A number too large for long long fails here too. Slots past the returned count are never
        // written, so callers must test the count before reading out.
        if (r.ec != std::errc() || r.ptr == text.data() + pos) break;
        pos = size_t(r.ptr - text.data());
        if (requireClose && (pos >= text.size() || text[pos] != '@')) break;
        out[got++] = v;
    }
    return got;
}

// The values are labels, not an order: a session goes 1, 3, 6, 5, 2, 8 and then 10. Compare for
// equality, never with less-than.
enum State : int {
    kCreated = 1,
    kAnswering = 2,
    kConnecting = 3,
    kHello = 6,
    kAwaiting = 5,
    kRelaying = 8,
    kEnded = 10
};
}  // namespace

// Has no destructor that closes its descriptors, so whoever drops a Session must close both
// sockets first, as Loop, Stop and the failed connect in Register do.
struct TalkRelay::Session {
    // A ring takes 800 blocks of 516 bytes, about 413 KB, and each session allocates two of them
    // up front.
    struct Ring {
        std::vector<TalkBlock> blocks = std::vector<TalkBlock>(kRingBlocks);
        // read is the next block to send and write the next to fill. When they are equal, only
        // count tells an empty ring from a full one.
        int read = 0, write = 0, count = 0;
    };
    uint32_t deviceId = 0, audioFormat = 0;
    std::string cookie;  // the operator's, asked again every kCookieRecheckMs
    uint64_t checkedMs = 0;
    DEVICE_ADDRESS address{};
    std::atomic<int> state{kCreated};  // Register reads it for the duplicate check
    uint64_t changedMs = 0;
    int clientFd = -1, deviceFd = -1;
    TalkBlock hello;    // the command towards the device
    TalkBlock answer;   // the answer towards the client
    std::string heard;  // the device's answer while it arrives
    // up carries client to device, down carries device to client.
    Ring up, down;

    // Change the state through here once a session is under way: the handshake limit in Write
    // counts from changedMs, so each stage gets its own full allowance.
    void SetState(int s) {
        state = s;
        changedMs = NowMs();
    }
};

// ---- blocks and requests -------------------------------------------------------------
int SendBlock(int s, TalkBlock* block) {
    pollfd p{s, POLLOUT, 0};
    // The zero timeout makes this a question, not a wait: one thread serves all sessions, and a
    // slow peer must not hold up the others.
    const int r = ::poll(&p, 1, 0);
    if (r < 0) return -2;
    if (r == 0) return 0;
    if (p.revents & (POLLERR | POLLNVAL)) return -3;
    const uint32_t n = block->Length();
    const ssize_t sent = ::send(s, block->data, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    // An empty block would end up here as a failure, because send returns 0 for it. The rings
    // therefore never get a block of length 0.
    if (sent < 1) return -3;
    if (uint32_t(sent) == n) return 1;
    // The unsent tail moves to the front so the next call resumes there: with 200 of 512 bytes
    // sent, 312 remain and the length becomes 312.
    std::memmove(block->data, block->data + sent, n - size_t(sent));
    block->SetLength(n - uint32_t(sent));
    return 0;
}

// For a line "@7@2@" it sets device 7 and format 2. The outputs are written only on success.
int ParseTalkRequest(std::string_view request, uint32_t* deviceId, uint32_t* audioFormat) {
    const size_t at = request.find('@');
    if (at == std::string_view::npos) return TalkRelay::kNoAt;
    const size_t eol = request.find('\n', at);
    if (eol == std::string_view::npos) return TalkRelay::kNoLineEnd;
    long long v[2];
    // The count is tested first because v is uninitialised where parsing stopped. The range tests
    // keep the casts to 32 bits from wrapping.
    if (AtNumbers(request.substr(at, eol - at), v, 2, true) < 2 || v[0] < 0 || v[1] < 0 || v[0] > 0xFFFFFFFFll ||
        v[1] > 0xFFFFFFFFll)
        return TalkRelay::kBadNumbers;
    *deviceId = uint32_t(v[0]);
    *audioFormat = uint32_t(v[1]);
    return 0;
}

// ---- registration ----------------------------------------------------------------------
TalkRelay::TalkRelay() = default;

TalkRelay::~TalkRelay() { Stop(); }

bool TalkRelay::Start() {
    return worker_.Start([this] { Loop(); });
}

// On kTaken the relay owns clientFd, even if the device proved unreachable and the socket is
// already closed. On any other result the caller still owns it, so every refusal must come before
// a close here.
int TalkRelay::Register(int clientFd, std::string_view request) {
    if (!worker_.Running()) return kNotRunning;
    // A cheap early refusal without the lock. The count that binds is taken below, where
    // registrations still in progress are included.
    if (active_.load() >= kMaxSessions) return kFull;
    int one = 1;
    if (::setsockopt(clientFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) return kNoDelay;
    auto s = std::make_unique<Session>();
    if (int r = ParseTalkRequest(request, &s->deviceId, &s->audioFormat); r != 0) return r;
    s->cookie = CookieLine(request);
    if (!HostAcceptsCookie(s->cookie, NQEG_COOKIE_TALK)) {
        DebugTrace("talk request for device %u refused: no operator cookie\n", s->deviceId);
        return kNoCookie;
    }
    s->checkedMs = NowMs();
    {
        std::lock_guard<std::mutex> lk(lock_);
        // An ended session may stay listed until the relay thread sweeps it; it must not block a
        // new talk with the same device.
        for (auto& other : sessions_)
            if (other->deviceId == s->deviceId && other->state != kEnded) return kDuplicate;
        if (pending_.count(s->deviceId)) return kDuplicate;
        if (int(sessions_.size() + pending_.size()) >= kMaxSessions) return kFull;
        pending_.insert(s->deviceId);
    }
    // Erases through an iterator because erasing by key would remove every equal id from a
    // multiset.
    const auto unpend = [&] {
        std::lock_guard<std::mutex> lk(lock_);
        pending_.erase(pending_.find(s->deviceId));
    };
    // The host lookup, name resolution and connect run without the lock, since the relay thread
    // needs it every round. The pending entry reserves the device and the slot meanwhile.
    int found = 0;
    CallHostData(int(s->deviceId), &s->address, NQEG_DATA_DEVICE_LOOKUP, &found);
    if (found != 1) {
        unpend();
        return kUnknownDevice;
    }
    s->address.host[sizeof s->address.host - 1] = '\0';
    s->clientFd = clientFd;

    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(s->address.port);
    bool started = false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (s->address.host[0] && ::getaddrinfo(s->address.host, nullptr, &hints, &res) == 0 && res) {
        a.sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
        ::freeaddrinfo(res);
        s->deviceFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s->deviceFd >= 0) {
            ::setsockopt(s->deviceFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // A non-blocking connect normally reports EINPROGRESS; Write finds out later whether
            // it succeeded.
            started = ::connect(s->deviceFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 || errno == EINPROGRESS;
        }
    }
    if (!started) {
        DebugTrace("talk relay: device %u (%s:%u) not reachable\n", s->deviceId, s->address.host, s->address.port);
        relayio::CloseSocket(&s->clientFd);
        relayio::CloseSocket(&s->deviceFd);
        unpend();
        return kTaken;
    }
    const int flags = ::fcntl(clientFd, F_GETFL);
    if (flags >= 0) ::fcntl(clientFd, F_SETFL, flags | O_NONBLOCK);
    s->SetState(kConnecting);
    {
        std::lock_guard<std::mutex> lk(lock_);
        sessions_.push_back(std::move(s));
        ++active_;
        // Listing and removal from pending_ share one lock hold, so a second request for the
        // device always finds it in one of the two. The id is read from the list because s has
        // been moved from.
        pending_.erase(pending_.find(sessions_.back()->deviceId));
    }
    // With no sessions the relay thread sleeps without a timeout, so without this the first
    // session would never be served.
    worker_.Wake();
    return kTaken;
}

// ---- the relay thread ----------------------------------------------------------------------
void TalkRelay::Write(Session& s) {
    const auto drain = [&](Session::Ring& ring, int fd) {
        // Service adds at most one block per ring before each Write, so count peaks at 790 of 800
        // and unsent blocks are never overwritten. A peer this far behind loses the session.
        if (ring.count > kMaxBacklog) return false;
        while (ring.count > 0) {
            const int r = SendBlock(fd, &ring.blocks[size_t(ring.read)]);
            if (r < 0) return false;
            // read stays on a partly sent block, so its remainder goes out before anything newer.
            if (r == 0) return true;
            ring.read = (ring.read + 1) % kRingBlocks;
            --ring.count;
        }
        return true;
    };
    // Relaying is left out on purpose: a silent conversation may last as long as it likes.
    const bool handshake = s.state == kConnecting || s.state == kHello || s.state == kAwaiting || s.state == kAnswering;
    if (handshake && NowMs() - s.changedMs > kHandshakeMs) {
        s.SetState(kEnded);
        return;
    }
    switch (s.state) {
    case kRelaying:
        if (!drain(s.up, s.deviceFd) || !drain(s.down, s.clientFd)) s.SetState(kEnded);
        return;
    case kConnecting: {
        pollfd p{s.deviceFd, POLLOUT, 0};
        const int r = ::poll(&p, 1, 0);
        if (r < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            s.SetState(kEnded);
            return;
        }
        if (r == 0) return;
        int err = 0;
        socklen_t len = sizeof err;
        // A failed connect can also make the socket writable, so SO_ERROR decides.
        if (::getsockopt(s.deviceFd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            s.SetState(kEnded);
            return;
        }
        const int n = std::snprintf(s.hello.data, 512, "CMD:TALK MCTP/1.0 CS\n@%d@%d@%d@\nEND\n", s.address.channel,
                                    int(s.audioFormat), 0);
        // snprintf returns the length it wanted, which may exceed what it stored; the last byte is
        // the terminator and is not sent.
        s.hello.SetLength(uint32_t(std::min(n, 511)));
        s.SetState(kHello);
        [[fallthrough]];
    }
    case kHello: {
        const int r = SendBlock(s.deviceFd, &s.hello);
        if (r == 1) s.SetState(kAwaiting);
        if (r < 0) s.SetState(kEnded);
        return;
    }
    case kAnswering: {
        const int r = SendBlock(s.clientFd, &s.answer);
        if (r == 1) s.SetState(kRelaying);
        if (r < 0) s.SetState(kEnded);
        return;
    }
    default: return;
    }
}

void TalkRelay::Service(Session& s, const short* clientEvents, const short* deviceEvents) {
    // Hang-up and error count as readable so that recv reports them and the session ends.
    const auto readable = [](const short* ev) { return ev && (*ev & (POLLIN | POLLHUP | POLLERR)); };
    const auto take = [&](Session::Ring& ring, int fd) {
        // One block per side and round is enough: poll reports leftover bytes again at once.
        TalkBlock& b = ring.blocks[size_t(ring.write)];
        const ssize_t n = ::recv(fd, b.data, sizeof b.data, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
        if (n <= 0) return false;
        b.header = 0;
        b.SetLength(uint32_t(n));
        ring.write = (ring.write + 1) % kRingBlocks;
        ++ring.count;
        return true;
    };
    if (s.state == kRelaying) {
        if (readable(clientEvents) && !take(s.up, s.clientFd)) s.SetState(kEnded);
        if (s.state == kRelaying && readable(deviceEvents) && !take(s.down, s.deviceFd)) s.SetState(kEnded);
    } else if (s.state == kAwaiting && readable(deviceEvents)) {
        char buf[512];
        // heard never passes 511 bytes, so whatever follows the answer fits one 512-byte block.
        const ssize_t n = ::recv(s.deviceFd, buf, 511 - std::min<size_t>(s.heard.size(), 511), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n <= 0) {
            s.SetState(kEnded);
            return;
        }
        s.heard.append(buf, size_t(n));
        // The answer is whole once its numbers' line has ended.
        const size_t at = s.heard.find('@');
        const size_t eol = at == std::string::npos ? std::string::npos : s.heard.find('\n', at);
        if (eol == std::string::npos) {
            if (s.heard.size() >= 511) s.SetState(kEnded);
            return;
        }
        long long v[2];
        // The second number must be 1: "@3@1@" is passed on to the client as accepted, "@3@0@"
        // ends the session.
        if (AtNumbers(std::string_view(s.heard).substr(at, eol - at), v, 2, true) < 2 || v[1] != 1) {
            DebugTrace("talk relay: device %u refused the talk\n", s.deviceId);
            s.SetState(kEnded);
            return;
        }
        const int len = std::snprintf(s.answer.data, 512, "CMD:TALK MCTP/1.0 SC\n@%d@%d@\n", int(v[0]), 1);
        s.answer.SetLength(uint32_t(std::min(len, 511)));
        // What the device sent after its answer is already talk: it is kept.
        const std::string rest = s.heard.substr(eol + 1);
        if (!rest.empty()) {
            // The ring is not drained before kRelaying, so the client gets the answer ahead of
            // this data.
            TalkBlock& b = s.down.blocks[size_t(s.down.write)];
            std::memcpy(b.data, rest.data(), rest.size());
            b.header = 0;
            b.SetLength(uint32_t(rest.size()));
            s.down.write = (s.down.write + 1) % kRingBlocks;
            ++s.down.count;
        }
        s.heard.clear();
        DebugTrace("send buffer %.*s\n", int(s.answer.Length()), s.answer.data);
        s.SetState(kAnswering);
    }
}

void TalkRelay::Loop() {
    std::vector<pollfd> fds;
    std::vector<Session*> listed;
    while (worker_.Running()) {
        if (active_.load() == 0) {
            pollfd w{worker_.WakeFd(), POLLIN, 0};
            ::poll(&w, 1, -1);
            relayio::Drain(worker_.WakeFd());
            continue;
        }
        fds.clear();
        listed.clear();
        {
            std::lock_guard<std::mutex> lk(lock_);
            for (auto it = sessions_.begin(); it != sessions_.end();) {
                Session& s = **it;
                if (s.state == kEnded) {
                    relayio::CloseSocket(&s.clientFd);
                    relayio::CloseSocket(&s.deviceFd);
                    it = sessions_.erase(it);
                    --active_;
                    continue;
                }
                // These pointers outlive the lock: Register only appends, and erasing is left to
                // this thread, or to Stop after the thread has ended.
                listed.push_back(&s);
                fds.push_back(pollfd{s.clientFd, POLLIN, 0});
                fds.push_back(pollfd{s.deviceFd, POLLIN, 0});
                ++it;
            }
        }
        // Session i sits at 2i (client) and 2i + 1 (device), so the wake descriptor must come
        // last.
        fds.push_back(pollfd{worker_.WakeFd(), POLLIN, 0});
        // Only input is polled for, so the 10 ms limit is what gets finished connects, blocked
        // sends and handshake timeouts noticed.
        const int r = ::poll(fds.data(), fds.size(), 10);
        if (r < 0) {
            // A failed wait must not leave the sessions waiting for ever: the
            // next round builds the set afresh.
            if (errno != EINTR) DebugTrace("talk relay: poll failed (%d); restarting the round\n", errno);
            continue;
        }
        if (fds.back().revents & POLLIN) {
            relayio::Drain(worker_.WakeFd());
        }
        const uint64_t now = NowMs();
        for (size_t i = 0; i < listed.size(); ++i) {
            Session& s = *listed[i];
            // The operator may lose the right to talk while the talk runs.
            if (now - s.checkedMs >= uint64_t(kCookieRecheckMs)) {
                s.checkedMs = now;
                if (!HostAcceptsCookie(s.cookie, NQEG_COOKIE_TALK)) {
                    DebugTrace("talk relay: device %u: its operator's cookie no longer admits the talk\n", s.deviceId);
                    s.SetState(kEnded);
                    continue;
                }
            }
            Service(s, &fds[2 * i].revents, &fds[2 * i + 1].revents);
            if (s.state != kEnded) Write(s);
        }
    }
}

// ---- stop ------------------------------------------------------------------------------------
void TalkRelay::Stop() {
    // Must come first: Loop uses sessions without the lock, and clearing the list during a round
    // would leave it with dangling pointers.
    worker_.Stop();
    std::lock_guard<std::mutex> lk(lock_);
    for (auto& s : sessions_) {
        relayio::CloseSocket(&s->clientFd);
        relayio::CloseSocket(&s->deviceFd);
    }
    sessions_.clear();
    active_ = 0;
}

}  // namespace nqeg
