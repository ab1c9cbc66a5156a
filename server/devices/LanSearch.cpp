// Sections: probe and reply / NQBroadcast / DeviceSearch
#include "server/devices/LanSearch.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/net/winsock.h"

// ---- probe and reply --------------------------------------------------------------------

void BuildSearchProbe(const std::string& address, uint8_t out[kSearchProbeSize]) {
    // The caller passes an uninitialised stack buffer, so it is zeroed first; bytes that no line
    // below sets go out as 0.
    std::memset(out, 0, kSearchProbeSize);
    std::memcpy(out, kSearchMakerWord, sizeof kSearchMakerWord - 1);
    out[12] = 2;
    // snprintf cuts the address to the field and ends it with a NUL; the longest dotted address
    // has 15 characters.
    std::snprintf(reinterpret_cast<char*>(out + kProbeAddressOffset), kProbeAddressSize, "%s", address.c_str());
    out[kSearchProbeSize - 1] = 1;
}

std::string MacText(const NetParam& r) {
    char text[20];
    // Six pairs and five colons make 17 characters plus the NUL. The fixed width and upper case
    // matter because DeviceSearch uses this text as its map key.
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", r.mac[0], r.mac[1], r.mac[2], r.mac[3], r.mac[4],
                  r.mac[5]);
    return text;
}

// ---- NQBroadcast -------------------------------------------------------------------------

namespace {
sockaddr_in Target(const char* address) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kSearchPort);
    inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

// recv cuts a longer datagram to this size and drops the rest.
constexpr size_t kMaxDatagram = 1024;
constexpr int kReceiveBuffer = 20480;
constexpr size_t kMaxSockets = 64;
}  // namespace

NQBroadcast::Options NQBroadcast::DefaultOptions(const std::string& probe) {
    Options o;
    if (probe.empty()) {
        o.targets = {Target("224.111.111.1"), Target("255.255.255.255")};
        // The addresses are fetched when OpenSockets runs, not when the options are built.
        o.localAddresses = [] { return kdx::net::LocalIPv4Addresses(false); };
    } else {
        // Tests on one machine: the simulated stations answer on a loopback
        // address, which only the loopback reaches.
        o.targets = {Target(probe.c_str())};
        o.localAddresses = [] { return std::vector<std::string>{"127.0.0.1"}; };
    }
    return o;
}

NQBroadcast::NQBroadcast(Options options, ReplyHandler handler)
    : options_(std::move(options)), handler_(std::move(handler)) {}

NQBroadcast::~NQBroadcast() { Stop(); }

