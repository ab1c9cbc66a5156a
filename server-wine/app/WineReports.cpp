// Sections: reading rows / the store / the mail step / record files
#include "server-wine/app/WineReports.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "server-wine/app/WineMail.h"
#include "server-wine/tables/WineTables.h"
#include "server/db/tables/TableText.h"

namespace kdx::wine {

using kdx::tables::FieldText;
using kdx::tables::FitField;

// ---- reading rows --------------------------------------------------------------------------
namespace {
// Every row of the statement as a record: false when the query fails or
// gives more than limit rows.
template <typename Rec, typename Fill>
bool ReadRows(ZBSqlite3Database& db, const char* sql, size_t limit, std::vector<Rec>* out, Fill fill) {
    out->clear();
    _RecordsetPtr rs;
    if (!db.Query(rs, sql) || rs.Count() > limit) return false;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        Rec r{};
        fill(rs.Current(), r);
        out->push_back(r);
    }
    return true;
}

int32_t I32(const ZBSqlite3RecordRow& row, const char* column) { return static_cast<int32_t>(row.GetNumber(column)); }
uint32_t U32(const ZBSqlite3RecordRow& row, const char* column) { return static_cast<uint32_t>(row.GetNumber(column)); }
uint8_t U8(const ZBSqlite3RecordRow& row, const char* column) { return static_cast<uint8_t>(row.GetNumber(column)); }

// The columns leave and overtime records share: id, person, period, creation.
template <typename Rec>
void FillPeriodRecord(const ZBSqlite3RecordRow& row, Rec& r) {
    r.id = I32(row, "ID");
    r.personid = I32(row, "fdPersonID");
    r.sdate = I32(row, "fdStartDate");
    r.stime = I32(row, "fdStartTime");
    r.edate = I32(row, "fdEndDate");
    r.etime = I32(row, "fdEndTime");
    r.cdate = I32(row, "fdCreateDate");
    r.ctime = I32(row, "fdCreateTime");
}
}  // namespace

// ---- the store ---------------------------------------------------------------------------------
bool WineReportStore::PersonSchedules(std::vector<PERSON_SCHEDULE_UNIT>* out) {
    return ReadRows(db_, "SELECT * FROM [tbPersonSchedule] ORDER BY [ID]", SIZE_MAX, out,
                    [](const ZBSqlite3RecordRow& row, PERSON_SCHEDULE_UNIT& s) {
                        s.ID = U32(row, "ID");
                        s.PersonID = U32(row, "fdPersonID");
                        s.WorkShiftID = U32(row, "fdWorkShiftID");
                        s.StartDate = U32(row, "fdStartDate");
                        s.EndDate = U32(row, "fdEndDate");
                        s.CreateDate = U32(row, "fdCreateDate");
                    });
}

bool WineReportStore::Persons(std::vector<PERSONEL_UNIT>* out) {
    return QueryPersons(db_, kQueryAll, false, {}, out, SIZE_MAX);
}

bool WineReportStore::PersonGroups(size_t limit, std::vector<PERSON_GROUP_UNIT>* out) {
    return ReadRows(db_, "SELECT * FROM [tbPersonGroup] ORDER BY [ID]", limit, out,
                    [](const ZBSqlite3RecordRow& row, PERSON_GROUP_UNIT& g) {
                        g.id = I32(row, "ID");
                        g.parentid = I32(row, "fdParentID");
                        g.schid = I32(row, "fdScheduleID");
                        FitField(g.name, row.GetItem("fdName"));
                    });
}

bool WineReportStore::Supplements(size_t limit, std::vector<SUPPLE_ATTEND_UNIT>* out) {
    return ReadRows(db_, "SELECT * FROM [tbSuppleAttendRecord] ORDER BY [ID] DESC", limit, out,
                    [](const ZBSqlite3RecordRow& row, SUPPLE_ATTEND_UNIT& s) {
                        s.id = I32(row, "ID");
                        s.personid = I32(row, "fdPersonID");
                        s.date = I32(row, "fdDate");
                        s.supplestate = U8(row, "fdSuppleState");
                        s.approvalstate = U8(row, "fdApprovalState");
                        FitField(s.supplereason, row.GetItem("fdSuppleReason"));
                        FitField(s.approvalreason, row.GetItem("fdApprovalReason"));
                        FitField(s.remark, row.GetItem("fdRemark"));
                    });
}

