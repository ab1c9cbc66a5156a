#pragma once
// One call's connection to a recorder's HTTP management interface (or a
// recording file server's): manager requests in the recorders' form, whole
// bounded replies, the challenge login, and the reply readers the calls
// share.
//
// Safe forms: every caller text that goes into a request line is refused when
// it holds a space, a control byte, '&' or '#'; a login counts only when the
// recorder answered with a session cookie of 8 characters or more; the
// pre-login cookie is a setting (SetRecorderPreLoginCookie); a reply that
// fills its buffer is a receive failure; TLS connections are checked against
// the certificate pinned for the recorder's host and port (core/ServerTrust.h,
// pinned on first contact).
//
// A link belongs to one call on one thread.
#include <cstddef>
#include <string>

#include "socket/NQSockwire.h"

namespace netclient::recorder {

// ---- settings --------------------------------------------------------------------------------
// 8 lowercase hexadecimal digits; false for anything else.
bool SetRecorderPreLoginCookie(const char* cookie);
std::string RecorderPreLoginCookie();

// ---- texts -----------------------------------------------------------------------------------
// Whether text may go into a request line as it stands.
bool SafeQueryText(const char* text);
// The value of key ("Response=") up to its CR LF, at most capacity - 1
// characters; empty when the key is missing.
std::string ReplyValue(const std::string& reply, const char* key, size_t capacity = 50);
bool ReplyHas(const std::string& reply, const char* text);
// "Response=" holds "Error".
bool ResponseError(const std::string& reply);
// The body behind the first blank line; false without one.
bool ReplyBody(const std::string& reply, std::string* body);
// The channel keys of the record queries: "chan<i>=<channel>&" for each
// channel, then zero keys up to the fourth; empty when longer than 1,023.
std::string ChannelKeys(int count, const int* chans);
// From pos, the key written with its double quotes, one more character, then
// the text between the next two double quotes. pos moves behind the closing
// quote. False when a key or quote is missing.
bool QuotedValue(const std::string& text, size_t* pos, const char* key, std::string* value);

// ---- the connection ----------------------------------------------------------------------------
enum class OpenResult { kOk, kLookupFailed, kConnectFailed };

// The challenge login's outcomes; each call maps them to its own codes.
enum class LoginResult {
    kOk,
    kSendFailed,
    kReceiveFailed,
    kChallengeRefused,  // no "200 OK" or "Error" in the challenge reply
    kLoginNotAnswered,  // no "200 OK" in the login reply
    kAuthFailed,        // "Authentication failed"
    kNoUser,            // "User not exist"
    kAlreadyIn,         // "User already loged in"
    kRefused,           // any other refusal, no session cookie, unusable texts
};

class RecorderLink {
public:
    explicit RecorderLink(bool tls) : tls_(tls), sock_(tls) {}
    OpenResult Open(const char* host, int port, unsigned long connectMs = 5000, unsigned long sendMs = 5000,
                    unsigned long recvMs = 5000);
    void Close() { sock_.Close(); }
    CNQSockwire& Socket() { return sock_; }

    // The request head of requestLine with the cookie, or empty when it
    // cannot be built; contentType adds that line before Content-Length.
    std::string Head(const std::string& requestLine, const char* cookie, size_t contentLength = 0,
                     const char* contentType = nullptr) const;
    // One request and its whole reply (below capacity bytes): 0, -4 the send
    // failed (or the request could not be built), -5 the receive failed.
    int Exchange(const std::string& requestLine, const char* cookie, size_t capacity, std::string* reply);
    // Reads one whole reply below capacity bytes; false on failure.
    bool ReadReply(size_t capacity, std::string* reply);
    // The challenge login; the 8-character session cookie goes to cookie.
    LoginResult Login(const char* user, const char* password, size_t capacity, std::string* cookie);

private:
    bool tls_;
    std::string host_;
    CNQSockwire sock_;
};

}  // namespace netclient::recorder