bool NQBroadcast::Start() {
    // A thread that ended at its time limit is still joinable, so another search on this object
    // needs Stop first.
    if (thread_.joinable()) return true;
    // Cleared before the thread exists; otherwise Search could still see the flag of an earlier
    // Stop and end at once.
    stop_.store(false);
    try {
        thread_ = std::thread([this] { Search(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void NQBroadcast::Stop() {
    stop_.store(true);
    // The join comes before the closes because Search polls copied descriptors without the lock,
    // and a closed number could be reused under it. It may wait out a poll of 500 ms. The reply
    // handler must not call Stop, as a thread cannot join itself.
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> g(lock_);
    for (Socket& s : sockets_) ::close(s.fd);
    sockets_.clear();
}

size_t NQBroadcast::SocketCount() const {
    std::lock_guard<std::mutex> g(lock_);
    return sockets_.size();
}

void NQBroadcast::OpenSockets() {
    const std::vector<std::string> addresses =
        options_.localAddresses ? options_.localAddresses() : std::vector<std::string>();
    std::lock_guard<std::mutex> g(lock_);
    for (const std::string& text : addresses) {
        in_addr in{};
        if (inet_pton(AF_INET, text.c_str(), &in) != 1) continue;
        const uint32_t address = ntohl(in.s_addr);
        bool have = false;
        // Sockets already open keep their address, so a repeated call or a duplicate in the list
        // adds no second socket.
        for (const Socket& s : sockets_) have = have || s.address == address;
        if (have || sockets_.size() >= kMaxSockets) continue;
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        const int rcv = kReceiveBuffer, on = 1;
        // The port stays 0, so bind picks a free one, and stations answer to that port.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr = in;
        if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv) != 0 ||
            ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            continue;
        }
        sockets_.push_back({fd, address});
    }
}

void NQBroadcast::Search() {
    OpenSockets();
    std::vector<Socket> sockets;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Works on a copy so that the lock is not held while sending and polling; sockets opened
        // later are not part of this run.
        sockets = sockets_;
    }
    for (const Socket& s : sockets) {
        in_addr in{htonl(s.address)};
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &in, text, sizeof text);
        uint8_t probe[kSearchProbeSize];
        // The probe carries the address of the socket it leaves from, so each socket needs its
        // own.
        BuildSearchProbe(text, probe);
        for (size_t i = 0; i < options_.targets.size(); ++i) {
            // With two targets and the default gap, a socket pauses once for 50 ms, between its
            // two probes.
            if (i > 0) std::this_thread::sleep_for(options_.targetGap);
            const sockaddr_in& t = options_.targets[i];
            // A probe that cannot be sent (no route for broadcast) is not an error of the search.
            (void)::sendto(s.fd, probe, sizeof probe, 0, reinterpret_cast<const sockaddr*>(&t), sizeof t);
        }
    }
    const bool limited = options_.timeLimit.count() > 0;
    // The time starts after the last probe, so sending does not use it up. It is checked once per
    // round, so a search can overrun by about one poll wait.
    const auto until = std::chrono::steady_clock::now() + options_.timeLimit;
    while (!stop_.load() && (!limited || std::chrono::steady_clock::now() < until)) {
        std::vector<pollfd> fds;
        for (const Socket& s : sockets) fds.push_back({s.fd, POLLIN, 0});
        // Without sockets a sleep stands in for the poll, which keeps the loop from spinning; the
        // comma expression then yields 0, the same as a timeout.
        const int n = fds.empty() ? (std::this_thread::sleep_for(std::chrono::milliseconds(500)), 0)
                                  : ::poll(fds.data(), fds.size(), 500);
        if (n <= 0) {
            if (handler_) handler_(nullptr, 0);
        } else {
            for (const pollfd& p : fds) {
                if (!(p.revents & POLLIN)) continue;
                uint8_t datagram[kMaxDatagram];
                // Reads even without a handler, because a datagram left in the queue would make
                // the next poll return at once. An empty datagram is not reported.
                const ssize_t got = ::recv(p.fd, datagram, sizeof datagram, 0);
                if (!handler_) continue;
                if (got < 0)
                    handler_(nullptr, 0);
                else if (got > 0)
                    handler_(datagram, static_cast<size_t>(got));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// ---- DeviceSearch -----------------------------------------------------------------------------

DeviceSearch::~DeviceSearch() { Stop(); }

bool DeviceSearch::Start(NQBroadcast::Options options) {
    std::lock_guard<std::mutex> g(searchLock_);
    if (search_) {
        // Stop joins the old search thread before the results are emptied, so no late reply of the
        // old search lands in the new list. Holding searchLock_ meanwhile cannot deadlock with
        // OnSearchReply, which takes resultsLock_ alone.
        search_->Stop();
        search_.reset();
    }
    {
        std::lock_guard<std::mutex> r(resultsLock_);
        results_.clear();
    }
    search_ =
        std::make_unique<NQBroadcast>(std::move(options), [this](const uint8_t* d, size_t n) { OnSearchReply(d, n); });
    if (search_->Start()) return true;
    search_.reset();
    return false;
}

void DeviceSearch::Stop() {
    std::lock_guard<std::mutex> g(searchLock_);
    // The results stay readable after a stop; the next Start empties them.
    if (search_) search_->Stop();
    search_.reset();
}

std::vector<NetParam> DeviceSearch::Results() const {
    std::lock_guard<std::mutex> g(resultsLock_);
    std::vector<NetParam> out;
    out.reserve(results_.size());
    // The map is ordered by its key, so the replies come out sorted by MAC text, not by arrival.
    for (const auto& [mac, reply] : results_) out.push_back(reply);
    return out;
}

void DeviceSearch::OnSearchReply(const uint8_t* datagram, size_t length) {
    // A reply shorter than the record would be read past its end.
    if (!datagram || length < sizeof(NetParam)) return;
    NetParam reply;
    // Copied because the byte buffer need not be aligned for a NetParam; bytes beyond the record
    // are ignored.
    std::memcpy(&reply, datagram, sizeof reply);
    std::lock_guard<std::mutex> g(resultsLock_);
    // emplace leaves an existing entry alone, so a station that answers both probes stays listed
    // once, with its first reply.
    results_.emplace(MacText(reply), reply);
}