bool WineReportStore::LeaveCategories(size_t limit, std::vector<LEAVE_CATEGORY_UNIT>* out) {
    return ReadRows(db_, "SELECT * FROM [tbLeave] ORDER BY [ID]", limit, out,
                    [](const ZBSqlite3RecordRow& row, LEAVE_CATEGORY_UNIT& c) {
                        c.id = I32(row, "ID");
                        FitField(c.name, row.GetItem("fdName"));
                        float unit = 0;
                        if (std::sscanf(row.GetItem("fdMinUnit").c_str(), "%f", &unit) == 1) c.minunit = unit;
                        c.unittype = I32(row, "fdUnit");
                        c.rounding = I32(row, "fdRounding");
                        FitField(c.notation, row.GetItem("fdNotation"));
                        FitField(c.remark, row.GetItem("fdRemark"));
                    });
}

bool WineReportStore::LeaveRecords(size_t limit, std::vector<LEAVE_RECORD_UNIT>* out) {
    return ReadRows(db_, "SELECT * FROM [tbLeaveRecord] ORDER BY [ID] DESC", limit, out,
                    [](const ZBSqlite3RecordRow& row, LEAVE_RECORD_UNIT& l) {
                        FillPeriodRecord(row, l);
                        l.leavecategroyid = I32(row, "fdLeaveCategroyID");
                        l.approvalstate = U8(row, "fdApprovalState");
                        FitField(l.askreason, row.GetItem("fdAskReason"));
                        FitField(l.approvalreason, row.GetItem("fdApprovalReason"));
                        FitField(l.remark, row.GetItem("fdRemark"));
                    });
}

bool WineReportStore::OvertimeRecords(size_t limit, std::vector<OVERTIME_RECORD_UNIT>* out) {
    return ReadRows(db_, "SELECT * FROM [tbOvertimeRecord] ORDER BY [ID] DESC", limit, out,
                    [](const ZBSqlite3RecordRow& row, OVERTIME_RECORD_UNIT& o) {
                        FillPeriodRecord(row, o);
                        o.type = U8(row, "fdType");
                        o.approvalstate = U8(row, "fdApprovalState");
                        FitField(o.reason, row.GetItem("fdReason"));
                        FitField(o.approvalreason, row.GetItem("fdApprovalReason"));
                        FitField(o.remark, row.GetItem("fdRemark"));
                    });
}

bool WineReportStore::WorkShifts(size_t limit, std::vector<WORK_SHIFT_PATTERN>* out) {
    std::vector<WORK_SHIFT_RECORD> rows;
    if (!DbGetWorkShift(db_, &rows, limit)) return false;
    out->clear();
    for (const WORK_SHIFT_RECORD& w : rows) {
        std::string pairs;
        if (w.timeFrames != 0) pairs = std::to_string(__builtin_ctz(w.timeFrames)) + ":" + std::to_string(w.dates);
        out->push_back(
            MakeWorkShiftPattern(int32_t(w.id), int32_t(int8_t(w.periodUnit & 0xFF)), FieldText(w.name), pairs));
    }
    return true;
}

