/*
 * Runs the listener and the connection threads. Start opens the socket and the stop event and
 * launches AcceptLoop, which passes each accepted connection to StartSession; that either refuses
 * it with 421 or starts a RunSession thread and enters its Slot in m_sessions. A thread marks its
 * slot finished at its very end, and Reap or ReleaseSource then takes the slot out and joins it.
 * Settings are copied, changed and swapped, so a running connection keeps the snapshot it began
 * with. Stop takes things down in a fixed order: flag, stop event, accept thread, connection
 * threads, descriptors.
 */
#include "platform/ftp/src/server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/base/paths.h"

namespace kdx::ftp {

namespace {
// Set at the start of the accept thread and of each connection thread; Start and Stop read it to
// refuse calls made from inside the callback.
thread_local bool t_libraryThread = false;

// Gives the address in host byte order, so Start converts it back with htonl. A host name is
// looked up for IPv4 only, and the first address found is used.
bool resolveListenAddress(const std::string& host, uint32_t* out) {
    if (host.empty()) {
        *out = INADDR_ANY;
        return true;
    }
    in_addr a{};
    if (inet_pton(AF_INET, host.c_str(), &a) == 1) {
        *out = ntohl(a.s_addr);
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
    *out = ntohl(reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(list);
    return true;
}
}  // namespace

FtpServer::FtpServer(FtpUploadCallback callback) : m_callback(callback), m_settings(std::make_shared<Settings>()) {}

FtpServer::~FtpServer() { Stop(); }

bool FtpServer::OnLibraryThread() { return t_libraryThread; }

void FtpServer::Notify(uint32_t peer, int event, int* value, char* name) {
    // Read once into a local, so that a SetCallback(nullptr) on another thread cannot come between
    // the test and the call.
    const FtpUploadCallback cb = m_callback;
    if (cb && !m_stopping) cb(peer, event, value, name);
}

void FtpServer::Report(const std::string& text) {
    char line[FTP_NAME_BUFFER];
    std::snprintf(line, sizeof line, "%s", text.c_str());
    int value = 0;
    // Not held back by m_stopping as Notify is: that flag stays set after a Stop until the next
    // Start has its socket, and a Start that fails before then must still be heard.
    const FtpUploadCallback cb = m_callback;
    if (cb) cb(0, FTP_EVENT_ERROR, &value, line);
}

// ---- settings ---------------------------------------------------------------------------------
std::shared_ptr<const Settings> FtpServer::settings() {
    std::lock_guard lock(m_settingsMutex);
    return m_settings;
}

void FtpServer::UpdateSettings(const std::function<void(Settings&)>& change) {
    std::lock_guard lock(m_settingsMutex);
    // Connections read the current object without the lock, so it is replaced and not changed in
    // place. The change function runs under m_settingsMutex and must not call settings() or
    // UpdateSettings itself.
    auto next = std::make_shared<Settings>(*m_settings);
    change(*next);
    m_settings = std::move(next);
}

void FtpServer::SetAccount(std::string user, std::string password) {
    UpdateSettings([&](Settings& s) {
        s.user = std::move(user);
        s.password = std::move(password);
    });
}

bool FtpServer::SetCertificate(const char* certFile, const char* keyFile) {
    if (!certFile || !*certFile || !keyFile || !*keyFile) {
        UpdateSettings([](Settings& s) { s.tls.reset(); });
        return true;
    }
    std::string error;
    // The files are loaded before the settings are touched: a failure leaves the context in use as
    // it was.
    auto ctx = MakeTlsContext(kdx::MapPathA(certFile), kdx::MapPathA(keyFile), &error);
    if (!ctx) {
        Report("TLS not set up: " + error);
        return false;
    }
    UpdateSettings([&](Settings& s) { s.tls = std::move(ctx); });
    return true;
}

void FtpServer::SetLimits(long long maxFileBytes, int maxFilesPerConnection) {
    // A value of zero or less leaves its limit alone, so SetLimits(0, 50) changes only the number
    // of files.
    UpdateSettings([&](Settings& s) {
        if (maxFileBytes > 0) s.maxFileBytes = maxFileBytes;
        if (maxFilesPerConnection > 0) s.maxFilesPerConnection = maxFilesPerConnection;
    });
}

// ---- start and stop ---------------------------------------------------------------------------
bool FtpServer::Start(const std::string& host, int port) {
    if (OnLibraryThread()) {
        Report("FTP_StartServer cannot be called from the callback (a stop may be waiting for it); ignored");
        return false;
    }
    std::lock_guard run(m_runMutex);
    // A joinable thread means the service is already running; only Stop makes it startable again.
    if (m_acceptThread.joinable()) return false;
    if (port < 1 || port > 65535) {
        Report("cannot listen: port " + std::to_string(port) + " is out of range");
        return false;
    }
    uint32_t address = 0;
    if (!resolveListenAddress(host, &address)) {
        Report("cannot listen: the address " + host + " is not known");
        return false;
    }
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const int one = 1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (!fd.valid() || setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd.get(), 64) != 0) {
        // Saved at once, because building the message may change errno. The chain above stops at
        // the first call that fails, so the value belongs to that call.
        const int err = errno;
        std::string text = "cannot listen on " + (host.empty() ? std::string("*") : host) + ":" + std::to_string(port) +
                           ": " + std::strerror(err);
        if (err == EACCES && port < 1024)
            text +=
                " (ports below 1024 need privileges: choose a port above 1023, or lower the sysctl "
                "net.ipv4.ip_unprivileged_port_start)";
        Report(text);
        return false;
    }
    UniqueFd stop(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop.valid()) {
        Report(std::string("cannot listen: no stop event: ") + std::strerror(errno));
        return false;
    }
    // All three must be in place before the thread starts, since AcceptLoop and the sessions read
    // them without m_runMutex.
    m_listen = std::move(fd);
    m_stopFd = std::move(stop);
    m_stopping = false;
    try {
        m_acceptThread = std::thread([this] { AcceptLoop(); });
    } catch (const std::exception& e) {
        Report(std::string("cannot listen: no accept thread: ") + e.what());
        m_listen.Reset();
        m_stopFd.Reset();
        return false;
    }
    return true;
}

void FtpServer::Stop() {
    if (OnLibraryThread()) {
        Report("FTP_StopServer and FTP_Cleanup cannot be called from the callback (they wait for it); ignored");
        return;
    }
    std::lock_guard run(m_runMutex);
    if (!m_acceptThread.joinable()) return;
    // Set before the event is raised, so that threads woken by it no longer start a callback
    // through Notify.
    m_stopping = true;
    const uint64_t one = 1;
    if (write(m_stopFd.get(), &one, sizeof one) != sizeof one) {
        // An eventfd write fails only when the counter is full, which still wakes every poll.
    }
    // The accept thread goes first: once it has ended no new slot can appear, and Reap(true) sees
    // every connection. The descriptors are closed last because the sessions still poll the stop
    // event until they end.
    m_acceptThread.join();
    Reap(true);
    m_listen.Reset();
    m_stopFd.Reset();
}

// ---- connections ----------------------------------------------------------------------------------
void FtpServer::AcceptLoop() {
    t_libraryThread = true;
    BlockSigpipeInThisThread();
    for (;;) {
        pollfd fds[2] = {{m_listen.get(), POLLIN, 0}, {m_stopFd.get(), POLLIN, 0}};
        // The one-second limit lets Reap run on a quiet listener too. If poll fails, revents keep
        // their initial zeros and the loop goes round again.
        const int n = poll(fds, 2, 1000);
        if (fds[1].revents & POLLIN) return;
        Reap(false);
        if (n <= 0 || !(fds[0].revents & POLLIN)) continue;
        sockaddr_in a{};
        socklen_t len = sizeof a;
        UniqueFd fd(accept4(m_listen.get(), reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.valid()) {
            if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED) continue;
            Report(std::string("cannot accept a connection: ") + std::strerror(errno));
            // Out of descriptors: give the connections time to end instead of spinning.
            WaitFor(-1, 0, m_stopFd.get(), Clock::now() + std::chrono::milliseconds(200));
            continue;
        }
        StartSession(std::move(fd), ntohl(a.sin_addr.s_addr));
    }
}

void FtpServer::StartSession(UniqueFd fd, uint32_t peer) {
    std::shared_ptr<const Settings> snapshot = settings();
    std::string refusal;
    {
        std::lock_guard lock(m_sessionsMutex);
        // Ended connections that wait for their release count towards neither limit.
        int live = 0, fromPeer = 0;
        for (const auto& [number, slot] : m_sessions) {
            if (slot->finished) continue;
            ++live;
            fromPeer += slot->peer == peer ? 1 : 0;
        }
        if (live >= kMaxSessions)
            refusal = std::to_string(kMaxSessions) + " connections are open";
        else if (fromPeer >= kMaxSessionsPerAddress)
            refusal = std::to_string(kMaxSessionsPerAddress) + " connections from this address are open";
        if (refusal.empty()) {
            // Numbers wrap from INT32_MAX to 1 and skip those still in the table: if 1 is taken
            // after the wrap, 2 is tried next.
            int number = m_nextNumber;
            while (m_sessions.count(number)) number = number == INT32_MAX ? 1 : number + 1;
            m_nextNumber = number == INT32_MAX ? 1 : number + 1;
            auto slot = std::make_unique<Slot>();
            slot->peer = peer;
            Slot* raw = slot.get();
            try {
                // The thread may run, and even end, before its slot is in the table. The raw
                // pointer stays good because moving the unique_ptr does not move the Slot, and
                // ReleaseSource waits on the lock until the entry is there.
                slot->thread =
                    std::thread(&FtpServer::RunSession, this, raw, number, std::move(fd), peer, std::move(snapshot));
            } catch (const std::exception& e) {
                refusal = std::string("no thread for it: ") + e.what();
            }
            if (refusal.empty()) {
                m_sessions.emplace(number, std::move(slot));
                return;
            }
        }
    }
    // The callback runs without the table's lock.
    static const char kBusy[] = "421 Too many connections, try again later.\r\n";
    // When the thread could not be started, the descriptor may already have been moved away, hence
    // the test. The send is a single attempt that does not wait, as it runs on the accept thread.
    if (fd.valid()) (void)send(fd.get(), kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    int value = 421;
    char line[FTP_NAME_BUFFER];
    std::snprintf(line, sizeof line, "%s: connection refused: %s", PeerText(peer).c_str(), refusal.c_str());
    Notify(peer, FTP_EVENT_ERROR, &value, line);
}

void FtpServer::RunSession(Slot* slot, int number, UniqueFd fd, uint32_t peer,
                           std::shared_ptr<const Settings> settings) {
    t_libraryThread = true;
    BlockSigpipeInThisThread();
    {
        // The inner block destroys the session, and its control connection with it, before the
        // caller hears that the source is closed.
        FtpSession session(*this, std::move(settings), std::move(fd), peer);
        session.Run();
    }
    int value = number;
    char name[FTP_NAME_BUFFER] = "";
    Notify(peer, FTP_EVENT_SOURCE_CLOSED, &value, name);
    // Must come after the notification: a callback that hands the number back at once then finds
    // the slot unfinished and only marks it, instead of making this thread join itself.
    slot->finished = true;
}

void FtpServer::ReleaseSource(int number) {
    std::unique_ptr<Slot> done;
    {
        std::lock_guard lock(m_sessionsMutex);
        auto it = m_sessions.find(number);
        if (it == m_sessions.end()) return;
        if (!it->second->finished) {
            it->second->released = true;  // freed by the accept thread once it has ended
            return;
        }
        done = std::move(it->second);
        m_sessions.erase(it);
    }
    done->thread.join();
}

void FtpServer::Reap(bool all) {
    std::vector<std::unique_ptr<Slot>> done;
    {
        std::lock_guard lock(m_sessionsMutex);
        size_t unreleased = 0;
        // With 70 ended slots that nobody released, the loop below takes the six lowest numbers
        // and leaves 64.
        for (const auto& [number, slot] : m_sessions) unreleased += slot->finished && !slot->released ? 1 : 0;
        for (auto it = m_sessions.begin(); it != m_sessions.end();) {
            Slot& s = *it->second;
            bool take = all || (s.finished && s.released);
            // Oldest first, when the caller does not hand numbers back.
            if (!take && s.finished && unreleased > kMaxUnreleased) {
                take = true;
                --unreleased;
            }
            if (take) {
                done.push_back(std::move(it->second));
                it = m_sessions.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined without the lock, because a thread still in its callback may need m_sessionsMutex in
    // ReleaseSource to get to its end.
    for (auto& slot : done) slot->thread.join();
}

}  // namespace kdx::ftp
