#pragma once
// Reading one whole action request (header block, then a body by its length)
// from a session's connection, with bounded sizes and time limits.
#include <cstddef>
#include <string>
#include <string_view>

#include "egserver/Connection.h"

namespace nqeg {

constexpr size_t kMaxHeaderBytes = 32 * 1024;
constexpr size_t kMaxBodyBytes = 1048576;
constexpr int kHeaderWaitMs = 10000;  // from the request's first byte
constexpr int kReadWaitMs = 5000;     // without progress while a body arrives
constexpr int kBodyWaitMs = 60000;    // for the whole body
// A block that follows a request (the configuration import) must keep up
// kBlockMinRate bytes a second after its first kBlockBaseMs (by then the
// bytes received must be worth the time taken), so that a trickle cannot
// hold a request thread for long.
constexpr int kBlockBaseMs = 10000;
constexpr size_t kBlockMinRate = 256000;

struct HttpRequest {
    std::string head;  // request line and header lines, ending "\r\n\r\n"
    std::string body;  // the bytes the header announced
};

enum class ReadStatus {
    kOk,
    kIdle,            // nothing arrived within the idle wait
    kClosed,          // peer closed or a read failed
    kStopped,         // the session was told to end
    kTimeout,         // the request did not arrive whole in time
    kHeaderTooLarge,  // 431
    kBodyTooLarge,    // 413
    kBadRequest,      // 400: an unreadable Content-Length
};

// Frames the next request out of the bytes received so far. kWhole moves
// the request out of pending; the other results leave pending as it is.
enum class Frame { kWhole, kNeedHeader, kNeedBody, kHeaderTooLarge, kBodyTooLarge, kBadRequest };
Frame FrameRequest(std::string& pending, HttpRequest& req);

// The Content-Length value as the "config" action reads it: "Content-Length: "
// or "Content-length: ", decimal; 0 when neither is present. (A head that
// names the length twice never gets here: it is framed as a bad request.)
int GetContentLength(std::string_view head);

// True when the request's "Connection" header carries the "close" token
// (any case, among other tokens): the client ends the connection after this
// reply, so the server need not wait for another request on it.
bool ClientCloses(std::string_view head);

// Frames a request: the header block ends at the first blank line; a body
// follows when any spelling of Content-Length announces one. Consumed bytes
// leave pending; what follows stays there for the next request.
class RequestReader {
public:
    RequestReader(Connection& conn, std::string& pending, int wakeFd)
        : conn_(conn), pending_(pending), wakeFd_(wakeFd) {}
    // Waits up to idleMs (<0: without limit) for a request to begin.
    ReadStatus Next(HttpRequest& req, int idleMs);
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
