#pragma once
// The operation log (TBOPERLOG of ClientLogDb): one row per logged operator
// action, and the query of a date range for the client's log view.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/records/OperLogUnit.h"
#include "server/db/AdoDatabase.h"

// A new row stamped with the current local date and time.
BOOL InsertOperationLog(int operate, const std::wstring& user, const std::wstring& detail,
                        CAdoDatabase& db = ClientLogDb);

// Entries with start <= date <= end (yyyymmdd, both inclusive).
// Without a buffer: *count = the bytes the entries need (172 each).
// With a buffer of bufferBytes (the leading word included): fills entries
// while they fit, *count = the entries written, the first word = their bytes.
// FALSE when nothing matches, the query fails, or entries were left out for
// want of room (the buffer then holds those that fitted).
BOOL QueryOperationLog(uint32_t startDate, uint32_t endDate, void* buffer, uint32_t bufferBytes, uint32_t* count,
                       CAdoDatabase& db = ClientLogDb);
