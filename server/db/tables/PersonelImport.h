#pragma once
// Personnel import and recover (command 32): a CSV text of persons imported
// on a worker thread, keeping stored persons ("recover" 0) or replacing
// those with the same user id or card number ("recover" 1).
//
// The whole import is one transaction: deletes and inserts happen together
// or not at all. Refused rows are reported with their line and reason in
// the final progress event and in the database log.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "server/db/AdoDatabase.h"

struct PersonelImportResult {
    bool headerOk = false;
    bool failed = false;  // a database failure rolled the import back
    std::string error;    // why it failed
    size_t inserted = 0;
    size_t replaced = 0;  // stored persons deleted in recover mode
    struct Refused {
        size_t line;
        std::string reason;
    };
    std::vector<Refused> refused;
};

// Where the import reports: progress 10 to 90 in steps of 10 while it runs
// (result null), then 100 with its result (headerOk false: the header was
// refused). The runtime sends it to the clients as an event; unset, it is
// dropped. Called on the worker thread.
using ImportProgressSink = std::function<void(int progress, const PersonelImportResult* result)>;
void SetImportProgressSink(ImportProgressSink sink);

// For the recover command's JSON (RecoverPersonelJson, server/protocol) only:
// false while an import runs or when the worker cannot be started; else
// starts it on the CSV text and returns true.
bool StartPersonelImport(const std::string& csv, bool recover, CAdoDatabase& db = SystemDataDb);

// The worker's body on db with its stored data and mode.
void PersonelImportWorker(CAdoDatabase* db);

// The import itself, on the calling thread; posts the progress events.
PersonelImportResult RunPersonelImport(CAdoDatabase& db, const std::string& csv, bool recover);

namespace kdx::tables {
// The SIP number rule of the named layout.
std::string RewriteSipNumber(const std::string& field);
// The number between the first "(" and the last ")".
int64_t ParseBracketNumber(std::string_view text);
}  // namespace kdx::tables
