#pragma once
// The tables of the older build's two files, as an installation ships them,
// and the start-up open of both files: retries, the restore from ".backup"
// (the damaged file kept beside it), the tables of a first start, and the
// backup copy after a good open.
#include <functional>
#include <string>

#include "server-wine/storage/ZBSqlite3Database.h"

// What a first start writes besides the tables.
struct WineFirstRows {
    std::string listenIp = "0.0.0.0";
    int listenPort = 5000;
    int transPerChannel = 4;
};

// True when the file holds no table at all (a new file).
bool HasNoTables(ZBSqlite3Database& db);
// The tables of "serverdata.db3" with their first rows, in one transaction.
bool CreateServerDataTables(ZBSqlite3Database& db, const WineFirstRows& first);
// The operation log of "clientlog.db3".
bool CreateClientLogTables(ZBSqlite3Database& db);

// The server's strings the open shows.
inline constexpr int kStrRestoreFromBackup = 277;  // the backup copy will be used
inline constexpr int kStrOpenFailed = 192;         // the database cannot be opened

struct WineOpenHooks {
    std::wstring programDir;                 // with a trailing separator; empty: the program folder
    std::function<void(int stringId)> show;  // one of the strings above
    std::function<void(const std::string&)> log;
    // Runs on each file after it opened and before its backup copy is
    // refreshed (the server data file's password upgrade); false is logged.
    std::function<bool(ZBSqlite3Database&)> afterOpen;
    WineFirstRows firstRows;
};

// One file: a missing file with a backup is restored first; otherwise two
// opens, then (string 277) the restore and two more opens; string 192 when
// it cannot be opened. A file without tables gets them (create). False when
// the file is not open at the end.
bool OpenWineFile(ZBSqlite3Database& db, const std::wstring& fileName, const WineOpenHooks& hooks,
                  const std::function<bool(ZBSqlite3Database&)>& create);

// Both files in turn (server data, then client log), each backed up after
// its open. False when one cannot be opened or backed up: the program ends.
bool OpenWineDatabases(const WineOpenHooks& hooks);
