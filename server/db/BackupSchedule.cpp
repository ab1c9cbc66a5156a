/*
 * Copies a set of databases one after another on a single worker thread. Request only marks an
 * entry as pending and wakes the worker, which copies the pending entries; when a period runs out
 * it marks those whose change stamp has moved. mu_ guards the entries, the flags and the round
 * count, but is released while a copy runs.
 */
#include "server/db/BackupSchedule.h"

#include "platform/base/paths.h"

BackupSchedule::BackupSchedule(std::vector<CAdoDatabase*> databases, Options options) : options_(std::move(options)) {
    for (CAdoDatabase* db : databases)
        if (db) entries_.push_back({db});
}

BackupSchedule::~BackupSchedule() { Stop(); }

void BackupSchedule::Start() {
    std::lock_guard lock(mu_);
    // Once Stop has run, stop_ stays set and a later Start does nothing.
    if (started_ || stop_) return;
    started_ = true;
    thread_ = std::thread([this] { Run(); });
}

void BackupSchedule::Stop() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    wake_.notify_all();
    // Joined after mu_ is released, because Run must take it again to finish.
    if (thread_.joinable()) thread_.join();
}

void BackupSchedule::Request(CAdoDatabase& db) {
    {
        std::lock_guard lock(mu_);
        for (Entry& e : entries_)
            if (e.db == &db) e.pending = true;
    }
    wake_.notify_all();
}

uint64_t BackupSchedule::Rounds() const {
    std::lock_guard lock(mu_);
    return rounds_;
}

void BackupSchedule::Run() {
    std::unique_lock lock(mu_);
    auto nextPeriod = std::chrono::steady_clock::now() + options_.period;
    while (!stop_) {
        auto pending = [this] {
            for (const Entry& e : entries_)
                if (e.pending) return true;
            return false;
        };
        // Entries start out pending, so the first pass skips the wait and copies at once.
        if (!pending() && !wake_.wait_until(lock, nextPeriod, [&] { return stop_ || pending(); })) {
            // The period is over: whatever changed since its copy is copied.
            nextPeriod = std::chrono::steady_clock::now() + options_.period;
            for (Entry& e : entries_)
                if (DbChangeStamp(*e.db) != e.copiedStamp) e.pending = true;
            continue;
        }
        if (stop_) break;
        for (Entry& e : entries_) {
            if (stop_) break;
            if (!e.pending) continue;
            // Cleared before the copy, so a Request arriving meanwhile sets it again and one more
            // copy follows.
            e.pending = false;
            CAdoDatabase& db = *e.db;
            // Taken before the copy: a change made during it makes the next
            // period copy again.
            e.copiedStamp = DbChangeStamp(db);
            lock.unlock();
            const bool written = DbBackup(db) != FALSE;
            if (options_.copied) options_.copied(kdx::MapPath(db.path), written);
            lock.lock();
            ++rounds_;
        }
    }
}
