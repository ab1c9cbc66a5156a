// The recorder connection, its requests, replies and login.
#include "netclient/recorder/RecorderLink.h"

#include <cctype>
#include <cstring>
#include <mutex>
#include <vector>

#include "netclient/core/ServerTrust.h"
#include "netclient/core/TextHelpers.h"

namespace netclient::recorder {
namespace {
// Guards the cookie below, which one thread may replace while another is logging in.
std::mutex g_lock;
std::string g_preLoginCookie = "5c8e4a71";
}  // namespace

// Accepts exactly eight lowercase hexadecimal digits; anything else leaves the current cookie in
// place. isxdigit also takes A to F, hence the second test. The casts keep negative char values
// out of the ctype calls.
bool SetRecorderPreLoginCookie(const char* cookie) {
    if (!cookie || std::strlen(cookie) != 8) return false;
    for (const char* p = cookie; *p; ++p)
        if (!std::isxdigit(static_cast<unsigned char>(*p)) || std::isupper(static_cast<unsigned char>(*p)))
            return false;
    std::lock_guard<std::mutex> lk(g_lock);
    g_preLoginCookie = cookie;
    return true;
}

// Returns a copy, so a login keeps one value for both of its requests even if the cookie is
// replaced meanwhile.
std::string RecorderPreLoginCookie() {
    std::lock_guard<std::mutex> lk(g_lock);
    return g_preLoginCookie;
}

// Tells whether text can go into a request line unescaped. A space would end the address, a line
// break would start a new header, '&' would start another parameter and '#' a fragment. Null is
// refused, but empty text passes, as do '%' and bytes above 0x7F.
bool SafeQueryText(const char* text) {
    if (!text) return false;
    for (const char* p = text; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c <= 0x20 || c == 0x7F || c == '&' || c == '#') return false;
    }
    return true;
}

// The capacity includes the closing zero. A missing key and an empty value both give an empty
// string, so callers that care check ReplyHas first.
std::string ReplyValue(const std::string& reply, const char* key, size_t capacity) {
    std::vector<char> out(capacity, 0);
    if (!GetReplyText(reply.c_str(), key, out.data(), out.size())) return {};
    return out.data();
}

bool ReplyHas(const std::string& reply, const char* text) { return reply.find(text) != std::string::npos; }

// A reply without "Response=" counts as no error, because the missing value is empty.
bool ResponseError(const std::string& reply) {
    return ReplyValue(reply, "Response=").find("Error") != std::string::npos;
}

// The body starts after the first blank line and may be empty. Without a blank line the result is
// false and *body stays as it was.
bool ReplyBody(const std::string& reply, std::string* body) {
    const size_t at = reply.find("\r\n\r\n");
    if (at == std::string::npos) return false;
    *body = reply.substr(at + 4);
    return true;
}

// Writes at least four keys and fills the missing ones with 0: channels 3 and 7 give
// "chan1=3&chan2=7&chan3=0&chan4=0&". Past 1023 characters the result is empty, which can't be
// confused with a count of 0.
std::string ChannelKeys(int count, const int* chans) {
    std::string keys;
    for (int i = 1; i <= count || i <= 4; ++i) {
        keys += "chan" + std::to_string(i) + "=" + std::to_string(i <= count && chans ? chans[i - 1] : 0) + "&";
        if (keys.size() > 1023) return {};
    }
    return keys;
}

// Finds the next key from *pos and moves *pos behind its value, so repeated calls walk through a
// list. On failure *pos and *value stay unchanged.
bool QuotedValue(const std::string& text, size_t* pos, const char* key, std::string* value) {
    const std::string quoted = std::string("\"") + key + "\"";
    size_t at = text.find(quoted, *pos);
    if (at == std::string::npos) return false;
    // Steps over the quoted key and the one character after it. In "name":"cam1" the key takes 6
    // characters, the search goes on at index 7, the value lies between the quotes at 7 and 12,
    // and *pos becomes 13.
    at += quoted.size() + 1;
    const size_t open = text.find('"', at);
    if (open == std::string::npos) return false;
    const size_t close = text.find('"', open + 1);
    if (close == std::string::npos) return false;
    *value = text.substr(open + 1, close - open - 1);
    *pos = close + 1;
    return true;
}

