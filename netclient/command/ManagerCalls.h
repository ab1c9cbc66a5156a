#pragma once
// The shapes of the server request exports: each opens one exchange
// (ManagerExchange.h), sends one request built by ManagerRequest.h and reads
// the reply in one of the shapes below. Shared by the command, attendance and
// person exports.
//
// Sections: status and value replies / body replies / JSON commands
#include <cstddef>
#include <string>

#include "netclient/command/ManagerExchange.h"
#include "netclient/command/ManagerRequest.h"

namespace netclient::manager {

inline constexpr Timeouts kTimeouts5s{5000, 5000, 5000};
inline constexpr Timeouts kTimeouts3s{3000, 3000, 5000};

// ---- status and value replies ------------------------------------------------------------
// One request without a body, its whole reply read into reply (below
// kStatusReplyBytes). The result of the connection and the transfer only:
// 0 when a reply arrived.
int Request(const char* host, int port, const char* cookie, const RequestLine& line, Timeouts timeouts,
            std::string& reply, const std::string& body = {});
// Request, then StatusResult with the mapping.
int StatusRequest(const char* host, int port, const char* cookie, const RequestLine& line, Timeouts timeouts,
                  ErrorMapping mapping = ErrorMapping::kMessage, std::string* replyOut = nullptr);
// A status reply that on success reads the number of key into *out (0 when
// the key is absent; out may be null).
int ValueRequest(const char* host, int port, const char* cookie, const RequestLine& line, const char* key, int* out);

// ---- body replies ---------------------------------------------------------------------------
// How a body that goes into the caller's buffer is bounded.
enum class BodyLimit {
    kWhole,     // a body larger than the capacity is refused (-3), nothing read
    kCut,       // the first capacity bytes are read, the rest left unread
    kPortrait,  // a body of 0 bytes, or of the capacity or more, is refused (-5)
    kRaw,       // no error check; an empty body is a failure (-3)
};
struct BodyTarget {
    void* buffer;
    size_t capacity;
    int* length;  // receives the bytes read on success (may be null)
};
// One request, the reply header ("200 OK" required), the body into the
// buffer, then the body's own error check (mapping), unless kRaw.
int BufferGet(const char* host, int port, const char* cookie, const RequestLine& line, Timeouts timeouts,
              BodyTarget target, BodyLimit limit, ErrorMapping mapping = ErrorMapping::kMessage, int receiveBuffer = 0);
// One request, the body into a block made with new[] (extra zero bytes
// behind it) that goes to *body as soon as it is made, so the caller frees it
// (delete[]) whatever the result; an empty body leaves *body and sets
// *length 0. A body above kMaxAllocatedBody is refused (-3).
int AllocatedGet(const char* host, int port, const char* cookie, const RequestLine& line, Timeouts timeouts,
                 char** body, int* length, size_t extra = 0, int receiveBuffer = 0);

// ---- JSON commands ---------------------------------------------------------------------------
// The "config" request with the caller's JSON envelope as its body (the
// send-all of 5,000 ms per round, a receive time-out of 30,000 ms) and the
// reply body whole into reply (empty when the reply announces none; above
// kMaxAllocatedBody refused with -3). A login's success (command 33 answered
// with a cookie) over a server without a pin pins its certificate.
int ConfigRequest(const char* host, int port, const char* cookie, const std::string& body, std::string& reply);

}  // namespace netclient::manager
