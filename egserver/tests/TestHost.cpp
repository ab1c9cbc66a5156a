// Sections: callbacks / host set-up and shutdown / the host's window thread /
//           canned answers / raw TLS client / reply helpers
#include "egserver/tests/TestHost.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "egserver/HostBridge.h"
#include "egserver/NQEGOlder.h"
#include "egserver/tests/Subprocess.h"
#include "platform/base/tests/test_util.h"

namespace testhost {
namespace {

// Runs the library under test inside the test process and gives the tests raw TLS connections to
// it. The constructor makes a certificate, registers plain-function thunks that reach the one Host
// through gHost, starts the host thread and then the listener. Callbacks record each call under
// lock_ before they answer it from the canned maps; posted notices pass through queue_ to the host
// thread and end in notices_, where WaitNotice counts them. The thunks use gHost, not Instance(),
// because a callback during construction would otherwise wait on the unfinished static.
std::atomic<Host*> gHost{nullptr};  // set first thing in the constructor

int DataThunk(int value, void* data, int code, int* out) { return gHost.load()->OnData(value, data, code, out); }
int CmdThunk(char* request, char** reply) { return gHost.load()->OnCmd(request, reply); }
// The device-side clients report here; none runs in these tests.
void MessageThunk(int, int, void*, void*) {}

// The record sizes a set action passes, by code, so the test can see the bytes.
size_t RecordSize(int code) {
    // OnData copies this many bytes out of the passed record, so a size here must not exceed what
    // the library passes. Code 14 gives 960, which the tests compare with sizeof(PERSONEL_UNIT). A
    // code that yields 0 is recorded without bytes unless OnData handles it by itself.
    switch (code) {
    case NQEG_OLD_LOGIN: return sizeof(NQEG_LOGIN_RECORD);
    case NQEG_OLD_ADD_DEVICE:
    case NQEG_OLD_MODIFY_DEVICE: return sizeof(NQEG_DEVICE_ENTRY);
    case 6: return 136;  // USER_UNIT
    case 14:
    case 21: return 960;
    case 27: return 134;
    case 30: return 100;
    case 32: return 84;
    case 36: return 76;
    case 38: return 240;
    case 42: return 184;
    case 44: return 296;
    case 46: return 144;
    case 48: return 292;
    case 50: return 488;
    case 52: return 128;
    case 53: return 668;
    case 55: return 1096;
    case 58: return 2652;
    default: return 0;
    }
}

}  // namespace

// ---- host set-up and shutdown --------------------------------------------------
Host& Host::Instance() {
    // Never deleted, so no static destructor can run while library threads still use it;
    // Shutdown() does the clean-up instead.
    static Host* host = new Host();  // thread-safe first use; lives to process exit
    return *host;
}

// Does nothing when no test created the host, because gHost is then still null.
void Host::Shutdown() {
    Host* h = gHost.load();
    if (!h) return;
    {
        // quit_ is set under the lock so that the host thread cannot miss it between testing its
        // wait condition and going to sleep. Notices still queued at this point are dropped, since
        // the thread tests quit_ before the queue.
        std::lock_guard<std::mutex> lk(h->lock_);
        h->quit_ = true;
        h->cv_.notify_all();
    }
    h->thread_.join();  // before the sessions go: it may be stopping one
    NQEGServerStop();
    NQEGLibClose();
    std::filesystem::remove_all(h->home_);
    // The object stays: late notices from a stopping session may still read it.
}

namespace {
// GoogleTest calls TearDown after the last test, while the process is still fully alive, and owns
// the registered object.
class HostEnvironment : public ::testing::Environment {
public:
    void TearDown() override { Host::Shutdown(); }
};
[[maybe_unused]] auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new HostEnvironment);
}  // namespace

