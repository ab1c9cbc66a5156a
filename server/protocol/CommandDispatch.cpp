// Sections: the command table and its rights / per-request operator /
//           operation log / dispatch
#include "server/protocol/CommandDispatch.h"

#include <cjson/cJSON.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common/json/ZBJson.h"
#include "platform/base/codepage.h"
#include "server/db/tables/OperationLog.h"
#include "server/db/tables/SessionList.h"
#include "server/protocol/CommandTable.h"
#include "server/protocol/TableJson.h"

int OnCmdLogin(int cmd, const char* data, char** reply);

// ---- the command table and its rights ----------------------------------------------
// The right each command needs mirrors what the operator client shows to
// whom: device work needs the device right, personnel changes the personnel
// right, and so on. Reads that every pane needs (the device list and groups,
// the account list without passwords) are open to every logged-in operator.
namespace {
std::mutex g_tableMutex;
std::array<CommandEntry, 41> g_table = {{
    {CMD_ADD_DEVICES, nullptr, RIGHT_DEVICES},
    {CMD_MODIFY_DEVICE, nullptr, RIGHT_DEVICES},
    {CMD_DELETE_DEVICE, nullptr, RIGHT_DEVICES},
    {CMD_SEARCH_DEVICES, nullptr, RIGHT_DEVICES},
    {CMD_GET_SEARCH_RESULTS, nullptr, RIGHT_DEVICES},
    {CMD_GET_DEVICES, nullptr, RIGHT_NONE},
    {CMD_GET_DEVICE_GROUPS, nullptr, RIGHT_NONE},
    {CMD_ADD_DEVICE_GROUP, nullptr, RIGHT_DEVICES},
    {CMD_MODIFY_DEVICE_GROUP, nullptr, RIGHT_DEVICES},
    {CMD_DELETE_DEVICE_GROUP, nullptr, RIGHT_DEVICES},
    {CMD_GET_GROUP_DEVICES, nullptr, RIGHT_NONE},
    {CMD_SET_DEVICE_GROUP, nullptr, RIGHT_DEVICES},
    {CMD_SET_WORK_SHIFT, nullptr, RIGHT_ATTENDANCE},
    {CMD_GET_WORK_SHIFTS, nullptr, RIGHT_ATTENDANCE | RIGHT_PERSONNEL},
    {CMD_SET_WORK_SHIFT_2, nullptr, RIGHT_ATTENDANCE},
    {CMD_OPEN_DOOR, nullptr, RIGHT_VIDEO | RIGHT_DEVICES},
    {CMD_GET_DOOR_CONFIG, nullptr, RIGHT_DEVICES},
    {CMD_SET_DOOR_CONFIG, nullptr, RIGHT_DEVICES},
    {CMD_GET_CARD_GROUPS, nullptr, RIGHT_DEVICES | RIGHT_PERSONNEL},
    {CMD_RESERVED_20, nullptr, RIGHT_NONE},
    {CMD_GET_CARD_SCHEDULES, nullptr, RIGHT_DEVICES | RIGHT_PERSONNEL},
    {CMD_DEVICE_ACCEPT, nullptr, RIGHT_DEVICES},
    {CMD_GET_CARD_HOLIDAYS, nullptr, RIGHT_DEVICES | RIGHT_PERSONNEL},
    {CMD_RESERVED_24, nullptr, RIGHT_NONE},
    {CMD_SYNC_SCHEDULES, nullptr, RIGHT_DEVICES},
    {CMD_SYNC_USERS, nullptr, RIGHT_DEVICES},
    {CMD_DELETE_DEVICE_CARDS, nullptr, RIGHT_DEVICES},
    {CMD_IMPORT_DEVICE_CARDS, nullptr, RIGHT_DEVICES},
    {CMD_PULL_DEVICE_LOGS, nullptr, RIGHT_LOGS | RIGHT_DEVICES},
    {CMD_IMPORT_CONFIG, nullptr, RIGHT_DEVICES},
    {CMD_DELETE_PERSONS, nullptr, RIGHT_PERSONNEL},
    {CMD_RECOVER_PERSONS, nullptr, RIGHT_PERSONNEL},
    {CMD_LOGIN, OnCmdLogin, RIGHT_NONE},
    {CMD_GET_USERS, nullptr, RIGHT_NONE},
    {CMD_MANAGE_USERS, nullptr, RIGHT_ADMIN},
    {CMD_SET_PERSON, nullptr, RIGHT_PERSONNEL},
    {CMD_UPDATE_PERSONS, nullptr, RIGHT_PERSONNEL},
    {CMD_QUERY_PERSONS, nullptr, RIGHT_PERSONNEL | RIGHT_ATTENDANCE | RIGHT_DEVICES},
    {CMD_GET_DEVICE_CARDS, nullptr, RIGHT_DEVICES | RIGHT_PERSONNEL},
    {CMD_GET_SMTP_SERVER, nullptr, RIGHT_ATTENDANCE},
    {CMD_SET_SMTP_SERVER, nullptr, RIGHT_ATTENDANCE},
}};

int OnCmdNoOperation(int cmd, const char*, char** reply) { return ReplyRes(cmd, "ok", reply); }
}  // namespace

const CommandEntry* FindCommand(int cmd) {
    std::lock_guard lk(g_tableMutex);
    for (const auto& e : g_table)
        if (static_cast<int>(e.cmd) == cmd) return &e;
    return nullptr;
}

