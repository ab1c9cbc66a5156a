#pragma once
// One scheduled report, CReportJob: its period, the attendance inputs read
// from the tables and the access-record files, the nine report tables
// (kinds by the bits of fdReportType) written as CSV files, and the mail
// with those files to every receiver.
//
// What callers can rely on:
// - Prepare reads every input afresh, builds the requested tables and
//   writes one CSV file per table that has rows, in the kinds' order 1, 4,
//   8, 2, 16, 32, 64, 128, 256. File names are the report's title and the
//   job's time, with "_2", "_3" ... when a file of that name exists; no file
//   is ever replaced.
// - The job deletes its CSV files when it is destroyed, mailed or not.
// - MailReport sends one message per receiver, skipping those given as
//   already served, and stops at the first failure; it reports who got it.
// - Failures carry a reason for the log (Failure()); nothing is shown.
// Threads: the report thread; reads the tables through the environment's
// store (ReportStore.h).
//
// Sections: clock and environment / mail / the job
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "server/attendance/AttendanceEngine.h"
#include "server/attendance/ReportStore.h"
#include "server/attendance/ReportTable.h"

// ---- clock and environment ---------------------------------------------------------------------

struct ReportEnvironment {
    // Where the CSV files go (with a trailing separator).
    std::string folder;
    // The record files whose date lies in [from, to], every device's, in the
    // order they are to be read (devices in id order, files by date and index).
    std::function<std::vector<std::string>(uint32_t from, uint32_t to)> accessFiles;
    // The local date and time the report is made at.
    ZBDateTime now;
    // Where the tables, the mail server and the recent addresses are; a job
    // without one finds no inputs.
    ReportStore* store = nullptr;
};

// The report kinds (fdReportType bits).
enum ReportKind : uint32_t {
    kReportDetails = 1,
    kReportSummary = 2,
    kReportLate = 4,
    kReportFullAttendance = 8,
    kReportOvertimeStatistics = 16,
    kReportLeave = 32,
    kReportSupplements = 64,
    kReportOvertimeRecords = 128,
    kReportRawAccess = 256,
};

// The period of a schedule sent at now: false when the send kind is not one
// of 0 (weekly), 1 (monthly), 2 (daily).
bool ReportPeriod(int sendKind, int sendValue, const ZBDateTime& now, ZBDateTime* start, ZBDateTime* end);
// Due at now: its kind and value match now and it was not sent today.
bool IsReportDue(const REPORT_SCHEDULE_UNIT& schedule, const ZBDateTime& now);

// ---- mail ------------------------------------------------------------------------------------------

struct ReportMail {
    const SMTP_SERVER_UNIT* server = nullptr;  // with its password
    std::string to;                            // one receiver
    std::string subject, body;                 // UTF-8
    const std::vector<std::string>* attachments = nullptr;
};
// Sends one message; false with a reason when it was not accepted.
using ReportMailSender = std::function<bool(const ReportMail& mail, std::string* error)>;

// ---- the job -----------------------------------------------------------------------------------------

class CReportJob {
public:
    enum PrepareResult { kPrepared, kScheduleUnfit, kInputsMissing };
    enum MailResult { kMailed, kMailFailed, kNoMailServer, kNoReceiver };

    explicit CReportJob(ReportEnvironment env);
    ~CReportJob();
    CReportJob(const CReportJob&) = delete;
    CReportJob& operator=(const CReportJob&) = delete;

    // Kinds, staff group, texts, receivers and period of the schedule, then
    // the inputs, the tables and the CSV files. kScheduleUnfit: the schedule
    // itself cannot give a report (period kind, day limits); kInputsMissing:
    // the tables do not give one now.
    PrepareResult Prepare(const REPORT_SCHEDULE_UNIT& schedule);
    // The same for a period and kinds given directly (and no schedule).
    PrepareResult PrepareFor(uint32_t kinds, uint32_t staffGroup, const ZBDateTime& start, const ZBDateTime& end);

    // Receivers: the lines of fdReceiver (CR LF between them) that hold '@',
    // each once; lines that cannot be an address (over 127 bytes) are left
    // out.
    void ParseReceivers(const char* text, size_t size);

    // Mails the files to every receiver not in done, adding each receiver
    // that got it to delivered and to the recent address list; kMailed when
    // every receiver has it. The files are deleted afterwards.
    MailResult MailReport(const ReportMailSender& send, const std::set<std::string>& done,
                          std::vector<std::string>* delivered);

    const ZBList& Table(ReportKind kind) const;
    const std::vector<std::string>& Attachments() const { return attachments_; }
    const std::vector<std::string>& Receivers() const { return receivers_; }
    const AttendanceInputs& Inputs() const { return in_; }
    // The schedule's mail subject and text (UTF-8).
    const std::string& Subject() const { return subject_; }
    const std::string& Text() const { return text_; }
    const std::string& Failure() const { return failure_; }
    void SetFailure(std::string why) { failure_ = std::move(why); }
    void DeleteFiles();

private:
    bool LoadInputs();
    void LoadAccessRecords();
    void SetUpColumns();
    void BuildReports();
    void BuildDetails();
    void BuildSummary();
    void BuildLate();
    void BuildFullAttendance();
    void BuildOvertimeStatistics();
    void BuildLeave();
    void BuildSupplements();
    void BuildOvertimeRecords();
    void BuildRawAccess();
    void WriteCsv(ZBList& table, uint32_t kind);
    // A new row with the person's number, name and group name.
    void PersonRow(ZBList& table, const CPersonAttendanceInfo& p, bool withGroup);

    ReportEnvironment env_;
    uint32_t kinds_ = 0, staffGroup_ = 0;
    int lateThreshold_ = 10;
    std::string subject_, text_, failure_;
    std::vector<std::string> receivers_, attachments_;
    AttendanceInputs in_;
    ZBList tables_[9];
};
