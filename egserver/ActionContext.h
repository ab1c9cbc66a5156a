#pragma once
// One action request being handled: its parameters, the host calls made under
// the request lock, and the reply. The lock is never held while the socket is
// read or written.
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "egserver/Connection.h"
#include "egserver/NQEGServer.h"
#include "egserver/HttpRequest.h"
#include "egserver/SharedRoutines.h"

namespace nqeg {

// Reply bodies of the action API.
inline constexpr char kSuccess[] = "Response=Success\r\n\r\n";
inline constexpr char kError[] = "Response=Error\r\n\r\n";
inline constexpr char kFailed[] = "Response=Failed\r\n\r\n";
inline constexpr char kAuthRequired[] = "Response=Error\r\nMessage=Authentication Required\r\n\r\n";
inline constexpr char kAuthAccepted[] = "Response=Success\r\nMessage=Authentication accepted\r\n\r\n";

// The standard reply header for a body of n bytes.
std::string ReplyHeader(size_t n);

// What a connection has shown of its operator: whether one of its requests
// carried a cookie the host accepted, and that cookie (the session its
// bodies in flight count against).
struct ConnectionLogin {
    bool in = false;
    std::string cookie;
};

// The cookie of the head's "usercookie=" value, asked of the host under
// the request lock; an accepted one marks login. (The body is not looked at.)
bool HeadCookieAccepted(std::string_view head, ConnectionLogin* login);

class ActionContext {
public:
    ActionContext(const HttpRequest& req, Connection& conn, RequestReader& reader, ConnectionLogin* login = nullptr)
        : req(req), conn(conn), reader(reader), login(login) {}

    // Takes the request lock and asks the host about the cookie of the
    // "usercookie=" header value. Refused (or over-long): the body becomes the
    // authentication error and false is returned.
    bool CheckCookie();
    // Asks the host about a cookie under the hold already taken (or the
    // exclusive one); an accepted cookie marks the connection as logged in.
    bool CookieValid(std::string_view cookie);
    // DataCallback with the answer word `out`; needs the request lock.
    void Call(int value, void* data, NQEGDataCode code);
    void Lock();
    // The shared hold: for host calls the host named as reads.
    void LockShared();
    void Unlock();

    // Parameters of the request's header block.
    bool Raw(std::string_view key, std::string_view* value, std::string_view term = "&") const;
    bool Has(std::string_view key) const;
    int Int(std::string_view key, std::string_view term = "&") const;
    float Float(std::string_view key) const;
    // A text value, percent-decoded, into a fixed field (cleared first when the
    // key is present). A value that does not fit marks the request bad.
    void Text(std::string_view key, char* field, size_t size, std::string_view term = "&");
    void Bytes(std::string_view key, void* field, size_t size, std::string_view term = "&");
    bool Bad() const { return bad_; }

    // Sends the standard header for n bytes, then the bytes (own reply).
    bool SendOwn(const void* data, size_t n);
    bool SendHeader(size_t n);
    bool SendRaw(const void* data, size_t n);

    const HttpRequest& req;
    Connection& conn;
    RequestReader& reader;
    std::string body;        // sent with the standard header when the handler returns true
    int out = 0;             // the answer word: enters an action holding the cookie answer
    ConnectionLogin* login;  // the connection's mark: it has presented an accepted cookie

private:
    RequestHold hold_;
    bool bad_ = false;
};

// Blocks read during a request, after an interim reply (the configuration
// import's, a head portrait's upload): each holds a request thread while it
// arrives. One session reads at most kPerSession at a time, all sessions
// together kInFlight (a few of the request threads), and all blocks
// together hold at most kBudget bytes: slow or huge blocks can hold neither
// the request threads nor the memory.
class BlockAdmission {
public:
    static constexpr size_t kBudget = 128u << 20;
    static constexpr int kPerSession = 2;
    static constexpr int kInFlight = 8;

    explicit BlockAdmission(std::string session) : session_(std::move(session)) {}
    BlockAdmission(const BlockAdmission&) = delete;
    BlockAdmission& operator=(const BlockAdmission&) = delete;
    ~BlockAdmission();
    // A slot of the session; false when it, or all sessions together, read
    // their most already.
    bool Enter();
    // Room for a block of n bytes in the budget.
    bool Reserve(size_t n);

private:
    std::string session_;
    bool counted_ = false;
    size_t bytes_ = 0;
};

// Handles one whole request and sends its reply. login, when given, is
// set once the request presents a cookie the host accepts.
void HandleActionRequest(const HttpRequest& req, Connection& conn, RequestReader& reader,
                         ConnectionLogin* login = nullptr);

// The "config" commands the host named as reads (bit n for command n).
void SetSharedCommands(uint64_t mask);
// True when the envelope names exactly one "cmd" and it is such a read.
bool IsSharedCommand(std::string_view envelope);
// The text of the envelope's one "cookie" member; empty when it is missing,
// named twice or not a plain text.
std::string EnvelopeCookie(std::string_view envelope);

// Percent-decoding of a query value ("%41" -> 'A'; other bytes unchanged).
std::string PercentDecode(std::string_view v);

}  // namespace nqeg
