// Sections: reading rows / the store / the mail step / record files
#include "server-wine/app/WineReports.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <tuple>

#include "common/records/RecordFields.h"
#include "server-wine/app/WineMail.h"
#include "server-wine/tables/WineTables.h"
#include "server/db/tables/TableText.h"

namespace kdx::wine {

using kdx::tables::FieldText;
using kdx::tables::FitField;

// ---- reading rows --------------------------------------------------------------------------
namespace {
using Fields = std::span<const RecordField>;

// The row's columns the fields name, into the record: numbers cut to their
// field, texts fitted (one that does not fit stays empty), a real number
// that does not read as one 0.
void FillFields(const ZBSqlite3RecordRow& row, void* record, Fields fields) {
    // Columns are looked up by name, so their order in the table does not matter, and a column
    // that no field names is ignored.
    for (const RecordField& f : fields) {
        switch (f.kind) {
        case RecordFieldKind::kInt: StoreRecordInt(record, f, row.GetNumber(f.name)); break;
        case RecordFieldKind::kFloat: {
            // The column is read as text and parsed. A leading number is enough, so "1.5h" gives
            // 1.5, while an empty text gives 0.
            float value = 0;
            if (std::sscanf(row.GetItem(f.name).c_str(), "%f", &value) != 1) value = 0;
            StoreRecordFloat(record, f, value);
            break;
        }
        case RecordFieldKind::kText: FitField(RecordFieldAt(record, f), f.size, row.GetItem(f.name)); break;
        }
    }
}

// Every row of the statement as a record, its fields those of head and then
// those of rest: false when the query fails or gives more than limit rows.
template <typename Rec>
bool ReadRows(ZBSqlite3Database& db, const char* sql, size_t limit, std::vector<Rec>* out, Fields head,
              Fields rest = {}) {
    // Cleared before the query, so a failure leaves an empty list and not the rows of an earlier
    // call.
    out->clear();
    _RecordsetPtr rs;
    // Too many rows is a failure, not a cut: with limit 2, three rows give false and no records.
    if (!db.Query(rs, sql) || rs.Count() > limit) return false;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        // Starts zeroed, so record fields that neither list names stay 0.
        Rec r{};
        FillFields(rs.Current(), &r, head);
        // The second pass adds to the same record. It lets two record types share their head
        // columns; with the default empty list it does nothing.
        FillFields(rs.Current(), &r, rest);
        out->push_back(r);
    }
    return true;
}

#define FIELD KDX_RECORD_FIELD
// Each entry ties a record field, with its place and size, to the column it is read from. A
// renamed column must be changed here too, as the compiler does not check these strings.
constexpr RecordField kPersonScheduleColumns[] = {
    FIELD(PERSON_SCHEDULE_UNIT, ID, "ID"),
    FIELD(PERSON_SCHEDULE_UNIT, PersonID, "fdPersonID"),
    FIELD(PERSON_SCHEDULE_UNIT, WorkShiftID, "fdWorkShiftID"),
    FIELD(PERSON_SCHEDULE_UNIT, StartDate, "fdStartDate"),
    FIELD(PERSON_SCHEDULE_UNIT, EndDate, "fdEndDate"),
    FIELD(PERSON_SCHEDULE_UNIT, CreateDate, "fdCreateDate"),
};

constexpr RecordField kPersonGroupColumns[] = {
    FIELD(PERSON_GROUP_UNIT, id, "ID"),
    FIELD(PERSON_GROUP_UNIT, parentid, "fdParentID"),
    FIELD(PERSON_GROUP_UNIT, schid, "fdScheduleID"),
    FIELD(PERSON_GROUP_UNIT, name, "fdName"),
};

constexpr RecordField kSupplementColumns[] = {
    FIELD(SUPPLE_ATTEND_UNIT, id, "ID"),
    FIELD(SUPPLE_ATTEND_UNIT, personid, "fdPersonID"),
    FIELD(SUPPLE_ATTEND_UNIT, date, "fdDate"),
    FIELD(SUPPLE_ATTEND_UNIT, supplestate, "fdSuppleState"),
    FIELD(SUPPLE_ATTEND_UNIT, approvalstate, "fdApprovalState"),
    FIELD(SUPPLE_ATTEND_UNIT, supplereason, "fdSuppleReason"),
    FIELD(SUPPLE_ATTEND_UNIT, approvalreason, "fdApprovalReason"),
    FIELD(SUPPLE_ATTEND_UNIT, remark, "fdRemark"),
};

constexpr RecordField kLeaveCategoryColumns[] = {
    FIELD(LEAVE_CATEGORY_UNIT, id, "ID"),
    FIELD(LEAVE_CATEGORY_UNIT, name, "fdName"),
    FIELD(LEAVE_CATEGORY_UNIT, minunit, "fdMinUnit"),
    FIELD(LEAVE_CATEGORY_UNIT, unittype, "fdUnit"),
    FIELD(LEAVE_CATEGORY_UNIT, rounding, "fdRounding"),
    FIELD(LEAVE_CATEGORY_UNIT, notation, "fdNotation"),
    FIELD(LEAVE_CATEGORY_UNIT, remark, "fdRemark"),
};

// The columns leave and overtime records share (at the same places of both
// records): id, person, period, creation.
constexpr RecordField kPeriodColumns[] = {
    FIELD(LEAVE_RECORD_UNIT, id, "ID"),
    FIELD(LEAVE_RECORD_UNIT, personid, "fdPersonID"),
    FIELD(LEAVE_RECORD_UNIT, sdate, "fdStartDate"),
    FIELD(LEAVE_RECORD_UNIT, stime, "fdStartTime"),
    FIELD(LEAVE_RECORD_UNIT, edate, "fdEndDate"),
    FIELD(LEAVE_RECORD_UNIT, etime, "fdEndTime"),
    FIELD(LEAVE_RECORD_UNIT, cdate, "fdCreateDate"),
    FIELD(LEAVE_RECORD_UNIT, ctime, "fdCreateTime"),
};
// OvertimeRecords fills its records through kPeriodColumns, whose places come from
// LEAVE_RECORD_UNIT. The build stops if ctime, the last field of that list, moves in one record
// and not in the other.
static_assert(offsetof(OVERTIME_RECORD_UNIT, ctime) == offsetof(LEAVE_RECORD_UNIT, ctime));

// The part of a leave record that follows the shared period columns; LeaveRecords passes both
// lists to ReadRows.
constexpr RecordField kLeaveColumns[] = {
    FIELD(LEAVE_RECORD_UNIT, leavecategroyid, "fdLeaveCategroyID"),
    FIELD(LEAVE_RECORD_UNIT, approvalstate, "fdApprovalState"),
    FIELD(LEAVE_RECORD_UNIT, askreason, "fdAskReason"),
    FIELD(LEAVE_RECORD_UNIT, approvalreason, "fdApprovalReason"),
    FIELD(LEAVE_RECORD_UNIT, remark, "fdRemark"),
};

// Uses the overtime record's own places, unlike the shared period columns read before it.
constexpr RecordField kOvertimeColumns[] = {
    FIELD(OVERTIME_RECORD_UNIT, type, "fdType"),     FIELD(OVERTIME_RECORD_UNIT, approvalstate, "fdApprovalState"),
    FIELD(OVERTIME_RECORD_UNIT, reason, "fdReason"), FIELD(OVERTIME_RECORD_UNIT, approvalreason, "fdApprovalReason"),
    FIELD(OVERTIME_RECORD_UNIT, remark, "fdRemark"),
};

constexpr RecordField kTimeFrameColumns[] = {
    FIELD(TIMEFRAME_UNIT, id, "ID"),
    FIELD(TIMEFRAME_UNIT, name, "fdName"),
    FIELD(TIMEFRAME_UNIT, startcheckin, "fdStartCheckInTime"),
    FIELD(TIMEFRAME_UNIT, checkin, "fdCheckInTime"),
    FIELD(TIMEFRAME_UNIT, endcheckin, "fdEndCheckInTime"),
    FIELD(TIMEFRAME_UNIT, delayallow, "fdDelayMinuteAllow"),
    FIELD(TIMEFRAME_UNIT, startcheckout, "fdStartCheckOutTime"),
    FIELD(TIMEFRAME_UNIT, checkout, "fdCheckOutTime"),
    FIELD(TIMEFRAME_UNIT, endcheckout, "fdEndCheckOutTime"),
    FIELD(TIMEFRAME_UNIT, earlyallow, "fdEarlyMinuteAllow"),
};

constexpr RecordField kSpecialScheduleColumns[] = {
    FIELD(SPECIAL_SCHEDULE_UNIT, id, "ID"),           FIELD(SPECIAL_SCHEDULE_UNIT, stime, "fdStartTime"),
    FIELD(SPECIAL_SCHEDULE_UNIT, etime, "fdEndTime"), FIELD(SPECIAL_SCHEDULE_UNIT, timeframe, "fdTimeframe"),
    FIELD(SPECIAL_SCHEDULE_UNIT, remark, "fdRemark"),
};

// The key column of this table is fdID, not ID as in the other lists here; ReportSchedules and
// MarkReportSent use the same name.
constexpr RecordField kReportScheduleColumns[] = {
    FIELD(REPORT_SCHEDULE_UNIT, id, "fdID"),
    FIELD(REPORT_SCHEDULE_UNIT, name, "fdName"),
    FIELD(REPORT_SCHEDULE_UNIT, sendtime, "fdSendTime"),
    FIELD(REPORT_SCHEDULE_UNIT, timeframetype, "fdTimeframeType"),
    FIELD(REPORT_SCHEDULE_UNIT, mail, "fdReceiver"),
    FIELD(REPORT_SCHEDULE_UNIT, reporttype, "fdReportType"),
    FIELD(REPORT_SCHEDULE_UNIT, staffgroup, "fdSelectStaff"),
    FIELD(REPORT_SCHEDULE_UNIT, mailsub, "fdMailSubject"),
    FIELD(REPORT_SCHEDULE_UNIT, mailtext, "fdMailText"),
    FIELD(REPORT_SCHEDULE_UNIT, lastSendDate, "fdLastSendDate"),
    FIELD(REPORT_SCHEDULE_UNIT, lastSendTime, "fdLastSendTime"),
};
#undef FIELD
}  // namespace

