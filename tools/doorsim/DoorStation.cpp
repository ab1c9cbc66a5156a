// Door-station simulator: state, lifecycle and the text-protocol services.
// The HTTP side is in HttpService.cpp.
//
// Sections: helpers / lifecycle / state access / text protocol: dispatch,
// alarm centre, card service, log service, keep-door-open
#include "tools/doorsim/DoorStation.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <thread>

#include <poll.h>

#include "egserver/device/Base64.h"
#include "egserver/device/CardWire.h"
#include "egserver/device/MctpProtocol.h"
#include "egserver/device/StationSecrets.h"
#include "tools/doorsim/StationImpl.h"

namespace doorsim {

namespace wire = kdx::cardwire;

// ---- helpers -------------------------------------------------------------------------
namespace {
// Both are shared by all stations of the process: the limit applies to their connections taken
// together, not to each station.
std::atomic<int> g_connectionLimit{256};
std::atomic<int> g_connections{0};
}  // namespace

// Zero and negative limits become 1, so one connection can still be served.
void SetConnectionLimit(int limit) { g_connectionLimit = limit > 0 ? limit : 1; }

std::string DecodeStd(const std::string& b64) {
    std::string out;
    kdx::device::Base64DecodeText(b64.c_str(), kdx::device::kStdBase64Alphabet, &out, 4096);
    return out;
}

// True when the whole time passed, false when the station is stopping. wait_for returns the
// predicate's value, so callers can use the result directly to decide whether to go on.
bool Station::Impl::Pause(int ms) {
    std::unique_lock<std::mutex> g(stopLock);
    return !stopCv.wait_for(g, std::chrono::milliseconds(ms), [&] { return stopping.load(); });
}

// Takes lock itself, and the mutex is not recursive, so call it before taking lock. A name seen
// for the first time starts at 0 and becomes 1.
void Station::Impl::Bump(const std::string& name) {
    std::lock_guard<std::mutex> g(lock);
    ++counters[name];
}

// ---- lifecycle ---------------------------------------------------------------------------
Station::Station(StationConfig config) : config_(std::move(config)), impl_(std::make_unique<Impl>(this)) {}

// The accept thread and the workers use this object through raw pointers, so they must be joined
// before its members go away.
Station::~Station() { Stop(); }

// Starts all listeners or none: if one cannot be opened, Stop closes the others and the result is
// false. A station that is already running is stopped first, so its connections end.
bool Station::Start(int mctpPort, int httpPort, int tlsPort) {
    Stop();
    // TLS writes to a peer that hung up raise SIGPIPE; the connection's own
    // error is enough.
    std::signal(SIGPIPE, SIG_IGN);
    // Stop leaves the flag set. It must be cleared before the accept thread starts, or that thread
    // would leave its loop at once.
    impl_->stopping = false;
    // Made on the first start and kept after that, so a station that goes down and comes back
    // still presents the same certificate.
    if (!impl_->certs.primary && !impl_->certs.Make()) return false;
    impl_->mctpListen = ListenOn(config_.bindAddress, mctpPort, &mctpPort_);
    impl_->httpListen = ListenOn(config_.bindAddress, httpPort, &httpPort_);
    tlsPort_ = 0;
    if (config_.tlsControl) impl_->tlsListen = ListenOn(config_.bindAddress, tlsPort, &tlsPort_);
    bool fixedOk = true;
    if (config_.fixedServicePorts)
        for (int port : {8081, 8082}) {
            int bound = 0;
            // A failed listener is stored too, as a negative number; Stop skips those when
            // closing.
            impl_->fixedListen.push_back(ListenOn(config_.bindAddress, port, &bound));
            fixedOk = fixedOk && impl_->fixedListen.back() >= 0;
        }
    if (impl_->mctpListen < 0 || impl_->httpListen < 0 || (config_.tlsControl && impl_->tlsListen < 0) || !fixedOk) {
        Stop();
        return false;
    }
    // Started last, because AcceptLoop reads the listener descriptors without a lock and builds
    // its poll list from them once.
    impl_->acceptThread = std::thread([this] { impl_->AcceptLoop(); });
    return true;
}

// The order matters. The accept thread is joined first, so no new connection or worker can appear;
// then the links are shut and their workers joined; the listeners are closed last, when nobody
// polls them. Calling it again, or before a start, does nothing harmful: there is no thread to
// join and the descriptors are -1.
void Station::Stop() {
    impl_->stopping = true;
    impl_->stopCv.notify_all();
    if (impl_->acceptThread.joinable()) impl_->acceptThread.join();
    std::vector<Impl::Worker> workers;
    {
        std::lock_guard<std::mutex> g(impl_->connLock);
        for (auto& c : impl_->conns) c->conn->Shutdown();
        // The workers are taken out so that they can be joined without connLock. Each one locks it
        // at its end to set done, so joining while holding it would deadlock.
        workers.swap(impl_->workers);
    }
    for (auto& w : workers) w.thread.join();
    {
        std::lock_guard<std::mutex> g(impl_->connLock);
        impl_->conns.clear();
    }
    // Set back to -1 so that a second Stop does not close a descriptor number the system has given
    // to something else by then.
    for (int* fd : {&impl_->mctpListen, &impl_->httpListen, &impl_->tlsListen})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    for (int fd : impl_->fixedListen)
        if (fd >= 0) ::close(fd);
    impl_->fixedListen.clear();
}

void Station::Impl::AcceptLoop() {
    std::vector<pollfd> fds{{mctpListen, POLLIN, 0}, {httpListen, POLLIN, 0}};
    if (tlsListen >= 0) fds.push_back({tlsListen, POLLIN, 0});
    for (int fd : fixedListen) fds.push_back({fd, POLLIN, 0});
    while (!stopping) {
        ReapWorkers();
        // The 100 ms limit lets the loop see a stop and join ended workers even when nobody
        // connects.
        if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
        for (const pollfd& p : fds)
            if (p.revents & POLLIN) {
                const int fd = AcceptWithin(p.fd, 0);
                // The listener decides the service. Connections on the fixed ports match neither
                // the HTTP nor the TLS listener and so get the text protocol, like those on
                // mctpListen.
                if (fd >= 0)
                    Serve(fd, p.fd == httpListen  ? Service::kHttp
                              : p.fd == tlsListen ? Service::kTlsControl
                                                  : Service::kMctp);
            }
    }
}

// Runs on the accept thread and owns fd from here: each refusal closes it, otherwise it goes to
// the link's Conn. A refused client gets no reply, just a closed connection.
void Station::Impl::Serve(int fd, Service service) {
    if (owner->faults_.refuseConnections) {
        ::close(fd);
        return;
    }
    // fetch_add returns the count before this connection. With a limit of 2, the third one sees 2,
    // takes its own count back and is closed. A served connection is counted until its worker
    // ends.
    if (g_connections.fetch_add(1) >= g_connectionLimit.load()) {
        --g_connections;
        ::close(fd);
        return;
    }
    auto link = std::make_shared<Link>();
    std::lock_guard<std::mutex> g(connLock);
    // A stop may have begun since the connection was accepted. Then no worker is started, and the
    // count taken above is given back.
    if (stopping) {
        --g_connections;
        ::close(fd);
        return;
    }
    link->service = service;
    SSL* ssl = nullptr;
    // The HTTP port speaks TLS only if the configuration says https, the control port does so in
    // each case, and the plain text-protocol ports never do.
    if ((service == Service::kHttp && owner->config_.https) || service == Service::kTlsControl) {
        // The certificate is picked for each connection, so switching the fault affects
        // connections accepted afterwards and leaves open ones as they are.
        ssl = SSL_new(owner->faults_.otherCertificate ? certs.other : certs.primary);
        if (ssl) {
            SSL_set_fd(ssl, fd);
            // Makes this end the TLS server; the handshake then takes place within the first read
            // or write on the connection, which is on the worker thread.
            SSL_set_accept_state(ssl);
        }
    }
    link->conn = std::make_unique<Conn>(fd, ssl);
    conns.push_back(link);
    // The thread holds its own shared pointer to the link, so the link stays valid for it even
    // after it is dropped from conns.
    workers.push_back({link, std::thread([this, link] {
                           if (link->service == Service::kHttp)
                               ServeHttp(*link);
                           else
                               ServeMctp(*link);
                           link->conn->Shutdown();
                           std::lock_guard<std::mutex> g2(connLock);
                           // Set as the last step, after the service has returned and the link is
                           // shut. From here on ReapWorkers may forget the link and join this
                           // thread, and the alarm functions skip it.
                           link->done = true;
                           --g_connections;
                       })});
}

// Joins the threads of connections that ended and forgets the connections.
void Station::Impl::ReapWorkers() {
    // Ended workers are moved here under connLock and joined after it is released. They must be
    // joined before this vector goes away, since destroying a joinable std::thread ends the
    // process.
    std::vector<Worker> ended;
    {
        std::lock_guard<std::mutex> g(connLock);
        auto done = [](const std::shared_ptr<Link>& l) { return l->done; };
        conns.erase(std::remove_if(conns.begin(), conns.end(), done), conns.end());
        for (auto it = workers.begin(); it != workers.end();)
            if (it->link->done) {
                ended.push_back(std::move(*it));
                it = workers.erase(it);
            } else {
                ++it;
            }
    }
    for (auto& w : ended) w.thread.join();
}

// ---- state access ----------------------------------------------------------------------
std::string Station::CertificateSha256() const {
    // Follows the fault as it is now, so it gives the hash that the next TLS connection will
    // present.
    return faults_.otherCertificate ? impl_->certs.otherSha256 : impl_->certs.primarySha256;
}
void Station::AddCard(const PERSONEL_UNIT& p) {
    std::lock_guard<std::mutex> g(impl_->lock);
    impl_->cards.push_back(p);
}
std::vector<PERSONEL_UNIT> Station::Cards() const {
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->cards;
}
std::vector<std::vector<uint8_t>> Station::ReceivedCardRecords() const {
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->cardRecords;
}
std::vector<std::vector<uint8_t>> Station::ReceivedSchedules() const {
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->schedules;
}
// Builds a new string and swaps the pointer instead of changing the stored one. A LogService
// exchange that holds the old pointer goes on reading unchanged records. The encoding is done
// before lock is taken.
void Station::AddTcpLogs(uint32_t date, uint32_t index, const std::vector<TcpLogRecord>& records) {
    std::string wire;
    wire.resize(records.size() * kdx::logwire::kRecord);
    for (size_t i = 0; i < records.size(); ++i)
        kdx::logwire::EncodeRecord(records[i], reinterpret_cast<uint8_t*>(wire.data()) + i * kdx::logwire::kRecord);
    std::lock_guard<std::mutex> g(impl_->lock);
    auto& day = impl_->tcpLogs[{date, index}];
    // The day's earlier records go in front, so their offsets stay the same: adding 3 records to a
    // day of 2 puts the new ones at positions 2 to 4. A client that resumes at an offset relies on
    // this.
    if (day) wire.insert(0, *day);
    day = std::make_shared<const std::string>(std::move(wire));
}
std::vector<std::vector<uint32_t>> Station::LogRequests() const {
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->logRequests;
}
std::string Station::KeepDoorText() const {
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->keepDoor;
}
void Station::SetKeepDoorText(const std::string& text) {
    std::lock_guard<std::mutex> g(impl_->lock);
    impl_->keepDoor = text;
}
std::vector<int> Station::DoorControls() const {
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->doorControls;
}
int Station::AlarmOutput(int channel) const {
    std::lock_guard<std::mutex> g(impl_->lock);
    auto it = impl_->alarmOutputs.find(channel);
    // -1 means that the channel was never set, as distinct from a state of 0.
    return it == impl_->alarmOutputs.end() ? -1 : it->second;
}
UploadAddress Station::UploadTarget() const {
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->uploadTarget;
}
void Station::Impl::SetAlarmOutput(int channel, int state) {
    std::lock_guard<std::mutex> g(lock);
    alarmOutputs[channel] = state;
}
// Only queues the text; the AlarmCenter loop of each subscribed link writes it out. The result is
// therefore the number of links it was queued on, not of clients that received it. connLock is
// taken before outLock, and code that needs both must keep this order.
int Station::PushAlarmText(const std::string& text) {
    std::lock_guard<std::mutex> g(impl_->connLock);
    int n = 0;
    for (auto& c : impl_->conns) {
        if (c->done || !c->alarmSubscriber) continue;
        std::lock_guard<std::mutex> q(c->outLock);
        c->out.push_back(text);
        ++n;
    }
    return n;
}
int Station::AlarmSubscribers() const {
    std::lock_guard<std::mutex> g(impl_->connLock);
    int n = 0;
    for (auto& c : impl_->conns) n += (!c->done && c->alarmSubscriber) ? 1 : 0;
    return n;
}
std::vector<std::string> Station::TalkCommands() const {
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->talkCommands;
}
std::string Station::TalkReceived() const {
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->talkReceived;
}
int Station::Counter(const std::string& name) const {
    std::lock_guard<std::mutex> g(impl_->lock);
    auto it = impl_->counters.find(name);
    // A name that was never counted reads as 0, so a caller cannot tell a misspelt name from an
    // event that did not happen.
    return it == impl_->counters.end() ? 0 : it->second;
}

// ---- text protocol: dispatch -----------------------------------------------------------
namespace {
// Reads the first block: up to "END\n" (or "END\r\n"; a "ZENTU" block
// up to its second line end), at most 4 KB.
bool ReadFirstBlock(Conn& c, std::string* block) {
    block->clear();
    char ch;
    int lineEnds = 0;
    while (block->size() < 4096) {
        // Read one byte at a time so that nothing behind the block is taken from the connection. A
        // card record or an encoded body may follow at once, and the service reads it with
        // ReadExact.
        if (c.ReadSome(&ch, 1) != 1) return false;
        *block += ch;
        // An alarm-out command has no END line: "ZENTU CMD=ALARMOUT STATE=1\r\nCHANNEL=2\r\n" is
        // complete at its second line feed. For other blocks the prefix test fails and reading
        // goes on to END.
        if (ch == '\n' && ++lineEnds == 2 && block->rfind("ZENTU ", 0) == 0) return true;
        if (block->size() >= 4 && block->compare(block->size() - 4, 4, "END\n") == 0) return true;
        if (block->size() >= 5 && block->compare(block->size() - 5, 5, "END\r\n") == 0) return true;
    }
    // 4096 bytes without an ending count as a failure, like a closed link, and the caller drops
    // the connection without a reply.
    return false;
}

std::vector<std::string> AtFields(const std::string& block) {
    // Second line, split at "@".
    std::vector<std::string> out;
    size_t a = block.find('\n');
    if (a == std::string::npos) return out;
    size_t b = block.find('\n', a + 1);
    std::string line = block.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    size_t pos = 0;
    // A second line that does not begin with "@" gives no fields, which callers treat like missing
    // ones.
    if (line.empty() || line[0] != '@') return out;
    pos = 1;
    for (;;) {
        size_t at = line.find('@', pos);
        if (at == std::string::npos) {
            // The closing "@" adds no empty field, but empty ones between two signs are kept so
            // that positions hold: "@a@@c@" gives "a", "" and "c".
            if (pos < line.size()) out.push_back(line.substr(pos));
            break;
        }
        out.push_back(line.substr(pos, at - pos));
        pos = at + 1;
    }
    return out;
}
}  // namespace

// The first block's opening words choose the service, and that service then owns the connection
// until it returns. Returning ends the link, and an unknown command gets no reply. Keep-door and
// alarm-out commands come first because they are taken on the TLS port as well and ask for no
// account.
void Station::Impl::ServeMctp(Link& link) {
    Conn& c = *link.conn;
    std::string block;
    if (!ReadFirstBlock(c, &block)) return;
    if (block.rfind("CMD:KEEP_CONTROL", 0) == 0) return KeepControl(c, block);
    if (block.rfind("ZENTU CMD=ALARMOUT ", 0) == 0) return AlarmOutText(c, block);
    // Of the commands below, the TLS port serves just the door control; on the plain ports
    // "CMD:CONTROL " matches nothing and the link is closed.
    if (link.service == Service::kTlsControl) {
        if (block.rfind("CMD:CONTROL ", 0) == 0) return DoorControl(c, block);
        return;
    }
    if (block.rfind("CMD:TALK", 0) == 0 || block.rfind("CMD:BROADCAST", 0) == 0) return Talk(c, block);
    auto f = AtFields(block);
    // The station's accounts serve all its services alike: the stream
    // account or the web account may log in to each.
    const StationConfig& cfg = owner->config_;
    const std::string user = f.size() >= 2 ? DecodeStd(f[0]) : "", password = f.size() >= 2 ? DecodeStd(f[1]) : "";
    // The field count is tested again here. With fewer than two fields, user and password are
    // empty strings, and these would otherwise match an account configured as empty.
    bool credentials = f.size() >= 2 && ((user == cfg.user && password == cfg.password) ||
                                         (user == cfg.webUser && password == cfg.webPassword));
    if (block.rfind("CMD:ALARMCENTER", 0) == 0) return AlarmCenter(link, credentials);
    if (block.rfind("CMD:RECORD_SERVER_URL", 0) == 0) return RecordServerUrl(c, f, credentials);
    // The third field tells what is being set: 2 is a schedule, other values are a card, and a
    // missing field counts as 0. The kind passed for GET_CARD has no effect.
    if (block.rfind("CMD:AUTH_USERNAME SET_CARD", 0) == 0)
        return CardService(c, credentials, true, f.size() >= 3 ? std::atoi(f[2].c_str()) : 0);
    if (block.rfind("CMD:AUTH_USERNAME GET_CARD", 0) == 0) return CardService(c, credentials, false, 1);
    if (block.rfind("CMD:AUTH_USERNAME LOG", 0) == 0) return LogService(c, credentials);
}

// Sends a reply, honouring the slow, drop and truncate faults. False when
// the connection should end.
bool Station::Impl::Reply(Conn& c, const std::string& text) {
    Faults& f = owner->faults_;
    // The delay comes first and can be combined with the other faults. A stop during it ends the
    // connection without a reply.
    if (f.slowMs > 0 && !Pause(f.slowMs)) return false;
    if (f.dropMidReply) {
        c.WriteAll(text.data(), text.size() / 2);
        return false;
    }
    // Sends the same half as the drop fault, but then keeps the link open and silent for 8 seconds
    // or until a stop, so the client meets a stalled reply and not a closed link. If both faults
    // are set, drop wins.
    if (f.truncated) {
        c.WriteAll(text.data(), text.size() / 2);
        Pause(8000);
        return false;
    }
    return c.WriteAll(text);
}

// ---- text protocol: talk ------------------------------------------------------------------
// Answers the talk or broadcast command ("@channel@format@0@"), sends the station's own
// talk bytes and keeps what the peer sends until it closes.
void Station::Impl::Talk(Conn& c, const std::string& first) {
    const bool broadcast = first.rfind("CMD:BROADCAST", 0) == 0;
    Bump(broadcast ? "broadcast" : "talk");
    {
        std::lock_guard<std::mutex> g(lock);
        talkCommands.push_back(first);
    }
    auto f = AtFields(first);
    const std::string channel = f.empty() ? "0" : f[0];
    const bool accept = owner->config_.talkAccept;
    // The reply repeats the channel asked for, 0 if none came, and then says whether talk is
    // accepted. On channel 2 with talkCodec 3 an accepted talk is answered "@2@1@3@"; with
    // talkCodec 0 it is "@2@1@". A broadcast gets its own third field back instead of the codec.
    std::string values = "@" + channel + "@" + (accept ? "1" : "0") + "@";
    if (broadcast)
        values += (f.size() > 2 ? f[2] : "0") + "@";
    else if (owner->config_.talkCodec)
        values += std::to_string(owner->config_.talkCodec) + "@";
    const std::string name = broadcast ? "CMD:BROADCAST" : "CMD:TALK";
    // A refused talk still gets its reply, with 0 in the second place, and the connection then
    // ends.
    if (!Reply(c, name + " MCTP/1.0 SC\n" + values + "\n") || !accept) return;
    // The station's own side starts once the peer has taken its reply.
    if (!owner->config_.talkAudio.empty() && !Pause(100)) return;
    const std::string& audio = owner->config_.talkAudio;
    // Sent in pieces so that a stop is noticed between them: 1300 bytes go out as 512, 512 and
    // 276. Nothing is read from the peer until all of it is sent.
    for (size_t pos = 0; pos < audio.size() && !stopping; pos += 512)
        if (!c.WriteAll(audio.data() + pos, std::min<size_t>(512, audio.size() - pos))) return;
    char buf[4096];
    while (!stopping) {
        if (!c.Readable(20)) continue;
        const int n = c.ReadSome(buf, sizeof buf);
        if (n <= 0) return;
        std::lock_guard<std::mutex> g(lock);
        // The size is tested before appending, so the text can pass 4 MiB by part of one read.
        // Later bytes are still read, so the peer is not held up, but they are dropped.
        if (talkReceived.size() < (4u << 20)) talkReceived.append(buf, static_cast<size_t>(n));
    }
}

// ---- text protocol: alarm centre ------------------------------------------------------
void Station::Impl::AlarmCenter(Link& link, bool credentials) {
    Conn& c = *link.conn;
    Bump("alarm_login");
    // A garbled login reply never opens a subscription: the client drops that
    // link, and alarms queued on it would be lost to whoever waits for them.
    const bool garbled = owner->faults_.malformed;
    std::string reply = garbled       ? std::string("CMD:HELLO MCTP/1.0 SC\n@1\nEND\n")
                        : credentials ? std::string("CMD:ALARMCENTER MCTP/1.0 SC\n@1\nEND\n")
                                      : std::string("CMD:ALARMCENTER MCTP/1.0 SC\n@0\nEND\n");
    if (!Reply(c, reply) || !credentials || garbled) return;
    {
        // PushAlarmText reads this flag under connLock. It is set after the reply has been
        // written, so no alarm can reach the client ahead of its login reply.
        std::lock_guard<std::mutex> g(connLock);
        link.alarmSubscriber = true;
    }
    std::string in;
    while (!stopping) {
        std::deque<std::string> out;
        {
            std::lock_guard<std::mutex> q(link.outLock);
            // Taken out in one swap, so a client that reads slowly holds up just this worker and
            // not a PushAlarmText waiting for outLock.
            out.swap(link.out);
        }
        for (auto& t : out)
            if (!c.WriteAll(t)) return;
        // Waits briefly for input and then goes round again, which is also how newly queued alarms
        // and a stop are noticed.
        if (!c.Readable(20)) continue;
        char buf[1024];
        int n = c.ReadSome(buf, sizeof buf);
        if (n <= 0) return;
        in.append(buf, static_cast<size_t>(n));
        size_t pos;
        while ((pos = in.find("END\n")) != std::string::npos) {
            // If the words are absent, find gives npos, which is larger than pos, and the block is
            // dropped unanswered. Each complete block that holds them gets one ALIVE reply, even
            // if several arrive in one read.
            if (in.find("CMD:ALARMCENTER") < pos) {
                Bump("alarm_keepalive");
                if (!c.WriteAll(std::string("CMD:ALIVE MCTP/1.0 SC\nEND\n"))) return;
            }
            in.erase(0, pos + 4);
        }
        // What is left has no END in it; a peer that sends more than 8 KB without one is
        // disconnected.
        if (in.size() > 8192) return;
    }
}

// ---- text protocol: card service --------------------------------------------------------
void Station::Impl::CardService(Conn& c, bool credentials, bool set, int kind) {
    Bump(set ? "setcard_login" : "getcard_login");
    const int version = owner->config_.cardVersion;  // one value for the whole exchange
    // Wrong credentials give 0. With right ones the configured loginResult is sent, so a test can
    // make the station answer a good login with another code.
    int result = credentials ? owner->config_.loginResult : 0;
    std::string word = set ? "SET_CARD" : "GET_CARD";
    std::string reply = owner->faults_.malformed ? "CMD:NOPE " + word + "/1.0 SC\n@1@1@\nEND\n"
                                                 : "CMD:AUTH_USERNAME " + word + "/1.0 SC\n@" + std::to_string(result) +
                                                       "@" + std::to_string(version) + "@\nEND\n";
    // Reading the card list, the truncate fault cuts the records instead.
    bool sent = !set && owner->faults_.truncated ? c.WriteAll(reply) : Reply(c, reply);
    // Results 0 and 5 end the exchange after the reply; with other codes the station goes on to
    // the records. The malformed fault spoils the reply text but does not stop the exchange here.
    if (!sent || result == 0 || result == 5) return;
    const size_t size = version == 1 ? wire::kCardRecordV1 : wire::kCardRecordV0;
    // Handled before the version is checked, because a schedule record has one size whatever the
    // card version.
    if (set && kind == 2) {
        std::vector<uint8_t> rec(wire::kScheduleRecord);
        if (!c.ReadExact(rec.data(), rec.size())) return;
        std::lock_guard<std::mutex> g(lock);
        // Called with lock held, and before rec is moved into the list of received schedules.
        TakeSchedule(rec);
        schedules.push_back(std::move(rec));
        return;
    }
    if (version != 0 && version != 1) return;
    std::vector<uint8_t> rec(size);
    // A get, too, begins with a record from the client. Its content is not looked at, but it must
    // be read, and the buffer is then reused for the records sent back.
    if (!c.ReadExact(rec.data(), rec.size())) return;
    if (set) {
        PERSONEL_UNIT p{};
        wire::DecodeCard(rec.data(), version, &p);
        uint32_t op = wire::ReadU32(rec.data());
        std::lock_guard<std::mutex> g(lock);
        cardRecords.push_back(rec);
        // Stored cards with the same number go first, so setting a card replaces it instead of
        // adding a second one. For operation 2 this erase is the whole removal. The raw record is
        // kept above in either case.
        std::erase_if(cards, [&](const PERSONEL_UNIT& q) { return std::strcmp(q.CardNum, p.CardNum) == 0; });
        if (op != 2) cards.push_back(p);  // operation 2 removes the card
        return;
    }
    // Cards() takes lock itself and returns a copy, so the count and the records sent agree even
    // if cards change meanwhile.
    std::vector<PERSONEL_UNIT> list = owner->Cards();
    uint32_t count = static_cast<uint32_t>(list.size());
    // Announces more records than will follow: with 3 cards the client is told 1003, receives 3
    // and then sees the link end.
    if (owner->faults_.lieCounts) count += 1000;
    uint8_t head[4];
    wire::WriteU32(head, count);
    if (!c.WriteAll(head, 4)) return;
    for (size_t i = 0; i < list.size(); ++i) {
        wire::EncodeCard(list[i], 0, version, rec.data());
        const std::string number = WireCardNumber(list[i].CardNum);
        // Replaces the number field written by EncodeCard with the form from WireCardNumber. The
        // field is cleared first, so a shorter number is padded with zeros; one of 24 or more
        // characters fills it with no terminating zero.
        std::memset(rec.data() + wire::kCardNumOff, 0, 24);
        std::memcpy(rec.data() + wire::kCardNumOff, number.data(), number.size() < 24 ? number.size() : 24);
        // Cuts the last record in half after the earlier ones have gone out whole. With no cards
        // there is nothing to cut.
        if (owner->faults_.truncated && i + 1 == list.size()) {
            c.WriteAll(rec.data(), rec.size() / 2);
            return;
        }
        if (!c.WriteAll(rec.data(), rec.size())) return;
    }
}

// ---- text protocol: log service ------------------------------------------------------------
void Station::Impl::LogService(Conn& c, bool credentials) {
    Bump("log_login");
    std::string reply = owner->faults_.malformed ? std::string("CMD:WHAT LOG/1.0 SC\n@1@0@\nEND\n")
                        : credentials            ? std::string("CMD:AUTH_USERNAME LOG/1.0 SC\n@1@0@\nEND\n")
                                                 : std::string("CMD:AUTH_USERNAME LOG/1.0 SC\n@0@0@\nEND\n");
    // The drop and truncate faults act on the record batches below.
    if (!c.WriteAll(reply) || !credentials) return;
    std::map<std::pair<uint32_t, uint32_t>, std::shared_ptr<const std::string>> days;
    {
        std::lock_guard<std::mutex> g(lock);
        // Copies the pointers, not the records. The list of days and their sizes then stay fixed
        // for the whole exchange, even if AddTcpLogs runs in between.
        days = tcpLogs;
    }
    uint8_t entry[12];
    // With no days, one zeroed entry with the last-entry mark in byte 8 is sent, so the client
    // still finds an end to the list.
    if (days.empty()) {
        std::memset(entry, 0, sizeof entry);
        entry[8] = 1;
        c.WriteAll(entry, sizeof entry);
        return;
    }
    size_t i = 0;
    for (auto& [key, recs] : days) {
        std::memset(entry, 0, sizeof entry);
        wire::WriteU32(entry, key.first);
        wire::WriteU32(entry + 4, key.second);
        // Byte 8 marks the last entry: for three days the entries carry 0, 0 and 1.
        entry[8] = ++i == days.size() ? 1 : 0;
        if (!c.WriteAll(entry, sizeof entry)) return;
    }
    // The client has to ask for the days in the order listed, one request each. The date and index
    // in a request are recorded for the test but do not select the day; just the offset is used.
    for (auto& [key, wireRecs] : days) {
        const std::string& recs = *wireRecs;
        const size_t count = recs.size() / kdx::logwire::kRecord;
        uint8_t req[12];
        if (!c.ReadExact(req, sizeof req)) return;
        uint32_t offset = wire::ReadU32(req + 8);
        {
            std::lock_guard<std::mutex> g(lock);
            logRequests.push_back({wire::ReadU32(req), wire::ReadU32(req + 4), offset});
        }
        // The offset counts bytes and is turned into whole records: 96 means that two are skipped.
        // An offset past the end is cut to the count, which leaves nothing to send.
        size_t from = offset / 48;
        if (from > count) from = count;
        size_t left = count - from;
        bool first = true;
        // Runs at least once, so a day with nothing left is still answered with a header of count
        // 0 and the last mark. 2500 records go out as 1000, 1000 and 500, with the mark in byte 4
        // set on the third header.
        do {
            size_t n = left < 1000 ? left : 1000;
            uint8_t head[8] = {};
            wire::WriteU32(head, static_cast<uint32_t>(owner->faults_.lieCounts ? n + 1000 : n));
            head[4] = left == n ? 1 : 0;
            if (!c.WriteAll(head, sizeof head)) return;
            const char* batch = recs.data() + from * kdx::logwire::kRecord;
            // Acts on the first batch of a day that has records left. With n = 10, 5 * 48 + 17 =
            // 257 bytes are sent: five whole records and the start of a sixth.
            if (first && (owner->faults_.dropMidReply || owner->faults_.truncated) && n > 0) {
                // Half the batch and a piece of a record, then the link ends.
                c.WriteAll(batch, (n / 2) * 48 + 17);
                if (owner->faults_.truncated) Pause(8000);
                return;
            }
            if (!c.WriteAll(batch, n * kdx::logwire::kRecord)) return;
            // The header promised 1000 records more than were sent, so the link ends here and the
            // client is left waiting for the rest.
            if (owner->faults_.lieCounts) return;
            from += n;
            left -= n;
            first = false;
        } while (left > 0);
    }
}

// ---- text protocol: keep-door-open ---------------------------------------------------------
void Station::Impl::KeepControl(Conn& c, const std::string& first) {
    // The command sits on one line ending in "END\r\n".
    std::string block = first;
    // ReadFirstBlock also stops at a bare "END\n", so reading goes on until the CRLF form is
    // there. Often it is there already and nothing more is read.
    while (block.find("END\r\n") == std::string::npos) {
        if (block.size() > 4096) return;
        char ch;
        if (c.ReadSome(&ch, 1) != 1) return;
        block += ch;
    }
    Bump("keep_control");
    // The keep-door text uses this alphabet in both directions, unlike the account fields, which
    // DecodeStd reads with the standard one.
    const char* alphabet = kdx::station::kOwnBase64Alphabet;
    if (block.find("KEEP_CONTROL GET") != std::string::npos) {
        std::string text = owner->KeepDoorText();
        std::string body = kdx::device::Base64Encode(text.data(), text.size(), alphabet);
        // The malformed fault leaves out the END mark, so the header line runs into the body
        // without its usual close.
        std::string reply = owner->faults_.malformed ? "CMD:KEEP_CONTROL GET MCTP/1.0 SC\r\n" + body
                                                     : "CMD:KEEP_CONTROL GET MCTP/1.0 SC END\r\n" + body;
        Reply(c, reply);
        return;
    }
    size_t at = block.find("@CONTENT_LENGTH=");
    if (at == std::string::npos) return;
    // 16 is the length of "@CONTENT_LENGTH=". strtol stops at the first character that is not a
    // digit, so "@CONTENT_LENGTH=120@" gives 120.
    long len = std::strtol(block.c_str() + at + 16, nullptr, 10);
    // Checked before the buffer is allocated, since the number comes from the peer; a negative
    // length or one above 1 MiB ends the connection.
    if (len < 0 || len > (1 << 20)) return;
    std::string body(static_cast<size_t>(len), '\0');
    if (!c.ReadExact(body.data(), body.size())) return;
    std::string text;
    kdx::device::Base64DecodeText(body.c_str(), alphabet, &text, 1 << 20);
    // Replaces the whole text. A set gets no reply; the connection simply ends.
    owner->SetKeepDoorText(text);
}

// ---- text protocol: door control and alarm output -------------------------------------------
namespace {
// Returns the text between the two marks, so "<action>open door=2</action>" gives "2". A missing
// mark and an empty value both give an empty string, so callers must test for that where it
// matters.
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
    const size_t a = text.find(open);
    if (a == std::string::npos) return {};
    const size_t b = text.find(close, a + open.size());
    return b == std::string::npos ? std::string() : text.substr(a + open.size(), b - a - open.size());
}

std::string ControlReply(int id, const std::string& result, const std::string& extra = {}) {
    return "CMD:CONTROL MCTP/1.0 SC\n<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<response id=\"" +
           std::to_string(id) + "\" type=\"kdx_control\">\r\n<result>" + result + "</result>\r\n" + extra +
           "</response>\r\nEND\r\n";
}

}  // namespace

