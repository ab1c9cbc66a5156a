/*
 * Carries one request from its header block to its reply: parameters are looked up in the head,
 * decoded and cut to their fields, host calls run under the request lock, and the reply leaves
 * through SendRaw. CheckCookie comes first and keeps the lock on success, so the handler's host
 * calls follow under the same hold; SendRaw gives it up before touching the socket. The word `out`
 * travels into each host call and comes back as its answer. Apart from the single request, the
 * code holds the mask of shared commands and the counters that limit blocks in flight, which have
 * a mutex of their own.
 */
#include "egserver/ActionContext.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

#include "common/crypto/codec.h"
#include "egserver/HostBridge.h"
#include "egserver/OlderInterface.h"
#include "egserver/SharedRoutines.h"

namespace nqeg {
namespace {
// Replies up to this size go out with their header in one write.
constexpr size_t kOneWriteBytes = 64 * 1024;
}  // namespace

std::string PercentDecode(std::string_view v) { return kdx::crypto::PercentDecode(v); }

// The date is always GMT, as HTTP wants it, and takes 29 characters of the 64. Only the length and
// the date vary, so 512 bytes hold the whole header.
std::string ReplyHeader(size_t n) {
    char date[64];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    char head[512];
    std::snprintf(head, sizeof head,
                  "HTTP/1.0 200 OK\r\n"
                  "Content-Type: text/plain\r\n"
                  "Cache-Control: no-cache\r\n"
                  "Pragma: no-cache\r\n"
                  "Content-Length: %zu\r\n"
                  "Connection: keep-alive\r\n"
                  "Date: %s\r\n"
                  "Server: entrance guard server\r\n\r\n",
                  n, date);
    return head;
}

void ActionContext::Lock() { hold_.Take(RequestHold::kExclusive); }

void ActionContext::LockShared() { hold_.Take(RequestHold::kShared); }

void ActionContext::Unlock() { hold_.Release(); }

// A request without the header value is still put to CookieValid, as an empty cookie. The lock is
// taken first, so CookieValid finds a hold and keeps it.
bool ActionContext::CheckCookie() {
    std::string_view v;
    if (!Raw("usercookie=", &v, "\r\n")) v = {};
    Lock();
    out = CookieValid(v) ? 1 : 0;
    if (out == 0) {
        body = kAuthRequired;
        Unlock();
        return false;
    }
    // The hold stays taken and out stays 1: the handler starts with both.
    return true;
}

namespace {
// Under the request lock: the older interface keeps its logins itself (the
// host is not asked); otherwise the host's check of the actions' service.
bool AcceptedUnderLock(std::string_view v, ConnectionLogin* login) {
    // Only the older interface's branch tests the shape here. The accepted cookie is copied into
    // login, because v merely views the request's bytes.
    bool ok;
    if (OlderInterfaceOn())
        ok = CookieShaped(v) && CheckOlderCookie(v);
    else
        ok = HostAcceptsCookie(v, NQEG_COOKIE_ACTION);
    if (ok && login) {
        login->in = true;
        login->cookie.assign(v);
    }
    return ok;
}
}  // namespace

bool HeadCookieAccepted(std::string_view head, ConnectionLogin* login) {
    std::string_view v;
    // The cut at end + 2 keeps the CRLF of the last header line, so a cookie on that line still
    // has its terminator, while the body stays out of the search.
    const size_t end = head.find("\r\n\r\n");
    if (end == std::string_view::npos || !GetParamView(head.substr(0, end + 2), "usercookie=", "\r\n", &v))
        return false;
    RequestHold hold;
    hold.Take(RequestHold::kExclusive);
    return AcceptedUnderLock(v, login);
}

// A shared hold is kept as it is; Config relies on this when it asks about a cookie after
// LockShared.
bool ActionContext::CookieValid(std::string_view v) {
    if (hold_.Held() == RequestHold::kNone) Lock();
    return AcceptedUnderLock(v, login);
}

// ---- the "config" envelope ----------------------------------------------------------
namespace {
// Zero until SetSharedCommands is called, so at first every command takes the exclusive lock.
std::atomic<uint64_t> gSharedCommands{0};

// Where the value of the envelope's member key begins (after the colon and
// blanks); npos when the key is missing or appears more than once, so that
// a doubled member can never pick a lighter lock than the host reads.
size_t MemberValue(std::string_view envelope, std::string_view key) {
    // The search is plain text, so the quoted key inside some other value counts as a second one
    // and also gives npos. For {"cmd":12} the key is found at 1, the colon at 6 and the value at
    // 7.
    const std::string quoted = "\"" + std::string(key) + "\"";
    const size_t at = envelope.find(quoted);
    if (at == std::string_view::npos || envelope.find(quoted, at + 1) != std::string_view::npos)
        return std::string_view::npos;
    size_t p = envelope.find_first_not_of(" \t\r\n", at + quoted.size());
    if (p == std::string_view::npos || envelope[p] != ':') return std::string_view::npos;
    p = envelope.find_first_not_of(" \t\r\n", p + 1);
    return p;
}
}  // namespace

void SetSharedCommands(uint64_t mask) { gSharedCommands = mask; }

bool IsSharedCommand(std::string_view envelope) {
    const uint64_t mask = gSharedCommands.load();
    if (mask == 0) return false;
    size_t p = MemberValue(envelope, "cmd");
    if (p == std::string_view::npos) return false;
    // At most three digits are read, and three already refuse: 12 gives command 12, 123 is turned
    // down. Values from 64 up have no bit in the mask, and shifting by them would be undefined.
    int n = 0, digits = 0;
    for (; p < envelope.size() && envelope[p] >= '0' && envelope[p] <= '9' && digits < 3; ++p, ++digits)
        n = n * 10 + (envelope[p] - '0');
    if (digits == 0 || digits >= 3 || n >= 64) return false;
    // The number must end here; otherwise 1.5 or 1e2 would pass as command 1.
    if (p < envelope.size() && std::strchr(" \t\r\n,}", envelope[p]) == nullptr) return false;
    return (mask >> n) & 1;
}

std::string EnvelopeCookie(std::string_view envelope) {
    size_t p = MemberValue(envelope, "cookie");
    if (p == std::string_view::npos || envelope[p] != '"') return {};
    const size_t end = envelope.find('"', p + 1);
    if (end == std::string_view::npos) return {};
    std::string_view v = envelope.substr(p + 1, end - p - 1);
    // A backslash would mean an escape, and then the first quote found need not be the closing
    // one.
    if (v.find('\\') != std::string_view::npos || !CookieShaped(v)) return {};
    return std::string(v);
}

// Locks by itself, so a handler may call again after Unlock or after a send that dropped the hold.
void ActionContext::Call(int value, void* data, NQEGDataCode code) {
    Lock();
    CallHostData(value, data, code, &out);
}

bool ActionContext::Raw(std::string_view key, std::string_view* value, std::string_view term) const {
    return GetParamView(req.head, key, term, value);
}

bool ActionContext::Has(std::string_view key) const {
    std::string_view v;
    return Raw(key, &v);
}

// A missing key and a value without digits both give 0; callers that must tell them apart ask Has
// first.
int ActionContext::Int(std::string_view key, std::string_view term) const {
    std::string_view v;
    if (!Raw(key, &v, term)) return 0;
    std::string s = PercentDecode(v);
    long long n = std::strtoll(s.c_str(), nullptr, 10);
    // Values outside int are taken modulo 2^32, so an unsigned word survives: 4294967295 becomes
    // -1, which a cast to uint32_t turns back.
    if (n > INT32_MAX || n < INT32_MIN) n = static_cast<long long>(static_cast<uint32_t>(n));
    return static_cast<int>(static_cast<int64_t>(n));
}

float ActionContext::Float(std::string_view key) const {
    std::string_view v;
    if (!Raw(key, &v)) return 0.0f;
    return std::strtof(PercentDecode(v).c_str(), nullptr);
}

// The value may fill the field to its last byte, without a terminator. A missing key or an
// oversized value leaves the field untouched; the latter sets bad_, which handlers test before the
// host call.
void ActionContext::Bytes(std::string_view key, void* field, size_t size, std::string_view term) {
    std::string_view v;
    if (!Raw(key, &v, term)) return;
    std::string s = PercentDecode(v);
    if (s.size() > size) {
        bad_ = true;
        return;
    }
    std::memset(field, 0, size);
    std::memcpy(field, s.data(), s.size());
}

void ActionContext::Text(std::string_view key, char* field, size_t size, std::string_view term) {
    std::string_view v;
    if (!Raw(key, &v, term)) return;
    std::string s = PercentDecode(v);
    // Room for the terminator; an embedded zero would silently cut the text.
    if (s.size() >= size || s.find('\0') != std::string::npos) {
        bad_ = true;
        return;
    }
    std::memset(field, 0, size);
    std::memcpy(field, s.data(), s.size());
}

// ---- blocks read during a request ------------------------------------------------------
namespace {
// Guards the three counters below, which all BlockAdmission objects share.
std::mutex gBlockLock;
std::map<std::string, int> gBlocksPerSession;
size_t gBlockBytes = 0;
int gBlocksInFlight = 0;
}  // namespace

// Bytes go back even without a slot. An entry that reaches zero is erased, or the map would grow
// with every session seen.
BlockAdmission::~BlockAdmission() {
    std::lock_guard lock(gBlockLock);
    gBlockBytes -= bytes_;
    if (!counted_) return;
    --gBlocksInFlight;
    if (--gBlocksPerSession[session_] == 0) gBlocksPerSession.erase(session_);
}

bool BlockAdmission::Enter() {
    std::lock_guard lock(gBlockLock);
    // The total is tested before the map is indexed, so a refusal here creates no entry.
    if (gBlocksInFlight >= kInFlight) return false;
    int& n = gBlocksPerSession[session_];
    if (n >= kPerSession) return false;
    ++n;
    ++gBlocksInFlight;
    counted_ = true;
    return true;
}

bool BlockAdmission::Reserve(size_t n) {
    std::lock_guard lock(gBlockLock);
    // Subtracting from the budget avoids overflow in a sum: with 100 MiB taken, 28 MiB still fit
    // and one byte more does not.
    if (n > kBudget - gBlockBytes) return false;
    gBlockBytes += n;
    bytes_ += n;
    return true;
}

// Every send passes here, which is what keeps the lock off the socket. Zero bytes count as sent.
bool ActionContext::SendRaw(const void* data, size_t n) {
    Unlock();
    return n == 0 || conn.WriteAll(data, n);
}

bool ActionContext::SendHeader(size_t n) {
    std::string h = ReplyHeader(n);
    return SendRaw(h.data(), h.size());
}

bool ActionContext::SendOwn(const void* data, size_t n) {
    // Header and body in one write: one TLS record and one segment where a
    // write each would cost a record, a segment and a wake of the client.
    // A large body is not copied for it.
    if (n > kOneWriteBytes) return SendHeader(n) && SendRaw(data, n);
    std::string reply = ReplyHeader(n);
    if (n > 0) reply.append(static_cast<const char*>(data), n);
    return SendRaw(reply.data(), reply.size());
}

}  // namespace nqeg
