#pragma once
// Framing of action requests: the head checked as RFC 9112 frames a
// request, then a body by its one Content-Length, with bounded sizes and
// time limits.
//
// Only one reading of a head's framing exists: a head that two readers
// could frame differently (a proxy in front and this server) is refused
// whole, so nothing after it can be taken for a request of its own
// (request smuggling). Refused are: Transfer-Encoding (the API never needs
// it), Content-Length twice or not all digits, a blank before a header's
// colon, a header line folded onto the next (obs-fold), a CR or LF that is
// not part of a CRLF, and control characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "egserver/Connection.h"

namespace nqeg {

constexpr size_t kMaxHeaderBytes = 32 * 1024;
constexpr size_t kMaxBodyBytes = 1048576;
// The most a request may announce before its connection has shown a cookie
// the host accepts: a login's body with room to spare (the login is the one
// command that needs no cookie), so a request without a cookie never makes
// the server wait for a large body.
constexpr size_t kMaxAnonymousBodyBytes = 4096;
constexpr int kHeaderWaitMs = 10000;  // from the request's first byte
constexpr int kReadWaitMs = 5000;     // without progress, for a block read during a request
// A body, and a block that follows a request (the configuration import, a
// head portrait), must keep up kBlockMinRate bytes a second after its first
// kBlockBaseMs (by then the bytes received must be worth the time taken), so
// that a trickle ends after about kBlockBaseMs whatever length it announced.
constexpr int kBlockBaseMs = 10000;
constexpr size_t kBlockMinRate = 256000;

// When a body or block begun at startMs (steady milliseconds) that has
// received bytes so far must have its next bytes.
constexpr uint64_t RateDeadlineMs(uint64_t startMs, size_t received) {
    return startMs + uint64_t(kBlockBaseMs) + uint64_t(received / (kBlockMinRate / 1000));
}

struct HttpRequest {
    std::string head;  // request line and header lines, ending "\r\n\r\n"
    std::string body;  // the bytes the header announced
};

enum class ReadStatus {
    kOk,
    kIdle,            // nothing arrived within the idle wait
    kClosed,          // peer closed or a read failed
    kStopped,         // the session was told to end
    kTimeout,         // 408: the request did not arrive whole in time
    kHeaderTooLarge,  // 431
    kBodyTooLarge,    // 413
    kBadRequest,      // 400: a head that does not frame one request
    kBusy,            // 503: too many bodies arriving from the address or session
};

// How far a head has been read: a head that arrives in pieces is not read
// again from its start for each piece.
struct HeadScan {
    size_t lineStart = 0;       // where the line being read begins
    size_t scanned = 0;         // bytes of that line found free of CR, LF and controls
    bool inRequestLine = true;  // no header line yet (the request line may go on)
    bool haveLength = false;
    uint64_t length = 0;
    size_t headBytes = 0;  // the head's length, blank line included, once it is whole
};

// The head at the start of some bytes.
struct HeadFrame {
    enum State { kIncomplete, kWhole, kBad, kTooLarge } state = kIncomplete;
    size_t bytes = 0;         // the head's length, blank line included (kWhole)
    uint64_t bodyLength = 0;  // its Content-Length, 0 without one (kWhole; saturates)
};
// Reads as far as the bytes go: kIncomplete while the blank line is still to
// come and nothing so far is wrong (and the head is within kMaxHeaderBytes).
// scan carries what was read of the same bytes before (they may only have
// grown since); a fresh one reads from the start.
HeadFrame ParseHead(std::string_view bytes, HeadScan& scan);

// Frames the next request out of the bytes received so far. kWhole moves
// the request out of pending; the other results leave pending as it is. A
// body above bodyLimit is kBodyTooLarge before any of it is needed. scan (or
// a fresh one) belongs to the request at pending's start; it is reset with
// kWhole.
enum class Frame { kWhole, kNeedHeader, kNeedBody, kHeaderTooLarge, kBodyTooLarge, kBadRequest };
Frame FrameRequest(std::string& pending, HttpRequest& req, size_t bodyLimit = kMaxBodyBytes, HeadScan* scan = nullptr);

// The Content-Length value as the "config" action reads it: "Content-Length: "
// or "Content-length: ", decimal; 0 when neither is present. (A head that
// names the length twice never gets here: it is framed as a bad request.)
int GetContentLength(std::string_view head);

// True when the request's "Connection" header carries the "close" token
// (any case, among other tokens): the client ends the connection after this
// reply, so the server need not wait for another request on it.
bool ClientCloses(std::string_view head);

// Reads during a request's handling (after an interim reply): a block, or a
// whole request that the handler invited. Each holds the request thread, so
// callers bound how many run at once.
class RequestReader {
public:
    RequestReader(Connection& conn, std::string& pending, int wakeFd)
        : conn_(conn), pending_(pending), wakeFd_(wakeFd) {}
    // The next whole request (body at most bodyLimit), waiting at most idleMs
    // for it to begin; its head within kHeaderWaitMs, its body at the rate
    // of RateDeadlineMs.
    ReadStatus Next(HttpRequest& req, int idleMs, size_t bodyLimit = kMaxBodyBytes);
    // Reads exactly n more bytes that follow the request (after an interim
    // reply) straight into out, which holds room for one byte more (a
    // terminator) so that the block is never copied; false on a short read,
    // a pause of kReadWaitMs or a block slower than the minimum rate.
    bool ReadExact(std::string& out, size_t n);

private:
    int Fill(int timeoutMs);

    Connection& conn_;
    std::string& pending_;
    int wakeFd_;
};

}  // namespace nqeg
