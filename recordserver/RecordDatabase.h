#pragma once
// The upload receiver's view of its server's database file
// (data\SystemData.db in the program folder, or the older build's
// data\serverdata.db3): opened for reading only,
// never created or written, with the start-up's retries, the restore of a
// damaged file from its ".backup" copy and a fresh backup after the open.
#include <functional>
#include <string>

#include "server/db/AdoDatabase.h"

// Opens the file (a path in the system's style) for reading only; a missing
// file is not created. SQLite files carry no password, so there is no
// connection string to build. result (when given) receives the store's
// result code.
bool OpenDatabase(CAdoDatabase& db, const std::wstring& path, int* result = nullptr);

enum class ReceiverDbOutcome {
    kOpened,        // open, and the ".backup" copy refreshed
    kFailed,        // could not be opened, also not after a restore (messages shown)
    kBackupFailed,  // open, but the ".backup" copy could not be written (no message)
};

// The language texts shown on the way.
inline constexpr int kStrReceiverDbConnectFailed = 110;
inline constexpr int kStrReceiverDbOpenFailed = 111;

// Three attempts, text 110; then, for a damaged or missing file only, the
// restore from ".backup" (the damaged file is kept aside, never
// overwritten) and two more attempts; text 111 when that fails too or
// there is nothing to restore. A file another program holds locked is never
// restored. After a good open the backup is refreshed through the store (a
// consistent copy, never a half-written file).
// file: the database file under programDir.
ReceiverDbOutcome OpenReceiverDatabase(CAdoDatabase& db, const std::wstring& programDir,
                                       const std::function<void(int stringId)>& show,
                                       const std::wstring& file = kSystemDataFile);
