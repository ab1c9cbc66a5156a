#pragma once
// What the synchronisation dialog sends to a door station through the
// server and how it reads the answers: the three lists of a person or card
// command, the request bodies and the outcome of a "sync_res" text. Free of
// windows so the rules can be checked on their own.
#include <cstdint>
#include <string>
#include <vector>

#include "manager/shell/PersonelInfo.h"

// The item lists of command 26 (persons) or 27 (cards), and the rows of
// persons left out with their reasons.
struct SyncLists {
    std::string cardNumbers;  // delete mode: card numbers (at most 23 bytes each)
    std::string uuids;        // person numbers
    std::string userIds;      // delete mode: user ids (at most 64 bytes each)
    std::vector<std::wstring> refusals;
    bool empty() const { return cardNumbers.empty() && uuids.empty() && userIds.empty(); }
};

// The words of the refusal rows (language texts in the dialog).
struct SyncWords {
    std::wstring cardNumber;  // 1-0-373
    std::wstring nameEmpty;   // 1-0-145
    std::wstring notSent;     // 0-0-100099
    std::wstring icCard;      // 1-0-395
    std::wstring otherCard;   // 0-0-100083
};

// Stations of these models take every person by number; older models take
// ID cards with a name only.
inline bool ModelTakesEveryPerson(uint32_t model) { return model == 6 || model == 7 || model == 8; }

// Every item is followed by "," unless it comes from the last row (so a list
// may end in "," when the last row adds nothing); a row that is left out
// adds neither.
SyncLists BuildSyncLists(const std::vector<const PERSONEL_INFO*>& rows, bool deleteMode, uint32_t model,
                         const SyncWords& words);

std::string SyncSchedulesBody(uint32_t deviceId);
std::string SyncPersonsBody(uint32_t deviceId, bool deleteMode, const SyncLists& lists, int syncGroup);
// The ".sec" file step: the bytes as text (base64), their size and the password.
std::string SyncSecFileBody(uint32_t deviceId, const std::string& fileBytes, const std::string& password);

enum class SyncOutcome {
    kNoRow,          // nothing to show
    kTransport,      // the call failed (0-0-100033)
    kSucceeded,      // 0-0-100097
    kInvalidAuth,    // 1-0-264
    kNoCentreMode,   // 1-0-667 with the device's name
    kWaitForAnswer,  // the station answers later through the server's event
    // The server could not reach the station ("connect failed") or the
    // station refused (a non-zero ResCode): 0-0-100108 for that station.
    kFailed,
};
// The outcome of a call's result and its reply's "sync_res" (a reply that
// does not parse reads as an empty one). A station's own answer carrying
// "<ResCode>0</ResCode>" is a success like an empty text or "Successful".
SyncOutcome ReadSyncReply(int callResult, const char* reply, int replyLen);
// Just the "sync_res" rule.
SyncOutcome SyncOutcomeOf(const std::string& syncRes);
