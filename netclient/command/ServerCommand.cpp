// The server request exports of the library: trust settings, the JSON
// command carrier, the login and the single-value requests.
//
// Sections: trust / JSON commands / login / value requests
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "common/crypto/codec.h"
#include "common/crypto/scram.h"
#include "common/json/ZBJson.h"
#include "netclient/NQNetClient.h"
#include "netclient/command/ManagerCalls.h"
#include "netclient/core/ServerTrust.h"

using namespace netclient::manager;

// ---- trust ---------------------------------------------------------------------------------------

extern "C" NQNET_API int NQNET_EGServerSetCAFile(const char* path) {
    // A named file must at least open, otherwise the call returns 0 and the earlier setting stays.
    // Its content is not examined here. A null path is passed on as an empty one without this
    // test.
    if (path && *path && !std::ifstream(path, std::ios::binary)) return 0;
    netclient::SetServerCAFile(path ? path : "");
    return 1;
}

extern "C" NQNET_API int NQNET_EGServerGetPinnedFingerprint(const char* host, int port, char* out, int capacity) {
    // 65 is the room for 64 hex digits and the closing zero byte.
    if (!host || !out || capacity < 65) return 0;
    const std::string pin = netclient::ServerPin(host, port);
    // The copy includes the zero byte, so without a pin the caller gets an empty string along with
    // the result 0.
    std::memcpy(out, pin.c_str(), pin.size() + 1);
    return pin.empty() ? 0 : 1;
}

extern "C" NQNET_API int NQNET_EGServerForgetFingerprint(const char* host, int port) {
    // Looking the pin up first lets the result tell the cases apart: 1 means a pin was there and
    // has been dropped, 0 that there was none.
    if (!host || netclient::ServerPin(host, port).empty()) return 0;
    netclient::ForgetServerPin(host, port);
    return 1;
}

// This matches the new char[] in NQNET_KDXServerCommand, whose reply blocks must come back here
// and not go to free(). A null block is harmless.
extern "C" NQNET_API void NQNET_FreeBuffer(char* block) { delete[] block; }

// ---- JSON commands --------------------------------------------------------------------------------

extern "C" NQNET_API int NQNET_KDXServerCommand(const char* host, int port, const char* cookie, const char* body,
                                                char** reply, int* replyLength) {
    std::string answer;
    if (const int r = ConfigRequest(host, port, cookie, body ? body : "", answer); r != kOk) return r;
    // An empty answer is a success that leaves *reply and *replyLength untouched, so the caller
    // should set both beforehand to recognise it.
    if (answer.empty()) return kOk;
    if (!reply) return kOk;
    // The nothrow form turns a lack of memory into an error code, so this allocation throws
    // nothing across the C interface. The extra byte is for the closing zero.
    char* block = new (std::nothrow) char[answer.size() + 1];
    if (!block) return kTransferFailed;
    std::memcpy(block, answer.data(), answer.size());
    block[answer.size()] = 0;
    *reply = block;
    // The length leaves out the closing zero: an answer of 10 bytes takes a block of 11 and
    // reports 10.
    if (replyLength) *replyLength = static_cast<int>(answer.size());
    return kOk;
}

// ---- login --------------------------------------------------------------------------------------------

