/*
 * Opens the database file read-only, with up to three attempts, and restores it for two more when
 * the restore is called for. OpenDatabase closes db before opening, so it can be repeated on the
 * same object. OpenReceiverDatabase loops over it, and the result code of the last attempt helps
 * decide whether a restore may follow.
 */
#include "recordserver/RecordDatabase.h"

#include <filesystem>

#include "platform/base/paths.h"

bool OpenDatabase(CAdoDatabase& db, const std::wstring& path, int* result) {
    DbClose(db);
    db.path = path;
    kdx::db::OpenOptions options;
    options.create = false;
    options.readOnly = true;
    const int r = db.connection().Open(kdx::MapPath(db.path), options);
    if (result) *result = r;
    db.open = r == kdx::db::kOk;
    if (!db.open) DbLog("opening " + kdx::MapPath(db.path) + " failed: " + db.connection().LastError());
    return db.open;
}

ReceiverDbOutcome OpenReceiverDatabase(CAdoDatabase& db, const std::wstring& programDir,
                                       const std::function<void(int stringId)>& show, const std::wstring& file) {
    const std::wstring path = programDir + file;
    auto attempts = [&](int count, int* result) {
        for (int i = 0; i < count; ++i)
            if (OpenDatabase(db, path, result)) return true;
        return false;
    };
    int result = kdx::db::kOk;
    if (!attempts(3, &result)) {
        if (show) show(kStrReceiverDbConnectFailed);
        std::error_code ec;
        const bool missing = !std::filesystem::exists(kdx::MapPath(db.path), ec);
        // Only a damaged or missing file is replaced: a file that is merely
        // locked or unreadable belongs to a server that may be using it.
        const bool damaged = result == kdx::db::kCorrupt || missing;
        // The tests run left to right: without damage no restore is tried, and without a
        // successful restore no further open. At most five opens happen in all.
        if (!damaged || !DbRestore(db) || !attempts(2, &result)) {
            if (show) show(kStrReceiverDbOpenFailed);
            return ReceiverDbOutcome::kFailed;
        }
    }
    return DbBackup(db) ? ReceiverDbOutcome::kOpened : ReceiverDbOutcome::kBackupFailed;
}