// The station answers a door control with a challenge; the same connection
// then carries the answer, MD5 of challenge ":" password ":" "2". The
// malformed fault answers the first request with success and no challenge.
void Station::Impl::DoorControl(Conn& c, const std::string& first) {
    Bump("door_control");
    if (owner->faults_.malformed) {
        Reply(c, ControlReply(1, "success"));
        return;
    }
    // Made anew for each connection, so an answer worked out for one does not fit the next.
    const std::string challenge = RandomHex(8);
    if (!Reply(c, ControlReply(1, "unauthorized", "<auth_challenge>" + challenge + "</auth_challenge>\r\n"))) return;
    std::string second;
    // Anything but a second control command on this link ends it without a reply.
    if (!ReadFirstBlock(c, &second) || second.rfind("CMD:CONTROL ", 0) != 0) return;
    const std::string action = Between(second, "<action>open door=", "</action>");
    // The second request must also name the same door as the first. The test for an empty action
    // is needed because two requests without a door would compare as equal.
    const bool right = Between(second, "<algorithm>", "</algorithm>") == "MD5" &&
                       Between(second, "<auth_response>", "</auth_response>") ==
                           Md5Hex(challenge + ":" + owner->config_.password + ":2") &&
                       action == Between(first, "<action>open door=", "</action>") && !action.empty();
    if (right) {
        std::lock_guard<std::mutex> g(lock);
        // Recorded only after a right answer, so DoorControls lists doors that were opened and not
        // mere attempts.
        doorControls.push_back(std::atoi(action.c_str()));
    }
    Reply(c, ControlReply(2, right ? "success" : "failure"));
}