bool WineReportStore::TimeFrames(size_t limit, std::vector<TIMEFRAME_UNIT>* out) {
    // More frames than the engine takes: the first ones, as KDXServer reads them.
    if (!ReadRows(db_, "SELECT * FROM [tbTimeFrame] ORDER BY [ID]", SIZE_MAX, out,
                  [](const ZBSqlite3RecordRow& row, TIMEFRAME_UNIT& t) {
                      t.id = I32(row, "ID");
                      FitField(t.name, row.GetItem("fdName"));
                      t.startcheckin = I32(row, "fdStartCheckInTime");
                      t.checkin = I32(row, "fdCheckInTime");
                      t.endcheckin = I32(row, "fdEndCheckInTime");
                      t.delayallow = static_cast<uint16_t>(row.GetNumber("fdDelayMinuteAllow"));
                      t.startcheckout = I32(row, "fdStartCheckOutTime");
                      t.checkout = I32(row, "fdCheckOutTime");
                      t.endcheckout = I32(row, "fdEndCheckOutTime");
                      t.earlyallow = static_cast<uint16_t>(row.GetNumber("fdEarlyMinuteAllow"));
                  }))
        return false;
    if (out->size() > limit) out->resize(limit);
    return true;
}

bool WineReportStore::SpecialSchedules(size_t limit, std::vector<SPECIAL_SCHEDULE_UNIT>* out) {
    return ReadRows(db_, "SELECT * FROM [tbSpecialSchedule] ORDER BY [ID] DESC", limit, out,
                    [](const ZBSqlite3RecordRow& row, SPECIAL_SCHEDULE_UNIT& s) {
                        s.id = I32(row, "ID");
                        s.stime = I32(row, "fdStartTime");
                        s.etime = I32(row, "fdEndTime");
                        s.timeframe = I32(row, "fdTimeframe");
                        FitField(s.remark, row.GetItem("fdRemark"));
                    });
}

bool WineReportStore::ReportSchedules(size_t limit, std::vector<REPORT_SCHEDULE_UNIT>* out) {
    if (!ReadRows(db_, "SELECT * FROM [tbReportSchedule] ORDER BY [fdID]", SIZE_MAX, out,
                  [](const ZBSqlite3RecordRow& row, REPORT_SCHEDULE_UNIT& s) {
                      s.id = I32(row, "fdID");
                      FitField(s.name, row.GetItem("fdName"));
                      s.sendtime = I32(row, "fdSendTime");
                      s.timeframetype = U8(row, "fdTimeframeType");
                      FitField(s.mail, row.GetItem("fdReceiver"));
                      s.reporttype = I32(row, "fdReportType");
                      s.staffgroup = I32(row, "fdSelectStaff");
                      FitField(s.mailsub, row.GetItem("fdMailSubject"));
                      FitField(s.mailtext, row.GetItem("fdMailText"));
                      s.lastSendDate = U32(row, "fdLastSendDate");
                      s.lastSendTime = U32(row, "fdLastSendTime");
                  }))
        return false;
    if (out->size() > limit) out->resize(limit);
    return true;
}

bool WineReportStore::MarkReportSent(uint32_t id, uint32_t date) {
    int64_t changed = 0;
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
    for (const std::string& to : job.Receivers())
        if (!done.count(to)) mail.receivers.push_back(to);
    if (job.Receivers().empty()) {
        job.SetFailure("no receiver has a valid address");
        return CReportJob::kNoReceiver;
    }
    mail.files = job.Attachments();
    mail.subject = FieldText(schedule.mailsub);
    mail.text = FieldText(schedule.mailtext);
    mail.reportName = FieldText(schedule.name);
    std::vector<std::string> served;
    const bool sent = SendReportMail(mail, db, recent, &served);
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
        std::vector<std::tuple<uint32_t, uint32_t, std::string>> found;
        if (DIR* d = ::opendir(folder.c_str())) {
            while (dirent* e = ::readdir(d)) {
                const std::string name = e->d_name;
                unsigned date = 0, index = 0;
                if (name.size() < 4 || name.compare(name.size() - 4, 4, ".log") != 0 ||
                    std::sscanf(name.c_str(), "%8u_%u", &date, &index) != 2)
                    continue;
                if (date < from || date > to) continue;
                const std::string path = folder + "/" + name;
                struct stat st {};
                if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) found.emplace_back(date, index, path);
            }
            ::closedir(d);
        }
        std::sort(found.begin(), found.end());
        for (auto& f : found) files.push_back(std::get<2>(f));
    }
    return files;
}

}  // namespace kdx::wine
