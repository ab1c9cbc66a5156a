#pragma once
// Keeps the ".backup" copies of the server's database files current, on a
// thread of its own, so that neither the start-up nor a request waits for a
// copy (DbBackup: a consistent copy through its own connection, checked,
// renamed into place when complete).
//
// The first round copies every file (the start-up's backup). After that a
// file is copied again soon after its accounts or rights change (Request,
// fed by DbAccountsChanged) and at least once per period when anything in
// it changed since its last copy (DbChangeStamp). Requests that arrive
// during a copy are coalesced into one more copy afterwards.
//
// Threading: every member may be called from any thread; Stop waits for a
// copy in progress.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/db/AdoDatabase.h"

class BackupSchedule {
public:
    struct Options {
        std::chrono::milliseconds period = std::chrono::hours(1);
        // After each copy: the file and whether it was written.
        std::function<void(const std::string& file, bool written)> copied;
    };

    BackupSchedule(std::vector<CAdoDatabase*> databases, Options options);
    ~BackupSchedule();  // Stop
    BackupSchedule(const BackupSchedule&) = delete;
    BackupSchedule& operator=(const BackupSchedule&) = delete;

    // Starts the thread; its first round copies every file. Once only.
    void Start();
    // Ends the thread after the copy in progress; the requests still pending
    // are dropped (the files stay as they are, their last copies too).
    void Stop();
    // Copies db soon; a database the schedule does not hold is ignored.
    void Request(CAdoDatabase& db);
    // Completed copies so far (written or not), for the tests.
    uint64_t Rounds() const;

private:
    struct Entry {
        CAdoDatabase* db;
        bool pending = true;
        int64_t copiedStamp = -1;  // DbChangeStamp when the last copy began
    };
    void Run();

    Options options_;
    mutable std::mutex mu_;
    std::condition_variable wake_;
    std::vector<Entry> entries_;
    bool stop_ = false;
    bool started_ = false;
    uint64_t rounds_ = 0;
    std::thread thread_;
};
