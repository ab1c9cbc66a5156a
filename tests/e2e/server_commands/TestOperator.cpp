/*
 * Speaks the server's operator protocol from the client's side. Each command or typed action opens
 * its own TLS connection, sends one request and splits the reply at the blank line; the cookie
 * that Login stores ties these connections to one operator. An import needs two exchanges on the
 * same connection, and an event subscription keeps its connection open and cuts the incoming
 * stream into events. A failed connection or transfer shows up as an empty text or a reply with ok
 * false, not as an exception.
 */
#include "tests/e2e/server_commands/TestOperator.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/crypto/codec.h"
#include "common/crypto/scram.h"
#include "common/json/ZBJson.h"
#include "socket/NQSockwire.h"

namespace e2e {
namespace {
// The largest reply of the suite: a station's card page (at most 4 MiB).
constexpr int kMaxReply = 8 << 20;
}  // namespace

std::string TestOperator::Envelope(int cmd, const std::string& cookie, const std::string& data) {
    ZBJson e(true);
    e.addNumber("cmd", cmd);
    e.addString("cookie", cookie);
    // The command's own JSON goes in as a string, escaped inside the envelope, not as a nested
    // object. Inner() takes a reply's "data" out the same way, and the caller parses it again.
    e.addString("data", data);
    return e.writeBuffer();
}

std::string TestOperator::StepOneData(const std::string& user) {
    ZBJson d(true);
    d.addString("user", user);
    return d.writeBuffer();
}

std::string TestOperator::StepTwoData(const std::string& user, const std::string& password, const std::string& first) {
    std::vector<uint8_t> salt;
    // The salt arrives as Base64 text, but the proof is computed over its raw bytes.
    kdx::crypto::Base64Decode(Member(first, "salt"), salt);
    ZBJson d(true);
    d.addString("user", user);
    // The proof combines the password with the salt, the iteration count and the challenge of the
    // step-1 reply, so the password itself is not sent and a proof belongs to one challenge.
    d.addString("auth_code", kdx::crypto::MakeLoginProofHex(password, salt.data(), salt.size(),
                                                            uint32_t(Number(first, "iterations", 0)),
                                                            Member(first, "challenge_code"), user));
    return d.writeBuffer();
}

std::unique_ptr<CNQSockwire> TestOperator::Connect(int recvMs) {
    CNQSockwire::InitSSL();
    auto sock = std::make_unique<CNQSockwire>(true);
    // The CA file must be set before Connect(), since the handshake checks the server's
    // certificate against it. A failure of one of the three steps gives a null pointer, which the
    // callers test.
    if (!sock->Create("127.0.0.1", port_, 5000, 5000, static_cast<unsigned long>(recvMs)) ||
        !sock->SetTlsCAFile(caFile_.c_str()) || !sock->Connect())
        return nullptr;
    return sock;
}

HttpReply TestOperator::Exchange(const std::string& request, int recvMs) {
    HttpReply r;
    auto sock = Connect(recvMs);
    if (!sock || !sock->SendFull(request.data(), static_cast<int>(request.size()), 5000)) return r;
    // One buffer a thread, kept: a new 8 MiB for each command (most replies
    // are a few hundred bytes), its pages faulted in, zeroed and unmapped
    // again, was most of the CPU a suite's own process spent.
    thread_local const std::unique_ptr<char[]> buf(new char[kMaxReply]);
    int got = 0;
    if (!sock->RecvFullHttp(buf.get(), kMaxReply, got)) return r;
    std::string all(buf.get(), static_cast<size_t>(got));
    const size_t end = all.find("\r\n\r\n");
    // The status text counts only in front of the blank line: a body that happens to contain "200
    // OK" does not make a reply good.
    r.ok = end != std::string::npos && all.find("200 OK") < end;
    r.body = end == std::string::npos ? std::string() : all.substr(end + 4);
    return r;
}

std::string TestOperator::Command(int cmd, const std::string& data) {
    const std::string body = Envelope(cmd, cookie_, data);
    // The cookie in the head as well, as the operator client sends it: the
    // server reads a body larger than a login's only for a cookie it accepts.
    const std::string req =
        "GET /manager?action=config&time=1 HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nHost: 127.0.0.1\r\nCookie: UserType=admin; usercookie=" + cookie_ + "\r\n\r\n" + body;
    return Exchange(req).body;
}

std::string TestOperator::Member(const std::string& json, const char* key) {
    ZBJson j(false);
    if (!j.parse(json.c_str())) return {};
    // The null default tells an absent text member from an empty one. Without a text the member is
    // tried as a number, so "right":24 comes back as "24"; INT32_MIN stands for absent.
    const char* v = j.getString(key, nullptr);
    if (v) return v;
    const int n = j.getNumber(key, INT32_MIN);
    return n == INT32_MIN ? std::string() : std::to_string(n);
}

int TestOperator::Number(const std::string& json, const char* key, int def) {
    ZBJson j(false);
    if (!j.parse(json.c_str())) return def;
    return j.getNumber(key, def);
}

std::string TestOperator::Login(const std::string& user, const std::string& password) {
    // Both steps go out without an old cookie, and after a refusal Cookie() is empty instead of
    // holding the last login's.
    cookie_.clear();
    const std::string first = Command(33, StepOneData(user));
    if (Member(first, "res") != "ok") return {};
    const std::string second = Command(33, StepTwoData(user, password, first));
    if (Member(second, "res") != "ok") return {};
    cookie_ = Member(second, "cookie");
    return cookie_;
}

HttpReply TestOperator::Action(const std::string& name, const std::string& query, const std::string& body) {
    // The "&" is added only together with a query, so an action without one reads
    // "action=getholiday&time=1".
    std::string req = "GET /manager?action=" + name + (query.empty() ? "" : "&" + query) + "&time=1 HTTP/1.1\r\n";
    if (!body.empty()) req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    req += "Host: 127.0.0.1\r\nCookie: UserType=admin; usercookie=" + cookie_ + "\r\n\r\n" + body;
    return Exchange(req);
}

HttpReply TestOperator::Import(int kind, const std::string& block, long announced) {
    HttpReply r;
    // A longer wait than for other requests, as the server may first have to give up on a block
    // that comes short.
    auto sock = Connect(60000);
    const std::string req = "GET /manager?action=importdata&type=" + std::to_string(kind) +
                            "&time=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: UserType=admin; usercookie=" + cookie_ +
                            "\r\n\r\n";
    if (!sock || !sock->SendFull(req.data(), static_cast<int>(req.size()), 5000)) return r;
    std::vector<char> buf(4096);
    int got = 0;
    if (!sock->RecvFullHttp(buf.data(), static_cast<int>(buf.size()), got)) return r;
    const std::string first(buf.data(), size_t(got));
    // "Response=Success" in the first reply is the go-ahead for the block, not yet the result of
    // the import.
    if (first.find("Response=Success") == std::string::npos) {
        // Refused before the block (no cookie, or the kind's right): the
        // first reply is the answer.
        const size_t end = first.find("\r\n\r\n");
        r.ok = end != std::string::npos && first.find("200 OK") < end;
        r.body = end == std::string::npos ? first : first.substr(end + 4);
        return r;
    }
    // A negative announced means the true length. The four bytes go out in this machine's byte
    // order, directly in front of the block and in the same send.
    const uint32_t n = static_cast<uint32_t>(announced < 0 ? long(block.size()) : announced);
    std::string out(4, '\0');
    std::memcpy(out.data(), &n, 4);
    out += block;
    if (!sock->SendFull(out.data(), static_cast<int>(out.size()), 20000)) return r;
    // A block announced longer than it is: the server gives up waiting for the rest.
    if (!sock->RecvFullHttp(buf.data(), static_cast<int>(buf.size()), got)) return r;
    std::string all(buf.data(), size_t(got));
    const size_t end = all.find("\r\n\r\n");
    r.ok = end != std::string::npos && all.find("200 OK") < end;
    r.body = end == std::string::npos ? std::string() : all.substr(end + 4);
    return r;
}

// ---- event subscription ------------------------------------------------------------------
EventSubscription::EventSubscription(int port, const std::string& caFile) {
    CNQSockwire::InitSSL();
    sock_ = std::make_unique<CNQSockwire>(true);
    // The 200 ms receive time-out is what lets Next() look at its deadline between reads. After a
    // failure sock_ is null, and Subscribe and Next return empty texts.
    if (!sock_->Create("127.0.0.1", port, 5000, 5000, 200) || !sock_->SetTlsCAFile(caFile.c_str()) || !sock_->Connect())
        sock_.reset();
}

EventSubscription::~EventSubscription() = default;

std::string EventSubscription::Subscribe(const std::string& cookie) {
    if (!sock_) return {};
    const std::string req = "event_notify_subscribe?cookie=" + cookie + "\r\n\r\n";
    if (!sock_->SendFull(req.data(), static_cast<int>(req.size()), 5000)) return {};
    // The answer to the request ends with a blank line like an event does, so Next() reads it;
    // events that arrive with it wait in pending_.
    return Next(20000);
}

std::string EventSubscription::Next(int waitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // Looked at before the deadline, so an event already received is returned even with no
        // time left. When one read brings "A\r\n\r\nB\r\n\r\n", this call returns A and the next
        // one B.
        const size_t at = pending_.find("\r\n\r\n");
        if (at != std::string::npos) {
            std::string text = pending_.substr(0, at);
            pending_.erase(0, at + 4);
            return text;
        }
        if (!sock_ || std::chrono::steady_clock::now() >= end) return {};
        char buf[4096];
        int got = 0;
        // The socket's receive time-out is short: a quiet read is a retry.
        if (sock_->Recv(buf, sizeof buf, got) && got > 0) pending_.append(buf, size_t(got));
    }
}

}  // namespace e2e