// ---- the store ---------------------------------------------------------------------------------
bool WineReportStore::PersonSchedules(std::vector<PERSON_SCHEDULE_UNIT>* out) {
    // SIZE_MAX lifts the row limit, so here false means that the query failed.
    return ReadRows(db_, "SELECT * FROM [tbPersonSchedule] ORDER BY [ID]", SIZE_MAX, out, kPersonScheduleColumns);
}

bool WineReportStore::Persons(std::vector<PERSONEL_UNIT>* out) {
    return QueryPersons(db_, kQueryAll, false, {}, out, SIZE_MAX);
}

bool WineReportStore::PersonGroups(size_t limit, std::vector<PERSON_GROUP_UNIT>* out) {
    return ReadRows(db_, "SELECT * FROM [tbPersonGroup] ORDER BY [ID]", limit, out, kPersonGroupColumns);
}

bool WineReportStore::Supplements(size_t limit, std::vector<SUPPLE_ATTEND_UNIT>* out) {
    // Highest id first, as for leave records, overtime records and special schedules. More rows
    // than limit fail the call, so the order does not decide which rows are kept.
    return ReadRows(db_, "SELECT * FROM [tbSuppleAttendRecord] ORDER BY [ID] DESC", limit, out, kSupplementColumns);
}

bool WineReportStore::LeaveCategories(size_t limit, std::vector<LEAVE_CATEGORY_UNIT>* out) {
    return ReadRows(db_, "SELECT * FROM [tbLeave] ORDER BY [ID]", limit, out, kLeaveCategoryColumns);
}

