// The login command: step 1 hands out a one-time challenge with the account's
// salt and iteration count; step 2 checks the client's proof over it and
// opens a session with a fresh cookie.
#include <string>

#include "common/json/ZBJson.h"
#include "platform/base/codepage.h"
#include "server/db/tables/OperationLog.h"
#include "server/db/tables/Operators.h"
#include "server/db/tables/SessionList.h"
#include "server/protocol/CommandDispatch.h"
#include "server/protocol/CommandTable.h"
#include "server/protocol/TableJson.h"

int OnCmdLogin(int cmd, const char* data, char** reply) {
    ZBJson request(false);
    if (!request.parse(data)) return 0;
    ZBJson out(true);
    out.addNumber("cmd", cmd);
    std::string user = request.getString("user", "");
    std::string auth = request.getString("auth_code", "");
    if (auth.empty()) {
        std::string salt;
        uint32_t iterations = 0;
        std::string challenge;
        // An unknown account gets the same refusal whether or not a session entry exists.
        if (GetLoginSalt(user, &salt, &iterations)) challenge = CSessionList::Instance().GetChallengeCode(user, true);
        if (challenge.empty()) {
            out.addString("res", "invalid user");
        } else {
            out.addString("challenge_code", challenge);
            out.addString("salt", salt);
            out.addNumber("iterations", static_cast<int>(iterations));
            out.addString("res", "ok");
        }
        SetReply(reply, out.writeBuffer());
        return 0;
    }
    std::string message;
    const LoginCheck check = CheckOperatorProof(user, auth);
    if (!LoginReply(check, out, message)) {
        out.addString("res", message);
        SetReply(reply, out.writeBuffer());
        return 0;
    }
    const int rights = check.rights;
    std::wstring wideUser = kdx::ToWide(user, CP_ACP);
    InsertOperationLog(1, wideUser.size() < 32 ? wideUser : std::wstring(), L"");
    std::string cookie = CSessionList::Instance().StartSession(user, rights);
    out.addString("cookie", cookie);
    SetReply(reply, out.writeBuffer());
    return 0;
}