OpenResult RecorderLink::Open(const char* host, int port, unsigned long connectMs, unsigned long sendMs,
                              unsigned long recvMs) {
    if (!host || !*host) return OpenResult::kLookupFailed;
    host_ = host;
    if (!sock_.Create(host, port, connectMs, sendMs, recvMs)) return OpenResult::kLookupFailed;
    // With TLS the socket is prepared before the connection is made. If that step says the
    // server's pin is still to be learned, it is taken right after connecting, and failing to
    // learn it counts as a failed connection.
    const bool learning = tls_ && PrepareServerSocket(sock_, host_, port);
    if (!sock_.Connect() || (learning && !LearnServerPin(sock_, host_, port))) return OpenResult::kConnectFailed;
    return OpenResult::kOk;
}

std::string RecorderLink::Head(const std::string& requestLine, const char* cookie, size_t contentLength,
                               const char* contentType) const {
    // A line break would let the request line run on into headers of its own. The empty result
    // makes Exchange return -4 without sending.
    if (requestLine.find_first_of("\r\n") != std::string::npos) return {};
    return ManagerRequestHead(requestLine, host_.c_str(), "Cookie: UserType=admin;", cookie ? cookie : "",
                              contentLength, contentType, kManagerHeaderSize - 1);
}

bool RecorderLink::ReadReply(size_t capacity, std::string* reply) {
    std::string buf(capacity, '\0');
    int got = 0;
    // A reply that fills the buffer may have been cut off, so it is refused: with a capacity of
    // 4096, 4095 received bytes fail and 4094 pass. *reply is written on success alone.
    if (!sock_.RecvFullHttp(buf.data(), int(capacity), got) || got <= 0 || size_t(got) >= capacity - 1) return false;
    buf.resize(size_t(got));
    *reply = std::move(buf);
    return true;
}

// Returns -4 if nothing could be sent and -5 if no complete reply came. The HTTP status is not
// looked at, so 0 means only that there is a reply to check.
int RecorderLink::Exchange(const std::string& requestLine, const char* cookie, size_t capacity, std::string* reply) {
    const std::string head = Head(requestLine, cookie);
    if (head.empty() || !sock_.Send(head.data(), int(head.size()))) return -4;
    return ReadReply(capacity, reply) ? 0 : -5;
}

// Fetches a challenge, then answers with the MD5 of user, challenge and password joined in that
// order, so the password itself is not sent. Both requests carry the pre-login cookie; *cookie is
// set only on kOk.
LoginResult RecorderLink::Login(const char* user, const char* password, size_t capacity, std::string* cookie) {
    if (!SafeQueryText(user) || !password) return LoginResult::kRefused;
    const std::string pre = RecorderPreLoginCookie();
    std::string reply;
    int r = Exchange("GET /manager?action=getchallenge&time=1402025254350 HTTP/1.1", pre.c_str(), capacity, &reply);
    if (r == -4) return LoginResult::kSendFailed;
    if (r == -5) return LoginResult::kReceiveFailed;
    if (!ReplyHas(reply, "200 OK") || ResponseError(reply)) return LoginResult::kChallengeRefused;
    const std::string challenge = ReplyValue(reply, "Challenge=");
    // The challenge comes from the recorder and is put into the next request line, so it has to
    // pass the same test as the user name.
    if (!SafeQueryText(challenge.c_str())) return LoginResult::kChallengeRefused;
    const std::string joined = std::string(user) + challenge + password;
    if (joined.size() > 255) return LoginResult::kRefused;
    const std::string answer = MD5Hex(joined.c_str());
    r = Exchange("GET /manager?action=login&username=" + std::string(user) + "&passwd=" + answer +
                     "&challenge=" + challenge + "&time=1402025254350 HTTP/1.1",
                 pre.c_str(), capacity, &reply);
    if (r == -4) return LoginResult::kSendFailed;
    if (r == -5) return LoginResult::kReceiveFailed;
    if (!ReplyHas(reply, "200 OK")) return LoginResult::kLoginNotAnswered;
    if (ResponseError(reply)) {
        // The reason is told by the recorder's message text alone, so these strings must keep its
        // exact wording, "loged" included.
        const std::string m = ReplyValue(reply, "Message=");
        if (m.find("Authentication failed") != std::string::npos) return LoginResult::kAuthFailed;
        if (m.find("User not exist") != std::string::npos) return LoginResult::kNoUser;
        if (m.find("User already loged in") != std::string::npos) return LoginResult::kAlreadyIn;
        return LoginResult::kRefused;
    }
    const std::string value = ReplyValue(reply, "usercookie=");
    // Only the first eight characters are kept. They are checked because the cookie is sent back
    // in the headers of later requests.
    if (value.size() < 8 || !SafeQueryText(value.substr(0, 8).c_str())) return LoginResult::kRefused;
    *cookie = value.substr(0, 8);
    return LoginResult::kOk;
}

}  // namespace netclient::recorder