namespace {
// Both rounds of the login use this command. They differ only in their data: the user alone, then
// the user with the proof.
constexpr int kLoginCommand = 33;
// Bounds on what the server may ask of the password derivation: below the
// server's own minimum a proof would be cheap to attack, far above it the
// login would stall the caller.
constexpr int kMinIterations = 4096;
constexpr int kMaxIterations = 10000000;

// The command envelope the server's dispatcher reads: "data" is JSON text
// carried as a string.
std::string Envelope(int cmd, ZBJson& data) {
    ZBJson envelope(true);
    envelope.addNumber("cmd", cmd);
    // The cookie is empty because there is no session until the login has succeeded.
    envelope.addString("cookie", "");
    // The inner object is written out first and then added as a string, so its quotes are escaped
    // once more. Adding it as a nested object would change the form the dispatcher reads.
    envelope.addString("data", data.writeBuffer());
    return envelope.writeBuffer();
}

// The result of a login reply that is not a success.
int LoginRefusal(ZBJson& reply, const std::string& text) {
    // The null default tells a missing "res" from an empty one, which would count as the command's
    // own answer.
    const char* res = reply.getString("res", nullptr);
    if (!res) {
        // Not the command's JSON: a status text of the carrier, or garbage.
        const int r = ResponseResult(text);
        // A carrier status that reads as success is no login, so it is turned into a failure here.
        return r != kOk ? r : kTransferFailed;
    }
    // This test comes before the general mapping, so a text with "invalid" anywhere in it counts
    // as refused credentials.
    if (std::strstr(res, "invalid")) return kLoginRefused;
    return MessageResult(res);
}

int LoginExchange(const char* host, int port, const char* user, const char* password, std::string& cookie) {
    // The login runs in two rounds: the user's name fetches a challenge, salt and iteration count,
    // and a proof derived from these and the password fetches the cookie. The password itself is
    // not put into either request. The cookie stays empty on each path but the successful one.
    cookie.clear();
    if (!user || !password) return kTransferFailed;
    ZBJson first(true);
    first.addString("user", user);
    std::string text;
    if (const int r = ConfigRequest(host, port, "", Envelope(kLoginCommand, first), text); r != kOk) return r;
    ZBJson challengeReply(false);
    if (!challengeReply.parse(text.data(), text.size())) return LoginRefusal(challengeReply, text);
    const std::string res = challengeReply.getString("res", "");
    if (res != "ok") return LoginRefusal(challengeReply, text);
    const std::string challenge = challengeReply.getString("challenge_code", "");
    // The default of 0 lies below kMinIterations, so a missing count fails the check below, just
    // as a missing challenge or salt does.
    const int iterations = challengeReply.getNumber("iterations", 0);
    std::vector<uint8_t> salt;
    // All that the server supplied is checked before the costly derivation starts: a challenge of
    // 1 to 256 bytes, a salt of 1 to 64 bytes after decoding, and iterations within the two
    // bounds. This also makes the cast to uint32_t below lossless.
    if (challenge.empty() || challenge.size() > 256 || iterations < kMinIterations || iterations > kMaxIterations ||
        !kdx::crypto::Base64Decode(challengeReply.getString("salt", ""), salt) || salt.empty() || salt.size() > 64)
        return kTransferFailed;
    const std::string proof = kdx::crypto::MakeLoginProofHex(password, salt.data(), salt.size(),
                                                             static_cast<uint32_t>(iterations), challenge, user);
    // An empty proof means the derivation failed, and it must not be sent as an answer.
    if (proof.empty()) return kTransferFailed;

    ZBJson second(true);
    second.addString("user", user);
    second.addString("auth_code", proof);
    // The second reply overwrites the first in text. That is fine because the challenge and
    // iterations were copied out before.
    if (const int r = ConfigRequest(host, port, "", Envelope(kLoginCommand, second), text); r != kOk) return r;
    ZBJson sessionReply(false);
    if (!sessionReply.parse(text.data(), text.size())) return LoginRefusal(sessionReply, text);
    const std::string granted = sessionReply.getString("cookie", "");
    // Both a cookie and "ok" are required, so neither a cookie beside an error nor an "ok" without
    // a cookie counts as a login.
    if (granted.empty() || std::string(sessionReply.getString("res", "")) != "ok")
        return LoginRefusal(sessionReply, text);
    cookie = granted;
    return kOk;
}
}  // namespace

extern "C" NQNET_API int NQNET_EGServerLoginEx(const char* host, int port, const char* user, const char* password,
                                               char* cookieOut, int capacity) {
    if (!cookieOut || capacity < 1) return kTransferFailed;
    // The output is emptied before anything can fail, so after an error the caller finds an empty
    // string and not an old cookie.
    cookieOut[0] = 0;
    std::string cookie;
    if (const int r = LoginExchange(host, port, user, password, cookie); r != kOk) return r;
    // The comparison keeps a place for the zero byte: a capacity of 33 takes a cookie of at most
    // 32 characters.
    if (cookie.size() >= static_cast<size_t>(capacity)) return kTransferFailed;
    std::memcpy(cookieOut, cookie.c_str(), cookie.size() + 1);
    return kOk;
}