Host::Host() {
    gHost = this;
    char tmpl[] = "/tmp/kdx-egs-XXXXXX";
    // mkdtemp replaces the X characters in place, which is why the template is a writable array.
    home_ = ::mkdtemp(tmpl);
    std::filesystem::create_directories(home_ + "/Data");
    caFile_ = home_ + "/Data/server.crt";
    // Clients connect by address, so the certificate needs the IP entry in subjectAltName for
    // their host check. It signs itself, and the same file therefore serves as the clients' CA
    // file.
    RunProgram({kOpenssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", home_ + "/Data/server.key", "-out", caFile_});
    ::setenv("KDX_HOME", home_.c_str(), 1);
    nqeg::SetNotifyPoster(&Host::PostThunk);
    // The certificate files and KDX_HOME are in place before the set-up; the callbacks and modes
    // follow before the listener runs, so the first connection already finds them.
    NQEGLibSetup();
    NQEGSetDataCallback(&DataThunk);
    NQEGSetCmdCallback(&CmdThunk);
    NQEGSetMessageCallback(&MessageThunk);
    if (plainMode_) NQEGSetPlainMode(1);
    if (olderInterface_) NQEGSetOlderInterface(1);
    thread_ = std::thread([this] { HostThread(); });
    // Another process can take the free port before the listener binds it, so each failed run
    // tries a new one. port_ ends as the port of the successful try.
    for (int attempt = 0; attempt < 20; ++attempt) {
        NQEGServerConfig cfg{};
        std::strcpy(cfg.bindAddress, "127.0.0.1");
        port_ = FreePort();
        cfg.listenPort = port_;
        if (NQEGServerRun(&cfg) == 0) break;
    }
}

Host::~Host() = default;

bool Host::PostThunk(HWND, UINT message, WPARAM w, LPARAM l) {
    gHost.load()->Post(message, w, l);
    return true;
}

void Host::Post(UINT message, WPARAM w, LPARAM l) {
    // For the two event messages lParam points to a terminated string. It is copied here, so the
    // recorded notice does not depend on how long the caller keeps its buffer; for other messages
    // lParam stays a plain number.
    Notice n{message, w, l, {}};
    if (message == NQEG_WM_EVENT_SUBSCRIBED || message == NQEG_WM_EVENT_CLOSED)
        n.cookie = reinterpret_cast<const char*>(l);
    std::lock_guard<std::mutex> lk(lock_);
    queue_.push_back(n);
    // The host thread and the WaitNotice callers share cv_, so waking just one waiter could wake
    // the wrong one.
    cv_.notify_all();
}

// ---- the host's window thread ----------------------------------------------------
// The host's window: records each notice and stops sessions that ended by
// themselves, from its own thread as the server's window does.
void Host::HostThread() {
    std::unique_lock<std::mutex> lk(lock_);
    for (;;) {
        cv_.wait(lk, [this] { return quit_ || !queue_.empty(); });
        if (quit_) return;
        Notice n = queue_.front();
        queue_.pop_front();
        // lock_ is not recursive and Post and OnData take it too, so a notice or callback that the
        // stop waits for would deadlock if the lock were still held.
        lk.unlock();
        if (n.message == NQEG_WM_CLIENT_CLOSED || n.message == NQEG_WM_EVENT_CLOSED)
            NQEGStopClient(reinterpret_cast<CClient*>(n.wParam), -1);
        lk.lock();
        // Recorded after the stop call, so a test that sees a closed notice knows that
        // NQEGStopClient has returned for it.
        notices_.push_back(n);
        cv_.notify_all();
    }
}

// Counts over all notices since the host started, as notices_ is not cleared. To wait for one more
// notice after two have come, pass n = 3.
bool Host::WaitNotice(UINT message, size_t n, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lk(lock_);
    return cv_.wait_for(lk, limit, [&] {
        size_t k = 0;
        for (auto& x : notices_) k += x.message == message;
        return k >= n;
    });
}

std::vector<Notice> Host::Notices() {
    std::lock_guard<std::mutex> lk(lock_);
    return notices_;
}

std::vector<DataCall> Host::Calls() {
    std::lock_guard<std::mutex> lk(lock_);
    return calls_;
}

void Host::ClearCalls() {
    std::lock_guard<std::mutex> lk(lock_);
    calls_.clear();
}

std::string Host::LastCommand() {
    std::lock_guard<std::mutex> lk(lock_);
    return lastCommand_;
}

uint32_t Host::LastCommandPeer() {
    std::lock_guard<std::mutex> lk(lock_);
    return lastCommandPeer_;
}

// An answer stays in force for every later call with this code until it is replaced. A two-step
// answer for the same code wins, because OnData looks there first.
void Host::Answer(int code, int out, std::string bytes) {
    std::lock_guard<std::mutex> lk(lock_);
    answers_[code] = {out, std::move(bytes)};
}

void Host::SetDevice(int id, const DEVICE_ADDRESS& address) {
    std::lock_guard<std::mutex> lk(lock_);
    devices_[id] = address;
}

void Host::AnswerTwoStep(int code, std::string bytes) {
    std::lock_guard<std::mutex> lk(lock_);
    twoStep_[code] = std::move(bytes);
}

// ---- canned answers ------------------------------------------------------------------
int Host::OnData(int value, void* data, int code, int* out) {
    // Sleeps before taking lock_, so a delayed callback does not hold up other callbacks or the
    // tests' queries.
    if (int ms = callbackDelayMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    std::lock_guard<std::mutex> lk(lock_);
    // *out is saved before any branch changes it, since it carries input such as a byte count or a
    // buffer size.
    DataCall call{value, code, *out, {}, {}};
    // The user field may be filled to its end without a terminator, so strnlen bounds the copy.
    if (NQEG_LOGIN_RECORD commander{}; NQEGServerGetCurCommender(&commander))
        call.commander.assign(commander.user, strnlen(commander.user, sizeof commander.user));
    if (code == NQEG_DATA_COOKIE_CHECK) {
        call.data = static_cast<const char*>(data);
        *out = call.data == "GOOD" ? 1 : 0;
    } else if (size_t n = RecordSize(code); n && data) {
        call.data.assign(static_cast<const char*>(data), n);
    } else if (code == 26 && data) {
        // Here *out is the block's byte count. Calls without a block carry a null data pointer and
        // are recorded with empty data, which is how the import tests tell the asking calls from
        // the delivery.
        call.data.assign(static_cast<const char*>(data), size_t(*out));
    } else if (code == 34 && data) {
        call.data.assign(static_cast<const char*>(data), size_t(*out));
    } else if (code == 16 && data) {
        call.data = static_cast<const char*>(data);  // the search text
    }
    // Recorded before the answers are written, so the copy holds what the library passed in.
    calls_.push_back(call);
    if (code == NQEG_OLD_LOGIN && data) {
        auto* login = static_cast<NQEG_LOGIN_RECORD*>(data);
        const bool ok = std::strcmp(login->user, "op") == 0 && std::strcmp(login->password, "pw") == 0;
        *out = ok ? 1 : 0;
        // Rights are granted to op with pw alone; a refused login leaves the field as it came.
        if (ok) login->rights = 6;
        return 0;
    }
    if (code == NQEG_DATA_DEVICE_LOOKUP && data) {
        // value is the device id. For an unknown id both data and *out stay as the library passed
        // them.
        auto d = devices_.find(value);
        if (d != devices_.end()) {
            std::memcpy(data, &d->second, sizeof d->second);
            *out = 1;
        }
        return 0;
    }
    if (code == NQEG_DATA_KEY_QUERY && data) {
        // The asked channel is looked up among the ids given to SetDevice and is echoed back
        // whether or not it is known.
        auto* record = static_cast<DEVICE_ADDRESS*>(data);
        *out = devices_.count(record->channel) ? 1 : 0;
        record->answeredChannel = record->channel;
        return 0;
    }
    // Codes whose two calls answer differently.
    if (code == 13 && value == 1) {
        // The sizing call arrives with 8 in *out and is told 10 bytes: a 4-byte length of 6 and
        // then the six letters that the second call writes.
        if (*out == 8)
            *out = 10;
        else {
            uint32_t b = 6;
            std::memcpy(data, &b, 4);
            std::memcpy(static_cast<char*>(data) + 4, "abcdef", 6);
        }
        return 0;
    }
    // Entries start after a 4-byte prefix that is left untouched, and *out becomes their number:
    // 800 bytes give 800 / 400 = 2.
    if (code == 13 && data && !logEntries_.empty()) {
        std::memcpy(static_cast<char*>(data) + 4, logEntries_.data(), logEntries_.size());
        *out = int(logEntries_.size() / 400);
        return 0;
    }
    if (code == 16 || code == 51) {
        const size_t rec = code == 16 ? 960 : 128;
        // The person search "one" matches fewer records than the first
        // count, "three" more than it.
        int answer = 2;
        if (code == 16 && data && call.data == "one") answer = 1;
        if (code == 16 && data && call.data == "three") answer = 3;
        // Writes two records at most even when the answer is 3, because the first call announced 2
        // and the buffer may hold no more.
        if (data) std::memset(data, code == 16 ? 'P' : 'M', size_t(std::min(answer, 2)) * rec);
        *out = answer;
        return 0;
    }
    if (auto t = twoStep_.find(code); t != twoStep_.end()) {
        if (!data)
            *out = int(t->second.size());
        else {
            std::memcpy(data, t->second.data(), t->second.size());
            *out = int(t->second.size());
        }
        return 0;
    }
    if (auto a = answers_.find(code); a != answers_.end()) {
        // The bytes must fit the library's buffer for this code. Empty bytes leave the buffer as
        // it came and change *out alone.
        if (data && !a->second.second.empty()) std::memcpy(data, a->second.second.data(), a->second.second.size());
        *out = a->second.first;
    }
    return 0;
}

int Host::OnCmd(char* request, char** reply) {
    std::string req(request);
    {
        std::lock_guard<std::mutex> lk(lock_);
        lastCommand_ = req;
        // The peer address is asked for inside the callback, as it belongs to the request being
        // served.
        lastCommandPeer_ = NQEGRequestPeerAddress();
    }
    // The command is searched as plain text and not parsed, so a space after a colon would make a
    // good cookie fail. Command 33 passes without one.
    if (req.find("\"cookie\":\"GOOD\"") == std::string::npos && req.find("\"cmd\":33") == std::string::npos)
        return NQEG_CMD_NOT_AUTHENTICATED;
    if (req.find("\"cmd\":31") != std::string::npos) return 0;  // no reply text
    // The echo is the request's byte count, so a test can tell that the whole command arrived.
    std::string text = "{\"cmd\":1,\"res\":0,\"echo\":" + std::to_string(req.size()) + "}";
    *reply = static_cast<char*>(std::malloc(text.size() + 1));
    // The copy includes the terminator. The block comes from malloc and this class keeps no
    // pointer to it.
    std::memcpy(*reply, text.c_str(), text.size() + 1);
    return 0;
}

// ---- raw TLS client -------------------------------------------------------------------
SSL_CTX* TlsClient::MakeContext() {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    // Asking for the CA file creates the host if no test has done so yet.
    SSL_CTX_load_verify_locations(ctx, Host::Instance().CaFile().c_str(), nullptr);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    return ctx;
}

TlsClient::TlsClient() : ctx_(MakeContext()) {}

// Takes a reference of its own, so the destructor's SSL_CTX_free leaves the caller's context
// alive.
TlsClient::TlsClient(SSL_CTX* shared) : ctx_(shared) { SSL_CTX_up_ref(shared); }

TlsClient::~TlsClient() {
    // No SSL_shutdown is made, so the peer sees a bare close. SSL_set_fd leaves the socket to its
    // owner, hence the separate close.
    if (ssl_) SSL_free(ssl_);
    if (fd_ >= 0) ::close(fd_);
    SSL_CTX_free(ctx_);
}

bool TlsClient::ConnectTcp(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

bool TlsClient::Handshake() {
    ssl_ = SSL_new(ctx_);
    SSL_set_fd(ssl_, fd_);
    SSL_set1_host(ssl_, "127.0.0.1");
    // The session must be offered before SSL_connect, which puts it into the first handshake
    // message.
    if (offer_) SSL_set_session(ssl_, offer_);
    return SSL_connect(ssl_) == 1;
}

bool TlsClient::Connect(int port) { return ConnectTcp(port) && Handshake(); }

bool TlsClient::Send(const std::string& data) {
    // Empty data counts as sent, because SSL_write with zero bytes has no defined result.
    return data.empty() || SSL_write(ssl_, data.data(), int(data.size())) == int(data.size());
}

bool TlsClient::SendRecordsAtOnce(const std::vector<std::string>& parts) {
    int on = 1, off = 0;
    bool ok = ::setsockopt(fd_, IPPROTO_TCP, TCP_CORK, &on, sizeof on) == 0;
    for (const std::string& part : parts) ok = ok && Send(part);
    // Removing the cork sends what was held back. It comes first in the expression so that it also
    // runs after a failed part.
    return ::setsockopt(fd_, IPPROTO_TCP, TCP_CORK, &off, sizeof off) == 0 && ok;
}

bool TlsClient::SendRawTcp(const std::string& data) {
    // Bypasses TLS. MSG_NOSIGNAL turns a closed peer into a false result instead of a SIGPIPE that
    // ends the test process.
    return ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL) == ssize_t(data.size());
}

bool TlsClient::ReadUntil(std::string& out, const std::function<bool(const std::string&)>& pred,
                          std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred(out)) {
        // Bytes that OpenSSL has already decrypted no longer show on the socket, so poll alone
        // could wait for data that is already here.
        if (SSL_pending(ssl_) == 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0) continue;
        }
        char buf[16384];
        int n = SSL_read(ssl_, buf, sizeof buf);
        if (n <= 0) return pred(out);
        out.append(buf, size_t(n));
    }
    return true;
}

bool TlsClient::WaitClosed(std::chrono::milliseconds limit) {
    pollfd p{fd_, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // A timeout or an interrupted poll goes round again, and the deadline test above decides.
        if (::poll(&p, 1, int(left.count())) <= 0) continue;
        char buf[4096];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);  // raw bytes: TLS alerts or close
        // A reset counts as closed too. Bytes read on the way are thrown away, so the TLS stream
        // cannot be used afterwards.
        if (n <= 0) return true;
    }
}

