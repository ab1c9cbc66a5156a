// The login command: step 1 hands out a one-time challenge with the account's
// salt and iteration count; step 2 checks the client's proof over it and
// opens a session with a fresh cookie.
//
// Step 1 answers every name alike (an unknown one gets a salt derived from
// the install's secret and the iteration count of an account; every step 1 a
// fresh challenge, kept for the source address and the name), and step 2
// checks an unknown name with the same work and answers it like a wrong
// password, so names cannot be listed or told apart by time.
// Failed proofs count against their source address and against the account
// at that address (LoginThrottle); while either waits out its back-off, a
// proof is not checked and the reply is the wrong password's "invalid pin".
// Each checked failure is logged, and each engagement of the throttle once,
// in the server log (the operation log holds accepted logins only); the
// proof never is.
#include <cjson/cJSON.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "common/json/ZBJson.h"
#include "log/log.h"
#include "platform/base/codepage.h"
#include "server/db/tables/OperationLog.h"
#include "server/db/tables/LoginChallenges.h"
#include "server/db/tables/Operators.h"
#include "server/db/tables/SessionList.h"
#include "server/protocol/CommandDispatch.h"
#include "server/protocol/CommandTable.h"
#include "server/protocol/LoginThrottle.h"
#include "server/protocol/TableJson.h"

namespace {
std::atomic<uint32_t (*)()> g_peerSource{nullptr};

uint32_t RequestPeer() {
    auto source = g_peerSource.load();
    return source ? source() : 0;
}

std::string DottedAddress(uint32_t a) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    return text;
}

// A name as a guesser sent it, fit for a log line: printable ASCII, at most
// the 31 characters of an account name.
std::string LoggedName(const std::string& user) {
    std::string out;
    for (char c : user.substr(0, 31)) out.push_back(c >= 0x20 && c < 0x7F && c != '"' ? c : '?');
    return out;
}

// The node's type is read in place (the wrapper links cJSON, not us).
bool IsText(const cJSON* node) { return node && (node->type & 0xFF) == cJSON_String; }

void LogRefusal(const std::string& user, uint32_t peer, std::chrono::milliseconds wait) {
    const std::string name = LoggedName(user), from = DottedAddress(peer);
    WriteLog("Login refused for \"%s\" from %s", name.c_str(), from.c_str());
    if (wait.count() <= 0) return;
    const long long seconds = (wait.count() + 999) / 1000;
    WriteLog("Login throttled for \"%s\" from %s: the next attempt in %lld s", name.c_str(), from.c_str(), seconds);
}
}  // namespace

void SetLoginPeerSource(uint32_t (*source)()) { g_peerSource = source; }

int OnCmdLogin(int cmd, const char* data, char** reply) {
    ZBJson request(false);
    // Data that is no object with a text "user" (and a text "auth_code" when
    // it names one) is refused as any other unreadable command is.
    if (!data || !request.parse(data) || !IsText(request.getItem("user")) ||
        (request.getItem("auth_code") && !IsText(request.getItem("auth_code"))))
        return ReplyRefusal(cmd, refusal::kBadRequest, reply);
    ZBJson out(true);
    out.addNumber("cmd", cmd);
    std::string user = request.getString("user", "");
    std::string auth = request.getString("auth_code", "");
    const uint32_t peer = RequestPeer();
    if (auth.empty()) {
        std::string salt;
        uint32_t iterations = 0;
        GetLoginSalt(user, &salt, &iterations);
        // Kept for this source address and name, for a known name as for an
        // unknown one (step 2 then does the same work for both).
        out.addString("challenge_code", LoginChallenges::Instance().Issue(user, peer));
        out.addString("salt", salt);
        out.addNumber("iterations", static_cast<int>(iterations));
        out.addString("res", "ok");
        SetReply(reply, out.writeBuffer());
        return 0;
    }
    auto& throttle = LoginThrottle::Instance();
    if (throttle.Refuses(peer, user, LoginThrottle::Clock::now())) {
        out.addString("res", "invalid pin");
        SetReply(reply, out.writeBuffer());
        return 0;
    }
    std::string message;
    const LoginCheck check = CheckOperatorProof(user, auth, peer);
    if (!LoginReply(check, out, message)) {
        LogRefusal(user, peer, throttle.Failed(peer, user, LoginThrottle::Clock::now()));
        out.addString("res", message);
        SetReply(reply, out.writeBuffer());
        return 0;
    }
    throttle.Succeeded(peer, user);
    const int rights = check.rights;
    std::wstring wideUser = kdx::ToWide(user, CP_ACP);
    InsertOperationLog(kOpLogin, wideUser.size() < 32 ? wideUser : std::wstring(), L"");
    if (check.mustChangePassword)
        WriteLog("Operator \"%s\" logged in with the factory password: only its change is allowed",
                 LoggedName(user).c_str());
    std::string cookie = CSessionList::Instance().StartSession(user, rights, check.mustChangePassword);
    out.addString("cookie", cookie);
    SetReply(reply, out.writeBuffer());
    return 0;
}
