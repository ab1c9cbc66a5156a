// Sections: TLS context / run and stop / accept loop /
//           dispatch loop
#include "egserver/ServerCore.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <openssl/err.h>

#include "common/thread/JThread.h"
#include "platform/base/paths.h"
#include "egserver/HostBridge.h"
#include "egserver/HttpRequest.h"
#include "egserver/SharedRoutines.h"
#include "egserver/relay/KeyQuery.h"
#include "egserver/relay/PlainRequest.h"
#include "egserver/relay/RelayCookie.h"
#include "egserver/relay/SourceManager.h"
#include "egserver/relay/TalkRelay.h"

namespace nqeg {

class ServiceThread : public JThread {
public:
    explicit ServiceThread(std::function<void()> body) : body_(std::move(body)) {}
    ~ServiceThread() override { Stop(); }

protected:
    int Thread() override {
        ThreadStarted();
        // The loops catch what one connection throws; this is the last resort.
        try {
            body_();
        } catch (const std::exception& e) {
            DebugTrace("listener thread ended: %s\n", e.what());
        }
        return 0;
    }

private:
    std::function<void()> body_;
};

namespace {

uint64_t NowMs() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void Poke(int fd) {
    uint64_t one = 1;
    ssize_t r = ::write(fd, &one, sizeof one);
    (void)r;
}

void Drain(int fd) {
    uint64_t v;
    while (::read(fd, &v, sizeof v) > 0) {}
}

// "Data\name" beside the program; the folder's case is not significant.
std::string DataFile(const char* name) {
    const std::string dir = kdx::ProgramDir();
    struct stat st;
    for (const char* folder : {"Data", "data", "DATA"}) {
        std::string d = dir + folder;
        if (::stat(d.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return d + "/" + name;
    }
    return dir + "Data/" + name;
}

bool ParseBindAddress(const char* text, in_addr* out) {
    if (!text[0]) {
        out->s_addr = htonl(INADDR_ANY);
        return true;
    }
    return ::inet_pton(AF_INET, text, out) == 1;
}

ServerCore* gCore = nullptr;

constexpr char kTls12Ciphers[] =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
    "DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384:DHE-RSA-CHACHA20-POLY1305";

// Connections the listener may hold at once: what the open-file limit
// leaves beside the rest of the process.
size_t ConnectionBudget(size_t spare) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 65536;
    const size_t soft = size_t(limit.rlim_cur);
    return soft > spare + 64 ? soft - spare : 64;
}

// The cores this process may run on (its affinity, which `taskset` or a
// service manager may have narrowed): more handshake threads than those
// only take turns on them.
unsigned UsableCores() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
    return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace

ServerCore* Core() { return gCore; }

// Called by the exports only (NQEGLibSetup / NQEGLibClose).
void SetCore(ServerCore* core) { gCore = core; }

ServerCore::ServerCore() = default;

ServerCore::~ServerCore() {
    if (running_) Stop();
    if (udpFd_ >= 0) ::close(udpFd_);
    if (tls_) SSL_CTX_free(tls_);
}

// ---- TLS context ----------------------------------------------------------------------
bool ServerCore::InitServerTls() {
    if (tls_ && tlsReady_) return true;
    if (!tls_) {
        tls_ = SSL_CTX_new(TLS_server_method());
        if (!tls_) return false;
        SSL_CTX_set_min_proto_version(tls_, TLS1_2_VERSION);
        // TLS 1.2 offers forward-secret AEAD suites only (the intermediate
        // list of current server guidance: no CBC, no SHA-1 MAC); TLS 1.3
        // keeps OpenSSL's own suites, all of that kind.
        SSL_CTX_set_cipher_list(tls_, kTls12Ciphers);
        SSL_CTX_set_options(tls_, SSL_OP_CIPHER_SERVER_PREFERENCE);
        SSL_CTX_set_verify(tls_, SSL_VERIFY_NONE, nullptr);
        SSL_CTX_set_mode(tls_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        // A returning client resumes with a TLS 1.3 ticket (still with a
        // fresh ECDHE exchange, so forward secrecy holds) and skips the
        // certificate and its signature. One ticket per handshake, not
        // OpenSSL's two: a client keeps only the newest. It leaves at the
        // handshake's end, in a segment of its own: that segment is also
        // the prompt acknowledgement of the client's Finished, without
        // which a client that leaves Nagle's algorithm on holds its request
        // back for the peer's delayed acknowledgement (40 ms).
        SSL_CTX_set_num_tickets(tls_, 1);
        // The dispatcher reads a peer's records whole segments at a time
        // (the client's Finished and its request come in one), not a
        // record's header and then its body; the sessions read without it
        // (see Advance).
        SSL_CTX_set_read_ahead(tls_, 1);
    }
    const std::string cert = DataFile("server.crt");
    const std::string key = DataFile("server.key");
    ERR_clear_error();
    tlsReady_ = SSL_CTX_use_certificate_file(tls_, cert.c_str(), SSL_FILETYPE_PEM) == 1 &&
                SSL_CTX_use_certificate_chain_file(tls_, cert.c_str()) == 1 &&
                SSL_CTX_use_PrivateKey_file(tls_, key.c_str(), SSL_FILETYPE_PEM) == 1 &&
                SSL_CTX_check_private_key(tls_) == 1;
    if (!tlsReady_) {
        DebugTrace("listener certificate %s or key %s not usable\n", cert.c_str(), key.c_str());
        ERR_clear_error();
    }
    return tlsReady_;
}

// ---- run and stop ----------------------------------------------------------------------
int ServerCore::Run(const NQEGServerConfig& config) {
    if (running_) return NQEG_ERR_RUNNING;
    try {
        return RunSteps(config);
    } catch (const std::exception& e) {
        DebugTrace("listener start failed: %s\n", e.what());
        Teardown();
        return NQEG_ERR_LISTEN;
    }
}

int ServerCore::RunSteps(const NQEGServerConfig& config) {
    // Without a certificate every handshake would fail; refuse to listen.
    if (!InitServerTls()) return NQEG_ERR_TLS;
    config_ = config;
    config_.bindAddress[sizeof config_.bindAddress - 1] = '\0';
    SetNotifyWindow(config_.notifyWindow);
    idleMs_ = idleMsWanted_.load();
    clients_ = std::make_unique<ClientManager>(10, idleMs_);
    addresses_ = std::make_shared<AddressTable>(size_t(perAddressWanted_.load()), ConnectionBudget(kSpareDescriptors));
    sources_ = std::make_unique<SourceManager>();
    plainMode_ = plainWanted_.load();
    RequestMutex();

    in_addr bindAddr{};
    if (!ParseBindAddress(config_.bindAddress, &bindAddr)) {
        Teardown();
        return NQEG_ERR_UDP;
    }
    if (udpFd_ < 0) {
        udpFd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int one = 1;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr = bindAddr;
        if (udpFd_ < 0 || ::setsockopt(udpFd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0 ||
            ::bind(udpFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            if (udpFd_ >= 0) ::close(udpFd_);
            udpFd_ = -1;
            Teardown();
            return NQEG_ERR_UDP;
        }
    }

    // The plain-mode services exist before the first connection can need them.
    keyQuery_ = std::make_unique<KeyQuery>();
    if (!keyQuery_->Start()) {
        Teardown();
        return NQEG_ERR_KEYQUERY;
    }
    talk_ = std::make_unique<TalkRelay>();
    if (!talk_->Start()) {
        Teardown();
        return NQEG_ERR_TALK;
    }

    // The listening socket is ready before any dispatcher polls it. It does
    // not block: every dispatcher is woken by a new connection, and those
    // that lose the race to accept it must not wait for the next one.
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int one = 1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr = bindAddr;
    a.sin_port = htons(uint16_t(config_.listenPort & 0xFFFF));
    // Every accepted connection inherits the sessions' send buffer and
    // Nagle's algorithm off from the listening socket: no system calls of
    // its own for them.
    const int sendBuffer = kSendBufferBytes;
    if (listenFd_ < 0 || ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::setsockopt(listenFd_, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer) != 0 ||
        ::setsockopt(listenFd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0 ||
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 100) != 0) {
        DebugTrace("listener on %s:%d could not be opened\n", config_.bindAddress, config_.listenPort & 0xFFFF);
        Teardown();
        return NQEG_ERR_LISTEN;
    }

    // Each dispatcher accepts for itself and keeps what it accepted through
    // the handshake and the first request: no hand-over (and no thread
    // woken) between accept and handshake.
    const unsigned shards = std::clamp(UsableCores(), 1u, kMaxDispatchers);
    for (unsigned i = 0; i < shards; ++i) {
        auto d = std::make_unique<Dispatcher>();
        d->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        Dispatcher* raw = d.get();
        d->thread = std::make_unique<ServiceThread>([this, raw] { DispatchLoop(*raw); });
        dispatchers_.push_back(std::move(d));
        if (raw->wake < 0 || raw->thread->Start() != 0) {
            Teardown();
            return NQEG_ERR_DISPATCH;
        }
    }
    if (plainMode_) DebugTrace("plain mode on: relay services answer plain-text connections\n");
    postsOpen_ = true;
    running_ = true;
    return NQEG_OK;
}

void ServerCore::PostEvent(const char* text) {
    // Counted before the flag is read, and the stop closes before it counts
    // (both sequentially consistent): a post either is counted and waited
    // for, or sees the posts closed.
    postsUnderWay_.fetch_add(1);
    struct Done {
        std::atomic<int>& n;
        ~Done() {
            if (n.fetch_sub(1) == 1) n.notify_all();
        }
    } done{postsUnderWay_};
    if (postsOpen_) clients_->PostEvent(text);
}

int ServerCore::Stop() {
    if (!running_) return NQEG_ERR_RUNNING;
    Teardown();
    return NQEG_OK;
}

void ServerCore::Teardown() {
    postsOpen_ = false;
    for (int n = postsUnderWay_.load(); n != 0; n = postsUnderWay_.load()) postsUnderWay_.wait(n);
    if (talk_) talk_->Stop();
    for (auto& d : dispatchers_) {
        d->thread->RequestStop();
        if (d->wake >= 0) Poke(d->wake);
        d->thread->Join();
        if (d->wake >= 0) ::close(d->wake);
        // What the dispatcher still held closes with it.
    }
    dispatchers_.clear();
    if (listenFd_ >= 0) ::close(listenFd_), listenFd_ = -1;
    if (keyQuery_) keyQuery_->Stop();
    if (clients_) clients_->DisconnectAll();
    // The sessions have let their sources go; the sources can follow.
    if (sources_) sources_->RemoveAll();
    if (clients_) {
        clients_->DestroyAll();
        clients_.reset();
    }
    talk_.reset();
    keyQuery_.reset();
    sources_.reset();
    running_ = false;
}

// ---- accept ---------------------------------------------------------------------------
// Takes the connections waiting on the listening socket (a few at a time, so
// that the dispatcher's own connections are not starved) into pending.
// False when out of descriptors: the caller stops accepting for a while.
bool ServerCore::AcceptSome(std::vector<PendingConnection>& pending) {
    for (int taken = 0; taken < kAcceptBatch; ++taken) {
        sockaddr_in peer{};
        socklen_t peerLen = sizeof peer;
        const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &peerLen, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return errno != EMFILE && errno != ENFILE;
        AddressSlot slot = addresses_->TryTake(ntohl(peer.sin_addr.s_addr));
        if (!slot.Held()) {
            ::close(fd);
            const uint64_t now = NowMs();
            uint64_t last = lastRefusalLogMs_.load();
            if (now - last >= 1000 && lastRefusalLogMs_.compare_exchange_strong(last, now)) {
                char text[INET_ADDRSTRLEN] = "?";
                ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
                DebugTrace("connection from %s refused: %zu from there or %zu in all already\n", text,
                           addresses_->Count(ntohl(peer.sin_addr.s_addr)), addresses_->Total());
            }
            continue;
        }
        SSL* ssl = SSL_new(tls_);
        if (!ssl || SSL_set_fd(ssl, fd) != 1) {
            if (ssl) SSL_free(ssl);
            ::close(fd);
            continue;
        }
        SSL_set_accept_state(ssl);
        PendingConnection pc;
        pc.conn = Connection(fd, ssl, Connection::NonBlocking{});
        pc.conn.SetPeer(peer);
        pc.conn.HoldSlot(std::move(slot));
        pc.heldUntilMs = NowMs() + 3 * uint64_t(std::min(idleMs_, kFirstRequestMs));
        StartClock(pc);
        pending.push_back(std::move(pc));
    }
    return true;
}

// ---- lines of connections closed before their first request --------------------------------
namespace {
// A peer may open and drop connections as fast as it likes: the log takes a
// few lines of them a second, and then how many it left out.
class DropLineBudget {
public:
    static constexpr unsigned kPerSecond = 20;
    // True when one more such line may be written now.
    bool Take() {
        std::lock_guard<std::mutex> g(lock_);
        WriteLeftOut(NowMs() / 1000);
        if (written_ == kPerSecond) {
            ++left_;
            return false;
        }
        ++written_;
        return true;
    }
    // Once a second has passed, the count of lines it left out.
    void Flush() {
        if (left_.load(std::memory_order_relaxed) == 0) return;
        std::lock_guard<std::mutex> g(lock_);
        WriteLeftOut(NowMs() / 1000);
    }

private:
    void WriteLeftOut(uint64_t second) {
        if (second == second_) return;
        if (const unsigned n = left_.exchange(0))
            DebugTrace("%u more connections closed before their first request\n", n);
        second_ = second;
        written_ = 0;
    }
    std::mutex lock_;
    uint64_t second_ = 0;
    unsigned written_ = 0;
    std::atomic<unsigned> left_{0};
};
DropLineBudget& DropLines() {
    static DropLineBudget budget;
    return budget;
}
}  // namespace

// ---- dispatch loop ---------------------------------------------------------------------------
void ServerCore::StartClock(PendingConnection& p) const {
    const uint64_t now = NowMs();
    const auto ms = uint64_t(std::min(idleMs_, kFirstRequestMs));
    p.deadlineMs = now + ms;
    p.lastChanceMs = std::min(now + 2 * ms, p.heldUntilMs);
}

void ServerCore::TraceDrop(PendingConnection& p, const char* why) {
    if (!DropLines().Take()) return;
    uint32_t address = 0;
    uint16_t port = 0;
    char text[INET_ADDRSTRLEN] = "?";
    if (p.conn.Peer(&address, &port)) {
        const in_addr a{htonl(address)};
        ::inet_ntop(AF_INET, &a, text, sizeof text);
    }
    DebugTrace("connection from %s:%u closed before its first request: %s (%s, %zu bytes of a request)\n", text,
               unsigned(port), why, p.handshaken || p.plain ? "after the handshake" : "in the handshake",
               p.bytes.size());
}

namespace {
// True when the peer has sent something the dispatcher has not read yet (or
// closed): the wait is then the server's, not the peer's.
bool PeerBytesWaiting(int fd) {
    pollfd one{fd, POLLIN, 0};
    return ::poll(&one, 1, 0) > 0;
}

bool StartsWith(const std::string& s, std::string_view prefix) {
    return s.size() >= prefix.size() && std::string_view(s).substr(0, prefix.size()) == prefix;
}

// Plain-mode requests (device commands, key queries, RTSP) have no place on
// the TLS listener; they are closed without a reply.
bool IsPlainModeRequest(const std::string& s) {
    for (std::string_view k : {"CMD", "SYSTEM", "DESCRIBE", "OPTION"})
        if (StartsWith(s, k)) return true;
    return false;
}
}  // namespace

bool ServerCore::Advance(PendingConnection& p) {
    if (!p.decided) {
        // A TLS client opens with a handshake record (0x16); in the plain
        // mode anything else is plain text.
        p.decided = true;
        if (plainMode_) {
            unsigned char first;
            const ssize_t n = ::recv(p.conn.Fd(), &first, 1, MSG_PEEK);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return false;
            if (n < 0) {
                p.decided = false;
                return true;
            }
            if (first != 0x16) {
                p.plain = true;
                p.conn.DropTls();
            }
        }
    }
    if (p.plain) return AdvancePlain(p);
    if (!p.handshaken) {
        int r = p.conn.HandshakeStep();
        if (r < 0) {
            TraceDrop(p, "handshake failed");
            return false;
        }
        if (r == 0) return true;
        p.handshaken = true;
        // The first request's time starts now: the handshake had its own.
        StartClock(p);
    }
    char chunk[4096];
    for (;;) {
        int n = p.conn.Read(chunk, sizeof chunk, 0);
        if (n == kIoTimeout) return true;  // nothing more for now
        if (n <= 0) return false;
        p.bytes.append(chunk, size_t(n));
        // A plain-mode request closes the connection once its first line is
        // whole, unless "HTTP/1.1" makes it one of the action API (an
        // "OPTIONS" request line is answered 405 there).
        if (IsPlainModeRequest(p.bytes) && p.bytes.find("HTTP/1.1") == std::string::npos) {
            if (p.bytes.find('\n') != std::string::npos || p.bytes.size() > kMaxHeaderBytes) {
                TraceDrop(p, "a plain-mode request inside TLS");
                return false;
            }
            continue;
        }
        const bool http = p.bytes.find("HTTP/1.1") != std::string::npos || StartsWith(p.bytes, "GET ") ||
                          StartsWith(p.bytes, "POST ");
        // An action request goes on as soon as its head is whole or known
        // to be wrong (its session answers it with the refusal); a head
        // with bare line feeds never waits for a blank line of CR LF.
        const bool whole = http ? ParseHead(p.bytes, p.scan).state != HeadFrame::kIncomplete
                                : p.bytes.find("\r\n\r\n") != std::string::npos;
        const bool overLimit = p.bytes.size() > kMaxHeaderBytes;
        if (!whole && !overLimit) continue;
        int protocol = -1;
        if (http)
            protocol = kProtocolHttp;
        else if (p.bytes.find("event_notify_subscribe") != std::string::npos)
            protocol = kProtocolEvent;
        if (protocol < 0 || overLimit) {
            // An HTTP session answers an over-long header with its error.
            if (protocol != kProtocolHttp) {
                TraceDrop(p, overLimit ? "head too long" : "not a request of this listener");
                return false;
            }
        }
        // The sessions wait on the socket itself (the parking lot, their
        // polls), which would not show records already read ahead into the
        // TLS layer; what this thread read ahead is read from there first.
        if (SSL* ssl = p.conn.Ssl()) SSL_set_read_ahead(ssl, 0);
        clients_->CreateClient(std::move(p.conn), std::move(p.bytes), protocol);
        return false;
    }
}

bool ServerCore::AdvancePlain(PendingConnection& p) {
    char chunk[2048];
    for (;;) {
        const int n = p.conn.Read(chunk, sizeof chunk, 0);
        if (n == kIoTimeout) return true;
        if (n <= 0) return false;
        p.bytes.append(chunk, size_t(n));
        const PlainRoute route = ClassifyPlainRequest(p.bytes);
        if (route == PlainRoute::kWait) {
            if (p.bytes.size() > kMaxPlainRequest) {
                TraceDrop(p, "plain request too long");
                return false;
            }
            continue;
        }
        switch (route) {
        case PlainRoute::kRtsp: clients_->CreateClient(std::move(p.conn), std::move(p.bytes), kProtocolRtsp); break;
        case PlainRoute::kTalk: {
            const int fd = p.conn.Release();
            if (talk_->Register(fd, p.bytes) != TalkRelay::kTaken) ::close(fd);
            break;
        }
        case PlainRoute::kControl: {
            const int fd = p.conn.Release();
            if (sources_->ForwardControl(fd, p.bytes) != 0) ::close(fd);
            break;
        }
        case PlainRoute::kKeyQuery: {
            const int fd = p.conn.Release();
            if (!keyQuery_->Queue(fd, p.bytes)) ::close(fd);
            break;
        }
        case PlainRoute::kAlive: {
            // The answer goes out on this connection, which then closes.
            const std::string name = AliveSessionName(p.bytes);
            if (!name.empty() && HostAcceptsCookie(CookieLine(p.bytes), NQEG_COOKIE_VIDEO))
                if (clients_->SendAlive(name, p.conn.Fd()) == 0) p.conn.LingerClose(1000, 4096);
            break;
        }
        default: break;
        }
        return false;
    }
}

// The pending connections and the poll set keep their storage from one wake
// to the next: a wake costs no allocation, whatever it finds.
void ServerCore::DispatchLoop(Dispatcher& d) {
    std::vector<PendingConnection> pending;
    std::vector<pollfd> fds;
    uint64_t acceptPausedUntil = 0;  // out of descriptors: let others close some
    // Keeps the entries of pending for which keep(entry, index) holds, in
    // their order, without moving the others' storage.
    auto compact = [&pending](auto keep) {
        size_t to = 0;
        for (size_t i = 0; i < pending.size(); ++i) {
            if (!keep(pending[i], i)) continue;
            if (to != i) pending[to] = std::move(pending[i]);
            ++to;
        }
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(to), pending.end());
    };
    while (!d.thread->StopRequested()) {
        const uint64_t now = NowMs();
        uint64_t nextDeadline = now + 1000;
        DropLines().Flush();
        compact([&](PendingConnection& pc, size_t) {
            if (now >= pc.deadlineMs) {
                // Bytes that arrived while this thread was busy (or off the
                // core) are read before the connection is judged.
                if (now < pc.lastChanceMs && PeerBytesWaiting(pc.conn.Fd())) {
                    nextDeadline = std::min(nextDeadline, now + 100);
                    return true;
                }
                TraceDrop(pc, "too slow");
                return false;
            }
            nextDeadline = std::min(nextDeadline, pc.deadlineMs);
            return true;
        });

        const bool accepting = now >= acceptPausedUntil;
        if (!accepting) nextDeadline = std::min(nextDeadline, acceptPausedUntil);
        fds.clear();
        fds.push_back(pollfd{d.wake, POLLIN, 0});
        fds.push_back(pollfd{accepting ? listenFd_ : -1, POLLIN, 0});
        for (auto& pc : pending) {
            short ev = (!pc.handshaken && pc.conn.WantWrite()) ? POLLOUT : POLLIN;
            fds.push_back(pollfd{pc.conn.Fd(), ev, 0});
        }
        const int wait = int(std::min<uint64_t>(nextDeadline - now, 1000));
        int r = ::poll(fds.data(), fds.size(), wait);
        if (r <= 0) continue;
        if (fds[0].revents & POLLIN) Drain(d.wake);
        compact([&](PendingConnection& pc, size_t i) {
            if (fds[i + 2].revents == 0) return true;
            try {
                return Advance(pc);
            } catch (const std::exception& e) {
                DebugTrace("connection dropped: %s\n", e.what());
            }
            return false;
        });
        // Newcomers join after the others had their turn; their handshake is
        // read when the next poll finds it there.
        if (fds[1].revents & POLLIN) {
            try {
                if (!AcceptSome(pending)) acceptPausedUntil = NowMs() + 100;
            } catch (const std::exception& e) {
                DebugTrace("accept failed: %s\n", e.what());
            }
        }
    }
}

}  // namespace nqeg
