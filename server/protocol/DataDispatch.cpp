// Sections: the table / the cookie check / dispatch
#include "server/protocol/DataDispatch.h"

#include <array>
#include <cstring>
#include <mutex>
#include <string>

#include "common/records/UserUnit.h"
#include "egserver/NQEGServer.h"
#include "log/log.h"
#include "server/db/tables/SessionList.h"
#include "server/protocol/CommandDispatch.h"

// ---- the table ---------------------------------------------------------------------------
namespace {
std::mutex g_rowsMutex;
std::array<DataCodeRow, kMaxDataCode + 1> g_rows;
}  // namespace

void RegisterDataHandlers(std::span<const DataCodeRow> rows) {
    std::lock_guard lk(g_rowsMutex);
    for (const DataCodeRow& row : rows)
        if (row.code >= 0 && row.code <= kMaxDataCode && row.code != NQEG_DATA_COOKIE_CHECK) g_rows[row.code] = row;
}

DataCodeRow FindDataCode(int code) {
    if (code < 0 || code > kMaxDataCode) return {};
    std::lock_guard lk(g_rowsMutex);
    return g_rows[code];
}

void ClearDataHandlers() {
    std::lock_guard lk(g_rowsMutex);
    g_rows.fill(DataCodeRow{});
}

// ---- the cookie check --------------------------------------------------------------------
namespace {
// The library hands the cookie in a 100-byte buffer.
constexpr size_t kMaxCookieBytes = 100;

// What the relay's services need (docs/command-rights.md): live video,
// its key and talk the video right; device commands through the relay that
// or the device right, as opening a door does.
int ServiceRights(int service) {
    switch (service) {
    case NQEG_COOKIE_VIDEO:
    case NQEG_COOKIE_TALK: return RIGHT_VIDEO;
    case NQEG_COOKIE_DEVICE_COMMAND: return RIGHT_VIDEO | RIGHT_DEVICES;
    default: return RIGHT_NONE;
    }
}

void CheckCookie(int service, const void* data, int* out) {
    const char* text = static_cast<const char*>(data);
    const size_t n = text ? strnlen(text, kMaxCookieBytes) : 0;
    std::string user;
    int rights = 0;
    bool mustChangePassword = false;
    // An empty or unterminated cookie is refused without looking at the list;
    // a session of the factory password runs no typed action.
    bool ok = n > 0 && n < kMaxCookieBytes &&
              CSessionList::Instance().FindCookie(std::string(text, n), &user, &rights, &mustChangePassword) &&
              !mustChangePassword;
    const int needed = ServiceRights(service);
    if (ok && needed != RIGHT_NONE && rights != RIGHT_ALL && (rights & needed) == 0) {
        WriteLog("Relay service %d refused for operator \"%s\" (rights %d)", service, user.c_str(), rights);
        ok = false;
    }
    if (ok)
        SetCurrentRequestOperator(user, rights);
    else
        SetCurrentRequestOperator({}, 0);
    if (out) *out = ok ? 1 : 0;
}
}  // namespace

// ---- dispatch -------------------------------------------------------------------------------
int OnDataCallback(int value, void* data, int code, int* out) {
    if (code == NQEG_DATA_COOKIE_CHECK) {
        CheckCookie(value, data, out);
        return 1;
    }
    const DataCodeRow row = FindDataCode(code);
    if (!row.handler) {
        // Nothing here serves it: the action must not read success from the
        // count it entered with.
        if (out) *out = 0;
        return 1;
    }
    if (row.needsOperator) {
        const std::string& user = CurrentRequestUser();
        const int rights = CurrentRequestRights();
        const bool admitted =
            !user.empty() && (rights == RIGHT_ALL || row.anyOfRights == RIGHT_NONE || (rights & row.anyOfRights) != 0);
        if (!admitted) {
            WriteLog("Typed action refused: code %d for operator \"%s\" (rights %d)", code, user.c_str(), rights);
            if (out) *out = row.refusedOut;
            return 0;
        }
    }
    int ignored = 0;
    return row.handler(value, data, out ? out : &ignored);
}
