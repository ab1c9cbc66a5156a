// The JSON of the operator-account commands over the typed operations of
// server/db/tables/Operators.h.
#include "common/json/ZBJson.h"
#include "server/db/tables/Operators.h"
#include "server/protocol/TableJson.h"

int CheckUserLogin(ZBJson& request, ZBJson& reply, std::string& message, CAdoDatabase& db) {
    return LoginReply(CheckOperatorProof(request.getString("user", ""), request.getString("auth_code", ""), 0, db),
                      reply, message);
}

int LoginReply(const LoginCheck& check, ZBJson& reply, std::string& message) {
    if (check.outcome != LoginOutcome::kAccepted) {
        // An unknown name is answered like a wrong password, so that the
        // login does not tell which names exist.
        message = "invalid pin";
        return 0;
    }
    reply.addNumber("right", check.rights);
    // The account's own id: a session of the factory password may run no
    // account list, and its one command (its own password change) names it.
    reply.addNumber("id", check.id);
    if (check.mustChangePassword) reply.addNumber("must_change_password", 1);
    reply.addString("res", "ok");
    return 1;
}

void ListUsersJson(ZBJson& reply, CAdoDatabase& db) {
    std::vector<OperatorAccount> accounts;
    if (!ListOperatorAccounts(&accounts, db) || accounts.empty()) return;
    ZBJson data(true);
    auto* array = static_cast<ZBJsonArray*>(data.addArray("list"));
    int total = 0;
    for (const OperatorAccount& a : accounts) {
        ZBJson* item = array ? array->addItem() : nullptr;
        if (!item) continue;
        item->addNumber("id", static_cast<int>(a.id));
        item->addString("user_name", a.name);
        item->addString("password", "");
        item->addNumber("right", a.rights);
        ++total;
    }
    data.addNumber("total", total);
    reply.addString("data", data.writeBuffer());
}

namespace {
AccountChange ReadAccountChange(ZBJson& request) {
    AccountChange change;
    change.id = request.getNumber("id", -1);
    change.oper = request.getString("oper", "");
    change.rights = request.getNumber("right", 0);
    change.import = request.getNumber("import", 0) != 0;
    change.all = request.getNumber("all", 0) == 1;
    change.userName = request.getString("user_name", "");
    change.password = request.getString("password", "");
    return change;
}
}  // namespace

int ManageUsersJson(ZBJson& request, int callerRights, CAdoDatabase& db, AccountRefusal* why) {
    return ManageOperatorAccount(ReadAccountChange(request), callerRights, db, why);
}

bool IsOwnPasswordChangeJson(const char* data, const std::string& sessionUser, CAdoDatabase& db) {
    ZBJson request(false);
    return data && request.parse(data) && IsOwnPasswordChange(ReadAccountChange(request), sessionUser, db);
}