bool WineReportStore::LeaveRecords(size_t limit, std::vector<LEAVE_RECORD_UNIT>* out) {
    // The shared period columns are filled first, then the leave columns, into one record per row.
    return ReadRows(db_, "SELECT * FROM [tbLeaveRecord] ORDER BY [ID] DESC", limit, out, kPeriodColumns, kLeaveColumns);
}

bool WineReportStore::OvertimeRecords(size_t limit, std::vector<OVERTIME_RECORD_UNIT>* out) {
    return ReadRows(db_, "SELECT * FROM [tbOvertimeRecord] ORDER BY [ID] DESC", limit, out, kPeriodColumns,
                    kOvertimeColumns);
}

bool WineReportStore::WorkShifts(size_t limit, std::vector<WORK_SHIFT_PATTERN>* out) {
    std::vector<WORK_SHIFT_RECORD> rows;
    // Unlike ReadRows, a failure here returns before out is cleared, so the caller's old list
    // stays.
    if (!DbGetWorkShift(db_, &rows, limit)) return false;
    out->clear();
    for (const WORK_SHIFT_RECORD& w : rows) {
        std::string pairs;
        // The older row holds its time frame as a bit, the pattern wants its number: timeFrames 8
        // with dates 31 gives "3:31". The lowest set bit is taken. The zero test is needed because
        // __builtin_ctz has no defined result for 0; such a shift gets an empty pairs text.
        if (w.timeFrames != 0) pairs = std::to_string(__builtin_ctz(w.timeFrames)) + ":" + std::to_string(w.dates);
        // Only the low byte of periodUnit counts, and it is read as signed: 0x02 gives 2, 0xFF
        // gives -1.
        out->push_back(
            MakeWorkShiftPattern(int32_t(w.id), int32_t(int8_t(w.periodUnit & 0xFF)), FieldText(w.name), pairs));
    }
    return true;
}

