// The shapes of the server request exports.
//
// Sections: status and value replies / body replies / JSON commands
#include "netclient/command/ManagerCalls.h"

#include <algorithm>
#include <new>

#include "common/json/ZBJson.h"

namespace netclient::manager {

namespace {
// The request head, then the connection: a request that cannot be built
// never opens one.
int OpenAndSendHead(Exchange& ex, const char* host, const char* cookie, const RequestLine& line, size_t contentLength) {
    // A null cookie becomes an empty string here. The content length has to be known at this
    // point, because the head announces the body before any of it is sent.
    const std::string head = BuildHead(line.Finish(), host, cookie ? cookie : "", contentLength);
    if (head.empty()) return kTransferFailed;
    // Open's own code is passed on unchanged, so a caller can tell a refused certificate (-11)
    // from a failed connection (-10).
    if (const int r = ex.Open(); r != kOk) return r;
    return ex.SendHead(head);
}
}  // namespace

// ---- status and value replies ------------------------------------------------------------

int Request(const char* host, int port, const char* cookie, const RequestLine& line, Timeouts timeouts,
            std::string& reply, const std::string& body) {
    // Cleared before anything can fail, so a string reused from an earlier call never shows old
    // text next to an error code.
    reply.clear();
    Exchange ex(host, port, timeouts);
    if (const int r = OpenAndSendHead(ex, host, cookie, line, body.size()); r != kOk) return r;
    if (!body.empty() && ex.SendAll(body.data(), body.size(), static_cast<int>(timeouts.sendMs)) != kOk)
        return kTransferFailed;
    // ReadWhole does not look at the status line, so a reply without "200 OK" still gives kOk
    // here; StatusResult is what turns it into -3.
    return ex.ReadWhole(reply);
}

int StatusRequest(const char* host, int port, const char* cookie, const RequestLine& line, Timeouts timeouts,
                  ErrorMapping mapping, std::string* replyOut) {
    std::string reply;
    if (const int r = Request(host, port, cookie, line, timeouts, reply); r != kOk) return r;
    // Copied before the reply is judged, so the caller also gets the text of a reply that reports
    // an error. After a transfer failure *replyOut keeps its old content.
    if (replyOut) *replyOut = reply;
    return StatusResult(reply, mapping);
}

int ValueRequest(const char* host, int port, const char* cookie, const RequestLine& line, const char* key, int* out) {
    std::string reply;
    const int r = StatusRequest(host, port, cookie, line, kTimeouts5s, ErrorMapping::kMessage, &reply);
    // Written only on success; on an error *out keeps the value the caller had in it.
    if (r == kOk && out) *out = ReplyNumber(reply, key);
    return r;
}

// ---- body replies ---------------------------------------------------------------------------

int BufferGet(const char* host, int port, const char* cookie, const RequestLine& line, Timeouts timeouts,
              BodyTarget target, BodyLimit limit, ErrorMapping mapping, int receiveBuffer) {
    // A null buffer is allowed only with capacity 0. Then kCut reads nothing and succeeds, while
    // kWhole accepts only an empty body.
    if (!target.buffer && target.capacity > 0) return kTransferFailed;
    Exchange ex(host, port, timeouts);
    if (const int r = OpenAndSendHead(ex, host, cookie, line, 0); r != kOk) return r;
    if (receiveBuffer > 0) ex.SetReceiveBuffer(receiveBuffer);
    long long n = 0;
    if (const int r = ex.ReadBodyHeader(n); r != kOk) return r;
    const auto capacity = static_cast<long long>(target.capacity);
    // With a capacity of 1000, a body of 1000 bytes passes kWhole, kCut and kRaw but is refused by
    // kPortrait. At 1001 bytes kWhole and kRaw give -3, kPortrait gives -5 and kCut reads 1000.
    // Every case that goes on leaves n no larger than the capacity, which the read below relies
    // on.
    switch (limit) {
    case BodyLimit::kWhole:
        if (n > capacity) return kTransferFailed;
        break;
    case BodyLimit::kCut: n = std::min(n, capacity); break;
    case BodyLimit::kPortrait:
        if (n <= 0 || n >= capacity) return kRefused;
        break;
    case BodyLimit::kRaw:
        if (n <= 0 || n > capacity) return kTransferFailed;
        break;
    }
    // Only kWhole and kCut get here with nothing to read. A missing or negative announced length
    // counts as an empty body, and the buffer stays untouched.
    if (n <= 0) {
        if (target.length) *target.length = 0;
        return kOk;
    }
    if (ex.ReadBody(target.buffer, static_cast<size_t>(n)) != kOk) return kTransferFailed;
    // The header already said "200 OK", so an error the server reports inside the body is found
    // only by this search. The error text then stays in the buffer and *target.length is not set.
    // Under kCut only the bytes that were read are searched.
    if (limit != BodyLimit::kRaw) {
        const std::string_view body(static_cast<const char*>(target.buffer), static_cast<size_t>(n));
        if (const int r = ResponseResult(body, mapping); r != kOk) return r;
    }
    if (target.length) *target.length = static_cast<int>(n);
    return kOk;
}

int AllocatedGet(const char* host, int port, const char* cookie, const RequestLine& line, Timeouts timeouts,
                 char** body, int* length, size_t extra, int receiveBuffer) {
    if (!body || !length) return kTransferFailed;
    Exchange ex(host, port, timeouts);
    if (const int r = OpenAndSendHead(ex, host, cookie, line, 0); r != kOk) return r;
    if (receiveBuffer > 0) ex.SetReceiveBuffer(receiveBuffer);
    long long n = 0;
    if (const int r = ex.ReadBodyHeader(n); r != kOk) return r;
    // *body is not written on this path or on any earlier return, so a caller that frees it in
    // every case has to set it to null before the call.
    if (n <= 0) {
        *length = 0;
        return kOk;
    }
    // Checked before the allocation, so an announced length alone cannot claim more memory than
    // this. A body of exactly 256 MiB still passes.
    if (n > kMaxAllocatedBody) return kTransferFailed;
    // The trailing parentheses zero the whole block; with extra = 1 a text body therefore ends in
    // a zero byte. nothrow turns a failed allocation into a null pointer and so into -3 instead of
    // an exception.
    char* block = new (std::nothrow) char[static_cast<size_t>(n) + extra]();
    if (!block) return kTransferFailed;
    *body = block;  // the caller's from here on, whatever the result
    if (ex.ReadBody(block, static_cast<size_t>(n)) != kOk) return kTransferFailed;
    // The view leaves out the extra bytes. On an error *length stays unset although *body already
    // holds the block.
    if (const int r = ResponseResult(std::string_view(block, static_cast<size_t>(n))); r != kOk) return r;
    *length = static_cast<int>(n);
    return kOk;
}

// ---- JSON commands ---------------------------------------------------------------------------

namespace {
constexpr Timeouts kConfigTimeouts{5000, 5000, 30000};
constexpr int kSendRoundMs = 5000;
constexpr int kLoginCommand = 33;

// Both sides are examined: the request must carry the login command and the reply a non-empty
// cookie. The default of -1 keeps an envelope without "cmd" from matching.
bool IsLoginSuccess(const std::string& envelope, const std::string& reply) {
    ZBJson request(false);
    if (!request.parse(envelope.data(), envelope.size()) || request.getNumber("cmd", -1) != kLoginCommand) return false;
    ZBJson answer(false);
    if (!answer.parse(reply.data(), reply.size())) return false;
    const char* cookie = answer.getString("cookie", nullptr);
    return cookie && *cookie;
}
}  // namespace

int ConfigRequest(const char* host, int port, const char* cookie, const std::string& body, std::string& reply) {
    reply.clear();
    const std::string head = BuildHead(RequestLine("config").Finish(), host, cookie ? cookie : "", body.size());
    if (head.empty()) return kTransferFailed;
    Exchange ex(host, port, kConfigTimeouts);
    if (const int r = ex.Open(); r != kOk) return r;
    // The head goes through SendAll, not SendHead, so head and body both get repeated sends with
    // the same wait per round.
    if (ex.SendAll(head.data(), head.size(), kSendRoundMs) != kOk) return kTransferFailed;
    if (ex.SendAll(body.data(), body.size(), kSendRoundMs) != kOk) return kTransferFailed;
    long long n = 0;
    if (const int r = ex.ReadBodyHeader(n); r != kOk) return r;
    if (n <= 0) return kOk;
    if (n > kMaxAllocatedBody) return kTransferFailed;
    // ReadBody writes into existing bytes, so the string needs its full size first. If the read
    // fails it is cleared again, and no half-filled reply reaches the caller.
    reply.resize(static_cast<size_t>(n));
    if (ex.ReadBody(reply.data(), reply.size()) != kOk) {
        reply.clear();
        return kTransferFailed;
    }
    // Done while ex is still open, because the pin is learnt from its socket. It comes after the
    // whole reply, since the cookie in it is the proof of the login.
    if (IsLoginSuccess(body, reply)) ex.PinFirstUse();
    return kOk;
}

}  // namespace netclient::manager