extern "C" NQNET_API int NQNET_EGServerLogin(const char* host, int port, const char* user, const char* password,
                                             char* cookieOut) {
    // This form writes a fixed field of eight bytes. A shorter cookie is padded with zeros, but
    // one of exactly eight leaves no closing zero, so the caller must read the field by its size
    // and not as a C string.
    constexpr size_t kField = 8;
    if (!cookieOut) return kTransferFailed;
    std::memset(cookieOut, 0, kField);
    std::string cookie;
    if (const int r = LoginExchange(host, port, user, password, cookie); r != kOk) return r;
    // A cut cookie would name no session: refused rather than handed back.
    if (cookie.size() > kField) return kTransferFailed;
    std::memcpy(cookieOut, cookie.data(), cookie.size());
    return kOk;
}

// ---- value requests --------------------------------------------------------------------------------

namespace {
constexpr Timeouts kValueTimeouts3s{3000, 3000, 5000};

// Replies whose value follows the header's blank line: "200 OK" required,
// the blank line required (else -7), then the number of key from there.
int ValueAfterHead(const std::string& reply, const char* key, int* out) {
    if (!HasOkStatus(reply)) return kTransferFailed;
    const size_t blank = reply.find("\r\n\r\n");
    if (blank == std::string::npos) return kSessionInvalid;
    // The search starts at the blank line, so a header that happens to contain the key is not
    // taken for the value. With a null out the checks above still decide the result.
    if (out) *out = ReplyNumber(std::string_view(reply).substr(blank), key);
    return kOk;
}
}  // namespace

extern "C" NQNET_API int NQNET_EGServerGetMaxPersonNum(const char* host, int port, const char* cookie,
                                                       int* maxPersons) {
    return ValueRequest(host, port, cookie, RequestLine("getmaxpersonnum"), "maxpersonnum=", maxPersons);
}

extern "C" NQNET_API int NQNET_EGServerGetLoginDuration(const char* host, int port, const char* cookie, int* duration) {
    return ValueRequest(host, port, cookie, RequestLine("getloginduration"), "duration=", duration);
}

extern "C" NQNET_API int NQNET_EGServerSetLoginDuration(const char* host, int port, const char* cookie, int duration) {
    return StatusRequest(host, port, cookie, RequestLine("setloginduration").Int("duration", duration),
                         kValueTimeouts3s);
}

extern "C" NQNET_API int NQNET_EGServerGetAdminRight(const char* host, int port, const char* cookie, int* right) {
    std::string reply;
    // Only the transfer is checked here, and ValueAfterHead then judges the status line. An error
    // message in the body is not mapped to a code on this path.
    if (const int r = Request(host, port, cookie, RequestLine("getadminright"), kValueTimeouts3s, reply); r != kOk)
        return r;
    return ValueAfterHead(reply, "right=", right);
}

extern "C" NQNET_API int NQNET_EGServerGetUserActiveTime(const char* host, int port, const char* cookie,
                                                         int* activeTime, int /*unused*/) {
    std::string reply;
    // Unlike the admin right request, this one has the reply's status mapped first, so a refusal
    // by the server comes back as its own code before the value is looked for.
    const int r = StatusRequest(host, port, cookie, RequestLine("getuseractivetime"), kValueTimeouts3s,
                                ErrorMapping::kMessage, &reply);
    if (r != kOk) return r;
    return ValueAfterHead(reply, "activetime=", activeTime);
}

extern "C" NQNET_API int NQNET_EGServerGetKdxBuildLevel(const char* host, int port, const char* cookie, int chan) {
    std::string reply;
    if (const int r = Request(host, port, cookie, RequestLine("getdoor").Int("chan", chan), kTimeouts5s, reply);
        r != kOk)
        return r;
    int level = 0;
    if (const int r = ValueAfterHead(reply, "level=", &level); r != kOk) return r;
    // The level is the return value itself and shares it with the error codes, so the caller has
    // to tell the two apart by their values.
    return level;
}

extern "C" NQNET_API int NQNET_EGServerSetKdxBuildLevel(const char* host, int port, const char* cookie, int chan,
                                                        int level) {
    return StatusRequest(host, port, cookie, RequestLine("setdoor").Int("chan", chan).Int("level", level), kTimeouts5s);
}