bool WineReportStore::TimeFrames(size_t limit, std::vector<TIMEFRAME_UNIT>* out) {
    // More frames than the engine takes: the first ones, as KDXServer reads them.
    if (!ReadRows(db_, "SELECT * FROM [tbTimeFrame] ORDER BY [ID]", SIZE_MAX, out, kTimeFrameColumns)) return false;
    // The rows are read without a limit and cut afterwards, because ReadRows would fail on too
    // many. With limit 2 and ids 1, 5 and 9, the frames 1 and 5 remain.
    if (out->size() > limit) out->resize(limit);
    return true;
}

bool WineReportStore::SpecialSchedules(size_t limit, std::vector<SPECIAL_SCHEDULE_UNIT>* out) {
    return ReadRows(db_, "SELECT * FROM [tbSpecialSchedule] ORDER BY [ID] DESC", limit, out, kSpecialScheduleColumns);
}

bool WineReportStore::ReportSchedules(size_t limit, std::vector<REPORT_SCHEDULE_UNIT>* out) {
    // Read without a limit for the same reason as the time frames: extra schedules are dropped
    // from the end, so those with the lowest fdID stay.
    if (!ReadRows(db_, "SELECT * FROM [tbReportSchedule] ORDER BY [fdID]", SIZE_MAX, out, kReportScheduleColumns))
        return false;
    if (out->size() > limit) out->resize(limit);
    return true;
}

bool WineReportStore::MarkReportSent(uint32_t id, uint32_t date) {
    int64_t changed = 0;
    // The values bind in the order of the question marks, date before id. The changed count is
    // tested as well, so an id that matches no row is reported as false although the statement
    // ran.
    return db_.Execute("UPDATE [tbReportSchedule] SET [fdLastSendDate] = ?, [fdLastSendTime] = 0 WHERE [fdID] = ?",
                       {date, id}, &changed) &&
           changed > 0;
}

bool WineReportStore::MailServer(SMTP_SERVER_UNIT* out) { return ReadSmtpSettings(db_, out); }

