#pragma once
// The older build's report thread over its own tables: the store the shared
// report job and report thread read (the attendance tables, report
// schedules and SMTP settings of the server data file, the recent e-mail
// addresses), the mail step that hands a report to SendReportMail, and the
// access-record files of its devices.
//
// Threads: the report thread and the main thread's schedule check; the
// database serialises its own calls, the address list has its own lock.
#include <set>
#include <string>
#include <vector>

#include "server-wine/app/RecentEmails.h"
#include "server-wine/storage/ZBSqlite3Database.h"
#include "server/attendance/ReportJob.h"
#include "server/attendance/ReportStore.h"

namespace kdx::wine {

class WineReportStore final : public ReportStore {
public:
    WineReportStore(ZBSqlite3Database& db, RecentEmailList& recent) : db_(db), recent_(recent) {}

    bool PersonSchedules(std::vector<PERSON_SCHEDULE_UNIT>* out) override;
    bool Persons(std::vector<PERSONEL_UNIT>* out) override;
    bool PersonGroups(size_t limit, std::vector<PERSON_GROUP_UNIT>* out) override;
    bool Supplements(size_t limit, std::vector<SUPPLE_ATTEND_UNIT>* out) override;
    bool LeaveCategories(size_t limit, std::vector<LEAVE_CATEGORY_UNIT>* out) override;
    bool LeaveRecords(size_t limit, std::vector<LEAVE_RECORD_UNIT>* out) override;
    bool OvertimeRecords(size_t limit, std::vector<OVERTIME_RECORD_UNIT>* out) override;
    // tbWorkShift: one time frame (the lowest bit of fdTimeFrames) on the
    // days of fdDates, as KDXServer's upgrade moves such a shift.
    bool WorkShifts(size_t limit, std::vector<WORK_SHIFT_PATTERN>* out) override;
    bool TimeFrames(size_t limit, std::vector<TIMEFRAME_UNIT>* out) override;
    bool SpecialSchedules(size_t limit, std::vector<SPECIAL_SCHEDULE_UNIT>* out) override;
    // The older person rows have no group column.
    bool PersonsInGroups() const override { return false; }
    bool ReportSchedules(size_t limit, std::vector<REPORT_SCHEDULE_UNIT>* out) override;
    bool MarkReportSent(uint32_t id, uint32_t date) override;
    bool MailServer(SMTP_SERVER_UNIT* out) override;
    void AddRecentAddress(const std::string& address) override;

private:
    ZBSqlite3Database& db_;
    RecentEmailList& recent_;
};

// The report thread's mail step: the job's files, the receivers not in
// done, the schedule's subject and text (ANSI, as stored) and its name go
// to SendReportMail; the receivers it served go into delivered.
CReportJob::MailResult MailReportJob(const REPORT_SCHEDULE_UNIT& schedule, CReportJob& job,
                                     const std::set<std::string>& done, std::vector<std::string>* delivered,
                                     ZBSqlite3Database& db, RecentEmailList& recent);

// The access-record files "<yyyymmdd>_<n>.log" of the given device folders,
// in the order given, each folder's by date and number, whose date lies in
// [from, to].
std::vector<std::string> WineRecordFiles(const std::vector<std::string>& folders, uint32_t from, uint32_t to);

}  // namespace kdx::wine