bool TlsClient::WaitCloseNotice(std::chrono::milliseconds limit) {
    std::string rest;
    // The predicate never holds, so this reads until the stream ends or the time is up; OpenSSL's
    // shutdown flag then tells whether a close notice came.
    ReadUntil(
        rest, [](const std::string&) { return false; }, limit);
    return (SSL_get_shutdown(ssl_) & SSL_RECEIVED_SHUTDOWN) != 0;
}

SSL_SESSION* TlsClient::ResumableSession() const {
    // A copy: freeing a connection that sent no close notice marks its own
    // session as not to be resumed.
    SSL_SESSION* own = ssl_ ? SSL_get1_session(ssl_) : nullptr;
    SSL_SESSION* s = own && SSL_SESSION_is_resumable(own) == 1 ? SSL_SESSION_dup(own) : nullptr;
    // Drops the reference that SSL_get1_session added; the returned copy has its own.
    if (own) SSL_SESSION_free(own);
    return s;
}

// The leading :: picks the global helper; without it this function would call itself.
int FreePort() { return ::FreePort(); }

// ---- reply helpers ------------------------------------------------------------------------
bool ReplyComplete(const std::string& s) {
    size_t end = s.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    size_t p = s.find("Content-Length: ");
    // A match beyond the header end is body text. Without the header field the reply is complete
    // at the blank line.
    if (p == std::string::npos || p > end) return true;
    // 16 is the length of the field name with its colon and space. With end = 60 and a length of
    // 20, the reply is whole from 60 + 4 + 20 = 84 bytes.
    size_t len = std::strtoul(s.c_str() + p + 16, nullptr, 10);
    return s.size() >= end + 4 + len;
}

std::string ReplyBody(const std::string& s) {
    size_t end = s.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : s.substr(end + 4);
}

std::string ActionRequest(const std::string& query, const std::string& cookie, const std::string& body,
                          bool withLength) {
    std::string r = "GET /manager?action=" + query + "&time=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    r += "Cookie: usertype=1; usercookie=" + cookie + "\r\n";
    // With withLength false the body follows without being announced.
    if (withLength && !body.empty()) r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

}  // namespace testhost
