#pragma once
// The server's command callback: one JSON envelope {"cmd","cookie","data"}
// per "config" request of the device-link library.
#include <cstdint>
#include <string>

// Registered with NQEGSetCmdCallback. 0 when answered (every envelope that
// is not a JSON object with a number "cmd" and a text "data", and every
// refusal, is answered in "res"); -401 when the cookie is missing, empty or
// unknown.
int OnCmdCallback(char* request, char** reply);

// The operator whose request is being served on this thread (set by the
// cookie check of a command or of a typed action). Requests of several
// operators can be served at once, so this is per request, not global.
const std::string& CurrentRequestUser();
int CurrentRequestRights();
void SetCurrentRequestOperator(const std::string& user, int rights);

// The operation codes of the operation log (its operation column).
enum ClientOperation : int {
    kOpLogin = 1,
    kOpLogout = 2,  // named by the client's log page; this server does not write it
    kOpAccountAdded = 3,
    kOpAccountDeleted = 4,
    kOpAccountChanged = 5,
    kOpDeviceAdded = 6,
    kOpDeviceDeleted = 7,
    kOpDeviceChanged = 8,
    kOpPersonAdded = 9,
    kOpPersonDeleted = 10,
    kOpPersonChanged = 11,
    kOpCardAddedToDevice = 12,
    kOpCardOtherToDevice = 13,
    kOpCardChangedOnDevice = 14,
    kOpDataImported = 15,
    kOpTimeFrameWritten = 16,
    kOpPersonSchedulesWritten = 18,
    kOpPersonGroupWritten = 19,
    kOpSuppleAttendWritten = 20,
    kOpLeaveCategoryWritten = 21,
    kOpLeaveRecordWritten = 22,
    kOpSpecialScheduleWritten = 23,
    kOpOvertimeWritten = 24,
};

// One operation-log row under the operator of the current request; a name of
// 32 or more characters is logged as an empty name.
void LogClientOperation(int operation, const wchar_t* detail);

// The "res" of every command but the own password change in a session
// opened with the factory password.
inline constexpr char kPasswordChangeRequired[] = "password change required";

// Hands a reply text to the library: a malloc'd copy it releases with free().
void SetReply(char** reply, const char* text);

// The reply {"cmd": cmd, "res": res} into the library's reply place; 0, the
// handler's result.
int ReplyRes(int cmd, const char* res, char** reply);

// Where the login learns the IPv4 address (host order) of the client whose
// request it serves, for its throttle (the device-link library's
// NQEGRequestPeerAddress). Unset: every client counts as address 0.
void SetLoginPeerSource(uint32_t (*source)());

// Why a command was not done, as "res" says it. Every refusal has the shape
// of the rights check's: {"cmd": n, "res": <reason>}, never "ok".
namespace refusal {
inline constexpr const char* kNoRight = "no right";            // the operator's rights do not admit it
inline constexpr const char* kNotSupported = "not supported";  // in the table, without a handler
inline constexpr const char* kUnknownCommand = "unknown command";
inline constexpr const char* kBadRequest = "bad request";  // the envelope or its data cannot be read
inline constexpr const char* kFailed = "failed";           // allowed, but the work could not be done
inline constexpr const char* kLastMaster = "last master";  // would leave no account with every right
}  // namespace refusal

// A refused command's reply (one of the reasons above, or another short
// text of the same kind); 0, the handler's result.
int ReplyRefusal(int cmd, const char* reason, char** reply);

// Puts the handlers of the person and account commands into the table.
void RegisterPersonCommands();
// The same for the device-group commands that read the tables alone.
void RegisterGroupCommands();