void WineReportStore::AddRecentAddress(const std::string& address) { recent_.Add(address); }

// ---- the mail step -------------------------------------------------------------------------------
CReportJob::MailResult MailReportJob(const REPORT_SCHEDULE_UNIT& schedule, CReportJob& job,
                                     const std::set<std::string>& done, std::vector<std::string>* delivered,
                                     ZBSqlite3Database& db, RecentEmailList& recent) {
    ReportJob mail;
    // Receivers in done had the report in an earlier attempt and are left out, so a repeated job
    // does not mail them twice.
    for (const std::string& to : job.Receivers())
        if (!done.count(to)) mail.receivers.push_back(to);
    // Tests the job's full list, not the filtered one. If all receivers are already in done, the
    // job is not a kNoReceiver case: SendReportMail gets an empty list, deletes the files and
    // returns true, and the result is kMailed.
    if (job.Receivers().empty()) {
        job.SetFailure("no receiver has a valid address");
        return CReportJob::kNoReceiver;
    }
    mail.files = job.Attachments();
    mail.subject = FieldText(schedule.mailsub);
    mail.text = FieldText(schedule.mailtext);
    mail.reportName = FieldText(schedule.name);
    std::vector<std::string> served;
    // Receivers are served in order up to the first failure, so served is always the front part of
    // mail.receivers and its size is the index of the one that stopped the job. With A, B and C
    // and only A served, the size is 1 and the failure text names B.
    const bool sent = SendReportMail(mail, db, recent, &served);
    // Appended before the result is looked at, so the caller also learns who was reached by a job
    // that stopped halfway. Entries already in delivered stay.
    if (delivered) delivered->insert(delivered->end(), served.begin(), served.end());
    if (sent) return CReportJob::kMailed;
    // SendReportMail has logged why it stopped (no client or settings, or
    // the receiver it could not serve).
    job.SetFailure(served.size() < mail.receivers.size() ? "the report mail stopped at " + mail.receivers[served.size()]
                                                         : "the report mail failed");
    return CReportJob::kMailFailed;
}

// ---- record files -------------------------------------------------------------------------------
std::vector<std::string> WineRecordFiles(const std::vector<std::string>& folders, uint32_t from, uint32_t to) {
    std::vector<std::string> files;
    for (const std::string& folder : folders) {
        // Collected per folder, so the result keeps the caller's folder order and is sorted by
        // date only within a folder.
        std::vector<std::tuple<uint32_t, uint32_t, std::string>> found;
        // A folder that cannot be opened, such as one not yet made, adds no files and is no error.
        if (DIR* d = ::opendir(folder.c_str())) {
            while (dirent* e = ::readdir(d)) {
                const std::string name = e->d_name;
                unsigned date = 0, index = 0;
                // The length test comes first because compare would throw if size() - 4 wrapped
                // around. The suffix has its own test because sscanf stops after the index and
                // does not look at the rest. Other names, including "." and "..", are skipped.
                if (name.size() < 4 || name.compare(name.size() - 4, 4, ".log") != 0 ||
                    std::sscanf(name.c_str(), "%8u_%u", &date, &index) != 2)
                    continue;
                // Both ends are included. Dates in yyyymmdd form compare correctly as plain
                // numbers, so from equal to to selects a single day.
                if (date < from || date > to) continue;
                const std::string path = folder + "/" + name;
                struct stat st {};
                // The entry is looked up by its full path and must be a regular file, so a
                // directory with a matching name is left out, as is a file that has gone since
                // readdir returned it.
                if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) found.emplace_back(date, index, path);
            }
            ::closedir(d);
        }
        // Tuples compare by date, then index, then path. The index is compared as a number, so
        // file 2 comes before file 10, which sorting by name would reverse; readdir itself
        // promises no order.
        std::sort(found.begin(), found.end());
        for (auto& f : found) files.push_back(std::get<2>(f));
    }
    return files;
}

}  // namespace kdx::wine