// "ZENTU CMD=ALARMOUT STATE=s\r\nCHANNEL=n\r\n": no account is asked.
void Station::Impl::AlarmOutText(Conn& c, const std::string& block) {
    Bump("alarmout");
    // CHANNEL is looked for together with the line break before it, so it has to begin a line. The
    // numbers 10 and 6 below are the lengths of the two search texts: "STATE=1\r\nCHANNEL=3\r\n"
    // sets output 3 to 1.
    const size_t state = block.find("STATE="), channel = block.find("\r\nCHANNEL=");
    if (owner->faults_.malformed || state == std::string::npos || channel == std::string::npos) {
        Reply(c, "ZENTU/1.0 400 Bad Request\r\n");
        return;
    }
    // SetAlarmOutput takes lock itself, so it must not be held here.
    SetAlarmOutput(std::atoi(block.c_str() + channel + 10), std::atoi(block.c_str() + state + 6));
    Reply(c, "ZENTU/1.0 200 OK\r\n");
}

// ---- text protocol: upload address ---------------------------------------------------------
// "@user@password@host@port@ftpUser@ftpPassword@", the accounts in standard
// base64; taken only with one of the station's accounts.
void Station::Impl::RecordServerUrl(Conn& c, const std::vector<std::string>& f, bool credentials) {
    Bump("record_server_url");
    // Needs all six fields and a host that is not empty. The port may be any text; one that is no
    // number is stored as 0.
    const bool whole = f.size() >= 6 && !f[2].empty();
    if (credentials && whole) {
        std::lock_guard<std::mutex> g(lock);
        // Replaced as a whole under lock, so UploadTarget never sees a new host with an old
        // account. Host and port arrive as plain text, while the two account fields are decoded.
        uploadTarget = {f[2], std::atoi(f[3].c_str()), DecodeStd(f[4]), DecodeStd(f[5])};
    }
    // An incomplete request is answered 400 even if the account is wrong as well; 401 is given
    // just for a complete one.
    Reply(c, std::string("CMD:RECORD_SERVER_URL MCTP/1.0 SC\n") +
                 (!whole        ? "400 Bad Request"
                  : credentials ? "200 OK"
                                : "401 Unauthorized") +
                 "\nEND\n");
}

}  // namespace doorsim