bool RightsAdmit(int rights, const CommandEntry& entry) {
    if (rights == RIGHT_ALL || entry.anyOfRights == RIGHT_NONE) return true;
    return (rights & entry.anyOfRights) != 0;
}

void RegisterCommandHandler(int cmd, CommandHandler handler) {
    std::lock_guard lk(g_tableMutex);
    for (auto& e : g_table)
        if (static_cast<int>(e.cmd) == cmd) e.handler = handler;
}

namespace {
struct DefaultHandlers {
    DefaultHandlers() {
        RegisterCommandHandler(CMD_RESERVED_20, OnCmdNoOperation);
        RegisterCommandHandler(CMD_RESERVED_24, OnCmdNoOperation);
    }
} g_defaults;
}  // namespace

// ---- per-request operator ----------------------------------------------------------------
namespace {
thread_local std::string t_user;
thread_local int t_rights = 0;
}  // namespace

const std::string& CurrentRequestUser() { return t_user; }
int CurrentRequestRights() { return t_rights; }
void SetCurrentRequestOperator(const std::string& user, int rights) {
    t_user = user;
    t_rights = rights;
}

// ---- operation log ------------------------------------------------------------------------
void LogClientOperation(int operation, const wchar_t* detail) {
    std::wstring user = kdx::ToWide(t_user, CP_ACP);
    if (user.size() >= 32) user.clear();
    InsertOperationLog(operation, user, detail ? detail : L"");
}

void SetReply(char** reply, const char* text) {
    if (!reply || !text) return;
    size_t n = std::strlen(text);
    char* buf = static_cast<char*>(std::malloc(n + 1));
    if (!buf) return;
    std::memcpy(buf, text, n + 1);
    *reply = buf;
}

int ReplyRes(int cmd, const char* res, char** reply) {
    ZBJson r(true);
    r.addNumber("cmd", cmd);
    r.addString("res", res);
    SetReply(reply, r.writeBuffer());
    return 0;
}

int ReplyRefusal(int cmd, const char* reason, char** reply) { return ReplyRes(cmd, reason, reply); }

// ---- dispatch ------------------------------------------------------------------------------
namespace {
// "cmd" as a JSON number that fits a command (a text such as "35" is not
// one, nor is a fraction); -1 otherwise.
int EnvelopeCommand(ZBJson& envelope) {
    const cJSON* node = envelope.getItem("cmd");
    // The node's type is read in place (the wrapper links cJSON, not us).
    if (!node || (node->type & 0xFF) != cJSON_Number || node->valuedouble < 0 || node->valuedouble > 0xFFFF ||
        node->valuedouble != static_cast<double>(static_cast<int>(node->valuedouble)))
        return -1;
    return static_cast<int>(node->valuedouble);
}
}  // namespace

namespace {
// Whether the command's data would be read as something it is not: a JSON
// text that a handler's parse takes (stopping after its first value, texts
// cut at a NUL) but that holds more than that one value, or a NUL inside a
// text (a name "admin\u0000zz" is not "admin"). Data that is no JSON at all
// is left to the handler, which refuses it in its own terms.
bool DataReadsAsLess(const char* data) {
    const size_t n = std::strlen(data);
    ZBJson object(false);
    ZBJsonArray list(false);
    if (object.parse(data, n)) return !object.parseWhole(data, n);
    if (list.parse(data, n)) return !list.parseWhole(data, n);
    return false;
}
}  // namespace

int OnCmdCallback(char* request, char** reply) {
    ZBJson envelope(false);
    const bool parsed = request && envelope.parseWhole(request, std::strlen(request));
    const int cmd = parsed ? EnvelopeCommand(envelope) : -1;
    const char* cookie = parsed ? envelope.getString("cookie", nullptr) : nullptr;
    const char* data = parsed ? envelope.getString("data", nullptr) : nullptr;
    // None of these ever reads as success: an envelope that is not one JSON
    // object, a "cmd" that is not a number or a missing "data" (or data that
    // would read as less than it holds) is a bad request, a number outside
    // the table is named as unknown.
    if (!parsed || cmd < 0 || !data || DataReadsAsLess(data)) return ReplyRefusal(cmd, refusal::kBadRequest, reply);
    const CommandEntry* entry = FindCommand(cmd);
    if (!entry) return ReplyRefusal(cmd, refusal::kUnknownCommand, reply);
    std::string dataText = data;  // the envelope dies with this frame; handlers may outlive nothing of it
    if (cmd == CMD_LOGIN) {
        SetCurrentRequestOperator({}, 0);
        return OnCmdLogin(cmd, dataText.c_str(), reply);
    }
    std::string user;
    int rights = 0;
    bool mustChangePassword = false;
    if (!cookie || !*cookie || !CSessionList::Instance().FindCookie(cookie, &user, &rights, &mustChangePassword))
        return -401;
    SetCurrentRequestOperator(user, rights);
    // A session of the factory password may change that password and nothing else.
    if (mustChangePassword && !(cmd == CMD_MANAGE_USERS && IsOwnPasswordChangeJson(dataText.c_str(), user)))
        return ReplyRes(cmd, kPasswordChangeRequired, reply);
    // Refusals name their reason, so the client never mistakes them for success.
    const char* why = !RightsAdmit(rights, *entry) ? refusal::kNoRight
                      : !entry->handler            ? refusal::kNotSupported
                                                   : nullptr;
    if (why) return ReplyRefusal(cmd, why, reply);
    return entry->handler(cmd, dataText.c_str(), reply);
}
