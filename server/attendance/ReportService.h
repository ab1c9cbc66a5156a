#pragma once
// The report mailer: the schedule check (the main window's timer 4), the
// queue of due reports and the report thread that builds and mails them.
//
// What callers can rely on:
// - A schedule is queued when it is due (IsReportDue), is not waiting in
//   the queue already, and its retry wait is over. So a schedule is mailed
//   once per due day; a check while it waits adds nothing.
// - A report that fails is tried again after RetryFirstSeconds, then after
//   twice that each time up to RetryLongestSeconds, RetryLimit attempts in
//   all on its due day; then it waits for its next due day (or a change of
//   the schedule). Each failure is logged with its reason.
// - Receivers who got the report are not mailed again on a retry that day.
// - A report that cannot succeed as it stands (no receiver with a valid
//   address, a period that does not go with the send kind) is logged once
//   and not tried again that day.
// - Success marks the schedule as sent on the day it was due
//   (the store's MarkReportSent); it is not queued again that day even when
//   that write fails.
// - A retry is queued when its wait is over (the report thread wakes for
//   it), not at the next schedule check after that.
// Threads: CheckReportSchedules on the main thread, and on the report
// thread when a retry's wait is over; the reports on the report thread; the
// state between them under one lock. Stop waits for a report in progress.
//
// Sections: hooks / the service
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "server/attendance/ReportJob.h"
#include "server/attendance/ReportSettings.h"

// ---- hooks ---------------------------------------------------------------------------------------

// What the service takes from the program; tests replace pieces.
struct ReportHooks {
    // The local date and time (default: the system's).
    std::function<ZBDateTime()> localNow;
    // A monotonic clock in milliseconds for the retry waits (default: steady clock).
    std::function<int64_t()> monotonicMs;
    // Where the CSV files go (default: the program folder).
    std::string folder;
    // The record files of a date range (default: none).
    std::function<std::vector<std::string>(uint32_t from, uint32_t to)> accessFiles;
    // How a message goes out (default: SMTP with the settings' TLS choices).
    ReportMailSender send;
    // The tables, the schedules and the mail server (required).
    ReportStore* store = nullptr;
    // How one report's mail goes out, given the receivers already served
    // today; it adds those it served to delivered and says why it failed
    // through job.SetFailure (default: job.MailReport with send).
    std::function<CReportJob::MailResult(const REPORT_SCHEDULE_UNIT& schedule, CReportJob& job,
                                         const std::set<std::string>& done, std::vector<std::string>* delivered)>
        mail;
};

// The SMTP sender: TLS as the mail server settings say (implicit, or
// STARTTLS on settings.startTlsPort), the server's certificate checked
// against settings.mailCaFile or the system's roots and its name.
ReportMailSender SmtpReportSender(const ReportSettings& settings);

// The access-record files of the devices (a folder per device id under
// root), those whose date lies in [from, to]: devices in the order given,
// each one's files by date and index.
std::vector<std::string> DeviceRecordFiles(const std::string& root, const std::vector<uint32_t>& deviceIds,
                                           uint32_t from, uint32_t to);

// ---- the service ----------------------------------------------------------------------------------

class ReportService {
public:
    ReportService(ReportSettings settings, ReportHooks hooks);
    ~ReportService();  // Stop
    ReportService(const ReportService&) = delete;
    ReportService& operator=(const ReportService&) = delete;

    // The report thread.
    void Start();
    void Stop();

    // Timer 4: reads the schedules and queues the due ones. Skipped while a
    // report is being made.
    void CheckReportSchedules();
    // Runs the first queued report on the calling thread (tests, and the
    // thread's own loop); false when the queue is empty.
    bool RunNext();

    bool Busy() const { return busy_; }
    size_t Queued() const;

private:
    struct ScheduleState {
        std::string fingerprint;  // the schedule's fields but its send date
        uint32_t dueDate = 0;
        int attempts = 0;
        int64_t nextTryMs = 0;
        bool retryWaiting = false;  // the report thread wakes for it at nextTryMs
        bool queued = false, done = false;
        std::set<std::string> delivered;
    };

    void Loop();
    // Builds and mails one report; the outcome goes into its state.
    void Run(const REPORT_SCHEDULE_UNIT& schedule);

    ReportSettings settings_;
    ReportHooks hooks_;
    mutable std::mutex lock_;  // the queue and the states
    std::condition_variable wake_;
    std::deque<REPORT_SCHEDULE_UNIT> queue_;
    std::map<int32_t, ScheduleState> states_;
    std::atomic<bool> busy_{false};
    bool run_ = false;
    std::thread thread_;
};
